/*
 * Turns a picture name into PNG bytes: either one bar of the current tune as staff and tablature,
 * or a speed chart handed on to its own painter. PaintKvaImage refreshes the page colours, cuts
 * the name at "#" and lets its prefix choose the painter. A bar passes through three stages: its
 * options are read from the name, LayoutBar fixes the coordinates of its steps, and lines, number
 * and notes are then drawn in that order, because a tab number wipes out the string line beneath
 * it. DrawBarPicture also writes the bar's size back into the shared KvaTune, so painting changes
 * the tune.
 */
#include "speedcourse/pages/CoursePictures.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <array>
#include <charconv>

#include "foundation/xml/XmlNode.h"
#include "shell/PageImages.h"
#include "speedcourse/KvaTune.h"
#include "speedcourse/PageColors.h"
#include "speedcourse/pages/KvaAdmin.h"
#include "speedcourse/pages/PixelCanvas.h"
#include "speedcourse/pages/SpeedCharts.h"

namespace orv {

namespace {

// The five staff lines lie 8 pixels apart, at rows 50, 58, 66, 74 and 82. LayoutBar's HeadY and
// the rows in DrawLedgerLines are tied to these numbers and must move with them.
constexpr int kStaffTop = 50;
constexpr int kStaffBottom = 82;
// Added to tablature rows when a staff stands above: string 1 then lies at row 127 instead of 13,
// string 6 at 192 instead of 78.
constexpr int kStaffTabOffset = 114;
constexpr TColor kHeadEdgeColor = 0x606060;

// Rows of the 5 x 7 dot digits, left column in the highest of five bits.
constexpr std::array<std::array<uint8_t, 7>, 10> kDigitRows = {{
    {0b00110, 0b01001, 0b01001, 0b01001, 0b01001, 0b01001, 0b00110},
    {0b00010, 0b00110, 0b00010, 0b00010, 0b00010, 0b00010, 0b00010},
    {0b00110, 0b01001, 0b00001, 0b00010, 0b00100, 0b01000, 0b01111},
    {0b00110, 0b01001, 0b00001, 0b00110, 0b00001, 0b01001, 0b00110},
    {0b00010, 0b00110, 0b01010, 0b10010, 0b11111, 0b00010, 0b00010},
    {0b01111, 0b01000, 0b01110, 0b00001, 0b00001, 0b00001, 0b01110},
    {0b00110, 0b01001, 0b01000, 0b01110, 0b01001, 0b01001, 0b00110},
    {0b01111, 0b00001, 0b00001, 0b00010, 0b00010, 0b00100, 0b00100},
    {0b00110, 0b01001, 0b01001, 0b00110, 0b01001, 0b01001, 0b00110},
    {0b00110, 0b01001, 0b01001, 0b00111, 0b00001, 0b01001, 0b00110},
}};

// Matches anywhere in the name, so a new flag whose name ends in an existing flag's name would
// switch on both.
bool HasWord(const std::string& name, const char* word) {
  return name.find(word) != std::string::npos;
}

// The number in the five characters after Key, ended by a ";" at the second
// position or later; 0 when missing or malformed.
int OptionNumber(const std::string& name, const std::string& key) {
  // For "Bar:12;" the five characters hold "12;" and whatever follows, so the answer is 12. The
  // ";" must be among them, which limits a value to four characters, a minus sign included.
  const size_t at = name.find(key);
  if (at == std::string::npos) return 0;
  const std::string next = name.substr(at + key.size(), 5);
  const size_t end = next.find(';');
  if (end == std::string::npos || end < 1) return 0;
  int value = 0;
  const char* first = next.data();
  const char* last = first + end;
  const auto [ptr, error] = std::from_chars(first, last, value);
  // The ptr test rejects trailing letters, so "1x;" gives 0 and not 1.
  return error == std::errc() && ptr == last ? value : 0;
}

// A bar of 4 beats divided by 2 has 8 steps. A zero or negative product gives 0 steps, and the bar
// is then drawn without notes.
int StepsPerBar(const TKvaTune& tune) {
  return std::max(0, int(tune.BarSize) * int(tune.BeatDiv));
}

TColor NoteColor(const TKvaBarOptions& options) {
  return options.Enabled ? KvaInkColor : KvaDimColor;
}

TColor LineColor(const TKvaBarOptions& options) {
  return options.Enabled ? KvaLineColor : KvaDimColor;
}

int StringRow(int string, int tab_offset) {
  return 13 * string + tab_offset;
}

QFont BarFont(int size, bool bold) {
  QFont font("Arial");
  font.setPointSize(size);
  font.setBold(bold);
  font.setStyleStrategy(QFont::NoAntialias);
  return font;
}

// Text with its left end at x and its top at y.
void DrawTextAt(QPainter& painter, int x, int top, const QString& text) {
  // drawText takes the baseline, so the font's ascent is added to reach it from the top.
  painter.drawText(x, top + painter.fontMetrics().ascent(), text);
}

void DrawTabNumber(QImage& image, QPainter& painter, const TKvaBarStep& step, int row,
                   TColor color) {
  painter.setFont(BarFont(11, true));
  const QString text = QString::fromStdString(step.TabText);
  const QFontMetrics metrics = painter.fontMetrics();
  const int width = metrics.horizontalAdvance(text);
  const int left = step.X - width / 2;
  // Blanks the string line behind the number, which must therefore be drawn already; the text goes
  // on afterwards.
  SpanLine(image, left - 2, row, left + width, row, KvaPaperColor);
  painter.setPen(ToQColor(color));
  DrawTextAt(painter, left, row - metrics.height() / 2, text);
}

void DrawFinger(QPainter& painter, int finger, int x, int top, TColor color) {
  // 0 means that no finger is given; 5 is written as T.
  if (finger == 0) return;
  painter.setFont(BarFont(9, false));
  const QString text = finger == 5 ? QStringLiteral("T") : QString::number(finger);
  painter.setPen(ToQColor(color));
  DrawTextAt(painter, x - painter.fontMetrics().horizontalAdvance(text) / 2, top, text);
}

void DrawLetterH(QImage& image, int x, int top, TColor color) {
  CanvasLine(image, x - 3, top, x - 3, top + 7, color);
  CanvasLine(image, x + 3, top, x + 3, top + 7, color);
  CanvasLine(image, x - 3, top + 3, x + 3, top + 3, color);
}

void DrawLetterP(QImage& image, int x, int top, TColor color) {
  CanvasLine(image, x - 2, top, x - 2, top + 8, color);
  const std::array<QPoint, 6> path = {QPoint(x - 2, top),     QPoint(x + 1, top),
                                      QPoint(x + 3, top + 1), QPoint(x + 3, top + 3),
                                      QPoint(x + 1, top + 4), QPoint(x - 2, top + 4)};
  // Six points make five segments, hence the i + 1 bound.
  for (size_t i = 0; i + 1 < path.size(); ++i)
    CanvasLine(image, path[i].x(), path[i].y(), path[i + 1].x(), path[i + 1].y(), color);
}

void DrawLetterT(QImage& image, int x, int top, TColor color) {
  CanvasLine(image, x - 3, top, x + 4, top, color);
  CanvasLine(image, x, top, x, top + 8, color);
}

// The marks come in pairs above and below the string row y: 1 and 2, 3 and 5, 4 and 6, 7 and 8.
// The upper H starts at y - 23 and the taller P and T at y - 24, so all three end at y - 16; the
// lower letters start at y + 15. Other values draw nothing.
void DrawArticulation(QImage& image, int mark, int x, int y, TColor color) {
  switch (mark) {
    case 1:
      CanvasPixel(image, x, y - 10, color);
      SpanLine(image, x - 1, y - 11, x + 1, y - 11, color);
      break;
    case 2:
      CanvasPixel(image, x, y + 10, color);
      SpanLine(image, x - 1, y + 11, x + 1, y + 11, color);
      break;
    case 3:
      DrawLetterH(image, x, y - 23, color);
      break;
    case 5:
      DrawLetterH(image, x, y + 15, color);
      break;
    case 4:
      DrawLetterP(image, x, y - 24, color);
      break;
    case 6:
      DrawLetterP(image, x, y + 15, color);
      break;
    case 7:
      DrawLetterT(image, x, y - 24, color);
      break;
    case 8:
      DrawLetterT(image, x, y + 15, color);
      break;
    default:
      break;
  }
}

// Lines add up with the distance from the staff: position 43 exceeds 39 and 41, so it gets rows 42
// and 34. The tables end at rows 10 and 106, and notes farther out get no further lines.
void DrawLedgerLines(QImage& image, int position, int head_x, TColor color) {
  const auto ledger = [&](int row) { CanvasLine(image, head_x - 2, row, head_x + 11, row, color); };
  constexpr std::array<std::pair<int, int>, 5> kAbove = {
      {{39, 42}, {41, 34}, {43, 26}, {45, 18}, {47, 10}}};
  for (const auto& [limit, row] : kAbove)
    if (position > limit) ledger(row);
  constexpr std::array<std::pair<int, int>, 3> kBelow = {{{29, 90}, {27, 98}, {25, 106}}};
  for (const auto& [limit, row] : kBelow)
    if (position < limit) ledger(row);
}

// The point (a, b) is the left edge and middle row of a head 9 pixels wide and 7 high. The stem
// drawn here goes down from the left edge whatever the note's Shaft is.
void DrawOpenHead(QImage& image, int a, int b, bool enabled, TColor color) {
  CanvasLine(image, a, b, a, b + 31, color);
  for (const auto& [dx, dy] : std::array<std::pair<int, int>, 10>{
           {{0, -1}, {0, 0}, {0, 1}, {8, -1}, {8, 0}, {8, 1}, {1, -2}, {1, 2}, {7, -2}, {7, 2}}})
    CanvasPixel(image, a + dx, b + dy, color);
  SpanLine(image, a + 2, b - 3, a + 6, b - 3, color);
  SpanLine(image, a + 2, b + 3, a + 6, b + 3, color);
  // The inner pixels soften the outline with the line colour; a dimmed bar keeps its single
  // colour.
  if (!enabled) return;
  for (const auto& [dx, dy] : std::array<std::pair<int, int>, 8>{
           {{1, -1}, {2, -2}, {1, 1}, {2, 2}, {7, -1}, {6, -2}, {7, 1}, {6, 2}}})
    CanvasPixel(image, a + dx, b + dy, KvaLineColor);
}

// Has the same outline box as DrawOpenHead, so both fit the same HeadX and HeadY, but draws no
// stem: that comes from DrawBeamGroup.
void DrawFilledHead(QImage& image, int a, int b, bool enabled, TColor color) {
  for (int dy = -1; dy <= 1; ++dy) SpanLine(image, a, b + dy, a + 8, b + dy, color);
  SpanLine(image, a + 1, b - 2, a + 7, b - 2, color);
  SpanLine(image, a + 1, b + 2, a + 7, b + 2, color);
  SpanLine(image, a + 2, b - 3, a + 6, b - 3, color);
  SpanLine(image, a + 2, b + 3, a + 6, b + 3, color);
  if (!enabled) return;
  for (const auto& [dx, dy] :
       std::array<std::pair<int, int>, 4>{{{2, -3}, {6, -3}, {2, 3}, {6, 3}}})
    CanvasPixel(image, a + dx, b + dy, kHeadEdgeColor);
}

// 7 draws a flat, 9 a sharp and 16 a natural, all to the left of the head. Other values, among
// them the 8 that TransposeStaffNote sets for a plain note, draw nothing.
void DrawAccidental(QImage& image, int acc, int a, int b, TColor color) {
  if (acc == 7) {
    CanvasLine(image, a - 5, b + 4, a - 5, b - 11, color);
    for (const auto& [dx, dy] : std::array<std::pair<int, int>, 8>{
             {{-5, 4}, {-4, 3}, {-3, 2}, {-2, 1}, {-2, 0}, {-2, -1}, {-3, -2}, {-4, -2}}})
      CanvasPixel(image, a + dx, b + dy, color);
  } else if (acc == 9) {
    CanvasLine(image, a - 5, b - 5, a - 5, b + 9, color);
    CanvasLine(image, a - 2, b - 7, a - 2, b + 7, color);
    CanvasLine(image, a - 6, b - 1, a, b - 3, color);
    CanvasLine(image, a - 6, b, a, b - 2, color);
    CanvasLine(image, a - 6, b + 4, a, b + 2, color);
    CanvasLine(image, a - 6, b + 5, a, b + 3, color);
  } else if (acc == 16) {
    CanvasLine(image, a - 5, b - 9, a - 5, b + 2, color);
    CanvasLine(image, a - 5, b + 2, a - 2, b + 2, color);
    CanvasLine(image, a - 2, b - 2, a - 2, b + 10, color);
    CanvasLine(image, a - 5, b - 2, a - 2, b - 2, color);
  }
}

// One head waiting for its stem: StemX is the stem's column, Y the middle row of the head, and
// Shaft 1 points up, 2 down.
struct TBeamNote {
  int StemX = 0;
  int Y = 0;
  bool BeamedToNext = false;
  int Shaft = 0;
};

// The group must not be empty. Its last note's Shaft decides the direction for all stems, and a
// value other than 1 or 2 leaves the group without stems and beams.
void DrawBeamGroup(QImage& image, const std::vector<TBeamNote>& group, TColor color) {
  const int shaft = group.back().Shaft;
  if (shaft != 1 && shaft != 2) return;
  const int dir = shaft == 1 ? 1 : -1;  // beam rows grow towards the heads
  int beam = group.front().Y;
  for (const TBeamNote& note : group)
    beam = shaft == 1 ? std::min(beam, note.Y) : std::max(beam, note.Y);
  // The beam keeps 26 pixels from the outermost head, so the other stems are at least that long.
  // With stems up and heads at rows 66 and 58, the smaller row counts: 58 - 26 = 32, and the main
  // beam fills rows 32 to 34.
  beam += shaft == 1 ? -26 : 26;
  for (const TBeamNote& note : group)
    CanvasLine(image, note.StemX, note.Y, note.StemX, beam, color);
  // For a single note the beam shrinks to a stub beside the stem.
  for (int r = 0; r <= 2; ++r)
    CanvasLine(image, group.front().StemX, beam + dir * r, group.back().StemX + 1, beam + dir * r,
               color);
  for (size_t k = 0; k + 1 < group.size(); ++k) {
    // The second beam joins two neighbours only if the step right after each of them has a Note
    // above 1. It lies 6 to 8 rows from the first beam row, on the side of the heads.
    if (!group[k].BeamedToNext || !group[k + 1].BeamedToNext) continue;
    for (int r = 6; r <= 8; ++r)
      CanvasLine(image, group[k].StemX, beam + dir * r, group[k + 1].StemX + 1, beam + dir * r,
                 color);
  }
}

// Bars can reach beyond the phrase; nullptr marks such a step, and callers must test for it. The
// pointer goes into tune.Notes and is valid only while that vector is unchanged.
const TNoteRec* PhraseStep(const TKvaTune& tune, int index) {
  if (index < 0 || index >= static_cast<int>(tune.Notes.size())) return nullptr;
  return &tune.Notes[index];
}

// Only the bar's first step can have an open head, and only when none of the next five steps in
// the bar holds a Note of 10 or more. Steps outside the phrase count as empty.
bool OpenHeadAt(const TKvaTune& tune, const TKvaBarLayout& layout, size_t i) {
  if (i != 0) return false;
  for (size_t k = 1; k <= 5 && k < layout.Steps.size(); ++k) {
    const TNoteRec* step = PhraseStep(tune, layout.Steps[k].Index);
    if (step != nullptr && step->Note >= 10) return false;
  }
  return true;
}

}  // namespace

int GetBarStepWidth() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Without a screen the narrow width is used.
  return screen != nullptr && screen->geometry().width() >= 1000 ? 20 : 16;
}

