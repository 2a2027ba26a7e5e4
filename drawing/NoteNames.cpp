/*
 * Turns a note number into a step name, an accidental and, on request, an octave number. The
 * naming functions all end in the FormatNoteName that takes a system number. One of two step
 * tables, chosen by sharps, puts a black key on the step below or above it.
 */
#include "drawing/NoteNames.h"

#include <array>

namespace orv {
namespace {

using TStepNames = std::array<const char*, 7>;

// Indexed by system number; row 0 only keeps the numbering, as FormatNoteName turns 0 into 1.
constexpr std::array<TStepNames, 8> kSystemNames = {{
    {"C", "D", "E", "F", "G", "A", "B"},
    {"C", "D", "E", "F", "G", "A", "B"},
    {"Do", "Re", "Mi", "Fa", "Sol", "La", "Si"},
    {"Do", "Re", "Mi", "Fa", "So", "La", "Ti"},
    {"i", "ii", "iii", "iv", "v", "vi", "vii"},
    {"I", "II", "III", "IV", "V", "VI", "VII"},
    {"1", "2", "3", "4", "5", "6", "7"},
    {"1", "2", "3", "4", "5", "6", "7"},
}};

constexpr std::array<int, 12> kFlatSteps = {0, 1, 1, 2, 2, 3, 4, 4, 5, 5, 6, 6};
constexpr std::array<int, 12> kSharpSteps = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};

constexpr bool IsBlackKey(int pitchClass) {
  return pitchClass == 1 || pitchClass == 3 || pitchClass == 6 || pitchClass == 8 ||
         pitchClass == 10;
}

// Note div 12 rounded down, so that the octave follows the pitch class.
constexpr int OctaveOf(int note) {
  // For -1 this gives -((1 + 11) / 12) = -1, where plain division would give 0.
  return note >= 0 ? note / 12 : -((-note + 11) / 12);
}

}  // namespace

void FormatNoteName(int note, bool sharps, bool withOctave, int system, std::string& result) {
  if (system < 1 || system > 7) system = 1;
  int pc = PitchClass(note);
  // Note 61 has pitch class 1: in system 1 it becomes C#4 with sharps and Db4 without.
  int step = sharps ? kSharpSteps[pc] : kFlatSteps[pc];
  result = kSystemNames[system][step];
  if (IsBlackKey(pc)) result += sharps ? "#" : "b";
  if (withOctave) result += std::to_string(OctaveOf(note) - 1);
}

void FormatNoteName(int note, bool sharps, bool withOctave, TNoteType type, std::string& result) {
  FormatNoteName(note, sharps, withOctave, static_cast<int>(type), result);
}

void GetNoteNameIn(int system, int note, bool sharps, bool withOctave, std::string& result) {
  FormatNoteName(note, sharps, withOctave, system, result);
}

void GetNoteName(int note, bool sharps, bool withOctave, std::string& result) {
  FormatNoteName(note, sharps, withOctave, TNoteType::ntDefault, result);
}

void SplitNoteDegree(int note, bool sharps, int& step, int& alteration) {
  int pc = PitchClass(note);
  step = sharps ? kSharpSteps[pc] : kFlatSteps[pc];
  alteration = IsBlackKey(pc) ? (sharps ? 1 : -1) : 0;
}

}  // namespace orv
