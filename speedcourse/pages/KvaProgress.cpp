/*
 * Draws five speed-class bars and the progress history of a chart kept in an XML node, and answers
 * mouse and keyboard over them. Only a text reference to the node is held, and it is looked up at
 * each use. Layout computes the rectangles that painting, hit tests, keyboard stops and snapshots
 * share. Pointer and keyboard both choose a day through a hover child of the chart, and the next
 * paint shows that day in the bars and as a red line. A demo chart uses the same painting without
 * title, names, instructions or keyboard.
 */
#include "speedcourse/pages/KvaProgress.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTextLayout>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>

#include "drawing/Colors.h"
#include "drawing/DrawnStops.h"
#include "drawing/FocusMark.h"
#include "foundation/AppStrings.h"
#include "foundation/Codecs.h"
#include "foundation/Dates.h"
#include "foundation/ProcessState.h"
#include "foundation/xml/XmlNode.h"
#include "shell/FocusInSight.h"
#include "speedcourse/KvaProfile.h"
#include "speedcourse/PageColors.h"
#include "speedcourse/pages/SpeedCharts.h"

namespace orv {

namespace {

constexpr int kTitleHeight = 50;  // the least title strip
constexpr int kTitleLeft = 20;
constexpr int kTitleTop = 5;
constexpr TColor kTitleGreen = 0x008000;
// TColor keeps red in its lowest byte, so this is pure red, not blue.
constexpr TColor kMarkerRed = 0x0000FF;
// The class bars of a profile chart, and the narrowest progress history
// drawn beside them.
constexpr int kBarWidth = 75;
constexpr int kBarGap = 12;
// 5 * (75 + 12) + 10 = 445. Layout works out the same sum for a profile chart, and the two must
// agree, because the height of the instructions is measured from this one.
constexpr int kBarsWidth = 5 * (kBarWidth + kBarGap) + 10;
constexpr int kHistoryMinWidth = 200;
constexpr int kProfileStepHeight = 9;
// The instructions begin this far right of the history's left edge.
constexpr int kInstructionIndent = 6;
// How far outside a stop the keyboard's mark stands, and how much round the
// stop scrolls into sight with it.
constexpr int kKeyMarkOutside = 4;
constexpr int kKeyMarkRoom = 12;

// The whole text has to be a number: an empty text, "12a" or a value too large for an int gives 0.
int NumberOrZero(std::string_view text) {
  int value = 0;
  const auto [ptr, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && ptr == text.data() + text.size() ? value : 0;
}

void OutlineRect(QPainter& painter, const QRect& r, const QColor& color) {
  painter.fillRect(QRect(r.left(), r.top(), r.width(), 1), color);
  painter.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), color);
  painter.fillRect(QRect(r.left(), r.top(), 1, r.height()), color);
  painter.fillRect(QRect(r.right(), r.top(), 1, r.height()), color);
}

QFont TextFont(const QFont& base, int size, bool bold) {
  QFont font(base);
  // A font set in pixels reports a point size of -1, and Qt refuses sizes of 0 or less, so the
  // size is held at 1 or more.
  font.setPointSize(std::max(size, 1));
  font.setBold(bold);
  return font;
}

// Lays the text out in lines within room, from the top down; returns the
// height of the lines. Measuring and drawing use the same lines, so the text
// takes on screen exactly the height it was given, in every script.
int LayOutWrapped(QTextLayout& layout, int room) {
  QTextOption option;
  option.setWrapMode(QTextOption::WordWrap);
  layout.setTextOption(option);
  qreal height = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(room);
    // The leading goes above each line and is added to the height as well, since Qt leaves it out
    // of the line's own height.
    height += line.leading();
    line.setPosition(QPointF(0, height));
    height += line.height();
  }
  layout.endLayout();
  return static_cast<int>(std::ceil(height));
}

}  // namespace