// Bar counts from 0, while DrawBarNumber prints it plus one. Missing flags are false and missing
// numbers 0, so "Bar:3;Enabled;Tab;" gives an enabled tablature bar, shown as number 4, without a
// staff.
TKvaBarOptions ParseBarOptions(const std::string& name) {
  TKvaBarOptions options;
  options.Enabled = HasWord(name, "Enabled;");
  options.Hang = HasWord(name, "Hang;");
  options.First = HasWord(name, "First;");
  options.Last = HasWord(name, "Last;");
  options.Staff = HasWord(name, "Staff;");
  options.Tab = HasWord(name, "Tab;");
  options.BOL = HasWord(name, "BOL;");
  options.EOL = HasWord(name, "EOL;");
  options.Bar = OptionNumber(name, "Bar:");
  options.Capo = OptionNumber(name, "Capo:");
  options.TranspOffset = OptionNumber(name, "TranspOffset:");
  options.TranspStep = OptionNumber(name, "TranspStep:");
  return options;
}

// Raises the note a semitone per round; an offset of 0 or less changes nothing. Positions count
// staff degrees with C at multiples of 7, and acc is 7 for flat, 8 for plain, 9 for sharp.
// Position 30, a plain E, raised by 3 goes to 31 plain, 31 sharp and 32 plain, which is G.
void TransposeStaffNote(int& position, int& acc, int offset, int step) {
  for (int i = 0; i < offset; ++i) {
    if (acc == 7) {
      acc = 8;
    } else if (acc == 9) {
      acc = 8;
      ++position;
    } else {
      // A natural sign moves as a plain note and is not shown after the move.
      const int degree = ((position % 7) + 7) % 7;
      // Degrees 2 and 6 are E and B, whose upper neighbour is only a semitone away, so they move
      // to the next position instead of getting a sharp.
      if (degree == 2 || degree == 6) {
        ++position;
        acc = 8;
      } else {
        acc = 9;
      }
    }
  }
  // A negative step prefers flats: a result of 31 sharp is written as 32 flat, the same pitch. A
  // note that was not moved keeps its own sign.
  if (offset > 0 && step < 0 && acc == 9) {
    ++position;
    acc = 7;
  }
}

