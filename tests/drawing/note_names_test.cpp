/*
 * Checks how note numbers become names in several naming systems, and how a note splits into a
 * scale step and an alteration. The octave is the note divided by 12, less 1, so 60 is C4 and 0 is
 * C-1. The sharps flag picks one of the two spellings of a black key.
 */
#include <gtest/gtest.h>

#include "drawing/NoteNames.h"

namespace orv {
namespace {

std::string Name(int note, bool sharps, bool octave, int system = 0) {
  std::string s;
  FormatNoteName(note, sharps, octave, system, s);
  return s;
}

TEST(NoteNames, NamesInTheDefaultSystem) {
  struct Case {
    int note;
    bool sharps, octave;
    const char* name;
  } cases[] = {
      {60, true, true, "C4"},  {61, false, true, "Db4"}, {61, true, false, "C#"},
      {0, true, true, "C-1"},  {127, true, true, "G9"},  {70, false, false, "Bb"},
      {66, true, true, "F#4"}, {65, false, true, "F4"},
  };
  for (const Case& c : cases) EXPECT_EQ(Name(c.note, c.sharps, c.octave), c.name) << c.note;
  std::string s;
  GetNoteName(61, false, true, s);
  EXPECT_EQ(s, "Db4");
  GetNoteNameIn(2, 67, true, false, s);
  EXPECT_EQ(s, "Sol");
}

TEST(NoteNames, SystemsNameTheSteps) {
  EXPECT_EQ(Name(67, true, false, 2), "Sol");
  EXPECT_EQ(Name(67, true, false, 3), "So");
  EXPECT_EQ(Name(71, true, false, 3), "Ti");
  EXPECT_EQ(Name(64, true, false, 4), "iii");
  EXPECT_EQ(Name(63, false, false, 5), "IIIb");
  EXPECT_EQ(Name(62, true, false, 6), "2");
  EXPECT_EQ(Name(62, true, false, 7), "2");
  for (int note = 0; note < 24; ++note) {
    EXPECT_EQ(Name(note, true, true, 0), Name(note, true, true, 1));
    // An unknown system such as 99 falls back to the names of system 1.
    EXPECT_EQ(Name(note, false, true, 99), Name(note, false, true, 1));
  }
  std::string s;
  FormatNoteName(62, true, false, TNoteType::ntDoReMi, s);
  EXPECT_EQ(s, "Re");
}

TEST(NoteNames, NegativeNotesAreNamedByTheirPitchClass) {
  EXPECT_EQ(Name(-1, true, false), "B");
  // The division rounds down: -1 / 12 gives -1, less 1 is -2. Rounding toward zero would give
  // octave -1.
  EXPECT_EQ(Name(-1, true, true), "B-2");
  // The remainder has to be wrapped into 0 to 11: -11 + 12 = 1, which is C#.
  EXPECT_EQ(Name(-11, true, false), "C#");
  EXPECT_EQ(Name(-12, true, true), "C-2");
}

TEST(NoteNames, SplitNoteDegree) {
  int step = -9, alteration = -9;
  // 70 is 10 semitones above C: step 5 raised by one, or step 6 lowered by one. A white key such
  // as 71 splits the same way for both flags.
  SplitNoteDegree(70, true, step, alteration);
  EXPECT_EQ(step, 5);
  EXPECT_EQ(alteration, 1);
  SplitNoteDegree(70, false, step, alteration);
  EXPECT_EQ(step, 6);
  EXPECT_EQ(alteration, -1);
  for (bool sharps : {true, false}) {
    SplitNoteDegree(71, sharps, step, alteration);
    EXPECT_EQ(step, 6);
    EXPECT_EQ(alteration, 0);
  }
}

}  // namespace
}  // namespace orv
