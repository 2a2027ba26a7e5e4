/*
 * Draws a trainer's state and turns pointer and key input into trainer calls: step table, level
 * map and daily figures in automatic mode, rows of steps and presets in manual mode, a network in
 * graph mode. Layout computes the rectangles from the trainer and the display's size, and
 * painting, hit testing and keyboard marks then read those rectangles, so it has to run before
 * them whenever trainer, size, font or focus changed. The display also feeds its needed height
 * back to a surrounding scroll area. Hovered edges and steps are borrowed pointers that must be
 * released before their owners go.
 */
#include "eartraining/pages/TrainerGUI.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <algorithm>
#include <iterator>

#include "drawing/DrawnStops.h"
#include "drawing/FocusMark.h"
#include "drawing/ScanTypes.h"
#include "eartraining/DailyStats.h"
#include "eartraining/Edge.h"
#include "eartraining/Edges.h"
#include "eartraining/GraphNodes.h"
#include "foundation/AppStrings.h"
#include "foundation/ProcessState.h"
#include "foundation/ui/CanvasState.h"
#include "shell/FocusInSight.h"

namespace orv {

namespace {

// Colours keep red in the lowest byte, so this value is red and not blue.
constexpr TColor kRed = 0x0000FF;
constexpr TColor kWhite = 0xFFFFFF;
// Where the section's heading stands, from the top.
constexpr int kHeadingTop = 20;
// How far outside its cell the keyboard's mark stands, and how much of the
// display round the marked cell scrolls into sight with it.
constexpr int kKeyMarkOutside = 5;
constexpr int kKeyMarkRoom = 12;
// A hint breaks into lines where it would pass its room.
constexpr int kHintFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
// The room between a hint and the steps above and below it.
constexpr int kHintGap = 10;
// Where the line titles and the rows of manual mode start.
constexpr int kRowsLeft = 30;

QRect ToQRect(const TRect& r) {
  return QRect(r.left, r.top, r.Width(), r.Height());
}

// Negative distances shrink the rectangle; the step table and the pie use that.
TRect Grown(const TRect& r, int dx, int dy) {
  return TRect{r.left - dx, r.top - dy, r.right + dx, r.bottom + dy};
}

// Left and top edges belong to the rectangle, right and bottom do not, so two cells that share an
// edge never both hold a point.
bool Holds(const TRect& r, const QPoint& p) {
  return r.left <= p.x() && p.x() < r.right && r.top <= p.y() && p.y() < r.bottom;
}

int TextWidth(const QPainter& painter, const std::string& text) {
  return QFontMetrics(painter.font()).horizontalAdvance(QString::fromStdString(text));
}

// Base at Percent of its size, bold or regular.
QFont FontAt(const QFont& base, int percent, bool bold) {
  // Integer arithmetic rounds down: 10 points at 82 percent give 8, at 140 percent 14. At 100
  // percent the size is left untouched, and no result goes below one point.
  QFont font = base;
  if (percent != 100) font.setPointSize(std::max(1, base.pointSize() * percent / 100));
  font.setBold(bold);
  return font;
}

// The height Text takes on one line in Font.
int LineHeight(const QFont& font, const std::string& text) {
  return QFontMetrics(font)
      .boundingRect(QRect(0, 0, 100000, 100000), Qt::AlignLeft | Qt::AlignTop,
                    QString::fromStdString(text))
      .height();
}

// The tallest line of the trainer's line titles in Label and step titles
// in Font.
int TallestTitle(const QFont& label, const QFont& font, TEnvelopeTrainer& trainer) {
  // The sample text sets a floor, so a trainer with empty titles still gets rows of a full line's
  // height.
  int tallest = std::max(LineHeight(label, "Hg"), LineHeight(font, "Hg"));
  TLines* lines = trainer.GetLines();
  for (int i = 0; i < lines->Count(); ++i) {
    TLine* line = lines->GetLine(i);
    if (line == nullptr) continue;
    tallest = std::max(tallest, LineHeight(label, Translate(line->GetTitle())));
    for (TStep* step : line->CollectSteps())
      tallest = std::max(tallest, LineHeight(font, Translate(step->GetTitle())));
  }
  return tallest;
}

// The widest title of the trainer's steps in Font.
int WidestStepTitle(const QFont& font, TEnvelopeTrainer& trainer) {
  // Gives 0 when no line has steps; the caller then falls back to a share of the table's width.
  const QFontMetrics metrics(font);
  int widest = 0;
  TLines* lines = trainer.GetLines();
  for (int i = 0; i < lines->Count(); ++i)
    if (TLine* line = lines->GetLine(i))
      for (TStep* step : line->CollectSteps())
        widest = std::max(
            widest, metrics.horizontalAdvance(QString::fromStdString(Translate(step->GetTitle()))));
  return widest;
}

// A platform rectangle: filled with the brush, outlined inside its edges.
void DrawRectangle(QPainter& painter, const TRect& r) {
  // With a one-pixel pen Qt's outline reaches one pixel past the given width and height. A
  // rectangle from 10 to 30 is therefore passed as 19 wide and covers pixels 10 to 29.
  painter.drawRect(r.left, r.top, r.Width() - 1, r.Height() - 1);
}

}  // namespace

// Drops letters the score painter would otherwise draw, namely E and X, and keeps the order of the
// rest: "1E0XY" becomes "10Y".
std::string ScoreRowLetters(const std::string& results) {
  std::string kept;
  for (char c : results) {
    if (c == '0' || c == '1' || c == 'N' || c == 'Y') kept += c;
  }
  return kept;
}

// ---- construction and the trainer's view ------------------------------------

TTrainerGUI::TTrainerGUI(QWidget* owner)
    : QWidget(owner), ScorePainter(std::make_unique<TScorePainter>()), PresetRects(5) {
  // Lets marks shrink to a quarter of the row's height, so more answers fit the narrow score area.
  ScorePainter->Compact = true;
  // Without tracking, Qt reports moves only while a button is down, and hovering would not work.
  setMouseTracking(true);
  // Qt no longer clears the background, which obliges paintEvent to fill the whole rectangle
  // first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  QFont base("Arial");
  base.setPointSize(10);
  setFont(base);
}

// Clears the trainer's back pointer only if it still names this display; another display may have
// taken its place.
TTrainerGUI::~TTrainerGUI() {
  if (Trainer != nullptr && Trainer->Gui == this) Trainer->Gui = nullptr;
}

// Makes the display on the first call and hands out the same one afterwards, moved under the given
// parent if that differs. Qt hides a widget when it changes parent, so the caller has to show it
// again, as SetShown does.
TTrainerGUI* GetTrainerGui(TEnvelopeTrainer& trainer, QWidget* parent) {
  auto* gui = dynamic_cast<TTrainerGUI*>(trainer.Gui);
  if (gui == nullptr) {
    gui = new TTrainerGUI(parent);
    gui->SetTrainer(&trainer);
    trainer.Gui = gui;
  }
  if (gui->parentWidget() != parent) gui->setParent(parent);
  return gui;
}

void TTrainerGUI::SetTrainer(TEnvelopeTrainer* trainer) {
  Trainer = trainer;
}

// Leaves no hovered edge or node and no strip with its steps and line behind. The hover pointers
// are cleared again after ResetHover because that returns at once while the application closes.
// The strips come back with the next Layout.
void TTrainerGUI::ReleaseEdgeReferences() {
  ResetHover();
  HoverEdge = nullptr;
  HoverGraphEdge = nullptr;
  HoverNode = nullptr;
  Strips.clear();
  StripCount = 0;
}

// With the trainer gone, painting shows the bare background and mouse input is ignored.
void TTrainerGUI::ReleaseTrainer() {
  ReleaseEdgeReferences();
  HoverDay = -1;
  Trainer = nullptr;
  update();
}

// Copies the scheme's colours, so it has to be called again after the scheme changes.
void TTrainerGUI::ApplyColors() {
  BackColor = SchemeBackground;
  TextColor = SchemeText;
  GridColor = SchemeShade(128);
  CellColor = SchemeShade(16);
  CellTextColor = SchemeText;
  update();
}

void TTrainerGUI::Tick() {
  ScorePainter->Tick();
}

// True while the newest mark is held back, when Tick still has to bring the repaint.
bool TTrainerGUI::HasTimedWork() const {
  return ScorePainter && ScorePainter->HighlightEnd != 0;
}

void TTrainerGUI::ResetHover() {
  if (AppClosingFlag) return;
  // Nothing hovered means no repaint, which matters because each mouse move outside manual mode
  // comes through here. The hovered chart day is not part of this state and stays.
  if (HoverRect.left <= 0 && HoverEdge == nullptr && HoverGraphEdge == nullptr &&
      HoverNode == nullptr && HoverPreset == 0)
    return;
  HoverRect = TRect{};
  HoverEdge = nullptr;
  HoverGraphEdge = nullptr;
  HoverNode = nullptr;
  HoverPreset = 0;
  update();
}

// A hovered edge and a hovered chart day exclude each other: setting an edge drops the day, and
// SetHoverDay does the reverse. A null edge leaves the day alone.
void TTrainerGUI::SetHoverEdge(TEdge* edge) {
  if (edge == HoverEdge) return;
  HoverEdge = edge;
  if (edge != nullptr) HoverDay = -1;
  update();
}

// A negative index stands for no day and leaves a hovered edge in place.
void TTrainerGUI::SetHoverDay(int32_t index) {
  if (index == HoverDay) return;
  HoverDay = index;
  if (index >= 0) HoverEdge = nullptr;
  update();
}

// The pointed edge goes before the trainer's active one; null if there is neither.
TEdge* TTrainerGUI::GetShownEdge() {
  if (HoverEdge != nullptr) return HoverEdge;
  return Trainer == nullptr ? nullptr : Trainer->ActiveEdge;
}

bool TTrainerGUI::IsManualMode() {
  return Trainer != nullptr && Trainer->GetMode() == tmManual;
}

// Sections count from 1, so 1 gives the guidelines and 6 the extra section; other numbers give an
// empty text. Painting passes the trainer's mode as the section, so the list has to keep the order
// of the mode values.
std::string TTrainerGUI::GetTrainerSectionCaption(int section) {
  static const char* const kCaptions[] = {"Guidelines",     "Automatic (A.I.)", "Manual",
                                          "Neural Network", "Settings",         "Extra"};
  if (section < 1 || section > 6) return {};
  return Translate(kCaptions[section - 1]);
}

// ---- strips -----------------------------------------------------------------

void TTrainerGUI::InitChain(TStepStrip& strip, TStep* step, const TRect& rect, int labelWidth,
                            int infoWidth) {
  // Places the step by counting its chain. With two steps required before it and one that requires
  // it, the strip gets 1 + 2 + 1 = 4 cells and the selected index 2. Without a step or line, only
  // the label and title rectangles are set and no cells are made.
  strip = TStepStrip{};
  strip.Node = step;
  strip.Line = step == nullptr ? nullptr : step->GetLine();
  // A width of zero or less for the label or the titles means a third of the strip.
  const int third = rect.Width() / 3;
  const int label = labelWidth > 0 ? labelWidth : third;
  const int info = infoWidth > 0 ? infoWidth : third;
  strip.LabelRect = TRect{rect.left, rect.top, rect.left + label, rect.bottom};
  strip.InfoRect = TRect{rect.right - info, rect.top, rect.right, rect.bottom};
  strip.CellCount = 1;
  strip.SelectedIndex = 0;
  if (step == nullptr || strip.Line == nullptr) return;
  // A malformed chain may loop: no walk is longer than the line.
  const int limit = strip.Line->GetStepCount();
  int walked = 0;
  for (TStep* s = step->GetRequired(0); s != nullptr && walked < limit; s = s->GetRequired(0)) {
    ++strip.CellCount;
    ++strip.SelectedIndex;
    ++walked;
  }
  walked = 0;
  for (TStep* s = step->GetRequiredBy(0); s != nullptr && walked < limit; s = s->GetRequiredBy(0)) {
    ++strip.CellCount;
    ++walked;
  }
  const std::vector<TStep*> steps = strip.Line->CollectSteps();
  const int left = strip.LabelRect.right + 8;
  const int width = strip.InfoRect.left - left;
  for (int i = 0; i < strip.CellCount; ++i) {
    TStepCell cell;
    // The cells follow the line's own step order; a cell beyond its last step gets no node.
    cell.Node = i < static_cast<int>(steps.size()) ? steps[static_cast<size_t>(i)] : nullptr;
    // Both cell edges come from the whole width, so rounding does not add up along the strip: 100
    // pixels in three cells give 0 to 32, 33 to 65 and 66 to 99, with a pixel left free between
    // neighbours.
    cell.Rect = TRect{left + width * i / strip.CellCount, rect.top,
                      left + width * (i + 1) / strip.CellCount - 1, rect.bottom};
    cell.Selected = i == strip.SelectedIndex;
    strip.Cells.push_back(cell);
  }
}

// Lays a line's steps out as cells sized to their captions, right of the label rectangle, and
// returns the number of rows used. If there are cells, exactly one is selected: the first whose
// tag is the wanted id, otherwise the first cell. A null line counts as one row.
int TTrainerGUI::InitLine(TStepStrip& strip, TLine* line, const std::string& selectedId,
                          const QFont& font, const TRect& rect, int right) {
  strip = TStepStrip{};
  strip.Line = line;
  strip.LabelRect = rect;
  if (line == nullptr) return 1;
  const QFontMetrics metrics(font);
  const int m = metrics.horizontalAdvance(QLatin1Char('m'));
  const int first = rect.right + 8;
  // LayoutManualRows repeats this spacing when it moves on to the next line, so the two must
  // change together. Rows 26 high stand 31 apart.
  const int rowStep = rect.Height() + std::max(4, rect.Height() / 5);
  int x = first;
  int top = rect.top;
  int rows = 1;
  for (TStep* step : line->CollectSteps()) {
    TStepCell cell;
    cell.Node = step;
    cell.Caption = Translate(step->GetTitle());
    const int width = metrics.horizontalAdvance(QString::fromStdString(cell.Caption)) + 2 * m;
    // A row too narrow for the next cell goes on below the cells before.
    if (x > first && x + width > right) {
      // The first cell of a row is placed even if it is too wide, so no row stays empty.
      x = first;
      top += rowStep;
      ++rows;
    }
    cell.Rect = TRect{x, top, x + width, top + rect.Height()};
    cell.Selected = step->Tag() == selectedId || (strip.Cells.empty() && selectedId.empty());
    if (cell.Selected && strip.Node == nullptr) {
      strip.Node = step;
      strip.SelectedIndex = static_cast<int32_t>(strip.Cells.size());
    } else {
      // Only the first match keeps the selection, should a tag occur twice.
      cell.Selected = false;
    }
    strip.Cells.push_back(cell);
    x += width + m;
  }
  strip.CellCount = static_cast<int32_t>(strip.Cells.size());
  // The wanted id names no step of this line, so the first cell is selected instead.
  if (strip.Node == nullptr && !strip.Cells.empty()) {
    strip.Cells[0].Selected = true;
    strip.Node = strip.Cells[0].Node;
    strip.SelectedIndex = 0;
  }
  return rows;
}

// ---- layout -----------------------------------------------------------------

int TTrainerGUI::Layout(int displayHeight) {
  // Sets the rectangles for the current mode and returns the height the content needs, or 0 in
  // graph mode, which asks for no least height. Callers make sure that there is a trainer with at
  // least one edge. A display height of 0 gives the least layout, the actual height the one that
  // is painted.
  const TTrainerMode mode = Trainer->GetMode();
  TEdges* edges = Trainer->GetEdges();
  TEdge* shown = mode == tmAuto ? GetShownEdge() : nullptr;
  // Outside automatic mode, or with no edge to show, the first edge merely supplies the number of
  // strips.
  if (shown == nullptr) shown = edges->GetEdge(0);
  StripCount = shown == nullptr ? 0 : shown->GetStepCount();

  QWidget* main = window();
  // The score row is centred on the whole window, not on the display. In a window 1000 wide with
  // the display starting at 200, the centre is 300 here and the row runs from 200 to 400.
  const int centre = mapFrom(main, QPoint(main->width() / 2, 0)).x();
  ScoreArea = TRect{centre - 100, 2, centre + 100, 20};

  // The step table and the graph start below the section's heading.
  const int top = kHeadingTop + QFontMetrics(FontAt(font(), 140, true)).height() + 4;
  const int captionH = QFontMetrics(FontAt(font(), 100, false)).height();
  // Each layout starts from empty strips, so no cell of an earlier edge or preset remains.
  Strips.assign(static_cast<size_t>(std::max(0, StripCount)), TStepStrip{});
  if (mode == tmManual) return LayoutManualRows(captionH);
  const int bottom = LayoutBands(top, captionH, displayHeight);
  if (mode == tmAuto) {
    // Takes off the caption height that LayoutBands reserved above and below the rows.
    const TRect area = Grown(StripsArea, 0, -captionH);
    for (int i = 0; i < StripCount; ++i) {
      const TRect row{area.left, area.top + MulDiv(area.Height(), i, StripCount), area.right,
                      area.top + MulDiv(area.Height(), i + 1, StripCount) - 1};
      InitChain(Strips[static_cast<size_t>(i)], shown->GetStep(i), row, strip_label_width_,
                strip_info_width_);
    }
    return bottom;
  }
  return mode == tmGraph ? 0 : bottom;
}

// The upper band holds the step table and the graph, the lower one the pie,
// today's figures and the daily chart. Both grow with the display's height;
// a large text makes them as tall as their texts need, and where the chart
// would be too narrow beside today's figures it takes a band of its own.
int TTrainerGUI::LayoutBands(int top, int captionH, int displayHeight) {
  const QFont bold = FontAt(font(), 100, true);
  const QFont regular = FontAt(font(), 100, false);
  const QFont small = FontAt(font(), 82, false);
  const int lineH = QFontMetrics(font()).height();
  // The table's preferred height is 2.2 text lines a row; 16-pixel lines and four strips give
  // about 141.
  const int stripsH = RoundEven(lineH * StripCount * 2.2);
  // A row shows its label, its step's title, or its first and last titles
  // one above the other.
  const int rowH = std::max(TallestTitle(bold, regular, *Trainer),
                            2 * TallestTitle(small, small, *Trainer) + 2) +
                   2;
  // What the upper band needs, counted from the display's top: the heading, a caption height above
  // and below the rows, and the rows themselves.
  const int upperNeed = top + 2 * captionH + StripCount * (rowH + 1) + 4;

  const int w5 = RoundEven(width() * 0.2);
  // Label, cells and step titles of the step table take a third of a fifth
  // of the display each; label and titles take more where the longest
  // needs it, and the graph right of the table gives that room.
  const int stripsW = w5 - 15;
  int widestLabel = 0;
  TLines* lines = Trainer->GetLines();
  for (int i = 0; i < lines->Count(); ++i)
    if (TLine* line = lines->GetLine(i))
      widestLabel = std::max(widestLabel, QFontMetrics(bold).horizontalAdvance(
                                              QString::fromStdString(Translate(line->GetTitle()))));
  // The label column lies between a third of the table's usual width and a third of the display.
  // At a width of 1000 the usual table is 185 wide, so a widest label of 90 gives 96, within the
  // limits of 61 and 333.
  strip_label_width_ = std::clamp(widestLabel + 6, stripsW / 3, std::max(stripsW / 3, width() / 3));
  strip_info_width_ = std::max(stripsW / 3, WidestStepTitle(regular, *Trainer) + 4);
  // The cells never get less than a third of the usual width, so long titles widen the table
  // instead. With 96 for labels and 100 for titles nothing is left of 185; the cells get 61 and
  // the table grows to 257.
  const int cellsW = std::max(stripsW - strip_label_width_ - strip_info_width_, stripsW / 3);

  // Today's figures and the note of a chart without days.
  const int todayW = QFontMetrics(font()).horizontalAdvance(
      QStringLiteral("Date:  12 Aug 2000 x x x 12 Aug 2000 x x x"));
  // Stays 0 with fewer than two days of statistics, so the figures then do not push the height up.
  int todayNeed = 0;
  if (TDailyStats* stats = DailyStats(); stats != nullptr && stats->Count() >= 2) {
    const int rows = static_cast<int>(stats->WriteDayTableHtml(stats->Count() - 1).size());
    todayNeed = 2 * 24 + rows * std::max(QFontMetrics(bold).height(), lineH) + 4;
  }

  // The upper band is 0.6 of the height, so its need is divided by 0.6 and rounded up: 250 pixels
  // ask for 417, of which the band gets 250. Nothing goes below 350.
  int h = std::max(350, (upperNeed * 10 + 5) / 6);
  // These repeat the insets PieArea is given further down, so the chart's place can be judged
  // before the areas are set.
  const int pieLeft = (w5 - 10) / 10;
  const int pieW = (w5 - 10) - 2 * pieLeft;
  const int chartLeft = pieLeft + todayW + 20 + pieW + 20;
  // The chart stays beside the figures and the pie only if a third of the display is left for it.
  // At a width of 1000 with 300 for the figures it starts at 511 and has 459, which is enough;
  // with 450 for the figures it would keep 309 and moves below.
  const bool chartBelow = width() - 30 - chartLeft < width() / 3;
  const int chartW = chartBelow ? width() - 30 - pieLeft : width() - 30 - chartLeft;
  const QRect noteRoom(0, 0, std::max(1, chartW - 30), 100000);
  const int noteH =
      QFontMetrics(regular)
          .boundingRect(
              noteRoom, Qt::AlignLeft | Qt::TextWordWrap,
              QString::fromStdString(Translate("Not enough data yet for daily progress chart")))
          .height();
  // The note starts a third down the chart.
  const int chartNeed = noteH * 3 / 2 + 4;
  const int lowerNeed = chartBelow ? todayNeed : std::max(todayNeed, chartNeed);
  // The lower band is the other 0.4 of the height, so a need of 150 pixels asks for 375.
  h = std::max(h, (lowerNeed * 10 + 3) / 4);
  // Both bands share a taller display; a chart of its own keeps them as
  // they are and stands below.
  if (!chartBelow) h = std::max(h, std::min(displayHeight - 2, 900));
  // Both divisions above rely on this share of 0.6, so the three have to change together.
  const int split = RoundEven(h * 0.6);

  StripsArea = TRect{5, top, 5 + strip_label_width_ + cellsW + strip_info_width_, split};
  // The table stands in the middle of its band, never lower than its rows.
  const int tableH = std::max(stripsH, StripCount * (rowH + 1) + 2 * captionH + 2);
  // Centres a table shorter than its band: between 50 and 350, a table of 141 runs from 130 to
  // 271. A taller one keeps the whole band.
  if (tableH + 2 < StripsArea.Height()) {
    const int middle = (StripsArea.top + StripsArea.bottom) / 2;
    StripsArea.top = middle - tableH / 2;
    StripsArea.bottom = StripsArea.top + tableH;
  }
  LevelMapArea = TRect{StripsArea.right + 10, top, width() - 30, split};

  PieArea = TRect{0, split, w5 - 10, h};
  const int dx = PieArea.Width() / 10;
  const int dy = PieArea.Height() / 10;
  PieArea = Grown(PieArea, -dx, -dy);
  // The figures take over the pie's left edge and the pie then moves to their right, so the pie's
  // inset has to be worked out first.
  TodayArea = TRect{PieArea.left, split, PieArea.left + todayW, h};
  // Today's sample line may be wider than the display at a large text: the
  // pie stays inside it.
  PieArea.left = std::max(0, std::min(TodayArea.right + 20, width() - 30 - pieW));
  PieArea.right = PieArea.left + pieW;
  if (!chartBelow) {
    ChartArea = TRect{PieArea.right + 20, split, width() - 30, h - 2};
    return h + 2;
  }
  // In a band of its own the chart is at least as tall as the lower band it left.
  const int chartH = std::max(h - split, chartNeed);
  ChartArea = TRect{TodayArea.left, h, width() - 30, h + chartH - 2};
  return h + chartH + 2;
}

int TTrainerGUI::LayoutManualRows(int captionH) {
  TLines* lines = Trainer->GetLines();
  TXMLNode* preset = Trainer->GetCurrentPreset();
  const QFont bold = FontAt(font(), 100, true);
  const QFont regular = FontAt(font(), 100, false);
  const QFontMetrics boldMetrics(bold);
  // Rows and preset buttons share one height, so the tallest title, measured in bold, decides it.
  const int rowH = std::max(RoundEven(captionH * 1.65), TallestTitle(bold, bold, *Trainer) + 4);
  int labelW = boldMetrics.horizontalAdvance(QString::fromStdString(Translate("Presets") + " "));
  for (int i = 0; i < lines->Count(); ++i) {
    if (TLine* line = lines->GetLine(i))
      labelW = std::max(labelW, boldMetrics.horizontalAdvance(
                                    QString::fromStdString(Translate(line->GetTitle()))));
  }
  // The labels take at most half the display; a longer one is set smaller.
  labelW = std::min(labelW, std::max(60, width() / 2 - 55));
  const int right = width() - 10;
  // This is the label rectangle of the line being placed, and it moves down line by line; the
  // cells start 8 pixels right of it.
  TRect row{kRowsLeft, 20 + RoundEven(captionH * 3.0), kRowsLeft + labelW + 25, 0};
  row.bottom = row.top + rowH;
  const int step = RoundEven(rowH * 1.42);
  // The marked hint's place belongs to one layout only; the room functions below set it again
  // while a marked stop has the keyboard.
  marked_hint_.reset();
  for (int i = 0; i < StripCount; ++i) {
    TLine* line = lines->GetLine(i);
    // The preset keeps the chosen step under the line's id. Without an entry the text stays empty
    // and InitLine picks the first step.
    std::string selected;
    if (line != nullptr && preset != nullptr) {
      if (const TXMLNode* entry = preset->FindNode(line->GetId(), false))
        selected = entry->GetAttr("step");
    }
    const int rows = InitLine(Strips[static_cast<size_t>(i)], line, selected, bold, row, right);
    // A line moves the next one down by one step, by its extra rows and by the room of an opened
    // hint. With rows of 26 a step is 37 and a second row adds 31, so the next line starts 68
    // lower.
    const int down = step + (rows - 1) * (rowH + std::max(4, rowH / 5)) + OpenMarkedStepRoom(i);
    row.top += down;
    row.bottom += down;
  }
  // The hint of a pointed step stands between the last row and the presets.
  const QFontMetrics metrics(regular);
  // The row rectangle has already moved past the last line, so the fallback goes back one step to
  // find the place below it.
  const QPoint hintAt = StepHintAt().value_or(QPoint(row.right + 8, row.top - step + rowH + 10));
  const QRect hintRoom(0, 0, std::max(1, right - hintAt.x()), 100000);
  // Room is kept for the tallest hint of all steps, so the presets stay put while the pointer
  // moves from step to step.
  int hintH = 0;
  for (const TStepStrip& strip : Strips)
    for (const TStepCell& cell : strip.Cells)
      if (cell.Node != nullptr)
        hintH = std::max(hintH, metrics
                                    .boundingRect(hintRoom, Qt::AlignLeft | Qt::TextWordWrap,
                                                  QString::fromStdString(cell.Node->GetHint()))
                                    .height());
  const int y = std::max(row.top + RoundEven(rowH * 1.3), hintAt.y() + hintH + 10);
  // Entry 0 is the caption and entries 1 to 4 are the buttons, so PresetCount must not exceed 4.
  PresetRects.assign(5, TRect{});
  PresetRects[0] = TRect{0, y, row.right - 8, y + rowH};
  const int buttonW = metrics.horizontalAdvance(QStringLiteral("---#4---"));
  int x = row.right + 8;
  // The buttons line up with the first line's steps if it has some.
  if (!Strips.empty() && !Strips[0].Cells.empty()) x = Strips[0].Cells[0].Rect.left;
  // A button that would end right of the display starts a further row below.
  const int firstX = x;
  int buttonsTop = y;
  for (int k = 1; k <= PresetCount; ++k) {
    if (x > firstX && x + buttonW > right) {
      x = firstX;
      buttonsTop += rowH + std::max(4, rowH / 5);
    }
    PresetRects[static_cast<size_t>(k)] = TRect{x, buttonsTop, x + buttonW, buttonsTop + rowH};
    x += buttonW + 20;
  }
  // The marked button's hint below its row; below the buttons, the hint of
  // a pointed one.
  const int markedRoom = OpenMarkedPresetRoom();
  // The hint of button 4 stands for all of them when its height is measured.
  const std::string presetHint =
      TranslateFmt("Load preset {1}.", {4}) + " (" + Translate("CTRL-click to copy values") + ")";
  const QRect presetRoom(0, 0, std::max(1, right - PresetRects[1].left), 100000);
  const int presetHintH = metrics
                              .boundingRect(presetRoom, Qt::AlignLeft | Qt::TextWordWrap,
                                            QString::fromStdString(presetHint))
                              .height();
  // The marked hint's room is added here because buttonsTop still holds the last row's place from
  // before that shift.
  return buttonsTop + markedRoom + rowH + 10 + presetHintH + 10;
}

int TTrainerGUI::OpenHintRoom(const std::string& hint, const TRect& marked, int inLine,
                              const std::vector<TRect*>& below, bool last) {
  // Returns the height by which whatever follows has to move, and itself moves those of the given
  // rectangles that stand in lower rows. An empty hint opens nothing.
  if (hint.empty()) return 0;
  // In line with the marked one's row, or from the display's left margin
  // where that leaves the hint less than half the display (a large text).
  const int left = width() - 10 - inLine < width() / 2 ? kRowsLeft : inLine;
  // At a width of 600 and with a row starting at 320, only 270 pixels remain, less than 300, so
  // the hint starts at the left margin.
  const QPoint at(left, marked.bottom + kHintGap);
  const QRect needed = QFontMetrics(FontAt(font(), 100, false))
                           .boundingRect(HintRoom(at), kHintFlags, QString::fromStdString(hint));
  // Recorded before the early return, so the hint has its place even where no room is opened.
  marked_hint_ = QRect(at, needed.size());
  const int markedTop = marked.top;
  const bool rowsBelow =
      std::any_of(below.begin(), below.end(), [&](const TRect* r) { return r->top > markedTop; });
  // Below the last row the pointed one's hint has its room already.
  if (last && !rowsBelow) return 0;
  const int room = kHintGap + needed.height() + kHintGap;
  // Rectangles level with the marked one or above it stay; comparing tops is enough, as cells of
  // one row share theirs.
  for (TRect* r : below)
    if (r->top > markedTop) {
      r->top += room;
      r->bottom += room;
    }
  return room;
}

int TTrainerGUI::OpenMarkedStepRoom(int stripIndex) {
  TStepStrip& strip = Strips[static_cast<size_t>(stripIndex)];
  // Only the strip that holds the mark opens room, and only while the display has the keyboard.
  // The index is checked because the cells were just rebuilt and may be fewer than when the mark
  // was set.
  if (!hasFocus() || key_mark_.Strip != stripIndex || key_mark_.Index < 0 ||
      key_mark_.Index >= static_cast<int>(strip.Cells.size()))
    return 0;
  const TStepCell& marked = strip.Cells[static_cast<size_t>(key_mark_.Index)];
  if (marked.Node == nullptr) return 0;
  std::vector<TRect*> below;
  // Only this line's cells are moved here; the lines below are not placed yet and take the
  // returned room from the caller.
  for (TStepCell& cell : strip.Cells) below.push_back(&cell.Rect);
  return OpenHintRoom(marked.Node->GetHint(), marked.Rect, strip.Cells.front().Rect.left, below,
                      stripIndex == StripCount - 1);
}

int TTrainerGUI::OpenMarkedPresetRoom() {
  // A negative strip means a preset button, whose index counts from 1.
  if (!hasFocus() || key_mark_.Strip >= 0 || key_mark_.Index < 1 || key_mark_.Index > PresetCount)
    return 0;
  std::vector<TRect*> below;
  for (int k = 1; k <= PresetCount; ++k) below.push_back(&PresetRects[static_cast<size_t>(k)]);
  return OpenHintRoom(StopHint(key_mark_), PresetRects[static_cast<size_t>(key_mark_.Index)],
                      PresetRects[1].left, below, true);
}

// The height comes from a layout for a display of height 0, so the result does not depend on how
// tall the display is at the moment. Without a trainer or edges it is 0.
int TTrainerGUI::ContentHeight() {
  if (Trainer == nullptr || Trainer->GetEdges()->Count() == 0) return 0;
  // Layout writes the rectangles that hit testing reads, so this measuring run has to be followed
  // by one at the real height.
  const int needed = Layout(0);
  Layout(height());  // the layout as painted
  return needed;
}

// Finds the scroll area two parents up, past its viewport, and accepts it only if this display is
// its content. Null where the display stands elsewhere; callers then leave out what concerns the
// area.
QScrollArea* TTrainerGUI::Holder() const {
  QWidget* viewport = parentWidget();
  auto* area = viewport == nullptr ? nullptr : qobject_cast<QScrollArea*>(viewport->parentWidget());
  return area != nullptr && area->widget() == this ? area : nullptr;
}

void TTrainerGUI::FitHeight() {
  QScrollArea* area = Holder();
  // Changing the least height can resize the display, whose resizeEvent calls back here; the flag
  // ends that loop.
  if (area == nullptr || fitting_) return;
  fitting_ = true;
  const int needed = ContentHeight();
  if (minimumHeight() != needed) {
    setMinimumHeight(needed);
    // The area takes the new least height and fits its scroll bar.
    area->setWidgetResizable(true);
  }
  fitting_ = false;
}

void TTrainerGUI::Repaint() {
  // The keyboard goes first, because gaining or losing it opens or closes the marked hint's room
  // and so changes the height.
  FollowModeForKeyboard();
  FitHeight();
  update();
}

// The scroll area is shown and hidden with its content, else an empty area would remain.
void TTrainerGUI::SetShown(bool shown) {
  setVisible(shown);
  if (QScrollArea* area = Holder()) area->setVisible(shown);
  FollowModeForKeyboard();
  if (shown) FitHeight();
}

void TTrainerGUI::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A new width breaks rows and hints differently, so the needed height changes with it.
  FitHeight();
}