TKvaProgress::TKvaProgress(QWidget* owner) : QWidget(owner) {
  // Without tracking, Qt reports moves only while a button is held, and hovering would show
  // nothing.
  setMouseTracking(true);
  // A scroll area asks the height the instructions need at its width.
  QSizePolicy policy = sizePolicy();
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

TKvaProgress::~TKvaProgress() = default;

void TKvaProgress::SetChartNode(TXMLNode* node) {
  // Set before the focus policy is chosen, because IsDemo finds the chart through this reference.
  // A null node leaves it empty, and the control then paints only its background and title.
  chart_ref_ = node != nullptr ? NodeToRef(node) : std::string();
  hover_ref_.clear();
  // A profile chart takes the keyboard; a demo answers the pointer alone.
  setFocusPolicy(node != nullptr && !IsDemo() ? Qt::TabFocus : Qt::NoFocus);
  update();
}

TXMLNode* TKvaProgress::ChartNode() const {
  return chart_ref_.empty() ? nullptr : RefToNode(chart_ref_);
}

TXMLNode* TKvaProgress::HoverNode() const {
  TXMLNode* chart = ChartNode();
  if (chart == nullptr || hover_ref_.empty()) return nullptr;
  TXMLNode* hover = RefToNode(hover_ref_);
  // A hover node counts only while it is still a child of the current chart, so a reference left
  // from another chart is treated as no hover.
  return hover != nullptr && hover->Parent() == chart ? hover : nullptr;
}

bool TKvaProgress::IsDemo() const {
  const TXMLNode* chart = ChartNode();
  return chart != nullptr && chart->GetAttr("demo") == "1";
}

// The next paint draws everything afresh: an empty picture alone is enough for PaintClassBars and
// ChartChanged to draw again.
void TKvaProgress::FreeCachedImages() {
  ChartBitmap = QImage();
  for (QImage& bitmap : ClassBitmaps) bitmap = QImage();
  for (std::string& text : ClassTexts) text.clear();
}

std::vector<QString> TKvaProgress::InstructionLines() {
  return {QString::fromStdString(Translate(
              "- Click a speed class on the left, or reach it with Tab and press Space, to "
              "measure it now.")),
          QString::fromStdString(
              Translate("- Mouse over the progress history above to view old profiles.")),
          QString::fromStdString(
              Translate("- Right-click the progress history above to view/hide red lines.")),
          QString::fromStdString(
              Translate("- Save to image file:") + " " + Translate("5 profiles (F5)") + " - " +
              Translate("Progress chart (F6)") + " - " + Translate("Everything (F7)"))};
}

QFont TKvaProgress::TitleFont() const {
  const QWidget* page = parentWidget() != nullptr ? parentWidget() : this;
  return TextFont(font(), page->font().pointSize() + 2, true);
}

int TKvaProgress::TitleHeight() const {
  // The strip grows only for a tall font: text 44 pixels high needs 5 + 44 + 5 = 54, while shorter
  // text keeps the 50.
  return std::max(kTitleHeight, kTitleTop + QFontMetrics(TitleFont()).height() + kTitleTop);
}

QFont TKvaProgress::NoteFont() const {
  return TextFont(font(), 10, false);
}

int TKvaProgress::InstructionsHeight(int width) const {
  // This is the same room PaintInstructions has, the width right of the bars less the indent. If
  // the two differed, lines would break at other places than measured and the text would overrun
  // its height.
  const int room = std::max(1, width - kBarsWidth - kInstructionIndent);
  int height = 0;
  for (const QString& line : InstructionLines()) {
    QTextLayout layout(line, NoteFont());
    height += LayOutWrapped(layout, room);
  }
  return height;
}

QSize TKvaProgress::minimumSizeHint() const {
  if (IsDemo()) return {0, 0};
  // At least the class bars and a narrow history; the instructions break
  // into lines within the history's width and the chart grows down.
  return {kBarsWidth + kHistoryMinWidth + 20, heightForWidth(QWIDGETSIZE_MAX)};
}

QSize TKvaProgress::sizeHint() const {
  if (IsDemo()) return minimumSizeHint();
  // The progress history at its own width (the chart's "w1").
  const TXMLNode* chart = ChartNode();
  // A missing or small "w1" counts as 200 and a huge one as 2000. With 900 the preferred width is
  // 445 + 900 + 20 = 1365.
  const int history =
      chart != nullptr
          ? static_cast<int>(std::clamp<int64_t>(ParseInt64(chart->GetAttr("w1"), kHistoryMinWidth),
                                                 kHistoryMinWidth, 2000))
          : kHistoryMinWidth;
  const int width = kBarsWidth + history + 20;
  return {width, heightForWidth(width)};
}

bool TKvaProgress::hasHeightForWidth() const {
  return !IsDemo();
}

int TKvaProgress::heightForWidth(int width) const {
  if (IsDemo()) return 0;
  // The bars take 36 steps of 9 pixels and the instructions begin right below them, so the 37th
  // step and the last 8 pixels are spare room at the bottom.
  return TitleHeight() + 37 * kProfileStepHeight + InstructionsHeight(width) + 8;
}

void TKvaProgress::Layout() {
  const bool demo = IsDemo();
  const int w = width();
  const int h = height();
  int top = TitleHeight();
  int bar_width = kBarWidth;
  int gap = kBarGap;
  if (demo) {
    // A demo fits its steps to the height of the control, and the remainder is split above and
    // below. A control too low for a single step gets a step height of 0, which paints no day
    // marker.
    StepHeight = std::max(0, (h - 2) / Steps);
    top = (h - 36 * StepHeight) / 2;
    bar_width = 25;
    gap = 5;
    TitleRect = QRect();
  } else {
    StepHeight = kProfileStepHeight;
    TitleRect = QRect(0, 0, w, top);
  }
  const int drawing_height = 36 * StepHeight;
  const int bars_right = 5 * (bar_width + gap) + 10;
  BarsRect = QRect(0, top, bars_right, drawing_height);
  // The history sits half a step lower than the bars. For a profile with a title strip of 50, the
  // bars begin at 50, this area at 54 and ChartTop at 58.
  ChartRect = QRect(bars_right, top + StepHeight / 2, std::max(0, w - bars_right), drawing_height);
  ChartTop = ChartRect.top() + StepHeight / 2;
  ChartBottom = ChartTop + Steps * StepHeight;
  // A profile's class areas reach down to 5 pixels below the names under the bars.
  const int names = demo ? 0 : QFontMetrics(NoteFont()).height() + 5;
  for (int cls = 5; cls >= 1; --cls) {
    // The bars are placed from the right edge inwards. In a profile, class 5 spans 358 to 433 and
    // class 1 spans 10 to 85, with 87 pixels from one bar to the next.
    const int right = bars_right - gap - (5 - cls) * (bar_width + gap);
    ClassRects[cls] = QRect(right - bar_width, top, bar_width, drawing_height + names);
  }
}

void TKvaProgress::paintEvent(QPaintEvent*) {
  if (parentWidget() == nullptr || AppClosingFlag) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.fillRect(rect(), ToQColor(SchemeBackground));
  TXMLNode* chart = ChartNode();
  // A demo chart fills the whole control and has no title strip: a title drawn
  // there would be covered by the class bars but for a few letters in their gaps.
  if (chart == nullptr || !IsDemo()) {
    painter.setFont(TitleFont());
    painter.setPen(ToQColor(ReadableOn(kTitleGreen, SchemeBackground)));
    const QString title = QString::fromStdString(Translate("Speed Profiles"));
    const QFontMetrics metrics = painter.fontMetrics();
    painter.drawText(kTitleLeft, kTitleTop + metrics.ascent(), title);
    DrawnTitle = QRect(kTitleLeft, kTitleTop, metrics.horizontalAdvance(title), metrics.height());
  }
  if (chart == nullptr) return;
  // Runs on each paint, before anything that uses the rectangles. MoveTo relies on those of the
  // last paint, as it does not compute them itself.
  Layout();
  UpdateKvaPageColors();
  PaintClassBars(painter, chart);
  if (!IsDemo()) PaintClassNames(painter);
  PaintChart(painter, chart);
  // The instructions begin inside the chart area's blank bottom rows: drawn
  // before the chart picture, their first line lost its top to it.
  if (!IsDemo()) PaintInstructions(painter);
  if (!IsDemo() && HoverClass >= 1 && HoverClass <= 5) {
    const QRect& r = ClassRects[HoverClass];
    // Two outlines one pixel thick, the second just outside the first, give a frame of two pixels.
    OutlineRect(painter, r, ToQColor(kMarkerRed));
    OutlineRect(painter, r.adjusted(-1, -1, 1, 1), ToQColor(kMarkerRed));
  }
  if (const int mark = KeyMark(); mark != 0) {
    const int d = kKeyMarkOutside;
    DrawFocusMark(painter, StopArea(mark).adjusted(-d, -d, d, d));
  }
}

// Shows the hovered day's speeds while a day is hovered, read from "c1m1" and "c1m2" for class 1
// and so on; otherwise the chart's current values.
void TKvaProgress::PaintClassBars(QPainter& painter, TXMLNode* chart) {
  const TXMLNode* hover = HoverNode();
  const bool from_hover = hover != nullptr && !hover->GetAttr("hover_id").empty();
  for (int cls = 1; cls <= 5; ++cls) {
    int clean = 0;
    int max = 0;
    const std::string c = "c" + std::to_string(cls);
    if (from_hover) {
      clean = NumberOrZero(hover->GetAttr(c + "m1"));
      max = NumberOrZero(hover->GetAttr(c + "m2"));
    } else {
      TKvaProfile::ParseProfileValue(chart->GetPathText("~current > C" + std::to_string(cls)),
                                     clean, max);
    }
    // The top speed is never shown below the clean one: 12 and 0 become 12 and 12.
    max = std::max(max, clean);
    // The two speeds as text serve as the key of the cached bar, so moving between days with equal
    // speeds draws no new picture.
    const std::string text = std::to_string(clean) + "," + std::to_string(max);
    if (ClassBitmaps[cls].isNull() || ClassTexts[cls] != text) {
      ClassTexts[cls] = text;
      ClassBitmaps[cls] =
          DrawSpeedBar(ClassRects[cls].width(), StepHeight, clean, max, 0, IsDemo() ? 2 : 1);
    }
    if (!ClassBitmaps[cls].isNull())
      painter.drawImage(ClassRects[cls].topLeft(), ClassBitmaps[cls]);
  }
}

void TKvaProgress::PaintClassNames(QPainter& painter) {
  painter.setFont(NoteFont());
  painter.setPen(ToQColor(SchemeText));
  const QFontMetrics metrics = painter.fontMetrics();
  const int top = BarsRect.top() + BarsRect.height();
  for (int cls = 1; cls <= 5; ++cls) {
    const QRect& area = ClassRects[cls];
    const QString name = QString::fromStdString(GetSpeedClassName(cls));
    const int right = area.left() + area.width();
    // The name ends with its bar where it can but starts at most 12 pixels in from the bar's left
    // edge. Under a bar of 75, a name 70 wide starts 5 in, one 40 wide starts 12 in, and one 90
    // wide starts at the edge and runs over on the right.
    const int left =
        std::clamp(right - metrics.horizontalAdvance(name), area.left(), area.left() + 12);
    painter.drawText(left, top + metrics.ascent(), name);
  }
}

void TKvaProgress::PaintInstructions(QPainter& painter) {
  // Each instruction breaks into lines within the history's width.
  const int left = ChartRect.left() + kInstructionIndent;
  const int room = std::max(1, width() - left);
  // This is exactly the bottom of the bars: the chart area begins half a step, 4 pixels, lower
  // than they do, and those 4 are taken off again.
  int top = ChartRect.top() + ChartRect.height() - 4;
  DrawnInstructions.clear();
  for (const QString& line : InstructionLines()) {
    QTextLayout layout(line, NoteFont());
    const int height = LayOutWrapped(layout, room);
    layout.draw(&painter, QPointF(left, top));
    const int width = static_cast<int>(std::ceil(layout.boundingRect().width()));
    DrawnInstructions.emplace_back(left, top, width, height);
    top += height;
  }
}

bool TKvaProgress::ChartChanged(TXMLNode* chart) const {
  // The attributes below live in the chart node, but the picture lives in this control, so they
  // can match while the picture is gone or has another size.
  if (ChartBitmap.isNull() || ChartBitmap.size() != ChartRect.size()) return true;
  return chart->GetAttr("painted_id") != chart->GetAttr("id") ||
         chart->GetAttrInt64Def("step_h", -1) != StepHeight ||
         chart->GetAttrInt64Def("width", -1) != ChartRect.width() ||
         chart->GetAttrInt64Def("height", -1) != ChartRect.height() ||
         chart->GetAttrInt64Def("margin", -1) != StepHeight / 2 ||
         chart->GetAttrInt64Def("paint_red", 0) != chart->GetAttrInt64Def("painted_red", 0);
}

void TKvaProgress::RedrawChart(TXMLNode* chart) {
  ChartBitmap = DrawProgressChart(chart);
}

void TKvaProgress::PaintChart(QPainter& painter, TXMLNode* chart) {
  if (ChartChanged(chart)) {
    // The measures have to be in the node before the drawing, which is given nothing but the
    // chart. ChartChanged compares the same attributes on the next paint.
    chart->SetAttrInt64("step_h", StepHeight);
    chart->SetAttrInt64("width", ChartRect.width());
    chart->SetAttrInt64("height", ChartRect.height());
    chart->SetAttrInt64("margin", StepHeight / 2);
    chart->SetAttr("painted_id", chart->GetAttr("id"));
    RedrawChart(chart);
    // The hover's x position belongs to the former picture, so it is dropped until the pointer or
    // the keyboard chooses a day again.
    hover_ref_.clear();
  }
  if (!ChartBitmap.isNull()) painter.drawImage(ChartRect.topLeft(), ChartBitmap);
  const TXMLNode* hover = HoverNode();
  if (hover != nullptr && !hover->GetAttr("hover_id").empty() && ChartBottom > ChartTop) {
    // "xm" counts from the left edge of the history: 100 in a history that begins at 445 puts the
    // line at 545.
    const int x = ChartRect.left() + static_cast<int>(hover->GetAttrInt64Def("xm", 0));
    painter.fillRect(QRect(x, ChartTop, 1, ChartBottom - ChartTop), ToQColor(kMarkerRed));
  }
}

void TKvaProgress::mousePressEvent(QMouseEvent* event) {
  TXMLNode* chart = ChartNode();
  if (chart == nullptr) return;
  // A left click anywhere on the control is reported through OnChartClick. A right click raises
  // the counter "paint_red" and draws the history at once, just as NextLines does for the
  // keyboard.
  if (event->button() == Qt::LeftButton) {
    if (OnChartClick) OnChartClick(this);
  } else if (event->button() == Qt::RightButton) {
    chart->IncAttrInt64("paint_red", 1);
    RedrawChart(chart);
    update();
  }
}

void TKvaProgress::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  MoveTo(at.x(), at.y());
}

