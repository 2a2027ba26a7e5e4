// Training an edge: the pass/fail rule over recent answers, status changes
// and their propagation, answers, question flow, markers and archives.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eartraining/AxeInterface.h"
#include "eartraining/Edge.h"
#include "eartraining/Edges.h"
#include "eartraining/Question.h"
#include "foundation/Clock.h"
#include "foundation/Dates.h"
#include "tests/eartraining/support/EarTestSupport.h"

namespace orv::test {
namespace {

// Milliseconds, the unit the clock is advanced in: 61 * kMinute is 3,660,000 ms, just past one
// hour.
constexpr int64_t kMinute = 60 * 1000;

// Tests on this fixture share one hand-driven clock and one history object, so a test decides when
// time passes and can read back the lines that were written. Exercises are created inside the test
// bodies with a pointer to history, so the history outlives them. Edges are mostly fetched by
// index: 0, 1 and 2 are the first, second and third step of the chain.
class EdgeTraining : public ::testing::Test {
 protected:
  ManualClock clock{46000.5, 5000};
  // Declared after clock, so it is destroyed first and its reference to the clock stays valid for
  // its whole life.
  ScopedClock scoped{clock};
  TMemoryHistory history;

  // One line of three chained steps: e_1s1 <- e_1s2 <- e_1s3.
  TTestExercisePtr MakeChain() {
    auto exercise = MakeExercise(ChainedLines(1, 3), &history);
    // Passing takes 4 hits among the newest 5 answers, failing takes 3 misses among the newest 4.
    // The windows need not be full: 1111 already passes and 000 already fails.
    exercise->SetPassFailRule(4, 5, 3, 4);
    return exercise;
  }
  // Answer lines of Edge, oldest first, one second apart.
  void AddAnswers(TEdge* edge, const std::string& oldestFirst) {
    for (char c : oldestFirst) {
      // A history line is the letter E with the edge key, followed by Y for a hit or X for a miss.
      // The entry bypasses Answer, so no question is involved and no status is evaluated.
      history.AddEntry("E" + edge->GetEdgeKey() + (c == '1' ? "Y" : "X"), false, true);
      clock.Advance(1000);
    }
  }
  // The cases below are written newest first while AddAnswers wants the oldest first, so "0001111"
  // is stored as 1111000.
  static std::string Reversed(std::string text) { return {text.rbegin(), text.rend()}; }
};

// Traces the 4 of 5 and 3 of 4 rule. In 0001111 the newest four hold three misses, so the edge
// fails despite the four older hits. In 10101 there are three hits in five and two misses in four,
// so neither limit is reached and the verdict stays empty.
TEST_F(EdgeTraining, RuleDecidesFromTheNewestAnswers) {
  struct Case {
    std::string newestFirst;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"11011", "pass"}, {"0100", "fail"}, {"10101", ""}, {"0001111", "fail"}, {"1111", "pass"},
      {"111", ""},       {"", ""},         {"1101", ""},  {"000", "fail"}};
  for (const Case& c : cases) {
    // The history belongs to the fixture and survives the loop, while the exercise is rebuilt with
    // the same edges. Without clearing, answers of the previous case would be counted in the next
    // one.
    history.Lines.clear();
    history.Flushed.clear();
    auto exercise = MakeChain();
    TEdge* edge = exercise->GetEdges()->GetEdge(0);
    AddAnswers(edge, Reversed(c.newestFirst));
    EXPECT_EQ(edge->EvaluateResults(), c.expected) << c.newestFirst;
  }
}

TEST_F(EdgeTraining, OnlyAnswersOfTheLastHourSinceTheLastStatusCount) {
  auto exercise = MakeChain();
  TEdges* edges = exercise->GetEdges();
  TEdge* edge = edges->GetEdge(0);
  TEdge* other = edges->GetEdge(1);
  AddAnswers(edge, "111");
  // Moves the first three hits out of the one-hour window. Together with the next hit they would
  // make four and pass, so the empty verdict below proves that they are left out.
  clock.Advance(61 * kMinute);
  AddAnswers(edge, "1");
  EXPECT_EQ(edge->GetResultsText(false, true, true), "1");
  EXPECT_EQ(edge->EvaluateResults(), "");
  AddAnswers(edge, "111");
  // A status line, marked by S, closes the run of answers before it. The four hits since the long
  // pause would otherwise be enough to pass.
  history.AddEntry("E" + edge->GetEdgeKey() + "Sfail", false, true);
  AddAnswers(edge, "11");
  AddAnswers(other, "00");
  AddAnswers(edge, "1");
  // Other edges' answers are skipped; the run ends at the status.
  EXPECT_EQ(edge->GetResultsText(false, true, true), "111 fail");
  // With the first two flags swapped, the two answers of the other edge end the run, so just the
  // newest hit remains.
  EXPECT_EQ(edge->GetResultsText(true, false, true), "1");
  // Three hits since the status are one short of the four needed, and the hits before the status
  // do not fill the gap.
  EXPECT_EQ(edge->EvaluateResults(), "");
}

TEST_F(EdgeTraining, ManualEdgeAndEdgeWithoutRuleNeverDecide) {
  auto exercise = MakeChain();
  auto* manual = dynamic_cast<TEdge*>(exercise->FindPath("e_manual"));
  ASSERT_NE(manual, nullptr);
  // Five hits in a row would pass an ordinary edge under the 4 of 5 rule, so the empty verdict
  // comes from the edge being the manual one.
  AddAnswers(manual, "11111");
  EXPECT_EQ(manual->EvaluateResults(), "");
  TEdge* edge = exercise->GetEdges()->GetEdge(0);
  // A rule of all zeros switches the decision off. Otherwise zero required hits or misses would be
  // reached by every run.
  exercise->SetPassFailRule(0, 0, 0, 0);
  AddAnswers(edge, "1111100000");
  EXPECT_EQ(edge->EvaluateResults(), "");
  // An edge's own rule beats the trainer's.
  edge->FindPath("up_hit")->SetAsInteger(2);
  edge->FindPath("up_tot")->SetAsInteger(2);
  edge->FindPath("dn_err")->SetAsInteger(3);
  edge->FindPath("dn_tot")->SetAsInteger(3);
  // The newest answers are five misses. Two hits in two is not met, three misses in three is, so
  // the edge fails although the trainer's own rule is still zero.
  EXPECT_EQ(edge->EvaluateResults(), "fail");
}

// SetState takes a verdict, not a status: the new status is worked out from the verdict and the
// current one. Repeated passes count up as pass, pass2, pass3, a fail drops the count, and the
// next pass starts again without a number.
TEST_F(EdgeTraining, StatusMovesAndIsWrittenAtOnce) {
  auto exercise = MakeChain();
  TEdge* edge = exercise->GetEdges()->GetEdge(0);
  std::vector<int> codes;
  // The callback also reports status changes, and then no question comes with it. Code 3 stands
  // for a pass and 4 for a fail.
  exercise->OnQuestionFinished = [&](TEnvelopeTrainer*, int code, TQuestion* q) {
    EXPECT_EQ(q, nullptr);
    codes.push_back(code);
  };
  const std::vector<std::pair<std::string, std::string>> moves = {
      {"pass", "pass"}, {"pass", "pass2"}, {"pass", "pass3"},
      {"fail", "fail"}, {"pass", "pass"},  {"", "pass"}};
  for (const auto& [evaluation, status] : moves) {
    // Taken before the change, so that exactly one new line can be expected for a verdict and none
    // for an empty one.
    const size_t lines = history.Lines.size();
    edge->SetState(evaluation);
    EXPECT_EQ(edge->GetStatusText(), status);
    if (evaluation.empty()) {
      EXPECT_EQ(history.Lines.size(), lines);
      continue;
    }
    // Must hold before going on, because the checks below read the newest line.
    ASSERT_EQ(history.Lines.size(), lines + 1);
    EXPECT_TRUE(history.Flushed.back());
    EXPECT_EQ(history.GetLineField(history.Lines.back(), 'S'), status);
    // The status is kept twice: in the history line and as a separate value under the edge key.
    EXPECT_EQ(history.GetString("status_" + edge->GetEdgeKey()), status);
  }
  // Six moves give five codes, since the empty verdict changes nothing and reports nothing.
  EXPECT_EQ(codes, (std::vector<int>{3, 3, 3, 4, 3}));
  // Redo keeps the number of earlier passes, so a pass from redo3 continues with pass4 and does
  // not start over.
  edge->FindPath("status")->SetText("redo3");
  edge->SetState("pass");
  EXPECT_EQ(edge->GetStatusText(), "pass4");
}

// The chain is third requires second requires first. A fail sends a passed requirement into redo,
// and a pass can lift a failed dependent into redo. Both effects stop at the direct neighbours.
TEST_F(EdgeTraining, PropagationReachesOneLevelOnly) {
  auto exercise = MakeChain();
  TEdges* edges = exercise->GetEdges();
  TEdge* first = edges->FindEdge("e_1s1");
  TEdge* second = edges->FindEdge("e_1s2");
  TEdge* third = edges->FindEdge("e_1s3");
  first->SetState("pass");
  second->SetState("pass");
  // The second pass gives pass2, which lets the test see that the redo caused by the third edge
  // keeps the number and becomes redo2.
  second->SetState("pass");
  third->SetState("fail");
  EXPECT_EQ(second->GetStatusText(), "redo2");
  EXPECT_EQ(first->GetStatusText(), "pass");
  // Passing brings a failed dependent into redo only when all its requirements pass.
  second->SetState("fail");
  EXPECT_EQ(first->GetStatusText(), "redo");
  EXPECT_EQ(third->GetStatusText(), "fail");
  // Redo counts as one earlier pass, hence pass2. The failed second edge now has its one
  // requirement passed and moves to redo, while the third stays failed because its own requirement
  // is in redo, not passed.
  first->SetState("pass");
  EXPECT_EQ(first->GetStatusText(), "pass2");
  EXPECT_EQ(second->GetStatusText(), "redo");
  EXPECT_EQ(third->GetStatusText(), "fail");
  second->MarkRedo();
  EXPECT_EQ(second->GetStatusText(), "redo");
  EXPECT_TRUE(third->IsFailedRoot() == false);
  // Its requirement, the second edge, is still in redo, so the third edge cannot be trained yet.
  EXPECT_FALSE(third->IsTrainable());
}

// An edge that does not keep all answers takes the first one and drops the rest. A keeping edge
// appends later answers, except that a forced answer replaces the text gathered so far.
TEST_F(EdgeTraining, AnswersAreKeptForcedOrAppended) {
  struct KeepingEdge : TEdge {
    using TEdge::TEdge;
    bool KeepsAllAnswers() override { return true; }
  };
  struct KeepingExercise : TTestExercise {
    using TTestExercise::TTestExercise;
    // The exercise creates its edges through this factory method, so overriding it is enough to
    // fill the whole graph with keeping edges.
    std::unique_ptr<TEdge> CreateEdge(std::string_view tag) override {
      return std::make_unique<KeepingEdge>(tag);
    }
  };
  for (bool keeps : {false, true}) {
    // Both branches need the same pointer type for the conditional expression, hence the explicit
    // conversion of the derived exercise.
    TTrainerPtr<TTestExercise> exercise =
        keeps ? TTrainerPtr<TTestExercise>(
                    CreateTrainer<KeepingExercise>("keep", &history, ChainedLines(1, 1)))
              : MakeExercise(ChainedLines(1, 1), &history);
    TEdge* edge = exercise->GetEdges()->GetEdge(0);
    TQuestion* question = edge->GetQuestion(false);
    question->SetStatus(qsAnswering);
    edge->Answer("ab", 5);
    EXPECT_EQ(edge->LastAnswer, "ab");
    // A single character is remembered as a character. An answer of two leaves the value at 0.
    EXPECT_EQ(edge->LastAnswerChar, 0);
    edge->Answer("c", 3);
    // The last character is updated even when the answer itself is dropped, as it is in the pass
    // that does not keep answers.
    EXPECT_EQ(edge->LastAnswerChar, 'c');
    EXPECT_EQ(question->GetPathText("answer"), keeps ? "abc" : "ab");
    edge->Answer("force_x", 9);
    // The forced word replaces "abc" and is not appended to it. Without keeping, "ab" still
    // stands.
    EXPECT_EQ(question->GetPathText("answer"), keeps ? "force_x" : "ab");
    EXPECT_EQ(question->GetAnswerSource(), keeps ? 9 : 5);
    // The source is stored as a letter: 5 as m and 9 as d. It follows the last accepted answer, so
    // a dropped one leaves m in place.
    EXPECT_EQ(question->GetPathText("a_src"), keeps ? "d" : "m");
    EXPECT_EQ(exercise->Answered.size(), keeps ? 3u : 1u);
    // An empty answer is not passed on, yet it counts as activity: four calls in each of two
    // passes give 8 * 60 seconds.
    edge->Answer("", 3);
    EXPECT_EQ(exercise->Answered.size(), keeps ? 3u : 1u);
  }
  // Every call, also a dropped one, counts as activity.
  EXPECT_EQ(history.ActivitySeconds.begin()->second, 8 * 60);
}

// Runs the full path of an answer: opened by a marker, answered by a command, checked, saved,
// rated and archived when the next question starts.
TEST_F(EdgeTraining, FinishedAnswerIsSavedOnceAndRatesTheEdge) {
  auto exercise = MakeChain();
  TEdge* edge = exercise->GetEdges()->GetEdge(0);
  exercise->ActiveEdge = edge;
  // Four rounds, because the rule needs four hits. The fourth one brings the pass and with it the
  // status line.
  for (int i = 0; i < 4; ++i) {
    // A fresh question takes answers once the sequence allows it.
    EXPECT_FALSE(edge->CanAnswerNow(false));
    EXPECT_TRUE(edge->HandleMessage("can_answer=1"));
    ASSERT_TRUE(edge->ExecuteQuestionCommand("test_answer_right"));
    TQuestion* question = edge->GetQuestion(false);
    EXPECT_EQ(question->GetResult(), "Y");
    EXPECT_EQ(question->GetPathText("saved"), "1");
    // Starts the next question and moves the answered one to the archive, so each round begins
    // with a question that is still closed for answers.
    edge->StartQuestion();
    clock.Advance(1000);
  }
  EXPECT_EQ(edge->GetStatusText(), "pass");
  EXPECT_EQ(exercise->StartCount, 4);
  EXPECT_EQ(history.GetLineField(history.Lines[3], 'E'), edge->GetEdgeKey());
  EXPECT_EQ(history.Lines.size(), 5u);  // four answers and the status
  for (bool flushed : history.Flushed) EXPECT_TRUE(flushed);
  EXPECT_EQ(history.GetString("last_" + edge->GetEdgeKey()), edge->GetPathText("last"));
  EXPECT_EQ(edge->GetPathText("last").size(), 14u);
  EXPECT_EQ(exercise->GetOldQuestions()->Count(), 4);
  // Archived questions carry the tag "a".
  EXPECT_EQ(exercise->GetOldQuestions()->GetLast()->Tag(), "a");
}

}  // namespace
}  // namespace orv::test