void TTrainerGUI::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange) FitHeight();
}

// ---- paint ------------------------------------------------------------------

void TTrainerGUI::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), ToQColor(BackColor));
  if (Trainer == nullptr || Trainer->GetEdges()->Count() == 0) return;
  // The font stack is brought back to this depth at the end, whatever the painting steps left on
  // it.
  const int depth = FontStackDepth();
  painter.setFont(font());
  PushFont(&painter, 100, 0, 0, 0);
  DrawnTexts.clear();
  // Laying out at each paint means that mouse handling afterwards works on the rectangles that are
  // on screen.
  Layout(height());
  const TTrainerMode mode = Trainer->GetMode();
  PushFont(&painter, 140, 1, 0, 0);
  painter.setPen(ToQColor(TextColor));
  DrawTextIn(painter, QRect(20, kHeadingTop, std::max(1, width() - 20), height()),
             Qt::AlignLeft | Qt::AlignTop, GetTrainerSectionCaption(mode));
  PopFont(&painter);
  // Order matters where things overlap: hover frame, key mark and hints go over the cells, so they
  // are painted after them.
  switch (mode) {
    case tmAuto:
      PaintChainStrips(painter);
      PaintLevelMap(painter, LevelMapArea);
      PaintDailyChart(painter);
      PaintPie(painter, PieArea);
      PaintToday(painter, true);
      PaintToday(painter, false);
      PaintHoverFrame(painter);
      PaintScoreRow(painter);
      break;
    case tmManual:
      PaintLineStrips(painter);
      PaintPresetButtons(painter);
      PaintHoverFrame(painter);
      PaintKeyMark(painter);
      PaintHintLine(painter);
      PaintScoreRow(painter);
      break;
    case tmGraph:
      PaintNetwork(painter);
      PaintHoverFrame(painter);
      break;
    case tmExtra:
      PaintHoverFrame(painter);
      break;
    // The remaining modes show their heading alone.
    default:
      break;
  }
  while (FontStackDepth() > depth) PopFont(&painter);
}

