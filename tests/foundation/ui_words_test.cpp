/*
 * Checks the ordinals, relative days, ratings and translated words of the interface, and the
 * tab-separated tables the translations come from. The fixture builds a new catalogue for each
 * test: it drops the old state, registers the built-in groups and then creates the catalogue,
 * after which a test chooses a language and looks texts up. Other tests read the catalogue's tree
 * or parse the tables directly, to find missing cells, doubled keys and lost placeholders. The
 * language and the catalogue are shared state, so a test that depends on a language sets it first.
 */
#include "foundation/UiWords.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "foundation/AppStrings.h"
#include "foundation/Clock.h"
#include "foundation/StringData.h"
#include "foundation/xml/XmlNode.h"

namespace orv {
namespace {

// The order matters: it must equal the language columns of the common table, and the list of words
// for yes is indexed in parallel with it. The last two codes are the ones chosen elsewhere as z1
// and z2.
const std::vector<std::string> kLanguages = {"ita", "deu", "spa", "fra", "dut", "por", "rus", "jap",
                                             "kor", "tur", "ara", "heb", "ron", "ch1", "ch2"};

// A catalogue made the way the program starts: the two registrations first,
// then the catalogue with the administrator's languages.
class UiWordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreeAppStrings();
    // Registrations still waiting from an earlier test are thrown away, so that each group is
    // registered from an empty start. Deleting a null pointer does nothing.
    delete PendingTranslations;
    PendingTranslations = nullptr;
    RegisterUIWords();
    RegisterCatalogStrings();
    strings_ =
        InitAppStrings(nullptr, {}, "", "en,it,de,es,fr,nl,pt,ru,ja,z1,z2,ko,tr,ar,he,ro", 0);
  }
  // This frees what strings_ points to. The fixture only borrows the catalogue, and SetUp sets the
  // pointer anew for the next test.
  void TearDown() override { FreeAppStrings(); }

  // The keys of a group of built-in translations, in registration order.
  std::vector<std::string> GroupKeys(const std::string& name) {
    // Entries of all groups with this tag are joined and doubles are kept, so that callers can
    // compare the list's length with that of a set.
    std::vector<std::string> keys;
    for (TXMLNode* group : *strings_->FLookup)
      if (group->Tag() == name)
        for (TXMLNode* entry : *group) keys.push_back(entry->SortKey());
    return keys;
  }

  TAppStrings* strings_ = nullptr;
};

TEST(OrdinalText, SuffixFollowsTheLastDigitsInDecimal) {
  // Numbers ending in 11, 12 or 13 take "th" before the last digit is looked at: 111 gives 111th
  // but 101 gives 101st. The sign has no effect, so -1 follows 1.
  const std::pair<int64_t, const char*> cases[] = {
      {1, "1st"},     {2, "2nd"},     {3, "3rd"},     {4, "4th"},   {0, "0th"},     {11, "11th"},
      {12, "12th"},   {13, "13th"},   {21, "21st"},   {22, "22nd"}, {101, "101st"}, {102, "102nd"},
      {103, "103rd"}, {111, "111th"}, {112, "112th"}, {-1, "-1st"}, {-11, "-11th"}, {-12, "-12th"},
  };
  for (const auto& [n, text] : cases) EXPECT_EQ(OrdinalText(n), text) << n;
}

TEST_F(UiWordsTest, RelativeDaysBeginAtThreeInTheMorning) {
  SetLanguage("eng");
  // Dates are day numbers whose fraction is the time of day, so .5 is noon.
  ManualClock clock(45000.5);  // noon
  ScopedClock installed(clock);
  const double hour = 1.0 / 24, minute = hour / 60;
  // Both dates lose three hours before whole days are compared, so 02:59 still belongs to the day
  // before. From 60 days on the difference is divided by 30 and cut: 89 gives 2 months and 90
  // gives 3. For 101.5 it is 45000 - 101 = 44899 days, or 1496 months. Dates too early or too
  // large to be a day give N/A, while future dates count negative.
  const std::pair<double, const char*> cases[] = {
      {45000.5, "today"},
      {45000 + 3 * hour + minute, "today"},
      {45000 + 2 * hour + 59 * minute, "yesterday"},
      {44999.9, "yesterday"},
      {44998.5, "2 days ago"},
      {45000.5 - 59, "59 days ago"},
      {45000.5 - 60, "2 months ago"},
      {45000.5 - 89, "2 months ago"},
      {45000.5 - 90, "3 months ago"},
      {45003.5, "-3 days ago"},
      {101.5, "1496 months ago"},
      {100.9, "N/A"},
      {0, "N/A"},
      {-5, "N/A"},
      {1e300, "N/A"},
  };
  for (const auto& [date, text] : cases) EXPECT_EQ(RelativeDayText(date), text) << date;

  // Shortly after midnight the evening before still counts as today.
  clock.SetNow(45001 + hour);
  EXPECT_EQ(RelativeDayText(45000 + 20 * hour), "today");
  EXPECT_EQ(RelativeDayText(45000 + 2 * hour), "yesterday");
}

