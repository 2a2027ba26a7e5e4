// The clip editor as the learner meets it: a top-level window offscreen, an
// audio clip, driven by mouse events; what it starts plays on the mixer.

#include "sound/SpeedCurve.h"
#include "tests/sound/SoundTestSupport.h"
#include "tests/sound/pages/ClipEditorFixture.h"

namespace orv {
namespace {

namespace ca = clip_actions;
using test::ClipEditorTest;

constexpr double kSounding = 0.005;

TEST_F(ClipEditorTest, TheLearnerPlaysSetsTheRangeAndStartsASpeedPlanWithTheMouse) {
  editor_->SetShowZoom(true);
  TAudioClip* clip = ShowClip(/*simple=*/true, /*channels=*/2, /*seconds=*/10);
  ASSERT_TRUE(window_->isVisible());

  // The whole file.
  Click(ca::kPlayWhole);
  EXPECT_EQ(clip->GetPlayMode(), kPlayWhole);
  EXPECT_GT(test::Rms(test::RenderMs(200), 50, 200), kSounding);
  EXPECT_TRUE(editor_->IsPlaying());
  Click(ca::kStop);
  EXPECT_FALSE(editor_->IsPlaying());

  // Ctrl-clicks on the upper and lower halves of the overview set the range.
  const std::int64_t start = clip->MsToSamples(2000), end = clip->MsToSamples(5000);
  QTest::mouseClick(editor_, Qt::LeftButton, Qt::ControlModifier, TrackPoint(0, start, true));
  QTest::mouseClick(editor_, Qt::LeftButton, Qt::ControlModifier, TrackPoint(0, end, false));
  const std::int64_t pixel = clip->GetSampleCount() / editor_->OverviewRect().Width() + 2;
  EXPECT_NEAR(clip->GetMarkValue(kMarkClipStart), start, pixel);
  EXPECT_NEAR(clip->GetMarkValue(kMarkClipEnd), end, pixel);
  EXPECT_FALSE(editor_->IsPlaying()) << "Ctrl-clicks only mark";
  Grab();
  EXPECT_GT(editor_->ZoomTrackRect().Width(), 0) << "the zoom track opens on the range";

  // The range, then its loop.
  Click(ca::kPlayRange);
  EXPECT_EQ(clip->GetPlayMode(), kPlayRange);
  EXPECT_GT(test::Rms(test::RenderMs(200), 50, 200), kSounding);
  Click(ca::kPlayLoop);
  EXPECT_EQ(clip->GetPlayMode(), kPlayRangeLoop);
  test::RenderMs(3200);
  EXPECT_GT(test::Rms(test::RenderMs(200), 50, 200), kSounding) << "still looping";
  Click(ca::kStop);

  // A click on the zoom track plays from there.
  const QPoint there = TrackPoint(1, clip->MsToSamples(3000), true);
  QTest::mouseClick(editor_, Qt::LeftButton, {}, there);
  EXPECT_EQ(clip->GetPlayMode(), kPlayFromStart);
  EXPECT_NEAR(clip->GetSegmentStart(), clip->MsToSamples(3000), clip->MsToSamples(50));
  EXPECT_GT(test::Rms(test::RenderMs(200), 50, 200), kSounding);

  // The speed-plan button.
  TSpeedCurveData curve;
  curve.MetronomeTempo = 75;
  curve.Volume = 100;
  editor_->SetSpeedCurve(&curve);
  Click(ca::kSpeedCurve);
  EXPECT_TRUE(clip->IsSpeedCurveRunning());
  EXPECT_GT(test::Rms(test::RenderMs(200), 50, 200), kSounding);
  Click(ca::kStop);
  EXPECT_FALSE(clip->IsSpeedCurveRunning());
}

}  // namespace
}  // namespace orv