// Draws the text and, if texts are kept, records its box beside the space it really took, so the
// two can be compared.
void TTrainerGUI::DrawTextIn(QPainter& painter, const QRect& box, int flags,
                             const std::string& text) {
  // The painter measures what it draws as it draws it.
  QRect needed;
  painter.drawText(box, flags, QString::fromStdString(text), &needed);
  if (KeepsDrawnTexts) DrawnTexts.push_back({text, box, needed, painter.font().pointSize()});
}

void TTrainerGUI::PaintStripLabel(QPainter& painter, const TStepStrip& strip) {
  if (strip.Line == nullptr) return;
  PushFont(&painter, 100, 1, 0, 0);
  painter.setPen(ToQColor(TextColor));
  const TRect& r = strip.LabelRect;
  const QString label = QString::fromStdString(Translate(strip.Line->GetTitle()));
  // A label wider than its column (long words) is set smaller rather than cut.
  QFont font = painter.font();
  // Three pixels stay free at the right edge, against which the label is aligned. Shrinking goes
  // by half points and stops at 6, so a very long label may still not fit.
  const int room = r.Width() - 3;
  while (font.pointSizeF() > 6 && QFontMetrics(font).horizontalAdvance(label) > room)
    font.setPointSizeF(font.pointSizeF() - 0.5);
  painter.setFont(font);
  DrawTextIn(painter, QRect(r.left, r.top, room, r.Height()), Qt::AlignRight | Qt::AlignVCenter,
             label.toStdString());
  PopFont(&painter);
}

