#include "app/MainForm.h"
#include "app/MainWindowCodes.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QWindow>
#include <QWindowStateChangeEvent>
#include <algorithm>
#include <cmath>

#include "app/DamageNotices.h"
#include "app/OrvSettings.h"
#include "app/ProgramDialogWords.h"
#include "app/SaveFailureNotices.h"
#include "app/Translator.h"
#include "app/UnwrittenSaves.h"
#include "app/admin/OrvAdmin.h"
#include "app/home/OrvHome.h"
#include "drawing/Colors.h"
#include "drawing/DotMaps.h"
#include "drawing/ImageLists.h"
#include "drawing/MasterVolume.h"
#include "foundation/AppStrings.h"
#include "foundation/Dates.h"
#include "foundation/DebugLog.h"
#include "foundation/FileQueries.h"
#include "foundation/ProcessState.h"
#include "foundation/StaleTemporaries.h"
#include "foundation/StringData.h"
#include "foundation/ui/Distro.h"
#include "foundation/ui/FormPlacement.h"
#include "foundation/xml/LocalConfig.h"
#include "foundation/xml/XmlFile.h"
#include "instruments/MusicStrings.h"
#include "instruments/Woods.h"
#include "online/pages/SyncProgress.h"
#include "platform/CommandEvent.h"
#include "platform/Dialogs.h"
#include "platform/KeyCodes.h"
#include "platform/MidiInPorts.h"
#include "platform/WidgetAlign.h"
#include "platform/html/HtmlView.h"
#include "shell/DataFolders.h"
#include "shell/FontSizes.h"
#include "shell/HtmlViewList.h"
#include "shell/MainFormRef.h"
#include "shell/Modules.h"
#include "shell/OrvHV.h"
#include "shell/ScriptEngine.h"
#include "shell/Splash.h"
#include "shell/Tabs.h"
#include "sound/clips/NoteClips.h"

namespace orv {

QPointer<TMasterVolume> MasterVolumeButton;

namespace {

const std::string kAppTitle = "Orvelle 3";

constexpr int64_t kCourseAdminNotifyParam = 1560;

// The smallest window at which every control of both courses can be reached;
// a smaller screen makes it smaller still.
QSize MinimumWindowSize(const QScreen* screen) {
  constexpr int kMinWidth = 1024;
  constexpr int kMinHeight = 600;
  if (screen == nullptr) return {kMinWidth, kMinHeight};
  const QRect room = screen->availableGeometry();
  return {std::min(kMinWidth, room.width()), std::min(kMinHeight, room.height())};
}

// Countdown of the start-up timer: ten 100 ms ticks from 100.
constexpr int64_t kCountdownStart = 100;
constexpr int64_t kCountdownEnd = 110;
// How often a close that waits for online work looks again.
constexpr int kCloseRetryMs = 20;
// How long after leaving the maximized state the window manager may still
// be framing the restored window.
constexpr int kRestoreSettleMs = 2000;

}  // namespace

Tfm_orv::Tfm_orv(QWidget* parent) : QWidget(parent), Timer1(new TTimer(this)) {
  Timer1->SetInterval(100);
  FormCreate();
}

// The program's tear-down, in this one place and in this order:
// 1. the tab pages (modules), each through its DoneFrame, with everything they
//    hold: course administrators, players, editors, media pages. They borrow
//    the services below, which still exist while they close;
// 2. the administrator with the services it owns: synthesiser, resource
//    store, account client, user documents;
// 3. the tab strip with the master volume on its control;
// 4. the note clips, whose channels go while the audio output still exists.
// Borrowers hold those services as QPointer or registry handles, so a
// borrower that outlives its service finds nil instead of freed memory.
Tfm_orv::~Tfm_orv() {
  Timer1->SetEnabled(false);
  Timer1->OnTimer = nullptr;
  ReleaseModulesOf(this);
  delete OrvAdmin;
  delete OrvTabs;
  FreeNoteClips();
  FreeSplash();
  RegisterModuleClass("Home", {});
  RegisterModuleClass("Translator", {});
  delete ScriptEngine;
  SetLocalConfigHook({});
  LocalConfig = nullptr;
  local_config_.reset();
  if (ApplicationMainForm() == this) SetApplicationMainForm(nullptr);
  InstallDialogWords(std::move(previous_dialog_words_));
}

void Tfm_orv::FormCreate() {
  setWindowTitle(QString::fromStdString(kAppTitle));
  // Messages carry the window's name, not the program file's.
  SetDefaultDialogTitle(kAppTitle);
  // Their buttons carry the program's words, which questions name.
  previous_dialog_words_ = InstallDialogWords(std::make_unique<TProgramDialogWords>());
  setAutoFillBackground(true);
  setWindowState(Qt::WindowMaximized);
  setMinimumSize(MinimumWindowSize(screen()));
  SetApplicationMainForm(this);

  StartDebugMonitor(this, LogsFolder + "debug_logs.txt", LogsFolder + "debug_watches.txt");
  LogText("ORV " + GetFileVersion("") + " started on " + FormatYMD("-"));
  // Saves cut short by a crash or a kill leave their temporary files behind.
  RemoveStaleTemporaries(DataFolder, 8);
  // MIDI and ALSA failures go to the log, each once, not to stderr.
  SetMidiFailureHandler([](const std::string& failure) {
    LogError((failure.starts_with("RtMidi") ? "MIDI input: " : "Sound device: ") + failure);
  });
  // The random generator (QRandomGenerator::global) seeds itself.
  CreateHtmlViewList();
  // The "Home" tab shows the home module.
  RegisterModuleClass(
      "Home", [](TTabInfo* tab_info) { return TOrvModule::CreateForTab<TOrvHome>(tab_info); });
  RegisterTranslatorModule();
  new TScriptEngine(this);
  // Tells the learner about damaged documents from now on, and what the last
  // run could not tell before it closed.
  (new TDamageNotices(this, DataFolder + "untold_damages.xml"))
      ->setObjectName(QStringLiteral("damage_notices"));
  // ... and about documents that could not be written.
  (new TSaveFailureNotices(this))->setObjectName(QStringLiteral("save_failure_notices"));
  local_config_ = std::make_unique<TOrvDataLocal>(DataFolder + "config.xml");
  LocalConfig = local_config_.get();
  SetLocalConfigHook([this]() -> TXMLNode* { return local_config_.get(); });
  // Page texts and string tables show dot-map pictures.
  InstallDotMaps();
  // The page look takes the scheme of "options > theme", chosen here as the
  // administrator's ColorSchemeChanged(false) chooses it later: the
  // administrator does not exist yet.
  SetColorScheme(local_config_->GetPathText("options > theme"));
  UpdateHtmlColorTexts();
  local_config_->LoadMainFormPlacement(this);
  CreateDistro(this, DataFolder);
  UpdateTitle();
  CreateHomeView();
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, ToQColor(SchemeBackground));
  setPalette(palette);
  HomeView->setObjectName(QStringLiteral("hv_home_noresize"));
}

