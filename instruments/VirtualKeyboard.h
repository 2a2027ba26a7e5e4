#pragma once

// The keyboard view the neck embeds for keyboard, wind and voice
// instruments: an 88-key piano inside margins that shows the instrument's
// playable range, the neck's marks with note names, a dot on middle C and,
// for wind and voice, the instrument's name. It reports presses, releases
// and the key under the mouse to the neck.

#include <QColor>
#include <QPoint>
#include <array>
#include <functional>
#include <string>

#include "instruments/AxeTypes.h"
#include "instruments/PianoLayout.h"

namespace orv {

class TAxe;
class TAxeScanLines;
class TMarkInfo;
struct TMarkCell;

class TVirtualKeyboard : public TKroAxe {
 public:
  // (sender, info, key, up): info is the mouse button (0 left, 1 right,
  // 2 middle) of a press or release and 0 for a hover change; key -1 for
  // none; up tells whether the last hover change went to a higher key.
  using TKeyEvent = std::function<void(QObject* sender, int info, int key, bool up)>;

  static constexpr int kMinKey = 12;
  static constexpr int kMaxKey = 108;

  explicit TVirtualKeyboard(QWidget* parent = nullptr);

  // The drawn keys, an 88-key piano.
  int KeyLow = 21;
  int KeyHigh = 108;
  bool Hover = true;
  QColor ColorBlack = QColor(0, 0, 0);
  QColor ColorWhite = QColor(255, 255, 255);
  QColor OutColorBlack = QColor(224, 224, 224);
  QColor OutColorWhite = QColor(240, 240, 240);
  // The hover colours of black (1) and white (2) keys.
  QColor Color1 = QColor(255, 0, 0);
  QColor Color2 = QColor(255, 0, 0);
  TKeyEvent OnKeyDown;
  TKeyEvent OnKeyUp;
  TKeyEvent OnKeyOver;
  // The neck that owns this view and its mark table; nil when free-standing.
  TAxe* OwnerNeck = nullptr;
  const TMarkInfo* Marks = nullptr;

  void SetLowNote(int note);
  void SetHighNote(int note);
  // The playable bounds from the lowest and highest note, within the keys.
  void UpdateRange();
  // No key text, offset and notes 0: every drawn key is playable.
  void ResetLayout();
  // Clears the per-key flags and repaints.
  void ClearKeyMarks();
  // Ends the hover: a hovered key becomes 0, with a repaint and a hover
  // event for key 0.
  void ClearHover();

  int LowNote() const { return low_note_; }
  int HighNote() const { return high_note_; }
  int LowBound() const { return low_bound_; }
  int HighBound() const { return high_bound_; }
  bool InBounds(int note) const { return note >= low_bound_ && note <= high_bound_; }
  int Offset = 0;
  std::string KeyText;

  // Lays the keys out in the area inside the margins.
  void Layout();
  QRect KeyArea() const { return area_; }
  QRect KeyRect(int note) const;
  QRect MarkRect(int note) const;
  // The fill a key had at the last render.
  QColor KeyFill(int note) const;
  // The playable key at a client point; -1 for none.
  int HitTest(int x, int y) const;
  int HoverKey() const { return hover_key_; }
  bool Up() const { return up_; }

  // The text a mark shows on Note: by the cell's naming none (0, 2), the
  // cell's own label (1) or the note's name in a naming system.
  static std::string MarkLabel(const TMarkCell& cell, int note);

  // Renders the whole picture into BackBuffer (what a paint copies out).
  void Render();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  struct TKey : TPianoKey {
    bool Flag1 = false;
    bool Flag2 = false;
    QColor Fill;
  };
  TKey* Entry(int note);
  const TKey* Entry(int note) const;
  void MoveTo(int x, int y);
  void RedrawHover();
  void DrawWhiteKey(TAxeScanLines& s, TKey& key);
  void DrawBlackKey(TAxeScanLines& s, TKey& key);
  void DrawMarks(TAxeScanLines& s);
  void DrawInstrumentCaption(TAxeScanLines& s);
  QColor FillOf(const TKey& key) const;

  std::array<TKey, kMaxKey - kMinKey + 1> keys_{};
  QRect area_;
  int white_count_ = 0;
  int black_bottom_ = 0;
  int low_note_ = 0;
  int high_note_ = 0;
  int low_bound_ = 21;
  int high_bound_ = 108;
  int hover_key_ = -1;
  int drawn_hover_ = -1;
  int last_button_ = 0;
  QPoint last_pos_{-1, -1};
  bool up_ = false;
};

}  // namespace orv
