#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "drawing/Colors.h"
#include "drawing/ScanTypes.h"

class QPainter;

namespace orv {

class TCompressedImageList;

// A position along one axis of an item of size A inside an extent C:
// 0 centred; below 0 from the far edge; 1..999 pixels from the near edge;
// 1000..1999 that percent of the free space; 2000..2999 centred on a point at
// that percent of the extent; 3000 and above centred.
using TButtonPosCode = int32_t;
int CalcButtonPos(TButtonPosCode code, int a, int c);

// An owner-drawn flat push button: a face colour, an optional glyph from an
// image list and a caption, each per visual state (0 disabled, 1 normal, 2 hot,
// 3 down). Buttons with a group index behave like a radio group among the
// buttons of the same parent. The click fires on the press of any mouse
// button, never on the release. Given a focus policy, the keyboard reaches
// it: it shows the focus mark, and Space or Enter press it as a click does.
class TGraphicButton : public QWidget {
 public:
  using TClickEvent = std::function<void(TGraphicButton* sender)>;

  explicit TGraphicButton(QWidget* parent = nullptr);

  // ---- settings ---------------------------------------------------------
  bool AllowAllUp = false;     // a press on a down grouped button raises it
  bool ClickWhenDown = false;  // a press on a down grouped button still clicks
  int FontSize = 11;
  int DisabledTint = 90;  // percent a disabled glyph and caption fade
  TColor GlyphFromColor = 0;
  TColor GlyphToColor = 0;
  // Layout 1: the glyph is sized for a button this high when the button is
  // higher (0: for the button's height), so a tall caption keeps its room.
  int GlyphBand = 0;
  // Layout 1: the caption breaks into lines within the button's width,
  // between words, inside a word only where it is wider than a line.
  bool WrapCaption = false;
  // Layout 3: a caption taller than the room under the glyph keeps its line,
  // the glyph taking what is left above it (a bar whose captions follow a
  // large text size).
  bool GlyphYieldsToCaption = false;
  TClickEvent OnClick;
  // Replaces the whole drawing when set.
  std::function<void(TGraphicButton* sender, QPainter& canvas)> OnCustomPaint;

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);

  // Entries 0..3 are the faces of the states 0..3, 4..7 their captions.
  TColor Color(int index) const { return colors_.at(index); }
  void SetColor(int index, TColor color);
  void SetColors(TColor face, TColor downFace, TColor caption, TColor downCaption);
  bool Bold(int state) const { return bold_.at(state); }
  void SetBold(int state, bool value);
  int GetImageIndex(int state) const { return imageIndex_.at(state); }
  void SetImageIndex(int state, int index);
  TCompressedImageList* Images() const { return images_; }
  void SetImages(TCompressedImageList* images);

  int Layout() const { return layout_; }
  void SetLayout(int layout);
  int GlyphMargin() const { return glyphMargin_; }
  void SetGlyphMargin(int percent);
  int Spacing() const { return spacing_; }
  void SetSpacing(int pixels);
  int GroupIndex() const { return groupIndex_; }
  void SetGroupIndex(int group);
  void SetGlyphX(TButtonPosCode code);
  void SetGlyphY(TButtonPosCode code);
  void SetTextX(TButtonPosCode code);
  void SetTextY(TButtonPosCode code);
  void SetAllowAllUp(bool value) { AllowAllUp = value; }
  void SetClickWhenDown(bool value) { ClickWhenDown = value; }

  bool Down() const { return down_; }
  // Only grouped buttons go down; going down raises the rest of the group.
  void SetDown(bool value);

  // ---- state ------------------------------------------------------------
  int GetState() const;
  // The state of the last paint.
  int State() const { return state_; }
  const TRect& GlyphRect() const { return glyphRect_; }
  bool IsMouseInside() const { return mouseInside_; }
  // Repaints when the visual state changed since the last paint.
  void UpdateState();
  // Height := text height of "1qgfIHg" and the caption, times Factor.
  void FitHeightToFont(double factor);
  // The caption font of a state.
  QFont CaptionFont(int state) const;
  // Layout 1: where the caption starts.
  int CaptionLeft() const;
  // The height of the caption broken into lines of Width pixels.
  int WrappedCaptionHeight(int width) const;

 protected:
  virtual void DoPaint(QPainter& canvas);
  virtual void PaintBackground(QPainter& canvas);
  virtual void DoClick();

  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool event(QEvent* event) override;

 private:
  // What a click does: a grouped button goes down (or up), then OnClick.
  void Press();
  void ReleaseGroup();
  void PlaceGlyph(int& refX, int& refY);
  void PaintGlyph(QPainter& canvas);
  void PaintCaption(QPainter& canvas, int refX, int refY);

  std::string caption_;
  std::array<TColor, 8> colors_ = {0xF6F6F6, 0xF0F0F0, 0xC0C0C0, 0xA0A0A0,
                                   0xC0C0C0, 0x000000, 0x000000, 0xFFFFFF};
  std::array<int, 4> imageIndex_ = {-1, -1, -1, -1};
  std::array<bool, 4> bold_ = {false, false, false, false};
  TCompressedImageList* images_ = nullptr;
  int glyphMargin_ = 12;
  int spacing_ = 0;
  bool down_ = false;
  TButtonPosCode glyphX_ = 0;
  TButtonPosCode glyphY_ = 0;
  int groupIndex_ = 0;
  TButtonPosCode textX_ = 0;
  TButtonPosCode textY_ = 0;
  int layout_ = 0;
  TRect glyphRect_;
  int state_ = 1;
  bool mouseInside_ = false;
};

// Whether Widget is a button, which Space presses: a drawn one or one of Qt's.
bool IsButton(const QWidget* widget);

// A button with that parent, caption, group and click handler.
TGraphicButton* CreateGraphicButton(QWidget* parent, const std::string& caption, int groupIndex,
                                    TGraphicButton::TClickEvent onClick);

}  // namespace orv
