/*
 * Runs the working life of the object behind one course page: it loads two documents, assembles
 * the page text, drives one timer and writes changes back after a short delay. SetOption and
 * SetRating change nodes of LocalData and call MarkChanged, which sets SaveDueTick and wakes the
 * timer; a later tick reaches AutoSave, which writes both documents. The same tick serves the
 * overlay painter, the queued actions and the panel refresh, after which PaceTimer picks the next
 * interval. FinishConstruction has to follow the constructor before the object is used, and the
 * destructor writes what is still waiting.
 */
#include "shell/admin/AppAdmin.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <functional>

#include "drawing/Painter.h"
#include "foundation/Clock.h"
#include "foundation/DebugLog.h"
#include "foundation/Files.h"
#include "foundation/ProcessState.h"
#include "foundation/Random.h"
#include "foundation/StringPages.h"
#include "foundation/xml/DamagedFiles.h"
#include "foundation/xml/SectionRoles.h"
#include "platform/Dialogs.h"
#include "shell/DataFolders.h"
#include "shell/ShellAdmin.h"
#include "shell/admin/AppNavigation.h"
#include "shell/admin/BookPages.h"
#include "sound/BassSynth.h"

namespace orv {

namespace {

// Counted from the latest change: changes at 0 ms and 1000 ms give one save, at the first tick
// from 2300 ms on.
constexpr int64_t kSaveDelayMs = 1300;
// Both the time between two panel refreshes and the longest sleep PaceTimer allows.
constexpr int64_t kPanelRefreshMs = 5000;
constexpr const char* kTab = "\t";

// Wakes a sleeping administrator timer on input from the learner, which is
// where most timed work begins.
class TInputWake : public QObject {
 public:
  TInputWake(QObject* owner, std::function<void()> wake) : QObject(owner), wake_(std::move(wake)) {}

 protected:
  // Returns false in every case, so the event still reaches the object it was meant for.
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::KeyPress:
      case QEvent::Wheel:
        wake_();
        break;
      default:
        break;
    }
    return false;
  }

 private:
  std::function<void()> wake_;
};

// An empty folder stays empty, because adding the slash would turn it into the root folder.
// "data/x" becomes "data/x/", and "data/x/" is left as it is.
std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

// ---- documents ----

TAppDataFile::TAppDataFile(TAppAdmin* admin) : TXmlDataFile("app_data_local"), admin_(admin) {
  AutoSave = true;
}

std::unique_ptr<TXMLNode> TAppDataFile::CreateChildNode(std::string_view tag, TXMLNode* parent) {
  // The administrator is asked first; a null node from it means the tag is not one of its own, and
  // the document makes a plain child.
  if (admin_ != nullptr)
    if (auto node = admin_->CreateDataNode(tag, parent)) return node;
  return TXmlDataFile::CreateChildNode(tag, parent);
}

// ---- construction ----

TAppAdmin::TAppAdmin(QObject* owner) : TFrameAdmin(owner) {
  if (QWidget* widget = OwnerWidget()) {
    widget->installEventFilter(this);
    handles_resize_ = true;
  }
}

// Start-up is kept out of the constructor because virtual calls made there would not reach the
// concrete class. The first page is requested only after the state has left kAdminCreating, during
// which RebuildNavigation does nothing.
void TAppAdmin::FinishConstruction() {
  State = kAdminCreating;
  InitAdmin();
  State = kAdminCreated;
  UpdatePage(0, 0);
}

