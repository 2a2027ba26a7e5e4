#pragma once

// Helpers of the sound tests: the sound font, offline rendering through the
// real mixer, simple measurements of the rendered signal, and a stream that
// counts what the synthesiser hands to FluidSynth.

#include <QObject>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/MidiStream.h"

namespace orv::test {

std::string SoundFontPath();

// Mono mix (left + right) / 2 of `ms` milliseconds rendered offline.
std::vector<float> RenderMs(int ms);
// The same, while calling QCoreApplication::processEvents after every block.
std::vector<float> RenderMsWithEvents(int ms);

// Interleaved left and right samples of `ms` milliseconds rendered offline.
std::vector<float> RenderStereoMs(int ms);
// The largest magnitude of any sample.
double Peak(const std::vector<float>& samples);
double Rms(const std::vector<float>& mono, double fromMs, double toMs);
// Milliseconds until the signal first exceeds `fraction` of its peak; -1 if silent.
double OnsetMs(const std::vector<float>& mono, double fraction = 0.05);
// The strongest frequency between `lowHz` and `highHz` in the given window.
double PeakFrequency(const std::vector<float>& mono, double fromMs, double toMs, double lowHz,
                     double highHz);

// The debug log of one test, in its own folder under the test home.
class LogCapture {
 public:
  LogCapture();
  std::string Text() const;

 private:
  QObject owner_;
  std::string file_;
};

// What the synthesiser sent to the stream.
struct StreamLog {
  std::vector<size_t> batches;             // one size per SendEvents call
  std::vector<MidiStreamEvent> placed;     // every placed event
  std::vector<MidiStreamEvent> immediate;  // every event applied at once
};

// A FluidSynth stream that records into `log` what passes through it.
std::unique_ptr<MidiStream> MakeCountingStream(StreamLog& log);

}  // namespace orv::test
