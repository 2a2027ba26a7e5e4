/*
 * Opens sound and video files as clips, plays the chosen one in a clip editor and shows the media
 * list, a video or a help page below it. Files come in by drop, list row or link: sound is decoded
 * on a worker thread that ends in FinishLoad, video is opened on the page's own thread, and both
 * end in ShowOpenedClip. The editor's change callback then runs ClipChanged, which hooks the clip
 * and loads its plan into the speed-curve frame. HandleEvent answers known codes and otherwise
 * brings layout, timer and drop state in line with the editor. Clips can hold a pointer to the
 * page's player, so it must be detached from them before it is deleted.
 */
#include "speedcourse/pages/AudioSpeedCurveFrame.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "drawing/DrawGrid.h"
#include "foundation/AppStrings.h"
#include "foundation/DebugLog.h"
#include "foundation/Files.h"
#include "foundation/Resources.h"
#include "foundation/StringPages.h"
#include "foundation/SystemInfo.h"
#include "foundation/ui/CanvasState.h"
#include "foundation/xml/XmlNode.h"
#include "instruments/Axe.h"
#include "platform/CommandEvent.h"
#include "platform/Dialogs.h"
#include "platform/WidgetAlign.h"
#include "shell/DataFolders.h"
#include "shell/OrvHV.h"
#include "shell/ShellAdmin.h"
#include "sound/AppVlc.h"
#include "sound/SpeedCurve.h"
#include "sound/clips/AudioClip.h"
#include "sound/clips/ClipsFile.h"
#include "sound/clips/FingerSyncer.h"
#include "sound/pages/BassClipEditor.h"
#include "speedcourse/KvaCourse.h"
#include "speedcourse/pages/MediaList.h"
#include "speedcourse/pages/SpeedCurveFrame.h"

