#include "eartraining/pages/TrainerGUI.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "drawing/ScanTypes.h"
#include "eartraining/Edge.h"
#include "eartraining/Edges.h"
#include "eartraining/GraphNodes.h"
#include "foundation/AppStrings.h"
#include "foundation/ProcessState.h"
#include "foundation/ui/CanvasState.h"

namespace orv {

namespace {

constexpr TColor kRed = 0x0000FF;
constexpr TColor kWhite = 0xFFFFFF;
// Where the section's heading stands, from the top.
constexpr int kHeadingTop = 20;

QRect ToQRect(const TRect& r) {
  return QRect(r.left, r.top, r.Width(), r.Height());
}

TRect Grown(const TRect& r, int dx, int dy) {
  return TRect{r.left - dx, r.top - dy, r.right + dx, r.bottom + dy};
}

bool Holds(const TRect& r, const QPoint& p) {
  return r.left <= p.x() && p.x() < r.right && r.top <= p.y() && p.y() < r.bottom;
}

int TextWidth(const QPainter& painter, const std::string& text) {
  return QFontMetrics(painter.font()).horizontalAdvance(QString::fromStdString(text));
}

// The widest title of the trainer's steps in the painter's font.
int WidestStepTitle(const QPainter& painter, TEnvelopeTrainer& trainer) {
  int widest = 0;
  TLines* lines = trainer.GetLines();
  for (int i = 0; i < lines->Count(); ++i)
    if (TLine* line = lines->GetLine(i))
      for (TStep* step : line->CollectSteps())
        widest = std::max(widest, TextWidth(painter, Translate(step->GetTitle())));
  return widest;
}

// Draws Text with its top-left corner at (x, y).
void TextOut(QPainter& painter, int x, int y, const std::string& text) {
  painter.drawText(QPoint(x, y + QFontMetrics(painter.font()).ascent()),
                   QString::fromStdString(text));
}

// A platform rectangle: filled with the brush, outlined inside its edges.
void DrawRectangle(QPainter& painter, const TRect& r) {
  painter.drawRect(r.left, r.top, r.Width() - 1, r.Height() - 1);
}

}  // namespace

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
  ScorePainter->Compact = true;
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  QFont base("Arial");
  base.setPointSize(10);
  setFont(base);
}

TTrainerGUI::~TTrainerGUI() {
  if (Trainer != nullptr && Trainer->Gui == this) Trainer->Gui = nullptr;
}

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

void TTrainerGUI::ReleaseEdgeReferences() {
  ResetHover();
  HoverEdge = nullptr;
  HoverGraphEdge = nullptr;
  HoverNode = nullptr;
  Strips.clear();
  StripCount = 0;
}

void TTrainerGUI::ReleaseTrainer() {
  ReleaseEdgeReferences();
  HoverDay = -1;
  Trainer = nullptr;
  update();
}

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

bool TTrainerGUI::HasTimedWork() const {
  return ScorePainter && ScorePainter->HighlightEnd != 0;
}

void TTrainerGUI::ResetHover() {
  if (AppClosingFlag) return;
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

void TTrainerGUI::SetHoverEdge(TEdge* edge) {
  if (edge == HoverEdge) return;
  HoverEdge = edge;
  if (edge != nullptr) HoverDay = -1;
  update();
}

void TTrainerGUI::SetHoverDay(int32_t index) {
  if (index == HoverDay) return;
  HoverDay = index;
  if (index >= 0) HoverEdge = nullptr;
  update();
}

TEdge* TTrainerGUI::GetShownEdge() {
  if (HoverEdge != nullptr) return HoverEdge;
  return Trainer == nullptr ? nullptr : Trainer->ActiveEdge;
}

bool TTrainerGUI::IsManualMode() {
  return Trainer != nullptr && Trainer->GetMode() == tmManual;
}

std::string TTrainerGUI::GetTrainerSectionCaption(int section) {
  static const char* const kCaptions[] = {"Guidelines",     "Automatic (A.I.)", "Manual",
                                          "Neural Network", "Settings",         "Extra"};
  if (section < 1 || section > 6) return {};
  return Translate(kCaptions[section - 1]);
}

// ---- strips -----------------------------------------------------------------

void TTrainerGUI::InitChain(TStepStrip& strip, TStep* step, const TRect& rect, int labelWidth,
                            int infoWidth) {
  strip = TStepStrip{};
  strip.Node = step;
  strip.Line = step == nullptr ? nullptr : step->GetLine();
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
    cell.Node = i < static_cast<int>(steps.size()) ? steps[static_cast<size_t>(i)] : nullptr;
    cell.Rect = TRect{left + width * i / strip.CellCount, rect.top,
                      left + width * (i + 1) / strip.CellCount - 1, rect.bottom};
    cell.Selected = i == strip.SelectedIndex;
    strip.Cells.push_back(cell);
  }
}

