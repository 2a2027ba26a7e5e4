// The video player in a real top-level window with the master-volume button:
// a video is opened, a range repeats, a speed plan runs and the master volume
// changes, all seen through the player's owner events.

#include <gtest/gtest.h>

#include <QImage>
#include <QVBoxLayout>
#include <QWidget>

#include <filesystem>

#include "drawing/MasterVolume.h"
#include "foundation/MasterVolumeHook.h"
#include "foundation/ProcessState.h"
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

}  // namespace
}  // namespace orv
