/*
 * Draws three pictures of clean and maximum speeds and tracks which day of the progress chart is
 * pointed at. The speed bar and the profile set depend only on their arguments. DrawProgressChart
 * instead reads the chart node and leaves its day entries, with their pixel columns, under
 * "~metrics". The hover functions work from those stored columns, so a chart has to be drawn
 * before a day can be found, and they keep the current day under "~hover". All scales run from 30
 * to 200 in steps of 5.
 */
#include "speedcourse/pages/SpeedCharts.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "foundation/AppStrings.h"
#include "foundation/xml/XmlNode.h"
#include "speedcourse/PageColors.h"
#include "speedcourse/pages/PixelCanvas.h"

namespace orv {

namespace {

// TColor keeps red in the low byte, so 0x0000FF is red and 0x00FFFF is red plus green.
constexpr TColor kRed = 0x0000FF;
constexpr TColor kYellow = 0x00FFFF;
constexpr TColor kGreen = 0x008000;
// Intervals of 5 between 30 and 200: 170 / 5 = 34. The speed bar draws one row per value, hence 35
// rows.
constexpr int kSteps = 34;
constexpr int kMaxChartSide = 8192;

// Keeps empty items, so positions stay meaningful: "a,,b" gives three items and an empty text
// gives one empty item.
std::vector<std::string> SplitCommas(const std::string& text) {
  std::vector<std::string> items;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    // With no comma left, the count becomes huge and substr cuts it at the end of the text.
    items.push_back(text.substr(start, comma - start));
    if (comma == std::string::npos) return items;
    start = comma + 1;
  }
}

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// A decimal number, or 0 when the text is not one (or too large).
int64_t NumberOrZero(const std::string& text) {
  const std::string trimmed = Trimmed(text);
  int64_t value = 0;
  const char* last = trimmed.data() + trimmed.size();
  const auto [ptr, error] = std::from_chars(trimmed.data(), last, value);
  // The whole trimmed text must be consumed, so "12a" gives 0 and not 12.
  return error == std::errc() && ptr == last ? value : 0;
}

// Clamps before narrowing to int, which also leaves headroom for sums of two coordinates.
int AttrNumber(const TXMLNode* node, const std::string& name) {
  return static_cast<int>(
      std::clamp<int64_t>(NumberOrZero(node->GetAttr(name)), -1000000, 1000000));
}

// ---- speed bar ---------------------------------------------------------

void DrawSpeedLabels(QImage& image, int label_width, int row_height) {
  QPainter painter(&image);
  QFont font("Arial");
  font.setPointSize(8);
  font.setStyleStrategy(QFont::NoAntialias);
  painter.setFont(font);
  painter.setPen(ToQColor(SchemeText));
  const QFontMetrics metrics = painter.fontMetrics();
  // The row counter advances for odd fives too, although only tens get a label, so that labels
  // stay level with the rows of DrawSpeedBar.
  for (int row = 0, t = 200; t >= 30; ++row, t -= 5) {
    if (t % 10 != 0) continue;
    const QString text = QString::number(t);
    // Repeats the row offset used in DrawSpeedBar and adds half the box height. With row_height 9,
    // the label 190 is in row 2 and centres on 4 + 18 + 4 = 26.
    const int centre = row_height / 2 + row * row_height + (row_height - 1) / 2;
    const int top = centre - metrics.height() / 2 - 1;
    painter.drawText(label_width - 3 - metrics.horizontalAdvance(text), top + metrics.ascent(),
                     text);
  }
}

// ---- progress chart ------------------------------------------------------

struct TChartGeometry {
  int Margin = 4;
  int StepH = 0;
  int Top = 0;
  int Bottom = 0;
  int Left = 0;
  int Right = 0;
};

void SetMetric(TXMLNode* metrics, const char* name, int value) {
  metrics->AddChildWithText(name, std::to_string(value));
}

std::string SpeedAttr(int cls, int m) {
  return "c" + std::to_string(cls) + "m" + std::to_string(m);
}

std::string RowAttr(int cls, int m) {
  return "c" + std::to_string(cls) + "y" + std::to_string(m);
}

// Day entries of every class's "C" text, sorted by name, with each class's
// last speeds carried forward.
void CollectEntries(TXMLNode* chart, TXMLNode* days) {
  for (int cls = 1; cls <= 5; ++cls) {
    // Each class's text is a flat run of triples: day, clean speed, maximum speed. Items that are
    // neither integers nor start with "@" are dropped before the triples are counted off, and an
    // incomplete triple at the end is ignored.
    std::vector<std::string> items;
    for (std::string& item : SplitCommas(chart->GetPathText("C" + std::to_string(cls)))) {
      item = Trimmed(item);
      if (IsIntegerText(item) || item.starts_with("@")) items.push_back(item);
    }
    for (size_t i = 0; i + 2 < items.size(); i += 3) {
      const std::string& day = items[i];
      // The prefix keeps the two kinds of day apart: "@12" becomes D12 and "12" becomes X12.
      // Classes naming the same day share one entry.
      const std::string tag = day.starts_with("@") ? "D" + day.substr(1) : "X" + day;
      TXMLNode* entry = days->FindNode(tag, true);
      if (entry == nullptr) continue;
      entry->SetAttr(SpeedAttr(cls, 1), items[i + 1]);
      entry->SetAttr(SpeedAttr(cls, 2), items[i + 2]);
    }
  }
  // Sorting must come before the carry-forward below, which takes the child order as the order of
  // days.
  days->SortChildren(true, false, false);
  for (int cls = 1; cls <= 5; ++cls) {
    std::string clean;
    std::string max;
    for (int k = 0; k < days->Count(); ++k) {
      TXMLNode* entry = days->GetChild(k);
      if (entry->HasAttr(SpeedAttr(cls, 1))) {
        clean = entry->GetAttr(SpeedAttr(cls, 1));
        max = entry->GetAttr(SpeedAttr(cls, 2));
      } else {
        // Before a class's first own entry these are still empty strings. DrawSpeedLines relies on
        // that to start the line of the class later.
        entry->SetAttr(SpeedAttr(cls, 1), clean);
        entry->SetAttr(SpeedAttr(cls, 2), max);
      }
    }
  }
}

// Gives each entry its x, its row per speed and, when at least two entries remain, the column in
// which pointing finds it. Entries must already be sorted and filled by CollectEntries.
void PlaceEntries(TXMLNode* metrics, TXMLNode* days, const TChartGeometry& g) {
  const int n = days->Count();
  if (n == 0) return;
  // Days are at most 50 pixels apart. Four days across 400 pixels would get 100 each, so they
  // stand at Left, Left + 50, Left + 100 and Left + 150.
  const double spacing = std::min(50.0, double(g.Right - g.Left) / n);
  for (int k = 0; k < n; ++k) {
    TXMLNode* entry = days->GetChild(k);
    entry->SetAttrInt64("x", g.Left + static_cast<int64_t>(std::nearbyint(k * spacing)));
    for (int cls = 1; cls <= 5; ++cls)
      for (int m = 1; m <= 2; ++m) {
        const int64_t speed = AttrNumber(entry, SpeedAttr(cls, m));
        // One StepH per 5 units above 30: speed 100 lies 70 * StepH / 5 = 14 steps above Bottom.
        entry->SetAttrInt64(RowAttr(cls, m), g.Bottom - (speed - 30) * g.StepH / 5);
      }
  }
  // When days are packed below one pixel apart, several round to the same x and only the last of
  // them survives. Going backwards keeps the indices still to be visited valid after a deletion.
  for (int k = n - 2; k >= 0; --k)
    if (days->GetChild(k)->GetAttr("x") == days->GetChild(k + 1)->GetAttr("x"))
      days->DeleteChild(k);
  const int left = days->Count();
  if (left < 2) return;
  SetMetric(metrics, "xl", g.Left - 1);
  int previous_right = g.Left - 1;
  for (int k = 0; k < left; ++k) {
    TXMLNode* entry = days->GetChild(k);
    const int x = AttrNumber(entry, "x");
    // Columns meet halfway between neighbours, and the last one ends 10 pixels past its day. With
    // Left 4 and days at 4, 54 and 104, the columns are 3 to 29, 29 to 79 and 79 to 114.
    const int right = k + 1 < left ? (x + AttrNumber(days->GetChild(k + 1), "x")) / 2 : x + 10;
    entry->SetAttrInt64("xl", previous_right);
    // The x that HoverChartDay points at. Since the x values now differ, a later day's own x lies
    // beyond the previous column's right edge.
    entry->SetAttrInt64("xm", k == 0 ? g.Left + 1 : x);
    entry->SetAttrInt64("xr", right);
    previous_right = right;
  }
  SetMetric(metrics, "xr", previous_right);
}

void DrawSpeedLines(QImage& image, TXMLNode* days, int paint_red) {
  if (days->Count() < 2) return;
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, true);
  // Brings negative values into 0 to 2 as well, so -1 becomes 2. Choice 0 draws only the clean
  // speeds in green, 1 only the maximum speeds in red, and 2 both, with red on top.
  const int choice = ((paint_red % 3) + 3) % 3;
  for (int m = 1; m <= 2; ++m) {
    if (m == 2 && choice == 0) continue;
    if (m == 1 && choice == 1) continue;
    const QColor color = m == 2 ? QColor(235, 0, 0) : QColor(0, 128, 0);
    for (int cls = 1; cls <= 5; ++cls) {
      QPainterPath path;
      bool started = false;
      for (int k = 0; k < days->Count(); ++k) {
        const TXMLNode* entry = days->GetChild(k);
        // Skips the days before the class has speeds; reading their empty attributes as 0 would
        // start the line below the scale. Once started, the carried speeds leave no gaps.
        if (!started && entry->GetAttr(SpeedAttr(cls, 2)).empty()) continue;
        // Pixel centres, so that a level line covers exactly its row.
        const QPointF point(AttrNumber(entry, "x") + 0.5, AttrNumber(entry, RowAttr(cls, m)) + 0.5);
        if (started) {
          path.lineTo(point);
        } else {
          path.moveTo(point);
          started = true;
        }
      }
      // A class without speeds, or with a single point, has no line to stroke.
      if (path.elementCount() < 2) continue;
      // The class number doubles as the pen width, which tells the five lines of one colour apart.
      QPen pen(color, cls);
      pen.setJoinStyle(Qt::RoundJoin);
      pen.setCapStyle(Qt::RoundCap);
      painter.strokePath(path, pen);
    }
  }
}

}  // namespace

