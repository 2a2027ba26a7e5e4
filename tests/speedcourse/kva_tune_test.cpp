/*
 * Checks how TKvaTune turns text lines into steps and how it shows the result as a text dump, bar
 * picture tags and an HTML score table. The loading tests cover holds, rests, repetition,
 * accidentals, fading and refused input. The later ones load plain phrases of a known bar count
 * and compare the tags and the rows built from them. Colours are process-wide state, so the tests
 * that switch the scheme share a fixture that puts the bright one back.
 */
#include "speedcourse/KvaTune.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drawing/Colors.h"
#include "speedcourse/PageColors.h"

namespace orv {
namespace {

using Lines = std::vector<std::string>;

// Takes the lines by value because LoadFromLines edits the list it is given: it trims lines and
// cuts out description blocks. The copy keeps the caller's list intact, which the table of
// malformed texts relies on when it looks up the refused line afterwards.
KvaLoadResult Load(TKvaTune& tune, Lines lines, int32_t id = 1) {
  return tune.LoadFromLines(lines, id);
}

Lines Repeat(const std::string& line, int times) {
  return Lines(times, line);
}

// "[%]" stands for the hand shape given last, and the hold in between does not break that link.
// Notes are the open string plus the fret, so "5-3" is 45 + 3 = 48 and "3-2" is 55 + 2 = 57.
TEST(KvaTuneLoad, ExampleLinesGiveNoteHoldAndSecondNoteWithTheSameHand) {
  TKvaTune tune;
  const std::string hand =
      "[FV=2,F1S=4,F1F=2,F1P=0,F2S=5,F2F=3,F2P=1,F3S=4,F3F=4,F3P=0,F4S=4,"
      "F4F=5,F4P=0,E=1]";
  ASSERT_TRUE(Load(tune, {".LINESIZE=3", "5-3 @2 " + hand + " /U", "-", "3-2 @2 [%] D"}));
  ASSERT_EQ(tune.NoteCount, 3);
  EXPECT_EQ(tune.LineSize, 3);
  const TNoteRec& c3 = tune.Notes[0];
  EXPECT_EQ(c3.Note, 48);
  EXPECT_EQ(c3.String, 5);
  EXPECT_EQ(c3.Fret, 3);
  EXPECT_EQ(c3.Finger, 2);
  EXPECT_EQ(c3.Shaft, 1);
  EXPECT_EQ(c3.Hand, hand);
  EXPECT_EQ(tune.Notes[1].Note, 1);
  const TNoteRec& a3 = tune.Notes[2];
  EXPECT_EQ(a3.Note, 57);
  EXPECT_EQ(a3.String, 3);
  EXPECT_EQ(a3.Fret, 2);
  EXPECT_EQ(a3.UD, 2);
  EXPECT_EQ(a3.Shaft, 1);
  EXPECT_EQ(a3.Hand, hand);
}

// A hold has note value 1 and neither string nor fret, but it copies Note7 and Acc from the note
// before it, so that it is drawn at the same height.
TEST(KvaTuneLoad, HoldsSitAtTheStaffPlaceOfTheNoteTheyContinue) {
  TKvaTune tune;
  ASSERT_TRUE(Load(tune, {"5-3 @1", "-", "-", "5-5 @3"}));
  ASSERT_EQ(tune.NoteCount, 4);
  EXPECT_EQ(tune.BarCount, 1);
  EXPECT_EQ(tune.BarFrom, 0);
  EXPECT_EQ(tune.BarTo, 0);
  for (int i : {1, 2}) {
    EXPECT_EQ(tune.Notes[i].Note, 1);
    EXPECT_EQ(tune.Notes[i].String, 0);
    EXPECT_EQ(tune.Notes[i].Fret, 0);
    EXPECT_EQ(tune.Notes[i].Note7, tune.Notes[0].Note7);
    EXPECT_EQ(tune.Notes[i].Acc, tune.Notes[0].Acc);
  }
  EXPECT_EQ(tune.Notes[0].Note7, 0 + 7 * 4);  // C, octave 4 of MIDI 48
  EXPECT_EQ(tune.Notes[0].BarInf, 1);
  EXPECT_EQ(tune.Notes[1].BarInf, 0);
  // One entry more than the number of bars, here 1 + 1.
  EXPECT_EQ(tune.BarWidths.size(), 2u);
}

// A hold with nothing before it has no staff place to copy and stays at zero, and "[%]" without an
// earlier hand gives an empty one. Lines that are no note, such as a comment, a tag or an empty
// line, still take up a step and count as holds, so eight lines give eight steps.
TEST(KvaTuneLoad, FirstStepsAndLineRules) {
  TKvaTune tune;
  ASSERT_TRUE(Load(tune, {"-", "[%] 5-3", "*", "--", "---", "# comment", "<p>", ""}));
  ASSERT_EQ(tune.NoteCount, 8);
  const TNoteRec& first = tune.Notes[0];
  EXPECT_EQ(first.Note, 1);
  EXPECT_EQ(first.String + first.Fret + first.Note7 + first.Acc, 0);
  EXPECT_EQ(tune.Notes[1].Hand, "");
  EXPECT_EQ(tune.Notes[2].Note, 0);
  for (int i = 3; i < 8; ++i) EXPECT_EQ(tune.Notes[i].Note, 1) << i;
}

TEST(KvaTuneLoad, RepetitionRules) {
  TKvaTune tune;
  Lines looped = Repeat("1-0", 16);
  // The directive sits in the middle of the notes but repeats the whole phrase: 16 * 2 = 32 steps,
  // or four bars. Step 24 opens the fourth, since 24 / 8 + 1 = 4.
  looped.insert(looped.begin() + 5, ".LOOP=2");
  ASSERT_TRUE(Load(tune, looped));
  EXPECT_EQ(tune.NoteCount, 32);
  EXPECT_EQ(tune.BarCount, 4);
  EXPECT_EQ(tune.Notes[24].BarInf, 4);

  Lines each = Repeat("1-0", 8);
  // Written in lower case here, so directive names must match in either case.
  each.insert(each.begin(), ".eachnote=2");
  ASSERT_TRUE(Load(tune, each));
  EXPECT_EQ(tune.NoteCount, 16);
}

TEST(KvaTuneLoad, AccidentalsWithinABar) {
  TKvaTune tune;
  // Five rests fill up the first bar, so the last line is step 8 and opens the second. In the
  // first bar the repeated D flat gets 8 in place of 7, since its sign still holds, and the D
  // after it gets 16. The new bar forgets all this and shows 7 again.
  ASSERT_TRUE(Load(tune, {"2-2", "2-2", "2-3", "*", "*", "*", "*", "*", "2-2"}));
  EXPECT_EQ(tune.Notes[0].Acc, 7);
  EXPECT_EQ(tune.Notes[0].Note7, 1 + 7 * 5);  // D flat 4
  EXPECT_EQ(tune.Notes[1].Acc, 8);
  EXPECT_EQ(tune.Notes[2].Acc, 16);
  EXPECT_EQ(tune.Notes[8].Acc, 7);

  // "/S" spells the same key as C sharp: Note7 falls from 36 to 35. The choice lasts beyond its
  // own step, as the next black key is also written with a sharp.
  ASSERT_TRUE(Load(tune, {"2-2 @2 /S", "2-2", "2-4"}));
  EXPECT_EQ(tune.Notes[0].Acc, 9);
  EXPECT_EQ(tune.Notes[0].Note7, 0 + 7 * 5);  // C sharp 4
  EXPECT_EQ(tune.Notes[1].Acc, 8);
  EXPECT_EQ(tune.Notes[2].Acc, 9);  // D sharp: still sharps
}

TEST(KvaTuneLoad, FadeOutRisesToTheLastStep) {
  TKvaTune tune;
  Lines lines = Repeat("1-0", 8);
  lines.push_back("# FADE-OUT");
  for (int i = 0; i < 16; ++i) lines.push_back("1-0");
  ASSERT_TRUE(Load(tune, lines));
  ASSERT_EQ(tune.NoteCount, 24);
  // The marker line takes no step, unlike an ordinary comment. Fading starts one step after the
  // eight notes above it: step 8 is still at 0, step 9 gives 1 * 100 / 15 = 6 rounded down, and
  // step 23 gives 15 * 100 / 15 = 100.
  EXPECT_EQ(tune.FadeStart, 9);
  for (int i = 0; i <= 8; ++i) EXPECT_EQ(tune.Notes[i].Fade, 0) << i;
  EXPECT_EQ(tune.Notes[9].Fade, 6);
  EXPECT_EQ(tune.Notes[10].Fade, 13);
  for (int i = 9; i < 24; ++i) EXPECT_EQ(tune.Notes[i].Fade, (i - 8) * 100 / 15) << i;
  EXPECT_EQ(tune.Notes[23].Fade, 100);
}

TEST(KvaTuneLoad, DescriptionBlockIsCutOut) {
  TKvaTune tune;
  // Two blocks, one over several lines with tags in mixed case and one on a single line. The text
  // of the later one stays as the description, and neither leaves a step behind.
  Lines lines = {"  1-0  ", "<HTML>", "<b>Scale</b>", "</html>", "1-2", "<html>x</html>"};
  ASSERT_TRUE(tune.LoadFromLines(lines, 7));
  EXPECT_EQ(tune.Description, "x");
  EXPECT_EQ(tune.NoteCount, 2);
  EXPECT_EQ(tune.TuneID, 7);
  // The trimming is visible in the caller's own list, not just in the tune.
  EXPECT_EQ(lines.front(), "1-0");
  for (const std::string& line : lines) EXPECT_EQ(line.find("Scale"), std::string::npos);
}

// Line numbers count from 1 and the message quotes the refused line. A value that is bad by itself
// is reported where it stands. ".LOOP=32767" passes as a value, but with two notes it would make
// 65534 steps, so the refusal names the last line. "/U" is refused straight after the note, while
// after a finger and a hand it is accepted.
TEST(KvaTuneLoad, MalformedTextsAreRefusedAndTheOldPhraseStays) {
  const struct {
    Lines lines;
    int line;
  } cases[] = {
      {{"1-0", ".BARSIZE=0"}, 2},
      {{".BEATDIV=0", "1-0"}, 1},
      {{".CLICKS=0"}, 1},
      {{".LOOP=99999999", "1-0"}, 1},
      {{".EACHNOTE=99999", "1-0"}, 1},
      {{"1-0", "5-3 /U"}, 2},
      {{"5-30"}, 1},
      {{"x-3"}, 1},
      {{".LOOP=32767", "1-0", "1-0"}, 3},
  };
  for (const auto& c : cases) {
    TKvaTune tune;
    // Loaded first, so that a refused text has something to spoil: three steps under id 5 must
    // still be there afterwards.
    ASSERT_TRUE(Load(tune, {"5-3 @1", "-", "3-2"}, 5));
    const KvaLoadResult result = Load(tune, c.lines, 6);
    EXPECT_FALSE(result) << c.lines.back();
    EXPECT_EQ(result.line, c.line) << c.lines.back();
    EXPECT_NE(result.message.find(c.lines[c.line - 1]), std::string::npos) << result.message;
    EXPECT_EQ(tune.NoteCount, 3);
    ASSERT_EQ(tune.Notes.size(), 3u);
    EXPECT_EQ(tune.Notes[2].Note, 57);
    EXPECT_EQ(tune.TuneID, 5);
  }
}

// Seven lines leave three steps. A string number beyond the neck becomes a silent step and so
// keeps the timing, whereas string 0 and a line without a dash vanish. An unknown directive and a
// value that is no number are passed over without a refusal.
TEST(KvaTuneLoad, StringsTheNeckLacksAreSilentAndStringZeroDropsLines) {
  TKvaTune tune;
  ASSERT_TRUE(Load(tune, {"9-12", "300-5", "0-5", "3", "1-0", ".UNKNOWN=1", ".LOOP=x"}));
  ASSERT_EQ(tune.NoteCount, 3);
  for (int i : {0, 1}) {
    EXPECT_EQ(tune.Notes[i].Note, 0) << i;
    EXPECT_EQ(tune.Notes[i].String, 0) << i;
    EXPECT_EQ(tune.Notes[i].Fret, 0) << i;
  }
  EXPECT_EQ(tune.Notes[2].Note, 64);
  EXPECT_EQ(tune.Loop, 0);
}

TEST(KvaTuneShiftHandFrets, MovesOnlyFingerFrets) {
  TNoteRec note;
  // The second fret has two digits and shrinks to one when moved down, so the text must be rebuilt
  // around the number and not overwritten in place. The entries for strings, FV, F1P and E must
  // stay as they are.
  note.Hand = "[FV=2,F1S=4,F1F=9,F1P=0,F2F=10,E=1]";
  EXPECT_EQ(ShiftHandFrets(note, 2), "[FV=2,F1S=4,F1F=11,F1P=0,F2F=12,E=1]");
  // Counts from 9 and 10 again, which shows that the call before returned a new text and left the
  // note unchanged.
  EXPECT_EQ(ShiftHandFrets(note, -1), "[FV=2,F1S=4,F1F=8,F1P=0,F2F=9,E=1]");
  EXPECT_EQ(ShiftHandFrets(note, 0), note.Hand);
}

TEST(KvaTuneDump, ListsHeaderAndSteps) {
  TKvaTune tune;
  ASSERT_TRUE(Load(tune, {"5-3 @1"}, 42));
  EXPECT_EQ(tune.GetMaxFret(), 3);
  const std::string dump = tune.GetDumpText(true);
  // rfind with start position 0 can match just at the very beginning, so this tests that the dump
  // starts with the header.
  EXPECT_EQ(dump.rfind("TuneID=42\r\nNoteCount=1\r\n", 0), 0u);
  EXPECT_NE(dump.find("------- 0 -------\r\nNote   : 48\r\n"), std::string::npos);
  EXPECT_EQ(tune.GetDumpText(false).find("-------"), std::string::npos);
}

TEST(KvaTuneScore, BarPictureTagsAndPaintedSizes) {
  TKvaTune tune;
  ASSERT_TRUE(Load(tune, Repeat("1-0", 96), 3101));
  ASSERT_EQ(tune.BarCount, 12);
  EXPECT_EQ(tune.GetBarImageTag(0, true, true),
            "<a name=\"bar0\" id=\"bar0\"></a><img src=\"paint:kva.Bar:0;3101;Enabled;First;Staff;"
            "BOL;Tab;TranspOffset:0;TranspStep:0;ScoreImg;\" border=0 alt=\"Bar#0\" id=\"bar0\" "
            "trans-p>");
  // Bars after BarTo lie outside the chosen range, so bar 6 is tagged "Hang" where bar 0 had
  // "Enabled".
  tune.BarTo = 5;
  const std::string hang = tune.GetBarImageTag(6, false, false);
  EXPECT_NE(hang.find("3101;Hang;Tab;"), std::string::npos) << hang;
  EXPECT_EQ(tune.GetBarImageTag(12, true, true), "");
  // Without a row length each bar is a row of its own, so bar 2 both begins and ends one.
  tune.LineSize = 0;
  EXPECT_NE(tune.GetBarImageTag(2, true, false).find(";BOL;EOL;"), std::string::npos);

  // Painted sizes are set from outside and have to survive a reload under the same id. Asking for
  // a bar the phrase does not have gives 0.
  tune.SetBarWidth(3, 120);
  tune.SetBarHeight(80);
  ASSERT_TRUE(Load(tune, Repeat("1-0", 96), 3101));
  EXPECT_EQ(tune.GetBarWidth(3), 120);
  EXPECT_EQ(tune.GetBarHeight(), 80);
  EXPECT_EQ(tune.GetBarWidth(40), 0);

  ASSERT_TRUE(Load(tune, Repeat("1-0", 8), 10001));
  EXPECT_NE(tune.GetBarImageTag(0, true, true).find("ScoreImg;NoCache;"), std::string::npos);
  EXPECT_EQ(tune.GetBarWidth(3), 0);
}

// Takes the picture tag from the tune itself, so the score tests check the table around the tags,
// while their wording is tested above. The tag depends on the current row length, so call this
// after LineSize or ShownLineSize has been set.
std::string BarCell(TKvaTune& tune, int bar) {
  const std::string n = std::to_string(bar);
  return "<td>\n<a name=\"bar" + n + "\"></a>\n" + tune.GetBarImageTag(bar, true, false) +
         "\n</td>\n";
}

// The destructor also runs when an ASSERT ends a test early, so a dark scheme cannot leak into
// later tests. The scheme is set before the page colours are updated, the same order as in the
// tests.
class KvaTuneSchemeScore : public testing::Test {
 protected:
  ~KvaTuneSchemeScore() override {
    SetColorScheme("bright");
    UpdateKvaPageColors();
  }
};

TEST_F(KvaTuneSchemeScore, LightScoreRowsHoldLineSizeBars) {
  SetColorScheme("bright");
  UpdateKvaPageColors();
  TKvaTune tune;
  // 17 steps: two full bars of eight and one step that opens a third. With two bars to a row, the
  // last row holds a single cell and is not filled up.
  ASSERT_TRUE(Load(tune,
                   {".LINESIZE=2", "1-0", "*", "*", "*", "*", "*", "*", "*", "*", "*", "*", "*",
                    "*", "*", "*", "*", "1-1"},
                   7));
  ASSERT_EQ(tune.BarCount, 3);
  EXPECT_EQ(tune.WriteScoreHtml(true, false),
            "<table cellpadding=0 cellspacing=0>\n<tr>\n" + BarCell(tune, 0) + BarCell(tune, 1) +
                "</tr>\n<tr>\n" + BarCell(tune, 2) + "</tr>\n</table>");
  EXPECT_EQ(tune.GetBarImageTag(0, true, false).find("Dark;"), std::string::npos);

  tune.LineSize = 0;  // one bar per row
  const std::string one_per_row = tune.WriteScoreHtml(true, false);
  EXPECT_EQ(one_per_row, "<table cellpadding=0 cellspacing=0>\n<tr>\n" + BarCell(tune, 0) +
                             "</tr>\n<tr>\n" + BarCell(tune, 1) + "</tr>\n<tr>\n" +
                             BarCell(tune, 2) + "</tr>\n</table>");

  ASSERT_TRUE(Load(tune, {}, 8));
  EXPECT_EQ(tune.WriteScoreHtml(true, true), "<table cellpadding=0 cellspacing=0>\n</table>");
}

TEST_F(KvaTuneSchemeScore, AShownLineSizeShortensTheRowsAndMovesTheirEnds) {
  SetColorScheme("bright");
  UpdateKvaPageColors();
  TKvaTune tune;
  ASSERT_TRUE(Load(tune, Repeat("1-0", 40), 3101));  // five bars, four per row
  ASSERT_EQ(tune.BarCount, 5);
  ASSERT_EQ(tune.LineSize, 4);
  // Five bars in rows of two give 2 + 2 + 1. The row marks in the tags must follow the shown
  // length: bar 1 now ends a row and bar 2 begins one, which neither does in rows of four.
  tune.ShownLineSize = 2;
  EXPECT_EQ(tune.BarsPerRow(), 2);
  EXPECT_EQ(tune.WriteScoreHtml(true, false),
            "<table cellpadding=0 cellspacing=0>\n<tr>\n" + BarCell(tune, 0) + BarCell(tune, 1) +
                "</tr>\n<tr>\n" + BarCell(tune, 2) + BarCell(tune, 3) + "</tr>\n<tr>\n" +
                BarCell(tune, 4) + "</tr>\n</table>");
  EXPECT_NE(tune.GetBarImageTag(1, true, false).find("EOL;"), std::string::npos);
  EXPECT_NE(tune.GetBarImageTag(2, true, false).find("BOL;"), std::string::npos);

  // Never more bars than the phrase's own rows hold; 0 shows those.
  tune.ShownLineSize = 6;
  EXPECT_EQ(tune.BarsPerRow(), 4);
  tune.ShownLineSize = 0;
  EXPECT_EQ(tune.BarsPerRow(), 4);
  EXPECT_EQ(tune.GetBarImageTag(2, true, false).find("BOL;"), std::string::npos);
}

TEST(KvaScoreRows, TheMostBarsWhoseRowsFitTheRoom) {
  const std::vector<int> widths = {200, 200, 200, 260, 200};
  // The widest row counts, with the edge width added once per row: 200 + 200 + 200 + 260 + 10 =
  // 870. In rows of three the first has 600 + 10 = 610 and the second just 260 + 200 + 10 = 470.
  // Without bars the result is 0, edges or not.
  EXPECT_EQ(WidestScoreRow(widths, 4, 10), 870);
  EXPECT_EQ(WidestScoreRow(widths, 3, 10), 610);
  EXPECT_EQ(WidestScoreRow({}, 4, 10), 0);
  struct Case {
    int line_size;
    int edges;
    int room;
    int per_row;
  };
  const Case cases[] = {
      {4, 0, 860, 4},   // exactly the widest row of four
      {4, 0, 859, 3},   // one pixel less
      {4, 10, 860, 3},  // the strips beside each row count
      {4, 0, 460, 2},   // bars 2 and 3 need 460
      {4, 0, 459, 1},   // a row of two no longer fits
      {4, 0, 100, 1},   // a bar wider than the room still gets its row
      {3, 0, 5000, 3},  // never more than the phrase's rows
      {4, 0, 0, 4},     // an unknown room keeps the phrase's rows
      {0, 0, 5000, 1},  // a phrase without rows has one bar per row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.line_size) + " bars, " + std::to_string(c.room) + " px");
    EXPECT_EQ(BarsPerRowWithin(widths, c.line_size, c.edges, c.room), c.per_row);
  }
}

TEST_F(KvaTuneSchemeScore, DarkScoreFramesEveryRowWithTheStripAndMarksTheBars) {
  SetColorScheme("dark");
  UpdateKvaPageColors();
  TKvaTune tune;
  ASSERT_TRUE(Load(tune, Repeat("1-0", 24), 3101));
  EXPECT_NE(tune.GetBarImageTag(0, true, true).find(";Staff;BOL;Dark;Tab;"), std::string::npos);
  // The third bar ends the row because the phrase ends there, although the row has room for a
  // fourth.
  EXPECT_NE(tune.GetBarImageTag(2, true, true).find(";Staff;Dark;EOL;Tab;"), std::string::npos);
  const std::string strip = KvaStripHtml + "\n";
  // Checked first because an empty strip would let the comparison below pass without proving that
  // the row is framed.
  ASSERT_NE(KvaStripHtml.find("TCOLOR_24x4:14737632"), std::string::npos);
  const std::string score = tune.WriteScoreHtml(true, true);
  EXPECT_EQ(score,
            "<table cellpadding=0 cellspacing=0>\n<tr>\n" + strip +
                "<td>\n<a name=\"bar0\"></a>\n" + tune.GetBarImageTag(0, true, true) +
                "\n</td>\n<td>\n<a name=\"bar1\"></a>\n" + tune.GetBarImageTag(1, true, true) +
                "\n</td>\n<td>\n<a name=\"bar2\"></a>\n" + tune.GetBarImageTag(2, true, true) +
                "\n</td>\n" + strip + "</tr>\n</table>");
}

}  // namespace
}  // namespace orv