void TTrainerGUI::InitLine(TStepStrip& strip, TLine* line, const std::string& selectedId,
                           QPainter& painter, const TRect& rect) {
  strip = TStepStrip{};
  strip.Line = line;
  strip.LabelRect = rect;
  if (line == nullptr) return;
  PushFont(&painter, 100, 1, 0, 0);
  const int m = TextWidth(painter, "m");
  int x = rect.right + 8;
  for (TStep* step : line->CollectSteps()) {
    TStepCell cell;
    cell.Node = step;
    cell.Caption = Translate(step->GetTitle());
    const int width = TextWidth(painter, cell.Caption) + 2 * m;
    cell.Rect = TRect{x, rect.top, x + width, rect.bottom};
    cell.Selected = step->Tag() == selectedId || (strip.Cells.empty() && selectedId.empty());
    if (cell.Selected && strip.Node == nullptr) {
      strip.Node = step;
      strip.SelectedIndex = static_cast<int32_t>(strip.Cells.size());
    } else {
      cell.Selected = false;
    }
    strip.Cells.push_back(cell);
    x += width + m;
  }
  PopFont(&painter);
  strip.CellCount = static_cast<int32_t>(strip.Cells.size());
  if (strip.Node == nullptr && !strip.Cells.empty()) {
    strip.Cells[0].Selected = true;
    strip.Node = strip.Cells[0].Node;
    strip.SelectedIndex = 0;
  }
}

// ---- layout -----------------------------------------------------------------

