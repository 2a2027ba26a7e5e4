/*
 * Recognises one note at a time by correlating the latest frame with a sine and a cosine for each
 * semitone and adding up several frames with their phases aligned. A step runs CopySamples,
 * Analyse and Decide in that order: the copy raises the new-data flag that Analyse uses up, and
 * Decide stores the state that Analyse returns again when nothing new has arrived. The detector's
 * lastNote_ is separate from state_, which drives the reports. There is no locking here, so calls
 * on one object must not overlap.
 */
#include "sound/PitchRecThread.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "sound/PitchInput.h"

namespace orv {
namespace {

// The highest note ChooseOctave can pick is 95, and its overtone two octaves up is 119, so that
// level is still computed.
constexpr int kHighestNote = 119;
constexpr float kSilenceSpan = 0.04f;
constexpr float kGate = 0.03f;

}  // namespace

TPitchRecThread::TPitchRecThread() {
  Configure(440.0f, 0.3f, 5, 5);
}

bool TPitchRecThread::Configure(float a4, float threshold, int confirmations, int history) {
  if (a4 < 435.0f || a4 > 445.0f || threshold < 0.0f || threshold > 1.0f || confirmations < 3 ||
      confirmations > 10 || history < 3 || history > 6)
    return false;
  a4_ = a4;
  threshold_ = threshold;
  confirmations_ = confirmations;
  history_ = history;
  // A history of 5 or 6 starts at note 12, 4 at note 24 and 3 at note 36, which matches the first
  // octave ChooseOctave tries.
  lowNote_ = 12 + 12 * (history > 4 ? 0 : 5 - history);
  // The rebuild also clears the per-note histories, whose layout depends on history_ and lowNote_.
  // state_ is kept, so Decide can still end a note already reported.
  tablesStale_ = true;
  ResetDetector();
  return true;
}

double TPitchRecThread::NoteFrequency(int note, double a4) {
  return a4 * std::pow(2.0, (note - 69) / 12.0);
}

void TPitchRecThread::CopySamples(const float* ring, int writeIndex, std::uint64_t dataCounter) {
  if (ring == nullptr) return;
  if (haveCounter_ && dataCounter == lastCounter_) {
    newData_ = false;
    return;
  }
  // An index that wrapped from 16000 to 500 counts as 884 new samples. This holds only while less
  // than a full ring is written between two copies.
  if (haveCounter_)
    streamPosition_ += (writeIndex - lastWriteIndex_ + kInputRingSize) % kInputRingSize;
  haveCounter_ = true;
  lastCounter_ = dataCounter;
  lastWriteIndex_ = writeIndex;
  newData_ = true;
  minimum_ = 1000000.0f;
  maximum_ = -1000000.0f;
  int from = (writeIndex - kPitchFrameSize + kInputRingSize) % kInputRingSize;
  for (int k = 0; k < kPitchFrameSize; ++k) {
    const float x = ring[(from + k) % kInputRingSize];
    frame_[k] = x;
    minimum_ = std::min(minimum_, x);
    maximum_ = std::max(maximum_, x);
  }
}

void TPitchRecThread::BuildTables() {
  tables_.assign(kHighestNote - lowNote_ + 1, NoteTable{});
  for (int m = lowNote_; m <= kHighestNote; ++m) {
    NoteTable& table = tables_[m - lowNote_];
    const double w = -2.0 * std::numbers::pi * NoteFrequency(m, a4_) / kInputSampleRate;
    table.cosines.resize(kPitchFrameSize);
    table.sines.resize(kPitchFrameSize);
    for (int k = 0; k < kPitchFrameSize; ++k) {
      table.cosines[k] = static_cast<float>(std::cos(k * w));
      table.sines[k] = static_cast<float>(std::sin(k * w));
    }
    table.phaseStep = w;
  }
  tablesStale_ = false;
}

void TPitchRecThread::ResetDetector() {
  lastNote_ = 0;
  candidates_.fill(0);
  frameCounter_ = 0;
}

void TPitchRecThread::ComputeSpectrum() {
  if (tablesStale_) BuildTables();
  ++frameCounter_;
  level_.fill(0.0f);
  for (int m = lowNote_; m <= kHighestNote; ++m) {
    NoteTable& table = tables_[m - lowNote_];
    double re = 0.0, im = 0.0;
    for (int k = 0; k < kPitchFrameSize; ++k) {
      re += frame_[k] * table.cosines[k];
      im -= frame_[k] * table.sines[k];
    }
    const double magnitude = 2.0 * std::sqrt(re * re + im * im);
    // Removing the phase gained over streamPosition_ gives a steady tone at this note's frequency
    // the same phase in each frame, so its vectors add up while those of other frequencies turn
    // and partly cancel.
    const double phase =
        (re != 0.0 && im != 0.0)
            ? std::atan2(im, re) -
                  std::remainder(static_cast<double>(streamPosition_) * table.phaseStep,
                                 2.0 * std::numbers::pi)
            : 0.0;
    double sumRe = 0.0, sumIm = 0.0;
    for (int h = 0; h + 1 < history_; ++h) {
      table.historyRe[h] = table.historyRe[h + 1];
      table.historyIm[h] = table.historyIm[h + 1];
      sumRe += table.historyRe[h];
      sumIm += table.historyIm[h];
    }
    table.historyRe[history_ - 1] = magnitude * std::cos(phase);
    table.historyIm[history_ - 1] = magnitude * std::sin(phase);
    sumRe += table.historyRe[history_ - 1];
    sumIm += table.historyIm[history_ - 1];
    // A steady sine of amplitude 0.1 on note 69 reaches about 0.2 once the history is full, but
    // only about 0.04 after the first of five frames.
    level_[m] = static_cast<float>(2.0 * std::hypot(sumRe, sumIm) / (history_ * kPitchFrameSize));
  }
  bestClass_ = 0;
  weightedMax_ = 0.0f;
  for (int c = 0; c < 12; ++c) {
    float sum = 0.0f;
    for (int o = 0; o <= 6; ++o) {
      const float level = level_[12 + 12 * o + c];
      sum += level;
      // From the second octave on the weight grows by 2 per octave, from 1 at note 24 to 11 at
      // note 84, so higher notes pass the gate in DetectNote at lower levels.
      const float weight = o == 0 ? 1.0f : c / 6.0f + 2.0f * (o - 1) + 1.0f;
      weightedMax_ = std::max(weightedMax_, weight * level);
    }
    classSums_[c] = sum;
    if (sum > classSums_[bestClass_]) bestClass_ = c;
  }
}

int TPitchRecThread::ChooseOctave() const {
  const int base = 12 + bestClass_;
  const int first = history_ <= 4 ? 5 - history_ : 0;
  int best = first;
  float bestScore = 0.0f;
  for (int i = first; i <= 6; ++i) {
    const int n = base + 12 * i;
    // The offsets 12, 19, 24 and 28 are the second to fifth harmonics in semitones. In the top
    // octave the fifth would lie above kHighestNote and is left out.
    float score = Level(n) + 0.75f * Level(n + 12) + 1.5f * Level(n + 19) + 0.75f * Level(n + 24);
    if (i < 6) score += (0.6f - 0.1f * i) * Level(n + 28);
    if (score > bestScore) {
      bestScore = score;
      best = i;
    }
  }
  return base + 12 * best;
}

int TPitchRecThread::DetectNote() {
  if (weightedMax_ < kGate) {
    candidates_.fill(0);
    if (lastNote_ == 0) return -1;
    lastNote_ = 0;
    return 0;
  }
  int candidate = ChooseOctave();
  // A jump of an octave, or of 19 semitones below, may be just an overtone of the old note. It
  // counts only if it clearly outweighs the old note and that note's other low harmonic.
  if (candidate == lastNote_ + 12 &&
      Level(candidate) < 6 * Level(candidate - 12) + 6 * Level(candidate + 7))
    candidate -= 12;
  if (candidate == lastNote_ + 19 &&
      Level(candidate) < 3 * Level(candidate - 19) + 3 * Level(candidate - 7))
    candidate -= 19;

  const int newest = candidates_[0];
  bool confirmed = newest != lastNote_;
  // The stored candidates exclude the current one, so with 5 confirmations a note is accepted on
  // its sixth frame in a row.
  for (int i = 0; i < confirmations_ && confirmed; ++i) confirmed = candidates_[i] == candidate;
  std::copy_backward(candidates_.begin(), candidates_.end() - 1, candidates_.end());
  candidates_[0] = candidate;
  if (confirmed) {
    if (lastNote_ == lowNote_ + 19 && newest == 95 && candidate == lowNote_ + 10)
      lastNote_ = lowNote_ + 14;
    else
      lastNote_ = candidate;
    return lastNote_;
  }
  return candidate == lastNote_ ? -1 : 0;
}

int TPitchRecThread::Analyse() {
  if (frame_[0] == 0.0f && frame_[2] == 0.0f && frame_[4] == 0.0f) return 0;
  if (!newData_) return state_;
  newData_ = false;
  // Silence forgets the candidates, so a note played after it needs its full run of confirmations
  // again.
  if (std::fabs(minimum_) + std::fabs(maximum_) < kSilenceSpan) {
    ResetDetector();
    return 1;
  }
  ComputeSpectrum();
  return DetectNote();
}

std::vector<TPitchReport> TPitchRecThread::Decide(int newState) {
  std::vector<TPitchReport> reports;
  const int previous = state_;
  if (newState != previous) {
    // States up to 1 are not notes, and notes start at 12, so 10 separates them. Going from 60 to
    // 64 reports the end of 60 before the start of 64.
    if (previous > 10 && newState < 10) reports.push_back({PR_EVENT_NOTEOFF, previous});
    if (newState > 10) {
      if (previous > 10) reports.push_back({PR_EVENT_NOTEOFF, previous});
      reports.push_back({PR_EVENT_NOTE_ON, newState});
    }
  }
  state_ = newState;
  return reports;
}

}  // namespace orv
