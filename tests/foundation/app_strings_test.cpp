/*
 * Checks the translation catalogue from a raw text to the finished string. With a catalogue,
 * Translate looks a text up for the current language, falls back to English and resolves the
 * markers in it; TranslateFmt and TranslateArgs also fill in {1}, {2} and so on. The catalogue is
 * one global object: InitAppStrings makes it and takes over texts registered earlier, and
 * FreeAppStrings ends it, so the fixture resets it around each test. Other tests cover language
 * changes and their event, table files, threads and the HTML language list.
 */
#include "foundation/AppStrings.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "foundation/DebugLog.h"
#include "foundation/LanguageLocale.h"
#include "foundation/xml/TranslationFile.h"
#include "foundation/xml/XmlFile.h"

namespace orv {
namespace {

// Each test starts without a catalogue and leaves none behind.
class AppStringsTest : public ::testing::Test {
 protected:
  // Texts registered without a catalogue wait in PendingTranslations. Clearing it keeps them out
  // of the next test's catalogue, and the null keeps the deleted list from being used.
  void SetUp() override {
    FreeAppStrings();
    delete PendingTranslations;
    PendingTranslations = nullptr;
  }
  void TearDown() override { FreeAppStrings(); }

  // Makes a catalogue with no table file. The short codes are turned into three-letter ones on the
  // way in, en into eng and z1 into ch1.
  TAppStrings* MakeCatalogue(TLanguageChangeEvent event = {}) {
    return InitAppStrings(nullptr, std::move(event), "",
                          "en,it,de,es,fr,nl,pt,ru,ja,z1,z2,ko,tr,ar,he,ro", 0);
  }
};

struct TextCase {
  const char* text;
  const char* english;
};

// Here even the markers stay in the text; the forms that take arguments, tested next, resolve them
// without a catalogue too.
TEST_F(AppStringsTest, WithoutCatalogueTextsComeBackUnchanged) {
  for (const char* text : {"a||b", "{1} x", "Drills|=|Exercises", "View{{verb}}", "a\\nb"})
    EXPECT_EQ(Translate(text), text);
  EXPECT_EQ(CurrentLanguage("xyz"), "xyz");
}

// The argument string is split at commas, so 1,2 gives 1 for {1} and 2 for {2}. In a||b the first
// argument, 1, selects the singular a.
TEST_F(AppStringsTest, WithoutCatalogueArgumentsAreStillFilledInAsInEnglish) {
  const TextCase cases[] = {
      {"{1} x", "1 x"},
      {"a||b", "a"},
      {"Drills|=|Exercises", "Drills"},
      {"View{{verb}}", "View"},
      {"a\\nb {2}", "a\nb 2"},
      {"Could not write {1}: {2}", "Could not write 1: 2"},
  };
  for (const auto& c : cases) EXPECT_EQ(TranslateArgs(c.text, "1,2"), c.english) << c.text;
  EXPECT_EQ(TranslateFmt("{1} semitone||{1} semitones", {3}), "3 semitones");
  // {3} has no argument, so it becomes empty instead of staying in the text.
  EXPECT_EQ(TranslateFmt("{2}, {1} and {3}", {"a", "b"}), "b, a and ");
}

TEST_F(AppStringsTest, EnglishTextsAreFinished) {
  MakeCatalogue();
  SetLanguage("eng");
  // The part before |=| is kept, a closed {{...}} note is dropped, and written-out \n and \r
  // become control characters. Without a number the first variant is used and {1} stays. A }}
  // ahead of its {{ leaves the text as it is.
  const TextCase cases[] = {
      {"Drills|=|Exercises", "Drills"}, {"View{{verb}}", "View"},
      {"a\\nb\\rc", "a\nb\rc"},         {"{1} semitone||{1} semitones", "{1} semitone"},
      {"keep {1}", "keep {1}"},         {"}} before {{x}}", "}} before {{x}}"},
  };
  for (const auto& c : cases) EXPECT_EQ(Translate(c.text), c.english) << c.text;
}

TEST_F(AppStringsTest, ArgumentsTakeTheirNumberAndChooseVariants) {
  MakeCatalogue();
  EXPECT_EQ(TranslateFmt("Invalid email address: {1}", {}), "Invalid email address: ");
  EXPECT_EQ(TranslateFmt("Previewing file 1 of {1} ({2}%)", {4, 50}),
            "Previewing file 1 of 4 (50%)");
  EXPECT_EQ(TranslateFmt("Previewing file 1 of {1} ({2}%)", {50, 4}),
            "Previewing file 1 of 50 (4%)");
  EXPECT_EQ(TranslateFmt("{2} and {1}", {"a", "b"}), "b and a");
  // 1 takes the part before ||; 2 and also 0 take the part after it.
  EXPECT_EQ(TranslateFmt("{1} semitone||{1} semitones", {1}), "1 semitone");
  EXPECT_EQ(TranslateFmt("{1} semitone||{1} semitones", {2}), "2 semitones");
  EXPECT_EQ(TranslateFmt("{1} semitone||{1} semitones", {0}), "0 semitones");
  EXPECT_EQ(TranslateFmt("{1}{1}", {"{1}"}), "{1}{1}");
  // An argument is put in as it is, even when it looks like a placeholder.
  EXPECT_EQ(TranslateFmt("Could not write {1}: {2}", {"{2}.sync", "disk full"}),
            "Could not write {2}.sync: disk full");
  EXPECT_EQ(TranslateFmt("{1} {2} {3}", {true, 0.1, std::string("s")}), "1 0.1 s");
  EXPECT_EQ(TranslateArgs("{1}-{2}", "\"a b\",c"), "a b-c");
  EXPECT_EQ(TranslateArgs("{1}-{2}", "x\ny"), "x-y");
}

TEST_F(AppStringsTest, PendingRegistrationsApplyInOrderWithGroups) {
  RegisterTranslations("Yes", PackTranslation("deu", "Ja"));
  // A [[Group]] entry is no text: it names the group for the registrations after it. Yes came
  // earlier and lands in General.
  RegisterTranslations("[[Group]]", "Common_strings");
  RegisterTranslations("No", PackTranslation("deu", "Nein") + PackTranslation("fra", "Non"));
  RegisterTranslations("No", PackTranslation("deu", "Nee"));
  ASSERT_NE(PendingTranslations, nullptr);
  TAppStrings* strings = MakeCatalogue();
  EXPECT_EQ(PendingTranslations, nullptr);
  ASSERT_EQ(strings->FLookup->Count(), 2);
  EXPECT_EQ(strings->FLookup->GetChild(0)->Tag(), "General");
  EXPECT_EQ(strings->FLookup->GetChild(0)->Count(), 1);
  TXMLNode* common = strings->FLookup->GetChild(1);
  EXPECT_EQ(common->Tag(), "Common_strings");
  ASSERT_EQ(common->Count(), 1);
  // Both registrations of No share one entry: Nee replaced Nein and the French text stayed, which
  // makes two languages.
  EXPECT_EQ(common->GetChild(0)->Count(), 2);
  SetLanguage("de");
  EXPECT_EQ(Translate("Yes"), "Ja");
  EXPECT_EQ(Translate("No"), "Nee");
  SetLanguage("fr");
  EXPECT_EQ(Translate("No"), "Non");
  EXPECT_EQ(Translate("Yes"), "Yes");  // no French: English
  // With a catalogue present a registration takes effect at once, without the queue.
  RegisterTranslations("Later", PackTranslation("fra", "Plus tard"));
  EXPECT_EQ(Translate("Later"), "Plus tard");
}

TEST_F(AppStringsTest, LanguageStateAndEvents) {
  int fired = 0;
  TAppStrings* strings = MakeCatalogue([&](TAppStrings*) { ++fired; });
  EXPECT_EQ(strings->FLanguages, "eng,ita,deu,spa,fra,dut,por,rus,jap,ch1,ch2,kor,tur,ara,heb,ron");
  RegisterTranslations("Cancel", PackTranslation("deu", "Abbrechen"));
  EXPECT_EQ(CurrentLanguage("x"), "eng");  // first use sets English and fires
  EXPECT_EQ(fired, 1);
  SetLanguage("de");
  EXPECT_EQ(strings->LanguageField(), "deu");
  EXPECT_EQ(Translate("Cancel"), "Abbrechen");
  EXPECT_EQ(fired, 2);
  // Refused codes change nothing and fire nothing. a and eu are parts of listed codes (ita, deu),
  // so the match has to be on whole codes.
  for (const char* bad : {"cs", "ces", "a", "eu", "", "xx"}) SetLanguage(bad);
  EXPECT_EQ(strings->LanguageField(), "deu");
  EXPECT_EQ(fired, 2);
  SetLanguage("eng");
  // Setting the same language again still fires, so the count goes from 2 to 4.
  SetLanguage("eng");
  EXPECT_EQ(fired, 4);
  EXPECT_FALSE(strings->IsSupported("eu"));
  EXPECT_TRUE(strings->IsSupported("ja"));
}

TEST_F(AppStringsTest, LoadTableChecksNamesAndLogsAMissingResourceOnce) {
  TAppStrings* strings = MakeCatalogue();
  strings->LoadTable("ab", false, 0);
  strings->LoadTable("assets/x.xml", false, 0);
  EXPECT_EQ(strings->FLoadedFiles, "");
  std::string home = getenv("HOME");
  std::filesystem::remove(home + "/log.txt");  // a log of its own, not an earlier run's
  QObject owner;
  StartDebugMonitor(&owner, home + "/log.txt", home + "/watch.txt");
  strings->LoadTable("resources:none/none_course.pxml", false, 0);
  strings->LoadTable("resources:none/none_course.pxml", false, 0);
  std::ifstream in(home + "/log.txt");
  std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string line = "Language resources missing: resources:none/none_course.pxml";
  size_t first = log.find(line);
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(log.find(line, first + 1), std::string::npos);
  EXPECT_TRUE(strings->FTables.empty());
}

TEST_F(AppStringsTest, StringTablesAnswerContextLookups) {
  std::string path = std::string(getenv("HOME")) + "/table.xml";
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // catalogue reads it.
  std::ofstream(path) << "<table><eng><a><s7>Seven</s7></a></eng>"
                         "<deu><a><s7>Sieben</s7></a></deu><xyz/></table>";
  // The path is given twice but yields one table. With an empty language list the table supplies
  // the languages, in reverse of their file order: xyz,deu,eng.
  TAppStrings* strings = InitAppStrings(nullptr, {}, path + ", " + path, "", 0);
  ASSERT_EQ(strings->FTables.size(), 1u);
  EXPECT_EQ(strings->FLanguages, "xyz,deu,eng");
  SetLanguage("deu");
  // The number selects the text: 7 finds s7 under the current language. There is no s8, so
  // TranslateCtx gives its fallback.
  EXPECT_EQ(Translate("x", 7), "Sieben");
  EXPECT_EQ(TranslateCtx(8, "fallback"), "fallback");
  strings->LoadTable(path, false, 1);  // reload
  EXPECT_EQ(strings->FTables.size(), 1u);
}

// A plain table may hold its languages under a "strings" child: the
// catalogue's languages are read from (and pruned in) that child, never the
// child itself.
TEST_F(AppStringsTest, TablesWithAStringsChildKeepTheirLanguages) {
  std::string path = std::string(getenv("HOME")) + "/nested.xml";
  std::ofstream(path) << "<table><strings><eng><a><s7>Seven</s7></a></eng>"
                         "<deu><a><s7>Sieben</s7></a></deu><xyz/></strings></table>";
  TAppStrings* strings = MakeCatalogue();
  strings->LoadTable(path, false, 0);
  strings->CollectLanguages();
  ASSERT_EQ(strings->FTables.size(), 1u);
  TXMLNode* nested = strings->FTables.front()->GetChild(0);
  ASSERT_NE(nested, nullptr);
  ASSERT_EQ(nested->Tag(), "strings");
  EXPECT_EQ(nested->Count(), 2);  // "xyz" is not among the catalogue's languages
  SetLanguage("deu");
  EXPECT_EQ(Translate("x", 7), "Sieben");
  FreeAppStrings();

  strings = InitAppStrings(nullptr, {}, path, "", 0);
  EXPECT_EQ(strings->FLanguages, "xyz,deu,eng");
}

TEST_F(AppStringsTest, UserTranslationsAreSanitised) {
  TAppStrings* strings = MakeCatalogue();
  TTranslationFile file("t");
  TTranslationString* entry = file.FindEntry("Hello", true);
  // The b and br tags pass; the link and the calc tag have their angle brackets turned into
  // entities and so show as text.
  entry->SetText("<b>Hallo</b> <a href=\"cmd:x\">x</a> <calc y><br>");
  entry->SetOk(3);
  strings->FUserTranslations = file.GetTranslationsNode();
  SetLanguage("deu");
  EXPECT_EQ(Translate("Hello"),
            "<b>Hallo</b> &lt;a href=\"cmd:x\"&gt;x&lt;/a&gt; &lt;calc y&gt;<br>");
  // The node comes from file, which is destroyed before TearDown frees the catalogue, so the
  // pointer is cleared first.
  strings->FUserTranslations = nullptr;
}

TEST_F(AppStringsTest, WorkerTranslatesWhileTheGuiChangesLanguage) {
  std::atomic<bool> off_thread{false};
  auto* gui = QCoreApplication::instance() ? QCoreApplication::instance()->thread() : nullptr;
  MakeCatalogue([&](TAppStrings*) {
    if (gui != nullptr && QThread::currentThread() != gui) off_thread = true;
  });
  RegisterTranslations("Yes", PackTranslation("deu", "Ja"));
  std::string first_language;
  // Joined at once, so first_language is written before it is read. A worker gets the default eng
  // without storing it, as the empty LanguageField shows.
  std::thread([&] { first_language = CurrentLanguage("x"); }).join();
  EXPECT_EQ(first_language, "eng");
  EXPECT_EQ(GlobalStrings.load()->LanguageField(), "");  // read, not stored
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    while (!stop) {
      // The switch may fall on either side of this call, so both texts are right; a mixed or empty
      // one is not.
      std::string r = Translate("Yes");
      EXPECT_TRUE(r == "Yes" || r == "Ja");
    }
  });
  for (int i = 0; i < 2000; ++i) SetLanguage(i % 2 ? "deu" : "eng");
  stop = true;
  worker.join();
  EXPECT_FALSE(off_thread);
}

