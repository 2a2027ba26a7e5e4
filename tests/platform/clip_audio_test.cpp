// Decoding whole files from memory, the writer behind the test fixtures, and
// the render source that plays one segment on a mixer channel.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "platform/AudioDecoder.h"
#include "platform/ClipSource.h"
#include "tests/support/TestEnvironment.h"

namespace orv::audio {
namespace {

namespace fs = std::filesystem;

// A 440 Hz sine with interleaved channels. The integer division i / channels gives the frame, so
// all samples of a frame are equal: in stereo, samples 6 and 7 both belong to frame 3. The peak of
// 10000 stays well below the 16-bit limit of 32767.
std::vector<std::int16_t> Tone(int rate, int channels, double seconds) {
  std::vector<std::int16_t> samples(static_cast<size_t>(seconds * rate) * size_t(channels));
  for (size_t i = 0; i < samples.size(); ++i) {
    const double t = double(i / size_t(channels)) / rate;
    samples[i] = static_cast<std::int16_t>(10000 * std::sin(2 * std::numbers::pi * 440 * t));
  }
  return samples;
}

std::vector<std::uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // The stream buffer iterators pass on every byte, whitespace included; a file that cannot be
  // opened gives an empty vector.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(AudioDecoder, WrittenFilesDecodeAtTheirOwnRateAndChannels) {
  const fs::path folder = test::TestHome() / "decoder";
  fs::create_directories(folder);
  struct Case {
    AudioFileFormat format;
    int rate, channels;
    const char* name;
  };
  for (const Case c : {Case{AudioFileFormat::Wav, 44100, 2, "a.wav"},
                       Case{AudioFileFormat::Wav, 22050, 1, "b.wav"},
                       Case{AudioFileFormat::Mp3, 44100, 2, "c.mp3"},
                       Case{AudioFileFormat::Mp3, 22050, 1, "d.mp3"}}) {
    const auto samples = Tone(c.rate, c.channels, 0.5);
    const fs::path path = folder / c.name;
    ASSERT_TRUE(WriteAudioFile(path.string(), c.format, c.rate, c.channels, samples)) << c.name;
    const auto image = ReadAll(path);
    EXPECT_EQ(LooksLikeMp3(image), c.format == AudioFileFormat::Mp3) << c.name;
    const auto decoded = DecodeAudio(image);
    ASSERT_TRUE(decoded.has_value()) << c.name;
    EXPECT_EQ(decoded->rate, c.rate) << c.name;
    EXPECT_EQ(decoded->channels, c.channels) << c.name;
    if (c.format == AudioFileFormat::Wav) {
      // WAV must return the very samples written; MP3 is lossy, so only its length is compared.
      EXPECT_EQ(decoded->samples, samples) << c.name;
    } else {
      // The encoder's delay and padding add less than 0.1 s.
      EXPECT_NEAR(double(decoded->samples.size()) / samples.size(), 1.0, 0.2) << c.name;
    }
  }
  // No file with a name starting with a dot may remain once the writer is done.
  for (const auto& entry : fs::directory_iterator(folder))
    EXPECT_NE(entry.path().filename().string()[0], '.') << "a temporary file was left";
}

TEST(AudioDecoder, ImagesNoDecoderReadsGiveNothing) {
  const std::string text = "plain text, no sound in here at all";
  const std::vector<std::uint8_t> junk(text.begin(), text.end());
  EXPECT_FALSE(DecodeAudio(junk).has_value());
  EXPECT_FALSE(DecodeAudio({}).has_value());
  std::vector<std::uint8_t> fakeMp3 = {0xFF, 0xFB, 0x90, 0x00};
  // The four lead bytes are followed by 3996 bytes of one filler value, so this image cannot be
  // refused merely for being short.
  fakeMp3.resize(4000, 0x55);
  EXPECT_FALSE(DecodeAudio(fakeMp3).has_value());
  EXPECT_FALSE(WriteAudioFile((test::TestHome() / "none" / "x.wav").string(), AudioFileFormat::Wav,
                              44100, 2, std::vector<std::int16_t>(10)))
      << "a missing folder";
  // Eleven samples on two channels would be five and a half frames.
  EXPECT_FALSE(WriteAudioFile((test::TestHome() / "x.wav").string(), AudioFileFormat::Wav, 44100, 2,
                              std::vector<std::int16_t>(11)))
      << "not whole frames";
}

// Asks for at most kBufferFrames at a time, with a shorter last block if needed. Frames are
// doubled into sample offsets because the output is stereo.
std::vector<float> RenderSource(ClipSource& source, int frames) {
  std::vector<float> out(size_t(frames) * 2);
  for (int done = 0; done < frames; done += kBufferFrames)
    source.Render(out.data() + size_t(done) * 2, std::min(kBufferFrames, frames - done));
  return out;
}

TEST(ClipSource, PlaysTheSegmentOnceAndThenSilence) {
  int syncs = 0;
  ClipSource::Settings settings;
  settings.onSync = [&] { ++syncs; };
  // 2000 samples are 1000 stereo frames, and 16384 / 32768 gives the level 0.5. Length and
  // Position count samples, not frames.
  auto source = ClipSource::Create(std::vector<std::int16_t>(2000, 16384), settings);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->Length(), 2000);
  // 24 frames more than the segment has, so the output from sample 2000 on must be silent.
  const auto out = RenderSource(*source, 1024);
  EXPECT_FLOAT_EQ(out[0], 0.5f);
  EXPECT_FLOAT_EQ(out[1999], 0.5f);
  EXPECT_FLOAT_EQ(out[2000], 0.0f);
  EXPECT_TRUE(source->Ended());
  EXPECT_EQ(source->Position(), 2000);
  EXPECT_EQ(syncs, 1);
}

