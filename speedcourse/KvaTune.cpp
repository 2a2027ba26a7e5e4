/*
 * Turns phrase text into a list of steps and produces what the score page needs from it: bar image
 * tags, the table around them and remembered bar sizes. Loading has a fixed order: HTML
 * descriptions are cut out, lines are trimmed, the reader appends steps to fresh data, and bar
 * totals and the fade are then worked out from the finished list. The result replaces the tune's
 * data only after the whole text was read, so a failed load keeps the previous phrase. Bar sizes
 * are held in the tune and also in a cache keyed by TuneID, which outlasts a reload.
 */
#include "speedcourse/KvaTune.h"

#include <algorithm>
#include <limits>

#include "drawing/Colors.h"
#include "foundation/Codecs.h"
#include "foundation/Random.h"
#include "foundation/TextHelpers.h"
#include "foundation/xml/XmlNode.h"
#include "speedcourse/PageColors.h"

namespace orv {

int32_t RandomTuneCounter = 0;

namespace {

// Changes ASCII letters only and keeps the length, so a position found in the result is valid in
// the source text too; CutDescription depends on that.
std::string LowerCase(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return result;
}

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// A whole decimal number with an optional sign; false for anything else.
bool ReadWholeNumber(std::string_view text, int64_t& value) {
  if (text.empty() || text == "+" || text == "-") return false;
  // The smallest int64 doubles as the failure value, so that one number also counts as unreadable.
  constexpr int64_t kBad = std::numeric_limits<int64_t>::min();
  value = ParseInt64(text, kBad);
  return value != kBad;
}

// Cuts every "<html>" ... "</html>" element out of the text and answers the
// content of the last one.
std::string CutDescription(std::vector<std::string>& lines) {
  // The lines are joined first so that an element may span several of them.
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\n';
    text += lines[i];
  }
  std::string description;
  std::string lower = LowerCase(text);
  bool found = false;
  for (;;) {
    const size_t open = lower.find("<html>");
    if (open == std::string::npos) break;
    const size_t close = lower.find("</html>", open);
    // An opening tag without a closing one ends the search and stays in the text.
    if (close == std::string::npos) break;
    description = text.substr(open + 6, close - open - 6);
    found = true;
    // Both copies lose the same range, otherwise later positions found in the lower-case copy
    // would point at the wrong place in the text. The 7 is the length of the closing tag, as the 6
    // above is that of the opening one.
    text.erase(open, close + 7 - open);
    lower.erase(open, close + 7 - open);
  }
  if (!found) return {};
  lines.clear();
  size_t start = 0;
  for (;;) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return description;
}

// Reads a phrase text into fresh data; keeps the state that runs across lines.
class PhraseReader {
  // What a line adds: a fret to play, "-" to hold the step before it, or "*" for an empty step.
  enum class Kind { kNote, kHold, kEmpty };

 public:
  explicit PhraseReader(TKvaPhraseData& data) : d_(data) {}

  // The text is read once, then again while `Loop` (which later passes may
  // change) asks for more passes.
  KvaLoadResult Read(const std::vector<std::string>& lines) {
    // A Loop of 0 or less still gives one pass. Steps are appended, so 8 steps with Loop 2 become
    // 16. The reader's state is not reset between passes: the current string or an .EACHNOTE value
    // set late in the text also applies to the first lines of the next pass.
    for (int pass = 0; pass < std::max<int>(1, d_.Loop); ++pass) {
      for (size_t i = 0; i < lines.size(); ++i) {
        // Counts from 1 in the lines as they stand after the descriptions were cut, which is also
        // what the caller's vector then holds.
        line_number_ = static_cast<int>(i) + 1;
        if (!ReadLine(lines[i])) return result_;
      }
    }
    return result_;
  }

 private:
  // Records the failure and returns false, so that callers can pass it straight up and stop the
  // reading.
  bool Fail(std::string_view line, std::string_view reason) {
    result_.ok = false;
    result_.line = line_number_;
    result_.message = "Line " + std::to_string(line_number_) + " \"" + std::string(line) +
                      "\": " + std::string(reason);
    return false;
  }

