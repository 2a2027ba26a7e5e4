// The trainer as its hosts drive it: links, ticks on a manual clock, the
// choice of the next edge with scripted chance, presets and settings in a
// course administrator's local data, and the settings and guidelines pages.

#include <gtest/gtest.h>

#include "eartraining/Edge.h"
#include "eartraining/Edges.h"
#include "eartraining/Question.h"
#include "foundation/Clock.h"
#include "foundation/ProcessState.h"
#include "foundation/Random.h"
#include "tests/eartraining/support/EarTestSupport.h"

namespace orv::test {
namespace {

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A live exercise on the manual clock with the recording synthesiser.
struct Live {
  explicit Live(TTestExercise::Declaration declare = ChainedLines(2, 3))
      : scoped(clock), exercise(MakeExercise(std::move(declare), &history)) {
    SetDeveloperMode(false);
    exercise->LiveFlow = true;
    exercise->Synth = &synth;
  }
  std::string Link(const std::string& command) {
    // A command may hold an equals sign of its own, as in "onkey=32", so the link then has two and
    // the first one ends the node reference.
    return "envtrn:" + NodeToRef(exercise.get()) + "=" + command;
  }
  TEdge* Edge(int index) { return exercise->GetEdges()->GetEdge(index); }
  // ActiveEdge is used without a check, so call this only while an edge is being trained.
  TQuestion* Current() { return exercise->ActiveEdge->GetQuestion(false); }

