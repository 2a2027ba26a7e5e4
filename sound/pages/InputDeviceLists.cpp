/*
 * Forwards each request for device names straight to the capture, MIDI and synth code without
 * storing the answers, and gives callers one shared object that is built on first use.
 */
#include "sound/pages/InputDeviceLists.h"

#include "platform/AudioCapture.h"
#include "sound/BassSynth.h"
#include "sound/PitchInput.h"

namespace orv {
namespace {

class EngineDeviceLists : public TInputDeviceLists {
 public:
  std::vector<std::string> CaptureInputs() override { return AudioCapture::DeviceNames(); }
  std::vector<std::string> MidiInputs() override { return GetMidiInDevices(); }
  bool DeviceExists(const std::string& name) override { return PRDeviceExists(name); }
};

}  // namespace

TInputDeviceLists& EngineInputDevices() {
  static EngineDeviceLists lists;
  return lists;
}

}  // namespace orv
