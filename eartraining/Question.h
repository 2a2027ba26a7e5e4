#pragma once

// One question put to the learner on one edge, and the trainer's archives of
// answered questions ("old_q") and left edges ("old_e"). A question keeps its
// whole record as children; reading a missing child gives 0 or empty text.

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/xml/XmlNode.h"

namespace orv {

class TEdge;
class TEnvelopeTrainer;

// Question status values.
enum TQuestionStatus : int32_t {
  qsNone = 0,
  qsAsked = 1,
  qsAskedAgain = 2,
  qsAnswering = 3,
  qsAnswering2 = 4,
  qsReveal = 5,
  qsReplay = 6,
  qsWrong = 7,
  qsWrong2 = 8,
  qsRightFirstTime = 9,
  qsRightAfterErrors = 10,
  qsMissed = 11,
  qsRevealEnded = 13,
  qsStopped = 15,
};

// The letters of the answer sources 0 to 9.
inline constexpr std::string_view kAnswerSourceLetters = "ncglomrbhd";

class TQuestion : public TXMLNode {
 public:
  using TXMLNode::TXMLNode;

  // Checks the test and forced answer words; exercises check real answers.
  virtual void CheckAnswer();
  virtual bool NeedsAutoReplay() { return false; }
  virtual void Tick() {}
  // Code of the last character of "phrase", 0 when empty.
  virtual int GetAnswerNote();
  virtual void Play() {}
  // Status 15 when SetStopped; stops the trainer's synthesiser.
  virtual void StopPlaying(bool setStopped);

  int32_t GetStatus() const { return GetPathInt("status", 0); }
  // Also makes the trainer rebuild its page.
  void SetStatus(int32_t value);
  std::string GetStateText() const { return GetPathText("state"); }
  void SetStateText(std::string_view text);
  std::string GetResult() const { return GetPathText("result"); }
  void SetResult(std::string_view text) { FindPath("result")->SetText(text); }
  int32_t GetKey() const { return GetPathInt("key", 0); }
  void SetKey(int32_t value) { FindPath("key")->SetAsInteger(value); }
  int64_t GetQuestionTime() const { return GetPathInt64("time_q", 0); }
  void SetQuestionTime(int64_t ms) { FindPath("time_q")->SetAsInt64(ms); }
  int64_t GetAnswerTime() const { return GetPathInt64("time_a", 0); }
  void SetAnswerTime(int64_t ms) { FindPath("time_a")->SetAsInt64(ms); }
  // 0 for a missing or unlisted letter.
  int GetAnswerSource() const;
  // Accepts 0 to 9 only.
  void SetAnswerSource(int source);
  bool IsInputAnswer() const;
  void IncPlayCount() { IncPathValue("play_count", 1); }
  int32_t GetPlayCount() const { return GetPathInt("play_count", 0); }
  void IncHelpLevel() { IncPathValue("help_level", 1); }
  int32_t GetHelpLevel() const { return GetPathInt("help_level", 0); }
  std::string GetPhrase() const { return GetPathText("phrase"); }
  std::string GetPhrase2() const { return GetPathText("phrase2"); }
  std::string GetChord() const { return GetPathText("chord"); }
  int GetLastAnswerNote() const;
  // 'Y' for the exact result "Y", ' ' for none, 'N' otherwise.
  char GetResultLetter() const;

  TEdge* GetEdge() const;
  TEnvelopeTrainer* GetTrainer() const;

  bool IsRightFirstTime() const { return GetStatus() == qsRightFirstTime; }
  bool IsFinished() const;
  bool IsWrong() const;
  bool IsReplaying() const;
  bool IsInReview() const { return GetStatus() == qsReveal; }
  bool IsInReplay() const { return GetStatus() == qsReplay; }

  bool CanAnswerNow(bool force) const;
  // Renames "answer" to the first free "answer<n>" and answers it; nil without one.
  TXMLNode* ArchiveAnswer();
  // ArchiveAnswer, then status 2.
  void Restart();
  // Empty archived answers in a row at the end.
  int GetSilentReplays() const;
  // The count-in on the trainer's synthesiser at its cursor.
  void PlayBaton(int count, int volume);
};

class TOldQuestions : public TXMLNode {
 public:
  using TXMLNode::TXMLNode;
  // Appends an entry unless Question is nil or already the newest entry.
  void Add(TQuestion* question);
  TQuestion* GetQuestion(int index) const;
  TQuestion* GetLast() const { return GetQuestion(Count() - 1); }
  // One character per archived question, newest first, while shorter than MaxLen:
  // its key, plus 120 when not right at the first try (modulo 256).
  std::string GetRecentKeys(int maxLen) const;
};

class TOldEdges : public TXMLNode {
 public:
  using TXMLNode::TXMLNode;
  void Add(TEdge* edge);
  TEdge* GetEdge(int index) const;
  TEdge* GetLast() const { return GetEdge(Count() - 1); }
};

}  // namespace orv
