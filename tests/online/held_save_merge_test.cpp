#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "foundation/FileQueries.h"
#include "foundation/Files.h"
#include "foundation/xml/XmlFile.h"
#include "foundation/xml/XmlNode.h"
#include "online/OrvSyncFile.h"
#include "tests/foundation/xml/list_merge_cases.h"
#include "tests/foundation/xml/merge_rule_cases.h"
#include "tests/support/TestEnvironment.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// A save of a synced document held while the sync rewrote its file, merged
// with what the sync wrote: every list case, with stamped items.
TEST(HeldSaveMergeTest, AHeldListKeepsWhatEachSideAddedAndRemoved) {
  for (const test::ListMergeCase& c : test::kListMergeCases) {
    SCOPED_TRACE(c.name);
    TXMLNode held("r");
    ASSERT_TRUE(held.SetSource(test::ListDocument(c.mine, true)));
    const std::string merged = MergeHeldSave("list.sync", held, test::ListDocument(c.base, true),
                                             test::ListDocument(c.theirs, true));
    EXPECT_EQ(test::ListOf(merged), c.expected);
  }
}

// A save held while the sync rewrote its file merges by the rule of a
// page's save, at every depth and whichever side changed what.
TEST(HeldSaveMergeTest, OneRuleHoldsAtEveryDepthWhicheverSideChanged) {
  const test::DeclaredShapes shapes;
  for (const test::RuleMergeCase& c : test::RuleMergeCases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(test::SavedOutline(c, MergeHeldSave), c.expected);
  }
}

// The learner adds an item while the sync holds the folder; the sync writes
// the item another computer added. At the release both stay, in the file and
// in the open document.
TEST(HeldSaveMergeTest, AnItemAnotherComputerAddedStaysAtTheRelease) {
  const fs::path folder = test::TestHome() / "held_save_merge";
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::string name = (folder / "list.sync").string();
  ASSERT_TRUE(SaveFileText(test::ListDocument("A,B", true), name));
  auto doc = TXmlFile::CreateFromFile<TOrvSyncFile>(name, false);
  HoldSaves(folder.string(), MergeHeldSave);
  TXMLNode* list = doc->FindNode("list", false);
  ASSERT_NE(list, nullptr);
  list->AddChildWithText("i", "X")->SetTimeStamp("20240102000000");
  EXPECT_TRUE(doc->Save("\t"));
  std::thread([&] { EXPECT_TRUE(SaveFileText(test::ListDocument("A,B,Y", true), name)); }).join();
  EXPECT_TRUE(ReleaseSaves().empty());
  EXPECT_EQ(test::ListOf(LoadFileText(name)), "A,B,Y,X");
  EXPECT_EQ(test::ListOf(doc->GetSource()), "A,B,Y,X") << "the open document reads the file";
}

// The program deletes the user's folder while a page of a document in it
// stays open; the page then deletes an item, and its save is held by the
// first sync after, which writes the document as the service holds it, the
// item still there. The save knows no base: its deletion marker is the
// item's, and the newer deletion stands, in the file and in the open
// document; the item is not written beside it.
TEST(HeldSaveMergeTest, ADeletionMadeAfterItsFolderWasDeletedStandsAtTheRelease) {
  const fs::path folder = test::TestHome() / "held_after_deletion" / "user";
  fs::remove_all(folder.parent_path());
  fs::create_directories(folder);
  const std::string name = (folder / "list.sync").string();
  ASSERT_TRUE(SaveFileText(test::ListDocument("A,B", true), name));
  auto doc = TXmlFile::CreateFromFile<TOrvSyncFile>(name, false);
  EXPECT_FALSE(DeleteFolderTree(folder.string()));
  fs::create_directories(folder);
  HoldSaves(folder.string(), MergeHeldSave);
  TXMLNode* list = doc->FindNode("list", false);
  ASSERT_NE(list, nullptr);
  list->GetChild(1)->MarkTrash(true);
  EXPECT_TRUE(doc->Save("\t"));
  std::thread([&] { EXPECT_TRUE(SaveFileText(test::ListDocument("A,B", true), name)); }).join();
  EXPECT_TRUE(ReleaseSaves().empty());
  for (const std::string& text : {LoadFileText(name), doc->GetSource()}) {
    EXPECT_EQ(test::ListOf(text), "A,") << text;
    EXPECT_NE(text.find("trash=\"1\""), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace orv