TAppAdmin::~TAppAdmin() {
  // Set first, since PaceTimer and RebuildNavigation check for this state and then leave the timer
  // and the navigation alone.
  State = kAdminDestroying;
  delete input_wake_;
  DoneAdmin();
  // Must come before the forced save: it stores the window geometry as an option, which only marks
  // the data as changed.
  FormPlacement("save");
  // Changes of the last moments before the page closes are kept.
  AutoSave(true);
  RemoveTimedActions(nullptr);
  if (QWidget* widget = OwnerWidget()) widget->removeEventFilter(this);
  if (close_form_) close_form_->removeEventFilter(this);
  // The timer is normally a child of the owner and can outlive this object, so it is stopped and
  // cut off here rather than left to Qt's child deletion.
  if (Timer) {
    Timer->stop();
    QObject::disconnect(Timer, nullptr, this, nullptr);
  }
}

QWidget* TAppAdmin::OwnerWidget() const {
  return qobject_cast<QWidget*>(parent());
}

void TAppAdmin::InitAdmin() {
  LoadCourseBook(false);
  TimedActions.clear();
  // Creates both documents on the first call, so the steps after it can read options.
  LoadData(false);
  CreateMenuBar();
  HookFormCloseQuery(OwnerWidget());
  Randomize(static_cast<uint64_t>(GetTickCount64()));
}

// One filter serves the owner, the close form and the paint boxes. The result of PaintBoxEvent is
// not used; the base class alone decides whether the event goes further.
bool TAppAdmin::eventFilter(QObject* watched, QEvent* event) {
  if (handles_resize_ && watched == parent() && event->type() == QEvent::Resize) OwnerNotify();
  if (watched == close_form_ && event->type() == QEvent::Close) FormPlacement("save");
  PaintBoxEvent(watched, event);
  return TFrameAdmin::eventFilter(watched, event);
}

// ---- frame interface ----

void TAppAdmin::BuildPage(std::vector<std::string>& lines) {
  // The frame adds the head and the end of the page itself.
  std::vector<std::string> body;
  BeginPageWidth(body, GetCoursePage());
  // Exactly one of the two login bits is set. The letter 'U' in the page's options drops the
  // course page bit: logged in without 'U' gives 16 + 1024 = 1040, with 'U' just 16.
  const int flags = (ShellAdmin().IsLoggedIn() ? kMarkupLoggedIn : kMarkupLoggedOut) |
                    (HasPageOption('U') ? 0 : kMarkupCoursePage);
  RenderPageLinesAt(GetCourseCode(), GetCoursePage(), body, flags);
  EndPageWidth(body, GetCoursePage());
  // Runs over the finished body, so that lines added by the width hooks are processed too.
  PreprocessPage(body);
  lines.insert(lines.end(), body.begin(), body.end());
}

std::string TAppAdmin::CourseCode() const {
  return GetCourseCode();
}

// Being const, it does not create the document as GetDataFile would; before the data exists, the
// default page is the answer.
int TAppAdmin::GetCoursePage() const {
  if (!LocalData) return GetDefaultCoursePage();
  return LocalData->GetPathInt("course_page", GetDefaultCoursePage());
}

void TAppAdmin::SetCoursePage(int index) {
  TAppDataFile* data = GetDataFile();
  data->FindPath("course_page")->SetAsInteger(index);
  // Written at once, without the delay that MarkChanged gives to options.
  data->Save(kTab);
}

bool TAppAdmin::IsHeadingPage(int) const {
  return false;
}

// ---- operations ----

TBassSynth2* TAppAdmin::GetSynth() {
  // The pointer clears itself when the synthesiser is destroyed, so the next call picks up the
  // current TheSynth. The result can be null, and callers have to check it.
  if (Synth == nullptr) Synth = TheSynth;
  return Synth;
}

