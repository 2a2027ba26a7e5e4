/*
 * Checks the translation tables of the source tree, where each row holds a key and one text per
 * language. ReadTable parses a table anew at each call, and the tests build on its rows:
 * completeness, the form of each text against its key, the script or letters of a column, the
 * German form of address and the coverage by installed fonts. FormBreaches and FamiliarAddress
 * answer "" when they find nothing, so each also has a test with samples that it must catch.
 */
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QRawFont>
#include <QRegularExpression>
#include <QString>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace orv {
namespace {

namespace fs = std::filesystem;

// Compared as a whole with the first line of each table. The columns after "key" stand in the same
// order in kLanguages, so a column that is added or moved must change in both places.
constexpr char kHeader[] =
    "key\tita\tdeu\tspa\tfra\tdut\tpor\trus\tjap\tkor\ttur\tara\theb\tron\tch1\tch2";
const std::vector<std::string> kLanguages = {"ita", "deu", "spa", "fra", "dut", "por", "rus", "jap",
                                             "kor", "tur", "ara", "heb", "ron", "ch1", "ch2"};
// Names without folder or extension; ReadTable adds both.
const char* const kTableNames[] = {"Common_strings", "ORV_strings"};

// Texts every language shows as the key has them: the course names.
const std::set<std::string> kKeptAsIs = {"Kvastren", "Brolundi", "Dulvero", "Piotrane",
                                         "Wexalon",  "Ruxmere",  "Yokkavi", "Ludmoria",
                                         "Zomitra",  "Wikovan",  "Sarnovi", "Tejvarro"};

// Gives one cell more than the line has tabs, keeping empty ones: "a\t\tb" becomes "a", "" and
// "b". A missing translation therefore stays visible as an empty cell instead of shifting its
// neighbours.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> cells;
  size_t start = 0;
  while (true) {
    const size_t tab = line.find('\t', start);
    // After the last tab the length is npos - start, which is more than what remains, and substr
    // stops at the end of the line.
    cells.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos) return cells;
    start = tab + 1;
  }
}

struct TTableRow {
  std::string key;
  std::vector<std::string> texts;  // in the order of kLanguages
};

// Reads a built-in table as the source tree has it, checking its encoding,
// its header and that every row has a key and fifteen texts.
std::vector<TTableRow> ReadTable(const std::string& name) {
  // Binary mode hands over the bytes as they are. A text mode that converts line ends would hide
  // the carriage returns looked for below.
  std::ifstream file(fs::path(ORV_SOURCE_RESOURCES) / "strings" / (name + ".tsv"),
                     std::ios::binary);
  EXPECT_TRUE(file) << name;
  std::stringstream whole;
  whole << file.rdbuf();
  const std::string text = whole.str();
  // Decoding replaces invalid bytes with a substitute character, so a damaged file no longer
  // equals itself after the round trip.
  EXPECT_EQ(QString::fromUtf8(text.data(), static_cast<int>(text.size())).toUtf8().toStdString(),
            text)
      << name << " is not UTF-8";
  // getline splits at "\n", so a carriage return would stay attached to the last cell of its row.
  EXPECT_EQ(text.find('\r'), std::string::npos) << name;
  std::istringstream lines(text);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, kHeader) << name;
  std::vector<TTableRow> rows;
  while (std::getline(lines, line)) {
    std::vector<std::string> cells = SplitTabs(line);
    EXPECT_EQ(cells.size(), kLanguages.size() + 1) << name << ": " << line;
    // The check above reports a malformed row but does not stop. Skipping the row here means that
    // each returned row has exactly fifteen texts, which lets callers index texts by the position
    // in kLanguages.
    if (cells.size() != kLanguages.size() + 1) continue;
    rows.push_back({cells[0], std::vector<std::string>(cells.begin() + 1, cells.end())});
  }
  return rows;
}

