#pragma once

#include <string>
#include <vector>

namespace orv {

// The names of the MIDI input ports. Empty when the system has no MIDI
// sequencer device (RtMidi cannot start) or no port.
std::vector<std::string> MidiInputPortNames();

}  // namespace orv
