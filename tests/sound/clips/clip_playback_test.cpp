// Clips played through the real mixer, rendered offline, from WAV and MP3
// files written at test time.

#include <gtest/gtest.h>

#include <cmath>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/Clock.h"
#include "platform/AudioDecoder.h"
#include "platform/AudioOutput.h"
#include "sound/AudioVolume.h"
#include "sound/clips/AudioClip.h"
#include "sound/SpeedCurve.h"
#include "tests/sound/SoundTestSupport.h"
#include "tests/sound/clips/ClipTestSupport.h"

namespace orv {
namespace {

// Two separate limits on the RMS of a rendered window: a reading between them passes neither
// check, so a faint remainder counts neither as the tone nor as silence.
constexpr double kSounding = 0.05;
constexpr double kSilent = 1e-4;

// Each test loads or builds a clip, starts it with Play and then pulls sound out of the mixer with
// RenderMs. Successive renders continue where the last one stopped, so the amount rendered decides
// the playing position. Clips are locals of the test body and are destroyed before TearDown frees
// the output.
class ClipPlaybackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreeBassOutput();  // no output: the mixer renders only when asked
    folder_ = test::FreshFolder();
  }
  void TearDown() override { FreeBassOutput(); }

  // A clip loaded from a tone file written now.
  std::unique_ptr<TAudioClip> Load(int rate, int channels, double seconds, double hz = 440,
                                   audio::AudioFileFormat format = audio::AudioFileFormat::Wav) {
    const char* extension = format == audio::AudioFileFormat::Mp3 ? ".mp3" : ".wav";
    // The counter keeps names apart when one test loads several files, as in tone0.wav and
    // tone1.mp3.
    const std::string file =
        test::WriteTone(folder_ / ("tone" + std::to_string(count_++) + extension), rate, channels,
                        seconds, hz, format);
    auto clip = std::make_unique<TAudioClip>();
    clip->LoadMediaFile(file);
    // A fixed volume keeps the loudness limits independent of the clip's default.
    clip->SetVolume(100);
    return clip;
  }
  // A clip holding the samples as they are.
  static std::unique_ptr<TAudioClip> FromSamples(std::vector<std::int16_t> samples, int rate,
                                                 int channels) {
    auto clip = std::make_unique<TAudioClip>();
    clip->SetDecodedAudio({rate, channels, std::move(samples)});
    clip->SetVolume(100);
    return clip;
  }

  std::filesystem::path folder_;
  // GoogleTest builds a new fixture for each test, so the numbering restarts at 0.
  int count_ = 0;
};

TEST_F(ClipPlaybackTest, TheWholeClipSoundsOnceAndThenEnds) {
  for (const auto format : {audio::AudioFileFormat::Wav, audio::AudioFileFormat::Mp3}) {
    const auto clip = Load(44100, 2, 0.5, 440, format);
    ASSERT_TRUE(clip->HasMedia());
    ASSERT_TRUE(clip->Play(kPlayWhole, true, 0));
    EXPECT_TRUE(clip->IsPlaying());
    const auto first = test::RenderMs(300);
    EXPECT_GT(test::Rms(first, 100, 300), kSounding);
    EXPECT_NEAR(test::PeakFrequency(first, 100, 300, 300, 600), 440, 3);
    // Positions count the samples of both channels: 0.3 s * 44100 * 2 = 26460. The tolerance of
    // 1100 is about 12 ms.
    EXPECT_NEAR(clip->GetPlayPosSamples(), 26460, 1100);
    EXPECT_NEAR(clip->GetPositionSeconds(true), 0.3, 0.02);
    EXPECT_FALSE(clip->CheckEnded());
    const auto rest = test::RenderMs(400);
    // This window lies 600 to 700 ms after the start, well past the 0.5 s clip.
    EXPECT_LT(test::Rms(rest, 300, 400), kSilent);
    // The end is reported once: the first call answers true and the clip no longer counts as
    // playing, so the next call answers false.
    EXPECT_TRUE(clip->CheckEnded());
    EXPECT_FALSE(clip->IsPlaying());
    EXPECT_FALSE(clip->CheckEnded());
  }
}

