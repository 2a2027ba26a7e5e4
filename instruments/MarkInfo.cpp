/*
 * Turns short mark texts into a grid of cells, one per neck position, and names the text each mark
 * shows. Specs are kept as named lines and parsed in stored order, so a later set overwrites cells
 * of an earlier one. ParseMarks cuts a spec into letter tokens, ApplyToken puts them into a
 * pending group or the running style_, and CommitMark writes the group when the next P or the end
 * comes. A scale, if on, then fills empty cells, and fingers and bends go to Owner. SetGrid must
 * come first, since marks outside the grid are dropped.
 */
#include "instruments/MarkInfo.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <optional>

#include "drawing/NoteNames.h"
#include "foundation/DebugLog.h"
#include "instruments/Axe.h"
#include "instruments/StringsMetrics.h"

namespace orv {

// A negative row count becomes 0, and a reversed column range becomes an empty one with last_ one
// below first_, so the cell count is 0 rather than negative. Marks and picture points are
// discarded and must be set again afterwards.
void TMarkInfo::SetGrid(int rows, int first_column, int last_column) {
  rows_ = rows < 0 ? 0 : rows;
  first_ = first_column;
  last_ = last_column < first_column ? first_column - 1 : last_column;
  cells_.assign(static_cast<size_t>(rows_ * (last_ - first_ + 1)), TMarkCell{});
}

// Cells lie row after row, rows counted from 1 and columns from first_. With columns 0 to 12, row
// 3, column 5 is 2 * 13 + 5 = 31. The -1 for a position outside makes GetCell answer null.
int TMarkInfo::Index(int row, int column) const {
  if (OneRow) row = 1;
  if (row < 1 || row > rows_ || column < first_ || column > last_) return -1;
  return (row - 1) * (last_ - first_ + 1) + (column - first_);
}

void TMarkInfo::SetCellPoint(int row, int column, QPoint point) {
  if (TMarkCell* cell = GetCell(row, column)) cell->Point = point;
}

QPoint TMarkInfo::CellPoint(int row, int column) const {
  const TMarkCell* cell = GetCell(row, column);
  return cell != nullptr ? cell->Point : QPoint();
}

TMarkCell* TMarkInfo::GetCell(int row, int column) {
  const int i = Index(row, column);
  return i >= 0 ? &cells_[static_cast<size_t>(i)] : nullptr;
}

const TMarkCell* TMarkInfo::GetCell(int row, int column) const {
  const int i = Index(row, column);
  return i >= 0 ? &cells_[static_cast<size_t>(i)] : nullptr;
}

// Kind 10 is tested first, so a question mark shows even without a degree. Naming 2 returns before
// the label is looked at, which is why CommitMark sets naming 1 on labelled cells.
std::string TMarkInfo::GetMarkName(const TMarkCell& cell) const {
  if (cell.Kind == 10) return "?";
  if (cell.Kind >= 6 || cell.Naming == 2 || cell.Degree < 0) return {};
  if (!cell.Label.empty()) return cell.Label == "()" ? std::string() : cell.Label;
  using TNames = std::array<const char*, 7>;
  static constexpr TNames kLetters = {"C", "D", "E", "F", "G", "A", "B"};
  static constexpr TNames kSolfege = {"Do", "Re", "Mi", "Fa", "Sol", "La", "Si"};
  static constexpr TNames kDigits = {"1", "2", "3", "4", "5", "6", "7"};
  static constexpr TNames kRomanUpper = {"I", "II", "III", "IV", "V", "VI", "VII"};
  static constexpr TNames kRomanLower = {"i", "ii", "iii", "iv", "v", "vi", "vii"};
  const int step = cell.Degree % 7;
  const int acc = cell.Accidental;
  // Naming 6 has its own names for the seventh step: accidental -1 gives "B", 0 gives "H", and the
  // double accidentals become "A" and "C#".
  if (cell.Naming == 6 && step == 6) {
    static constexpr std::array<const char*, 5> kH = {"A", "B", "H", "H#", "C#"};
    return acc >= -2 && acc <= 2 ? kH[static_cast<size_t>(acc + 2)] : "H";
  }
  const TNames& names = cell.Naming == 4    ? kSolfege
                        : cell.Naming == 9  ? kDigits
                        : cell.Naming == 10 ? kRomanUpper
                        : cell.Naming == 11 ? kRomanLower
                                            : kLetters;
  std::string text = names[static_cast<size_t>(step)];
  static constexpr std::array<const char*, 5> kAccidentals = {"bb", "b", "", "#", "##"};
  if (acc >= -2 && acc <= 2) text += kAccidentals[static_cast<size_t>(acc + 2)];
  return text;
}

namespace {

constexpr size_t kMaxCellText = 7;
// Opening and closing guillemets in UTF-8.
constexpr std::string_view kOpenScale = "\xC2\xAB";
constexpr std::string_view kCloseScale = "\xC2\xBB";

// Lower-case letters, digits and dots are absent, so they stay in the open token as its value:
// "FcDy" is F with "c", then D with "y".
bool IsTokenLetter(char c) {
  static constexpr std::string_view kLetters = ",ABCDEFJKNOPSTVXYZ[{";
  return kLetters.find(c) != std::string_view::npos;
}

std::string_view TrimTrailing(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

// The leading decimal digits of Text; 0 without any.
int LeadingNumber(std::string_view text, int high) {
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    // Clamping at each digit prevents overflow: "300" with a limit of 255 runs 3, 30, 255.
    value = std::min(high, value * 10 + (c - '0'));
  }
  return value;
}

bool ParseWholeNumber(std::string_view text, int& value) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end;
}

// The name starts after the leading "M" and ends before the first "="; "M=P3.5" has the empty
// name. The result is a view into the line and must not outlive it.
std::string_view SetNameOfLine(std::string_view line) {
  const size_t eq = line.find('=');
  return eq == std::string_view::npos ? line.substr(1) : line.substr(1, eq - 1);
}

// The scale of a type as a bit per semitone above the tonic; 0 for none.
int ScaleMask(int type) {
  // Steps 0, 2, 4, 5, 7, 9 and 11 become 2741; FillScale tests a note by shifting this right by
  // its semitones above the key.
  auto mask = [](std::initializer_list<int> steps) {
    int m = 0;
    for (int step : steps) m |= 1 << step;
    return m;
  };
  switch (type) {
    case 1:
      return mask({0, 2, 4, 5, 7, 9, 11});
    case 2:
      return mask({0, 2, 3, 5, 7, 8, 11});
    case 3:
      return mask({0, 2, 3, 5, 7, 9, 11});
    case 7:
      return mask({0, 2, 4, 7, 9});
    case 8:
      return mask({0, 3, 5, 7, 10});
    case 9:
      return mask({0, 3, 5, 6, 7, 10});
    default:
      return 0;
  }
}

}  // namespace

