#include "instruments/VirtualKeyboard.h"

namespace orv {

void TVirtualKeyboard::SetLowNote(int note) {
  low_note_ = note;
  UpdateRange();
}

void TVirtualKeyboard::SetHighNote(int note) {
  high_note_ = note;
  UpdateRange();
}

void TVirtualKeyboard::UpdateRange() {
  low_bound_ = (low_note_ < KeyLow || low_note_ > KeyHigh) ? KeyLow : low_note_;
  high_bound_ = (high_note_ < KeyLow || high_note_ > KeyHigh) ? KeyHigh : high_note_;
}

void TVirtualKeyboard::ResetLayout() {
  KeyText.clear();
  Offset = 0;
  low_note_ = 0;
  high_note_ = 0;
  UpdateRange();
}

void TVirtualKeyboard::ClearKeyMarks() {
  update();
}

}  // namespace orv
