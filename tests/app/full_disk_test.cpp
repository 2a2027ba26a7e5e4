// The real main window over a data folder whose disk is full: the learner is
// told once, the program keeps what it could not write, and everything
// reaches its file once there is room again.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QPoint>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/ProgramDialogWords.h"
#include "app/SaveFailureNotices.h"
#include "app/UnwrittenSaves.h"
#include "app/admin/OrvAdmin.h"
#include "eartraining/pages/EarCourseAdmin.h"
#include "foundation/AppStrings.h"
#include "foundation/Clock.h"
#include "foundation/DebugLog.h"
#include "foundation/Files.h"
#include "foundation/Resources.h"
#include "foundation/StringData.h"
#include "foundation/xml/AppHistory.h"
#include "foundation/xml/FailedSaves.h"
#include "foundation/xml/XmlFile.h"
#include "platform/CloseSignals.h"
#include "platform/Dialogs.h"
#include "shell/DataFolders.h"
#include "speedcourse/pages/KvaAdmin.h"
#include "tests/foundation/xml/file_test_support.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/MainWindowTest.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/SavedSignalHandlers.h"

namespace fs = std::filesystem;

namespace orv {
namespace {

// Smaller than every document the program writes.
constexpr rlim_t kFull = 16;

// Answers questions as AnsweringDialogs does, after running the test's own
// step for each (the learner making room before "try again").
class RoomMakingDialogs : public AnsweringDialogs {
 public:
  std::function<void(const std::string& question)> before_answer;

