// Speed-plan runs of a clip: a real TSpeedCurveData, passes rendered through
// the mixer offline and the editor's timer step called between them.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "sound/AudioVolume.h"
#include "sound/clips/AudioClip.h"
#include "sound/SpeedCurve.h"
#include "tests/sound/SoundTestSupport.h"
#include "tests/sound/clips/ClipTestSupport.h"

namespace orv {
namespace {

using Steps = std::vector<std::pair<int, int>>;  // (step, pass) as reported

// Each step report lands in steps_ before onStep_ runs, so a hook can tell from steps_.size() how
// far the run has come and alter curve_ between passes.
class ClipSpeedCurveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreeBassOutput();
    // 1.2 s at 8 kHz mono: short passes that render quickly.
    clip_.SetDecodedAudio({8000, 1, test::Sine(8000, 1, 1.2, 440)});
    // 1.2 s at 8000 samples a second is 9600 samples, so the end mark sits exactly on the end of
    // the tone.
    clip_.SetMarkValue(kMarkClipEnd, 9600);
    clip_.OnSpeedCurveStep = [this](TAudioClip*, int step, int pass) {
      steps_.emplace_back(step, pass);
      if (onStep_) onStep_(step, pass);
    };
    // Point i gets tempo 200 + 10 * i, so points 0 to 16 run from 200 to 360 and a point can be
    // told by its tempo alone.
    for (int i = 0; i < 17; ++i) curve_.PointTempos.push_back(200 + 10 * i);
    curve_.Volume = 80;
  }
  // clip_ is declared first and therefore destroyed last; stopping here ends a run while curve_,
  // steps_ and onStep_, which it uses, still exist.
  void TearDown() override {
    clip_.Stop();
    FreeBassOutput();
  }
  // Renders in timer steps until the run ends or `passes` passes were reported.
  void Run(size_t passes = 100) {
    // The tick limit keeps a run that never ends from hanging the test: 2000 ticks of 75 ms are
    // 150 s of sound. At 220 % a 1.2 s pass takes about 545 ms, or some eight ticks.
    for (int tick = 0; tick < 2000 && clip_.IsSpeedCurveRunning() && steps_.size() < passes;
         ++tick) {
      test::RenderMs(75);
      clip_.TickSpeedCurve();
    }
  }

  TAudioClip clip_;
  TSpeedCurveData curve_;
  Steps steps_;
  std::function<void(int, int)> onStep_;
};

TEST_F(ClipSpeedCurveTest, PointsModeMovesOnAfterItsPassesAndStopsAfterTheEndPoint) {
  curve_.SpeedCurveMode = true;
  curve_.StartPoint = 2;
  curve_.EndPoint = 4;
  curve_.Loops = 2;
  curve_.Hold = true;  // cleared by the start
  ASSERT_TRUE(clip_.PlaySpeedCurve(&curve_));
  EXPECT_FALSE(curve_.Hold);
  EXPECT_TRUE(clip_.IsPlaying());
  EXPECT_EQ(clip_.GetVolume(), 80);
  EXPECT_DOUBLE_EQ(clip_.GetTempoChange(), 120.0);  // point 2: 220 %
  Run();
  // Loops counts passes per point, so points 2 to 4 give two reports each; the closing {-1, 0}
  // marks the end of the run.
  EXPECT_EQ(steps_, (Steps{{2, 1}, {2, 2}, {3, 1}, {3, 2}, {4, 1}, {4, 2}, {-1, 0}}));
  EXPECT_FALSE(clip_.IsSpeedCurveRunning());
  EXPECT_FALSE(clip_.IsPlaying());
}

TEST_F(ClipSpeedCurveTest, AHeldPointRepeatsUntilReleased) {
  curve_.SpeedCurveMode = true;
  curve_.StartPoint = 5;
  curve_.EndPoint = 6;
  curve_.Loops = 1;
  // The start clears Hold, so it can only be set once the run is going, here from inside a report.
  onStep_ = [this](int, int pass) {
    // The size check limits this to the very first report. Without it {6, 1} would set Hold again
    // and point 6 would repeat as well.
    if (pass == 1 && steps_.size() == 1) curve_.Hold = true;
    if (pass == 4) curve_.Hold = false;
  };
  ASSERT_TRUE(clip_.PlaySpeedCurve(&curve_));
  Run();
  EXPECT_EQ(steps_, (Steps{{5, 1}, {5, 2}, {5, 3}, {5, 4}, {6, 1}, {-1, 0}}));
}

TEST_F(ClipSpeedCurveTest, MetronomeModeStopsAfterItsPassesAndNeverWithZero) {
  curve_.SpeedCurveMode = false;
  curve_.MetronomeTempo = 250;
  curve_.Loops = 3;
  ASSERT_TRUE(clip_.PlaySpeedCurve(&curve_));
  Run();
  EXPECT_EQ(steps_, (Steps{{-1, 1}, {-1, 2}, {-1, 3}, {-1, 0}}));

  steps_.clear();
  curve_.Loops = 0;
  ASSERT_TRUE(clip_.PlaySpeedCurve(&curve_));
  // Loops = 0 has no last pass, so the cap of six reports is what ends this call.
  Run(6);
  EXPECT_TRUE(clip_.IsSpeedCurveRunning());
  EXPECT_EQ(steps_.back(), (std::pair{-1, 6}));
  // Stop sends the closing report itself; no further timer step is needed.
  EXPECT_TRUE(clip_.Stop());
  EXPECT_EQ(steps_.back(), (std::pair{-1, 0}));
  EXPECT_FALSE(clip_.IsSpeedCurveRunning());
}

TEST_F(ClipSpeedCurveTest, ATempoOfExactly100PercentStillTakesTheTempoPath) {
  curve_.SpeedCurveMode = false;
  curve_.MetronomeTempo = 100;
  curve_.Loops = 1;
  ASSERT_TRUE(clip_.PlaySpeedCurve(&curve_));
  // A change of exactly 0 would mean no tempo change at all, so a tiny one takes its place.
  EXPECT_DOUBLE_EQ(clip_.GetTempoChange(), 0.0001);
  EXPECT_EQ(clip_.GetPlayMode(), kPlayRangeFaded);
  test::RenderMs(300);
  // 300 ms of a 1200 ms pass is 0.25, and the two bounds leave room on either side.
  EXPECT_GT(clip_.GetTempoProgress(), 0.1);
  EXPECT_LT(clip_.GetTempoProgress(), 0.4);
  Run();
  EXPECT_EQ(steps_, (Steps{{-1, 1}, {-1, 0}}));
}

TEST_F(ClipSpeedCurveTest, ARunThatCannotPlayEndsAtOnce) {
  curve_.SpeedCurveMode = false;
  curve_.MetronomeTempo = 0;  // no tempo to play at
  curve_.Loops = 3;
  // The call still answers true; the end shows only in the report, which has arrived by the time
  // it returns.
  ASSERT_TRUE(clip_.PlaySpeedCurve(&curve_));
  EXPECT_FALSE(clip_.IsSpeedCurveRunning());
  EXPECT_EQ(steps_, (Steps{{-1, 0}}));
}

}  // namespace
}  // namespace orv
