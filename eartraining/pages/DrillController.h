#pragma once

// The small floating control panel of the ear course's exercises: four arrow
// buttons around a centre, a close box, a row of answer marks, captions
// beside the arrows, arrow keys as shortcuts and a panel the learner drags
// about, whose position is stored. It knows nothing of exercises: its owner
// fills the buttons through one callback and receives presses through another.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "drawing/Colors.h"
#include "eartraining/pages/ScorePainter.h"
#include "foundation/Rect.h"

class QPainter;

namespace orv {

class TDrillController;
class TXMLNode;

struct TDrillButton {
  int32_t Index = 0;
  TRect Rect;
  std::string Caption;
  bool Enabled = false;
  bool Visible = false;
  bool Highlighted = false;
  bool Pressable = false;
};

// The controller's drawing surface; paints through the controller and hands
// it the mouse.
class TDrillPaintPanel : public QWidget {
 public:
  TDrillPaintPanel(QWidget* parent, TDrillController* controller);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  TDrillController* controller_;
};

class TDrillController : public QObject {
 public:
  using ButtonStateCallback = std::function<void(TDrillController* sender, TDrillButton& button)>;
  using ButtonPressCallback = std::function<void(TDrillController* sender, int zero, int index)>;

  explicit TDrillController(QObject* owner);
  ~TDrillController() override;

  static constexpr int kButtonCount = 6;
  static constexpr int kCloseBox = 5;
  static constexpr int64_t kOtherButtonGapMs = 160;
  static constexpr int64_t kSameButtonGapMs = 180;

  TScorePainter ScorePainter;
  int32_t ButtonSize = 0;
  int32_t ScoreHeight = 26;
  TColor BackgroundColor = RGBToColor(255, 251, 240);
  TColor BorderColor = clBlack;
  bool DownBelowCentre = false;
  ButtonStateCallback OnButtonState;
  ButtonPressCallback OnButtonPress;

  std::array<TDrillButton, kButtonCount> Buttons;
  TRect ScoreRect;

  // ---- settings ----
  int GetLeft() const;
  int GetTop() const;
  int GetWidth() const;
  int GetHeight() const;
  void SetLeft(int value);
  void SetTop(int value);
  void SetWidth(int value);
  void SetHeight(int value);
  void SetScoreCompact(bool compact) { ScorePainter.Compact = compact; }
  // Where the panel stands until the learner moves it: the owner's free
  // place, given again whenever that place changes. A place the learner
  // gave is kept in the settings and wins.
  void SetDefaultPlace(const TRect& place);
  // Whether the settings hold a place the learner gave (marked as such).
  bool HasLearnersPlace() const;

  // ---- panel ----
  void SetArea(const TRect& area);
  const TRect& Area() const { return area_; }
  void Attach(QWidget* parent, TXMLNode* settings, const TRect& area);
  void FreePanel();
  void Invalidate();
  bool IsShown() const;
  QWidget* Panel() const { return panel_; }
  TXMLNode* SettingsNode() const { return settings_; }
  void ClampToArea();

  // ---- input ----
  bool HandleArrowKey(int key);
  // Whether Key is one of the arrows HandleArrowKey answers to.
  static bool IsArrowKey(int key);
  void AddResult(char letter);
  bool PressButton(int index);
  int HoveredButton() const { return hovered_; }
  bool IsDragging() const { return dragging_; }
  // Mouse handling in panel coordinates, with the screen position for drags.
  void MouseDown(QPoint local, QPoint global);
  void MouseMove(QPoint local, QPoint global);
  void MouseUp();
  void MouseLeave();

  // ---- captions ----
  // The least panel size that holds every caption whole beside its arrow in
  // Font, with the buttons and the marks (only where ButtonSize sets the
  // buttons' size; else the present size). With SidesAbove the captions of
  // the left and right arrows stand above them, each ending at its arrow's
  // outer edge, which takes less width.
  QSize NeededSize(const QFont& font, bool sides_above = false) const;
  // Asks the owner for every button's caption and state.
  void RefreshButtons();
  // The panel's font, bold, set smaller only where the captions need more
  // room than the panel has, and never below CaptionFloorPoints; at each
  // size the side captions stand beside their arrows where that fits, else
  // above them.
  QFont CaptionFont() const;
  bool SideCaptionsAbove() const;
  int32_t CaptionFloorPoints = 6;
  // Where each caption was last drawn, in panel coordinates (empty where
  // none was).
  std::array<QRect, kButtonCount> CaptionRects;

  // ---- drawing, in order ----
  virtual void Layout();
  virtual void Repaint(QPainter& painter);
  virtual void PaintButton(QPainter& painter, int index);
  virtual void PaintBackground(QPainter& painter);
  virtual void PaintButtons(QPainter& painter);
  virtual void PaintHover(QPainter& painter);
  virtual void PaintScore(QPainter& painter);

 private:
  struct CaptionFit {
    QFont font;
    bool sides_above = false;
  };
  CaptionFit FitCaptions() const;
  int ButtonAt(QPoint point) const;
  void UpdateHover(int index);
  void SaveSettings();
  int StoredPlaceValue(std::string_view name, int fallback) const;
  void MarkLearnersPlace();

  QPointer<TDrillPaintPanel> panel_;
  TXMLNode* settings_ = nullptr;
  TRect area_;
  TRect default_place_{100, 100, 450, 300};
  int hovered_ = 0;
  bool dragging_ = false;
  bool sides_above_ = false;  // as the last paint drew them
  int drag_left_ = 0;
  int drag_top_ = 0;
  QPoint drag_start_;
  int64_t last_press_time_ = 0;
  int last_press_index_ = 0;
};

}  // namespace orv
