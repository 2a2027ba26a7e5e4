// The output device paths: SDL's "disk" driver captures what is played; a
// driver that cannot open leaves the program running on the null output.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "platform/AudioOutput.h"
#include "sound/AudioVolume.h"
#include "sound/BassSynth.h"
#include "tests/sound/SoundTestSupport.h"
#include "tests/support/TestEnvironment.h"

namespace orv {
namespace {

// Runs the GUI loop for `ms` of real time, or until `done` answers true.
void RunLoop(int ms, const std::function<bool()>& done = {}) {
  // The deadline uses steady_clock, so a change of the wall clock cannot shorten or stretch the
  // wait. Running out of time is not reported, which is why the tests check their condition again
  // after the call.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // An empty `done` is tested before it is called, because calling an empty std::function throws.
  // Without a condition the loop runs for the whole time.
  while (std::chrono::steady_clock::now() < end && !(done && done())) {
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Reads the capture as raw stereo pairs of 32-bit floats and averages each pair into one mono
// sample. An incomplete pair at the end fails the read and is dropped; a file that cannot be
// opened gives an empty result, which the size checks of the tests then catch.
std::vector<float> ReadCapture(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  float frame[2];
  std::vector<float> mono;
  while (in.read(reinterpret_cast<char*>(frame), sizeof frame))
    mono.push_back((frame[0] + frame[1]) / 2);
  return mono;
}

// Each case starts and ends with the output freed, because the SDL variables are to take effect
// when the next output opens. A case therefore sets its driver first, then calls InitBassOutput,
// then makes the synth.
class AudioDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override { FreeBassOutput(); }
  void TearDown() override {
    // The synth goes while the output still exists. The variables are put back only after the
    // output is freed, so the next case finds the dummy driver and no disk settings.
    synth_.reset();
    FreeBassOutput();
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::unsetenv("SDL_DISKAUDIOFILE");
    ::unsetenv("SDL_DISKAUDIODELAY");
  }
  // Must run before InitBassOutput. The capture is named after the running test, so cases do not
  // overwrite each other's files.
  void UseDiskDriver(const char* delayMs = nullptr) {
    capture_ =
        test::TestHome() /
        (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".raw");
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", capture_.c_str(), 1);
    // Without a delay the variable stays unset and the driver keeps its own pace.
    if (delayMs) ::setenv("SDL_DISKAUDIODELAY", delayMs, 1);
  }
  // A failed ASSERT leaves only this helper; the test that called it goes on.
  void StartSynth() {
    synth_ = std::make_unique<TBassSynth2>(nullptr, test::SoundFontPath());
    ASSERT_TRUE(synth_->Play(10000));
  }
  // Middle C for a beat, from now.
  void PlayNote() {
    // The origin is moved to the present tick first, so the note is placed from now and not from
    // wherever the cursor stood. SendEvents comes last, once the note is written.
    synth_->SetOrigin(synth_->GetTick(0), 0, 0);
    synth_->NoteLen(0, 60, 0, 1, 0, 0, 100);
    synth_->SendEvents();
  }

  // Empty until UseDiskDriver names it; only the cases with the disk driver read it.
  std::filesystem::path capture_;
  std::unique_ptr<TBassSynth2> synth_;
};

// Follows one note from the synth through the device into the capture file. The marker placed
// halfway tells the test that playback has really moved on, so no fixed wait has to be guessed.
TEST_F(AudioDeviceTest, TheDiskDriverCapturesTheRenderedNote) {
  UseDiskDriver();
  InitBassOutput(-1);
  ASSERT_TRUE(IsBassReady()) << audio::LastOutputError();
  const audio::OutputInfo info = audio::GetOutputInfo();
  EXPECT_EQ(info.driver, "disk");
  EXPECT_EQ(info.freq, 44100);
  EXPECT_LE(info.bufferFrames, 512);
  StartSynth();
  std::vector<std::string> markers;
  synth_->SetMarkerHandler([&](const std::string& text, std::int64_t) { markers.push_back(text); });
  synth_->SetOrigin(synth_->GetTick(100), 0, 0);
  synth_->NoteLen(0, 60, 0, 1, 0, 0, 100);
  synth_->AdvanceFraction(1, 2);
  synth_->MarkerAtCursor("half", 0);
  synth_->SendEvents();
  RunLoop(10000, [&] { return !markers.empty(); });
  EXPECT_EQ(markers, std::vector<std::string>{"half"});
  // Gives the device a little longer, so that the capture holds more than the part up to the
  // marker.
  RunLoop(300);
  // The output is closed before the file is read, so nothing is still being written to it.
  FreeBassOutput();
  const auto captured = ReadCapture(capture_);
  // At 44100 frames a second, 22050 mono samples are half a second.
  ASSERT_GT(captured.size(), 44100u / 2);
  // The window spans the whole capture: 44100 samples, for example, give 0 to 1000 ms.
  EXPECT_GT(test::Rms(captured, 0, 1000.0 * captured.size() / 44100), 1e-3);
}

TEST_F(AudioDeviceTest, AfterASilenceTheDeviceSleepsAndTheNextNoteSoundsFromItsStart) {
  // The note as it sounds rendered at once, without an output.
  StartSynth();
  PlayNote();
  const std::vector<float> reference = test::RenderMs(400);
  synth_.reset();

  UseDiskDriver();
  InitBassOutput(-1);
  ASSERT_TRUE(IsBassReady()) << audio::LastOutputError();
  // Play is not called yet, so nothing sounds and the output can fall asleep.
  synth_ = std::make_unique<TBassSynth2>(nullptr, test::SoundFontPath());
  RunLoop(5000, [] { return audio::IsOutputAsleep(); });
  ASSERT_TRUE(audio::IsOutputAsleep());
  // A frame is two floats, 8 bytes, so the file size divided by 8 counts frames. ReadCapture makes
  // one sample of each frame, which lets `asleepAt` serve below as an index into its result.
  const auto frameBytes = 2 * sizeof(float);
  const size_t asleepAt = std::filesystem::file_size(capture_) / frameBytes;
  RunLoop(300);
  EXPECT_EQ(std::filesystem::file_size(capture_) / frameBytes, asleepAt)
      << "a sleeping device writes nothing";

  ASSERT_TRUE(synth_->Play(10000));
  PlayNote();
  // No loop runs between the note and this check: the wake has to come from the calls themselves,
  // not from a later event.
  EXPECT_FALSE(audio::IsOutputAsleep());
  RunLoop(10000, [&] { return synth_->GetTick(0) > 360; });  // half a second heard
  FreeBassOutput();
  const auto captured = ReadCapture(capture_);
  // Asks for a quarter of a second, 11025 frames, beyond the sleep. This also keeps `woken` from
  // being empty when its first sample is read.
  ASSERT_GT(captured.size(), asleepAt + 44100 / 4);
  const std::vector<float> woken(captured.begin() + std::ptrdiff_t(asleepAt), captured.end());
  EXPECT_LT(std::abs(woken.front()), 1e-4) << "the sound resumes from silence, without a click";
  const double referenceOnset = test::OnsetMs(reference);
  const double onset = test::OnsetMs(woken);
  // A negative onset stands for no sound found, so both are checked before they are compared or
  // used as window starts.
  ASSERT_GE(referenceOnset, 0);
  ASSERT_GE(onset, 0) << "the note was lost";
  const double bufferMs = 1000.0 * audio::kBufferFrames / audio::kSampleRate;
  // Two buffers are allowed. With buffers of 512 frames at 44100 Hz, one would be 11.6 ms and the
  // limit about 23.2 ms.
  EXPECT_LE(onset - referenceOnset, 2 * bufferMs) << "the note came late after the wake";
  // The attack is whole: its first 50 ms are as loud as the reference's.
  const double referenceAttack = test::Rms(reference, referenceOnset, referenceOnset + 50);
  // Each window begins at its own onset, so lateness does not count here, only loudness: the ratio
  // must lie between 0.85 and 1.15.
  EXPECT_NEAR(test::Rms(woken, onset, onset + 50) / referenceAttack, 1.0, 0.15);
}

// The program may end with its device open and asleep.
TEST_F(AudioDeviceTest, TheProgramEndsWhileTheDeviceSleeps) {
  // In this style the child process starts the test program anew and runs this test up to the
  // statement, instead of going on from a fork of a process that may already have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child leaves through std::exit, which runs the destructors of static objects while the
  // device is still open. Code 0 means it was asleep by then; code 3 means it did not fall asleep
  // within five seconds.
  EXPECT_EXIT(
      {
        InitBassOutput(-1);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!audio::IsOutputAsleep() && std::chrono::steady_clock::now() < end)
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::exit(audio::IsOutputAsleep() ? 0 : 3);
      },
      testing::ExitedWithCode(0), "");
}

// A driver name that SDL does not know makes the opening fail. The case then shows that the log
// tells of it, that the synth still plays and reaches its marker, and that the device can be had
// again later.
TEST_F(AudioDeviceTest, WithoutADeviceTheProgramRunsSilentAndTheClockRuns) {
  // Made before the output starts, so that the warning of InitBassOutput is caught.
  test::LogCapture log;
  ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  InitBassOutput(-1);
  EXPECT_FALSE(IsBassReady());
  EXPECT_NE(log.Text().find("WARNING: Audio output -1 cannot be opened ("), std::string::npos)
      << log.Text();
  EXPECT_NE(log.Text().find("): the program runs silent"), std::string::npos);
  EXPECT_EQ(audio::GetOutputInfo().kind, audio::OutputKind::Null);
  EXPECT_FALSE(audio::LastOutputError().empty());

  StartSynth();
  std::vector<std::string> markers;
  synth_->SetMarkerHandler([&](const std::string& text, std::int64_t) { markers.push_back(text); });
  synth_->SetOrigin(synth_->GetTick(0), 0, 0);
  synth_->AdvanceFraction(1, 4);
  synth_->MarkerAtCursor("quarter", 0);
  RunLoop(10000, [&] { return !markers.empty(); });
  EXPECT_EQ(markers, std::vector<std::string>{"quarter"});
  // No device is open, so only the null output can have moved the clock this far.
  EXPECT_GE(synth_->GetTick(0), 170u);

  // A later call tries the device again.
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  // Called without FreeBassOutput in between: the null output gives way to the device by this call
  // alone.
  InitBassOutput(-1);
  EXPECT_TRUE(IsBassReady());
  EXPECT_EQ(audio::GetOutputInfo().kind, audio::OutputKind::Device);
}

// Unlike the case above, the driver setting is left alone and only the device number is wrong.
TEST_F(AudioDeviceTest, AnUnknownDeviceNumberFallsBackToSilentRunning) {
  InitBassOutput(999);
  EXPECT_FALSE(IsBassReady());
  EXPECT_EQ(audio::GetOutputInfo().kind, audio::OutputKind::Null);
}

TEST_F(AudioDeviceTest, TheDemoSongPlaysThroughTheDiskDriver) {
  UseDiskDriver("2");  // about six times faster than real time
  InitBassOutput(-1);
  ASSERT_TRUE(IsBassReady());
  StartSynth();
  synth_->AddDemoSong();
  RunLoop(20000, [&] { return synth_->GetTick(0) > 17 * 720; });
  // RunLoop also returns when its 20 seconds are up, so the position is checked again before the
  // capture is judged.
  ASSERT_GT(synth_->GetTick(0), 17u * 720);
  FreeBassOutput();
  const auto song = ReadCapture(capture_);
  // The capture begins when the device opens; the song when its first note sounds.
  const double start = test::OnsetMs(song);
  ASSERT_GE(start, 0);
  // 44.1 samples make a millisecond. With a start at 100 ms the capture must hold more than 8100 *
  // 44.1 = 357210 samples, or the last window below would reach past its end.
  ASSERT_GT(song.size(), (start + 8000) * 44.1) << "the song starts at " << start << " ms";
  // Eight bars at 112 beats a minute: sound in every second of them.
  for (int second = 0; second < 8; ++second) {
    // The windows count from the onset: second 3 covers start + 3000 to start + 4000 ms. A dropout
    // of a whole second therefore fails by itself, where one average over the song would hide it.
    EXPECT_GT(test::Rms(song, start + second * 1000.0, start + (second + 1) * 1000.0), 1e-3)
        << "second " << second << " after the start at " << start << " ms";
  }
}

}  // namespace
}  // namespace orv
