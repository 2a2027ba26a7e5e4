/*
 * Turns a catalogue language code into a system locale name, answering the two Chinese codes
 * before searching the general table.
 */
#include "foundation/LanguageLocale.h"

#include "foundation/AppStrings.h"

namespace orv {

std::string LanguageLocaleName(std::string_view code) {
  const std::string three = NormalizeLanguageCode(code);
  if (three == "ch1") return "zh_CN";
  if (three == "ch2") return "zh_TW";
  for (const auto& row : LanguageTable)
    if (three == row.Code) return row.Short;
  return {};
}

}  // namespace orv
