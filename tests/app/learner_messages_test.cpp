// The real main window telling the learner what went wrong in words the
// learner knows: the close's question names files as they stand in the data
// folder, a damaged translation is called one, a sync that got no reply says
// so without a status nobody sent, and a repaired settings file does not
// cost the Start tab the learner's name.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/DamageNotices.h"
#include "app/OrvSettings.h"
#include "app/admin/OrvAdmin.h"
#include "app/home/OrvHome.h"
#include "foundation/AppStrings.h"
#include "foundation/Clock.h"
#include "foundation/CurrentLanguage.h"
#include "foundation/Files.h"
#include "foundation/Resources.h"
#include "foundation/xml/FailedSaves.h"
#include "foundation/xml/XmlFile.h"
#include "online/HttpHelpers.h"
#include "online/pages/SyncProgress.h"
#include "platform/Dialogs.h"
#include "platform/html/HtmlView.h"
#include "shell/DataFolders.h"
#include "shell/ModuleClasses.h"
#include "shell/ModuleTypes.h"
#include "shell/Modules.h"
#include "shell/Tabs.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/FileBytes.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/MainWindowTest.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/test_service/TestService.h"

namespace fs = std::filesystem;

namespace orv {
namespace {

using test::ReadBytes;
using test::WriteBytes;

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The text of the message box on screen, which is closed; "" when none shows.
std::string TakeShownMessage() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(widget);
    if (box == nullptr || !box->isVisible()) continue;
    const std::string text = box->text().toStdString();
    box->close();
    return text;
  }
  return {};
}

class LearnerMessagesTest : public test::MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    test::UseFreshDataFolder();
  }
  void TearDown() override {
    MainWindowTest::TearDown();
    SetLanguage("eng");
    // Nothing a test left unwritten reaches the next one.
    DropFailingSaves();
  }
  static std::string HomeSource() {
    auto* home = dynamic_cast<TOrvHome*>(HomeModule);
    if (home == nullptr || home->htmlView() == nullptr) return {};
    return home->htmlView()->DocumentSource();
  }
  // Logs in the account "U1" as a reply of the service names it.
  static void LogInAs(const std::string& nickname) {
    TXMLNode reply("q7api");
    reply.AddChildWithText("kn", "U1");
    reply.AddChildWithText("handle", nickname);
    ASSERT_TRUE(OrvAdmin->Login(&reply));
    Turns(6);
  }
  // Cuts the machine settings inside the record of "U1", before its account
  // values, as a write cut short leaves them; the next start repairs them.
  static void CutSettingsInsideTheUserRecord() {
    const fs::path config = fs::path(DataFolder) / "config.xml";
    const std::string text = ReadBytes(config);
    const size_t values = text.find("<icons", text.find("<U1"));
    ASSERT_NE(values, std::string::npos) << text;
    WriteBytes(config, text.substr(0, values + 3));
  }
};

// The question lists a file of the data folder by its path from there, one
// elsewhere by its whole path, in the learner's language.
TEST_F(LearnerMessagesTest, TheClosesQuestionNamesFilesAsTheyStandInTheDataFolder) {
  StartWindow(1024, 600);
  const fs::path outside = test::TestHome() / "elsewhere" / "notes.xml";
  fs::remove_all(outside.parent_path());  // an earlier run's
  fs::create_directories(outside.parent_path());
  SetLanguage("deu");
  std::string question;
  {
    test::FileSizeLimit full(16);
    {
      const ScopedAnsweringDialogs notice;  // the first failure's, out of sight
      OrvAdmin->SetTuningSemitones(3);
      TXmlDataFile notes("notes");
      notes.Open(outside.string(), false);
      notes.SetOption("answer", "42");
      EXPECT_FALSE(notes.Save("\t"));
      Turns(3);
    }
    ASSERT_GE(FailingSaves().size(), 2u);
    test::AnswerNextModal([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      ASSERT_NE(box, nullptr);
      question = box->text().toStdString();
      box->button(QMessageBox::Cancel)->click();
    });
    EXPECT_FALSE(form_->close());
  }
  EXPECT_TRUE(Has(question, "\nusers/unreg/user.cfg: ")) << question;
  EXPECT_TRUE(Has(question, "\n" + outside.string() + ": ")) << question;
  EXPECT_FALSE(Has(question, DataFolder)) << question;
  EXPECT_TRUE(Has(question, "Abbrechen lässt es geöffnet.")) << question;
}