// Checks the count, the order's ends and that every key is there once with a
// text in every language.
void ExpectComplete(const std::vector<TTableRow>& rows, size_t count, const std::string& first,
                    const std::string& last) {
  // A fatal check, as front() and back() need at least one row. It leaves this helper only; the
  // calling test goes on.
  ASSERT_EQ(rows.size(), count);
  EXPECT_EQ(rows.front().key, first);
  EXPECT_EQ(rows.back().key, last);
  std::set<std::string> keys;
  for (const TTableRow& row : rows) {
    // insert reports false in second when the key is already in the set.
    EXPECT_TRUE(keys.insert(row.key).second) << "twice: " << row.key;
    for (size_t i = 0; i < kLanguages.size(); ++i)
      EXPECT_FALSE(row.texts[i].empty()) << row.key << " has no " << kLanguages[i] << " text";
  }
}

TEST(OrvStringsData, TheInterfaceTextTableIsCompleteInEveryLanguage) {
  const std::vector<TTableRow> rows = ReadTable("ORV_strings");
  // The number of rows and the first and last key are fixed here, so adding, removing or moving
  // rows at the ends needs a matching change.
  ExpectComplete(rows, 711, "Ready to start", "Translator");
  std::set<std::string> keys;
  for (const TTableRow& row : rows) keys.insert(row.key);
  // Keys that look like slips are kept as the program asks for them.
  for (const char* odd :
       {"Use this pattern in the ",
        "The ID {1}, which you are removing is needed to mark some sections. ", "If you don",
        "If you lost your password, we", "If you lose your password, we", "Drills|=|Exercises",
        "Enter the email address associated with your ORV account, and we",
        "Control-click on a the \"R\" text link, to mark this dot as Root and the other dots with "
        "the corrsponding intervals (M2, M3 etc).",
        "&Up && Down:", "Created with Orvelle",
        "Your initial password was sent to your email address."}) {
    EXPECT_TRUE(keys.contains(odd)) << odd;
  }
}

TEST(OrvStringsData, TheCommonWordsTableIsCompleteInEveryLanguage) {
  ExpectComplete(ReadTable("Common_strings"), 117, "Yes", "Trainer");
}

// ---- the form a translation keeps ----

std::vector<std::string> AllMatches(const std::string& text, const std::regex& pattern) {
  // The iterator yields matches from left to right without overlap. str() copies each one, so the
  // result does not depend on the text afterwards.
  std::vector<std::string> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern);
       it != std::sregex_iterator(); ++it)
    found.push_back(it->str());
  return found;
}

// The argument places, in any order.
std::multiset<std::string> Placeholders(const std::string& text) {
  // Matches one digit between braces: "{1}" is found, "{10}" is not.
  static const std::regex pattern(R"(\{\d\})");
  const std::vector<std::string> found = AllMatches(text, pattern);
  // A multiset ignores order but counts repeats. "{2} of {1}" equals "{1} of {2}", while "{1} of
  // {1}" does not.
  return {found.begin(), found.end()};
}

// Tags and entities, in their order.
std::vector<std::string> Markup(const std::string& text) {
  // Whole tags are compared, attributes included, so "<b>" turned into "<i>" counts as a
  // difference. An entity is a name or a decimal number between "&" and ";".
  static const std::regex pattern(R"(<[^<>]*>|&[A-Za-z]+;|&#[0-9]+;)");
  return AllMatches(text, pattern);
}

// Counts without overlap, as the search resumes behind each hit: "|||" holds "||" once. The part
// must not be empty, or the search would never move on.
size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
    ++n;
  return n;
}

// The single "&" marks of a text, its entities and "&&" left out.
size_t AcceleratorMarks(const std::string& text) {
  // The double "&&" has to go before counting: "&Up && Down:" leaves one mark, where a plain count
  // would give three.
  static const std::regex entities(R"(&[A-Za-z]+;|&#[0-9]+;|&&)");
  return Occurrences(std::regex_replace(text, entities, ""), "&");
}

