#pragma once

// The controller of one adaptive exercise and the root of its graph: lines
// of alternative steps, the edges built from them, the question archives and
// the keyboard link. Its child factory gives every node of the tree its
// class; exercise types change the classes through the four Create… hooks.
//
// Creation is two-phase, because the exercise's hooks are virtual: construct,
// then AttachHistory, BuildLevels, Prepare and Init run from CreateTrainer.
// Teardown runs Shutdown before the object is deleted (TTrainerDeleter).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/xml/XmlNode.h"
#include "sound/CourseSynth.h"

namespace orv {

class TAxeInterface;
class TEdge;
class TEdges;
class TLine;
class TLines;
class TOldEdges;
class TOldQuestions;
class TQuestion;
class TStep;
class TTrainerAdmin;
class TTrainerHistory;
struct TPoint;
struct TRect;

// Actions a trainer runs after a delay: 0 none, 1 ask again, 2 replay after
// the answer, 3 reveal the answer, 4 next question.
enum TTrainerAction : int32_t { taNone = 0, taRetry = 1, taReplay = 2, taReveal = 3, taNext = 4 };

// Modes, by the letters "xiamcgts": 1 guidelines page, 2 automatic (the
// default), 3 manual, 4 graph view, 5 settings page.
enum TTrainerMode : int32_t {
  tmX = 0,
  tmInfo = 1,
  tmAuto = 2,
  tmManual = 3,
  tmGraph = 4,
  tmSettings = 5,
  tmExtra = 6,
  tmS = 7,
};
inline constexpr std::string_view kTrainerModeLetters = "xiamcgts";

// What the trainer asks of its display (TTrainerGUI); without one the
// trainer draws nothing.
class TTrainerDisplay {
 public:
  virtual ~TTrainerDisplay() = default;
  virtual void Repaint() = 0;
  virtual void Tick() = 0;
  // Whether Tick has something still to do (a mark held back until its time).
  virtual bool HasTimedWork() const { return false; }
  virtual void ResetHover() = 0;
  virtual void SetShown(bool shown) = 0;
  // Drops every reference into the trainer's graph before a rebuild frees it.
  virtual void ReleaseEdgeReferences() {}
  // The trainer goes: the display shows nothing of it any more.
  virtual void ReleaseTrainer() {}
};

// A view of one of the trainer's pages (the guidelines or the settings page),
// given by the training frame. It remembers which page it shows, so that a
// page is built only when it changes.
class TTrainerPageView {
 public:
  virtual ~TTrainerPageView() = default;
  // 1 guidelines, 2 settings, 0 none.
  virtual int GetShownPage() const = 0;
  virtual void SetShownPage(int page) = 0;
  // Shows Html; KeepScroll keeps the vertical scroll position.
  virtual void LoadHtml(const std::string& html, bool keepScroll) = 0;
  virtual void SetVisible(bool visible) = 0;
};

class TEnvelopeTrainer : public TXMLNode {
 public:
  using QuestionFinishedHandler = std::function<void(TEnvelopeTrainer*, int code, TQuestion*)>;
  using ChangedHandler = std::function<int64_t(TEnvelopeTrainer*, int64_t a, int64_t b)>;

  explicit TEnvelopeTrainer(std::string_view tag);
  ~TEnvelopeTrainer() override;

  // ---- fields the graph and the edges read ---------------------------------
  int32_t RuleUpTotal = 0;
  int32_t RuleUpHits = 0;
  int32_t RuleDownTotal = 0;
  int32_t RuleDownErrors = 0;
  TTrainerHistory* History = nullptr;
  int32_t LevelStep = 10;
  int64_t LastActivity = 0;
  int32_t MinAnswers = 0;
  int32_t MaxAnswers = 0;
  TEdge* ActiveEdge = nullptr;
  QuestionFinishedHandler OnQuestionFinished;
  // Borrowed: nil once the synthesiser is gone.
  TSynthRef Synth;

  // ---- fields of the controller ----------------------------------------------
  // The course administrator whose local data document keeps the mode, the
  // options and the presets; nil: the mode reads automatic. Not owned.
  TTrainerAdmin* Admin = nullptr;
  // Chosen by the learner; taken before the automatic choice. Not owned.
  TEdge* ForcedEdge = nullptr;
  // Edges eligible for training, in queue order. Not owned.
  std::vector<TEdge*> Candidates;
  int64_t PendingDue = 0;
  // The tick at which the pending action was set.
  int64_t PendingSetAt = 0;
  TTrainerAction PendingAction = taNone;
  int64_t NextQuestionDelay = 1000;
  int64_t RetryDelay = 1000;
  ChangedHandler OnChanged;
  std::string InfoPageName;
  // Seconds without activity before an active trainer stops; 0 or less: never.
  int32_t IdleLimit = 120;
  // The drawn display; the page layer creates and links it. Not owned.
  TTrainerDisplay* Gui = nullptr;
  // The views of the guidelines and settings pages. Not owned.
  TTrainerPageView* InfoViewer = nullptr;
  TTrainerPageView* SettingsViewer = nullptr;
  // Whether Ctrl is held; unset: never.
  std::function<bool()> CtrlDownQuery;

