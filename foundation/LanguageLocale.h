#pragma once

#include <string>
#include <string_view>

namespace orv {

// The locale name a language code of the catalogue stands for, as system
// libraries name locales ("de", "ja", "zh_CN" for simplified and "zh_TW" for
// traditional Chinese); empty for a code of no language.
std::string LanguageLocaleName(std::string_view code);

}  // namespace orv
