// The neck paints itself: the whole picture is rendered into the back buffer
// layer by layer (bands, wood, binding, inlays, frets, string shadows, nut,
// saddle, strings, banjo cut-out, hand, marks, hover cursor) and copied out.
// Bands, frets, nut and saddle are written straight into the rows.

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>
#include <string>

#include "drawing/NoteNames.h"
#include "drawing/ShapeCodes.h"
#include "foundation/DebugLog.h"
#include "instruments/Axe.h"
#include "instruments/AxeScanLines.h"
#include "instruments/InstrumentDocs.h"
#include "instruments/StringDrawing.h"
#include "instruments/Woods.h"

namespace orv {
namespace {

constexpr TScanColor kGreen = TScanColor::Rgba(0, 255, 0);
constexpr TScanColor kWhite = TScanColor::Rgba(255, 255, 255);

TScanColor Opaque(const QColor& c) {
  return TScanColor::Rgba(c.red(), c.green(), c.blue());
}

// Columns X0..X1 (inclusive) of row Y set to C, clipped to the surface.
void FillRow(TScanLines& s, int y, int x0, int x1, TScanColor c) {
  // A null row is skipped, so a band that runs off the surface simply loses those rows.
  TScanColor* row = s.GetScanLine(y);
  if (row == nullptr) return;
  x0 = std::max(x0, 0);
  x1 = std::min(x1, s.Width() - 1);
  if (x0 <= x1) std::fill(row + x0, row + x1 + 1, c);
}

// Pattern written from column X on every row Top..Bottom, clipped.
void WriteColumns(TScanLines& s, int top, int bottom, int x, const TScanColor* pattern, int count) {
  // Entries of the pattern that fall off either side are dropped. With X = -2 and six entries,
  // first is 2 and entries 2..5 land in columns 0..3; with X = 97 on a width of 100, last is 3 and
  // entries 0..2 land in 97..99.
  const int first = std::max(0, -x);
  const int last = std::min(count, s.Width() - x);
  // A pattern wholly off the surface stops here, since the copy below needs an ordered range.
  if (first >= last) return;
  for (int y = std::max(top, 0); y <= std::min(bottom, s.Height() - 1); ++y)
    std::copy(pattern + first, pattern + last, s.GetScanLine(y) + x + first);
}

// Colour I of an N-row gradient from C1 to C2 (sine eased).
TScanColor GradientColor(TScanColor c1, TScanColor c2, int i, int n) {
  // Zero channels are raised to 1 in the local copies, so a graded black end comes out as 1, 1, 1.
  for (int ch = 0; ch < 3; ++ch) {
    if (c1[ch] == 0) c1[ch] = 1;
    if (c2[ch] == 0) c2[ch] = 1;
  }
  TScanColor out = TScanColor::Rgba(0, 0, 0);
  // One row has no span to grade over, and n - 1 would be a zero divisor below. It gets the mean
  // of both colours, each halved separately, so 255 with 255 gives 254.
  if (n < 2) {
    for (int ch = 0; ch < 3; ++ch) out[ch] = static_cast<uint8_t>(c1[ch] / 2 + c2[ch] / 2);
    return out;
  }
  // The half sine wave runs from 0 at the first row to 1 at the last, flat at both ends. For five
  // rows t is 0, 0.15, 0.5, 0.85 and 1.
  const double t = (std::sin(i * std::numbers::pi / (n - 1) - std::numbers::pi / 2) + 1) / 2;
  for (int ch = 0; ch < 3; ++ch)
    out[ch] = static_cast<uint8_t>(static_cast<int>(c1[ch] + (c2[ch] - c1[ch]) * t));
  return out;
}

// An edge band: the row touching the board first, going outward by Step.
void RenderEdgeBand(TScanLines& s, const TAxeBand& band, int first_row, int step) {
  const int w = s.Width();
  for (int i = 0; i < band.Height; ++i) {
    const int y = first_row + step * i;
    // Rows past GradientRows are flat and use the first colour, not the one the gradient ended on.
    const bool graded = i < band.GradientRows;
    const TScanColor main =
        graded ? GradientColor(Opaque(band.Color1), Opaque(band.Color2), i, band.GradientRows)
               : Opaque(band.Color1);
    // The split is a column count from the left edge whatever side the nut is on: a Split of 40
    // gives columns 0..39 the split colours and the main ones start at 40.
    if (band.Split > 0) {
      const TScanColor split = graded
                                   ? GradientColor(Opaque(band.SplitColor1),
                                                   Opaque(band.SplitColor2), i, band.GradientRows)
                                   : Opaque(band.SplitColor1);
      FillRow(s, y, 0, band.Split - 1, split);
      FillRow(s, y, band.Split, w - 1, main);
    } else {
      FillRow(s, y, 0, w - 1, main);
    }
  }
}

// The numbers of a comma list that are frets 1..Count, in order.
std::vector<int> DotFrets(const std::string& list, int count) {
  std::vector<int> frets;
  size_t start = 0;
  // Start may equal the size, which yields one last empty item for an empty list or a trailing
  // comma. The conversion rejects that item, and the next start lies past the end.
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    std::string item = list.substr(start, comma - start);
    // For a blank item the search finds nothing and the erase empties the string; the second erase
    // then starts at 0 and does no harm.
    item.erase(0, item.find_first_not_of(" \t"));
    item.erase(item.find_last_not_of(" \t") + 1);
    try {
      size_t used = 0;
      const int f = std::stoi(item, &used);
      // The whole item has to be consumed, so "12a" is dropped although stoi would read 12 from
      // it. Duplicates are kept.
      if (used == item.size() && f >= 1 && f <= count) frets.push_back(f);
    } catch (const std::exception&) {
    }
    start = comma + 1;
  }
  return frets;
}

}  // namespace

