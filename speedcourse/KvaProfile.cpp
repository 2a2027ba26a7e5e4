/*
 * Measures how fast the learner can play each class of phrase and keeps the results. ChosenClass
 * and RunActive form the state: no class shows the menu, a class without a run shows its start
 * page, and a run shows the measuring page. During a run the tempo climbs in steps on the player's
 * own plan; the first mark fixes CleanSpeed, the second MaxSpeed. StoreProfile writes the pair to
 * the history lines and the value store, from which GetCurrentProfile rebuilds the chart nodes.
 * WriteReport draws the page from the same state, and Notify announces changes to it.
 */
#include "speedcourse/KvaProfile.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "foundation/AppStrings.h"
#include "foundation/ProcessState.h"
#include "foundation/StringPages.h"
#include "foundation/UiWords.h"
#include "foundation/xml/XmlNode.h"
#include "sound/SpeedCurve.h"
#include "speedcourse/KvaCourse.h"
#include "speedcourse/KvaPlayer.h"
#include "speedcourse/KvaTune.h"

namespace orv {

namespace {

constexpr int kClassCount = 5;
// One day offset followed by a pair of values for each of the five classes.
constexpr int kDemoColumns = 11;

// The fixed test phrases of classes 1 to 5: two bars of sixteenth steps.
const std::array<std::vector<std::string>, kClassCount>& FixedTestPhrases() {
  // A step reads string-fret @finger, with one digit for each, because BuildHandBracket takes them
  // from fixed positions.
  static const std::array<std::vector<std::string>, kClassCount> phrases = {{
      {"5-3 @1 /U", "-", "5-3 @1", "-", "5-4 @2 /S", "-", "5-4 @2", "-", "5-5 @3", "-", "5-5 @3",
       "-", "5-6 @4 /S", "-", "5-6 @4", "-"},
      {"5-3 @1 /U", "5-3 @1", "5-3 @1", "5-3 @1", "5-4 @2 /S", "5-4 @2", "5-4 @2", "5-4 @2",
       "5-5 @3", "5-5 @3", "5-5 @3", "5-5 @3", "5-6 @4 /S", "5-6 @4", "5-6 @4", "5-6 @4"},
      {"5-3 @1 /U /S", "5-4 @2", "5-5 @3", "5-6 @4", "4-3 @1", "4-4 @2", "4-5 @3", "4-6 @4",
       "3-3 @1 /U", "3-4 @2", "3-5 @3", "3-6 @4", "4-3 @1 /U", "4-4 @2", "4-5 @3", "4-6 @4"},
      {"5-3 @2 /U", "5-5 @4", "4-2 @1", "4-3 @2", "4-5 @4", "3-2 @1", "3-4 @3", "3-5 @4", "2-3 @2",
       "3-5 @4", "3-4 @3", "3-2 @1", "4-5 @4", "4-3 @2", "4-2 @1", "5-5 @4"},
      {"4-2 @1 /U", "4-3 @2", "4-5 @4", "3-2 @1", "4-3 @2", "4-5 @4", "3-2 @1", "3-4 @3", "4-5 @4",
       "3-2 @1", "3-4 @3", "3-5 @4", "3-4 @3", "3-2 @1", "4-5 @4", "4-3 @2"},
  }};
  return phrases;
}

// The first value of a row is added to BaseDay to give the day of that measurement.
struct TDemoRows {
  const char* Name;
  int BaseDay;
  std::vector<std::array<int, kDemoColumns>> Rows;
};

const std::vector<TDemoRows>& BuiltinDemoRows() {
  static const std::vector<TDemoRows> demos = {
      {"demo1",
       43879,
       {{0, 70, 15, 10, 10, 0, 10, 10, 15, 15, 30},
        {1, 75, 25, 15, 15, 5, 15, 5, 10, 20, 30},
        {3, 80, 15, 5, 10, 15, 15, 5, 10, 25, 20},
        {5, 95, 20, 10, 15, 15, 10, 10, 5, 30, 15},
        {9, 110, 15, 5, 10, 10, 15, 15, 10, 25, 25},
        {14, 115, 15, 5, 10, 5, 15, 20, 15, 20, 15},
        {28, 120, 15, 10, 15, 10, 20, 15, 5, 20, 20},
        {45, 125, 10, 10, 15, 15, 10, 10, 10, 20, 25}}},
      {"demo2",
       43056,
       {{0, 120, 15, 10, 10, 5, 10, 20, 15, 30, 30},
        {2, 125, 25, 15, 10, 5, 15, 20, 15, 25, 30},
        {3, 130, 15, 15, 5, 5, 15, 20, 15, 20, 30},
        {5, 130, 10, 10, 5, 5, 15, 20, 15, 20, 30},
        {11, 135, 10, 5, 10, 5, 15, 20, 15, 20, 30},
        {21, 145, 15, 10, 15, 5, 15, 20, 15, 20, 30},
        {28, 150, 10, 5, 15, 5, 15, 20, 15, 20, 30},
        {45, 155, 10, 5, 5, 5, 15, 20, 15, 20, 30}}},
      {"demo3",
       44351,
       {{0, 30, 15, 10, 10, 5, 10, 20, 15, 30, 30},
        {2, 30, 25, 15, 15, 5, 15, 20, 15, 25, 30},
        {3, 35, 25, 5, 10, 5, 15, 20, 15, 20, 30},
        {6, 45, 25, 5, 15, 5, 15, 20, 15, 20, 30},
        {13, 60, 35, 10, 20, 5, 15, 20, 15, 20, 30},
        {17, 80, 30, 5, 20, 5, 15, 20, 15, 20, 30},
        {21, 90, 35, 10, 15, 5, 15, 20, 15, 20, 30},
        {22, 95, 25, 15, 10, 5, 15, 20, 15, 20, 30}}},
  };
  return demos;
}

// Appends one row of eleven values: class 5 first, each further class
// building on the clean speed of the one before.
void AppendDemoRow(TXMLNode* node, int base_day, const std::array<int, kDemoColumns>& row) {
  // The row 0, 70, 15, 10, 10, 0, 10, 10, 15, 15, 30 gives class 5 the speeds 70 and 85, class 4
  // 80 and 90, class 3 80 and 90, class 2 90 and 105, class 1 105 and 135. Both speeds are capped
  // at 200.
  int clean = 0;
  for (int cls = kClassCount, column = 1; cls >= 1; --cls, column += 2) {
    clean = std::min(cls == kClassCount ? row[column] : clean + row[column], 200);
    const int max = std::min(clean + row[column + 1], 200);
    TXMLNode* child = node->FindPath("C" + std::to_string(cls));
    std::string text = child->GetText();
    if (!text.empty()) text += ',';
    text +=
        std::to_string(base_day + row[0]) + "," + std::to_string(clean) + "," + std::to_string(max);
    // The triple of day, clean and maximum speed is added to what the node already holds, so the
    // caller has to start from emptied nodes and add rows in date order.
    child->SetText(text);
  }
}

// Holds the course's busy count up while it lives.
class TBusySection {
 public:
  explicit TBusySection(IKvaCourse* course) : course_(course) {
    if (course_ != nullptr) course_->ChangeBusy(+1);
  }
  ~TBusySection() {
    if (course_ != nullptr) course_->ChangeBusy(-1);
  }
  // A copy would lower the count a second time when it is destroyed.
  TBusySection(const TBusySection&) = delete;
  TBusySection& operator=(const TBusySection&) = delete;

