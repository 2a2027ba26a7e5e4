#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "drawing/Colors.h"
#include "drawing/ScanTypes.h"

class QPainter;

namespace orv {

// Where a key turns a value of the range Min..Max from Position: Up and
// Right a twentieth of the range up (at least 1), Down and Left as much down,
// Page Up and Down four such steps, Home to Min and End to Max; none for any
// other key. The caller keeps the result inside the range as it does its own.
std::optional<int> TurnedByKey(int key, int position, int min, int max);

enum class TOutOfRangeAction { oaIgnore, oaNearest };
enum class TPositionIndicator { piRadiusLine, piDot, piOther1, piOther2, piOther3, piOther4 };

// The knob's face, pointer ends and caption box for a size and its settings.
struct TKnobGeometry {
  TRect Knob;      // the square face area
  TRect Label;     // the caption area
  TPoint Center;   // of the face
  int Radius = 0;  // of the face
};

// A rotary knob: a round face with a pointer line and a caption below. A
// vertical drag turns Position1 (up increases it); with Shift held at the
// press, and when Radius2 > Radius1, a horizontal drag moves Position2. Tab
// reaches it, marked while it has the keyboard, and the arrow keys (a
// twentieth of the range), Page Up and Down (four such steps), Home and End
// turn Position1.
class TVolumeKnob : public QWidget {
 public:
  explicit TVolumeKnob(QWidget* parent = nullptr);

  // Background; clNone takes the parent's colour.
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  TColor Color1() const { return color1_; }
  void SetColor1(TColor color);
  TColor Color2() const { return color2_; }
  void SetColor2(TColor color);
  TColor ColorBorder() const { return colorBorder_; }
  void SetColorBorder(TColor color);
  bool Active() const { return active_; }
  void SetActive(bool value);
  TOutOfRangeAction OutOfRangeAction = TOutOfRangeAction::oaIgnore;
  TPositionIndicator PositionIndicator() const { return indicator_; }
  void SetPositionIndicator(TPositionIndicator value);
  // 0 reads as Height div 2 - 4.
  int CenterY() const { return centerY_ != 0 ? centerY_ : height() / 2 - 4; }
  void SetCenterY(int value) { centerY_ = value; }
  int Radius1() const { return radius1_; }
  void SetRadius1(int value);
  int Radius2() const { return radius2_; }
  void SetRadius2(int value);

  // The stored value read clamped into Min1..Max1.
  int GetPosition1() const;
  void SetPosition1(int value);
  int Min1 = 0;
  int Max1 = 100;
  void SetMax1(int value) { Max1 = value; }
  int Position2() const { return position2_; }
  void SetPosition2(int value);
  int Min2 = -100;
  int Max2 = 100;

  std::function<void(TVolumeKnob* sender)> OnChange;
  double ScaleX = 1.0;
  double ScaleY = 1.0;
  bool WritePosition() const { return writePosition_; }
  void SetWritePosition(bool value);
  int ExternalIndicators() const { return externalIndicators_; }
  void SetExternalIndicators(int value);
  int LabelHeightPercent() const { return labelHeightPercent_; }
  void SetLabelHeightPercent(int value);
  int MarginPercent() const { return marginPercent_; }
  void SetMarginPercent(int value);

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  // The font the caption is drawn in: the largest that fits the label's
  // height, no larger than the knob's font (up to 30 points); a caption
  // wider than the label loses its last characters.
  QFont LabelFont() const;
  // The size a knob Height pixels high needs to show its caption whole in
  // Caption's font, at least Least_width wide.
  QSize SizeForCaption(const QFont& caption, int height, int least_width) const;
  // Takes that size and Caption's font, its label tall enough for a line.
  void FitCaption(const QFont& caption, int height, int least_width);

  bool Dragging() const { return dragging_; }
  // "NS" (vertical) or "WE" (horizontal).
  const std::string& DragMode() const { return dragMode_; }

  TKnobGeometry Geometry() const;
  // The pointer's outer end E and inner end S, in doubled coordinates.
  void PointerEnds(const TKnobGeometry& g, TPoint& s, TPoint& e) const;
  void PaintKnob(QPainter& canvas);

 protected:
  void DoChange();
  // Drops what the last paint left and repaints (nothing is kept between paints).
  void FlushCache();

  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  TColor BackgroundColor() const;

  TColor color_ = 0xFFFFFF;
  TColor color1_ = 0x00FFFF;
  TColor color2_ = 0x0000FF;
  TColor colorBorder_ = 0;
  bool active_ = true;
  TPositionIndicator indicator_ = TPositionIndicator::piRadiusLine;
  int centerY_ = 14;
  int radius1_ = 16;
  int radius2_ = 0;
  int position1_ = 70;
  int position2_ = 0;
  bool writePosition_ = false;
  int externalIndicators_ = 0;
  int labelHeightPercent_ = 30;
  int marginPercent_ = 5;
  std::string caption_;

  int downX_ = 0;
  int downY_ = 0;
  int startPosition1_ = 0;
  int startPosition2_ = 0;
  bool dragging_ = false;
  std::string dragMode_;
};

// Writes N (>= 0) in the 5 x 7 dot digits, its last digit's rightmost column
// at X and its top row at Y; each further digit 5 pixels to the left. At a
// Scale above 1 every dot is a square of Scale pixels, and the digits stand
// 5 x Scale pixels apart.
void DrawDotNumber(QPainter& canvas, int n, int x, int y, TColor color, int scale = 1);

}  // namespace orv
