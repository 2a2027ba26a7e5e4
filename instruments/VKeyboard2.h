#pragma once

// The stand-alone on-screen piano keyboard: draws the keys of a range across
// its whole area, lights keys and shows marks on them, and reports clicks,
// the key under the mouse and, when the machine setting asks for it, the key
// the mouse rests on as notes. Where its owner makes it a stop of Tab, the
// keyboard plays it too: the arrows move a marked key, Space and Return
// report it as a left click would. While it has the keyboard those keys are
// its own, before any shortcut or page key of the window.

#include <QColor>
#include <QRect>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "instruments/KeyMarkSink.h"
#include "instruments/PianoLayout.h"

class QPainter;
class QTimer;

namespace orv {

class TVKeyboard2 : public QWidget, public TKeyMarkSink {
 public:
  // (sender, kind, note): kind is the mouse button (0 left, 1 right, 2
  // middle) of a click, 3 for a hover play, 0 for a hover change; note -1
  // when the mouse is over no selected key.
  using TKeyEvent = std::function<void(QObject* sender, int kind, int note)>;

  static constexpr int kMinKey = 12;
  static constexpr int kMaxKey = 108;
  static constexpr uint16_t kMarkSmall = 0x100;
  static constexpr uint16_t kMarkQuarter = 0x200;
  static constexpr uint16_t kMarkLeft = 0x1000;
  static constexpr uint16_t kMarkRight = 0x2000;
  static constexpr uint16_t kMarkCross = 0x4000;

  explicit TVKeyboard2(QWidget* parent = nullptr);
  ~TVKeyboard2() override;

  QColor ColorWhite = QColor(255, 255, 255);
  QColor ColorBlack = QColor(0, 0, 0);
  QColor HighColorWhite = QColor(192, 192, 192);
  QColor HighColorBlack = QColor(128, 128, 128);
  QColor LowColorWhite = QColor(192, 192, 192);
  QColor LowColorBlack = QColor(128, 128, 128);
  QColor HoverColorWhite = QColor(255, 0, 0);
  QColor HoverColorBlack = QColor(255, 0, 0);
  QColor ColorMark = QColor(255, 0, 0);
  bool Hover = true;
  TKeyEvent OnKeyDown;
  TKeyEvent OnKeyOver;
  TKeyEvent OnMoveOver;  // one-shot handler of the next hover play

  int KeyLow() const { return key_low_; }
  int KeyHigh() const { return key_high_; }
  int SelLow() const { return sel_low_; }
  int SelHigh() const { return sel_high_; }
  // Kept within 12..108; a black key moves down (low) or up (high) to a
  // white one. Each also resets the selection's end.
  void SetKeyLow(int note);
  void SetKeyHigh(int note);
  void SetLowestNote(int note) { SetKeyLow(note); }
  void SetHighestNote(int note) { SetKeyHigh(note); }

  void SetKeyPressed(int note, bool lit);
  bool IsKeyPressed(int note) const;
  void SetKeyMark(int note, uint16_t mark);
  uint16_t GetKeyMark(int note) const;
  // One byte per marked note, each preceded by its modifier bytes 1..12.
  void SetMarks(const std::string& text) override;
  std::string GetMarks() const override { return MarkText; }
  void Repaint() override { update(); }
  void ClearKeyMarks();
  void RedrawKey(int note);
  void BeginUpdate() { ++update_count_; }
  void EndUpdate();

  // Lays the keys out for the current size; no keys without a white one.
  void Layout();
  int WhiteKeyCount() const { return white_count_; }
  int BlackKeyWidth() const { return black_width_; }
  QRect KeyRect(int note) const;
  QRect MarkRect(int note) const;
  // The selected key at a client point; -1 for none.
  int HitTest(int x, int y) const;
  int HoverKey() const { return hover_key_; }
  // The key the arrows move and Space plays (clamped to the selected keys
  // when they are used); a click puts it on the clicked key.
  int KeyCursor() const { return KeyCursorMovedBy(0); }
  void SetKeyCursor(int note);
  // Starts the hover play on the hover key with Delay ms (at least 200);
  // Handler replaces OnMoveOver.
  void StartHoverPlay(int delay_ms, TKeyEvent handler);
  void StopHoverPlay();
  bool HoverPlayPending() const { return start_tick_ != 0; }

  std::string MarkText;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  struct TKey : TPianoKey {
    bool Lit = false;
    uint16_t Mark = 0;
    QColor Fill;
  };
  TKey* Entry(int note);
  const TKey* Entry(int note) const;
  bool InRange(int note) const { return note >= key_low_ && note <= key_high_; }
  void PaintKey(QPainter& p, TKey& key);
  void DrawMark(QPainter& p, const TKey& key);
  void MoveTo(int x, int y);
  void HoverTick();
  // The keyboard's marks while it has the keyboard: round the whole piano
  // and round the key the arrows stand on.
  void PaintKeyCursor(QPainter& p);
  // The key Steps keys up (down when negative) from the marked one, kept
  // within the selected keys.
  int KeyCursorMovedBy(int steps) const;

  int key_low_ = 48;
  int key_high_ = 72;
  int sel_low_ = 48;
  int sel_high_ = 72;
  std::array<TKey, kMaxKey - kMinKey + 1> keys_{};
  int white_count_ = 0;
  int black_width_ = 0;
  int black_height_ = 0;
  int hit_key_ = -1;
  int hover_key_ = -1;
  int key_cursor_ = 60;
  int update_count_ = 0;
  int last_button_ = 0;
  QPoint last_cursor_{-1, -1};
  QTimer* hover_timer_ = nullptr;
  int64_t hover_delay_ = 0;
  int64_t start_tick_ = 0;
  int start_key_ = -1;
  int fired_key_ = 0;
  bool in_tick_ = false;
};

}  // namespace orv
