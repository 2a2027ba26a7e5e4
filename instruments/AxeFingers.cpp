#include "instruments/AxeFingers.h"

namespace orv {

bool TAxeFingers::Clear() {
  bool shown = false;
  for (auto& finger : Fingers) {
    shown = shown || finger.Visible;
    finger = {};
  }
  spec_.clear();
  return shown;
}

}  // namespace orv
