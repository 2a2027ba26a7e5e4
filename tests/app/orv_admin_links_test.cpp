#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/OrvSettings.h"
#include "app/admin/OrvAdmin.h"
#include "app/home/HomeSettings.h"
#include "app/home/OrvHome.h"
#include "foundation/Clock.h"
#include "foundation/Files.h"
#include "foundation/ProcessState.h"
#include "foundation/Throttle.h"
#include "foundation/ui/Shell.h"
#include "platform/Dialogs.h"
#include "platform/KeyCodes.h"
#include "shell/DataFolders.h"
#include "shell/Frame.h"
#include "shell/Modules.h"
#include "tests/online/OnlineTestSupport.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/HeldCtrl.h"
#include "tests/support/Recorders.h"
#include "tests/support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace orv {
namespace {

// A showing frame that writes down every key offered to it and takes the
// ones it was told to.
class KeyFrame : public TOrvFrame {
 public:
  using TOrvFrame::TOrvFrame;
  std::vector<std::string> offers;
  std::string takes;  // names of the hooks that answer true, comma-separated
  int space_held = -1;

  bool Offer(const std::string& name) {
    offers.push_back(name);
    return ("," + takes + ",").find("," + name + ",") != std::string::npos;
  }
  bool KeyEvent(int key, bool up) override {
    return Offer((up ? "up" : "down") + std::to_string(key));
  }
  bool KeyBack() override { return Offer("Back"); }
  bool KeyEnter() override { return Offer("Enter"); }
  bool KeyEscape() override { return Offer("Escape"); }
  bool KeySpace() override { return Offer("Space"); }
  bool SpaceReleased(int held_ms) override {
    space_held = held_ms;
    return Offer("SpaceReleased");
  }
  bool ShortCutKey(QKeyEvent* key) override {
    return Offer("Shortcut" + std::to_string(VirtualKeyFromQt(key->key())));
  }
};

class OrvAdminLinksTest : public ::testing::Test {
 protected:
  static constexpr const char* kNoLink = "no link";
  void SetUp() override {
    // The guard against repeated links is process-wide, and the tests' clocks
    // start at the same time on every run: a link of an earlier run must not
    // count, nor one of this run for later ones (TearDown).
    IsThrottled(kNoLink);
    AppStartingFlag = false;
    AppClosingFlag = false;
    test::UseFreshDataFolder();
    SetDesktopOpener(&opener_);
    previous_dialogs_ = InstallDialogs(std::make_unique<test::RecordingDialogs>(messages_));
    config_ = std::make_unique<TOrvDataLocal>(DataFolder + "config.xml");
    admin_ = std::make_unique<TOrvAdmin>(nullptr, config_.get());
    // The administrator points the HTTP options at the configured service.
    service_scope_.emplace(service_);
    ASSERT_TRUE(admin_->Login("unreg"));
    admin_->OnCommand = [this](int code, void*, int64_t value) -> int64_t {
      commands_.push_back(std::to_string(code) + ":" + std::to_string(value));
      if (code == 312) return selected_tab_;
      if (code == 310) return selected_tab_;
      return 1;
    };
    window_ = std::make_unique<QWidget>();
    window_->resize(200, 120);
    window_->setLayout(new QVBoxLayout);
  }
  void TearDown() override {
    service_scope_.reset();
    IsThrottled(kNoLink);
    if (home_ != nullptr) home_->ReleaseFrame();
    if (developer_mode_) SetDeveloperMode(*developer_mode_);
    // With no main window to hold them, the modules the tabs opened (the
    // home module of the login) are released here, as the main window does.
    admin_->CloseUserTabs(true);
    admin_.reset();
    config_.reset();
    InstallDialogs(std::move(previous_dialogs_));
    SetDesktopOpener(nullptr);
    main_form_.reset();
    AppStartingFlag = true;
  }

