#pragma once

// The drawn view of one envelope trainer. In automatic mode: the steps of
// the edge being trained, the level map of all edges, the share of passed
// edges as a pie, today's figures beside a hovered day's and the daily
// chart. In manual mode: a row of selectable steps per line and the four
// preset buttons. In the graph view: the edges as a network with their
// links. A row of answer marks shows the latest answers.
//
// The hover fields and the strips point into the trainer's tree; the
// trainer drops them (ReleaseEdgeReferences) before a rebuild frees it, and
// unlinks the display when it is torn down.

#include <QRect>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "drawing/Colors.h"
#include "eartraining/EnvelopeTrainer.h"
#include "eartraining/pages/ScorePainter.h"
#include "foundation/Rect.h"

class QKeyEvent;
class QPainter;
class QPoint;
class QScrollArea;

namespace orv {

class TDailyStats;

struct TStepCell {
  TStep* Node = nullptr;
  TRect Rect;
  std::string Caption;
  bool Selected = false;
};

// One row of step cells.
struct TStepStrip {
  TStep* Node = nullptr;  // the selected step
  TLine* Line = nullptr;
  int32_t CellCount = 0;
  // Index of the selected cell (chains: the number of steps before it).
  int32_t SelectedIndex = 0;
  TRect LabelRect;
  TRect InfoRect;  // step captions at the right (chains only)
  std::vector<TStepCell> Cells;
};

// A text the display drew: the box it was given and the rectangle its lines
// take there, in the point size it was drawn at.
struct TDrawnText {
  std::string Text;
  QRect Box;
  QRect Needed;
  int PointSize = 0;
};

// Draws one graph link of Thickness from the centre From to the centre To:
// the area a bundle of 1-pixel lines from every point of the (2t + 1)^2
// square around From to To covers, filled in the painter's pen colour.
void DrawGraphLink(QPainter& painter, const QPoint& from, const QPoint& to, int thickness);

// The letters of a results text the score row shows: '0', '1', 'N', 'Y'.
std::string ScoreRowLetters(const std::string& results);

class TTrainerGUI : public QWidget, public TTrainerDisplay {
 public:
  explicit TTrainerGUI(QWidget* owner);
  ~TTrainerGUI() override;

  bool ShowNicks = false;
  TEdge* HoverGraphEdge = nullptr;
  TRect LevelMapArea, PieArea, TodayArea, ChartArea, ScoreArea, StripsArea;
  int32_t StripCount = 0;
  std::vector<TStepStrip> Strips;
  int32_t HoverDay = -1;
  TEdge* HoverEdge = nullptr;
  // The hovered cell or button; Left <= 0: none.
  TRect HoverRect;
  TStep* HoverNode = nullptr;
  int32_t HoverPreset = 0;
  TEnvelopeTrainer* Trainer = nullptr;
  std::unique_ptr<TScorePainter> ScorePainter;
  // 0: the "Presets" label; 1..4 the preset buttons.
  std::vector<TRect> PresetRects;
  int32_t PresetCount = 4;
  TColor HighlightColor = 0x996600;
  TColor BackColor = 0xFFFFFF;
  TColor TextColor = 0x000000;
  TColor GridColor = 0x808080;
  TColor CellColor = 0xF0F0F0;
  TColor CellTextColor = 0x000000;
  // The texts of the last paint, in the order drawn (graph view excluded),
  // kept only while KeepsDrawnTexts is set (by tests that check the texts fit).
  std::vector<TDrawnText> DrawnTexts;
  bool KeepsDrawnTexts = false;
  // How the graph view draws a link; benchmarks compare other forms here.
  void (*LinkDrawer)(QPainter&, const QPoint&, const QPoint&, int) = &DrawGraphLink;

  void SetTrainer(TEnvelopeTrainer* trainer);
  // Takes the colour scheme's display colours and repaints.
  void ApplyColors();

  // ---- the trainer's view of its display -------------------------------
  void Repaint() override;
  void Tick() override;
  bool HasTimedWork() const override;
  void ResetHover() override;
  void SetShown(bool shown) override;
  void ReleaseEdgeReferences() override;
  void ReleaseTrainer() override;

  void SetHoverEdge(TEdge* edge);
  void SetHoverDay(int32_t index);
  // The hovered level-map edge, else the trainer's active edge.
  TEdge* GetShownEdge();
  bool IsManualMode();
  // Captions of the trainer's sections 1..6; empty otherwise.
  static std::string GetTrainerSectionCaption(int section);
  // Label and step title take labelWidth and infoWidth of Rect (0: a third
  // each), the cells the rest.
  void InitChain(TStepStrip& strip, TStep* step, const TRect& rect, int labelWidth = 0,
                 int infoWidth = 0);
  // The cells follow Rect in Font, bold; a cell that would end right of
  // Right starts a further row below. Answers the rows taken.
  int InitLine(TStepStrip& strip, TLine* line, const std::string& selectedId, const QFont& font,
               const TRect& rect, int right);
  // The height the display needs to show everything whole at its width and
  // text size; the scroll area that holds it scrolls down to it.
  int ContentHeight();