void TAppAdmin::StartTimer(int interval_ms) {
  if (!Timer) {
    QObject* owner = parent() != nullptr ? parent() : this;
    Timer = new QTimer(owner);
  }
  // The wanted pace is kept apart from the timer's own interval, which PaceTimer lengthens during
  // sleep; WakeTimer restores the interval from here.
  timer_pace_ms_ = interval_ms;
  Timer->setInterval(interval_ms);
  if (!timer_connected_) {
    QObject::connect(Timer, &QTimer::timeout, this, [this] { OnTimer(); });
    timer_connected_ = true;
  }
  if (!input_wake_ && QCoreApplication::instance() != nullptr) {
    input_wake_ = new TInputWake(this, [this] {
      // Input on another tab is nothing to a page that is not shown.
      const QWidget* owner = OwnerWidget();
      if (owner == nullptr || owner->isWindow() || owner->isVisible()) WakeTimer();
    });
    // Installed on the application, so input to any widget of the program passes through it, not
    // just input to this page.
    QCoreApplication::instance()->installEventFilter(input_wake_);
  }
  Timer->start();
}

void TAppAdmin::WakeTimer() {
  if (!Timer || timer_pace_ms_ <= 0) return;
  // Restarting a timer that already runs at its pace would begin its countdown again. With a pace
  // of 50 ms and input every 30 ms, no tick would ever come.
  if (Timer->isActive() && Timer->interval() == timer_pace_ms_) return;
  Timer->setInterval(timer_pace_ms_);
  Timer->start();
}

void TAppAdmin::RestTimer() {
  // Saving first also clears SaveDueTick, so a waiting save no longer counts as timed work in the
  // check below.
  if (SaveDueTick != 0) AutoSave(true);
  if (LocalData) LocalData->SaveIfDue(true);
  if (Timer && !HasTimedWork()) Timer->stop();
}

bool TAppAdmin::IsTimerAtPace() const {
  return Timer && Timer->isActive() && Timer->interval() == timer_pace_ms_;
}

// The panel refresh is left out on purpose of the count: PaceTimer plans its sleep around it. An
// override should add to this result, not replace it, or delayed saves could wait for the next
// refresh.
bool TAppAdmin::HasTimedWork() {
  // A failing save waits for the program's retry, not for this timer.
  return (OverlayPainter && OverlayPainter->Enabled) || !TimedActions.empty() || SaveDueTick != 0 ||
         (LocalData && LocalData->PendingSave != 0 && !LocalData->SaveFailing());
}

void TAppAdmin::OnTimer() {
  // The handler is off while a tick runs, so a tick never re-enters.
  if (!timer_connected_) return;
  timer_connected_ = false;
  TimerTick(Timer);
  timer_connected_ = true;
  // Decided after the tick, so that actions it queued or used up, and saves it marked or wrote,
  // are taken into account.
  PaceTimer();
}

// With timed work the timer keeps its pace. Without, it sleeps until the
// next panel refresh, or stops when there is no panel to refresh.
void TAppAdmin::PaceTimer() {
  if (!Timer || State == kAdminDestroying) return;
  if (HasTimedWork()) {
    if (Timer->interval() != timer_pace_ms_) Timer->setInterval(timer_pace_ms_);
    return;
  }
  if (!PaintBox && !OverlayPainter) {
    Timer->stop();
    return;
  }
  const int64_t wait = panel_refresh_due_ - GetTickCount64();
  // With a pace of 50 ms, a refresh due in 3200 ms gives a sleep of 3200, and an overdue one gives
  // 50. The clamp requires a pace no greater than kPanelRefreshMs.
  Timer->setInterval(static_cast<int>(std::clamp<int64_t>(wait, timer_pace_ms_, kPanelRefreshMs)));
}

// Derived from the Qt class name and then cached: "orv::TPianoAdmin" becomes "PianoAdmin",
// "pianoadmin", "piano" and finally "piano_course". A subclass needs Q_OBJECT, otherwise the name
// of its nearest ancestor that has it is used. A first call from a base constructor would cache
// the base class's name for good.
std::string TAppAdmin::GetCourseCode() const {
  if (!course_code_.empty()) return course_code_;
  std::string name = metaObject()->className();
  const size_t colon = name.rfind("::");
  if (colon != std::string::npos) name.erase(0, colon + 2);
  if (name.size() > 2 && name[0] == 'T') name.erase(0, 1);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // The search starts at the second character, so a name that begins with "admin" is not cut down
  // to nothing.
  const size_t admin = name.find("admin", 1);
  if (admin != std::string::npos) name.erase(admin);
  course_code_ = name + "_course";
  return course_code_;
}

