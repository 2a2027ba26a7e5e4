/*
 * Checks the built-in drill library, from the text it produces to the phrase loaded from it, and
 * the history that keeps settings per drill. The library tests take an entry as lines from
 * GetBuiltinDrill, cut off the description where they need the phrase alone, check note lines as
 * text and load the lines into a TKvaTune to compare counts and pitches. A table with one row per
 * drill drives the broadest test. The history tests direct the history root into a test folder
 * through a hook and read stored attributes back through a second TKvaDrills.
 */
#include "speedcourse/KvaDrills.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "foundation/xml/XmlNode.h"
#include "speedcourse/KvaTune.h"
#include "tests/foundation/xml/file_test_support.h"

namespace orv {
namespace {

using Lines = std::vector<std::string>;

// Starts from an empty list because GetBuiltinDrill adds a drill behind the lines it is given; the
// result is then the entry alone.
Lines Entry(int id, int selected = 0) {
  Lines lines;
  GetBuiltinDrill(lines, id, selected);
  return lines;
}

// The lines after the description block.
Lines PhraseLines(const Lines& entry) {
  // An entry without the closing html line has no description, so it counts as phrase from its
  // first line.
  const auto end = std::find(entry.begin(), entry.end(), "</html>");
  return end == entry.end() ? entry : Lines(end + 1, entry.end());
}

// Leaves out what may stand between notes: blank lines, dash lines, "*", remarks, directives and
// markup. Whatever else turns up counts as a note, so a malformed line reaches CheckNoteLine
// instead of being skipped.
bool IsNoteLine(const std::string& line) {
  if (line.empty() || line == "-" || line == "--" || line == "---" || line == "*") return false;
  return line[0] != '#' && line[0] != '.' && line[0] != '<';
}

// "F<k><key>" of a hand bracket; -1 when missing.
int HandValue(const std::string& hand, int finger, char key) {
  const std::string name = "F" + std::to_string(finger) + key + "=";
  // The leading comma ties the match to the start of a key. For ",F2F=10," the number begins five
  // characters after the match, and stoi stops at the next comma, giving 10.
  size_t at = hand.find("," + name);
  if (at == std::string::npos) return -1;
  return std::stoi(hand.substr(at + 1 + name.size()));
}

// Checks one note line against the library's rule: finger and a full hand
// bracket (or "[%]"), the pressing finger on the note's string and fret,
// strings 1..6 and frets 0..24 throughout. `previous` is the hand in force.
void CheckNoteLine(const std::string& line, std::string& previous) {
  // The trace names the line in each failure. A failed ASSERT leaves only this function, so the
  // caller goes on with the next line and `previous` keeps the last full hand that got to the end.
  SCOPED_TRACE(line);
  const size_t dash = line.find('-');
  ASSERT_NE(dash, std::string::npos);
  const int string = std::stoi(line.substr(0, dash));
  // stoi stops at the first character that is no digit, so both "1-12 @4" and the padded "1-9  @1"
  // give their fret.
  const int fret = std::stoi(line.substr(dash + 1));
  EXPECT_TRUE(string >= 1 && string <= 6);
  EXPECT_TRUE(fret >= 0 && fret <= 24);
  const size_t at = line.find('@');
  ASSERT_NE(at, std::string::npos);
  ASSERT_TRUE(at + 1 < line.size() && line[at + 1] >= '1' && line[at + 1] <= '4');
  const int finger = line[at + 1] - '0';
  const size_t open = line.find('[');
  const size_t close = line.find(']');
  ASSERT_TRUE(open != std::string::npos && close != std::string::npos && close > open);
  const std::string hand = line.substr(open, close - open + 1);
  // "[%]" repeats the hand in force, so it can't open a phrase. It leaves `previous` as it is, and
  // a run of such lines is checked against the same full bracket.
  if (hand == "[%]") {
    ASSERT_FALSE(previous.empty());
    EXPECT_EQ(HandValue(previous, finger, 'F'), fret);
    // A finger with P=2 may sound a string other than its own, though still at its own fret. In
    // drill 3704 the hand has F1S=2, F1F=1, F1P=2, so "1-1 @1 [%]" passes on string 1.
    EXPECT_TRUE(HandValue(previous, finger, 'S') == string ||
                HandValue(previous, finger, 'P') == 2);
    return;
  }
  EXPECT_TRUE(hand.starts_with("[FV=2,"));
  EXPECT_TRUE(hand.ends_with(",E=1]"));
  for (int k = 1; k <= 4; ++k) {
    const int s = HandValue(hand, k, 'S');
    const int f = HandValue(hand, k, 'F');
    EXPECT_TRUE(s >= 1 && s <= 6) << "finger " << k;
    EXPECT_TRUE(f >= 0 && f <= 24) << "finger " << k;
    // HandValue gives -1 for a missing key, so this fails when the bracket says nothing about the
    // finger's P.
    EXPECT_TRUE(HandValue(hand, k, 'P') >= 0) << "finger " << k;
  }
  EXPECT_EQ(HandValue(hand, finger, 'S'), string);
  EXPECT_EQ(HandValue(hand, finger, 'F'), fret);
  // With a full bracket the sounding finger must have P=1; the allowance for P=2 holds for
  // repeated hands alone.
  EXPECT_EQ(HandValue(hand, finger, 'P'), 1);
  previous = hand;
}

// The hand in force starts empty with each call, so the first fingered note of the lines passed in
// must carry a full bracket. In a tapping phrase, notes ending in " t" carry neither finger nor
// hand and leave the hand in force untouched.
void CheckNoteLines(const Lines& phrase, bool tapping) {
  std::string previous;
  for (const std::string& line : phrase) {
    if (!IsNoteLine(line)) continue;
    if (tapping && line.ends_with(" t")) {
      EXPECT_EQ(line.find_first_of("@["), std::string::npos) << line;
      continue;
    }
    CheckNoteLine(line, previous);
  }
}

// What one drill must yield: its directive lines as written and the values the loaded tune
// reports. `steps` is compared with NoteCount.
struct DrillRow {
  int id;
  Lines directives;
  int steps;
  int bars;
  int lineSize;
  int loop;
  int beatDiv;
};

// In each row steps = bars * 2 * beatDiv: 3101 has 12 * 2 * 4 = 96, 3701 has 10 * 2 * 12 = 240. A
// changed phrase therefore usually needs both counts changed. Rows without directives show the
// defaults: line size 4, loop 0, beat division 4. Row 3408 spells its directives in mixed case and
// must be read like the others.
const std::vector<DrillRow>& DrillRows() {
  static const std::vector<DrillRow> rows = {
      {3101, {}, 96, 12, 4, 0, 4},
      {3102, {}, 192, 24, 4, 0, 4},
      {3103, {}, 192, 24, 4, 0, 4},
      {3104, {}, 96, 12, 4, 0, 4},
      {3201, {}, 192, 24, 4, 0, 4},
      {3202, {}, 192, 24, 4, 0, 4},
      {3203, {}, 184, 23, 4, 0, 4},
      {3204, {}, 192, 24, 4, 0, 4},
      {3205, {}, 96, 12, 4, 0, 4},
      {3301, {".LINESIZE=3", ".LOOP=2"}, 96, 12, 3, 2, 4},
      {3302, {".LINESIZE=3"}, 96, 12, 3, 0, 4},
      {3303, {".LINESIZE=3"}, 96, 12, 3, 0, 4},
      {3408, {".Loop=2", ".LineSize=3"}, 72, 9, 3, 2, 4},
      {3411, {}, 32, 4, 4, 0, 4},
      {3412, {}, 32, 4, 4, 0, 4},
      {3413, {}, 32, 4, 4, 0, 4},
      {3414, {}, 32, 4, 4, 0, 4},
      {3415, {}, 32, 4, 4, 0, 4},
      {3501, {".LINESIZE=3"}, 96, 12, 3, 0, 4},
      {3503, {".LINESIZE=4"}, 64, 8, 4, 0, 4},
      {3504, {".LINESIZE=3"}, 96, 12, 3, 0, 4},
      {3505, {".LINESIZE=4"}, 176, 22, 4, 0, 4},
      {3701, {".BEATDIVISION=12", ".LINESIZE=2"}, 240, 10, 2, 0, 12},
      {3702, {".BEATDIVISION=12", ".LINESIZE=2"}, 240, 10, 2, 0, 12},
      {3703, {".BEATDIVISION=8", ".LINESIZE=2", ".Loop=2"}, 256, 16, 2, 2, 8},
      {3704, {".BEATDIVISION=4", ".LINESIZE=4"}, 64, 8, 4, 0, 4},
      {3705, {".BEATDIVISION=4", ".LINESIZE=4"}, 64, 8, 4, 0, 4},
      {3706, {".BEATDIVISION=4", ".LINESIZE=2"}, 64, 8, 2, 0, 4},
  };
  return rows;
}

TEST(KvaLibrary, EveryDrillLoadsWithItsDirectivesCountsAndHandRule) {
  // A drill added to the library without a row here fails at once, instead of going untested.
  ASSERT_EQ(DrillRows().size(), BuiltinDrillIds().size());
  for (const DrillRow& row : DrillRows()) {
    SCOPED_TRACE(row.id);
    const Lines entry = Entry(row.id);
    const Lines phrase = PhraseLines(entry);
    Lines directives;
    for (const std::string& line : phrase)
      if (!line.empty() && line[0] == '.') directives.push_back(line);
    EXPECT_EQ(directives, row.directives);
    // 3703 is the one drill allowed to have notes without a finger and a hand.
    CheckNoteLines(phrase, row.id == 3703);

    TKvaTune tune;
    Lines lines = entry;
    const KvaLoadResult result = tune.LoadFromLines(lines, row.id);
    ASSERT_TRUE(result) << result.message;
    EXPECT_EQ(tune.NoteCount, row.steps);
    EXPECT_EQ(tune.BarCount, row.bars);
    EXPECT_EQ(tune.LineSize, row.lineSize);
    EXPECT_EQ(tune.Loop, row.loop);
    EXPECT_EQ(tune.BeatDiv, row.beatDiv);
    EXPECT_NE(tune.Description.find("Back to Drills list"), std::string::npos);
    EXPECT_GT(tune.GetMaxFret(), 0);
  }
}

TEST(KvaLibrary, PhraseOpeningsAndTheDemoPhrase) {
  const Lines zigzag = PhraseLines(Entry(3101));
  const std::string first =
      "6-3 @1 [FV=2,F1S=6,F1F=3,F1P=1,F2S=5,F2F=4,F2P=0,F3S=5,F3F=5,F3P=0,F4S=5,F4F=6,F4P=0,E=1]";
  ASSERT_GE(zigzag.size(), 6u);
  // The opening writes each note twice with a dash line after it: the first note stands at 0 and
  // 2, the second at 4 and 6.
  EXPECT_EQ(Lines(zigzag.begin(), zigzag.begin() + 4), (Lines{first, "-", first, "-"}));
  EXPECT_EQ(zigzag[5], "-");
  EXPECT_EQ(zigzag[6], zigzag[4]);
  EXPECT_NE(zigzag[4], first);

  const Lines burst = PhraseLines(Entry(3701));
  EXPECT_EQ(Lines(burst.begin(), burst.begin() + 3),
            (Lines{".BEATDIVISION=12", ".LINESIZE=2", "# 1 and 2..."}));
  EXPECT_EQ(burst[4], "--");
  // The expected 20 rests on five lines of music, which agrees with the table: 10 bars at a line
  // size of 2.
  const auto pulled = std::count_if(burst.begin(), burst.end(),
                                    [](const std::string& l) { return l.ends_with(" p"); });
  EXPECT_EQ(pulled, 5 * 2 * 2);  // two pulled notes in each of two triplets per line

  const Lines tapping = PhraseLines(Entry(3703));
  EXPECT_NE(std::find(tapping.begin(), tapping.end(), "2-12 t"), tapping.end());

  const Lines sweep = PhraseLines(Entry(3704));
  EXPECT_EQ(Lines(sweep.begin(), sweep.begin() + 6),
            (Lines{".BEATDIVISION=4", ".LINESIZE=4",
                   "4-3 @3 [FV=2,F1S=2,F1F=1,F1P=2,F2S=3,F2F=2,F2P=1,F3S=4,F3F=3,F3P=1,F4S=1,"
                   "F4F=4,F4P=0,E=1] D",
                   "3-2 @2 [%] D", "2-1 @1 [%] D", "1-1 @1 [%] D"}));

  const Lines combo = PhraseLines(Entry(3505));
  EXPECT_GE(std::count_if(combo.begin(), combo.end(), IsNoteLine), 32);
}

// The five scale positions: 16 notes up and 16 back down, all in one major
// scale, each position a different place on the neck.
TEST(KvaLibrary, ScalePositionsPlayOneMajorScaleUpAndDown) {
  // Both sets gather over all five drills. If one position strayed from the scale, its foreign
  // note would make an eighth pitch class, even if that drill alone had seven.
  std::set<int> pitch_classes;
  std::set<int> lowest_frets;
  for (int id = 3411; id <= 3415; ++id) {
    SCOPED_TRACE(id);
    TKvaTune tune;
    Lines lines = Entry(id);
    ASSERT_TRUE(tune.LoadFromLines(lines, id));
    ASSERT_EQ(tune.NoteCount, 32);
    for (int i = 0; i < 32; ++i) {
      pitch_classes.insert(tune.Notes[i].Note % 12);
      // Index 16 belongs to neither run: notes 0 to 15 rise, and the fall is checked from 17 on.
      // The turn is checked after the loop, where note 16 must lie above note 15, so it is the top
      // of the phrase.
      if (i > 0 && i < 16) {
        EXPECT_GT(tune.Notes[i].Note, tune.Notes[i - 1].Note);
      }
      if (i > 16) {
        EXPECT_LT(tune.Notes[i].Note, tune.Notes[i - 1].Note);
      }
    }
    EXPECT_GT(tune.Notes[16].Note, tune.Notes[15].Note);
    // Starts at 24, the highest fret the hand rule allows, so the first note can only lower or
    // match it.
    int lowest = 24;
    for (const TNoteRec& note : tune.Notes) lowest = std::min<int>(lowest, note.Fret);
    lowest_frets.insert(lowest);
  }
  EXPECT_EQ(pitch_classes.size(), 7u);
  // Pitch numbers modulo 12 with C as 0: D, E, F sharp, G, A, B and C sharp.
  const std::set<int> d_major = {2, 4, 6, 7, 9, 11, 1};
  EXPECT_EQ(pitch_classes, d_major);
  EXPECT_EQ(lowest_frets.size(), 5u);
}

TEST(KvaLibrary, PoolHoldsOneHundredOneBarBlocks) {
  // The line put in first must be gone afterwards: the pool replaces the list, while a drill is
  // added behind it.
  Lines lines = {"replaced"};
  GetBuiltinDrill(lines, kDrillPool, 0);
  // A block has 11 lines: the number at 0, a blank at 1, four notes at 2 to 5, a blank at 6 and
  // four notes at 7 to 10.
  ASSERT_EQ(lines.size(), 100u * 11);
  const std::string block_one_hand = "F2S=1,F2F=10,F2P=0,F3S=1,F3F=11,F3P=0,F4S=1,F4F=12,";
  EXPECT_EQ(lines[2], "1-12 @4 [FV=2,F1S=1,F1F=9,F1P=0," + block_one_hand + "F4P=1,E=1] /F /D");
  EXPECT_EQ(lines[5], "1-9  @1 [FV=2,F1S=1,F1F=9,F1P=1," + block_one_hand + "F4P=0,E=1]");
  std::set<int> strings, frets;
  int descending = 0;
  for (int b = 0; b < 100; ++b) {
    SCOPED_TRACE(b + 1);
    const auto first = lines.begin() + 11 * b;
    EXPECT_EQ(first[0], "#" + std::to_string(b + 1));
    EXPECT_EQ(first[1], "");
    EXPECT_EQ(first[6], "");
    Lines block(first, first + 11);
    // Each block is checked and loaded by itself, so it has to bring its own full hand and can't
    // lean on the block before it.
    CheckNoteLines(block, false);
    TKvaTune tune;
    ASSERT_TRUE(tune.LoadFromLines(block, kDrillPool));
    EXPECT_EQ(tune.NoteCount, 8);
    EXPECT_EQ(tune.BarCount, 1);
    for (const TNoteRec& note : tune.Notes) {
      EXPECT_TRUE(note.Fret >= 1 && note.Fret <= 15);
      strings.insert(note.String);
      frets.insert(note.Fret);
    }
    // Counts blocks whose second note is lower than the first. The wide bounds below ask only that
    // both directions are well represented, not for a set number.
    if (tune.Notes[1].Note < tune.Notes[0].Note) ++descending;
  }
  EXPECT_EQ(strings.size(), 6u);
  EXPECT_GE(frets.size(), 12u);
  EXPECT_TRUE(descending > 20 && descending < 80);
  EXPECT_EQ(Lines(lines.begin() + 7, lines.begin() + 11).size(), 4u);
  // The second half of block 1 runs 1-10 @4, 1-9 @3, 1-8 @2, 1-7 @1: the pattern of its first
  // half, which starts at 1-12, moved two frets down.
  for (int k = 0; k < 4; ++k)
    EXPECT_TRUE(lines[7 + k].starts_with("1-" + std::to_string(10 - k) + " @" +
                                         std::to_string(4 - k) + " "));

  TKvaTune pool;
  ASSERT_TRUE(pool.LoadFromLines(lines, kDrillPool));
  EXPECT_EQ(pool.NoteCount, 800);
  EXPECT_EQ(pool.BarCount, 100);
  // 792 = 99 * 8 is the first note of the last block, where the bar number 100 is expected.
  EXPECT_EQ(pool.Notes[792].BarInf, 100);
}

TEST(KvaLibrary, FingeringPhraseIsOneBarInTheSecondPosition) {
  const Lines lines = Entry(kDrillFingering);
  // Eight lines for eight notes: this entry has no description, directives or dash lines, which is
  // why the loaded Description is empty below.
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0],
            "5-3 @2 [FV=2,F1S=4,F1F=2,F1P=0,F2S=5,F2F=3,F2P=1,F3S=4,F3F=4,F3P=0,F4S=4,F4F=5,"
            "F4P=0,E=1] /U");
  EXPECT_EQ(lines[7],
            "3-5 @4 [FV=2,F1S=2,F1F=2,F1P=0,F2S=2,F2F=3,F2P=0,F3S=2,F3F=4,F3P=0,F4S=3,F4F=5,"
            "F4P=1,E=1]");
  CheckNoteLines(lines, false);
  TKvaTune tune;
  Lines copy = lines;
  ASSERT_TRUE(tune.LoadFromLines(copy, kDrillFingering));
  EXPECT_EQ(tune.NoteCount, 8);
  EXPECT_EQ(tune.BarCount, 1);
  EXPECT_TRUE(tune.Description.empty());
}