  AskAnswer Ask(const std::string& text, MessageKind kind, AskButtons buttons,
                const std::string& title) override {
    if (before_answer) before_answer(text);
    return AnsweringDialogs::Ask(text, kind, buttons, title);
  }
};

using ScopedRoomMakingDialogs = ScopedDialogs<RoomMakingDialogs>;

// A folder that stands where a file belongs, removed when the scope ends.
struct FolderRemovedAtEnd {
  std::string path;
  ~FolderRemovedAtEnd() {
    std::error_code ignored;
    if (fs::is_directory(path, ignored)) fs::remove_all(path, ignored);
  }
};

// The questions among what was shown.
std::vector<std::string> Questions(const AnsweringDialogs& dialogs) {
  std::vector<std::string> questions;
  for (const auto& shown : dialogs.shown)
    if (shown.buttons.has_value()) questions.push_back(shown.text);
  return questions;
}

// A file as the close's question names it: by its path from the data folder.
std::string InDataFolder(const std::string& file) {
  return fs::path(file).lexically_relative(DataFolder).generic_string();
}

class FullDiskTest : public test::MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    test::UseFreshDataFolder();
  }
  void TearDown() override {
    MainWindowTest::TearDown();
    // Nothing a test left unwritten reaches the next one.
    DropFailingSaves();
  }
  static fs::path UserCfg() { return fs::path(UsersFolder) / "unreg" / "user.cfg"; }
  // Changes two documents while the disk is full: a setting of the learner's
  // and a practice entry of a course history that then closes, as a closed
  // course tab's does.
  static std::string ChangeWhileFull() {
    OrvAdmin->SetTuningSemitones(3);
    TAppHistory history("ear_trainer", GetUserClientIdText(), 3);
    EXPECT_TRUE(history.AddEntry("Q3A1"));
    Turns(3);
    return history.CurrentFile->FileName;
  }
  // What the next start reads: the setting and the practice entry.
  void ExpectEverythingWritten() {
    StartWindow(1000, 700);
    EXPECT_EQ(OrvAdmin->GetTuningSemitones(), 3);
    TAppHistory reader("ear_trainer", GetUserClientIdText(), 3);
    reader.Reload({});
    EXPECT_EQ(reader.GetLineCount(), 1);
    CloseWindow();
  }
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
      EXPECT_NE(notice.find("The file " + InDataFolder(file) + " could not"), std::string::npos)
          << notice;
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

// Saves that fail anew after what failed was written are told again, so the
// learner knows the later changes are again only in the program: the file
// written since its failure, even while another still fails; another file,
// once every earlier failure was written. Tries again tell nothing more.
TEST_F(FullDiskTest, AFailureAfterTheFailedFilesWereWrittenIsToldAgain) {
  struct Case {
    const char* name;
    bool same_file;
  };
  for (const Case& c : {Case{"the same file, another still failing", true},
                        Case{"another file, every failure written", false}}) {
    SCOPED_TRACE(c.name);
    ScopedAnsweringDialogs dialogs;
    StartWindow(1000, 700);
    ASSERT_TRUE(form_->StartupDone());
    auto history = std::make_unique<TAppHistory>("ear_trainer", GetUserClientIdText(), 3);
    // A document whose file a folder replaces fails whatever the room. The
    // folder goes before the close, which would ask about it, even when the
    // test ends early.
    const std::string stuck_file = (fs::path(UsersFolder) / "unreg" / "stuck.xml").string();
    const FolderRemovedAtEnd remove_folder{stuck_file};
    auto stuck = std::make_unique<TXmlDataFile>("stuck");
    ASSERT_TRUE(stuck->Open(stuck_file, true));
    fs::remove(stuck_file);
    fs::create_directories(stuck_file);
    int64_t tick = GetTickCount64();
    const auto retry_later = [&tick] {
      tick += 61000;
      ManualClock later(Now(), tick);
      ScopedClock at(later);
      RetryDueSaves();
      Turns(3);
    };
    {
      test::FileSizeLimit full(kFull);
      OrvAdmin->SetTuningSemitones(3);
      Turns(3);
      stuck->SetOption("answer", "42");
      EXPECT_FALSE(stuck->Save("\t"));
      Turns(3);
    }
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_NE(dialogs->shown[0].text.find(InDataFolder(UserCfg().string())), std::string::npos);
    // Room again: the retry writes the setting.
    retry_later();
    ASSERT_EQ(FailingSaves().size(), 1u);
    EXPECT_EQ(FailingSaves()[0].file, stuck_file);
    if (!c.same_file) {
      fs::remove(stuck_file);
      retry_later();
      ASSERT_TRUE(FailingSaves().empty());
    }
    {
      test::FileSizeLimit full(kFull);
      if (c.same_file)
        OrvAdmin->SetTuningSemitones(4);
      else
        EXPECT_TRUE(history->AddEntry("Q3A1"));
      Turns(3);
      ASSERT_EQ(dialogs->shown.size(), 2u);
      const std::string file = c.same_file ? UserCfg().string() : history->CurrentFile->FileName;
      EXPECT_NE(
          dialogs->shown[1].text.find("The file " + InDataFolder(file) + " could not be saved"),
          std::string::npos)
          << dialogs->shown[1].text;
      retry_later();
      EXPECT_EQ(dialogs->shown.size(), 2u);
    }
    stuck.reset();
    fs::remove(stuck_file);
    history.reset();
    CloseWindow();
    EXPECT_TRUE(Questions(*dialogs).empty());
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
  EXPECT_EQ(dialogs->shown[0].text.find(DataFolder), std::string::npos) << dialogs->shown[0].text;
  CloseWindow();
  EXPECT_TRUE(fs::exists(UserCfg()));
  EXPECT_TRUE(fs::exists(fs::path(UsersFolder) / "unreg" / "user.sync"));
}

// Every file below Root with its content, by its path from there.
std::map<std::string, std::string> FilesBelow(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file())
      files[entry.path().lexically_relative(root).string()] = LoadFileText(entry.path().string());
  }
  return files;
}