void TTrainerGUI::PaintChainStrips(QPainter& painter) {
  TEdge* shown = GetShownEdge();
  // The highlight colour is for the active edge; an edge that is merely pointed at fills its cells
  // in the grid colour.
  const bool active = shown != nullptr && shown == Trainer->ActiveEdge;
  for (const TStepStrip& strip : Strips) {
    PaintStripLabel(painter, strip);
    for (int i = 0; i < static_cast<int>(strip.Cells.size()); ++i) {
      painter.setPen(QPen(ToQColor(GridColor), 1));
      // One cell a strip is filled; with no edge to show, all stay empty.
      if (shown != nullptr && i == strip.SelectedIndex) {
        painter.setBrush(ToQColor(active ? HighlightColor : GridColor));
      } else {
        painter.setBrush(Qt::NoBrush);
      }
      DrawRectangle(painter, strip.Cells[static_cast<size_t>(i)].Rect);
    }
    const TRect& info = strip.InfoRect;
    // With an edge, the column names its step. Without one it shows the line's range: the first
    // step's title above a thin rule, the last one's below.
    if (shown != nullptr) {
      if (strip.Node == nullptr) continue;
      PushFont(&painter, 100, -1, 0, 0);
      painter.setPen(ToQColor(TextColor));
      DrawTextIn(painter, QRect(info.left + 2, info.top, info.Width() - 2, info.Height()),
                 Qt::AlignLeft | Qt::AlignVCenter, Translate(strip.Node->GetTitle()));
      PopFont(&painter);
    } else if (strip.Line != nullptr) {
      const std::vector<TStep*> steps = strip.Line->CollectSteps();
      if (steps.empty()) continue;
      PushFont(&painter, 82, -1, 0, 0);
      painter.setPen(ToQColor(GridColor));
      const int middle = (info.top + info.bottom) / 2;
      const std::string first = Translate(steps.front()->GetTitle());
      const std::string last = Translate(steps.back()->GetTitle());
      // Both titles use the taller one's height, so they stand evenly about the rule.
      const int textH =
          std::max(LineHeight(painter.font(), first), LineHeight(painter.font(), last));
      const int room = std::max(1, info.Width() - 2);
      DrawTextIn(painter, QRect(info.left + 2, middle - 1 - textH, room, textH),
                 Qt::AlignLeft | Qt::AlignTop, first);
      painter.drawLine(info.left + 2, middle, info.left + 2 + TextWidth(painter, first), middle);
      DrawTextIn(painter, QRect(info.left + 2, middle + 1, room, textH),
                 Qt::AlignLeft | Qt::AlignTop, last);
      PopFont(&painter);
    }
  }
}