TEST(KvaLibrary, MenuMarksTheSelectedDrillOnly) {
  const Lines menu = Entry(kDrillsMenu, 3411);
  ASSERT_GE(menu.size(), 8u);
  // Three columns that stand side by side where the page has room for them.
  const std::string column = "<div style=\"float: left; margin-right: 50px\">";
  EXPECT_EQ(menu.front(), column);
  EXPECT_EQ(Lines(menu.end() - 4, menu.end()),
            (Lines{"</div>", "<div style=\"clear: both\"></div>", "<p>&nbsp;", "<p>&nbsp;"}));
  std::vector<std::string> marked;
  int entries = 0;
  for (const std::string& line : menu) {
    if (line.find("kva:drills.Drill:") != std::string::npos) ++entries;
    if (line.find("&nbsp;&bull;") != std::string::npos) marked.push_back(line);
  }
  // One link per drill, the same 28 as the rows of DrillRows(); a new drill changes both.
  EXPECT_EQ(entries, 28);
  ASSERT_EQ(marked.size(), 1u);
  // The number shown in the menu is not taken from the end of the id: 3411 appears as 4.1, and
  // 3102 as 1.1.
  EXPECT_TRUE(marked[0].starts_with("<br>4.1&nbsp;"));
  EXPECT_EQ(std::count(menu.begin(), menu.end(), column), 3);
  // Counts lines that are exactly a closing tag, one per column. The clearing element near the end
  // opens and closes on one line and so is not counted.
  EXPECT_EQ(std::count(menu.begin(), menu.end(), "</div>"), 3);

  const Lines plain = Entry(kDrillsMenu);
  EXPECT_NE(std::find(plain.begin(), plain.end(),
                      "<br>1.1&nbsp;<a href=\"kva:drills.Drill:3102;1.1 String by string\">"
                      "String by string</a>"),
            plain.end());
  // Group 7: a break between its third and fourth entries, one break at the end.
  const auto tapping = std::find_if(plain.begin(), plain.end(), [](const std::string& l) {
    return l.starts_with("<br>7.3&nbsp;");
  });
  ASSERT_NE(tapping, plain.end());
  EXPECT_EQ(tapping[1], "<br>");
  EXPECT_TRUE(tapping[2].starts_with("<br>7.4&nbsp;"));
  // The last four lines are the closing ones checked above, so -5 is the break that ends group 7
  // and -6 its last entry.
  EXPECT_EQ(plain.end()[-5], "<br>");
  EXPECT_TRUE(plain.end()[-6].starts_with("<br>7.6&nbsp;"));
}

