// Renders the media trainer's demo recording: a 16 s guitar riff on the
// General MIDI overdriven guitar of the sound font, 44100 Hz stereo, written
// as an MPEG layer III file. The riff repeats a two-bar figure of eighth
// notes at 0.66 s a beat (about 91 beats a minute), so that 6.62 s .. 11.90 s
// holds exactly two bars and loops cleanly.
//
// Usage: render_demo_clip <sound font> <output file>

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/AudioDecoder.h"
#include "platform/AudioOutput.h"
#include "sound/BassSynth.h"
#include "sound/CourseSynth.h"

namespace {

constexpr int kProgramme = 29;  // overdriven guitar
constexpr double kFirstNoteSeconds = 0.02;
constexpr double kEighthSeconds = 0.33;
constexpr int kEighths = 48;  // six bars
constexpr double kNoteSeconds = 0.30;
constexpr double kTotalSeconds = 16.0;
constexpr int kVelocity = 100;
constexpr float kPeak = 0.7f;
// Two bars of eighth notes, E minor pentatonic.
constexpr std::array<int, 16> kFigure = {40, 40, 52, 40, 50, 40, 47, 45,
                                         40, 40, 52, 40, 55, 54, 52, 47};

// At the synthesiser's 60 beats a minute a beat lasts one second.
void SplitSeconds(double seconds, int& beat, int& click) {
  const long clicks = std::lround(seconds * orv::kClicksPerBeat);
  beat = static_cast<int>(clicks / orv::kClicksPerBeat);
  click = static_cast<int>(clicks % orv::kClicksPerBeat);
}

std::vector<float> RenderRiff(const std::string& soundFont) {
  orv::TBassSynth2 synth(nullptr, soundFont);
  synth.Play(10000);
  orv::audio::SetChannelGain(synth.StreamHandle(), 1.0f);
  synth.SetOrigin(synth.GetTick(0), 0, 0);
  synth.ProgramAt(0, kProgramme, 0, 0);
  const int length = static_cast<int>(std::lround(kNoteSeconds * orv::kClicksPerBeat));
  for (int i = 0; i < kEighths; ++i) {
    int beat = 0;
    int click = 0;
    SplitSeconds(kFirstNoteSeconds + i * kEighthSeconds, beat, click);
    const int accent = i % 4 == 0 ? 15 : 0;
    synth.NoteLen(0, kFigure[size_t(i) % kFigure.size()], length, 0, click, beat,
                  kVelocity - 15 + accent);
  }
  synth.SendEvents();
  const int total = static_cast<int>(kTotalSeconds * orv::audio::kSampleRate);
  std::vector<float> stereo;
  stereo.reserve(size_t(total) * 2);
  std::vector<float> block(orv::audio::kBufferFrames * 2);
  for (int done = 0; done < total; done += orv::audio::kBufferFrames) {
    const int frames = std::min(orv::audio::kBufferFrames, total - done);
    orv::audio::RenderOffline(block.data(), frames);
    stereo.insert(stereo.end(), block.begin(), block.begin() + frames * 2);
  }
  return stereo;
}

std::vector<std::int16_t> ToSamples(const std::vector<float>& stereo) {
  float peak = 0;
  for (float value : stereo) peak = std::max(peak, std::abs(value));
  const float gain = peak > 0 ? kPeak / peak : 0;
  std::vector<std::int16_t> samples(stereo.size());
  for (size_t i = 0; i < stereo.size(); ++i)
    samples[i] =
        static_cast<std::int16_t>(std::lround(std::clamp(stereo[i] * gain, -1.0f, 1.0f) * 32767));
  return samples;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: render_demo_clip <sound font> <output file>\n");
    return 2;
  }
  QCoreApplication application(argc, argv);
  const std::filesystem::path file = argv[2];
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  if (error) {
    std::fprintf(stderr, "cannot create %s: %s\n", file.parent_path().c_str(),
                 error.message().c_str());
    return 1;
  }
  const std::vector<std::int16_t> samples = ToSamples(RenderRiff(argv[1]));
  if (!orv::audio::WriteAudioFile(file.string(), orv::audio::AudioFileFormat::Mp3,
                                  orv::audio::kSampleRate, 2, samples)) {
    std::fprintf(stderr, "cannot write %s\n", file.c_str());
    return 1;
  }
  return 0;
}