// A learner's data folder of an older program, whose new data folder lies on
// a full disk: the program runs on the old folder, whole, and says so in the
// learner's language; the next start with room moves everything there.
TEST_F(FullDiskTest, AnOldDataFolderThatCannotMoveStaysWholeAndMovesWithRoom) {
  test::EnglishAtEnd english;
  {
    TOrvDataLocal config(DataFolder + "config.xml");
    config.FindNode("options", true)->FindNode("language", true)->SetText("deu");
    config.Save("\t");
  }
  StartWindow(1000, 700);
  OrvAdmin->SetTuningSemitones(3);
  CloseWindow();
  const std::string new_folder = DataFolder;
  const std::string old_folder = ParentFolder(DataFolder, 2) + "Orvelle 3/";
  fs::rename(StripTrailingSlash(new_folder), StripTrailingSlash(old_folder));
  // A recording larger than the full disk takes.
  SaveFileText(std::string(65536, 'r'), old_folder + "users/unreg/recording.bin");
  const auto files = FilesBelow(old_folder);
  const std::string program = (test::TestHome() / "usr/lib/orv3/orv3").string();
  // As the program starts: what the move logs before the log exists is
  // written once the window opens the log.
  KeepLinesUntilTheLogOpens();
  {
    test::FileSizeLimit full(4096);
    ChooseDataFolder(program);
  }
  ASSERT_EQ(DataFolder, old_folder);
  EXPECT_EQ(FilesBelow(old_folder), files);
  EXPECT_TRUE(FilesBelow(new_folder).empty());

  ScopedAnsweringDialogs dialogs;
  StartWindow(1000, 700);
  ASSERT_EQ(dialogs->shown.size(), 1u);
  EXPECT_EQ(dialogs->shown[0].kind, MessageKind::Warning);
  EXPECT_EQ(dialogs->shown[0].text,
            "Der alte Datenordner " + old_folder + " konnte nicht nach " + new_folder +
                " verschoben werden: die Datei ist zu groß. Ihre Dateien bleiben dort "
                "vollständig erhalten, und das Programm verwendet sie diesmal dort. Beim nächsten "
                "Start versucht es das Verschieben erneut.");
  EXPECT_EQ(OrvAdmin->GetTuningSemitones(), 3);
  // The log names the file that could not be copied (the first too large
  // one: the recording, or the log of earlier runs), and why.
  const auto failure = DataFolderMoveFailure();
  ASSERT_TRUE(failure.has_value());
  const std::string log = LoadFileText(LogsFolder + "debug_logs.txt");
  const size_t named = log.find("Could not move " + failure->file);
  EXPECT_NE(named, std::string::npos) << log;
  EXPECT_NE(log.find("File too large", named), std::string::npos) << log;
  CloseWindow();

  ChooseDataFolder(program);
  ASSERT_EQ(DataFolder, new_folder);
  EXPECT_FALSE(fs::exists(old_folder));
  EXPECT_EQ(LoadFileText(new_folder + "users/unreg/recording.bin"), std::string(65536, 'r'));
  StartWindow(1000, 700);
  EXPECT_EQ(dialogs->shown.size(), 1u);
  EXPECT_EQ(OrvAdmin->GetTuningSemitones(), 3);
}

// A move whose old folder could not be deleted says that the program uses
// the copies from now on, not that it runs on the old folder.
TEST_F(FullDiskTest, AMoveThatCouldNotDeleteTheOldFolderSaysTheCopiesAreInUse) {
  StartWindow(1000, 700);
  const TFolderMoveFailure failure{"/data/Orvelle 3/", "/data/Kellmoor/ORV3/",
                                   "/data/Orvelle 3/config.xml",
                                   std::make_error_code(std::errc::read_only_file_system), true};
  EXPECT_EQ(TSaveFailureNotices::MoveFailureText(failure),
            "The old data folder /data/Orvelle 3/ was copied to /data/Kellmoor/ORV3/, but could "
            "not be removed: the disk is read-only. The program uses the copy from now on and "
            "leaves the old folder as it is.");
  SetLanguage("deu");
  const std::string german = TSaveFailureNotices::MoveFailureText(failure);
  SetLanguage("eng");
  EXPECT_TRUE(
      german.starts_with("Der alte Datenordner /data/Orvelle 3/ wurde nach "
                         "/data/Kellmoor/ORV3/ kopiert, konnte aber nicht entfernt "
                         "werden: "))
      << german;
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
  // A file of the data folder by its path from there, as the close's question
  // and the damage notice name it; any other by its whole path.
  const std::pair<std::string, std::string> files[] = {
      {DataFolder + "users/unreg/user.cfg", "users/unreg/user.cfg"},
      {"/home/anna/user.cfg", "/home/anna/user.cfg"},
  };
  for (const auto& [file, named] : files) {
    EXPECT_EQ(TSaveFailureNotices::NoticeText(
                  {file, std::make_error_code(std::errc::no_space_on_device)}),
              "The file " + named +
                  " could not be saved: the disk is full. The program keeps your changes and "
                  "tries again to save them, at least once a minute. If they still cannot be "
                  "saved when you close it, it asks you what to do.");
  }
}

