/*
 * Fetches the "Music_strings" text, parses it and registers the result even when there were parse
 * errors, which are logged; an empty text is logged and nothing is registered.
 */
#include "instruments/MusicStrings.h"

#include <string>

#include "foundation/DebugLog.h"
#include "foundation/StringData.h"

namespace orv {

void RegisterMusicStrings() {
  constexpr const char* kGroup = "Music_strings";
  const std::string text = StringDataText(kGroup);
  if (text.empty()) {
    LogError(std::string("String data missing: ") + kGroup);
    return;
  }
  const TStringData data = ParseStringData(text);
  for (const auto& error : data.Errors) LogError(std::string(kGroup) + ": " + error);
  RegisterStringData(kGroup, data);
}

}  // namespace orv