void TTrainerGUI::Layout(QPainter& painter) {
  const TTrainerMode mode = Trainer->GetMode();
  TEdges* edges = Trainer->GetEdges();
  TEdge* shown = mode == tmAuto ? GetShownEdge() : nullptr;
  if (shown == nullptr) shown = edges->GetEdge(0);
  StripCount = shown == nullptr ? 0 : shown->GetStepCount();

  const int lineH = QFontMetrics(painter.font()).height();
  const int stripsH = RoundEven(lineH * StripCount * 2.2);

  QWidget* main = window();
  const int centre = mapFrom(main, QPoint(main->width() / 2, 0)).x();
  ScoreArea = TRect{centre - 100, 2, centre + 100, 20};

  const int h = std::clamp(height() - 2, 350, 900);
  const int split = RoundEven(h * 0.6);
  const int w5 = RoundEven(width() * 0.2);
  // The step table and the graph start below the section's heading.
  PushFont(&painter, 140, 1, 0, 0);
  const int top = kHeadingTop + QFontMetrics(painter.font()).height() + 4;
  PopFont(&painter);
  // Label, cells and step titles of the step table take a third of a fifth
  // of the display each; the titles take more where the widest needs it,
  // and the graph right of the table gives that room.
  const int stripsW = w5 - 15;
  const int labelW = stripsW / 3;
  const int infoW = std::max(stripsW / 3, WidestStepTitle(painter, *Trainer) + 4);
  const int cellsW = std::max(stripsW - labelW - infoW, stripsW / 3);
  StripsArea = TRect{5, top, 5 + labelW + cellsW + infoW, split};
  if (stripsH + 2 < StripsArea.Height()) {
    const int middle = (StripsArea.top + StripsArea.bottom) / 2;
    StripsArea.top = middle - stripsH / 2;
    StripsArea.bottom = StripsArea.top + stripsH;
  }
  LevelMapArea = TRect{StripsArea.right + 10, top, width() - 30, split};

  PieArea = TRect{0, split, w5 - 10, h};
  const int dx = PieArea.Width() / 10;
  const int dy = PieArea.Height() / 10;
  PieArea = Grown(PieArea, -dx, -dy);
  const int todayW = TextWidth(painter, "Date:  12 Aug 2000 x x x 12 Aug 2000 x x x");
  TodayArea = TRect{PieArea.left, split, PieArea.left + todayW, h};
  const int pieW = PieArea.Width();
  PieArea.left = TodayArea.right + 20;
  PieArea.right = PieArea.left + pieW;
  ChartArea = TRect{PieArea.right + 20, split, width() - 30, h - 2};

  PushFont(&painter, 100, -1, 0, 0);
  const int captionH = QFontMetrics(painter.font()).height();
  PopFont(&painter);
  Strips.assign(static_cast<size_t>(std::max(0, StripCount)), TStepStrip{});

  if (mode == tmAuto) {
    const TRect area = Grown(StripsArea, 0, -captionH);
    for (int i = 0; i < StripCount; ++i) {
      const TRect row{area.left, area.top + MulDiv(area.Height(), i, StripCount), area.right,
                      area.top + MulDiv(area.Height(), i + 1, StripCount) - 1};
      InitChain(Strips[static_cast<size_t>(i)], shown->GetStep(i), row, labelW, infoW);
    }
  } else if (mode == tmManual) {
    LayoutManualRows(painter, captionH);
  }
}

void TTrainerGUI::LayoutManualRows(QPainter& painter, int captionH) {
  TLines* lines = Trainer->GetLines();
  TXMLNode* preset = Trainer->GetCurrentPreset();
  const int rowH = RoundEven(captionH * 1.65);
  PushFont(&painter, 100, 1, 0, 0);
  int labelW = TextWidth(painter, Translate("Presets") + " ");
  for (int i = 0; i < lines->Count(); ++i) {
    if (TLine* line = lines->GetLine(i))
      labelW = std::max(labelW, TextWidth(painter, Translate(line->GetTitle())));
  }
  PopFont(&painter);
  TRect row{30, 20 + RoundEven(captionH * 3.0), 30 + labelW + 25, 0};
  row.bottom = row.top + rowH;
  for (int i = 0; i < StripCount; ++i) {
    TLine* line = lines->GetLine(i);
    std::string selected;
    if (line != nullptr && preset != nullptr) {
      if (const TXMLNode* entry = preset->FindNode(line->GetId(), false))
        selected = entry->GetAttr("step");
    }
    InitLine(Strips[static_cast<size_t>(i)], line, selected, painter, row);
    const int step = RoundEven(rowH * 1.42);
    row.top += step;
    row.bottom += step;
  }
  const int y = row.top + RoundEven(rowH * 1.3);
  PresetRects.assign(5, TRect{});
  PresetRects[0] = TRect{0, y, row.right - 8, y + rowH};
  const int buttonW = TextWidth(painter, "---#4---");
  int x = row.right + 8;
  if (!Strips.empty() && !Strips[0].Cells.empty()) x = Strips[0].Cells[0].Rect.left;
  for (int k = 1; k <= PresetCount; ++k) {
    PresetRects[static_cast<size_t>(k)] = TRect{x, y, x + buttonW, y + rowH};
    x += buttonW + 20;
  }
}

// ---- paint ------------------------------------------------------------------