  bool ReadLine(const std::string& line) {
    // Must come before the "#" test below, which would skip the marker as a remark. The first
    // marker wins, so further passes do not move it; the stored value is the step count so far
    // plus one, which keeps 0 free to mean no fade.
    if (Contains(line, "# FADE-OUT")) {
      if (d_.FadeStart == 0) d_.FadeStart = static_cast<int32_t>(d_.Notes.size()) + 1;
      return true;
    }
    // A run of dashes is shorthand for that many single holds: "---" adds three, or six when
    // .EACHNOTE=2 is in force.
    if (line == "--" || line == "---") {
      for (size_t k = 0; k < line.size(); ++k)
        if (!ReadRepeated("-", line)) return false;
      return true;
    }
    if (line.empty() || line[0] == '#' || line[0] == '<') return true;
    return ReadRepeated(line, line);
  }

  bool ReadRepeated(const std::string& text, const std::string& original) {
    // Fixed before the loop, so an .EACHNOTE line does not change how often it is itself read.
    const int times = each_note_ + 1;
    for (int k = 0; k < times; ++k)
      if (!ReadNoteLine(text, original)) return false;
    return true;
  }

  // Directives add no step. Unknown names and unreadable values are ignored, while a readable
  // number outside the allowed range fails the load.
  bool ReadDirective(const std::string& text, const std::string& original) {
    const std::string upper = UpperCaseAscii(text);
    struct Directive {
      std::string_view name;
      int16_t* field;
      int minimum;
    };
    // The minimum of 1 for BarSize and BeatDiv matters beyond this table: FinishLoad divides by
    // their product. Each name ends in "=", so ".BEATDIV=" cannot match ".BEATDIVISION=" and the
    // order of entries is free.
    const Directive directives[] = {
        {".LOOP=", &d_.Loop, std::numeric_limits<int16_t>::min()},
        {".BARSIZE=", &d_.BarSize, 1},
        {".LINESIZE=", &d_.LineSize, std::numeric_limits<int16_t>::min()},
        {".BEATDIV=", &d_.BeatDiv, 1},
        {".BEATDIVISION=", &d_.BeatDiv, 1},
        {".CLICKS=", &d_.BeatDiv, 1},
        {".EACHNOTE=", nullptr, std::numeric_limits<int16_t>::min()},
    };
    for (const Directive& directive : directives) {
      if (upper.rfind(directive.name, 0) != 0) continue;
      int64_t value = 0;
      if (!ReadWholeNumber(std::string_view(upper).substr(directive.name.size(), 10), value))
        return true;
      if (value > std::numeric_limits<int16_t>::max() ||
          value < std::numeric_limits<int16_t>::min())
        return Fail(original, "the value is out of range");
      if (value < directive.minimum) return Fail(original, "the value must be 1 or more");
      if (directive.field) {
        *directive.field = static_cast<int16_t>(value);
      } else {
        // Kept as the number of extra readings: 3 is stored as 2, and 1, 0 or a negative value as
        // 0.
        each_note_ = static_cast<int>(std::max<int64_t>(value, 1)) - 1;
      }
      return true;
    }
    return true;
  }

  // Removes the first bracketed part and returns it with its brackets. An empty "[]" is removed as
  // well but gives no hand.
  static std::string CutHand(std::string& text) {
    const size_t open = text.find('[');
    const size_t close = text.find(']');
    if (open == std::string::npos || close == std::string::npos || close < open) return {};
    std::string hand = text.substr(open, close - open + 1);
    text.erase(open, close - open + 1);
    return close > open + 1 ? hand : std::string();
  }

