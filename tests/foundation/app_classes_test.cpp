/*
 * Drives the data manager through path commands and checks both its answers and the lines kept
 * behind them. A path such as /st/-plain/k1 names a store, a table and a key; the store holds
 * entries as text lines in memory until SaveAll writes them. Later tests send revisions through
 * Update, merge collections and read value tags. The exact line format is asserted, so changing it
 * breaks these tests.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "foundation/AppClasses.h"
#include "foundation/Files.h"

namespace orv {
namespace {

class StoresTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    manager_ = std::make_unique<TAppDataManager>();
    manager_->Folder = dir_.path().toStdString() + "/";
    manager_->Prefix = "u1_";
  }
  // Execute works on the value in place, so a read or a count leaves its answer in this local
  // copy.
  std::string Run(const std::string& op, const std::string& path, std::string value = {}) {
    manager_->Execute(op, path, value);
    return value;
  }
  TAppDbTXT* Store(const std::string& name) {
    return dynamic_cast<TAppDbTXT*>(manager_->FindStore(name));
  }

  // Declared before manager_ and so destroyed after it: the folder outlives the manager.
  QTemporaryDir dir_;
  std::unique_ptr<TAppDataManager> manager_;
};

TEST_F(StoresTest, ValuesAreWrittenReadAndKeptInTheFile) {
  Run("w", "/st/-plain/k1", "line one\nline two");
  TAppDbTXT* store = Store("st");
  ASSERT_NE(store, nullptr);
  ASSERT_EQ(store->Lines.size(), 1u);
  // The minus before the table name becomes s__z_, and the line break is stored encoded so that an
  // entry stays one line.
  EXPECT_EQ(store->Lines[0].rfind("s__z_plain/k1=", 0), 0u);
  EXPECT_EQ(store->Lines[0].find('\n'), std::string::npos);
  EXPECT_EQ(Run("r", "/st/-plain/k1"), "line one\nline two");
  EXPECT_FALSE(store->Saved);
  manager_->SaveAll();
  EXPECT_TRUE(store->Saved);
  std::string file = manager_->Folder + "u1_st.dat";
  ASSERT_TRUE(FileExistsW(file));

  std::string before = LoadFileText(file);
  Run("w", "/st/-plain/k1", "line one\nline two");  // unchanged
  // An equal value leaves Saved true, so the second SaveAll has nothing new to write.
  EXPECT_TRUE(store->Saved);
  manager_->SaveAll();
  EXPECT_EQ(LoadFileText(file), before);

  // A new manager starts with nothing in memory, so the next read has to come from the file.
  manager_ = std::make_unique<TAppDataManager>();
  manager_->Folder = dir_.path().toStdString() + "/";
  manager_->Prefix = "u1_";
  EXPECT_EQ(Run("r", "/st/-plain/k1"), "line one\nline two");
  EXPECT_EQ(Run("dd", "/st"), "1");
  EXPECT_FALSE(FileExistsW(file));
}

TEST_F(StoresTest, ASynchronisedTableTagsNewValuesAsChangedHere) {
  Run("w", "/st/+notes/k1", "hello");
  TAppDbTXT* store = Store("st");
  ASSERT_EQ(store->Lines.size(), 1u);
  // The plus becomes s__y_ and puts a tag before the value: r is the revision, s the flags, 2 for
  // a change made here.
  EXPECT_EQ(store->Lines[0].rfind("s__y_notes/k1=[r0s2]", 0), 0u) << store->Lines[0];
  EXPECT_EQ(Run("r", "/st/+notes/k1"), "hello");

  // A commit at revision 7 clears the flags, giving [r7s0]; the next local write keeps the 7 and
  // sets 2 again.
  store->Update("commit", "s__y_notes/k1", "", 7);
  EXPECT_EQ(store->Lines[0].rfind("s__y_notes/k1=[r7s0]", 0), 0u) << store->Lines[0];
  Run("w", "/st/+notes/k1", "changed");
  EXPECT_EQ(store->Lines[0].rfind("s__y_notes/k1=[r7s2]", 0), 0u) << store->Lines[0];

  int64_t rev = 0;
  std::vector<TStoreEntry> changed;
  // Without a list the call just raises rev from 0 to the entry's 7; with a list it also collects
  // the changed entry and its store.
  store->ListEntries(0, rev, nullptr);
  EXPECT_EQ(rev, 7);
  store->ListEntries(1, rev, &changed);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].first.rfind("/st/s__y_notes/k1=", 0), 0u);
  EXPECT_EQ(changed[0].second, store);
}

TEST_F(StoresTest, KeysCountsAndDeletion) {
  for (const char* k : {"a", "b", "c"}) Run("w", std::string("/st/-t/") + k, k);
  Run("w", "/st/-other/z", "z");
  // The last path part, x, is no key of the table: these commands answer for the table as a whole.
  EXPECT_EQ(Run("k*", "/st/-t/x"), "a,b,c");
  EXPECT_EQ(Run("#", "/st/-t/x"), "3");
  Run("d", "/st/-t/b");
  EXPECT_EQ(Run("k*", "/st/-t/x"), "a,c");
  Run("d", "/st/-t/*");
  EXPECT_EQ(Run("#", "/st/-t/x"), "0");
  EXPECT_EQ(Run("k*", "/st/-other/x"), "z");
}

TEST_F(StoresTest, UpdatesMergeOnlyOverLocalChanges) {
  Run("w", "/st/+n/plain", "old");
  Run("w", "/st/+n/mine", "same");
  TAppDbTXT* store = Store("st");
  // The commit clears the flag of the local change, so the update at revision 4 replaces the value
  // without a merge.
  store->Update("commit", "s__y_n/plain", "", 3);
  store->Update("update", "s__y_n/plain", "new", 4);
  EXPECT_EQ(Run("r", "/st/+n/plain"), "new");
  EXPECT_EQ(store->Lines[0].rfind("s__y_n/plain=[r4s0]", 0), 0u) << store->Lines[0];

  store->Update("update", "s__y_n/mine", "same", 5);  // equal to the local change
  EXPECT_EQ(store->Lines[1].rfind("s__y_n/mine=[r5s0]", 0), 0u) << store->Lines[1];

  Run("w", "/st/+n/mine", "local");
  // Now the texts differ and the line is flagged 2, so this hook decides. The result keeps the
  // flag and takes the new revision: [r6s2].
  manager_->OnMerge = [](const std::string&, const std::string& mine, const std::string& theirs,
                         std::string& result) { result = mine + "+" + theirs; };
  store->Update("update", "s__y_n/mine", "remote", 6);
  EXPECT_EQ(Run("r", "/st/+n/mine"), "local+remote");
  EXPECT_EQ(store->Lines[1].rfind("s__y_n/mine=[r6s2]", 0), 0u) << store->Lines[1];

  store->Update("update", "s__y_n/fresh", "x", 9);
  EXPECT_EQ(store->Lines.back(), "s__y_n/fresh=[r9s0]x");
}

TEST_F(StoresTest, CollectionsLiveUnderTheirClassKey) {
  {
    // The block ends the collection's life while the manager still exists, because its values are
    // saved into the manager's store.
    TAppDataCollVar opts;
    opts.Create(manager_.get(), "opts");
    EXPECT_EQ(opts.Name, "opts[DC:TAppDataCollVar]");
    EXPECT_TRUE(opts.Attached);
    opts.SetValue("colour", "blue");
    opts.SetValue("size", "12");
  }  // saved when it goes
  EXPECT_TRUE(manager_->Collections.empty());
  TAppDbTXT* store = Store("main");
  ASSERT_NE(store, nullptr);
  ASSERT_EQ(store->Lines.size(), 1u);
  EXPECT_EQ(store->Lines[0].rfind("s__y_data/opts[DC:TAppDataCollVar]=[r0s2]", 0), 0u);

  TAppDataCollVar again;
  again.Create(manager_.get(), "opts");
  EXPECT_EQ(again.GetValue("colour"), "blue");

  // Two versions merge through the registered class named in the key.
  TAppDataCollVar mine, theirs;
  // Where both sides have a key, mine wins (colour stays red); a key found in theirs alone is
  // added (shape=round).
  mine.SetText("colour=red\r\nsize=12\r\n");
  theirs.SetText("colour=green\r\nshape=round\r\n");
  std::string result;
  int64_t flags = 2;
  manager_->MergeValues("opts[DC:TAppDataCollVar]", mine.GetText(), theirs.GetText(), result,
                        flags);
  TAppDataCollVar merged;
  merged.SetText(result);
  EXPECT_EQ(merged.GetValue("colour"), "red");
  EXPECT_EQ(merged.GetValue("shape"), "round");
  EXPECT_EQ(flags, 2);
}

TEST_F(StoresTest, XmlCollectionsMergeByTag) {
  TAppDataCollXML mine, theirs;
  // In mine b is empty but present, so it stays empty; only the absent c is taken over, with its
  // child.
  mine.SetText("<data><a>1</a><b></b></data>");
  theirs.SetText("<data><a>2</a><b>3</b><c><d>4</d></c></data>");
  mine.Merge(&theirs);
  EXPECT_TRUE(mine.Modified);
  EXPECT_EQ(mine.Doc.GetPathText("a"), "1");
  EXPECT_EQ(mine.Doc.GetPathText("b"), "");
  EXPECT_EQ(mine.Doc.GetPathText("c > d"), "4");
  EXPECT_NE(CreateRegisteredCollection("tappdatacollxml"), nullptr);
  EXPECT_EQ(CreateRegisteredCollection("TNoSuchColl"), nullptr);
}

TEST_F(StoresTest, XmlStoresKeepTheirDocument) {
  // The store's name picks its type: doc opens as XML, while other falls to the star entry and
  // opens as text.
  manager_->StoreTypes = {"doc=3", "*=x"};
  auto* store = dynamic_cast<TAppDbXML*>(manager_->OpenStore("doc"));
  ASSERT_NE(store, nullptr);
  store->Doc.SetTag("root");
  store->Doc.AddChildWithText("x", "1");
  std::string value = "v";
  manager_->Execute("w", "/doc/t/k", value);  // answers nothing
  manager_->SaveAll();
  EXPECT_NE(LoadFileText(manager_->Folder + "u1_doc.xml").find("<x>1</x>"), std::string::npos);
  EXPECT_NE(dynamic_cast<TAppDbTXT*>(manager_->OpenStore("other")), nullptr);
}

TEST_F(StoresTest, StoreNamesLeavingTheFolderAreRefused) {
  // Store names become part of a file name, so a double dot, a leading dot and a backslash are
  // refused before any store is opened.
  for (const char* path : {"/../escape_probe/t/k", "/a..b/t/k", "/.hidden/t/k", "/a\\b/t/k"}) {
    std::string value = "kept";
    EXPECT_FALSE(manager_->Execute("w", path, value)) << path;
    EXPECT_FALSE(manager_->Execute("r", path, value)) << path;
    EXPECT_EQ(value, "kept");
  }
  EXPECT_TRUE(manager_->Stores.empty());
  EXPECT_TRUE(QDir(dir_.path()).entryList(QDir::Files).isEmpty());
  EXPECT_FALSE(QDir(dir_.path() + "/..").exists("u1_escape_probe"));
}

TEST(ValueTags, TagsAreReadOnlyWhereTheyCanBe) {
  struct Case {
    const char* text;
    int64_t rev, flags;
    const char* rest;
  } cases[] = {
      {"[r12s2]abc", 12, 2, "abc"},
      {"[r1]abc", 0, 0, "[r1]abc"},
      {"[x9r3]v", 3, 0, "v"},
      {"abc", 0, 0, "abc"},
      {"[r1s0123456789012345]v", 0, 0, "[r1s0123456789012345]v"},
  };
  for (const Case& c : cases) {
    std::string value = c.text;
    // Both start at -1, so a 0 must have been written by ReadValueTag. A bracket it does not take
    // as a tag, such as [r1], stays in the value; in [x9r3] the x part is passed over and 3 is
    // read.
    int64_t rev = -1, flags = -1;
    ReadValueTag(value, rev, flags);
    EXPECT_EQ(rev, c.rev) << c.text;
    EXPECT_EQ(flags, c.flags) << c.text;
    EXPECT_EQ(value, c.rest) << c.text;
  }
  // A sign on the name decides, whatever the flag says; without a sign, true gives s__y_.
  EXPECT_EQ(NormalizeTableName("+t", false), "s__y_t");
  EXPECT_EQ(NormalizeTableName("-t", true), "s__z_t");
  EXPECT_EQ(NormalizeTableName("t", true), "s__y_t");
}

}  // namespace
}  // namespace orv
