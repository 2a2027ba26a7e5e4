// The training side of an edge: answers, results in the history, the
// pass/fail rule, status changes, the question flow, markers and commands.

#include <algorithm>

#include "eartraining/AxeInterface.h"
#include "eartraining/Edge.h"
#include "eartraining/EnvelopeTrainer.h"
#include "eartraining/Question.h"
#include "eartraining/TrainerHistory.h"
#include "foundation/Clock.h"
#include "foundation/Codecs.h"
#include "foundation/Dates.h"
#include "foundation/DebugLog.h"
#include "foundation/ProcessState.h"
#include "sound/CourseSynth.h"

namespace orv {

namespace {

// The status without its leading non-digits ("pass3" -> "3").
std::string StatusDigits(const std::string& status) {
  size_t at = status.find_first_of("0123456789");
  return at == std::string::npos ? std::string() : status.substr(at);
}

// Dates are counted in days here, so an hour is a 24th of one.
constexpr double kOneHour = 1.0 / 24.0;

}  // namespace

// ---- predicates -----------------------------------------------------------

bool TEdge::CanAnswerNow(bool force) {
  // GetQuestion(false) adds a question when there is none, so even this test can create one and
  // mark it asked.
  TQuestion* question = GetQuestion(false);
  return question != nullptr && question->CanAnswerNow(force);
}

// Tests the prefix because repeated passes carry a number, such as "pass2". The redo and fail
// tests work likewise.
bool TEdge::IsPassed() {
  return GetStatusText().starts_with("pass");
}

bool TEdge::IsRedo() {
  return GetStatusText().starts_with("redo");
}

bool TEdge::IsFailed() {
  return GetStatusText().starts_with("fail");
}

bool TEdge::IsTrainable() {
  return !IsPassed() && !IsFailed() && !IsRedo() && RequirementsPassed();
}

bool TEdge::IsFailedRoot() {
  return IsFailed() && GetRequiredCount() == 0;
}

// A requirement in the redo state does not count as passed and blocks the edge again. The lookup
// avoids creating an empty "requires" node, and links without an edge are skipped.
bool TEdge::RequirementsPassed() {
  if (FindNode("requires", false) == nullptr) return true;
  for (int i = 0; i < GetRequiredCount(); ++i) {
    TEdge* required = GetRequired(i);
    if (required != nullptr && !required->IsPassed()) return false;
  }
  return true;
}

std::string TEdge::GetStepNames() {
  std::string text;
  for (int i = 0; i < GetStepCount(); ++i) {
    TStep* step = GetStep(i);
    if (step == nullptr) continue;
    if (!text.empty()) text += ", ";
    text += step->GetDescription();
  }
  return text;
}

bool TEdge::RejectAnswer(std::string_view text, int) {
  return text.empty();
}

// ---- rule and results -------------------------------------------------------

static int RuleValue(TEdge& edge, std::string_view child, int32_t fallback) {
  // Zero means the edge has no value of its own, so an edge cannot override a trainer rule with 0.
  // Without a trainer the fallback is 0, which switches that rule off in EvaluateResults.
  int value = edge.GetPathInt(child, 0);
  return value != 0 ? value : fallback;
}

int TEdge::GetUpHits() {
  TEnvelopeTrainer* trainer = GetTrainer();
  return RuleValue(*this, "up_hit", trainer != nullptr ? trainer->RuleUpHits : 0);
}

int TEdge::GetUpTotal() {
  TEnvelopeTrainer* trainer = GetTrainer();
  return RuleValue(*this, "up_tot", trainer != nullptr ? trainer->RuleUpTotal : 0);
}

int TEdge::GetDownErrors() {
  TEnvelopeTrainer* trainer = GetTrainer();
  return RuleValue(*this, "dn_err", trainer != nullptr ? trainer->RuleDownErrors : 0);
}

int TEdge::GetDownTotal() {
  TEnvelopeTrainer* trainer = GetTrainer();
  return RuleValue(*this, "dn_tot", trainer != nullptr ? trainer->RuleDownTotal : 0);
}

// Reads the history from the newest line back and writes one digit per answer of this edge, 1 for
// right and 0 for wrong. Status lines appear as a space and the status. Answers right, wrong,
// right since a pass give "101 pass". The flags choose where the reading ends: at another edge's
// line, at an hour's age, or at the first status.
std::string TEdge::GetResultsText(bool stopAtOtherEdge, bool lastHourOnly, bool stopAtStatus) {
  std::string text;
  TEnvelopeTrainer* trainer = GetTrainer();
  TTrainerHistory* history = trainer == nullptr ? nullptr : trainer->History;
  if (history == nullptr) return text;
  const std::string key = GetEdgeKey();
  const bool resetPending = history->IsResetRequested();
  const double cutoff = Now() - kOneHour;
  for (int i = history->GetLineCount() - 1; i >= 0; --i) {
    const std::string line = history->GetLine(i);
    // While a reset is pending, whatever lies before its marker no longer counts, for any edge.
    if (resetPending && line.find("E_reset") != std::string::npos) break;
    if (lastHourOnly && history->GetLineDate(line) < cutoff) break;
    if (history->GetLineField(line, 'E') != key) {
      if (stopAtOtherEdge) break;
      continue;
    }
    std::string status = history->GetLineField(line, 'S');
    if (!status.empty()) {
      text += " " + status;
      if (stopAtStatus) break;
      continue;  // a status line is no answer
    }
    // Only the part after '=' is searched, so a Y in the edge key cannot count as a right answer.
    // A line without '=' counts as wrong.
    size_t eq = line.find('=');
    std::string_view value =
        eq == std::string::npos ? std::string_view() : std::string_view(line).substr(eq + 1);
    text += value.find('Y') != std::string_view::npos ? "1" : "0";
  }
  return text;
}

// Tests the rule on ever longer runs of the newest answers and returns at the first match. With 4
// hits in 5, "11011" passes at the fifth digit, unless the fail rule matched on a shorter run. The
// reading stops at the last status, so answers that led to one decision are not used for the next.
std::string TEdge::EvaluateResults() {
  const std::string results = GetResultsText(false, true, true);
  const int upHits = GetUpHits();
  const int upTotal = GetUpTotal();
  const int downErrors = GetDownErrors();
  const int downTotal = GetDownTotal();
  const bool manual = IsManualEdge();
  int total = 0;
  int hits = 0;
  for (char c : results) {
    // A stored status begins with a space, which ends the count here.
    if (c != '1' && c != '0') break;
    ++total;
    if (c == '1') ++hits;
    const int errors = total - hits;
    if (upHits > 0 && upTotal >= upHits && !manual && hits >= upHits && total <= upTotal)
      return "pass";
    if (downErrors > 0 && downTotal >= downErrors && !manual && errors >= downErrors &&
        total <= downTotal) {
      return "fail";
    }
    // Once the run is as long as both windows, older answers cannot satisfy either rule.
    if (!manual && upTotal > 0 && downTotal > 0 && total >= upTotal && total >= downTotal) break;
  }
  // Empty means no decision; SetState ignores it and the status stays.
  return {};
}

// ---- status -------------------------------------------------------------------

void TEdge::StoreStatus(const std::string& status) {
  FindPath("status")->SetText(status);
  TEnvelopeTrainer* trainer = GetTrainer();
  if (trainer == nullptr || trainer->History == nullptr) return;
  // The E and S fields written here are what GetResultsText and RestoreStatuses read back, so the
  // format must stay the same in all three.
  trainer->History->AddEntry("E" + GetEdgeKey() + "S" + status, false, true);
  trainer->History->SetString("status_" + GetEdgeKey(), status);
}

void TEdge::SetState(std::string_view status) {
  if (status.empty()) return;
  std::string next(status);
  // A pass after a pass or redo gets the next number; a missing number counts as 1. So "pass"
  // becomes "pass2" and "redo2" becomes "pass3", while a pass straight after "fail" stays plain
  // "pass".
  if (next == "pass" && (IsRedo() || IsPassed())) {
    int64_t number = ParseInt64(StatusDigits(GetStatusText()), 1);
    if (number < 1) number = 1;
    next = "pass" + std::to_string(number + 1);
  }
  // The status must be stored before the neighbours are examined: RequirementsPassed on a
  // dependent looks at this edge's new status.
  StoreStatus(next);
  const int code = next.starts_with("pass") ? 3 : next.starts_with("fail") ? 4 : 0;
  TEnvelopeTrainer* trainer = GetTrainer();
  if (code != 0 && trainer != nullptr && trainer->OnQuestionFinished) {
    trainer->OnQuestionFinished(trainer, code, nullptr);
  }
  // A failure sends the passed requirements back to redo, and a pass reopens failed dependents
  // whose requirements are now all met. Both use MarkRedo rather than SetState, so the change
  // reaches direct neighbours only and does not spread through the graph.
  if (code == 4) {
    for (int i = 0; i < GetRequiredCount(); ++i) {
      TEdge* required = GetRequired(i);
      if (required != nullptr && required->IsPassed()) required->MarkRedo();
    }
  } else if (code == 3) {
    for (int i = 0; i < GetRequiredByCount(); ++i) {
      TEdge* dependent = GetRequiredBy(i);
      if (dependent != nullptr && dependent->IsFailed() && dependent->RequirementsPassed()) {
        dependent->MarkRedo();
      }
    }
  }
}

void TEdge::MarkRedo() {
  if (IsRedo()) return;
  // Keeping the number lets the count go on: "pass3" becomes "redo3", and the next pass makes it
  // "pass4". The early return avoids a second history entry for an edge already in redo.
  StoreStatus("redo" + StatusDigits(GetStatusText()));
}

void TEdge::SetLast(bool force) {
  if (!force && !GetPathText("last").empty()) return;
  FindPath("last")->SetText(FormatYMDHNS("", Now()));
}

// ---- questions ------------------------------------------------------------------

TXMLNode* TEdge::GetQuestionsNode() {
  return FindPath("qq");
}

// The current question is the child tagged "q", created on demand. Renewing puts the old one away
// first, through the trainer or else by retagging it "a", so that later lookups find only the new
// one. Callers that must not create a question search for "q" directly, as PlayQuestion, Stop and
// Tick do.
TQuestion* TEdge::GetQuestion(bool renew) {
  TXMLNode* container = GetQuestionsNode();
  TXMLNode* current = container->FindNode("q", false);
  if (current != nullptr && renew) {
    auto* old = dynamic_cast<TQuestion*>(current);
    TEnvelopeTrainer* trainer = GetTrainer();
    if (trainer != nullptr && old != nullptr) {
      trainer->ArchiveQuestion(old);
    } else {
      current->SetTag("a");
    }
    current = nullptr;
  }
  if (current == nullptr) current = container->AddChild("q");
  auto* question = dynamic_cast<TQuestion*>(current);
  if (question != nullptr && question->GetStatus() == qsNone) question->SetStatus(qsAsked);
  return question;
}

TXMLNode* TEdge::GetAnswerNode(bool create) {
  TQuestion* question = GetQuestion(false);
  if (question == nullptr) return nullptr;
  return create ? question->FindPath("answer") : question->FindNode("answer", false);
}

int32_t TEdge::GetQuestionStatus() {
  TQuestion* question = GetQuestion(false);
  return question == nullptr ? 0 : question->GetStatus();
}

void TEdge::SetQuestionPlayingFlag(bool on) {
  if (on) {
    FindPath("~qp")->SetTagValue(1);
  } else {
    DeleteChildByTag("~qp");
  }
}

TAxeInterface* TEdge::GetAxeInterface() {
  TEnvelopeTrainer* trainer = GetTrainer();
  return trainer == nullptr ? nullptr : trainer->GetAxe();
}

// ---- answers ----------------------------------------------------------------------

void TEdge::Answer(std::string_view text, int source) {
  TEnvelopeTrainer* trainer = GetTrainer();
  if (trainer != nullptr) {
    // Activity is noted before any check, so a refused answer still counts as the learner being
    // present.
    trainer->TouchActivity();
    if (trainer->History != nullptr) trainer->History->LogActivity("default", 60, false);
  }
  if (text.empty() || RejectAnswer(text, source)) return;
  LastAnswer = std::string(text);
  // Only a one-character answer has a character code; longer ones store 0. The cast keeps codes
  // above 127 from turning negative.
  LastAnswerChar = text.size() == 1 ? static_cast<unsigned char>(text[0]) : 0;
  const bool forced = text.starts_with("force_");
  TQuestion* question = GetQuestion(false);
  if (question == nullptr || !question->CanAnswerNow(forced)) return;
  TXMLNode* answer = question->FindPath("answer");
  // A second answer is dropped unless this edge collects them. When it does, texts are appended,
  // so "3" and then "5" give "35"; a forced answer clears the collected text first.
  if (!answer->GetText().empty() && !KeepsAllAnswers()) return;
  if (forced) answer->SetText("");
  answer->SetText(answer->GetText() + std::string(text));
  question->SetAnswerTime(GetTickCount64());
  question->SetAnswerSource(source);
  // The time and source are set before the check, and the result is saved after it. The trainer
  // hears of the answer last, when the history and status are already up to date.
  question->CheckAnswer();
  SaveResult(question);
  if (trainer != nullptr) trainer->QuestionAnswered(question);
  if (TAxeInterface* axe = GetAxeInterface()) axe->UpdateMarks();
}

void TEdge::SaveResult(TQuestion* question) {
  // The "saved" mark keeps one question from entering the history twice when further answers
  // arrive. A result with neither Y nor X is undecided and leaves the question unsaved, so a later
  // answer can still record it.
  if (question->GetPathText("saved") == "1") return;
  const std::string result = question->GetResult();
  if (result.find_first_of("YX") == std::string::npos) return;
  SetLast(true);
  TEnvelopeTrainer* trainer = GetTrainer();
  if (trainer != nullptr && trainer->History != nullptr) {
    trainer->History->SetString("last_" + GetEdgeKey(), GetPathText("last"));
    trainer->History->AddEntry("E" + GetEdgeKey() + result, false, true);
  }
  // This must follow AddEntry, because EvaluateResults reads the history and would otherwise miss
  // the answer just given.
  SetState(EvaluateResults());
  question->FindPath("saved")->SetText("1");
}

int TEdge::GetMinAnswers() {
  // Higher levels need fewer answers: 20 at level 0, 17 at level 3, and 15 from level 5 on. The
  // trainer's limits apply only when positive, and the maximum is applied last, so it wins over a
  // larger minimum.
  int count = 20 - std::min(5, GetLevel());
  TEnvelopeTrainer* trainer = GetTrainer();
  if (trainer != nullptr) {
    if (trainer->MinAnswers > 0 && trainer->MinAnswers > count) count = trainer->MinAnswers;
    if (trainer->MaxAnswers > 0 && trainer->MaxAnswers < count) count = trainer->MaxAnswers;
  }
  return count;
}

bool TEdge::NeedsMoreAnswers() {
  // Counts only the unbroken run of newest answers: a line of another edge or a status ends it.
  const std::string results = GetResultsText(true, false, true);
  // Only the answers count; the closing " " + status does not.
  const auto answers =
      std::count_if(results.begin(), results.end(), [](char c) { return c == '1' || c == '0'; });
  const int needed = GetMinAnswers();
  return needed > 0 && answers < needed;
}

// ---- question flow ----------------------------------------------------------------

void TEdge::StartQuestion() {
  TEnvelopeTrainer* trainer = GetTrainer();
  if (trainer != nullptr) trainer->ClearAllAxeMarks();
  // The old question is put away and a fresh one stamped before NewQuestion runs, and PlayQuestion
  // then finds that fresh one.
  if (TQuestion* question = GetQuestion(true)) question->SetTimeStamp("now");
  NewQuestion();
  PlayQuestion();
  if (trainer != nullptr) trainer->RefreshPage();
}

bool TEdge::PlayQuestion() {
  auto* question = dynamic_cast<TQuestion*>(GetQuestionsNode()->FindNode("q", false));
  if (question == nullptr) return false;
  if (question->GetStatus() == qsNone) question->SetStatus(qsAsked);
  QuestionStartTick = GetTickCount64();
  question->Play();
  return true;
}

bool TEdge::RetryQuestion() {
  TEnvelopeTrainer* trainer = GetTrainer();
  if (trainer == nullptr || trainer->ActiveEdge != this) return false;
  TQuestion* question = GetQuestion(false);
  if (question == nullptr) return false;
  // After more than three silent replays the trainer is stopped instead of asking again without
  // end.
  if (question->GetSilentReplays() > 3) {
    trainer->Stop();
    return false;
  }
  question->ArchiveAnswer();
  question->SetStatus(qsAskedAgain);
  question->Play();
  return true;
}

bool TEdge::RevealAnswer() {
  TQuestion* question = GetQuestion(false);
  if (question == nullptr) return false;
  // Reveal and replay leave each other's status alone, so whichever began first stays in force
  // while the question is played again.
  if (question->GetStatus() != qsReplay) question->SetStatus(qsReveal);
  return PlayQuestion();
}

bool TEdge::ReplayAnswered() {
  TQuestion* question = GetQuestion(false);
  if (question == nullptr) return false;
  if (question->GetStatus() != qsReveal) question->SetStatus(qsReplay);
  return PlayQuestion();
}

bool TEdge::Stop() {
  DeleteChildByTag("axe_marks");
  if (auto* question = dynamic_cast<TQuestion*>(GetQuestionsNode()->FindNode("q", false))) {
    question->StopPlaying(true);
  }
  TEnvelopeTrainer* trainer = GetTrainer();
  if (trainer != nullptr && trainer->Synth != nullptr) trainer->Synth->Stop();
  return true;
}

void TEdge::Tick() {
  CheckAnswerTimeout();
  CheckErrorPause();
  if (auto* question = dynamic_cast<TQuestion*>(GetQuestionsNode()->FindNode("q", false))) {
    question->Tick();
  }
}

// Moves a time stamp forward by the part of the hold that came after it, so a pause does not count
// as elapsed time. A stamp of 1000 with a hold from 5000 to 8000 becomes 4000, leaving the 4000
// that had passed before the hold. A stamp of 6000, set during the hold, becomes 8000. Zero and
// future stamps stay unchanged.
int64_t TimeAfterHold(int64_t stamp, int64_t heldSince, int64_t now) {
  if (stamp == 0 || stamp >= now) return stamp;
  return stamp + (now - std::max(stamp, heldSince));
}

void TEdge::SkipHeldTime(int64_t heldSince, int64_t now) {
  auto* question = dynamic_cast<TQuestion*>(GetQuestionsNode()->FindNode("q", false));
  if (question == nullptr) return;
  if (const int64_t played = question->GetQuestionTime(); played != 0)
    question->SetQuestionTime(TimeAfterHold(played, heldSince, now));
  if (const int64_t answered = question->GetAnswerTime(); answered != 0)
    question->SetAnswerTime(TimeAfterHold(answered, heldSince, now));
}

// ---- markers and commands ------------------------------------------------------------

bool TEdge::HandleMessage(std::string_view text) {
  // True means the message is used up; while the application closes, all messages are swallowed
  // without effect.
  if (IsAppClosing()) return true;
  TEnvelopeTrainer* trainer = GetTrainer();
  const size_t eq = text.find('=');
  const std::string value =
      eq == std::string_view::npos ? std::string() : std::string(text.substr(eq + 1));
  const bool active = trainer != nullptr && trainer->ActiveEdge == this;
  if (text.starts_with("question_playing=")) {
    const bool playing = text.find("=1") != std::string_view::npos;
    // The marker comes back as the synthesiser plays it: the question sounds.
    if (playing) LogText("Ear course plays a question");
    if (trainer != nullptr) trainer->SetQuestionPlaying(playing);
    return true;
  }
  if (text.starts_with("end_reveal_next_question=")) {
    // A marker can arrive after the trainer has moved to another edge. It is then still reported
    // as handled, but it must not schedule a next question.
    if (active) {
      auto* question = dynamic_cast<TQuestion*>(GetQuestionsNode()->FindNode("q", false));
      if (question != nullptr && question->IsReplaying()) {
        question->FindPath("status")->SetText(question->GetPathText("next_status"));
        SetAxeMarks("");
        trainer->ScheduleAction(taNext, ParseInt64(value, 0));
      }
    }
    return true;
  }
  if (text.starts_with("baton=")) {
    FindPath("baton")->SetText(value);
    if (TAxeInterface* axe = GetAxeInterface()) axe->UpdateMarks();
    return true;
  }
  if (text.starts_with("can_answer=")) {
    if (active) {
      if (TQuestion* question = GetQuestion(false))
        question->FindPath("can_answer")->SetText(value);
      // The host's answer buttons follow: an exercise may send nothing else
      // until the learner answers.
      trainer->NotifyChanged(0, 0);
    }
    return true;
  }
  if (text.starts_with("next_question=")) {
    if (trainer != nullptr) trainer->ScheduleAction(taNext, ParseInt64(value, 0));
    return true;
  }
  if (text.starts_with("axe_marks=")) {
    SetAxeMarks(value);
    if (TAxeInterface* axe = GetAxeInterface()) axe->ShowMarks(value);
    return true;
  }
  return false;
}

bool TEdge::ExecuteQuestionCommand(std::string_view command) {
  TEnvelopeTrainer* trainer = GetTrainer();
  if (command == "next_question") {
    if (trainer != nullptr) trainer->Start();
    return true;
  }
  if (command == "restart_question") {
    // Asking for the question first makes sure one exists, since PlayQuestion does nothing without
    // it.
    if (TQuestion* question = GetQuestion(false)) question->Restart();
    PlayQuestion();
    return true;
  }
  if (command == "play_question" || command == "test_play_question") {
    PlayQuestion();
    return true;
  }
  if (command == "test_answer_right" || command == "test_answer_wrong") {
    // The test commands take the normal answer path, so they write to the history and can change
    // the status like a learner's answer.
    Answer(command == "test_answer_right" ? "Y_TEST" : "X_TEST", 8);
    if (trainer != nullptr) trainer->Start();
    return true;
  }
  return false;
}

}  // namespace orv
