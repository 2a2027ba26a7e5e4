#pragma once

#include <string>
#include <vector>

namespace orv {

// The input device names the note-input tool and its set-up form choose
// from; tests put in their own.
class TInputDeviceLists {
 public:
  virtual ~TInputDeviceLists() = default;
  // Audio capture devices, in device-number order.
  virtual std::vector<std::string> CaptureInputs() = 0;
  virtual std::vector<std::string> MidiInputs() = 0;
  virtual bool DeviceExists(const std::string& name) = 0;
};

// The lists of the real input engine.
TInputDeviceLists& EngineInputDevices();

}  // namespace orv