  // The home module, as the main window has one, kept hidden so that it takes
  // no keys from the frames under test.
  TOrvHome* AddHiddenHome() {
    home_ = MakeFrame<TOrvHome>(window_.get());
    home_->hide();
    return home_;
  }
  // The settings page in developer mode, where it shows the log upload's
  // messages (the mode is put back in TearDown).
  TOrvFrame* OpenSettingsPage() {
    developer_mode_ = IsDeveloperMode();
    SetDeveloperMode(true);
    AddHiddenHome()->ShowItemByCode(kHomeSettings);
    return SettingsPage;
  }
  // Adds the message the page shows under its log links, when it is new: the
  // paragraph between the upload link and the page's own advice.
  static void RecordLogsMessage(TOrvFrame* page, std::vector<std::string>& seen) {
    const std::string source = page->htmlView()->DocumentSource();
    const size_t link = source.find("settings:logs2server");
    if (link == std::string::npos) return;
    const size_t from = source.find("<p>", link);
    const size_t advice = source.find("<p>When you report a problem", link);
    if (from == std::string::npos || advice == std::string::npos || from >= advice) return;
    std::string message = source.substr(from + 3, advice - from - 3);
    while (!message.empty() && std::isspace(static_cast<unsigned char>(message.back())))
      message.pop_back();
    if (seen.empty() || seen.back() != message) seen.push_back(message);
  }
  KeyFrame* AddShowingFrame() {
    auto* frame = MakeFrame<KeyFrame>(window_.get());
    window_->layout()->addWidget(frame);
    window_->show();
    frame->show();
    return frame;
  }
  // Replaces the tab entries by Count plain ones. An entry owns the module it
  // opened (the home module of the login, with no main window to hold it):
  // the module goes with it.
  void SetTabEntries(int count) {
    TXMLNode* tabs = admin_->UserConfig()->FindNode("tabs", true);
    while (tabs->Count() > 0) {
      if (auto* entry = dynamic_cast<TTabInfo*>(tabs->GetChild(0)); entry && entry->Module) {
        TOrvModule* module = entry->Module.data();
        entry->Module = nullptr;
        module->ReleaseFrame();
      }
      tabs->DeleteChild(0);
    }
    for (int i = 0; i < count; ++i) tabs->AddChild(i == 0 ? "Home" : "tab" + std::to_string(i));
  }
  size_t SentLogs() const {
    size_t sent = 0;
    for (const test::ServiceRequest& request : service_.Requests())
      if (request.Operation() == "send_logs") ++sent;
    return sent;
  }
  bool Shortcut(int qt_key, Qt::KeyboardModifiers mods) {
    QKeyEvent event(QEvent::KeyPress, qt_key, mods);
    bool handled = false;
    admin_->OnKeyShortcut(&event, handled);
    return handled;
  }

