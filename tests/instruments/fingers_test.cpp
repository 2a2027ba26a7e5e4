/*
 * Drives one hand of four fingers on a six-string neck, by text spec, by direct placement and by
 * filling in finger fields, and reads the result back from the finger records. Parsing and placing
 * also move the fingers that were not named, so many checks look at a finger's neighbours.
 * Spreading is a separate step that works on strings, frets and widths already set.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "instruments/AxeFingers.h"

namespace orv {
namespace {

struct TPlace {
  int string_no, fret, span;
};

// The spec is repeated in each message because the calls come from a loop, where the line of a
// failure alone would not tell the case.
void ExpectFinger(const TAxeFingers& hand, int n, TPlace want, const std::string& spec) {
  const TFingerInfo& f = *hand.GetFinger(n);
  EXPECT_EQ(f.String, want.string_no) << spec << " finger " << n;
  EXPECT_EQ(f.Fret, want.fret) << spec << " finger " << n;
  EXPECT_EQ(f.Span, want.span) << spec << " finger " << n;
}

TEST(Fingers, KeyAndCompactSpecs) {
  TAxeFingers hand(6, 22);
  struct TCase {
    const char* spec;
    int finger;
    TPlace place;
    bool visible;
  };
  // One hand serves all cases, so Parse must also undo the spec before it. Values are shifted,
  // then held on the neck: DF=2 turns fret 3 into 5, string 9 and fret 40 end at 6 and 22, and
  // fret 0 becomes 1. A span cannot exceed the string number, so 5 on string 2 gives 2. Without
  // E=1 the keyed form still places the finger but leaves the hand hidden.
  for (const TCase& c : {
           TCase{",E=1,F1S=2,F1F=3,F1P=1", 1, {2, 3, 1}, true},
           TCase{"F1S=2,F1F=3,F1P=1", 1, {2, 3, 1}, false},
           TCase{",E=1,DF=2,F1S=1,F1F=3,F1P=1", 1, {1, 5, 1}, true},
           TCase{",E=1,DS=1,F1S=1,F1F=3,F1P=1", 1, {2, 3, 1}, true},
           TCase{",E=1,F1S=1,F1F=0,F1P=1", 1, {1, 1, 1}, true},
           TCase{",E=1,F1S=2,F1F=4,F1P=5", 1, {2, 4, 2}, true},
           TCase{",E=1,F1S=9,F1F=40,F1P=1", 1, {6, 22, 1}, true},
           TCase{",E=1,F1S=2,F1F=3,F1P=x", 1, {2, 3, 0}, true},
           TCase{"a2x3b3x5", 1, {2, 3, 1}, true},
           TCase{"a2x3b3x5", 2, {3, 5, 1}, true},
           TCase{"a2x3b3x5c4x7h", 3, {4, 7, 0}, true},
           TCase{"a4x1rb3x3", 1, {4, 1, 4}, true},
           TCase{"a2x3", 1, {1, 1, 0}, false},
       }) {
    hand.Parse(c.spec);
    ExpectFinger(hand, c.finger, c.place, c.spec);
    EXPECT_EQ(hand.IsVisible(), c.visible) << c.spec;
  }
  // The fingers above a lone placed finger take the next frets.
  hand.Parse(",E=1,F1S=2,F1F=3,F1P=1");
  EXPECT_EQ(hand.GetFinger(2)->Fret, 4);
  EXPECT_EQ(hand.GetFinger(4)->Fret, 6);
  // Finger 2 has a bend and an alpha but no place of its own, so it is the shadow finger. Its
  // alpha of 300 is held at 255.
  hand.Parse(",E=1,SS=1,ALPHA=90,F1S=2,F1F=3,F1P=1,F2B=3,F2A=300");
  EXPECT_TRUE(hand.GetFinger(2)->IsShadowFinger());
  EXPECT_FALSE(hand.GetFinger(1)->IsShadowFinger());
  EXPECT_EQ(hand.Alpha, 90);
  EXPECT_EQ(hand.GetFinger(2)->Bend, 3);
  EXPECT_EQ(hand.GetFinger(2)->Alpha, 255);
  // Clear returns whether it had a hand to hide, so the second call gives false.
  EXPECT_TRUE(hand.Clear());
  EXPECT_FALSE(hand.IsVisible());
  EXPECT_FALSE(hand.Clear());
}

TEST(Fingers, NeighbourRulesNeverGoBelowTheFirstFret) {
  // Three frets are fewer than the fingers, so successive frets run out and the upper limit is
  // tested too.
  for (int frets : {22, 3}) {
    TAxeFingers hand(6, frets);
    for (const char* spec : {",E=1,F4S=1,F4F=1,F4P=1", ",E=1,F3S=6,F3F=1,F3P=1", "d1x1aaaaa",
                             ",E=1,F2S=6,F2F=1,F2P=1,F1S=6,F1F=1,F1P=1"}) {
      hand.Parse(spec);
      for (int n = 1; n <= 4; ++n) {
        EXPECT_GE(hand.GetFinger(n)->Fret, 1) << frets << " " << spec << " " << n;
        EXPECT_LE(hand.GetFinger(n)->Fret, frets) << frets << " " << spec << " " << n;
      }
    }
    for (int n = 1; n <= 4; ++n) {
      hand.SetFinger(n, 1, 1, 1);
      for (int m = 1; m <= 4; ++m) EXPECT_GE(hand.GetFinger(m)->Fret, 1) << frets << " " << n;
    }
  }
  // A placed neighbour on the same fret and string moves aside and rests.
  TAxeFingers hand(6, 22);
  hand.SetFinger(1, 3, 1, 5);
  // Finger 2 asks for the place finger 1 holds. The later call wins and finger 1 gives way to
  // string 4.
  hand.SetFinger(2, 3, 1, 5);
  EXPECT_EQ(hand.GetFinger(1)->Span, 0);
  EXPECT_EQ(hand.GetFinger(1)->String, 4);
}

TEST(Fingers, GroupsOnOneFretShiftTheTips) {
  struct TCase {
    const char* what;
    std::array<TPlace, 4> places;  // string, fret
    // The tens digit is the size of the group and the last digit the place in it: 32 is the second
    // of three. Fingers outside a group have 0.
    std::array<int, 4> groups;
    // With cells 100 wide the tips stand 20 apart around zero, so three fingers get -20, 0 and 20.
    std::array<int, 4> tips;
  };
  for (const TCase& c : {
           TCase{"3 4",
                 {{{6, 1, 1}, {6, 3, 1}, {3, 5, 1}, {2, 5, 1}}},
                 {0, 0, 21, 22},
                 {0, 0, -10, 10}},
           TCase{"2 3 4",
                 {{{6, 2, 1}, {4, 5, 1}, {3, 5, 1}, {2, 5, 1}}},
                 {0, 31, 32, 33},
                 {0, -20, 0, 20}},
           TCase{"1-4",
                 {{{5, 5, 1}, {4, 5, 1}, {3, 5, 1}, {2, 5, 1}}},
                 {41, 42, 43, 44},
                 {-30, -10, 10, 30}},
           TCase{
               "1 2", {{{3, 5, 1}, {2, 5, 1}, {3, 7, 1}, {3, 9, 1}}}, {11, 11, 0, 0}, {0, 0, 0, 0}},
           TCase{"1 2 3",
                 {{{4, 5, 1}, {3, 5, 1}, {2, 5, 1}, {2, 8, 1}}},
                 {21, 22, 22, 0},
                 {-10, 10, 10, 0}},
       }) {
    TAxeFingers hand(6, 22);
    for (int n = 1; n <= 4; ++n) {
      TFingerInfo& f = *hand.GetFinger(n);
      // The fields are written directly, so no neighbour is moved while the places are filled in.
      f.String = c.places[static_cast<size_t>(n - 1)].string_no;
      f.Fret = c.places[static_cast<size_t>(n - 1)].fret;
      f.CellWidth = 100;
    }
    hand.SpreadPositions(1, false);
    for (int n = 1; n <= 4; ++n) {
      EXPECT_EQ(hand.GetFinger(n)->Group, c.groups[static_cast<size_t>(n - 1)])
          << c.what << " " << n;
      EXPECT_EQ(hand.GetFinger(n)->TipX, c.tips[static_cast<size_t>(n - 1)]) << c.what << " " << n;
    }
  }
  // Knuckles too close are pushed apart by 1.2 tip radii.
  TAxeFingers hand(6, 22);
  for (int n = 1; n <= 4; ++n) {
    hand.GetFinger(n)->TipRadius = 10;
    hand.GetFinger(n)->KnuckleX = 100;
    hand.GetFinger(n)->CellWidth = 40;
  }
  hand.SpreadPositions(1, true);
  // All knuckles start at 100. Finger 4 stays and finger 3 goes to 76: the gap of 24 is 1.2 times
  // the two radii of 10 added together.
  EXPECT_EQ(hand.GetFinger(4)->KnuckleX, 100);
  EXPECT_EQ(hand.GetFinger(3)->KnuckleX, 76);
}

}  // namespace
}  // namespace orv
