/*
 * Builds the text of the speed course's drill pages as lists of HTML and phrase lines, and keeps
 * the settings of the drill chosen last. GetBuiltinDrill picks the content by id: the fingering
 * phrase, the drills menu, the pool text, or a drill page made of description items, links and a
 * phrase read from the compiled-in library. A menu link carries the drill's id, number and title.
 * The TKvaDrills methods work on a separate track: AddRecent makes a node under "drills" the
 * current one, and the store and load methods copy that node's attributes to and from Values under
 * the node's tag.
 */
#include "speedcourse/KvaDrills.h"

#include <QFile>
#include <algorithm>
#include <initializer_list>

#include "foundation/AppStrings.h"
#include "foundation/TextHelpers.h"
#include "foundation/xml/XmlNode.h"

// The phrase texts are compiled in from speedcourse/library/.
static void InitKvaLibraryResources() {
  // Q_INIT_RESOURCE declares a function of its own and so must not be used inside a namespace;
  // that is why this wrapper stands outside orv. The call keeps the resource registered even when
  // the code is linked from a static library, where the linker may drop the automatic
  // registration.
  Q_INIT_RESOURCE(kva_library);
}

namespace orv {

namespace {

// ---- the drills menu --------------------------------------------------------------

struct MenuEntry {
  // Number and title go into the page unescaped, also inside a double-quoted href, so neither may
  // contain a double quote or an angle bracket.
  const char* number;
  // Goes into the link as the drill's id and is compared with the selected id to place the bullet.
  int id;
  const char* title;
};

// The heading is ready-made HTML and is written out as it stands, without translation.
struct MenuGroup {
  const char* heading;
  std::vector<MenuEntry> entries;
};

// Outer level: page columns from left to right; inner level: the groups from top to bottom. The
// groups are numbered across the columns, so the first column holds 1, 3 and 5 and the second 2, 4
// and 6. AppendMenu treats the last column specially, so adding a column after it or moving it
// changes the line spacing. The table is built on the first call and the reference stays valid
// until the program ends.
const std::vector<std::vector<MenuGroup>>& MenuColumns() {
  static const std::vector<std::vector<MenuGroup>> columns = {
      {
          {"<font size=+1><b>1. Single Speed Training</b></font>",
           {{"1.1", 3102, "String by string"},
            {"1.2", 3104, "Diagonal"},
            {"1.3", 3103, "Chromatic"},
            {"1.4", 3101, "Zig zag"}}},
          {"<font size=+1><b>3. Chromatic Speed Training</b></font>",
           {{"3.1", 3301, "Fixed position"},
            {"3.2", 3302, "Moving position"},
            {"3.3", 3303, "Chromatic scale"}}},
          {"<font size=+1><b>5. Pattern Speed Training</b></font>",
           {{"5.1", 3501, "1234 Pattern"},
            {"5.2", 3503, "13 Pattern"},
            {"5.3", 3504, "1357 Arpeggio"},
            {"5.4", 3505, "1357-6543 Combo"}}},
      },
      {
          {"<font size=+1><b>2. Double Speed Training</b></font>",
           {{"2.1", 3205, "Single to double, short"},
            {"2.2", 3204, "Single to double, long"},
            {"2.3", 3202, "Right hand stamina"}}},
          {"<font size=+1><b>4. Scale Speed Training</b></font>",
           {{"4.1", 3411, "Position 1 ([C]AGED)"},
            {"4.2", 3412, "Position 2 (C[A]GED)"},
            {"4.3", 3413, "Position 3 (CA[G]ED)"},
            {"4.4", 3414, "Position 4 (CAG[E]D)"},
            {"4.5", 3415, "Position 5 (CAGE[D])"},
            {"4.6", 3408, "Diminished"}}},
          {"<font size=+1><b>6. Random Speed Training</b></font>",
           {{"6.1", 3601, "Linear phrases"}, {"6.2", 3602, "Non-linear phrases"}}},
      },
      {
          {"<font size=+1><b>7. Burst Speed & Special Drills</b></font>",
           {{"7.1", 3701, "Pull-off burst"},
            {"7.2", 3702, "Hammer-on burst"},
            {"7.3", 3703, "Tapping (32nd notes)"},
            {"7.4", 3704, "Sweep Picking ex. 1"},
            {"7.5", 3705, "Sweep Picking ex. 2"},
            {"7.6", 3706, "Ex. 3 (2-chord sweep)"}}},
      },
  };
  return columns;
}

// Makes one menu line. Entry 1.1 gives a link to "kva:drills.Drill:3102;1.1 String by string" with
// "String by string" as its visible text, and the number stands unlinked before it. The leading
// break starts a new line, so callers add none between entries.
std::string MenuEntryLine(const MenuEntry& entry, int selected_id) {
  const std::string number = entry.number;
  const std::string title = entry.title;
  std::string line = "<br>" + number +
                     "&nbsp;<a href=\"kva:drills.Drill:" + std::to_string(entry.id) + ";" + number +
                     " " + title + "\">" + title + "</a>";
  // Marks the drill the learner has selected; an id that matches no entry simply leaves the menu
  // without a bullet.
  if (entry.id == selected_id) line += "&nbsp;&bull;";
  return line;
}

// Removes every "temp" element (start tag, content, end tag) from the lines;
// an element may span lines.
void RemoveTempElements(std::vector<std::string>& lines) {
  // Kept outside the loop so that an element opened on one line goes on swallowing text on the
  // next ones until its end tag. Elements do not nest: the first end tag closes. For
  // "a<temp>b</temp>c" the start tag is found at 1, content begins at 7, the end tag is found at
  // 8, copying resumes at 15, and "ac" is left.
  bool inside = false;
  for (std::string& line : lines) {
    std::string kept;
    size_t at = 0;
    while (at < line.size()) {
      if (inside) {
        const size_t close = line.find("</temp>", at);
        if (close == std::string::npos) {
          at = line.size();
        } else {
          at = close + 7;
          inside = false;
        }
      } else {
        const size_t open = line.find("<temp", at);
        // Only "<temp" followed by ">", a space or the end of the line counts as the start tag. In
        // "<template>" the five characters are copied as ordinary text and the search goes on
        // behind them, which also guarantees that the loop advances.
        if (open == std::string::npos ||
            (open + 5 < line.size() && line[open + 5] != '>' && line[open + 5] != ' ')) {
          const size_t end = open == std::string::npos ? line.size() : open + 5;
          kept += line.substr(at, end - at);
          at = end;
        } else {
          kept += line.substr(at, open - at);
          // A start tag broken across lines has no ">" here; the rest of it on the next line is
          // then dropped along with the content.
          const size_t tag_end = line.find('>', open);
          at = tag_end == std::string::npos ? line.size() : tag_end + 1;
          inside = true;
        }
      }
    }
    // A line that loses all its text stays as an empty string, so the number of lines never
    // changes. AppendMenu relies on this when it copies the result back.
    line = kept;
  }
}

// The columns stand side by side as far as the page is wide; a column with
// no room left beside the others goes below them, and a column wider than
// the page breaks its lines, so that the page never scrolls sideways.
void AppendMenu(std::vector<std::string>& lines, int selected_id) {
  // Remembers where the menu begins, because the caller's list may already hold lines that must
  // stay untouched.
  const size_t first = lines.size();
  const auto& columns = MenuColumns();
  for (size_t c = 0; c < columns.size(); ++c) {
    // Closes the column before; the last column is closed after the loop.
    if (c > 0) lines.push_back("</div>");
    lines.push_back("<div style=\"float: left; margin-right: 50px\">");
    const bool last_column = c + 1 == columns.size();
    for (const MenuGroup& group : columns[c]) {
      lines.push_back(group.heading);
      lines.push_back("<br>");
      for (size_t e = 0; e < group.entries.size(); ++e) {
        // Sets the sweep picking drills apart: an extra break comes before the fourth entry of the
        // last column, 7.4. The index counts within a group, so a second group in that column
        // would get the same gap.
        if (last_column && e == 3) lines.push_back("<br>");
        lines.push_back(MenuEntryLine(group.entries[e], selected_id));
      }
      lines.push_back("<br>");
      if (!last_column) lines.push_back("<br>");
    }
  }
  lines.push_back("</div>");
  // Ends the floating, so that whatever follows starts below the tallest column and not beside it.
  lines.push_back("<div style=\"clear: both\"></div>");
  lines.push_back("<p>&nbsp;");
  lines.push_back("<p>&nbsp;");
  // Only the lines added here are filtered, on a copy. As the filter keeps the line count, the
  // copy fits exactly over the originals.
  std::vector<std::string> added(lines.begin() + static_cast<long>(first), lines.end());
  RemoveTempElements(added);
  std::copy(added.begin(), added.end(), lines.begin() + static_cast<long>(first));
}

// ---- drill descriptions -------------------------------------------------------------

// One description item: its lines (the first starts the item, the others
// continue it) and whether they are translated.
struct Item {
  // Plain pointers, so the texts must be string literals or otherwise outlive the item. Each line
  // is looked up for translation on its own, so splitting or joining lines changes the texts to be
  // translated.
  std::vector<const char*> lines;
  // False for the scale position drills, whose text is shown as written.
  bool translated = true;
};

// Gives the description items in page order. The English literals double as the keys handed to
// Translate, so rewording one also needs its translation changed.
std::vector<Item> DrillItems(int id) {
  switch (id) {
    case 3101:
      return {{{"This exercise works primarily on raw right-hand speed, plus an element of "
                "control and coordination caused by the zig-zag fingering movement."}},
              {{"Use only downstrokes in the first half (bar 1 to 6)"}},
              {{"Use only upstrokes in the second half (bar 7 to 12)"}}};
    case 3102:
      return {{{"This exercise works on right-hand speed and secondarily on stamina and "
                "left-hand coordination."}},
              {{"Use <b>only downstrokes</b> in the first half (bar 1 to 12)"}},
              {{"Use <b>only upstrokes</b> in the second half (bar 13 to 24)"}}};
    case 3103:
      return {{{"This exercise combines raw right-hand speed with left-hand position shifts, "
                "using a chromatic scale."}},
              {{"Use only downstrokes in the first half (bar 1 to 12)"}},
              {{"Use only upstrokes in the second half (bar 13 to 24)"}}};
    case 3104:
      return {{{"This exercise acts primarily on right-hand raw speed, and secondarily on "
                "balancing all four left-hand fingers."}},
              {{"Use <b>only downstrokes</b> in the first half (bar 1 to 6) and <b>only "
                "upstrokes</b> in the second half (bar 7 to 12)"}}};
    case 3201:
      return {{{"This exercise works on converting single speed into double (alternate "
                "picking) speed with 4-bar phrases."}},
              {{"On each line, play the first two bars with downstrokes only, and the other two "
                "bars with alternate picking (Down-Up-Down-Up)."}},
              {{"Alternatively, play the first two bars with upstrokes, and the last two bars "
                "with \"inverted\" alternate picking (i.e. with an upstroke on the downbeat)."}}};
    case 3202:
      return {{{"Right-hand strength and stamina exercise, plus inverted picking."}},
              {{"Play the bars 1-14 with Down-Up alternate picking and bars 15-24 with Up-Down "
                "(inverted) picking."}},
              {{"If switching from Down-Up to Up-Down throws you off, skip the last few notes at "
                "bar 13, so you can start properly at bar 14 with the Up-Down inverted "
                "picking."}}};
    case 3203:
      return {
          {{"This exercise works on converting single speed into double (alternate "
            "picking) speed using short 2-bar phrases."}}};
    case 3204:
      return {{{"This exercise works on converting single speed into double (alternate "
                "picking) speed."}},
              {{"In each bar, play the first two notes with downstrokes, and the other four "
                "notes with alternate picking (Down-Up-Down-Up)."}},
              {{"Alternatively, play the first two notes with upstrokes, and the other with "
                "INVERTED alternate picking (Up-Down-Up-Down)"}}};
    case 3205:
      return {{{"This exercise converts single speed into double speed with inverted "
                "picking."}},
              {{"In each bar, play the first two notes with downstrokes only, and the other four "
                "notes with alternated down- and up strokes."}},
              {{"Optional but recommended: from bar 8 to 12 invert the strokes: first two "
                "upstrokes, then up-down-up-down."}}};
    case 3301:
      return {{{"This exercise works on developing left-hand control and agility, without "
                "other complications."}},
              {{"Optionally you can use inverted alternate picking when going from higher "
                "strings to lower strings."}}};
    case 3302:
      return {{{"This exercise develops left-hand coordination (finger movement and lateral "
                "shifts)"}},
              {{"Optionally you can use inverted alternate picking when going from higher "
                "strings to lower strings."}}};
    case 3303:
      return {{{"This exercise uses a two-octave chromatic scale, played up and down, and "
                "combines all the elements of Class 3 phrasing."}},
              {{"Optionally, you can use inverted alternate picking when going from higher "
                "strings to lower strings."}}};
    case 3408:
      return {{{"This exercise uses a diminished scale played up and down twice."}},
              {{"The characteristic fingering of this position is an excellent four-finger "
                "exercise."}},
              {{"Optionally you can use semi-alternate picking."}}};
    case 3411:
      return {{{"ALPHA scale position 1 ([C]AGED)"}, false}};
    case 3412:
      return {{{"BETA scale position 2 (C[A]GED)"}, false}};
    case 3413:
      return {{{"GAMMA scale position (CA[G]ED)"}, false}};
    case 3414:
      return {{{"DELTA scale position (CAG[E]D)"}, false}};
    case 3415:
      return {{{"EPSILON scale position (CAGE[D])"}, false}};
    case 3501:
      return {{{"This exercise uses a \"1234\" pattern on a major scale position."}},
              {{"Optionally you can use semi-alternate picking."}}};
    case 3503:
      return {{{"This exercise uses a \"1-3\" pattern on a major scale."}}};
    case 3504:
      return {
          {{"This exercise uses a \"1-3-5-7\" pattern on a major scale, which is a "
            "four-note chord arpeggio."}}};
    case 3505:
      return {
          {{"This exercise uses a pattern which is the combination of a \"1-3-5-7\" "
            "arpeggio with four consecutive notes on the scale."}}};
    case 3601:
    case 3602: {
      // Both random drills share this block; the id selects only the first item and the one that
      // explains "linear" or "non-linear". The click link asks for a new phrase; nothing is
      // generated here.
      std::vector<Item> items;
      items.push_back({{id == 3601 ? "This exercise is based on a random phrase of 8 notes, "
                                     "played up and down and repeated twice."
                                   : "This exercise is based on a random phrase of 8 notes "
                                     "repeated four times."}});
      items.push_back(
          {{"The actual phrase is created on the spot, and changes every time you "
            "reopen this page.",
            "If you want a different phrase now, <a href=\"kva:random_new\">click "
            "here to create a new one.</a>"}});
      if (id == 3601) {
        items.push_back(
            {{"This exercise is called \"linear\" because the notes always go from "
              "low to high and back."}});
      } else {
        items.push_back(
            {{"This exercise is called \"non-linear\" because the notes may go up "
              "and down within the phrase.",
              "(Non-linear phrases are usually more difficult to play than linear "
              "ones.)"}});
      }
      items.push_back({{"TIP: Start by practicing the phrase at a slow constant speed.",
                        "Start the speed curve trainer only after you have memorized the phrase "
                        "and can play it smoothly at a slow speed."}});
      items.push_back(
          {{"TIP: The more unusual and strange the phrase feels, the more you will "
            "benefit by practicing it."}});
      return items;
    }
    case 3701:
      return {{{"Fragments of scales and pull-off bursts, two strings at a time."}},
              {{"The first three beats of each line define the scale and are played in 16th "
                "notes."}},
              {{"In the fourth beat there are two triplets.",
                "Pick the first note of each triplet, and play the second and third notes with "
                "a pull-off."}}};
    case 3702:
      return {{{"Fragments of scales and hammer-on bursts, on two strings at a time."}},
              {{"The first three beats of each line define the scale and are played in 16th "
                "notes."}},
              {{"In the fourth beat there are two triplets. Pick the first note of each, and "
                "hammer-on the second and third notes."}}};
    case 3703:
      return {{{"General-purpose tapping exercise."}}, {{"32nd notes, i.e. 8 notes per beat."}}};
    case 3704:
      return {{{"The left hand plays a series of simple diatonic (F major) chords."}},
              {{"The right hand alternates up and down sweeping motions, playing 4 notes in "
                "each direction."}},
              {{"All the notes should sound clean and precise."}},
              {{"The main focus of the drill is on the right hand."}}};
    case 3705:
      return {{{"This exercise is similar to the previous one, using a different series of "
                "chords and different strings."}},
              {{"Like in the previous sweeping exercise, the main focus of the exercise is on "
                "the right hand."}},
              {{"The goal is to produce a series of clean notes."}},
              {{"Ideally, even a guitarist listening to your playing should not be able to tell "
                "that you are using sweep picking rather than, say, regular alternate "
                "picking."}}};
    case 3706:
      return {{{"Sweep picking arpeggio of two chords: GMaj7 and Am7"}},
              {{"Whenever there is more than one note on the same string, the first note must "
                "be picked by the sweeping motion, and the others must be played with hammer-on "
                "or pull-off."}},
              {{"In this exercise the focus is on the left hand, which does more work than the "
                "right."}},
              {{"This exercise is difficult, so practice it a lot at a slow constant speed "
                "before going to the speed curve."}}};
    default:
      // An id without a description still gets a page, with just the general items that
      // AppendDrill adds.
      return {};
  }
}

// Searches the whole list, including lines the caller put there earlier, so an item already
// present from before also counts.
bool ListHasItem(const std::vector<std::string>& lines) {
  return std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find("<li>") != std::string::npos;
  });
}

