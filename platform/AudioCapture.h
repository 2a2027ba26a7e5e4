#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orv {

// One opened audio capture device: 44100 Hz, mono, 32-bit float samples,
// handed to the callback on the audio system's thread. Holds its own
// reference on the audio system while open.
class AudioCapture {
 public:
  using Callback = std::function<void(const float* samples, int count)>;

  AudioCapture() = default;
  AudioCapture(const AudioCapture&) = delete;
  AudioCapture& operator=(const AudioCapture&) = delete;
  ~AudioCapture();

  // The names of the capture devices, in device-number order.
  static std::vector<std::string> DeviceNames();

  // Opens and starts the device with this index, or the system default when
  // none is given. False (with Error()) when it cannot open or start.
  bool Open(std::optional<int> index, Callback callback);
  // Stops the device; waits for a running callback to return.
  void Close();
  bool IsOpen() const { return device_ != 0; }
  const std::string& Error() const { return error_; }

 private:
  static void Deliver(void* self, unsigned char* stream, int bytes);

  unsigned device_ = 0;
  bool holdsAudio_ = false;
  Callback callback_;
  std::string error_;
};

}  // namespace orv
