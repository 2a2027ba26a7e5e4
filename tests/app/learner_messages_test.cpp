// The real main window telling the learner what went wrong in words the
// learner knows: the close's question names files as they stand in the data
// folder, a damaged translation is called one, a sync that got no reply says
// so without a status nobody sent, and a repaired settings file does not
// cost the Start tab the learner's name.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/OrvSettings.h"
#include "app/admin/OrvAdmin.h"
#include "app/home/OrvHome.h"
#include "foundation/AppStrings.h"
#include "foundation/Files.h"
#include "foundation/xml/FailedSaves.h"
#include "foundation/xml/XmlFile.h"
#include "online/HttpHelpers.h"
#include "online/pages/SyncProgress.h"
#include "platform/Dialogs.h"
#include "platform/html/HtmlView.h"
#include "shell/DataFolders.h"
#include "shell/ModuleClasses.h"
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
  EXPECT_TRUE(Has(notice, "Ihre Übersetzungsdatei translations_deu.sync war beschädigt."))
      << notice;
  EXPECT_TRUE(Has(notice, FileAsKnown(file.string()) + ".~bad")) << notice;
  EXPECT_FALSE(Has(notice, DataFolder)) << notice;
  EXPECT_FALSE(Has(notice, "Einstellungsdatei")) << notice;
}

// A service that does not answer in time: the sync page says so, with the
// host, and shows no status the service never sent. One that answers with
// an error page shows the status it sent.
class SyncErrorLineTest : public LearnerMessagesTest {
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

  test::TestService svc_;
  THttpOptions saved_options_;
};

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

}  // namespace
}  // namespace orv