  std::unique_ptr<test::ScopedMainForm> main_form_;
  test::RecordingOpener opener_;
  std::vector<std::string> messages_;
  std::unique_ptr<Dialogs> previous_dialogs_;
  std::unique_ptr<TOrvDataLocal> config_;
  std::unique_ptr<TOrvAdmin> admin_;
  std::unique_ptr<QWidget> window_;
  std::vector<std::string> commands_;
  std::optional<bool> developer_mode_;
  QPointer<TOrvHome> home_;
  int64_t selected_tab_ = 0;
  // Log reports go here, never to the real service.
  test::TestService service_;
  std::optional<test::ServiceOptionsScope> service_scope_;
};

TEST_F(OrvAdminLinksTest, LinksReachTheirRulesAndUnknownOnesAreNotHandled) {
  ManualClock clock;
  ScopedClock scoped(clock);
  struct Case {
    const char* link;
    bool handled;
    const char* desktop_call;  // the last call to the desktop, "" for none
  };
  const Case cases[] = {
      {"https://example.org/logs2file", true, "open https://example.org/logs2file"},
      {"http://example.org/a?logs2server", true, "open http://example.org/a?logs2server"},
      {"mmsys.cpl", false, ""},
      {"explore_file:/tmp/desk.cpl", false, ""},
      {"foo:bar", false, ""},
      {"cmd:install_new_versions", false, ""},
  };
  for (const Case& c : cases) {
    opener_.calls.clear();
    clock.Advance(5000);
    EXPECT_EQ(admin_->HandleLink(c.link), c.handled) << c.link;
    const std::string last = opener_.calls.empty() ? "" : opener_.calls.back();
    EXPECT_EQ(last, c.desktop_call) << c.link;
  }
  EXPECT_EQ(SentLogs(), 0u);

  opener_.calls.clear();
  EXPECT_TRUE(admin_->HandleLink("about:logs2file"));
  EXPECT_TRUE(admin_->HandleLink("logs2file"));
  ASSERT_EQ(opener_.calls.size(), 2u);
  for (const std::string& call : opener_.calls)
    EXPECT_NE(call.find("/orv3_logs_"), std::string::npos) << call;
}

TEST_F(OrvAdminLinksTest, AWebLinkClickedTwiceQuicklyOpensOnce) {
  ManualClock clock;
  ScopedClock scoped(clock);
  EXPECT_TRUE(admin_->HandleLink("https://example.org/"));
  clock.Advance(200);
  EXPECT_TRUE(admin_->HandleLink("https://example.org/"));
  EXPECT_EQ(opener_.calls, std::vector<std::string>{"open https://example.org/"});
}

TEST_F(OrvAdminLinksTest, SendingLogsIsGuardedByTheBusyCountAndFiveSeconds) {
  ManualClock clock;
  ScopedClock scoped(clock);
  admin_->ChangeAdminBusy(+1);
  EXPECT_TRUE(admin_->HandleLink("settings:logs2server"));
  EXPECT_EQ(SentLogs(), 0u);
  admin_->ChangeAdminBusy(-1);

  // What the settings page says while and after the logs go.
  TOrvFrame* page = OpenSettingsPage();
  ASSERT_NE(page, nullptr);
  std::vector<std::string> shown;
  QTimer sample;
  sample.callOnTimeout([&] { RecordLogsMessage(page, shown); });
  sample.start(10);
  EXPECT_TRUE(admin_->HandleLink("settings:logs2server"));
  sample.stop();
  RecordLogsMessage(page, shown);
  EXPECT_EQ(SentLogs(), 1u);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_NE(shown[0].find("<font color=green>Sending, wait a moment...</font>"), std::string::npos);
  EXPECT_EQ(shown[1], "<b>Runtime logs sent successfully</b>");
  EXPECT_FALSE(admin_->IsAdminBusy());

  clock.Advance(4000);
  EXPECT_TRUE(admin_->HandleLink("settings:logs2server"));
  EXPECT_EQ(SentLogs(), 1u);
  clock.Advance(6000);
  EXPECT_TRUE(admin_->HandleLink("settings:logs2server"));
  EXPECT_EQ(SentLogs(), 2u);
}

TEST_F(OrvAdminLinksTest, BackLinkOffersBackspaceThenEscapeToTheShowingFrames) {
  KeyFrame* frame = AddShowingFrame();
  EXPECT_FALSE(admin_->HandleLink("orv:back"));
  EXPECT_EQ(frame->offers, (std::vector<std::string>{"down8", "Back", "down27", "Escape"}));

  frame->offers.clear();
  frame->takes = "Escape";
  EXPECT_TRUE(admin_->HandleLink("cmd:back"));
  EXPECT_EQ(frame->offers.back(), "Escape");

  frame->hide();
  frame->offers.clear();
  EXPECT_FALSE(admin_->HandleLink("orv:back"));
  EXPECT_TRUE(frame->offers.empty());
}

TEST_F(OrvAdminLinksTest, ExplorerClipboardAndHomeLinks) {
  const std::string folder = (test::TestHome() / "explore").string();
  ForceDirectoriesW(folder);
  EXPECT_TRUE(admin_->HandleLink("explore_dir:" + folder + "/missing/deeper"));
  ASSERT_FALSE(opener_.calls.empty());
  EXPECT_NE(opener_.calls.back().find("explore"), std::string::npos);
  EXPECT_EQ(opener_.calls.back().find("missing"), std::string::npos);

  EXPECT_TRUE(admin_->HandleLink("orv:clipboard=abc=1"));
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "abc=1");
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "I copied into the clipboard:\r\rabc=1");

  TOrvHome* home = AddHiddenHome();
  selected_tab_ = 2;
  EXPECT_TRUE(admin_->HandleLink("orv:home_account"));
  EXPECT_EQ(commands_, (std::vector<std::string>{"312:0", "305:0"}));
  EXPECT_EQ(home->CurrentCode(), kHomeAccount);
}