TEST_F(AppStringsTest, LanguageNamesAndCodes) {
  EXPECT_EQ(NormalizeLanguageCode("de"), "deu");
  EXPECT_EQ(NormalizeLanguageCode("Deutsch"), "deu");
  EXPECT_EQ(NormalizeLanguageCode("Korean"), "kor");
  EXPECT_EQ(NormalizeLanguageCode("es"), "spa");
  EXPECT_EQ(NormalizeLanguageCode("cs"), "");
  EXPECT_EQ(LanguageDisplayName(""), "N/A");
  EXPECT_EQ(LanguageDisplayName("z2"), "文言");
  // An unknown code is shown as itself, with a capital first letter and the rest small.
  EXPECT_EQ(LanguageDisplayName("xYZ"), "Xyz");
  // The locale a system library knows the language by.
  const std::pair<const char*, const char*> locales[] = {
      {"deu", "de"},    {"de", "de"},    {"jap", "ja"},    {"eng", "en"},   {"han", "ko"},
      {"ch1", "zh_CN"}, {"z1", "zh_CN"}, {"ch2", "zh_TW"}, {"z2", "zh_TW"}, {"zf", "zh_TW"},
      {"chi", "zh"},    {"esp", "es"},   {"cs", ""},       {"", ""}};
  for (const auto& [code, locale] : locales) EXPECT_EQ(LanguageLocaleName(code), locale) << code;
}

