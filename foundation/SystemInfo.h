#pragma once

#include <cstdint>
#include <string>

namespace orv {

// The kernel's major.minor version, read once ("6.1").
std::string GetOSVersionText();

// The distribution's version ("12"), "N/A" when unknown.
std::string GetWindowsVersion();

// The interface language as a Windows language identifier, taken from the
// first of LANGUAGE, LC_ALL, LC_MESSAGES and LANG that is set; 1033 (English,
// United States) when none maps.
uint16_t GetUILanguage();

// Maps a locale name ("de_DE", "zh_TW.UTF-8", "sr_RS@latin") to the language
// identifier that LanguageIdToName reads; 1033 when the language is unknown.
uint16_t LocaleNameToLanguageId(const std::string& localeName);

// The short language code of an identifier ("de", "z1" for Chinese, "sr" for
// Serbian Latin); "en" for unknown identifiers.
std::string LanguageIdToName(uint16_t langId);

std::string GetUILanguageName();

// The current time in UTC as days since 30 December 1899.
double GetUtcNow();

enum class TMediaKind { mkNone = 0, mkAudio = 1, mkVideo = 2, mkMp4 = 3 };

// The kind of a media file by its extension, in any case.
TMediaKind GetMediaKind(const std::string& fileName);

}  // namespace orv