// Draws one box per speed from 200 down to 30. In mode 1 a 28-pixel label column stands on the
// left and 5 pixels stay free on the right. Sizes out of range give a null image.
QImage DrawSpeedBar(int width, int row_height, int clean, int max, int current, int mode) {
  if (mode == 1 && row_height == 0) row_height = 9;
  if (width <= 0 || row_height <= 0 || width > 4000 || row_height > 400) return QImage();
  const int label = mode == 1 ? 28 : 0;
  const int bar = mode == 1 ? width - 28 - 5 : width - 4;
  const int half = bar / 2;
  // 35 rows plus a half-row offset at the top fit into 36 row heights.
  QImage image(width, row_height * 36, QImage::Format_RGB32);
  image.fill(ToQColor(SchemeBackground));
  TColor pen = SchemeText;
  for (int row = 0, t = 200; t >= 30; ++row, t -= 5) {
    int u = 0;
    TColor fill = clNone;
    // The order of the tests decides the colour: above current is blank, then above max red, then
    // above clean yellow, the rest green. With clean 80, max 110 and no current, 200 to 115 are
    // red, 110 to 85 yellow and 80 to 30 green.
    if (current > 0 && t > current) {
      fill = SchemeBackground;
    } else if (max > 0 && t > max) {
      u = 1;
      fill = kRed;
    } else if (clean > 0 && t > clean) {
      u = 2;
      fill = kYellow;
    } else if (clean > 0 || current > 0) {
      u = 3;
      fill = kGreen;
    } else {
      // The pen needs no reset: speeds only fall from here, so every later row ends in this branch
      // too.
      pen = SchemeShades[11];
    }
    const int top = row_height / 2 + row * row_height;
    // The box spans half the bar plus u thirds of the rest. In mode 1 with width 233, the bar is
    // 200, and u of 0, 1, 2 and 3 ends at x 128, 161, 194 and 228.
    const int right = label + half + u * (bar - half) / 3;
    const int bottom = top + row_height - 1;
    if (fill != clNone) CanvasBox(image, label, top, right, bottom, fill);
    CanvasFrame(image, label, top, right, bottom, pen);
  }
  if (mode == 1) DrawSpeedLabels(image, label, row_height);
  return image;
}