  // Expects the mark as the last character, since that is the one dropped: "2-5 H" gives 3 and
  // leaves "2-5". U and D match in either case, but for H, P and T the case selects a different
  // value. When several match, the later test wins.
  static int ReadArticulation(std::string& text) {
    const std::string upper = UpperCaseAscii(text);
    int mark = 0;
    if (Contains(upper, " U")) mark = 1;
    if (Contains(upper, " D")) mark = 2;
    const std::pair<std::string_view, int> exact[] = {{" H", 3}, {" P", 4}, {" h", 5},
                                                      {" p", 6}, {" T", 7}, {" t", 8}};
    for (const auto& [part, value] : exact)
      if (Contains(text, part)) mark = value;
    if (mark != 0) text = TrimText(std::string_view(text).substr(0, text.size() - 1));
    return mark;
  }

  // The settings stay in force for the following lines until another flag changes them. The text
  // itself is left as it is.
  void ReadFlags(const std::string& text) {
    const std::string upper = UpperCaseAscii(text);
    if (!Contains(upper, "/")) return;
    if (Contains(upper, "/F")) sharps_ = false;
    if (Contains(upper, "/S")) sharps_ = true;
    if (Contains(upper, "/U")) shaft_ = 1;
    if (Contains(upper, "/D")) shaft_ = 2;
    if (Contains(upper, "/W")) shaft_ = 0;
    if (Contains(upper, "/Q")) shaft_ = 4;
  }

  // Splits a pitch into a seven-step staff position and an accidental. Note 61 has p = 1, a black
  // key: with flats it becomes step 1, Note7 36 and accidental 7; with sharps step 0, Note7 35 and
  // accidental 9.
  void Spell(int note, TNoteRec& rec) {
    static constexpr int kWhiteStep[12] = {0, -1, 1, -1, 2, 3, -1, 4, -1, 5, -1, 6};
    static constexpr int kFlatStep[12] = {0, 1, 0, 2, 0, 0, 4, 0, 5, 0, 6, 0};
    static constexpr int kSharpStep[12] = {0, 0, 0, 1, 0, 0, 3, 0, 4, 0, 5, 0};
    const int p = note % 12;
    int accidental = 0;
    int step = kWhiteStep[p];
    if (step < 0) {
      step = sharps_ ? kSharpStep[p] : kFlatStep[p];
      accidental = sharps_ ? 9 : 7;
    }
    rec.Note7 = static_cast<uint8_t>(step + 7 * (note / 12));
    // One memory per staff letter, shared by its octaves, decides whether a sign is needed. With
    // flats, the notes 61, 61, 62 in one bar get Acc 7, then 8 because nothing changed, then 16
    // because the flat is cancelled.
    int& remembered = remembered_[rec.Note7 % 7];
    if (accidental == 0) {
      rec.Acc = remembered != 0 ? 16 : 8;
      remembered = 0;
    } else if (accidental == remembered) {
      rec.Acc = 8;
    } else {
      rec.Acc = static_cast<uint8_t>(accidental);
      remembered = accidental;
    }
  }