void TTrainerGUI::PaintLineStrips(QPainter& painter) {
  for (const TStepStrip& strip : Strips) {
    PaintStripLabel(painter, strip);
    for (const TStepCell& cell : strip.Cells) {
      painter.setPen(QPen(ToQColor(GridColor), 1));
      TRect r = cell.Rect;
      if (cell.Selected) {
        // The selected cell grows by a pixel at top and bottom only. Its bold caption needs no
        // more width, because the layout measured the captions in bold.
        r = Grown(r, 0, 1);
        painter.setBrush(ToQColor(HighlightColor));
        PushFont(&painter, 100, 1, 0, 0);
      } else {
        painter.setBrush(ToQColor(CellColor));
        PushFont(&painter, 100, -1, 0, 0);
      }
      DrawRectangle(painter, r);
      painter.setPen(ToQColor(cell.Selected ? kWhite : CellTextColor));
      DrawTextIn(painter, ToQRect(r), Qt::AlignCenter, cell.Caption);
      PopFont(&painter);
    }
  }
}

int TTrainerGUI::CurrentPresetNumber() {
  TXMLNode* preset = Trainer->GetCurrentPreset();
  const std::string tag = preset == nullptr ? std::string() : preset->Tag();
  // A tag is the letter p and one digit, so "p3" gives 3. Other tags, or no preset at all, give 1.
  if (tag.size() == 2 && tag[0] == 'p' && tag[1] >= '0' && tag[1] <= '9') return tag[1] - '0';
  return 1;
}