// Closing while saves fail asks first, naming every file with its reason.
// "Try again" while the disk is still full asks again; after room is made it
// writes everything, and the window closes.
TEST_F(FullDiskTest, TheCloseAsksAndTryAgainWritesEverythingOnceThereIsRoom) {
  ScopedRoomMakingDialogs dialogs;
  StartWindow(1000, 700);
  auto full = std::make_unique<test::FileSizeLimit>(kFull);
  const std::string history_file = ChangeWhileFull();
  ASSERT_FALSE(FailingSaves().empty());

  dialogs->answers = {AskAnswer::Yes, AskAnswer::Yes};
  int asked = 0;
  dialogs->before_answer = [&](const std::string&) {
    if (++asked == 2) full.reset();  // the learner makes room
  };
  EXPECT_TRUE(form_->close());
  const std::vector<std::string> questions = Questions(*dialogs);
  ASSERT_EQ(questions.size(), 2u);
  for (const std::string& file : {UserCfg().string(), history_file}) {
    EXPECT_NE(questions[0].find(InDataFolder(file) + ": the file is too large"), std::string::npos)
        << questions[0];
  }
  EXPECT_NE(questions[0].find("Yes to try again"), std::string::npos);
  EXPECT_TRUE(FailingSaves().empty());
  CloseWindow();
  ExpectEverythingWritten();
}

// The question as the learner sees it, in German: its buttons carry the
// program's words, the ones its text names, not Qt's.
TEST_F(FullDiskTest, TheClosesButtonsReadWhatItsTextNames) {
  StartWindow(1000, 700);
  test::FileSizeLimit full(kFull);
  {
    const ScopedAnsweringDialogs notice;  // the first failure's, out of sight
    ChangeWhileFull();
  }
  ASSERT_FALSE(FailingSaves().empty());
  SetLanguage("deu");
  std::string text;
  std::vector<std::string> captions;
  test::AnswerNextModal([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    text = box->text().toStdString();
    for (QAbstractButton* button : box->buttons()) captions.push_back(button->text().toStdString());
    box->button(QMessageBox::Cancel)->click();
  });
  EXPECT_FALSE(form_->close());
  SetLanguage("eng");
  std::sort(captions.begin(), captions.end());
  EXPECT_EQ(captions, (std::vector<std::string>{"Abbrechen", "Ja", "Nein"}));
  EXPECT_NE(text.find("wählen Sie dann Ja, um es erneut zu versuchen. Nein schließt das "
                      "Programm ohne diese Änderungen. Abbrechen lässt es geöffnet."),
            std::string::npos)
      << text;
}

