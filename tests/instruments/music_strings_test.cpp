/*
 * Checks the translated musical terms at two levels: the raw table as parsed from its text, and
 * the catalogue that serves translations by language. The catalogue and the queue of waiting
 * registrations are global, so the fixture rebuilds both for each test. Registrations must come
 * before the catalogue is created, which then takes them over.
 */
#include "instruments/MusicStrings.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "foundation/AppStrings.h"
#include "foundation/StringData.h"
#include "instruments/InstrumentDocs.h"
#include "instruments/PatchNames.h"

namespace orv {
namespace {

// The catalogue made as the program makes it: the registrations come first
// and wait, the catalogue takes them when it is created.
class MusicStringsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clears what an earlier test or start-up code may have left, so the queue holds just the
    // registrations made below.
    FreeAppStrings();
    delete PendingTranslations;
    PendingTranslations = nullptr;
    RegisterCatalogStrings();
    RegisterMusicStrings();
    // The size has to be taken here, because creating the catalogue empties the queue and resets
    // the pointer.
    queued_ = PendingTranslations != nullptr ? PendingTranslations->size() : 0;
    InitAppStrings(nullptr, {}, "", "en,it,de,es,fr,nl,pt,ru,ja,z1,z2,ko,tr,ar,he,ro", 0);
  }
  void TearDown() override { FreeAppStrings(); }

  size_t queued_ = 0;
};

TEST(MusicStringsData, TableHoldsEveryTermOnceWithoutErrors) {
  const TStringData data = ParseStringData(StringDataText("Music_strings"));
  // The message is evaluated only on failure, so front() is not called on an empty list.
  EXPECT_TRUE(data.Errors.empty()) << data.Errors.front();
  EXPECT_EQ(data.Languages,
            (std::vector<std::string>{"ita", "deu", "spa", "fra", "dut", "por", "rus", "jap", "kor",
                                      "tur", "ara", "heb", "ron", "ch1", "ch2"}));
  // Fixed positions up to 219 are read below, so a wrong count must stop the test.
  ASSERT_EQ(data.Rows.size(), 220u);
  std::set<std::string> keys;
  // insert reports false for a key already in the set, which exposes a repeated term.
  for (const auto& row : data.Rows) EXPECT_TRUE(keys.insert(row.Key).second) << row.Key;
  // Registration order: semitones, intervals, scales, programmes, percussion,
  // course words.
  EXPECT_EQ(data.Rows[0].Key, "{1} semitone||{1} semitones");
  EXPECT_EQ(data.Rows[1].Key, "Unison");
  EXPECT_EQ(data.Rows[27].Key, "Major");
  // Programmes start at row 44, so program 112 is row 156 and program 127 is row 171.
  for (int program = 0; program < kPatchNameCount; ++program)
    EXPECT_EQ(data.Rows[44 + program].Key, GetPatchName(program)) << program;
  EXPECT_EQ(data.Rows[156].Key, "Tinkle Bell");
  EXPECT_EQ(data.Rows[171].Key, "Gunshot");
  // Keys 35 to 81 fill rows 172 to 218, which leaves row 219 for the course word.
  for (int key = 35; key <= 81; ++key) EXPECT_EQ(data.Rows[172 + key - 35].Key, GetDrumName(key));
  // "Trainer" is one of the shared words, in their table alone.
  EXPECT_EQ(data.Rows[219].Key, "Course");
}

TEST_F(MusicStringsTest, TermsFollowTheLanguageAfterWaitingForTheCatalogue) {
  // The catalogue strings' registrations plus the group call and 220 entries.
  EXPECT_GE(queued_, 221u);
  EXPECT_EQ(PendingTranslations, nullptr);
  const std::pair<const char*, const char*> unison[] = {
      {"deu", "Einklang"}, {"ita", "Unisono"}, {"fra", "Unisson"}, {"nl", "Prime"}};
  // Dutch is chosen by its two-letter code here, although the table's column is called dut.
  for (const auto& [language, text] : unison) {
    SetLanguage(language);
    EXPECT_EQ(Translate("Unison"), text) << language;
  }
  SetLanguage("deu");
  // The part before the double bar is used for one and the part after it for three, and each part
  // has its own translation.
  EXPECT_EQ(TranslateFmt("{1} semitone||{1} semitones", {1}), "1 Halbton");
  EXPECT_EQ(TranslateFmt("{1} semitone||{1} semitones", {3}), "3 Halbtöne");
  EXPECT_EQ(Translate("Violin"), "Violine");
  SetLanguage("eng");
  EXPECT_EQ(TranslateFmt("{1} semitone||{1} semitones", {3}), "3 semitones");
}

TEST_F(MusicStringsTest, SummaryLinkCaptionsAreTranslated) {
  SetLanguage("deu");
  TOrvInstruments file;
  auto* custom = dynamic_cast<TOrvInstrument*>(file.AddChild("instrument.u7"));
  custom->LoadDefault(19);
  std::vector<std::string> lines;
  custom->WriteSummaryHtml(lines);
  // The links are read by position, so the number of lines is settled first. Only the captions are
  // German; the commands in the links stay unchanged.
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[4], "<p><a href=CMD_DEL_INSTRU:>Dieses eigene Instrument löschen</a>");
  EXPECT_EQ(lines[5], "<p><a href=CMD_MOD_INSTRU:>Dieses eigene Instrument ändern</a>");
  EXPECT_EQ(lines[6], "<p><a href=CMD_NEW_INSTRU:>Ein neues eigenes Instrument erstellen.</a>");
  SetLanguage("eng");
}

}  // namespace
}  // namespace orv