// ---- paint -----------------------------------------------------------------------

void TAxe::paintEvent(QPaintEvent* /*event*/) {
  if (Instrument == nullptr) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(240, 240, 240));
    painter.setPen(Qt::black);
    painter.drawText(QRect(100, 30, std::max(width() - 100, 1), std::max(height() - 30, 1)),
                     Qt::AlignLeft | Qt::AlignTop,
                     QStringLiteral("Instrument not assigned. Call Load()"));
    return;
  }
  // The flag keeps a paint from starting inside another one, and MouseMove also returns while it
  // is set, so the hover cannot change under a running render.
  if (IsKeyboardLike() || painting_) return;
  painting_ = true;
  // A broken picture never stops the page: nothing is shown for it.
  try {
    Render();
    QPainter painter(this);
    painter.drawImage(0, 0, BackBuffer);
    // The bounds are published only after the picture has been rendered and copied out; a failed
    // paint leaves the previous MarkBounds in place.
    MarkBounds = render_mark_bounds_;
  } catch (const std::exception& e) {
    LogException(std::string("Neck paint: ") + e.what());
  } catch (...) {
    LogException("Neck paint");
  }
  // Both handlers above swallow the exception, so this line is reached after a failure too. A flag
  // left set would block all later paints and hover moves.
  painting_ = false;
}

// Draws the layers from back to front, so the order of the calls decides what covers what. The
// geometry is updated first because the layers read their positions from it.
void TAxe::Render() {
  if (Instrument == nullptr || IsKeyboardLike()) return;
  // RenderHover sets this again if it draws a cursor; EndHover reads it to decide whether a
  // repaint is needed.
  HoverDrawn = false;
  UpdateGeometry();
  TAxeScanLines s(this, BackBuffer);
  // Fret lines are laid out up to the 24th whatever the count.
  s.SetMarkCellSize(height(), GetStringCount(), std::abs(FretX(13) - FretX(12)));
  // Green is the ground colour and remains wherever no layer paints.
  s.Fill(kGreen);
  RenderBands(s);
  RenderWood(s);
  RenderBinding(s);
  RenderInlays(s);
  RenderFrets(s);
  // The shadows go down before the nut and saddle, the strings themselves after them, so the nut
  // covers the shadows but not the strings. A black board gets no shadows.
  if (!Instrument->HasBlackWood()) RenderStrings(s, kDrawShadows);
  RenderNut(s);
  if (ScaleMode != 0) RenderSaddle(s);
  RenderStrings(s, kDrawStrings);
  // The cut-out moves finished pixels, so bands, wood and strings must be complete by now. The
  // hand, marks and cursor come later and are therefore not displaced by it.
  if (banjo_cut_.Active) RenderBanjoCut(s);
  if (fingers_->IsVisible()) RenderHand(s);
  RenderMarks(s);
  RenderHover(s);
  s.EndUpdate();
}