// A repair of the machine settings that lost the account's values keeps the
// learner's name: the user's own settings hold it too, and it goes back into
// the record. A name the service sends later replaces the one kept.
TEST_F(LearnerMessagesTest, AfterARepairOfTheSettingsTheStartTabStillNamesTheLearner) {
  ScopedAnsweringDialogs dialogs;  // the damage notices
  StartWindow(1024, 600);
  LogInAs("anna");
  EXPECT_TRUE(Has(HomeSource(), "User: anna"));
  CloseWindow();

  CutSettingsInsideTheUserRecord();
  StartWindow(1024, 600);
  ASSERT_EQ(dialogs->shown.size(), 1u) << "the repair was told";
  ASSERT_EQ(OrvAdmin->GetActiveUserName(), "U1");
  EXPECT_TRUE(Has(HomeSource(), "User: anna")) << HomeSource();
  EXPECT_FALSE(Has(HomeSource(), "User: U1"));
  EXPECT_EQ(OrvAdmin->GetUserCredential("handle"), "anna") << "the record has it back";

  LogInAs("bea");
  CloseWindow();
  CutSettingsInsideTheUserRecord();
  StartWindow(1024, 600);
  EXPECT_TRUE(Has(HomeSource(), "User: bea")) << HomeSource();
}

// The learner's own translation, damaged, is named as what it is, not as a
// settings file.
TEST_F(LearnerMessagesTest, ADamagedTranslationIsCalledTheLearnersTranslation) {
  StartWindow(1024, 600);
  const test::EnglishAtEnd english;
  ASSERT_TRUE(OrvAdmin->Login("U1"));
  ASSERT_TRUE(OrvAdmin->HandleLink("cmd:language=deu"));
  Turns(6);
  const fs::path file = fs::path(OrvAdmin->GetUserTranslationsFolder()) / "translations_deu.sync";
  WriteBytes(file, "<file>\r\n\t<translations>\r\n\t\t<s sha1=\"ab\">Hal");
  TakeShownMessage();
  OrvAdmin->LoadUserTranslations(false);
  Turns(6);
  const std::string notice = TakeShownMessage();
  EXPECT_TRUE(Has(notice, "Ihre Übersetzung des Programms war beschädigt.")) << notice;
  EXPECT_TRUE(Has(notice, ":\ntranslations_deu.sync.~bad")) << notice;
  EXPECT_FALSE(Has(notice, DataFolder)) << notice;
  EXPECT_FALSE(Has(notice, "Einstellungsdatei")) << notice;
}

// A damaged list of the learner's media files is mended and told once, in
// the learner's language, as the damage of the other files of the learner's.
TEST_F(LearnerMessagesTest, ADamagedMediaListIsToldOnceInTheLearnersLanguage) {
  StartWindow(1024, 600);
  ASSERT_NE(Resources, nullptr);
  ASSERT_TRUE(Resources->Open(std::string(ORV_BIN_DIR) + "/Resources/common.dbx"));
  const test::EnglishAtEnd english;
  ASSERT_TRUE(OrvAdmin->HandleLink("cmd:language=deu"));
  Turns(6);
  const fs::path list = fs::path(UsersFolder) / "unreg" / "local" / "kva_my_clips.xml";
  fs::create_directories(list.parent_path());
  const std::string damaged =
      "<kva_my_clips>\r\n\t<clips>\r\n\t\t<clip file=\"a.mp3\"/>\r\n\t\t<cl";
  WriteBytes(list, damaged);
  TakeShownMessage();
  ASSERT_NE(OrvAdmin->OpenTabByName("KVA", true), nullptr);
  Turns(10);
  const std::string notice = TakeShownMessage();
  EXPECT_EQ(notice,
            "Ihre Medienliste war beschädigt. Was gelesen werden konnte, wurde behalten.\n"
            "Die beschädigte Datei ist aufbewahrt als:\nkva_my_clips.xml.~bad");
  EXPECT_FALSE(Has(notice, DataFolder)) << notice;
  EXPECT_EQ(ReadBytes(fs::path(list.string() + ".~bad")), damaged);
  // Told once: the course opened again tells nothing new.
  CloseWindow();
  StartWindow(1024, 600);
  Turns(10);
  EXPECT_EQ(TakeShownMessage(), "");
}