bool TMarkInfo::ColorOfCode(char code, TScanColor& color) {
  switch (std::toupper(static_cast<unsigned char>(code))) {
    case 'R':
      color = TScanColor::Rgba(255, 0, 0);
      return true;
    case 'Y':
      color = TScanColor::Rgba(255, 255, 0);
      return true;
    case 'G':
      color = TScanColor::Rgba(0, 128, 0);
      return true;
    case 'L':
      color = TScanColor::Rgba(0, 255, 0);
      return true;
    case 'M':
      color = TScanColor::Rgba(128, 0, 0);
      return true;
    case 'B':
      color = TScanColor::Rgba(0, 0, 255);
      return true;
    case 'N':
      color = TScanColor::Rgba(0, 0, 128);
      return true;
    case 'W':
      color = TScanColor::Rgba(255, 255, 255);
      return true;
    case 'S':
      color = TScanColor::Rgba(192, 192, 192);
      return true;
    case 'A':
    case 'Q':
      color = TScanColor::Rgba(0, 255, 255);
      return true;
    case 'K':
    case '0':
      color = TScanColor::Rgba(0, 0, 0);
      return true;
    case 'O':
      color = TScanColor::Rgba(255, 165, 0);
      return true;
    case 'Z':
      color = TScanColor::Rgba(240, 255, 255);
      return true;
    default:
      break;
  }
  if (code >= '1' && code <= '9') {
    static constexpr std::array<int, 9> kGreys = {32, 64, 96, 128, 160, 176, 192, 208, 224};
    const int v = kGreys[static_cast<size_t>(code - '1')];
    color = TScanColor::Rgba(v, v, v);
    return true;
  }
  return false;
}