void Tfm_orv::FormShow() {
  Timer1->Tag = kCountdownStart;
  Timer1->SetInterval(100);
  Timer1->SetEnabled(true);
  Timer1->OnTimer = [this] { TimerInitORV(); };
  ShowSplash(this);
}

void Tfm_orv::TimerInitORV() {
  Timer1->OnTimer = nullptr;
  if (Timer1->Tag >= kCountdownStart && Timer1->Tag < 200) {
    ++Timer1->Tag;
    if (Timer1->Tag == kCountdownEnd) {
      Timer1->SetInterval(1000);
      Timer1->Tag = 0;
      const bool ran_before = startup_done_;
      DeferredStartup();
      if (ran_before) {
        // A countdown re-armed after the start-up ("runanyway") ends the
        // way the start-up itself ends: no splash, the one-second tick on.
        FreeSplash();
        WMUser(kMsgOneSecondTick, 1);
      }
      return;
    }
  }
  Timer1->OnTimer = [this] { TimerInitORV(); };
}

void Tfm_orv::DeferredStartup() {
  if (startup_done_) return;
  starting_up_ = true;
  SplashMessage("Sound engine");
  // The built-in translations wait for the catalogue that the administrator
  // makes.
  RegisterUIWords();
  RegisterCatalogStrings();
  RegisterMusicStrings();
  new TOrvAdmin(this, local_config_.get());
  startup_done_ = true;
  SplashMessage("Tabs");
  OrvAdmin->ChangeAdminBusy(+1);
  QCoreApplication::processEvents();
  OrvAdmin->OnCommand = [this](int code, void* obj, int64_t value) {
    return AdminCommand(code, obj, value);
  };
  new TOrvTabs(this);
  CreateMasterVolume(OrvTabs->TabControl());
  QCoreApplication::processEvents();
  SplashMessage("User Interface");
  OrvAdmin->DeferredStart();
  FreeSplash();
  if (Distro != nullptr) Distro->Unload();
  OrvTabs->SetTop(0);
  OrvTabs->SetVisible(true);
  // The tab strip covers the form's own page view from now on: Tab must not
  // stop at a view nobody sees.
  if (HomeView != nullptr) HomeView->setFocusPolicy(Qt::NoFocus);
  QCoreApplication::processEvents();
  OrvAdmin->CleanUpDownloads();
  UpdateNewVersionBanner();
  OrvAdmin->ChangeAdminBusy(-1);
  IsAppStarting(true);
  // Framed by now: a restored window whose frame reaches off the screens
  // comes back onto one.
  KeepWindowOnScreen(this);
  LogText("Start-up done");
  UpdateTitle();
  if (auto* notices = findChild<QObject*>(QStringLiteral("damage_notices"))) {
    static_cast<TDamageNotices*>(notices)->StartShowing();
  }
  if (auto* notices = findChild<QObject*>(QStringLiteral("save_failure_notices"))) {
    static_cast<TSaveFailureNotices*>(notices)->StartShowing();
  }
  PostCommand(this, kMsgOneSecondTick, 1);
  PostCommand(this, kMsgImportPlugins, 1);
  starting_up_ = false;
  if (close_after_startup_) {
    LogText("The close asked during the start-up follows now");
    close();
  }
}