// Runs without the fixture, so the words must come out in English with no catalogue built for
// them. Numbers outside 1 to 5 give the heading instead of a rating.
TEST(RatingText, NumberedWordsFromOneToFive) {
  const std::pair<int, const char*> cases[] = {
      {1, "1.Excellent"}, {2, "2.Good"},  {3, "3.So-so"}, {4, "4.Bad"},
      {5, "5.Terrible"},  {0, "Ratings"}, {6, "Ratings"}, {-1, "Ratings"},
  };
  for (const auto& [n, text] : cases) EXPECT_EQ(RatingText(n), text) << n;
}

TEST_F(UiWordsTest, WordsComeBackInTheChosenLanguage) {
  SetLanguage("eng");
  EXPECT_EQ(WordYes(), "Yes");
  // The remark in double braces only tells two uses of a word apart; it is part of the key but is
  // not shown.
  EXPECT_EQ(Translate("View{{noun}}"), "View");

  SetLanguage("de");
  EXPECT_EQ(WordYes(), "Ja");
  EXPECT_EQ(WordNo(), "Nein");
  // The argument puts a line break before the word and sets the word in bold.
  EXPECT_EQ(WordNo("br"), "<br><b>Nein</b>");
  EXPECT_EQ(WordCancel(), "Abbrechen");
  EXPECT_EQ(WordBack(), "Zurück");
  EXPECT_EQ(WordSave(), "Speichern");
  EXPECT_EQ(WordPrevious(), "Vorherige");
  EXPECT_EQ(WordNext(), "Weiter");
  EXPECT_EQ(WordSelectLanguage(), "Sprache wählen");
  EXPECT_EQ(RatingText(2), "2.Gut");
  EXPECT_EQ(RatingText(0), "Bewertungen");
  // One English word, two keys; the remark is removed on display.
  EXPECT_EQ(Translate("View{{noun}}"), "Ansicht ");
  EXPECT_EQ(Translate("View{{verb}}"), "Anzeigen ");

  SetLanguage("ja");
  EXPECT_EQ(Translate("View{{noun}}"), "表示");
  SetLanguage("ar");
  EXPECT_EQ(WordCancel(), "إلغاء");
}

TEST_F(UiWordsTest, EveryCommonWordIsTranslatedIntoEveryLanguage) {
  // One entry per language in the order of kLanguages, so a language added there needs its word
  // here too.
  const std::vector<std::string> yes = {"sì", "Ja",   "sí",  "Oui", "Ja", "sim",  "да",  "はい",
                                        "예", "Evet", "نعم", "כן",  "da", "是的", "是的"};
  for (size_t i = 0; i < kLanguages.size(); ++i) {
    SetLanguage(kLanguages[i]);
    // Stops if the language was not accepted; otherwise a fallback word would be reported as a
    // wrong translation.
    ASSERT_EQ(strings_->GetLanguage(), kLanguages[i]);
    EXPECT_EQ(WordYes(), yes[i]) << kLanguages[i];
  }
  for (TXMLNode* group : *strings_->FLookup) {
    if (group->Tag() != "Common_strings") continue;
    for (TXMLNode* entry : *group) {
      // Only translations with text are collected. Comparing whole sets reports a missing language
      // as well as an unexpected one.
      std::set<std::string> languages;
      for (TXMLNode* translation : *entry)
        if (!translation->GetText().empty()) languages.insert(translation->Tag());
      EXPECT_EQ(languages, std::set<std::string>(kLanguages.begin(), kLanguages.end()))
          << entry->SortKey();
    }
  }
}

TEST_F(UiWordsTest, CommonWordsGroupHoldsItsKeysOnce) {
  const std::vector<std::string> keys = GroupKeys("Common_strings");
  // The exact count catches entries that vanish unnoticed, so adding or removing a word means
  // changing it here too.
  EXPECT_EQ(keys.size(), 117u);
  EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), keys.size());
  // front and back must not be called on an empty list, hence the stop here.
  ASSERT_FALSE(keys.empty());
  EXPECT_EQ(keys.front(), "Yes");
  EXPECT_EQ(keys.back(), "Trainer");
  for (const char* odd :
       {"View{{verb}}", "View{{noun}}", "Compact{{verb}}", "Compact{{noun}}", "So-so", "OK"})
    EXPECT_NE(std::find(keys.begin(), keys.end(), odd), keys.end()) << odd;
}

