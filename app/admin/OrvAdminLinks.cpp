// The application administrator's global links and keyboard handling.
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>
#include <algorithm>

#include "app/MainWindowCodes.h"
#include "app/OrvSettings.h"
#include "app/admin/OrvAdmin.h"
#include "app/home/HomeCourses.h"
#include "app/home/HomeSettings.h"
#include "app/home/OrvHome.h"
#include "drawing/PictureHelpers.h"
#include "foundation/AppStrings.h"
#include "foundation/Clock.h"
#include "foundation/Dates.h"
#include "foundation/DebugLog.h"
#include "foundation/Files.h"
#include "foundation/ProcessState.h"
#include "foundation/Throttle.h"
#include "foundation/ui/Shell.h"
#include "online/pages/HomeAccount.h"
#include "platform/CommandEvent.h"
#include "platform/Dialogs.h"
#include "platform/KeyCodes.h"
#include "shell/DataFolders.h"
#include "shell/FocusInSight.h"
#include "shell/Frame.h"
#include "shell/MainFormRef.h"
#include "shell/Modules.h"
#include "shell/Tabs.h"
#include "shell/WindowCover.h"

namespace orv {

namespace {

constexpr int kKeyBack = 8;
constexpr int kKeyTab = 9;
constexpr int kKeyEnter = 13;
constexpr int kKeyEscape = 27;
constexpr int kKeySpace = 32;
constexpr int kKeyPageUp = 33;
constexpr int kKeyPageDown = 34;
constexpr int kKeyHome = 36;
constexpr int kKeyUp = 38;
constexpr int kKeyDown = 40;
constexpr int kKeyF4 = 115;

constexpr int64_t kLogSendGuardMs = 5000;

// The text after the first "=" (or ":"), at most max_chars bytes.
std::string ValueAfter(const std::string& link, char separator, size_t max_chars) {
  const size_t at = link.find(separator);
  return at == std::string::npos ? std::string() : link.substr(at + 1, max_chars);
}

// The word alone, or after a scheme's ":" as pages write it ("about:logs2file").
// An address that only contains the word somewhere is not the command.
bool IsLogCommand(const std::string& link, std::string_view word) {
  if (link == word) return true;
  if (link.size() <= word.size() + 1) return false;
  const size_t colon = link.size() - word.size() - 1;
  if (link.compare(colon + 1, std::string::npos, word) != 0 || link[colon] != ':') return false;
  const std::string scheme = link.substr(0, colon);
  return !scheme.empty() && scheme.find_first_of(":/?#") == std::string::npos;
}

QWidget* MainWindow() {
  return ApplicationMainForm();
}

// The pages in sight: a page that another covers hears no keys.
std::vector<TOrvFrame*> ShowingFrames() {
  std::vector<TOrvFrame*> showing;
  for (TOrvFrame* frame : FrameList.Frames()) {
    if (frame != nullptr && frame->IsShowing() && !TWindowCover::IsCovered(frame))
      showing.push_back(frame);
  }
  return showing;
}

// The key hook that runs before the focused control: the shortcut event,
// then the key-down handler, stopping once the key is consumed. It acts once
// per key press, at the widget the press is meant for.
class TAdminKeyFilter : public QObject {
 public:
  explicit TAdminKeyFilter(TOrvAdmin* admin) : QObject(admin), admin_(admin) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress || !IsKeyTarget(watched)) return false;
    if (AppStartingFlag || IsAppClosing()) return false;
    auto* key_event = static_cast<QKeyEvent*>(event);
    if (PressButtonOnEnter(watched, *key_event)) return true;
    int key = VirtualKeyFromQt(key_event->key());
    if (TakesKeyItself(watched, *key_event, admin_->PageClaimsKey(key))) return false;
    bool handled = false;
    admin_->OnKeyShortcut(key_event, handled);
    if (handled) return true;
    if (key == 0) return false;
    admin_->OnKeyDown(key, key_event->isAutoRepeat());
    return key == 0;
  }