namespace orv {

namespace {

// 15 ms gives about 66 ticks a second for the finger marks while a clip plays.
constexpr int kTimerMs = 15;
// Starting volume of the editor, on the 0 to 100 scale that SetVolume clamps to.
constexpr int kEditorVolume = 50;
constexpr int kHelpDockHeight = 30;
constexpr std::string_view kSaveIndent = "\t";
// Node of the clips document that carries a dropped path from DropFiles to the second kPostDrop
// step, which deletes it.
constexpr const char* kDropNode = "~drop";
constexpr const char* kDemoTitle = "Audio speed curve demo";
// The title the program gave the demo, kept to tell it from the learner's.
constexpr const char* kDemoTitleAttr = "given_title";
// The demo's practice range: 6.62 s .. 11.90 s at 88200 positions a second.
constexpr int64_t kDemoRangeStart = (88200LL * 6620) / 1000;
// Multiplying before dividing keeps the integers exact: the start is 583884 and the end 1049580.
// Dividing first would cut 88.2 to 88 and move the end to 1047200.
constexpr int64_t kDemoRangeEnd = (88200LL * 11900) / 1000;
// Editor, clip and list codes the page answers.
constexpr int64_t kCodeLoading = 1010;
constexpr int64_t kCodeRepaint = 1013;
constexpr int64_t kCodeAskNeck = 1100;
constexpr int64_t kCodeDemo = 1121;
constexpr int64_t kCodeLoadingDetail = 1585;
constexpr int64_t kCodeBackToList = 2005;
constexpr int64_t kCodeCloseClip = 2009;
constexpr int64_t kCodeEditorRepaint = 2125;
// Serves in two places: as the argument of kCodeAskNeck and as the code that OpenItem sends
// through OnNotify.
constexpr int64_t kNeckItem = 1570;
constexpr int64_t kToggleNeck = 1120;

// The function-local static is built on first use, so a maker can be set at any point of start-up.
TMediaVideoPlayerMaker& VideoPlayerMaker() {
  static TMediaVideoPlayerMaker maker;
  return maker;
}

// A maker that has been set takes precedence; an empty one falls back to the VLC player.
TClipVideoPlayer* MakeVideoPlayer(QWidget* parent) {
  if (VideoPlayerMaker()) return VideoPlayerMaker()(parent);
  return new TAppVLC(parent);
}

// Pending messages run so that a header text is drawn before a blocking step.
void ProcessPendingMessages() {
  // Other handlers can run inside this call, so callers must leave the page in a consistent state
  // before it.
  QCoreApplication::processEvents();
}

std::string FileNamePart(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

std::string LowerCase(std::string text) {
  // The parameter is unsigned char because std::tolower is undefined for the negative values that
  // plain char can give for non-ASCII bytes.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Busy cursor on for the life of a scope, also when an exception leaves it.
class ScopedBusy {
 public:
  ScopedBusy() { ChangeBusy(1); }
  ~ScopedBusy() { ChangeBusy(-1); }
  // A copy would run a second -1 against a single +1, so copying is ruled out.
  ScopedBusy(const ScopedBusy&) = delete;
  ScopedBusy& operator=(const ScopedBusy&) = delete;
};

}  // namespace

// An audio file decoding on a worker thread. The worker reports to the page
// with queued calls; the page joins it before it goes, so no report reaches a
// page that is gone.
struct TfrAudioSpeedCurve::TFileLoad {
  std::string file;
  // Set on the page's thread and read by the worker at each progress report, hence atomic.
  std::atomic<bool> cancel = false;
  // Starts at -1 so that the first report differs from it and is posted even when it is 0.
  std::atomic<int> percent = -1;
  std::thread worker;

  // The flag is raised before the join, so the wait lasts until the decoder next reports progress
  // rather than to the end of the file. A worker that was not started is not joinable and is
  // skipped.
  ~TFileLoad() {
    cancel = true;
    if (worker.joinable()) worker.join();
  }
};

// Returns the maker it replaces so that a caller can put it back. Players already made are not
// affected.
TMediaVideoPlayerMaker SetMediaVideoPlayerMaker(TMediaVideoPlayerMaker maker) {
  TMediaVideoPlayerMaker previous = std::move(VideoPlayerMaker());
  VideoPlayerMaker() = std::move(maker);
  return previous;
}

// ---- the drop area ---------------------------------------------------------------

TMediaDropForm::TMediaDropForm(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("DropForm"));
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Qt::white);
  setPalette(palette);
}

void TMediaDropForm::dragEnterEvent(QDragEnterEvent* event) {
  const QMimeData* data = event->mimeData();
  if (data == nullptr || !data->hasUrls()) return;
  for (const QUrl& url : data->urls()) {
    // One remote address refuses the whole drag, even among local files.
    if (!url.isLocalFile()) return;
  }
  event->acceptProposedAction();
}

// Qt sends move events after the enter event was accepted, so the content needs no second look
// here.
void TMediaDropForm::dragMoveEvent(QDragMoveEvent* event) {
  event->acceptProposedAction();
}

void TMediaDropForm::dropEvent(QDropEvent* event) {
  const QMimeData* data = event->mimeData();
  if (data == nullptr) return;
  QStringList files;
  for (const QUrl& url : data->urls()) {
    // Keeps the local files and leaves out the rest; with none left the drop stays unaccepted.
    if (url.isLocalFile()) files.append(url.toLocalFile());
  }
  if (files.isEmpty()) return;
  event->acceptProposedAction();
  if (OnDropFiles) OnDropFiles(files);
}

// ---- construction ----------------------------------------------------------------

TfrAudioSpeedCurve::TfrAudioSpeedCurve(QWidget* parent, TClipsFile* clipsFile)
    : QWidget(parent), ClipsFile(clipsFile) {
  // The reference is taken while the document is alive. The destructor looks it up again to learn
  // whether the pointer still leads to a live document.
  if (ClipsFile != nullptr) clipsRef_ = NodeToRef(ClipsFile);
  setObjectName(QStringLiteral("AudioSpeedCurve"));
  CreateOn();
}

TfrAudioSpeedCurve::~TfrAudioSpeedCurve() {
  // The worker holds a pointer to this page, so it is joined before anything else is taken down.
  // Calls it has already queued are dropped by Qt with the page.
  load_.reset();
  Timer.stop();
  // The module frees its speed-curve editor before this page, and a clip that
  // still runs its plan reports its last point when it is stopped below: that
  // report goes nowhere now.
  SpeedCurveFrame = nullptr;
  if (TAudioClip* clip = CurrentClip()) clip->OnSpeedCurveStep = nullptr;
  if (ClipEditor != nullptr) {
    // The callbacks go before CloseClip, so that closing cannot run ClipChanged on a page that is
    // being destroyed.
    ClipEditor->OnClipChanged = nullptr;
    ClipEditor->OnNotify = nullptr;
    ClipEditor->CloseClip();
  }
  // The administrator may have freed the clips document already.
  if (ClipsFile != nullptr && RefToNode(clipsRef_) == ClipsFile) {
    if (TClipList* list = ClipsFile->GetClipList()) {
      for (int i = 0; i < list->Count(); ++i) {
        if (TAudioClip* clip = list->GetClip(i)) {
          clip->OnSpeedCurveStep = nullptr;
          clip->OnChange = nullptr;
          clip->OnEvent = nullptr;
          // The clips belong to the document and can outlive the page, so they must let go of the
          // player that is deleted just below.
          clip->SetVideoPlayer(nullptr);
        }
      }
    }
  }
  FreeVideoPlayer();
}

void TfrAudioSpeedCurve::CreateOn() {
  Timer.setInterval(kTimerMs);
  Timer.setSingleShot(false);
  connect(&Timer, &QTimer::timeout, this, [this] { TimerTick(); });
  if (ClipsFile != nullptr) {
    // Adds the demo to an empty document and leaves a filled one alone. No refresh is asked for
    // because the list is built further down.
    EnsureDemoClip(false, false);
    ClipsFile->CheckFiles();
    HookClip(ClipsFile->GetSelectedClip());
  }
  // The video, its track and the list scroll down together where the page
  // is too short for them all (a large text in a small window).
  DropScroll = new QScrollArea(this);
  DropScroll->setObjectName(QStringLiteral("DropScroll"));
  DropScroll->setFrameShape(QFrame::NoFrame);
  DropScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  DropScroll->setWidgetResizable(true);
  // It shows no mark of its own: Tab goes to the controls inside it, and
  // the scroll follows them.
  DropScroll->setFocusPolicy(Qt::NoFocus);
  SetAlign(DropScroll, TAlign::alClient);
  DropForm = new TMediaDropForm(nullptr);
  // The scroll area takes ownership of its widget, which is why DropForm is made without a parent.
  DropScroll->setWidget(DropForm);
  DropForm->OnDropFiles = [this](const QStringList& files) { DropFiles(files); };

  ClipEditor = new TBassClipEditor(DropForm);
  ClipEditor->setObjectName(QStringLiteral("ClipEditor"));
  ClipEditor->SetSimpleMode(true);
  ClipEditor->SetShowZoom(true);
  ClipEditor->SetVolume(kEditorVolume);
  ClipEditor->FitHeight();
  SetAlign(ClipEditor, TAlign::alTop);
  ClipEditor->OnNotify = [this](TBassClipEditor* sender, int64_t value, int64_t code) {
    HandleEvent(sender, value, code);
  };
  ClipEditor->OnClipChanged = [this](TBassClipEditor*) { ClipChanged(); };
  // The page lets every speed-plan run start.
  ClipEditor->OnAskOwner = [](int64_t, int64_t) -> int64_t { return 0; };
  // Keeps the editor hidden until it holds a clip.
  ShowEditorWithClip();

  RecreateVideoPlayer(false);

  MediaList = new TMediaList(DropForm);
  SetAlign(MediaList, TAlign::alClient);
  // The list asks the page each time, so its idea of the current clip follows the editor and is
  // not a second copy.
  MediaList->IsCurrent = [this](TAudioClip* clip) {
    return clip != nullptr && clip == CurrentClip();
  };
  MediaList->OnOpen = [this](const TMediaListItem& item) { OpenItem(item); };
  MediaList->OnEvent = [this](QObject* sender, int64_t arg, int64_t code) {
    return HandleEvent(sender, arg, code);
  };
  MediaList->Refresh(ClipsFile, -1);

  CreateLoadPanel();

  KeepRoomForDocked(DropForm);

  auto* help = new TOrvHV(DropForm);
  HelpView = help;
  HelpView->setObjectName(QStringLiteral("HelpView"));
  HelpView->setVisible(false);
  SetAlign(HelpView, TAlign::alClient);
  HelpView->OnHotSpotClick = [this](const std::string& href, bool& handled) {
    handled = HandleAscLink(href);
  };
}

// The bar's range matches the percent the worker clamps to. Cancel just raises a flag; the panel
// is hidden by FinishLoad once the worker has reported.
void TfrAudioSpeedCurve::CreateLoadPanel() {
  LoadPanel = new QWidget(DropForm);
  LoadPanel->setObjectName(QStringLiteral("LoadPanel"));
  auto* layout = new QHBoxLayout(LoadPanel);
  layout->setContentsMargins(8, 4, 8, 4);
  LoadProgress = new QProgressBar(LoadPanel);
  LoadProgress->setObjectName(QStringLiteral("LoadProgress"));
  LoadProgress->setRange(0, 100);
  LoadCancel = new QPushButton(QString::fromStdString(Translate("Cancel")), LoadPanel);
  LoadCancel->setObjectName(QStringLiteral("LoadCancel"));
  layout->addWidget(LoadProgress, 1);
  layout->addWidget(LoadCancel);
  connect(LoadCancel, &QPushButton::clicked, this, [this] { CancelLoad(); });
  LoadPanel->setVisible(false);
  SetAlign(LoadPanel, TAlign::alTop);
}

// Walks up the parents to the nearest module. Without one the result is null: NotifyModule then
// sends nothing and EnsureDemoClip adds nothing.
TOrvKVA* TfrAudioSpeedCurve::FindModule() const {
  for (QObject* owner = parent(); owner != nullptr; owner = owner->parent()) {
    if (auto* module = dynamic_cast<TOrvKVA*>(owner)) return module;
  }
  return nullptr;
}

// The editor is the one source for the open clip; before it is created the answer is null.
TAudioClip* TfrAudioSpeedCurve::CurrentClip() const {
  return ClipEditor != nullptr ? ClipEditor->GetClip() : nullptr;
}

bool TfrAudioSpeedCurve::IsOwnClip(TXMLNode* node) const {
  TClipList* list = ClipsFile != nullptr ? ClipsFile->GetClipList() : nullptr;
  if (list == nullptr || node == nullptr) return false;
  for (int i = 0; i < list->Count(); ++i) {
    // Compares addresses without reading the node, so a node of any type may be passed. A match is
    // what makes the casts to TAudioClip in HandleAscLink valid.
    if (list->GetClip(i) == node) return true;
  }
  return false;
}

// ---- what the module asks --------------------------------------------------------

void TfrAudioSpeedCurve::AttachSpeedCurveFrame(TfrSpeedCurve* frame) {
  // Null means "use the frame already known", as ClipChanged does, and does not detach it. The
  // frame is remembered even when the page is hidden and the loading below is skipped.
  if (frame != nullptr) SpeedCurveFrame = frame;
  // The page's own state: its tab may be restored behind another one.
  if (isHidden() || SpeedCurveFrame == nullptr) return;
  SpeedCurveFrame->SetMediaMode(true);
  SetSpeedCurveData(SpeedCurveFrame->Data);
  if (TAudioClip* clip = CurrentClip())
    SpeedCurveFrame->LoadFromNode(clip->GetSpeedCurveNode(), 0);
  else
    SpeedCurveFrame->LoadFromNode(nullptr, 1);
  UpdateClipLength();
}

void TfrAudioSpeedCurve::SetSpeedCurveData(TSpeedCurveData* data) {
  if (data == Data) return;
  Data = data;
  if (ClipEditor != nullptr) ClipEditor->SetSpeedCurve(Data);
}

void TfrAudioSpeedCurve::SetVolume(int percent) {
  // Out-of-range values are pulled in, so 130 becomes 100 and -5 becomes 0. The result is kept
  // because ReleaseVideoPlayer hands it to the next player.
  Volume = std::clamp(percent, 0, 100);
  if (VideoPlayer != nullptr) VideoPlayer->SetVolume(Volume);
  if (ClipEditor != nullptr) ClipEditor->SetVolume(Volume);
}

void TfrAudioSpeedCurve::PlaySpeedCurve() {
  if (ClipEditor != nullptr) ClipEditor->PlaySpeedCurve(Data);
  if (ClipEditorPlays()) LogText("Media trainer plays along the speed plan");
  // Code 0 matches no case in HandleEvent, so this runs its general update, which starts the
  // finger timer if the editor did begin to play.
  HandleEvent(this, 0, 0);
}

// Returns whether something was playing. With notify the module is told even if nothing was, and
// the page state is updated in both cases.
bool TfrAudioSpeedCurve::StopPlayback(bool notify) {
  const bool playing = ClipEditor != nullptr && ClipEditor->Stop();
  if (playing || notify) NotifyModule(kModuleStopped);
  HandleEvent(this, 0, 0);
  return playing;
}

bool TfrAudioSpeedCurve::ClipEditorPlays() const {
  return ClipEditor != nullptr && ClipEditor->IsPlaying();
}

void TfrAudioSpeedCurve::ClipEditorKey(int key, bool is_key_up) {
  // Key releases are dropped, so a key acts once, on the press.
  if (ClipEditor != nullptr && !is_key_up) ClipEditor->HandleKey(key);
}

bool TfrAudioSpeedCurve::IsHolding() const {
  // A Hold flag left set in the data does not count unless a clip is playing in speed-curve mode.
  return ClipEditorPlays() && Data != nullptr && Data->SpeedCurveMode && Data->Hold;
}

void TfrAudioSpeedCurve::SetHold(bool on) {
  // A request made while nothing plays, or outside speed-curve mode, is ignored and not
  // remembered.
  if (ClipEditorPlays() && Data != nullptr && Data->SpeedCurveMode) Data->Hold = on;
}

// ---- links -------------------------------------------------------------------------

bool TfrAudioSpeedCurve::HandleAscLink(const std::string& link) {
  constexpr std::string_view kPrefix = "asc:";
  // Searching from position 0 backwards matches just a prefix. Other links go to the shell and its
  // answer is returned, while an "asc:" link reports true even when its command is unknown.
  if (link.rfind(kPrefix, 0) != 0) return ShellAdmin().HandleLink(link);
  const std::string rest = link.substr(kPrefix.size());
  if (rest == "show_list") {
    ShowList(1);
  } else if (rest.find("toggle_help") != std::string::npos) {
    // Shows the help when hidden and hides it when shown.
    ToggleHelp(0);
  } else if (rest.rfind("open=", 0) == 0) {
    ScopedBusy busy;
    StopPlayback(false);
    // "open=" has 5 characters, so "open=abc" yields the reference "abc". At most 100 characters
    // are taken.
    TXMLNode* node = RefToNode(rest.substr(5, 100));
    // Only a clip of this page's list: any other live node does nothing.
    if (IsOwnClip(node)) ShowClip(static_cast<TAudioClip*>(node));
  } else if (rest.rfind("remove=", 0) == 0) {
    // "remove=" has 7 characters, so the reference starts at index 7.
    TXMLNode* node = RefToNode(rest.substr(7, 100));
    if (IsOwnClip(node)) MediaList->RemoveClip(static_cast<TAudioClip*>(node));
  }
  return true;
}

// ---- posted messages and module codes ----------------------------------------------

bool TfrAudioSpeedCurve::event(QEvent* event) {
  // The type check comes first because the cast below relies on it.
  if (event->type() != CommandEvent::EventType()) return QWidget::event(event);
  const auto* command = static_cast<CommandEvent*>(event);
  HandlePosted(command->Code(), command->Param());
  return true;
}

void TfrAudioSpeedCurve::HandlePosted(int64_t code, int64_t param) {
  // A drop is opened in two steps: the first shows the busy state and posts the second, which does
  // the slow work after control has returned to the event loop.
  if (code == kPostDrop && param == 1) {
    ChangeBusy(1);
    SetLoading(1);
    PostCommand(this, kPostDrop, 2);
  } else if (code == kPostDrop && param == 2) {
    // Undoes step one on every way out. For sound the count goes from 1 to 2 in StartLoad, back to
    // 1 here and to 0 in FinishLoad, so the loading text stays until decoding ends.
    struct Restore {
      TfrAudioSpeedCurve* page;
      ~Restore() {
        page->SetLoading(-1);
        ChangeBusy(-1);
      }
    } restore{this};
    std::string name;
    if (ClipsFile != nullptr) {
      if (TXMLNode* drop = ClipsFile->FindNode(kDropNode, false)) {
        // The path is read before its node is deleted. A missing node leaves the name empty and
        // nothing is opened.
        name = drop->GetText();
        drop->DeleteSelf();
      }
    }
    if (!name.empty()) OpenMediaFile(name);
  } else if (code == kPostDemoSelect) {
    EnsureDemoClip(true, false);
  } else if (code == kPostDemo) {
    EnsureDemoClip(param > 0, true);
  }
}

void TfrAudioSpeedCurve::NotifyModule(int64_t code) {
  // Posted and not called directly, so the module acts after the current handler has returned.
  if (TOrvKVA* module = FindModule()) PostCommand(module, code, 0);
}

int64_t TfrAudioSpeedCurve::HandleEvent(QObject*, int64_t arg, int64_t code) {
  switch (code) {
    case kCodeLoading:
      ClipEditor->SetHeaderText(arg == 1 ? Translate("LOADING...") : std::string());
      return 0;
    case kCodeRepaint:
      // The argument is a bit mask: 1 repaints the editor, 2 the list, 3 both, and 0 also stands
      // for both.
      if (arg == 0 || (arg & 1) != 0) ClipEditor->update();
      if (arg == 0 || (arg & 2) != 0) MediaList->Grid->Repaint();
      return 0;
    case kCodeAskNeck:
      // Answers 1 when asked about the neck item while the neck is visible, and 0 for anything
      // else.
      return arg == kNeckItem && Neck != nullptr && Neck->isVisible() ? 1 : 0;
    case kCodeDemo:
      EnsureDemoClip(arg > 0, true);
      return 0;
    case kCodeLoadingDetail:
      return 0;
    case kCodeBackToList:
      ShowList(0);
      return 0;
    case kCodeCloseClip:
      if (ClipsFile != nullptr) ClipsFile->SelectClip(nullptr);
      ClipEditor->CloseClip();
      ShowEditorWithClip();
      return 0;
    case kCodeEditorRepaint:
      ClipEditor->update();
      return 0;
    default:
      break;
  }
  // Codes without a case, 0 among them, end up here. The state is worked out afresh from the
  // editor and the page's visibility, so repeated calls do no harm.
  LayoutVideo();
  if (ClipEditor->IsPlaying()) {
    Timer.start();
    // A video that plays is seen, not left behind the list.
    if (TAudioClip* clip = CurrentClip(); clip != nullptr && clip->IsVideo()) ShowVideo();
  } else {
    Timer.stop();
  }
  if (isVisible()) {
    ClipEditor->FitHeight();
    NotifyModule(kKvaRefreshButtons);
  }
  UpdateClipLength();
  // A hidden page takes no drops.
  DropForm->setAcceptDrops(isVisible());
  // The timer has just been stopped, so one direct tick is needed to clear the finger marks.
  if (!ClipEditor->IsPlaying()) TimerTick();
  return 0;
}

void TfrAudioSpeedCurve::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  HandleEvent(this, 0, 0);
  MediaList->UpdateButtons();
}