// Keeps the part before the first underscore: "piano_course" gives "PIANO".
std::string TAppAdmin::GetCourseCodeUpper() const {
  std::string code = GetCourseCode();
  code = code.substr(0, code.find('_'));
  std::transform(code.begin(), code.end(), code.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return code;
}

// While the document has no file name, each call tries the load again; if there is still no path,
// the caller gets the document in memory.
TAppDataFile* TAppAdmin::GetDataFile() {
  if (!LocalData || LocalData->FileName.empty()) LoadData(false);
  return LocalData.get();
}

TXMLNode* TAppAdmin::GetOptions() {
  return GetDataFile()->FindPath("options");
}
TXMLNode* TAppAdmin::GetHistoryNode() {
  return GetDataFile()->FindPath("history");
}
TXMLNode* TAppAdmin::GetRatingsNode() {
  return GetDataFile()->FindPath("ratings");
}

std::string TAppAdmin::GetOption(const std::string& name, const std::string& def) {
  return GetOptions()->GetPathText(name, def);
}

// Setting the same value again also schedules a save, as the old value is not compared. The typed
// setters end here, so numbers are stored as decimal text and booleans as "1" or "0".
void TAppAdmin::SetOption(const std::string& name, const std::string& value) {
  GetOptions()->FindPath(name)->SetText(value);
  MarkChanged();
}

int64_t TAppAdmin::GetOptionInt(const std::string& name, int64_t def) {
  return GetOptions()->GetPathInt64(name, def);
}

void TAppAdmin::SetOptionInt(const std::string& name, int64_t value) {
  SetOption(name, std::to_string(value));
}

bool TAppAdmin::GetOptionBool(const std::string& name, bool def) {
  return GetOptions()->GetPathBool(name, def);
}

void TAppAdmin::SetOptionBool(const std::string& name, bool value) {
  SetOption(name, value ? "1" : "0");
}

void TAppAdmin::ToggleOption(const std::string& name) {
  const std::string value = GetOption(name);
  // A missing option counts as off. Any text other than "0" counts as on, so even "false" toggles
  // to "0".
  SetOption(name, value.empty() || value == "0" ? "1" : "0");
}

std::string TAppAdmin::GetMenuPath() {
  return GetOption("menu_path");
}

// Splits at the first '#': "a/b#120" stores the text "a/b" and the attribute pos "120". Without a
// '#', an earlier pos is left unchanged.
void TAppAdmin::SetMenuPath(const std::string& code) {
  TXMLNode* node = GetOptions()->FindPath("menu_path");
  const size_t hash = code.find('#');
  node->SetText(code.substr(0, hash));
  if (hash != std::string::npos) node->SetAttr("pos", code.substr(hash + 1));
  // A "~" position is a passing one: it is not saved on its own.
  if (code.empty() || code[0] != '~') MarkChanged();
}

std::string TAppAdmin::GetCustomInstruments() {
  return GetOption("custom_instruments");
}
std::string TAppAdmin::GetSelectedInstrument() {
  return GetOption("selected_instrument", DefaultInstrument);
}
void TAppAdmin::SetSelectedInstrument(const std::string& id) {
  SetOption("selected_instrument", id);
}
void TAppAdmin::SetupInstruments(bool piano, bool strings, bool custom,
                                 const std::string& default_id) {
  if (!Instruments) Instruments = std::make_unique<TInstruments>(this);
  Instruments->Reset(piano, strings, custom);
  // Comes after Reset, because a default is accepted only if the list already holds it.
  Instruments->SetDefaultId(default_id);
}

void TAppAdmin::SetInstrHanded(const std::string& value) {
  SetOption("instr_handed", value);
}
int64_t TAppAdmin::GetMidiSync() {
  return GetOptionInt("midi_sync", 0);
}
void TAppAdmin::SetMidiSync(int64_t value) {
  SetOptionInt("midi_sync", value);
}
void TAppAdmin::ToggleMidiSync() {
  SetMidiSync((GetMidiSync() + 1) % 2);
}

void TAppAdmin::MarkChanged() {
  if (!LocalData) return;
  // Each change pushes the due time back, so a run of quick changes ends in a single save.
  SaveDueTick = GetTickCount64() + kSaveDelayMs;
  // Needed because the timer may be stopped or asleep for up to kPanelRefreshMs, far longer than
  // the save delay.
  WakeTimer();
}

// Without force, it writes only when a save is waiting (SaveDueTick is not 0) and its time has
// come. With force, it writes even if nothing was marked.
void TAppAdmin::AutoSave(bool force) {
  if (!LocalData) return;
  if (!force && (SaveDueTick == 0 || SaveDueTick > GetTickCount64())) return;
  // Cleared before writing, so a change marked while the files are being saved keeps its own new
  // due time.
  SaveDueTick = 0;
  if (SyncData) SyncData->Save(kTab);
  LocalData->Save(kTab);
}

void TAppAdmin::LoadData(bool force) {
  if (!LocalData) {
    LocalData = CreateLocalData();
    SyncData = CreateSyncData();
    force = true;
  }
  // Loaded means having both content and a file name; an empty document is opened again on the
  // next call.
  if (!force && LocalData->Count() > 0 && !LocalData->FileName.empty()) return;
  const std::string local = GetCourseDataFolder("xml");
  // Without a path both documents stay usable in memory, and AfterLoadData is not called.
  if (local.empty()) return;
  // Damaged course data is mended and the learner told, as of every file of
  // theirs.
  OpenRepairing(*LocalData, local, false, {}, {});
  OpenRepairing(*SyncData, GetCourseDataFolder("sync"), false, {}, {});
  AfterLoadData();
}

int TAppAdmin::GetRating(const std::string& key) {
  return GetRatingsNode()->GetPathInt(key, 0);
}

void TAppAdmin::SetRating(const std::string& key, int value) {
  TXMLNode* node = GetRatingsNode()->FindPath(key);
  node->SetAsInteger(value);
  // The time of the rating is kept beside its value, in UTC but as text without a zone mark.
  node->SetAttr("utc", QDateTime::currentDateTimeUtc()
                           .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                           .toStdString());
  MarkChanged();
}

std::string TAppAdmin::GetPageOptionsText(int page_index) const {
  return GetPageOptions(GetCourseCode(), page_index);
}

bool TAppAdmin::HasPageOption(char letter) const {
  return GetPageOptionsText(GetCoursePage()).find(letter) != std::string::npos;
}

// The action is matched without regard to case, and an unknown one does nothing. Only an owner
// that is a window of its own has its geometry saved; a page embedded in another widget does not.
// Base64 turns the binary geometry into text that an option can hold.
void TAppAdmin::FormPlacement(const std::string& action) {
  std::string what = action;
  std::transform(what.begin(), what.end(), what.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  QWidget* owner = OwnerWidget();
  if (owner == nullptr || !LocalData) return;
  if (what == "load") {
    const std::string saved = GetOption("mainform");
    if (!saved.empty())
      owner->restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(saved)));
  } else if (what == "save" && owner->isWindow()) {
    SetOption("mainform", owner->saveGeometry().toBase64().toStdString());
  }
}