// In every language of the catalogue the question names each button by its
// word.
TEST_F(FullDiskTest, TheClosesQuestionNamesItsButtonsInEveryLanguage) {
  StartWindow(1000, 700);
  const TFailedSaveNote note{"/home/anna/user.cfg",
                             std::make_error_code(std::errc::no_space_on_device)};
  const std::vector<std::string> languages =
      ParseStringData(StringDataText("ORV_strings")).Languages;
  ASSERT_EQ(languages.size(), 15u);
  for (const std::string& language : languages) {
    SetLanguage(language);
    ASSERT_EQ(GlobalStrings.load()->GetLanguage(), language);
    const std::string question = UnwrittenSavesQuestion({note});
    for (const AskAnswer answer : {AskAnswer::Yes, AskAnswer::No, AskAnswer::Cancel}) {
      const std::string word = ProgramButtonWord(answer);
      EXPECT_NE(word, "") << language;
      EXPECT_NE(question.find(word), std::string::npos) << language << " " << word << "\n"
                                                        << question;
    }
    EXPECT_EQ(question.find('{'), std::string::npos) << language << "\n" << question;
  }
  SetLanguage("eng");
}

// "Close without" closes at once; Cancel keeps the window open, with nothing
// dropped; a failure met before the close that has room by now is written
// without a question.
TEST_F(FullDiskTest, TheCloseWithoutTheChangesClosesAndCancelKeepsTheWindowOpen) {
  {
    ScopedRoomMakingDialogs dialogs;
    StartWindow(1000, 700);
    test::FileSizeLimit full(kFull);
    ChangeWhileFull();
    dialogs->answers = {AskAnswer::Cancel};
    EXPECT_FALSE(form_->close());
    EXPECT_TRUE(form_->isVisible());
    EXPECT_FALSE(FailingSaves().empty());

    dialogs->answers = {AskAnswer::No};
    EXPECT_TRUE(form_->close());
    EXPECT_EQ(Questions(*dialogs).size(), 2u);
    CloseWindow();
  }
  {
    ScopedRoomMakingDialogs dialogs;
    StartWindow(1000, 700);
    {
      test::FileSizeLimit full(kFull);
      ChangeWhileFull();
    }
    EXPECT_TRUE(form_->close());
    EXPECT_TRUE(Questions(*dialogs).empty());
    CloseWindow();
    ExpectEverythingWritten();
  }
}

// "No" gives up only what its question named: a save that fails while the
// question is open is asked about on its own and written once there is room;
// what was given up stays out of its files.
TEST_F(FullDiskTest, NoGivesUpOnlyWhatTheQuestionNamed) {
  ScopedRoomMakingDialogs dialogs;
  StartWindow(1000, 700);
  auto full = std::make_unique<test::FileSizeLimit>(kFull);
  const std::string history_file = ChangeWhileFull();
  const std::string late_file = (fs::path(UsersFolder) / "unreg" / "late.xml").string();
  dialogs->answers = {AskAnswer::No, AskAnswer::Yes};
  int asked = 0;
  dialogs->before_answer = [&](const std::string&) {
    if (++asked == 1) {
      // A page saves while the question is open, and fails.
      TXmlDataFile late("late");
      late.Open(late_file, false);
      late.SetOption("answer", "42");
      EXPECT_FALSE(late.Save("\t"));
    } else {
      full.reset();  // the learner makes room
    }
  };
  EXPECT_TRUE(form_->close());
  const std::vector<std::string> questions = Questions(*dialogs);
  ASSERT_EQ(questions.size(), 2u);
  EXPECT_EQ(questions[0].find(InDataFolder(late_file)), std::string::npos);
  EXPECT_NE(questions[1].find(InDataFolder(late_file) + ": the file is too large"),
            std::string::npos)
      << questions[1];
  for (const std::string& file : {UserCfg().string(), history_file}) {
    EXPECT_NE(questions[0].find(InDataFolder(file)), std::string::npos) << questions[0];
    EXPECT_EQ(questions[1].find(InDataFolder(file)), std::string::npos) << questions[1];
  }
  EXPECT_TRUE(FailingSaves().empty());
  EXPECT_NE(LoadFileText(late_file).find("<answer>42</answer>"), std::string::npos);
  CloseWindow();

  StartWindow(1000, 700);
  EXPECT_NE(OrvAdmin->GetTuningSemitones(), 3);
  TAppHistory reader("ear_trainer", GetUserClientIdText(), 3);
  reader.Reload({});
  EXPECT_EQ(reader.GetLineCount(), 0);
  CloseWindow();
}