void TfrAudioSpeedCurve::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Qt has already marked the page hidden here, so the update turns drops off and sends no button
  // refresh.
  HandleEvent(this, 0, 0);
}

// ---- opening files -------------------------------------------------------------------

bool TfrAudioSpeedCurve::CheckLargeFile(const std::string& name) {
  std::error_code error;
  const auto size = std::filesystem::file_size(std::filesystem::path(name), error);
  if (error || !FileExistsW(name)) return true;
  // The size question concerns sound alone; other kinds pass without it.
  if (GetMediaKind(name) != TMediaKind::mkAudio) return false;
  const bool wav = LowerCase(std::filesystem::path(name).extension().string()) == ".wav";
  // Other formats count five times their size, since decoding expands them: a 30 MB .mp3 weighs as
  // much as a 150 MB .wav.
  const uint64_t weighted = wav ? size : size * 5;
  if (weighted < static_cast<uint64_t>(kLargeAudioBytes)) return false;
  // Adding half a megabyte before the shift rounds to the nearest one: 2700000 bytes show as 3,
  // not 2. The text gives the real size, not the weighted one.
  const std::string megabytes = std::to_string((size + (1u << 19)) >> 20);
  const std::string text =
      TranslateArgs("This file is {1} MB.", megabytes) + "\n\n" +
      Translate("Large audio files may cause slow operation or out-of-memory errors.") + "\n\n" +
      Translate(
          "If loading a file causes an error, try cutting the file down to only what you want "
          "to practice, and load that instead.") +
      "\n\n" + Translate("Continue?");
  return Ask(text, AskButtons::YesNo, MessageKind::Warning) != AskAnswer::Yes;
}

