// Playing a clip at a slower tempo without a change of pitch.
//
// The work: a 60 s stereo 44.1 kHz clip, decoded before timing, played to its
// end at 50 % and at 75 % of its tempo.
//
// BM_Tempo<N>_Ours plays it on the clip's tempo path (TAudioClip::Play with
// the tempo change) through the mixer, rendered offline in 512-frame blocks.
// BM_Tempo<N>_SoundTouch feeds the same 16-bit samples to SoundTouch directly:
// converted to float in blocks as they go in, every output sample taken after
// each block, then the flush. Both report the real-time factor (seconds of
// output per second of work). The ratio ours / SoundTouch printed after the
// run is on CPU time: the work of playing, whatever else the machine does.

#include <benchmark/benchmark.h>
#include <soundtouch/SoundTouch.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "bench/BenchRatios.h"

#include "platform/AudioDecoder.h"
#include "platform/AudioOutput.h"
#include "sound/AudioVolume.h"
#include "sound/clips/AudioClip.h"

namespace {

constexpr int kRate = orv::audio::kSampleRate;
constexpr int kSeconds = 60;
constexpr int kFeedFrames = 4096;

// A chord of three partials with a slow swell, so the stretcher has real
// material to match.
const std::vector<std::int16_t>& Clip() {
  static const std::vector<std::int16_t> samples = [] {
    std::vector<std::int16_t> s(size_t(kRate) * kSeconds * 2);
    for (size_t i = 0; i < s.size() / 2; ++i) {
      const double t = double(i) / kRate;
      const double swell = 0.6 + 0.4 * std::sin(2 * std::numbers::pi * 0.5 * t);
      const double v = swell * (0.3 * std::sin(2 * std::numbers::pi * 220 * t) +
                                0.2 * std::sin(2 * std::numbers::pi * 277.2 * t) +
                                0.1 * std::sin(2 * std::numbers::pi * 329.6 * t));
      s[2 * i] = s[2 * i + 1] = static_cast<std::int16_t>(v * 32767);
    }
    return s;
  }();
  return samples;
}

double OutputSeconds(double tempoChange) {
  return kSeconds / (1 + tempoChange / 100);
}

void BM_Tempo_Ours(benchmark::State& state, double tempoChange) {
  orv::FreeBassOutput();
  orv::TAudioClip clip;
  clip.SetDecodedAudio({kRate, 2, Clip()});
  clip.SetVolume(100);
  std::vector<float> block(orv::audio::kBufferFrames * 2);
  for (auto _ : state) {
    if (!clip.Play(orv::kPlayWhole, true, tempoChange)) {
      state.SkipWithError("the clip did not play");
      break;
    }
    while (clip.GetTempoProgress() < 1.0)
      orv::audio::RenderOffline(block.data(), orv::audio::kBufferFrames);
    benchmark::DoNotOptimize(block.data());
  }
  clip.Stop();
  state.counters["realtime_x"] = benchmark::Counter(
      OutputSeconds(tempoChange) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Tempo_SoundTouch(benchmark::State& state, double tempoChange) {
  const std::vector<std::int16_t>& samples = Clip();
  std::vector<float> feed(kFeedFrames * 2);
  std::vector<float> out(kFeedFrames * 4);
  for (auto _ : state) {
    soundtouch::SoundTouch stretcher;
    stretcher.setSampleRate(kRate);
    stretcher.setChannels(2);
    stretcher.setTempoChange(tempoChange);
    const auto receiveAll = [&] {
      while (stretcher.receiveSamples(out.data(), kFeedFrames * 2) > 0) {
        benchmark::DoNotOptimize(out.data());
      }
    };
    for (size_t at = 0; at < samples.size(); at += kFeedFrames * 2) {
      const size_t n = std::min(samples.size() - at, size_t(kFeedFrames) * 2);
      for (size_t i = 0; i < n; ++i) feed[i] = samples[at + i] * (1.0f / 32768.0f);
      stretcher.putSamples(feed.data(), static_cast<unsigned>(n / 2));
      receiveAll();
    }
    stretcher.flush();
    receiveAll();
  }
  state.counters["realtime_x"] = benchmark::Counter(
      OutputSeconds(tempoChange) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Tempo50_Ours(benchmark::State& state) {
  BM_Tempo_Ours(state, -50);
}
void BM_Tempo50_SoundTouch(benchmark::State& state) {
  BM_Tempo_SoundTouch(state, -50);
}
void BM_Tempo75_Ours(benchmark::State& state) {
  BM_Tempo_Ours(state, -25);
}
void BM_Tempo75_SoundTouch(benchmark::State& state) {
  BM_Tempo_SoundTouch(state, -25);
}

BENCHMARK(BM_Tempo50_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tempo50_SoundTouch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tempo75_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tempo75_SoundTouch)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char* argv[]) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  orv::bench::RatioReporter reporter(orv::bench::RatioTime::Cpu);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios({"Tempo50", "Tempo75"}, "SoundTouch");
  benchmark::Shutdown();
  return 0;
}