// What a text breaks of its key's form, or "" when it keeps it.
std::string FormBreaches(const std::string& key, const std::string& text) {
  std::string breaches;
  // Adds the label when the rule is broken, with a comma before the second and later ones, so a
  // text can report "placeholders, markup" at once.
  auto breach = [&](bool broken, const char* what) {
    if (broken) breaches += std::string(breaches.empty() ? "" : ", ") + what;
  };
  breach(Placeholders(text) != Placeholders(key), "placeholders");
  breach(Occurrences(text, "||") != Occurrences(key, "||"), "variant bars");
  breach(Markup(text) != Markup(key), "markup");
  breach(text.starts_with(' ') != key.starts_with(' '), "leading blank");
  breach(text.ends_with(' ') != key.ends_with(' '), "trailing blank");
  // A key with any mark asks for exactly one in the text, and a key without asks for none. Where
  // the mark stands is free, as the letters differ between languages.
  breach(AcceleratorMarks(text) != (AcceleratorMarks(key) > 0 ? 1u : 0u), "accelerator");
  breach(Occurrences(text, "&&") != Occurrences(key, "&&"), "\"&&\"");
  // Compares just the presence of "{{", so the remark itself may be worded differently.
  breach((text.find("{{") != std::string::npos) != (key.find("{{") != std::string::npos), "remark");
  // The first two are a backslash followed by a letter, the next two real line breaks. "|=|" is
  // refused even when the key has it, so the text for "Drills|=|Exercises" must come without that
  // part.
  for (const char* never : {"\\n", "\\r", "\n", "\r", "|=|"})
    breach(text.find(never) != std::string::npos, "escape or note");
  return breaches;
}

TEST(OrvStringsData, EveryTextKeepsTheFormOfItsKey) {
  for (const char* name : kTableNames) {
    // The rows live until this loop ends, because the range-based for keeps the returned vector
    // alive.
    for (const TTableRow& row : ReadTable(name)) {
      for (size_t i = 0; i < kLanguages.size(); ++i) {
        const std::string breaches = FormBreaches(row.key, row.texts[i]);
        EXPECT_EQ(breaches, "") << name << " " << kLanguages[i] << ": \"" << row.key << "\" -> \""
                                << row.texts[i] << "\"";
      }
    }
  }
}

TEST(OrvStringsData, TheFormCheckFindsEachKindOfBreach) {
  // Each text breaks at least one rule of its key. "&A&b:" has two marks instead of one, and "{1}
  // ({1}%)" repeats one place and loses the other. "&Auf & ab:" fails twice, with two marks and no
  // "&&".
  const std::pair<const char*, const char*> broken[] = {
      {"Deleting \"{1}\". Are you sure?", "Löschen. Sicher?"},
      {"Previewing file 1 of {1} ({2}%)", "Datei 1 von {1} ({1}%)"},
      {"<b>Octave</b>", "Oktave"},
      {"Size: <b>Custom</b> allows", "Größe: <i>Eigene</i>"},
      {"Use this pattern in the ", "Dieses Muster verwenden"},
      {"&Down:", "Ab:"},
      {"&Down:", "&A&b:"},
      {"&Up && Down:", "&Auf & ab:"},
      {"View{{verb}}", "Anzeigen"},
      {"Drills|=|Exercises", "Übungen|=|Übungen"},
      {"Help", "Hilfe\\n"},
  };
  for (const auto& [key, text] : broken) EXPECT_NE(FormBreaches(key, text), "") << text;
  // The good samples show what may change: the mark moves to the end as "(&U)", and the words
  // between the tags are free.
  EXPECT_EQ(FormBreaches("&Up && Down:", "上 && 下(&U):"), "");
  EXPECT_EQ(FormBreaches("<b>Auto X to Y</b>: from \"X\"", "<b>自動 X→Y</b>: \"X\""), "");
}

// ---- the right language in each column ----

bool IsOfScript(char32_t c, const std::vector<QChar::Script>& scripts) {
  const QChar::Script script = QChar::script(c);
  return std::find(scripts.begin(), scripts.end(), script) != scripts.end();
}

