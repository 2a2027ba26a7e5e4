#pragma once

// One edge of the training graph: a combination of one step per line. It
// holds the current question, takes answers, writes every finished answer
// and every status change into the trainer's history at once, and rates
// itself pass, redo or fail from its recent answers.

#include <cstdint>
#include <string>
#include <string_view>

#include "eartraining/GraphNodes.h"
#include "foundation/Rect.h"

namespace orv {

class TQuestion;
class TAxeInterface;
class TEdges;

// A tick-count time stamp moved on as if the time from heldSince to now had
// not passed: one from before the hold moves by the whole hold, one from
// within it to now. 0 (no time yet) stays 0.
int64_t TimeAfterHold(int64_t stamp, int64_t heldSince, int64_t now);

class TEdge : public TETNode {
 public:
  using TETNode::TETNode;

  std::string LastAnswer;
  int32_t LastAnswerChar = 0;
  TRect CellRect;
  TRect GraphRect;
  int64_t QuestionStartTick = 0;

  // ---- virtual operations with their base behaviour ----------------------
  virtual bool CanAnswer() { return false; }
  virtual bool SuggestsReveal() { return false; }
  virtual bool IsRevealing() { return false; }
  virtual bool Continue() { return false; }
  virtual bool CanAnswerNow(bool force);
  virtual bool IsPassed();
  virtual bool IsTrainable();
  virtual bool IsRedo();
  virtual bool IsFailed();
  virtual bool IsFailedRoot();
  virtual bool KeepsAllAnswers() { return false; }
  virtual std::string GetStepNames();
  virtual bool RejectAnswer(std::string_view text, int source);
  virtual void Answer(std::string_view text, int source);
  virtual bool ExecuteQuestionCommand(std::string_view command);
  virtual bool NeedsMoreAnswers();
  virtual std::string EvaluateResults();
  virtual bool Stop();
  virtual void NewQuestion() {}
  virtual bool PlayQuestion();
  virtual bool RetryQuestion();
  virtual int GetMinAnswers();
  virtual bool RevealAnswer();
  virtual bool ReplayAnswered();
  virtual void StartQuestion();
  virtual bool HandleMessage(std::string_view text);
  virtual void CheckAnswerTimeout() {}
  virtual void CheckErrorPause() {}
  virtual void Tick();
  // The trainer's time stood still from heldSince until now: the current
  // question's play and answer times move on as if that time had not passed.
  void SkipHeldTime(int64_t heldSince, int64_t now);

  // ---- graph -------------------------------------------------------------
  bool IsManualEdge() const { return Tag() == "e_manual"; }
  int GetStepCount();
  TStep* GetStep(int index);
  int GetRequiredCount();
  TEdge* GetRequired(int index);
  int GetRequiredByCount();
  TEdge* GetRequiredBy(int index);
  bool IsForcedRequirement(int index);
  void SetRequiredByRedundant(int index, bool on);
  void SetRequiresRedundant(int index, bool on);
  int64_t GetPos() const { return GetAttrInt64("pos"); }
  // The tag without "e_".
  std::string GetEdgeKey() const;
  // Tag from the steps in natural order: "e" + "_" + step tag without its "S", lower case.
  void RebuildTag();
  // Links to the edges that differ in one line by a step this edge's step requires.
  void LinkRequirements(TEdges* edges);

  int32_t GetLevel() const { return static_cast<int32_t>(GetAttrInt64("level")); }
  int64_t GetExtraWeight();
  int64_t GetForkMask();
  std::string GetNick() const { return GetPathText("nick"); }

  // ---- training state ----------------------------------------------------
  std::string GetStatusText() const { return GetPathText("status"); }
  int GetUpHits();
  int GetUpTotal();
  int GetDownErrors();
  int GetDownTotal();
  // This edge's answers newest first as "1"/"0", optionally ending in " " + status.
  std::string GetResultsText(bool stopAtOtherEdge, bool lastHourOnly, bool stopAtStatus);
  void SetState(std::string_view status);
  void MarkRedo();
  void SetLast(bool force);
  TXMLNode* GetQuestionsNode();
  TQuestion* GetQuestion(bool renew);
  TXMLNode* GetAnswerNode(bool create);
  int32_t GetQuestionStatus();
  bool RequirementsPassed();
  void SetQuestionPlayingFlag(bool on);
  TAxeInterface* GetAxeInterface();

 protected:
  // Writes a finished answer once per question and re-rates the edge.
  void SaveResult(TQuestion* question);

 private:
  // Stores Status, writes its history line and value.
  void StoreStatus(const std::string& status);
  TEdge* LinkedEdge(TXMLNode* list, int index);
  TXMLNode* LinkList(std::string_view name) { return FindPath(name); }
};

}  // namespace orv
