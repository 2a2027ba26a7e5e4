#pragma once

#include <QFont>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <string>

#include "drawing/Colors.h"
#include "drawing/ScanTypes.h"

class QPainter;
class QTimer;

namespace orv {

enum class TSlideMode { smSet = 0, smTrack = 1 };

// A vertical value slider: a track down the middle, a rounded knob the user
// drags or steps, an optional pyramid behind the track, labels at both ends
// taken from the caption ("bottom|top") and the value on the knob. PosTop is
// the value at the top end and PosBottom the one at the bottom end, in either
// order. Every change the slider makes is reported through OnSlideChange.
class TSlider : public QWidget {
 public:
  using TSlideChange = std::function<void(TSlider* sender, int position, TSlideMode mode)>;
  // Gets the position and an empty caption; returns the knob's text.
  using TWriteKnob = std::function<std::string(TSlider* sender, int position, std::string caption)>;
  using TMouseMoveEvent =
      std::function<void(TSlider* sender, Qt::KeyboardModifiers shift, int x, int y)>;

  explicit TSlider(QWidget* parent = nullptr);

  // ---- settings ---------------------------------------------------------
  TColor BgColor() const { return bgColor_; }
  void SetBgColor(TColor color);
  TColor PyramidColor() const { return pyramidColor_; }
  void SetPyramidColor(TColor color);
  bool Pyramid() const { return pyramid_; }
  void SetPyramid(bool value);
  bool Pyrami2() const { return pyrami2_; }
  void SetPyrami2(bool value);
  bool Smooth() const { return smooth_; }
  void SetSmooth(bool value);
  TColor KnobColor() const { return knobColor_; }
  void SetKnobColor(TColor color);
  // Stored only: both knob outlines come from KnobColor.
  TColor KnobBorder() const { return knobBorder_; }
  void SetKnobBorder(TColor color);
  int Decimals() const { return decimals_; }
  void SetDecimals(int value);
  // The pyramid is hidden for a Tag of 300 or more.
  int Tag = 0;
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);

  TSlideChange OnSlideChange;
  TWriteKnob OnWriteKnob;
  // Replaces the slider's own drawing when set.
  std::function<void(TSlider* sender, QPainter& canvas)> OnPaint;
  TMouseMoveEvent OnMouseMove;

  // ---- values -----------------------------------------------------------
  enum Index { kPosition = 0, kPosTop, kPosBottom, kDX, kDY, kKnobHeight };
  // Stores one of the six indexed values with its clamp; an equal value
  // changes and reports nothing.
  void SetValue(int index, int value);
  int Position() const { return position_; }
  void SetPosition(int value) { SetValue(kPosition, value); }
  int PosTop() const { return posTop_; }
  void SetPosTop(int value) { SetValue(kPosTop, value); }
  int PosBottom() const { return posBottom_; }
  void SetPosBottom(int value) { SetValue(kPosBottom, value); }
  int DX() const { return dx_; }
  void SetDX(int value) { SetValue(kDX, value); }
  int DY() const { return dy_; }
  void SetDY(int value) { SetValue(kDY, value); }
  // The stored height; refits it to the font afterwards when the slider has a
  // parent, so a refit shows from the next read on.
  int GetKnobHeight();
  void SetKnobHeight(int value) { SetValue(kKnobHeight, value); }
  int GetFontSize() const;
  void SetFontSize(int size);

  int RangeLow() const { return std::min(posTop_, posBottom_); }
  int RangeHigh() const { return std::max(posTop_, posBottom_); }
  // Moves Position by Delta when that stays in the range (always, clamped,
  // when the range is one value); false when it did not.
  bool StepBy(int delta);
  bool StepDown(int delta) { return StepBy(-delta); }
  // Places the knob for Position, and repaints with Repaint.
  void UpdateKnob(bool repaint);
  // Raises KnobHeight to 2 x round(0.6 h) and lowers it to 2 x round(0.7 h),
  // h the bold text height (only with a parent).
  void FitKnobToFont();
  // The knob caption for Position.
  std::string KnobText();

  // ---- state ------------------------------------------------------------
  const TRect& KnobRect() const { return knobRect_; }
  bool Dragging() const { return dragging_; }
  bool FineDrag() const { return fineDrag_; }
  bool Repeating() const { return repeating_; }
  QTimer* RepeatTimer() const { return repeatTimer_; }
  const std::string& TopLabel() const { return topLabel_; }
  const std::string& BottomLabel() const { return bottomLabel_; }
  int TrackTop() const { return trackTop_; }
  int TrackBottom() const { return trackBottom_; }
  void SplitCaption();
  // One auto-repeat tick (the repeat timer's handler).
  void RepeatTimerTick();

 protected:
  void DoSlideChange(int position, TSlideMode mode);
  bool HasParentForm() const { return parentWidget() != nullptr; }

  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  int Span() const { return height() - 2 * dy_ - knobHeight_; }
  void UpdateKnobRect();
  void SetKnobTop(int top);
  void BeginKnobDrag(Qt::KeyboardModifiers modifiers, int y);
  void DragMove(Qt::KeyboardModifiers modifiers, int x, int y);
  void StartRepeat(int y);
  void StepTowardTarget();
  void Paint(QPainter& canvas);
  void PaintPyramid(QPainter& canvas);
  void PaintCentreLine(QPainter& canvas);
  void PaintLabels(QPainter& canvas);
  void PaintKnob(QPainter& canvas);
  void PaintKnobCaption(QPainter& canvas);
  int TextHeight(const std::string& text) const;

  TColor bgColor_ = 0xF0F0F0;
  TColor pyramidColor_ = 0xD0D0D0;
  bool pyramid_ = false;
  bool pyrami2_ = false;
  bool smooth_ = true;
  int position_ = 0;
  int posTop_ = 1;
  int posBottom_ = 10;
  int dx_ = 2;
  int dy_ = 2;
  int knobHeight_ = 16;
  TColor knobColor_ = 0xBABABA;
  TColor knobBorder_ = 0x808080;
  int decimals_ = 0;
  std::string caption_ = " ";
  QFont canvasFont_;

  bool dragging_ = false;
  int lastReported_ = -1;
  int grabOffset_ = 0;
  QTimer* repeatTimer_ = nullptr;
  bool firstPaintDone_ = false;
  bool fineDrag_ = false;
  int repeatTargetY_ = 0;
  bool repeating_ = false;
  std::string topLabel_;
  std::string bottomLabel_;
  int trackTop_ = 0;
  int trackBottom_ = 0;
  TRect knobRect_;
};

}  // namespace orv
