/*
 * Looks up titles in an XML book by language, then keeps translations in a file keyed by the hash
 * of their source text. The book's answers depend on a language hook, so the first test sets it
 * within a scope and asks again once it is gone. The translation tests share one path: FindEntry
 * creates or finds an entry, its text and ok state are set, and LookupTranslation or PurgeEmpty
 * decides by those two.
 */
#include "foundation/xml/TranslationFile.h"

#include <gtest/gtest.h>

#include "foundation/CurrentLanguage.h"
#include "foundation/Sha1.h"

namespace orv {
namespace {

class LanguageScope {
 public:
  // The hook keeps its own copy of the language, so it stays valid after the constructor's
  // parameter is gone.
  explicit LanguageScope(std::string language) {
    SetCurrentLanguageHook([language] { return language; });
  }
  // Without this the language would leak into the code that runs after the scope.
  ~LanguageScope() { SetCurrentLanguageHook(nullptr); }
};

TEST(PageBookTest, TitlesComeInTheActiveLanguageElseInEnglish) {
  TAppPXML book("all_courses");
  ASSERT_TRUE(book.SetSource(
      "<all_courses><pages><p t=\"5\"/><p t=\"6\"/></pages><strings>"
      "<eng><s5>Intervals</s5></eng><deu><s6>Akkorde</s6></deu></strings></all_courses>"));
  const TXMLNode* first = book.GetPagesNode()->GetChild(0);
  {
    LanguageScope german("deu");
    // Title 5 has only an eng text, so German falls back to it.
    EXPECT_EQ(book.GetItemText(first), "Intervals");
    EXPECT_EQ(book.GetString("6"), "Akkorde");
    EXPECT_EQ(book.GetString("s6"), "Akkorde");
  }
  EXPECT_EQ(book.GetString("5"), book.GetString("s5"));
  EXPECT_EQ(book.GetString("6"), "");  // English active, no English text
  EXPECT_EQ(book.GetItemText(nullptr), "");
  std::vector<std::string> titles;
  book.AddItemText(first, titles);
  EXPECT_EQ(titles, std::vector<std::string>{"Intervals"});
}

TEST(TranslationFileTest, EntriesAreFoundByTheSourcesHash) {
  TTranslationFile file("t");
  TTranslationString* entry = file.FindEntry("Hello", true);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->GetAttr("sha1"), Sha1Hex("Hello"));
  EXPECT_EQ(file.FindEntry("Hello", true), entry);
  EXPECT_EQ(file.GetCount(), 1);
  EXPECT_EQ(file.FindEntry("Other", false), nullptr);
  entry->SetText("Hallo");
  entry->SetOk(3);
  EXPECT_EQ(entry->GetOk(), 3);

  std::string translation = "unchanged";
  TTranslationStrings* list = file.GetTranslationsNode();
  EXPECT_TRUE(list->LookupTranslation("Hello", translation));
  EXPECT_EQ(translation, "Hallo");
  // State 2 is refused although a text is there, and the output keeps its old value.
  entry->SetOk(2);
  translation = "unchanged";
  EXPECT_FALSE(list->LookupTranslation("Hello", translation));
  EXPECT_EQ(translation, "unchanged");
  entry->SetOk(3);
  // With the state back at 3, the one-letter text is what makes the lookup fail.
  entry->SetText("H");
  EXPECT_FALSE(list->LookupTranslation("Hello", translation));
  EXPECT_EQ(list->GetItem(-1), entry);
}

TEST(TranslationFileTest, PurgeKeepsReviewedEmptyEntries) {
  TTranslationFile file("t");
  file.FindEntry("a", true)->SetOk(0);                          // empty, reviewed: kept
  file.FindEntry("b", true);                                    // empty, no state: deleted
  file.FindEntry("c", true)->SetText("  ");                     // blank, no state: deleted
  file.FindEntry("d", true)->SetText("D");                      // kept
  file.GetTranslationsNode()->AddChildWithText("s", "no key");  // deleted
  file.PurgeEmpty();
  // Entries b, c and the keyless one go, leaving 2 of 5. The lookups below pass false so that they
  // can't create what they look for.
  ASSERT_EQ(file.GetCount(), 2);
  EXPECT_NE(file.FindEntry("a", false), nullptr);
  EXPECT_NE(file.FindEntry("d", false), nullptr);
}

TEST(TranslationFileTest, LoadedEntriesHaveTheirClasses) {
  TTranslationFile file("t");
  ASSERT_TRUE(file.SetSource("<t><translations><s sha1=\"x\" ok=\"3\">ab</s></translations></t>"));
  ASSERT_NE(file.GetTranslationsNode(), nullptr);
  ASSERT_NE(file.GetTranslationsNode()->GetItem(0), nullptr);
  EXPECT_EQ(file.GetTranslationsNode()->GetItem(0)->GetOk(), 3);
}

}  // namespace
}  // namespace orv