 private:
  // Enter presses a focused button as Space does. Qt's buttons take Enter
  // only as a dialog's default button, which presses itself.
  static bool PressButtonOnEnter(QObject* watched, const QKeyEvent& key) {
    if (key.key() != Qt::Key_Return && key.key() != Qt::Key_Enter) return false;
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier)) return false;
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (button == nullptr || !button->isEnabled() || !button->isVisible()) return false;
    if (auto* push = qobject_cast<QPushButton*>(button)) {
      if (push->autoDefault() || push->isDefault()) return false;
    } else if (qobject_cast<QToolButton*>(button) == nullptr) {
      return false;  // check boxes and radio buttons keep Space alone
    }
    if (!key.isAutoRepeat()) button->click();
    return true;
  }

  // A key the focused control claims for itself (it accepts the key's
  // shortcut override) goes there, not to the page's own keys: an arrow,
  // Page Up or Down, Home, End or Escape always (a knob or a bar turns, a
  // list or a grid moves, a text box moves its cursor, a bar closes), even
  // where the page answers by them; Space or Enter (a drawn button the
  // keyboard marks, a text box typing a space) unless the page claims them.
  static bool TakesKeyItself(QObject* watched, const QKeyEvent& key, bool page_claims) {
    const int code = key.key();
    const bool own = code == Qt::Key_Up || code == Qt::Key_Down || code == Qt::Key_Left ||
                     code == Qt::Key_Right || code == Qt::Key_PageUp || code == Qt::Key_PageDown ||
                     code == Qt::Key_Home || code == Qt::Key_End || code == Qt::Key_Escape;
    const bool press = code == Qt::Key_Space || code == Qt::Key_Return || code == Qt::Key_Enter;
    if (!own && (!press || page_claims)) return false;
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
    QKeyEvent ask(QEvent::ShortcutOverride, code, key.modifiers(), key.text(), key.isAutoRepeat(),
                  ushort(key.count()));
    ask.ignore();
    QCoreApplication::sendEvent(watched, &ask);
    return ask.isAccepted();
  }

  // The focused control's press, or the window's without one; a dialog's
  // keys (a notice, a question, a settings form) are its own, not the
  // pages': Escape closes it.
  static bool IsKeyTarget(QObject* watched) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || qobject_cast<QDialog*>(widget->window()) != nullptr) return false;
    QWidget* focus = QApplication::focusWidget();
    return focus != nullptr ? widget == focus : widget->isWindow();
  }

  TOrvAdmin* admin_;
};

}  // namespace

void TOrvAdmin::InstallKeyHandlers() {
  if (qApp == nullptr) return;
  qApp->installEventFilter(new TAdminKeyFilter(this));
  // The control the keyboard goes to scrolls into sight on every page.
  qApp->installEventFilter(new TFocusInSight(this));
}

bool TOrvAdmin::HandleLogLink(const std::string& link) {
  if (IsLogCommand(link, "logs2file")) {
    SaveLogs();
    return true;
  }
  if (!IsLogCommand(link, "logs2server")) return false;
  if (IsAdminBusy() || IsThrottled(link, kLogSendGuardMs)) return true;
  ChangeAdminBusy(+1);
  const auto show = [this](const std::string& html) { ShowSettingsMessage(html); };
  show("<b><font color=green>" + Translate("Sending, wait a moment...") + "</font></b>");
  WaitProcessing(500);
  show(SendLogs(std::string()));
  WaitProcessing(500);
  ChangeAdminBusy(-1);
  return true;
}

void TOrvAdmin::ShowHomeItem(int code) {
  if (auto* home = dynamic_cast<TOrvHome*>(HomeModule)) home->ShowItemByCode(code);
}

void TOrvAdmin::ShowLoginForm() {
  GoHome();
  ShowHomeItem(kHomeAccount);
  auto* home = dynamic_cast<TOrvHome*>(HomeModule);
  auto* page = home != nullptr ? dynamic_cast<TOrvHomeAccount*>(home->Page(kHomeAccount)) : nullptr;
  if (page != nullptr) page->SetAccountStatus("login@" + user_);
}