TEST_F(AppStringsTest, LanguageListOffersEachLanguageOnceWithTheCurrentFirst) {
  EXPECT_EQ(GetLanguageCount(), 1);
  EXPECT_EQ(GetLanguageList(), "");
  auto table = std::make_unique<TXMLNode>("table");
  TXMLNode* strings_node = table->AddChild("strings");
  for (const char* code : {"eng", "ita", "deu", "spa", "fra", "dut", "por", "rus", "jap", "ch1",
                           "ch2", "kor", "tur", "ara", "heb", "ron"})
    strings_node->AddChild(code);
  TAppStrings* strings = MakeCatalogue();
  strings->AddTable(std::move(table));
  SetLanguage("eng");
  EXPECT_EQ(GetLanguageCount(), 16);
  // Indexes start at 0, so 16 is one past the last language and gives an empty name.
  EXPECT_EQ(GetLanguageCode(2), "deu");
  EXPECT_EQ(GetLanguageName(2), "Deutsch");
  EXPECT_EQ(GetLanguageName(16), "");
  std::string html = GetLanguageList();
  EXPECT_TRUE(html.starts_with(
      "<!--L=eng-->\r\n<p><li><a href=\"languages:select=1eng\"><b>English</b></a>\r\n"));
  size_t lines = 0;
  for (size_t pos = html.find("<!--L="); pos != std::string::npos;
       pos = html.find("<!--L=", pos + 1))
    ++lines;
  EXPECT_EQ(lines, 16u);
  // A second English would mean that the current language, put at the front, was listed again in
  // its old place.
  EXPECT_EQ(html.find("English", html.find("English") + 1), std::string::npos);

  struct LinkCase {
    const char* link;
    int answer;
    const char* language;
  };
  // The rows run in order, each starting from the language the row before left, so the refused ces
  // leaves deu. The answer is 2 with the digit 1 before the code and 3 without it; a link must
  // begin with languages: to count.
  const LinkCase links[] = {
      {"languages:select=1ita", 2, "ita"}, {"languages:select=deu", 3, "deu"},
      {"languages:select=ces", 3, "deu"},  {"languages:reset", 4, "deu"},
      {"languages:restart", 5, "deu"},     {"languages:other", 0, "deu"},
      {"see languages:reset", 0, "deu"},
  };
  for (const auto& c : links) {
    EXPECT_EQ(HandleLanguageLink(c.link), c.answer) << c.link;
    EXPECT_EQ(strings->LanguageField(), c.language) << c.link;
  }
}

// A loaded table alone is not enough for a list: with only eng in it there is nothing to switch
// to.
TEST_F(AppStringsTest, OneLanguageNodeGivesNoList) {
  auto table = std::make_unique<TXMLNode>("table");
  table->AddChild("strings")->AddChild("eng");
  MakeCatalogue()->AddTable(std::move(table));
  EXPECT_EQ(GetLanguageList(), "");
  EXPECT_EQ(GetLanguageCount(), 1);
}

}  // namespace
}  // namespace orv