void Tfm_orv::OneSecondTick() {
  Timer1->OnTimer = nullptr;
  if (MasterVolumeButton) MasterVolumeButton->CheckAutoHide();
  Timer1->OnTimer = [this] { OneSecondTick(); };
}

void Tfm_orv::CreateHomeView() {
  if (HomeView != nullptr) return;
  // The page view registers itself in HtmlViewList and finds the
  // distributor's logo among the page images.
  HomeView = CreateHtmlView(
      this, this, [this](const std::string& src, bool& handled) { HomeHotSpotClick(src, handled); },
      [this](const std::string& src) { HomeHotSpotCovered(src); });
  HomeView->setGeometry(0, 0, width(), height());
}

void Tfm_orv::CreateMasterVolume(QWidget* owner) {
  MasterVolumeButton = new TMasterVolume(owner);
  MasterVolumeButton->SetImages(FindImageList("png_128"));
  MasterVolumeButton->SetImageIndex(1, 12);
}

void Tfm_orv::HomeHotSpotClick(const std::string& src, bool& handled) {
  handled = true;
  if (src == "cmd:dismiss_new_version") {
    if (NewVersionBanner != nullptr) NewVersionBanner->setVisible(false);
  } else if (src == "runanyway") {
    PostCommand(this, kMsgRunAnyway, 0);
  } else if (src == "closeme") {
    close();
  } else if (startup_done_ && OrvAdmin != nullptr) {
    OrvAdmin->HandleLink(src);
  }
}

void Tfm_orv::HomeHotSpotCovered(const std::string& src) {
  if (OrvAdmin != nullptr) OrvAdmin->SetCoveredLink(src);
}

QByteArray Tfm_orv::HvImageRequest(const std::string& src) {
  if (src != "distro_logo" || Distro == nullptr) return {};
  const TMemoryStream* logo = Distro->GetLogoStream();
  return logo != nullptr ? QByteArray::fromStdString(logo->Bytes()) : QByteArray();
}

bool Tfm_orv::GetNewVersionInfo(std::string& version) {
  // Only a checked download is offered: "Install ... now" always has a file.
  version.clear();
  if (OrvAdmin == nullptr) return false;
  const TNewVersionInfo info = OrvAdmin->GetNewVersionInfo();
  if (!info.downloaded) return false;
  version = info.version;
  return true;
}

void Tfm_orv::UpdateNewVersionBanner() {
  std::string version;
  if (!GetNewVersionInfo(version)) {
    delete NewVersionBanner;
    NewVersionBanner = nullptr;
    return;
  }
  if (NewVersionBanner != nullptr) return;
  NewVersionBanner = CreateHtmlView(this, this, HomeView->OnHotSpotClick, nullptr);
  SetAlign(NewVersionBanner, TAlign::alTop);
  NewVersionBanner->setFixedHeight(28);
  NewVersionBanner->SetDefFontSize(12);
  NewVersionBanner->LoadMe("<center>" + Translate("A new version is available") +
                           " &middot; <b><a href=\"cmd:install_new_version\">" +
                           TranslateFmt("Install {1} now", {"ORV " + version}) +
                           "</a></b> &middot;  [<a href=\"cmd:dismiss_new_version\">" +
                           Translate("Dismiss") + "</a>]</center>");
  NewVersionBanner->setVisible(true);
  if (OrvTabs != nullptr) OrvTabs->SetTop(NewVersionBanner->y() + NewVersionBanner->height());
}

