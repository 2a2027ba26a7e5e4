#pragma once

// The editor of a tempo plan: either a metronome (one tempo on a vertical
// slider, or tapped in on a pad) or a speed curve of seventeen points whose
// tempos follow a curve through four control points on a grid of seventeen
// tempo rows. Every edit is written back as attributes of the XML node the
// editor is attached to (a drill's node in the drill history, or a clip's
// "speed_curve" node) and copied into the shared plan the players read.
//
// Drill mode edits tempos in beats per minute; media mode edits percentages
// of a clip's recorded speed.

#include <QPoint>
#include <QRect>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "shell/FontSizes.h"
#include "sound/SpeedCurve.h"

class QLabel;
class QPainter;
class QSlider;
class QTimer;
class QToolButton;

namespace orv {

class TCustomNumberSpinner;
class TSlider;
class TXMLNode;

struct TSpeedControlPoint {
  int Column = 0;  // 0..16
  int Row = 0;     // 0..16
  bool operator==(const TSpeedControlPoint&) const = default;
};

class TfrSpeedCurve : public QWidget, public ISizesItself, public ISpeedCurveDisplay {
 public:
  using TNotifyEvent = std::function<void(QObject* sender)>;

  // Creates the frame on `parent` (which owns it) feeding `data` (not owned;
  // it must outlive the frame): hooks the plan, loads the defaults and lays
  // the controls out.
  TfrSpeedCurve(QWidget* parent, TSpeedCurveData* data);
  static TfrSpeedCurve* CreateWithData(QWidget* parent, TSpeedCurveData* data);
  ~TfrSpeedCurve() override;

  // ---- components (owned through the widget tree) ------------------------
  QWidget* pnlBG = nullptr;
  QToolButton* btnMetronome = nullptr;
  QToolButton* btnSpeedCurve = nullptr;
  QToolButton* btnUp = nullptr;
  QToolButton* btnDown = nullptr;
  QToolButton* btnPlus = nullptr;
  QToolButton* btnMinus = nullptr;
  QWidget* pbGrid = nullptr;
  QLabel* lbEstTime = nullptr;
  TSlider* slMM = nullptr;
  QWidget* TapMM = nullptr;
  TCustomNumberSpinner* ns1 = nullptr;
  TCustomNumberSpinner* ns2 = nullptr;
  TCustomNumberSpinner* ns3 = nullptr;
  TCustomNumberSpinner* ns1m = nullptr;
  TCustomNumberSpinner* ns2m = nullptr;
  TCustomNumberSpinner* ns3m = nullptr;
  QSlider* tbScGroovyere6 = nullptr;  // stored as "grv"; no effect here
  QSlider* tbScBlurAhead = nullptr;   // stored as "blr"; no effect here

  // ---- the plan ----------------------------------------------------------
  TXMLNode* Node = nullptr;  // the node edited (not owned); nil: nothing attached
  TSpeedCurveData* Data = nullptr;
  int32_t BaseTempo = 4000;  // tempo of row 0 in hundredths
  int32_t Step = 500;        // tempo difference of two rows in hundredths
  // Control points 1..4 (entry 0 unused).
  std::array<TSpeedControlPoint, 5> ControlPoints{};
  std::array<int, 17> PointRows{};
  int StartPoint = 0;
  int EndPoint = 16;
  int SelectedColumn = -1;
  int MinTempo = 30;
  int MaxTempo = 240;
  int MaxMediaTempo = 150;
  int32_t BandLow = 0;  // tempo band in hundredths, 0: none
  int32_t BandHigh = 0;
  int64_t ClipLength = 0;  // milliseconds of one media pass
  int PassBeats = 0;       // beats of one drill pass
  int CursorPoint = -1;
  int CursorPass = 0;
  int CursorTempo = 0;
  bool MediaMode = false;
  bool NoDrillMode = false;
  bool UseInitialCue = true;
  bool UseLoopCue = true;
  bool UseLoops = true;
  TNotifyEvent OnChange;
  TNotifyEvent OnMetronomeTempo;
  int UpdateDepth = 0;

