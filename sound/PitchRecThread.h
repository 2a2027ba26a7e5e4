#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace orv {

// Sample rate of every recorded input, in Hz.
inline constexpr int kInputSampleRate = 44100;
// Samples in the recording ring buffer.
inline constexpr int kInputRingSize = 16384;
// Samples analysed at a time.
inline constexpr int kPitchFrameSize = 2048;
// Time between two analyses, in milliseconds.
inline constexpr int kPitchStepMs = 80;

// One change the analysis hands to the page: a note starts or ends.
struct TPitchReport {
  int kind = 0;  // PR_EVENT_NOTE_ON or PR_EVENT_NOTEOFF
  int note = 0;
};

// Pitch recognition over the most recent 2048 samples of the ring buffer.
// The steps (copy, analyse, report decision) are plain calls, so the worker
// thread, tests and benchmarks drive them the same way on stream time.
class TPitchRecThread {
 public:
  TPitchRecThread();

  // Reference A4 in 435..445 Hz, threshold in 0..1, confirmation count K in
  // 3..10, history H in 3..6; anything else is refused without change.
  bool Configure(float a4, float threshold, int confirmations, int history);

  static double NoteFrequency(int note, double a4);

  // Copies the 2048 samples before writeIndex when dataCounter moved on since
  // the last copy; otherwise only clears the new-data flag.
  void CopySamples(const float* ring, int writeIndex, std::uint64_t dataCounter);
  void ComputeSpectrum();
  // The detector's state: a confirmed note, 0 or -1.
  int DetectNote();
  // One analysis of the current frame: the new state (0 no signal, 1 silence,
  // -1/0 while undecided, a note number once confirmed).
  int Analyse();
  // The reports that lead from the previous state to newState, which becomes
  // the previous state.
  std::vector<TPitchReport> Decide(int newState);
  // The report due when the analysis ends: a last note-off, if any.
  std::vector<TPitchReport> Finish() {
    return state_ != 0 ? Decide(0) : std::vector<TPitchReport>{};
  }

  int LowestNote() const { return lowNote_; }
  int State() const { return state_; }
  float Level(int note) const { return note >= 0 && note < 128 ? level_[note] : 0.0f; }
  float WeightedMaximum() const { return weightedMax_; }
  int BestClass() const { return bestClass_; }
  float A4() const { return a4_; }
  int Confirmations() const { return confirmations_; }
  int History() const { return history_; }
  const std::array<float, kPitchFrameSize>& Frame() const { return frame_; }

 private:
  void BuildTables();
  void ResetDetector();
  int ChooseOctave() const;

  float a4_ = 440.0f;
  float threshold_ = 0.3f;
  int history_ = 5;
  int confirmations_ = 5;
  int lowNote_ = 12;
  bool tablesStale_ = true;

  std::uint64_t lastCounter_ = 0;
  bool haveCounter_ = false;
  bool newData_ = false;
  int lastWriteIndex_ = 0;
  // Samples written between the first frame and the current one: the phase of
  // every note is turned back by the time that really passed.
  std::int64_t streamPosition_ = 0;
  std::array<float, kPitchFrameSize> frame_{};
  float minimum_ = 0.0f;
  float maximum_ = 0.0f;

  struct NoteTable {
    std::vector<float> cosines;
    std::vector<float> sines;
    double phaseStep = 0.0;  // radians per sample
    std::array<double, 6> historyRe{};
    std::array<double, 6> historyIm{};
  };
  std::vector<NoteTable> tables_;  // index note - lowNote_
  std::array<float, 128> level_{};
  std::array<float, 12> classSums_{};
  int bestClass_ = 0;
  float weightedMax_ = 0.0f;
  long frameCounter_ = 0;

  int lastNote_ = 0;
  std::array<int, 10> candidates_{};
  int state_ = 0;
};

}  // namespace orv
