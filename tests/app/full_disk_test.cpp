// The real main window over a data folder whose disk is full: the learner is
// told once, the program keeps what it could not write, and everything
// reaches its file once there is room again.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/SaveFailureNotices.h"
#include "app/admin/OrvAdmin.h"
#include "foundation/AppStrings.h"
#include "foundation/xml/AppHistory.h"
#include "foundation/xml/FailedSaves.h"
#include "platform/Dialogs.h"
#include "shell/DataFolders.h"
#include "tests/foundation/xml/file_test_support.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/MainWindowTest.h"

namespace fs = std::filesystem;

namespace orv {
namespace {

// Smaller than every document the program writes.
constexpr rlim_t kFull = 16;

class FullDiskTest : public test::MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    test::UseFreshDataFolder();
  }
  static fs::path UserCfg() { return fs::path(UsersFolder) / "unreg" / "user.cfg"; }
  // The files of a practice history.
  static std::vector<fs::path> HistoryFiles(const TAppHistory& history) {
    std::vector<fs::path> files;
    if (!fs::exists(history.GetFolder())) return files;
    for (const auto& entry : fs::directory_iterator(history.GetFolder()))
      files.push_back(entry.path());
    return files;
  }
};

// Whichever document fails first is named, with its reason; the next failure
// of the session tells nothing more. Once there is room, the setting and the
// practice entry are in their files.
TEST_F(FullDiskTest, TheFirstFailedSaveIsToldOnceAndEverythingIsWrittenLater) {
  struct Case {
    const char* name;
    bool history_first;
  };
  for (const Case& c : {Case{"a setting first", false}, Case{"a practice entry first", true}}) {
    SCOPED_TRACE(c.name);
    ScopedAnsweringDialogs dialogs;
    StartWindow(1000, 700);
    ASSERT_TRUE(form_->StartupDone());
    ASSERT_TRUE(dialogs->shown.empty());
    auto history = std::make_unique<TAppHistory>("ear_trainer", GetUserClientIdText(), 3);
    const std::vector<fs::path> files_before = HistoryFiles(*history);
    const std::string user_cfg_before = test::ReadBytes(UserCfg());
    {
      test::FileSizeLimit full(kFull);
      const auto setting = [] { OrvAdmin->SetTuningSemitones(3); };
      const auto entry = [&] { EXPECT_TRUE(history->AddEntry("Q3A1")); };
      if (c.history_first)
        entry();
      else
        setting();
      Turns(3);
      ASSERT_EQ(dialogs->shown.size(), 1u);
      const std::string& notice = dialogs->shown[0].text;
      // The practice history keeps its file open, unwritten, under its name.
      const std::string file =
          c.history_first ? history->CurrentFile->FileName : UserCfg().string();
      EXPECT_NE(notice.find(file), std::string::npos) << notice;
      EXPECT_NE(notice.find("the file is too large"), std::string::npos) << notice;
      EXPECT_NE(notice.find("tries again"), std::string::npos) << notice;
      EXPECT_EQ(dialogs->shown[0].kind, MessageKind::Warning);

      if (c.history_first)
        setting();
      else
        entry();
      OrvAdmin->SetTuningCents(20);
      Turns(3);
      EXPECT_EQ(dialogs->shown.size(), 1u);
      EXPECT_EQ(test::ReadBytes(UserCfg()), user_cfg_before);
      EXPECT_EQ(HistoryFiles(*history), files_before);
    }
    // Room again: the practice course closes, then the learner closes the
    // program.
    history.reset();
    CloseWindow();
    EXPECT_EQ(dialogs->shown.size(), 1u);

    StartWindow(1000, 700);
    EXPECT_EQ(OrvAdmin->GetTuningSemitones(), 3);
    EXPECT_EQ(OrvAdmin->GetTuningCents(), 20);
    TAppHistory reader("ear_trainer", GetUserClientIdText(), 3);
    reader.Reload({});
    EXPECT_EQ(reader.GetLineCount(), 1);
    EXPECT_EQ(HistoryFiles(reader).size(), 1u);
    EXPECT_EQ(dialogs->shown.size(), 1u);
    CloseWindow();
    test::UseFreshDataFolder();
  }
}

// A failure while the program starts is told when the start-up has ended.
TEST_F(FullDiskTest, AFailureDuringTheStartIsToldWhenTheStartEnds) {
  ScopedAnsweringDialogs dialogs;
  {
    test::FileSizeLimit full(kFull);
    StartWindow(1000, 700);
    Turns(3);
  }
  ASSERT_TRUE(form_->StartupDone());
  ASSERT_EQ(dialogs->shown.size(), 1u);
  EXPECT_NE(dialogs->shown[0].text.find(" could not be saved: the file is too large."),
            std::string::npos)
      << dialogs->shown[0].text;
  CloseWindow();
  EXPECT_TRUE(fs::exists(UserCfg()));
  EXPECT_TRUE(fs::exists(fs::path(UsersFolder) / "unreg" / "user.sync"));
}

// Through the program's catalogue.
TEST_F(FullDiskTest, TheNoticeNamesTheReasonInTheLearnersWords) {
  StartWindow(1000, 700);
  const std::pair<std::errc, const char*> reasons[] = {
      {std::errc::no_space_on_device, "the disk is full"},
      {std::errc::file_too_large, "the file is too large"},
      {std::errc::permission_denied, "permission denied"},
      {std::errc::operation_not_permitted, "permission denied"},
      {std::errc::read_only_file_system, "the disk is read-only"},
  };
  for (const auto& [error, text] : reasons)
    EXPECT_EQ(SaveFailureReason(std::make_error_code(error)), text);
  // Reasons without words of their own are the system's.
  EXPECT_EQ(SaveFailureReason(std::make_error_code(std::errc::io_error)),
            std::make_error_code(std::errc::io_error).message());
  EXPECT_EQ(SaveFailureReason({}), "the reason is unknown");
  EXPECT_EQ(TSaveFailureNotices::NoticeText(
                {"/home/anna/user.cfg", std::make_error_code(std::errc::no_space_on_device)}),
            "The file /home/anna/user.cfg could not be saved: the disk is full. The program keeps "
            "your changes and tries again to save them, at the latest when you close it.");
}

}  // namespace
}  // namespace orv