// A stop signal asks nothing; the close tries the failed saves once more
// first. What that try cannot write is given up in the log, before the
// tear-down. (A folder standing where each file belongs keeps the last try
// failing while the log can still be written.)
TEST_F(FullDiskTest, AStopSignalClosesWithoutAskingAfterALastTry) {
  for (const bool room_made : {false, true}) {
    SCOPED_TRACE(room_made ? "room made" : "still failing");
    ScopedRoomMakingDialogs dialogs;
    StartWindow(1000, 700);
    const std::string log_file = LogsFolder + "debug_logs.txt";
    const size_t logged_before = LoadFileText(log_file).size();
    std::string history_file;
    {
      test::FileSizeLimit full(kFull);
      history_file = ChangeWhileFull();
    }
    ASSERT_EQ(FailingSaves().size(), 2u);
    const std::vector<std::string> files = {UserCfg().string(), history_file};
    if (!room_made) {
      for (const std::string& file : files) {
        fs::remove(file);
        fs::create_directories(file);
      }
    }
    CloseForSignal(form_.get());
    EXPECT_FALSE(form_->isVisible());
    // Decided before the tear-down: nothing is left for it to try.
    EXPECT_TRUE(FailingSaves().empty());
    const std::string log = LoadFileText(log_file).substr(logged_before);
    for (const std::string& file : files) {
      const std::string saved = "Saved " + file + " again";
      const std::string given_up =
          "Not written, the program was told to end: the latest changes of " + file + " (";
      EXPECT_EQ(log.find(saved) != std::string::npos, room_made) << log;
      EXPECT_EQ(log.find(given_up) != std::string::npos, !room_made) << log;
    }
    ResumeDialogs();
    EXPECT_TRUE(Questions(*dialogs).empty());
    CloseWindow();
    if (room_made) ExpectEverythingWritten();
    for (const std::string& file : files)
      if (fs::is_directory(file)) fs::remove_all(file);
  }
}

// What the close itself writes (the window's placement in the machine
// settings, a course setting whose delayed save is not due yet) is written
// before the close asks: the question names it. Cancel keeps everything
// open; after "No" nothing is left unwritten for a later try at the end.
TEST_F(FullDiskTest, TheCloseAsksAboutWhatItWritesItself) {
  ScopedRoomMakingDialogs dialogs;
  StartWindow(1000, 700);
  ASSERT_NE(Resources, nullptr);
  ASSERT_TRUE(Resources->Open(std::string(ORV_BIN_DIR) + "/Resources/common.dbx"));
  ASSERT_TRUE(OrvAdmin->HandleLink("orv:open_tab=KVA"));
  Turns(10);
  ASSERT_NE(KvaAdmin, nullptr);
  const std::string course_file = KvaAdmin->GetDataFile()->FileName;
  const std::string config_file = DataFolder + "config.xml";
  test::FileSizeLimit full(kFull);
  form_->move(form_->pos() + QPoint(13, 7));
  KvaAdmin->SetMenuPath("close_test_page");
  for (const TFailedSaveNote& note : FailingSaves()) {
    ASSERT_NE(note.file, config_file) << "not yet the close's own save";
    ASSERT_NE(note.file, course_file) << "not yet the close's own save";
  }

  dialogs->answers = {AskAnswer::Cancel, AskAnswer::No};
  EXPECT_FALSE(form_->close());
  std::vector<std::string> questions = Questions(*dialogs);
  ASSERT_EQ(questions.size(), 1u);
  for (const std::string& file : {config_file, course_file}) {
    EXPECT_NE(questions[0].find(InDataFolder(file) + ": the file is too large"), std::string::npos)
        << questions[0];
  }
  EXPECT_TRUE(form_->isVisible());
  EXPECT_FALSE(IsAppClosing());
  EXPECT_NE(KvaAdmin, nullptr) << "a cancelled close frees nothing";
  Turns(3);
  EXPECT_EQ(dialogs->shown.size(), 1u) << "the question told it: no notice besides";
  // The program's retry after the cancelled close, the disk still full.
  ManualClock later(Now(), GetTickCount64() + 61000);
  {
    ScopedClock at(later);
    RetryDueSaves();
  }
  Turns(3);
  EXPECT_EQ(dialogs->shown.size(), 1u) << "nor after the next failed try";

  EXPECT_TRUE(form_->close());
  questions = Questions(*dialogs);
  ASSERT_EQ(questions.size(), 2u);
  EXPECT_NE(questions[1].find(InDataFolder(course_file)), std::string::npos) << questions[1];
  form_.reset();
  EXPECT_TRUE(FailingSaves().empty()) << FailingSaves().front().file;
  EXPECT_TRUE(FlushPendingSaves().empty());
}

