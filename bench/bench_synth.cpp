// The synthesiser's speed and timing.
//
// BM_RenderDrill_Ours renders a drill of 1024 events (512 sixteenth notes at
// 120 beats a minute) through the synthesiser, its sequencer and the mixer on
// one core; BM_RenderDrill_FluidSynth renders the same notes with a bare
// FluidSynth synth that gets each event sent directly at its sample. Both
// report the real-time factor (seconds of sound per second of work).
//
// BM_MarkerJitter_Ours plays markers every 100 ms on the device clock (SDL's
// dummy driver unless SDL_AUDIODRIVER says otherwise). Each delivery is
// measured against its scheduled time on the device clock's steady line (the
// least-squares line through the deliveries, whose slope is the device clock's
// rate against the steady clock); it reports the median and largest distance,
// that rate and the device buffer obtained (the output latency).
//
// BM_FirstNote_Ours times a note played on the device after the output has
// fallen asleep for want of sound: Play, a note at the stream's position, and
// the wait until the position heard passes the note's start (the rendered
// position less the device buffer). BM_FirstNote_AwakeDevice does the same on
// an output that a silent channel with work keeps running, as every output ran
// before it could sleep. The difference is what sleeping costs the first note:
// the same program with and without sleeping, printed as a difference in
// milliseconds, not as a ratio against a peer.
//
// The ratio ours / FluidSynth is printed after the run, on real time.

#include <benchmark/benchmark.h>
#include <fluidsynth.h>

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchRatios.h"
#include "platform/AudioOutput.h"
#include "sound/AudioVolume.h"
#include "sound/BassSynth.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDrillNotes = 512;  // a press and a release each
constexpr int kClicksPerNote = 180;
constexpr int kBpm = 120;
constexpr double kDrillSeconds = double(kDrillNotes) * kClicksPerNote / 720 * 60 / kBpm + 1.0;

std::string FontPath() {
  const char* font = std::getenv("ORV_SOUND_FONT");
  return font ? font : ORV_BENCH_SOUND_FONT;
}

int DrillKey(int i) {
  return 48 + (i * 7) % 36;
}