// TRect ends one past its last row, while QRect's bottom() is the last row itself, hence the added
// 1.
TRect TAxe::BoardRect() const {
  return {Board.left(), Board.top(), Board.right(), Board.bottom() + 1};
}

// ---- layers ----------------------------------------------------------------------

void TAxe::RenderBands(TAxeScanLines& s) const {
  // The outer band is a flat fill in the first colour of the band on its side of the board. The
  // two edge bands are painted after it and win where they overlap.
  const TAxeBand& neighbour = IsAboveView() ? BandAbove : BandBelow;
  for (int y = OuterBand.Top; y <= OuterBand.Bottom; ++y)
    FillRow(s, y, 0, s.Width() - 1, Opaque(neighbour.Color1));
  // Band Above starts at its bottom row and climbs, band Below starts at its top row and descends,
  // so both gradients begin at the board.
  RenderEdgeBand(s, BandAbove, BandAbove.Bottom, -1);
  RenderEdgeBand(s, BandBelow, BandBelow.Top, 1);
}

void TAxe::RenderWood(TAxeScanLines& s) const {
  const TRect board = BoardRect();
  if (Instrument->HasBlackWood()) {
    s.FillRect(board, TScanColor::Rgba(8, 8, 8));
    return;
  }
  // White stays visible when no wood is found under SkinName.
  s.FillRect(board, kWhite);
  if (const TScanLines* wood = FindWood(SkinName)) s.Tile(board, *wood, false);
}

// Draws a frame one pixel wide just inside the board rectangle, for wood tones that have a
// binding. It has to follow the wood, which fills the same rectangle.
void TAxe::RenderBinding(TAxeScanLines& s) const {
  if (!WoodTone(IsDarkWood()).Binding) return;
  const TScanColor c = Opaque(BindingColor);
  const TRect b = BoardRect();
  FillRow(s, b.top, b.left, b.right - 1, c);
  FillRow(s, b.bottom - 1, b.left, b.right - 1, c);
  for (int y = b.top; y < b.bottom; ++y) {
    FillRow(s, y, b.left, b.left, c);
    FillRow(s, y, b.right - 1, b.right - 1, c);
  }
}

// Rebuilds the list that RenderInlays draws, from the string and fret positions. Without an
// instrument, strings or a dot style the list stays empty.
void TAxe::LayoutInlays() {
  inlays_.clear();
  const int strings = GetStringCount();
  if (Instrument == nullptr || Params.DotStyle == fdNone || strings < 1) return;
  const int y1 = GetStringY(1, 0);
  const int yn = GetStringY(strings, 0);
  // With a single string there is no gap, and the round dots get radius 0.
  const int gap = strings >= 2 ? std::abs(GetStringY(2, 0) - y1) : 0;
  const int centre = (y1 + yn) / 2;
  for (int f : DotFrets(Instrument->GetDotsPosition(), GetFretCount())) {
    const int x = CellX(f);
    const bool twelfth = f % 12 == 0;
    if (Params.DotStyle == fdRoundAuto) {
      // The radius is limited by the narrower of fret cell and string gap. A cell of 100 and a gap
      // of 20 give min(22, 8), so 8.
      const int r =
          std::min(RoundEven(0.22 * std::abs(FretX(12) - FretX(11))), static_cast<int>(0.4 * gap));
      if (!twelfth) {
        inlays_.push_back({false, x, centre, r, {}});
        continue;
      }
      // The shift puts both octave dots midway between two strings. With a gap of 20, six strings
      // have none on the centre line and use 20; five have one there and use 30; three have room
      // only for 10.
      int shift = gap;
      if (strings == 3)
        shift = gap / 2;
      else if (strings % 2 == 1)
        shift = gap * 3 / 2;
      inlays_.push_back({false, x, centre - shift, r, {}});
      inlays_.push_back({false, x, centre + shift, r, {}});
    } else if (Params.DotStyle == fdRectAuto) {
      // Frets run right to left when the nut is on the right, so the two edges are sorted first.
      const int a = std::min(FretX(f - 1), FretX(f));
      const int b = std::max(FretX(f - 1), FretX(f));
      // The margin grows slowly with the cell: 112 pixels between the frets give 6 + 5 = 11 on
      // each side.
      const int inset = 6 + RoundEven(0.05 * (b - a - 12));
      const int half = RoundEven(0.34 * std::abs(yn - y1));
      inlays_.push_back({true, x, centre, 0, {a + inset, centre - half, b - inset, centre + half}});
    } else if (Params.DotStyle == fdSmallEdge) {
      const bool bottom_edge = IsAboveView();
      const int edge = bottom_edge ? Board.bottom() : Board.top();
      // These dots sit midway between the last string and the board edge beside it. A distance of
      // 20 gives radius 5, and an octave pair then stands 10 pixels to either side of the cell's
      // x.
      const int d = std::abs(edge - yn);
      const int r = std::max(RoundEven(0.25 * d), 2);
      const int y = (edge + yn) / 2;
      if (twelfth) {
        inlays_.push_back({false, x - 2 * r, y, r, {}});
        inlays_.push_back({false, x + 2 * r, y, r, {}});
      } else {
        inlays_.push_back({false, x, y, r, {}});
      }
    }
  }
}