TEST_F(ClipPlaybackTest, ALoopStillSoundsAfterOneLoopLengthUntilStopped) {
  const auto clip = Load(44100, 2, 2.0);
  clip->SetMarkValue(kMarkLoopStart, 44100);  // 0.5 s
  clip->SetMarkValue(kMarkLoopEnd, 88200);    // 1.0 s
  ASSERT_TRUE(clip->Play(kPlayLoop, true, 0));
  const auto sound = test::RenderMs(1600);
  // The loop lasts 0.5 s, so this window begins after two full passes.
  EXPECT_GT(test::Rms(sound, 1100, 1600), kSounding);
  EXPECT_FALSE(clip->CheckEnded());
  // The position is folded back into the loop. 1600 ms are 141120 samples, or three passes of
  // 44100 and 8820 more, which puts it near 52920.
  EXPECT_GE(clip->GetPlayPosSamples(), 44100);
  EXPECT_LT(clip->GetPlayPosSamples(), 88200);
  // Stop answers whether there was something to stop, so the second call below gives false.
  EXPECT_TRUE(clip->Stop());
  EXPECT_LT(test::Rms(test::RenderMs(100), 0, 100), kSilent);
  EXPECT_FALSE(clip->Stop());
}

// Taken as 44100 Hz data, these samples would sound at 880 Hz, outside the searched band, and end
// after half a second. Sound near 0.9 s and silence after 1.05 s pin the length from both sides.
TEST_F(ClipPlaybackTest, AClipAtAnotherRateAndChannelCountPlaysAtItsOwnPitchAndLength) {
  const auto clip = Load(22050, 1, 1.0, 440);
  ASSERT_EQ(clip->GetRate(), 22050);
  ASSERT_EQ(clip->GetChannels(), 1);
  ASSERT_TRUE(clip->Play(kPlayWhole, true, 0));
  const auto sound = test::RenderMs(1300);
  EXPECT_NEAR(test::PeakFrequency(sound, 100, 900, 300, 600), 440, 3);
  EXPECT_GT(test::Rms(sound, 850, 950), kSounding);
  EXPECT_LT(test::Rms(sound, 1050, 1300), kSilent);
  EXPECT_TRUE(clip->CheckEnded());
}

TEST_F(ClipPlaybackTest, HalfTempoDoublesTheDurationAndKeepsThePitch) {
  const auto clip = Load(44100, 2, 1.0, 440);
  // A tempo of -50 leaves half the speed, so the 1 s clip takes 2 s. The first render covers half
  // of it, and the windows in the second render are offset by 1000 ms.
  ASSERT_TRUE(clip->Play(kPlayWhole, true, -50));
  const auto sound = test::RenderMs(1000);
  EXPECT_NEAR(clip->GetTempoProgress(), 0.5, 0.05);
  const auto rest = test::RenderMs(1400);
  EXPECT_NEAR(test::PeakFrequency(sound, 200, 1000, 300, 600), 440, 3);
  EXPECT_GT(test::Rms(rest, 700, 900), kSounding);  // 1.7 .. 1.9 s
  EXPECT_LT(test::Rms(rest, 1150, 1400), kSilent);  // after 2.15 s
  EXPECT_EQ(clip->GetTempoProgress(), 1.0);
  // On the tempo path neither CheckEnded nor IsPlaying shows the end. A caller has to watch for
  // GetTempoProgress reaching 1.0 and call Stop itself.
  EXPECT_FALSE(clip->CheckEnded()) << "the tempo path ends by its progress";
  EXPECT_TRUE(clip->IsPlaying());
  EXPECT_TRUE(clip->Stop());
}