void BM_RenderDrill_Ours(benchmark::State& state) {
  orv::FreeBassOutput();
  const int frames = int(kDrillSeconds * orv::audio::kSampleRate);
  std::vector<float> block(orv::audio::kBufferFrames * 2);
  for (auto _ : state) {
    state.PauseTiming();
    auto synth = std::make_unique<orv::TBassSynth2>(nullptr, FontPath());
    synth->Play(10000);
    state.ResumeTiming();
    synth->SetOrigin(synth->GetTick(0), 0, 0);
    synth->TempoAt(kBpm, 0, 0);
    for (int i = 0; i < kDrillNotes; ++i) {
      synth->NoteLen(0, DrillKey(i), kClicksPerNote, 0, i * kClicksPerNote, 0, 90);
    }
    synth->SendEvents();
    for (int done = 0; done < frames; done += orv::audio::kBufferFrames) {
      orv::audio::RenderOffline(block.data(), orv::audio::kBufferFrames);
    }
    benchmark::DoNotOptimize(block.data());
    state.PauseTiming();
    synth.reset();
    state.ResumeTiming();
  }
  state.counters["realtime_factor"] =
      benchmark::Counter(kDrillSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderDrill_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderDrill_FluidSynth(benchmark::State& state) {
  const int rate = orv::audio::kSampleRate;
  const int frames = int(kDrillSeconds * rate);
  const double framesPerNote = double(kClicksPerNote) / 720 * 60 / kBpm * rate;
  std::vector<float> block(orv::audio::kBufferFrames * 2);
  for (auto _ : state) {
    state.PauseTiming();
    fluid_settings_t* settings = new_fluid_settings();
    fluid_settings_setint(settings, "synth.midi-channels", 48);
    fluid_settings_setnum(settings, "synth.sample-rate", rate);
    fluid_settings_setint(settings, "synth.cpu-cores", 1);
    fluid_synth_t* synth = new_fluid_synth(settings);
    fluid_synth_sfload(synth, FontPath().c_str(), 1);
    state.ResumeTiming();
    int next = 0;  // the next event: press of note next / 2, or its release
    for (int done = 0; done < frames; done += orv::audio::kBufferFrames) {
      while (next < 2 * kDrillNotes) {
        const int note = next / 2;
        const bool press = next % 2 == 0;
        const double at =
            (note + (press ? 0.0 : 1.0)) * framesPerNote - (press ? 0 : 3.0 / 720 * rate / 2);
        if (at >= done + orv::audio::kBufferFrames) break;
        if (press)
          fluid_synth_noteon(synth, 0, DrillKey(note), 90);
        else
          fluid_synth_noteoff(synth, 0, DrillKey(note));
        ++next;
      }
      fluid_synth_write_float(synth, orv::audio::kBufferFrames, block.data(), 0, 2, block.data(), 1,
                              2);
    }
    benchmark::DoNotOptimize(block.data());
    state.PauseTiming();
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    state.ResumeTiming();
  }
  state.counters["realtime_factor"] =
      benchmark::Counter(kDrillSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderDrill_FluidSynth)->Unit(benchmark::kMillisecond)->UseRealTime();

// Distances of the points from their least-squares line, and its slope.
std::vector<double> Residuals(const std::vector<std::pair<double, double>>& points, double& slope) {
  const double n = double(points.size());
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (const auto& [x, y] : points) {
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
  }
  slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
  const double intercept = (sy - slope * sx) / n;
  std::vector<double> residuals;
  for (const auto& [x, y] : points) residuals.push_back(std::abs(y - (intercept + slope * x)));
  return residuals;
}

void BM_MarkerJitter_Ours(benchmark::State& state) {
  constexpr int kMarkers = 30;
  constexpr int kSpacingMs = 100;
  std::vector<double> jitter, lateness;
  double slope = 1;
  int bufferFrames = 0;
  for (auto _ : state) {
    orv::FreeBassOutput();
    orv::InitBassOutput(-1);
    bufferFrames = orv::audio::GetOutputInfo().bufferFrames;
    orv::TBassSynth2 synth(nullptr, "");
    synth.Play(10000);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let the device settle
    const Clock::time_point origin = Clock::now();
    synth.SetOrigin(synth.GetTick(0), 0, 0);
    std::vector<std::pair<double, double>> arrivals;  // (scheduled, delivered) in ms
    synth.SetMarkerHandler([&](const std::string& text, std::int64_t late) {
      // Markers are due 5 ms ahead of their tick.
      const double scheduled = std::stoi(text) * kSpacingMs - 5.0;
      arrivals.emplace_back(
          scheduled, std::chrono::duration<double, std::milli>(Clock::now() - origin).count());
      lateness.push_back(double(late));
    });
    for (int i = 1; i <= kMarkers; ++i) synth.MarkerAt(std::to_string(i), 0, i * 72);
    const Clock::time_point end = origin + std::chrono::milliseconds(kMarkers * kSpacingMs + 1000);
    // A time limit would make processEvents poll; the deadline's timer wakes
    // the wait instead.
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(kMarkers * kSpacingMs + 1000);
    while (int(arrivals.size()) < kMarkers && Clock::now() < end)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    synth.Stop();
    orv::FreeBassOutput();
    if (arrivals.size() > 2) {
      const auto residuals = Residuals(arrivals, slope);
      jitter.insert(jitter.end(), residuals.begin(), residuals.end());
    }
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  if (!jitter.empty()) {
    // Jitter: distance of each delivery from the device clock's steady line.
    state.counters["jitter_median_ms"] = median(jitter);
    state.counters["jitter_max_ms"] = *std::max_element(jitter.begin(), jitter.end());
    // How fast the device clock ran against the steady clock (1 = exactly).
    state.counters["device_clock_rate"] = 1.0 / slope;
    state.counters["lateness_median_ms"] = median(lateness);
  }
  state.counters["latency_frames"] = bufferFrames;
}
BENCHMARK(BM_MarkerJitter_Ours)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// Renders silence and always has work: keeps the output from sleeping.
class KeepAwake : public orv::audio::RenderSource {
 public:
  void Render(float* stereo, int frames) override { std::fill(stereo, stereo + 2 * frames, 0.0f); }
  bool HasWork() const override { return true; }
};

// Seconds from Play until the start of a note placed at once is heard.
double FirstNoteSeconds(orv::TBassSynth2& synth) {
  const Clock::time_point start = Clock::now();
  synth.Play(10000);
  synth.SetOrigin(synth.GetTick(0), 0, 0);
  synth.NoteLen(0, 60, 0, 1, 0, 0, 100);
  synth.SendEvents();
  while (synth.GetTick(0) == 0 && Clock::now() - start < std::chrono::seconds(2))
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void FirstNote(benchmark::State& state, bool keepAwake) {
  orv::FreeBassOutput();
  orv::InitBassOutput(-1);
  orv::audio::ChannelHandle awake = 0;
  if (keepAwake) {
    awake = orv::audio::CreateChannel(std::make_shared<KeepAwake>());
    orv::audio::PlayChannel(awake);
  }
  orv::TBassSynth2 synth(nullptr, FontPath());
  for (auto _ : state) {
    synth.Stop();
    const Clock::time_point end = Clock::now() + std::chrono::seconds(3);
    if (keepAwake) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } else {
      while (!orv::audio::IsOutputAsleep() && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (!orv::audio::IsOutputAsleep()) {
        state.SkipWithError("the output did not fall asleep");
        break;
      }
    }
    state.SetIterationTime(FirstNoteSeconds(synth));
  }
  synth.Stop();
  orv::audio::FreeChannel(awake);
  state.counters["buffer_frames"] = orv::audio::GetOutputInfo().bufferFrames;
  orv::FreeBassOutput();
}

void BM_FirstNote_Ours(benchmark::State& state) {
  FirstNote(state, false);
}
void BM_FirstNote_AwakeDevice(benchmark::State& state) {
  FirstNote(state, true);
}
BENCHMARK(BM_FirstNote_Ours)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();
BENCHMARK(BM_FirstNote_AwakeDevice)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();

}  // namespace

int main(int argc, char* argv[]) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 0);
  QCoreApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  orv::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios({"RenderDrill"}, "FluidSynth");
  const auto asleep = reporter.Seconds("BM_FirstNote_Ours");
  const auto awake = reporter.Seconds("BM_FirstNote_AwakeDevice");
  if (asleep && awake) {
    std::printf(
        "first note after the output slept %.1f ms, on an awake output %.1f ms: "
        "%+.1f ms (one buffer is %.1f ms)\n",
        *asleep * 1000, *awake * 1000, (*asleep - *awake) * 1000,
        1000.0 * orv::audio::kBufferFrames / orv::audio::kSampleRate);
  }
  benchmark::Shutdown();
  return 0;
}
