/*
 * Makes the sound files that the clip tests load, so that none has to be stored with the sources.
 * Sine computes the samples, WriteTone hands them to the platform's writer, and WavWithSyncChunk
 * extends the bytes of a finished file in memory. FreshFolder gives each test an empty place to
 * write to.
 */
#include "tests/sound/clips/ClipTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "foundation/Files.h"
#include "tests/support/TestEnvironment.h"

namespace orv::test {

// Whatever an earlier run left is deleted first. Calling it twice with the same name in one test
// therefore wipes the files of the first call.
std::filesystem::path FreshFolder(const std::string& name) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const auto folder = TestHome() / "clips" / info->test_suite_name() /
                      (name.empty() ? std::string(info->name()) : name);
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

std::vector<std::int16_t> Sine(int rate, int channels, double seconds, double hz,
                               double amplitude) {
  // A fraction of a frame is cut off; 0.5 s at 44100 Hz gives 22050 frames.
  const auto frames = static_cast<size_t>(seconds * rate);
  std::vector<std::int16_t> samples(frames * static_cast<size_t>(channels));
  for (size_t i = 0; i < frames; ++i) {
    // An amplitude up to 1 keeps the rounded value within 16 bits: 0.5 peaks at 16384.
    const double value = amplitude * std::sin(2 * std::numbers::pi * hz * double(i) / rate);
    for (int c = 0; c < channels; ++c)
      samples[i * size_t(channels) + size_t(c)] =
          static_cast<std::int16_t>(std::lround(value * 32767));
  }
  return samples;
}

std::string WriteTone(const std::filesystem::path& path, int rate, int channels, double seconds,
                      double hz, audio::AudioFileFormat format) {
  const auto samples = Sine(rate, channels, seconds, hz);
  // A failed write is reported but does not stop the test, and the path is returned all the same.
  EXPECT_TRUE(audio::WriteAudioFile(path.string(), format, rate, channels, samples)) << path;
  return path.string();
}

std::vector<std::uint8_t> WavWithSyncChunk(const std::string& wavFile, const std::string& payload) {
  const std::string text = LoadFileText(wavFile);
  std::vector<std::uint8_t> image(text.begin(), text.end());
  const auto size = static_cast<std::uint32_t>(payload.size());
  // Four letters, then the payload size with its lowest byte first: 300 is written as 44, 1, 0, 0.
  const std::uint8_t header[8] = {'S',
                                  'Y',
                                  'N',
                                  'C',
                                  std::uint8_t(size),
                                  std::uint8_t(size >> 8),
                                  std::uint8_t(size >> 16),
                                  std::uint8_t(size >> 24)};
  image.insert(image.end(), header, header + 8);
  image.insert(image.end(), payload.begin(), payload.end());
  // The RIFF size at bytes 4 to 7 leaves out the first 8 bytes of the file. It is rewritten
  // because the new chunk would otherwise lie beyond the stated end.
  const auto riff = static_cast<std::uint32_t>(image.size() - 8);
  for (int i = 0; i < 4; ++i) image[4 + size_t(i)] = std::uint8_t(riff >> (8 * i));
  return image;
}

}  // namespace orv::test