void TfrAudioSpeedCurve::OpenMediaFile(const std::string& name) {
  // CheckLargeFile comes last because it may put a question to the user, which the cheaper tests
  // can spare.
  if (IsLoadingFile() || !FileExistsW(name) || CheckLargeFile(name)) return;
  if (GetMediaKind(name) == TMediaKind::mkAudio) {
    StartLoad(name);
    return;
  }
  if (ClipsFile == nullptr) return;
  // A video opens in a player of its own, which waits for it while events go
  // on; the player of the open clip keeps its picture until this one has it.
  ClipEditor->SetHeaderText(Translate("Checking file..."));
  ProcessPendingMessages();
  TClipVideoPlayer* player = MakeVideoPlayer(DropForm);
  // Owns the new player until a clip is known to keep it, so the failure path below deletes it.
  std::unique_ptr<QWidget> playerControl(player->AsControl());
  playerControl->setVisible(false);
  TAudioClip* clip = ClipsFile->AddClip(name, {}, player);
  if (clip == nullptr) {
    playerControl.reset();
    SayUnreadable(name);
    return;
  }
  ClipEditor->SetHeaderText(Translate("Opening file..."));
  // The new player stays only with a video opened in it; a clip listed
  // before, or a file that turned out to be sound, leaves it unused.
  if (clip->GetVideoPlayer() == player && !clip->IsVideo()) clip->SetVideoPlayer(nullptr);
  if (clip->GetVideoPlayer() == player) {
    playerControl.release();  // the page's from here on
  } else {
    playerControl.reset();
    // Null tells ShowOpenedClip that there is no new player to install.
    player = nullptr;
  }
  ShowOpenedClip(clip, player);
  if (clip->IsVideo()) LogText("Media trainer opened a video");
}