void TOrvAdmin::ShowSettingsMessage(const std::string& html) {
  if (SettingsPage == nullptr) return;
  SettingsPage->StatusText = html;
  SettingsPage->LoadHVKeepScroll(true);
}

bool TOrvAdmin::HandleLink(const std::string& link) {
  // Linux has no control panel: its applets are not started from pages.
  if (link.find(".cpl") != std::string::npos) return false;
  if (HandleLogLink(link)) return true;
  if (link == "cmd:install_new_version") {
    InstallNewVersion();
    return true;
  }
  if (link == "orv:home_account") {
    GoHome();
    ShowHomeItem(kHomeAccount);
    return true;
  }
  if (link.starts_with("orv:open_tab=")) {
    const Qt::KeyboardModifiers mods = QGuiApplication::keyboardModifiers();
    const bool activate = !(mods & (Qt::ControlModifier | Qt::ShiftModifier));
    OpenTabByName(ValueAfter(link, '=', 100), activate);
    return true;
  }
  if (link == "orv:back" || link == "cmd:back") {
    return DispatchKey(kKeyBack, false) || DispatchKey(kKeyEscape, false);
  }
  if (link.starts_with("explore_dir:")) {
    ShowInExplorer(ValueAfter(link, ':', 1000), std::string(), true);
    return true;
  }
  if (link.starts_with("explore_file:")) {
    ShowInExplorer(std::string(), ValueAfter(link, ':', 1000));
    return true;
  }
  if (link.starts_with("http://") || link.starts_with("https://")) {
    OpenUrlThrottled(link);
    return true;
  }
  if (link.starts_with("orv:clipboard=")) {
    const std::string text = ValueAfter(link, '=', std::string::npos);
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
      clipboard->setText(QString::fromStdString(text));
    }
    ShowMessage(Translate("I copied into the clipboard:") + "\r\r" + text);
    return true;
  }
  if (link == "orv:get_account") {
    ShowMessage(Translate("Open home page, go to account"));
    return true;
  }
  return HandleUserLink(link);
}

bool TOrvAdmin::HandleUserLink(const std::string& link) {
  if (link == "cmd:translator") {
    OpenTranslator();
    return true;
  }
  if (link.starts_with("cmd:language=")) {
    ChooseLanguage(ValueAfter(link, '=', 100));
    return true;
  }
  // The language links of pages shown in frames (the home pages).
  if (link.starts_with("languages:")) return HandleLanguageLink(link) != 0;
  if (link.starts_with("cmd:UpdateAxe")) {
    const TTabInfo* tab_info = GetActiveTabInfo();
    if (tab_info != nullptr && tab_info->Module) tab_info->Module->UpdateAxe(link);
    return true;
  }
  if (link.starts_with("cmd:sync")) {
    DoSync();
    return true;
  }
  if (link.starts_with("cmd:login.")) {
    if (link.find(".unreg") != std::string::npos) {
      Login(nullptr);
      LoadUserTabs();
      SaveAll();
    }
    return true;
  }
  return false;
}

void TOrvAdmin::OpenTranslator() {
  OpenTabByName("Translator", true);
}

void TOrvAdmin::OnKeyDown(int& key, bool auto_repeat) {
  // A held Space repeats its key-down; the hold is timed from the first one.
  if (key == kKeySpace && (!auto_repeat || space_down_tick_ < 0)) {
    space_down_tick_ = GetTickCount64();
  }
  if (DispatchKey(key, false)) key = 0;
}

void TOrvAdmin::OnKeyUp(int& key) {
  bool handled = false;
  if (key == kKeySpace && space_down_tick_ >= 0) {
    const int64_t held = GetTickCount64() - space_down_tick_;
    space_down_tick_ = -1;
    handled = SpaceReleasedAll(static_cast<int>(std::min<int64_t>(held, INT32_MAX)));
  } else {
    handled = DispatchKey(key, true);
  }
  if (handled) key = 0;
}

