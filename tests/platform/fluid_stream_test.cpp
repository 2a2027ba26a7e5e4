/*
 * Plays MIDI events through the stream that CreateFluidMidiStream returns and judges the sound by
 * loudness instead of by ear. RenderRms pulls a stretch of audio with audio::RenderOffline, so a
 * test moves through a run by the milliseconds it renders, and successive calls continue where the
 * last one ended. The font has to be loaded before Play, or there is nothing to hear.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "platform/AudioOutput.h"
#include "platform/MidiStream.h"

namespace orv {
namespace {

std::vector<std::uint8_t> ReadBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

double RenderRms(int ms) {
  const int frames = ms * audio::kSampleRate / 1000;
  std::vector<float> block(2 * frames);
  audio::RenderOffline(block.data(), frames);
  double sum = 0;
  for (float v : block) sum += double(v) * v;
  return std::sqrt(sum / double(block.size()));
}

MidiStreamEvent Note(int key, int velocity, std::uint32_t tick) {
  // The key sits in the low byte and the velocity in the next: key 60 at velocity 100 is 60 +
  // 25600 = 25660. Velocity 0 ends the note.
  return {kMidiEventNote, std::uint32_t(key + velocity * 256), 0, tick, 0};
}

class FluidStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    audio::CloseOutput();
    stream_ = CreateFluidMidiStream();
    ASSERT_NE(stream_, nullptr);
  }
  std::unique_ptr<MidiStream> stream_;
};

TEST_F(FluidStreamTest, AFontLoadsFromMemoryAndBadBytesLoadNothing) {
  const auto bytes = ReadBytes(ORV_TEST_SOUND_FONT);
  ASSERT_GT(bytes.size(), 1000000u);
  ASSERT_TRUE(stream_->LoadFontMemory(bytes));
  const MidiFontInfo info = stream_->FontInfo();
  EXPECT_GT(info.id, 0);
  EXPECT_GT(info.presets.size(), 128u);

  // A good font is loaded at this point, so the id of 0 below shows that a failed load also drops
  // the font before it.
  const std::vector<std::uint8_t> garbage(4096, 0x5A);
  EXPECT_FALSE(stream_->LoadFontMemory(garbage));
  EXPECT_FALSE(stream_->LoadFontMemory(std::span(bytes).first(bytes.size() / 2)));
  EXPECT_FALSE(stream_->LoadFontFile("/no/such/font.sf2"));
  EXPECT_EQ(stream_->FontInfo().id, 0);  // silent, nothing loaded
}

TEST_F(FluidStreamTest, EventsPlacedWhileStoppedSoundOnTheNextRunsTicks) {
  ASSERT_TRUE(stream_->LoadFontFile(ORV_TEST_SOUND_FONT));
  const MidiStreamEvent events[] = {Note(60, 100, 360), Note(60, 0, 720)};
  stream_->SendEvents(events);  // held: ticks of the run that starts with Play
  ASSERT_TRUE(stream_->Play());
  // The two calls cover 0 to 450 ms and 450 to 850 ms of one run.
  EXPECT_LT(RenderRms(450), 1e-3);  // nothing in the first 360 ticks at 60 bpm...
  EXPECT_GT(RenderRms(400), 1e-3);  // ...then the note
  stream_->Stop();
  EXPECT_FALSE(stream_->IsPlaying());
}

TEST_F(FluidStreamTest, StopDropsPendingEvents) {
  ASSERT_TRUE(stream_->LoadFontFile(ORV_TEST_SOUND_FONT));
  ASSERT_TRUE(stream_->Play());
  const MidiStreamEvent late[] = {Note(64, 100, 300)};
  stream_->SendEvents(late);
  // Moves the run on, but not as far as tick 300, so the note is still pending at Stop.
  RenderRms(100);
  stream_->Stop();
  ASSERT_TRUE(stream_->Play());
  EXPECT_LT(RenderRms(1000), 1e-6);
}

}  // namespace
}  // namespace orv