 private:
  IKvaCourse* course_;
};

// Spaces go as well as control characters. The cast keeps bytes above 127, which would compare as
// negative where char is signed.
std::string StripControls(const std::string& line) {
  std::string out;
  for (const char c : line)
    if (static_cast<unsigned char>(c) > ' ') out += c;
  return out;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  // The comparison includes the end of the text, so an empty text gives one empty line and a
  // closing line break gives an empty last line.
  while (from <= text.size()) {
    size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(from, end - from));
    from = end + 1;
  }
  return lines;
}

}  // namespace

std::string GetSpeedClassName(int speed_class) {
  static const char* const names[] = {"Single", "Double",  "Chromatic",
                                      "Scale",  "Pattern", "Random"};
  if (speed_class < 1 || speed_class > 6) return {};
  return Translate(names[speed_class - 1]);
}

// The whole text has to be a number: "-5" is read, while "+5", " 5", "5a" and a value too large
// for 32 bits give no result.
std::optional<int32_t> ReadDecimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  int32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

TKvaProfile::TKvaProfile(std::string_view key, int kind) : TAppHistory("kva_profile", key, kind) {}

void TKvaProfile::Notify() {
  if (OnNotify) OnNotify(this, 1101, 120);
}

bool TKvaProfile::Busy() const {
  return Course != nullptr && Course->IsBusy();
}