bool HasLetterOf(const std::string& text, const std::vector<QChar::Script>& scripts) {
  // Whole code points are tested, so a character outside the basic plane is not split into two
  // surrogates. Digits and punctuation do not count as letters.
  for (const char32_t c : QString::fromStdString(text).toUcs4())
    if (QChar::isLetter(c) && IsOfScript(c, scripts)) return true;
  return false;
}

// The texts of one language over both tables, the kept names left out.
std::vector<std::pair<std::string, std::string>> ColumnTexts(const std::string& language) {
  // The code must be one of kLanguages. For an unknown one, find returns the end and the column
  // would be 15, one past the last text of a row.
  const size_t column =
      std::find(kLanguages.begin(), kLanguages.end(), language) - kLanguages.begin();
  std::vector<std::pair<std::string, std::string>> texts;
  for (const char* name : kTableNames)
    for (const TTableRow& row : ReadTable(name))
      if (!kKeptAsIs.contains(row.key)) texts.emplace_back(row.key, row.texts[column]);
  return texts;
}

TEST(OrvStringsData, TheColumnsOfOtherScriptsAreWrittenInTheirScript) {
  const std::map<std::string, std::vector<QChar::Script>> scripts = {
      {"rus", {QChar::Script_Cyrillic}},
      {"jap", {QChar::Script_Hiragana, QChar::Script_Katakana, QChar::Script_Han}},
      {"kor", {QChar::Script_Hangul}},
      {"ara", {QChar::Script_Arabic}},
      {"heb", {QChar::Script_Hebrew}},
      {"ch1", {QChar::Script_Han}},
      {"ch2", {QChar::Script_Han}},
  };
  for (const auto& [language, script] : scripts) {
    const auto texts = ColumnTexts(language);
    size_t written = 0;
    for (const auto& [key, text] : texts) written += HasLetterOf(text, script) ? 1 : 0;
    // At least nine tenths, in whole numbers: of 200 texts 180 are enough, while 179 fail with
    // 1790 against 1800. The margin allows for texts without a letter of the script.
    EXPECT_GE(written * 10, texts.size() * 9)
        << language << ": " << written << " of " << texts.size();
  }
  // Japanese is more than Chinese characters.
  size_t kana = 0;
  for (const auto& [key, text] : ColumnTexts("jap"))
    kana += HasLetterOf(text, {QChar::Script_Hiragana, QChar::Script_Katakana}) ? 1 : 0;
  // The share above also accepts Han characters, so a column filled with Chinese by mistake would
  // pass it. Kana tell the two apart.
  EXPECT_GT(kana, 300u);
}

TEST(OrvStringsData, TheLatinScriptColumnsAreTranslatedWithTheirOwnLetters) {
  // Each of own_letters has to occur somewhere in the column, while a letter in never may not
  // occur in any text.
  struct TLatinColumn {
    std::string language;
    std::vector<std::string> own_letters;
    std::vector<std::string> never;
  };
  // The Romanian letters wanted here have a comma below, those refused a cedilla. They look alike
  // but are different code points, and the cedilla "ş" is right for Turkish.
  const TLatinColumn columns[] = {
      {"dut", {"ij"}, {}},
      {"por", {"ç", "ã"}, {}},
      {"tur", {"ş", "ı", "İ"}, {}},
      {"ron", {"ș", "ț"}, {"ş", "ţ", "Ş", "Ţ"}},
  };
  for (const TLatinColumn& column : columns) {
    const auto texts = ColumnTexts(column.language);
    size_t same = 0;
    std::string all;
    for (const auto& [key, text] : texts) {
      same += text == key ? 1 : 0;
      // The line break keeps letters of neighbouring texts apart, so an "i" at the end of one and
      // a "j" at the start of the next do not pass for the Dutch "ij".
      all += text + "\n";
      for (const std::string& letter : column.never)
        EXPECT_EQ(text.find(letter), std::string::npos) << column.language << ": " << text;
    }
    // At most a tenth may equal their key: 20 of 200 pass, 21 do not. Some words are the same in
    // both languages.
    EXPECT_LE(same * 10, texts.size()) << column.language << ": " << same << " untranslated";
    for (const std::string& letter : column.own_letters)
      EXPECT_NE(all.find(letter), std::string::npos) << column.language << " without " << letter;
  }
}

