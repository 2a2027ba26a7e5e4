#include "platform/MidiInPorts.h"

#include <RtMidi.h>

namespace orv {

std::vector<std::string> MidiInputPortNames() {
  std::vector<std::string> names;
  try {
    RtMidiIn input;
    const unsigned count = input.getPortCount();
    for (unsigned i = 0; i < count; ++i) names.push_back(input.getPortName(i));
  } catch (const RtMidiError&) {
    names.clear();  // no MIDI sequencer on this machine
  }
  return names;
}

}  // namespace orv