TEST_F(ClipPlaybackTest, AStalledTempoStreamReadsNearlyDoneAfter100Ms) {
  // With the clock set by hand, time passes only through Advance, so the stall can be measured
  // without waiting. Rendering moves the sound but not this clock.
  ManualClock clock;
  ScopedClock scoped(clock);
  const auto clip = Load(44100, 2, 1.0);
  EXPECT_EQ(clip->GetTempoProgress(), 0);
  ASSERT_TRUE(clip->Play(kPlayWhole, true, -25));
  EXPECT_EQ(clip->GetTempoProgress(), 0) << "nothing played yet";
  test::RenderMs(300);
  const double progress = clip->GetTempoProgress();
  // At 75 % speed, 300 ms of output use up about 225 ms of the 1 s clip, a progress near 0.225.
  EXPECT_GT(progress, 0.1);
  EXPECT_LT(progress, 0.5);
  clock.Advance(60);
  EXPECT_EQ(clip->GetTempoProgress(), progress);
  // Together with the 60 ms before, 110 ms have now passed without movement. The read in between
  // did not restart the count, because the progress had not changed.
  clock.Advance(50);
  EXPECT_EQ(clip->GetTempoProgress(), 0.9999);
  test::RenderMs(100);
  EXPECT_GT(clip->GetTempoProgress(), progress) << "moving again";
}

TEST_F(ClipPlaybackTest, SyncPointsCallTheHandlerFromTheRenderingThread) {
  struct Call {
    int code;
    std::uint32_t channel;
    std::thread::id thread;
  };
  // The handler runs on the thread that renders, so the list needs a lock. Both are declared
  // before the clip and so outlive the handler that refers to them.
  std::mutex mutex;
  std::vector<Call> calls;
  const auto clip = Load(44100, 2, 0.5);
  clip->OnSync = [&](int code, std::uint32_t channel) {
    std::lock_guard lock(mutex);
    calls.push_back({code, channel, std::this_thread::get_id()});
  };
  // Rendering on a thread of its own makes the handler's thread id differ from the test's. The
  // join means no handler is running once this returns.
  const auto renderElsewhere = [](int ms) { std::thread([ms] { test::RenderMs(ms); }).join(); };
  struct Case {
    double tempo;
    int mode;
    int renderMs;
    int code;
    size_t atLeast;
  };
  // Each render outlasts its segment: 0.5 s within 700 ms, and 0.5 / 0.8 = 0.625 s within 900 ms.
  // The range loop has 40100 samples, about 455 ms, so 1600 ms hold three full passes.
  for (const Case c :
       {Case{0, kPlayWhole, 700, kSyncSamplePath, 1}, Case{-20, kPlayWhole, 900, kSyncTempoPath, 1},
        Case{0, kPlayRangeLoop, 1600, kSyncSamplePath, 3}}) {
    if (c.mode == kPlayRangeLoop) {
      clip->SetMarkValue(kMarkClipStart, 4000);
      clip->SetMarkValue(kMarkClipEnd, 44100);  // the whole 0.5 s
    }
    calls.clear();
    ASSERT_TRUE(clip->Play(c.mode, true, c.tempo));
    renderElsewhere(c.renderMs);
    // Taken only after the rendering thread has finished; held during the render, it would block
    // the handler and the join would never return. It is released at the end of each round.
    std::lock_guard lock(mutex);
    ASSERT_GE(calls.size(), c.atLeast) << c.code;
    for (const Call& call : calls) {
      EXPECT_EQ(call.code, c.code);
      EXPECT_NE(call.channel, 0u);
      EXPECT_NE(call.thread, std::this_thread::get_id());
    }
    // A segment that plays once must report its end exactly once, while a loop reports every pass.
    if (c.mode != kPlayRangeLoop) {
      EXPECT_EQ(calls.size(), 1u);
    }
  }
  clip->Stop();
}

