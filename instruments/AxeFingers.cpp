#include "instruments/AxeFingers.h"

namespace orv {

bool TFingerInfo::IsShadowFinger() const {
  return !IsPlaced() && Overlay != nullptr && Overlay->SS;
}

TAxeFingers::TAxeFingers(int strings, int frets) : StringCount(strings), FretCount(frets) {
  for (int i = 0; i < 4; ++i) {
    TFingerInfo& f = fingers_[static_cast<size_t>(i)];
    f.Index = i + 1;
    f.Fret = i + 1;
    f.Overlay = this;
    f.Lower = i > 0 ? &fingers_[static_cast<size_t>(i - 1)] : nullptr;
    f.Upper = i < 3 ? &fingers_[static_cast<size_t>(i + 1)] : nullptr;
  }
}

TFingerInfo* TAxeFingers::GetFinger(int n) {
  return n >= 1 && n <= 4 ? &fingers_[static_cast<size_t>(n - 1)] : nullptr;
}

const TFingerInfo* TAxeFingers::GetFinger(int n) const {
  return n >= 1 && n <= 4 ? &fingers_[static_cast<size_t>(n - 1)] : nullptr;
}

bool TAxeFingers::Clear() {
  Visible = false;
  NP = false;
  bool changed = false;
  for (TFingerInfo& f : fingers_) {
    changed = changed || f.Changed;
    f.String = 1;
    f.Fret = f.Index;
    f.Span = 0;
    f.Bend = 0;
    f.Alpha = 0;
    f.Changed = false;
  }
  spec_.clear();
  return changed;
}

}  // namespace orv