void TAxe::RenderInlays(TAxeScanLines& s) const {
  const TScanColor color = WoodTone(IsDarkWood()).Dots;
  for (const TInlay& dot : inlays_) {
    if (dot.Block)
      s.FillRect(dot.Rect, color);
    else
      s.FillCircle({dot.X, dot.Y}, dot.Radius, color);
  }
}

void TAxe::RenderFrets(TAxeScanLines& s) const {
  const int n = GetFretCount();
  const int top = Board.top();
  const int bottom = Board.bottom();
  if (!Instrument->IsFretless()) {
    const TScanColor light = TScanColor::Rgba(180, 180, 180);
    const TScanColor pattern[6] = {TScanColor::Rgba(220, 220, 220), light, light, light, light,
                                   TScanColor::Rgba(120, 120, 120)};
    // The six columns run from 2 left of the fret position to 3 right of it, light on the left and
    // dark on the right.
    for (int f = 1; f <= n; ++f) WriteColumns(s, top, bottom, FretX(f) - 2, pattern, 6);
    return;
  }
  const int level = Instrument->IsArchi() || Instrument->HasBlackWood() ? 70 : 200;
  const auto widths = Instrument->GetFretLineWidths(width());
  // At least one column is kept, so a fretless board still shows its lines.
  const int w = std::clamp(widths.First, 1, 16);
  const int g = std::max(widths.Middle, 0);
  const int c = widths.Last;
  const std::vector<TScanColor> line(static_cast<size_t>(w), TScanColor::Rgba(level, level, level));
  for (int f = 1; f <= n; ++f) {
    // Octave frets get two lines, each w wide with g columns between them.
    if (f % 12 == 0) {
      const int x = FretX(f) - (w * w + g) / 2;
      WriteColumns(s, top, bottom, x, line.data(), w);
      WriteColumns(s, top, bottom, x + w + g, line.data(), w);
    } else {
      WriteColumns(s, top, bottom, FretX(f) - c / 2, line.data(), w);
    }
  }
}

void TAxe::RenderNut(TAxeScanLines& s) const {
  const TScanColor mid = TScanColor::Rgba(220, 222, 225);
  const TScanColor pattern[11] = {TScanColor::Rgba(240, 242, 245),
                                  mid,
                                  mid,
                                  mid,
                                  mid,
                                  mid,
                                  mid,
                                  mid,
                                  mid,
                                  TScanColor::Rgba(190, 202, 200),
                                  TScanColor::Rgba(180, 182, 185)};
  // Eleven columns starting 5 to the left put the nut's middle column on FretX(0).
  WriteColumns(s, Board.top(), Board.bottom(), FretX(0) - 5, pattern, 11);
}