int TKvaProfile::CurrentTempo() const {
  return SpeedPlan != nullptr ? SpeedPlan->MetronomeTempo : 0;
}

// Returns true for a command of this page even when the state leaves nothing to do, so the caller
// does not look for another handler. The names are searched for anywhere in the text, which allows
// a prefix such as "kva:".
bool TKvaProfile::HandleCommand(const std::string& command) {
  if (command.find("profile_ready=") != std::string::npos) {
    TBusySection busy(Course);
    const size_t eq = command.find('=');
    // Just one character after the sign is read. A missing or non-numeric one gives class 0, which
    // is the menu.
    const auto cls = ReadDecimal(std::string_view(command).substr(eq + 1, 1));
    ChosenClass = cls.value_or(0);
    if (ChosenClass > 0) BuildTestPhrase(ChosenClass);
    Notify();
    return true;
  }
  if (command.find("profile_run") != std::string::npos) {
    if (ChosenClass > 0 && !RunActive) StartRun(ChosenClass);
    return true;
  }
  if (command.find("profile_home") != std::string::npos) {
    CloseProfile();
    return true;
  }
  return false;
}

// Without a run this starts one; during a run it means the learner can keep up, so the tempo rises
// and nothing is recorded.
bool TKvaProfile::StartOrRaise() {
  if (Busy() || ChosenClass == 0) return false;
  if (RunActive)
    RaiseTempo();
  else
    StartRun(ChosenClass);
  return true;
}

// Marks at 90 and then 130 store "M90,130". The first mark raises the tempo and lets the run go
// on; the second stores the pair, refreshes the chart and ends the run. Presses are refused while
// the course is busy, so one arriving during a tempo change does not count as the second mark.
bool TKvaProfile::MarkTempo() {
  if (Busy()) return false;
  TBusySection busy(Course);
  if (ChosenClass == 0) return false;
  if (!RunActive) {
    StartRun(ChosenClass);
  } else if (CleanSpeed == 0) {
    CleanSpeed = CurrentTempo();
    RaiseTempo();
  } else {
    MaxSpeed = CurrentTempo();
    StoreProfile(ChosenClass, CleanSpeed, MaxSpeed);
    GetCurrentProfile();
    StopRun();
  }
  return true;
}

// Goes back one level for each call: from the run to the class page, from there to the menu. False
// tells the caller that there was nothing left to leave here.
bool TKvaProfile::Back() {
  if (RunActive) {
    StopRun();
    return true;
  }
  if (ChosenClass != 0) {
    ChosenClass = 0;
    Notify();
    return true;
  }
  return false;
}

bool TKvaProfile::CloseProfile() {
  StopRun();
  const bool had_class = ChosenClass != 0;
  ChosenClass = 0;
  Notify();
  return had_class;
}

bool TKvaProfile::StopRun() {
  // Cleared first: stopping the player reaches this method again through the
  // course's Stop.
  const bool was_active = RunActive;
  RunActive = false;
  // The player is stopped even when no measuring run is active. A nested call finds both the run
  // and the player already stopped and returns false, so it adds no second notification.
  const bool was_playing = Player != nullptr && Player->Stop();
  if (!was_playing && !was_active) return false;
  Notify();
  return true;
}

std::string TKvaProfile::GetStoredProfile(int speed_class) const {
  return Values.GetString("P" + std::to_string(speed_class));
}

TXMLNode* TKvaProfile::GetChartNode() {
  return GetDataNode()->FindPath("~chart");
}

// Accepts the value with or without its class digit: "3M90,130" and "M90,130" both give 90 and
// 130. A missing M, comma or number beside the comma leaves both at 0; a part that is not a number
// makes just that part 0.
void TKvaProfile::ParseProfileValue(const std::string& text, int& clean, int& max) {
  clean = max = 0;
  const size_t m = text.find('M');
  if (m == std::string::npos) return;
  const std::string rest = text.substr(m + 1);
  const size_t comma = rest.find(',');
  if (comma == std::string::npos || comma < 1 || comma + 1 >= rest.size()) return;
  clean = ReadDecimal(rest.substr(0, comma)).value_or(0);
  max = ReadDecimal(rest.substr(comma + 1, 10)).value_or(0);
}

