// The trainer root: two-phase creation and teardown, the classes its factory
// gives the tree, the manual edge and the history's file-name prefix.

#include <gtest/gtest.h>

#include "eartraining/AxeInterface.h"
#include "eartraining/Edge.h"
#include "eartraining/Edges.h"
#include "eartraining/Question.h"
#include "foundation/xml/AppHistory.h"
#include "tests/eartraining/support/EarTestSupport.h"

namespace orv::test {
namespace {

TEST(EnvelopeTrainer, CreationRunsTheHooksInOrderAndTeardownRunsShutdown) {
  TMemoryHistory history;
  std::vector<std::string> calls;
  // The lambda reads the history by reference while the exercise is being created, so the history
  // is declared first; it also outlives the exercise that way.
  auto exercise = MakeExercise(
      [&](TTestExercise& e) {
        calls.push_back("build reloads=" + std::to_string(history.ReloadCount));
        EXPECT_EQ(e.History, &history);
        ChainedLines(1, 2)(e);
      },
      &history);
  // One reload has already happened when the lines are declared, so the history is attached before
  // BuildLevels runs. The second reload follows the building of the graph.
  EXPECT_EQ(calls, (std::vector<std::string>{"build reloads=1"}));
  EXPECT_EQ(history.ReloadCount, 2);  // attached, then again when the graph was built
  EXPECT_EQ(exercise->InitCount, 1);
  EXPECT_EQ(exercise->GetEdges()->Count(), 2);
  // A second Prepare without force keeps the graph.
  exercise->Prepare(false);
  EXPECT_EQ(history.ReloadCount, 2);
  exercise->Teardown();
  EXPECT_EQ(exercise->ShutdownCount, 1);
  EXPECT_EQ(exercise->History, nullptr);
  // A second teardown must do nothing, so Shutdown stays counted once.
  exercise->Teardown();
  EXPECT_EQ(exercise->ShutdownCount, 1);
}

TEST(EnvelopeTrainer, WithoutLinesNothingIsBuilt) {
  // An empty declaration is allowed because BuildLevels tests it before the call; calling an empty
  // std::function would throw.
  auto exercise = MakeExercise({}, nullptr);
  EXPECT_EQ(exercise->GetEdges()->Count(), 0);
  exercise->Prepare(true);
  EXPECT_EQ(exercise->GetEdges()->Count(), 0);
}

TEST(EnvelopeTrainer, FactoryGivesEveryNodeItsClass) {
  auto exercise = MakeExercise(ChainedLines(2, 2), nullptr);
  TEdge* edge = exercise->GetEdges()->GetEdge(0);
  EXPECT_NE(dynamic_cast<TStep*>(edge->GetSteps()->GetChild(0)), nullptr);
  EXPECT_NE(dynamic_cast<TQuestions*>(edge->GetQuestionsNode()), nullptr);
  EXPECT_NE(edge->GetQuestion(false), nullptr);
  EXPECT_NE(exercise->GetAxe(), nullptr);
  EXPECT_EQ(edge->GetAxeInterface(), exercise->GetAxe());
  EXPECT_NE(exercise->GetOldQuestions(), nullptr);
  EXPECT_NE(exercise->GetOldEdges(), nullptr);
  EXPECT_NE(dynamic_cast<TEdge*>(exercise->FindPath("e_manual")), nullptr);
  TXMLNode* plain = edge->FindPath("status");
  EXPECT_EQ(dynamic_cast<TETNode*>(plain), nullptr);
  EXPECT_EQ(exercise->FindLine("L1")->GetRoot()->GetLine(), exercise->FindLine("L1"));
  EXPECT_EQ(edge->GetStep(0)->GetLine(), exercise->FindLine("L1"));
  EXPECT_EQ(edge->GetTrainer(), exercise.get());
  EXPECT_EQ(edge->GetStepNames(), "S1s1, S2s1");
}

TEST(EnvelopeTrainer, ManualEdgeTakesItsStepsFromThePreset) {
  auto exercise = MakeExercise(ChainedLines(2, 3), nullptr);
  TXMLNode preset("p1");
  // "#2" picks the second step of L1, S1s2. An unknown step name falls back to the first step of
  // L2, S2s1. L9 names no line of the exercise, so its place stays counted but holds nullptr.
  preset.AddChild("L1")->SetAttr("step", "#2");
  preset.AddChild("L2")->SetAttr("step", "unknown");
  preset.AddChild("L9")->SetAttr("step", "#1");
  exercise->Preset = &preset;
  auto* manual = dynamic_cast<TEdge*>(exercise->FindPath("e_manual"));
  ASSERT_NE(manual, nullptr);
  EXPECT_TRUE(manual->IsManualEdge());
  ASSERT_EQ(manual->GetStepCount(), 3);
  EXPECT_EQ(manual->GetStep(0)->Tag(), "S1s2");
  EXPECT_EQ(manual->GetStep(1)->Tag(), "S2s1");
  EXPECT_EQ(manual->GetStep(2), nullptr);

  TXMLNode selection("selection");
  selection.AddChild("L1")->SetAttr("step", "S1s3");
  selection.AddChild("L2")->SetAttr("step", "S2s2");
  TEdges* edges = exercise->GetEdges();
  // The steps 1s3 and 2s2 together form the tag "e_1s3_2s2", so both lookups must reach the same
  // edge.
  EXPECT_EQ(edges->FindEdgeBySteps(&selection), edges->FindEdge("e_1s3_2s2"));
  EXPECT_EQ(edges->FindEdgeBySteps(nullptr), nullptr);
  TXMLNode none("selection");
  // A selection without lines stands for the first step of each line, which is the first edge.
  EXPECT_EQ(edges->FindEdgeBySteps(&none), edges->GetEdge(0));
  // Here an unknown step finds no edge, unlike the manual edge above, which falls back to the
  // first step.
  selection.AddChild("L2")->SetAttr("step", "S2s9");
  EXPECT_EQ(edges->FindEdgeBySteps(&selection), nullptr);
}

TEST(EnvelopeTrainer, HistoryPrefixIsTheClientIdOrTheGuestValue) {
  auto exercise = MakeExercise({}, nullptr);
  EXPECT_EQ(exercise->GetHistoryFolder(), "0");
  SetClientIdTextHook([] { return std::string("4711"); });
  EXPECT_EQ(exercise->GetHistoryFolder(), "4711");
  // The hook is set outside the exercise, so it is emptied again to keep the client id from
  // reaching later tests.
  SetClientIdTextHook({});
  EXPECT_EQ(exercise->GetHistoryFolder(), "0");
  EXPECT_EQ(exercise->GetId(), "test_lines");
}

}  // namespace
}  // namespace orv::test
