// The video player in a real top-level window: with the master-volume button,
// a video is opened, a range repeats, a speed plan runs and the master volume
// changes, all seen through the player's owner events; on videos whose
// pictures show their number, the picture the player paints is the video's
// own, where it stands and where it rests, whatever covers or hides the window.

#include <gtest/gtest.h>

#include <QImage>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

#include <filesystem>

#include "drawing/MasterVolume.h"
#include "foundation/MasterVolumeHook.h"
#include "foundation/ProcessState.h"
#include "platform/VideoPlayer.h"
#include "sound/AppVlc.h"
#include "sound/AudioVolume.h"
#include "sound/SpeedCurve.h"
#include "tests/sound/VideoTestSupport.h"
#include "tests/sound/clips/ClipTestSupport.h"

namespace orv {
namespace {

// The sound output's master volume behind the button, as the program has it.
class MasterVolumeHookScope {
 public:
  MasterVolumeHookScope() { SetMasterVolumeHook(GetMasterVolume, SetMasterVolume); }
  ~MasterVolumeHookScope() {
    SetMasterVolumeHook({}, {});
    MasterVolume = before_;
  }

 private:
  const int before_ = MasterVolume;
};

TEST(VideoWindow, AVideoRepeatsARangeFollowsAPlanAndTheMasterVolume) {
  test::UseDummyVideoOutputs();
  MasterVolumeHookScope hook;
  const std::string file = test::WriteY4m(test::FreshFolder() / "lesson.y4m", 3);

  QWidget window;
  window.setWindowTitle("Video");
  window.resize(480, 392);
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* bar = new QWidget(&window);
  bar->setFixedHeight(32);
  layout->addWidget(bar);
  auto* volume = new TMasterVolume(bar);
  auto* player = new TAppVLC(&window);
  layout->addWidget(player, 1);
  volume->RegisterNotify("video", [player](QObject* sender) { player->VolumeChanged(sender); });
  volume->SetVolume(100);
  window.show();
  test::VideoEventLog log(*player);

  ASSERT_TRUE(player->OpenFile(file, true, true));
  ASSERT_TRUE(log.WaitFor("s3"));
  EXPECT_TRUE(player->isHidden());
  player->SetVolume(80);
  EXPECT_EQ(player->GetAppliedVolume(), 80);

  log.Clear();
  ASSERT_TRUE(player->PlayRange(100, 1, 1200, 400));
  EXPECT_TRUE(player->isVisible());
  EXPECT_EQ(player->size(), QSize(480, 360));
  ASSERT_TRUE(log.WaitFor("1107/0", 2));
  ASSERT_TRUE(player->Pause());
  EXPECT_EQ(log.Items(), (std::vector<std::string>{"s6", "1107/0", "1107/0", "s7"}));

  log.Clear();
  TSpeedCurveData plan;
  plan.MetronomeTempo = 75;
  plan.Repetitions = 2;
  ASSERT_TRUE(player->PlaySpeedCurve(&plan, 1000, 400));
  EXPECT_EQ(player->GetRatePercent(), 75);
  ASSERT_TRUE(log.WaitFor("s7"));
  EXPECT_EQ(log.Items(),
            (std::vector<std::string>{"s6", "1575/2003", "1107/0", "s7", "1575/2003", "1107/0"}));
  EXPECT_FALSE(plan.Running);

  volume->SetVolume(25);
  EXPECT_EQ(player->GetAppliedVolume(), 40) << "80 under a master volume of 25";
  volume->RegisterNotify("video", nullptr);

  const std::filesystem::path out = ORV_TEST_OUTPUT_DIR;
  std::filesystem::create_directories(out);
  EXPECT_TRUE(window.grab().save(QString::fromStdString((out / "video_window.png").string())));
}

// A player of the numbered pictures' shape (4:1), filling a window of its own.
class NumberedVideoWindow {
 public:
  NumberedVideoWindow() {
    test::UseDummyVideoOutputs();
    window_.resize(512, 128);
    player_ = new TAppVLC(&window_);
    player_->setGeometry(0, 0, 512, 128);
    // Something else over the whole picture: a menu, a message box.
    cover_ = new QWidget(&window_);
    cover_->setGeometry(0, 0, 512, 128);
    cover_->setAutoFillBackground(true);
    QPalette red = cover_->palette();
    red.setColor(QPalette::Window, Qt::red);
    cover_->setPalette(red);
    cover_->hide();
    shown_ = std::make_unique<test::ShownPictures>(*player_);
    log_ = std::make_unique<test::VideoEventLog>(*player_);
  }
  // Writes a numbered video of `seconds`, shows the window and opens the
  // video to stand at its start, the player shown once the library loaded it.
  void OpenStanding(int seconds) {
    const std::string file = test::WriteNumberedY4m(test::FreshFolder() / "numbered.y4m", seconds);
    window_.show();
    ASSERT_TRUE(player_->OpenFile(file, true, true));
    ASSERT_TRUE(log_->WaitFor("s3"));
    player_->show();
  }
  // The pictures shown since the last call.
  std::vector<int> TakeShown() { return shown_->Take(); }
  test::VideoEventLog& Log() { return *log_; }
  TAppVLC& Player() { return *player_; }
  QWidget& Window() { return window_; }
  QWidget& Cover() { return *cover_; }
  // The number of the picture the player's widget paints.
  int Painted() { return test::PictureNumber(player_->grab().toImage()); }
  // The number of the picture the player holds.
  int Held() { return test::PictureNumber(player_->PlatformPlayer().Picture()); }
  bool Rests() { return player_->PlatformPlayer().IsResting(); }