// An empty predicate removes every action.
void TAppAdmin::RemoveTimedActions(const std::function<bool(TTimerAction*)>& predicate) {
  LockTimedActions();
  if (!predicate) {
    TimedActions.clear();
  } else {
    // Runs from the end, so erasing an entry does not shift those still to be checked.
    for (size_t i = TimedActions.size(); i-- > 0;)
      if (predicate(TimedActions[i].get())) TimedActions.erase(TimedActions.begin() + i);
  }
  UnlockTimedActions();
}

// Runs at most one action per call and looks only at the front. Whoever queues actions must keep
// them ordered by DueTick: at tick 200, a front due at 500 holds back a second one due at 100.
void TAppAdmin::RunTimedActions() {
  LockTimedActions();
  const bool due = !TimedActions.empty() && TimedActions.front()->DueTick <= GetTickCount64();
  UnlockTimedActions();
  if (!due) return;
  LockTimedActions();
  // Taken out of the queue before it runs, so its handler may add or remove actions. It is
  // destroyed when this method returns, so ExecuteTimedAction must not keep the pointer.
  std::unique_ptr<TTimerAction> action = std::move(TimedActions.front());
  TimedActions.erase(TimedActions.begin());
  UnlockTimedActions();
  ExecuteTimedAction(action.get());
}