// A progress record has one name in every notice that names it, whoever met
// its damage: the page that opened it, the sync, or a save.
TEST_F(LearnerMessagesTest, AProgressRecordHasOneNameInEveryNotice) {
  StartWindow(1024, 600);
  const test::EnglishAtEnd english;
  ASSERT_TRUE(OrvAdmin->HandleLink("cmd:language=deu"));
  Turns(6);
  const std::string record = UsersFolder + "U1/history/bolu/bolu_lines/C2_2026-12.sync";
  TDamagedFileNote by_page{record, record + ".~bad", {}, "Melodic Line Trainer"};
  TDamagedFileNote by_sync{record, record + ".~bad", {}, "", true};
  TDamagedFileNote by_save{record, record + ".~bad", {}, "", false, false, true};
  const std::string expected =
      "Die Fortschrittsaufzeichnung von Bolunde war beschädigt. Was gelesen werden konnte, wurde "
      "behalten.\nDie beschädigte Datei ist aufbewahrt als:\nC2_2026-12.sync.~bad";
  for (const TDamagedFileNote& note : {by_page, by_sync, by_save})
    EXPECT_EQ(TDamageNotices::NoticeText({note}), expected);
}

// Each kind of file named by what it is to the learner, in one wording
// whoever met its damage, with the kept copy's name on a line of its own;
// "what could be read was kept" only where something could not be brought
// back.
TEST_F(LearnerMessagesTest, ANoticeNamesEachKindOfFileAsTheLearnerKnowsIt) {
  StartWindow(1024, 600);
  const test::EnglishAtEnd english;
  const std::string user = UsersFolder + "U1/";
  struct Case {
    std::string file;
    bool restored;
    const char* eng;
    const char* deu;
    const char* jap;
  };
  const std::vector<Case> cases = {
      {DataFolder + "config.xml", false,
       "Your settings were damaged. What could be read was kept.\nThe damaged file is kept as:",
       "Ihre Einstellungen waren beschädigt. Was gelesen werden konnte, wurde behalten.\n"
       "Die beschädigte Datei ist aufbewahrt als:",
       "設定が破損していました。読み取れた部分は保持されました。\n"
       "破損したファイルは次の名前で保存されています:"},
      {user + "user.cfg", true,
       "Your settings were damaged. Everything was brought back.\nThe damaged file is kept as:",
       "Ihre Einstellungen waren beschädigt. Alles wurde wiederhergestellt.\n"
       "Die beschädigte Datei ist aufbewahrt als:",
       "設定が破損していました。すべて復元されました。\n"
       "破損したファイルは次の名前で保存されています:"},
      {user + "local/kva_my_clips.xml", false,
       "Your media list was damaged. What could be read was kept.\nThe damaged file is kept as:",
       "Ihre Medienliste war beschädigt. Was gelesen werden konnte, wurde behalten.\n"
       "Die beschädigte Datei ist aufbewahrt als:",
       "メディアリストが破損していました。読み取れた部分は保持されました。\n"
       "破損したファイルは次の名前で保存されています:"},
      {user + "history/bolu/bolu_lines/C1_2026-11.sync", true,
       "The progress record of Bolunde was damaged. Everything was brought back.\n"
       "The damaged file is kept as:",
       "Die Fortschrittsaufzeichnung von Bolunde war beschädigt. Alles wurde wiederhergestellt.\n"
       "Die beschädigte Datei ist aufbewahrt als:",
       "Bolunde の進捗記録が破損していました。すべて復元されました。\n"
       "破損したファイルは次の名前で保存されています:"},
      {user + "translations/translations_deu.sync", false,
       "Your translation of the program was damaged. What could be read was kept.\n"
       "The damaged file is kept as:",
       "Ihre Übersetzung des Programms war beschädigt. Was gelesen werden konnte, wurde "
       "behalten.\nDie beschädigte Datei ist aufbewahrt als:",
       "あなたのプログラムの翻訳が破損していました。読み取れた部分は保持されました。\n"
       "破損したファイルは次の名前で保存されています:"},
      {user + "history/h.sync", false,
       "The synchronised document h.sync was damaged. What could be read was kept.\n"
       "The damaged file is kept as:",
       "Das synchronisierte Dokument h.sync war beschädigt. Was gelesen werden konnte, wurde "
       "behalten.\nDie beschädigte Datei ist aufbewahrt als:",
       "同期された文書 h.sync が破損していました。読み取れた部分は保持されました。\n"
       "破損したファイルは次の名前で保存されています:"},
      {DataFolder + "notes.xml", false,
       "The file notes.xml was damaged. What could be read was kept.\nThe damaged file is kept as:",
       "Die Datei notes.xml war beschädigt. Was gelesen werden konnte, wurde behalten.\n"
       "Die beschädigte Datei ist aufbewahrt als:",
       "ファイル notes.xml が破損していました。読み取れた部分は保持されました。\n"
       "破損したファイルは次の名前で保存されています:"},
  };
  for (const char* language : {"eng", "deu", "jap"}) {
    ASSERT_TRUE(OrvAdmin->HandleLink(std::string("cmd:language=") + language));
    Turns(6);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(language) + " " + c.file);
      const std::string copy = ExtractFileNameW(c.file) + ".~bad3";
      const std::string copy_line = "\n" + copy;
      const std::string expected = std::string(language == std::string("eng")   ? c.eng
                                               : language == std::string("deu") ? c.deu
                                                                                : c.jap) +
                                   copy_line;
      // Met by the page that opened it, by the sync, by a save: one wording.
      TDamagedFileNote by_page{c.file, c.file + ".~bad3", {}};
      TDamagedFileNote by_sync{c.file, c.file + ".~bad3", {}, "", true};
      TDamagedFileNote by_save{c.file, c.file + ".~bad3", {}, "", false, false, true};
      for (TDamagedFileNote note : {by_page, by_sync, by_save}) {
        note.restored = c.restored;
        EXPECT_EQ(TDamageNotices::NoticeText({note}), expected);
      }
    }
  }
  // The copies of earlier damages follow on a line of their own.
  const std::string file = DataFolder + "config.xml";
  EXPECT_TRUE(
      TDamageNotices::NoticeText({{file, file + ".~bad4", {file + ".~bad3", file + ".~bad"}}})
          .ends_with("\nconfig.xml.~bad4\n以前の破損時のコピーは config.xml.~bad3, "
                     "config.xml.~bad として保存されています。"));
}

