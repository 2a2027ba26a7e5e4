// Renders the note samples the program carries: MIDI notes 21 to 108 on the
// General MIDI piano of the sound font, each held 2 s and released for 0.5 s,
// mono at 44100 Hz, written as "<note>.mp3" into the output folder.
//
// Usage: render_note_samples <sound font> <output folder>

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/AudioDecoder.h"
#include "platform/AudioOutput.h"
#include "sound/BassSynth.h"

namespace {

constexpr int kFirstNote = 21;
constexpr int kLastNote = 108;
constexpr int kVelocity = 100;
constexpr int kHeldBeats = 2;  // at the synthesiser's 60 beats per minute: 2 s
constexpr double kTotalSeconds = 2.5;
constexpr double kEndFadeSeconds = 0.05;
constexpr float kPeak = 0.5f;

// The mono mix of the mixer rendered offline for the whole note.
std::vector<float> RenderNote(const std::string& soundFont, int note) {
  orv::TBassSynth2 synth(nullptr, soundFont);
  synth.Play(10000);
  orv::audio::SetChannelGain(synth.StreamHandle(), 1.0f);
  synth.SetOrigin(synth.GetTick(0), 0, 0);
  synth.ProgramAt(0, 0, 0, 0);
  synth.NoteLen(0, note, 0, kHeldBeats, 0, 0, kVelocity);
  synth.SendEvents();
  const int total = static_cast<int>(kTotalSeconds * orv::audio::kSampleRate);
  std::vector<float> mono;
  mono.reserve(static_cast<size_t>(total));
  std::vector<float> block(orv::audio::kBufferFrames * 2);
  for (int done = 0; done < total; done += orv::audio::kBufferFrames) {
    const int frames = std::min(orv::audio::kBufferFrames, total - done);
    orv::audio::RenderOffline(block.data(), frames);
    for (int i = 0; i < frames; ++i) mono.push_back((block[2 * i] + block[2 * i + 1]) / 2);
  }
  return mono;
}

// Scaled to a common peak, faded out at the very end, as 16-bit samples.
std::vector<std::int16_t> ToSamples(const std::vector<float>& mono) {
  float peak = 0;
  for (float value : mono) peak = std::max(peak, std::abs(value));
  const float gain = peak > 0 ? kPeak / peak : 0;
  const size_t fade = static_cast<size_t>(kEndFadeSeconds * orv::audio::kSampleRate);
  std::vector<std::int16_t> samples(mono.size());
  for (size_t i = 0; i < mono.size(); ++i) {
    float value = mono[i] * gain;
    const size_t left = mono.size() - i;
    if (left < fade) value *= static_cast<float>(left) / static_cast<float>(fade);
    samples[i] = static_cast<std::int16_t>(std::lround(std::clamp(value, -1.0f, 1.0f) * 32767));
  }
  return samples;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: render_note_samples <sound font> <output folder>\n");
    return 2;
  }
  QCoreApplication application(argc, argv);
  const std::string soundFont = argv[1];
  const std::filesystem::path folder = argv[2];
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    std::fprintf(stderr, "cannot create %s: %s\n", folder.c_str(), error.message().c_str());
    return 1;
  }
  for (int note = kFirstNote; note <= kLastNote; ++note) {
    const std::vector<float> mono = RenderNote(soundFont, note);
    const std::string path = (folder / (std::to_string(note) + ".mp3")).string();
    if (!orv::audio::WriteAudioFile(path, orv::audio::AudioFileFormat::Mp3, orv::audio::kSampleRate,
                                    1, ToSamples(mono))) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
