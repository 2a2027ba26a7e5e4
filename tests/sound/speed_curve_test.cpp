/*
 * Checks the practice plan that decides, pass by pass, which tempo is played next. Start begins a
 * run, NextRepetition moves it on or refuses at the end, and Stop resets it. In curve mode the
 * plan walks from StartPoint to EndPoint with Loops passes at each point; in metronome mode it
 * repeats one tempo. Most tests change the plan's public fields during a run and check that the
 * next call respects them. Changes go first to the Display and then to OnChange.
 */
#include "sound/SpeedCurve.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <stdexcept>
#include <string>
#include <vector>

namespace orv {
namespace {

// A curve plan whose point i has the tempo 100 + i.
TSpeedCurveData CurvePlan(int start, int end, int loops) {
  TSpeedCurveData plan;
  plan.SpeedCurveMode = true;
  plan.StartPoint = start;
  plan.EndPoint = end;
  plan.Loops = loops;
  // Indices 0 to 17, so a tempo read back tells which point it came from.
  for (int i = 0; i < 18; ++i) plan.PointTempos.push_back(100 + i);
  return plan;
}

// The point of every pass of a run, stopping after `limit` passes.
std::vector<int> PassPoints(TSpeedCurveData& plan, int limit = 50) {
  // The pass made by Start counts as the first one, and a refused Start gives an empty list. The
  // limit is tested before NextRepetition is called, so a limit of 40 means Start plus at most 39
  // calls and also ends runs that would never stop.
  std::vector<int> points;
  if (!plan.Start(true)) return points;
  points.push_back(plan.CurrentPoint);
  while (static_cast<int>(points.size()) < limit && plan.NextRepetition())
    points.push_back(plan.CurrentPoint);
  return points;
}

TEST(SpeedCurveData, CurveRunsMakeLoopsPassesAtEveryPointThenEnd) {
  struct Case {
    int start, end, loops;
    std::vector<int> points;
  };
  // With 3..5 and two loops each point is played twice before the next, which makes six passes.
  const Case cases[] = {
      {3, 5, 2, {3, 3, 4, 4, 5, 5}},
      {7, 7, 1, {7}},
      {0, 2, 1, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << ".." << c.end << " x" << c.loops);
    TSpeedCurveData plan = CurvePlan(c.start, c.end, c.loops);
    int changes = 0;
    plan.OnChange = [&](TSpeedCurveData* sender) {
      EXPECT_EQ(sender, &plan);
      ++changes;
    };
    EXPECT_EQ(PassPoints(plan), c.points);
    EXPECT_EQ(changes, static_cast<int>(c.points.size()));  // Start and every further pass
    EXPECT_FALSE(plan.CanRepeat());
    // Calling NextRepetition on a finished run must change nothing: the plan stays on its end
    // point with the same pass count and tempo, 105 in the first case.
    const int pass_count = plan.PassCount;
    EXPECT_FALSE(plan.NextRepetition());
    EXPECT_EQ(plan.CurrentPoint, c.end);
    EXPECT_EQ(plan.PassCount, pass_count);
    EXPECT_EQ(plan.GetCurrentTempo(), 100 + c.end);
  }
}

TEST(SpeedCurveData, HoldRepeatsThePointAndReleasingItMovesOn) {
  TSpeedCurveData plan = CurvePlan(2, 2, 1);
  plan.Hold = true;
  // One point with one loop would end after a single pass; Hold keeps it going until the limit of
  // 40.
  EXPECT_EQ(PassPoints(plan, 40), std::vector<int>(40, 2));
  EXPECT_TRUE(plan.CanRepeat());
  EXPECT_EQ(plan.GetLoopText(), "HOLD");
  plan.Hold = false;
  EXPECT_FALSE(plan.CanRepeat());

  TSpeedCurveData inside = CurvePlan(2, 4, 2);
  ASSERT_TRUE(inside.Start(true));
  inside.Hold = true;
  // Five further passes go well beyond the two loops, yet the point stays at 2. Once Hold is off,
  // the very next pass moves to point 3 and PassCount starts again at 0.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(inside.NextRepetition());
  EXPECT_EQ(inside.CurrentPoint, 2);
  inside.Hold = false;
  ASSERT_TRUE(inside.NextRepetition());
  EXPECT_EQ(inside.CurrentPoint, 3);
  EXPECT_EQ(inside.PassCount, 0);
}

TEST(SpeedCurveData, AStartPointMovedPastTheCurrentPointRestartsThere) {
  TSpeedCurveData plan = CurvePlan(1, 6, 3);
  ASSERT_TRUE(plan.Start(true));
  ASSERT_TRUE(plan.NextRepetition());
  plan.StartPoint = 4;
  // -1 says the current point, still 1, lies before the new start. The next pass jumps straight to
  // 4 and drops the passes already made at point 1.
  EXPECT_EQ(plan.GetPointState(), -1);
  ASSERT_TRUE(plan.NextRepetition());
  EXPECT_EQ(plan.CurrentPoint, 4);
  EXPECT_EQ(plan.PassCount, 0);
  plan.EndPoint = 3;
  // 2 says the current point 4 lies behind the end point 3, so no further pass is possible.
  EXPECT_EQ(plan.GetPointState(), 2);
  EXPECT_FALSE(plan.CanRepeat());
}

TEST(SpeedCurveData, MetronomeRepetitionsLimitTheRun) {
  struct Case {
    int repetitions;
    int passes;  // 50 stands for "never ends"
  };
  // The count includes the pass made by Start, so Repetitions 1 allows no further one. With 0 only
  // the limit in PassPoints ends the loop.
  for (const Case& c : {Case{0, 50}, Case{1, 1}, Case{3, 3}}) {
    SCOPED_TRACE(c.repetitions);
    TSpeedCurveData plan;
    plan.MetronomeTempo = 120;
    plan.Repetitions = c.repetitions;
    int changes = 0;
    plan.OnChange = [&](TSpeedCurveData*) { ++changes; };
    const std::vector<int> points = PassPoints(plan);
    EXPECT_EQ(static_cast<int>(points.size()), c.passes);
    EXPECT_EQ(changes, 1);  // only Start: a metronome pass changes no display
    EXPECT_EQ(plan.GetCurrentTempo(), 120);
  }
}

// Start(false) is refused while a run is active and leaves that run going, but the old tempo
// handler is gone and the new one is not taken. The change to 100 therefore reaches neither,
// though the tempo itself is stored.
TEST(SpeedCurveData, ARefusedStartStillDetachesTheTempoHandler) {
  TSpeedCurveData plan;
  plan.MetronomeTempo = 80;
  int first = 0, second = 0;
  ASSERT_TRUE(plan.Start(true, [&](TSpeedCurveData*) { ++first; }));
  plan.SetMetronomeTempo(90);
  EXPECT_EQ(first, 1);

  EXPECT_FALSE(plan.Start(false, [&](TSpeedCurveData*) { ++second; }));
  EXPECT_TRUE(plan.Running);
  plan.SetMetronomeTempo(100);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(plan.GetCurrentTempo(), 100);

  // A curve run takes no tempo handler.
  plan.SpeedCurveMode = true;
  // With true, Start succeeds although the plan is still running.
  ASSERT_TRUE(plan.Start(true, [&](TSpeedCurveData*) { ++second; }));
  plan.SetMetronomeTempo(110);
  EXPECT_EQ(second, 0);
}

// The listener throws on each call, and the run must carry on regardless. The four changes are
// Start, two further passes and the first Stop; a second Stop returns false and notifies nobody.
TEST(SpeedCurveData, StopResetsTheRunAndListenerErrorsAreDropped) {
  TSpeedCurveData plan = CurvePlan(3, 5, 2);
  int changes = 0;
  plan.OnChange = [&](TSpeedCurveData*) {
    ++changes;
    throw std::runtime_error("listener failed");
  };
  EXPECT_NO_THROW(plan.Start(true));
  ASSERT_TRUE(plan.NextRepetition());
  ASSERT_TRUE(plan.NextRepetition());
  EXPECT_TRUE(plan.Stop());
  EXPECT_FALSE(plan.Running);
  EXPECT_EQ(plan.CurrentPoint, 0);
  EXPECT_EQ(plan.PassCount, 0);
  EXPECT_EQ(changes, 4);
  EXPECT_FALSE(plan.Stop());
  EXPECT_EQ(changes, 4);
  // A stopped plan has tempo 0, even though CurrentPoint is back at 0 and that point has the tempo
  // 100.
  EXPECT_EQ(plan.GetCurrentTempo(), 0);
  EXPECT_FALSE(plan.CanRepeat());

  TSpeedCurveData metronome;
  ASSERT_TRUE(metronome.Start(true, [](TSpeedCurveData*) { throw std::runtime_error("x"); }));
  EXPECT_NO_THROW(metronome.SetMetronomeTempo(70));
  // The new tempo is kept although the handler threw.
  EXPECT_EQ(metronome.MetronomeTempo, 70);
}

// Counts what the plan tells it.
class CountingDisplay final : public ISpeedCurveDisplay {
 public:
  int plan_changes = 0;
  int loop_number_changes = 0;