// Each damage of a file is told, a file's at most once a minute: a second
// damage within the minute waits for the rest of it and is then told with
// the copies kept; the same damage met again is not told twice.
TEST_F(LearnerMessagesTest, EachDamageIsToldAtMostOnceAMinutePerFile) {
  ManualClock clock;
  const ScopedClock use_clock(clock);
  ScopedAnsweringDialogs dialogs;
  TDamageNotices notices(nullptr, {});
  notices.StartShowing();
  const std::string file = UsersFolder + "unreg/user.cfg";
  const std::string other = DataFolder + "config.xml";
  const auto told = [&](const TDamagedFileNote& note) {
    ReportDamagedFile(note);
    QCoreApplication::processEvents();
  };
  told({file, file + ".~bad", {}});
  ASSERT_EQ(dialogs->shown.size(), 1u);
  EXPECT_TRUE(dialogs->shown[0].text.ends_with("\nuser.cfg.~bad")) << dialogs->shown[0].text;
  told({file, file + ".~bad", {}});  // the same damage met again
  EXPECT_EQ(dialogs->shown.size(), 1u);

  clock.Advance(1000);
  told({file, file + ".~bad2", {file + ".~bad"}});
  EXPECT_EQ(dialogs->shown.size(), 1u) << "waits for the rest of the minute";
  auto* wait = notices.findChild<QTimer*>(QStringLiteral("damage_notice_wait"));
  ASSERT_NE(wait, nullptr);
  EXPECT_TRUE(wait->isActive());
  EXPECT_EQ(wait->interval(), TDamageNotices::kQuietMs - 1000) << "the rest of the minute";
  // Another file is told at once.
  told({other, other + ".~bad", {}});
  ASSERT_EQ(dialogs->shown.size(), 2u);
  EXPECT_TRUE(dialogs->shown[1].text.ends_with("\nconfig.xml.~bad")) << dialogs->shown[1].text;
  // A third damage within the minute stands for the second, which it names.
  told({file, file + ".~bad3", {file + ".~bad2", file + ".~bad"}});
  EXPECT_EQ(dialogs->shown.size(), 2u);

  // The minute is over when the wait ends.
  clock.Advance(TDamageNotices::kQuietMs - 1000);
  wait->start(0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs->shown.size() == 3; }));
  EXPECT_TRUE(
      dialogs->shown[2].text.ends_with("\nuser.cfg.~bad3\nCopies of its earlier damage "
                                       "are kept as user.cfg.~bad2, user.cfg.~bad."))
      << dialogs->shown[2].text;
  EXPECT_EQ(dialogs->shown[2].text.find("config.xml"), std::string::npos);
  EXPECT_FALSE(wait->isActive());
}