// Fills two sets of nodes: the latest stored value of each class under "~current", and the course
// of all results, read from the history lines, directly under the chart.
void TKvaProfile::GetCurrentProfile() {
  TXMLNode* chart = GetChartNode();
  TXMLNode* current = chart->FindPath("~current");
  for (int i = 1; i <= kClassCount; ++i)
    current->FindPath("C" + std::to_string(i))->SetText(GetStoredProfile(i));

  std::array<std::string, kClassCount + 1> texts;
  for (const std::string& line : Lines.Lines()) {
    const size_t at = line.find("=P");
    if (at == std::string::npos || at < 2) continue;
    const std::string rest = line.substr(at + 2, 100);
    // After "=P" the shortest text accepted is one like "3M40,40", a class digit and two speeds of
    // two digits, which has 7 characters.
    if (rest.size() < 7 || rest[0] < '1' || rest[0] > '5') continue;
    const int cls = rest[0] - '0';
    int clean = 0, max = 0;
    ParseProfileValue(rest, clean, max);
    const auto day = static_cast<int64_t>(std::floor(GetLineDate(line)));
    const std::string key = "@" + std::to_string(day) + ",";
    std::string& text = texts[cls];
    if (!text.empty()) text += ',';
    // A later result of the same day replaces the earlier one. The separator is added first, so
    // cutting from the key leaves "@4,80,100," ready for the new entry. The cut runs to the end of
    // the text, which relies on the lines being in date order.
    if (const size_t found = text.find(key); found != std::string::npos) text.erase(found);
    text += key + std::to_string(clean) + "," + std::to_string(max);
  }
  for (int i = 1; i <= kClassCount; ++i)
    chart->FindPath("C" + std::to_string(i))->SetText(texts[i]);
  chart->SetAttr("id", std::to_string(Lines.Count()));
}

// Reads the block between the two DEMO marks: a short number sets the base day, and longer lines
// are rows counted from it. Returns false on a bad number, a row with fewer than eleven values or
// a row before the base day. Rows appended before the failure stay in the node, so the caller has
// to clear it.
bool TKvaProfile::FillDemoFromPage(TXMLNode* node, const std::string& name) {
  const std::string book = Course != nullptr ? Course->GetCourseCode() : "kva_course";
  std::vector<std::string> lines;
  for (const TPageLine& page_line : CreatePageLines(book, name, {}))
    for (const std::string& line : SplitLines(page_line.Text)) lines.push_back(line);
  bool in_block = false;
  std::optional<int> base_day;
  for (const std::string& raw : lines) {
    const std::string trimmed = StripControls(raw);
    if (!in_block) {
      in_block = raw.find("DEMO.BEGIN") != std::string::npos;
      continue;
    }
    if (trimmed == "DEMO.END") break;
    if (trimmed.empty() ||
        (!std::isdigit(static_cast<unsigned char>(trimmed[0])) && trimmed[0] != '-'))
      continue;
    // Eleven values with their commas take at least 21 characters, so a line below 10 cannot be a
    // row and is taken as the base day.
    if (trimmed.size() < 10) {
      base_day = ReadDecimal(trimmed);
      if (!base_day) return false;
      continue;
    }
    std::array<int, kDemoColumns> row{};
    size_t from = 0;
    int count = 0;
    // Values after the eleventh are ignored.
    while (from <= trimmed.size() && count < kDemoColumns) {
      size_t comma = trimmed.find(',', from);
      if (comma == std::string::npos) comma = trimmed.size();
      const auto value = ReadDecimal(std::string_view(trimmed).substr(from, comma - from));
      if (!value) return false;
      row[count++] = *value;
      from = comma + 1;
    }
    if (count < kDemoColumns || !base_day) return false;
    AppendDemoRow(node, *base_day, row);
  }
  return base_day.has_value();
}

// The page comes first and the built-in rows are the fallback. The second clearing removes rows
// taken from the page before it failed, which would otherwise be mixed with them. A name known to
// neither gives a node without rows.
TXMLNode* TKvaProfile::LoadDemoProfiles(const std::string& name) {
  TXMLNode* node = GetDataNode()->FindPath("~demo")->FindPath(name);
  node->Clear(false);
  node->SetAttr("demo", "1");
  if (FillDemoFromPage(node, name)) return node;
  node->Clear(true);
  for (const TDemoRows& demo : BuiltinDemoRows())
    if (name == demo.Name)
      for (const auto& row : demo.Rows) AppendDemoRow(node, demo.BaseDay, row);
  return node;
}

