/*
 * Checks how the mixer renders channels from their sources, first by pulling blocks by hand with
 * RenderOffline, then with the null output, which pulls them by itself in real time. Channels and
 * output are reached through free functions and outlive a test, so the fixture closes the output
 * before and after each one and frees its channel. The test sources count the frames asked of them
 * or claim to have work, which shows whether the output ran, stood still or slept.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/AudioOutput.h"

namespace orv::audio {
namespace {

// A source of constant 0.5 on both sides that counts the frames asked of it.
class ConstantSource : public RenderSource {
 public:
  // A frame is a left and a right sample side by side, so the buffer holds 2 * frames floats.
  void Render(float* stereo, int frames) override {
    std::fill(stereo, stereo + 2 * frames, 0.5f);
    rendered += frames;
  }
  // Atomic because the null output renders while the test thread reads the count.
  std::atomic<long> rendered{0};
};

// A source of a fixed level that says whether it has work.
class LevelSource : public RenderSource {
 public:
  LevelSource(float level, bool work) : level_(level), work_(work) {}
  void Render(float* stereo, int frames) override {
    std::fill(stereo, stereo + 2 * frames, level_);
  }
  bool HasWork() const override { return work_; }

 private:
  float level_;
  bool work_;
};

// Waits up to `ms` for the output to fall asleep; whether it did.
bool FallsAsleepWithin(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!IsOutputAsleep() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Asked once more after the loop, so that a sleep beginning right at the deadline still counts.
  return IsOutputAsleep();
}

struct Mixed {
  float left, right;
};

// Needs no open output. The first frame can stand for the whole block because the source's level
// is constant.
Mixed MixOneBlock() {
  std::vector<float> block(2 * 64);
  RenderOffline(block.data(), 64);
  return {block[0], block[1]};
}

class AudioMixerTest : public ::testing::Test {
 protected:
  void SetUp() override { CloseOutput(); }
  void TearDown() override {
    // In a test that made no channel the handle is still 0, which names none.
    FreeChannel(handle_);
    CloseOutput();
  }
  void MakeChannel() {
    // The test keeps a share of the source, so it can read the frame count while the channel uses
    // it.
    source_ = std::make_shared<ConstantSource>();
    handle_ = CreateChannel(source_);
  }

  std::shared_ptr<ConstantSource> source_;
  ChannelHandle handle_ = 0;
};

TEST_F(AudioMixerTest, HandlesAreNeverReusedAndZeroIsNone) {
  MakeChannel();
  const ChannelHandle first = handle_;
  EXPECT_NE(first, 0u);
  EXPECT_TRUE(FreeChannel(first));
  EXPECT_FALSE(ChannelExists(first));
  EXPECT_FALSE(SetChannelGain(first, 1.0f));
  EXPECT_FALSE(ChannelExists(0));
  MakeChannel();
  EXPECT_GT(handle_, first);
}

TEST_F(AudioMixerTest, OnlyPlayingChannelsAreRenderedWithTheirGainAndPan) {
  MakeChannel();
  EXPECT_EQ(GetChannelState(handle_), ChannelState::Stopped);
  EXPECT_EQ(MixOneBlock().left, 0.0f);
  EXPECT_EQ(source_->rendered, 0);

  PlayChannel(handle_);
  SetChannelGain(handle_, 0.5f);
  struct Case {
    float pan, left, right;
  };
  // The source's 0.5 times the gain of 0.5 gives 0.25 on both sides at the centre. Pan only lowers
  // the side it moves away from: at 0.5 the left falls to 0.25 * (1 - 0.5) = 0.125 and the right
  // keeps 0.25.
  for (const Case c :
       {Case{0, 0.25f, 0.25f}, Case{-1, 0.25f, 0}, Case{1, 0, 0.25f}, Case{0.5f, 0.125f, 0.25f}}) {
    SetChannelPan(handle_, c.pan);
    const Mixed mixed = MixOneBlock();
    EXPECT_FLOAT_EQ(mixed.left, c.left) << "pan " << c.pan;
    EXPECT_FLOAT_EQ(mixed.right, c.right) << "pan " << c.pan;
  }

  PauseChannel(handle_);
  const long before = source_->rendered;
  EXPECT_EQ(MixOneBlock().right, 0.0f);
  EXPECT_EQ(source_->rendered, before);  // a paused channel's clock stands
}

TEST_F(AudioMixerTest, TheNullOutputRendersInRealTime) {
  MakeChannel();
  PlayChannel(handle_);
  OpenNullOutput();
  EXPECT_TRUE(IsRealTimeOutput());
  EXPECT_EQ(OutputLatencyFrames(), kBufferFrames);
  // The loop ends as soon as a tenth of a second of sound was rendered; the five seconds only keep
  // a failing run from hanging.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (source_->rendered < kSampleRate / 10 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_GE(source_->rendered, kSampleRate / 10);
  CloseOutput();
  EXPECT_FALSE(IsRealTimeOutput());
  // Read after closing: if the count stays the same for 30 ms, rendering has really ended and not
  // just the real-time flag.
  const long stopped = source_->rendered;
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(source_->rendered, stopped);
}

TEST_F(AudioMixerTest, TheNullOutputSleepsWhenQuietAndAPlayedChannelWakesIt) {
  OpenNullOutput();
  EXPECT_FALSE(IsOutputAsleep());  // it sleeps only after a quiet stretch
  ASSERT_TRUE(FallsAsleepWithin(5000));
  MakeChannel();
  const long before = source_->rendered;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(source_->rendered, before);  // a channel that only exists wakes nothing
  PlayChannel(handle_);
  // Checked without waiting, so the output must count as awake by the time PlayChannel returns.
  EXPECT_FALSE(IsOutputAsleep());
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (source_->rendered < kSampleRate / 10 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GE(source_->rendered, kSampleRate / 10);
  EXPECT_FALSE(IsOutputAsleep());
  // Stopped again: quiet, so it sleeps, and closing a sleeping output returns.
  StopChannel(handle_);
  ASSERT_TRUE(FallsAsleepWithin(5000));
  CloseOutput();
  EXPECT_FALSE(IsOutputAsleep());
}

TEST_F(AudioMixerTest, APlayingChannelWithWorkOrSoundKeepsTheOutputAwake) {
  struct Case {
    float level;
    bool work;
    bool sleeps;
  };
  for (const Case c : {Case{0.0f, true, false},    // a rest within a piece
                       Case{0.25f, false, false},  // sound still coming out
                       Case{0.0f, false, true}}) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << ", work " << c.work);
    const ChannelHandle handle = CreateChannel(std::make_shared<LevelSource>(c.level, c.work));
    // Played before the output opens, so the output never sees a stretch without a playing
    // channel.
    PlayChannel(handle);
    OpenNullOutput();
    // Turns the quiet stretch from frames into milliseconds and adds 600 ms of slack: a stretch of
    // kSampleRate / 2 frames would give 500 + 600 = 1100 ms. The cases that stay awake use up the
    // whole wait.
    EXPECT_EQ(FallsAsleepWithin(kQuietFramesBeforeSleep * 1000 / kSampleRate + 600), c.sleeps);
    CloseOutput();
    FreeChannel(handle);
  }
}

}  // namespace
}  // namespace orv::audio