// A damage met as the program closes is told once: at the next start, when
// the close's own saves met it, or when it still waited for its minute as the
// program ended; the start after that tells nothing.
TEST_F(LearnerMessagesTest, ADamageNotToldBeforeTheCloseIsToldOnceAtTheNextStart) {
  ScopedAnsweringDialogs dialogs;
  const auto told = [&](const std::string& copy) {
    return std::count_if(dialogs->shown.begin(), dialogs->shown.end(),
                         [&](const auto& shown) { return Has(shown.text, "\n" + copy); });
  };

  // The close saves the learner's settings over a file cut on disk.
  StartWindow(1024, 600);
  const fs::path settings = fs::path(UsersFolder) / "unreg" / "user.cfg";
  OrvAdmin->SetTuningSemitones(3);
  Turns(3);
  const std::string whole = ReadBytes(settings);
  ASSERT_GT(whole.size(), 40u);
  WriteBytes(settings, whole.substr(0, whole.size() / 2));
  OrvAdmin->SetTuningSemitones(4);
  ASSERT_TRUE(form_->close());
  Turns(3);  // what was posted before the loop ends
  CloseWindow();
  ASSERT_TRUE(fs::exists(settings.string() + ".~bad")) << "the close met the damage";
  EXPECT_EQ(told("user.cfg.~bad"), 0) << "a notice shown as the window closes goes unread";
  StartWindow(1024, 600);
  EXPECT_EQ(told("user.cfg.~bad"), 1) << "told at the next start";
  RestartWindow(1024, 600);
  EXPECT_EQ(told("user.cfg.~bad"), 1) << "told once";
  CloseWindow();

  // A second damage within the minute of the first still waits as the
  // program ends.
  ManualClock clock;
  const ScopedClock use_clock(clock);
  const std::string untold = DataFolder + "untold_damages.xml";
  const std::string file = DataFolder + "config.xml";
  const auto report = [](const TDamagedFileNote& note) {
    ReportDamagedFile(note);
    QCoreApplication::processEvents();
  };
  {
    TDamageNotices notices(nullptr, untold);
    notices.StartShowing();
    report({file, file + ".~bad7", {}});
    clock.Advance(1000);
    report({file, file + ".~bad8", {file + ".~bad7"}, "", false, false, true, true});
  }
  EXPECT_EQ(told("config.xml.~bad7"), 1);
  EXPECT_EQ(told("config.xml.~bad8"), 0) << "it waited for its minute";
  for (int start = 0; start < 2; ++start) {
    TDamageNotices notices(nullptr, untold);
    notices.StartShowing();
    EXPECT_FALSE(fs::exists(untold)) << "nothing waits for a start after one that ends in a crash";
  }
  ASSERT_EQ(told("config.xml.~bad8"), 1) << "told once, at the next start";
  EXPECT_EQ(dialogs->shown.back().text,
            TDamageNotices::NoticeText(
                {{file, file + ".~bad8", {file + ".~bad7"}, "", false, false, true, true}}))
      << "told as it was met";
  EXPECT_FALSE(fs::exists(untold));
}