  // ---- geometry (pixels), recomputed by every layout ----------------------
  int CellSize = 0;  // 0: derived from the frame's size
  int ColWidth = 8;
  int RowHeight = 8;
  int ButtonSize = 25;
  int MarkerSize = 10;
  int GridLeft = 22;
  int GridTop = 18;
  QRect GridRect;
  std::array<int, 17> RowY{};
  std::array<int, 18> ColX{};
  int TopMargin = 8;
  int BottomMargin = 8;
  bool AutoWidth = false;
  bool AutoHeight = false;
  // The frame is aligned to the top of its parent: the column width then
  // follows the width alone.
  bool AlignedTop = false;
  // The learner's text size in points (0 until the first font walk): above
  // the usual size the buttons and the tempo figures grow with it.
  int TextSize = 0;
  // The dot size of the tempo figures beside the grid.
  int FigureScale = 1;
  bool ShowCursorColumn = true;
  bool ShowCursorRow = true;

  // Hit regions.
  QRect StartMarkerRect, EndMarkerRect, StartLineRect, EndLineRect;
  std::array<QRect, 4> PointRects{};   // 1..3: the control points' squares
  std::array<QRect, 4> HandleRects{};  // the same grown, for the hover highlight

  // 0 none; 1 start marker, 2 end marker, 3 start line, 4 end line;
  // 5 dragging the start, 6 dragging the end; 7..9 control point 1..3.
  int Hover = 0;
  // 0 none, -1 start, -2 end, 1..3 control point.
  int DragMode = 0;
  QPoint DownPoint;
  // What the arrows move on the grid, named as DragMode names it.
  int KeyHandle = 1;

  // ---- mode ----------------------------------------------------------------
  // The plan's SpeedCurveMode; no plan counts as metronome mode.
  bool IsCurveMode() const;

  // ---- construction and attachment ---------------------------------------
  // Attaches the frame to `node` (nil detaches it) and loads its plan;
  // `mode` > 0 forces the speed curve, < 0 the metronome, 0 keeps the stored
  // mode. Neither saves the node nor calls OnChange.
  void LoadFromNode(TXMLNode* node, int mode);
  void LoadDefaults();
  void SetDefaultCurve(bool wide);
  void LoadAttributes();
  // Writes the plan into the node's attributes; when they changed, saves
  // the node's document (with `save`), copies the plan into Data and
  // answers true.
  bool SaveToNode(bool save);
  void WriteToData();
  // Saves and calls OnChange when the node changed; nothing during an update.
  void NotifyChanged();
  // The attached drill's id: the four digits after the tag's first
  // character, else its "id", else its sort key; empty without a node.
  std::string GetDrillId() const;

  // ---- settings given by the hosts ----------------------------------------
  void SetMediaMode(bool value);
  void SetNoDrillMode(bool value);
  void SetUseInitialCue(bool value);
  void SetUseLoopCue(bool value);
  void SetUseLoops(bool value);
  void SetClipLength(int64_t ms);
  void SetPassBeats(int beats);
  // Marks the tempo band low..high (whole units); low < 1 or high < low
  // clears it. With `scroll` the untouched default curve moves to show it.
  void SetBarRange(int low, int high, bool scroll);
  // Marks the speed point being played; -1 clears.
  void SetCurrentX(int point, int pass);
  void SetInitialCueBeats(int value);
  void SetLoopCueBeats(int value);
  void SetLoopCount(int value);
  void SetSliderTempo(int value);
  void UpdateControls(bool force);
  void ArrangeControls(bool force);

  // ---- the curve -------------------------------------------------------------
  void SetControlPoints(int r1, int r2, int r3, int c2, int c3, int selected);
  void ApplyControlPoints();
  bool IsDefaultCurve() const;
  void SetBaseTempo(int32_t value);
  void SetStep(int32_t value);
  // Start 0..13, end 3..16, end at least start + 3: the other point moves.
  void SetStartPoint(int value);
  void SetEndPoint(int value);
  // Keeps the base and rows balanced around the middle of the grid; the
  // tempos stay.
  void CentreCurve();
  void RescaleStep(int32_t old_step, int32_t new_step);
  // Row tempo in hundredths, and a point's whole-unit tempo.
  int32_t RowTempo(int row) const { return BaseTempo + row * Step; }
  int PointTempo(int point) const;
  int32_t HighestBase() const;
  int32_t LowestTempo() const { return MinTempo * 100; }
  int32_t HighestTempo() const;