// Climbs from the node itself to the first document or instrument list that knows its
// administrator. A node detached from these gives null.
TAppAdmin* TAppAdmin::AdminOfNode(const TXMLNode* node) {
  for (; node != nullptr; node = node->Parent()) {
    if (auto* local = dynamic_cast<const TAppDataFile*>(node)) return local->Admin();
    if (auto* sync = dynamic_cast<const TAppSyncFile*>(node)) return sync->Admin();
    if (auto* list = dynamic_cast<const TInstruments*>(node)) return list->Admin();
  }
  return nullptr;
}

// An administrator is a child of its page, so it is not among a control's ancestors but beside one
// of them; the direct children of each ancestor widget are therefore searched too. The children of
// the starting component are not, so passing the page itself does not find the administrator it
// owns.
TAppAdmin* TAppAdmin::AdminOfControl(QObject* component) {
  for (QObject* owner = component; owner != nullptr; owner = owner->parent()) {
    if (auto* admin = qobject_cast<TAppAdmin*>(owner)) return admin;
    if (owner->isWidgetType() && owner != component)
      for (QObject* child : owner->children())
        if (auto* admin = qobject_cast<TAppAdmin*>(child)) return admin;
  }
  return nullptr;
}

// ---- virtual slots ----

int64_t TAppAdmin::GetMetronome() {
  return GetOptionInt(GetMetronomeName(), 60);
}
void TAppAdmin::SetMetronome(int64_t value) {
  SetOptionInt(GetMetronomeName(), value);
}

// Read from the course data, with page 0 when there is no document or no entry.
int TAppAdmin::GetDefaultCoursePage() const {
  return LocalData ? LocalData->GetPathInt("default_course_page", 0) : 0;
}

std::string TAppAdmin::GetMetronomeName() {
  return "metronome";
}

bool TAppAdmin::TryOwnLink(const std::string& link, bool def) {
  return link.empty() ? def : HandleLink(link);
}

void TAppAdmin::WriteTrainerTitle(std::vector<std::string>& lines) {
  lines.push_back("Page trainer...");
}

void TAppAdmin::ShowText(const std::string& text) {
  ShowMessage(text);
}

std::string TAppAdmin::GetAppTitle() {
  return QCoreApplication::applicationName().toStdString();
}

std::string TAppAdmin::GetDefaultLanguage() {
  return "eng";
}

void TAppAdmin::DoStop() {
  Stop();
}
bool TAppAdmin::CanExecute(const std::string&) {
  return true;
}
void TAppAdmin::DoPause() {
  Pause();
}

void TAppAdmin::NotifyOwnerChanged() {
  // The book is reloaded before the event goes out, so a listener that redraws already sees the
  // new pages.
  LoadCourseBook(true);
  if (OnAdminEvent) OnAdminEvent(this, kOwnerChangedCode, kOwnerChangedValue);
}

