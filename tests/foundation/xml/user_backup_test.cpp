/*
 * Copies a user's document into a backup folder named after the hour, and checks that this neither
 * writes the real file nor cancels its pending save. A clock set by hand makes the folder name
 * predictable, and the global BackupFolder switches the backup on.
 */
#include "foundation/xml/UserBackup.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/Clock.h"
#include "foundation/Dates.h"
#include "foundation/xml/XmlFile.h"
#include "tests/foundation/xml/file_test_support.h"

namespace fs = std::filesystem;

namespace orv {
namespace {

class UserBackupTest : public test::FileTest {
 protected:
  void SetUp() override {
    FileTest::SetUp();
    double at = 0;
    ASSERT_TRUE(TryEncodeDateTime({2024, 3, 7, 18, 5, 0, 0}, at));
    clock_.SetNow(at);
    BackupFolder = Path("backup") + "/";
  }
  void TearDown() override { BackupFolder.clear(); }

  // Declared before scoped_clock_, which is built from it and so must be destroyed first.
  ManualClock clock_{45000.0, 100000};
  ScopedClock scoped_clock_{clock_};
};

TEST_F(UserBackupTest, CopyGoesToTheDatedFolderAndThePendingSaveStays) {
  fs::create_directories(Path("data/users/anna/translations"));
  const std::string file = Path("data/users/anna/translations/t.sync");
  auto doc = TXmlFile::CreateFromFile(file, true);
  doc->AddChild("entry")->SetText("new");
  doc->SaveLater(10);
  ASSERT_NE(doc->PendingSave, 0);

  BackupUserFile(doc.get());
  // The folders are the clock's year, month, day and hour, 18:05 giving 18, followed by the part
  // of the file's path after users/.
  const std::string copy = Path("backup/2024/03/07/18/anna/translations/t.sync");
  ASSERT_TRUE(fs::exists(copy));
  EXPECT_NE(test::ReadBytes(copy).find("new"), std::string::npos);
  EXPECT_EQ(doc->GetFileName(), file);
  EXPECT_NE(doc->PendingSave, 0);
  // The copy has the unsaved text while the real file doesn't, so the copy is made from the tree
  // in memory.
  EXPECT_EQ(test::ReadBytes(file).find("new"), std::string::npos);

  // The real file still receives its last changes.
  EXPECT_TRUE(doc->SaveIfDue(true));
  EXPECT_NE(test::ReadBytes(file).find("new"), std::string::npos);
}

TEST_F(UserBackupTest, NothingForFilesOutsideUsersOrWithoutBackupFolder) {
  auto outside = TXmlFile::CreateFromFile(Path("settings.xml"), true);
  BackupUserFile(outside.get());
  EXPECT_FALSE(fs::exists(Path("backup")));

  fs::create_directories(Path("users/bob"));
  auto inside = TXmlFile::CreateFromFile(Path("users/bob/b.sync"), true);
  // This file does lie under users/, so here the cleared folder name is what stops the copy.
  BackupFolder.clear();
  BackupUserFile(inside.get());
  BackupUserFile(nullptr);
  EXPECT_FALSE(fs::exists(Path("backup")));
}

}  // namespace
}  // namespace orv
