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
#include <string>
#include <string_view>
#include <utility>

#include "foundation/xml/xml_node.h"

namespace orv {

class TAxeInterface;
class TCourseSynth;
class TEdge;
class TEdges;
class TLine;
class TLines;
class TOldEdges;
class TOldQuestions;
class TQuestion;
class TStep;
class TTrainerHistory;

// Actions a trainer runs after a delay: 0 none, 1 ask again, 2 replay after
// the answer, 3 reveal the answer, 4 next question.
enum TTrainerAction : int32_t { taNone = 0, taRetry = 1, taReplay = 2, taReveal = 3, taNext = 4 };

class TEnvelopeTrainer : public TXMLNode {
 public:
  using QuestionFinishedHandler = std::function<void(TEnvelopeTrainer*, int code, TQuestion*)>;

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
  TCourseSynth* Synth = nullptr;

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
  std::unique_ptr<TTrainerHistory> ownedHistory_;
  bool tornDown_ = false;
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

// Hook for [application-administrator]: answers the logged-in user's client
// id. Without it the guest value "0" is used.
void SetClientIdTextHook(std::function<std::string()> hook);

}  // namespace orv
