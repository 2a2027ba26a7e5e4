// The video player against the system's video library with its dummy outputs:
// media are written by the tests (a raw YUV4MPEG2 video, WAV tones). The
// dummy audio output plays faster than real time, so the tests check the
// order and values of what the player reports, never how long it took.

#include <gtest/gtest.h>

#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <memory>
#include <random>

#include "foundation/Clock.h"
#include "foundation/Files.h"
#include "foundation/ProcessState.h"
#include "platform/AudioOutput.h"
#include "platform/SteadyClock.h"
#include "platform/VideoPlayer.h"
#include "sound/AppVlc.h"
#include "sound/AudioVolume.h"
#include "sound/SpeedCurve.h"
#include "sound/clips/AudioClip.h"
#include "tests/sound/VideoTestSupport.h"
#include "tests/sound/clips/ClipTestSupport.h"

namespace orv {
namespace {

using test::VideoEventLog;

class VideoPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::UseDummyVideoOutputs();
    ASSERT_TRUE(VlcLibrariesPresent());
    folder_ = test::FreshFolder();
  }
  // A video of `seconds`, opened paused in a hosted player and loaded.
  void OpenPaused(TAppVLC& player, VideoEventLog& log, double seconds) {
    const std::string file = test::WriteY4m(folder_ / "clip.y4m", seconds);
    ASSERT_TRUE(player.OpenFile(file, true, true));
    ASSERT_TRUE(log.WaitFor("s3"));
    log.Clear();
  }
  // A speed plan over points 0..`end_point`, each pass at `tempo` percent, run once.
  static void PlanPasses(TSpeedCurveData& curve, int tempo, int end_point) {
    curve.SpeedCurveMode = true;
    curve.PointTempos.assign(17, tempo);
    curve.StartPoint = 0;
    curve.EndPoint = end_point;
    curve.Loops = 1;
  }

  std::filesystem::path folder_;
  QWidget host_;
};

class MasterVolumeScope {
 public:
  ~MasterVolumeScope() { MasterVolume = before_; }

 private:
  const int before_ = MasterVolume;
};

TEST_F(VideoPlayerTest, TheClipVolumeIsScaledByTheMasterVolume) {
  MasterVolumeScope keep;
  TAppVLC player(&host_);
  MasterVolume = 50;
  player.ApplyVolume();
  player.VolumeChanged(nullptr);
  EXPECT_EQ(player.GetAppliedVolume(), 0) << "nothing is applied before the first SetVolume";
  struct Case {
    int master, clip, applied;
  };
  for (const Case c : {Case{50, 80, 57}, Case{2, 80, 1}, Case{99, 80, 80}, Case{3, 1, 1},
                       Case{100, 0, 1}, Case{100, 150, 100}, Case{97, 100, 98}}) {
    MasterVolume = c.master;
    player.SetVolume(c.clip);
    EXPECT_EQ(player.GetAppliedVolume(), c.applied) << c.master << " " << c.clip;
  }
  MasterVolume = 100;
  player.SetVolume(80);
  MasterVolume = 50;
  EXPECT_EQ(player.GetAppliedVolume(), 80);
  player.VolumeChanged(nullptr);
  EXPECT_EQ(player.GetAppliedVolume(), 57) << "the master-volume listener applies again";
}

TEST_F(VideoPlayerTest, AVideoLoadsOnItsFirstTimeReportAndKnowsItsLength) {
  const std::string file = test::WriteY4m(folder_ / "moving bar.y4m", 2);
  TAppVLC player(&host_);
  VideoEventLog log(player);
  EXPECT_EQ(player.GetStateName(), "None");
  EXPECT_TRUE(player.OpenFile(file, false, true));
  ASSERT_TRUE(log.WaitFor("s3"));
  EXPECT_EQ(log.Items(), (std::vector<std::string>{"s1", "s3"}));
  EXPECT_EQ(player.GetStateName(), "Loaded");
  EXPECT_TRUE(player.IsLoaded());
  EXPECT_NEAR(static_cast<double>(player.GetLengthMs()), 2000, 80);
  EXPECT_EQ(player.GetFileName(), file);
  EXPECT_TRUE(player.IsPlaying());
  EXPECT_FALSE(player.IsSeeking());
}

