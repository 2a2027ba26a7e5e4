/*
 * Builds a random phrase from one four-fret hand position and repeats it, shifted along the neck,
 * at a list of other positions. Picks are balanced by use counts, sorted by pitch and then copied
 * into steps. The limits are checked before the first pick, and the steps grow in a local
 * TKvaPhraseData that ReplaceData takes over at the end, so a failure leaves the tune and
 * RandomTuneCounter untouched.
 */
#include <algorithm>
#include <vector>

#include "foundation/Random.h"
#include "speedcourse/KvaTune.h"

namespace orv {

namespace {

struct Candidate {
  int string = 0;
  int fret = 0;
  int finger = 0;
  int note = 0;
  int uses = 0;
};

constexpr size_t kMaxCandidates = 100;
constexpr size_t kMinCandidates = 8;

// Strings count downwards, so high_string is the larger number; the other way round the list stays
// empty and the caller's minimum refuses it. String 6 (open note 40) from fret 5 gives frets 5 to
// 8, notes 45 to 48 and fingers 1 to 4.
std::vector<Candidate> MakeCandidates(int first_fret, int high_string, int low_string) {
  std::vector<Candidate> candidates;
  for (int s = high_string; s >= low_string; --s) {
    for (int f = first_fret; f <= first_fret + 3 && candidates.size() < kMaxCandidates; ++f)
      candidates.push_back({s, f, f - first_fret + 1, OpenStringNote(s) + f, 0});
  }
  return candidates;
}

// The least used candidates come first; the pick is among the leading ones
// that share the first one's use count (at least eight).
const Candidate& PickCandidate(std::vector<Candidate>& candidates) {
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.uses < b.uses; });
  int m = 1;
  for (size_t i = 1; i < candidates.size() && candidates[i].uses == candidates[0].uses; ++i)
    m = static_cast<int>(i);
  // A small group is widened to the first eight candidates, which relies on the caller having
  // checked kMinCandidates.
  if (m < 4) m = 8;
  Candidate& picked = candidates[static_cast<size_t>(Random(m))];
  ++picked.uses;
  // The reference points into a list that the next call sorts again, so the caller has to copy it
  // at once.
  return picked;
}

// Three swaps of a note with one of the three after it.
void MixNotes(std::vector<Candidate>& notes) {
  const int size = static_cast<int>(notes.size());
  for (int k = 0; k < 3; ++k) {
    // i starts at 1, so the lowest note stays first. With at least eight notes, i is at most 5 and
    // some j below size exists, which lets the loop end.
    const int i = 1 + Random(5);
    int j = 0;
    do {
      j = i + 1 + Random(3);
    } while (j >= size);
    std::swap(notes[static_cast<size_t>(i)], notes[static_cast<size_t>(j)]);
  }
}

// The hand positions of one repetition: up from first_fret to top_fret, then
// down to low_fret.
std::vector<int> Positions(int first_fret, int top_fret, int low_fret) {
  std::vector<int> positions;
  // From 5 up to 7 and down to 4 this gives 5, 6, 7, 6, 5, 4; the top position appears once.
  for (int p = first_fret; p <= top_fret; ++p) positions.push_back(p);
  for (int p = top_fret - 1; p >= low_fret; --p) positions.push_back(p);
  return positions;
}

KvaLoadResult Failure(std::string message) {
  return {false, 0, std::move(message)};
}

}  // namespace

KvaLoadResult TKvaTune::GenerateRandomPhrase(int count, int first_fret, bool mix, bool with_return,
                                             int line_size, int repetitions, int high_string,
                                             int low_string, int low_fret, int top_fret) {
  if (count < 1) return Failure("A random phrase needs a count of 1 or more");
  if (low_string < 1 || high_string > 6)
    return Failure("A random phrase needs strings within 1..6");
  std::vector<Candidate> candidates = MakeCandidates(first_fret, high_string, low_string);
  if (candidates.size() < kMinCandidates)
    return Failure("A random phrase needs at least eight candidate notes (two strings)");
  const std::vector<int> positions = Positions(first_fret, top_fret, low_fret);
  const int64_t picks = int64_t{count} * 8;
  const int64_t steps = int64_t{std::max(repetitions, 0)} * static_cast<int64_t>(positions.size()) *
                        picks * (with_return ? 2 : 1);
  // picks has its own test because steps is 0 without repetitions, while the picking loop still
  // runs.
  if (steps > KvaMaxSteps || picks > KvaMaxSteps)
    return Failure("A random phrase cannot have more than " + std::to_string(KvaMaxSteps) +
                   " steps");
  for (int p : positions) {
    // The hand covers p to p + 3, so the highest position allowed is 21.
    if (steps > 0 && (p < 0 || p + 3 > KvaMaxFret))
      return Failure("A random phrase needs frets within 0.." + std::to_string(KvaMaxFret));
  }

  std::vector<Candidate> notes;
  for (int64_t k = 0; k < picks; ++k) notes.push_back(PickCandidate(candidates));
  std::stable_sort(notes.begin(), notes.end(),
                   [](const Candidate& a, const Candidate& b) { return a.note < b.note; });
  if (mix) MixNotes(notes);
  if (with_return) notes.insert(notes.end(), notes.rbegin(), notes.rend());

  TKvaPhraseData data;
  data.TuneID = RandomTuneCounter;
  data.BeatDiv = 4;
  data.BarSize = 2;
  for (int rep = 0; rep < repetitions; ++rep) {
    for (int p : positions) {
      // The whole shape moves by d: with first_fret 5 and p 7, fret 5 with note 45 becomes fret 7
      // with note 47, and the finger stays.
      const int d = p - first_fret;
      for (const Candidate& c : notes) {
        TNoteRec step;
        const int index = static_cast<int>(data.Notes.size());
        step.Note = static_cast<uint8_t>(c.note + d);
        step.String = static_cast<uint8_t>(c.string);
        step.Fret = static_cast<uint8_t>(c.fret + d);
        step.Finger = static_cast<uint8_t>(c.finger);
        // A bar has BeatDiv x BarSize = 8 steps, so index 0 starts bar 1 and index 8 bar 2. The
        // picks are a multiple of 8, which leaves no partial bar.
        if (index % 8 == 0) step.BarInf = static_cast<uint16_t>(index / 8 + 1);
        data.Notes.push_back(std::move(step));
      }
    }
  }
  data.NoteCount = static_cast<int16_t>(data.Notes.size());
  data.LineSize = static_cast<int16_t>(line_size >= 2 ? std::min(line_size, 32767) : 4);
  data.BarCount = static_cast<int16_t>(data.NoteCount / 8);
  data.BarFrom = 0;
  data.BarTo = static_cast<int16_t>(data.BarCount - 1);
  data.BarWidths.assign(static_cast<size_t>(data.BarCount) + 1, 0);
  ++RandomTuneCounter;
  ReplaceData(std::move(data));
  return {};
}

}  // namespace orv
