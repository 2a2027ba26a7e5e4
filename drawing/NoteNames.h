#pragma once

#include <string>

namespace orv {

// The naming systems of notes; the ordinal of each is its system number.
// ntDefault is the user's default system, which is ntCDE.
enum class TNoteType {
  ntDefault = 0,
  ntCDE = 1,
  ntDoReMi = 2,
  ntSoLaTi = 3,
  ntRomanLC = 4,
  ntRomanUC = 5,
  ntInterval = 6,
  ntDigit = 7
};

// The name of Note's pitch class in System (0 and unknown systems name as 1):
// the step's name, "#" (Sharps) or "b" for a black key, and with WithOctave
// the octave Note div 12 - 1. Notes below 0 are named like the note an octave
// multiple above, with a lower octave number.
void FormatNoteName(int note, bool sharps, bool withOctave, int system, std::string& result);
void FormatNoteName(int note, bool sharps, bool withOctave, TNoteType type, std::string& result);
// The same with the system first.
void GetNoteNameIn(int system, int note, bool sharps, bool withOctave, std::string& result);
// The same in the default system.
void GetNoteName(int note, bool sharps, bool withOctave, std::string& result);
// The diatonic step 0..6 (C..B) of Note and its alteration: 0 for a white
// key, +1 with Sharps (step below), -1 without (step above).
void SplitNoteDegree(int note, bool sharps, int& step, int& alteration);

// Note mod 12 as 0..11, also for negative notes.
constexpr int PitchClass(int note) {
  return ((note % 12) + 12) % 12;
}

}  // namespace orv