void TfrAudioSpeedCurve::ShowClip(TAudioClip* clip) {
  if (IsLoadingFile()) return;
  // A sound clip whose media is not in memory goes through the worker like a new file. Anything
  // else, null included, goes straight to the editor.
  if (clip != nullptr && !clip->HasMedia() && FileExistsW(clip->GetFileName()) &&
      GetMediaKind(clip->GetFileName()) == TMediaKind::mkAudio) {
    StartLoad(clip->GetFileName());
    return;
  }
  ClipEditor->SetClip(clip);
}

bool TfrAudioSpeedCurve::IsLoadingFile() const {
  // Stays true after a cancel until FinishLoad runs, so a second load cannot start while the first
  // worker is winding down.
  return load_ != nullptr;
}

void TfrAudioSpeedCurve::CancelLoad() {
  if (load_) load_->cancel = true;
}

// Callers check IsLoadingFile first; replacing a running load would block here until its worker
// had ended.
void TfrAudioSpeedCurve::StartLoad(const std::string& name) {
  load_ = std::make_unique<TFileLoad>();
  load_->file = name;
  SetLoading(1);
  LoadProgress->setValue(0);
  LoadPanel->setVisible(true);
  LoadPanel->raise();
  // The plain pointer is valid for the whole run of the worker, because the destructor of
  // TFileLoad joins the thread.
  TFileLoad* load = load_.get();
  load->worker = std::thread([this, load, name] {
    TDecodedMedia media = DecodeMediaFile(name, [this, load](double done) {
      const int percent = std::clamp(static_cast<int>(done * 100), 0, 100);
      // The exchange returns the old value, so a call is queued when the whole percent changes:
      // 0.421 and then 0.428 both give 42, and the second posts nothing.
      if (load->percent.exchange(percent) != percent) {
        QMetaObject::invokeMethod(
            this, [this, percent] { LoadProgress->setValue(percent); }, Qt::QueuedConnection);
      }
      // Returning false asks the decoder to stop.
      return !load->cancel.load();
    });
    // The shared pointer keeps the queued closure copyable without copying the decoded sound.
    auto result = std::make_shared<TDecodedMedia>(std::move(media));
    // Read after decoding, so a cancel that came too late to stop the decoder still discards the
    // result.
    const bool cancelled = load->cancel.load();
    QMetaObject::invokeMethod(
        this, [this, name, result, cancelled] { FinishLoad(name, std::move(*result), cancelled); },
        Qt::QueuedConnection);
  });
}