void TTrainerGUI::PaintPresetButtons(QPainter& painter) {
  const int current = CurrentPresetNumber();
  // Buttons start at 1, since entry 0 is the caption painted at the end.
  for (int k = 1; k <= PresetCount && k < static_cast<int>(PresetRects.size()); ++k) {
    TRect r = PresetRects[static_cast<size_t>(k)];
    painter.setPen(QPen(ToQColor(GridColor), 1));
    if (k == current) {
      r = Grown(r, 1, 1);
      painter.setBrush(ToQColor(HighlightColor));
      PushFont(&painter, 100, 1, 0, 0);
    } else {
      painter.setBrush(ToQColor(CellColor));
      PushFont(&painter, 100, -1, 0, 0);
    }
    DrawRectangle(painter, r);
    painter.setPen(ToQColor(k == current ? kWhite : CellTextColor));
    painter.drawText(ToQRect(r), Qt::AlignCenter, QString::number(k));
    PopFont(&painter);
  }
  PushFont(&painter, 100, 1, 0, 0);
  painter.setPen(ToQColor(TextColor));
  DrawTextIn(painter, ToQRect(PresetRects[0]), Qt::AlignRight | Qt::AlignVCenter,
             Translate("Presets"));
  PopFont(&painter);
}

std::optional<QPoint> TTrainerGUI::StepHintAt() const {
  // Without steps in the last line there is no place for a step's hint.
  if (Strips.empty() || Strips.back().Cells.empty()) return std::nullopt;
  // The last line's steps may take more than one row: the hint stands below
  // the lowest, in line with their first.
  const std::vector<TStepCell>& cells = Strips.back().Cells;
  const auto lowest =
      std::max_element(cells.begin(), cells.end(),
                       [](const auto& a, const auto& b) { return a.Rect.bottom < b.Rect.bottom; });
  return QPoint(cells.front().Rect.left, lowest->Rect.bottom + kHintGap);
}

void TTrainerGUI::PaintHintLine(QPainter& painter) {
  // The pointed preset's or step's hint where it always stands.
  std::string pointed;
  std::optional<QPoint> pointedAt;
  if (HoverPreset > 0) {
    pointed = StopHint({-1, HoverPreset});
    pointedAt = StopHintAt({-1, HoverPreset});
  } else if (HoverNode != nullptr) {
    pointed = HoverNode->GetHint();
    pointedAt = StepHintAt();
  }
  // The marked one's where it reads with it, unless the pointed one's
  // stands there; the marked one pointed shows its hint there alone.
  const bool marked = MarkedNow();
  const std::optional<QPoint> markedAt = marked ? StopHintAt(key_mark_) : std::nullopt;
  // A marked preset is compared by its button number, a marked step by its node.
  const bool markedPointed =
      marked && (key_mark_.Strip < 0 ? HoverPreset == key_mark_.Index : HoverNode == MarkedStep());
  PushFont(&painter, 100, -1, 0, 0);
  painter.setPen(ToQColor(GridColor));
  // The marked hint is left out only when another stop is pointed at and both hints would start at
  // the same height and overlap; the pointed one then wins.
  if (marked && (markedPointed || !pointedAt || !markedAt || markedAt->y() != pointedAt->y()))
    DrawHintAt(painter, StopHint(key_mark_), markedAt);
  // If one stop is both marked and pointed, its hint was drawn just before.
  if (!markedPointed) DrawHintAt(painter, pointed, pointedAt);
  PopFont(&painter);
}

void TTrainerGUI::DrawHintAt(QPainter& painter, const std::string& hint,
                             const std::optional<QPoint>& at) {
  if (!hint.empty() && at) DrawTextIn(painter, HintRoom(*at), kHintFlags, hint);
}

TStep* TTrainerGUI::MarkedStep() const {
  // Null for a preset mark and for a mark that no longer fits the current strips.
  if (key_mark_.Strip < 0 || key_mark_.Strip >= static_cast<int>(Strips.size())) return nullptr;
  const std::vector<TStepCell>& cells = Strips[static_cast<size_t>(key_mark_.Strip)].Cells;
  if (key_mark_.Index < 0 || key_mark_.Index >= static_cast<int>(cells.size())) return nullptr;
  return cells[static_cast<size_t>(key_mark_.Index)].Node;
}

std::optional<QPoint> TTrainerGUI::StopHintAt(const TKeyStop& stop) const {
  // The place set by the last layout goes first, but only for the marked stop; the others share
  // the common places below the steps or below the buttons.
  if (stop == key_mark_ && marked_hint_) return marked_hint_->topLeft();
  if (stop.Strip >= 0) return StepHintAt();
  if (PresetRects.size() <= 1) return std::nullopt;
  return QPoint(PresetRects[1].left, PresetRects.back().bottom + kHintGap);
}