void TAxe::RenderSaddle(TAxeScanLines& s) const {
  const TScanColor mid = TScanColor::Rgba(220, 222, 225);
  const TScanColor pattern[5] = {TScanColor::Rgba(240, 242, 245), mid, mid,
                                 TScanColor::Rgba(190, 202, 200), TScanColor::Rgba(180, 182, 185)};
  WriteColumns(s, Board.top(), Board.bottom(), FretX(29) - 2, pattern, 5);
}

void TAxe::RenderStrings(TAxeScanLines& s, int direction) const {
  TStringDrawArea area;
  area.BoardTop = Board.top();
  area.BoardBottom = Board.bottom();
  // Without a body area the limits keep the defaults of TStringDrawArea.
  if (!BodyArea.isNull()) {
    area.BodyLeft = BodyArea.left();
    area.BodyRight = BodyArea.right();
  }
  area.DarkWood = IsDarkWood();
  DrawStrings(s, *strings_, area, direction);
}

// ---- banjo cut-out -----------------------------------------------------------------

void TAxe::LayoutBanjoCut() {
  // Cleared first, so each early return below leaves the cut inactive and Render skips it.
  banjo_cut_ = {};
  if (!Banjo5 || GetStringCount() < 5) return;
  const int g = std::abs(GetStringY(2, 0) - GetStringY(1, 0));
  TBanjoCut cut;
  cut.Active = true;
  // The cut takes in the fifth string and ends between it and the fourth. With a string gap of 20
  // the boundary lies 12 pixels below string 4 in an above view, and 12 below string 5 in a front
  // view.
  if (IsAboveView()) {
    cut.Top = GetStringY(4, 0) + 3 * g / 5;
    cut.Bottom = Board.bottom();
  } else {
    cut.Top = Board.top() + 1;
    cut.Bottom = GetStringY(5, 0) + 3 * g / 5;
  }
  const int height = cut.Bottom - cut.Top + 1;
  if (height <= 0) return;
  // Measured from the nut side, then placed.
  const int w = width();
  const auto from_nut = [&](int x) { return NutAtLeft() ? x : w - x; };
  // The slope starts out between the quarter points of cell 5. With fret 4 at 400, fret 5 at 480
  // and CellX(5) at 440 it runs from 420 to 460.
  int x1 = (from_nut(CellX(5)) + from_nut(FretX(4))) / 2;
  int x2 = (from_nut(FretX(5)) + from_nut(CellX(5))) / 2;
  const int target = height - 2;
  // Narrows the slope from both ends until it is about as wide as the cut is high. From 420..460
  // with a target of 28 it ends at 426..454. The inner test prevents overshooting by one when the
  // difference is odd.
  while (x2 - x1 > target && x2 > x1) {
    ++x1;
    if (x2 - x1 > target) --x2;
  }
  const int cell = std::abs(FretX(5) - FretX(4));
  // Widens a slope that is too short, but only if the cell has more room than the target. From
  // 420..460 with a target of 58 it ends at 411..469.
  if (cell > target) {
    while (x2 - x1 < target) {
      --x1;
      if (x2 - x1 < target) ++x2;
    }
  }
  cut.X1 = x1;
  cut.X2 = x2;
  banjo_cut_ = cut;
}

void TAxe::RenderBanjoCut(TAxeScanLines& s) const {
  const TBanjoCut& cut = banjo_cut_;
  const int height = cut.Bottom - cut.Top + 1;
  const int w = s.Width();
  const bool above = IsAboveView();
  // Each row takes a row farther out, which is read before it is written:
  // above views take rows below and go down, front views the reverse.
  for (int k = 0; k < height; ++k) {
    const int y = above ? cut.Top + k : cut.Bottom - k;
    TScanColor* row = s.GetScanLine(y);
    if (row == nullptr) continue;
    for (int d = 0; d < w; ++d) {  // d: columns from the nut side
      int shift = 0;
      // Columns before X1 are shifted by the full height, and across the slope the shift falls
      // evenly to 0. For height 30 and a slope of 426..454, column 440 takes its pixel from 15
      // rows away. The X2 > X1 test also keeps the divisor from being zero.
      if (d < cut.X1)
        shift = height;
      else if (d <= cut.X2 && cut.X2 > cut.X1)
        shift = height * (cut.X2 - d) / (cut.X2 - cut.X1);
      else
        break;
      if (shift <= 0) continue;
      const int x = NutAtLeft() ? d : w - 1 - d;
      if (x < 0 || x >= w) continue;
      const TScanColor* from = s.GetScanLine(above ? y + shift : y - shift);
      // A source row outside the picture gives white.
      row[x] = from != nullptr ? from[x] : kWhite;
    }
  }
}