// Computes coordinates only and leaves image and tune alone. With 8 steps of width 20, each with a
// Note above 1, x starts at 20, gains 10 at each half, and the steps stand at 30, 50, 70, 90, then
// 120, 140, 160, 180; the width becomes 200.
TKvaBarLayout LayoutBar(const TKvaTune& tune, const TKvaBarOptions& options, int step_width) {
  TKvaBarLayout layout;
  layout.StepWidth = step_width;
  layout.TabOffset = options.Staff ? kStaffTabOffset : 0;
  layout.Height = options.Staff ? 225 : 111;
  const int steps = StepsPerBar(tune);
  // At least 1, since it divides i below and a bar of one step would give 0.
  const int half = std::max(1, steps / 2);
  int x = step_width;
  for (int i = 0; i < steps; ++i) {
    if (i % half == 0) x += step_width / 2;
    TKvaBarStep step;
    step.Index = options.Bar * steps + i;
    const TNoteRec* note = PhraseStep(tune, step.Index);
    step.InPhrase = note != nullptr;
    // Unless BeatDiv is 4, a step without a Note above 1 gets no X and takes no room, so the bar's
    // width depends on its content.
    if ((note != nullptr && note->Note > 1) || tune.BeatDiv == 4) {
      step.X = x;
      x += step_width;
    }
    if (note != nullptr && note->Note >= 10) {
      step.IsNote = true;
      step.Position = note->Note7;
      step.Acc = note->Acc;
      // Transposes the copies in step; the tune's own note stays as it was.
      TransposeStaffNote(step.Position, step.Acc, options.TranspOffset, options.TranspStep);
      step.HeadX = step.X - 3;
      // One position is half a line gap, 4 pixels: position 30 lands on the bottom line at 90 - 8
      // = 82, position 38 on the top line at 50.
      step.HeadY = 90 - 4 * (step.Position - 28);
      // The number counts from the nut, not from the capo: fret 3 with an offset of 2 and a capo
      // at 1 reads 6.
      step.TabText = std::to_string(note->Fret + options.TranspOffset + options.Capo);
    }
    layout.Steps.push_back(step);
  }
  layout.Width = x;
  return layout;
}