// Ten pixels stay free at the right, and neither side falls below 1, so the room stays valid even
// when the point lies outside the display.
QRect TTrainerGUI::HintRoom(const QPoint& at) const {
  // A long hint breaks into lines before the display's right edge.
  return QRect(at.x(), at.y(), std::max(1, width() - 10 - at.x()), std::max(1, height() - at.y()));
}

// Measured with the room and flags that painting uses, so the area matches the lines as drawn.
// Empty if the stop has no hint or no place.
QRect TTrainerGUI::StopHintArea(const TKeyStop& stop) const {
  const std::optional<QPoint> at = StopHintAt(stop);
  const std::string hint = StopHint(stop);
  if (!at || hint.empty()) return QRect();
  return QFontMetrics(FontAt(font(), 100, false))
      .boundingRect(HintRoom(*at), kHintFlags, QString::fromStdString(hint));
}

void TTrainerGUI::PaintHoverFrame(QPainter& painter) {
  if (Trainer->GetMode() == tmGraph) {
    // Graph mode takes the frame from the edge itself at each paint, while manual mode gets it
    // from mouse moves.
    HoverRect = HoverGraphEdge == nullptr ? TRect{} : HoverGraphEdge->GraphRect;
  }
  if (HoverRect.left <= 0) return;
  painter.setPen(QPen(ToQColor(kRed), 1));
  painter.setBrush(Qt::NoBrush);
  // Three one-pixel frames, 3, 4 and 5 pixels outside, make one thick line with a gap to the cell.
  for (int d = 3; d <= 5; ++d) DrawRectangle(painter, Grown(HoverRect, d, d));
}

void TTrainerGUI::PaintScoreRow(QPainter& painter) {
  TEdge* active = Trainer->ActiveEdge;
  if (active == nullptr) return;
  // The lock keeps SetResults from asking for a repaint while this one is running. That repaint
  // would follow at once and draw the newest mark, which Paint is about to hold back.
  ScorePainter->BeginUpdate();
  ScorePainter->SetResults(ScoreRowLetters(active->GetResultsText(true, true, true)));
  ScorePainter->EndUpdate();
  ScorePainter->Paint(this, painter, ScoreArea);
}

// ---- mouse ------------------------------------------------------------------

void TTrainerGUI::MouseMoveManual(const QPoint& point) {
  for (const TStepStrip& strip : Strips) {
    for (const TStepCell& cell : strip.Cells) {
      if (!Holds(cell.Rect, point)) continue;
      // Repaints only when the pointer enters another cell, not for each move within one.
      const bool changed = !(HoverRect == cell.Rect);
      HoverNode = cell.Node;
      HoverPreset = 0;
      HoverRect = cell.Rect;
      if (changed) update();
      return;
    }
  }
  for (int k = 1; k <= PresetCount && k < static_cast<int>(PresetRects.size()); ++k) {
    const TRect& r = PresetRects[static_cast<size_t>(k)];
    if (!Holds(r, point)) continue;
    const bool changed = !(HoverRect == r);
    HoverNode = nullptr;
    HoverPreset = k;
    HoverRect = r;
    if (changed) update();
    return;
  }
  ResetHover();
}

void TTrainerGUI::mouseMoveEvent(QMouseEvent* event) {
  if (AppStartingFlag || Trainer == nullptr) return;
  const QPoint point = event->position().toPoint();
  const TTrainerMode mode = Trainer->GetMode();
  if (mode == tmManual) {
    MouseMoveManual(point);
  } else {
    // Forgets the last edge before the search below, so a move clears it even while the trainer is
    // not idle and no search is made.
    ResetHover();
  }
  if (mode == tmAuto) {
    // Edges can be pointed at only while automatic mode is idle; the chart's days answer at other
    // times too, as long as no edge is hovered.
    if (Trainer->IsAutoIdle()) SetHoverEdge(Trainer->FindEdgeAt({point.x(), point.y()}, 1));
    if (HoverEdge == nullptr)
      SetHoverDay(Trainer->FindChartDayAt(ChartArea, {point.x(), point.y()}));
  } else if (mode == tmGraph) {
    TEdge* edge = Trainer->FindEdgeAt({point.x(), point.y()}, 0);
    if (edge != HoverGraphEdge) {
      HoverGraphEdge = edge;
      update();
    }
  }
}

void TTrainerGUI::ClickManual(const QPoint& point, bool ctrl) {
  if (const std::optional<TKeyStop> stop = StopAt(point)) ChooseStop(*stop, ctrl);
  // Drops the frame but keeps the hovered step or preset, so its hint stays. The next move inside
  // the cell finds a different rectangle and frames it again.
  HoverRect = TRect{};
  update();
}

void TTrainerGUI::mousePressEvent(QMouseEvent* event) {
  if (AppStartingFlag || Trainer == nullptr) return;
  const QPoint point = event->position().toPoint();
  const bool ctrl = (event->modifiers() & Qt::ControlModifier) != 0;
  const TTrainerMode mode = Trainer->GetMode();
  if (mode == tmManual) {
    ClickManual(point, ctrl);
  } else if (mode == tmAuto && ctrl) {
    // Ctrl makes the trainer take the edge under the pointer; a plain click does nothing in this
    // mode.
    if (TEdge* edge = Trainer->FindEdgeAt({point.x(), point.y()}, 1)) Trainer->ForceEdge(edge);
  } else if (mode == tmGraph && event->button() == Qt::RightButton) {
    // Toggles from the order the edges are in now, whatever is stored.
    TEdges* edges = Trainer->GetEdges();
    // Mode 1 goes to 0 and any other to 1.
    edges->SetSortMode(edges->SortedMode() == 1 ? 0 : 1);
    update();
  }
}

void TTrainerGUI::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  if (AppStartingFlag) return;
  // The step table falls back to the active edge once the pointer is gone.
  SetHoverEdge(nullptr);
}

// ---- keyboard -----------------------------------------------------------------

std::vector<TTrainerGUI::TKeyStop> TTrainerGUI::KeyStops() const {
  // Lists what the keyboard can mark: the steps line by line, then the presets as strip -1 with
  // the button's number. Outside manual mode the list is empty. The positions are those of the
  // last layout.
  std::vector<TKeyStop> stops;
  if (Trainer == nullptr || Trainer->GetMode() != tmManual) return stops;
  for (int i = 0; i < static_cast<int>(Strips.size()); ++i) {
    const TStepStrip& strip = Strips[static_cast<size_t>(i)];
    if (strip.Line == nullptr) continue;
    for (int j = 0; j < static_cast<int>(strip.Cells.size()); ++j)
      if (strip.Cells[static_cast<size_t>(j)].Node != nullptr) stops.push_back({i, j});
  }
  // Without a single step the presets are no stops either.
  if (stops.empty()) return stops;
  for (int k = 1; k <= PresetCount && k < static_cast<int>(PresetRects.size()); ++k)
    stops.push_back({-1, k});
  return stops;
}

bool TTrainerGUI::IsStop(const TKeyStop& stop) const {
  // A kept mark can outlive the cells it was set on, so it is looked up among the current stops
  // before use.
  const std::vector<TKeyStop> stops = KeyStops();
  return std::find(stops.begin(), stops.end(), stop) != stops.end();
}

TRect TTrainerGUI::StopRect(const TKeyStop& stop) const {
  // Indexes without checks: the stop has to come from KeyStops or have passed IsStop for the
  // current layout.
  if (stop.Strip < 0) return PresetRects[static_cast<size_t>(stop.Index)];
  return Strips[static_cast<size_t>(stop.Strip)].Cells[static_cast<size_t>(stop.Index)].Rect;
}

std::string TTrainerGUI::StopHint(const TKeyStop& stop) const {
  // A step's indexes must be valid for the current strips; a preset's hint is built from its
  // number alone.
  if (stop.Strip >= 0) {
    TStep* step =
        Strips[static_cast<size_t>(stop.Strip)].Cells[static_cast<size_t>(stop.Index)].Node;
    return step == nullptr ? std::string() : step->GetHint();
  }
  return TranslateFmt("Load preset {1}.", {stop.Index}) + " (" +
         Translate("CTRL-click to copy values") + ")";
}