void TAppAdmin::OnHttpResultData(const std::string& text) {
  // The text must start with "<api" at its very first character; anything else, even a leading
  // space, is dropped silently.
  if (text.rfind("<api", 0) != 0) return;
  auto node = std::make_unique<TXMLNode>();
  if (!node->SetSource(text)) {
    // An account reply carries account values: only its length is logged.
    LogException("OnHttpResultData: reply of " + std::to_string(text.size()) +
                 " characters did not parse");
    // OnApiResult is called after a failed parse as well, with an emptied node, so overrides must
    // cope with missing values. The node lives only for the length of that call.
    node->Clear();
  }
  OnApiResult(node.get());
}

void TAppAdmin::OnApiResult(TXMLNode*) {}

void TAppAdmin::RefreshPage() {
  if (HtmlViewer) ShowPage(HtmlViewer, PageCode);
}

void TAppAdmin::ReattachOwnerComponents() {
  CreateMenuBar();
}

bool TAppAdmin::GetScreenOn() {
  return GetOptionBool("screen_on", false);
}
void TAppAdmin::SetScreenOn(bool value) {
  SetOptionBool("screen_on", value);
}
int64_t TAppAdmin::GetBackgroundActivity() {
  return GetOptionInt("background_activity", 0);
}
void TAppAdmin::SetBackgroundActivity(int64_t value) {
  SetOptionInt("background_activity", value);
}

void TAppAdmin::LoadViewerText(const std::string&) {}

bool TAppAdmin::Notify(int64_t code, int64_t a, int64_t b) {
  if (code != 8101) return false;
  UpdatePage(a, b);
  return true;
}

void TAppAdmin::BuildPage(const std::string&, std::vector<std::string>& lines) {
  BuildCoursePage(lines);
}

// This base version ignores both values; an override receives them from Notify, while
// FinishConstruction passes zeros.
void TAppAdmin::UpdatePage(int64_t, int64_t) {
  ShowPage(nullptr, "home");
}

// Paused does not count as running, and neither does created but not yet started.
bool TAppAdmin::IsRunning() const {
  return State == kAdminStarted;
}

std::string TAppAdmin::GetDataFolder() {
  // Before start-up chose the data folder, the per-user one.
  return DataFolder.empty() ? GetCommonDataFolder("Kellmoor/ORV3", false) : WithSlash(DataFolder);
}

// With this empty default LoadData opens no file; a course that keeps its data overrides it and
// returns a path for "xml" and for "sync".
std::string TAppAdmin::GetCourseDataFolder(const std::string&) {
  return {};
}

bool TAppAdmin::IsPortrait() const {
  const QWidget* owner = OwnerWidget();
  // A square owner counts as landscape.
  return owner != nullptr && owner->width() < owner->height();
}

std::string TAppAdmin::GetTempFolder() {
  return GetDataFolder() + "temp/";
}

// An existing navigation is reset, not replaced, so pointers to the object stay valid.
void TAppAdmin::CreateNavigation() {
  if (Navigation != nullptr)
    Navigation->Reset();
  else
    Navigation = new TAppNavigation(this);
}

void TAppAdmin::RebuildNavigation() {
  if (!IsDestroying() && State != kAdminCreating && Navigation != nullptr) CreateNavigation();
}

bool TAppAdmin::Start() {
  State = kAdminStarted;
  return true;
}

void TAppAdmin::Pause() {
  State = kAdminPaused;
}

void TAppAdmin::Resume() {
  // A stopped administrator is not revived by this; it needs Start.
  if (State == kAdminPaused) State = kAdminStarted;
}

bool TAppAdmin::Stop() {
  // Read before the state changes. Stopping while paused therefore returns false.
  const bool was_running = IsRunning();
  State = kAdminStopped;
  return was_running;
}

std::unique_ptr<TAppDataFile> TAppAdmin::CreateLocalData() {
  return std::make_unique<TAppDataFile>(this);
}