void TKvaProgress::leaveEvent(QEvent*) {
  // The point -1, -1 lies outside all the class areas, so leaving takes the red frame away through
  // the same path as a move.
  MoveTo(-1, -1);
}

void TKvaProgress::MoveTo(int x, int y) {
  TXMLNode* chart = ChartNode();
  if (chart == nullptr) return;
  if (!IsDemo()) {
    int hovered = 0;
    for (int cls = 1; cls <= 5; ++cls)
      if (ClassRects[cls].contains(x, y)) hovered = cls;
    if (hovered != HoverClass) {
      HoverClass = hovered;
      update();
    }
  }
  // The hover works in coordinates of the history, so a pointer over the bars arrives with a
  // negative x. A repaint follows only when the hover reports a change, which spares painting on
  // each small move.
  TXMLNode* hover = UpdateChartHover(chart, x - ChartRect.left(), y - ChartRect.top());
  hover_ref_ = NodeToRef(hover);
  if (hover->GetAttr("changed") == "1") update();
}

QImage TKvaProgress::CreateSnapshotBitmap(int key) {
  int left = 0;
  int right = 0;
  const int bars_right = BarsRect.left() + BarsRect.width();
  const int chart_right = ChartRect.left() + ChartRect.width();
  // The numbers are the key codes of F5, F6 and F7, matching the instructions: the bars, the
  // history, or both. Other keys give an empty image.
  switch (key) {
    case 116:
      left = BarsRect.left(), right = bars_right;
      break;
    case 117:
      left = ChartRect.left(), right = chart_right;
      break;
    case 118:
      left = BarsRect.left(), right = chart_right;
      break;
    default:
      return QImage();
  }
  // The class names under the bars belong to the picture.
  const QFontMetrics name_metrics(TextFont(font(), 10, false));
  // The picture is taken from the top of the control, so the title strip is part of it, and it
  // ends 5 pixels below the class names.
  const int bottom = BarsRect.top() + BarsRect.height() + name_metrics.height() + 5;
  if (right <= left || bottom <= 0) return QImage();
  const QFont stamp_font = TextFont(font(), font().pointSize(), true);
  const QFontMetrics metrics(stamp_font);
  const int stamp_height = metrics.height() + 4;
  QImage image(right - left, bottom + stamp_height, QImage::Format_RGB32);
  image.fill(ToQColor(SchemeBackground));
  QPainter painter(&image);
  // On a high-density screen the grab has more pixels than the rectangle it was asked for, so it
  // is scaled to the size of the image.
  painter.drawImage(0, 0,
                    grab(QRect(left, 0, right - left, bottom))
                        .toImage()
                        .scaled(right - left, bottom)
                        .convertToFormat(QImage::Format_RGB32));
  // The date has a strip of its own under the picture, so that it covers
  // neither the title nor a bar; its text reads on the strip's grey.
  painter.setFont(stamp_font);
  const QString stamp = QString::fromStdString(FormatYMDHN("- :"));
  const TColor strip = SchemeShades[11];
  painter.fillRect(QRect(0, bottom, image.width(), stamp_height), ToQColor(strip));
  painter.setPen(ToQColor(ReadableOn(SchemeText, strip)));
  // The date is centred, with 2 of the strip's 4 extra pixels above it: a text 100 wide in a
  // picture 445 wide starts at 172.
  painter.drawText((image.width() - metrics.horizontalAdvance(stamp)) / 2,
                   bottom + 2 + metrics.ascent(), stamp);
  return image;
}