TEST_F(OrvAdminLinksTest, SpaceHeldIsTimedFromItsFirstPressAndNotDispatchedOnRelease) {
  ManualClock clock;
  ScopedClock scoped(clock);
  KeyFrame* frame = AddShowingFrame();
  frame->takes = "SpaceReleased";
  int key = 32;
  admin_->OnKeyDown(key);
  EXPECT_EQ(key, 32);  // no frame took the press
  for (int i = 0; i < 5; ++i) {
    clock.Advance(300);
    key = 32;
    admin_->OnKeyDown(key, true);
  }
  key = 32;
  admin_->OnKeyUp(key);
  EXPECT_EQ(frame->space_held, 1500);
  EXPECT_EQ(key, 0);
  for (const std::string& offer : frame->offers) EXPECT_NE(offer, "up32");

  // A release without a remembered press is an ordinary key-up.
  frame->offers.clear();
  key = 32;
  admin_->OnKeyUp(key);
  EXPECT_EQ(frame->offers, std::vector<std::string>{"up32"});
  EXPECT_EQ(key, 32);
}

TEST_F(OrvAdminLinksTest, ShortcutsTable) {
  KeyFrame* frame = AddShowingFrame();
  const auto ctrl = Qt::ControlModifier;
  const auto ctrl_shift = Qt::ControlModifier | Qt::ShiftModifier;

  // The frames see a shortcut first; one that takes it ends the matter.
  frame->takes = "Shortcut87";
  EXPECT_TRUE(Shortcut(Qt::Key_W, ctrl));
  EXPECT_TRUE(commands_.empty());
  frame->takes.clear();

  // Ctrl+W on the home tab leaves it open and the shortcut unhandled.
  selected_tab_ = 0;
  EXPECT_FALSE(Shortcut(Qt::Key_W, ctrl));
  EXPECT_EQ(commands_, std::vector<std::string>{"310:0"});
  selected_tab_ = 2;
  EXPECT_TRUE(Shortcut(Qt::Key_F4, ctrl));

  // Ctrl+Tab with a single tab does nothing; with three it switches.
  commands_.clear();
  SetTabEntries(1);
  EXPECT_FALSE(Shortcut(Qt::Key_Tab, ctrl));
  EXPECT_TRUE(commands_.empty());
  SetTabEntries(3);
  EXPECT_TRUE(Shortcut(Qt::Key_Backtab, ctrl_shift));
  EXPECT_EQ(commands_, std::vector<std::string>{"315:-1"});

  // Home: handled only when another tab was selected.
  commands_.clear();
  selected_tab_ = 0;
  EXPECT_FALSE(Shortcut(Qt::Key_H, ctrl_shift));
  selected_tab_ = 1;
  EXPECT_TRUE(Shortcut(Qt::Key_Home, ctrl_shift));
  EXPECT_EQ(commands_, (std::vector<std::string>{"312:0", "312:0", "305:0"}));

  // Home-page items leave the shortcut unhandled.
  TOrvHome* home = AddHiddenHome();
  std::vector<int> shown;
  for (const int key : {Qt::Key_C, Qt::Key_D, Qt::Key_T}) {
    EXPECT_FALSE(Shortcut(key, ctrl_shift));
    shown.push_back(home->CurrentCode());
  }
  EXPECT_EQ(shown, (std::vector<int>{kHomeCourses, kHomeDrills, kHomeTuner}));

  // Enter goes to the frames as a key-down.
  frame->offers.clear();
  frame->takes = "Enter";
  EXPECT_TRUE(Shortcut(Qt::Key_Return, Qt::NoModifier));
  EXPECT_EQ(frame->offers, (std::vector<std::string>{"Shortcut13", "down13", "Enter"}));
}