void TfrAudioSpeedCurve::FinishLoad(const std::string& name, TDecodedMedia media, bool cancelled) {
  // Runs on the page's thread. The worker has queued its last call by now, so the join is short,
  // and the name survives because it belongs to the closure, not to the load.
  load_.reset();
  LoadPanel->setVisible(false);
  SetLoading(-1);
  // Tested before the media, so that a cancelled load ends without an error message.
  if (cancelled || ClipsFile == nullptr) return;
  if (!media.audio) {
    SayUnreadable(name);
    return;
  }
  // The clip gets the page's player when the editor shows it: until then the
  // player still holds the open video, which a clip holding it would count as
  // its own.
  TAudioClip* clip = ClipsFile->AddDecodedClip(name, {}, nullptr, std::move(media));
  if (clip == nullptr) {
    SayUnreadable(name);
    return;
  }
  ShowOpenedClip(clip, nullptr);
}

void TfrAudioSpeedCurve::ShowOpenedClip(TAudioClip* clip, TClipVideoPlayer* player) {
  StopPlayback(false);
  TAudioClip* previous = CurrentClip();
  if (player != nullptr) {
    // The argument is evaluated before the call, so the old player is released first and its
    // volume passes to the new one.
    InstallVideoPlayer(player, ReleaseVideoPlayer());
  } else if (previous != nullptr && previous != clip && previous->IsVideo()) {
    // A video left for another clip takes its player with it.
    RecreateVideoPlayer(true);
  }
  MediaList->Refresh(nullptr, clip->GetIndex());
  ClipEditor->SetClip(clip);
  ClipEditor->SetHeaderText({});
}

void TfrAudioSpeedCurve::SayUnreadable(const std::string& name) {
  ClipEditor->SetHeaderText({});
  // The list stays as the learner left it: the row chosen and the rows shown.
  MediaList->RefreshInPlace();
  ShowMessage(Translate("Sorry, I don't know how to read ") + "\"" + FileNamePart(name) + "\"",
              MessageKind::Error);
}

void TfrAudioSpeedCurve::DropFiles(const QStringList& files) {
  // The first file of a drop is the one used. A drop during a load, or on a hidden page, is
  // ignored.
  if (files.isEmpty() || IsBusy() || LoadingCount > 0 || !isVisible()) return;
  const std::string first = files.first().toStdString();
  if (!FileExistsW(first) || ClipsFile == nullptr) return;
  StopPlayback(false);
  // Parks the path in the document and opens it from a posted message, so the drop event can
  // finish before the slow work begins.
  ClipsFile->FindNode(kDropNode, true)->SetText(first);
  PostCommand(this, kPostDrop, 1);
}

void TfrAudioSpeedCurve::OpenItem(const TMediaListItem& item) {
  if (IsLoadingFile()) return;
  TAudioClip* current = CurrentClip();
  // Choosing the clip that is already open and loaded does not reload it; a video is just brought
  // in front of the list.
  if (item.Clip != nullptr && item.Clip == current && current->IsLoaded()) {
    if (current->IsVideo()) ShowList(-1);
    return;
  }
  if (item.Tag == TMediaList::kTagHelp) {
    ToggleHelp(1);
    return;
  }
  if (item.Tag == TMediaList::kTagInstrument) {
    // The module reads the neck toggle as code 1570 with the value 1120.
    if (OnNotify) OnNotify(this, kToggleNeck, kNeckItem);
    return;
  }
  if (item.Clip == nullptr && item.FileName.empty()) return;
  ScopedBusy busy;
  StopPlayback(false);
  // A file to add replaces the open clip only once it has opened.
  if (!item.FileName.empty()) {
    OpenMediaFile(item.FileName);
    return;
  }
  TAudioClip* selected = ClipsFile != nullptr ? ClipsFile->GetSelectedClip() : nullptr;
  // The selection is read before it is cleared below, because a selected video must give up its
  // player.
  if (selected != nullptr && selected->IsVideo()) RecreateVideoPlayer(true);
  if (ClipsFile != nullptr) ClipsFile->SelectClip(nullptr);
  ClipEditor->CloseClip();
  ShowClip(item.Clip);
}

// ---- the clip in the editor --------------------------------------------------------

void TfrAudioSpeedCurve::HookClip(TAudioClip* clip) {
  if (clip == nullptr) return;
  // The callbacks are assigned, not added, so hooking the same clip again is harmless.
  clip->OnSpeedCurveStep = [this](TAudioClip*, int point, int pass) {
    if (SpeedCurveFrame != nullptr) SpeedCurveFrame->SetCurrentX(point, pass);
    // A negative point with no pass left is taken as the end of the run; other steps just move the
    // mark in the frame.
    if (point < 0 && pass <= 0) {
      NotifyModule(kModuleStopped);
      NotifyModule(kKvaRefreshButtons);
    }
  };
  clip->OnChange = [this](TAudioClip*) { UpdateClipLength(); };
  clip->OnEvent = [this](TAudioClip*, int64_t value, int64_t code) {
    HandleEvent(this, value, code);
  };
}

void TfrAudioSpeedCurve::ShowEditorWithClip() {
  ClipEditor->setVisible(CurrentClip() != nullptr);
}