bool TOrvAdmin::DispatchKey(int key, bool is_key_up) {
  for (TOrvFrame* frame : ShowingFrames()) {
    if (frame->KeyEvent(key, is_key_up)) return true;
    if (is_key_up) continue;
    bool taken = false;
    switch (key) {
      case kKeyBack:
        taken = frame->KeyBack();
        break;
      case kKeyEnter:
        taken = frame->KeyEnter();
        break;
      case kKeyEscape:
        taken = frame->KeyEscape();
        break;
      case kKeySpace:
        taken = frame->KeySpace();
        break;
      case kKeyPageUp:
        taken = frame->KeyPageUp();
        break;
      case kKeyPageDown:
        taken = frame->KeyPageDown();
        break;
      case kKeyUp:
        taken = frame->KeyArrowUp();
        break;
      case kKeyDown:
        taken = frame->KeyArrowDown();
        break;
      default:
        break;
    }
    if (taken) return true;
  }
  return false;
}

bool TOrvAdmin::PageClaimsKey(int key) {
  if (key == 0) return false;
  const std::vector<TOrvFrame*> showing = ShowingFrames();
  return std::any_of(showing.begin(), showing.end(),
                     [key](TOrvFrame* frame) { return frame->ClaimsKey(key); });
}

bool TOrvAdmin::SpaceReleasedAll(int held_ms) {
  for (TOrvFrame* frame : ShowingFrames()) {
    if (frame->SpaceReleased(held_ms)) return true;
  }
  return false;
}

bool TOrvAdmin::OfferShortCut(QKeyEvent* event) {
  for (TOrvFrame* frame : ShowingFrames()) {
    if (frame->ShortCutKey(event)) return true;
  }
  return false;
}

void TOrvAdmin::OnKeyShortcut(QKeyEvent* event, bool& handled) {
  if (OfferShortCut(event)) {
    handled = true;
    return;
  }
  const int key = VirtualKeyFromQt(event->key());
  const Qt::KeyboardModifiers mods = event->modifiers();
  const bool ctrl = mods.testFlag(Qt::ControlModifier);
  const bool ctrl_shift = ctrl && mods.testFlag(Qt::ShiftModifier);
  switch (key) {
    case kKeyBack:
    case kKeyEnter:
    case kKeyEscape:
    case kKeySpace:
      handled = DispatchKey(key, false);
      return;
    case 'S':
      if (ctrl_shift) SaveScreenshot();
      return;
    default:
      break;
  }
  // The tabs and the pages beneath a page that covers the window are out of
  // reach.
  if (TWindowCover::Covers(MainWindow())) return;
  switch (key) {
    case kKeyTab:
      if (ctrl) handled = SwitchTab(mods.testFlag(Qt::ShiftModifier));
      return;
    case kKeyHome:
    case 'H':
      if (ctrl_shift) handled = GoHome();
      return;
    case 'C':
    case 'D':
    case 'T':
      if (ctrl_shift) {
        GoHome();
        ShowHomeItem(key == 'C' ? kHomeCourses : key == 'D' ? kHomeDrills : kHomeTuner);
        if (key == 'C' && CoursesPage != nullptr) CoursesPage->TakeKeyboard();
      }
      return;
    case 'W':
    case kKeyF4:
      if (ctrl) handled = SendCommand(kCmdCloseActiveTab) > 0;
      return;
    default:
      return;
  }
}

bool TOrvAdmin::GoHome() {
  if (SendCommand(kCmdSelectedTab) <= 0) return false;
  SendCommand(kCmdSelectTab, nullptr, 0);
  return true;
}

bool TOrvAdmin::SwitchTab(bool back) {
  if (GetTabCount() < 2) return false;
  SendCommand(kCmdSwitchTab, nullptr, back ? -1 : 1);
  return true;
}

std::string TOrvAdmin::SaveScreenshot() {
  QWidget* window = MainWindow();
  if (window == nullptr) return {};
  const QImage picture = window->grab().toImage();
  const std::string folder = GetScreenshotsFolder();
  const std::string path = folder + FormatYMDHNS("-", Now()) + ".png";
  if (!ForceDirectoriesW(folder) || !SaveAsPng(picture, path)) {
    LogText("The screenshot could not be saved: " + path);
    return {};
  }
  ShellOpen(path);
  return path;
}

}  // namespace orv
