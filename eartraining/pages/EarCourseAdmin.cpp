/*
 * Keeps the ear course's choices in the settings tree and turns them into the channel volumes the
 * trainers ask for. Setters write a value and schedule a delayed save, while getters read the tree
 * afresh and bound what they find. InitAdmin publishes the object through BoluAdmin and starts the
 * timer, whose tick drives due saves, the synthesiser and the active module. DoneAdmin undoes
 * this, and the destructor runs it too.
 */
#include "eartraining/pages/EarCourseAdmin.h"

#include <algorithm>

#include "eartraining/pages/EarCourseModule.h"
#include "foundation/DebugLog.h"
#include "foundation/ProcessState.h"
#include "shell/Frame.h"
#include "sound/BassSynth.h"
#include "sound/clips/NoteClips.h"

namespace orv {

TboluAdmin* BoluAdmin = nullptr;

namespace {

// The order must match the kBolu enum, since the index is the sub-course. These names are also
// what the settings store, so after a rename an older stored choice falls back to the course.
constexpr const char* kSubCourseNames[] = {"", "Course", "Intv", "Line", "Scale", "Chord", "NOC",
                                           "YesNo"};
constexpr int kSubCourseCount = 8;
// Volume changes are written by the delayed save, 500 seconds ahead.
constexpr int kDelayedSaveSeconds = 500;
constexpr int kDefaultVolume = 65;
constexpr int kDefaultBalance = 15;

}  // namespace

TboluAdmin* GetBoluAdmin(QObject* owner) {
  if (BoluAdmin != nullptr) return BoluAdmin;
  return TAppAdmin::MakeAdmin<TboluAdmin>(owner);
}

TboluAdmin::TboluAdmin(QObject* owner) : TOrvAppAdmin(owner) {}

TboluAdmin::~TboluAdmin() {
  // The base destructor reaches only its own DoneAdmin.
  State = kAdminDestroying;
  DoneAdmin();
}

const char* TboluAdmin::SubCourseName(int index) {
  if (index < 0 || index >= kSubCourseCount) return "";
  return kSubCourseNames[index];
}

TXMLNode* TboluAdmin::Settings() {
  return GetDataFile();
}

int TboluAdmin::GetClamped(const char* key, int def, int low, int high) {
  return std::clamp(Settings()->GetPathInt(key, def), low, high);
}

// The value is stored as given; the range is applied by GetClamped on reading.
void TboluAdmin::StoreLater(const char* key, int value) {
  Settings()->FindPath(key)->SetAsInteger(value);
  GetDataFile()->SaveLater(kDelayedSaveSeconds);
  WakeTimer();
}

int TboluAdmin::GetActiveModule() {
  const std::string name = Settings()->GetPathText("active_module");
  for (int index = 0; index < kSubCourseCount; ++index)
    if (name == kSubCourseNames[index]) return index;
  return kBoluCourse;
}

// Unlike the volumes, the choice is saved at once.
void TboluAdmin::SetActiveModule(int index) {
  Settings()->FindPath("active_module")->SetText(SubCourseName(index));
  GetDataFile()->Save("\t");
}

int TboluAdmin::GetQuestionVolume() {
  return GetClamped("vol_q", kDefaultVolume, 0, 100);
}

int TboluAdmin::GetAnswerVolume() {
  return GetClamped("vol_a", kDefaultVolume, 0, 100);
}

int TboluAdmin::GetChordBalance() {
  return GetClamped("bal_noc", kDefaultBalance, -50, 50);
}

void TboluAdmin::SetQuestionVolume(int percent) {
  StoreLater("vol_q", percent);
}

void TboluAdmin::SetAnswerVolume(int percent) {
  StoreLater("vol_a", percent);
  if (NoteClipPlayer != nullptr) NoteClipPlayer->SetVolume(percent);
}

void TboluAdmin::SetChordBalance(int balance) {
  StoreLater("bal_noc", balance);
  // The module answers this event by having the active trainer apply its volumes again.
  if (OnAdminEvent && !IsDestroying()) OnAdminEvent(this, kBoluBalanceChanged, kBoluBalanceValue);
}

TXMLNode* TboluAdmin::GetDrillControllerNode() {
  return Settings()->FindNode("drill_controller", true);
}

int64_t TboluAdmin::GetChannelVolume(int channel) {
  // Scales percent to 0..127, multiplying first because integer division truncates: 65 gives 8255
  // / 100 = 82. A balance of 15 then takes 82 * 15 / 100 = 12 off the chords, leaving 70, while
  // the notes stay at 82. A negative balance lowers the notes instead.
  const int64_t q = int64_t{GetQuestionVolume()} * 127 / 100;
  const int64_t b = GetChordBalance();
  if (channel == kBoluChordChannels) return b > 0 ? q - q * b / 100 : q;
  if (channel == kBoluNoteChannels) return b < 0 ? q + q * b / 100 : q;
  return 0;
}

void TboluAdmin::InitAdmin() {
  // Set before the base initialises, so a lookup during that call finds this object.
  BoluAdmin = this;
  TOrvAppAdmin::InitAdmin();
  if (auto* frame = dynamic_cast<TOrvFrame*>(parent())) {
    OnAdminEvent = [frame](TAppAdmin* sender, int64_t a, int64_t b) { frame->Notify(sender, a, b); };
  }
  StartTimer(100);
  LoadSoundFontProfile("");
  if (IsDeveloperMode()) LoadSoundFontProfile(GetExeFolder() + "Resources/SoundFont/gm.sfp");
}

void TboluAdmin::DoneAdmin() {
  // Makes a repeated call harmless, such as the destructor's after an earlier DoneAdmin, and keeps
  // an instance that is not the published one from stopping the synthesiser.
  if (BoluAdmin != this) return;
  // No owner hears of the closing: the owner may be going itself.
  OnAdminEvent = nullptr;
  // The program's synthesiser may be gone already while the window closes.
  if (TheSynth != nullptr) TheSynth->Stop();
  Trainer = nullptr;
  BoluAdmin = nullptr;
  TOrvAppAdmin::DoneAdmin();
}

void TboluAdmin::TimerTick(QObject* sender) {
  TOrvAppAdmin::TimerTick(sender);
  if (LocalData) LocalData->SaveIfDue(false);
  if (TheSynth != nullptr) TheSynth->ProcessEvents();
  if (ActiveBoluModule != nullptr) ActiveBoluModule->TimerTick();
}

// The module reports work while an exercise runs.
bool TboluAdmin::HasTimedWork() {
  return TOrvAppAdmin::HasTimedWork() ||
         (ActiveBoluModule != nullptr && ActiveBoluModule->HasTimedWork());
}

bool TboluAdmin::TryOwnLink(const std::string& link, bool) {
  // Matches the prefix anywhere in the link, not just at its start.
  if (link.find("bolu:") == std::string::npos) return false;
  return TOrvAppAdmin::HandleLink(link);
}

// Exercises are started and stopped by TOrvBOLU, so here these calls change nothing and report
// false.
bool TboluAdmin::Start() {
  return false;
}

bool TboluAdmin::Stop() {
  return false;
}

bool TboluAdmin::IsRunning() const {
  return false;
}

bool TboluAdmin::GoBack() {
  return Stop();
}

std::string TboluAdmin::ResolvePageTag(const std::string& tag) {
  // The shared tags (the language choice among them) are the base's.
  std::string value = TOrvAppAdmin::ResolvePageTag(tag);
  if (value.empty() && IsDeveloperMode()) LogError("Unresolved page tag " + tag);
  return value;
}

void TboluAdmin::BuildPage(std::vector<std::string>& lines) {
  BuildCoursePage(lines);
  PreprocessPage(lines);
}

}  // namespace orv