// ParseMarks and ApplyMarkSets do not reset the style, so the colour and naming left by one spec
// carry into the next until this is called.
void TMarkInfo::InitMarkStyle(int naming) {
  style_ = TStyle{};
  style_.Naming = naming;
}

// Replacing a line where it stands keeps the set's rank, which decides whose marks win on a shared
// cell. Nothing is parsed here, so the cells stay as they are until the next parse.
void TMarkInfo::PutMarkSet(const std::string& name, const std::string& spec) {
  if (spec.empty()) return;
  if (name == "*") {
    sets_.assign(1, "M=" + spec);
    return;
  }
  const std::string line = "M" + name + "=" + spec;
  for (std::string& existing : sets_) {
    if (SetNameOfLine(existing) == name) {
      existing = line;
      return;
    }
  }
  sets_.push_back(line);
}

std::string TMarkInfo::SetSpec(const std::string& name) const {
  for (const std::string& line : sets_)
    if (SetNameOfLine(line) == name) return line.substr(name.size() + 2);
  return {};
}

bool TMarkInfo::ClearMarkSet(const std::string& name, bool keep_line) {
  const bool all = name == "*";
  bool changed = false;
  for (TMarkCell& cell : cells_) {
    if (cell.Kind != 0 && (all || cell.SetName == name)) {
      // Just Kind is reset; the picture point stays, so the cell can be marked again without a new
      // SetCellPoint call.
      cell.Kind = 0;
      changed = true;
    }
  }
  if (!keep_line) {
    if (all)
      sets_.clear();
    else
      std::erase_if(sets_, [&](const std::string& line) { return SetNameOfLine(line) == name; });
  }
  directive_text_.clear();
  return changed;
}

void TMarkInfo::ApplyMarkSets() {
  const std::vector<std::string> lines = sets_;
  for (const std::string& line : lines) {
    const std::string_view name = SetNameOfLine(line);
    // In a line without "=" the start would fall one past the end, where substr throws, so it is
    // capped at the line's length.
    const size_t start = std::min(line.size(), name.size() + 2);
    ParseMarks(std::string(name), std::string_view(line).substr(start));
  }
}

int TMarkInfo::NoteAt(int row, int column) const {
  if (Owner != nullptr) return Owner->GetNoteAt(OneRow ? 1 : row, column);
  return column;
}

// Without an owner column 0 is refused, so a P with a single number places nothing. With an owner
// the row is checked as given, even in one-row mode, and column 0 is valid if the grid includes
// it.
bool TMarkInfo::IsValidPosition(int row, int column) const {
  if (Owner == nullptr) return column > 0 && GetCell(row, column) != nullptr;
  if (row < 1 || row > rows_ || column < first_ || column > last_) return false;
  return !Owner->IsMissingFret(row, column);
}