TEST_F(UiWordsTest, InterfaceTextsGroupHoldsItsKeysOnceAsWritten) {
  const std::vector<std::string> keys = GroupKeys("ORV_strings");
  EXPECT_EQ(keys.size(), 711u);
  EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), keys.size());
  // Keys must survive exactly as written, including a blank at the end, a text that breaks off,
  // the variant mark and doubled ampersands. A changed character would make the lookup miss.
  for (const char* odd :
       {"The ID {1}, which you are removing is needed to mark some sections. ",
        "Use this pattern in the ", "If you don", "Drills|=|Exercises", "&Up && Down:"})
    EXPECT_NE(std::find(keys.begin(), keys.end(), odd), keys.end()) << odd;
  SetLanguage("de");
  // The first check shows that a translation was found and not the key returned; the second that
  // it keeps the final blank, which separates it from whatever follows.
  const std::string trailing = Translate("Use this pattern in the ");
  EXPECT_NE(trailing, "Use this pattern in the ");
  EXPECT_TRUE(trailing.ends_with(' ')) << trailing;
}

TEST_F(UiWordsTest, TextsOutsideTheCatalogueShowInEnglish) {
  SetLanguage("nl");
  EXPECT_EQ(WordCancel(), "Annuleren");
  // A key that is not found comes back as its own English text.
  EXPECT_EQ(Translate("A sentence no table holds."), "A sentence no table holds.");
  // Of a key with variants, the part before the mark is shown when there is no translation.
  EXPECT_EQ(Translate("Listen|=|Hear"), "Listen");
  // Placeholders are filled in the English fallback as well.
  EXPECT_EQ(TranslateFmt("Nothing is known about {1}", {"x@"}), "Nothing is known about x@");
}

TEST_F(UiWordsTest, EveryLanguageFindsItsInterfaceTexts) {
  struct TLookup {
    const char* code;
    const char* sync;
    const char* connection_error;
    const char* drill_exists;
  };
  const TLookup cases[] = {
      {"nl", "Online synchroniseren", "Verbindingsfout",
       "De oefening Bach bestaat al op uw systeem!"},
      {"pt", "Sincronização online", "Erro de conexão",
       "O exercício Bach já existe no seu sistema!"},
      {"ru", "Онлайн-синхронизация", "Ошибка подключения",
       "Упражнение Bach уже есть в вашей системе!"},
      {"ja", "オンライン同期", "接続エラー", "ドリル Bach はすでにこのシステムにあります。"},
      {"ko", "온라인 동기화", "연결 오류", "연습 Bach이(가) 이미 시스템에 있습니다!"},
      {"tr", "Çevrimiçi eşitleme", "Bağlantı hatası", "Bach alıştırması sisteminizde zaten var!"},
      {"ar", "المزامنة عبر الإنترنت", "خطأ في الاتصال", "التمرين Bach موجود بالفعل على نظامك!"},
      {"he", "סנכרון מקוון", "שגיאת חיבור", "התרגיל Bach כבר קיים במערכת שלכם!"},
      {"ro", "Sincronizare online", "Eroare de conexiune",
       "Exercițiul Bach există deja în sistemul dvs.!"},
      {"z1", "在线同步", "连接错误", "练习 Bach 已存在于您的系统中！"},
      {"z2", "線上同步", "連線錯誤", "練習 Bach 已存在於您的系統中！"},
  };
  // The languages are chosen here by their short codes, which must lead to the same tables as the
  // long ones.
  for (const TLookup& c : cases) {
    SetLanguage(c.code);
    EXPECT_EQ(Translate("Online Sync"), c.sync) << c.code;
    EXPECT_EQ(Translate("Connection error"), c.connection_error) << c.code;
    // The sentence is looked up with its placeholder still in it, and the name is put in
    // afterwards; looking up the filled sentence would find nothing.
    EXPECT_EQ(TranslateFmt("The drill {1} already exists on your system!", {"Bach"}),
              c.drill_exists)
        << c.code;
    // The whole key including its variants is the lookup key. Getting "Drills" back would mean the
    // English fallback was used.
    EXPECT_NE(Translate("Drills|=|Exercises"), "Drills") << c.code;
  }
}

// A Japanese learner meets the drills under one word, on the page's button
// as in its notices; the word for practice in general stays what it was.
TEST_F(UiWordsTest, JapaneseNamesADrillWithOneWord) {
  SetLanguage("ja");
  for (const char* drill_text :
       {"Drills|=|Exercises", "Drills", "New drill", "Create new drill", "Select drill trainer",
        "Back to Drills list", "The drill {1} already exists on your system!",
        "Overwrite the existing drill with the imported one.",
        "This drill cannot be opened: its trainer is not part of this version."}) {
    // The result is kept in a variable so that a failure can print both the key and its
    // translation.
    const std::string words = Translate(drill_text);
    EXPECT_NE(words.find("ドリル"), std::string::npos) << drill_text << ": " << words;
    // The word for practice must not appear beside the word for drill, so a text that mixes the
    // two fails as well.
    EXPECT_EQ(words.find("練習"), std::string::npos) << drill_text << ": " << words;
  }
  EXPECT_NE(Translate("Practice with {1} intervals").find("練習"), std::string::npos);
}

