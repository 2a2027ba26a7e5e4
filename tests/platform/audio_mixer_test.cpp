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
  void Render(float* stereo, int frames) override {
    std::fill(stereo, stereo + 2 * frames, 0.5f);
    rendered += frames;
  }
  std::atomic<long> rendered{0};
};

struct Mixed {
  float left, right;
};

Mixed MixOneBlock() {
  std::vector<float> block(2 * 64);
  RenderOffline(block.data(), 64);
  return {block[0], block[1]};
}

class AudioMixerTest : public ::testing::Test {
 protected:
  void SetUp() override { CloseOutput(); }
  void TearDown() override {
    FreeChannel(handle_);
    CloseOutput();
  }
  void MakeChannel() {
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
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (source_->rendered < kSampleRate / 10 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_GE(source_->rendered, kSampleRate / 10);
  CloseOutput();
  EXPECT_FALSE(IsRealTimeOutput());
  const long stopped = source_->rendered;
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(source_->rendered, stopped);
}

}  // namespace
}  // namespace orv::audio