  // ---- commands (the buttons' and controls' handlers) ----------------------
  void OnSelectMMorSC(QObject* sender);
  void UpDnClick(QObject* sender);
  void PlusMinusClick(QObject* sender);
  void slMMSlideChange();
  std::string slMMWriteKnob(int position) const;
  void NsChange(QObject* sender);
  void NSCustomWrite(QObject* sender, std::string& text);
  // The loop spinners' own words for 0 and 1 loops; empty for other counts.
  static std::string LoopsWord(int loops);
  // One tick of the slider's delay timer.
  void SliderTimerTick();
  QTimer* SliderTimer() const { return sliderTimer_; }
  // A press on the tap pad; `ctrl` averages over the recent taps.
  void OnTapMM(bool ctrl);
  int TapCount() const { return tapCount_; }
  // Recomputes the estimated duration shown under the grid.
  void UpdateEstimate();
  // Seconds as "mm:ss", or "h:mm:ss" from one hour on (rounded half to even).
  static std::string FormatDuration(double seconds);

  // ---- the grid (SpeedCurveGrid.cpp) ----------------------------------------
  // Draws the grid (the grid box's paint handler).
  void pbGridPaint(QPainter& painter);
  void GridMouseDown(int x, int y);
  void GridMouseMove(int x, int y);
  void GridMouseUp(int x, int y);
  void pbGridDblClick();
  void GridMouseLeft();
  int HitTest(int x, int y) const;
  void UpdateHover(int x, int y);
  // The keys the grid takes: the arrows.
  static bool IsGridKey(int key);
  // An arrow key on the grid (with Ctrl: `ctrl`); whether it was the grid's.
  bool GridKey(int key, bool ctrl);
  // The hover the keyboard's choice shows as while the grid has the keyboard.
  int KeyHover() const;
  void TapMMPaint(QPainter& painter);

  // Takes the learner's text size for the buttons and figures; the other
  // controls keep the fonts the editor gives them.
  bool SizeItself(int size) override;
  // The plan's changes repaint the grid.
  void SpeedPlanChanged() override;
  void LoopNumberChanged() override;

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void CreateControls();
  QWidget* CreateGridBox(QWidget* parent);
  QWidget* CreateTapPad(QWidget* parent);
  void BeginUpdate() { ++UpdateDepth; }
  void EndUpdate() { --UpdateDepth; }
  bool InitialCueInEffect() const;
  bool LoopCueInEffect() const;
  bool LoopsInEffect() const;
  // Whether the spinner is shown in the current mode.
  bool SpinnerShown(const TCustomNumberSpinner* spinner) const;
  // Every caption a cue-beat spinner can show, singular and plural.
  static std::vector<std::string> CueCaptions();
  void MarkEdited();
  void ShiftRows(int delta);
  bool CanShiftRows(int delta) const;
  void CorrectStartEnd(bool start_was_set);
  void ScrollToBand();
  void UpdateCursorFromData();
  void RedrawGlyphs();
  void ComputeGeometry();
  void UpdateHitRegions();
  void UpdatePointRects();
  void FrameResize();
  void ShowCursorWalk();
  int RowUnder(int y) const;
  int ColumnUnder(int x) const;
  // Puts control point k on Row and, for the two free ones, Column (-1:
  // where it is), as a drag does; whether it moved.
  bool PlaceControlPoint(int k, int row, int column);
  // Moves the run's start or end to Target, as a drag of its marker does.
  void MoveRunEnd(bool end, int target);

  QTimer* sliderTimer_ = nullptr;
  int64_t sliderDeadline_ = 0;
  bool inSliderTick_ = false;
  std::array<int64_t, 9> taps_{};
  int tapCount_ = 0;
  bool editMarkPending_ = false;
  QSize arrangedSize_;
};

}  // namespace orv