  bool ReadNoteLine(const std::string& line, const std::string& original) {
    std::string text = line;
    TNoteRec rec;
    // The hand is cut out first so that dashes, slashes or other signs inside the brackets are not
    // taken for parts of the note.
    std::string hand = CutHand(text);
    // "[%]" repeats the hand of the last stored note. Holds and empty steps do not change it, but
    // a note without a hand clears it.
    if (hand == "[%]") hand = last_hand_;
    rec.Hand = hand;
    if (const size_t dollar = text.find('$'); dollar != std::string::npos) text.erase(dollar);
    text = TrimText(text);
    Kind kind = Kind::kNote;
    int note = 0;
    if (text == "-") {
      kind = Kind::kHold;
      note = 1;
    } else if (text == "*") {
      kind = Kind::kEmpty;
    } else if (!text.empty() && text[0] == '.') {
      return ReadDirective(text, original);
    } else {
      rec.UD = static_cast<uint8_t>(ReadArticulation(text));
      ReadFlags(text);
      if (const size_t at = text.find('@'); at != std::string::npos) {
        const std::string finger = TrimText(std::string_view(text).substr(at + 1, 1));
        rec.Finger = finger.size() == 1 && finger[0] >= '0' && finger[0] <= '9'
                         ? static_cast<uint8_t>(finger[0] - '0')
                         : 0;
        // Drops everything from "@" on, including flags written behind the finger, so only string
        // and fret remain: "2-5 @3 /S" leaves "2-5 " after setting finger 3 and sharps.
        text.erase(at);
      }
      const size_t dash = text.find('-');
      // A dash at the very start is left in place as a minus sign, so "-3" is rejected as a fret
      // out of range. Without a string part the note uses the string named last, at first string
      // 1.
      if (dash != std::string::npos && dash > 0) {
        int64_t string_number = 0;
        if (!ReadWholeNumber(TrimText(std::string_view(text).substr(0, dash)), string_number))
          return Fail(original, "the string is not a number");
        if (string_number < 0) return Fail(original, "the string number is out of range");
        // Every string the neck lacks gives a silent step, however large its number.
        string_ = static_cast<int>(std::min<int64_t>(string_number, 7));
        text.erase(0, dash + 1);
      }
      int64_t fret = 0;
      if (!ReadWholeNumber(TrimText(text), fret)) return Fail(original, "the fret is not a number");
      if (fret < 0 || fret > KvaMaxFret) return Fail(original, "the fret is out of range");
      rec.Fret = static_cast<uint8_t>(fret);
      note = OpenStringNote(string_) + static_cast<int>(fret);
      if (string_ >= 1 && string_ <= 6) Spell(note, rec);
      last_note7_ = rec.Note7;
      last_acc_ = rec.Acc;
    }
    // While string 0 is selected, notes, holds and empty steps are checked but add nothing, until
    // a line names another string.
    if (string_ == 0) return true;
    return Store(rec, kind, note, original);
  }

  bool Store(TNoteRec rec, Kind kind, int note, const std::string& original) {
    // Counts the steps of all passes and repeats together, so this also stops a large Loop from
    // growing the list without end.
    if (static_cast<int>(d_.Notes.size()) >= KvaMaxSteps)
      return Fail(original, "the phrase is longer than " + std::to_string(KvaMaxSteps) + " steps");
    rec.Shaft = static_cast<uint8_t>(shaft_);
    rec.Fade = 0;
    // A hold takes over the staff position and accidental of the last note line but has no string
    // or fret of its own.
    if (kind == Kind::kHold && !d_.Notes.empty()) {
      rec.Note = 1;
      rec.String = rec.Fret = 0;
      rec.Note7 = static_cast<uint8_t>(last_note7_);
      rec.Acc = static_cast<uint8_t>(last_acc_);
    } else if (kind != Kind::kNote || note < 10 || string_ < 1 || string_ > 6) {
      // Empty steps, a first hold and notes on a string the neck lacks stay silent.
      rec.Note = kind == Kind::kHold ? 1 : 0;
      rec.String = rec.Fret = rec.Note7 = rec.Acc = 0;
    } else {
      // Pitches below 10 were silenced above, so a sounding step cannot be confused with the
      // values 0 and 1 used for empty steps and holds.
      rec.Note = static_cast<uint8_t>(note);
      rec.String = static_cast<uint8_t>(string_);
    }
    if (kind == Kind::kNote) last_hand_ = rec.Hand;
    d_.Notes.push_back(std::move(rec));
    const int bar_steps = d_.BarSize * d_.BeatDiv;
    // A full bar forgets its accidentals, so the next bar writes them again. With the default
    // BarSize 2 and BeatDiv 4 this happens after every 8 steps.
    if (bar_steps > 0 && d_.Notes.size() % bar_steps == 0) remembered_.fill(0);
    return true;
  }