void DrawBarLines(QImage& image, const TKvaBarOptions& options, const TKvaBarLayout& layout) {
  const int width = layout.Width;
  const int tab = layout.TabOffset;
  const int first_string = StringRow(1, tab);
  const int last_string = StringRow(6, tab);
  for (int s = 1; s <= 6; ++s)
    CanvasLine(image, 0, StringRow(s, tab), width, StringRow(s, tab), LineColor(options));
  if (options.Staff)
    for (int y = kStaffTop; y <= kStaffBottom; y += 8)
      CanvasLine(image, 0, y, width, y, LineColor(options));

  // Bar lines run from the top of the upper system to the bottom of the lower one. With neither
  // Tab nor Staff both stay 0, and bar_line draws nothing.
  int top = 0;
  int bottom = 0;
  if (options.Tab && options.Staff) {
    top = kStaffTop;
    bottom = last_string;
  } else if (options.Tab) {
    top = first_string;
    bottom = last_string;
  } else if (options.Staff) {
    top = kStaffTop;
    bottom = kStaffBottom;
  }
  const auto bar_line = [&](int x, TColor color) {
    if (bottom > top) CanvasLine(image, x, top, x, bottom, color);
  };

  // The bar after the last one closes the last one's bar line, unless it
  // begins a row.
  const bool ink_edge = options.Enabled || (options.Hang && !options.BOL);
  const TColor edge = ink_edge ? KvaInkColor : KvaDimColor;
  CanvasLine(image, 0, first_string, 0, last_string + 1, edge);
  if (options.Staff) {
    // Where a row begins, at the first bar and after the last one, the left edge also bridges the
    // gap between staff and tablature; other bars leave it open.
    const bool joined = (options.BOL || options.Hang || options.First) && options.Tab;
    CanvasLine(image, 0, kStaffTop, 0, joined ? last_string + 1 : kStaffBottom + 1, edge);
  }
  // Together with the edge at column 0 these make a thick and a thin line. They stay in ink even
  // when the bar is dimmed.
  if (options.First) {
    bar_line(1, KvaInkColor);
    bar_line(3, KvaInkColor);
  }
  if (options.Last) {
    // At the end of a row the outer line must use the picture's own last column, width - 1.
    // Elsewhere it falls on column width, where the following bar's left edge stands.
    const int r = options.EOL ? width - 1 : width;
    for (int x : {r, r - 1, r - 3}) bar_line(x, KvaInkColor);
  } else if (options.EOL) {
    bar_line(width - 1, options.Enabled ? KvaInkColor : KvaDimColor);
  }
}