void TfrAudioSpeedCurve::ClipChanged() {
  TAudioClip* clip = CurrentClip();
  ShowEditorWithClip();
  // Closing a clip leaves the document's selection as it is; callers that want it cleared do so
  // themselves.
  if (ClipsFile != nullptr && clip != nullptr) ClipsFile->SelectClip(clip);
  HookClip(clip);
  UpdateClipLength();
  HandleEvent(this, 0, 0);
  LayoutVideo();
  // The null argument keeps the known frame and reloads it with the plan of the new clip.
  AttachSpeedCurveFrame(nullptr);
  // A video opened shows its picture; the list's button brings the list back.
  if (clip != nullptr && clip->IsVideo()) ShowVideo();
  MediaList->Grid->Repaint();
  MediaList->UpdateButtons();
}

void TfrAudioSpeedCurve::UpdateClipLength() {
  if (SpeedCurveFrame == nullptr) return;
  TAudioClip* clip = CurrentClip();
  // With no clip open the length is 0.
  SpeedCurveFrame->SetClipLength(clip != nullptr ? clip->GetSelectionMs() : 0);
}

void TfrAudioSpeedCurve::TimerTick() {
  // The flag turns away a nested tick that arrives while one is still at work.
  if (inTick_ || Neck == nullptr || !isVisible()) return;
  inTick_ = true;
  TAudioClip* clip = CurrentClip();
  if (ClipEditor->IsPlaying() && clip != nullptr) {
    if (TFingerSyncer* syncer = clip->GetFingerSyncer()) {
      std::string first;
      std::string second;
      // When no position is found the marks of the earlier tick stay.
      if (syncer->SyncPosition(ClipEditor->GetPlayPositionMs(true), first, second))
        Neck->SetMarks(first + second);
    }
  } else {
    Neck->ClearMarks({}, false);
  }
  inTick_ = false;
}

// ---- the lower area ------------------------------------------------------------------

bool TfrAudioSpeedCurve::IsVideoShown() const {
  // Asks about visibility relative to DropForm, so the answer holds while the page itself is
  // behind another tab.
  return VideoPlayer != nullptr && VideoPlayer->AsControl()->isVisibleTo(DropForm);
}

void TfrAudioSpeedCurve::LayoutVideo() {
  TAudioClip* clip = CurrentClip();
  QWidget* video = VideoPlayer != nullptr ? VideoPlayer->AsControl() : nullptr;
  // The help page, when asked for, takes the whole area over a video too.
  if (clip != nullptr && clip->IsVideo() && video != nullptr && !HelpVisible) {
    HelpView->setFixedHeight(kHelpDockHeight);
    SetAlign(HelpView, TAlign::alBottom);
    // The video and the list share one area, so one is shown when the other is hidden.
    video->setVisible(!MediaList->isVisibleTo(DropForm));
  } else {
    if (video != nullptr) video->setVisible(false);
    // The docked layout fixed both height limits, so both must be lifted before the help can fill
    // the area.
    HelpView->setMinimumHeight(0);
    HelpView->setMaximumHeight(QWIDGETSIZE_MAX);
    SetAlign(HelpView, TAlign::alClient);
  }
}

void TfrAudioSpeedCurve::ShowList(int mode) {
  // A positive mode shows the list, a negative one the video, and 0 switches from a shown video to
  // the list or otherwise back.
  const bool show = mode > 0 || (mode == 0 && IsVideoShown());
  QWidget* video = VideoPlayer != nullptr ? VideoPlayer->AsControl() : nullptr;
  if (show) {
    // Playback stops first, because HandleEvent brings a playing video back in front of the list.
    StopPlayback(true);
    if (video != nullptr) video->setVisible(false);
    MediaList->setVisible(true);
    MediaList->UpdateButtons();
  } else {
    MediaList->setVisible(false);
    if (video != nullptr) {
      video->setVisible(true);
      video->raise();
    }
  }
}

void TfrAudioSpeedCurve::ShowVideo() {
  // Does nothing while help is open or when the list is already hidden.
  if (!HelpVisible && MediaList->isVisibleTo(DropForm)) ShowList(-1);
}

void TfrAudioSpeedCurve::ToggleHelp(int mode) {
  // A positive mode shows the help, a negative one hides it and 0 flips it.
  HelpVisible = mode != 0 ? mode > 0 : !HelpVisible;
  LayoutVideo();
  if (!HelpVisible) {
    HelpView->setVisible(false);
    // Closing the help leads to the list, even if a video was shown before.
    MediaList->setVisible(true);
    MediaList->UpdateButtons();
    return;
  }
  MediaList->setVisible(false);
  TPageLines lines;
  RenderPage("kva_course", "asc_help", lines, TMarkupFlags());
  std::string html;
  for (const TPageLine& line : lines) html += line.Text + "\n";
  // Fewer than two lines count as no help text. The link in the replacement comes back through
  // HandleAscLink and closes the page.
  if (lines.size() < 2)
    html += "<h2>" + Translate("Help N/A") + "</h2><a href=\"asc:toggle_help\">" +
            Translate("Close") + "</a>\n";
  HelpView->setVisible(true);
  HelpView->raise();
  if (auto* view = dynamic_cast<TOrvHV*>(HelpView))
    view->LoadMe("<KeepY asc_help>" + html);
  else
    HelpView->LoadFromString(html);
}

void TfrAudioSpeedCurve::FreeVideoPlayer() {
  if (VideoPlayer == nullptr) return;
  if (!videoListener_.empty()) ShellAdmin().AddVolumeListener(videoListener_, {});
  videoListener_.clear();
  QWidget* control = VideoPlayer->AsControl();
  // The pointer is cleared before the delete, so code that runs during it finds no player.
  VideoPlayer = nullptr;
  delete control;
}

