#pragma once

#include <QImage>
#include <QObject>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "drawing/ScanTypes.h"

class QPainter;

namespace orv {

class TScanLines;

// How a size is given: a fixed number of pixels, a share of the free width,
// height, longer or shorter side or area, and so on.
enum class TSizeMetric : uint8_t {
  smManual,
  smClient,
  smCallback,
  smExact,
  smPercent,
  smPermil,
  smWidthPercent,
  smWidthPermil,
  smHeightPercent,
  smHeightPermil,
  smLongsidePercent,
  smLongsidePermil,
  smShortsidePercent,
  smShortsidePermil,
  smMysidePercent,
  smMysidePermil,
  smOthersidePercent,
  smOthersidePermil,
  smAreaPercent,
  smAreaPermil,
  smZero,
  smUndefined
};

struct TPaintMetric {
  TSizeMetric Kind = TSizeMetric::smManual;
  int Value = 0;
};

struct TPaintSpacing {
  TSizeMetric Kind = TSizeMetric::smManual;
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
};

// Sets the kind and all four sides of Spacing.
void InitPaintBox(TPaintSpacing& spacing, TSizeMetric kind, int value);

// Dock codes of painter items.
enum : uint8_t {
  kDockNone = 0,
  kDockLeft = 1,
  kDockTop = 2,
  kDockRight = 3,
  kDockBottom = 4,
  kDockFill = 5,
  kDockPlaced = 7,  // 7 + clock hour (7 centre, 8..19 one to twelve o'clock)
};

// The widget a painter tree is shown on: it paints through OnPaint.
class TPaintBox : public QWidget {
 public:
  using QWidget::QWidget;
  std::function<void(QPainter& canvas)> OnPaint;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A retained-mode tree of painted items. An item owned (as Qt parent) by
// another painter is its child; any other item is a root, which lays the
// tree out by docking and size metrics, paints it into one scan-line
// surface that lives only during the paint pass, and hit-tests mouse actions
// down to the topmost item, whose link text it hands back.
class TPainter : public QObject {
 public:
  explicit TPainter(QObject* owner);
  ~TPainter() override;

  int PaintCount = 0;
  int OwnerValue = 0;
  uint8_t RowPosition = 0;
  int FontSize = 0;
  std::string Text;
  int64_t HideAt = 0;
  std::string HideCommand;
  TPainter* HideTarget = nullptr;
  float MinAspect = 0;
  float MaxAspect = 0;
  int Layer = 0;
  bool Enabled = true;
  bool Visible = true;
  int Count = 0;
  bool Dirty = false;
  TRect OuterRect;
  TRect BoxRect;
  TRect ContentRect;
  TRect TextRect;
  TPaintBox* PaintBox = nullptr;
  int CornerRadius = 0;
  int FontGroup = 0;
  int ButtonGroup = 0;
  TRect LayoutRect;
  TPainter* Parent = nullptr;
  uint8_t Dock = kDockNone;
  std::function<void(TPainter* sender, std::string& text)> OnGetText;
  std::string Link;
  std::function<void(TPainter* sender)> OnPaint;
  std::vector<std::string> LogList;  // the root's layout trace
  TScanColor FillColor{};
  TScanColor BorderColor{};
  TScanColor TextColor = TScanColor::FromValue(0xFF000000);
  TPainter* Captured = nullptr;
  std::array<int, 4> MarginWidths{};
  std::array<int, 4> PaddingWidths{};
  TPaintMetric WidthMetric;
  TPaintMetric HeightMetric;
  TPaintSpacing Margin;
  TPaintSpacing Padding;

  std::string Name() const { return objectName().toStdString(); }
  TPainter* GetRoot();
  TPainter* GetChild(int n) const;
  int GetChildCount() const;
  std::vector<TPainter*> Children() const;
  QImage* GetBitmap();
  TScanLines* GetScanLines();
  bool IsShown() const;
  bool IsActive() const;