// In "P3.5FcDy" F closes P with "3.5", D closes F with "c", and the end closes D with "y", after
// which the mark is committed at row 3, column 5. A shape, flag or label given before the first P
// is lost, as the commit there starts a fresh group; colour and naming live in style_ and stay.
void TMarkInfo::ParseMarks(const std::string& name, std::string_view spec) {
  TGroup group;
  group.Shape = style_.Shape;
  char letter = 0;  // the open token; 0 before the first
  size_t token_start = 0;
  auto finish = [&](size_t end) {
    if (letter != 0)
      ApplyToken(letter, TrimTrailing(spec.substr(token_start, end - token_start)), name, group);
    letter = 0;
  };
  // Runs to Close from Pos; the text between, or nothing when unclosed.
  auto enclosed = [&](size_t pos, std::string_view close, size_t& next) -> std::optional<size_t> {
    const size_t end = spec.find_first_of(close, pos);
    if (end == std::string_view::npos) {
      next = spec.size();
      return std::nullopt;
    }
    next = end + 1;
    return end;
  };
  size_t i = 0;
  while (i < spec.size()) {
    const char c = spec[i];
    // Directives are cut out before the letter test, since keys such as S and K would otherwise
    // start tokens. One without its closing mark ends the reading, but the pending mark is still
    // committed.
    if (spec.substr(i, kOpenScale.size()) == kOpenScale) {
      finish(i);
      const size_t from = i + kOpenScale.size();
      const size_t end = spec.find(kCloseScale, from);
      if (end == std::string_view::npos) break;
      ApplyDirective(spec.substr(from, end - from));
      i = end + kCloseScale.size();
      continue;
    }
    if (!IsTokenLetter(c)) {
      ++i;
      continue;
    }
    finish(i);
    // These texts are taken raw, so letters in them start no token. An unclosed label takes the
    // rest of the spec, while an unclosed "[" or "{" discards it.
    if (c == 'T' || c == '[' || c == '{') {
      size_t next = 0;
      const auto end = enclosed(i + 1, c == 'T' ? ".;" : c == '[' ? "]" : "}", next);
      const std::string_view text = end ? spec.substr(i + 1, *end - i - 1) : std::string_view();
      if (c == 'T')
        group.Label = std::string(end ? text : spec.substr(i + 1)).substr(0, kMaxCellText);
      else if (end && Owner != nullptr && c == '[')
        Owner->ApplyFingerSpec(text);
      else if (end && Owner != nullptr)
        Owner->FingerText = std::string(text);
      i = next;
      continue;
    }
    if (c == 'P') {
      // The previous mark must be written before opacity and transposition return to their
      // defaults, because CommitMark reads both. They last for one group, while colour and naming
      // run on.
      CommitMark(name, group);
      style_.Alpha = 255;
      style_.Transpose = 0;
      group.Flags = 0;
    }
    letter = c;
    token_start = i + 1;
    ++i;
  }
  // The last token has to reach the group before the commit, and the scale follows so that placed
  // marks keep their cells. Fingers come last, once the spec's finger and bend texts have gone to
  // Owner.
  finish(spec.size());
  CommitMark(name, group);
  if (scale_on_ != 0) FillScale(name, group.Shape);
  PressFingers();
}

