#pragma once

// The speed course's administrator: the course's settings, the view and the
// chosen drill, the phrase that belongs to them and its cached page pieces,
// playback through the phrase player, the course's pages and its "kva:" links.

#include <QObject>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "shell/admin/OrvAppAdmin.h"
#include "speedcourse/KvaPlayer.h"

namespace orv {

class TAudioClip;
class TClipsFile;
class TCourseSynth;
class TKvaDrills;
class TKvaProfile;
class TKvaTune;
class TSpeedCurveData;
class TXMLNode;

// The views of the course, stored in "active_view".
enum : int32_t {
  kvaViewCourse = 1,
  kvaViewProfile = 2,
  kvaViewDrills = 3,
  kvaViewSolo = 4,
  kvaViewMedia = 5,
};

// What the administrator asks of the course's module page.
class IKvaModule {
 public:
  virtual ~IKvaModule() = default;
  // The player's markers the administrator passes on; true when handled.
  virtual bool HandleSequenceCommand(const std::string& marker, std::int64_t lateness) = 0;
  // Every tick of the administrator's timer.
  virtual void TimerTick() = 0;
  // Whether TimerTick has something to do; the timer sleeps while it has not.
  virtual bool HasTimedWork() = 0;
};

class TkvaAdmin : public TOrvAppAdmin, public IKvaCourse {
  Q_OBJECT

 public:
  // Synth stands in for the program's synthesiser (tests); nil uses it.
  explicit TkvaAdmin(QObject* owner, TCourseSynth* synth = nullptr);
  ~TkvaAdmin() override;

  // ---- fields ----
  std::unique_ptr<TAudioClip> CourseClip;
  int32_t CueCount = 0;
  int32_t CurrentBar = -1;
  int32_t DrillId = 0;
  // Pixels the score page gives its content (0 while unknown): a drill
  // whose rows are wider is shown with fewer bars per row.
  int32_t ScoreRoom = 0;
  std::unique_ptr<TKvaProfile> Profile;
  std::unique_ptr<TKvaDrills> DrillHistory;
  std::unique_ptr<TKvaPlayer> Player;
  std::unique_ptr<TSpeedCurveData> SpeedPlan;
  std::unique_ptr<TClipsFile> ClipList;

  // ---- life cycle ----
  TKvaProfile* GetProfile();
  TKvaDrills* GetDrillHistory();
  // The clip list in the user's "local" folder; InitAdmin makes the folder.
  std::string GetClipListFileName();
  void InitAdmin() override;
  void DoneAdmin() override;

  // ---- settings ----
  int GetLoopFrom();
  int GetLoopTo();
  void SetLoopFrom(int bar);
  void SetLoopTo(int bar);
  int GetActiveView();
  void SetActiveView(int view);
  int GetLastDrill();
  void SetLastDrill(int id);
  int GetLeadVolume() override;
  void SetLeadVolume(int percent);
  int GetAudioVolume();
  void SetAudioVolume(int percent);
  int GetMetronomeVolume() override;
  void SetMetronomeVolume(int percent);
  int GetAxePatch() override;
  void SetAxePatch(int program);
  int GetAxeView();
  void SetAxeView(int view);
  int GetAxeDots();
  void SetAxeDots(int choice);
  int GetMetronomeNote() override;
  void SetMetronomeNote(int key);
  int GetTuningSemitones() override;
  void SetTuningSemitones(int semitones);
  int GetTuningCents() override;
  void SetTuningCents(int cents);
  bool GetShowStaff();
  bool GetShowTab();
  bool GetProfileFingering() override;
  void SetProfileFingering(bool on);
  bool GetDrillFingering() override;
  void SetDrillFingering(bool on);
  bool GetSoloFingering();
  void SetSoloFingering(bool on);
  int GetShiftRoot();
  void SetShiftRoot(int value);
  int GetShiftAuto();
  void SetShiftAuto(int value);
  void ToggleMediaTrainerAxe();
  bool IsMediaTrainerAxeHidden();

