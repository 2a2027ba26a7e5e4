/*
 * Checks small helpers that report on the system: media kinds from file names, conversion between
 * language identifiers and names, the interface language from the environment, version texts and
 * the current time. Most are tables of input and expected result; the language test changes the
 * environment of the whole process.
 */
#include "foundation/SystemInfo.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <cmath>
#include <cstdlib>
#include <regex>
#include <string>

namespace orv {
namespace {

// An empty extension after a dot, "take.", counts as audio, while a name without a dot has no
// kind. Dots in folder names do not count.
TEST(GetMediaKind, ByExtensionInAnyCase) {
  const struct {
    const char* name;
    TMediaKind kind;
  } cases[] = {
      {"Song.MP3", TMediaKind::mkAudio},  {"clip.mp4", TMediaKind::mkMp4},
      {"notes.txt", TMediaKind::mkNone},  {"README", TMediaKind::mkNone},
      {"film.WebM", TMediaKind::mkVideo}, {"a.mpeg-2", TMediaKind::mkVideo},
      {"take.", TMediaKind::mkAudio},     {"/x.mp3/README", TMediaKind::mkNone},
  };
  for (const auto& c : cases) EXPECT_EQ(GetMediaKind(c.name), c.kind) << c.name;
}

// The low 10 bits hold the primary language. 0x081A, 0x0C1A, 0x101A and 0x041A share 0x1A there,
// so the whole identifier must be compared first to tell them apart.
TEST(LanguageIdToName, WholeIdentifiersThenPrimaryLanguage) {
  const struct {
    uint16_t id;
    const char* name;
  } cases[] = {
      {0x0407, "de"},
      {0x0804, "z1"},
      {0x0404, "z1"},
      {0x081A, "sr"},
      {0x0C1A, "sc"},
      {0x101A, "ba"},
      {0x041A, "hr"},
      {0x0000, "en"},
      {0x0488, "wo"},
      {0x0489, "en"},
      {0x0458, "mni, reserved"},
  };
  for (const auto& c : cases) EXPECT_EQ(LanguageIdToName(c.id), c.name) << std::hex << c.id;
}

TEST(LocaleNameToLanguageId, MapsLocalesToIdentifiers) {
  const struct {
    const char* locale;
    uint16_t id;
  } cases[] = {
      {"de_DE", 0x0407},
      {"de_AT.UTF-8", 0x0407},
      {"zh_CN", 0x0804},
      {"zh_TW", 0x0404},
      {"zh_HK.UTF-8", 0x0404},
      {"sr_RS@latin", 0x081A},
      {"sr_RS", 0x0C1A},
      {"bs_BA", 0x101A},
      {"hr_HR", 0x041A},
      {"nb_NO.UTF-8", 0x0414},
      {"fr", 0x040C},
      {"xx_YY", 1033},
      {"C", 1033},
      {"", 1033},
      {"C.UTF-8", 1033},
  };
  for (const auto& c : cases) EXPECT_EQ(LocaleNameToLanguageId(c.locale), c.id) << c.locale;
}

TEST(GetUILanguage, FirstSetVariableWins) {
  ::setenv("LANGUAGE", "", 1);
  ::setenv("LC_ALL", "it_IT.UTF-8", 1);
  ::setenv("LC_MESSAGES", "de_DE.UTF-8", 1);
  // The empty LANGUAGE is passed over and LC_ALL comes before LC_MESSAGES. Of a list such as
  // "pl:en" the first language is taken.
  EXPECT_EQ(GetUILanguage(), 0x0410);
  EXPECT_EQ(GetUILanguageName(), "it");
  ::setenv("LANGUAGE", "pl:en", 1);
  EXPECT_EQ(GetUILanguageName(), "pl");
  // The variables stay unset for later tests in this process.
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) ::unsetenv(name);
  EXPECT_EQ(GetUILanguage(), 1033);
}

TEST(SystemVersions, KernelAndDistributionTexts) {
  EXPECT_TRUE(std::regex_match(GetOSVersionText(), std::regex("[0-9]+\\.[0-9]+")))
      << GetOSVersionText();
  EXPECT_FALSE(GetWindowsVersion().empty());
}

TEST(GetUtcNow, DaysSinceTheEpochOfDateTimes) {
  // Milliseconds divided by 86400000 are days since 1970, so 25569 is the day number of 1970-01-01
  // here. The tolerance is one second.
  const double expected = 25569.0 + QDateTime::currentMSecsSinceEpoch() / 86400000.0;
  EXPECT_NEAR(GetUtcNow(), expected, 1.0 / 86400.0);
}

}  // namespace
}  // namespace orv