void TMarkInfo::ApplyToken(char letter, std::string_view text, const std::string& name,
                           TGroup& group) {
  (void)name;
  switch (letter) {
    case 'P': {
      // "3.5" gives Numbers {3, 5, 0} and a count of 2. A non-digit moves on to the next number,
      // and one after the third ends the reading.
      group.NumberCount = 1;
      std::fill(std::begin(group.Numbers), std::end(group.Numbers), 0);
      for (char c : text) {
        if (c >= '0' && c <= '9') {
          int& n = group.Numbers[group.NumberCount - 1];
          n = std::min(100000, n * 10 + (c - '0'));
        } else if (group.NumberCount < 3) {
          ++group.NumberCount;
        } else {
          break;
        }
      }
      break;
    }
    case 'A':
      style_.Alpha = static_cast<uint8_t>(LeadingNumber(text, 255));
      break;
    case 'D': {
      TScanColor color;
      unsigned value = 0;
      // One character is a colour code; longer text is hexadecimal with red in the lowest byte, so
      // "00ffff" is yellow. Hex letters must be lower case, as upper-case A to F would start new
      // tokens. An unreadable value keeps the former colour.
      if (text.size() == 1) {
        if (ColorOfCode(text[0], color)) style_.ColorD = color;
      } else if (!text.empty()) {
        auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
        if (ec == std::errc() && ptr == text.data() + text.size() && value <= 0xFFFFFF)
          style_.ColorD = TScanColor::Rgba(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
      }
      break;
    }
    case 'E':
      group.Flags |= 2;
      break;
    case 'J':
      group.Flags |= 1;
      break;
    case 'F':
      if (!text.empty()) {
        switch (std::toupper(static_cast<unsigned char>(text[0]))) {
          case '.':
            group.Shape = 8;
            break;
          case '?':
            group.Shape = 10;
            break;
          case 'C':
            group.Shape = 1;
            break;
          case 'T':
            group.Shape = 2;
            break;
          case 'R':
            group.Shape = 3;
            break;
          case 'Q':
          case 'S':
            group.Shape = 4;
            break;
          case 'X':
            group.Shape = 7;
            break;
          default:
            break;
        }
      }
      break;
    case 'N':
      if (!text.empty()) {
        switch (text[0]) {
          case '_':
          case 'o':
            style_.Naming = 2;
            break;
          case 'c':
            style_.Naming = 3;
            break;
          case 'd':
            style_.Naming = 4;
            break;
          case 'u':
            style_.Naming = 5;
            break;
          case 'h':
            style_.Naming = 6;
            break;
          case 's':
            style_.Naming = 7;
            break;
          case 'g':
            style_.Naming = 8;
            break;
          case '1':
            style_.Naming = 9;
            break;
          case 'r':
            style_.Naming = 10;
            break;
          case 'i':
            style_.Naming = 11;
            break;
          case '#':
            style_.Sharps = true;
            break;
          case 'b':
            style_.Sharps = false;
            break;
          default:
            break;
        }
        if (text.back() == '#') style_.Sharps = true;
        if (text.back() == 'b') style_.Sharps = false;
      }
      break;
    case 'O': {
      int value = 0;
      // A missing, malformed or out-of-range shift counts as 0 instead of keeping the former one.
      style_.Transpose = static_cast<int16_t>(
          ParseWholeNumber(text, value) && value >= 0 && value <= 11 ? value : 0);
      break;
    }
    case 'V':
    case 'Z':
      if (Owner != nullptr) Owner->ApplyBendToken(std::string(1, letter) + std::string(text));
      break;
    case 'Y':
      style_.Shape = 0;
      break;
    default:
      break;  // B, C, K, S, X and ",": accepted, no effect
  }
}

// A group without a valid position writes nothing but is still reset, so its label and flags
// cannot leak into the next mark.
void TMarkInfo::CommitMark(const std::string& name, TGroup& group) {
  const int row = group.Numbers[0];
  const int column = group.Numbers[1];
  TMarkCell* cell =
      group.NumberCount >= 1 && IsValidPosition(row, column) ? GetCell(row, column) : nullptr;
  if (cell != nullptr) {
    cell->Kind = group.Shape;
    cell->ColorD = style_.ColorD;
    cell->Alpha = style_.Alpha;
    cell->Flags = group.Flags;
    cell->SetName = name.substr(0, kMaxCellText);
    cell->Naming = style_.Naming;
    // Shapes from 6 up hold for one mark: after a cross (7) the next group starts with the last
    // shape below 6 again.
    if (group.Shape < 6) style_.Shape = group.Shape;
    cell->Degree = -1;
    cell->Accidental = 0;
    cell->Label.clear();
    if (style_.Shape >= 1 && style_.Shape <= 4) {
      const int note = PitchClass(NoteAt(row, column) + style_.Transpose);
      SplitNoteDegree(note, style_.Sharps, cell->Degree, cell->Accidental);
      if (!group.Label.empty()) {
        cell->Naming = 1;
        cell->Label = group.Label.substr(0, kMaxCellText);
      }
    }
  }
  group = TGroup{};
  group.Shape = style_.Shape;
}

void TMarkInfo::ClearScale() {
  scale_on_ = 0;
  scale_key_ = 0;
  scale_sharps_ = 0;
  scale_type_ = 0;
  chord_text_.clear();
}

// Pairs are read from left to right, and K, A, T and C are ignored while no scale is on, so S=1
// has to come before them, as in "S=1,K=7,T=1". S=1 also wipes the values of an earlier scale. A
// value that is not a number is reported and ends the reading, with the pairs before it already in
// force.
void TMarkInfo::ApplyDirective(std::string_view text) {
  directive_text_ = std::string(text);
  if (text == "S=0") {
    ClearScale();
    return;
  }
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t comma = text.find(',', pos);
    if (comma == std::string_view::npos) comma = text.size();
    const std::string_view pair = text.substr(pos, comma - pos);
    pos = comma + 1;
    const size_t eq = pair.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = pair.substr(0, eq);
    const std::string_view value = pair.substr(eq + 1);
    if (key == "C") {
      // The added N closes the last number: "R0N4N7" is stored as "R0N4N7N", where FillScale finds
      // "R0N", "N4N" and "N7N". These delimiters keep 1 from matching inside 11.
      if (scale_on_ != 0) chord_text_ = std::string(value) + "N";
      continue;
    }
    int number = 0;
    if (key != "S" && key != "K" && key != "A" && key != "T") continue;
    if (!ParseWholeNumber(value, number)) {
      ReportException("Scale directive \"" + std::string(text) + "\": " + std::string(key) +
                      " is not a number");
      return;
    }
    if (key == "S") {
      if (number == 1) {
        ClearScale();
        scale_on_ = 1;
      }
    } else if (scale_on_ != 0) {
      (key == "K" ? scale_key_ : key == "A" ? scale_sharps_ : scale_type_) = number;
    }
  }
}