TAppSyncFile::TAppSyncFile(TAppAdmin* admin) : TSyncFile(kRootTag), admin_(admin) {
  DeclareSectionRole(kRootTag, "", TSectionRole::kNamed);
  DeclareSectionRole(kRootTag, "*", TSectionRole::kNamed);
}

std::unique_ptr<TAppSyncFile> TAppAdmin::CreateSyncData() {
  return std::make_unique<TAppSyncFile>(this);
}

std::unique_ptr<TXMLNode> TAppAdmin::CreateDataNode(std::string_view, TXMLNode*) {
  return nullptr;
}

void TAppAdmin::TimerTick(QObject*) {
  if (OverlayPainter && OverlayPainter->Enabled) OverlayPainter->CheckTimers();
  RunTimedActions();
  const int64_t now = GetTickCount64();
  if (panel_refresh_due_ == 0) {
    // The first tick only sets the due time, so the first refresh comes one full interval later.
    // Later ones count from the tick that ran them: due at 15000 but run at 15020, the next is due
    // at 20020.
    panel_refresh_due_ = now + kPanelRefreshMs;
  } else if (panel_refresh_due_ <= now) {
    panel_refresh_due_ = now + kPanelRefreshMs;
    CallRefreshPanels();
  }
  AutoSave(false);
}

void TAppAdmin::ExecuteTimedAction(TTimerAction*) {}

void TAppAdmin::HookFormCloseQuery(QWidget* form) {
  if (form == nullptr) form = OwnerWidget();
  // Only a top-level window is hooked, and the first one stays hooked for as long as it exists.
  if (form == nullptr || !form->isWindow() || close_form_) return;
  close_form_ = form;
  // The owner already has this filter from the constructor.
  if (form != parent()) form->installEventFilter(this);
}

void TAppAdmin::TerminateApp() {
  QWidget* owner = OwnerWidget();
  QWidget* window = owner != nullptr ? owner->window() : nullptr;
  // Closing the window, unlike quitting, sends a close event, which lets the placement be stored
  // and lets the window refuse.
  if (window != nullptr)
    window->close();
  else
    QCoreApplication::quit();
}

void TAppAdmin::MinimizeApp() {
  QWidget* owner = OwnerWidget();
  if (owner != nullptr) owner->window()->showMinimized();
}

void TAppAdmin::HvHotSpotClick(QObject*, const std::string& link, bool& handled) {
  handled = HandleLink(link);
}

void TAppAdmin::HvHotSpotCovered(QObject* sender, const std::string& link, bool& handled) {
  // Resting the pointer on a link only reports the hover; it never runs it.
  handled = true;
  LinkHover(sender, link);
}

void TAppAdmin::LinkHover(QObject*, const std::string& link) {
  // The hover travels the same way as a click but under its own prefix: "play" arrives as
  // "Hover@play", so the link's own command is not what gets handled.
  HandleLink("Hover@" + link);
}

void TAppAdmin::HvObjectClick(QObject*, QWidget*, const std::string& link) {
  HandleLink(link);
}

bool TAppAdmin::RequestImage(const std::string&, QByteArray&) {
  return false;
}

void TAppAdmin::LoadSoundFontProfile(const std::string& path) {
  if (!SoundFontProfile) SoundFontProfile = std::make_unique<TSoundFontProfile>();
  if (FileExistsW(path)) {
    SoundFontProfile->Open(path, false);
  } else if (const std::string folder = ExtractFilePathW(path);
             !folder.empty() && DirectoryExistsW(folder)) {
    SoundFontProfile->Open(path, true);
  }
  // Also done when neither branch opened anything, as for a missing folder. Without a synthesiser
  // the profile keeps the one it had.
  if (TBassSynth2* synth = GetSynth()) SoundFontProfile->Synth = synth;
}

int64_t TAppAdmin::GetChannelVolume(int) {
  return 0;
}

}  // namespace orv
