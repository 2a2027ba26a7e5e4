// The pages laid over the whole main window (the sync page, the splash) in
// the real main window offscreen, on the smallest screen at the largest text
// size, in German and Japanese: while one covers the window the keyboard
// reaches that page alone, Tab goes round its own stops, each marked, and
// the keys it offers do what their captions say; nothing beneath acts. The
// sync page's step captions read whole.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "app/MainForm.h"
#include "app/admin/OrvAdmin.h"
#include "app/home/OrvHome.h"
#include "drawing/DrawGrid.h"
#include "drawing/GraphicButton.h"
#include "foundation/Clock.h"
#include "foundation/xml/XmlNode.h"
#include "online/HttpHelpers.h"
#include "online/OrvApi.h"
#include "online/pages/HomeAccount.h"
#include "online/pages/SyncProgress.h"
#include "platform/Dialogs.h"
#include "platform/html/HtmlView.h"
#include "shell/Splash.h"
#include "speedcourse/pages/KvaAdmin.h"
#include "speedcourse/pages/OrvKVA.h"
#include "tests/app/KeyboardWalk.h"
#include "tests/app/LargeTextWindow.h"
#include "tests/app/ScreenChecks.h"
#include "tests/app/ServiceLogin.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/test_service/TestService.h"

namespace orv {
namespace {

[[maybe_unused]] const bool kSmallScreen = test::UseOffscreenScreen(1024, 600);

using test::Describe;
using test::FocusStop;
using test::kLargeTextLanguages;
using test::LearnerLanguage;
using test::PressKey;
using test::Stop;
using test::TabWalk;

// The marked link's lines differ clearly with and without the keyboard there.
void ExpectLinkMarked(HtmlView* view, const std::string& what) {
  ASSERT_TRUE(view->hasFocus()) << what;
  const QRect area = view->FocusedLinkRect().adjusted(-3, -3, 3, 3);
  ASSERT_FALSE(area.isEmpty()) << what;
  const std::string href = view->FocusedHref();
  const QImage with = view->viewport()->grab().toImage();
  view->clearFocus();
  test::RunLoopTurns(2);
  const QImage without = view->viewport()->grab().toImage();
  ASSERT_TRUE(view->FocusLinkTo(href));
  test::RunLoopTurns(2);
  EXPECT_GE(test::PixelsChanged(with, without, area), (area.width() + area.height()) / 2)
      << what << " shows no mark of the keyboard";
}

class CoveringPageTest : public test::LargeTextWindowTest {
 protected:
  void TearDown() override {
    FreeSplash();
    test::LargeTextWindowTest::TearDown();
  }
  // Started at Language and logged in to the test service, the account page
  // in sight and the keyboard on the start tab's sync button.
  void LogInAt(const LearnerLanguage& language) {
    StartAt(language);
    ASSERT_NO_FATAL_FAILURE(test::LogInToService(service_, "anna", "secret"));
    ASSERT_TRUE(OrvAdmin->HandleLink(std::string("cmd:language=") + language.code));
    Turns(8);
    OrvAdmin->ShowHomeItem(kHomeAccount);
    Turns(8);
    home_ = dynamic_cast<TOrvHome*>(HomeModule);
    ASSERT_NE(home_, nullptr);
    sync_button_ = home_->findChild<TGraphicButton*>(QStringLiteral("SyncButton"));
    ASSERT_NE(sync_button_, nullptr);
    sync_button_->setFocus(Qt::TabFocusReason);
    Turns(3);
    ASSERT_TRUE(sync_button_->hasFocus());
    tabs_ = OrvAdmin->GetTabCount();
  }
  // The learner presses the sync button by Return; the page covers the
  // window with the run's end.
  Tfr_sync_progress* SyncByKeyboard() {
    PressKey(Qt::Key_Return);
    Turns(6);
    Tfr_sync_progress* page = SyncProgressPage;
    return page != nullptr && page->IsComplete() ? page : nullptr;
  }