void TTrainerGUI::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), ToQColor(BackColor));
  if (Trainer == nullptr || Trainer->GetEdges()->Count() == 0) return;
  const int depth = FontStackDepth();
  painter.setFont(font());
  PushFont(&painter, 100, 0, 0, 0);
  Layout(painter);
  const TTrainerMode mode = Trainer->GetMode();
  PushFont(&painter, 140, 1, 0, 0);
  painter.setPen(ToQColor(TextColor));
  TextOut(painter, 20, kHeadingTop, GetTrainerSectionCaption(mode));
  PopFont(&painter);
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
    default:
      break;
  }
  while (FontStackDepth() > depth) PopFont(&painter);
}

void TTrainerGUI::PaintStripLabel(QPainter& painter, const TStepStrip& strip) {
  if (strip.Line == nullptr) return;
  PushFont(&painter, 100, 1, 0, 0);
  painter.setPen(ToQColor(TextColor));
  const TRect& r = strip.LabelRect;
  const QString label = QString::fromStdString(Translate(strip.Line->GetTitle()));
  // A label wider than its third of the strip (large text sizes, long
  // words) is set smaller rather than cut.
  QFont font = painter.font();
  const int room = r.Width() - 3;
  while (font.pointSizeF() > 6 && QFontMetrics(font).horizontalAdvance(label) > room)
    font.setPointSizeF(font.pointSizeF() - 0.5);
  painter.setFont(font);
  painter.drawText(QRect(r.left, r.top, room, r.Height()), Qt::AlignRight | Qt::AlignVCenter,
                   label);
  PopFont(&painter);
}

void TTrainerGUI::PaintChainStrips(QPainter& painter) {
  TEdge* shown = GetShownEdge();
  const bool active = shown != nullptr && shown == Trainer->ActiveEdge;
  for (const TStepStrip& strip : Strips) {
    PaintStripLabel(painter, strip);
    for (int i = 0; i < static_cast<int>(strip.Cells.size()); ++i) {
      painter.setPen(QPen(ToQColor(GridColor), 1));
      if (shown != nullptr && i == strip.SelectedIndex) {
        painter.setBrush(ToQColor(active ? HighlightColor : GridColor));
      } else {
        painter.setBrush(Qt::NoBrush);
      }
      DrawRectangle(painter, strip.Cells[static_cast<size_t>(i)].Rect);
    }
    const TRect& info = strip.InfoRect;
    if (shown != nullptr) {
      if (strip.Node == nullptr) continue;
      PushFont(&painter, 100, -1, 0, 0);
      painter.setPen(ToQColor(TextColor));
      painter.drawText(QRect(info.left + 2, info.top, info.Width() - 2, info.Height()),
                       Qt::AlignLeft | Qt::AlignVCenter,
                       QString::fromStdString(Translate(strip.Node->GetTitle())));
      PopFont(&painter);
    } else if (strip.Line != nullptr) {
      const std::vector<TStep*> steps = strip.Line->CollectSteps();
      if (steps.empty()) continue;
      PushFont(&painter, 82, -1, 0, 0);
      painter.setPen(ToQColor(GridColor));
      const int middle = (info.top + info.bottom) / 2;
      const int textH = QFontMetrics(painter.font()).height();
      const std::string first = Translate(steps.front()->GetTitle());
      TextOut(painter, info.left + 2, middle - 1 - textH, first);
      painter.drawLine(info.left + 2, middle, info.left + 2 + TextWidth(painter, first), middle);
      TextOut(painter, info.left + 2, middle + 1, Translate(steps.back()->GetTitle()));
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
        r = Grown(r, 0, 1);
        painter.setBrush(ToQColor(HighlightColor));
        PushFont(&painter, 100, 1, 0, 0);
      } else {
        painter.setBrush(ToQColor(CellColor));
        PushFont(&painter, 100, -1, 0, 0);
      }
      DrawRectangle(painter, r);
      painter.setPen(ToQColor(cell.Selected ? kWhite : CellTextColor));
      painter.drawText(ToQRect(r), Qt::AlignCenter, QString::fromStdString(cell.Caption));
      PopFont(&painter);
    }
  }
}