void DrawBarDigits(QImage& image, int number, int x, TColor color, int y) {
  const std::string digits = std::to_string(std::max(number, 0));
  for (size_t d = 0; d < digits.size(); ++d) {
    const auto& rows = kDigitRows[digits[d] - '0'];
    // Digits are 5 pixels apart, after one free column: with x at 0 the second digit starts at
    // column 6.
    const int left = x + 5 * static_cast<int>(d) + 1;
    for (int row = 0; row < 7; ++row)
      for (int col = 0; col < 5; ++col)
        if (rows[row] & (0b10000 >> col)) CanvasPixel(image, left + col, y + row, color);
  }
}

void DrawBarNumber(QImage& image, const TKvaBarOptions& options, const TKvaBarLayout& layout) {
  const int number = options.Bar + 1;
  const int digits = static_cast<int>(std::to_string(std::max(number, 0)).size());
  // Two rows below string 6. Bar number 11 has two digits and gets a box 13 wide and 11 high, with
  // the digits in paper colour on it.
  const int top = layout.TabOffset + 80;
  CanvasBox(image, 0, top, 5 * digits + 3, top + 11, LineColor(options));
  DrawBarDigits(image, number, 0, KvaPaperColor, top + 2);
}

void DrawBarNotes(QImage& image, const TKvaTune& tune, const TKvaBarOptions& options,
                  const TKvaBarLayout& layout) {
  const TColor color = NoteColor(options);
  const TColor mark_color = LineColor(options);
  // Must split the bar as LayoutBar does, so that beams end where the wider gap between the halves
  // lies.
  const int half = std::max(1, static_cast<int>(layout.Steps.size()) / 2);
  std::vector<TBeamNote> group;
  // Works on the same image as the pixel functions, so text and marks cover each other in the
  // order of the calls. Antialiasing is off to match their hard edges.
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setRenderHint(QPainter::TextAntialiasing, false);
  painter.setBackgroundMode(Qt::TransparentMode);
  for (size_t i = 0; i < layout.Steps.size(); ++i) {
    const TKvaBarStep& step = layout.Steps[i];
    const TNoteRec* note = PhraseStep(tune, step.Index);
    if (note != nullptr && step.IsNote && step.X >= 0) {
      const int row = StringRow(note->String, layout.TabOffset);
      // A string outside 1 to 6 has no line to stand on, so its number is left out; finger,
      // articulation and staff head are still drawn.
      if (note->String >= 1 && note->String <= 6) DrawTabNumber(image, painter, step, row, color);
      DrawFinger(painter, note->Finger, step.X, layout.TabOffset + 91, color);
      DrawArticulation(image, note->UD, step.X, row, mark_color);
      if (options.Staff) {
        DrawLedgerLines(image, step.Position, step.HeadX, color);
        if (OpenHeadAt(tune, layout, i))
          DrawOpenHead(image, step.HeadX, step.HeadY, options.Enabled, color);
        else
          DrawFilledHead(image, step.HeadX, step.HeadY, options.Enabled, color);
        DrawAccidental(image, step.Acc, step.HeadX, step.HeadY, color);
        const TNoteRec* next = PhraseStep(tune, step.Index + 1);
        // An upward stem stands at the right edge of the head, 8 pixels from HeadX, others at the
        // left edge.
        group.push_back({note->Shaft == 1 ? step.HeadX + 8 : step.HeadX, step.HeadY,
                         next != nullptr && next->Note > 1, note->Shaft});
      }
    }
    // With 8 steps the groups close after steps 3 and 7. With 7 steps half is 3, so they close
    // after 2, 5 and, by the second test, 6; without it the last note would get no stem.
    const bool half_ends = static_cast<int>(i) % half == half - 1 || i + 1 == layout.Steps.size();
    if (half_ends && !group.empty()) {
      DrawBeamGroup(image, group, color);
      group.clear();
    }
  }
}