  // Members are built in this order and destroyed in reverse. The exercise holds pointers to the
  // history and the synthesiser, so it must stay last: it is then built after them and goes before
  // them.
  ManualClock clock;
  ScopedClock scoped;
  TMemoryHistory history;
  TRecordingSynth synth;
  TTestExercisePtr exercise;
};

// ---- flow ---------------------------------------------------------------------------

TEST(TrainerFlow, AnswersScheduleTheNextStepAndTicksRunIt) {
  Live live;
  TTestExercise& ex = *live.exercise;
  ASSERT_TRUE(ExecuteEnvelopeLink(live.Link("start")));
  ASSERT_NE(ex.ActiveEdge, nullptr);
  EXPECT_EQ(ex.StartCount, 1);

  // A finished answer: the next question 1000 ms later.
  ex.Answer("force_hit", 1);
  // This must be an assertion that ends the test, because back() on an empty list is undefined.
  ASSERT_FALSE(ex.ScheduledActions.empty());
  EXPECT_EQ(ex.ScheduledActions.back().action, taNext);
  EXPECT_EQ(ex.ScheduledActions.back().delayMs, 1000);
  live.clock.Advance(1000);
  ex.Tick();
  EXPECT_EQ(ex.StartCount, 1);  // due, not yet past
  live.clock.Advance(1);
  ex.Tick();
  EXPECT_EQ(ex.StartCount, 2);
  // Zero means that nothing is scheduled; the tick that ran the action also cleared it.
  EXPECT_EQ(ex.PendingDue, 0);

  // A wrong answer: the same question again 1000 ms later.
  TQuestion* question = live.Current();
  // The status is set by hand and reported through QuestionAnswered, which tests the scheduling
  // without going through Answer.
  question->SetStatus(qsWrong);
  ex.QuestionAnswered(question);
  EXPECT_EQ(ex.ScheduledActions.back().action, taRetry);
  // The manual clock stands still between calls, so the due time can be compared exactly.
  EXPECT_EQ(ex.PendingDue, GetTickCount64() + 1000);
  live.clock.Advance(1001);
  ex.Tick();
  EXPECT_EQ(question->GetStatus(), qsAskedAgain);
  EXPECT_EQ(live.Current(), question);

  // A replay in progress only refreshes.
  for (int32_t status : {qsReveal, qsReplay}) {
    // Both counters are read before the call, so each status is judged by its own change: no new
    // scheduled action and exactly one more refresh.
    const size_t scheduled = ex.ScheduledActions.size();
    const int refreshed = ex.RefreshCount;
    question->FindPath("status")->SetAsInteger(status);
    ex.QuestionAnswered(question);
    EXPECT_EQ(ex.ScheduledActions.size(), scheduled) << status;
    EXPECT_EQ(ex.RefreshCount, refreshed + 1) << status;
  }
}

TEST(TrainerFlow, ActiveTrainerStopsAfterTheIdleLimitAnIdleOneNever) {
  Live live;
  TTestExercise& ex = *live.exercise;
  ex.Start();
  ASSERT_NE(ex.ActiveEdge, nullptr);
  // The limit is 120000 ms and must be exceeded: at exactly 120000 the edge is still active, and
  // one millisecond later the tick stops it.
  live.clock.Advance(120000);
  ex.Tick();
  EXPECT_NE(ex.ActiveEdge, nullptr);
  live.clock.Advance(1);
  ex.Tick();
  EXPECT_EQ(ex.ActiveEdge, nullptr);
  // The count is taken after the idle stop, so the later tick shows that a trainer without an
  // active edge is not stopped again.
  const int stops = ex.StopCount;
  live.clock.Advance(10'000'000);
  ex.Tick();
  EXPECT_EQ(ex.StopCount, stops);
}

TEST(TrainerFlow, StopClearsThePendingActionTheForcedEdgeAndEveryMark) {
  Live live;
  TTestExercise& ex = *live.exercise;
  // The first round stops a trainer that never started, the second one that is training. The link
  // must answer true and clean up in both.
  for (bool active : {false, true}) {
    if (active) ex.Start();
    // The forced edge and the pending action are set after Start, so that starting cannot use them
    // up before the stop has to clear them.
    ex.ForcedEdge = live.Edge(3);
    ex.ScheduleAction(taReveal, 500);
    live.Edge(1)->SetAxeMarks("x");
    live.Edge(4)->SetAxeMarks("y");
    EXPECT_TRUE(ExecuteEnvelopeLink(live.Link("stop"))) << active;
    EXPECT_EQ(ex.PendingDue, 0);
    EXPECT_EQ(ex.ForcedEdge, nullptr);
    EXPECT_EQ(ex.ActiveEdge, nullptr);
    // The mark nodes must be gone from the edges altogether, since a node left with empty text
    // would still be found.
    for (int i = 0; i < ex.GetEdges()->Count(); ++i)
      EXPECT_EQ(live.Edge(i)->FindNode("axe_marks", false), nullptr);
    // 1000 ms is well past the 500 ms of the cancelled action, so a tick that still ran it would
    // show up here.
    live.clock.Advance(1000);
    const int starts = ex.StartCount;
    ex.Tick();
    EXPECT_EQ(ex.StartCount, starts);
  }
}

TEST(TrainerFlow, TheExerciseTrainsThroughLinksAndTicksAlone) {
  Live live(ChainedLines(1, 3));
  TTestExercise& ex = *live.exercise;
  ex.SetPassFailRule(2, 2, 2, 2);
  ASSERT_TRUE(ExecuteEnvelopeLink(live.Link("onkey=32")));
  TEdge* first = ex.ActiveEdge;
  ASSERT_NE(first, nullptr);
  // "1" marks an edge chosen by a start from idle, in contrast to the "0" of an edge that follows
  // during training.
  EXPECT_EQ(first->GetPathText("restart"), "1");
  // Answers come from the host (keyboard, MIDI, answer links of its page).
  for (int i = 0; i < 8 && ex.ActiveEdge == first; ++i) {
    ex.Answer("force_hit", 1);
    live.clock.Advance(1001);
    ex.Tick();
  }
  EXPECT_TRUE(first->IsPassed());
  ASSERT_NE(ex.ActiveEdge, nullptr);
  EXPECT_NE(ex.ActiveEdge, first);
  EXPECT_EQ(ex.ActiveEdge->GetPathText("restart"), "0");  // chosen while training
  EXPECT_FALSE(ExecuteEnvelopeLink(live.Link("start")));  // already training
  EXPECT_TRUE(ExecuteEnvelopeLink(live.Link("onkey=27")));
  EXPECT_EQ(ex.ActiveEdge, nullptr);
}

// ---- edge choice ------------------------------------------------------------------------

// Marks the edges at Indexes "redo" so that they become candidates.
void MakeCandidates(Live& live, std::initializer_list<int> indexes) {
  // The text goes straight into the status node. The queue does not follow by itself, so
  // BuildCandidates has to run afterwards.
  for (int index : indexes) live.Edge(index)->FindPath("status")->SetText("redo");
}

std::vector<TEdge*> QueueOf(TEnvelopeTrainer& trainer) {
  // Returned by value, so the caller keeps the old order when BuildCandidates later rearranges the
  // trainer's own list.
  return trainer.Candidates;
}

TEST(EdgeChoice, AFifthCandidateAllowsTheSkipToTheSecond) {
  // With five candidates a draw below 20 skips to the second: 19 does, 20 does not. With four
  // there is no skip, even for a draw of 0.
  for (auto [redo, draw, second] : std::vector<std::tuple<std::vector<int>, int, bool>>{
           {{1, 2, 3, 4}, 19, true},  // the root and four redo edges
           {{1, 2, 3, 4}, 20, false},
           {{1, 2, 3}, 0, false}}) {
    Live live;
    TTestExercise& ex = *live.exercise;
    for (int index : redo) MakeCandidates(live, {index});
    ex.BuildCandidates();
    const std::vector<TEdge*> queue = QueueOf(ex);
    ASSERT_EQ(queue.size(), redo.size() + 1);
    ScriptedRandom script{draw};
    ScopedRandomSource scoped(script);
    TEdge* chosen = ex.PickCandidateEdge();
    EXPECT_EQ(chosen, second ? queue[1] : queue[0]) << draw;
    // A queue of four or fewer must not use up a random number at all.
    EXPECT_EQ(script.Draws(), queue.size() > 4 ? 1 : 0);
    // The chosen edge goes back three places; a tie puts the earlier edge first.
    ex.BuildCandidates();
    const int place = static_cast<int>(
        std::find(ex.Candidates.begin(), ex.Candidates.end(), chosen) - ex.Candidates.begin());
    // The stored "_index" counts from 1 while the place in the list counts from 0.
    EXPECT_EQ(chosen->GetPathInt("_index", 0), place + 1);
    const size_t from = second ? 1 : 0;
    TEdge* rival = queue[from + 3];  // held the number the chosen edge moved to
    // Example with the first edge chosen: its number 1 becomes 4, which the rival at queue[3]
    // already holds. The two edges between move up, so the chosen one lands at place 2 if it comes
    // before the rival in the graph, otherwise at place 3. When the second edge is chosen, all of
    // this shifts by one.
    EXPECT_EQ(place, static_cast<int>(from) + (chosen->GetIndex() < rival->GetIndex() ? 2 : 3));
  }
}

TEST(EdgeChoice, NewCandidatesJoinTheEndInGraphOrder) {
  Live live;
  TTestExercise& ex = *live.exercise;
  MakeCandidates(live, {4});
  ex.BuildCandidates();
  const std::vector<TEdge*> before = ex.Candidates;
  // The "pos2" values run against the edge numbers: 7 has 1, 5 has 5 and 2 has 9. The expected
  // order 7, 5, 2 therefore shows that "pos2" decides among newcomers, not the index, while those
  // already queued keep their places.
  live.Edge(7)->SetAttr("pos2", "1");
  live.Edge(2)->SetAttr("pos2", "9");
  live.Edge(5)->SetAttr("pos2", "5");
  MakeCandidates(live, {2, 5, 7});
  ex.BuildCandidates();
  std::vector<TEdge*> expected = before;
  expected.insert(expected.end(), {live.Edge(7), live.Edge(5), live.Edge(2)});
  EXPECT_EQ(ex.Candidates, expected);
  // The numbers are renewed without gaps, from 1 up to the length of the queue.
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(expected[i]->GetPathInt("_index", 0), static_cast<int>(i + 1));
}

void PassAll(TEnvelopeTrainer& trainer) {
  for (int i = 0; i < trainer.GetEdges()->Count(); ++i)
    trainer.GetEdges()->GetEdge(i)->FindPath("status")->SetText("pass");
}

TEST(EdgeChoice, ReviewDrawsAmongTheTopLevelsButNotTheEdgeJustLeft) {
  Live live(ChainedLines(1, 8));
  TTestExercise& ex = *live.exercise;
  PassAll(ex);
  std::vector<TEdge*> byLevel;
  for (int i = 0; i < 8; ++i) byLevel.push_back(live.Edge(i));
  // A stable sort leaves edges of equal level in graph order, which is the order the trainer is
  // expected to draw from.
  std::stable_sort(byLevel.begin(), byLevel.end(),
                   [](TEdge* a, TEdge* b) { return a->GetLevel() > b->GetLevel(); });
  // If the levels were all equal, a draw in plain graph order would pass too, so a real difference
  // between the first and the fifth is required.
  ASSERT_GT(byLevel[0]->GetLevel(), byLevel[4]->GetLevel());
  for (int draw : {0, 1, 2, 3}) {
    ScriptedRandom script{draw};
    ScopedRandomSource scoped(script);
    EXPECT_EQ(ex.PickReviewEdge(), byLevel[static_cast<size_t>(draw)]);
  }
  // The edge left last leaves the pool of four.
  ex.GetOldEdges()->Add(byLevel[0]);
  for (int draw : {0, 1, 2, 3}) {
    ScriptedRandom script{draw};
    ScopedRandomSource scoped(script);
    // The pool shrinks to three and is not filled up with the fifth edge. Draws 0, 1 and 2 give
    // byLevel[1] to byLevel[3], and draw 3 wraps round to byLevel[1] again.
    EXPECT_EQ(ex.PickReviewEdge(), byLevel[static_cast<size_t>(draw % 3 + 1)]);
  }
}

TEST(EdgeChoice, ThreePassedEdgesGiveNoReviewAndTheTrainerStaysIdle) {
  Live live(ChainedLines(1, 3));
  PassAll(*live.exercise);
  EXPECT_EQ(live.exercise->PickReviewEdge(), nullptr);
  // With every edge passed and no review on offer, Start finds nothing to train and leaves
  // ActiveEdge null.
  live.exercise->Start();
  EXPECT_EQ(live.exercise->ActiveEdge, nullptr);
}

TEST(EdgeChoice, SelectionKeepsForcesOrGoesOn) {
  Live live;
  TTestExercise& ex = *live.exercise;
  MakeCandidates(live, {1, 2});
  ex.BuildCandidates();
  // An edge that still needs answers stays though another heads the queue.
  ex.ActiveEdge = ex.Candidates[2];
  ASSERT_TRUE(ex.ActiveEdge->NeedsMoreAnswers());
  ex.SelectActiveEdge();
  EXPECT_EQ(ex.ActiveEdge, ex.Candidates[2]);
  // The same edge goes on: "first_q" goes, nothing is archived.
  ex.ActiveEdge->FindPath("first_q")->SetText("1");
  const int archived = ex.GetOldEdges()->Count();
  ex.SelectActiveEdge();
  EXPECT_EQ(ex.ActiveEdge->FindNode("first_q", false), nullptr);
  EXPECT_EQ(ex.GetOldEdges()->Count(), archived);
  // A forced edge is taken though it is no candidate, and kept.
  TEdge* previous = ex.ActiveEdge;
  TEdge* forced = live.Edge(8);
  // This makes sure that edge 8 can become active through ForcedEdge alone.
  ASSERT_EQ(std::find(ex.Candidates.begin(), ex.Candidates.end(), forced), ex.Candidates.end());
  ex.ForcedEdge = forced;
  ex.SelectActiveEdge();
  EXPECT_EQ(ex.ActiveEdge, forced);
  // A real change of edge sets both marks: "restart" is "0" because training was already going on,
  // and "first_q" is "1" for the new edge. The edge left behind goes to the end of the old edges,
  // where review choice looks for it.
  EXPECT_EQ(forced->GetPathText("restart"), "0");
  EXPECT_EQ(forced->GetPathText("first_q"), "1");
  EXPECT_EQ(ex.GetOldEdges()->GetLast(), previous);
  ex.SelectActiveEdge();
  EXPECT_EQ(ex.ActiveEdge, forced);
}

// ---- commands, settings, presets, pages -----------------------------------------------------

// A course administrator over a temporary folder, with views for the pages.
struct WithAdmin : Live {
  WithAdmin() : admin(TestHome() / "trainer_admin") {
    // The exercise borrows plain pointers to these members and does not own them.
    exercise->Admin = &admin;
    exercise->InfoViewer = &info;
    exercise->SettingsViewer = &settings;
  }
  // The trainer goes before what it borrows.
  ~WithAdmin() { exercise.reset(); }
  std::string SavedFile() { return admin.SavedText(); }
  std::string SettingsPage() { return settings.Html; }