// The text holds five pairs of clean and maximum speed, then the column width and the height. An H
// or V anywhere switches on hatching or separators, and is cut out first so that the number beside
// it still parses.
QImage DrawProfileSet(const std::string& text) {
  std::string values = text;
  bool hatch = false;
  bool separators = false;
  if (const size_t h = values.find('H'); h != std::string::npos) {
    values.erase(h, 1);
    hatch = true;
  }
  if (const size_t v = values.find('V'); v != std::string::npos) {
    values.erase(v, 1);
    separators = true;
  }
  // Missing items stay 0. For a speed that means no bar; for the column width or height it means a
  // null image below.
  std::vector<int64_t> numbers(12, 0);
  const std::vector<std::string> items = SplitCommas(values);
  for (size_t i = 0; i < numbers.size() && i < items.size(); ++i)
    numbers[i] = NumberOrZero(items[i]);
  const int64_t column = numbers[10];
  const int64_t height_value = numbers[11];
  // Every page asks far less; larger values would ask for huge pictures.
  if (column < 1 || column > 400 || height_value < 34 || height_value > 3400) return QImage();
  const int c = static_cast<int>(column);
  // The minimum height of 34 keeps s at 1 or more, which the hatch loop needs to advance. Heights
  // round down to whole steps: 200 gives s = 5 and h = 170.
  const int s = static_cast<int>(height_value) / kSteps;
  const int h = kSteps * s;
  const int bottom = h + 2;
  const int width = 5 * c + 4;
  // Scales a speed to pixels above the 30 line; with h = 170, speed 100 is 70 pixels. Speeds of 30
  // or less give 0 or a negative value, which the loop below treats as no bar.
  const auto pixels = [&](int64_t speed) {
    return static_cast<int>(
        std::clamp<int64_t>(h * (std::clamp<int64_t>(speed, -1000, 1000) - 30) / 170, -h, h + 2));
  };
  QImage image(width, h + 4, QImage::Format_RGB32);
  image.fill(ToQColor(SchemeBackground));
  // Two steps at a time, so one grid line per 10 units of speed.
  for (int i = 0; i <= kSteps; i += 2)
    CanvasLine(image, 2, bottom - i * s, width - 2, bottom - i * s, SchemeShades[11]);
  const TColor detail = SchemeShades[7];
  // The outline starts at the lower left, gains both top corners of each column and ends at the
  // lower right; drawPolygon closes it along the bottom.
  std::vector<QPoint> outline = {QPoint(2, bottom)};
  for (int k = 0; k < 5; ++k) {
    const int x1 = 2 + k * c;
    const int x2 = x1 + c;
    const int clean = pixels(numbers[2 * k]);
    const int max = pixels(numbers[2 * k + 1]);
    int top = bottom;
    if (clean > 0) {
      CanvasBox(image, x1, bottom - clean, x2, bottom, kGreen);
      if (max > 0) CanvasLine(image, x1, bottom - clean, x2, bottom - clean, detail);
      top = bottom - clean;
    }
    if (max > 0) {
      const int base = clean > 0 ? bottom - clean : bottom;
      // Only the part above the clean speed is yellow. Clean 80 and maximum 110 with h = 170 give
      // 50 green pixels and 30 yellow ones on top. A maximum not above clean adds nothing.
      const int yellow = max - std::max(clean, 0);
      if (yellow > 0) {
        CanvasBox(image, x1, base - yellow, x2, base, kYellow);
        top = std::min(top, base - yellow);
      }
    }
    if (hatch)
      for (int y = top; y < bottom; y += s) CanvasLine(image, x1, y, x2, y, detail);
    if (separators && k > 0) CanvasLine(image, x1, top, x1, bottom, detail);
    outline.emplace_back(x1, top);
    outline.emplace_back(x2, top);
  }
  outline.emplace_back(5 * c + 2, bottom);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(ToQColor(SchemeText), 2));
  painter.setBrush(Qt::NoBrush);
  painter.drawPolygon(outline.data(), static_cast<int>(outline.size()));
  return image;
}