// The size stored in the tune comes from the layout just painted, so it changes with the options
// in the name and the screen's step width.
QImage DrawBarPicture(const std::string& name, TKvaTune& tune) {
  const TKvaBarOptions options = ParseBarOptions(name);
  const TKvaBarLayout layout = LayoutBar(tune, options, GetBarStepWidth());
  QImage image(layout.Width, layout.Height, QImage::Format_RGB32);
  image.fill(ToQColor(KvaPaperColor));
  DrawBarLines(image, options, layout);
  DrawBarNumber(image, options, layout);
  DrawBarNotes(image, tune, options, layout);
  tune.SetBarWidth(options.Bar, layout.Width);
  tune.SetBarHeight(layout.Height);
  return image;
}

namespace {

// The node a "progress_chart=" name refers to, when it is a live chart or
// demo node of the speed profile.
TXMLNode* ChartNodeOfReference(const std::string& reference) {
  TXMLNode* node = RefToNode(reference);
  if (node == nullptr) return nullptr;
  if (node->Tag() == "~chart") return node;
  // Other nodes are refused here, because the reference comes from the picture's name and may
  // point to any kind of node.
  if (node->Parent() != nullptr && node->Parent()->Tag() == "~demo") return node;
  return nullptr;
}

QImage PaintByName(const std::string& name) {
  const size_t equals = name.find('=');
  // Bar names contain no "=", so their value is empty and the whole name goes to DrawBarPicture.
  const std::string value = equals == std::string::npos ? "" : name.substr(equals + 1);
  if (name.starts_with("progress_chart=")) {
    // A ",nocache" after the number keeps the live chart out of the image cache.
    TXMLNode* chart = ChartNodeOfReference(value.substr(0, value.find(',')));
    return chart != nullptr ? DrawProgressChart(chart) : QImage();
  }
  if (name.starts_with("Bar:"))
    return KvaTune != nullptr ? DrawBarPicture(name, *KvaTune) : QImage();
  // This prefix must be handled before the number pair is parsed, as its value goes to
  // DrawProfileSet as text.
  if (name.starts_with("profile5_img=")) return DrawProfileSet(value.substr(0, 1000));
  int a = 0;
  int b = 0;
  ParseNumberPair(value.substr(0, 100), a, b);
  // The three names differ in where the pair goes: profile_run passes b as the fifth argument and
  // 0 as the fourth, the other two the reverse, and profile_hist draws a smaller bar of 20 by 5.
  if (name.starts_with("profile_img=")) return DrawSpeedBar(80, 9, a, b, 0, 1);
  if (name.starts_with("profile_run=")) return DrawSpeedBar(80, 9, a, 0, b, 1);
  if (name.starts_with("profile_hist=")) return DrawSpeedBar(20, 5, a, b, 0, 2);
  return QImage();
}

}  // namespace

void PaintKvaImage(const std::string& name, QByteArray& bytes) {
  // Must come before the painting, which reads the colours it refreshes.
  UpdateKvaPageColors();
  const QImage image = PaintByName(name.substr(0, name.find('#')));
  // For an unknown name, a refused node or a bar without a tune the image is null, and the
  // caller's bytes stay as they were.
  if (!image.isNull()) bytes = ImageToPng(image);
}

}  // namespace orv