// What a translation carries over from its key: the argument places, the
// variant bars, the markup tags and whether a remark in braces follows.
std::multiset<std::string> KeptParts(const std::string& text) {
  // The parts are compared as a multiset: a translation may change their order but not drop or
  // double one. "{1} of {2}" gives {1} and {2}. Of a remark only the opening braces count, so its
  // wording may differ.
  static const std::regex part(R"(\{\d\}|\|\||<[^<>]*>|\{\{)");
  std::multiset<std::string> parts;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), part); it != std::sregex_iterator();
       ++it)
    parts.insert(it->str());
  return parts;
}

// The interface texts' file has its own data test.
TEST(StringDataFiles, EveryRowHasItsCellsAndKeepsTheKeysParts) {
  for (const char* name : {"Common_strings"}) {
    const std::string text = StringDataText(name);
    ASSERT_FALSE(text.empty()) << name;
    const TStringData data = ParseStringData(text);
    EXPECT_EQ(data.Languages, kLanguages) << name;
    // Each parse error becomes a failure of its own, so one run lists them all.
    for (const auto& error : data.Errors) ADD_FAILURE() << name << ": " << error;
    std::set<std::string> keys;
    for (const auto& row : data.Rows) {
      // insert reports false for a key that is already there, which exposes doubled rows.
      EXPECT_TRUE(keys.insert(row.Key).second) << name << ": twice " << row.Key;
      const auto parts = KeptParts(row.Key);
      for (size_t i = 0; i < row.Cells.size(); ++i) {
        // An empty cell means there is no translation, so it has no parts to compare.
        if (row.Cells[i].empty()) continue;
        EXPECT_EQ(KeptParts(row.Cells[i]), parts)
            << name << " " << kLanguages[i] << ": " << row.Key;
      }
    }
  }
}

TEST(StringData, RowsWithTheWrongNumberOfCellsAreLeftOutAndReported) {
  // The header sets two languages, so each row needs exactly two cells after its key. Short has
  // one and Long has three. Last ends in a tab, which counts as an empty second cell, and it needs
  // no line end.
  const TStringData data = ParseStringData(
      "key\tdeu\tfra\r\n"
      "Yes\tJa\tOui\r\n"
      "Trailing \t\tFin \r\n"
      "Short\tKurz\n"
      "\n"
      "Long\ta\tb\tc\n"
      "Last\tLetzte\t");
  ASSERT_EQ(data.Languages, (std::vector<std::string>{"deu", "fra"}));
  ASSERT_EQ(data.Rows.size(), 3u);
  EXPECT_EQ(data.Rows[1].Key, "Trailing ");
  // The carriage return is removed with the line end, but blanks belong to the cell and stay.
  EXPECT_EQ(data.Rows[1].Cells, (std::vector<std::string>{"", "Fin "}));
  EXPECT_EQ(data.Rows[2].Cells, (std::vector<std::string>{"Letzte", ""}));
  ASSERT_EQ(data.Errors.size(), 2u);
  EXPECT_NE(data.Errors[0].find("line 4"), std::string::npos) << data.Errors[0];
  EXPECT_NE(data.Errors[1].find("line 6"), std::string::npos) << data.Errors[1];

  // Without a header line that starts with key, the languages are unknown, so no row is taken and
  // a single error is reported.
  EXPECT_TRUE(ParseStringData("Yes\tJa\n").Rows.empty());
  EXPECT_EQ(ParseStringData("Yes\tJa\n").Errors.size(), 1u);
}

TEST_F(UiWordsTest, RegisteredTableEntriesTranslateOnlyWhereACellIsFilled) {
  // The catalogue already exists at this point, so a group registered late must still be found by
  // the lookups below.
  RegisterStringData("Test_strings", ParseStringData("key\tdeu\tfra\n"
                                                     "Trailing \t\tFin \n"
                                                     "Dog\tHund\tChien\n"));
  ASSERT_EQ(GroupKeys("Test_strings"), (std::vector<std::string>{"Trailing ", "Dog"}));
  SetLanguage("deu");
  // The German cell is empty, so the key itself is shown with its blank instead of an empty text.
  EXPECT_EQ(Translate("Trailing "), "Trailing ");
  EXPECT_EQ(Translate("Trailing"), "Trailing");
  EXPECT_EQ(Translate("Dog"), "Hund");
  SetLanguage("fra");
  // The same row has a French cell, and the blank at its end is kept.
  EXPECT_EQ(Translate("Trailing "), "Fin ");
}

}  // namespace
}  // namespace orv