// The value has two forms: "img" gets a stored profile such as "M90,130", "run" gets the clean
// speed and current tempo such as "0,80", where 0 means the clean speed is not marked yet.
std::string TKvaProfile::ProfileImageTag(const std::string& name, const std::string& value) {
  return "<img src=\"paint:kva.profile_" + name + "=" + value + ",nocache\" border=0 noborder>";
}

// Draws one of three pages from ChosenClass and RunActive. The menu returns early; the other two
// share the picture and score and differ in the text beside them.
void TKvaProfile::WriteReport(std::vector<std::string>& lines, int) {
  std::string title = "<b><font size=+1 color=green>" + Translate("Speed Profile");
  if (ChosenClass != 0) title += " &ndash; " + GetSpeedClassName(ChosenClass);
  lines.push_back(title + "</font></b><br>");
  const bool fingering = Course == nullptr || Course->GetProfileFingering();
  const std::string fingering_line = "<p>" + Translate("Show fingering") +
                                     ": <a href=\"kva:toggle_profile_fingering\">" +
                                     (fingering ? WordYes() : WordNo()) + "</a>";
  if (ChosenClass == 0) {
    lines.insert(lines.end(), {"<br>", "<table>", "<tr valign=top>"});
    for (int i = 1; i <= kClassCount; ++i) {
      const std::string name = GetSpeedClassName(i);
      // The class name, its picture and the name again make one link.
      lines.push_back("<td width=90>");
      lines.push_back("<a href=\"kva:profile_ready=" + std::to_string(i) + "\">" + name + "<br>" +
                      ProfileImageTag("img", GetStoredProfile(i)) + "<br>" + name + "</a>");
      lines.push_back("</td>");
    }
    lines.push_back("</tr></table>");
    return;
  }
  const std::string picture = RunActive ? ProfileImageTag("run", std::to_string(CleanSpeed) + "," +
                                                                     std::to_string(CurrentTempo()))
                                        : ProfileImageTag("img", GetStoredProfile(ChosenClass));
  lines.push_back("<table cellspacing=0 cellpadding=4><tr valign=top><td valign=top>" + picture +
                  "</td><td valign=top>");
  if (Tune != nullptr) lines.push_back(Tune->WriteScoreHtml(true, true));
  if (!RunActive) {
    lines.push_back("<p><a href=\"kva:profile_run\">START</a> (SPACE)");
    lines.push_back("<p><a href=\"kva:profile_home\">BACK</a> (ESC)");
    lines.push_back(fingering_line);
  } else {
    lines.push_back("<li>" + Translate("Play along with the trainer"));
    lines.push_back("<li>" + TranslateFmt("Current speed: {1}", {CurrentTempo()}));
    // CleanSpeed doubles as the phase of the run: 0 asks for clean playing, any other value asks
    // the learner just to keep up.
    if (CleanSpeed == 0) {
      lines.push_back(
          "<li>" +
          Translate("If you can play along at this speed without mistakes, press [SPACE]"));
      lines.push_back("<li>" +
                      Translate("If you are making mistakes, or not playing clean, press [ENTER]"));
    } else {
      lines.push_back(
          "<li>" +
          Translate("If you can still play along, even with a few mistakes, press [SPACE]"));
      lines.push_back("<li>" + Translate("If you cannot play along any more, press [ENTER]"));
    }
    lines.push_back(fingering_line);
    lines.push_back("<p><a href=\"kva:profile_home\">QUIT</a> (ESC)");
  }
  lines.push_back("</td></tr></table>");
}

// Places the hand one finger to a fret around the pressed note. "5-3 @1" puts finger 1 on string 5
// at fret 3, pressing, and fingers 2 to 4 on string 4 at frets 4, 5 and 6, lifted. On string 1 the
// lifted fingers stay on that string. A line without a finger, such as "-", or one that already
// has a bracket is returned unchanged.
std::string TKvaProfile::BuildHandBracket(const std::string& line) {
  const size_t at = line.find('@');
  if (at == std::string::npos || line.find('[') != std::string::npos || line.size() < 3 ||
      at + 1 >= line.size())
    return line;
  const int string = line[0] - '0';
  const int fret = line[2] - '0';
  const int finger = line[at + 1] - '0';
  if (string < 1 || string > 6 || fret < 0 || fret > 9 || finger < 1 || finger > 4) return line;
  const int other_string = std::max(1, string - 1);
  std::string bracket = " [FV=2";
  for (int i = 1; i <= 4; ++i) {
    const std::string f = "F" + std::to_string(i);
    const bool pressing = i == finger;
    bracket += "," + f + "S=" + std::to_string(pressing ? string : other_string) + "," + f +
               "F=" + std::to_string(fret - finger + i) + "," + f + "P=" + (pressing ? "1" : "0");
  }
  return line + bracket + ",E=1]";
}