  // ---- drills and phrases ----
  TXMLNode* GetDrillNode();
  void LoadFingeringDrill();
  void LoadSoloDrill();
  void ApplySoloLoop();
  void LoadChosenDrill(const std::string& title);
  // Whether Node holds a drill page written in the current language.
  static bool IsDrillPageWritten(TXMLNode* node);
  void GenerateRandomDrill();
  // Writes the score unless it is written already for the bars per row that
  // fit ScoreRoom; force writes it anyway.
  void WriteScore(bool force);
  // Writes the score with per_row bars per row, unless it is written so already.
  void WriteScoreRows(int per_row, bool force);
  // Lays the score page out in ScoreRoom; with own_tune the phrase loaded is
  // the page's, and its score is written again if the rows changed.
  void LayOutScorePage(bool own_tune);
  // How a score page lays out the phrase in ScoreRoom: the bars per row, and
  // the text beside the score or below it.
  struct TScoreLayout {
    int BarsPerRow = 0;
    bool TextBeside = true;
    bool operator==(const TScoreLayout&) const = default;
  };
  TScoreLayout FittingScoreLayout();
  // The layout of the score page written last.
  TScoreLayout ShownScoreLayout;
  // The gap between the score and the text beside it, and the narrowest
  // text column that still stands beside the score.
  static constexpr int kScoreTextGap = 50;
  static constexpr int kScoreTextMinWidth = 240;
  void ClearRandomDrillPages();
  bool CloseDrill();
  void StripFingering(std::string& marks);
  void BuildDemoTune(int tempo);
  void PlayDemoTune(TXMLNode* node);

  // ---- playback ----
  bool Start() override;
  bool Stop() override;
  bool IsRunning() const override;
  bool CanStart();
  bool IsHolding() const;
  void SetHold(bool on);
  void GetPassPlan(int pass, int& tempo, bool& nextPoint, bool& finished) override;
  bool HandleBarCueMarker(const std::string& marker, std::int64_t lateness) override;
  bool StepBack();
  bool ProfileMark();
  bool ProfileStartOrRaise();
  void PlayClip(const std::string& file_name);
  void UpdatePlanVolume();
  void TimerTick(QObject* sender) override;
  bool HasTimedWork() override;
  TCourseSynth* GetSynth() override;
  void NotifyOwner(TKvaPlayer* sender, std::int64_t value, std::int64_t code) override;
  // The speed profile's busy count is the program's.
  bool IsBusy() const override;
  void ChangeBusy(int delta) override;
  std::string GetCourseCode() const override;

  // ---- pages and links ----
  bool TryOwnLink(const std::string& link, bool def) override;
  std::string ResolvePageTag(const std::string& tag) override;
  bool HandleLink(const std::string& link) override;
  void BuildPage(const std::string& code, std::vector<std::string>& lines) override;
  // The page the course's frame shows: the active view's page.
  void BuildPage(std::vector<std::string>& lines) override;
  void WriteDrillPage(std::vector<std::string>& lines);
  void WriteSoloPage(std::vector<std::string>& lines);
  bool ShiftLoop(int delta);
  static std::string GetLinkValue(const std::string& link);

  // How often a course clip was read from the resource store.
  int CourseClipLoads = 0;
  // The resource name of the course clip loaded last.
  const std::string& GetCourseClipName() const { return course_clip_name_; }

  // Sends code with the value 1101 to the owner.
  void NotifyCode(int64_t code);

 private:
  TXMLNode* Local();
  TXMLNode* Synced();
  int GetLocalInt(const std::string& key, int def);
  void SetLocalInt(const std::string& key, int value);
  void SetLocalIntLater(const std::string& key, int value);
  int GetSyncedInt(const std::string& key, int def);
  void SetSyncedInt(const std::string& key, int value);
  bool GetSyncedFlag(const std::string& key, bool def);
  void SetSyncedFlag(const std::string& key, bool on);
  // Sets the synced value at Key to Text, stamped when it changes, and
  // saves the synced settings.
  void SetSyncedText(const std::string& key, const std::string& text);
  void SaveLocal();
  void SaveSynced();
  std::string ShiftKey(const char* prefix) const;
  void LoadLibraryDrill(int id);
  std::string ShiftChooser(const char* link, int current);
  bool HandleSoloLoopLink(const std::string& link);
  void ChooseDrill(const std::string& link);
  // The drill chosen when the course last closed is chosen again; the drills
  // view loads it when it shows (SetActiveView).
  void RestoreChosenDrill();
  void ToggleSyncedFlag(const std::string& key);

  std::unique_ptr<TKvaTune> tune_;
  TSynthRef synth_override_;
  bool stopping_ = false;
  std::string course_clip_name_;
};

// The course's administrator, set by InitAdmin and cleared by DoneAdmin.
extern TkvaAdmin* KvaAdmin;
// The course's one phrase, owned by the administrator.
extern TKvaTune* KvaTune;
// The course's module page; nil until the module exists.
extern IKvaModule* KvaModule;

// Makes the administrator on Owner when none exists.
TkvaAdmin* CreateKvaAdmin(QObject* owner);

}  // namespace orv
