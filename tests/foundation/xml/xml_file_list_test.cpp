/*
 * Lists a folder as an XML tree with one entry per file or folder, and reads time stamps back into
 * dates. The flags given to Create choose between files and folders, the kind of path, the sorting
 * and whether a hash is added. The file tests write real files first and compare the entries with
 * what is on disk.
 */
#include "foundation/xml/XmlFileList.h"

#include <gtest/gtest.h>

#include "foundation/Clock.h"
#include "foundation/Dates.h"
#include "foundation/FolderListing.h"
#include "foundation/Sha1.h"
#include "foundation/TimeStamps.h"
#include "tests/foundation/xml/file_test_support.h"

namespace orv {
namespace {

using test::FileTest;
using test::WriteBytes;

TEST_F(FileTest, FileListSortsByPathAndHashesFilesOnly) {
  WriteBytes(folder_ / "b.sync", "bee");
  WriteBytes(folder_ / "a.sync", "ay");
  std::filesystem::create_directories(folder_ / "sub");
  WriteBytes(folder_ / "sub" / "c.sync", "");
  auto list =
      TXmlFileList::Create(folder_.string(), "*", "*.sync", 0, kListFullPath | kFileListSortByPath);
  ASSERT_EQ(list->Tag(), "files");
  // Depth 0 stays in the folder itself, so sub/c.sync isn't listed. Depth 1 below includes it and
  // gives 3.
  ASSERT_EQ(list->Count(), 2);
  EXPECT_EQ(list->GetFilePath(0), Path("a.sync"));
  // A negative index counts from the end, so -1 is the last of the sorted entries.
  EXPECT_EQ(list->GetFilePath(-1), Path("b.sync"));
  EXPECT_FALSE(list->GetChild(0)->HasAttr("sha1"));

  auto hashed =
      TXmlFileList::Create(folder_.string(), "*", "*.sync", 1, kFileListSha1 | kFileListSortByPath);
  ASSERT_EQ(hashed->Count(), 3);
  for (const TXMLNode* entry : *hashed) {
    EXPECT_EQ(entry->Tag(), "f");
    EXPECT_EQ(entry->GetAttr("sha1"), Sha1FileHex(entry->GetPathText("path")));
  }
  EXPECT_EQ(hashed->GetChild(0)->GetAttr("sha1"), Sha1Hex("ay"));
  // An empty file still gets a hash, that of no bytes.
  EXPECT_EQ(hashed->GetChild(2)->GetAttr("sha1"), Sha1Hex(""));

  auto folders = TXmlFileList::Create(folder_.string(), "*", "*", 0,
                                      kListFolders | kListRelativePath | kFileListSha1);
  ASSERT_EQ(folders->Tag(), "dirs");
  ASSERT_EQ(folders->Count(), 1);
  EXPECT_EQ(folders->GetChild(0)->Tag(), "d");
  EXPECT_EQ(folders->GetChild(0)->GetPathText("path_rel"), "sub/");
  // The hash flag was given, but folders get no hash.
  EXPECT_FALSE(folders->GetChild(0)->HasAttr("sha1"));
}

TEST_F(FileTest, FileListKeepsEveryLegalName) {
  // The names contain markup characters, both quotes, a tab and a literal &amp;, which must not
  // come back as a plain &.
  const std::vector<std::string> names = {"a&b<c>.sync",          "x&amp;y.sync", "q\"'.sync",
                                          "tab\tand space .sync", "ünï.sync",     "lt<.sync"};
  // Each file contains its own name, so a hash taken from the wrong file would be noticed.
  for (const std::string& name : names) WriteBytes(folder_ / name, name);
  auto list = TXmlFileList::Create(folder_.string(), "*", "*.sync", 0,
                                   kListFullPath | kFileListSortByPath | kFileListSha1);
  std::vector<std::string> listed;
  for (const TXMLNode* entry : *list) {
    listed.push_back(entry->GetPathText("path"));
    EXPECT_EQ(entry->GetAttr("sha1"), Sha1Hex(test::ReadBytes(entry->GetPathText("path"))));
  }
  for (const std::string& name : names) {
    EXPECT_NE(std::find(listed.begin(), listed.end(), Path(name)), listed.end()) << name;
  }
  // Together with the search above this shows that nothing extra was listed. The order isn't
  // checked.
  EXPECT_EQ(listed.size(), names.size());
}

TEST(TimeStampTest, StampsReadBackOrGiveTheDefault) {
  double expected = 0;
  ASSERT_TRUE(TryEncodeDateTime({2024, 3, 7, 18, 5, 9, 0}, expected));
  // The second argument is returned for a stamp that can't be read. No valid date here equals -1,
  // so a failure is plain to see.
  EXPECT_DOUBLE_EQ(TimeStampToDateTime("20240307180509", -1), expected);
  EXPECT_EQ(TimeStampToDateTime("20240230120000", -1), -1);  // 30 February
  // One digit short, then a letter in the last place, then hour 24.
  EXPECT_EQ(TimeStampToDateTime("2024030718050", -1), -1);
  EXPECT_EQ(TimeStampToDateTime("2024030718050x", -1), -1);
  EXPECT_EQ(TimeStampToDateTime("20240307240000", -1), -1);
  // This has the right length of 14, but dashes stand where digits belong.
  EXPECT_EQ(TimeStampToDateTime("2024-3-7180509", -1), -1);
}

TEST(TimeStampTest, NowIsReadThroughTheClock) {
  double now = 0;
  ASSERT_TRUE(TryEncodeDateTime({2024, 3, 7, 18, 5, 9, 0}, now));
  ManualClock clock(now);
  // While this object lives, NowTimeStamp takes its time from the manual clock, so the result is
  // known to the second.
  ScopedClock scoped(clock);
  EXPECT_EQ(NowTimeStamp(), "20240307180509");
}

}  // namespace
}  // namespace orv