TEST(OrvStringsData, TheChineseColumnsKeepTheirOwnCharacterForms) {
  // Simplified and traditional forms of characters the tables use.
  const std::pair<const char*, const char*> forms[] = {
      {"设", "設"}, {"这", "這"}, {"选", "選"}, {"开", "開"}, {"关", "關"}, {"删", "刪"},
      {"录", "錄"}, {"页", "頁"}, {"图", "圖"}, {"练", "練"}, {"习", "習"}, {"谱", "譜"},
      {"载", "載"}, {"网", "網"}, {"连", "連"}, {"错", "錯"}, {"误", "誤"}, {"显", "顯"},
      {"码", "碼"}, {"时", "時"}, {"无", "無"}, {"乐", "樂"}, {"请", "請"}, {"课", "課"},
  };
  const auto simplified = ColumnTexts("ch1");
  const auto traditional = ColumnTexts("ch2");
  // Each pair is checked both ways: the traditional form may not occur in ch1, nor the simplified
  // one in ch2. Searching bytes is exact here, since the UTF-8 sequence of one character cannot
  // begin inside another.
  for (const auto& [simple, full] : forms) {
    bool simple_used = false, full_used = false;
    for (const auto& [key, text] : simplified) {
      EXPECT_EQ(text.find(full), std::string::npos) << "ch1: " << text;
      simple_used = simple_used || text.find(simple) != std::string::npos;
    }
    for (const auto& [key, text] : traditional) {
      EXPECT_EQ(text.find(simple), std::string::npos) << "ch2: " << text;
      full_used = full_used || text.find(full) != std::string::npos;
    }
    // A pair that the texts do not use on both sides proves nothing and fails, so rewording a text
    // can mean that the list above needs another pair.
    EXPECT_TRUE(simple_used && full_used) << simple << full << " is a pair the tables use";
  }
}

// ---- one form of address ----