std::optional<TTrainerGUI::TKeyStop> TTrainerGUI::StopAt(const QPoint& point) const {
  for (const TKeyStop& stop : KeyStops())
    if (Holds(StopRect(stop), point)) return stop;
  return std::nullopt;
}

void TTrainerGUI::ChooseStop(const TKeyStop& stop, bool ctrl) {
  // For a preset, Ctrl is handed on to the trainer; for a step it makes no difference.
  if (stop.Strip < 0) {
    Trainer->ChoosePreset("p" + std::to_string(stop.Index), ctrl);
    return;
  }
  const TStepStrip& strip = Strips[static_cast<size_t>(stop.Strip)];
  const TStepCell& cell = strip.Cells[static_cast<size_t>(stop.Index)];
  TXMLNode* preset = Trainer->GetCurrentPreset();
  // Without a current preset the choice goes to p1, the button that CurrentPresetNumber highlights
  // in that case.
  const std::string presetTag = preset == nullptr ? std::string("p1") : preset->Tag();
  Trainer->SelectPresetStep(presetTag, strip.Line->GetId(), cell.Node->Tag());
}

// Relies on the strips as they stand, so it suits code that has just laid out, such as painting;
// HasKeyMark runs the layout first.
bool TTrainerGUI::MarkedNow() const {
  return hasFocus() && IsStop(key_mark_);
}

bool TTrainerGUI::HasKeyMark() {
  if (!hasFocus() || Trainer == nullptr || Trainer->GetEdges()->Count() == 0) return false;
  Layout(height());
  return MarkedNow();
}

// A default stop stands for no mark.
TTrainerGUI::TKeyStop TTrainerGUI::MarkedStop() {
  return HasKeyMark() ? key_mark_ : TKeyStop{};
}

QRect TTrainerGUI::KeyMarkArea() {
  return HasKeyMark() ? ToQRect(StopRect(key_mark_)) : QRect();
}

void TTrainerGUI::MarkForKeyboard(const TKeyStop& stop) {
  // The mark has to be set before the layout, which opens the hint's room for it.
  key_mark_ = stop;
  // The marked one's hint opens room below its row: the display grows or
  // shrinks with it.
  FitHeight();
  // Laid out here as well, since FitHeight does so only inside a scroll area and may have changed
  // the height.
  Layout(height());
  update();
  // The marked cell and a little round it scroll into sight.
  QScrollArea* area = Holder();
  if (area == nullptr) return;
  const QRect r = ToQRect(StopRect(stop));
  // Half the cell's size as margin about its centre brings the whole cell into view; the 12 pixels
  // more also cover the focus mark, which stands 5 outside.
  area->ensureVisible(r.center().x(), r.center().y(), r.width() / 2 + kKeyMarkRoom,
                      r.height() / 2 + kKeyMarkRoom);
  // Its hint comes into sight with it where the view has room for both; the
  // room round them shrinks to what the view has left.
  const QRect both = r.united(StopHintArea(stop));
  const QSize view = area->viewport()->size();
  // Where the two do not fit together, the view stays on the cell it has just scrolled to.
  if (both.width() > view.width() || both.height() > view.height()) return;
  // In a view 200 high, a cell and hint of 190 together would ask for 95 + 12 = 107 each way; the
  // margin stays at 100.
  area->ensureVisible(both.center().x(), both.center().y(),
                      std::min(both.width() / 2 + kKeyMarkRoom, view.width() / 2),
                      std::min(both.height() / 2 + kKeyMarkRoom, view.height() / 2));
}

void TTrainerGUI::PaintKeyMark(QPainter& painter) {
  if (!MarkedNow()) return;
  const int d = kKeyMarkOutside;
  DrawFocusMark(painter, ToQRect(Grown(StopRect(key_mark_), d, d)));
}

void TTrainerGUI::FollowModeForKeyboard() {
  QScrollArea* area = Holder();
  if (area == nullptr) return;
  // The display takes the keyboard where it has stops; elsewhere the area,
  // which the keyboard scrolls.
  const bool stops = IsManualMode() && Trainer->GetEdges()->Count() > 0;
  // Only one of the two accepts the keyboard at a time. The display takes it by Tab alone, so a
  // click on a step leaves the keyboard where it was.
  const Qt::FocusPolicy own = stops ? Qt::TabFocus : Qt::NoFocus;
  const Qt::FocusPolicy holder = stops ? Qt::NoFocus : Qt::StrongFocus;
  if (focusPolicy() != own) setFocusPolicy(own);
  if (area->focusPolicy() != holder) area->setFocusPolicy(holder);
  // The keyboard stays on what shows the display.
  if (stops && area->hasFocus()) setFocus(Qt::OtherFocusReason);
  if (!stops && hasFocus()) area->setFocus(Qt::OtherFocusReason);
}

void TTrainerGUI::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  // The strips may date from before a change, so a layout runs before the stops are listed.
  const std::vector<TKeyStop> stops = Trainer == nullptr || Trainer->GetEdges()->Count() == 0
                                          ? std::vector<TKeyStop>()
                                          : (Layout(height()), KeyStops());
  const Qt::FocusReason reason = event->reason();
  if (stops.empty()) {
    // Nothing to mark: the keyboard goes on to the next control.
    if (IsTabbed(reason))
      PassKeyboardOn(this,
                     [&] { return QWidget::focusNextPrevChild(reason == Qt::TabFocusReason); });
    return;
  }
  // If EnteredStop gives none, the first stop is marked.
  MarkForKeyboard(EnteredStop(stops, reason, key_mark_).value_or(stops.front()));
}

void TTrainerGUI::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  // The marked one's hint goes and its room closes.
  if (IsManualMode()) FitHeight();
  update();
}

bool TTrainerGUI::focusNextPrevChild(bool next) {
  // Hidden with the keyboard, the display passes it on.
  if (hasFocus() && isVisible() && Trainer != nullptr && Trainer->GetEdges()->Count() > 0) {
    // Tab goes through the display's own stops first, and returning true tells Qt that the
    // keyboard stays here. When NextStop gives none, the keyboard moves on to another control.
    Layout(height());
    if (const auto to = NextStop(KeyStops(), key_mark_, next)) {
      MarkForKeyboard(*to);
      return true;
    }
  }
  return PassKeyboardOn(this, [&] { return QWidget::focusNextPrevChild(next); });
}

bool TTrainerGUI::IsPressKey(const QKeyEvent& event) {
  // The orv prefix picks the shared key test rather than this method itself. Press keys count only
  // while a stop is marked; otherwise they go on to the base class.
  return orv::IsPressKey(event) && HasKeyMark();
}

bool TTrainerGUI::event(QEvent* event) {
  // Space and Enter on a marked stop are the display's, not shortcuts.
  if (ClaimShortcutOverride(event, [this](const QKeyEvent& key) { return IsPressKey(key); }))
    return true;
  return QWidget::event(event);
}

void TTrainerGUI::keyPressEvent(QKeyEvent* event) {
  if (!IsPressKey(*event)) return QWidget::keyPressEvent(event);
  // Accepted before the repeat test, so a held key's repeats count as handled too and do not
  // travel on to the parent widgets.
  event->accept();
  // A held key chooses once, as a click does.
  if (event->isAutoRepeat() || AppStartingFlag) return;
  // IsPressKey has just laid out and confirmed the mark, so its indexes are valid here.
  ChooseStop(key_mark_, (event->modifiers() & Qt::ControlModifier) != 0);
  update();
}

void TTrainerGUI::keyReleaseEvent(QKeyEvent* event) {
  // The window sees no release of a press it never saw.
  if (IsPressKey(*event)) return event->accept();
  QWidget::keyReleaseEvent(event);
}

}  // namespace orv
