// Pitch recognition against aubio on the same signals.
//
// Material, made before any timing: the notes E2..E6 (MIDI 40..88), each 1.5 s
// after 0.5 s of silence, rendered offline through the synthesiser with the
// General MIDI font (piano, programme 0; steel guitar, programme 25), mixed to
// mono and normalised to a peak of 0.5; and sine tones at the same notes.
//
// BM_Recognise<Material>_Ours drives the input engine's analysis on stream
// time in 80 ms steps with its standard settings (A4 440 Hz, threshold 0.3,
// 5 confirmations, history 5). BM_Recognise<Material>_Aubio runs aubio's YIN
// (window 2048, hop 512) in MIDI units; its report is the note of the first
// hop whose rounded value holds for 3 hops with a confidence of at least 0.8,
// known at the end of the third hop. BM_Recognise<Material>_AubioEqualLatency
// is the same with the value held for 35 hops (about 406 ms), the time our
// analysis takes to decide, so that both decide at the same latency.
//
// Counters: accuracy (share of notes whose first report is the rendered
// note) and median_latency_ms (from the note's onset to that report, over
// the notes reported right). The time is the work for all 49 notes. The
// accuracy goal is stated against aubio at equal latency; the quick aubio row
// is printed beside it.

#include <aubio/aubio.h>
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "platform/AudioOutput.h"
#include "sound/AudioVolume.h"
#include "sound/BassSynth.h"
#include "sound/PitchInput.h"
#include "sound/PitchRecThread.h"

namespace {

constexpr int kLowNote = 40;
constexpr int kHighNote = 88;
constexpr int kRate = orv::kInputSampleRate;
constexpr int kSilence = kRate / 2;
constexpr int kLength = kRate * 2;  // silence and 1.5 s of the note
constexpr int kStepSamples = kRate * orv::kPitchStepMs / 1000;

struct Take {
  int note = 0;
  int onset = 0;  // first sample of the note
  std::vector<float> samples;
};

std::string FontPath() {
  const char* font = std::getenv("ORV_SOUND_FONT");
  return font ? font : ORV_BENCH_SOUND_FONT;
}

void Normalise(std::vector<float>& samples) {
  float peak = 0;
  for (float s : samples) peak = std::max(peak, std::abs(s));
  if (peak > 0)
    for (float& s : samples) s *= 0.5f / peak;
}

// The first sample above 1 % of the peak: where the sound really begins.
int FindOnset(const std::vector<float>& samples) {
  for (int i = 0; i < static_cast<int>(samples.size()); ++i)
    if (std::abs(samples[i]) > 0.005f) return i;
  return kSilence;
}

std::vector<Take> RenderInstrument(int programme) {
  orv::FreeBassOutput();
  std::vector<Take> takes;
  std::vector<float> block(orv::audio::kBufferFrames * 2);
  for (int note = kLowNote; note <= kHighNote; ++note) {
    auto synth = std::make_unique<orv::TBassSynth2>(nullptr, FontPath());
    synth->Play(10000);
    synth->SetOrigin(synth->GetTick(0), 0, 0);
    synth->TempoAt(120, 0, 0);  // 720 clicks a beat: 1440 a second
    synth->ProgramAt(0, programme, 0, 0);
    synth->NoteLen(0, note, 2160, 0, 720, 0, 100);
    synth->SendEvents();
    Take take{note, 0, {}};
    for (int done = 0; done < kLength; done += orv::audio::kBufferFrames) {
      orv::audio::RenderOffline(block.data(), orv::audio::kBufferFrames);
      for (int i = 0; i < orv::audio::kBufferFrames; ++i)
        take.samples.push_back(0.5f * (block[2 * i] + block[2 * i + 1]));
    }
    take.samples.resize(kLength);
    Normalise(take.samples);
    take.onset = FindOnset(take.samples);
    takes.push_back(std::move(take));
    synth.reset();
  }
  return takes;
}

std::vector<Take> RenderSines() {
  std::vector<Take> takes;
  for (int note = kLowNote; note <= kHighNote; ++note) {
    Take take{note, kSilence, std::vector<float>(kLength, 0.0f)};
    const double hz = orv::TPitchRecThread::NoteFrequency(note, 440.0);
    for (int n = kSilence; n < kLength; ++n)
      take.samples[n] =
          static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * hz * (n - kSilence) / kRate));
    takes.push_back(std::move(take));
  }
  return takes;
}

const std::vector<Take>& Material(const std::string& name) {
  static std::map<std::string, std::vector<Take>> made;
  auto found = made.find(name);
  if (found == made.end()) {
    std::vector<Take> takes = name == "piano"    ? RenderInstrument(0)
                              : name == "guitar" ? RenderInstrument(25)
                                                 : RenderSines();
    found = made.emplace(name, std::move(takes)).first;
  }
  return found->second;
}

// The first report on a take: its note and the sample at which it was known.
struct Report {
  int note = 0;
  int at = 0;
};

