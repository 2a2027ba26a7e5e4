// The running program in languages of other scripts: the home tab's sync
// button, the account page and the sync progress page after a language link,
// with every translated text of the pages drawn.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "drawing/GraphicButton.h"
#include "foundation/AppStrings.h"
#include "foundation/ProcessState.h"
#include "foundation/xml/XmlNode.h"
#include "online/AccountContext.h"
#include "online/pages/HomeAccount.h"
#include "online/HttpHelpers.h"
#include "online/OrvApi.h"
#include "online/pages/SyncProgress.h"
#include "platform/CommandEvent.h"
#include "platform/Dialogs.h"
#include "platform/html/HtmlView.h"
#include "shell/DataFolders.h"
#include "app/MainForm.h"
#include "app/OrvSettings.h"
#include "shell/Tabs.h"
#include "app/admin/OrvAdmin.h"
#include "app/home/OrvHome.h"
#include "tests/online/OnlineTestSupport.h"
#include "tests/online/pages/OnlineWindowTest.h"
#include "tests/shell/ShellTestSupport.h"

namespace fs = std::filesystem;

namespace orv {
namespace {

using test::TestService;

// Keeps this thread's Qt events running while it waits, so posted commands and timers can bring
// about the awaited state. The condition is tested before the clock, so one that already holds
// returns true without handling an event. Past the limit it returns false, and the caller must
// assert on that.
bool RunUntil(const std::function<bool()>& done, int ms = 10000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

struct TLanguageCase {
  const char* code;
  const char* sync;      // "Online Sync"
  const char* login;     // "LOGIN"
  const char* create;    // "CREATE"
  const char* forgot;    // "FORGOT?"
  const char* complete;  // "COMPLETE"
  const char* back;      // "Back to Orvelle"
};

// GoogleTest finds this by argument-dependent lookup and prints the short code in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const TLanguageCase& c, std::ostream* os) {
  *os << c.code;
}

// The texts are compared byte for byte, as a whole caption or as a substring of a page's source,
// so a changed translation must be changed here too.
const TLanguageCase kCases[] = {
    {"ja", "オンライン同期", "ログイン", "作成", "お忘れですか？", "完了", "Orvelleに戻る"},
    {"ko", "온라인 동기화", "로그인", "만들기", "잊으셨습니까?", "완료", "Orvelle로 돌아가기"},
    {"ar", "المزامنة عبر الإنترنت", "تسجيل الدخول", "إنشاء", "نسيت؟", "اكتمل",
     "العودة إلى Orvelle"},
    {"ru", "Онлайн-синхронизация", "ВХОД", "СОЗДАТЬ", "ЗАБЫЛИ?", "ЗАВЕРШЕНО", "Назад в Orvelle"},
};

// The real main window offscreen, its machine settings pointing at a test
// service that knows one account.
class InterfaceLanguageTest : public test::OnlineWindowTest,
                              public ::testing::WithParamInterface<TLanguageCase> {
 protected:
  void SetUp() override {
    OnlineWindowTest::SetUp();
    StartWindow(1100, 750);
  }
  void TearDown() override {
    OnlineWindowTest::TearDown();
    // The test leaves its own language set, and the next case begins by expecting an English
    // caption.
    SetLanguage("eng");
  }
  // The code in the name keeps the cases apart: for "ja" the account picture is
  // "language_ja_account".
  void Shot(const std::string& name) {
    MainWindowTest::Shot(std::string("language_") + GetParam().code + "_" + name);
  }

  ScopedAnsweringDialogs dialogs_;
};

TEST_P(InterfaceLanguageTest, HomeAccountAndSyncPagesShowTheLanguage) {
  const TLanguageCase& c = GetParam();
  ASSERT_NE(OrvAdmin, nullptr);
  OrvAdmin->Api()->PauseMs = 0;
  auto* home = dynamic_cast<TOrvHome*>(HomeModule);
  ASSERT_NE(home, nullptr);
  ASSERT_NE(home->SyncButton(), nullptr);
  // The English starting point shows that the later caption comes from the language link.
  EXPECT_EQ(home->SyncButton()->Caption(), "Online Sync");

  ASSERT_TRUE(OrvAdmin->HandleLink(std::string("cmd:language=") + c.code));
  test::RunLoopTurns(10);
  EXPECT_EQ(Translate("Online Sync"), c.sync);
  // The button may take its new caption some turns after the translation table has changed, so it
  // is polled rather than read once.
  EXPECT_TRUE(RunUntil([&] { return home->SyncButton()->Caption() == c.sync; }))
      << home->SyncButton()->Caption();

  // The unregistered user's account page.
  auto* account = dynamic_cast<TOrvHomeAccount*>(home->Page(kHomeAccount));
  ASSERT_NE(account, nullptr);
  ASSERT_TRUE(OrvAdmin->HandleLink("orv:home_account"));
  // Showing is not enough: the translated text must also be in the source before it is copied for
  // the checks below.
  ASSERT_TRUE(RunUntil([&] {
    return account->IsShowing() &&
           account->htmlView()->DocumentSource().find(c.forgot) != std::string::npos;
  }));
  const std::string panel = account->htmlView()->DocumentSource();
  const std::string offer = Translate(
      "If you already have an ORV account, login to get all your courses and training data on "
      "this computer.");
  for (const std::string& text :
       {std::string(c.login), std::string(c.create), std::string(c.forgot), offer}) {
    EXPECT_NE(panel.find(text), std::string::npos) << text;
    // Finding the text in the source doesn't show that it was drawn, so the view is checked as
    // well.
    EXPECT_TRUE(test::TextHasInk(account->htmlView(), text)) << text;
  }
  Shot("account");

  // A sync of the logged-in user: its page covers the window.
  test::LoginAnna(svc_, *OrvAdmin, kAnnaPassword);
  test::RunLoopTurns(10);
  EXPECT_TRUE(home->SyncButton()->isVisible());
  // Logging in must not put the caption back into English.
  EXPECT_EQ(home->SyncButton()->Caption(), c.sync);
  ASSERT_TRUE(OrvAdmin->HandleLink("cmd:sync"));
  Tfr_sync_progress* page = SyncProgressPage;
  ASSERT_NE(page, nullptr);
  // Completion has to come first: the result's words are checked below, and Escape doesn't close a
  // page by this route while its run goes on.
  ASSERT_TRUE(RunUntil([&] { return page->IsComplete(); }));
  test::RunLoopTurns(4);
  const std::string progress = page->htmlView()->DocumentSource();
  const std::vector<std::string> texts = {c.sync, c.complete, c.back, Translate("Local files")};
  for (const std::string& text : texts) {
    EXPECT_NE(progress.find(text), std::string::npos) << text << "\n" << progress;
    EXPECT_TRUE(test::TextHasInk(page->htmlView(), text)) << text;
  }
  // If this text had no translation, the search above would be satisfied by the English words.
  EXPECT_NE(Translate("Local files"), "Local files");
  Shot("sync");
  page->KeyEscape();
  // Escape only asks for the close, which happens as events are handled. From here on the page
  // pointer must not be used.
  ASSERT_TRUE(RunUntil([] { return SyncProgressPage == nullptr; }));
  Shot("home");
}

INSTANTIATE_TEST_SUITE_P(Scripts, InterfaceLanguageTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TLanguageCase>& info) {
                           // GoogleTest accepts only letters, digits and underscores here, and
                           // each name must be unique. "ja" gives a test name ending in "/ja"; a
                           // code with a hyphen would be refused.
                           return std::string(info.param.code);
                         });

}  // namespace
}  // namespace orv
