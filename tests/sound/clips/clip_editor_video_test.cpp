// The clip editor on a video clip played by the real video player (the video
// library with its dummy outputs): the clip opens the video and the editor
// previews a snippet where the mouse rests on the track.

#include <gtest/gtest.h>

#include <QTest>

#include <algorithm>

#include "sound/AppVlc.h"
#include "sound/clips/AudioClip.h"
#include "sound/clips/BassClipEditor.h"
#include "tests/sound/VideoTestSupport.h"
#include "tests/sound/clips/ClipEditorFixture.h"

namespace orv {
namespace {

using test::ClipEditorTest;

TEST_F(ClipEditorTest, ARealVideoPreviewsASnippetWhereTheMouseRests) {
  test::UseDummyVideoOutputs();
  const std::string file = test::WriteY4m(folder_ / "lesson.y4m", 4);
  // The clip lays the picture out over the whole of its parent: a panel below the editor.
  auto* panel = new QWidget(window_.get());
  panel->setGeometry(0, 240, 900, 240);
  auto* player = new TAppVLC(panel);
  auto clip = std::make_unique<TAudioClip>();
  clip->FindPath("filename")->SetText(file);
  std::vector<std::int64_t> reports;
  clip->OnEvent = [&](TAudioClip*, std::int64_t value, std::int64_t) { reports.push_back(value); };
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
  const auto previewed = [&] {
    Grab();
    return std::find(reports.begin(), reports.end(), 2125) != reports.end();
  };
  ASSERT_TRUE(test::WaitUntil(previewed));
  EXPECT_EQ(player->GetState(), msLoaded);
  EXPECT_FALSE(player->IsPlaying());
  EXPECT_NEAR(static_cast<double>(player->GetPositionMs()), target, 400);
  editor_->CloseClip();
}

}  // namespace
}  // namespace orv