 private:
  QWidget window_;
  TAppVLC* player_;
  QWidget* cover_;
  std::unique_ptr<test::ShownPictures> shown_;
  std::unique_ptr<test::VideoEventLog> log_;
};

// Opened to stand at its start, the video shows the picture where its
// position stands, its first, even though the library draws on a little
// before it is paused (and, on a loaded machine, may skip the first
// picture itself and show the second first).
TEST(VideoWindow, AVideoOpenedToStandShowsThePictureAtItsPosition) {
  NumberedVideoWindow video;
  ASSERT_NO_FATAL_FAILURE(video.OpenStanding(4));
  TAppVLC& player = video.Player();
  ASSERT_TRUE(test::WaitUntil([&] { return !player.PlatformPlayer().Picture().isNull(); }));
  const int first = video.Held();
  EXPECT_LE(first, 1);
  EXPECT_EQ(video.Painted(), first);
  // At rest the position no longer moves: it stands on the picture shown.
  ASSERT_TRUE(test::WaitUntil([&] { return video.Rests(); }));
  EXPECT_EQ(player.GetState(), msLoaded);
  EXPECT_EQ(player.GetPositionMs() / test::kNumberedFrameMs, 0) << "it stands at its start";
  EXPECT_EQ(video.TakeShown(), std::vector<int>{first}) << "no later picture was ever shown";
  EXPECT_EQ(video.Held(), first);
  EXPECT_EQ(video.Painted(), first) << "at rest";
  EXPECT_EQ(player.PlatformPlayer().PictureBytes(),
            size_t{test::kNumberedWidth} * test::kNumberedHeight * 4)
      << "only the picture it stands on is held";
}

// Each time the player comes to rest, a widget covers it or its window is
// minimized: the picture it keeps is the last one the video showed.
TEST(VideoWindow, ARestingPlayerKeepsItsOwnLastPictureWhateverCoversOrHidesIt) {
  NumberedVideoWindow video;
  ASSERT_NO_FATAL_FAILURE(video.OpenStanding(8));
  TAppVLC& player = video.Player();
  ASSERT_TRUE(test::WaitUntil([&] { return !player.PlatformPlayer().Picture().isNull(); }));
  const std::vector<int> opened = video.TakeShown();
  int last = opened.empty() ? video.Held() : opened.back();
  int restsWithPictures = 0;
  for (int rest = 1; rest <= 20; ++rest) {
    const bool minimized = rest % 2 == 0;
    SCOPED_TRACE(::testing::Message()
                 << "rest " << rest << (minimized ? ", minimized" : ", covered"));
    const std::int64_t start = 200 + rest * 300;
    ASSERT_TRUE(player.PlayRange(100, 0, start + 400, start));
    ASSERT_TRUE(test::WaitUntil([&] { return player.GetState() == msPaused; }));
    if (minimized) {
      video.Window().showMinimized();
    } else {
      video.Cover().show();
      video.Cover().raise();
    }
    ASSERT_TRUE(test::WaitUntil([&] { return video.Rests(); }));
    // The pass's pictures, in the order of the video; woken from a rest, from
    // its start on: nothing of where the player stood before. (The first pass
    // resumes the library that was opened to stand, which may still show a
    // picture or two it drew before its pause landed.) On a busy machine the
    // library may have had no time to show one: the picture before stays.
    const std::vector<int> pictures = video.TakeShown();
    if (!pictures.empty()) {
      ++restsWithPictures;
      last = pictures.back();
      EXPECT_TRUE(std::is_sorted(pictures.begin(), pictures.end()))
          << ::testing::PrintToString(pictures);
      if (rest > 1) {
        EXPECT_GT(std::int64_t{pictures.front() + 1} * test::kNumberedFrameMs, start)
            << ::testing::PrintToString(pictures);
      }
    }
    EXPECT_EQ(video.Held(), last);

    video.Cover().hide();
    video.Window().showNormal();
    EXPECT_EQ(video.Painted(), last);
  }
  EXPECT_GT(restsWithPictures, 0);
}

// Played to its end while its window is minimized, the video comes back
// showing its last picture.
TEST(VideoWindow, AVideoThatEndsWhileMinimizedShowsItsLastPictureWhenRestored) {
  NumberedVideoWindow video;
  ASSERT_NO_FATAL_FAILURE(video.OpenStanding(3));
  TAppVLC& player = video.Player();
  const int last = static_cast<int>(player.GetLengthMs() / test::kNumberedFrameMs) - 1;
  ASSERT_TRUE(player.PlayFrom(100, player.GetLengthMs() - 1000));
  video.Window().showMinimized();
  ASSERT_TRUE(video.Log().WaitFor("s8"));
  ASSERT_TRUE(test::WaitUntil([&] { return video.Rests(); }));
  video.Window().showNormal();
  const std::vector<int> pictures = video.TakeShown();
  ASSERT_FALSE(pictures.empty());
  EXPECT_GE(pictures.back(), last - 1);
  EXPECT_EQ(video.Held(), pictures.back());
  EXPECT_EQ(video.Painted(), pictures.back());
}

}  // namespace
}  // namespace orv
