#pragma once

// The keyboard view the neck embeds for keyboard, wind and voice
// instruments: its key range, the instrument's playable bounds, and the
// offset and key text it keeps for the neck. Drawing comes later.

#include <string>

#include "instruments/AxeTypes.h"

namespace orv {

class TVirtualKeyboard : public TKroAxe {
 public:
  explicit TVirtualKeyboard(QWidget* parent = nullptr) : TKroAxe(parent) { UpdateRange(); }

  // The drawn keys, an 88-key piano.
  int KeyLow = 21;
  int KeyHigh = 108;
  QColor Color1 = QColor(112, 112, 112);
  QColor Color2 = QColor(240, 240, 240);
  // The neck that owns this view; nil when free-standing.
  QWidget* OwnerNeck = nullptr;

  void SetLowNote(int note);
  void SetHighNote(int note);
  // The playable bounds from the lowest and highest note, within the keys.
  void UpdateRange();
  // No key text, offset and notes 0: every drawn key is playable.
  void ResetLayout();
  // Clears the per-key flags and repaints.
  void ClearKeyMarks();

  int LowNote() const { return low_note_; }
  int HighNote() const { return high_note_; }
  int LowBound() const { return low_bound_; }
  int HighBound() const { return high_bound_; }
  int Offset = 0;
  std::string KeyText;

 private:
  int low_note_ = 0;
  int high_note_ = 0;
  int low_bound_ = 21;
  int high_bound_ = 108;
};

}  // namespace orv