// ---- keyboard -----------------------------------------------------------------

std::vector<int> TKvaProgress::KeyStops() const {
  TXMLNode* chart = ChartNode();
  if (chart == nullptr || IsDemo()) return {};
  // The order here is the order Tab goes through. The history is a stop only if it has days, and
  // the day keys rely on that.
  std::vector<int> stops = {1, 2, 3, 4, 5};
  if (ChartHoverDays(chart) > 0) stops.push_back(HistoryStop);
  return stops;
}

// Gives 0 when nothing is marked. The stored mark survives the loss of focus, so that focusInEvent
// can pass it to EnteredStop, and it counts only while it is still among the stops.
int TKvaProgress::KeyMark() const {
  if (!hasFocus()) return 0;
  const std::vector<int> stops = KeyStops();
  return std::find(stops.begin(), stops.end(), key_mark_) != stops.end() ? key_mark_ : 0;
}

QRect TKvaProgress::StopArea(int stop) const {
  if (stop >= 1 && stop <= 5) return ClassRects[stop];
  return stop == HistoryStop ? ChartRect : QRect();
}

void TKvaProgress::MarkForKeyboard(int stop) {
  TXMLNode* chart = ChartNode();
  if (chart == nullptr) return;
  // The focus can arrive before the first paint or after a resize, so the rectangles are computed
  // here too.
  Layout();
  // The history shows a day while it has the keyboard, at first the last.
  if (stop == HistoryStop && ChartHoverDay(chart) < 0) ShowDay(ChartHoverDays(chart) - 1);
  // Leaving the history takes its day away. This has to come before the new mark is stored, as it
  // depends on the old one.
  if (stop != HistoryStop && key_mark_ == HistoryStop) ShowDay(-1);
  key_mark_ = stop;
  update();
  QWidget* viewport = parentWidget();
  auto* area = viewport == nullptr ? nullptr : qobject_cast<QScrollArea*>(viewport->parentWidget());
  if (area == nullptr || area->widget() != this) return;
  // A stop taller than the view shows its lower part: the slow speeds, where
  // the bars begin, and the class's name.
  QRect r = StopArea(stop);
  // A view 200 high leaves 200 - 24 = 176 for the stop, so the top of a taller area is moved down
  // until 176 pixels remain. QRect counts its bottom row as inside, hence the + 1.
  const int room = area->viewport()->height() - 2 * kKeyMarkRoom;
  if (room > 0 && r.height() > room) r.setTop(r.bottom() + 1 - room);
  // Qt scrolls a point into sight with a margin around it, so the centre with half the size as
  // margin brings in the whole stop and 12 pixels more.
  area->ensureVisible(r.center().x(), r.center().y(), r.width() / 2 + kKeyMarkRoom,
                      r.height() / 2 + kKeyMarkRoom);
}