// A signal that ends the program (the session's end, the terminal closed)
// reaches the close as the learner's close does, without a question: the
// last try, and what still fails is given up once, leaving nothing for the
// tear-down to try again.
TEST_F(FullDiskTest, AStopSignalReachesTheClose) {
  for (const int signal_number : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal_number));
    const test::SavedSignalHandlers saved({SIGTERM, SIGINT, SIGHUP});
    InstallCloseSignalHandlers();
    ScopedRoomMakingDialogs dialogs;
    StartWindow(1000, 700);
    CloseOnSignal(form_.get());
    {
      test::FileSizeLimit full(kFull);
      ChangeWhileFull();
      form_->move(form_->pos() + QPoint(13, 7));
      ASSERT_EQ(std::raise(signal_number), 0);
      for (int turn = 0; turn < 100 && form_->isVisible(); ++turn) Turns(1);
      EXPECT_FALSE(form_->isVisible());
      EXPECT_TRUE(DialogsEnded());
      form_.reset();
      EXPECT_TRUE(FailingSaves().empty());
    }
    ResumeDialogs();
    EXPECT_TRUE(Questions(*dialogs).empty());
    CloseWindow();
    test::UseFreshDataFolder();
  }
}

// A course tab closed while the disk is full leaves its unwritten settings
// with the program; the retry writes them once there is room.
TEST_F(FullDiskTest, AClosedCourseTabsChangesAreWrittenOnceThereIsRoom) {
  ScopedRoomMakingDialogs dialogs;
  StartWindow(1280, 800);
  ASSERT_NE(Resources, nullptr);
  ASSERT_TRUE(Resources->Open(std::string(ORV_BIN_DIR) + "/Resources/common.dbx"));
  ASSERT_TRUE(OrvAdmin->HandleLink("orv:open_tab=BOLU"));
  Turns(10);
  ASSERT_NE(BoluAdmin, nullptr);
  const std::string course_file = BoluAdmin->GetDataFile()->FileName;
  ASSERT_FALSE(course_file.empty());
  {
    test::FileSizeLimit full(kFull);
    BoluAdmin->SetQuestionVolume(37);
    OrvAdmin->CloseTabAt(OrvAdmin->GetTabCount() - 1, false);
    Turns(5);
    EXPECT_EQ(BoluAdmin, nullptr);
    // With the course file, the tab list and the window's settings fail.
    const std::vector<TFailedSaveNote> failing = FailingSaves();
    EXPECT_TRUE(std::any_of(failing.begin(), failing.end(),
                            [&](const TFailedSaveNote& note) { return note.file == course_file; }));
  }
  EXPECT_EQ(LoadFileText(course_file).find("37"), std::string::npos);
  // The program's retry, once its pause has passed.
  ManualClock later(Now(), GetTickCount64() + 61000);
  {
    ScopedClock at(later);
    RetryDueSaves();
  }
  EXPECT_TRUE(FailingSaves().empty());
  EXPECT_NE(LoadFileText(course_file).find("<vol_q>37</vol_q>"), std::string::npos)
      << LoadFileText(course_file);
  EXPECT_TRUE(Questions(*dialogs).empty());
}

}  // namespace
}  // namespace orv