TEST_F(ClipPlaybackTest, ASegmentTheMixerDoesNotTakeAnswersFalseAndLeavesTheClipStopped) {
  const auto clip = Load(44100, 2, 1.0);
  ASSERT_TRUE(clip->Play(kPlayWhole, true, 0));
  // The clip is still sounding here. A failed Play must also silence what was playing before, as
  // the render below shows.
  EXPECT_FALSE(clip->Play(kPlayWhole, false, -100)) << "no tempo of 0 %";
  EXPECT_FALSE(clip->IsPlaying());
  EXPECT_LT(test::Rms(test::RenderMs(100), 0, 100), kSilent);

  const auto nine = FromSamples(std::vector<std::int16_t>(9 * 44100, 1000), 44100, 9);
  EXPECT_FALSE(nine->Play(kPlayWhole, true, 0)) << "nine channels cannot be mixed down";
  EXPECT_FALSE(nine->IsPlaying());

  EXPECT_FALSE(clip->Play(kPlayRange, true, 0)) << "no clip range";
  TAudioClip empty;
  EXPECT_FALSE(empty.Play(kPlayWhole, true, 0));
}

TEST_F(ClipPlaybackTest, ModesCutTheirSegmentsFromTheMarks) {
  auto samples = test::Sine(44100, 2, 4.0, 440);
  std::fill(samples.begin(), samples.begin() + 1001, 0);
  samples[1000] = 31;  // the first sample above 30
  // Indices 0 to 999 are zero, so playing from the first sound must start at 1000.
  const auto clip = FromSamples(samples, 44100, 2);
  EXPECT_EQ(clip->MsToSamples(1000), 88200);
  // One millisecond is 88.2 samples over both channels, cut to 88.
  EXPECT_EQ(clip->MsToSamples(1), 88);
  EXPECT_EQ(clip->SamplesToMs(88200), 1000);

  EXPECT_EQ(clip->BuildPlaySegment(kPlayFromSound).start, 1000);
  clip->SetMarkValue(kMarkLoopStart, 500);
  clip->SetMarkValue(kMarkLoopEnd, 88200);
  // The pre-roll is relative to the loop start: 500 - 1000 lies before the file. With the start
  // moved to 1000 it reaches exactly sample 0, which is enough.
  clip->SetMarkValue(kMarkPreRoll, -1000);
  EXPECT_TRUE(clip->BuildPlaySegment(kPlayLoop).Failed()) << "the pre-roll starts before the file";
  EXPECT_FALSE(clip->Play(kPlayLoop, true, 0));
  clip->SetMarkValue(kMarkLoopStart, 1000);
  EXPECT_EQ(clip->BuildPlaySegment(kPlayLoop).start, 1000);

  // Mode 10 on a 2 s range without fades: 250 ms in, 500 ms out, both
  // multiples of 4, shaped into a constant signal.
  const auto flat = FromSamples(std::vector<std::int16_t>(4 * 88200, 10000), 44100, 2);
  // The range is 176400 samples, or 2 s. 250 ms are 22050 samples, lowered to 22048 to be a
  // multiple of 4; 500 ms are 44100, which already is one.
  flat->SetMarkValue(kMarkClipStart, 88200);
  flat->SetMarkValue(kMarkClipEnd, 3 * 88200);
  const auto segment = flat->BuildPlaySegment(kPlayRangeFaded);
  ASSERT_EQ(segment.buffer.size(), 2u * 88200);
  // Fade values are truncated, so even the last fade-in sample stays below 10000. The first full
  // value therefore marks the fade's length.
  const auto firstFull = std::find(segment.buffer.begin(), segment.buffer.end(), 10000);
  const auto fadeIn = firstFull - segment.buffer.begin();
  const auto lastFull =
      std::find_if(firstFull, segment.buffer.end(), [](auto v) { return v < 10000; });
  // The fade-out's first sample is still at full level, so the search stops on its second one. The
  // added 1 counts the first back in.
  const auto fadeOut = segment.buffer.end() - lastFull + 1;
  EXPECT_EQ(fadeIn, 22048);
  EXPECT_EQ(fadeOut, 44100);
  EXPECT_EQ(fadeIn % 4, 0);
  EXPECT_EQ(fadeOut % 4, 0);
  EXPECT_EQ(flat->BuildPlaySegment(kPlayRange).buffer,
            flat->BuildPlaySegment(kPlayRangeLoop).buffer);
  EXPECT_EQ(flat->BuildPlaySegment(kPlayRange).buffer.front(), 10000)
      << "mode 2 has no default fades";

  // Playing from a position starts there.
  ASSERT_TRUE(flat->PlayFromPosition(3 * 88200));
  EXPECT_EQ(flat->GetSegmentStart(), 3 * 88200);
  // The start is also kept on the clip itself and can be read back by path.
  EXPECT_EQ(flat->GetPathInt64("~start_sample", 0), 3 * 88200);
  flat->Stop();
}