TEST(KvaLibrary, DescriptionItemsAndEntriesWithoutPhrase) {
  // A drill added after an item starts with a break.
  Lines lines = {"<li>", "an item"};
  // The two lines already there stay at 0 and 1, so the new entry begins at index 2.
  GetBuiltinDrill(lines, 3205, 0);
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[2], "<html>");
  EXPECT_EQ(lines[3], "<p><ul>");
  EXPECT_EQ(lines[4], "<br><br>");
  EXPECT_EQ(lines[5], "<li>");

  TKvaTune tune;
  Lines drill = Entry(3205);
  ASSERT_TRUE(tune.LoadFromLines(drill, 3205));
  EXPECT_EQ(tune.NoteCount, 96);
  const std::string& description = tune.Description;
  const size_t back = description.find("Back to Drills list");
  ASSERT_NE(back, std::string::npos);
  int items_before_back = 0;
  // Searching on from at + 1 keeps the loop from finding the same item again, and it stops at the
  // back link's text.
  for (size_t at = description.find("<li>"); at != std::string::npos && at < back;
       at = description.find("<li>", at + 1))
    ++items_before_back;
  EXPECT_EQ(items_before_back, 7);  // six items, then the back link's own
  EXPECT_NE(description.find("<calc TranspRoot>"), std::string::npos);
  EXPECT_NE(description.find("<calc DrillFingeringYesNo>"), std::string::npos);

  const Lines burst = Entry(3701);
  // The lines are joined so that one search covers the whole entry, description and phrase.
  const std::string joined = [&] {
    std::string text;
    for (const std::string& l : burst) text += l + "\n";
    return text;
  }();
  EXPECT_EQ(joined.find("TranspRoot"), std::string::npos);
  EXPECT_EQ(joined.find("DrillFingeringYesNo"), std::string::npos);

  const Lines chromatic = Entry(3303);
  const std::string chromatic_text = chromatic[3];
  EXPECT_NE(chromatic_text.find("elements of Class 3"), std::string::npos);

  // This entry ends with its description. Loading it must still succeed, with zero notes, since a
  // missing phrase is no error.
  Lines random = Entry(kDrillLinearRandom);
  EXPECT_EQ(random.back(), "</html>");
  TKvaTune random_tune;
  ASSERT_TRUE(random_tune.LoadFromLines(random, kDrillLinearRandom));
  EXPECT_EQ(random_tune.NoteCount, 0);
  EXPECT_NE(random_tune.Description.find("random phrase of 8 notes"), std::string::npos);
  EXPECT_NE(random_tune.Description.find("kva:random_new"), std::string::npos);

  Lines untouched = {"kept"};
  // 3402 is not among the drills; an unknown id leaves the caller's list as it was.
  GetBuiltinDrill(untouched, 3402, 0);
  EXPECT_EQ(untouched, Lines{"kept"});
}