  void SpeedPlanChanged() override { ++plan_changes; }
  void LoopNumberChanged() override { ++loop_number_changes; }
};

TEST(SpeedCurveData, ChangesTellTheDisplayAndTheLoopNumberNotifiesNoOne) {
  // Held by a unique_ptr so that the test can destroy the display while the plan still refers to
  // it.
  auto display = std::make_unique<CountingDisplay>();
  TSpeedCurveData plan = CurvePlan(0, 3, 2);
  plan.Display = display.get();
  int changes = 0;
  plan.OnChange = [&](TSpeedCurveData*) {
    ++changes;
    // The display hears of a change before the owner does.
    EXPECT_EQ(display->plan_changes, changes);
  };

  struct Step {
    const char* what;
    std::function<void()> change;
    // Totals since the beginning, not the increase made by the step.
    int plan_changes, loop_number_changes, owner_changes;
  };
  // A new loop number reaches only the display's LoopNumberChanged, and a new volume reaches no
  // one. Start, the next pass and Stop each tell both the display and the owner once.
  const Step steps[] = {
      {"start", [&] { plan.Start(true); }, 1, 0, 1},
      {"loop number", [&] { plan.SetLoopNumber(2); }, 1, 1, 1},
      {"volume", [&] { plan.SetVolume(50); }, 1, 1, 1},
      {"next pass", [&] { plan.NextRepetition(); }, 2, 1, 2},
      {"stop", [&] { plan.Stop(); }, 3, 1, 3},
  };
  for (const Step& step : steps) {
    step.change();
    EXPECT_EQ(display->plan_changes, step.plan_changes) << step.what;
    EXPECT_EQ(display->loop_number_changes, step.loop_number_changes) << step.what;
    EXPECT_EQ(changes, step.owner_changes) << step.what;
  }
  // The loop number set above survives the next pass and Stop.
  EXPECT_EQ(plan.LoopNumber, 2);

  // Cleared first because the handler reads the display, which is about to be destroyed.
  plan.OnChange = nullptr;
  display.reset();  // a display that goes is forgotten, never called
  EXPECT_EQ(plan.Display.get(), nullptr);
  EXPECT_TRUE(plan.Start(true));
  // Must also work when there is no display left to tell.
  plan.SetLoopNumber(1);
}

TEST(SpeedCurveData, TempoGettersGiveZeroOutsideThePointTempos) {
  TSpeedCurveData plan = CurvePlan(0, 16, 1);
  // Leaves indices 0 to 4, while the plan's end point still lies far beyond them.
  plan.PointTempos.resize(5);
  EXPECT_EQ(plan.GetPointTempo(4), 104);
  EXPECT_EQ(plan.GetPointTempo(5), 0);
  EXPECT_EQ(plan.GetPointTempo(-1), 0);
  plan.StartPoint = 2;
  EXPECT_EQ(plan.GetStartTempo(), 102);
  // Point 9 has no tempo, yet the run starts and simply reports 0.
  plan.StartPoint = 9;
  ASSERT_TRUE(plan.Start(true));
  EXPECT_EQ(plan.GetCurrentTempo(), 0);

  plan.SpeedCurveMode = false;  // the getters follow the mode setting
  plan.MetronomeTempo = 66;
  // In metronome mode the index is ignored, so even point 40 gives the metronome tempo.
  EXPECT_EQ(plan.GetPointTempo(40), 66);
  EXPECT_EQ(plan.GetCurrentTempo(), 66);
}

TEST(SpeedCurveData, LoopTexts) {
  struct Case {
    bool hold, curve;
    int loops, loop_number;
    std::string text;
  };
  // HOLD wins over everything else. Without it a text appears only in curve mode with more than
  // one loop, as "2/3".
  const Case cases[] = {
      {false, true, 3, 2, "2/3"},  {false, true, 1, 1, ""},    {false, false, 3, 2, ""},
      {true, false, 1, 0, "HOLD"}, {true, true, 3, 2, "HOLD"},
  };
  for (const Case& c : cases) {
    TSpeedCurveData plan;
    plan.SpeedCurveMode = c.curve;
    plan.Loops = c.loops;
    plan.Hold = c.hold;
    plan.Start(true);
    plan.SetLoopNumber(c.loop_number);
    EXPECT_EQ(plan.GetLoopText(), c.text) << c.hold << c.curve << c.loops;
  }
}

// Tempos are percentages of normal speed and the length is in milliseconds. 10000 ms takes 20 s at
// 50 and 10 s at 100, so both points together take 30 s, and two loops take 60 s.
TEST(SpeedCurveData, EstimateDuration) {
  TSpeedCurveData worked = CurvePlan(0, 1, 1);
  worked.PointTempos[0] = 50;
  worked.PointTempos[1] = 100;
  EXPECT_EQ(worked.EstimateDuration(10000), 30);
  worked.Loops = 0;  // counts as one loop, and stays so
  EXPECT_EQ(worked.EstimateDuration(10000), 30);
  EXPECT_EQ(worked.Loops, 1);
  worked.Loops = 2;
  EXPECT_EQ(worked.EstimateDuration(10000), 60);

  TSpeedCurveData slow = CurvePlan(3, 6, 1);
  // One tempo that is too low inside the range 3..6 makes the whole estimate 0, rather than
  // leaving that point out.
  slow.PointTempos[5] = 9;
  EXPECT_EQ(slow.EstimateDuration(10000), 0);

  TSpeedCurveData short_array = CurvePlan(0, 16, 1);
  // Points 0 to 16 need 17 tempos; with only 16 there is no estimate.
  short_array.PointTempos.resize(16);
  EXPECT_EQ(short_array.EstimateDuration(10000), 0);

  TSpeedCurveData metronome;
  metronome.MetronomeTempo = 50;
  // One pass at 50 percent doubles 10 s to 20 s, and three repetitions make 60 s.
  EXPECT_EQ(metronome.EstimateDuration(10000), 20);
  metronome.Repetitions = 3;
  EXPECT_EQ(metronome.EstimateDuration(10000), 60);
  metronome.MetronomeTempo = 9;
  EXPECT_EQ(metronome.EstimateDuration(10000), 0);
}

TEST(SpeedCurveData, VolumeStaysWithinZeroToHundred) {
  TSpeedCurveData plan;
  // Values are clamped when stored, and GetVolume returns the stored value as a fraction: 150
  // becomes 100 and reads as 1.0.
  for (auto [given, stored] : {std::pair{150, 100}, std::pair{-5, 0}, std::pair{40, 40}}) {
    plan.SetVolume(given);
    EXPECT_EQ(plan.Volume, stored);
    EXPECT_FLOAT_EQ(plan.GetVolume(), stored / 100.0f);
  }
}

TEST(SpeedCurveData, MediaStateNames) {
  EXPECT_EQ(GetMediaStateName(0), "None");
  EXPECT_EQ(GetMediaStateName(2), "Loading paused");
  EXPECT_EQ(GetMediaStateName(9), "Destroy");
  // Numbers without a name, negative ones included, are shown as they are.
  EXPECT_EQ(GetMediaStateName(12), "Status #12");
  EXPECT_EQ(GetMediaStateName(-1), "Status #-1");
}

}  // namespace
}  // namespace orv