TEST_F(VideoPlayerTest, OpenedPausedItStopsAtTheFirstFrameHidden) {
  const std::string file = test::WriteY4m(folder_ / "clip.y4m", 2);
  TAppVLC player(&host_);
  player.show();
  VideoEventLog log(player);
  std::vector<int> statuses;
  player.OnStatus = [&](TAppVLC* sender, int state) {
    EXPECT_EQ(sender, &player);
    statuses.push_back(state);
  };
  EXPECT_TRUE(player.OpenFile(file, true, true));
  ASSERT_TRUE(log.WaitFor("s3"));
  EXPECT_EQ(log.States(), (std::vector<int>{2, 3}));
  EXPECT_EQ(statuses, (std::vector<int>{2, 3}));
  EXPECT_FALSE(player.IsPlaying());
  EXPECT_TRUE(player.isHidden());
  // The seek back to the start shows once the library has made it.
  EXPECT_TRUE(test::WaitUntil([&] { return player.GetPositionMs() < 100; }));
  WaitProcessing(300);
  EXPECT_EQ(log.States(), (std::vector<int>{2, 3})) << "a paused player stays loaded";
}

TEST_F(VideoPlayerTest, FilesThatAreNotVideosLeaveThePlayerStopped) {
  TAppVLC player(&host_);
  VideoEventLog log(player);
  EXPECT_FALSE(player.OpenFile((folder_ / "missing.y4m").string(), false, true));
  EXPECT_TRUE(log.Items().empty()) << "a missing file is ignored";

  const std::string noise = (folder_ / "noise.mp4").string();
  std::mt19937 random(7);
  std::vector<char> bytes(64 * 1024);
  for (char& b : bytes) b = static_cast<char>(random());
  std::ofstream(noise, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  EXPECT_FALSE(player.OpenFile(noise, false, true));
  EXPECT_EQ(player.GetState(), msNone);
  EXPECT_EQ(log.States(), (std::vector<int>{1, 0}));
  EXPECT_FALSE(player.IsLoaded());
  EXPECT_FALSE(player.IsPlaying());
  EXPECT_EQ(player.GetPositionMs(), 0);
  EXPECT_FALSE(player.PlayRange(100, 0, 0, 0));
}

TEST_F(VideoPlayerTest, APlayerWithoutParentAsksForOneBeforeOpening) {
  const std::string file = test::WriteY4m(folder_ / "clip.y4m", 1);
  auto player = std::make_unique<TAppVLC>();
  VideoEventLog log(*player);
  QWidget* given = nullptr;
  auto ask = player->OnEvent;
  player->OnEvent = [&](TAppVLC* sender, std::int64_t p1, std::int64_t p2, std::int64_t p3,
                        std::int64_t p4) {
    ask(sender, p1, p2, p3, p4);
    if (p2 == 1580 && p4 == 1116) {
      sender->setParent(&host_);
      given = sender->parentWidget();
    }
  };
  EXPECT_TRUE(player->OpenFile(file, true, true));
  ASSERT_FALSE(log.Items().empty());
  EXPECT_EQ(log.Items()[0], "1580/1116");
  EXPECT_EQ(log.Items()[1], "s2");
  EXPECT_EQ(given, &host_);
  log.Clear();
  EXPECT_TRUE(player->OpenFile(file, true, true));
  EXPECT_EQ(log.Count("1580/1116"), 0) << "a hosted player asks no more";
  player.release();  // the host owns it now
}

TEST_F(VideoPlayerTest, ARangeWithoutItsOwnEndStops650MsBeforeTheEnd) {
  TAppVLC player(&host_);
  VideoEventLog log(player);
  OpenPaused(player, log, 3);
  ASSERT_NEAR(static_cast<double>(player.GetLengthMs()), 3000, 80);
  EXPECT_TRUE(player.PlayRange(100, 0, 1000, 1500));
  ASSERT_TRUE(log.WaitFor("s7")) << ::testing::PrintToString(log.Items());
  EXPECT_EQ(log.Items(), (std::vector<std::string>{"s6", "s7"}));
  // The pass pauses a little before its end, and the reported time lags
  // the picture by up to a quarter of a second.
  const std::int64_t stoppedAt = player.GetPositionMs();
  EXPECT_GE(stoppedAt, player.GetLengthMs() - 650 - 500);
  EXPECT_LT(stoppedAt, player.GetLengthMs() - 650);
  EXPECT_FALSE(player.IsPlaying());

  log.Clear();
  EXPECT_TRUE(player.PlayRange(100, 0, 0, player.GetLengthMs() - 650)) << "a start at that end";
  ASSERT_TRUE(log.WaitFor("s7")) << ::testing::PrintToString(log.Items());
  WaitProcessing(500);
  EXPECT_EQ(log.Items(), (std::vector<std::string>{"s6", "s7"}))
      << "pauses, never plays to the end";
}

TEST(VideoRange, ARangeWithoutItsOwnEndEndsBeforeTheLengthOrNotAtAll) {
  struct Case {
    std::int64_t start, end, length, rangeEnd;
  };
  for (const Case c : {Case{1000, 5000, 20000, 5000}, Case{10000, 5000, 20000, 19350},
                       Case{0, 0, 20000, 19350}, Case{1000, 5000, 0, 5000}, Case{10000, 5000, 0, 0},
                       Case{0, 0, 0, 0}, Case{0, 0, 650, 0}, Case{0, 0, 651, 1}}) {
    EXPECT_EQ(VideoRangeEnd(c.start, c.end, c.length), c.rangeEnd)
        << c.start << " " << c.end << " " << c.length;
  }
}

TEST_F(VideoPlayerTest, ARepeatingRangeStartsAgainUntilPaused) {
  TAppVLC player(&host_);
  VideoEventLog log(player);
  OpenPaused(player, log, 3);
  EXPECT_TRUE(player.PlayRange(100, 1, 900, 300));
  ASSERT_TRUE(log.WaitFor("1107/0", 2));
  EXPECT_EQ(log.Items(), (std::vector<std::string>{"s6", "1107/0", "1107/0"}));
  EXPECT_TRUE(player.IsPlaying());
  EXPECT_LT(player.GetPositionMs(), 1100);
  EXPECT_TRUE(player.Pause());
  EXPECT_FALSE(player.Pause()) << "only a playing player pauses";
  WaitProcessing(1000);
  EXPECT_EQ(log.Items().back(), "s7");
  EXPECT_EQ(log.Count("1107/0"), 2);
}

TEST_F(VideoPlayerTest, ASnippetPreviewsMutedAndReturnsToLoaded) {
  TAppVLC player(&host_);
  VideoEventLog log(player);
  OpenPaused(player, log, 3);
  EXPECT_FALSE(player.PlaySnippet(0));
  EXPECT_TRUE(log.Items().empty());
  EXPECT_TRUE(player.PlaySnippet(1500));
  EXPECT_TRUE(player.IsSeeking());
  EXPECT_EQ(player.GetRatePercent(), 50);
  ASSERT_TRUE(log.WaitFor("2125/0"));
  EXPECT_EQ(log.Items(), (std::vector<std::string>{"s5", "s3", "2125/0"}));
  EXPECT_FALSE(player.IsPlaying());
  EXPECT_FALSE(player.isHidden());
}

TEST_F(VideoPlayerTest, ASpeedPlanPlaysEachPassAtItsTempoAndStopsAtItsEnd) {
  TAppVLC player(&host_);
  VideoEventLog log(player);
  OpenPaused(player, log, 3);
  TSpeedCurveData curve;
  PlanPasses(curve, 100, 1);
  curve.PointTempos[0] = 200;
  curve.PointTempos[1] = 150;
  std::vector<int> rates;
  player.OnStatus = [&](TAppVLC* sender, int) { rates.push_back(sender->GetRatePercent()); };
  auto record = player.OnEvent;
  player.OnEvent = [&](TAppVLC* sender, std::int64_t p1, std::int64_t p2, std::int64_t p3,
                       std::int64_t p4) {
    record(sender, p1, p2, p3, p4);
    if (p2 == 1575) rates.push_back(sender->GetRatePercent());
  };
  EXPECT_TRUE(player.PlaySpeedCurve(&curve, 1000, 200));
  EXPECT_EQ(player.GetRatePercent(), 200);
  ASSERT_TRUE(log.WaitFor("s7"));
  EXPECT_EQ(log.Items(),
            (std::vector<std::string>{"s6", "1575/2003", "1107/0", "s7", "1575/2003", "1107/0"}));
  EXPECT_EQ(rates, (std::vector<int>{200, 150, 150, 150}));
  EXPECT_FALSE(curve.Running);
  EXPECT_FALSE(player.IsPlaying());
}

// A pass far shorter than the time between two of the library's time
// reports: after the seek back to the start, the first fresh report may
// already lie past the end, and no report inside the range ever comes. The
// clip is long, so that at ten times the speed its end lies seconds away even
// when the reports come late on a loaded machine.
TEST_F(VideoPlayerTest, AnInstantPassAtTheHighestRateStillEndsAndRepeats) {
  TAppVLC player(&host_);
  VideoEventLog log(player);
  OpenPaused(player, log, 30);
  TSpeedCurveData curve;
  PlanPasses(curve, 1000, 2);
  EXPECT_TRUE(player.PlaySpeedCurve(&curve, 260, 200));
  ASSERT_TRUE(log.WaitFor("s7")) << ::testing::PrintToString(log.Items());
  EXPECT_EQ(log.Items(), (std::vector<std::string>{"s6", "1575/2003", "1107/0", "1575/2003",
                                                   "1107/0", "s7", "1575/2003", "1107/0"}));
  EXPECT_FALSE(curve.Running);
}

TEST_F(VideoPlayerTest, AMetronomeTempoChangeWhilePlayingSetsTheRate) {
  TAppVLC player(&host_);
  VideoEventLog log(player);
  OpenPaused(player, log, 3);
  TSpeedCurveData curve;
  curve.SpeedCurveMode = false;
  curve.MetronomeTempo = 75;
  EXPECT_TRUE(player.PlaySpeedCurve(&curve, 2500, 0));
  EXPECT_EQ(player.GetRatePercent(), 75);
  curve.SetMetronomeTempo(120);
  EXPECT_EQ(player.GetRatePercent(), 120);
  ASSERT_TRUE(player.Pause());
  curve.SetMetronomeTempo(90);
  EXPECT_EQ(player.GetRatePercent(), 90) << "a paused player takes the tempo too";
  curve.Stop();
}

TEST_F(VideoPlayerTest, ADestroyedPlayerSendsNothingMore) {
  auto player = std::make_unique<TAppVLC>(&host_);
  VideoEventLog log(*player);
  OpenPaused(*player, log, 2);
  TSpeedCurveData curve;
  curve.MetronomeTempo = 100;
  EXPECT_TRUE(player->PlaySpeedCurve(&curve, 1500, 0));
  WaitProcessing(200);
  const size_t before = log.Items().size();
  player.reset();
  WaitProcessing(500);
  EXPECT_EQ(log.Items().size(), before);
  curve.SetMetronomeTempo(120);  // the plan's tempo callback outlives the player harmlessly
}

TEST_F(VideoPlayerTest, CommandsDoNothingWhileTheApplicationCloses) {
  TAppVLC player(&host_);
  VideoEventLog log(player);
  OpenPaused(player, log, 2);
  const bool closing = AppClosingFlag.exchange(true);
  EXPECT_FALSE(player.PlayFrom(100, 0));
  EXPECT_FALSE(player.PlayRange(100, 1, 1000, 0));
  EXPECT_FALSE(player.PlaySnippet(500));
  AppClosingFlag = closing;
  EXPECT_TRUE(log.Items().empty());
}

TEST_F(VideoPlayerTest, AVideoClipPlaysItsRangeInTheRealPlayer) {
  const std::string file = test::WriteY4m(folder_ / "take.y4m", 3);
  TAppVLC player(&host_);
  TAudioClip clip;
  std::vector<std::string> events;  // value/code@status
  clip.OnEvent = [&](TAudioClip* sender, std::int64_t value, std::int64_t code) {
    EXPECT_EQ(sender, &clip);
    events.push_back(std::to_string(value) + "/" + std::to_string(code) + "@" +
                     std::to_string(player.GetState()));
  };
  const auto seen = [&](const std::string& event) {
    return std::find(events.begin(), events.end(), event) != events.end();
  };
  clip.SetVideoPlayer(&player);
  clip.LoadMediaFile(file);
  ASSERT_TRUE(clip.IsVideo());
  EXPECT_EQ(clip.GetAttr("av"), "V");
  EXPECT_GT(player.GetLengthMs(), 2900);
  EXPECT_EQ(clip.GetAttr("lms"), std::to_string(player.GetLengthMs()));
  EXPECT_FALSE(player.isHidden());
  ASSERT_TRUE(test::WaitUntil([&] { return seen("1580/2018@3"); }));
  EXPECT_EQ(events.front(), "1580/2018@2");

  events.clear();
  clip.SetMarkValue(kMarkClipStart, 500);
  clip.SetMarkValue(kMarkClipEnd, 1200);
  EXPECT_TRUE(clip.Play(kPlayRange, true, 0));
  ASSERT_TRUE(test::WaitUntil([&] { return seen("1580/2018@7"); }));
  EXPECT_EQ(events, (std::vector<std::string>{"1580/2018@6", "1580/2018@7"}));
  EXPECT_GE(player.GetPositionMs(), 500);
  EXPECT_LT(player.GetPositionMs(), 1200);
}

// The largest left and right magnitudes the mixer renders in `ms` of real
// time while the player's reports arrive.
std::pair<float, float> MixerPeaks(int ms) {
  std::vector<float> block(2 * 512);
  std::pair<float, float> peaks{0, 0};
  const std::int64_t until = GetTickCount64() + ms;
  while (GetTickCount64() < until) {
    audio::RenderOffline(block.data(), 512);
    for (size_t i = 0; i < block.size(); i += 2) {
      peaks.first = std::max(peaks.first, std::abs(block[i]));
      peaks.second = std::max(peaks.second, std::abs(block[i + 1]));
    }
    WaitProcessing(5);
  }
  return peaks;
}

// The player's sound plays on a channel of the program's own mixer, which
// feeds the output device the program opened, at the player's volume.
TEST_F(VideoPlayerTest, ItsSoundPlaysInTheProgramsMixerAtThePlayersVolume) {
  ASSERT_EQ(audio::GetOutputInfo().kind, audio::OutputKind::None) << "the test renders the mix";
  MasterVolumeScope keep;
  MasterVolume = 100;
  const std::string file = test::WriteTone(folder_ / "tone.wav", audio::kSampleRate, 2, 4);
  TAppVLC player(&host_);
  VideoEventLog log(player);
  ASSERT_TRUE(player.OpenFile(file, true, true));
  ASSERT_TRUE(log.WaitFor("s3"));
  EXPECT_EQ(MixerPeaks(300), std::make_pair(0.0f, 0.0f)) << "loaded paused and muted";
  player.SetVolume(50);
  ASSERT_TRUE(player.PlayFrom(100, 0));
  const auto half = MixerPeaks(800);
  EXPECT_NEAR(half.first, 0.25, 0.03);
  EXPECT_NEAR(half.second, 0.25, 0.03);
  player.SetVolume(100);
  MixerPeaks(100);
  const auto full = MixerPeaks(500);
  EXPECT_NEAR(full.first, 0.5, 0.05);
  EXPECT_NEAR(full.second, 0.5, 0.05);
  ASSERT_TRUE(player.Pause());
  MixerPeaks(200);
  EXPECT_EQ(MixerPeaks(300), std::make_pair(0.0f, 0.0f)) << "paused";
}

// Where the library stood at `pausedMs`, by the pictures of a pass shown until
// then: a picture is shown at its time or late, never early, so each tells
// where the pass stood at least; those shown on time tell it exactly.
std::int64_t PositionByPictures(const std::vector<test::TimedPicture>& pass, std::int64_t pausedMs,
                                int tempo) {
  std::int64_t position = 0;
  for (const test::TimedPicture& picture : pass) {
    const std::int64_t since = std::max<std::int64_t>(0, pausedMs - picture.shownMs);
    position = std::max(
        position, std::int64_t{picture.number} * test::kNumberedFrameMs + since * tempo / 100);
  }
  return position;
}

// The speed plan of a video clip, from the clip's own command down to the
// library: each pass seeks back to the range start at its tempo. What is on
// screen must stay inside the range: no picture past its end before the pass
// pauses, none of the old position or before the start after the seek. Each
// pass plays on to near its end: the owner hears of each pass's end, and where
// the pictures shown say the library stood when the pass paused lies near the
// end. A busy machine may show fewer pictures (the library had no time to
// decode them), never one outside the range.
TEST_F(VideoPlayerTest, ASpeedPlanPassShowsNoPictureOutsideItsRange) {
  for (const std::vector<int>& tempos : {std::vector<int>{150, 100, 200}, {50, 300}}) {
    SCOPED_TRACE(::testing::PrintToString(tempos));
    const std::string file = test::WriteNumberedY4m(folder_ / "numbered.y4m", 10);
    TAppVLC player(&host_);
    test::ShownPictures shown(player);
    TAudioClip clip;
    std::vector<std::string> events;
    clip.OnEvent = [&](TAudioClip*, std::int64_t value, std::int64_t code) {
      events.push_back(value == 1580 && code == 2018
                           ? "s" + std::to_string(player.GetState())
                           : std::to_string(value) + "/" + std::to_string(code));
    };
    clip.SetVideoPlayer(&player);
    clip.LoadMediaFile(file);
    ASSERT_TRUE(clip.IsVideo());
    ASSERT_TRUE(test::WaitUntil([&] { return player.GetState() == msLoaded; }));
    const std::int64_t start = player.GetLengthMs() * 70 / 100;
    const std::int64_t end = player.GetLengthMs() * 85 / 100;
    clip.SetMarkValue(kMarkClipStart, start);
    clip.SetMarkValue(kMarkClipEnd, end);
    WaitProcessing(300);
    const std::vector<int> before = shown.Take();
    TSpeedCurveData curve;
    PlanPasses(curve, 100, static_cast<int>(tempos.size()) - 1);
    std::copy(tempos.begin(), tempos.end(), curve.PointTempos.begin());
    // The plan changes when the run starts, when a paused pass makes way for
    // the next and when the last has paused.
    std::vector<std::int64_t> changedMs;
    curve.OnChange = [&](TSpeedCurveData*) { changedMs.push_back(SteadyClockMs()); };
    events.clear();
    ASSERT_TRUE(clip.PlaySpeedCurve(&curve));
    ASSERT_TRUE(test::WaitUntil([&] { return !curve.Running && player.GetState() == msPaused; }));
    WaitProcessing(300);

    std::vector<std::string> expected{"s6"};
    for (size_t pass = 1; pass < tempos.size(); ++pass)
      expected.insert(expected.end(), {"1575/2003", "1107/0"});
    expected.insert(expected.end(), {"s7", "1575/2003", "1107/0"});
    EXPECT_EQ(events, expected) << "each pass's end is told, the plan's end once";
    ASSERT_EQ(changedMs.size(), tempos.size() + 1);

    std::vector<test::TimedPicture> pictures = shown.TakeTimed();
    // Until the first seek lands, the picture shown before the command stays.
    const int old = before.empty() ? -1 : before.back();
    pictures.erase(pictures.begin(), std::find_if(pictures.begin(), pictures.end(),
                                                  [&](const auto& p) { return p.number != old; }));
    ASSERT_FALSE(pictures.empty());
    for (size_t i = 0; i < pictures.size(); ++i) {
      const std::int64_t at = std::int64_t{pictures[i].number} * test::kNumberedFrameMs;
      EXPECT_GE(at, start) << "picture " << i << " of " << pictures.size();
      EXPECT_LT(at, end) << "picture " << i << " of " << pictures.size();
    }
    int measured = 0;
    for (size_t pass = 0; pass < tempos.size(); ++pass) {
      // The pass's pictures: those shown while it played, without the last of
      // the pass before, shown while its pause was on its way.
      std::vector<test::TimedPicture> own;
      for (const test::TimedPicture& picture : pictures) {
        const bool during =
            picture.shownMs > changedMs[pass] && picture.shownMs <= changedMs[pass + 1];
        const bool late =
            own.empty() && pass > 0 && picture.number * test::kNumberedFrameMs >= (start + end) / 2;
        if (during && !late) own.push_back(picture);
      }
      if (own.empty()) continue;
      ++measured;
      // A pass pauses a little before its end, the more so the faster it plays.
      EXPECT_GE(PositionByPictures(own, changedMs[pass + 1], tempos[pass]),
                end - 400 - tempos[pass])
          << "pass " << pass + 1 << " at " << tempos[pass] << " % plays on to near its end";
    }
    EXPECT_GT(measured, 0) << "no pass showed a picture";
  }
}

// On a busy machine the library takes longer to open a medium than the 5 s a
// player waited: the player waits for its answer and the medium loads. A file
// it cannot play is still refused at once (above).
TEST_F(VideoPlayerTest, AnOpeningPlayerWaitsForTheLibraryLongerThanFiveSeconds) {
  const std::string file = test::WriteY4m(folder_ / "clip.y4m", 2);
  TAppVLC player(&host_);
  VideoEventLog log(player);
  {
    // The player's clock passes 5 s before the library answers.
    ManualClock clock(Now(), GetTickCount64());
    ScopedClock at(clock);
    QTimer::singleShot(0, &host_, [&clock] { clock.Advance(6000); });
    ASSERT_TRUE(player.OpenFile(file, true, false));
  }
  ASSERT_TRUE(log.WaitFor("s3"));
  EXPECT_EQ(log.States(), (std::vector<int>{2, 3}));
}

// Woken from its rest, the library opens the medium again, which on a busy
// machine takes longer than an open may: the player waits for its answer and
// plays the pass.
TEST_F(VideoPlayerTest, AWokenPlayerWaitsForTheLibraryLongerThanAnOpenMay) {
  TAppVLC player(&host_);
  VideoEventLog log(player);
  OpenPaused(player, log, 3);
  ASSERT_TRUE(test::WaitUntil([&] { return player.PlatformPlayer().IsResting(); }));
  log.Clear();
  {
    // The player's clock passes an open's 5 s before the library answers.
    ManualClock clock(Now(), GetTickCount64());
    ScopedClock at(clock);
    QTimer::singleShot(0, &host_, [&clock] { clock.Advance(6000); });
    ASSERT_TRUE(player.PlayRange(100, 0, 2000, 1000));
  }
  EXPECT_FALSE(player.PlatformPlayer().IsWaking());
  ASSERT_TRUE(log.WaitFor("s7"));
  EXPECT_EQ(log.Items(), (std::vector<std::string>{"s6", "s7"}));
}

// A player that stands still lets the library rest; played again, it opens
// the medium where it stood and shows nothing of another place first.
TEST_F(VideoPlayerTest, AStandingPlayerLetsTheLibraryRestAndPlaysOnWhereItStood) {
  const std::string file = test::WriteNumberedY4m(folder_ / "numbered.y4m", 6);
  TAppVLC player(&host_);
  test::ShownPictures shown(player);
  VideoEventLog log(player);
  ASSERT_TRUE(player.OpenFile(file, true, true));
  ASSERT_TRUE(log.WaitFor("s3"));
  const std::int64_t length = player.GetLengthMs();
  EXPECT_TRUE(player.IsRestDue());
  const auto rests = [&] { return player.PlatformPlayer().IsResting(); };
  ASSERT_TRUE(test::WaitUntil(rests));
  EXPECT_FALSE(player.IsRestDue()) << "no timer runs while the library rests";
  EXPECT_EQ(player.GetState(), msLoaded);
  EXPECT_TRUE(player.IsLoaded());
  EXPECT_EQ(player.GetLengthMs(), length);
  EXPECT_FALSE(player.IsPlaying());
  shown.Take();

  // The pass ends by the player's clock, which a busy machine's library
  // lags: the pass leaves room for the test's pause and, after it, for the
  // medium to play on from where it stood before the pass ends.
  constexpr std::int64_t kStart = 2000, kEnd = 5000;
  ASSERT_TRUE(player.PlayRange(100, 0, kEnd, kStart));
  EXPECT_FALSE(rests());
  EXPECT_TRUE(player.IsPlaying());
  ASSERT_TRUE(test::WaitUntil([&] { return player.GetPositionMs() > kStart + 400; }));
  ASSERT_TRUE(player.Pause());
  const std::int64_t paused = player.GetPositionMs();
  ASSERT_TRUE(test::WaitUntil(rests));
  EXPECT_EQ(player.GetState(), msPaused);
  // On a busy machine the library plays on a moment before the pause reaches
  // it: the player rests where the library stood, never before the pause.
  const std::int64_t stood = player.GetPositionMs();
  EXPECT_GE(stood, paused);
  EXPECT_LT(stood, kEnd);
  std::vector<int> pictures = shown.Take();
  ASSERT_FALSE(pictures.empty());
  const QImage& still = player.PlatformPlayer().Picture();
  ASSERT_FALSE(still.isNull()) << "the picture it stood on stays while the library rests";
  EXPECT_EQ(test::PictureNumber(still.constBits(), still.width(), still.height()), pictures.back());
  // Woken, it plays from the range start: nothing of where it rested shows.
  ASSERT_FALSE(pictures.empty());
  for (const int n : pictures) {
    EXPECT_GE(std::int64_t{n} * test::kNumberedFrameMs, kStart);
    EXPECT_LT(std::int64_t{n} * test::kNumberedFrameMs, kEnd);
  }

  // Resumed where it paused, then a snippet from the next rest.
  ASSERT_TRUE(player.PlayFrom(100, -1));
  EXPECT_GE(player.GetPositionMs(), stood - 100);
  // Woken, the medium plays on past where it stood, to the range's end, and
  // pauses there.
  ASSERT_TRUE(test::WaitUntil([&] { return player.GetPositionMs() > stood; }))
      << "woken, the medium plays on from " << stood;
  ASSERT_TRUE(test::WaitUntil([&] { return player.GetState() == msPaused; }));
  ASSERT_TRUE(test::WaitUntil(rests));
  pictures = shown.Take();
  ASSERT_FALSE(pictures.empty());
  EXPECT_GE(std::int64_t{pictures.front() + 1} * test::kNumberedFrameMs, stood);
  log.Clear();
  ASSERT_TRUE(player.PlaySnippet(4000));
  ASSERT_TRUE(log.WaitFor("2125/0"));
  EXPECT_EQ(player.GetState(), msLoaded);
  EXPECT_NEAR(static_cast<double>(player.GetPositionMs()), 4000, 400);

  // Hidden with its page while it stands, it rests at once with its picture.
  host_.show();
  ASSERT_TRUE(player.IsRestDue());
  ASSERT_TRUE(player.isVisible());
  host_.hide();
  EXPECT_TRUE(rests());
  EXPECT_FALSE(player.IsRestDue());
  EXPECT_FALSE(player.PlatformPlayer().Picture().isNull());
}

}  // namespace
}  // namespace orv