  TTestTrainerAdmin admin;
  TTestPageView info;
  TTestPageView settings;
};

TEST(TrainerCommands, LinksAndKeysAnswerAsTheTableSays) {
  WithAdmin live;
  TTestExercise& ex = *live.exercise;
  // Links that must be refused: a number that is no node, a foreign scheme, a node that is not a
  // trainer, and an address that belongs to nothing.
  EXPECT_FALSE(ExecuteEnvelopeLink("envtrn:12=start"));
  EXPECT_FALSE(ExecuteEnvelopeLink("kva:" + NodeToRef(&ex) + "=start"));
  TXMLNode foreign("foreign");
  EXPECT_FALSE(ExecuteEnvelopeLink("envtrn:" + NodeToRef(&foreign) + "=stop"));
  EXPECT_FALSE(ExecuteEnvelopeLink("envtrn:0x7ffd1234=stop"));
  {
    Live other;
    // The link is built while its trainer exists and used after the trainer is freed, so its
    // reference names a node that is gone.
    const std::string stale = other.Link("stop");
    other.exercise.reset();
    EXPECT_FALSE(ExecuteEnvelopeLink(stale));
  }
  struct Row {
    std::string command;
    bool active;
    bool result;
    bool activeAfter;
  };
  // The answer does not tell whether training goes on: "onkey=27" returns true and leaves the
  // trainer idle, and "stop" returns true even when there was nothing to stop.
  for (const Row& row : std::vector<Row>{{"onkey=32", false, true, true},
                                         {"onkey=32", true, false, true},  // Continue: base false
                                         {"onkey=27", true, true, false},
                                         {"onkey=27", false, false, false},
                                         {"onkey=13", true, false, true},
                                         {"stop", false, true, false},
                                         {"start", true, false, true},
                                         {"unknown", false, false, false}}) {
    // Each row begins from a stopped trainer, so the state left by the row before cannot leak in.
    // The assertion below confirms the starting state before the link runs.
    ex.Stop();
    if (row.active) ex.Start();
    ASSERT_EQ(ex.ActiveEdge != nullptr, row.active);
    EXPECT_EQ(ExecuteEnvelopeLink(live.Link(row.command)), row.result) << row.command;
    EXPECT_EQ(ex.ActiveEdge != nullptr, row.activeAfter) << row.command;
  }
}

TEST(TrainerCommands, OptionsAreStoredOnlyForNumbersAndThePageIsRebuilt) {
  WithAdmin live;
  TTestExercise& ex = *live.exercise;
  EXPECT_TRUE(ExecuteEnvelopeLink(live.Link("Set:OptionI2=7")));
  EXPECT_EQ(ex.GetOptionI(2), 7);
  EXPECT_TRUE(Contains(live.SavedFile(), "<I2>7</I2>"));
  // The page text is replaced by a marker, so finding the heading afterwards proves that the page
  // was written again.
  live.settings.Html = "<p>old</p>";
  // "seven" is no number, so the stored 7 stays, yet the link still counts as handled and returns
  // true.
  EXPECT_TRUE(ExecuteEnvelopeLink(live.Link("settings:OptionI2=seven")));
  EXPECT_EQ(ex.GetOptionI(2), 7);
  EXPECT_TRUE(Contains(live.SettingsPage(), "<h2>Settings</h2>"));
  // Number 6 is accepted as a command but reads back as 0, whereas number 1 takes a negative
  // value.
  EXPECT_TRUE(ExecuteEnvelopeLink(live.Link("option:OptionI6=3")));
  EXPECT_TRUE(ExecuteEnvelopeLink(live.Link("set:OptionI1=-4")));
  EXPECT_EQ(ex.GetOptionI(1), -4);
  EXPECT_EQ(ex.GetOptionI(6), 0);
}

TEST(TrainerCommands, PresetsCopyWithCtrlAndStepsTakeOnlyKnownPlaces) {
  WithAdmin live;
  TTestExercise& ex = *live.exercise;
  bool ctrl = false;
  // The local flag is captured by reference, so changing it below changes what the next command
  // sees.
  ex.CtrlDownQuery = [&ctrl] { return ctrl; };
  // The dot in the command stands for a step down the tree: p1.L2 becomes the node "p1 > L2", and
  // the choice is kept there in the attribute "step".
  EXPECT_TRUE(ex.ExecuteCommand("manual:step@p1.L2=S2003"));
  TXMLNode* presets = ex.GetPresets();
  EXPECT_EQ(presets->FindPath("p1 > L2")->GetAttr("step"), "S2003");
  EXPECT_TRUE(Contains(live.SavedFile(), "S2003"));

  // The whole tree is compared as text, so a node created by accident for an unknown place would
  // be noticed. The commands name a level too deep, an unknown preset, an unknown line, no line at
  // all, and two presets that cannot be chosen.
  const std::string before = presets->GetXmlText();
  for (const char* command :
       {"manual:step@p1.L2.x=S1", "manual:step@p9.L1=S1", "manual:step@p1.L77=S1",
        "manual:step@p1=S1", "manual:preset=p7", "manual:preset=p1 > L1"}) {
    EXPECT_TRUE(ex.ExecuteCommand(command)) << command;
    EXPECT_EQ(presets->GetXmlText(), before) << command;
  }

  // Re-choosing the current preset copies nothing and saves nothing.
  ctrl = true;
  // This attribute is put into the tree in memory only. Any save would carry it into the file, so
  // its absence there shows that nothing was saved.
  presets->FindPath("p1")->SetAttr("unsaved", "1");
  EXPECT_TRUE(ex.ExecuteCommand("manual:preset=p1"));
  EXPECT_FALSE(Contains(live.SavedFile(), "unsaved"));
  // Ctrl-choosing p3 makes it a copy of p1.
  EXPECT_TRUE(ex.ExecuteCommand("manual:preset=p3"));
  EXPECT_EQ(ex.GetCurrentPreset(), presets->FindPath("p3"));
  EXPECT_EQ(presets->FindPath("p3 > L2")->GetAttr("step"), "S2003");
  // Without Ctrl the chosen preset keeps its own selections.
  ctrl = false;
  EXPECT_TRUE(ex.ExecuteCommand("manual:preset=p2"));
  // No children means no selections: neither p1 nor p3 was copied into p2 when it was chosen.
  EXPECT_EQ(presets->FindPath("p2")->Count(), 0);
  EXPECT_TRUE(Contains(live.SavedFile(), "preset=\"p2\""));
}

TEST(TrainerCommands, ManualModeTrainsThePresetsEdge) {
  WithAdmin live;
  TTestExercise& ex = *live.exercise;
  // The mode can change here because an administrator is attached; without one it stays automatic.
  ex.SetMode(tmManual);
  EXPECT_EQ(ex.GetMode(), tmManual);
  ex.ExecuteCommand("manual:step@p1.L1=S1s3");
  ex.ExecuteCommand("manual:step@p1.L2=S2s2");
  ex.Start();
  // The tag joins the selections of the lines without their leading "S": S1s3 and S2s2 give
  // e_1s3_2s2.
  EXPECT_EQ(ex.ActiveEdge, ex.GetEdges()->FindEdge("e_1s3_2s2"));
  ex.Stop();
  // The new selection leads to the manual edge instead of one of the graph's declared edges.
  ex.ExecuteCommand("manual:step@p1.L2=S2s9");
  ex.Start();
  ASSERT_NE(ex.ActiveEdge, nullptr);
  EXPECT_TRUE(ex.ActiveEdge->IsManualEdge());
  ex.Stop();
  ex.SetMode(tmAuto);
  // The manual edge hangs below the exercise itself, which is why it is looked up there and not
  // among GetEdges. Outside manual mode UpdateManualEdge must let go of it as the forced edge.
  ex.ForcedEdge = dynamic_cast<TEdge*>(ex.FindPath("e_manual"));
  ex.UpdateManualEdge();
  EXPECT_EQ(ex.ForcedEdge, nullptr);
}

TEST(TrainerCommands, ResetAndRestoreAskFirst) {
  WithAdmin live;
  TTestExercise& ex = *live.exercise;
  ex.SetMode(tmSettings);
  ex.RefreshPage();
  EXPECT_TRUE(Contains(live.SettingsPage(), "reset_history"));
  EXPECT_FALSE(Contains(live.SettingsPage(), "restore_history"));
  live.Edge(0)->SetState("pass");  // written to the history, so a restore finds it
  // Written into the node alone, unlike the state above, so the reset has one status of each kind
  // to clear.
  live.Edge(3)->FindPath("status")->SetText("fail");

  // The scripted answer declines. The link still returns true, since the command was handled, but
  // neither the statuses nor the history may change.
  live.admin.Answers = {false};
  EXPECT_TRUE(ExecuteEnvelopeLink(live.Link("reset_history")));
  EXPECT_EQ(live.Edge(0)->GetStatusText(), "pass");
  EXPECT_FALSE(live.history.IsResetRequested());

  live.admin.Answers = {true};
  EXPECT_TRUE(ExecuteEnvelopeLink(live.Link("reset")));
  EXPECT_TRUE(live.history.IsResetRequested());
  EXPECT_EQ(live.Edge(0)->GetStatusText(), "");
  EXPECT_EQ(live.Edge(3)->GetStatusText(), "");
  // The offer to restore appears only while a reset is in force; before it and after the restore
  // the page must not show it.
  EXPECT_TRUE(Contains(live.SettingsPage(), "restore_history"));
  ASSERT_FALSE(live.admin.Questions.empty());
  EXPECT_TRUE(Contains(live.admin.Questions.back(), "Continue?"));

  // Restoring rebuilds the graph: a training edge is stopped first.
  ex.Start();
  ASSERT_NE(ex.ActiveEdge, nullptr);
  live.admin.Answers = {false};
  EXPECT_TRUE(ExecuteEnvelopeLink(live.Link("restore_history")));
  EXPECT_TRUE(live.history.IsResetRequested());
  live.admin.Answers = {true};
  // Counted just before the confirmed restore, so the later comparison sees the stops caused by it
  // and not earlier ones.
  const int stops = ex.StopCount;
  EXPECT_TRUE(ExecuteEnvelopeLink(live.Link("restore_history")));
  EXPECT_FALSE(live.history.IsResetRequested());
  EXPECT_GT(ex.StopCount, stops);
  EXPECT_EQ(ex.ActiveEdge, nullptr);
  EXPECT_EQ(ex.ForcedEdge, nullptr);
  EXPECT_FALSE(ex.Candidates.empty());
  EXPECT_FALSE(Contains(live.SettingsPage(), "restore_history"));
  // The edge is looked up afresh, because pointers into the graph from before the restore must not
  // be used any more. Its "pass" comes back from the history.
  EXPECT_EQ(ex.GetEdges()->FindEdge(live.Edge(0)->Tag())->GetStatusText(), "pass");
}

TEST(TrainerPages, WithoutHistoryTheSettingsPageSaysNoSettings) {
  ManualClock clock;
  ScopedClock scoped(clock);
  auto exercise = MakeExercise(ChainedLines(1, 2), nullptr);
  TTestPageView settings;
  exercise->SettingsViewer = &settings;
  exercise->WriteSettingsPage(false);
  EXPECT_TRUE(Contains(settings.Html, "No settings required"));
  EXPECT_EQ(exercise->GetMode(), tmAuto);  // no administrator
  // Without an administrator, setting the mode has no effect and it goes on reading as automatic.
  exercise->SetMode(tmSettings);
  EXPECT_EQ(exercise->GetMode(), tmAuto);
}

TEST(TrainerPages, RefreshShowsTheViewerOfTheMode) {
  WithAdmin live;
  TTestExercise& ex = *live.exercise;
  std::string renderedPage;
  live.admin.PageRenderer = [&](const std::string&, const std::string& page,
                                std::vector<std::string>& lines) {
    renderedPage = page;
    lines.push_back("<p>guidelines text</p>");
  };
  ex.InfoPageName = "info_line_trainer";
  struct Row {
    const char* letter;
    bool info;
    bool settings;
  };
  for (const Row& row : {Row{"i", true, false}, Row{"g", false, true}, Row{"a", false, false},
                         Row{"q", false, false}, Row{"", false, false}}) {
    // The letter goes straight into the options node, past SetMode, so that unknown and empty
    // letters can be tried. They show neither view, and the empty one left by the last row reads
    // as automatic.
    ex.GetOptionsNode()->FindPath("mode")->SetText(row.letter);
    ex.RefreshPage();
    EXPECT_EQ(live.info.Visible, row.info) << row.letter;
    EXPECT_EQ(live.settings.Visible, row.settings) << row.letter;
  }
  EXPECT_EQ(renderedPage, "info_line_trainer");
  EXPECT_TRUE(Contains(live.info.Html, "guidelines text"));
  EXPECT_EQ(ex.GetMode(), tmAuto);
}

// ---- helpers and the marker handler ----------------------------------------------------------

TEST(TrainerHelpers, ScaleNotes) {
  // The notes come back as the characters of a string. For 62 they follow the major scale on D,
  // carried below the root as well, hence the 61. Both ends of the range belong to it: type 0
  // gives every note from 60 to 72, which makes 13.
  EXPECT_EQ(GetScaleNotes(62, 60, 72), std::string({61, 62, 64, 66, 67, 69, 71}));
  EXPECT_EQ(GetScaleNotes(0, 60, 72).size(), 13u);
  EXPECT_EQ(GetScaleNotes(6, 60, 71), std::string({60, 62, 64, 66, 68, 70}));
  EXPECT_EQ(GetScaleNotes(1, 60, 63), std::string({60, 61, 63}));
}

TEST(TrainerHelpers, PrepareSequenceAndAFreedTrainerLeavesNoMarkerHandler) {
  Live live;
  live.synth.StreamTick = 5000;
  live.exercise->Start();
  TEdge* edge = live.exercise->ActiveEdge;
  ASSERT_NE(edge, nullptr);
  live.exercise->PrepareSequence(edge);
  EXPECT_GE(live.synth.StopCount, 1);
  EXPECT_EQ(live.synth.Speed, 10000);
  const auto tempo = live.synth.OfKind("tempo");
  ASSERT_EQ(tempo.size(), 1u);
  EXPECT_EQ(tempo[0].value, 60);
  const auto programs = live.synth.OfKind("program");
  ASSERT_EQ(programs.size(), 1u);
  EXPECT_EQ(programs[0].channel, 0);
  EXPECT_EQ(programs[0].value, 0);
  // The expected tick is taken from the synthesiser's own conversion, so the check does not depend
  // on tempo or resolution.
  EXPECT_EQ(programs[0].tick, live.synth.GetTick(10));
  const auto volumes = live.synth.OfKind("volume");
  // There is one volume event for each of the 40 channels, in channel order and at full level.
  ASSERT_EQ(volumes.size(), 40u);
  for (int channel = 0; channel < 40; ++channel) {
    EXPECT_EQ(volumes[static_cast<size_t>(channel)].channel, channel);
    EXPECT_EQ(volumes[static_cast<size_t>(channel)].value, 127);
  }
  live.synth.MarkerAtCursor("question_playing=1", 0);
  live.synth.MarkerAtCursor("question_playing=0", 100);
  live.synth.SendEvents();
  // Delivery stops at the cursor, so the marker placed at 0 arrives and the one 100 further on
  // keeps waiting. One flag is recorded.
  EXPECT_EQ(live.synth.DeliverMarkersUpTo(live.synth.CursorTick()), 1);
  EXPECT_EQ(live.exercise->PlayingFlags, std::vector<bool>{true});
  // The synthesiser outlives the exercise here. If the handler stayed registered, the waiting
  // marker would call into a freed object; a count of 0 shows that nobody receives it.
  live.exercise.reset();
  EXPECT_EQ(live.synth.DeliverMarkersUpTo(live.synth.CursorTick() + 1000), 0);
}

}  // namespace
}  // namespace orv::test