// An empty cell gets the strongest class its note has: an R entry of the chord text (3, red), an N
// entry (2, yellow) or a step of the scale (1, translucent white). Cells filled here count as
// taken in later fills.
void TMarkInfo::FillScale(const std::string& name, int shape) {
  const int mask = ScaleMask(scale_type_);
  const int rows = OneRow ? 1 : rows_;
  for (int row = 1; row <= rows; ++row) {
    for (int column = first_; column <= last_; ++column) {
      TMarkCell* cell = GetCell(row, column);
      if (cell == nullptr || cell->Kind != 0) continue;
      if (Owner != nullptr && Owner->IsMissingFret(row, column)) continue;
      // Chord entries are compared by the note's own pitch class, scale steps by its distance from
      // the key: with key 7 and type 1, note 66 is 59 above, pitch class 11, which is in the mask.
      const int note = NoteAt(row, column);
      const std::string pc = std::to_string(PitchClass(note));
      int cls = 0;
      if (chord_text_.find("R" + pc + "N") != std::string::npos)
        cls = 3;
      else if (chord_text_.find("N" + pc + "N") != std::string::npos)
        cls = 2;
      else if ((mask >> PitchClass(note - scale_key_)) & 1)
        cls = 1;
      if (cls == 0) continue;
      cell->Kind = shape;
      cell->ColorD = cls == 1   ? TScanColor::Rgba(255, 255, 255)
                     : cls == 2 ? TScanColor::Rgba(255, 255, 0)
                                : TScanColor::Rgba(255, 0, 0);
      cell->Alpha = cls == 1 ? 150 : 255;
      cell->Naming = style_.Naming;
      cell->Flags = 0;
      cell->Label.clear();
      cell->SetName = name.substr(0, kMaxCellText);
      SplitNoteDegree(PitchClass(note), scale_sharps_ > 0, cell->Degree, cell->Accidental);
      cell->Degree %= 7;
    }
  }
}

// A finger presses Span strings at its fret, counting down from its String: String 5 with Span 3
// bends 5, 4 and 3. A finger without a bend of its own adds 12.
void TMarkInfo::PressFingers() {
  if (Owner == nullptr || OneRow) return;
  TAxeFingers& fingers = Owner->Fingers();
  if (fingers.NP) return;
  TStringsMetrics& strings = Owner->Strings();
  for (int n = 1; n <= 4; ++n) {
    const TFingerInfo* finger = fingers.GetFinger(n);
    if (finger == nullptr || finger->Span < 1) continue;
    const int amount =
        finger->Bend != 0 ? BendStrength(rows_, finger->String, finger->Fret, finger->Bend) : 12;
    for (int k = 0; k < finger->Span; ++k)
      strings.AddBend(finger->String - k, finger->Fret, amount);
  }
  Owner->Params.Bends = strings.BendsText();
}

}  // namespace orv