  TKvaPhraseData& d_;
  KvaLoadResult result_;
  int line_number_ = 0;
  int each_note_ = 0;
  int string_ = 1;
  int shaft_ = 2;
  bool sharps_ = false;
  int last_note7_ = 0;
  int last_acc_ = 0;
  std::string last_hand_;
  // Indexed by staff letter: 0 for none, otherwise the accidental last written in this bar, 7 or
  // 9.
  std::array<int, 7> remembered_{};
};

void FinishLoad(TKvaPhraseData& d) {
  // The values left at the end of the text apply to the whole phrase, even if a directive changed
  // them halfway.
  const int bar_steps = d.BarSize * d.BeatDiv;
  const int count = static_cast<int>(d.Notes.size());
  d.NoteCount = static_cast<int16_t>(count);
  // Rounds up so that a partly filled last bar counts: 17 steps at 8 per bar make 3 bars.
  d.BarCount = static_cast<int16_t>(count / bar_steps + (count % bar_steps != 0 ? 1 : 0));
  // The first step of a bar carries its number from 1, the others 0; with 8 steps per bar, steps
  // 0, 8 and 16 get 1, 2 and 3.
  for (int i = 0; i < count; ++i)
    d.Notes[i].BarInf = i % bar_steps == 0 ? static_cast<uint16_t>(i / bar_steps + 1) : 0;
  d.BarFrom = 0;
  // Selects the whole phrase; without any steps BarTo becomes -1 and the range is empty.
  d.BarTo = static_cast<int16_t>(d.BarCount - 1);
  d.BarWidths.assign(static_cast<size_t>(d.BarCount) + 1, 0);
  ApplyFadeOut(d);
}

}  // namespace

int OpenStringNote(int string) {
  return string >= 1 && string <= 6 ? OpenStringNotes[string] : 0;
}

// Raises Fade evenly to 100 at the last step. With 20 steps and FadeStart 17, steps 17 to 19 get
// 33, 66 and 100. The range test leaves at least three steps to fade, so n cannot be zero.
void ApplyFadeOut(TKvaPhraseData& d) {
  const int count = static_cast<int>(d.Notes.size());
  if (!(d.FadeStart > 1 && d.FadeStart < count - 2)) return;
  const int n = count - d.FadeStart;
  for (int i = d.FadeStart; i < count; ++i)
    d.Notes[i].Fade = static_cast<uint8_t>((i - d.FadeStart + 1) * 100 / n);
}

TKvaTune::TKvaTune() : size_cache_(std::make_unique<TXMLNode>()) {}

TKvaTune::~TKvaTune() = default;

// Assigns only the phrase data part, so the size cache stays and can supply widths again when the
// same TuneID is reloaded.
void TKvaTune::ReplaceData(TKvaPhraseData&& data) {
  static_cast<TKvaPhraseData&>(*this) = std::move(data);
}

KvaLoadResult TKvaTune::LoadFromLines(std::vector<std::string>& lines, int32_t tune_id) {
  // Reading goes into a local object, so an error leaves the tune untouched. The caller's lines,
  // however, are already cut and trimmed by then.
  TKvaPhraseData data;
  data.LineSize = 4;
  data.BeatDiv = 4;
  data.BarSize = 2;
  data.TuneID = tune_id;
  data.Description = CutDescription(lines);
  for (std::string& line : lines) line = TrimText(line);
  PhraseReader reader(data);
  KvaLoadResult result = reader.Read(lines);
  if (!result) return result;
  FinishLoad(data);
  ReplaceData(std::move(data));
  return result;
}

}  // namespace orv

