#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/AppStrings.h"
#include "foundation/StringData.h"
#include "foundation/xml/XmlNode.h"
#include "instruments/MusicStrings.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// The languages the program offers besides English.
const std::vector<std::string> kLanguages = {"ita", "deu", "spa", "fra", "dut", "por", "rus", "jap",
                                             "kor", "tur", "ara", "heb", "ron", "ch1", "ch2"};
// The folders whose code shows texts to the learner.
const char* const kCodeFolders[] = {"app",         "drawing",    "eartraining", "foundation",
                                    "instruments", "online",     "platform",    "shell",
                                    "sound",       "speedcourse"};

std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream whole;
  whole << in.rdbuf();
  return whole.str();
}

// A C++ string literal's body as the program holds it.
std::string Unescape(const std::string& body) {
  std::string text;
  for (size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '\\' || i + 1 == body.size()) {
      text += body[i];
      continue;
    }
    const char next = body[++i];
    text += next == 'n' ? '\n' : next == 'r' ? '\r' : next == 't' ? '\t' : next;
  }
  return text;
}

const QRegularExpression& LiteralPattern() {
  static const QRegularExpression pattern(QStringLiteral(R"re("((?:[^"\\]|\\.)*)")re"));
  return pattern;
}

// The joined text of adjacent literals ("a" "b"), or each literal of a table.
std::vector<std::string> Literals(const QString& text) {
  std::vector<std::string> found;
  auto it = LiteralPattern().globalMatch(text);
  while (it.hasNext()) found.push_back(Unescape(it.next().captured(1).toStdString()));
  return found;
}
std::string JoinLiterals(const QString& text) {
  std::string joined;
  for (const std::string& part : Literals(text)) joined += part;
  return joined;
}

// The calls that hand a text to the catalogue: the translate calls and the
// files' own short wrappers of them.
const QString kCallers = QStringLiteral("(?:Translate|TranslateFmt|TranslateArgs|T|Tr|Word)");

bool PassedToCatalogue(const QString& code, const QString& name, const QString& after) {
  return QRegularExpression(R"(\b)" + kCallers + R"(\(\s*)" + name + after).match(code).hasMatch();
}

// Every text the code hands to the catalogue by value: the literals passed to
// the translate calls and their wrappers, the named constants passed to them,
// and the literals of a table whose rows are passed to them.
std::map<std::string, std::string> TextsHandedToTheCatalogue() {
  const QString literals = QStringLiteral(R"re(((?:"(?:[^"\\]|\\.)*"\s*)+))re");
  const QRegularExpression call(R"(\b)" + kCallers + R"(\(\s*)" + literals + "[,)]");
  const QRegularExpression constant(
      R"re(constexpr\s+(?:const\s+)?(?:char\s*\*\s*const|char\s*\*|std::string_view|char)\s+(k\w+)(?:\[\])?\s*=\s*)re" +
      literals + ";");
  // The ear trainers' lines, steps and titles, which their pages show translated.
  const QRegularExpression named(R"re(\b(?:AddLine|AddStep\w*)\(\s*"[^"]*",\s*)re" + literals +
                                 R"re([,)]|FindPath\("title"\)->SetText\(\s*)re" + literals +
                                 R"(\))");
  const QRegularExpression table(QStringLiteral(
      R"re((?:static\s+)?(?:constexpr\s+)?(?:const\s+)?char\s*\*\s*(?:const\s+)?(\w+)\[\w*\]\s*=\s*\{([^}]*)\})re"));
  std::map<std::string, std::string> texts;  // text -> a file that uses it
  for (const char* folder : kCodeFolders) {
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(ORV_SOURCE_DIR) / folder)) {
      if (entry.path().extension() != ".cpp") continue;
      const QString code = QString::fromStdString(ReadText(entry.path()));
      const std::string where = fs::relative(entry.path(), ORV_SOURCE_DIR).string();
      for (auto it = call.globalMatch(code); it.hasNext();)
        texts.emplace(JoinLiterals(it.next().captured(1)), where);
      for (auto it = named.globalMatch(code); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const std::string text = JoinLiterals(match.captured(1) + match.captured(2));
        // Step numbers are shown as they are.
        if (text.find_first_not_of("0123456789") != std::string::npos) texts.emplace(text, where);
      }
      for (auto it = constant.globalMatch(code); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (PassedToCatalogue(code, match.captured(1), R"(\b)"))
          texts.emplace(JoinLiterals(match.captured(2)), where);
      }
      for (auto it = table.globalMatch(code); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (!PassedToCatalogue(code, match.captured(1), R"(\[)")) continue;
        for (const std::string& text : Literals(match.captured(2))) texts.emplace(text, where);
      }
    }
  }
  return texts;
}

// The languages in which the catalogue has no text for Key.
std::string MissingLanguages(const TAppStrings& strings, const std::string& key) {
  std::shared_lock lock(strings.Lock());
  std::set<std::string> found;
  for (TXMLNode* group : *strings.FLookup) {
    for (TXMLNode* entry : *group) {
      if (entry->SortKey() != key) continue;
      for (TXMLNode* translation : *entry)
        if (!translation->GetText().empty()) found.insert(translation->Tag());
    }
  }
  std::string missing;
  for (const std::string& language : kLanguages)
    if (!found.contains(language)) missing += (missing.empty() ? "" : " ") + language;
  return missing;
}

// The catalogue as the main window builds it.
class CatalogueCoverageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreeAppStrings();
    delete PendingTranslations;
    PendingTranslations = nullptr;
    RegisterUIWords();
    RegisterCatalogStrings();
    RegisterMusicStrings();
    strings_ =
        InitAppStrings(nullptr, {}, "", "en,it,de,es,fr,nl,pt,ru,ja,z1,z2,ko,tr,ar,he,ro", 0);
  }
  void TearDown() override { FreeAppStrings(); }

  TAppStrings* strings_ = nullptr;
};