// A negative index clears the day; others are held within the days there are, so with 10 days
// index 12 shows the last, 9. An index of 0 or more needs at least one day, as the clamp needs a
// valid range.
void TKvaProgress::ShowDay(int index) {
  TXMLNode* chart = ChartNode();
  if (chart == nullptr) return;
  const int last = ChartHoverDays(chart) - 1;
  TXMLNode* hover = HoverChartDay(chart, index < 0 ? -1 : std::clamp(index, 0, last));
  hover_ref_ = NodeToRef(hover);
  update();
}

void TKvaProgress::NextLines() {
  TXMLNode* chart = ChartNode();
  if (chart == nullptr) return;
  chart->IncAttrInt64("paint_red", 1);
  RedrawChart(chart);
  update();
}

void TKvaProgress::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  const std::vector<int> stops = KeyStops();
  const Qt::FocusReason reason = event->reason();
  if (stops.empty()) {
    // Nothing to mark: the keyboard goes on to the next control.
    if (IsTabbed(reason))
      PassKeyboardOn(this,
                     [&] { return QWidget::focusNextPrevChild(reason == Qt::TabFocusReason); });
    return;
  }
  // The stop depends on how the focus came and on the former mark; when that settles nothing, the
  // first class is marked.
  MarkForKeyboard(EnteredStop(stops, reason, key_mark_).value_or(stops.front()));
}