  virtual int CalcFontSize(bool useGroup);
  virtual void Arrange();
  virtual void SetEnabled(bool value);
  virtual void SetVisible(bool value);
  virtual void PaintSelf() {}
  // The paint pass; the root copies its surface onto Canvas (the paint
  // box's painter) when one is given.
  virtual void Paint(QPainter* canvas = nullptr);
  virtual TRect GetBaseRect() const { return {0, 0, 100, 100}; }
  virtual void Invalidate();
  virtual int GetCount() const { return Count > 1 ? Count : 1; }
  virtual void DoChanged() { Invalidate(); }
  virtual std::string GetLink(int, int) { return {}; }
  virtual bool ShowChild(TPainter* child);
  virtual bool Hide();
  virtual void PaintShape();
  virtual void PaintText();
  virtual void Notify(TPainter* item);
  virtual bool HandleCancel();
  // Action 1 press, 2 move, 3 release.
  virtual void MouseAction(int x, int y, std::string& link, const std::string& text, int action);

  // ---- text and drawing helpers (during a paint pass) -----------------------
  void GetText(std::string& s);
  void SetText(const std::string& s) { Text = s; }
  std::string DisplayText();
  TRect MeasureText(const std::string& text, int size);
  int FitFontSize(const std::string& text, int maxWidth, int maxHeight);
  void DrawText(const std::string& text, int size, TScanColor color, TPoint point,
                TClockAnchor anchor, bool measureOnly, TRect& r);
  void DrawTextCentred(const std::string& text, int size, TScanColor color, TPoint point,
                       TClockAnchor anchor, TRect& r);
  void DrawFrameRect(const TRect& r, TScanColor fill, TScanColor border);
  void DrawRoundBox(const TRect& r, TScanColor fill, int radiusX, int radiusY, TScanColor border);
  void DrawRoundBoxPercent(const TRect& r, int percent, TScanColor fill, TScanColor border);
  void DrawPolygon(const std::vector<TPoint>& points, TScanColor fill, TScanColor border);
  bool DrawShapeSpec();
  // The corners a shape text names (empty for "none" and for fewer than
  // three points).
  std::vector<TPoint> ShapePoints(const std::string& spec) const;

  TPainter* HitTest(int x, int y, bool onlyShown);
  void CheckTimers();
  void HideAfter(int64_t milliseconds);

  int ResolveSize(TSizeMetric kind, int value, int which, int d, int w, int h) const;
  // Visits the buttons of the subtree; buttons are not walked into.
  void WalkButtons(const std::function<void(class TAppButton*)>& visit);

 protected:
  void Log(const std::string& line);
  TRect MapRect(const TRect& r);
  TPoint MapPoint(TPoint p);
  void ArrangeChildren();
  void ArrangeLayer(int layer, int& nextLayer);
  void PlaceChild(TPainter* child);
  TRect Inset(const TRect& r, const TPaintSpacing& spacing, std::array<int, 4>& widths) const;
  void FindPaintBox();
  void SetPaintBoxDown(TPaintBox* box);
  void CollectHits(int x, int y, bool onlyShown, std::vector<TPainter*>& hits);

 private:
  std::unique_ptr<QImage> bitmap_;
  std::unique_ptr<TScanLines> scanLines_;
};

// A box with a centred text.
class TAppPanel : public TPainter {
 public:
  using TPainter::TPainter;
  void PaintSelf() override;
};

// A grey overlay over what lies below it; a press closes it ("cmd:veil_off").
class TAppVeil : public TPainter {
 public:
  explicit TAppVeil(QObject* owner);
  int64_t ShownAt = 0;
  bool Closable = true;

  void SetVisible(bool value) override;
  void PaintSelf() override;
  bool HandleCancel() override;
  void MouseAction(int x, int y, std::string& link, const std::string& text, int action) override;
};

// A rounded push button: a press yields its link unless it comes within
// Debounce ms of the last accepted one, and flashes PressedColor.
class TAppButton : public TAppPanel {
 public:
  explicit TAppButton(QObject* owner);
  int64_t FirstPress = 0;
  int64_t LastPress = 0;
  int64_t HighlightUntil = 0;
  int64_t Debounce = 100;
  int64_t HighlightTime = 80;
  TScanColor PressedColor = TScanColor::FromValue(0xFFFFA500);

  void PaintSelf() override;
  void MouseAction(int x, int y, std::string& link, const std::string& text, int action) override;
  // Ends a highlight that has run out (or any, with Force); true when ended.
  bool EndHighlight(bool force);
};

}  // namespace orv
