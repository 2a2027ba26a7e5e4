/*
 * Checks the phrase generator of TKvaTune against scripted random numbers, so that the picked
 * notes come out the same on each run. The tests follow a phrase from the picks through ordering,
 * the optional way back down, the walk over hand positions and the repetitions, and then read the
 * finished steps and bar marks. One count unit stands for eight notes, which fill one bar. The
 * last test passes arguments that must be refused and checks that the loaded phrase and the shared
 * id counter stay as they were.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/Random.h"
#include "speedcourse/KvaTune.h"

namespace orv {
namespace {

// Stops at the end of the phrase, so a phrase that came out too short gives a shorter list and a
// failed comparison, not a read past the end.
std::vector<int> NotesOf(const TKvaTune& tune, size_t from, size_t count) {
  std::vector<int> notes;
  for (size_t i = from; i < from + count && i < tune.Notes.size(); ++i)
    notes.push_back(tune.Notes[i].Note);
  return notes;
}

TEST(KvaRandomPhrase, ProfilePhraseGoesUpAndBackDownOverFourStrings) {
  TKvaTune tune;
  // The description and the hand shape are loaded on purpose: the checks below expect both to be
  // empty after generating, so nothing of the old phrase may carry over.
  std::vector<std::string> lines = {"<html>about</html>", ".LINESIZE=3", "5-3 @1 [FV=2]"};
  ASSERT_TRUE(tune.LoadFromLines(lines, 77));
  // The counter is shared by the whole process, so the test compares with its value at this point
  // and not with a fixed number.
  const int32_t counter = RandomTuneCounter;
  ScriptedRandom script{3, 14, 0, 9, 5, 12, 1, 7};
  ScopedRandomSource scoped(script);

  ASSERT_TRUE(tune.GenerateRandomPhrase(1, 3, false, true, 4, 1, 5, 2, 3, 3));
  // One draw for each of the eight notes; without mixing, ordering them takes no further draws.
  EXPECT_EQ(script.Draws(), 8);
  // The picks are sorted upwards, and the way down repeats them mirrored, top note included: 8 + 8
  // = 16 steps, or two bars.
  const std::vector<int> up = {48, 49, 51, 53, 54, 58, 62, 64};
  EXPECT_EQ(NotesOf(tune, 0, 8), up);
  EXPECT_EQ(NotesOf(tune, 8, 8), std::vector<int>(up.rbegin(), up.rend()));
  ASSERT_EQ(tune.NoteCount, 16);
  EXPECT_EQ(tune.BarCount, 2);
  EXPECT_EQ(tune.BarFrom, 0);
  EXPECT_EQ(tune.BarTo, 1);
  EXPECT_EQ(tune.LineSize, 4);
  EXPECT_EQ(tune.BarSize, 2);
  EXPECT_EQ(tune.BeatDiv, 4);
  EXPECT_EQ(tune.TuneID, counter);
  EXPECT_EQ(RandomTuneCounter, counter + 1);
  // One entry more than there are bars (2 + 1), all zero because no bar has been painted yet.
  EXPECT_EQ(tune.BarWidths, std::vector<int32_t>(3, 0));
  EXPECT_EQ(tune.Description, "");
  for (size_t i = 0; i < tune.Notes.size(); ++i) {
    const TNoteRec& n = tune.Notes[i];
    SCOPED_TRACE(i);
    EXPECT_GE(n.String, 2);
    EXPECT_LE(n.String, 5);
    EXPECT_GE(n.Fret, 3);
    EXPECT_LE(n.Fret, 6);
    // Position 3 covers frets 3 to 6, one finger per fret, so fret 3 takes finger 1 and fret 6
    // takes finger 4.
    EXPECT_EQ(n.Finger, n.Fret - 2);
    EXPECT_EQ(n.Note, OpenStringNote(n.String) + n.Fret);
    // The first step of a bar holds the bar's number counted from 1, and the other steps hold 0.
    // With eight steps to a bar, the marks sit at steps 0 and 8.
    EXPECT_EQ(n.BarInf, i == 0 ? 1 : i == 8 ? 2 : 0);
    EXPECT_EQ(n.Hand, "");
  }
}

TEST(KvaRandomPhrase, WithFewUnusedCandidatesTheFirstEightMayRepeat) {
  TKvaTune tune;
  ScriptedRandom script{0, 0, 0, 0, 0, 5, 6, 7};
  ScopedRandomSource scoped(script);
  // Two strings with four frets each give just eight candidates for eight picks, which is still
  // accepted. Notes 62 and 64 then turn up more than once, and the result is still in rising
  // order.
  ASSERT_TRUE(tune.GenerateRandomPhrase(1, 3, false, false, 1, 1, 2, 1, 3, 3));
  EXPECT_EQ(NotesOf(tune, 0, 8), (std::vector<int>{62, 62, 63, 64, 64, 64, 65, 67}));
  EXPECT_EQ(tune.BarCount, 1);
  EXPECT_EQ(tune.LineSize, 4);  // below 2 gives the default
}

TEST(KvaRandomPhrase, MixSwapsNearNotesAndEveryPositionShiftsThePattern) {
  TKvaTune tune;
  ScriptedRandom script{3, 14, 0, 9, 5, 12, 1, 7, 0, 0, 4, 2, 2, 1, 3, 0};
  ScopedRandomSource scoped(script);
  ASSERT_TRUE(tune.GenerateRandomPhrase(1, 3, true, false, 2, 2, 5, 2, 2, 5));
  // The same eight notes as in the first test, which starts with the same eight draws, but no
  // longer in rising order.
  const std::vector<int> base = {48, 51, 49, 53, 64, 54, 62, 58};
  const int shifts[] = {0, 1, 2, 1, 0, -1};  // positions 3, 4, 5, 4, 3, 2
  // Six positions of eight notes, played twice, give 96 steps. The second round repeats the
  // pattern of the first, as block % 6 below expects.
  ASSERT_EQ(tune.NoteCount, 2 * 6 * 8);
  EXPECT_EQ(tune.BarCount, 12);
  EXPECT_EQ(tune.LineSize, 2);
  for (size_t block = 0; block < 12; ++block) {
    std::vector<int> expected;
    for (int note : base) expected.push_back(note + shifts[block % 6]);
    EXPECT_EQ(NotesOf(tune, block * 8, 8), expected) << block;
    EXPECT_EQ(tune.Notes[block * 8].BarInf, block + 1);
  }
  // Block 5 is played at position 2, one fret below the start. The shift therefore moves the fret
  // itself and does not look for the note on another string.
  EXPECT_EQ(tune.Notes[5 * 8].Fret + 1, tune.Notes[0].Fret);
}

// A refusal must come before the tune or the counter is changed. The limits show in the cases:
// top_fret 22 reaches fret 22 + 3 = 25, and 5000 repetitions of 16 steps make 80000. In the last
// case 300000000 * 8 would not fit a 32-bit int, and it is refused although 0 repetitions would
// write nothing.
TEST(KvaRandomPhrase, UnusableArgumentsAreRefusedAndLeaveThePhrase) {
  struct Case {
    int count, first_fret, repetitions, high_string, low_string, low_fret, top_fret;
  };
  const Case cases[] = {
      {0, 3, 1, 5, 2, 3, 3},          // no notes to pick
      {1, 3, 1, 2, 2, 3, 3},          // four candidates
      {1, 3, 1, 3, 4, 3, 3},          // strings the wrong way round: none
      {1, 3, 1, 7, 2, 3, 3},          // a string the neck lacks
      {1, 3, 1, 5, 0, 3, 3},          // string 0
      {1, 3, 1, 5, 2, 3, 22},         // frets up to 25
      {1, 3, 1, 5, 2, -1, 3},         // fret -1
      {1, 3, 5000, 5, 2, 3, 3},       // 80000 steps
      {300000000, 3, 0, 5, 2, 3, 3},  // far too many picks, even unwritten
  };
  TKvaTune tune;
  std::vector<std::string> lines = {"5-3", "4-5"};
  ASSERT_TRUE(tune.LoadFromLines(lines, 12));
  const int32_t counter = RandomTuneCounter;
  for (const Case& c : cases) {
    const KvaLoadResult result =
        tune.GenerateRandomPhrase(c.count, c.first_fret, false, true, 4, c.repetitions,
                                  c.high_string, c.low_string, c.low_fret, c.top_fret);
    EXPECT_FALSE(result) << c.count << " " << c.high_string << ".." << c.low_string;
    EXPECT_FALSE(result.message.empty());
    EXPECT_EQ(tune.TuneID, 12);
    EXPECT_EQ(tune.NoteCount, 2);
    EXPECT_EQ(RandomTuneCounter, counter);
  }
}

}  // namespace
}  // namespace orv
