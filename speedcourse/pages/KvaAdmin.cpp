/*
 * Runs the speed course: it stores the learner's settings, loads drills, writes their score pages
 * and starts and stops playback. InitAdmin publishes the globals and builds the tune, profile,
 * speed plan and player, which work on one shared tune; DoneAdmin withdraws the globals again. A
 * chosen drill is loaded into that tune, and its score is written as HTML below the "~temp" node
 * that the active view selects. Settings live in a local file and a synced one, the latter with a
 * stamp on each changed choice. Changes are reported to the owner as numeric codes through
 * OnAdminEvent.
 */
#include "speedcourse/pages/KvaAdmin.h"

#include <algorithm>

#include "foundation/AppStrings.h"
#include "foundation/DebugLog.h"
#include "foundation/Files.h"
#include "foundation/ProcessState.h"
#include "foundation/Random.h"
#include "foundation/Resources.h"
#include "foundation/Streams.h"
#include "foundation/TextEscapes.h"
#include "foundation/TimeStamps.h"
#include "foundation/ui/CanvasState.h"
#include "foundation/xml/DamagedFiles.h"
#include "shell/DataFolders.h"
#include "shell/Frame.h"
#include "shell/ShellAdmin.h"
#include "sound/BassSynth.h"
#include "sound/SpeedCurve.h"
#include "sound/clips/AudioClip.h"
#include "sound/clips/ClipsFile.h"
#include "speedcourse/KvaDrills.h"
#include "speedcourse/KvaProfile.h"
#include "speedcourse/KvaTune.h"
#include "speedcourse/PageColors.h"
#include "speedcourse/pages/CoursePictures.h"