// ---- the hand ----------------------------------------------------------------------

void TAxe::LayoutHand() {
  const int n = GetFretCount();
  const int strings = std::max(GetStringCount(), 1);
  // The cell in the middle of the neck sets the finger width, so all fingers keep their thickness
  // wherever they stand. The clamp leaves room for middle + 1.
  const int middle = std::clamp(n / 2, 0, kMaxNeckFrets - 1);
  const int u = std::abs(FretX(middle + 1) - FretX(middle)) / 3;
  static constexpr int kThinner[4] = {2, 0, 1, 3};
  const int r2 = u + 2;
  const bool above = IsAboveView();
  const int direction = above ? -1 : 1;
  // The hand enters from the bottom of the view when seen from above and from the top otherwise;
  // direction points from there toward the board.
  const int base = above ? height() - r2 + 2 : r2 - 3;
  const int edge = above ? Board.bottom() : Board.top();
  const int reach = std::abs(base - edge) / 2;
  const int along = NutAtLeft() ? 1 : -1;
  for (int i = 1; i <= 4; ++i) {
    TFingerInfo& f = *fingers_->GetFinger(i);
    try {
      f.Thickness = static_cast<int16_t>(std::max(u - kThinner[i - 1], 1));
      f.TipRadius = static_cast<int16_t>(f.Thickness + 2);
      // A finger off the frets gets no position, and RenderHand skips it by the same test.
      if (f.Fret < 1 || f.Fret > n) continue;
      const int cell = std::abs(FretX(f.Fret) - FretX(f.Fret - 1));
      f.CellWidth = cell;
      // An offset of 10 puts the knuckle on the note position. With a cell of 60 and an offset of
      // 30 it moves 20 percent, 12 pixels, away from the nut.
      f.KnuckleX = NoteX(f.Fret) + along * MulDiv(cell, f.KnuckleOffset - 10, 100);
      const bool pressing = f.Span > 0;
      if (!pressing) {
        f.TipX = f.KnuckleX;
      } else {
        // Whole cells one by one, the rest interpolated, within the frets.
        int fret = f.Fret;
        int x = NoteX(fret);
        int rest = f.TipOffset;
        // A TipOffset of 250 at fret 3 steps to fret 5 and leaves 50, half of that cell. If the
        // frets run out first, the remainder stays above 100 and is measured in the last cell.
        while (rest >= 100 && fret < n) {
          x += NoteX(fret + 1) - NoteX(fret);
          ++fret;
          rest -= 100;
        }
        while (rest <= -100 && fret > 1) {
          x += NoteX(fret - 1) - NoteX(fret);
          --fret;
          rest += 100;
        }
        f.TipX = x + along * MulDiv(std::abs(FretX(fret) - FretX(fret - 1)), rest, 100);
      }
      const int string_no = std::clamp(f.String, 1, strings);
      // A resting finger hovers 10 pixels toward the hand.
      f.TipY = GetStringY(string_no, f.Fret) - (pressing ? 0 : 10 * direction);
      // Knuckles of higher string numbers lie farther from the base: with a reach of 60 and six
      // strings, string 3 is 30 pixels out.
      f.KnuckleY = base + direction * MulDiv(reach, string_no, strings);
      // The tip lies beyond the knuckle, seen from the base.
      if ((f.TipY - f.KnuckleY) * direction <= 0) f.TipY = f.KnuckleY + direction;
    } catch (const std::exception& e) {
      LogException(std::string("Finger layout: ") + e.what());
      // Fret 0 makes RenderHand leave this finger out, while the others are still laid out and
      // drawn.
      f.Fret = 0;
    }
  }
  // Runs after the loop because it compares the fingers and needs all their tips, knuckles and
  // radii.
  fingers_->SpreadPositions(direction, false);
}

