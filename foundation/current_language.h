#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace orv {

// The active interface language code ("eng", "deu", ...): the installed
// catalogue's language, or Default without a catalogue.
std::string CurrentLanguage(std::string_view def);

// hook for [translation]: the catalogue installs the source of its language
// here at start-up (an empty answer means no catalogue); nullptr removes it.
void SetCurrentLanguageHook(std::function<std::string()> hook);

}  // namespace orv
