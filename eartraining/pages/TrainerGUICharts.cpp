// The trainer display's progress drawings: the level map, the pie of passed
// edges, the daily chart with today's and the hovered day's figures, and the
// graph view of edges and links.

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPolygon>
#include <algorithm>
#include <array>
#include <map>
#include <tuple>
#include <unordered_set>

#include "drawing/ScanTypes.h"
#include "eartraining/DailyStats.h"
#include "eartraining/Edge.h"
#include "eartraining/Edges.h"
#include "eartraining/GraphNodes.h"
#include "eartraining/TrainerHistory.h"
#include "eartraining/pages/TrainerGUI.h"
#include "foundation/AppStrings.h"
#include "foundation/TextHelpers.h"
#include "foundation/ui/CanvasState.h"

namespace orv {

namespace {

// TColor keeps red in its lowest byte and blue in the third, so 0x0000FF is red and 0xFF0000 is
// blue. ToQColor turns such a value into a Qt colour before it is used to paint.
constexpr TColor kRed = 0x0000FF;
constexpr TColor kBlue = 0xFF0000;
constexpr TColor kGreen = 0x00FF00;
constexpr TColor kDarkGreen = 0x008000;
constexpr TColor kYellow = 0x00FFFF;
constexpr TColor kCyan = 0xFFFF00;
constexpr TColor kLightCyan = 0xFFFFF0;
constexpr TColor kOrange = 0x00A5FF;
constexpr TColor kSilver = 0xC0C0C0;
constexpr TColor kGrey = 0x808080;

// With a one-pixel pen QPainter::drawRect covers one pixel more than the size it is given, so one
// is taken off to stay inside r. A rectangle from 0 to 10 is drawn with size 9 and covers pixels 0
// to 9.
void DrawRectangle(QPainter& painter, const TRect& r) {
  painter.drawRect(r.left, r.top, r.Width() - 1, r.Height() - 1);
}

// The right and bottom of a TRect lie just outside the area, while QRect::right() and bottom()
// name the last pixel inside. Building from position and size keeps the covered area the same.
QRect ToQRect(const TRect& r) {
  return QRect(r.left, r.top, r.Width(), r.Height());
}

// A chart height: 0 where the divisor is 0, so nothing reaches below the base.
int BarHeight(int chartH, int64_t value, int64_t whole) {
  // A height of 90 with value 20 of 60 gives 30.
  return whole == 0 ? 0 : MulDiv(chartH, static_cast<int>(value), static_cast<int>(whole));
}

// The tests overlap, so their order decides the colour. PaintNetwork asks for failed last, so an
// edge that is both failed and trainable is red here but light cyan there.
TColor LevelMapColor(TEdge* edge) {
  if (edge->IsRedo()) return kCyan;
  if (edge->IsFailed()) return kRed;
  if (edge->IsTrainable()) return kLightCyan;
  if (edge->IsPassed()) return kGreen;
  return kSilver;
}

// Strips spaces and tabs from both ends; text of nothing else gives an empty string.
std::string TrimText(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// The convex hull of the (2t + 1)^2 square around From and the point To.
QPolygon LinkShape(const QPoint& from, const QPoint& to, int t) {
  // From (0,0) to (10,0) with t = 2 the result has five corners: (-2,-2), (2,-2), (10,0), (2,2)
  // and (-2,2). When To lies inside the square, only the square's four corners remain.
  std::array<QPoint, 5> points{
      QPoint(from.x() - t, from.y() - t), QPoint(from.x() + t, from.y() - t),
      QPoint(from.x() + t, from.y() + t), QPoint(from.x() - t, from.y() + t), to};
  // The hull passes below rely on points ordered by x and then by y, so that the first and last
  // are sure to be hull corners.
  std::sort(points.begin(), points.end(), [](const QPoint& a, const QPoint& b) {
    return a.x() < b.x() || (a.x() == b.x() && a.y() < b.y());
  });
  // The sign tells on which side of the line from o to a the point b lies, and 0 means all three
  // are in line. The products are taken in 64 bits so that large coordinates do not overflow.
  auto cross = [](const QPoint& o, const QPoint& a, const QPoint& b) {
    return static_cast<int64_t>(a.x() - o.x()) * (b.y() - o.y()) -
           static_cast<int64_t>(a.y() - o.y()) * (b.x() - o.x());
  };
  // The first pass stores at most five points and the second at most four more, so ten slots
  // suffice.
  std::array<QPoint, 10> hull;
  int k = 0;
  // This pass builds one side of the hull from left to right. A stored point that would make the
  // outline bend inwards or run straight on is dropped before the next is added.
  for (const QPoint& p : points) {
    while (k >= 2 && cross(hull[k - 2], hull[k - 1], p) <= 0) --k;
    hull[k++] = p;
  }
  // The second pass returns from right to left and may not drop the corner where the first pass
  // ended, which this limit protects.
  const int lower = k + 1;
  for (int i = static_cast<int>(points.size()) - 2; i >= 0; --i) {
    while (k >= lower && cross(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
    hull[k++] = points[static_cast<size_t>(i)];
  }
  QPolygon shape;
  // The second pass ends on the point the first began with, so the last entry is left out to avoid
  // a doubled corner.
  for (int i = 0; i < k - 1; ++i) shape << hull[static_cast<size_t>(i)];
  return shape;
}

}  // namespace

// Fills the link in the colour of the current pen, without an outline that would widen it. It is
// broad at From and runs to a point at To, which shows its direction. The pen is put back
// afterwards but the brush is not, so callers must set their own brush before drawing the next
// shape.
void DrawGraphLink(QPainter& painter, const QPoint& from, const QPoint& to, int thickness) {
  const QPen pen = painter.pen();
  painter.setBrush(pen.color());
  painter.setPen(Qt::NoPen);
  painter.drawPolygon(LinkShape(from, to, thickness));
  painter.setPen(pen);
}

// Null without a trainer or a history, so callers test the result before using it.
TDailyStats* TTrainerGUI::DailyStats() {
  return Trainer == nullptr || Trainer->History == nullptr ? nullptr
                                                           : Trainer->History->GetDailyStats();
}

// ---- level map --------------------------------------------------------------

void TTrainerGUI::PaintLevelMap(QPainter& painter, const TRect& area) {
  // Needs a trainer with edges, as neither is tested here. The cells are laid out for the current
  // area before any CellRect is read.
  TEdges* edges = Trainer->GetEdges();
  edges->LayoutCells(TRect{area.left + 4, area.top + 4, area.right - 4, area.bottom - 4});
  painter.setPen(QPen(ToQColor(kGrey), 1));
  for (int i = 0; i < edges->Count(); ++i) {
    TEdge* edge = edges->GetEdge(i);
    painter.setBrush(ToQColor(LevelMapColor(edge)));
    DrawRectangle(painter, edge->CellRect);
  }
  // The shown edge may not belong to the current list, and then its cell has no place on this map.
  // The mark is three nested outlines, each one pixel further out, and comes after the loop so
  // that later cells do not cover it.
  if (TEdge* shown = GetShownEdge(); shown != nullptr && edges->IndexOf(shown) >= 0) {
    painter.setPen(QPen(ToQColor(kRed), 1));
    painter.setBrush(Qt::NoBrush);
    for (int d = 0; d < 3; ++d) {
      const TRect& c = shown->CellRect;
      DrawRectangle(painter, TRect{c.left - d, c.top - d, c.right + d, c.bottom + d});
    }
  }
}

// ---- pie --------------------------------------------------------------------

void TTrainerGUI::PaintPie(QPainter& painter, const TRect& area) {
  TEdges* edges = Trainer->GetEdges();
  const int count = edges->Count();
  // Leaving here also keeps count from being 0 in the division below.
  if (count <= 1) return;
  const int side = std::min(area.Width() - 10, area.Height());
  // The disc is inset by 4 pixels on each side, so a side of 8 or less leaves nothing to draw.
  if (side <= 8) return;
  const int left = area.left + (area.Width() - side) / 2;
  const int top = area.top + (area.Height() - side) / 2;
  int passed = 0;
  TDailyStats* stats = DailyStats();
  // While a day is hovered, the pie shows the passed count recorded for that day, set against the
  // present number of edges. The range test covers a HoverDay that no longer fits the statistics.
  if (HoverDay >= 0 && stats != nullptr && HoverDay < stats->Count()) {
    passed = static_cast<int>(stats->GetChild(HoverDay)->GetAttrInt64("pass"));
  } else {
    for (int i = 0; i < count; ++i) {
      if (edges->GetEdge(i)->IsPassed()) ++passed;
    }
  }
  QImage image(side, side, QImage::Format_ARGB32);
  image.fill(ToQColor(SchemeBackground));
  {
    // The inner scope ends this painter before the image is drawn onto the widget.
    QPainter pie(&image);
    pie.setRenderHint(QPainter::Antialiasing);
    const QRectF disc(4, 4, side - 8, side - 8);
    pie.setPen(QPen(ToQColor(SchemeText), 2));
    pie.setBrush(ToQColor(kSilver));
    pie.drawEllipse(disc);
    if (passed > 0) {
      // Qt measures pie angles in sixteenths of a degree, counter-clockwise from three o'clock.
      // Starting at 90 - sweep makes the slice end at twelve o'clock, so it grows clockwise from
      // the top. With 25 of 100 passed, sweep is 90 and start is 0. A start below zero is valid
      // too.
      const int sweep = passed * 360 / count;
      const int start = (90 - sweep) % 360;
      pie.setBrush(ToQColor(kGreen));
      pie.drawPie(disc, start * 16, sweep * 16);
    }
  }
  painter.drawImage(QPoint(left, top), image);
}

// ---- daily chart ------------------------------------------------------------

void TTrainerGUI::PaintDailyChart(QPainter& painter) {
  const TRect& area = ChartArea;
  TDailyStats* stats = DailyStats();
  if (stats != nullptr && Trainer->History != nullptr && area.Width() > 4)
    stats->GetDailyTotals(*Trainer->History, area.Width() - 4);
  // The count is read after GetDailyTotals has run, so the columns match the days that call
  // leaves.
  const int days = stats == nullptr ? 0 : stats->Count();
  if (days < 2) {
    // The note breaks into lines where the chart is narrower than it.
    painter.setPen(ToQColor(TextColor));
    const int top = area.top + area.Height() / 3;
    DrawTextIn(painter,
               QRect(area.left + 30, top, std::max(1, area.Width() - 30), area.bottom - top),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               Translate("Not enough data yet for daily progress chart"));
    return;
  }
  // Columns share the width less 4 pixels and are held between 1 and 12 wide. With a width of 304
  // and 60 days, colW is 5 and penW 3, which leaves a gap between bars. At colW 1 the inner
  // minimum is -1, so the outer maximum lifts the pen to 1.
  const int colW = std::clamp((area.Width() - 4) / days, 1, 12);
  const int penW = std::max(1, std::min(colW - 2, colW / 2 + 1));
  const int x0 = area.left + colW / 2;
  int64_t maxPass = 0;
  int64_t maxTest = 0;
  int64_t maxTime = 0;
  int64_t totalTest = 0;
  for (int i = 0; i < days; ++i) {
    TXMLNode* day = stats->GetChild(i);
    // The column's span is left on the day's node, with x2 equal to the next day's x1.
    const int x1 = x0 + i * colW - colW / 2;
    day->SetAttrInt64("x1", x1);
    day->SetAttrInt64("x2", x1 + colW);
    // The highlight is filled in this first loop so that all bars and lines are painted over it.
    if (i == HoverDay) painter.fillRect(x1, area.top, colW, area.Height(), ToQColor(kYellow));
    maxPass = std::max(maxPass, day->GetAttrInt64("pass"));
    maxTest = std::max(maxTest, day->GetAttrInt64("test"));
    maxTime = std::max(maxTime, day->GetAttrInt64("time"));
    totalTest += day->GetAttrInt64("test");
  }
  // The base line sits 8 pixels above the bottom, and a full-height value ends 2 pixels below the
  // top of the area.
  const int base = area.bottom - 8;
  const int chartH = area.Height() - 10;
  for (int i = 0; i < days; ++i) {
    const TXMLNode* day = stats->GetChild(i);
    const int x = x0 + i * colW;
    // The divisor is three times the maximum, so the longest day fills a third of the height. Time
    // and tests stacked thus take at most about two thirds. With a height of 300, a day with half
    // the greatest time gets a bar of 50.
    const int timeH = BarHeight(chartH, day->GetAttrInt64("time"), 3 * maxTime);
    const int testH = BarHeight(chartH, day->GetAttrInt64("test"), 3 * maxTest);
    if (timeH > 0) {
      painter.setPen(QPen(ToQColor(kBlue), penW, Qt::SolidLine, Qt::FlatCap));
      painter.drawLine(x, base, x, base - timeH);
    }
    if (testH > 0) {
      painter.setPen(QPen(ToQColor(kRed), penW, Qt::SolidLine, Qt::FlatCap));
      // The test bar stands on top of the time bar, so it starts where that one ends.
      painter.drawLine(x, base - timeH, x, base - timeH - testH);
    }
  }
  QPolygon tests;
  QPolygon passes;
  // Both lines start on the base at the first day's x, so they open with a vertical rise to that
  // day's value.
  tests << QPoint(x0, base);
  passes << QPoint(x0, base);
  int64_t running = 0;
  for (int i = 0; i < days; ++i) {
    const TXMLNode* day = stats->GetChild(i);
    const int x = x0 + i * colW;
    // The test line adds up the days and reaches full height on the last one, if there were tests
    // at all. The pass line plots each day's own value against the highest.
    running += day->GetAttrInt64("test");
    tests << QPoint(x, base - BarHeight(chartH, running, totalTest));
    passes << QPoint(x, base - BarHeight(chartH, day->GetAttrInt64("pass"), maxPass));
  }
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(ToQColor(kRed), 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
  painter.drawPolyline(tests);
  painter.setPen(QPen(ToQColor(kDarkGreen), 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
  painter.drawPolyline(passes);
}

// ---- today and the hovered day ----------------------------------------------

void TTrainerGUI::PaintToday(QPainter& painter, bool forToday) {
  TDailyStats* stats = DailyStats();
  if (stats == nullptr || stats->Count() < 2) return;
  // A hovered index outside the statistics draws nothing.
  if (!forToday && (HoverDay < 0 || HoverDay >= stats->Count())) return;
  std::vector<std::string> table =
      stats->WriteDayTableHtml(forToday ? stats->Count() - 1 : HoverDay);
  std::vector<std::pair<std::string, std::string>> rows;
  for (const std::string& line : table) {
    // The first space parts the label from the value, so "Tests 12 of 20" gives "Tests" and "12 of
    // 20". A line without a space becomes a label with an empty value.
    const size_t space = line.find(' ');
    rows.emplace_back(TrimText(line.substr(0, space)),
                      space == std::string::npos ? std::string() : TrimText(line.substr(space)));
  }
  // The last day stands for today, and its first value is replaced by the word.
  if (forToday && !rows.empty()) rows[0].second = Translate("Today");

  PushFont(&painter, 100, 1, 0, 0);
  const QFontMetrics bold(painter.font());
  PopFont(&painter);
  // This font stays pushed for measuring and drawing the values, until the PopFont at the end of
  // the method.
  PushFont(&painter, 100, -1, 0, 0);
  const QFontMetrics regular(painter.font());
  int labelW = 0;
  // A sample text sets the least width, so short values do not make the column narrower.
  int valueW = regular.horizontalAdvance(QStringLiteral("99 Test/min "));
  int totalH = 0;
  for (const auto& [label, value] : rows) {
    labelW = std::max(labelW, bold.horizontalAdvance(QString::fromStdString(label)));
    valueW = std::max(valueW, regular.horizontalAdvance(QString::fromStdString(value)));
    totalH += std::max(bold.height(), regular.height());
  }
  const int panelH = 2 * 24 + totalH;
  int left = TodayArea.left;
  const int top = TodayArea.top + (TodayArea.Height() - panelH) / 2;
  // The hovered day is moved right by one value column and a gap, to stand beside today's figures.
  // Its labels are not drawn again.
  if (!forToday) left += 15 + valueW;
  int y = top + 24;
  painter.setPen(ToQColor(TextColor));
  for (const auto& [label, value] : rows) {
    if (forToday) {
      PushFont(&painter, 100, 1, 0, 0);
      DrawTextIn(painter, QRect(left, y, labelW, bold.height()), Qt::AlignLeft | Qt::AlignTop,
                 label);
      PopFont(&painter);
    }
    DrawTextIn(painter, QRect(left + labelW + 15, y, valueW, regular.height()),
               Qt::AlignLeft | Qt::AlignTop, value);
    y += regular.height();
  }
  PopFont(&painter);
}

// ---- graph view -------------------------------------------------------------

void TTrainerGUI::PaintNetwork(QPainter& painter) {
  TEdges* edges = Trainer->GetEdges();
  PushFont(&painter, 12, 0, 0, 0);
  const QFontMetrics metrics(painter.font());
  // The layout comes first because everything below reads GraphRect.
  const std::string summary = edges->LayoutGraph(TRect{0, 0, width(), height()});
  {
    const QString text = QString::fromStdString(summary);
    const int y = height() - metrics.height();
    painter.fillRect(1, y, metrics.horizontalAdvance(text), metrics.height(), Qt::white);
    painter.setPen(Qt::black);
    painter.drawText(QPoint(1, y + metrics.ascent()), text);
  }

  // Holds the edges that the hovered one requires and those that require it, for quick lookup
  // while links and nodes are coloured.
  std::unordered_set<TEdge*> neighbours;
  if (HoverGraphEdge != nullptr) {
    for (int i = 0; i < HoverGraphEdge->GetRequiredCount(); ++i)
      if (TEdge* e = HoverGraphEdge->GetRequired(i)) neighbours.insert(e);
    for (int i = 0; i < HoverGraphEdge->GetRequiredByCount(); ++i)
      if (TEdge* e = HoverGraphEdge->GetRequiredBy(i)) neighbours.insert(e);
  }

  // Links, each the area its bundle of 1-pixel lines covers.
  for (int i = 0; i < edges->Count(); ++i) {
    TEdge* edge = edges->GetEdge(i);
    const TXMLNode* links = edge->FindNode("requires", false);
    if (links == nullptr) continue;
    const QPoint to(RectCenterX(edge->GraphRect), RectCenterY(edge->GraphRect));
    // The index of a child under "requires" is also the index for GetRequired and
    // IsForcedRequirement, so skipped children must still be counted.
    for (int r = 0; r < links->Count(); ++r) {
      if (!links->GetChild(r)->GetAttr("redundant").empty()) continue;
      TEdge* required = edge->GetRequired(r);
      if (required == nullptr) continue;
      const bool forced = edge->IsForcedRequirement(r);
      TColor colour = forced ? kRed : 0x000000;
      // The colour follows the edge that has the requirement, not the required one. Highlighting
      // replaces the red of a forced link, which can still be told by its thickness of 6 instead
      // of 4.
      if (edge == HoverGraphEdge) {
        colour = 0x0000E0;
      } else if (neighbours.count(edge) != 0) {
        colour = 0x0000A0;
      }
      // Links run between node centres and are drawn before the nodes, which then cover their
      // ends.
      const QPoint from(RectCenterX(required->GraphRect), RectCenterY(required->GraphRect));
      painter.setPen(QPen(ToQColor(colour), 1));
      LinkDrawer(painter, from, to, forced ? 6 : 4);
    }
  }

  // Nodes.
  std::map<std::tuple<int, int, TColor, bool>, QImage> sprites;
  for (int i = 0; i < edges->Count(); ++i) {
    TEdge* edge = edges->GetEdge(i);
    // This is a copy, because GraphRect may be widened below while the later marks must still fit
    // the node itself.
    const TRect r = edge->GraphRect;
    const bool hovered = edge == HoverGraphEdge;
    TColor fill = kSilver;
    QPen pen(Qt::black, hovered ? 4 : 1);
    if (hovered) {
      fill = kOrange;
    } else if (neighbours.count(edge) != 0) {
      fill = kYellow;
    } else if (edge->IsRedo()) {
      fill = kCyan;
    } else if (edge->IsTrainable()) {
      fill = kLightCyan;
    } else if (edge->IsPassed()) {
      fill = kGreen;
    } else if (edge->IsFailed()) {
      fill = kRed;
    } else {
      // An edge in none of these states keeps the silver fill and gets a dotted grey outline.
      pen = QPen(ToQColor(kGrey), 1, Qt::DotLine);
    }
    // The hovered node is drawn directly, as its outline is 4 pixels wide and would not fit the
    // margin of a sprite.
    if (hovered) {
      painter.setPen(pen);
      painter.setBrush(ToQColor(fill));
      painter.drawEllipse(ToQRect(r));
    } else {
      // Nodes of one size and look are drawn once and copied.
      const auto key = std::make_tuple(r.Width(), r.Height(), fill, pen.style() == Qt::DotLine);
      auto found = sprites.find(key);
      if (found == sprites.end()) {
        // The outline reaches one pixel past the given width and height, so the image is made
        // slightly larger to keep it from being cut off.
        QImage sprite(r.Width() + 2, r.Height() + 2, QImage::Format_ARGB32_Premultiplied);
        sprite.fill(Qt::transparent);
        QPainter sp(&sprite);
        sp.setPen(pen);
        sp.setBrush(ToQColor(fill));
        sp.drawEllipse(QRect(0, 0, r.Width(), r.Height()));
        found = sprites.emplace(key, std::move(sprite)).first;
      }
      painter.drawImage(QPoint(r.left, r.top), found->second);
    }
    const int size = r.Width();
    if (edge == Trainer->ForcedEdge) {
      // The mark is half as wide as the node and sits in its upper left. For a size of 40, d is
      // 20, the two offsets cancel so that the disc starts at the node's own corner, and the dot
      // is 3 wide.
      const int d = size / 2;
      const QRect disc(r.left + (size - d) / 2 - size / 4, r.top + (size - d) / 2 - size / 4, d, d);
      painter.setPen(QPen(Qt::white, std::max(4, size / 16)));
      painter.setBrush(Qt::white);
      painter.drawEllipse(disc);
      const int dot = std::max(1, d / 6);
      painter.setPen(Qt::NoPen);
      painter.setBrush(Qt::black);
      painter.drawEllipse(
          QRect(disc.center().x() - dot / 2, disc.center().y() - dot / 2, dot, dot));
    }
    if (ShowNicks) {
      const QString nick = QString::fromStdString(edge->GetNick());
      const int textW = metrics.horizontalAdvance(nick);
      const int textH = metrics.height();
      const int textLeft = (r.left + r.right - textW) / 2;
      const int textTop = (r.top + r.bottom - textH) / 2;
      painter.setPen(Qt::black);
      painter.drawText(QPoint(textLeft, textTop + metrics.ascent()), nick);
      // The nick may be wider than the node, so the stored area grows to enclose both.
      // PaintInfoBox later reads this larger area.
      edge->GraphRect =
          TRect{std::min(r.left, textLeft), std::min(r.top, textTop),
                std::max(r.right, textLeft + textW), std::max(r.bottom, textTop + textH)};
    }
    if (edge == Trainer->ActiveEdge) {
      painter.setPen(QPen(ToQColor(kRed), 3));
      painter.setBrush(Qt::NoBrush);
      painter.drawEllipse(ToQRect(r).adjusted(-10, -10, 10, 10));
    }
  }

  // Drawn last, so that the box lies over links and nodes, and before the font it measures is
  // popped.
  if (HoverGraphEdge != nullptr) PaintInfoBox(painter, HoverGraphEdge);
  PopFont(&painter);
}

void TTrainerGUI::PaintInfoBox(QPainter& painter, TEdge* edge) {
  const int lineH = QFontMetrics(painter.font()).height() + 3;
  QRect box(10, 30, width() / 4, 10 * lineH);
  const TRect& node = edge->GraphRect;
  // The box starts at the upper left and moves to the right edge when the node comes within 30
  // pixels of it. At a width of 800 the box ends at x 210, so a node at x 230 near the top makes
  // it move to 590.
  if (node.left - 30 < box.right() + 1 && node.top - 30 < box.bottom() + 1)
    box.moveLeft(width() - 10 - box.width());
  painter.setPen(QPen(ToQColor(kGrey), 2));
  painter.setBrush(ToQColor(0xF0F0F0));
  painter.drawRoundedRect(box, 10, 10);

  std::vector<std::string> lines;
  lines.push_back(edge->Tag() + " (S" + edge->GetStatusText() + ")");
  lines.push_back(edge->GetResultsText(true, false, true));
  lines.push_back(edge->GetTitle() + " (Lev" + std::to_string(edge->GetLevel()) + " Fork" +
                  std::to_string(edge->GetForkMask()) + " Wt" + std::to_string(edge->GetWeight()) +
                  ")");
  for (int s = 0; s < edge->GetStepCount(); ++s) {
    TStep* step = edge->GetStep(s);
    if (step == nullptr) continue;
    lines.push_back(" - " + step->GetTitle() + " (Wt" + std::to_string(step->GetWeight()) +
                    " Fork" + std::to_string(step->GetForkMask()) + ")");
  }
  painter.setPen(Qt::black);
  const QRect inner = box.adjusted(15, 15, -15, -15);
  int y = inner.top();
  // A line is drawn while its top lies within the inner area, so the last may run into the
  // padding. Lines beyond that are dropped.
  for (size_t i = 0; i < lines.size() && y + lineH <= inner.bottom() + lineH; ++i) {
    PushFont(&painter, 100, i == 0 ? 1 : -1, 0, 0);
    const QFontMetrics metrics(painter.font());
    painter.drawText(
        QRect(inner.left(), y, inner.width(), lineH), Qt::AlignLeft | Qt::AlignTop,
        metrics.elidedText(QString::fromStdString(lines[i]), Qt::ElideRight, inner.width()));
    PopFont(&painter);
    y += lineH;
  }
}

}  // namespace orv