// Redraws the chart and rebuilds the data that pointing uses. Entries are collected, then placed,
// then drawn, as each step reads attributes the one before has written.
QImage DrawProgressChart(TXMLNode* chart) {
  if (chart == nullptr) return QImage();
  TXMLNode* metrics = chart->FindNode("~metrics", true);
  // Done before the size check, so that a refused size does not leave the previous drawing's
  // columns to be pointed at.
  metrics->Clear();
  TXMLNode* days = metrics->AddChild("XX");
  const int width = static_cast<int>(chart->GetAttrInt64Def("width", 0));
  const int height = static_cast<int>(chart->GetAttrInt64Def("height", 0));
  TChartGeometry g;
  g.Margin = static_cast<int>(std::clamp<int64_t>(chart->GetAttrInt64Def("margin", 4), 0, 1000));
  g.StepH = static_cast<int>(std::clamp<int64_t>(chart->GetAttrInt64Def("step_h", 0), 0, 1000));
  if (width <= 0 || height <= 0 || width > kMaxChartSide || height > kMaxChartSide) return QImage();

  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(ToQColor(KvaPaperColor));
  CollectEntries(chart, days);

  g.Top = g.Margin;
  g.Bottom = g.Top + g.StepH * kSteps;
  g.Left = g.Margin;
  g.Right = width - g.Margin;
  SetMetric(metrics, "Y1", g.Top);
  SetMetric(metrics, "Y2", g.Bottom);
  SetMetric(metrics, "W", g.Right - g.Left);
  SetMetric(metrics, "H", g.Bottom - g.Top);
  PlaceEntries(metrics, days, g);

  // A step of 0 would keep y from ever reaching the end of the loop. The bottom line is left out
  // here because it is drawn as an axis later.
  if (g.StepH > 0)
    for (int y = g.Bottom - g.StepH; y >= g.Top; y -= g.StepH)
      SpanLine(image, g.Left, y, g.Right, y, KvaLineColor);
  const int paint_red = static_cast<int>(chart->GetAttrInt64Def("paint_red", 0));
  DrawSpeedLines(image, days, paint_red);
  chart->SetAttrInt64("painted_red", paint_red);
  // Wipes what the thick, round-capped speed lines spilled into the left margin; the axes must
  // follow, so that they lie over the lines.
  CanvasBox(image, 0, 0, g.Left, height, KvaPaperColor);

  SpanLine(image, g.Left, g.Bottom, g.Right, g.Bottom, KvaInkColor);
  SpanLine(image, g.Left, g.Top, g.Left, g.Bottom, KvaInkColor);
  CanvasBox(image, g.Left - 3, g.Top, g.Left, g.Bottom + 1, KvaPaperColor);
  // A level line at speed 30 is centred on the bottom axis, and a pen 5 wide reaches about two
  // rows below it. This strip clears that spill.
  CanvasBox(image, 0, g.Bottom + 1, g.Right + 1, g.Bottom + 4, KvaPaperColor);
  return image.convertToFormat(QImage::Format_RGB32);
}

