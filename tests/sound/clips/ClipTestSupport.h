#pragma once

// Fixtures of the clip tests: audio files written at test time through the
// platform's writer, in temporary folders.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/AudioDecoder.h"

namespace orv::test {

// A fresh folder under the test home, named after the running test.
std::filesystem::path FreshFolder(const std::string& name = {});

// Interleaved samples of a sine on every channel.
std::vector<std::int16_t> Sine(int rate, int channels, double seconds, double hz,
                               double amplitude = 0.5);

// Writes a sine file and answers its path.
std::string WriteTone(const std::filesystem::path& path, int rate, int channels, double seconds,
                      double hz = 440, audio::AudioFileFormat format = audio::AudioFileFormat::Wav);

// The file's bytes with a "SYNC" chunk of the given payload appended.
std::vector<std::uint8_t> WavWithSyncChunk(const std::string& wavFile, const std::string& payload);

}  // namespace orv::test