namespace orv {

// The first two are set in InitAdmin and cleared in DoneAdmin, and own nothing: tune_ holds the
// tune. KvaModule is only read here and may be null.
TkvaAdmin* KvaAdmin = nullptr;
TKvaTune* KvaTune = nullptr;
IKvaModule* KvaModule = nullptr;

namespace {

constexpr const char* kTab = "\t";
constexpr int kDelayedSaveSeconds = 400;
// The loop bounds given while the learner has stored none.
constexpr int kLoopOffFrom = 0;
constexpr int kLoopOffTo = 99;
constexpr int kDemoDrill = 3505;
constexpr int kDemoFadeNotes = 8;

}  // namespace

// A second call returns the admin at hand and ignores its owner. The test relies on InitAdmin,
// which sets the global.
TkvaAdmin* CreateKvaAdmin(QObject* owner) {
  if (KvaAdmin != nullptr) return KvaAdmin;
  return TAppAdmin::MakeAdmin<TkvaAdmin>(owner);
}

TkvaAdmin::TkvaAdmin(QObject* owner, TCourseSynth* synth)
    : TOrvAppAdmin(owner), synth_override_(synth) {}

TkvaAdmin::~TkvaAdmin() {
  // The base destructor reaches only its own DoneAdmin.
  State = kAdminDestroying;
  DoneAdmin();
  // The player goes after DoneAdmin, which stops the synthesiser whose marker handler still points
  // at it.
  Player.reset();
}

// ---- life cycle ----

TKvaProfile* TkvaAdmin::GetProfile() {
  // Made on first use. When InitAdmin asks for it the player does not exist yet, so Player is null
  // here and InitAdmin sets it afterwards.
  if (!Profile) {
    Profile = std::make_unique<TKvaProfile>(GetUserClientIdText(), 3);
    Profile->OnNotify = [this](void*, int64_t a, int64_t b) {
      if (OnAdminEvent && !IsDestroying()) OnAdminEvent(this, a, b);
    };
    Profile->Reload("");
    Profile->Tune = KvaTune;
    Profile->Player = Player.get();
    Profile->Course = this;
  }
  return Profile.get();
}

TKvaDrills* TkvaAdmin::GetDrillHistory() {
  if (!DrillHistory) {
    DrillHistory = std::make_unique<TKvaDrills>("kva_drills", GetUserClientIdText(), 3);
    DrillHistory->Reload("");
  }
  return DrillHistory.get();
}

// Without a user folder the list goes to "unreg/" below the users folder. The separator is added
// only where it is missing, so "u/ann" and "u/ann/" both give "u/ann/local/kva_my_clips.xml".
std::string TkvaAdmin::GetClipListFileName() {
  std::string user = ShellAdmin().GetUserFolder();
  if (user.empty()) {
    const std::string users = UsersFolder.empty() ? GetDataFolder() + "users/" : UsersFolder;
    user = users + "unreg/";
  }
  if (user.back() != '/') user += '/';
  return user + "local/kva_my_clips.xml";
}

void TkvaAdmin::InitAdmin() {
  KvaAdmin = this;
  TOrvAppAdmin::InitAdmin();
  // The tune comes before the profile and the player, as both are handed the KvaTune pointer as it
  // stands.
  tune_ = std::make_unique<TKvaTune>();
  KvaTune = tune_.get();
  const std::string clip_list = GetClipListFileName();
  ForceDirectoriesW(ExtractFilePathW(clip_list));
  ClipList = std::make_unique<TClipsFile>();
  ClipList->SetTag(TXmlFile::RootTagFromFileName(clip_list));
  // A damaged list is mended and the learner told, as of every file of theirs.
  OpenRepairing(*ClipList, clip_list, false, {}, {});
  // With a parent of another kind no handler is set here, and the null test before each call drops
  // the events.
  if (auto* frame = dynamic_cast<TOrvFrame*>(parent())) {
    OnAdminEvent = [frame](TAppAdmin* sender, int64_t a, int64_t b) {
      frame->Notify(sender, a, b);
    };
  }
  GetProfile();
  StartTimer(100);
  LoadSoundFontProfile("");
  if (IsDeveloperMode()) LoadSoundFontProfile(GetExeFolder() + "Resources/SoundFont/gm.sfp");
  SpeedPlan = std::make_unique<TSpeedCurveData>();
  Player = std::make_unique<TKvaPlayer>(*this);
  Player->Plan = SpeedPlan.get();
  Player->Tune = KvaTune;
  Profile->Player = Player.get();
  // This comes last because loading a drill uses the tune and the speed plan without testing for
  // them.
  RestoreChosenDrill();
}

void TkvaAdmin::DoneAdmin() {
  // The first call clears the global, so a later one, such as the destructor's after an explicit
  // close, does nothing.
  if (KvaAdmin != this) return;
  // No owner hears of the closing: the owner may be going itself.
  OnAdminEvent = nullptr;
  // The player's marker handler points at the player until the synthesiser stops.
  if (TCourseSynth* synth = GetSynth()) synth->Stop();
  KvaAdmin = nullptr;
  KvaTune = nullptr;
  ClipList.reset();
  CourseClip.reset();
  TOrvAppAdmin::DoneAdmin();
}

// A synthesiser given to the constructor takes the place of the application's own.
TCourseSynth* TkvaAdmin::GetSynth() {
  if (synth_override_ != nullptr) return synth_override_;
  return TAppAdmin::GetSynth();
}

void TkvaAdmin::NotifyOwner(TKvaPlayer*, std::int64_t value, std::int64_t code) {
  if (OnAdminEvent && !IsDestroying()) OnAdminEvent(this, value, code);
}

bool TkvaAdmin::IsBusy() const {
  return orv::IsBusy();
}

void TkvaAdmin::ChangeBusy(int delta) {
  orv::ChangeBusy(delta, "speed profile");
}

std::string TkvaAdmin::GetCourseCode() const {
  return TAppAdmin::GetCourseCode();
}

// Reports a plain code with the fixed value 1101, whereas NotifyOwner passes on the player's own
// pair.
void TkvaAdmin::NotifyCode(int64_t code) {
  if (OnAdminEvent && !IsDestroying()) OnAdminEvent(this, 1101, code);
}

// ---- settings ----

TXMLNode* TkvaAdmin::Local() {
  return GetDataFile();
}

TXMLNode* TkvaAdmin::Synced() {
  // The result is dropped: the call is made so that the data files are open before SyncData is
  // used.
  GetDataFile();
  return SyncData.get();
}

void TkvaAdmin::SaveLocal() {
  GetDataFile()->Save(kTab);
}

void TkvaAdmin::SaveSynced() {
  GetDataFile();
  SyncData->Save(kTab);
}

int TkvaAdmin::GetLocalInt(const std::string& key, int def) {
  return Local()->GetPathInt(key, def);
}

void TkvaAdmin::SetLocalInt(const std::string& key, int value) {
  // The node is used untested, so FindPath is relied on to give one for a key not stored before.
  Local()->FindPath(key)->SetAsInteger(value);
  SaveLocal();
}

void TkvaAdmin::SetLocalIntLater(const std::string& key, int value) {
  TXMLNode* node = Local()->FindPath(key);
  // The value it holds already (a page applying its volume as it shows) is
  // nothing to save.
  if (node->GetText() == std::to_string(value)) return;
  node->SetAsInteger(value);
  // The value counts at once, but the file is written later, by SaveIfDue in TimerTick; hence the
  // timer must be awake. A SaveLocal for another key writes the same file sooner.
  GetDataFile()->SaveLater(kDelayedSaveSeconds);
  WakeTimer();
}

int TkvaAdmin::GetSyncedInt(const std::string& key, int def) {
  return Synced()->GetPathInt(key, def);
}

void TkvaAdmin::SetSyncedInt(const std::string& key, int value) {
  SetSyncedText(key, std::to_string(value));
}

bool TkvaAdmin::GetSyncedFlag(const std::string& key, bool def) {
  return Synced()->GetPathBool(key, def);
}

void TkvaAdmin::SetSyncedFlag(const std::string& key, bool on) {
  SetSyncedText(key, on ? "1" : "0");
}

// The integer and flag setters come through here too, so every synced setting in this class gets
// its stamp by the same rule. A node with children is left alone, and choosing "25" where "25"
// stands keeps the old stamp, so that it cannot outrank a newer choice made elsewhere.
void TkvaAdmin::SetSyncedText(const std::string& key, const std::string& text) {
  TXMLNode* node = Synced()->FindPath(key);
  // A choice is stamped when it changes, so that where both computers chose
  // anew, the later choice stands on both after their syncs.
  if (node->Count() == 0 && node->GetText() != text) {
    node->SetText(text);
    node->StampWrite(*Synced());
  }
  SaveSynced();
}

void TkvaAdmin::ToggleSyncedFlag(const std::string& key) {
  // An unset flag counts as on, so its first toggle stores "0". That fits keys whose getter also
  // defaults to true, such as "fb_staff".
  SetSyncedFlag(key, !GetSyncedFlag(key, true));
}

int TkvaAdmin::GetLoopFrom() {
  return GetLocalInt("fb_from", kLoopOffFrom);
}
int TkvaAdmin::GetLoopTo() {
  return GetLocalInt("fb_to", kLoopOffTo);
}
void TkvaAdmin::SetLoopFrom(int bar) {
  SetLocalInt("fb_from", bar);
}
void TkvaAdmin::SetLoopTo(int bar) {
  SetLocalInt("fb_to", bar);
}

int TkvaAdmin::GetActiveView() {
  // A missing entry and a stored 0 both mean the course view.
  const int view = GetLocalInt("active_view", 0);
  return view == 0 ? kvaViewCourse : view;
}

void TkvaAdmin::SetActiveView(int view) {
  // The view is stored first because GetDrillNode, and with it WriteScore below, chooses its node
  // by the active view.
  SetLocalInt("active_view", view);
  GetProfile()->StopRun();
  if (view == kvaViewSolo) {
    LoadSoloDrill();
    WriteScore(true);
  }
  // The views share one tune. If the solo view has loaded kDrillPool meanwhile, the tune's id
  // differs from DrillId, and the last drill command is run again to bring the drill back.
  if (view == kvaViewDrills && DrillId != 0 && KvaTune->TuneID != DrillId)
    HandleLink(Local()->GetPathText("last_drills_cmd"));
}

int TkvaAdmin::GetLastDrill() {
  return GetLocalInt("last_drill", 0);
}
void TkvaAdmin::SetLastDrill(int id) {
  SetLocalInt("last_drill", id);
}

int TkvaAdmin::GetLeadVolume() {
  return GetLocalInt("vol_lead", 80);
}
void TkvaAdmin::SetLeadVolume(int percent) {
  SetLocalIntLater("vol_lead", percent);
  if (Player) Player->ApplyVolumes();
}

int TkvaAdmin::GetAudioVolume() {
  // Brings a stored value into range on reading: 130 is used as 100.
  return std::clamp(GetLocalInt("vol_audio", 55), 0, 100);
}
void TkvaAdmin::SetAudioVolume(int percent) {
  SetLocalIntLater("vol_audio", percent);
  if (Player) Player->ApplyVolumes();
  // The speed plan keeps a volume of its own, which ApplyVolumes on the player is not relied on to
  // reach.
  UpdatePlanVolume();
}

int TkvaAdmin::GetMetronomeVolume() {
  return GetLocalInt("vol_mm", 50);
}
void TkvaAdmin::SetMetronomeVolume(int percent) {
  SetLocalIntLater("vol_mm", percent);
  if (Player) Player->ApplyVolumes();
}

int TkvaAdmin::GetAxePatch() {
  return GetSyncedInt("axe > patch", 25);
}
void TkvaAdmin::SetAxePatch(int program) {
  SetSyncedInt("axe > patch", program);
}
int TkvaAdmin::GetAxeView() {
  return GetSyncedInt("axe > view", 0);
}
void TkvaAdmin::SetAxeView(int view) {
  SetSyncedInt("axe > view", view);
}
int TkvaAdmin::GetAxeDots() {
  return GetSyncedInt("axe > dots", 0);
}
void TkvaAdmin::SetAxeDots(int choice) {
  SetSyncedInt("axe > dots", choice);
}
int TkvaAdmin::GetMetronomeNote() {
  return GetSyncedInt("mm > note", 76);
}
void TkvaAdmin::SetMetronomeNote(int key) {
  SetSyncedInt("mm > note", key);
}
int TkvaAdmin::GetTuningSemitones() {
  return GetSyncedInt("tuning > semitones", 0);
}
void TkvaAdmin::SetTuningSemitones(int semitones) {
  SetSyncedInt("tuning > semitones", semitones);
}
int TkvaAdmin::GetTuningCents() {
  return GetSyncedInt("tuning > cents", 0);
}
void TkvaAdmin::SetTuningCents(int cents) {
  SetSyncedInt("tuning > cents", cents);
}
bool TkvaAdmin::GetShowStaff() {
  return GetSyncedFlag("fb_staff", true);
}
bool TkvaAdmin::GetShowTab() {
  return GetSyncedFlag("fb_tab", true);
}
bool TkvaAdmin::GetProfileFingering() {
  return GetSyncedFlag("profile_fingering", true);
}
void TkvaAdmin::SetProfileFingering(bool on) {
  SetSyncedFlag("profile_fingering", on);
}
bool TkvaAdmin::GetDrillFingering() {
  return GetSyncedFlag("drill_fingering", true);
}
void TkvaAdmin::SetDrillFingering(bool on) {
  SetSyncedFlag("drill_fingering", on);
}
bool TkvaAdmin::GetSoloFingering() {
  return GetSyncedFlag("solo_fingering", true);
}
void TkvaAdmin::SetSoloFingering(bool on) {
  SetSyncedFlag("solo_fingering", on);
}

// Gives each drill its own entry: "shift_root_" with drill 3505 becomes "shift_root_3505".
std::string TkvaAdmin::ShiftKey(const char* prefix) const {
  return prefix + std::to_string(DrillId);
}

int TkvaAdmin::GetShiftRoot() {
  return DrillId > 0 ? GetSyncedInt(ShiftKey("shift_root_"), 0) : 0;
}
void TkvaAdmin::SetShiftRoot(int value) {
  // With no drill chosen nothing is stored, or the value would land under "shift_root_0", which
  // belongs to no drill.
  if (DrillId <= 0) return;
  SetSyncedInt(ShiftKey("shift_root_"), value);
  if (Player) Player->SetShiftRoot(value);
}
int TkvaAdmin::GetShiftAuto() {
  return DrillId > 0 ? GetSyncedInt(ShiftKey("shift_auto_"), 0) : 0;
}
void TkvaAdmin::SetShiftAuto(int value) {
  if (DrillId <= 0) return;
  SetSyncedInt(ShiftKey("shift_auto_"), value);
  if (Player) Player->SetShiftAuto(value);
}

void TkvaAdmin::ToggleMediaTrainerAxe() {
  ToggleOption("media_trainer_hide_axe");
}

bool TkvaAdmin::IsMediaTrainerAxeHidden() {
  // The option hides the axe in the media view only; elsewhere this is false whatever is stored.
  return GetActiveView() == kvaViewMedia && GetOptionBool("media_trainer_hide_axe", false);
}

// ---- drills and phrases ----

TXMLNode* TkvaAdmin::GetDrillNode() {
  // Pages are kept apart by view: drill 3505 is written under "Drill3505", the solo score under
  // "Solo", and other views use the "~temp" node itself.
  TXMLNode* temp = Local()->FindPath("~temp");
  switch (GetActiveView()) {
    case kvaViewDrills:
      return temp->FindPath("Drill" + std::to_string(DrillId));
    case kvaViewSolo:
      return temp->FindPath("Solo");
    default:
      return temp;
  }
}

// A failed load is only logged. Callers get no result and go on with the tune as the load left it.
void TkvaAdmin::LoadLibraryDrill(int id) {
  std::vector<std::string> lines;
  GetBuiltinDrill(lines, id);
  const KvaLoadResult result = KvaTune->LoadFromLines(lines, id);
  if (!result) LogError("Drill " + std::to_string(id) + ": " + result.message);
}

void TkvaAdmin::LoadFingeringDrill() {
  CurrentBar = -1;
  CueCount = 0;
  SpeedPlan->SpeedCurveMode = true;
  LoadLibraryDrill(kDrillFingering);
}

void TkvaAdmin::LoadSoloDrill() {
  // Bar -1 stands for no current bar; it and the cue count are reset so that marks of the former
  // tune do not carry over.
  CurrentBar = -1;
  CueCount = 0;
  LoadLibraryDrill(kDrillPool);
  ApplySoloLoop();
}

// Copies the stored loop into the tune, so it must run after each load of the solo phrase and
// whenever the bounds change.
void TkvaAdmin::ApplySoloLoop() {
  KvaTune->BarFrom = static_cast<int16_t>(GetLoopFrom());
  KvaTune->BarTo = static_cast<int16_t>(GetLoopTo());
  NotifyCode(125);
}

void TkvaAdmin::LoadChosenDrill(const std::string& title) {
  SpeedPlan->SpeedCurveMode = true;
  // DrillId must be set before the call. Ids 3601 to 3609 get a newly generated phrase, the others
  // one from the library.
  if (DrillId >= 3601 && DrillId <= 3609)
    GenerateRandomDrill();
  else
    LoadLibraryDrill(DrillId);
  TXMLNode* node = GetDrillNode();
  // The tune is loaded every time, but a page already written in the current language is kept.
  if (IsDrillPageWritten(node)) return;
  node->SetAttr("language", CurrentLanguage(DefaultLanguage));
  node->FindPath("title")->SetText(title);
  // The title is plain text and is escaped; the tune's description goes in as HTML, and is there
  // only once the drill is loaded.
  node->FindPath("html")->SetText("<h2>" + HtmlEscape(title) + "</h2>" + KvaTune->Description);
  WriteScore(true);
  node->FindPath("tune")->SetText(KvaTune->GetDumpText(true));
}

bool TkvaAdmin::IsDrillPageWritten(TXMLNode* node) {
  // A change of language makes the page count as unwritten, so that LoadChosenDrill writes it
  // anew.
  return node->Count() >= 2 && node->GetAttr("language") == CurrentLanguage(DefaultLanguage);
}

void TkvaAdmin::GenerateRandomDrill() {
  const int low = 1 + Random(3);
  // The upper bound lies at least two above the lower one and stops at 6. Draws of 2 and 1 give
  // low 3 and high 6; draws of 0 and 0 give 1 and 3.
  const int high = std::min(6, low + 2 + Random(2));
  const bool linear = DrillId == kDrillLinearRandom;
  const KvaLoadResult result =
      KvaTune->GenerateRandomPhrase(1, 3, !linear, linear, 2, linear ? 2 : 4, high, low, 3, 3);
  if (!result) LogError("Random drill " + std::to_string(DrillId) + ": " + result.message);
  std::vector<std::string> lines;
  GetBuiltinDrill(lines, DrillId);
  std::string text;
  // The phrase itself was generated, so the built-in lines of such a drill serve as its
  // description, joined by line feeds with none at the end.
  for (size_t i = 0; i < lines.size(); ++i) text += (i > 0 ? "\n" : "") + lines[i];
  KvaTune->Description = text;
}

void TkvaAdmin::WriteScore(bool force) {
  WriteScoreRows(FittingScoreLayout().BarsPerRow, force);
}

void TkvaAdmin::WriteScoreRows(int per_row, bool force) {
  TXMLNode* node = GetDrillNode()->FindPath("score");
  KvaTune->ShownLineSize = static_cast<int16_t>(per_row);
  const std::string rows = std::to_string(per_row);
  // The HTML is written again only if it is missing, forced or laid out for another number of bars
  // per row.
  if (node->GetText().empty() || force || node->GetAttr("rows") != rows) {
    // Only the solo phrase follows the learner's staff and tablature choice; other drills pass
    // fixed flags.
    if (KvaTune->TuneID == kDrillPool)
      node->SetText(KvaTune->WriteScoreHtml(GetShowStaff(), GetShowTab()));
    else
      node->SetText(KvaTune->WriteScoreHtml(false, true));
    node->SetAttr("rows", rows);
  }
  // The current bar is set even when the HTML stays as it was.
  node->SetTagValue(CurrentBar);
}

void TkvaAdmin::LayOutScorePage(bool own_tune) {
  ShownScoreLayout = FittingScoreLayout();
  // For a tune that is not the admin's own only the layout is worked out, and no score is written.
  if (own_tune) WriteScoreRows(ShownScoreLayout.BarsPerRow, false);
}

// Returns the bars per row that fit the room, and whether text still fits beside the score.
TkvaAdmin::TScoreLayout TkvaAdmin::FittingScoreLayout() {
  const int line_size = std::max<int>(1, KvaTune->LineSize);
  const int room = ScoreRoom - kScoreTextGap;
  // Until a page has given its room, the tune's own line size is used.
  if (room <= 0) return {line_size, true};
  // A bar's width follows from its steps alone, so the rows are known
  // before any bar is drawn.
  const int step_width = GetBarStepWidth();
  TKvaBarOptions options;
  std::vector<int> widths;
  for (int bar = 0; bar < KvaTune->BarCount; ++bar) {
    // Only the bar number is set, and LayoutBar places the steps without drawing a picture.
    options.Bar = bar;
    widths.push_back(LayoutBar(*KvaTune, options, step_width).Width);
  }
  const int edges = 2 * KvaStripWidth;
  const int per_row = BarsPerRowWithin(widths, line_size, edges, room);
  // What the widest row leaves over is for the text: a room of 900 and a row of 600 leave 300,
  // which is enough if kScoreTextMinWidth is 300 or less.
  return {per_row, room - WidestScoreRow(widths, per_row, edges) >= kScoreTextMinWidth};
}

void TkvaAdmin::ClearRandomDrillPages() {
  TXMLNode* temp = Local()->FindPath("~temp");
  for (int i = 0; i < temp->Count(); ++i) {
    TXMLNode* child = temp->GetChild(i);
    // Compares the start of the tag, so "Drill3601" to "Drill3609" match. The nodes are emptied
    // but not removed, which keeps the index of this loop right.
    if (child->Tag().rfind("Drill360", 0) == 0) {
      child->Clear(true);
      child->SetText("");
    }
  }
}

bool TkvaAdmin::CloseDrill() {
  // False tells StepBack that there was no drill to close.
  if (GetActiveView() != kvaViewDrills || DrillId == 0) return false;
  if (IsRunning()) Stop();
  // SetActiveView runs this stored command to bring a drill back, so it is removed with the drill.
  Local()->DeleteChildByTag("last_drills_cmd");
  SaveLocal();
  CurrentBar = -1;
  CueCount = 0;
  ClearRandomDrillPages();
  // The id is cleared before the codes go out, so that whoever handles them finds the drill closed
  // already.
  DrillId = 0;
  for (const int64_t code : {int64_t{102}, int64_t{120}, int64_t{103}, kKvaRefreshButtons})
    NotifyCode(code);
  return true;
}

// Removes the first bracketed part when the active view hides fingering: "a[12]b" becomes "ab".
// Views without such a setting keep the marks, as does text whose first "]" comes before its first
// "[".
void TkvaAdmin::StripFingering(std::string& marks) {
  const int view = GetActiveView();
  bool shown = true;
  if (view == kvaViewProfile)
    shown = GetProfileFingering();
  else if (view == kvaViewDrills)
    shown = GetDrillFingering();
  else if (view == kvaViewSolo)
    shown = GetSoloFingering();
  if (shown) return;
  const size_t open = marks.find('[');
  const size_t close = marks.find(']');
  if (open != std::string::npos && close != std::string::npos && open < close)
    marks.erase(open, close - open + 1);
}

void TkvaAdmin::BuildDemoTune(int tempo) {
  CurrentBar = -1;
  CueCount = 0;
  // Faster demos get more notes: two more for each limit passed. Tempo 150 passes 120 and 140 and
  // gives 28, tempo 120 gives 24, and anything above 180 gives 32.
  size_t wanted = 24;
  for (const int above : {120, 140, 160, 180})
    if (tempo > above) wanted += 2;
  std::vector<std::string> library;
  GetBuiltinDrill(library, kDemoDrill);
  std::vector<std::string> lines;
  for (const std::string& line : library) {
    if (lines.size() >= wanted) break;
    // Only lines with an "@" after at least one other character are taken; the rest do not count
    // towards the wanted number.
    const size_t at = line.find('@');
    if (at != std::string::npos && at >= 1) lines.push_back(line);
  }
  // With 28 lines the marker goes in at index 20, so the last eight notes follow it. The
  // difference is signed because fewer than eight lines would wrap round in size_t; then the
  // marker goes to the front.
  const auto fade_at = static_cast<std::ptrdiff_t>(lines.size()) - kDemoFadeNotes;
  lines.insert(lines.begin() + std::max<std::ptrdiff_t>(0, fade_at), "# FADE-OUT");
  const KvaLoadResult result = KvaTune->LoadFromLines(lines, kDemoDrill);
  if (!result) LogError("Demo phrase: " + result.message);
  // Set after the load, so that it holds whatever the load put there.
  KvaTune->CueBeats = 0;
}

void TkvaAdmin::PlayDemoTune(TXMLNode* node) {
  if (node == nullptr) return;
  // Playback ends before the tune it reads is replaced.
  Stop();
  const int tempo = static_cast<int>(node->GetAttrInt64Def("c5m1", 0));
  BuildDemoTune(tempo);
  Player->PlayAtTempo(tempo);
}

// ---- playback ----

bool TkvaAdmin::CanStart() {
  if (IsRunning()) return false;
  switch (GetActiveView()) {
    case kvaViewSolo:
      return true;
    case kvaViewDrills:
      return DrillId > 0;
    case kvaViewMedia: {
      TAudioClip* clip = ClipList ? ClipList->GetSelectedClip() : nullptr;
      // The selection must be longer than 1000 ms; exactly 1000 is not enough.
      return clip != nullptr && clip->GetSelectionMs() > 1000;
    }
    default:
      return false;
  }
}

bool TkvaAdmin::IsRunning() const {
  // GetActiveView is not const, as reading a setting may open the data file. The LocalData test
  // below keeps this query from opening it.
  auto* self = const_cast<TkvaAdmin*>(this);
  if (Player && Player->IsPlaying()) return true;
  if (self->LocalData == nullptr || self->GetActiveView() != kvaViewMedia || !ClipList)
    return false;
  TAudioClip* clip = ClipList->GetSelectedClip();
  return clip != nullptr && (clip->IsPlaying() || clip->IsSpeedCurveRunning());
}

bool TkvaAdmin::IsHolding() const {
  return Player && Player->IsHolding();
}

void TkvaAdmin::SetHold(bool on) {
  if (Player) Player->SetHold(on);
}

bool TkvaAdmin::Start() {
  NotifyCode(112);
  // Clips are not played by the player: the listeners are told by code, and false says that no
  // drill was started here.
  if (GetActiveView() == kvaViewMedia) {
    UpdatePlanVolume();
    NotifyCode(110);
    NotifyCode(kKvaRefreshButtons);
    return false;
  }
  if (Player->IsPlaying()) return false;
  CurrentBar = -1;
  Player->Start(true, false, GetShiftRoot(), GetShiftAuto());
  if (Player->IsPlaying()) LogText("Drill " + std::to_string(DrillId) + " plays");
  NotifyCode(123);
  return true;
}

bool TkvaAdmin::Stop() {
  // The player reports its own stop here again.
  if (stopping_) return false;
  stopping_ = true;
  bool stopped = Player && Player->Stop();
  // The profile's run is stopped only if the player had nothing to stop.
  if (!stopped && Profile) stopped = Profile->StopRun();
  stopping_ = false;
  CurrentBar = -1;
  NotifyCode(109);
  return stopped;
}

// Tells the player what a pass does. In curve mode a pass beyond Loops moves to the next point
// unless Hold is set; otherwise the tempo is the metronome's and the run may end. With Loops at 3,
// pass 3 still plays and pass 4 moves on or ends.
void TkvaAdmin::GetPassPlan(int pass, int& tempo, bool& nextPoint, bool& finished) {
  nextPoint = finished = false;
  if (SpeedPlan->SpeedCurveMode) {
    tempo = 60;
    nextPoint = pass > SpeedPlan->Loops && !SpeedPlan->Hold;
  } else {
    tempo = SpeedPlan->MetronomeTempo;
    // The learner's loops end a run as a repetition limit does; 0 and 0 is non-stop.
    finished = (SpeedPlan->Loops > 0 || SpeedPlan->Repetitions > 0) && pass > SpeedPlan->Loops;
  }
}

bool TkvaAdmin::HandleBarCueMarker(const std::string& marker, std::int64_t lateness) {
  // Both patterns below contain "=", so eq is a valid position wherever it is used.
  const size_t eq = marker.find('=');
  if (marker.find(":bar=") != std::string::npos) {
    // A malformed marker is passed over.
    if (const auto bar = ReadDecimal(std::string_view(marker).substr(eq + 1, 3))) {
      CurrentBar = *bar;
      NotifyCode(123);
    }
  }
  if (marker.find(":cue=") != std::string::npos) {
    const std::string cue = marker.substr(eq + 1, 3);
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (cue.size() == 3 && digit(cue[0]) && cue[1] == '.' && digit(cue[2])) {
      // Counts the beats still to come, the current one included: "1.4" gives 4, "3.4" gives 2 and
      // "4.4" gives 1. A leading 0 ends the count.
      CueCount = cue[0] == '0' ? 0 : (cue[2] - '0') - (cue[0] - '0') + 1;
      NotifyCode(124);
    }
  }
  // Bar and cue markers go on to the module as well, and the result is its answer alone.
  return KvaModule != nullptr && KvaModule->HandleSequenceCommand(marker, lateness);
}

// Each call goes back one step, trying the profile first, then playback, then the drill. With a
// drill playing, the first call stops it and the second closes it.
bool TkvaAdmin::StepBack() {
  if (GetActiveView() == kvaViewProfile && GetProfile()->Back()) return true;
  if (Stop()) return true;
  return CloseDrill();
}

bool TkvaAdmin::ProfileMark() {
  return GetActiveView() == kvaViewProfile && GetProfile()->MarkTempo();
}

bool TkvaAdmin::ProfileStartOrRaise() {
  return GetActiveView() == kvaViewProfile && GetProfile()->StartOrRaise();
}

void TkvaAdmin::PlayClip(const std::string& file_name) {
  const bool reload = !CourseClip || course_clip_name_ != file_name;
  TMemoryStream stream;
  if (reload) {
    // The new clip is read before the old one is stopped, so a missing or empty resource leaves
    // the old one playing.
    if (Resources == nullptr || !Resources->LoadToStream("kva/clips/" + file_name, &stream) ||
        stream.Size() == 0)
      return;
  }
  if (!CourseClip) CourseClip = std::make_unique<TAudioClip>("clip");
  if (CourseClip->IsPlaying()) {
    CourseClip->Stop();
    WaitProcessing(250);
  }
  if (reload) {
    course_clip_name_ = file_name;
    ++CourseClipLoads;
    const std::string& bytes = stream.Bytes();
    CourseClip->LoadMediaStream(
        {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  }
  // The volume is set on every call, as it may have changed since the clip was loaded.
  CourseClip->SetVolume(GetAudioVolume());
  CourseClip->Play(0, true, 0);
}

void TkvaAdmin::UpdatePlanVolume() {
  if (SpeedPlan) SpeedPlan->SetVolume(GetAudioVolume());
}

bool TkvaAdmin::HasTimedWork() {
  // The module's work counts along with the base class's, since TimerTick serves both.
  return TOrvAppAdmin::HasTimedWork() || (KvaModule != nullptr && KvaModule->HasTimedWork());
}

void TkvaAdmin::TimerTick(QObject* sender) {
  TOrvAppAdmin::TimerTick(sender);
  // The delayed saves of the volumes.
  if (LocalData) LocalData->SaveIfDue(false);
  // This asks for the application's own synthesiser by way of the base class; synth_override_
  // takes no part here.
  if (TBassSynth2* synth = TAppAdmin::GetSynth()) synth->ProcessEvents();
  if (KvaModule != nullptr) KvaModule->TimerTick();
}

}  // namespace orv