TXMLNode* FindChartEntry(TXMLNode* chart, int x, int y) {
  if (chart == nullptr) return nullptr;
  TXMLNode* metrics = chart->FindNode("~metrics", false);
  if (metrics == nullptr) return nullptr;
  // Both rows are exclusive, so the top and bottom lines themselves hit nothing.
  if (!(metrics->GetPathInt("Y1", 0) < y && y < metrics->GetPathInt("Y2", 0))) return nullptr;
  if (!(metrics->GetPathInt("xl", 0) <= x && x <= metrics->GetPathInt("xr", 0))) return nullptr;
  TXMLNode* days = metrics->FindNode("XX", false);
  if (days == nullptr) return nullptr;
  for (int k = 0; k < days->Count(); ++k) {
    TXMLNode* entry = days->GetChild(k);
    // Columns run from left to right, so the first one whose right edge reaches x decides. On a
    // shared edge the left day wins: x = 29 belongs to the column 3 to 29.
    if (AttrNumber(entry, "xr") < x) continue;
    return AttrNumber(entry, "xl") <= x ? entry : nullptr;
  }
  return nullptr;
}

// Moves the hover to the day under the point and returns the hover node, or null only without a
// chart. "changed" is present just when this call entered, left or switched a day, so callers can
// tell whether to repaint.
TXMLNode* UpdateChartHover(TXMLNode* chart, int x, int y) {
  if (chart == nullptr) return nullptr;
  TXMLNode* hover = chart->FindNode("~hover", true);
  TXMLNode* entry = FindChartEntry(chart, x, y);
  if (entry == nullptr) {
    // Has to be read before Clear. Moving about outside the columns then reports a change once,
    // not on every call.
    const bool had_entry = !hover->GetAttr("hover_id").empty();
    hover->Clear();
    if (had_entry) hover->SetAttr("changed", "1");
  } else if (entry->Tag() != hover->GetAttr("hover_id")) {
    hover->Clear();
    hover->AssignAttrs(entry, true);
    // Set after the copy so that the copied attributes cannot replace it; the next call compares
    // against this tag.
    hover->SetAttr("hover_id", entry->Tag());
    hover->SetAttr("changed", "1");
  } else {
    hover->DeleteAttr("changed");
  }
  return hover;
}

