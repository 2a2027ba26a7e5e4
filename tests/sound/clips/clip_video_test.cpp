// A clip whose file is a video plays in the video player its owner lends it;
// a fake player records what the clip asks of it.

#include <gtest/gtest.h>

#include <QWidget>

#include <string>
#include <vector>

#include "foundation/Files.h"
#include "platform/WidgetAlign.h"
#include "sound/ClipVideoPlayer.h"
#include "sound/clips/AudioClip.h"
#include "sound/SpeedCurve.h"
#include "tests/sound/SoundTestSupport.h"
#include "tests/sound/clips/ClipTestSupport.h"

namespace orv {
namespace {

// Requests that change something are written to calls as short texts with their arguments in
// order, so a test can compare a whole sequence at once. Nothing is decoded; the flags are simply
// set.
class FakeVideoPlayer : public TClipVideoPlayer {
 public:
  std::vector<std::string> calls;
  // Set to false before loading to make OpenFile fail.
  bool opens = true;
  bool loaded = false;
  bool playing = false;
  TVideoEvent handler;
  QWidget parent;
  // Owned by parent, which deletes it. parent has to stay declared above it, because this
  // initialiser already uses it.
  QWidget* control = new QWidget(&parent);

  bool OpenFile(const std::string& file, bool, bool) override {
    calls.push_back("open " + ExtractFileNameW(file));
    // A refused open leaves loaded false, and with it a length of 0.
    loaded = opens;
    return loaded;
  }
  void Unload() override {
    calls.push_back("unload");
    loaded = false;
  }
  bool IsLoaded() const override { return loaded; }
  // 83000 ms is 1 min 23 s, which the clip is expected to show as 01:23.
  std::int64_t GetLengthMs() const override { return loaded ? 83000 : 0; }
  bool PlayFrom(int rate, std::int64_t start) override {
    calls.push_back("from " + std::to_string(rate) + " " + std::to_string(start));
    return playing = true;
  }
  bool PlayRange(int rate, int repeat, std::int64_t end, std::int64_t start) override {
    calls.push_back("range " + std::to_string(rate) + " " + std::to_string(repeat) + " " +
                    std::to_string(end) + " " + std::to_string(start));
    return playing = true;
  }
  bool PlaySpeedCurve(TSpeedCurveData* curve, std::int64_t end, std::int64_t start) override {
    // The fake starts the curve itself, since the test looks at curve.Running after the clip has
    // handed the curve over.
    curve->Start(true);
    calls.push_back("curve " + std::to_string(end) + " " + std::to_string(start));
    return playing = true;
  }
  bool PlaySnippet(std::int64_t) override { return false; }
  bool Pause() override {
    calls.push_back("pause");
    playing = false;
    return true;
  }
  void StopPlayer(int wait) override { calls.push_back("stop " + std::to_string(wait)); }
  bool IsPlaying() const override { return playing; }
  void SetVolume(int percent) override { calls.push_back("volume " + std::to_string(percent)); }
  std::int64_t GetPositionMs() override { return 0; }
  int GetState() const override { return 0; }
  QWidget* AsControl() override { return control; }
  void SetEventHandler(TVideoEvent h) override { handler = std::move(h); }
};

TEST(ClipVideo, WithoutAPlayerTheVideoIsNotOpened) {
  test::LogCapture log;
  const auto file = (test::FreshFolder() / "take.mp4").string();
  SaveFileText("not really a video", file);
  TAudioClip clip;
  clip.LoadMediaFile(file);
  // No player was lent, so the clip stays empty and the reason has to show up in the log.
  EXPECT_FALSE(clip.HasMedia());
  EXPECT_NE(log.Text().find("Clip.LoadVideoPlayer = nil"), std::string::npos) << log.Text();
}

TEST(ClipVideo, AVideoClipForwardsItsPlayingToThePlayerInMilliseconds) {
  const auto file = (test::FreshFolder() / "take.mp4").string();
  SaveFileText("frames", file);
  // Declared before the clip so that it outlives it; the clip keeps using the player it was lent.
  FakeVideoPlayer player;
  TAudioClip clip;
  std::vector<std::int64_t> codes;
  clip.OnEvent = [&](TAudioClip* sender, std::int64_t, std::int64_t code) {
    EXPECT_EQ(sender, &clip);
    codes.push_back(code);
  };
  clip.SetVideoPlayer(&player);
  clip.LoadMediaFile(file);
  ASSERT_TRUE(clip.IsVideo());
  EXPECT_TRUE(clip.HasMedia());
  EXPECT_EQ(clip.GetAttr("av"), "V");
  EXPECT_EQ(clip.GetLengthText(), "01:23");
  EXPECT_FALSE(player.control->isHidden());
  EXPECT_EQ(GetAlign(player.control), TAlign::alClient);
  // For a video the clip's sample unit is the millisecond, so the conversion leaves the number as
  // it is.
  EXPECT_EQ(clip.MsToSamples(1500), 1500);
  // Plays the part of the player raising an event: the second argument must reach OnEvent as its
  // code, with the clip as sender.
  player.handler(7, 2018);
  EXPECT_EQ(codes, std::vector<std::int64_t>{2018});

  clip.SetMarkValue(kMarkClipStart, 12001);
  clip.SetMarkValue(kMarkClipEnd, 20000);
  EXPECT_EQ(clip.GetMarkValue(kMarkClipStart), 12001) << "milliseconds are not made even";
  // 20000 - 12001 = 7999, which also shows that the odd start mark was kept.
  EXPECT_EQ(clip.GetSelectionMs(), 7999);
  clip.CalcClipView();
  EXPECT_EQ(clip.GetClipViewStart(), 5000);
  EXPECT_EQ(clip.GetClipViewEnd(), 30000);

  // Drops the calls made while loading, so the list below holds only what the following requests
  // cause.
  player.calls.clear();
  EXPECT_TRUE(clip.Play(kPlayRange, true, 0));
  EXPECT_TRUE(clip.Play(kPlayRangeLoop, true, 0));
  EXPECT_TRUE(clip.Play(kPlayLoop, true, 0));
  EXPECT_TRUE(clip.PlayFromPosition(3000));
  clip.SetVolume(40);
  TSpeedCurveData curve;
  EXPECT_TRUE(clip.PlaySpeedCurve(&curve));
  EXPECT_TRUE(curve.Running);
  EXPECT_TRUE(clip.Stop());
  EXPECT_FALSE(curve.Running);
  // A range entry reads rate, repeat, end, start. The two range modes differ only in repeat, 0
  // against 100, and playing from 3000 passes 0 as its end. Seven requests leave six entries,
  // because the kPlayLoop one answers true without a recorded call.
  EXPECT_EQ(player.calls, (std::vector<std::string>{
                              "range 100 0 20000 12001", "range 100 100 20000 12001",
                              "range 100 0 0 3000", "volume 40", "curve 20000 12001", "pause"}));
  player.calls.clear();
  clip.Unload(false);
  // Unloading pauses the player before it lets go of the file.
  EXPECT_EQ(player.calls, (std::vector<std::string>{"pause", "unload"}));
}

TEST(ClipVideo, AFileThePlayerCannotOpenFallsBackToAudio) {
  const auto folder = test::FreshFolder();
  const std::string file = test::WriteTone(folder / "tone.wav", 44100, 2, 1.0);
  const std::string renamed = (folder / "tone.ogv").string();
  // The content stays a WAV tone while the extension now says video, so the clip tries the player
  // first.
  std::filesystem::rename(file, renamed);
  FakeVideoPlayer player;
  player.opens = false;
  TAudioClip clip;
  clip.SetVideoPlayer(&player);
  clip.LoadMediaFile(renamed);
  // After the refused open the player's widget must not stay visible over a clip that plays as
  // audio.
  EXPECT_TRUE(player.control->isHidden());
  EXPECT_FALSE(clip.IsVideo());
  EXPECT_TRUE(clip.HasMedia());
  EXPECT_EQ(clip.GetAttr("av"), "A");
}

}  // namespace
}  // namespace orv
