#pragma once

#include <QObject>
#include <functional>
#include <string>
#include <vector>

#include "drawing/Colors.h"
#include "foundation/Rect.h"

class QPainter;
class QWidget;

namespace orv {

// One item of an info panel. Kind: 0 hidden, 1 and 2 label, 3 button,
// 4 disabled button, 5 clickable item without colours of its own.
struct TButtonProperties {
  TRect ItemRect;
  int Kind = 0;
  std::string Text;
  std::string Text2;  // not used by the panel
  TColor BackColor = clWhite;
  int Tag = 0;  // not used by the panel
  TColor FontColor = clBlack;
};

// A panel of labels and rounded buttons painted onto the widget that owns it
// (its Qt parent). The host calls Paint from its painting and TrackMouse,
// ClickHover and ClearHover from its mouse handling.
class TOrvInfoPanel : public QObject {
 public:
  explicit TOrvInfoPanel(QWidget* owner);

  int Hover = 0;  // hovered item + 1, 0 for none
  bool Active = false;
  TRect Bounds;
  std::vector<TButtonProperties> Items;
  int ItemCount = 0;
  std::function<void(TOrvInfoPanel* sender, int index)> OnItemClick;
  TColor BackgroundColor = 0xF0F0F0;
  TColor FrameColor = 0x404040;

  QWidget* Owner() const;

  virtual bool IsActive() const { return Active; }
  // Active while the program is neither starting nor closing.
  virtual bool IsShowing() const;
  virtual bool IsTransparent() const { return false; }
  virtual void PaintBackground(QPainter& canvas);
  virtual void PaintItems(QPainter& canvas);
  virtual void Paint(QPainter& canvas);
  virtual void BeforePaint() {}
  virtual void ItemClick(int index);
  virtual bool IsItemEnabled(int index) const;

  // True when the point lies in Bounds (right and bottom edges outside);
  // hovers the first enabled item under it.
  bool TrackMouse(int x, int y);
  void ClickHover();
  void ClearHover();
  int GetHoverIndex() const { return Hover - 1; }

 protected:
  // Asks the owner to paint again.
  virtual void RepaintOwner();

 private:
  void SetHover(int hover);
};

// What the note-input tool offers for its display modes: the mode field its
// painter reads (0 docked at the bottom of the page ... 4 a square in the
// corner of the toolbar panel) and a repaint.
class TNoteInputDisplay {
 public:
  virtual ~TNoteInputDisplay() = default;
  virtual void SetDisplayMode(int mode) = 0;
  virtual void RepaintDisplay() = 0;
};

// Stores Mode 0..4 as the tool's display mode and repaints it; other values
// are ignored.
void SetNoteInputMode(TNoteInputDisplay* frame, int mode);

}  // namespace orv
