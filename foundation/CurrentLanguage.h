#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace orv {

// The active interface language code ("eng", "deu", ...): the installed
// catalogue's language, or Default without a catalogue.
std::string CurrentLanguage(std::string_view def);

// The source of the language: InitAppStrings installs the catalogue's and
// destroying the catalogue removes it (an empty answer means no catalogue);
// nullptr removes it.
void SetCurrentLanguageHook(std::function<std::string()> hook);

}  // namespace orv
