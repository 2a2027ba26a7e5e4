#pragma once

// The music vocabulary's built-in translations: interval, scale and mode
// names, the General MIDI programme and percussion names and two course
// words, group "Music_strings".

namespace orv {

// Registers the group with the translation catalogue; made before the
// catalogue exists, the registrations wait for it.
void RegisterMusicStrings();

}  // namespace orv