TEST(ClipSource, ALoopWrapsItsPositionAndSyncsOncePerPass) {
  int syncs = 0;
  ClipSource::Settings settings;
  settings.loop = true;
  settings.onSync = [&] { ++syncs; };
  auto source = ClipSource::Create(std::vector<std::int16_t>(3000, 1000), settings);
  ASSERT_NE(source, nullptr);
  // 3000 samples make a pass of 1500 frames. Five passes and 100 frames more end at sample 200 of
  // the sixth pass, after five syncs.
  RenderSource(*source, 5 * 1500 + 100);
  EXPECT_FALSE(source->Ended());
  EXPECT_EQ(source->Position(), 200);
  EXPECT_EQ(syncs, 5);
}

TEST(ClipSource, OtherFormatsAreConvertedToTheOutputRate) {
  ClipSource::Settings settings;
  settings.rate = 22050;
  settings.channels = 1;
  auto source = ClipSource::Create(Tone(22050, 1, 1.0), settings);
  ASSERT_NE(source, nullptr);
  // One second at 22050 Hz becomes 44100 output frames; the 4096 extra frames leave room to see
  // the silence after them.
  const auto out = RenderSource(*source, 44100 + 4096);
  // One second of output, the same on both sides; then silence.
  size_t last = 0;
  for (size_t i = 0; i < out.size(); i += 2) {
    EXPECT_FLOAT_EQ(out[i], out[i + 1]);
    if (std::abs(out[i]) > 0.01f) last = i / 2;
  }
  // The last frame above the threshold may lie 200 frames off, about 4.5 ms, since a sine also
  // passes through near-silence.
  EXPECT_NEAR(double(last), 44100, 200);
  EXPECT_TRUE(source->Ended());

  // 90 samples would be ten whole frames of nine channels, so it is the channel count that is
  // refused.
  settings.channels = 9;
  EXPECT_EQ(ClipSource::Create(std::vector<std::int16_t>(90), settings), nullptr);
  // Back to a valid count, so that the next refusals come from the empty segment and from the
  // tempo.
  settings.channels = 2;
  EXPECT_EQ(ClipSource::Create({}, settings), nullptr);
  settings.tempo = true;
  // The change is in percent: 100 doubles the speed, so -100 would bring it to zero and the
  // segment would never end.
  settings.tempoChange = -100;
  EXPECT_EQ(ClipSource::Create(std::vector<std::int16_t>(90), settings), nullptr);
}

TEST(ClipSource, TheTempoPathStretchesWithoutLosingTheEnd) {
  ClipSource::Settings settings;
  settings.tempo = true;
  settings.tempoChange = 100;  // twice as fast
  auto source = ClipSource::Create(Tone(44100, 2, 1.0), settings);
  ASSERT_NE(source, nullptr);
  // Twice the frames that the halved second needs, so a late tail would still show up in the
  // output.
  const auto out = RenderSource(*source, 44100);
  size_t last = 0;
  for (size_t i = 0; i < out.size(); i += 2)
    if (std::abs(out[i]) > 0.01f) last = i / 2;
  // 44100 frames at double speed give about 22050; the margin of 1500 frames is about 34 ms.
  EXPECT_NEAR(double(last), 22050, 1500);
  EXPECT_TRUE(source->Ended());
  // The audible end is only approximate, but the position must arrive exactly at the length.
  EXPECT_EQ(source->Position(), source->Length());
}

}  // namespace
}  // namespace orv::audio