  // ---- the keyboard -------------------------------------------------------
  // In manual mode every step cell and preset button is a stop of Tab inside
  // the display, marked while the display has the keyboard and scrolled into
  // sight; Space and Enter choose the marked one as a click does. In the
  // other modes the scroll area holding the display takes the keyboard.
  // A stop: the cell Index of strip Strip, or with Strip -1 preset button
  // Index.
  struct TKeyStop {
    int Strip = -1;
    int Index = 0;
    bool operator==(const TKeyStop&) const = default;
  };
  // The stops in the order Tab walks them, as last laid out.
  std::vector<TKeyStop> KeyStops() const;
  // Whether the keyboard marks a stop now.
  bool HasKeyMark();
  // The stop the keyboard marks now; a preset 0 (no stop) without one.
  TKeyStop MarkedStop();
  // The marked stop's rectangle; empty without a mark.
  QRect KeyMarkArea();

  // ---- progress drawings and the graph view (TrainerGUICharts.cpp) -----
  // The history's daily statistics; nil without them.
  TDailyStats* DailyStats();
  void PaintLevelMap(QPainter& painter, const TRect& area);
  void PaintPie(QPainter& painter, const TRect& area);
  // In ChartArea; stores each day's column as "x1"/"x2".
  void PaintDailyChart(QPainter& painter);
  void PaintToday(QPainter& painter, bool forToday);
  void PaintNetwork(QPainter& painter);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  // ---- layout and the display's own drawings (TrainerGUI.cpp) -----------
  // Lays everything out; answers the height that shows it whole.
  // DisplayHeight 0 gives the least height.
  int Layout(int displayHeight);
  int LayoutBands(int top, int captionH, int displayHeight);
  int LayoutManualRows(int captionH);
  // The keyboard's marked step or preset button shows its hint directly
  // below its row: the steps or buttons of Below under it move down by the
  // room it takes. Marked is the one marked, InLine the left of its row's
  // first; the Last line's or the buttons' last row needs no room. Answers
  // the room taken.
  int OpenHintRoom(const std::string& hint, const TRect& marked, int inLine,
                   const std::vector<TRect*>& below, bool last);
  // The room of the marked step if strip StripIndex, just laid out, holds it.
  int OpenMarkedStepRoom(int stripIndex);
  // The room of the marked preset button, the buttons just laid out.
  int OpenMarkedPresetRoom();
  // The scroll area holding the display, if any.
  QScrollArea* Holder() const;
  // Keeps the display at least as tall as its content.
  void FitHeight();
  // Draws Text in Box; keeps what it took in DrawnTexts when asked to.
  void DrawTextIn(QPainter& painter, const QRect& box, int flags, const std::string& text);
  void PaintChainStrips(QPainter& painter);
  void PaintLineStrips(QPainter& painter);
  void PaintStripLabel(QPainter& painter, const TStepStrip& strip);
  void PaintPresetButtons(QPainter& painter);
  // Where a pointed step's hint starts: below the last line's steps; none
  // without them.
  std::optional<QPoint> StepHintAt() const;
  // Where Stop's hint starts: the marked one's in the room below its row;
  // another preset's below the presets, another step's where StepHintAt
  // says.
  std::optional<QPoint> StopHintAt(const TKeyStop& stop) const;
  // The step the keyboard marks in the layout as it stands; nil for a preset.
  TStep* MarkedStep() const;
  void DrawHintAt(QPainter& painter, const std::string& hint, const std::optional<QPoint>& at);
  // The room a hint starting At may take: to the display's right edge.
  QRect HintRoom(const QPoint& at) const;
  // What Stop's hint takes while it is marked; empty without a hint.
  QRect StopHintArea(const TKeyStop& stop) const;
  void PaintHintLine(QPainter& painter);
  void PaintHoverFrame(QPainter& painter);
  void PaintScoreRow(QPainter& painter);
  int CurrentPresetNumber();
  void MouseMoveManual(const QPoint& point);
  void ClickManual(const QPoint& point, bool ctrl);
  // The stop under Point, if any.
  std::optional<TKeyStop> StopAt(const QPoint& point) const;
  // Chooses the step or preset of Stop; Ctrl copies the current preset's
  // selections into a preset chosen.
  void ChooseStop(const TKeyStop& stop, bool ctrl);
  bool IsStop(const TKeyStop& stop) const;
  // Whether the keyboard marks a stop of the layout as it stands.
  bool MarkedNow() const;
  TRect StopRect(const TKeyStop& stop) const;
  // The hint of Stop: its step's, or the preset button's.
  std::string StopHint(const TKeyStop& stop) const;
  void MarkForKeyboard(const TKeyStop& stop);
  bool IsPressKey(const QKeyEvent& event);
  void PaintKeyMark(QPainter& painter);
  // Puts the display or its scroll area in the Tab order, whichever takes
  // the keyboard in the mode shown.
  void FollowModeForKeyboard();

  void PaintInfoBox(QPainter& painter, TEdge* edge);

  // The step table's label and title columns of the last layout.
  int strip_label_width_ = 0;
  int strip_info_width_ = 0;
  bool fitting_ = false;
  TKeyStop key_mark_;
  // Where the marked stop's hint stands, as last laid out; none while
  // nothing is marked.
  std::optional<QRect> marked_hint_;
};

// The display of Trainer, created and linked on first use; Parent becomes
// its parent (and owner) every time.
TTrainerGUI* GetTrainerGui(TEnvelopeTrainer& trainer, QWidget* parent);

}  // namespace orv
