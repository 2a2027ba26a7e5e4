/*
 * Answers questions about the system the program runs on: its version, the language of its
 * interface, the current time, and the media kind of a file name. The interface language is taken
 * from the environment, turned into a Windows language identifier and, if asked for, into a short
 * name. The table of primary languages serves both directions, and an entry's place in it is its
 * number, so entries must not be moved, added in between or removed.
 */
#include "foundation/SystemInfo.h"

#include <QDateTime>
#include <QLocale>
#include <QSysInfo>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

#include "foundation/Files.h"
#include "foundation/TextHelpers.h"

namespace orv {
namespace {

// Primary language codes 1 to 136 of the Windows language identifiers.
constexpr std::array<std::string_view, 136> kPrimaryLanguages = {
    "ar",
    "bg",
    "ca",
    "z1",
    "cs",
    "da",
    "de",
    "el",
    "en",
    "es",
    "fi",
    "fr",
    "he",
    "hu",
    "is",
    "it",
    "ja",
    "ko",
    "nl",
    "no",
    "pl",
    "pt",
    "rm",
    "ro",
    "ru",
    "hr",
    "sk",
    "sq",
    "sv",
    "th",
    "tr",
    "ur",
    "id",
    "uk",
    "be",
    "sl",
    "et",
    "lv",
    "lt",
    "tg",
    "fa",
    "vi",
    "hy",
    "az",
    "eu",
    "hsb",
    "mk",
    "st",
    "ts",
    "tn",
    "ve",
    "xh",
    "zu",
    "af",
    "ka",
    "fo",
    "hi",
    "mt",
    "se",
    "ga",
    "yi",
    "ms",
    "kk",
    "ky",
    "sw",
    "tk",
    "uz",
    "tt",
    "bn",
    "pa",
    "gu",
    "or",
    "ta",
    "te",
    "kn",
    "ml",
    "as",
    "mr",
    "sa",
    "mn",
    "bo",
    "cy",
    "km",
    "lo",
    "my",
    "gl",
    "kok",
    "mni, reserved",
    "sd",
    "syr",
    "si",
    "chr",
    "iu",
    "am",
    "tzm",
    "ks",
    "ne",
    "fy",
    "ps",
    "fil",
    "dv",
    "bin, reserved",
    "ff",
    "ha",
    "ibb, reserved",
    "yo",
    "quz",
    "nso",
    "ba",
    "lb",
    "kl",
    "ig",
    "kr, reserved",
    "om",
    "ti",
    "gn",
    "haw",
    "la, reserved",
    "so, reserved",
    "ii",
    "pap, reserved",
    "arn",
    "Neither defined nor reserved",
    "moh",
    "Neither defined nor reserved",
    "br",
    "Reserved for invariant locale behavior",
    "ug",
    "mi",
    "oc",
    "co",
    "gsw",
    "sah",
    "qut",
    "rw",
    "wo"};

// The low byte is the primary language: 0x09 is entry 9, "en". Serbian and Bosnian share 0x1A,
// entry 26, with "hr", so the table alone cannot tell them apart.
constexpr uint16_t kEnglishUS = 0x0409;
constexpr uint16_t kChineseSimplified = 0x0804;
constexpr uint16_t kChineseTraditional = 0x0404;
constexpr uint16_t kSerbianLatin = 0x081A;
constexpr uint16_t kSerbianCyrillic = 0x0C1A;
constexpr uint16_t kBosnian = 0x101A;

// The identifier of a primary language with the default sub-language.
uint16_t WithDefaultSublanguage(int primary) {
  // German is entry 7 and becomes 0x0407.
  return static_cast<uint16_t>(0x0400 | primary);
}

// The primary language whose table text starts with Code, 0 when none.
int PrimaryLanguageOf(std::string_view code) {
  for (size_t i = 0; i < kPrimaryLanguages.size(); ++i) {
    const std::string_view entry = kPrimaryLanguages[i];
    // Some entries carry a remark after a comma. The code "la" matches "la, reserved", and testing
    // for the comma keeps a code from matching a longer one that merely starts with it.
    if (entry == code || (entry.size() > code.size() && entry.substr(0, code.size()) == code &&
                          entry[code.size()] == ',')) {
      return static_cast<int>(i) + 1;
    }
  }
  return 0;
}

std::string FirstSetEnvironment() {
  // The order is the precedence: LANGUAGE wins over LC_ALL, and LANG comes last. Variables that
  // are set but empty are passed over.
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    std::string text = value;
    return text.substr(0, text.find(':'));  // LANGUAGE may list several
  }
  return {};
}

std::string ComputeKernelVersion() {
  const std::string kernel = QSysInfo::kernelVersion().toStdString();
  const auto firstDot = kernel.find('.');
  if (firstDot == std::string::npos) return kernel;
  // Keeps the first two numbers: "5.15.0-91-generic" becomes "5.15". If nothing but digits follows
  // the dot, the whole text stays.
  const auto end = kernel.find_first_not_of("0123456789", firstDot + 1);
  return kernel.substr(0, end);
}

}  // namespace