void Tfm_orv::UpdateTitle() {
  std::string title = kAppTitle;
  // The start-up unloads the branding; the caption it had stays in use.
  if (Distro != nullptr && !Distro->Title.empty()) distro_caption_ = Distro->Title;
  const std::string& caption = distro_caption_;
  if (!caption.empty() &&
      (AppStartingFlag || (local_config_ != nullptr && GetDistroCaption(*local_config_)))) {
    title += " - " + caption;
  }
  const QString text = QString::fromStdString(title);
  if (windowTitle() != text) setWindowTitle(text);
}

void Tfm_orv::ApplyFontSizes() {
  ++relayouts_;
  ::orv::ApplyFontSizes(this);
}

void Tfm_orv::NotifyCourseAdmins() {
  ++course_admin_notifies_;
  if (OrvAdmin != nullptr) OrvAdmin->NotifyCourseAdmins();
}

void Tfm_orv::WMUser(int64_t code, int64_t param) {
  switch (code) {
    case kMsgImportPlugins:
      ImportPlugins();
      break;
    case kMsgLanguageChanged:
      if (OrvAdmin != nullptr) OrvAdmin->LanguageChanged();
      break;
    case kMsgClose:
      close();
      break;
    case kMsgApplyFontSizes:
      if (param > 0) {
        PostCommand(this, kMsgApplyFontSizes, param - 1);
      } else {
        ApplyFontSizes();
      }
      break;
    case kMsgSyncEnded:
      if (OrvAdmin != nullptr) {
        OrvAdmin->EndSync();
        if (param == kSyncEndedLogIn) OrvAdmin->ShowLoginForm();
      }
      UpdateNewVersionBanner();
      break;
    case kMsgUpdateBanner:
      UpdateNewVersionBanner();
      break;
    case kMsgRunAnyway:
      FormShow();
      break;
    case kMsgNotifyCourseAdmins:
    case kMsgRelayAdminNotify:
      if (param == kCourseAdminNotifyParam) NotifyCourseAdmins();
      break;
    case kMsgOneSecondTick:
      if (param == 0) {
        Timer1->SetEnabled(false);
        Timer1->OnTimer = nullptr;
      } else {
        Timer1->SetEnabled(true);
        Timer1->OnTimer = [this] { OneSecondTick(); };
      }
      break;
    default:
      break;
  }
}

int64_t Tfm_orv::AdminCommand(int code, void* obj, int64_t value) {
  // Tab commands before the strip exists have nothing to act on.
  TOrvTabs* tabs = OrvTabs;
  switch (code) {
    case kCmdShowTab:
      // A live entry only: the pointer is looked up before it is used.
      if (tabs != nullptr && IsValidTabInfo(obj))
        tabs->ShowTab(static_cast<TTabInfo*>(obj), value > 0);
      return 1;
    case kCmdSelectTab:
      if (tabs != nullptr) tabs->SelectTabAt(static_cast<int>(value));
      return 1;
    case kCmdCloseTabAt:
      if (tabs != nullptr) tabs->CloseTabAt(static_cast<int>(value), false, false);
      return 1;
    case kCmdCloseActiveTab:
      return tabs != nullptr ? tabs->CloseActiveTab() : -1;
    case kCmdSelectedTab:
      return tabs != nullptr ? tabs->GetTabIndex() : -1;
    case kCmdSwitchTab:
      if (tabs != nullptr && Tag >= 0) tabs->SwitchTab(value > 0, true);
      return 1;
    case kCmdApplyFontSizes:
      ApplyFontSizes();
      return 1;
    case kCmdUpdateTitle:
      UpdateTitle();
      return 1;
    default:
      return 1;
  }
}

void Tfm_orv::FormCloseQuery() {
  IsAppClosing(true);
  if (OrvAdmin != nullptr) OrvAdmin->DetachAppDeactivated();
  FreeHtmlViewList();
  // The cached wood pictures go before the leak report lists live pictures.
  FreeWoods();
}

void Tfm_orv::SaveForClose() {
  if (!startup_done_) return;
  if (local_config_ != nullptr) local_config_->SaveMainFormPlacement(this);
  if (OrvAdmin != nullptr) OrvAdmin->SaveForClose();
}

bool Tfm_orv::event(QEvent* event) {
  if (event->type() == CommandEvent::EventType()) {
    const auto* command = static_cast<CommandEvent*>(event);
    WMUser(command->Code(), command->Param());
    return true;
  }
  return QWidget::event(event);
}

void Tfm_orv::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (event->spontaneous()) return;
  if (!shown_once_) {
    shown_once_ = true;
    LogText("Main window shown");
  }
  FormShow();
}