  // ---- node factory --------------------------------------------------------
  std::unique_ptr<TXMLNode> CreateChildNode(std::string_view tag, TXMLNode* parent) override;
  virtual std::unique_ptr<TEdge> CreateEdge(std::string_view tag);
  virtual std::unique_ptr<TStep> CreateStep(std::string_view ownerTag, std::string_view tag);
  virtual std::unique_ptr<TXMLNode> CreateAxeInterface(std::string_view tag);
  virtual std::unique_ptr<TQuestion> CreateQuestion(std::string_view tag);

  // ---- set-up hooks --------------------------------------------------------
  virtual std::string GetHistorySubName() { return {}; }
  virtual int32_t GetKind() { return 1; }
  virtual void Init() {}
  // The exercise declares its lines and steps here.
  virtual void BuildLevels() {}
  virtual void Shutdown() {}
  // The exercise sets its title and line descriptions in the user's language.
  virtual void LoadTexts() {}
  // Uses History as is (not owned); without one the course history of kind 3
  // named by GetId, prefixed by GetHistoryFolder. Then reloads it.
  virtual void AttachHistory(TTrainerHistory* history);
  std::string GetId() const { return Tag(); }
  // The logged-in user's client id, "0" for a guest.
  virtual std::string GetHistoryFolder();

  // ---- flow, filled in by the trainer's controller -------------------------
  virtual void QuestionAnswered(TQuestion* question);
  virtual void ScheduleAction(TTrainerAction action, int64_t delayMs);
  virtual void SetQuestionPlaying(bool playing);
  virtual void Start();
  virtual bool Stop();
  virtual void RefreshPage();
  virtual TXMLNode* GetCurrentPreset();

  // ---- edge choice -------------------------------------------------------------
  void BuildCandidates();
  virtual TEdge* PickCandidateEdge();
  virtual TEdge* PickReviewEdge();
  void SelectActiveEdge();
  virtual void UpdateManualEdge();
  // When no edge is active: trains Edge next.
  void ForceEdge(TEdge* edge);

  // ---- operations of the hosts ---------------------------------------------------
  void Answer(std::string_view text, int source);
  void Tick();
  // Whether Tick has something to do: an active edge, a pending action or a
  // display with a mark held back.
  bool HasTimedWork() const;
  // While held, the trainer's time stands still (a message of the program is
  // open, say): Tick times no answer out, runs no pending action and never
  // stops the trainer as idle. On release the question's times, the last
  // activity and the pending action move on by the time held, so that the
  // learner finds the question as it was left.
  void SetHeld(bool held);
  bool IsHeld() const { return heldSince_.has_value(); }
  virtual bool ReplayQuestion(bool testOnly);
  virtual bool TryReveal(bool testOnly);
  virtual bool ContinueEdge();
  virtual bool CanAnswer();
  virtual bool SuggestsReveal();
  virtual bool IsRevealing();
  virtual bool CanReplay() { return ReplayQuestion(true); }
  virtual bool Replay() { return ReplayQuestion(false); }
  virtual bool CanReveal() { return TryReveal(true); }
  virtual bool IsRevealPhase() { return false; }
  virtual bool Reveal() { return TryReveal(false); }
  virtual bool IsAutoIdle() { return IsAutoMode() && ActiveEdge == nullptr; }
  virtual bool IsAutoMode() { return GetMode() == tmAuto; }
  virtual bool CanAnswerWith(std::string_view text);
  virtual bool HasSection(int section) { return section >= 1 && section <= 3; }
  virtual int32_t ApplyVolumes(int32_t value) { return value; }
  void NotifyChanged(int64_t a, int64_t b);

  // ---- settings -------------------------------------------------------------------
  // The class's own name as stored settings know it.
  virtual std::string GetTypeName() const { return "TEnvelopeTrainer"; }
  virtual void SetMode(TTrainerMode mode);
  TTrainerMode GetMode();
  // "options" > GetTypeName() in the local data document; nil without Admin.
  TXMLNode* GetOptionsNode();
  // "OptionI1" .. "OptionI5" with a numeric value store that option; always true.
  virtual bool SetOption(std::string_view name, std::string_view value);
  int64_t GetOptionI(int n);
  void SetOptionI(int n, int64_t value);

  // ---- commands, presets and pages --------------------------------------------------
  virtual bool ExecuteCommand(std::string_view command);
  // An "envtrn:" link to Command; Bold writes Caption in bold without a link.
  std::string MakeLink(std::string_view command, std::string_view caption, bool bold = false);
  virtual TXMLNode* GetPresets();
  // Makes preset Tag ("p1".."p4") the current one, with a copy of the
  // previous one's selections when CopyCurrent; saves. False when Tag is
  // not a preset or is current already.
  bool ChoosePreset(std::string_view tag, bool copyCurrent);
  // Stores Step as the selection of the line Line in Preset and saves; false
  // for an unknown preset or line.
  bool SelectPresetStep(std::string_view preset, std::string_view line, std::string_view step);
  bool ResetHistory();
  bool RestoreHistory();
  // Reads the history again (a sync may have brought another computer's
  // answers); built levels are built again from it, which stops an exercise,
  // and so is the settings page when it shows.
  void ReloadHistory();
  virtual void WriteOptionsHtml(std::vector<std::string>& lines);
  void WriteSettingsPage(bool force);
  void ShowGuidelinesPage();