// A service that does not answer in time: the sync page says so, with the
// host, and shows no status the service never sent. One that answers with
// an error page shows the status it sent.
class ServiceMessagesTest : public LearnerMessagesTest {
 protected:
  void SetUp() override {
    saved_options_ = GetHttpOptions();
    LearnerMessagesTest::SetUp();
    {
      TOrvDataLocal config(DataFolder + "config.xml");
      SetServiceUrl(config, svc_.BaseUrl());
      SetServiceCaFile(config, svc_.CaFile());
    }
    svc_.AddAccount({"U1", "anna", "Anna", "anna@example.invalid", "", "secret", ""});
  }
  void TearDown() override {
    if (OrvAdmin != nullptr) OrvAdmin->EndSync();
    LearnerMessagesTest::TearDown();
    SetHttpOptions(saved_options_);
  }
  // The sync page's text after a sync against the service as it is now.
  std::string SyncPageAfterASync() {
    OrvAdmin->DoSync();
    Turns(4);
    if (SyncProgressPage == nullptr || SyncProgressPage->htmlView() == nullptr) return {};
    return SyncProgressPage->htmlView()->DocumentSource();
  }

  // Logs in "anna" with the service's login reply, as the account page does.
  void LogInThroughTheService() {
    TXMLNode reply("q7api");
    ASSERT_EQ(HttpXml(svc_.BaseUrl() + "/c/?q7api=1&o=q7_login&u=anna&p=secret", nullptr, reply),
              200);
    reply.AddChildWithText("password", "secret");
    ASSERT_TRUE(OrvAdmin->Login(&reply));
    Turns(8);
  }

  test::TestService svc_;
  THttpOptions saved_options_;
};

class SyncErrorLineTest : public ServiceMessagesTest {};

TEST_F(SyncErrorLineTest, AClientSideFailureIsToldInWordsAndAStatusOnlyWhenTheServiceSentOne) {
  StartWindow(1024, 600);
  const test::EnglishAtEnd english;
  TXMLNode reply("q7api");
  reply.AddChildWithText("kn", "U1");
  reply.AddChildWithText("password", "secret");
  ASSERT_TRUE(OrvAdmin->Login(&reply));
  ASSERT_TRUE(OrvAdmin->HandleLink("cmd:language=deu"));
  Turns(6);
  THttpOptions quick = GetHttpOptions();
  quick.text_timeout_ms = 1000;
  SetHttpOptions(quick);
  const std::string host = "127.0.0.1:" + std::to_string(svc_.Port());

  svc_.SetHostile("q7_sync_update", test::Hostile::Stall(), 1);
  std::string page = SyncPageAfterASync();
  EXPECT_TRUE(Has(page, "Verbindungsfehler (1): " + host + " hat nicht rechtzeitig geantwortet"))
      << page;
  EXPECT_FALSE(Has(page, "500")) << page;
  OrvAdmin->EndSync();
  Turns(4);

  svc_.SetHostile("q7_sync_update", test::Hostile::Status(503), 1);
  page = SyncPageAfterASync();
  EXPECT_TRUE(Has(page, "Verbindungsfehler (1) 503: ")) << page;
}