int TTrainerGUI::CurrentPresetNumber() {
  TXMLNode* preset = Trainer->GetCurrentPreset();
  const std::string tag = preset == nullptr ? std::string() : preset->Tag();
  if (tag.size() == 2 && tag[0] == 'p' && tag[1] >= '0' && tag[1] <= '9') return tag[1] - '0';
  return 1;
}

void TTrainerGUI::PaintPresetButtons(QPainter& painter) {
  const int current = CurrentPresetNumber();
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
  painter.drawText(ToQRect(PresetRects[0]), Qt::AlignRight | Qt::AlignVCenter,
                   QString::fromStdString(Translate("Presets")));
  PopFont(&painter);
}

void TTrainerGUI::PaintHintLine(QPainter& painter) {
  std::string hint;
  int x = 0;
  int y = 0;
  if (HoverPreset > 0 && PresetRects.size() > 1) {
    hint = TranslateFmt("Load preset {1}.", {HoverPreset}) + " (" +
           Translate("CTRL-click to copy values") + ")";
    x = PresetRects[1].left;
    y = PresetRects[1].bottom + 10;
  } else if (HoverNode != nullptr && !Strips.empty() && !Strips.back().Cells.empty()) {
    hint = HoverNode->GetHint();
    x = Strips.back().Cells[0].Rect.left;
    y = Strips.back().Cells[0].Rect.bottom + 10;
  }
  if (hint.empty()) return;
  PushFont(&painter, 100, -1, 0, 0);
  painter.setPen(ToQColor(GridColor));
  TextOut(painter, x, y, hint);
  PopFont(&painter);
}

void TTrainerGUI::PaintHoverFrame(QPainter& painter) {
  if (Trainer->GetMode() == tmGraph) {
    HoverRect = HoverGraphEdge == nullptr ? TRect{} : HoverGraphEdge->GraphRect;
  }
  if (HoverRect.left <= 0) return;
  painter.setPen(QPen(ToQColor(kRed), 1));
  painter.setBrush(Qt::NoBrush);
  for (int d = 3; d <= 5; ++d) DrawRectangle(painter, Grown(HoverRect, d, d));
}

void TTrainerGUI::PaintScoreRow(QPainter& painter) {
  TEdge* active = Trainer->ActiveEdge;
  if (active == nullptr) return;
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
    ResetHover();
  }
  if (mode == tmAuto) {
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
  TXMLNode* preset = Trainer->GetCurrentPreset();
  const std::string presetTag = preset == nullptr ? std::string("p1") : preset->Tag();
  bool done = false;
  for (const TStepStrip& strip : Strips) {
    for (const TStepCell& cell : strip.Cells) {
      if (done || strip.Line == nullptr || cell.Node == nullptr || !Holds(cell.Rect, point))
        continue;
      Trainer->SelectPresetStep(presetTag, strip.Line->GetId(), cell.Node->Tag());
      done = true;
    }
  }
  for (int k = 1; !done && k <= PresetCount && k < static_cast<int>(PresetRects.size()); ++k) {
    if (!Holds(PresetRects[static_cast<size_t>(k)], point)) continue;
    Trainer->ChoosePreset("p" + std::to_string(k), ctrl);
    done = true;
  }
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
    if (TEdge* edge = Trainer->FindEdgeAt({point.x(), point.y()}, 1)) Trainer->ForceEdge(edge);
  } else if (mode == tmGraph && event->button() == Qt::RightButton) {
    // Toggles from the order the edges are in now, whatever is stored.
    TEdges* edges = Trainer->GetEdges();
    edges->SetSortMode(edges->SortedMode() == 1 ? 0 : 1);
    update();
  }
}

void TTrainerGUI::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  if (AppStartingFlag) return;
  SetHoverEdge(nullptr);
}

}  // namespace orv