// Puts a blank line between items but none before the first, which is why the check has to run
// before the new "<li>" is added.
void AddItem(std::vector<std::string>& lines, std::initializer_list<std::string> item_lines) {
  if (ListHasItem(lines)) lines.push_back("<br><br>");
  lines.push_back("<li>");
  for (const std::string& line : item_lines) lines.push_back(line);
}

// ---- phrase texts -------------------------------------------------------------------

std::vector<std::string> ReadLibraryText(const std::string& name) {
  // The static initialiser runs the registration once, before the first file is opened; the comma
  // expression merely supplies a value to store.
  static const bool initialised = (InitKvaLibraryResources(), true);
  (void)initialised;
  QFile file(QString::fromStdString(":/kva_library/" + name));
  // A missing text gives an empty list, the same as an empty file, and nothing is reported. A
  // drill page then shows its description without a phrase.
  if (!file.open(QIODevice::ReadOnly)) return {};
  return SplitTextLines(file.readAll().toStdString());
}

// True for the drills whose phrase is a library text. The random drills 3601 and 3602 are not in
// that list, so GetBuiltinDrill names the random ones separately.
bool IsPhraseDrill(int id) {
  const auto& ids = BuiltinDrillIds();
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Appends the HTML block first and the phrase lines after its closing tag. The "calc" tags are
// left in the text unresolved; their values are not filled in here.
void AppendDrill(std::vector<std::string>& lines, int id) {
  lines.push_back("<html>");
  lines.push_back("<p><ul>");
  for (const Item& item : DrillItems(id)) {
    // Same spacing rule as AddItem, written out because the lines come from a vector and are
    // translated one by one.
    if (ListHasItem(lines)) lines.push_back("<br><br>");
    lines.push_back("<li>");
    for (const char* line : item.lines) lines.push_back(item.translated ? Translate(line) : line);
  }
  // The class 7 drills, 3701 to 3706, get no items for moving along the fretboard and none for
  // showing fingers; 3505, for example, gets all three.
  if (id < 3700) {
    AddItem(lines,
            {Translate("Change starting position on the fretboard:") + " <calc TranspRoot>"});
    AddItem(lines,
            {Translate("Automatically play up and down the fretboard:") + " <calc TranspAuto>"});
  }
  if (id > 3000 && id < 3700) {
    AddItem(lines, {Translate("Show fingers:") +
                    " [<a href=\"kva:toggle_drill_fingering\"><calc DrillFingeringYesNo></a>]"});
  }
  AddItem(lines,
          {"<a href=\"kva:drills_home\">" + Translate("Back to Drills list") + "</a> (ESC)"});
  lines.push_back("</ul></p>");
  lines.push_back("</html>");
  // A random drill has no fixed text to read, so its page ends with the HTML block.
  if (id == kDrillLinearRandom || id == kDrillNonLinearRandom) return;
  for (std::string& line : ReadLibraryText(std::to_string(id) + ".txt"))
    lines.push_back(std::move(line));
}

// The fingering phrase: one bar in the second position, each pressing
// finger marked with pressing state 1.
const std::vector<std::string>& FingeringPhrase() {
  // Each line names a note, then after "@" the finger that plays it. That finger is the only one
  // with P=1, and its S and F values repeat the note: "5-3 @2" goes with F2S=5, F2F=3, F2P=1.
  // Change these together when editing a note. The first two literals have no comma between them
  // and form one line, so the phrase has eight.
  static const std::vector<std::string> phrase = {
      "5-3 @2 [FV=2,F1S=4,F1F=2,F1P=0,F2S=5,F2F=3,F2P=1,F3S=4,F3F=4,F3P=0,F4S=4,F4F=5,F4P=0,E=1] "
      "/U",
      "5-5 @4 [FV=2,F1S=4,F1F=2,F1P=0,F2S=4,F2F=3,F2P=0,F3S=4,F3F=4,F3P=0,F4S=5,F4F=5,F4P=1,E=1]",
      "4-2 @1 [FV=2,F1S=4,F1F=2,F1P=1,F2S=3,F2F=3,F2P=0,F3S=3,F3F=4,F3P=0,F4S=3,F4F=5,F4P=0,E=1]",
      "4-3 @2 [FV=2,F1S=3,F1F=2,F1P=0,F2S=4,F2F=3,F2P=1,F3S=3,F3F=4,F3P=0,F4S=3,F4F=5,F4P=0,E=1]",
      "4-5 @4 [FV=2,F1S=3,F1F=2,F1P=0,F2S=3,F2F=3,F2P=0,F3S=3,F3F=4,F3P=0,F4S=4,F4F=5,F4P=1,E=1]",
      "3-2 @1 [FV=2,F1S=3,F1F=2,F1P=1,F2S=2,F2F=3,F2P=0,F3S=2,F3F=4,F3P=0,F4S=2,F4F=5,F4P=0,E=1]",
      "3-4 @3 [FV=2,F1S=2,F1F=2,F1P=0,F2S=2,F2F=3,F2P=0,F3S=3,F3F=4,F3P=1,F4S=2,F4F=5,F4P=0,E=1]",
      "3-5 @4 [FV=2,F1S=2,F1F=2,F1P=0,F2S=2,F2F=3,F2P=0,F3S=2,F3F=4,F3P=0,F4S=3,F4F=5,F4P=1,E=1]",
  };
  return phrase;
}

}  // namespace