std::string GetOSVersionText() {
  // Computed on the first call and kept; initialising a local static is thread-safe.
  static const std::string text = ComputeKernelVersion();
  return text;
}

std::string GetWindowsVersion() {
  // Qt reports the product version of whatever system is running, and "unknown" when it cannot
  // tell.
  const QString version = QSysInfo::productVersion();
  if (version.isEmpty() || version == QLatin1String("unknown")) return "N/A";
  return version.toStdString();
}

uint16_t LocaleNameToLanguageId(const std::string& localeName) {
  // language[_territory][.encoding][@modifier]
  const auto at = localeName.find('@');
  const std::string modifier = at == std::string::npos ? "" : localeName.substr(at + 1);
  // A missing "@" or "." is npos, the largest value, so the minimum picks whichever mark comes
  // first. "sr_RS.UTF-8@latin" gives the name "sr_RS" and the modifier "latin".
  const std::string name = localeName.substr(0, std::min(at, localeName.find('.')));
  if (name.empty() || name == "C" || name == "POSIX") return kEnglishUS;

  const QLocale locale(QString::fromStdString(name));
  const QString code = QLocale::languageToCode(locale.language());
  // The table has no "zh" entry, so Chinese must be settled here, by script rather than territory.
  if (code == QLatin1String("zh")) {
    return locale.script() == QLocale::TraditionalChineseScript ? kChineseTraditional
                                                                : kChineseSimplified;
  }
  if (code == QLatin1String("sr")) {
    // The modifier was cut off before QLocale saw the name, so it has to be tested separately.
    const bool latin = modifier == "latin" || locale.script() == QLocale::LatinScript;
    return latin ? kSerbianLatin : kSerbianCyrillic;
  }
  if (code == QLatin1String("bs")) return kBosnian;
  // Both written forms of Norwegian map to the table's single entry "no", number 20, giving
  // 0x0414.
  if (code == QLatin1String("nb") || code == QLatin1String("nn")) {
    return WithDefaultSublanguage(PrimaryLanguageOf("no"));
  }
  // QLocale falls back to the C locale for names it does not know; these count as US English, as
  // do languages absent from the table.
  if (locale.language() == QLocale::C || code.isEmpty()) return kEnglishUS;
  const int primary = PrimaryLanguageOf(code.toStdString());
  return primary == 0 ? kEnglishUS : WithDefaultSublanguage(primary);
}

uint16_t GetUILanguage() {
  return LocaleNameToLanguageId(FirstSetEnvironment());
}

std::string LanguageIdToName(uint16_t langId) {
  // These three must be caught before the table lookup, which would answer "hr" for each of them.
  switch (langId) {
    case kSerbianLatin:
      return "sr";
    case kSerbianCyrillic:
      return "sc";
    case kBosnian:
      return "ba";
    default:
      break;
  }
  // The sub-language is dropped, so both Chinese identifiers give the same name. Numbers outside 1
  // to 136 answer "en".
  const int primary = langId & 0xFF;
  if (primary < 1 || primary > static_cast<int>(kPrimaryLanguages.size())) return "en";
  return std::string(kPrimaryLanguages[primary - 1]);
}

std::string GetUILanguageName() {
  return LanguageIdToName(GetUILanguage());
}

double GetUtcNow() {
  constexpr double kUnixEpochDays = 25569.0;  // 1 January 1970 in days since 30 December 1899
  constexpr double kMsPerDay = 86400000.0;
  // The result counts days, with the time of day as the fraction: noon on 2 January 1970 is 25569
  // + 1.5 = 25570.5.
  return kUnixEpochDays + static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / kMsPerDay;
}

TMediaKind GetMediaKind(const std::string& fileName) {
  // The lists below hold upper-case extensions with their dot, so "clip.mkv" is compared as
  // ".MKV". MP4 has a kind of its own and is in neither list.
  const std::string ext = UpperCaseAscii(ExtractFileExtW(fileName));
  if (ext == ".MP4") return TMediaKind::mkMp4;
  static constexpr std::string_view kVideo[] = {".AVI",  ".MKV", ".MOV",   ".WMV", ".FLV",
                                                ".WEBM", ".SWF", ".AVCHD", ".F4V", ".MPEG-2"};
  static constexpr std::string_view kAudio[] = {".WAV", ".AIFF", ".AAC", ".MP3", ".FLAC", ".ALAC",
                                                ".OGG", ".WMA",  ".M4A", ".MQA", ".DSD",  "."};
  if (std::find(std::begin(kVideo), std::end(kVideo), ext) != std::end(kVideo)) {
    return TMediaKind::mkVideo;
  }
  if (std::find(std::begin(kAudio), std::end(kAudio), ext) != std::end(kAudio)) {
    return TMediaKind::mkAudio;
  }
  return TMediaKind::mkNone;
}

}  // namespace orv
