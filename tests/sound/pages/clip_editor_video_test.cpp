// The clip editor on a video clip played by the real video player (the video
// library with its dummy outputs): the clip opens the video and the editor
// previews a snippet where the mouse comes to rest on the track.

#include <gtest/gtest.h>

#include <QTest>

#include <algorithm>

#include "foundation/ProcessState.h"
#include "platform/VideoPlayer.h"
#include "sound/AppVlc.h"
#include "sound/clips/AudioClip.h"
#include "sound/pages/BassClipEditor.h"
#include "tests/sound/VideoTestSupport.h"
#include "tests/sound/pages/ClipEditorFixture.h"

namespace orv {
namespace {

using test::ClipEditorTest;

// The pointer moves to one place on the track and stays there: one snippet
// is previewed where it points, and then nothing more happens. Paints (the
// editor is grabbed again and again) start no work: the player comes to
// rest, and neither the editor's timer nor the player's run.
TEST_F(ClipEditorTest, APointerRestingOnAVideosTrackPreviewsOnceAndLetsThePlayerRest) {
  test::UseDummyVideoOutputs();
  const std::string file = test::WriteY4m(folder_ / "lesson.y4m", 4);
  // The clip lays the picture out over the whole of its parent: a panel below the editor.
  auto* panel = new QWidget(window_.get());
  panel->setGeometry(0, 240, 900, 240);
  auto* player = new TAppVLC(panel);
  // Declared before the clip: the clip reports into them until it goes.
  std::vector<std::int64_t> ended_at;  // the player's position as each preview ended
  std::vector<bool> rested;            // loaded and not playing as each preview ended
  int snippets = 0;                    // the player's turns to the preview state
  auto clip = std::make_unique<TAudioClip>();
  clip->FindPath("filename")->SetText(file);
  clip->OnEvent = [&](TAudioClip*, std::int64_t value, std::int64_t) {
    if (value == 1580 && player->GetState() == msSeeking) ++snippets;
    if (value != 2125) return;
    ended_at.push_back(player->GetPositionMs());
    rested.push_back(player->GetState() == msLoaded && !player->IsPlaying());
  };
  clip->SetVideoPlayer(player);
  editor_->SetSimpleMode(true);
  editor_->SetClip(clip.get());
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  ASSERT_TRUE(clip->IsVideo());
  EXPECT_EQ(player->geometry(), QRect(0, 0, 900, 240));
  EXPECT_EQ(clip->GetAttr("av"), "V");
  ASSERT_TRUE(test::WaitUntil([&] { return player->GetState() == msLoaded; }));
  Grab();

  const TEdges r = editor_->OverviewRect();
  const std::int64_t target = 3000;
  const int x = r.left + static_cast<int>(target * r.Width() / player->GetLengthMs());
  QTest::mouseMove(editor_, {x, r.top + 20});
  EXPECT_TRUE(editor_->IsTimerActive()) << "the preview is due in a moment";
  const auto a_preview_ended = [&] {
    Grab();
    return !ended_at.empty();
  };
  ASSERT_TRUE(test::WaitUntil(a_preview_ended))
      << "state " << player->GetState() << ", playing " << player->IsPlaying();
  EXPECT_NEAR(static_cast<double>(ended_at.front()), target, 400);
  EXPECT_TRUE(rested.front()) << "as the preview ends the player stands loaded, not playing";

  const auto at_rest = [&] {
    Grab();
    return player->PlatformPlayer().IsResting();
  };
  ASSERT_TRUE(test::WaitUntil(at_rest)) << "state " << player->GetState();
  // The pointer stays where it is while the editor paints on.
  for (int i = 0; i < 20; ++i) {
    Grab();
    WaitProcessing(50);
  }
  EXPECT_EQ(snippets, 1);
  EXPECT_EQ(ended_at.size(), 1u);
  EXPECT_TRUE(player->PlatformPlayer().IsResting());
  EXPECT_FALSE(editor_->IsTimerActive());
  EXPECT_FALSE(player->IsRestDue());
  EXPECT_EQ(player->GetState(), msLoaded);

  // Moved to another place, the pointer asks for one preview there.
  const int elsewhere = r.left + static_cast<int>(1500 * r.Width() / player->GetLengthMs());
  QTest::mouseMove(editor_, {elsewhere, r.top + 20});
  ASSERT_TRUE(test::WaitUntil([&] { return ended_at.size() == 2; }));
  EXPECT_NEAR(static_cast<double>(ended_at.back()), 1500, 400);
  ASSERT_TRUE(test::WaitUntil(at_rest));
  EXPECT_EQ(snippets, 2);
  EXPECT_FALSE(editor_->IsTimerActive());
  editor_->CloseClip();
}

TEST_F(ClipEditorTest, AVideosPracticeRangeIsPaintedOnItsFilmStripInTheZoneColours) {
  test::UseDummyVideoOutputs();
  const std::string file = test::WriteY4m(folder_ / "range.y4m", 4);
  auto* panel = new QWidget(window_.get());
  panel->setGeometry(0, 240, 900, 240);
  auto* player = new TAppVLC(panel);
  auto clip = std::make_unique<TAudioClip>();
  clip->FindPath("filename")->SetText(file);
  clip->SetVideoPlayer(player);
  editor_->SetSimpleMode(true);
  editor_->SetClip(clip.get());
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  ASSERT_TRUE(clip->IsVideo());
  ASSERT_TRUE(test::WaitUntil([&] { return player->GetState() == msLoaded; }));
  const std::int64_t length = player->GetLengthMs();
  ASSERT_GT(length, 3000);
  // A video's marks count milliseconds.
  clip->SetMarkValue(kMarkClipStart, 1000);
  clip->SetMarkValue(kMarkClipEnd, 3000);
  EXPECT_EQ(clip->GetClipRangeStart(), 1000);
  EXPECT_EQ(clip->GetClipRangeEnd(), 3000);
  editor_->update();
  const QImage image = Grab();

  const TEdges r = editor_->OverviewRect();
  const auto x_of = [&](std::int64_t ms) {
    return r.left + static_cast<int>(ms * r.Width() / length);
  };
  const int picture_y = (r.top + r.bottom) / 2;
  struct Point {
    std::int64_t ms;
    QColor colour;
  };
  // Outside the range silver, inside it green (no fades set).
  for (const Point& p : {Point{400, QColor(192, 192, 192)}, Point{2000, QColor(0, 255, 0)},
                         Point{length - 300, QColor(192, 192, 192)}}) {
    SCOPED_TRACE(p.ms);
    EXPECT_EQ(image.pixelColor(x_of(p.ms), picture_y), p.colour);
  }
  editor_->CloseClip();
}

}  // namespace
}  // namespace orv