TEST_F(ClipPlaybackTest, JoinPreviewsPlayEachSideOfTheSeamOnOneChannel) {
  const auto clip = FromSamples(test::Sine(44100, 2, 6.0, 440), 44100, 2);
  clip->SetMarkValue(kMarkLoopStart, 88200 / 10);  // 0.1 s: no window fits
  // The window starts at 16 * 44100 = 705600 samples and halves until it fits before the loop
  // start. With 8820 samples there, even 22050 is too long.
  clip->SetMarkValue(kMarkLoopEnd, 4 * 88200);
  EXPECT_FALSE(clip->Play(kPlayJoinPreview, true, 0));
  clip->SetMarkValue(kMarkLoopStart, 88200);  // 1 s: the window halves to 1 s
  const auto segment = clip->BuildPlaySegment(kPlayJoinQuarter);
  // Three halvings of 705600 give 88200, just what lies before the loop start. The segment begins
  // that far before the loop end and holds twice the window.
  EXPECT_EQ(segment.start, 4 * 88200 - 88200);
  EXPECT_EQ(segment.buffer.size(), 2u * 88200);
  ASSERT_TRUE(clip->Play(kPlayJoinPreview, true, 0));
  // The 2 s preview has its seam at 1 s, where both channels are down to half level, so this
  // window around it gets half the limit.
  EXPECT_GT(test::Rms(test::RenderMs(1500), 500, 1500), kSounding / 2);
  clip->Stop();
}

TEST_F(ClipPlaybackTest, VolumeReachesTheMixerThroughTheMasterVolume) {
  const int master = GetMasterVolume();
  const auto clip = Load(44100, 2, 1.0);
  clip->SetVolume(150);
  // Volumes above 100 are clamped.
  EXPECT_EQ(clip->GetVolume(), 100);
  ASSERT_TRUE(clip->Play(kPlayWhole, true, 0));
  const double loud = test::Rms(test::RenderMs(200), 50, 200);
  // The clip keeps playing while both volumes change, so the new values must reach a running
  // channel. The three renders take 600 ms of the 1 s clip.
  clip->SetVolume(50);
  const double half = test::Rms(test::RenderMs(200), 50, 200);
  SetMasterVolume(100);
  const double full = test::Rms(test::RenderMs(200), 50, 200);
  // The master volume is shared by the whole process, so it is put back before the checks. The
  // only ASSERT that can leave the test early comes before it is changed.
  SetMasterVolume(master);
  // Recorded sound: the percent scales it linearly, the master by its root.
  EXPECT_NEAR(half / loud, RecordedGain(50, master) / RecordedGain(100, master), 0.01);
  EXPECT_NEAR(full / loud, RecordedGain(50, 100) / RecordedGain(100, master), 0.01);
  // For example, a master of 25 has a root of 0.5, so raising it to 100 doubles the sound and
  // cancels the clip's 50 %, a ratio of 1.
  EXPECT_NEAR(full / loud, 0.5 / std::sqrt(master / 100.0), 0.01);
  clip->Stop();
}

}  // namespace
}  // namespace orv