// A login that takes over the account's own language: every caption on
// screen takes it at once, the tabs' as the pages' (no restart).
TEST_F(ServiceMessagesTest, ALoginThatBringsTheAccountsLanguageShowsItInEveryCaption) {
  const test::EnglishAtEnd english;
  struct Case {
    const char* machine;
    const char* account;
    const char* home;       // the Home tab's caption in the account's language
    const char* user_line;  // the start page's user line in it
    const char* old_line;   // and in the machine's
  };
  const Case cases[] = {
      {"jap", "deu", "Start", "Benutzer: anna", "ユーザー：anna"},
      {"deu", "jap", "ホーム", "ユーザー：anna", "Benutzer: anna"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.machine) + " -> " + c.account);
    // The machine's language on screen; the account's kept in its settings
    // from an earlier login.
    CloseWindow();
    test::UseFreshDataFolder();
    {
      TOrvDataLocal config(DataFolder + "config.xml");
      SetServiceUrl(config, svc_.BaseUrl());
      SetServiceCaFile(config, svc_.CaFile());
      config.FindNode("options", true)->FindNode("language", true)->SetText(c.machine);
      config.Save("\t");
    }
    fs::create_directories(fs::path(UsersFolder) / "U1");
    WriteBytes(
        fs::path(UsersFolder) / "U1" / "user.sync",
        std::string("<user><options><language>") + c.account + "</language></options></user>");
    StartWindow(1024, 600);
    // A page on screen besides the start page: the About page.
    OrvAdmin->ShowHomeItem(kHomeAbout);
    Turns(8);
    TAtTabsBar* tabs = OrvTabs->TabControl();
    ASSERT_EQ(CurrentLanguage(""), c.machine);
    ASSERT_NE(tabs->tabText(0).toStdString(), c.home) << "the machine's language shows";

    LogInThroughTheService();
    EXPECT_EQ(CurrentLanguage(""), c.account);
    EXPECT_EQ(tabs->tabText(0).toStdString(), c.home);
    for (int i = 0; i < tabs->count(); ++i) {
      TTabInfo* record = tabs->RecordAt(i);
      ASSERT_NE(record, nullptr);
      EXPECT_EQ(tabs->tabText(i).toStdString(), record->GetCaption()) << "tab " << i;
    }
    const std::string home = HomeSource();
    EXPECT_TRUE(Has(home, c.user_line)) << home;
    EXPECT_FALSE(Has(home, c.old_line)) << home;
    TOrvFrame* about = dynamic_cast<TOrvHome*>(HomeModule)->Page(kHomeAbout);
    ASSERT_NE(about, nullptr);
    const std::string about_source = about->htmlView()->DocumentSource();
    EXPECT_TRUE(Has(about_source, c.user_line)) << about_source;
    Shot(std::string("login_language_") + c.account);
  }
}

// The settings and About pages name the learner as the start page does, and
// say "Client ID" in the learner's language.
TEST_F(ServiceMessagesTest, TheSettingsAndAboutPagesNameTheLearnerInTheirLanguage) {
  StartWindow(1024, 600);
  const test::EnglishAtEnd english;
  LogInThroughTheService();
  ASSERT_TRUE(OrvAdmin->HandleLink("cmd:language=deu"));
  Turns(6);
  auto* home = dynamic_cast<TOrvHome*>(HomeModule);
  ASSERT_NE(home, nullptr);
  for (const int item : {kHomeSettings, kHomeAbout}) {
    SCOPED_TRACE(item);
    OrvAdmin->ShowHomeItem(item);
    Turns(8);
    TOrvFrame* page = home->Page(item);
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->htmlView(), nullptr);
    const std::string source = page->htmlView()->DocumentSource();
    EXPECT_TRUE(Has(source, "Benutzer: anna")) << source;
    EXPECT_FALSE(Has(source, "Benutzer: U1")) << source;
    EXPECT_TRUE(Has(source, "Kunden-ID: ")) << source;
    EXPECT_FALSE(Has(source, "ClientID")) << source;
  }
}

}  // namespace
}  // namespace orv