  test::TestService service_;
  // What the run reports in a message is answered at once.
  ScopedAnsweringDialogs dialogs_;
  TOrvHome* home_ = nullptr;
  TGraphicButton* sync_button_ = nullptr;
  int tabs_ = 0;
};

TEST_F(CoveringPageTest, TabGoesRoundTheSyncPagesOwnStopsAndItsKeysGoBackLoggedIn) {
  service_.AddAccount({"U1", "anna", "Anna", "anna@example.invalid", "", "secret", ""});
  struct Keys {
    const char* what;
    std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> presses;
  };
  const Qt::KeyboardModifiers none = Qt::NoModifier;
  const Qt::KeyboardModifiers ctrl_shift = Qt::ControlModifier | Qt::ShiftModifier;
  const Keys ways_back[] = {
      {"Tab four times and Return",
       {{Qt::Key_Tab, none},
        {Qt::Key_Tab, none},
        {Qt::Key_Tab, none},
        {Qt::Key_Tab, none},
        {Qt::Key_Return, none}}},
      {"Shift+Tab five times and Space",
       {{Qt::Key_Backtab, Qt::ShiftModifier},
        {Qt::Key_Backtab, Qt::ShiftModifier},
        {Qt::Key_Backtab, Qt::ShiftModifier},
        {Qt::Key_Backtab, Qt::ShiftModifier},
        {Qt::Key_Backtab, Qt::ShiftModifier},
        {Qt::Key_Space, none}}},
      {"the keys of the tabs beneath, then Escape",
       {{Qt::Key_C, ctrl_shift},
        {Qt::Key_Tab, Qt::ControlModifier},
        {Qt::Key_W, Qt::ControlModifier},
        {Qt::Key_Escape, none}}},
      {"Return at once", {{Qt::Key_Return, none}}},
  };
  for (const LearnerLanguage& language : kLargeTextLanguages) {
    SCOPED_TRACE(language.name);
    LogInAt(language);
    ASSERT_TRUE(OrvAdmin->IsLoggedIn());

    Tfr_sync_progress* page = SyncByKeyboard();
    ASSERT_NE(page, nullptr) << "Return on the sync button syncs";
    HtmlView* view = page->htmlView();
    ASSERT_NE(view, nullptr);
    // The page takes the keyboard on its link back, and Tab goes round its
    // own stops alone, each in sight and marked.
    for (const Stop& stop : TabWalk(8)) {
      ASSERT_NE(stop.widget, nullptr) << "the keyboard went nowhere";
      EXPECT_TRUE(page->isAncestorOf(stop.widget)) << Describe(stop) << " beneath the page";
      EXPECT_EQ(stop.href, "cmd:end_sync") << Describe(stop);
    }
    ExpectLinkMarked(view, "the link back");
    test::ExpectInSight(view, view->FocusedLinkRect().translated(view->viewport()->pos()),
                        "the link back");
    Shot(std::string("covering_sync_page_") + language.code);
    PressKey(Qt::Key_Escape);
    Turns(6);
    ASSERT_EQ(SyncProgressPage, nullptr);

    for (const Keys& keys : ways_back) {
      SCOPED_TRACE(keys.what);
      ASSERT_TRUE(sync_button_->hasFocus()) << "the keyboard is back where it was";
      ASSERT_NE(SyncByKeyboard(), nullptr);
      for (const auto& [key, modifiers] : keys.presses) PressKey(key, modifiers);
      Turns(6);
      EXPECT_EQ(SyncProgressPage, nullptr) << "still on the sync page";
      EXPECT_TRUE(OrvAdmin->IsLoggedIn()) << "logged out";
      EXPECT_EQ(home_->CurrentCode(), kHomeAccount) << "the account page is gone";
      EXPECT_EQ(OrvAdmin->GetTabCount(), tabs_) << "a tab opened or closed beneath";
      if (SyncProgressPage != nullptr) SyncProgressPage->ClosePage();
      Turns(6);
      sync_button_->setFocus(Qt::TabFocusReason);
      Turns(2);
    }
  }
}

// The account page's field of that name; null when its form has none.
QLineEdit* AccountField(TOrvHomeAccount* page, const std::string& name) {
  for (const auto& control : page->htmlView()->FormControls())
    if (control.name == name) return qobject_cast<QLineEdit*>(control.widget);
  return nullptr;
}

// A sync with no password kept asks for a login and offers it: the keyboard
// stands on the offer, its words in sight, and Tab goes round it and the way
// back alone. Return opens the account page's login form with the learner's
// nickname filled in and the keyboard in the password field; the password typed there
// logs in and syncs with it.
TEST_F(CoveringPageTest, ASyncThatAsksForALoginOffersItToTheKeyboard) {
  service_.AddAccount({"U1", "anna", "Anna", "anna@example.invalid", "", "secret", ""});
  const std::string login_link = "cmd:login_again";
  for (const LearnerLanguage& language : kLargeTextLanguages) {
    SCOPED_TRACE(language.name);
    LogInAt(language);
    // Logged out unremembered, the password is forgotten; back in by the
    // learner's record, none is kept.
    OrvAdmin->Logout(false);
    ASSERT_TRUE(OrvAdmin->Login(std::string("U1")));
    Turns(8);
    ASSERT_TRUE(OrvAdmin->GetAccountCredential().empty());
    sync_button_->setFocus(Qt::TabFocusReason);
    Turns(3);
    service_.ClearRequests();

    Tfr_sync_progress* page = SyncByKeyboard();
    ASSERT_NE(page, nullptr) << "Return on the sync button syncs";
    EXPECT_EQ(service_.RequestCount(), 0u);
    HtmlView* view = page->htmlView();
    const std::string words = Translate("Login");
    EXPECT_NE(words, "Login") << "in the learner's language";
    EXPECT_NE(view->DocumentSource().find(">" + words + "</a>"), std::string::npos);
    EXPECT_EQ(test::FocusStop().href, login_link) << "the keyboard stands on the offer";
    ExpectLinkMarked(view, "the login");
    test::ExpectInSight(view, view->FocusedLinkRect().translated(view->viewport()->pos()),
                        "the login's words");
    EXPECT_TRUE(test::TextHasInk(view, words, login_link));
    std::set<std::string> stops;
    const std::vector<Stop> walk = TabWalk(6);
    for (const Stop& stop : std::vector<Stop>(walk.begin() + 1, walk.end())) {
      ASSERT_NE(stop.widget, nullptr) << "the keyboard went nowhere";
      EXPECT_TRUE(page->isAncestorOf(stop.widget)) << Describe(stop) << " beneath the page";
      stops.insert(stop.href);
    }
    EXPECT_EQ(stops, (std::set<std::string>{login_link, "cmd:end_sync"}));
    for (int i = 0; i < 2 && test::FocusStop().href != login_link; ++i) test::PressTab();
    ASSERT_EQ(test::FocusStop().href, login_link);
    Shot(std::string("covering_sync_login_") + language.code);

    auto* account = dynamic_cast<TOrvHomeAccount*>(home_->Page(kHomeAccount));
    ASSERT_NE(account, nullptr);
    account->PauseMs = 0;
    OrvAdmin->Api()->PauseMs = 0;
    PressKey(Qt::Key_Return);
    ASSERT_TRUE(test::RunLoopUntil([&] {
      QLineEdit* password = AccountField(account, "pw");
      return SyncProgressPage == nullptr && password != nullptr && password->hasFocus();
    })) << "the login form with the keyboard in its password field";
    EXPECT_EQ(home_->CurrentCode(), kHomeAccount);
    EXPECT_EQ(account->Status(), "login@U1");
    ASSERT_NE(AccountField(account, "id"), nullptr);
    EXPECT_EQ(AccountField(account, "id")->text(), QStringLiteral("anna"))
        << "the name the learner logs in with, not the account's key";
    Shot(std::string("covering_sync_login_form_") + language.code);

    QTest::keyClicks(QApplication::focusWidget(), "secret");
    PressKey(Qt::Key_Return);
    ASSERT_TRUE(test::RunLoopUntil([] {
      return SyncProgressPage != nullptr && SyncProgressPage->IsComplete();
    })) << "the login's sync";
    EXPECT_EQ(OrvAdmin->GetAccountCredential(), "secret");
    size_t syncs = 0;
    for (const auto& request : service_.Requests()) {
      if (!request.Operation().starts_with("q7_sync_")) continue;
      ++syncs;
      EXPECT_EQ(request.Param("p"), "secret");
    }
    EXPECT_GT(syncs, 0u) << "the sync reached the service with the typed password";
    PressKey(Qt::Key_Escape);
    ASSERT_TRUE(test::RunLoopUntil([] { return SyncProgressPage == nullptr; }));
  }
}

// A sync that asks for a login waits for the learner: a minute and a half
// on, longer than any finished sync stands, the page is still there with the
// keyboard on its offer and nothing armed to close it; Esc leaves it.
TEST_F(CoveringPageTest, ASyncThatAsksForALoginStaysUntilTheLearnerLeavesIt) {
  service_.AddAccount({"U1", "anna", "Anna", "anna@example.invalid", "", "secret", ""});
  const std::string login_link = "cmd:login_again";
  for (const LearnerLanguage& language : kLargeTextLanguages) {
    SCOPED_TRACE(language.name);
    LogInAt(language);
    OrvAdmin->Logout(false);
    ASSERT_TRUE(OrvAdmin->Login(std::string("U1")));
    Turns(8);
    ASSERT_TRUE(OrvAdmin->GetAccountCredential().empty());
    sync_button_->setFocus(Qt::TabFocusReason);
    Turns(3);

    // The page's close is measured on this clock from the run's end on.
    ManualClock clock;
    const ScopedClock scoped_clock(clock);
    Tfr_sync_progress* page = SyncByKeyboard();
    ASSERT_NE(page, nullptr) << "Return on the sync button syncs";
    ASSERT_EQ(test::FocusStop().href, login_link);
    for (int second = 0; second < 90 && SyncProgressPage == page; ++second) {
      clock.Advance(1000);
      page->Timer1->Fire();
      Turns(1);
    }
    Turns(6);
    ASSERT_EQ(SyncProgressPage, page) << "the page asking for a login closed by itself";
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(page->Deadline(), 0) << "a close is armed";
    EXPECT_FALSE(page->Timer1->Enabled());
    EXPECT_EQ(test::FocusStop().href, login_link) << "the keyboard left the offer";
    Shot(std::string("covering_sync_login_waits_") + language.code);

    PressKey(Qt::Key_Escape);
    Turns(6);
    EXPECT_EQ(SyncProgressPage, nullptr) << "Esc leaves the page";
    EXPECT_EQ(OrvAdmin->OnlineBusyCount(), 0);
  }
}

// A sync run to its end: every step's caption reads whole on its row, its
// words unbroken, clear of its count, and in sight once the page is scrolled
// to it; the page never reaches sideways. The steps this run had no call for
// are counted on the same page.
TEST_F(CoveringPageTest, EveryStepCaptionOfTheSyncPageReadsWhole) {
  service_.AddAccount({"U1", "anna", "Anna", "anna@example.invalid", "", "secret", ""});
  struct Step {
    const char* key;
    const char* caption;
  };
  const Step steps[] = {
      {"LocalFiles", "Local files"},       {"Updated", "Total received from server"},
      {"OldFiles", "Old files updated"},   {"NewFiles", "New files received"},
      {"NewSent", "New files sent"},       {"Merged", "Merged files"},
      {"Unchanged", "Unchanged files"},    {"Committed", "Sent to server"},
      {"NewVer", "New version available"}, {"Reload", "Reload"}};
  for (const LearnerLanguage& language : kLargeTextLanguages) {
    SCOPED_TRACE(language.name);
    LogInAt(language);
    Tfr_sync_progress* page = SyncByKeyboard();
    ASSERT_NE(page, nullptr) << "Return on the sync button syncs";
    ASSERT_NE(page->Info()->FindNode("Committed", false), nullptr) << "the run sent the files";
    for (const Step& step : steps)
      if (page->Info()->FindNode(step.key, false) == nullptr) page->CountStep(step.key);
    Turns(4);
    Shot(std::string("covering_sync_steps_") + language.code);

    HtmlView* view = page->htmlView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0) << "the page reaches past the view";
    const std::vector<QRect> captions = view->ElementBoxes("span.step");
    ASSERT_EQ(captions.size(), std::size(steps));
    const std::vector<QRect> values = view->ElementBoxes("td.value");
    ASSERT_EQ(values.size(), captions.size());
    const int em = view->DefFontSize() * view->logicalDpiY() / 72;
    size_t row = 0;
    for (const TXMLNode* shown : *page->Info()) {
      const auto step = std::find_if(std::begin(steps), std::end(steps),
                                     [&](const Step& s) { return shown->Tag() == s.key; });
      ASSERT_NE(step, std::end(steps)) << shown->Tag();
      const std::string caption = Translate(step->caption);
      SCOPED_TRACE(caption);
      EXPECT_NE(caption, step->caption) << "in the learner's language";
      EXPECT_NE(view->DocumentSource().find(">" + caption + "<"), std::string::npos);
      const QRect box = captions[row];
      const QRect value = values[row++];
      // A line breaks only at a blank: a caption of one word, as a Japanese
      // one is, stands on one line.
      if (caption.find(' ') == std::string::npos)
        EXPECT_LT(box.height(), 2 * em) << "the caption breaks inside its word";
      EXPECT_LE(box.right(), value.left()) << "the caption reaches into its count";
      view->SetVScrollPos(box.top());
      Turns(2);
      const QPoint offset(view->MarginWidth() - view->horizontalScrollBar()->value(),
                          view->MarginHeight() - view->VScrollPos());
      test::ExpectInSight(view->viewport(), box.translated(offset), caption);
    }
    view->SetVScrollPos(view->VScrollMax());
    Shot(std::string("covering_sync_steps_end_") + language.code);
  }
}

// While the splash covers the window, the keys reach nothing beneath it:
// Tab leaves the keyboard where it stands, and no key chooses, opens or
// closes anything there. Once it goes, the keys act there again.
TEST_F(CoveringPageTest, NothingBeneathTheSplashHearsTheKeys) {
  struct Keys {
    const char* what;
    std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> presses;
  };
  const Qt::KeyboardModifiers none = Qt::NoModifier;
  const Qt::KeyboardModifiers ctrl_shift = Qt::ControlModifier | Qt::ShiftModifier;
  const Keys keys_beneath[] = {
      {"Tab six times", std::vector(6, std::pair{Qt::Key_Tab, none})},
      {"Shift+Tab", {{Qt::Key_Backtab, Qt::ShiftModifier}}},
      {"Down and Return", {{Qt::Key_Down, none}, {Qt::Key_Return, none}}},
      {"the keys of the tabs", {{Qt::Key_C, ctrl_shift}, {Qt::Key_Tab, Qt::ControlModifier}}},
      {"Space and End", {{Qt::Key_Space, none}, {Qt::Key_End, none}}},
  };
  for (const LearnerLanguage& language : kLargeTextLanguages) {
    SCOPED_TRACE(language.name);
    StartAt(language);
    auto* home = dynamic_cast<TOrvHome*>(HomeModule);
    ASSERT_NE(home, nullptr);
    TOrvDrawGrid* menu = home->MenuGrid();
    menu->setFocus(Qt::TabFocusReason);
    Turns(3);
    ASSERT_TRUE(menu->hasFocus());
    const int code = home->CurrentCode();
    const int row = menu->Row();
    const int tabs = OrvAdmin->GetTabCount();
    ShowSplash(form_.get());
    Turns(3);
    ASSERT_TRUE(IsSplashVisible());
    for (const Keys& keys : keys_beneath) {
      SCOPED_TRACE(keys.what);
      for (const auto& [key, modifiers] : keys.presses) PressKey(key, modifiers);
      Turns(4);
      EXPECT_EQ(QApplication::focusWidget(), menu) << Describe(FocusStop());
      EXPECT_EQ(menu->Row(), row) << "a key moved the menu beneath the splash";
      EXPECT_EQ(home->CurrentCode(), code) << "a key chose beneath the splash";
      EXPECT_EQ(OrvAdmin->GetTabCount(), tabs) << "a key opened a tab beneath the splash";
    }
    FreeSplash();
    Turns(3);
    PressKey(Qt::Key_Down);
    EXPECT_NE(menu->Row(), row) << "the menu hears its keys again once the splash goes";

    // A button beneath with the keyboard is not pressed by Return or Space.
    auto* kva = dynamic_cast<TOrvKVA*>(OpenTab("KVA"));
    ASSERT_NE(kva, nullptr);
    ASSERT_NE(KvaAdmin, nullptr);
    kva->btnDrills->setFocus(Qt::TabFocusReason);
    Turns(3);
    ASSERT_TRUE(kva->btnDrills->hasFocus());
    const int view = KvaAdmin->GetActiveView();
    ShowSplash(form_.get());
    Turns(3);
    PressKey(Qt::Key_Return);
    PressKey(Qt::Key_Space);
    EXPECT_EQ(KvaAdmin->GetActiveView(), view) << "a button beneath the splash was pressed";
    FreeSplash();
    Turns(3);
    PressKey(Qt::Key_Return);
    EXPECT_NE(KvaAdmin->GetActiveView(), view) << "Return presses the button once the splash goes";
  }
}

}  // namespace
}  // namespace orv