void TKvaProgress::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  // The day the keyboard showed goes with it.
  if (key_mark_ == HistoryStop) ShowDay(-1);
  // Painted again in any case, since the focus mark has to disappear.
  update();
}

bool TKvaProgress::focusNextPrevChild(bool next) {
  // Hidden with the keyboard, the control passes it on.
  if (hasFocus() && isVisible()) {
    // Tab moves through the stops inside the control first. Only when there is no further stop in
    // that direction does the focus go on to another control.
    if (const auto to = NextStop(KeyStops(), key_mark_, next)) {
      MarkForKeyboard(*to);
      return true;
    }
    if (key_mark_ == HistoryStop) ShowDay(-1);
  }
  return PassKeyboardOn(this, [&] { return QWidget::focusNextPrevChild(next); });
}

bool TKvaProgress::IsPressKey(const QKeyEvent& event) const {
  // The keypad's own modifier is allowed, so its Enter works too, but Ctrl, Shift or Alt with the
  // key leaves it to others. The prefix picks the free function; without it the method would find
  // itself.
  return orv::IsPressKey(event) && !(event.modifiers() & ~Qt::KeypadModifier) && KeyMark() != 0;
}

bool TKvaProgress::event(QEvent* event) {
  // Space and Enter on a marked stop are the control's, not the page's.
  if (ClaimShortcutOverride(event, [this](const QKeyEvent& key) { return IsPressKey(key); }))
    return true;
  return QWidget::event(event);
}