TEST_F(CatalogueCoverageTest, EveryTextTheCodeShowsHasATranslationInEveryLanguage) {
  const std::map<std::string, std::string> texts = TextsHandedToTheCatalogue();
  // The scan sees the program's texts (a few that must be there).
  for (const char* known :
       {"Select language", "Unregistered", "Not enough data yet for daily progress chart",
        "{1} cue beat (initial)||{1} cue beats (initial)", "Automatic (A.I.)", "NOC", "Staff",
        "Max int", "Melodic Line Trainer"})
    EXPECT_TRUE(texts.contains(known)) << known;
  EXPECT_GT(texts.size(), 250u);
  // The table of missing texts: one row per text, with the languages it lacks.
  std::string table;
  int rows = 0;
  for (const auto& [text, where] : texts) {
    const std::string missing = MissingLanguages(*strings_, text);
    if (missing.empty()) continue;
    ++rows;
    table += where + ": \"" + text + "\" lacks " + missing + "\n";
  }
  EXPECT_EQ(rows, 0) << table;
}

TEST_F(CatalogueCoverageTest, TheMusicTermsAndInstrumentNamesAreCompleteInEveryLanguage) {
  const TStringData data = ParseStringData(StringDataText("Music_strings"));
  ASSERT_EQ(data.Rows.size(), 220u);
  std::string table;
  for (const auto& row : data.Rows) {
    const std::string missing = MissingLanguages(*strings_, row.Key);
    if (!missing.empty()) table += "\"" + row.Key + "\" lacks " + missing + "\n";
  }
  EXPECT_EQ(table, "");
  // A name with a blank at its end keeps it in every language.
  for (const std::string& language : kLanguages) {
    SetLanguage(language);
    EXPECT_TRUE(Translate("Chorus Piano ").ends_with(' ')) << language;
  }
  SetLanguage("deu");
  EXPECT_EQ(Translate("Acoustic Snare"), "Akustische Snare");
  SetLanguage("jap");
  EXPECT_EQ(Translate("Violin"), "ヴァイオリン");
  SetLanguage("eng");
}

}  // namespace
}  // namespace orv