// What of a German text calls the learner "du": a pronoun of the familiar
// form, or a sentence that opens with a familiar imperative; "" when none.
std::string FamiliarAddress(const std::string& text) {
  // Matches whole words in any case, so "Dirigent" and "Duett" are not taken for "dir" and "du".
  // With Unicode properties, umlauts count as letters at a word boundary.
  static const QRegularExpression pronoun(
      QStringLiteral(R"(\b(du|dich|dir|dein|deine|deinem|deinen|deiner|deines)\b)"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
  // Case matters here, and the verb must open the text or follow an opening such as ". ", "(", "-
  // " or "<br>". The closing boundary lets the formal "Fahren Sie" pass, where "Fahre" is followed
  // by another letter.
  static const QRegularExpression imperative(
      QStringLiteral(R"((^|[.!?:(]\s*|-\s+|<br>)(Achte|Bewege|Benutze|Drücke|Fahre|Gehe|Gib|)"
                     R"(Halte|Höre|Klicke|Lade|Lies|Nimm|Nutze|Öffne|Probiere|Prüfe|Schau|)"
                     R"(Schließe|Setze|Sieh|Speichere|Spiele|Starte|Stelle|Tippe|Trage|)"
                     R"(Verwende|Versuche|Wähle|Warte|Ziehe)\b)"),
      QRegularExpression::UseUnicodePropertiesOption);
  const QString q = QString::fromStdString(text);
  for (const QRegularExpression* form : {&pronoun, &imperative}) {
    const QRegularExpressionMatch match = form->match(q);
    // The match includes the punctuation before an imperative, and trimming removes blanks alone:
    // "Fertig. Wähle eine Tonart." gives ". Wähle".
    if (match.hasMatch()) return match.captured(0).trimmed().toStdString();
  }
  return "";
}

TEST(OrvStringsData, TheFamiliarFormCheckTellsTheTwoFormsApart) {
  for (const char* familiar :
       {"- Fahre mit der Maus über den Verlauf oben.", "Klicke hier.", "Hast du Zeit?",
        "Deine Übung ist gespeichert.", "Fertig. Wähle eine Tonart.", "(Gib eine Zahl ein)"})
    EXPECT_NE(FamiliarAddress(familiar), "") << familiar;
  for (const char* formal :
       {"- Fahren Sie mit der Maus über den Verlauf oben.", "Klicken, um ab hier abzuspielen",
        "Dirigent und Duett", "Geben Sie Ihr Passwort ein.", "Halten Sie [Strg] gedrückt"})
    EXPECT_EQ(FamiliarAddress(formal), "") << formal;
}

// The German texts address the learner as "Sie", every one of them.
TEST(OrvStringsData, TheGermanTextsAddTheLearnerInOneForm) {
  // Case-sensitive on purpose of meaning: lower-case "sie" and "ihr" are other pronouns in German
  // and do not count as formal address.
  static const QRegularExpression formal(QStringLiteral(R"(\b(Sie|Ihr|Ihre|Ihren|Ihrem|Ihrer)\b)"));
  size_t formal_texts = 0;
  for (const auto& [key, text] : ColumnTexts("deu")) {
    EXPECT_EQ(FamiliarAddress(text), "") << "\"" << key << "\" -> \"" << text << "\"";
    formal_texts += QString::fromStdString(text).contains(formal) ? 1 : 0;
  }
  // Without this floor the test would also pass on a column that never addresses the learner.
  EXPECT_GT(formal_texts, 50u);
}

// ---- fonts ----

TEST(OrvStringsData, InstalledFontsDrawEveryCharacterOfTheTables) {
  // The result depends on the fonts of the machine, and Qt's font database needs a QGuiApplication
  // in the process. A missing writing system is reported by name before single characters are
  // looked at.
  for (const QFontDatabase::WritingSystem system :
       {QFontDatabase::Japanese, QFontDatabase::Korean, QFontDatabase::SimplifiedChinese,
        QFontDatabase::TraditionalChinese, QFontDatabase::Arabic, QFontDatabase::Hebrew,
        QFontDatabase::Cyrillic})
    EXPECT_FALSE(QFontDatabase::families(system).isEmpty())
        << QFontDatabase::writingSystemName(system).toStdString();

  // A set, so that each character is looked up once however many texts use it. Control characters
  // and the plain blank are left out.
  std::set<char32_t> used;
  for (const char* name : kTableNames)
    for (const TTableRow& row : ReadTable(name))
      for (const std::string& text : row.texts)
        for (const char32_t c : QString::fromStdString(text).toUcs4())
          if (c > 0x20) used.insert(c);
  std::vector<QRawFont> fonts;
  for (const QString& family : QFontDatabase::families()) {
    QFont font(family);
    // Without this, Qt may fill gaps in one family with glyphs of another. Here each font has to
    // answer for itself.
    font.setStyleStrategy(QFont::NoFontMerging);
    const QRawFont raw = QRawFont::fromFont(font);
    if (raw.isValid()) fonts.push_back(raw);
  }
  // With no usable font, each character would be listed as missing, which would hide the real
  // cause.
  ASSERT_FALSE(fonts.empty());
  std::string missing;
  for (const char32_t c : used) {
    bool drawn = false;
    for (const QRawFont& font : fonts) {
      if (font.supportsCharacter(c)) {
        drawn = true;
        break;
      }
    }
    // Collects the characters so that a single failure names them together.
    if (!drawn) missing += QString::fromUcs4(&c, 1).toStdString() + " ";
  }
  EXPECT_EQ(missing, "") << "no installed font has these characters";
}

}  // namespace
}  // namespace orv
