/*
 * Holds one process-wide borrowed pointer in a function-local static, null until one is installed
 * and never deleted here.
 */
#include "instruments/pages/TunerSettings.h"

namespace orv {
namespace {

TTunerSettings*& SettingsSlot() {
  static TTunerSettings* settings = nullptr;
  return settings;
}

}  // namespace

void SetTunerSettings(TTunerSettings* settings) {
  SettingsSlot() = settings;
}

TTunerSettings* TunerSettings() {
  return SettingsSlot();
}

}  // namespace orv