  // ---- display --------------------------------------------------------------------------
  // The first edge whose graph-view rectangle (Kind 0) or level-map cell
  // (Kind 1) holds Point.
  TEdge* FindEdgeAt(const TPoint& point, int kind);
  // The chart day whose stored column holds Point's x; -1 unless Point lies
  // strictly inside Area.
  int FindChartDayAt(const TRect& area, const TPoint& point);

  // ---- sequences ----------------------------------------------------------------------
  // Readies the synthesiser for a question; Target's markers come back to it.
  void PrepareSequence(TEdge* target);

  // ---- graph ---------------------------------------------------------------
  // Builds the graph when there are lines and no edges yet, or when Force.
  void Prepare(bool force);
  TLine* AddLine(std::string_view id, std::string_view title);
  void AddRequirement(std::string_view a, std::string_view b);
  // Hands every declared requirement to the edges' requirement check.
  void ApplyRequirements(TEdges* edges);
  TLine* FindLine(std::string_view id);
  TXMLNode* FindLineOrStep(std::string_view id);
  TStep* FindStepInLines(std::string_view tag);
  void NewNodeId(TXMLNode* node);
  std::string EdgeNameFromRef(std::string_view ref);
  // Before a rebuild frees the edges: empties both archives and drops every
  // edge reference the trainer holds.
  virtual void ReleaseEdgeReferences();
  void CountLinks();

  TLines* GetLines();
  TEdges* GetEdges();
  TOldQuestions* GetOldQuestions();
  TOldEdges* GetOldEdges();
  TAxeInterface* GetAxe();
  // The most recently archived question; nil when none is archived.
  TQuestion* GetLastOldQuestion();

  // ---- questions and marks -------------------------------------------------
  // Renames the question (nil: the active edge's current one) to "a" and lists it in "old_q".
  void ArchiveQuestion(TQuestion* question);
  std::string GetActiveAxeMarks();
  // Removes every "axe_marks" below "edges".
  void ClearAllAxeMarks();
  void TouchActivity();

  // Accepted only for 1 to 100.
  void SetLevelStep(int32_t value);
  void SetPassFailRule(int32_t upHits, int32_t upTotal, int32_t downErrors, int32_t downTotal);

  // Two-phase creation; see CreateTrainer.
  void Setup(TTrainerHistory* history);
  void Teardown();

 private:
  bool ExecuteManualCommand(std::string_view command);
  bool ConfirmAndRun(const std::string& question, bool (TEnvelopeTrainer::*action)());
  // Drops the marker handler this trainer installed, so no marker reaches a freed edge.
  void ReleaseMarkerHandler();
  TXMLNode* GetLocalData();
  void SaveLocalData();
  // The administrator's page head; a bare one without an administrator.
  std::string GetPageHead();

  std::unique_ptr<TTrainerHistory> ownedHistory_;
  bool tornDown_ = false;
  // The tick at which the hold began; none while not held.
  std::optional<int64_t> heldSince_;
  // The marker handler installed by PrepareSequence reads the edge through
  // this slot; it is emptied before the edge can go.
  std::shared_ptr<TEdge*> markerSlot_;
  std::uint64_t markerToken_ = 0;
};

// The entry of "envtrn:" page links: "envtrn:" + reference + "=" + command.
// False for a foreign link, a short or stale reference, or a failure.
bool ExecuteEnvelopeLink(std::string_view link);

// One character per MIDI note (code = note) from Low to High whose pitch
// class is in the scale of Key.
std::string GetScaleNotes(int key, int lowNote, int highNote);

// The product base of the exercises.
class TOrvEnvelopeTrainer : public TEnvelopeTrainer {
 public:
  using TEnvelopeTrainer::TEnvelopeTrainer;
  std::string GetTypeName() const override { return "TOrvEnvelopeTrainer"; }
  void Init() override {}
  void BuildLevels() override {}
  void Shutdown() override {}
  void LoadTexts() override {}
  // Silences every note sample still sounding, then starts.
  void Start() override;
};

// Deleting a trainer through this runs its Shutdown first.
struct TTrainerDeleter {
  void operator()(TEnvelopeTrainer* trainer) const;
};
template <class T>
using TTrainerPtr = std::unique_ptr<T, TTrainerDeleter>;

template <class T, class... Args>
TTrainerPtr<T> CreateTrainer(std::string_view tag, TTrainerHistory* history, Args&&... args) {
  TTrainerPtr<T> trainer(new T(tag, std::forward<Args>(args)...));
  trainer->Setup(history);
  return trainer;
}

}  // namespace orv