// The ids that GetBuiltinDrill accepts as drills with a library text. A new drill needs its id
// here, a case in DrillItems, a text named after the id, such as 3101.txt, and a menu entry if it
// is to be reachable from the menu; 3201 and 3203 have none.
const std::vector<int>& BuiltinDrillIds() {
  static const std::vector<int> ids = {3101, 3102, 3103, 3104, 3201, 3202, 3203, 3204, 3205, 3301,
                                       3302, 3303, 3408, 3411, 3412, 3413, 3414, 3415, 3501, 3503,
                                       3504, 3505, 3701, 3702, 3703, 3704, 3705, 3706};
  return ids;
}

// An id that matches no branch leaves the list as it was, so a caller can tell an unknown drill
// only by the unchanged lines. The selected id matters for the menu alone.
void GetBuiltinDrill(std::vector<std::string>& lines, int drill_id, int selected_id) {
  if (drill_id == kDrillFingering) {
    const auto& phrase = FingeringPhrase();
    lines.insert(lines.end(), phrase.begin(), phrase.end());
  } else if (drill_id == kDrillsMenu) {
    AppendMenu(lines, selected_id);
  } else if (drill_id == kDrillPool) {
    // Unlike the other branches this one replaces the list: whatever the caller had collected is
    // gone, and a missing text leaves it empty.
    lines = ReadLibraryText("pool.txt");
  } else if (IsPhraseDrill(drill_id) || drill_id == kDrillLinearRandom ||
             drill_id == kDrillNonLinearRandom) {
    AppendDrill(lines, drill_id);
  }
}