namespace {

// The day entries of the last chart; nil before the first.
TXMLNode* ChartDays(TXMLNode* chart) {
  TXMLNode* metrics = chart == nullptr ? nullptr : chart->FindNode("~metrics", false);
  return metrics == nullptr ? nullptr : metrics->FindNode("XX", false);
}

}  // namespace

int ChartHoverDays(TXMLNode* chart) {
  const TXMLNode* days = ChartDays(chart);
  // A single day is placed without the columns that pointing needs.
  return days == nullptr || days->Count() < 2 ? 0 : days->Count();
}

// Finds the hovered day by tag and not by a stored index, since a redraw may shift the entries.
// Gives -1 when nothing is hovered or the day is no longer in the chart.
int ChartHoverDay(TXMLNode* chart) {
  TXMLNode* days = ChartDays(chart);
  const TXMLNode* hover = chart == nullptr ? nullptr : chart->FindNode("~hover", false);
  if (days == nullptr || hover == nullptr || hover->GetAttr("hover_id").empty()) return -1;
  for (int k = 0; k < ChartHoverDays(chart); ++k)
    if (days->GetChild(k)->Tag() == hover->GetAttr("hover_id")) return k;
  return -1;
}

// Selects a day by index by pointing at the middle of its column, so both ways of choosing a day
// share the same change tracking. An index out of range uses the point (-1, -1), which lies above
// the chart and clears the hover.
TXMLNode* HoverChartDay(TXMLNode* chart, int index) {
  if (index < 0 || index >= ChartHoverDays(chart)) return UpdateChartHover(chart, -1, -1);
  // An index that passed the check implies that the chart, its metrics and its days exist, because
  // ChartHoverDays gives 0 otherwise.
  const TXMLNode* metrics = chart->FindNode("~metrics", false);
  const TXMLNode* entry = ChartDays(chart)->GetChild(index);
  const int middle = (metrics->GetPathInt("Y1", 0) + metrics->GetPathInt("Y2", 0)) / 2;
  return UpdateChartHover(chart, AttrNumber(entry, "xm"), middle);
}

}  // namespace orv