// ---- the drill settings history ------------------------------------------------------

class KvaDrillsTest : public test::FileTest {
 protected:
  // The base set-up runs before folder_ is read. The hook captures this fixture and reads root_ at
  // each call, so TearDown has to clear it before the fixture is gone.
  void SetUp() override {
    FileTest::SetUp();
    root_ = (folder_ / "users" / "anna" / "history").string();
    SetUserHistoryFolderHook([this] { return root_; });
  }
  void TearDown() override { SetUserHistoryFolderHook(nullptr); }

  std::vector<std::filesystem::path> SyncFiles() const {
    std::vector<std::filesystem::path> files;
    const auto folder = std::filesystem::path(root_) / "kva" / "kva_drills";
    // directory_iterator throws on a folder that doesn't exist, so a history never stored gives an
    // empty list instead.
    if (!std::filesystem::exists(folder)) return files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      if (entry.path().extension() == ".sync") files.push_back(entry.path());
    return files;
  }

  std::string root_;
};

TEST_F(KvaDrillsTest, AddRecentKeepsOneNodePerDrillAndItsMode) {
  TKvaDrills drills("kva_drills", "W-12ab34cd", 3);
  TXMLNode* first = drills.AddRecent("3101");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Tag(), "C3101");
  EXPECT_EQ(first->GetAttr("sc"), "1");
  EXPECT_EQ(first->SortKey(), "3101");
  // Set to a value other than the one a new node starts with, so that the next AddRecent would
  // show if it reset an existing node.
  first->SetAttr("sc", "0");
  EXPECT_EQ(drills.AddRecent("3101"), first);
  EXPECT_EQ(first->GetAttr("sc"), "0");
  EXPECT_EQ(drills.GetDrillsNode()->Count(), 1);
  EXPECT_EQ(drills.GetCurrentDrill(), first);

  TXMLNode* other = drills.AddRecent("3411");
  EXPECT_EQ(drills.GetDrillsNode()->Count(), 2);
  // The current drill is the one added last, and adding a second leaves the first in place.
  EXPECT_EQ(drills.GetCurrentDrill(), other);
  EXPECT_EQ(drills.GetDrillsNode(), drills.GetDataNode()->FindNode("drills", false));
}