void TKvaProgress::keyPressEvent(QKeyEvent* event) {
  const int mark = KeyMark();
  TXMLNode* chart = ChartNode();
  if (mark == HistoryStop && chart != nullptr) {
    const int day = ChartHoverDay(chart);
    const int last = ChartHoverDays(chart) - 1;
    switch (event->key()) {
      case Qt::Key_Left:
        // Left stops at the first day, and with no day shown (-1) it goes there too. Right with no
        // day shown goes to the last day, and past the end ShowDay holds the index.
        return ShowDay(std::max(0, day - 1));
      case Qt::Key_Right:
        return ShowDay(day < 0 ? last : day + 1);
      case Qt::Key_Home:
        return ShowDay(0);
      case Qt::Key_End:
        return ShowDay(last);
      default:
        break;
    }
  }
  if (!IsPressKey(*event)) return QWidget::keyPressEvent(event);
  // Accepted before the repeat test, so that the repeats of a held key do not go on to the page
  // either.
  event->accept();
  // A held key presses once, as a click does.
  if (event->isAutoRepeat()) return;
  // On the history a press steps the red lines as a right click does; on a class it hands the
  // class number, 1 to 5, to OnClassKey.
  if (mark == HistoryStop) {
    NextLines();
  } else if (OnClassKey) {
    OnClassKey(this, mark);
  }
}

void TKvaProgress::keyReleaseEvent(QKeyEvent* event) {
  // The window sees no release of a press it never saw.
  if (IsPressKey(*event)) return event->accept();
  QWidget::keyReleaseEvent(event);
}

}  // namespace orv
