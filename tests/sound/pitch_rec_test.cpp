/*
 * Feeds synthetic sine tones to the pitch recogniser and checks which note reports come out.
 * StreamDriver writes one step of samples into a ring buffer, hands it over with CopySamples, and
 * passes the result of Analyse to Decide, which returns the reports. The recogniser keeps a
 * history between steps, so tests that need a fresh start create a new driver or analysis object.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "sound/PitchInput.h"
#include "sound/PitchRecThread.h"

namespace orv {
namespace {

// Multiplies before dividing so that integer rounding happens only once; 44100 Hz and 80 ms, for
// example, would give 3528 samples.
constexpr int kStepSamples = kInputSampleRate * kPitchStepMs / 1000;

// Feeds a signal into a ring buffer in 80 ms steps and analyses after each.
struct StreamDriver {
  // Starts as silence, so the first frames may hold only part of the tone.
  std::vector<float> ring = std::vector<float>(kInputRingSize, 0.0f);
  int writeIndex = 0;
  std::uint64_t counter = 0;
  long sample = 0;
  TPitchRecThread analysis;

  template <typename Signal>
  std::vector<TPitchReport> Step(Signal signal) {
    // `sample` runs on across steps, so the tone continues without a phase jump at step borders.
    for (int i = 0; i < kStepSamples; ++i, ++sample) {
      ring[writeIndex] = signal(sample);
      writeIndex = (writeIndex + 1) % kInputRingSize;
    }
    // The counter rises before each copy, so every step hands over a new number, starting at 1.
    analysis.CopySamples(ring.data(), writeIndex, ++counter);
    return analysis.Decide(analysis.Analyse());
  }
};

float Sine(long n, double hz, double amplitude) {
  return static_cast<float>(amplitude *
                            std::sin(2.0 * std::numbers::pi * hz * n / kInputSampleRate));
}

TEST(PitchRecognition, SteadyToneIsReportedAtTheSixthAnalysisAndEndsAtTheNext) {
  struct Case {
    double hz;
    int note;
    int firstStep;  // 0: any step from the sixth on
  };
  // K + 1 equal candidates at the earliest; low notes need longer while the
  // history fills, as their neighbours leak into the octave choice.
  for (const Case c : {Case{440.0, 69, 6}, Case{261.63, 60, 0}, Case{110.0, 45, 0}}) {
    SCOPED_TRACE(c.note);
    StreamDriver driver;
    std::vector<std::pair<int, TPitchReport>> seen;
    for (int step = 1; step <= 12; ++step)
      for (const auto& report : driver.Step([&](long n) { return Sine(n, c.hz, 0.5); }))
        seen.emplace_back(step, report);
    // The tone sounds for all 12 steps but gives just one note-on and one note-off: a steady note
    // is not reported again.
    ASSERT_EQ(seen.size(), 2u);
    if (c.firstStep != 0) {
      EXPECT_EQ(seen[0].first, c.firstStep);
    }
    EXPECT_GE(seen[0].first, 6);
    EXPECT_EQ(seen[0].second.kind, PR_EVENT_NOTE_ON);
    EXPECT_EQ(seen[0].second.note, c.note);
    EXPECT_EQ(seen[1].first, seen[0].first + 1);
    EXPECT_EQ(seen[1].second.kind, PR_EVENT_NOTEOFF);
    EXPECT_EQ(seen[1].second.note, c.note);
  }
}

TEST(PitchRecognition, QuietOrZeroFramesGiveNoNote) {
  StreamDriver quiet;
  for (int step = 0; step < 10; ++step)
    EXPECT_TRUE(quiet.Step([](long n) { return Sine(n, 440.0, 0.015); }).empty());
  EXPECT_EQ(quiet.analysis.State(), 1);

  // Samples 0, 2 and 4 of the frame exactly zero: no signal, whatever follows.
  TPitchRecThread analysis;
  std::vector<float> ring(kInputRingSize, 0.0f);
  for (int i = 0; i < kInputRingSize; ++i) ring[i] = Sine(i, 440.0, 0.5);
  // With write index 0 the newest samples end at the end of the ring, so the frame is its last
  // kPitchFrameSize samples.
  const int frameStart = kInputRingSize - kPitchFrameSize;
  ring[frameStart] = ring[frameStart + 2] = ring[frameStart + 4] = 0.0f;
  analysis.CopySamples(ring.data(), 0, 1);
  EXPECT_EQ(analysis.Analyse(), 0);
}

// Each case uses a new object, so a refused Configure must leave the defaults: lowest note 12 and
// A4 at 440. Among accepted settings `h` moves the lowest note: 3 gives 36, 4 gives 24, 6 gives
// 12.
TEST(PitchRecognition, ConfigureRefusesOutOfRangeSettings) {
  struct Case {
    float a4, threshold;
    int k, h;
    bool accepted;
    int lowNote;
  };
  const Case cases[] = {
      {434.0f, 0.3f, 5, 5, false, 12}, {446.0f, 0.3f, 5, 5, false, 12},
      {440.0f, 1.5f, 5, 5, false, 12}, {440.0f, 0.3f, 11, 5, false, 12},
      {440.0f, 0.3f, 2, 5, false, 12}, {440.0f, 0.3f, 5, 7, false, 12},
      {440.0f, 0.3f, 5, 3, true, 36},  {440.0f, 0.3f, 5, 4, true, 24},
      {445.0f, 0.0f, 10, 6, true, 12},
  };
  for (const Case& c : cases) {
    TPitchRecThread analysis;
    EXPECT_EQ(analysis.Configure(c.a4, c.threshold, c.k, c.h), c.accepted)
        << c.a4 << " " << c.k << " " << c.h;
    EXPECT_EQ(analysis.LowestNote(), c.lowNote);
    EXPECT_EQ(analysis.A4(), c.accepted ? c.a4 : 440.0f);
  }
  EXPECT_NEAR(TPitchRecThread::NoteFrequency(69, 440.0), 440.0, 1e-9);
  // Twelve semitones below 69 halves the frequency: 440 / 2 = 220.
  EXPECT_NEAR(TPitchRecThread::NoteFrequency(57, 440.0), 220.0, 1e-9);
}

// The eight steps at 440 Hz already bring the note-on and note-off for 69, so the third report
// must be the start of 64, the note at 329.63 Hz.
TEST(PitchRecognition, ANewNoteEndsTheOldOneBeforeItStarts) {
  StreamDriver driver;
  std::vector<TPitchReport> seen;
  for (int step = 0; step < 8; ++step)
    for (const auto& r : driver.Step([](long n) { return Sine(n, 440.0, 0.5); })) seen.push_back(r);
  for (int step = 0; step < 10; ++step)
    for (const auto& r : driver.Step([](long n) { return Sine(n, 329.63, 0.5); }))
      seen.push_back(r);
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen[0].note, 69);
  EXPECT_EQ(seen[1].kind, PR_EVENT_NOTEOFF);
  EXPECT_EQ(seen[2].kind, PR_EVENT_NOTE_ON);
  EXPECT_EQ(seen[2].note, 64);
  // State() is read only if Finish() returned reports, and must then be 0.
  EXPECT_TRUE(driver.analysis.Finish().empty() || driver.analysis.State() == 0);
}

}  // namespace
}  // namespace orv