void Tfm_orv::closeEvent(QCloseEvent* event) {
  // Half made, the program would close on what the start-up makes next: the
  // close follows as soon as the start-up ends.
  if (starting_up_) {
    close_after_startup_ = true;
    event->ignore();
    return;
  }
  // An account call, a sync or a log upload waits in a loop of its own on
  // the stack: it is cancelled, and the window closes once it has returned.
  if (OrvAdmin != nullptr && OrvAdmin->IsOnlineWorkRunning()) {
    OrvAdmin->CancelOnlineWork();
    event->ignore();
    if (!close_pending_) {
      close_pending_ = true;
      LogText("Closing waits for the online work to end");
      QTimer::singleShot(kCloseRetryMs, this, [this] { CloseWhenOnlineWorkEnded(); });
    }
    return;
  }
  {
    // The close's own saves come first, so that what cannot be written of
    // them is named with the rest; nothing is torn down before the answer.
    const TCloseSaving saving;
    SaveForClose();
    // A file cut or put back from outside since the program last wrote it
    // gets back what the program knows of it, while what it wrote is known.
    RepairFilesChangedSinceWritten();
    // Nothing unwritten is dropped without the learner's word.
    if (!MayCloseWithUnwrittenSaves()) {
      // The question named what fails; the next failed try tells nothing new.
      if (auto* notices = findChild<QObject*>(QStringLiteral("save_failure_notices")))
        static_cast<TSaveFailureNotices*>(notices)->CountAsTold();
      event->ignore();
      return;
    }
  }
  FormCloseQuery();
  event->accept();
}

void Tfm_orv::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange) return;
  const auto* change = static_cast<QWindowStateChangeEvent*>(event);
  // The bounds a window returns to from maximized may have been chosen
  // before the window manager framed it, or stored on a screen larger than
  // this one: its whole frame comes onto a screen, made smaller where it is
  // larger. The window manager's new bounds may come before or after the new
  // state. A window never shown maximized has no restore to wait for.
  if ((change->oldState() & Qt::WindowMaximized) != 0 && !isMaximized() &&
      maximized_size_.isValid()) {
    keep_on_screen_until_ = QDeadlineTimer(kRestoreSettleMs);
    KeepOnScreenWhileRestoring();
    // Restored bounds of the maximized size bring no later move or resize.
    QTimer::singleShot(kRestoreSettleMs, this, [this] { FitWindowOnScreen(this); });
  }
}

void Tfm_orv::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  FitMinimumUnderTitleBar();
  KeepOnScreenWhileRestoring();
}

void Tfm_orv::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (isMaximized()) maximized_size_ = size();
  FitMinimumUnderTitleBar();
  KeepOnScreenWhileRestoring();
}

// On a screen hardly taller than the smallest window, the window manager's
// frame (known once it framed the window, which it tells by a move or a
// resize) would push the window's bottom off the screen: the minimum height
// leaves room for the frame.
void Tfm_orv::FitMinimumUnderTitleBar() {
  if (windowHandle() == nullptr || screen() == nullptr) return;
  const QMargins frame = windowHandle()->frameMargins();
  const int room = screen()->availableGeometry().height() - frame.top() - frame.bottom();
  if (room > 0 && minimumHeight() > room) setMinimumHeight(room);
}

// The window manager may frame the restored window in more than one step (a
// title bar of another height comes later): each move or resize while the
// restore settles brings the frame back, where it left the screen. It may
// also move the window before it resizes it: bounds still of the maximized
// size are left to it, for a request made from them would ask for that size
// back once its restore is done.
void Tfm_orv::KeepOnScreenWhileRestoring() {
  if (keep_on_screen_until_.hasExpired() || isMaximized()) return;
  QTimer::singleShot(0, this, [this] {
    if (size() != maximized_size_) FitWindowOnScreen(this);
  });
}

void Tfm_orv::CloseWhenOnlineWorkEnded() {
  if (OrvAdmin != nullptr && OrvAdmin->IsOnlineWorkRunning()) {
    OrvAdmin->CancelOnlineWork();
    QTimer::singleShot(kCloseRetryMs, this, [this] { CloseWhenOnlineWorkEnded(); });
    return;
  }
  close_pending_ = false;
  close();
}

void Tfm_orv::keyReleaseEvent(QKeyEvent* event) {
  if (startup_done_ && OrvAdmin != nullptr && !AppStartingFlag && !IsAppClosing() &&
      !event->isAutoRepeat()) {
    int key = VirtualKeyFromQt(event->key());
    if (key != 0) OrvAdmin->OnKeyUp(key);
    if (key == 0) {
      event->accept();
      return;
    }
  }
  QWidget::keyReleaseEvent(event);
}

}  // namespace orv