namespace orv {

// Writes the drawing options into the image source. With 4 bars per row, bar 4 gets "BOL" and bar
// 7 "EOL"; the final bar gets "EOL" wherever it stands. Returns nothing for a bar outside the
// phrase.
std::string TKvaTune::GetBarImageTag(int bar, bool staff, bool tab) {
  if (bar < 0 || bar >= BarCount) return {};
  if (LineSize == 0) LineSize = 1;
  const std::string number = std::to_string(bar);
  std::string options = std::to_string(TuneID) + ";";
  if (BarFrom <= bar && bar <= BarTo) options += "Enabled;";
  if (bar == BarFrom) options += "First;";
  if (bar == BarTo) options += "Last;";
  if (bar == BarTo + 1) options += "Hang;";
  if (staff) options += "Staff;";
  const int row = BarsPerRow();
  if (bar % row == 0) options += "BOL;";
  if (LowerCase(SchemeName).find("dark") != std::string::npos) options += "Dark;";
  if (bar % row == row - 1 || bar == BarCount - 1) options += "EOL;";
  // Asking for neither staff nor tab still gives the tab, so the image has something to show.
  if (tab || !staff) options += "Tab;";
  options += "TranspOffset:" + std::to_string(TranspOffset) +
             ";TranspStep:" + std::to_string(TranspStep) + ";";
  std::string source = "paint:kva.Bar:" + number + ";" + options + "ScoreImg;";
  if (TuneID > 10000) source += "NoCache;";
  return "<a name=\"bar" + number + "\" id=\"bar" + number + "\"></a><img src=\"" + source +
         "\" border=0 alt=\"Bar#" + number + "\" id=\"bar" + number + "\" trans-p>";
}

std::string TKvaTune::WriteScoreHtml(bool staff, bool tab) {
  if (LineSize == 0) LineSize = 1;
  const std::string strip = KvaStripWidth > 0 ? KvaStripHtml + "\n" : std::string();
  std::string html = "<table cellpadding=0 cellspacing=0>\n";
  bool row_open = false;
  const int row = BarsPerRow();
  for (int bar = 0; bar < BarCount; ++bar) {
    if (bar % row == 0) {
      // Closes the previous row before a new one opens; the last row is closed after the loop. The
      // strip, if there is one, stands at both ends of a row.
      if (row_open) html += strip + "</tr>\n";
      html += "<tr>\n" + strip;
      row_open = true;
    }
    const std::string number = std::to_string(bar);
    html += "<td>\n<a name=\"bar" + number + "\"></a>\n" + GetBarImageTag(bar, staff, tab) +
            "\n</td>\n";
  }
  if (row_open) html += strip + "</tr>\n";
  return html + "</table>";
}

int TKvaTune::BarsPerRow() const {
  const int line = std::max<int>(1, LineSize);
  // ShownLineSize can only narrow the row: with LineSize 8, a value of 4 gives 4 and 12 gives 8.
  return ShownLineSize > 0 ? std::min<int>(ShownLineSize, line) : line;
}

// Adds edges once per row. Widths 100, 120 and 90 at two per row with edges 10 give rows of 230
// and 100, so the result is 230; no widths give 0.
int WidestScoreRow(const std::vector<int>& widths, int per_row, int edges) {
  per_row = std::max(1, per_row);
  int widest = 0;
  for (size_t first = 0; first < widths.size(); first += static_cast<size_t>(per_row)) {
    const size_t last = std::min(widths.size(), first + static_cast<size_t>(per_row));
    int row = edges;
    for (size_t bar = first; bar < last; ++bar) row += widths[bar];
    widest = std::max(widest, row);
  }
  return widest;
}

int BarsPerRowWithin(const std::vector<int>& widths, int line_size, int edges, int room) {
  line_size = std::max(1, line_size);
  if (room <= 0) return line_size;
  // Counting down makes the first fit the largest one. For widths 100, 120 and 90, edges 10 and
  // room 240, three bars need 320 and two need 230, so the answer is 2. One bar per row is
  // returned even if it is too wide.
  for (int per_row = line_size; per_row > 1; --per_row)
    if (WidestScoreRow(widths, per_row, edges) <= room) return per_row;
  return 1;
}

void TKvaTune::SetBarWidth(int bar, int32_t width) {
  if (bar < 0 || bar >= static_cast<int>(BarWidths.size())) return;
  BarWidths[bar] = width;
  TXMLNode* tune = size_cache_->FindNode("T" + std::to_string(TuneID), true);
  tune->FindNode("W" + std::to_string(bar), true)->SetText(std::to_string(width));
}

int32_t TKvaTune::GetBarWidth(int bar) {
  if (bar < 0 || bar >= static_cast<int>(BarWidths.size())) return 0;
  if (BarWidths[bar] > 0) return BarWidths[bar];
  TXMLNode* tune = size_cache_->FindNode("T" + std::to_string(TuneID), false);
  if (!tune || tune->GetPathInt("W" + std::to_string(bar), 0) == 0) return 0;
  // A hit in the cache refills the whole array at once; bars the cache does not know get 0, which
  // means the width is not known yet.
  for (size_t i = 0; i < BarWidths.size(); ++i)
    BarWidths[i] = tune->GetPathInt("W" + std::to_string(i), 0);
  return BarWidths[bar];
}

void TKvaTune::SetBarHeight(int32_t height) {
  BarHeight = height;
  // The tune's node holds the widths as children, so the height is a child too.
  size_cache_->FindNode("T" + std::to_string(TuneID) + "/H", true)->SetAsInteger(height);
}

int32_t TKvaTune::GetBarHeight() {
  if (BarHeight > 0) return BarHeight;
  if (TXMLNode* height = size_cache_->FindNode("T" + std::to_string(TuneID) + "/H", false))
    BarHeight = height->GetAsInteger();
  return std::max(BarHeight, 0);
}

int TKvaTune::GetMaxFret() const {
  int highest = 0;
  for (const TNoteRec& note : Notes) highest = std::max<int>(highest, note.Fret);
  return highest;
}

std::string TKvaTune::GetDumpText(bool with_notes) const {
  std::string text;
  auto line = [&text](std::string_view name, int value) {
    text += std::string(name) + std::to_string(value) + "\r\n";
  };
  line("TuneID=", TuneID);
  line("NoteCount=", NoteCount);
  line("BarCount=", BarCount);
  line("BarFrom=", BarFrom);
  line("BarTo=", BarTo);
  line("LineSize=", LineSize);
  line("Loop=", Loop);
  line("BeatDiv=", BeatDiv);
  line("CueBeats=", CueBeats);
  line("RestartPos=", RestartPos);
  line("BarSize=", BarSize);
  line("TranspOffset=", TranspOffset);
  line("TranspStep=", TranspStep);
  if (!with_notes) return text;
  for (size_t i = 0; i < Notes.size(); ++i) {
    const TNoteRec& n = Notes[i];
    text += "------- " + std::to_string(i) + " -------\r\n";
    line("Note   : ", n.Note);
    line("String : ", n.String);
    line("Fret   : ", n.Fret);
    line("Finger : ", n.Finger);
    line("BarInf : ", n.BarInf);
    line("Note7  : ", n.Note7);
    line("Acc    : ", n.Acc);
    line("Shaft  : ", n.Shaft);
    line("UD     : ", n.UD);
  }
  return text;
}

// Works on a copy and shifts only numbers that directly follow "F=": with offset 3, "[F=9;1]"
// becomes "[F=12;1]".
std::string ShiftHandFrets(const TNoteRec& note, int offset) {
  std::string hand = note.Hand;
  if (offset == 0) return hand;
  // Scanning backwards keeps earlier positions valid while runs change length.
  for (int pos = static_cast<int>(hand.size()) - 3; pos >= 3; --pos) {
    if (hand.compare(pos - 2, 2, "F=") != 0) continue;
    if (hand[pos] < '0' || hand[pos] > '9') continue;
    size_t end = pos;
    while (end < hand.size() && hand[end] >= '0' && hand[end] <= '9') ++end;
    const int64_t value = ParseInt64(std::string_view(hand).substr(pos, end - pos), 0);
    hand.replace(pos, end - pos, std::to_string(value + offset));
  }
  return hand;
}

}  // namespace orv
