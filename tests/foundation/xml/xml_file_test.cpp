#include "foundation/xml/XmlFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <latch>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Clock.h"
#include "foundation/FileQueries.h"
#include "foundation/Files.h"
#include "foundation/Streams.h"
#include "foundation/xml/DamagedFiles.h"
#include "foundation/xml/FailedSaves.h"
#include "foundation/xml/SyncFile.h"
#include "tests/foundation/xml/file_test_support.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/NoteCollector.h"

namespace fs = std::filesystem;

namespace orv {
namespace {

using test::ReadBytes;
using test::WriteBytes;

class XmlFileTest : public test::FileTest {
 protected:
  ManualClock clock_{45000.0, 100000};
  ScopedClock scoped_clock_{clock_};
};

TEST(XmlFileRootTag, FromFileName) {
  const std::pair<const char*, const char*> cases[] = {
      {"/d/My Song.xml", "My"},    {"/d/7th take.xml", "n7th"}, {"/d/#.xml", "file"},
      {"/d/a-b_c.d.xml", "ab_cd"}, {"plain", "plain"},          {"/d/ä1.xml", "n1"},
  };
  for (const auto& [name, tag] : cases) EXPECT_EQ(TXmlFile::RootTagFromFileName(name), tag) << name;
}

TEST_F(XmlFileTest, CreateFromFileOfAMissingFileWritesTheEmptyRoot) {
  const std::string file = Path("3rd notes.xml");
  auto doc = TXmlFile::CreateFromFile(file, true);
  EXPECT_EQ(doc->Tag(), "n3rd");
  EXPECT_EQ(ReadBytes(file), "<n3rd />\r\n");

  // Not created without CreateIfMissing; an existing file gives its own root.
  auto absent = TXmlFile::CreateFromFile(Path("absent.xml"), false);
  EXPECT_FALSE(fs::exists(Path("absent.xml")));
  WriteBytes(Path("x.xml"), "<root><a>1</a></root>");
  auto loaded = TXmlFile::CreateFromFile(Path("x.xml"), false);
  EXPECT_EQ(loaded->Tag(), "root");
  EXPECT_EQ(loaded->GetPathText("a"), "1");
  EXPECT_EQ(loaded->GetFileName(), Path("x.xml"));
}

TEST_F(XmlFileTest, ReadOnlyAndNamelessFilesWriteNothing) {
  TXmlFile nameless("doc");
  EXPECT_FALSE(nameless.Save("\t"));
  nameless.SaveLater(1);
  EXPECT_EQ(nameless.PendingSave, 0);

  const std::string file = Path("ro.xml");
  WriteBytes(file, "<ro />");
  auto doc = TXmlFile::CreateFromFile(file, false);
  doc->ReadOnly = true;
  doc->AddChild("changed");
  EXPECT_FALSE(doc->Save("\t"));
  EXPECT_FALSE(doc->SaveToFile(file, 0, false, false));
  EXPECT_FALSE(doc->SaveFormattedToFile(file, "\t"));
  EXPECT_FALSE(doc->SaveAs(Path("copy.xml"), false));
  EXPECT_FALSE(doc->SaveIfDue(true));
  EXPECT_EQ(ReadBytes(file), "<ro />");
  EXPECT_FALSE(fs::exists(Path("copy.xml")));
}

TEST_F(XmlFileTest, DelayedSaveArmsOneDeadline) {
  const std::string file = Path("later.xml");
  auto doc = TXmlFile::CreateFromFile(file, true);
  doc->AddChildWithText("a", "1");

  doc->SaveLater(5);
  const int64_t due = doc->PendingSave;
  EXPECT_EQ(due, 105000);
  clock_.Advance(3000);
  doc->SaveLater(5);
  EXPECT_EQ(doc->PendingSave, due);  // never pushed back
  EXPECT_FALSE(doc->SaveIfDue(false));
  EXPECT_EQ(ReadBytes(file), "<later />\r\n");

  clock_.Advance(2001);
  doc->SaveLater(5);
  EXPECT_EQ(doc->PendingSave, 0);
  EXPECT_EQ(ReadBytes(file), "<later>\r\n\t<a>1</a>\r\n</later>\r\n");

  // An explicit save disarms the deadline.
  doc->SaveLater(5);
  EXPECT_NE(doc->PendingSave, 0);
  doc->FindPath("a")->SetText("2");
  EXPECT_TRUE(doc->Save("\t"));
  EXPECT_EQ(doc->PendingSave, 0);
  EXPECT_FALSE(doc->SaveIfDue(true));
}

TEST_F(XmlFileTest, SaveAsCopyKeepsBindingAndPendingSave) {
  const std::string file = Path("song.xml");
  auto doc = TXmlFile::CreateFromFile(file, true);
  doc->AddChildWithText("a", "1");
  doc->SaveLater(60);
  const int64_t due = doc->PendingSave;

  ASSERT_TRUE(doc->SaveAs(Path("backup.xml"), false));
  EXPECT_EQ(ReadBytes(Path("backup.xml")), "<song>\r\n\t<a>1</a>\r\n</song>\r\n");
  EXPECT_EQ(doc->FileName, file);
  EXPECT_EQ(doc->PendingSave, due);
  EXPECT_EQ(ReadBytes(file), "<song />\r\n");

  ASSERT_TRUE(doc->SaveAs(Path("moved.xml"), true));
  EXPECT_EQ(doc->FileName, Path("moved.xml"));
  EXPECT_EQ(doc->PendingSave, 0);
  EXPECT_EQ(ReadBytes(Path("moved.xml")), "<song>\r\n\t<a>1</a>\r\n</song>\r\n");
}

TEST_F(XmlFileTest, PendingSavesAreWrittenOnDestructionAndFlush) {
  const std::string first = Path("first.xml");
  const std::string second = Path("second.xml");
  {
    auto doc = TXmlFile::CreateFromFile(first, true);
    doc->AddChild("kept");
    doc->SaveLater(60);
  }
  EXPECT_EQ(ReadBytes(first), "<first>\r\n\t<kept />\r\n</first>\r\n");

  auto a = TXmlFile::CreateFromFile(first, false);
  auto b = TXmlFile::CreateFromFile(second, true);
  a->AddChild("more");
  b->AddChild("more");
  a->SaveLater(60);
  b->SaveLater(60);
  FlushPendingSaves();
  EXPECT_EQ(a->PendingSave, 0);
  EXPECT_EQ(b->PendingSave, 0);
  EXPECT_NE(ReadBytes(first).find("<more />"), std::string::npos);
  EXPECT_NE(ReadBytes(second).find("<more />"), std::string::npos);
}

// A save that fails is reported with its reason and is due again after a
// pause: the tree is written by the next delayed save, the program's final
// flush or the close.
TEST_F(XmlFileTest, AFailedSaveIsReportedAndWrittenOnceThereIsRoom) {
  struct Case {
    const char* name;
    void (*once_there_is_room)(std::unique_ptr<TXmlFile>& doc);
  };
  const Case cases[] = {
      {"delayed save", [](auto& doc) { doc->SaveLater(60); }},
      {"flush at the end", [](auto&) { FlushPendingSaves(); }},
      {"close", [](auto& doc) { doc.reset(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = Path("settings.xml");
    WriteBytes(file, "<settings>\r\n\t<old />\r\n</settings>\r\n");
    auto doc = TXmlFile::CreateFromFile(file, false);
    std::vector<TFailedSaveNote> notes;
    SetFailedSaveHook([&notes](const TFailedSaveNote& note) { notes.push_back(note); });
    {
      test::FileSizeLimit full(8);
      doc->AddChild("new");
      EXPECT_FALSE(doc->Save("\t"));
      EXPECT_NE(doc->PendingSave, 0);
      clock_.Advance(1001);  // past the first pause
      doc->SaveLater(60);    // due, and failing again
      EXPECT_NE(doc->PendingSave, 0);
    }
    SetFailedSaveHook({});
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].file, file);
    EXPECT_EQ(notes[0].why, std::errc::file_too_large);
    EXPECT_EQ(ReadBytes(file), "<settings>\r\n\t<old />\r\n</settings>\r\n");

    clock_.Advance(1001);  // past the next pause
    c.once_there_is_room(doc);
    EXPECT_EQ(ReadBytes(file), "<settings>\r\n\t<old />\r\n\t<new />\r\n</settings>\r\n");
    if (doc) EXPECT_EQ(doc->PendingSave, 0);
  }
}

// A document closed during a hold with a delayed save armed: the delayed
// save is held like any other and written when the hold ends, merged into
// what another thread wrote meanwhile.
TEST_F(XmlFileTest, ADelayedSaveOfADocumentClosedDuringAHoldIsWrittenWhenItEnds) {
  const auto merge = [](const std::string&, TXMLNode& held, const std::string& base,
                        const std::string& written, const TLostPlaces&) {
    TSyncFile local(held.Tag());
    TXMLNode then(held.Tag());
    TXMLNode now(held.Tag());
    if (!local.SetSource(held.GetSource()) || !then.SetSource(base) || !now.SetSource(written))
      return std::string();
    return local.MergeSince(&then, &now) ? local.GetMergedText() : std::string();
  };
  for (const bool rewritten : {false, true}) {
    SCOPED_TRACE(rewritten ? "rewritten meanwhile" : "left alone");
    const std::string name = Path("d.xml");
    WriteBytes(name, "<d><options><a>1</a><b>1</b></options></d>");
    HoldSaves(folder_.string(), merge);
    auto doc = TXmlFile::CreateFromFile<TXmlDataFile>(name, false);
    doc->SetOption("b", "mine");
    doc->SaveLater(60);
    if (rewritten) {
      std::thread([&] {
        auto other = TXmlFile::CreateFromFile<TXmlDataFile>(name, false);
        other->SetOption("a", "theirs");
        EXPECT_TRUE(other->Save("\t"));
      }).join();
    }
    doc.reset();
    EXPECT_EQ(ReadBytes(name).find("mine"), std::string::npos) << "held until the hold ends";
    EXPECT_TRUE(ReleaseSaves().empty());
    auto after = TXmlFile::CreateFromFile<TXmlDataFile>(name, false);
    EXPECT_EQ(after->GetOption("b"), "mine");
    EXPECT_EQ(after->GetOption("a"), rewritten ? "theirs" : "1");
  }
}

// A held save that can be neither merged into what another thread wrote nor
// put beside the file (no room for it) keeps what the file held before: the
// open document reads what the other thread wrote, so that its next save
// keeps that, and once there is room the held save is put beside the file.
TEST_F(XmlFileTest, AHeldSaveNeitherMergedNorPutAsideRevertsNothingTheOtherThreadWrote) {
  const auto cannot_merge = [](const std::string&, TXMLNode&, const std::string&,
                               const std::string&, const TLostPlaces&) { return std::string(); };
  const std::string name = Path("d.xml");
  WriteBytes(name, "<d><options><a>1</a></options></d>");
  auto doc = TXmlFile::CreateFromFile<TXmlDataFile>(name, false);
  HoldSaves(folder_.string(), cannot_merge);
  const std::string mine = "mine " + std::string(6000, 'x');
  doc->SetOption("b", mine);
  EXPECT_TRUE(doc->Save("\t"));
  std::thread([&] {
    auto other = TXmlFile::CreateFromFile<TXmlDataFile>(name, false);
    other->SetOption("a", "theirs");
    EXPECT_TRUE(other->Save("\t"));
  }).join();
  std::vector<TUnwrittenSave> unwritten;
  {
    test::FileSizeLimit limit(4096);
    unwritten = ReleaseSaves();
  }
  ASSERT_EQ(unwritten.size(), 1u);
  EXPECT_EQ(unwritten[0].file_name, name);
  EXPECT_EQ(unwritten[0].error, std::errc::file_too_large);
  EXPECT_TRUE(unwritten[0].kept_as.empty());
  EXPECT_EQ(doc->GetOption("a"), "theirs") << "the document reads what the other thread wrote";

  doc->SetOption("c", "later");
  EXPECT_TRUE(doc->Save("\t"));
  auto written = TXmlFile::CreateFromFile<TXmlDataFile>(name, false);
  EXPECT_EQ(written->GetOption("a"), "theirs");
  EXPECT_EQ(written->GetOption("c"), "later");

  FlushPendingSaves();
  std::vector<std::string> aside;
  for (const auto& entry : fs::directory_iterator(folder_)) {
    if (entry.path().string().ends_with(".unmerged")) aside.push_back(ReadBytes(entry.path()));
  }
  ASSERT_EQ(aside.size(), 1u) << "put beside the file once there is room";
  EXPECT_NE(aside[0].find(mine), std::string::npos);
  EXPECT_EQ(TXmlFile::CreateFromFile<TXmlDataFile>(name, false)->GetOption("a"), "theirs");
}

// A copy that takes a newer version of what it read (the sync's merge with
// the service's version) still merges, at its save, what another thread
// wrote to the file meanwhile.
TEST_F(XmlFileTest, ACopyGivenAMergedVersionKeepsWhatWasWrittenMeanwhile) {
  const std::string file = Path("answers.xml");
  WriteBytes(file, "<answers><old /></answers>");
  auto copy = TXmlFile::CreateFromFile(file, false);
  std::thread([&] {
    auto other = TXmlFile::CreateFromFile(file, false);
    other->AddChild("meanwhile");
    EXPECT_TRUE(other->Save("\t"));
  }).join();
  EXPECT_TRUE(copy->SetSourceKeepingBase("<answers><old /><service /></answers>"));
  EXPECT_TRUE(copy->Save("\t"));
  const std::string text = ReadBytes(file);
  EXPECT_NE(text.find("<meanwhile />"), std::string::npos) << text;
  EXPECT_NE(text.find("<service />"), std::string::npos) << text;
}

// Documents of two threads at work at the same time: one saves (and holds
// and releases its folder) while the other opens its own copy, gives it
// text and reads a stream into it. Neither thread reads what the other
// changes (the thread sanitizer's run of this program checks that), and
// every save lands.
TEST_F(XmlFileTest, DocumentsOfTwoThreadsSaveAndReadAtTheSameTime) {
  const std::string saved = Path("saved.xml");
  const std::string read = Path("read.xml");
  WriteBytes(read, "<read><line /></read>");
  constexpr int kRounds = 200;
  std::latch start(2);
  std::thread reader([&] {
    TXmlFile copy("read");
    start.arrive_and_wait();
    for (int i = 0; i < kRounds; ++i) {
      EXPECT_TRUE(copy.Open(read, false));
      EXPECT_TRUE(copy.SetSource("<read><other /></read>"));
      copy.Clear(false);
      EXPECT_TRUE(copy.LoadFromStream(std::make_shared<TMemoryStream>("<read><third /></read>")));
    }
    EXPECT_NE(copy.FindNode("third", false), nullptr);
  });
  auto doc = TXmlFile::CreateFromFile(saved, true);
  start.arrive_and_wait();
  for (int i = 0; i < kRounds; ++i) {
    doc->SetAttr("n", std::to_string(i));
    EXPECT_TRUE(doc->Save("\t"));
    if (i % 20 == 0) {
      HoldSaves(folder_.string(), {});
      EXPECT_TRUE(ReleaseSaves().empty());
    }
  }
  reader.join();
  EXPECT_NE(ReadBytes(saved).find("n=\"" + std::to_string(kRounds - 1) + "\""), std::string::npos);
  EXPECT_EQ(ReadBytes(read), "<read><line /></read>") << "the reader wrote nothing";
}

TEST_F(XmlFileTest, DataFileOptions) {
  auto doc = TXmlFile::CreateFromFile<TXmlDataFile>(Path("data.xml"), false);
  EXPECT_EQ(doc->GetHistoryNode(false), nullptr);
  doc->SetOption("b", "2");
  doc->SetOptionBool("a", true);
  doc->SetOptionInt64("big", 1234567890123);
  const TXMLNode* options = doc->GetOptionsNode();
  ASSERT_EQ(options->Count(), 3);
  EXPECT_EQ(options->GetChild(0)->Tag(), "a");
  EXPECT_EQ(options->GetChild(1)->Tag(), "b");
  EXPECT_EQ(options->GetChild(2)->Tag(), "big");
  EXPECT_EQ(doc->GetOption("a"), "1");
  EXPECT_EQ(doc->GetOptionDef("none", "d"), "d");
  EXPECT_EQ(doc->GetOptionInt64("big"), 1234567890123);
  EXPECT_EQ(doc->GetOptionInt64Def("b", 9), 2);
  EXPECT_EQ(doc->GetOptionInt64Def("a ", 9), 9);
  EXPECT_TRUE(doc->GetOptionBool("a"));
  EXPECT_TRUE(doc->GetOptionBoolDef("none", true));

  const std::pair<const char*, bool> flags[] = {
      {"1", true}, {"0", false}, {"-3", false}, {"x", false}, {"12", true}};
  EXPECT_FALSE(doc->GetOptionFlag(3));
  for (const auto& [value, expected] : flags) {
    doc->SetOption("option_3", value);
    EXPECT_EQ(doc->GetOptionFlag(3), expected) << value;
  }
  EXPECT_NE(doc->GetHistoryNode(true), nullptr);
  EXPECT_EQ(doc->GetTempNode()->Tag(), "~temp");
  EXPECT_EQ(doc->GetDataNode()->Tag(), "data");
}

TEST_F(XmlFileTest, AutoSaveWritesEveryChangeButNotTheLoad) {
  const std::string file = Path("auto.xml");
  WriteBytes(file, "<auto>\r\n\t<data>\r\n\t\t<x>1</x>\r\n\t</data>\r\n</auto>\r\n");
  auto doc = std::make_unique<TXmlDataFile>();
  doc->AutoSave = true;
  const auto before = test::IdentityOf(file);
  ASSERT_TRUE(doc->Open(file, false));
  EXPECT_TRUE(test::IdentityOf(file) == before);

  doc->GetDataNode()->FindPath("x")->SetText("2");
  EXPECT_EQ(ReadBytes(file), "<auto>\r\n\t<data>\r\n\t\t<x>2</x>\r\n\t</data>\r\n</auto>\r\n");
  doc->SetOption("o", "v");
  EXPECT_NE(ReadBytes(file).find("<o>v</o>"), std::string::npos);
  doc->GetTempNode()->AddChildWithText("t", "scratch");
  EXPECT_EQ(ReadBytes(file).find("scratch"), std::string::npos);
}

TEST_F(XmlFileTest, SaveDocumentSavesTheOutermostFile) {
  const std::string outer_file = Path("outer.xml");
  const std::string inner_file = Path("inner.xml");
  auto outer = TXmlFile::CreateFromFile(outer_file, true);
  auto inner = TXmlFile::CreateFromFile(inner_file, true);
  TXmlFile* attached = static_cast<TXmlFile*>(outer->InsertNode(std::move(inner), -1));
  ASSERT_NE(attached, nullptr);
  TXMLNode* leaf = attached->AddChildWithText("leaf", "x");

  EXPECT_TRUE(TXMLNode::SaveDocument(leaf));
  EXPECT_EQ(ReadBytes(outer_file),
            "<outer>\r\n\t<inner>\r\n\t\t<leaf>x</leaf>\r\n\t</inner>\r\n</outer>\r\n");
  EXPECT_EQ(ReadBytes(inner_file), "<inner />\r\n");

  TXMLNode loose("loose");
  EXPECT_FALSE(TXMLNode::SaveDocument(loose.AddChild("x")));
}

TEST_F(XmlFileTest, DamagedDocumentIsKeptAsideAndTheSaveLosesNothing) {
  const std::string file = Path("damaged.xml");
  const std::string original = "<damaged>\r\n\t<a>1</a>\r\n\t<b>2";
  WriteBytes(file, original);
  auto doc = TXmlFile::CreateFromFile(file, false);
  EXPECT_EQ(doc->GetPathText("a"), "1");
  doc->Save("\t");
  EXPECT_EQ(ReadBytes(file + ".~bad"), original);
  EXPECT_NE(Log().find("ERROR: Cannot read " + file), std::string::npos);
}

// A plain document cut inside a value of one line keeps no part of it: the
// value is left out, and its reader takes the default, whether the document
// is repaired as it opens or only read. A text of several lines keeps its
// whole lines; a value whose end tag the cut went through is whole.
TEST_F(XmlFileTest, AValueCutShortIsLeftOutOfAPlainDocument) {
  const std::string head = "<settings>\r\n\t<options>\r\n\t\t<name>Anna</name>\r\n\t\t";
  struct Case {
    const char* name;
    std::string text;
    const char* option;
    bool present;      // the option stands after the repair
    std::string kept;  // and holds this
  };
  const Case cases[] = {
      {"inside a number", head + "<volume>8", "volume", false, ""},
      {"inside a word", head + "<nick>Annel", "nick", false, ""},
      {"inside a flag", head + "<shown>tr", "shown", false, ""},
      {"inside an entity", head + "<nick>A&am", "nick", false, ""},
      {"inside a character", head + "<nick>Ann\xc3", "nick", false, ""},
      {"right after the start tag", head + "<volume>", "volume", false, ""},
      {"inside the end tag", head + "<volume>80</vol", "volume", true, "80"},
      {"inside a line of a list", head + "<list>a\r\nb\r\nc par", "list", true, "a\r\nb"},
  };
  const std::string file = Path("settings.xml");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ForgetWholeTexts();  // each damaged file is new to the program
    WriteBytes(file, c.text);
    auto read = TXmlFile::CreateFromFile<TXmlDataFile>(file, false);
    TXmlDataFile repaired("settings");
    ASSERT_EQ(OpenRepairing(repaired, file, false, "settings", {}), file + ".~bad");
    auto reread = TXmlFile::CreateFromFile<TXmlDataFile>(file, false);
    for (TXmlDataFile* document : {read.get(), &repaired, reread.get()}) {
      EXPECT_EQ(document->GetOptionDef("name", "-"), "Anna");
      const TXMLNode* option = document->GetOptionsNode()->FindNode(c.option, false);
      EXPECT_EQ(option != nullptr, c.present);
      if (option != nullptr) EXPECT_EQ(option->GetText(), c.kept);
    }
    // What the settings read: the default, or the whole value.
    const bool whole_volume = c.present && std::string(c.option) == "volume";
    EXPECT_EQ(repaired.GetOptionInt64Def("volume", 70), whole_volume ? 80 : 70);
    EXPECT_TRUE(repaired.GetOptionBoolDef("shown", true));
    EXPECT_EQ(repaired.GetOptionDef("nick", "Anneliese"), "Anneliese");
    for (int age = 1; age <= kDamagedCopiesKept; ++age) fs::remove(DamagedCopyName(file, age));
  }
  // A root cut inside its own text stays, without the text.
  ForgetWholeTexts();
  WriteBytes(file, "<settings>abc");
  TXmlDataFile root_only("settings");
  ASSERT_FALSE(OpenRepairing(root_only, file, false, "settings", {}).empty());
  EXPECT_EQ(root_only.GetText(), "");
  EXPECT_EQ(ReadBytes(file), "<settings />\r\n");
}

using test::NoteCollector;

// The names of the files in Folder that begin with Name, sorted.
std::vector<std::string> NamesStartingWith(const fs::path& folder, const std::string& name) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string file = entry.path().filename().string();
    if (file.starts_with(name)) names.push_back(file);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Each start meets the document damaged anew, in another way each time: each
// damaged original keeps the name it was first kept (and told) by, a new one
// takes the next number, and of those that hold something the three newest
// stay. An empty original is kept without taking the place of one that holds
// something, and the same damage met again is kept once.
TEST_F(XmlFileTest, ADocumentDamagedAgainKeepsEachCopyUnderTheNameItWasToldBy) {
  NoteCollector collector;
  const std::string file = Path("settings.xml");
  struct Start {
    std::string damage;
    const char* copy;                  // where this start keeps it
    std::vector<const char*> earlier;  // the other copies, newest first
  };
  const std::vector<Start> starts = {
      {"<settings>\r\n\t<a>1</a>\r\n\t<b>cut", ".~bad", {}},
      {"<settings><a>2</a><caf\xe9>1</caf\xe9></settings>", ".~bad2", {".~bad"}},
      {"<html><a>3</a></html>", ".~bad3", {".~bad2", ".~bad"}},
      // A fourth that holds something: the oldest goes, no name is used again.
      {"<settings>\r\n\t<a>4</a>\r\n\t<b>cut again", ".~bad4", {".~bad3", ".~bad2"}},
      // An empty one goes beside them and takes no one's place.
      {"", ".~bad5", {".~bad4", ".~bad3", ".~bad2"}},
      // The same empty damage again is kept already.
      {"", ".~bad5", {".~bad4", ".~bad3", ".~bad2"}},
      // One that holds something again: the oldest that holds something goes.
      {"<settings><a>6</a>", ".~bad6", {".~bad5", ".~bad4", ".~bad3"}},
      // The damage of the fourth start met again is kept already, where it was.
      {"<settings>\r\n\t<a>4</a>\r\n\t<b>cut again", ".~bad4", {".~bad6", ".~bad5", ".~bad3"}},
  };
  std::map<std::string, std::string> kept;  // each copy there is, by its name
  for (size_t start = 0; start < starts.size(); ++start) {
    SCOPED_TRACE("start " + std::to_string(start + 1));
    const Start& now = starts[start];
    WriteBytes(file, now.damage);
    TXmlDataFile doc("settings");
    EXPECT_EQ(OpenRepairing(doc, file, true, "settings", {}), file + now.copy);
    EXPECT_EQ(doc.Tag(), "settings");

    kept[now.copy] = now.damage;
    std::vector<std::string> earlier;
    for (const char* copy : now.earlier) earlier.push_back(file + copy);
    std::vector<std::string> expected = {"settings.xml", std::string("settings.xml") + now.copy};
    for (const char* copy : now.earlier) expected.push_back(std::string("settings.xml") + copy);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(NamesStartingWith(folder_, "settings.xml"), expected);
    for (const std::string& name : expected) {
      if (name == "settings.xml") continue;
      EXPECT_EQ(ReadBytes(folder_ / name), kept[name.substr(12)]) << name;
    }
    ASSERT_EQ(collector.notes.size(), start + 1);
    EXPECT_EQ(collector.notes.back().file, file);
    EXPECT_EQ(collector.notes.back().copy, file + now.copy);
    EXPECT_EQ(collector.notes.back().earlier, earlier);
    EXPECT_EQ(DamagedCopies(file).front(), file + (start < 7 ? now.copy : ".~bad6"));
  }
  EXPECT_EQ(DamagedCopyName(file, 2), file + ".~bad2");
}

// A damaged original met again unchanged (a read-only document reads it on
// every start) is kept once, and the older copies stay where they are.
TEST_F(XmlFileTest, TheSameDamageMetAgainIsNotKeptTwice) {
  const std::string file = Path("read_only.xml");
  WriteBytes(file + ".~bad", "<read_only><old/>");
  const std::string damaged = "<read_only><a>1</a><b>cut";
  WriteBytes(file, damaged);
  for (int load = 0; load < 3; ++load) {
    TXMLNode doc("read_only");
    EXPECT_FALSE(doc.LoadFromFile(file));
  }
  EXPECT_EQ(ReadBytes(file + ".~bad"), "<read_only><old/>");
  EXPECT_EQ(ReadBytes(file + ".~bad2"), damaged);
  EXPECT_EQ(
      NamesStartingWith(folder_, "read_only.xml"),
      (std::vector<std::string>{"read_only.xml", "read_only.xml.~bad", "read_only.xml.~bad2"}));
}

// Where no copy can be made, the damaged original is not written over.
TEST_F(XmlFileTest, ADamagedOriginalThatCannotBeKeptIsLeftAlone) {
  const std::string file = Path("stuck.xml");
  const std::string damaged = "<stuck><a>1</a><b>cut";
  WriteBytes(file, damaged);
  // A folder stands where the newest copy belongs.
  fs::create_directories(file + ".~bad/inside");
  NoteCollector collector;
  TXmlDataFile doc("stuck");
  EXPECT_EQ(OpenRepairing(doc, file, true, "stuck", {}), "");
  EXPECT_TRUE(doc.ReadOnly);
  EXPECT_FALSE(doc.Save("\t"));
  EXPECT_EQ(ReadBytes(file), damaged);
  EXPECT_TRUE(collector.notes.empty());
  EXPECT_NE(Log().find("could not be kept"), std::string::npos) << Log();
}

// On a full disk the damaged original cannot be kept: the copies kept of
// earlier damages all stay, and nothing torn stands as the newest copy. With
// room, the new copy stands first and then the oldest makes room for it.
TEST_F(XmlFileTest, AFullDiskTakesNoKeptCopyAndLeavesNoTornOne) {
  const std::string file = Path("history.xml");
  const std::map<std::string, std::string> earlier = {{".~bad", "<history><a>1</a><b>cut"},
                                                      {".~bad2", "<history><a>2</a><b>cut"},
                                                      {".~bad3", "<history><a>3</a><b>cut"}};
  for (const auto& [name, text] : earlier) WriteBytes(file + name, text);
  const std::string damaged = "<history><a>4</a><b>" + std::string(4000, 'x');
  WriteBytes(file, damaged);
  // The names of the document's files, hidden ones (temporaries) among them.
  const auto names_of_history = [this] {
    auto names = NamesStartingWith(folder_, ".history");
    for (std::string& name : NamesStartingWith(folder_, "history")) names.push_back(name);
    return names;
  };
  const auto names = names_of_history();
  {
    test::FileSizeLimit full(1000);
    TXmlDataFile doc("history");
    EXPECT_EQ(OpenRepairing(doc, file, true, "history", {}), "");
    EXPECT_TRUE(doc.ReadOnly);
  }
  EXPECT_EQ(names_of_history(), names) << "no copy and no temporary";
  for (const auto& [name, text] : earlier) EXPECT_EQ(ReadBytes(file + name), text) << name;
  EXPECT_EQ(ReadBytes(file), damaged);

  TXmlDataFile doc("history");
  EXPECT_EQ(OpenRepairing(doc, file, true, "history", {}), file + ".~bad4");
  EXPECT_EQ(ReadBytes(file + ".~bad4"), damaged);
  EXPECT_FALSE(fs::exists(file + ".~bad"));
  EXPECT_EQ(ReadBytes(file + ".~bad3"), earlier.at(".~bad3"));
}

// A settings file with a value on either side of where another page's save
// goes.
constexpr char kTwoOptions[] =
    "<config>\r\n\t<options>\r\n\t\t<alpha>1</alpha>\r\n\t\t<zeta>zulu</zeta>\r\n"
    "\t</options>\r\n</config>\r\n";

std::unique_ptr<TXmlDataFile> OpenConfig(const std::string& file) {
  return TXmlFile::CreateFromFile<TXmlDataFile>(file, false, "config");
}

// Two pages open the settings; one saves a value, the file is then damaged
// from outside, and the other page's delayed save meets it: the damaged
// original is kept aside and told, and the file keeps what could be read of
// it, the page's own value, and what the page still holds of what the
// damage took or cut.
TEST_F(XmlFileTest, ASaveOntoAFileDamagedWhileOpenKeepsItsOriginalAndWhatCouldBeRead) {
  struct Case {
    const char* name;
    std::string (*damage)(const std::string& text);
  };
  const Case cases[] = {
      {"cut after a whole value",
       [](const std::string& text) {
         return text.substr(0, text.find("</m_saved>") + std::string("</m_saved>").size());
       }},
      {"cut inside a value",
       [](const std::string& text) { return text.substr(0, text.find("zulu") + 2); }},
      {"cut inside a start tag",
       [](const std::string& text) { return text.substr(0, text.find("<zeta") + 3); }},
      {"a name no document may hold",
       [](const std::string& text) {
         std::string damaged = text;
         damaged.insert(damaged.find("\t\t<zeta>"), "\t\t<caf\xe9>1</caf\xe9>\r\n");
         return damaged;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = Path("config.xml");
    for (const std::string& copy : DamagedCopies(file)) fs::remove(copy);
    WriteBytes(file, kTwoOptions);
    auto saving = OpenConfig(file);
    auto delayed = OpenConfig(file);
    delayed->SetOption("b_mine", "1");
    delayed->SaveLater(60);
    saving->SetOption("m_saved", "1");
    ASSERT_TRUE(saving->Save("\t"));
    const std::string damaged = c.damage(ReadBytes(file));
    WriteBytes(file, damaged);

    NoteCollector told;
    clock_.Advance(60001);
    EXPECT_TRUE(delayed->SaveIfDue(false));
    EXPECT_EQ(ReadBytes(file + ".~bad"), damaged);
    ASSERT_EQ(told.notes.size(), 1u);
    EXPECT_EQ(told.notes[0].file, file);
    EXPECT_TRUE(told.notes[0].kind_unknown) << "a save knows not whose file it met";
    auto after = OpenConfig(file);
    EXPECT_EQ(after->GetOptionsNode()->GetSource(),
              "<options><alpha>1</alpha><m_saved>1</m_saved><b_mine>1</b_mine>"
              "<zeta>zulu</zeta></options>")
        << "what the file added follows the child it follows there";
  }
}

// While the damaged original cannot be kept aside (something stands where
// its copy goes), a save does not write over it: it waits, named among the
// failing saves, and is written once the copy can be made; from an open
// page or one closed meanwhile.
TEST_F(XmlFileTest, ASaveWaitsWhileTheDamagedOriginalCannotBeKept) {
  for (const bool closed : {false, true}) {
    SCOPED_TRACE(closed ? "closed" : "open");
    const std::string file = Path(closed ? "closed.xml" : "open.xml");
    WriteBytes(file, kTwoOptions);
    auto page = OpenConfig(file);
    page->SetOption("b_mine", "1");
    const std::string damaged = "<config>\r\n\t<options>\r\n\t\t<alpha>2</alpha>\r\n\t\t<ze";
    WriteBytes(file, damaged);
    fs::create_directories(file + ".~bad/blocked");
    EXPECT_FALSE(page->Save("\t"));
    EXPECT_EQ(ReadBytes(file), damaged);
    const std::vector<TFailedSaveNote> failing = FailingSaves();
    ASSERT_EQ(failing.size(), 1u);
    EXPECT_EQ(failing[0].file, file);
    if (closed) page.reset();

    fs::remove_all(file + ".~bad");
    clock_.Advance(1001);
    RetryDueSaves();
    EXPECT_TRUE(FailingSaves().empty());
    EXPECT_EQ(ReadBytes(file + ".~bad"), damaged);
    auto after = OpenConfig(file);
    EXPECT_EQ(after->GetOptionsNode()->GetSource(),
              "<options><alpha>2</alpha><b_mine>1</b_mine><zeta>zulu</zeta></options>");
  }
}

// A save held while its file was damaged has that damaged text as its base:
// when the hold ends it is merged into what the other thread repaired and
// wrote, not put aside.
TEST_F(XmlFileTest, ASaveHeldWhileItsFileWasDamagedIsMergedIntoTheRepair) {
  const std::string file = Path("config.xml");
  WriteBytes(file, kTwoOptions);
  auto page = OpenConfig(file);
  HoldSaves(folder_.string(), MergeSavedDocument);
  const std::string damaged = "<config>\r\n\t<options>\r\n\t\t<alpha>1</alpha>\r\n\t\t<ze";
  WriteBytes(file, damaged);
  page->SetOption("b_mine", "1");
  EXPECT_TRUE(page->Save("\t")) << "held";
  std::thread([&] {
    TXmlDataFile repaired("config");
    EXPECT_EQ(OpenRepairing(repaired, file, true, "config", {}), file + ".~bad");
    repaired.SetOption("c_theirs", "1");
    EXPECT_TRUE(repaired.Save("\t"));
  }).join();
  EXPECT_TRUE(ReleaseSaves().empty());
  for (const auto& entry : fs::directory_iterator(folder_))
    EXPECT_FALSE(entry.path().string().ends_with(".unmerged")) << entry.path();
  EXPECT_EQ(ReadBytes(file + ".~bad"), damaged);
  EXPECT_EQ(OpenConfig(file)->GetOptionsNode()->GetSource(),
            "<options><alpha>1</alpha><c_theirs>1</c_theirs><b_mine>1</b_mine>"
            "<zeta>zulu</zeta></options>")
      << "what the file added follows the child it follows there";
  EXPECT_EQ(page->GetOption("c_theirs"), "1") << "the page reads the merged file";
}

// A page open on a list that is cut from outside still holds the lines the
// cut took: the hold before another thread rewrites the folder saves it, so
// the file gets them back (its damaged original kept aside) and what the
// other thread adds comes on top; the page ends with every line.
TEST_F(XmlFileTest, APageKeepsTheLinesTheCutTookThroughARewriteOfItsFolder) {
  const std::string file = Path("lines.xml");
  std::string whole = "<lines>\r\n\t<data>\r\n";
  for (int line = 1; line <= 6; ++line)
    whole += "\t\t<item>" + std::to_string(line) + "</item>\r\n";
  whole += "\t</data>\r\n</lines>\r\n";
  WriteBytes(file, whole);
  auto page = TXmlFile::CreateFromFile<TXmlDataFile>(file, false);
  const std::string damaged = whole.substr(0, whole.find("<item>4"));
  WriteBytes(file, damaged);

  HoldSaves(folder_.string(), MergeSavedDocument);
  std::thread([&] {
    TXmlDataFile rewriting("lines");
    OpenRepairing(rewriting, file, true, "lines", {});
    rewriting.GetDataNode()->AddChildWithText("item", "7");
    EXPECT_TRUE(rewriting.Save("\t"));
  }).join();
  EXPECT_TRUE(ReleaseSaves().empty());
  EXPECT_EQ(ReadBytes(file + ".~bad"), damaged);
  const std::string lines =
      "<data><item>1</item><item>2</item><item>3</item><item>4</item><item>5</item>"
      "<item>6</item><item>7</item></data>";
  EXPECT_EQ(page->GetDataNode()->GetSource(), lines);
  EXPECT_EQ(TXmlFile::CreateFromFile<TXmlDataFile>(file, false)->GetDataNode()->GetSource(), lines);
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// Once the learner's data folder is known, only its files are remembered for
// a repair: a file of the program's own, read whole and then cut, keeps what
// could be read; a file of the data folder gets back what the cut took.
TEST_F(XmlFileTest, OnlyTheFilesOfTheDataFolderAreRememberedForARepair) {
  const std::string data = Path("data");
  const std::string program = Path("program");
  fs::create_directories(data);
  fs::create_directories(program);
  RememberTextsOnlyIn(data);
  // Every file is remembered again afterwards, as in the other tests.
  struct Restore {
    ~Restore() { RememberTextsOnlyIn({}); }
  } restore;
  struct Case {
    std::string file;
    const char* expected;
  };
  const Case cases[] = {
      {data + "/mine.xml", "<doc><i>a</i><i>b</i></doc>"},
      {program + "/course.xml", "<doc><i>a</i></doc>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    WriteBytes(c.file, "<doc>\r\n\t<i>a</i>\r\n\t<i>b</i>\r\n</doc>\r\n");
    ASSERT_EQ(TXmlFile::CreateFromFile(c.file, false)->GetSource(), "<doc><i>a</i><i>b</i></doc>");
    WriteBytes(c.file, "<doc>\r\n\t<i>a</i>\r\n\t<i>");
    TXmlFile repaired("doc");
    EXPECT_FALSE(OpenRepairing(repaired, c.file, false, "doc", {}).empty());
    EXPECT_EQ(repaired.GetSource(), c.expected);
  }
}

// The folder D of Folder moves to "moved" and leaves a symlink in its place,
// as a data folder moved by hand does.
void MoveBehindSymlink(const fs::path& folder) {
  fs::rename(folder / "d", folder / "moved");
  fs::create_directory_symlink(folder / "moved", folder / "d");
}

// A file read whole and then cut is repaired from what was read, whichever
// spelling of its path each reads it by: the memory is the file's, not its
// name's. After its folder moved behind a symlink it is found by its old
// name, and by its new one once another file of the folder was found so.
TEST_F(XmlFileTest, AFileIsRememberedByWhereItIsNotByHowItsPathIsSpelled) {
  struct Case {
    const char* name;
    // Run once Folder/d/x.xml and y.xml were read whole: the name the cut
    // x.xml is read by next.
    std::string (*spelling)(const fs::path& folder);
  };
  const Case cases[] = {
      {"through d/../d/", [](const fs::path& f) { return (f / "d/../d/x.xml").string(); }},
      {"through a symlinked folder",
       [](const fs::path& f) {
         fs::create_directory_symlink(f / "d", f / "link");
         return (f / "link/x.xml").string();
       }},
      {"by its old name after the folder moved",
       [](const fs::path& f) {
         MoveBehindSymlink(f);
         return (f / "d/x.xml").string();
       }},
      {"by its first name after the folder moved, when it was last read by another",
       [](const fs::path& f) {
         fs::create_directory_symlink(f / "d", f / "link");
         EXPECT_GT(TXmlFile::CreateFromFile((f / "link/x.xml").string(), false)->Count(), 0);
         MoveBehindSymlink(f);
         return (f / "d/x.xml").string();
       }},
      {"by the moved folder's name once another file of it was found",
       [](const fs::path& f) {
         MoveBehindSymlink(f);
         EXPECT_EQ(TXmlFile::CreateFromFile((f / "d/y.xml").string(), false)->GetSource(),
                   "<doc><i>y</i></doc>");
         return (f / "moved/x.xml").string();
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = folder_ / std::to_string(++n);
    fs::create_directories(folder / "d");
    WriteBytes(folder / "d/x.xml", "<doc>\r\n\t<i>a</i>\r\n\t<i>b</i>\r\n</doc>\r\n");
    WriteBytes(folder / "d/y.xml", "<doc>\r\n\t<i>y</i>\r\n</doc>\r\n");
    for (const char* name : {"d/x.xml", "d/y.xml"})
      ASSERT_TRUE(TXmlFile::CreateFromFile((folder / name).string(), false)->Count() > 0);
    const std::string spelled = c.spelling(folder);
    WriteBytes(spelled, "<doc>\r\n\t<i>a</i>\r\n\t<i>");
    TXmlFile repaired("doc");
    EXPECT_FALSE(OpenRepairing(repaired, spelled, false, "doc", {}).empty());
    EXPECT_EQ(repaired.GetSource(), "<doc><i>a</i><i>b</i></doc>");
  }
}

// Folder/a moves on to Folder/b, and the link Folder/cur follows it.
void MoveOn(const fs::path& folder) {
  fs::rename(folder / "a", folder / "b");
  fs::remove(folder / "cur");
  fs::create_directory_symlink(folder / "b", folder / "cur");
}

// A file read through a link to its folder is found again by that name
// only where the file it was known by is the one the name leads to now, or
// is no longer anywhere (its folder moved on): a link that leads to
// another folder, or a folder of its own put in the link's place, names
// another file, which is not repaired from the first one's text. The first
// file is still known by its own path.
TEST_F(XmlFileTest, ANameThatLeadsToAnotherFileNowTakesNothingOfTheFirst) {
  struct Case {
    const char* name;
    // Run once Folder/cur, a link to Folder/a, led to the x.xml read whole.
    void (*change)(const fs::path& folder);
    const char* repaired;
    bool first_stays;
  };
  const Case cases[] = {
      {"the link leads to another folder",
       [](const fs::path& f) {
         fs::create_directories(f / "b");
         fs::remove(f / "cur");
         fs::create_directory_symlink(f / "b", f / "cur");
       },
       "<doc><i>a</i></doc>", true},
      {"a folder of its own in the link's place",
       [](const fs::path& f) {
         fs::remove(f / "cur");
         fs::create_directories(f / "cur");
       },
       "<doc><i>a</i></doc>", true},
      {"the folder moved on and the link follows it", [](const fs::path& f) { MoveOn(f); },
       "<doc><i>a</i><i>b</i></doc>", false},
      // Nothing looked the file up between the move and the deletion.
      {"the folder moved on, then the program deleted the file at its new place",
       [](const fs::path& f) {
         MoveOn(f);
         EXPECT_TRUE(DeleteFileIfExists((f / "b/x.xml").string()));
       },
       "<doc><i>a</i></doc>", false},
      {"the folder moved on, then the program deleted the folder at its new place",
       [](const fs::path& f) {
         MoveOn(f);
         EXPECT_FALSE(DeleteFolderTree((f / "b").string()));
         fs::create_directories(f / "b");
       },
       "<doc><i>a</i></doc>", false},
  };
  const std::string whole = "<doc>\r\n\t<i>a</i>\r\n\t<i>b</i>\r\n</doc>\r\n";
  const std::string cut = "<doc>\r\n\t<i>a</i>\r\n\t<i>";
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = folder_ / std::to_string(++n);
    fs::create_directories(folder / "a");
    fs::create_directory_symlink(folder / "a", folder / "cur");
    const std::string named = (folder / "cur/x.xml").string();
    WriteBytes(named, whole);
    ASSERT_EQ(TXmlFile::CreateFromFile(named, false)->GetSource(), "<doc><i>a</i><i>b</i></doc>");
    c.change(folder);
    WriteBytes(named, cut);
    TXmlFile repaired("doc");
    EXPECT_FALSE(OpenRepairing(repaired, named, false, "doc", {}).empty());
    EXPECT_EQ(repaired.GetSource(), c.repaired);
    if (!c.first_stays) continue;
    const std::string first = (folder / "a/x.xml").string();
    EXPECT_EQ(ReadBytes(first), whole);
    WriteBytes(first, cut);
    TXmlFile first_repaired("doc");
    EXPECT_FALSE(OpenRepairing(first_repaired, first, false, "doc", {}).empty());
    EXPECT_EQ(first_repaired.GetSource(), "<doc><i>a</i><i>b</i></doc>");
  }
}

// What the program deletes it forgets: a file read whole and then deleted,
// alone or with its folder, is not what a cut file later put in its place
// is repaired from. Removing a link to its folder deletes nothing of it.
TEST_F(XmlFileTest, WhatTheProgramDeletesItForgets) {
  struct Case {
    const char* name;
    void (*remove)(const fs::path& folder);
    const char* repaired;
  };
  const Case cases[] = {
      {"the file deleted",
       [](const fs::path& f) { EXPECT_TRUE(DeleteFileIfExists((f / "d/x.xml").string())); },
       "<doc><i>a</i></doc>"},
      {"its folder deleted with everything in it",
       [](const fs::path& f) { EXPECT_FALSE(DeleteFolderTree((f / "d/").string())); },
       "<doc><i>a</i></doc>"},
      {"its folder emptied", [](const fs::path& f) { DeleteFolder((f / "d").string()); },
       "<doc><i>a</i></doc>"},
      {"the folder above deleted after its folder moved behind a symlink",
       [](const fs::path& f) {
         MoveBehindSymlink(f);
         EXPECT_TRUE(TXmlFile::CreateFromFile((f / "d/y.xml").string(), false)->Count() > 0);
         EXPECT_FALSE(DeleteFolderTree((f / "moved").string()));
         fs::remove(f / "d");
       },
       "<doc><i>a</i></doc>"},
      {"a link to its folder removed",
       [](const fs::path& f) {
         fs::create_directory_symlink(f / "d", f / "link");
         EXPECT_FALSE(DeleteFolderTree((f / "link").string()));
         EXPECT_TRUE(fs::exists(f / "d/x.xml"));
       },
       "<doc><i>a</i><i>b</i></doc>"},
      {"a link to its folder removed, named with a trailing '/'",
       [](const fs::path& f) {
         fs::create_directory_symlink(f / "d", f / "link");
         EXPECT_FALSE(DeleteFolderTree((f / "link").string() + "/"));
         EXPECT_FALSE(fs::exists(f / "link"));
         EXPECT_TRUE(fs::exists(f / "d/x.xml"));
       },
       "<doc><i>a</i><i>b</i></doc>"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = folder_ / std::to_string(++n);
    fs::create_directories(folder / "d");
    const std::string file = (folder / "d/x.xml").string();
    WriteBytes(file, "<doc>\r\n\t<i>a</i>\r\n\t<i>b</i>\r\n</doc>\r\n");
    WriteBytes(folder / "d/y.xml", "<doc>\r\n\t<i>y</i>\r\n</doc>\r\n");
    for (const char* name : {"d/x.xml", "d/y.xml"})
      ASSERT_TRUE(TXmlFile::CreateFromFile((folder / name).string(), false)->Count() > 0);
    c.remove(folder);
    fs::create_directories(folder / "d");
    WriteBytes(file, "<doc>\r\n\t<i>a</i>\r\n\t<i>");
    TXmlFile repaired("doc");
    EXPECT_FALSE(OpenRepairing(repaired, file, false, "doc", {}).empty());
    EXPECT_EQ(repaired.GetSource(), c.repaired);
  }
}

}  // namespace
}  // namespace orv
