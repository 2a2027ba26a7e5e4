#pragma once

#include <string>

namespace orv {

// The shared folder that the system's sound-font packages install into.
inline constexpr const char* kSystemSoundFontFolder = "/usr/share/sounds/sf2";

// The system's General MIDI sound font in folder: "default-GM.sf2" (the
// alternative that the sound-font packages maintain), else the first other
// ".sf2" file by name; empty when there is none.
std::string FindSystemSoundFont(const std::string& folder = kSystemSoundFontFolder);

}  // namespace orv