// ---- TKvaDrills -----------------------------------------------------------------------

TXMLNode* TKvaDrills::GetDrillsNode() {
  // The other methods use the result without a null check, so they count on this lookup to deliver
  // a node.
  return GetDataNode()->FindNode("drills", true);
}

// The node AddRecent last set as the object of "drills". It can be null, for instance before a
// drill was chosen, so callers check it.
TXMLNode* TKvaDrills::GetCurrentDrill() {
  return GetDrillsNode()->GetObjectNode();
}

// Makes the drill of this command current and returns its node. A command used before finds its
// old node again, so repeating it adds no duplicate.
TXMLNode* TKvaDrills::AddRecent(std::string_view command) {
  TXMLNode* drills = GetDrillsNode();
  // The letter in front keeps the tag a valid XML name when the command starts with a digit, as
  // "3102" becomes "C3102". The same tag is the key in Values, so changing the prefix would cut
  // drills off from their stored settings.
  const std::string tag = "C" + std::string(command);
  TXMLNode* node = drills->FindNode(tag, false);
  if (node == nullptr) node = drills->AddChild(tag);
  // A default for new nodes; a value already there is kept.
  if (node->GetAttr("sc").empty()) node->SetAttr("sc", "1");
  node->SetSortKey(std::string(command));
  // Must come before the load, which works on whichever node is current. Loading last also lets
  // stored attributes take effect over the default set above.
  drills->SetObject(node);
  LoadCurrentDrill();
  return node;
}

// Saves the current drill's attributes as one text under its tag. AddRecent does not call this for
// the drill it leaves, so changes to be kept have to be stored before another drill is chosen.
void TKvaDrills::StoreCurrentDrill() {
  TXMLNode* node = GetCurrentDrill();
  if (node == nullptr) return;
  Values.SetString(node->Tag(), node->GetAttrCommaText());
}

void TKvaDrills::LoadCurrentDrill() {
  TXMLNode* node = GetCurrentDrill();
  if (node == nullptr) return;
  // A drill that was never stored keeps the attributes it has, such as the "sc" default from
  // AddRecent, and is not overwritten with an absent value.
  if (Values.Data->FindNode(node->Tag(), false) == nullptr) return;
  node->SetAttrCommaText(Values.GetString(node->Tag()));
}

}  // namespace orv
