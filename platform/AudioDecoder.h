#pragma once

// Whole audio files decoded from their memory image into interleaved signed
// 16-bit samples, at the file's own rate and channel count, and a writer of
// such samples as WAV or MP3 files (build tools and tests).
//
// The decoder is chosen by content: an image that starts with an ID3 tag or an
// MPEG audio frame goes to mpg123, everything else to libsndfile (WAV, FLAC,
// OGG, AIFF and the other formats it reads).

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orv::audio {

struct DecodedAudio {
  int rate = 0;
  int channels = 0;
  std::vector<std::int16_t> samples;  // channels interleaved
};

// True when the image starts like an MP3 file (ID3v2 tag or frame sync).
bool LooksLikeMp3(std::span<const std::uint8_t> image);

// Decodes the whole image; nothing when no decoder reads it or it holds no
// samples.
std::optional<DecodedAudio> DecodeAudio(std::span<const std::uint8_t> image);

// Told now and then which part of the file is decoded (0..1); answering false
// stops the decoding.
using DecodeProgress = std::function<bool(double done)>;

// Decodes the whole file, reading it block by block: the decoded samples are
// the only large allocation, so decoding takes little more memory than it
// keeps. Safe on any thread. Nothing when no decoder reads the file, it holds
// no samples or the progress callback asked to stop.
std::optional<DecodedAudio> DecodeAudioFile(const std::string& path,
                                            const DecodeProgress& progress = {});

enum class AudioFileFormat { Wav, Mp3 };

// Writes the samples as a 16-bit PCM WAV file or an MPEG layer III file
// through a temporary file in the same folder, renamed over `path` when
// complete. False (and no file left behind) on any failure.
bool WriteAudioFile(const std::string& path, AudioFileFormat format, int rate, int channels,
                    std::span<const std::int16_t> samples);

}  // namespace orv::audio
