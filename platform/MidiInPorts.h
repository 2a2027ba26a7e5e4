#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orv {

// How many of the last distinct failure texts are remembered: a text comes
// again only after this many others came between.
inline constexpr std::size_t kRememberedMidiFailures = 32;

// Receives failures of the MIDI system (RtMidi's errors and warnings) and the
// ALSA library's error messages, also those met by the audio output, on the
// thread that met them. A text that is among the kRememberedMidiFailures last
// distinct ones is not passed on again. Once a handler was set, ALSA's
// messages no longer go to stderr. Without a handler they go to stderr. An
// empty handler removes it.
void SetMidiFailureHandler(std::function<void(const std::string&)> handler);

// The names of the MIDI input ports. Empty when the system has no MIDI
// sequencer device (RtMidi cannot start) or no port.
std::vector<std::string> MidiInputPortNames();

// One opened MIDI input port. Every incoming message reaches the callback on
// the MIDI thread with the seconds since the previous message.
class MidiInPort {
 public:
  using Callback =
      std::function<void(double deltaSeconds, const unsigned char* bytes, std::size_t length)>;

  MidiInPort();
  MidiInPort(const MidiInPort&) = delete;
  MidiInPort& operator=(const MidiInPort&) = delete;
  ~MidiInPort();

  // False (with Error()) when the MIDI system or the port cannot be opened.
  bool Open(unsigned index, Callback callback);
  // Closes the port; no callback runs after it returns.
  void Close();
  bool IsOpen() const;
  const std::string& Error() const { return error_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  Callback callback_;
  std::string error_;
};

}  // namespace orv