TEST_F(KvaDrillsTest, StoredAttributesComeBackFromTheSyncFile) {
  {
    // The inner scope ends this instance before the file is read, so what the second one finds
    // comes from disk.
    TKvaDrills drills("kva_drills", "W-12ab34cd", 3);
    drills.Reload({});
    TXMLNode* node = drills.AddRecent("3205");
    node->SetAttr("mm", "120");
    node->SetAttr("m0", "5000");
    // The comma and the space must survive being stored in the name=value text.
    node->SetAttr("note", "a, b");
    // Storing concerns the current drill, so it has to happen before AddRecent moves on to the
    // next one.
    drills.StoreCurrentDrill();
    drills.AddRecent("3101");
    drills.StoreCurrentDrill();
  }
  const auto files = SyncFiles();
  // Two drills were stored, yet they share one file.
  ASSERT_EQ(files.size(), 1u);
  const std::string text = test::ReadBytes(files[0]);
  EXPECT_NE(text.find("C3205"), std::string::npos);
  EXPECT_NE(text.find("mm=120"), std::string::npos);

  TKvaDrills reopened("kva_drills", "W-12ab34cd", 3);
  reopened.Reload({});
  TXMLNode* node = reopened.AddRecent("3205");
  EXPECT_EQ(node->GetAttr("sc"), "1");
  EXPECT_EQ(node->GetAttr("mm"), "120");
  EXPECT_EQ(node->GetAttr("m0"), "5000");
  EXPECT_EQ(node->GetAttr("note"), "a, b");
  // sc, mm, m0 and note: AddRecent on the reloaded node adds nothing to what was stored.
  EXPECT_EQ(node->GetAttrCount(), 4);

  // A stored empty text leaves no attributes.
  node->Clear(false);
  reopened.StoreCurrentDrill();
  // Set after storing, so it exists only in memory. Loading must drop it and not merge the stored
  // text into the node, which leaves zero attributes.
  node->SetAttr("mm", "99");
  reopened.LoadCurrentDrill();
  EXPECT_EQ(node->GetAttrCount(), 0);
}

}  // namespace
}  // namespace orv