TEST_F(OrvAdminLinksTest, KeyPressesReachTheAdministratorOnceBeforeTheFocusedControl) {
  KeyFrame* frame = AddShowingFrame();
  auto* edit = new QLineEdit(frame);
  edit->show();
  window_->activateWindow();
  edit->setFocus();
  QApplication::processEvents();
  if (QApplication::focusWidget() != edit) GTEST_SKIP() << "no focus on this platform";

  frame->takes = "Escape";
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(edit, &escape);
  EXPECT_EQ(frame->offers, (std::vector<std::string>{"Shortcut27", "down27", "Escape"}));

  // A key nobody takes reaches the control; the administrator saw it once.
  frame->offers.clear();
  QKeyEvent letter(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
  QApplication::sendEvent(edit, &letter);
  EXPECT_EQ(edit->text().toStdString(), "x");
  EXPECT_EQ(frame->offers, (std::vector<std::string>{"Shortcut88", "down88"}));
}

TEST_F(OrvAdminLinksTest, ScreenshotIsSavedAsPngAndOpened) {
  ManualClock clock(46000.5);
  ScopedClock scoped(clock);
  window_->show();
  main_form_ = std::make_unique<test::ScopedMainForm>(window_.get());
  selected_tab_ = 0;
  fs::remove_all(GetDocumentsFolder());  // saving makes the folders
  EXPECT_FALSE(Shortcut(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier));
  const std::string path = GetScreenshotsFolder() + "2025-12-09-12-00-00.png";
  EXPECT_TRUE(fs::exists(path)) << path;
  EXPECT_EQ(QImage(QString::fromStdString(path)).size(), window_->size());
  ASSERT_FALSE(opener_.calls.empty());
  EXPECT_NE(opener_.calls.back().find("2025-12-09-12-00-00.png"), std::string::npos);
}

TEST_F(OrvAdminLinksTest, TuningSettersSaveTheUserDocument) {
  admin_->SetConcertPitch(false);
  admin_->SetTuningSemitones(-2);
  admin_->SetTuningCents(15);
  TOrvUserDataLocal reread(admin_->GetUserFolder() + "user.cfg");
  EXPECT_FALSE(GetConcertPitch(reread));
  EXPECT_EQ(GetTuningSemitones(reread), -2);
  EXPECT_EQ(GetTuningCents(reread), 15);
  EXPECT_EQ(admin_->GetTuningCents(), 15);
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

TEST_F(OrvAdminLinksTest, OpenTabLinkWithCtrlOpensWithoutActivating) {
  main_form_ = std::make_unique<test::ScopedMainForm>(window_.get());
  window_->show();
  {
    test::HeldCtrl ctrl(window_->windowHandle());
    EXPECT_TRUE(admin_->HandleLink("orv:open_tab=WEX"));
  }
  EXPECT_NE(std::find(commands_.begin(), commands_.end(), "304:0"), commands_.end());
  ASSERT_NE(admin_->GetTabsNode()->FindNode("WEX", false), nullptr);
  EXPECT_NE(admin_->GetTabsNode()->GetAttr("active"), "WEX");

  commands_.clear();
  ASSERT_EQ(QGuiApplication::keyboardModifiers(), Qt::NoModifier);
  EXPECT_TRUE(admin_->HandleLink("orv:open_tab=PIO"));
  EXPECT_NE(std::find(commands_.begin(), commands_.end(), "304:1"), commands_.end());
  EXPECT_EQ(admin_->GetTabsNode()->GetAttr("active"), "PIO");

  // Nothing showing takes the axe update; a showing module does.
  EXPECT_TRUE(admin_->HandleLink("cmd:UpdateAxe=1"));
}

TEST_F(OrvAdminLinksTest, LanguageAndLoginLinks) {
  main_form_ = std::make_unique<test::ScopedMainForm>(window_.get());
  EXPECT_TRUE(admin_->HandleLink("cmd:language=deu"));
  TOrvDataLocal reread(DataFolder + "config.xml");
  EXPECT_EQ(GetMachineLanguage(reread), "deu");

  ASSERT_TRUE(admin_->Login("u123"));
  EXPECT_TRUE(admin_->HandleLink("cmd:login.other"));
  EXPECT_EQ(admin_->GetActiveUserName(), "u123");
  EXPECT_TRUE(admin_->HandleLink("cmd:login.unreg"));
  EXPECT_EQ(admin_->GetActiveUserName(), "unreg");
  EXPECT_TRUE(fs::exists(UsersFolder + "unreg/user.cfg"));
}

}  // namespace
}  // namespace orv