void TAxe::RenderHand(TAxeScanLines& s) {
  // The layout is redone on each paint, so it follows changes to the fingers as well as to the
  // neck.
  LayoutHand();
  const int n = GetFretCount();
  for (int i = 1; i <= 4; ++i) {
    const TFingerInfo& f = *fingers_->GetFinger(i);
    if (f.Fret < 1 || f.Fret > n || f.Alpha == 1) continue;
    const bool pressing = f.Span > 0 && !f.IsShadowFinger();
    // A finger's own Alpha wins; 0 selects 180 for a pressing finger and 150 for a resting or
    // shadow one. The overlay's Alpha then scales it: 180 at an overlay value of 128 gives 90.
    const int own = f.Alpha != 0 ? f.Alpha : pressing ? 180 : 150;
    const int opacity = own * std::clamp(fingers_->Alpha, 0, 255) / 255;
    if (opacity <= 0) continue;
    s.DrawCapsule(f.KnuckleX, f.KnuckleY, f.Thickness, f.TipX, f.TipY, f.TipRadius,
                  TScanColor::Rgba(0, 0, 0, opacity), TScanColor::Rgba(244, 164, 96, opacity), 1,
                  f.IsShadowFinger() ? 1 : 0);
  }
}

// ---- marks and hover -----------------------------------------------------------------

void TAxe::RenderMarks(TAxeScanLines& s) {
  // Collected in a separate member while drawing; paintEvent copies it to MarkBounds once the
  // paint has succeeded.
  render_mark_bounds_ = QRect();
  for (int string_no = 1; string_no <= GetStringCount(); ++string_no) {
    for (int fret = 0; fret <= GetFretCount(); ++fret) {
      const TMarkCell* cell = marks_->GetCell(string_no, fret);
      if (cell == nullptr || cell->Kind == 0) continue;
      TRect r;
      DrawMarkCell(s, *marks_, *cell, r);
      // TRect ends one past the last pixel and QRect's corners are inclusive, hence the two
      // subtractions.
      render_mark_bounds_ |= QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
    }
  }
}

void TAxe::RenderHover(TAxeScanLines& s) {
  if (CursorStyle == 0 || HoverString < 1) return;
  HoverDrawn = true;
  // SetHoveredCell centred this box on the note position of the hovered cell.
  const QPoint centre = HoverBox.center();
  if (CursorStyle == 2) {
    s.DrawShapeCode(kShapeNeckMask, {centre.x(), centre.y()}, TScanColor::Rgba(255, 0, 0), 0, 255);
  } else if (CursorStyle == 3) {
    std::string name;
    // The direction of the last hover move picks the spelling, sharps when the pitch rose or
    // stayed, as MouseDown does for the reported note.
    GetNoteName(GetNoteAt(HoverString, HoverFret), LastPitchStep >= 0, false, name);
    std::string sample;
    // The box takes its height from the name of note 8 and only its width from the hovered name,
    // so its height does not follow the letters shown.
    GetNoteName(8, LastPitchStep >= 0, false, sample);
    const TRect text = s.DrawText({centre.x(), centre.y()}, 0, name, kWhite, false, true, true);
    const TRect high = s.DrawText({centre.x(), centre.y()}, 0, sample, kWhite, false, true, true);
    const int w = text.Width();
    const int h = high.Height();
    // Adding w back to centre - w / 2 keeps odd widths whole: a text of 21 spans 25 with the
    // margin of 2 on each side.
    const TRect box{centre.x() - w / 2 - 2, centre.y() - h / 2 - 2, centre.x() - w / 2 + w + 2,
                    centre.y() - h / 2 + h + 2};
    s.DrawBox(box, 1, TScanColor::Rgba(255, 0, 0), TScanColor::Rgba(255, 255, 0));
    // The name is drawn after the filled box, which would otherwise cover it.
    s.DrawText({centre.x(), centre.y()}, 0, name, TScanColor::Rgba(0, 0, 0));
  }
}

}  // namespace orv