namespace orv::test {
namespace {

// The wanted number of answers depends on the level: 20 on the first level, 15 at level 7.
// MinAnswers raises it and MaxAnswers caps it, the cap winning when the two conflict.
TEST_F(EdgeTraining, MoreAnswersAreWantedUntilTheRunIsLongEnough) {
  auto exercise = MakeChain();
  TEdge* edge = exercise->GetEdges()->GetEdge(0);
  EXPECT_EQ(edge->GetMinAnswers(), 20);
  // Written before the answers, so it ends the run. Fourteen answers plus the six characters of "
  // pass2" make a text of 20, which would look complete if its length were counted.
  history.AddEntry("E" + edge->GetEdgeKey() + "Spass2", false, true);
  AddAnswers(edge, std::string(14, '1'));
  // The closing " pass2" is no answer: 14 answers still want more.
  EXPECT_TRUE(edge->NeedsMoreAnswers());
  AddAnswers(edge, std::string(5, '0'));
  EXPECT_TRUE(edge->NeedsMoreAnswers());
  // The twentieth answer after 14 hits and 5 misses. Hits and misses count alike here.
  AddAnswers(edge, "1");
  EXPECT_FALSE(edge->NeedsMoreAnswers());

  TEdge* high = exercise->GetEdges()->GetEdge(2);
  // Set by hand, since the three-step chain has no level this high.
  high->SetAttrInt64("level", 7);
  EXPECT_EQ(high->GetMinAnswers(), 15);
  exercise->MinAnswers = 20;
  EXPECT_EQ(high->GetMinAnswers(), 20);
  exercise->MaxAnswers = 12;
  EXPECT_EQ(high->GetMinAnswers(), 12);
}

TEST_F(EdgeTraining, QuestionAcceptsAnswersByStatus) {
  auto exercise = MakeChain();
  TQuestion* question = exercise->GetEdges()->GetEdge(0)->GetQuestion(false);
  EXPECT_EQ(question->GetStatus(), qsAsked);
  // plain is the expected result of CanAnswerNow(false), forced that of CanAnswerNow(true).
  struct Case {
    int status;
    bool canAnswer;
    bool plain;
    bool forced;
  };
  // The can_answer flag decides in status 1 alone. Statuses 2 to 4 accept plain answers without
  // it, and status 5 refuses them even with it. Forced answers pass in 1 to 7 and 15, but not in
  // 9, 10, 11 and 13.
  const std::vector<Case> cases = {
      {1, false, false, true},   {1, true, true, true},     {2, false, true, true},
      {3, false, true, true},    {4, false, true, true},    {5, true, false, true},
      {6, false, false, true},   {7, false, false, true},   {9, false, false, false},
      {10, false, false, false}, {11, false, false, false}, {13, false, false, false},
      {15, false, false, true}};
  for (const Case& c : cases) {
    question->FindPath("status")->SetAsInteger(c.status);
    question->FindPath("can_answer")->SetText(c.canAnswer ? "1" : "0");
    EXPECT_EQ(question->CanAnswerNow(false), c.plain) << c.status;
    EXPECT_EQ(question->CanAnswerNow(true), c.forced) << c.status;
  }
}

// The words are matched without regard to case. A right one gives Y and status 9, a wrong one X
// and status 11. Other text, including none, gives no result and ends in status 3.
TEST_F(EdgeTraining, BaseCheckKnowsOnlyTestAndForcedWords) {
  auto exercise = MakeChain();
  TEdge* edge = exercise->GetEdges()->GetEdge(0);
  const std::vector<std::tuple<std::string, std::string, int>> cases = {
      {"Y_TEST", "Y", 9},  {"y_test", "Y", 9},      {"FORCE_HIT", "Y", 9},
      {"X_TEST", "X", 11}, {"Force_Miss", "X", 11}, {"other", "", 3},
      {"", "", 3}};
  for (const auto& [word, result, status] : cases) {
    // A new question for each word, so the result of the case before cannot show through.
    TQuestion* question = edge->GetQuestion(true);
    question->SetStatus(qsAnswering);
    question->FindPath("answer")->SetText(word);
    question->CheckAnswer();
    EXPECT_EQ(question->GetResult(), result) << word;
    EXPECT_EQ(question->GetStatus(), status) << word;
  }
  TQuestion* question = edge->GetQuestion(false);
  // Just the exact result Y counts as a hit letter. YX, a miss followed by a hit or the reverse,
  // becomes N, and no result becomes a blank.
  for (const auto& [result, letter] :
       std::vector<std::pair<std::string, char>>{{"Y", 'Y'}, {"", ' '}, {"YX", 'N'}, {"X", 'N'}}) {
    question->SetResult(result);
    EXPECT_EQ(question->GetResultLetter(), letter) << result;
  }
  question->FindPath("a_src")->SetText("z");
  EXPECT_EQ(question->GetAnswerSource(), 0);
  // A source number without a letter is ignored, so the stored z remains. The unknown letter z in
  // turn reads back as source 0.
  question->SetAnswerSource(12);
  EXPECT_EQ(question->GetPathText("a_src"), "z");
  question->SetAnswerSource(6);
  EXPECT_TRUE(question->IsInputAnswer());
  question->SetAnswerSource(8);
  EXPECT_FALSE(question->IsInputAnswer());
}

// A retry without an answer since the last one counts as silent. Four in a row are allowed, and
// the fifth is refused and stops the trainer.
TEST_F(EdgeTraining, FourSilentReplaysStopTheTrainer) {
  auto exercise = MakeChain();
  TEdge* edge = exercise->GetEdges()->GetEdge(0);
  exercise->ActiveEdge = edge;
  TQuestion* question = edge->GetQuestion(false);
  // This answer makes the first retry a normal one, so the silent count still starts at 0 in the
  // loop.
  question->FindPath("answer")->SetText("x");
  EXPECT_TRUE(edge->RetryQuestion());  // answer1 = "x"
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(question->GetSilentReplays(), i);
    question->FindPath("answer");
    EXPECT_TRUE(edge->RetryQuestion());
    EXPECT_EQ(question->GetStatus(), qsAskedAgain);
  }
  EXPECT_EQ(question->GetSilentReplays(), 4);
  EXPECT_EQ(exercise->StopCount, 0);
  question->FindPath("answer");
  EXPECT_FALSE(edge->RetryQuestion());
  EXPECT_EQ(exercise->StopCount, 1);
  // An answered retry resets the count.
  question->FindPath("answer")->SetText("y");
  // The answer moves to the next numbered slot. The first retry used slot 1, the four silent ones
  // 2 to 5, and the refused one none, so y lands in answer6.
  question->Restart();
  EXPECT_EQ(question->GetSilentReplays(), 0);
  EXPECT_EQ(question->GetPathText("answer6"), "y");
  // Only the active edge retries.
  exercise->ActiveEdge = nullptr;
  EXPECT_FALSE(edge->RetryQuestion());
}

// Markers arrive as name=value texts. HandleMessage returns true for a name it knows, even when
// the edge is inactive or in the wrong status and nothing is done.
TEST_F(EdgeTraining, MarkersReachTheEdgeAndTheKeyboard) {
  auto exercise = MakeChain();
  TEdge* edge = exercise->GetEdges()->GetEdge(0);
  TCountingKeyboard keyboard;
  exercise->GetAxe()->Keyboard = &keyboard;
  TQuestion* question = edge->GetQuestion(false);
  question->FindPath("next_status")->SetText("13");

  // Not active: handled, nothing done.
  question->FindPath("status")->SetAsInteger(qsReveal);
  EXPECT_TRUE(edge->HandleMessage("end_reveal_next_question=1500"));
  EXPECT_TRUE(exercise->ScheduledActions.empty());

  exercise->ActiveEdge = edge;
  // Being active is not enough: the marker takes effect only while the question is in its reveal
  // status.
  question->FindPath("status")->SetAsInteger(qsAsked);
  EXPECT_TRUE(edge->HandleMessage("end_reveal_next_question=1500"));
  EXPECT_TRUE(exercise->ScheduledActions.empty());
  question->FindPath("status")->SetAsInteger(qsReveal);
  // Marks are set first so that their removal at the end of the reveal can be seen.
  edge->SetAxeMarks("AB");
  EXPECT_TRUE(edge->HandleMessage("end_reveal_next_question=1500"));
  ASSERT_EQ(exercise->ScheduledActions.size(), 1u);
  EXPECT_EQ(exercise->ScheduledActions[0].action, taNext);
  EXPECT_EQ(exercise->ScheduledActions[0].delayMs, 1500);
  EXPECT_EQ(question->GetStatus(), qsRevealEnded);
  EXPECT_EQ(edge->GetAxeMarks(), "");

  EXPECT_TRUE(edge->HandleMessage("axe_marks=<>"));
  // Repeating the same marks does not set them on the keyboard again, hence one set for two
  // messages.
  EXPECT_TRUE(edge->HandleMessage("axe_marks=<>"));
  EXPECT_EQ(keyboard.SetCount, 1);
  EXPECT_EQ(keyboard.Marks, "<>");
  EXPECT_EQ(edge->GetAxeMarks(), "<>");

  // Earlier messages may have repainted already, so the count is taken relative to here. Baton
  // adds one and UpdateMarks at the end another, while the playing and next_question markers add
  // none.
  const int repaints = keyboard.RepaintCount;
  EXPECT_TRUE(edge->HandleMessage("baton=1"));
  EXPECT_EQ(edge->GetPathText("baton"), "1");
  EXPECT_EQ(keyboard.RepaintCount, repaints + 1);

  EXPECT_TRUE(edge->HandleMessage("question_playing=1"));
  EXPECT_TRUE(edge->HandleMessage("question_playing=0"));
  EXPECT_EQ(exercise->PlayingFlags, (std::vector<bool>{true, false}));
  EXPECT_TRUE(edge->HandleMessage("next_question=250"));
  EXPECT_EQ(exercise->ScheduledActions.back().delayMs, 250);
  EXPECT_FALSE(edge->HandleMessage("unknown=1"));

  // Without an active edge the keyboard keeps its marks but is repainted.
  exercise->ActiveEdge = nullptr;
  exercise->GetAxe()->UpdateMarks();
  EXPECT_EQ(keyboard.Marks, "<>");
  EXPECT_EQ(keyboard.RepaintCount, repaints + 2);
}

// Follows a count-in from the queued events to the markers that switch the baton value on and off.
TEST_F(EdgeTraining, CountInIsQueuedAtItsBeatsAndReportsBack) {
  auto exercise = MakeChain();
  TEdge* edge = exercise->GetEdges()->GetEdge(0);
  TRecordingSynth synth;
  exercise->Synth = &synth;
  // Event times start at this origin, so the first marker is expected at 1000.
  synth.SetOrigin(1000, 0, 0);
  edge->GetQuestion(false)->PlayBaton(3, 100);
  // Three notes lie 240 apart, at 1360, 1600 and 1840. The volume of 100 comes at the time of the
  // first note but before it in the list, so it already applies when the note sounds.
  const std::vector<TRecordedEvent> expected = {
      {1000, "marker", 0, 0, 0, "baton=1"}, {1360, "volume", 36, 0, 100, ""},
      {1360, "note", 36, 76, 90, ""},       {1600, "note", 36, 76, 90, ""},
      {1840, "note", 36, 76, 90, ""},       {2800, "marker", 0, 0, 0, "baton=0"}};
  EXPECT_EQ(synth.Events, expected);
  // Sends markers back to the edge as the trainer's messages, ignoring their time.
  synth.SetMarkerHandler([edge](const std::string& text, int64_t) { edge->HandleMessage(text); });
  synth.SendEvents();
  // Up to 1500 just the marker at 1000 is due. The closing one at 2800 follows in the second call.
  EXPECT_EQ(synth.DeliverMarkersUpTo(1500), 1);
  EXPECT_EQ(edge->GetPathText("baton"), "1");
  EXPECT_EQ(synth.DeliverMarkersUpTo(3000), 1);
  EXPECT_EQ(edge->GetPathText("baton"), "0");
  // Stopping the edge stops the question and the synthesiser.
  EXPECT_TRUE(edge->Stop());
  EXPECT_EQ(edge->GetQuestion(false)->GetStatus(), qsStopped);
  EXPECT_EQ(synth.StopCount, 2);
}

TEST_F(EdgeTraining, ArchivesHoldQuestionsAndEdgesUntilARebuild) {
  auto exercise = MakeChain();
  TEdges* edges = exercise->GetEdges();
  TEdge* edge = edges->GetEdge(0);
  TOldQuestions* oldQuestions = exercise->GetOldQuestions();
  // Asking for a new question archives the one before, so 5 and 7 are stored by the loop and 9 by
  // the explicit call after it.
  for (int key : {5, 7, 9}) {
    TQuestion* question = edge->GetQuestion(true);
    question->SetKey(key);
    question->FindPath("status")->SetAsInteger(key == 9 ? qsMissed : qsRightFirstTime);
  }
  exercise->ArchiveQuestion(edge->GetQuestion(false));
  ASSERT_EQ(oldQuestions->Count(), 3);
  // Adding the newest question again or a null pointer is ignored, so the count stays at 3.
  oldQuestions->Add(oldQuestions->GetLast());
  oldQuestions->Add(nullptr);
  EXPECT_EQ(oldQuestions->Count(), 3);
  // Keys come newest first, and a missed question has 120 added to its key: 9 becomes 129, while 7
  // and 5 were answered right and stay as they are.
  EXPECT_EQ(oldQuestions->GetRecentKeys(3), std::string({static_cast<char>(129), 7, 5}));
  EXPECT_EQ(oldQuestions->GetRecentKeys(1), std::string({static_cast<char>(129)}));
  EXPECT_EQ(oldQuestions->GetQuestion(3), nullptr);
  TOldEdges* oldEdges = exercise->GetOldEdges();
  oldEdges->Add(edge);
  oldEdges->Add(edge);
  EXPECT_EQ(oldEdges->Count(), 1);
  EXPECT_EQ(oldEdges->GetLast(), edge);

  exercise->ActiveEdge = edge;
  edge->SetState("pass");
  edges->GetEdge(1)->SetState("pass");
  // Placed between the passes and the fail on purpose: restoring reads back to this point, so it
  // finds the fail but not the earlier passes.
  history.RequestReset();
  edges->GetEdge(2)->SetState("fail");
  exercise->Prepare(true);
  EXPECT_EQ(exercise->GetOldQuestions()->Count(), 0);
  EXPECT_EQ(exercise->GetOldEdges()->Count(), 0);
  EXPECT_EQ(exercise->ActiveEdge, nullptr);
  // Statuses come back from each edge's newest line, stopping at the pending reset.
  EXPECT_EQ(edges->FindEdge("e_1s1")->GetStatusText(), "");
  EXPECT_EQ(edges->FindEdge("e_1s3")->GetStatusText(), "fail");
  // With the request withdrawn, the older lines count again. The second edge reads redo, not pass,
  // because the fail of the third one was recorded after its pass.
  history.ResetRequested = false;
  exercise->Prepare(true);
  EXPECT_EQ(edges->FindEdge("e_1s1")->GetStatusText(), "pass");
  EXPECT_EQ(edges->FindEdge("e_1s2")->GetStatusText(), "redo");
  EXPECT_EQ(edges->FindEdge("e_1s3")->GetStatusText(), "fail");
}

TEST_F(EdgeTraining, ASecondTrainerOverTheSameHistoryFindsEveryStatus) {
  std::vector<std::string> statuses;
  {
    // The inner block destroys this exercise before the second one is made, so the statuses found
    // later can come just from the history.
    auto exercise = MakeExercise(ChainedLines(2, 2), &history);
    exercise->SetPassFailRule(2, 2, 2, 2);
    TEdges* edges = exercise->GetEdges();
    // Pairs of edge index and forced word. Two equal answers in a row settle an edge under the 2
    // of 2 rule, and the fourth edge gets none, so its status stays empty.
    const std::vector<std::pair<int, const char*>> plan = {
        {0, "Y_TEST"}, {0, "Y_TEST"}, {1, "X_TEST"}, {1, "X_TEST"}, {2, "Y_TEST"}, {2, "Y_TEST"}};
    TRecordingSynth synth;
    exercise->Synth = &synth;
    for (const auto& [index, word] : plan) {
      TEdge* edge = edges->GetEdge(index);
      exercise->ActiveEdge = edge;
      edge->StartQuestion();
      // Set directly so that the answer is accepted without playing the question first.
      edge->GetQuestion(false)->SetStatus(qsAnswering);
      edge->Answer(word, 8);
      clock.Advance(2000);
    }
    for (int i = 0; i < edges->Count(); ++i) statuses.push_back(edges->GetEdge(i)->GetStatusText());
    EXPECT_EQ(exercise->ShutdownCount, 0);
  }
  // The failed edge put the passed one it requires into redo.
  EXPECT_EQ(statuses, (std::vector<std::string>{"redo", "fail", "pass", ""}));
  // The same declaration gives the same edge keys, which is what ties the stored statuses to the
  // new edges.
  auto second = MakeExercise(ChainedLines(2, 2), &history);
  std::vector<std::string> restored;
  for (int i = 0; i < second->GetEdges()->Count(); ++i)
    restored.push_back(second->GetEdges()->GetEdge(i)->GetStatusText());
  EXPECT_EQ(restored, statuses);
}

}  // namespace
}  // namespace orv::test