Report RecogniseOurs(const Take& take) {
  orv::TPitchRecThread analysis;
  analysis.Configure(440.0f, 0.3f, 5, 5);
  std::vector<float> ring(orv::kInputRingSize, 0.0f);
  int write = 0;
  std::uint64_t counter = 0;
  for (int done = 0; done + kStepSamples <= kLength;) {
    for (int i = 0; i < kStepSamples; ++i, ++done) {
      ring[write] = take.samples[done];
      write = (write + 1) % orv::kInputRingSize;
    }
    analysis.CopySamples(ring.data(), write, ++counter);
    for (const orv::TPitchReport& report : analysis.Decide(analysis.Analyse()))
      if (report.kind == orv::PR_EVENT_NOTE_ON) return {report.note, done};
  }
  return {};
}

// Hops a value must hold: aubio's quick decision, and one as late as ours.
constexpr int kQuickHoldHops = 3;
constexpr int kEqualLatencyHoldHops = 35;

template <int HoldHops>
Report RecogniseAubio(const Take& take) {
  constexpr int kWindow = 2048, kHop = 512;
  aubio_pitch_t* pitch = new_aubio_pitch("yin", kWindow, kHop, kRate);
  aubio_pitch_set_unit(pitch, "midi");
  fvec_t* in = new_fvec(kHop);
  fvec_t* out = new_fvec(1);
  Report result;
  int held = 0, heldNote = 0;
  for (int done = 0; done + kHop <= kLength; done += kHop) {
    for (int i = 0; i < kHop; ++i) fvec_set_sample(in, take.samples[done + i], i);
    aubio_pitch_do(pitch, in, out);
    const int note = static_cast<int>(std::lround(fvec_get_sample(out, 0)));
    if (note > 0 && aubio_pitch_get_confidence(pitch) >= 0.8f) {
      held = note == heldNote ? held + 1 : 1;
      heldNote = note;
    } else {
      held = 0;
      heldNote = 0;
    }
    if (held == HoldHops) {
      result = {heldNote, done + kHop};
      break;
    }
  }
  del_fvec(out);
  del_fvec(in);
  del_aubio_pitch(pitch);
  return result;
}

struct Outcome {
  double accuracy = 0;
  double medianLatencyMs = 0;
};

std::map<std::string, Outcome>& Outcomes() {
  static std::map<std::string, Outcome> outcomes;
  return outcomes;
}

template <Report (*Recognise)(const Take&)>
void RunRecognition(benchmark::State& state, const char* material, const std::string& name) {
  const std::vector<Take>& takes = Material(material);
  std::vector<Report> reports(takes.size());
  for (auto _ : state) {
    for (std::size_t i = 0; i < takes.size(); ++i) reports[i] = Recognise(takes[i]);
    benchmark::DoNotOptimize(reports.data());
  }
  int right = 0;
  std::vector<double> latencies;
  for (std::size_t i = 0; i < takes.size(); ++i) {
    if (reports[i].note != takes[i].note) continue;
    ++right;
    latencies.push_back(1000.0 * (reports[i].at - takes[i].onset) / kRate);
  }
  std::sort(latencies.begin(), latencies.end());
  const double accuracy = double(right) / double(takes.size());
  const double latency = latencies.empty() ? 0.0 : latencies[latencies.size() / 2];
  Outcomes()[name] = {accuracy, latency};
  state.counters["accuracy"] = accuracy;
  state.counters["median_latency_ms"] = latency;
}

#define ORV_RECOGNISE(Material, material)                                                  \
  void BM_Recognise##Material##_Ours(benchmark::State& state) {                            \
    RunRecognition<RecogniseOurs>(state, material, #Material "_Ours");                     \
  }                                                                                        \
  BENCHMARK(BM_Recognise##Material##_Ours)->Unit(benchmark::kMillisecond);                 \
  void BM_Recognise##Material##_Aubio(benchmark::State& state) {                           \
    RunRecognition<RecogniseAubio<kQuickHoldHops>>(state, material, #Material "_Aubio");   \
  }                                                                                        \
  BENCHMARK(BM_Recognise##Material##_Aubio)->Unit(benchmark::kMillisecond);                \
  void BM_Recognise##Material##_AubioEqualLatency(benchmark::State& state) {               \
    RunRecognition<RecogniseAubio<kEqualLatencyHoldHops>>(state, material,                 \
                                                          #Material "_AubioEqualLatency"); \
  }                                                                                        \
  BENCHMARK(BM_Recognise##Material##_AubioEqualLatency)->Unit(benchmark::kMillisecond);

ORV_RECOGNISE(Piano, "piano")
ORV_RECOGNISE(Guitar, "guitar")
ORV_RECOGNISE(Sine, "sine")

}  // namespace

int main(int argc, char* argv[]) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 0);
  QCoreApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  for (const char* material : {"Piano", "Guitar", "Sine"}) {
    const auto ours = Outcomes().find(std::string(material) + "_Ours");
    if (ours == Outcomes().end()) continue;
    for (const char* peer : {"AubioEqualLatency", "Aubio"}) {
      const auto aubio = Outcomes().find(std::string(material) + "_" + peer);
      if (aubio == Outcomes().end()) continue;
      std::printf(
          "%-6s accuracy ours %.3f (%.0f ms), %s %.3f (%.0f ms), ratio %.2f\n", material,
          ours->second.accuracy, ours->second.medianLatencyMs, peer, aubio->second.accuracy,
          aubio->second.medianLatencyMs,
          aubio->second.accuracy > 0 ? ours->second.accuracy / aubio->second.accuracy : 0.0);
    }
  }
  benchmark::Shutdown();
  return 0;
}
