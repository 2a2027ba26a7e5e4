/*
 * Renders the mixer's output offline, block by block, and measures the samples for level, onset
 * and pitch, so sound tests need no listening device. Render makes the mono signal that Rms,
 * OnsetMs and PeakFrequency take, with times in milliseconds turned into frames by FrameAt. Beside
 * that, CountingStream notes the MIDI events on their way to the real stream, and LogCapture gives
 * a test its own debug log to read back.
 */
#include "tests/sound/SoundTestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>

#include "foundation/DebugLog.h"
#include "foundation/Files.h"
#include "platform/AudioOutput.h"
#include "tests/support/TestEnvironment.h"

namespace orv::test {

namespace {

constexpr double kRate = audio::kSampleRate;

// Clamps to the buffer: a negative time gives 0 and one past the end gives size. At a rate of
// 48000, 10 ms is frame 480. The lower clamp comes before the cast, since a negative double has no
// defined size_t value.
size_t FrameAt(double ms, size_t size) {
  return std::min(size, static_cast<size_t>(std::max(0.0, ms) * kRate / 1000.0));
}

// Each block holds interleaved stereo, hence two floats a frame, and the last one may be shorter.
// Processing events between blocks lets timers and queued calls act while the signal is still
// being rendered.
std::vector<float> Render(int ms, bool withEvents) {
  const int total = static_cast<int>(ms * kRate / 1000.0);
  std::vector<float> mono;
  mono.reserve(total);
  std::vector<float> block(audio::kBufferFrames * 2);
  for (int done = 0; done < total; done += audio::kBufferFrames) {
    const int frames = std::min(audio::kBufferFrames, total - done);
    audio::RenderOffline(block.data(), frames);
    for (int i = 0; i < frames; ++i) mono.push_back((block[2 * i] + block[2 * i + 1]) / 2);
    if (withEvents) QCoreApplication::processEvents();
  }
  return mono;
}

// Forwards each call to the inner stream and notes the events first. The log is held by reference
// and must outlive the stream.
class CountingStream : public MidiStream {
 public:
  CountingStream(std::unique_ptr<MidiStream> inner, StreamLog& log)
      : inner_(std::move(inner)), log_(log) {}
  audio::ChannelHandle Handle() const override { return inner_->Handle(); }
  bool LoadFontFile(const std::string& path) override { return inner_->LoadFontFile(path); }
  bool LoadFontMemory(std::span<const std::uint8_t> bytes, const std::string& name) override {
    return inner_->LoadFontMemory(bytes, name);
  }
  MidiFontInfo FontInfo() const override { return inner_->FontInfo(); }
  bool Play() override { return inner_->Play(); }
  void Stop() override { inner_->Stop(); }
  bool IsPlaying() const override { return inner_->IsPlaying(); }
  // The batch size keeps the grouping that the flat list of placed events loses.
  void SendEvents(std::span<const MidiStreamEvent> events) override {
    log_.batches.push_back(events.size());
    log_.placed.insert(log_.placed.end(), events.begin(), events.end());
    inner_->SendEvents(events);
  }
  void SendEventNow(const MidiStreamEvent& event) override {
    log_.immediate.push_back(event);
    inner_->SendEventNow(event);
  }
  std::uint32_t GetTick() const override { return inner_->GetTick(); }

 private:
  std::unique_ptr<MidiStream> inner_;
  StreamLog& log_;
};

}  // namespace

LogCapture::LogCapture() {
  // The folder is named after the running test, so a LogCapture can only be made inside one:
  // outside, current_test_info() is null.
  const auto folder =
      TestHome() / "logs" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::filesystem::create_directories(folder);
  file_ = (folder / "debug_logs.txt").string();
  StartDebugMonitor(&owner_, file_, (folder / "debug_watches.txt").string());
}

std::string LogCapture::Text() const {
  return LoadFileText(file_);
}

std::string SoundFontPath() {
  return ORV_TEST_SOUND_FONT;
}

std::vector<float> RenderMs(int ms) {
  return Render(ms, false);
}
std::vector<float> RenderMsWithEvents(int ms) {
  return Render(ms, true);
}

// Renders straight into the result, where frame `done` starts at float 2 * done. The size is cut
// to whole frames before doubling, so the last, shorter block ends exactly at the end.
std::vector<float> RenderStereoMs(int ms) {
  std::vector<float> stereo(static_cast<size_t>(ms * kRate / 1000.0) * 2);
  const int total = static_cast<int>(stereo.size() / 2);
  for (int done = 0; done < total; done += audio::kBufferFrames) {
    audio::RenderOffline(stereo.data() + 2 * done, std::min(audio::kBufferFrames, total - done));
  }
  return stereo;
}

double Peak(const std::vector<float>& samples) {
  float peak = 0;
  for (float v : samples) peak = std::max(peak, std::abs(v));
  return peak;
}

double Rms(const std::vector<float>& mono, double fromMs, double toMs) {
  const size_t from = FrameAt(fromMs, mono.size()), to = FrameAt(toMs, mono.size());
  // An empty window counts as silence, which also keeps the division below from being by zero.
  if (to <= from) return 0;
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += double(mono[i]) * mono[i];
  return std::sqrt(sum / double(to - from));
}

// The threshold follows the signal's own peak: with a peak of 0.8 and a fraction of 0.05, the
// first sample above 0.04 counts. A fraction of 1 or more is not exceeded by any sample and gives
// -1, like silence.
double OnsetMs(const std::vector<float>& mono, double fraction) {
  float peak = 0;
  for (float v : mono) peak = std::max(peak, std::abs(v));
  if (peak < 1e-6f) return -1;
  for (size_t i = 0; i < mono.size(); ++i) {
    if (std::abs(mono[i]) > fraction * peak) return 1000.0 * double(i) / kRate;
  }
  return -1;
}

// Tries each frequency in steps of 0.5 Hz from lowHz, so the answer is no finer than that. On
// equal power the lower one stays; a silent or empty window therefore gives lowHz, and an empty
// range gives 0.
double PeakFrequency(const std::vector<float>& mono, double fromMs, double toMs, double lowHz,
                     double highHz) {
  const size_t from = FrameAt(fromMs, mono.size()), to = FrameAt(toMs, mono.size());
  double bestHz = 0, bestPower = -1;
  for (double hz = lowHz; hz <= highHz; hz += 0.5) {
    // Goertzel power at hz, over a Hann window.
    const double w = 2 * std::numbers::pi * hz / kRate;
    const double coefficient = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    const double n = double(to - from);
    for (size_t i = from; i < to; ++i) {
      // The weight falls to zero at the window's edges, so a tone that does not fit in whole
      // cycles spreads less into its neighbours.
      const double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i - from) / n);
      const double s0 = mono[i] * hann + coefficient * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    if (power > bestPower) {
      bestPower = power;
      bestHz = hz;
    }
  }
  return bestHz;
}

std::unique_ptr<MidiStream> MakeCountingStream(StreamLog& log) {
  return std::make_unique<CountingStream>(CreateFluidMidiStream(), log);
}

}  // namespace orv::test