// Gives IDs from 10000 to 19999 in turn, so consecutive phrases differ in ID. They lie above the
// player's limit for dimmed notes, which would give the random phrase away in advance.
int32_t TKvaProfile::NextRandomTuneId() {
  ++RandomCounter;
  return 10000 + RandomCounter % 10000;
}

// The generated phrase is written out as lines and loaded again, which keeps just the steps with a
// Note of 10 or more: string 4, fret 5, finger 3 becomes "4-5 @3 /U". The lines are complete
// before loading starts, since they are read from the same tune.
void TKvaProfile::BuildRandomPhrase() {
  if (!Tune->GenerateRandomPhrase(1, 3, false, true, 4, 1, 5, 2, 3, 3)) return;
  std::vector<std::string> lines;
  for (const TNoteRec& step : Tune->Notes)
    if (step.Note >= 10)
      lines.push_back(std::to_string(step.String) + "-" + std::to_string(step.Fret) + " @" +
                      std::to_string(step.Finger) + " /U");
  if (!lines.empty()) Tune->LoadFromLines(lines, NextRandomTuneId());
}

// Classes 1 to 5 load their fixed phrase under the IDs 2010 to 2050; any other number gives a
// random phrase.
void TKvaProfile::BuildTestPhrase(int speed_class) {
  if (Tune == nullptr) return;
  if (speed_class < 1 || speed_class > kClassCount) {
    BuildRandomPhrase();
    return;
  }
  std::vector<std::string> lines;
  for (const std::string& line : FixedTestPhrases()[speed_class - 1])
    lines.push_back(BuildHandBracket(line));
  Tune->LoadFromLines(lines, 2000 + 10 * speed_class);
}

void TKvaProfile::StartRun(int speed_class) {
  if (Player == nullptr || Player->IsPlaying() || Player->Plan == nullptr) return;
  // Shares the player's plan instead of copying it, so the tempo RaiseTempo writes is the one
  // ApplyTempo reads.
  SpeedPlan = Player->Plan;
  SpeedPlan->SpeedCurveMode = false;
  SpeedPlan->MetronomeTempo = kFirstTempo;
  // A measuring run lasts until it is marked, whatever loops the learner chose.
  SpeedPlan->Loops = 0;
  SpeedPlan->Repetitions = 0;
  ChosenClass = speed_class;
  // Zero in CleanSpeed is what MarkTempo and WriteReport take as the first phase, so a result of
  // the previous run must not remain.
  CleanSpeed = MaxSpeed = 0;
  RunActive = true;
  Notify();
  Player->Start(false, false, 0, 0);
}

// Below the top tempo the change is heard at once and the page redrawn. Reaching the top ends the
// run and fills in what was not marked: with a clean speed of 150 the maximum becomes kTopTempo,
// with none both do. The busy count stays up during the wait, so further key presses are refused.
void TKvaProfile::RaiseTempo() {
  if (SpeedPlan == nullptr) return;
  TBusySection busy(Course);
  SpeedPlan->MetronomeTempo += kTempoStep;
  if (SpeedPlan->MetronomeTempo < kTopTempo) {
    if (Player != nullptr) Player->ApplyTempo();
    Notify();
    WaitProcessing(25);
    return;
  }
  if (CleanSpeed == 0) CleanSpeed = kTopTempo;
  if (MaxSpeed < CleanSpeed) MaxSpeed = kTopTempo;
  StoreProfile(ChosenClass, CleanSpeed, MaxSpeed);
  StopRun();
  GetCurrentProfile();
}

// Pairs with a clean speed below the first tempo or a maximum below the clean speed are dropped
// without a record. Class 3 with 90 and 130 adds the entry "P3M90,130" to the history and sets the
// value "P3" to "M90,130", the forms GetCurrentProfile and ParseProfileValue expect.
void TKvaProfile::StoreProfile(int speed_class, int clean, int max) {
  if (clean < kFirstTempo || max < clean) return;
  const std::string value = "M" + std::to_string(clean) + "," + std::to_string(max);
  AddEntry("P" + std::to_string(speed_class) + value, false, true);
  Values.SetString("P" + std::to_string(speed_class), value);
}

}  // namespace orv