void TfrAudioSpeedCurve::RecreateVideoPlayer(bool force) {
  // Without force an existing player is kept.
  if (VideoPlayer != nullptr && !force) return;
  const int volume = ReleaseVideoPlayer();
  InstallVideoPlayer(MakeVideoPlayer(DropForm), volume);
}

int TfrAudioSpeedCurve::ReleaseVideoPlayer() {
  // -1 stands for "no player, no volume", and InstallVideoPlayer then leaves the volume of the new
  // one alone.
  if (VideoPlayer == nullptr) return -1;
  if (ClipEditor != nullptr) ClipEditor->DetachVideo();
  if (ClipsFile != nullptr) {
    if (TClipList* list = ClipsFile->GetClipList()) {
      for (int i = 0; i < list->Count(); ++i) {
        TAudioClip* clip = list->GetClip(i);
        if (clip != nullptr && clip->GetVideoPlayer() == VideoPlayer) {
          // A video is unloaded because its picture lives in this player; a sound clip keeps its
          // media and just loses the pointer.
          if (clip->IsVideo()) clip->Unload(false);
          clip->SetVideoPlayer(nullptr);
        }
      }
    }
  }
  FreeVideoPlayer();
  return Volume;
}

void TfrAudioSpeedCurve::InstallVideoPlayer(TClipVideoPlayer* player, int volume) {
  VideoPlayer = player;
  QWidget* control = VideoPlayer->AsControl();
  control->setObjectName(QStringLiteral("P1"));
  control->setVisible(false);
  SetAlign(control, TAlign::alClient);
  if (ClipEditor != nullptr) ClipEditor->SetVideoPlayer(VideoPlayer);
  if (volume >= 0) VideoPlayer->SetVolume(volume);
  // Raising the number gives each player a listener name of its own.
  videoListener_ = "VP" + std::to_string(++videoId_);
  if (auto* vlc = dynamic_cast<TAppVLC*>(VideoPlayer)) {
    // The guarded pointer turns null when the player is deleted, so a late volume event does
    // nothing.
    QPointer<TAppVLC> guarded(vlc);
    ShellAdmin().AddVolumeListener(videoListener_, [guarded](QObject* sender) {
      if (guarded) guarded->VolumeChanged(sender);
    });
  }
}

// ---- the demo clip -------------------------------------------------------------------

TAudioClip* TfrAudioSpeedCurve::FindDemoClip() const {
  TClipList* list = ClipsFile != nullptr ? ClipsFile->GetClipList() : nullptr;
  if (list == nullptr) return nullptr;
  for (int i = 0; i < list->Count(); ++i) {
    TAudioClip* clip = list->GetClip(i);
    // Compares the file name without its folder; the first match in list order wins.
    if (clip != nullptr && FileNamePart(clip->GetFileName()) == kDemoFileName) return clip;
  }
  return nullptr;
}

void TfrAudioSpeedCurve::EnsureDemoClip(bool select, bool refresh) {
  if (FindModule() == nullptr || ClipsFile == nullptr) return;
  // Unless the demo is asked for by select, it is added to an empty document alone.
  if (ClipsFile->GetClipCount() > 0 && !select) return;
  if (TAudioClip* demo = FindDemoClip()) {
    if (select) {
      // Asking for a demo that is already listed resets its practice range.
      demo->SetMarkValue(kMarkClipStart, kDemoRangeStart);
      demo->SetMarkValue(kMarkClipEnd, kDemoRangeEnd);
    }
    return;
  }
  const std::string folder = GetDocumentsFolder() + "KVA Audio Media/";
  ForceDirectoriesW(folder);
  std::string path = folder + kDemoFileName;
  // An existing file is reused. If writing a new one fails, the path is cleared and the null clip
  // below leads to the warning.
  if (!FileExistsW(path)) {
    const std::string bytes = Resources != nullptr ? Resources->GetText(kDemoResource) : "";
    if (bytes.empty() || !SaveFileText(bytes, path)) path.clear();
  }
  TAudioClip* clip =
      path.empty() ? nullptr : ClipsFile->AddClip(path, Translate(kDemoTitle), VideoPlayer);
  if (clip == nullptr) {
    LogWarning("media trainer: no demo clip (resource " + std::string(kDemoResource) +
               " missing or unreadable)");
    return;
  }
  // Stores the title as the clip reports it, which is the value TranslateTexts compares later.
  clip->SetAttr(kDemoTitleAttr, clip->GetTitle());
  clip->SetMarkValue(kMarkClipStart, kDemoRangeStart);
  clip->SetMarkValue(kMarkClipEnd, kDemoRangeEnd);
  ClipsFile->Save(kSaveIndent);
  if (refresh && MediaList != nullptr) MediaList->Refresh(nullptr, 0);
}

void TfrAudioSpeedCurve::TranslateTexts() {
  if (MediaList != nullptr) MediaList->TranslateTexts();
  // The demo's title follows the language while it is the one the program
  // gave it; a title the learner gave it is the learner's and stays.
  TAudioClip* demo = FindDemoClip();
  const std::string title = Translate(kDemoTitle);
  if (demo == nullptr || demo->GetTitle() == title) return;
  if (demo->GetAttr(kDemoTitleAttr) != demo->GetTitle()) return;
  // The attribute and the title change together; otherwise the next language change would take the
  // title for the learner's own.
  demo->SetAttr(kDemoTitleAttr, title);
  demo->SetInfoTitle(title);
  if (MediaList != nullptr) MediaList->Refresh(nullptr, 0);
}

void TfrAudioSpeedCurve::SetLoading(int delta) {
  // The floor of 0 keeps an unmatched -1 from swallowing a later +1.
  LoadingCount = std::max(0, LoadingCount + delta);
  // Loads can overlap with a drop, so the text goes when the last of them has ended.
  ClipEditor->SetHeaderText(LoadingCount > 0 ? Translate("LOADING...") : std::string());
  ProcessPendingMessages();
}

}  // namespace orv
