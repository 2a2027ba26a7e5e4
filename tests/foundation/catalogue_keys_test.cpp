// The program's sources against its built-in string tables: every text the
// code hands to the catalogue has a row with a text in every language, no key
// stands in two rows, and no setter that shows a text is given an English
// literal past the catalogue.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/foundation/CatalogueScan.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using test::TCatalogueScan;

// The folders whose code shows texts to the learner.
const std::vector<std::string> kCodeFolders = {
    "app",    "drawing",  "eartraining", "foundation", "instruments",
    "online", "platform", "shell",       "sound",      "speedcourse"};
// The tables the program registers as its built-in translations.
const char* const kTableNames[] = {"Common_strings", "Music_strings", "ORV_strings"};

std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream whole;
  whole << in.rdbuf();
  return whole.str();
}

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> cells;
  std::stringstream in(line);
  std::string cell;
  while (std::getline(in, cell, '\t')) cells.push_back(cell);
  if (!line.empty() && line.back() == '\t') cells.push_back("");
  return cells;
}

struct TTableRow {
  std::string Table;
  int Line = 0;
  std::vector<std::string> Cells;  // the key, then one text per language
};

struct TTables {
  std::vector<std::string> Languages;
  std::vector<TTableRow> Rows;
};

TTables ReadTables() {
  TTables tables;
  for (const char* name : kTableNames) {
    std::stringstream lines(ReadText(fs::path(ORV_SOURCE_DIR) / "resources" / "strings" /
                                     (std::string(name) + ".tsv")));
    std::string line;
    std::getline(lines, line);
    std::vector<std::string> header = SplitTabs(line);
    EXPECT_FALSE(header.empty()) << name;
    if (header.empty()) continue;
    header.erase(header.begin());
    if (tables.Languages.empty()) tables.Languages = header;
    EXPECT_EQ(header, tables.Languages) << name;
    for (int number = 2; std::getline(lines, line); ++number)
      if (!line.empty()) tables.Rows.push_back({name, number, SplitTabs(line)});
  }
  return tables;
}

std::string Where(const std::vector<test::TSite>& sites) {
  std::string where;
  for (const test::TSite& site : std::set<test::TSite>(sites.begin(), sites.end())) {
    if (!where.empty()) where += ", ";
    where += site.File + ":" + std::to_string(site.Line);
  }
  return where;
}

const TCatalogueScan& ProgramScan() {
  static const TCatalogueScan scan = test::ScanFolders(ORV_SOURCE_DIR, kCodeFolders);
  return scan;
}

// ---- the scan itself ----

// A program of a few files that hands texts over in each way the sources do.
TEST(CatalogueScan, FollowsEachWayTheCodeHandsATextToTheCatalogue) {
  const std::map<std::string, std::string> sources = {
      {"a/Words.h", "std::string Say(std::string_view text);\n"},
      // A file of its own wrapper with the name of another file's.
      {"a/Other.cpp", R"cpp(
         namespace {
         std::string T(const std::string& text) {
           return Translate(text);
         }
         }  // namespace
         void TOther::Show() {
           Use(T("Through another file's wrapper"));
         }
       )cpp"},
      {"a/Words.cpp", R"cpp(
#include "a/Words.h"  // "Not a text"
         std::string Say(std::string_view text) {
           return Translate(text);
         }
       )cpp"},
      {"a/Page.cpp", R"cpp(
         namespace {
         constexpr const char* kTitle = "A constant";
         const char* const kRows[] = {"First row", "Second row"};
         std::string T(const std::string& text) {
           return Translate(text);
         }
         }  // namespace
         // Translate("In a comment")
         /* Translate("In a block
            comment") */
         std::string Translate(std::string_view text, int context);
         void TPage::Show(int n, bool b) {
           Use(Translate("A literal"));
           Use(
               TranslateFmt("Joined "
                            "literal {1}",
                            {n}));
           Use(TranslateArgs(R"(A "raw" text)", "x"));
           Use(Translate(b ? "Yes branch" : "No branch"));
           Use(Translate(kTitle));
           Use(Translate(kRows[n]));
           Use(T("Through a wrapper"));
           Use(Say("Through a shared wrapper"));
           Use(Translate(GetHint()));
           Use(Translate(other->Name()));
           Use(Translate(MadeAtRunTime(n)));
           std::string hint;
           if (b)
             hint = "Assigned";
           else
             hint = std::string("Assigned too");
           Use(Translate(hint));
           for (const char* line : {"Looped one", "Looped two"}) Use(Translate(line));
           const std::pair<int, const char*> pairs[] = {{1, "Paired one"}, {2, "Paired two"}};
           for (const auto& [number, text] : pairs) Use(Translate(text));
           const auto button = [this](const char* name, const char* tip) { Use(Translate(tip)); };
           button("button", "A lambda's hint");
           label->setToolTip(QStringLiteral("Shown as written"));
           label->setText(QString::fromStdString(Translate("Shown translated")));
           SetHeaderText(n > 0 ? "... BUSY ..." : "");
           painter.drawText(area, Qt::AlignCenter, QStringLiteral("Drawn as written"));
           painter.drawText(area, Qt::AlignCenter, "12:00");
           Use(Translate("Escaped\t\"quote\"\\n"));
           dialog->setWindowTitle("Titled as written");
           AskText("Asked as written", Translate("A prompt"), "");
           ShowMessage(Translate("A message"), MessageKind::Error, "Told as written");
           ShowMessage(Translate("Titled by default"));
           AskOpenFile(Translate("A title"), folder, "Audio (*.mp3)");
         }
         std::string TPage::GetHint() const {
           return b_ ? "Returned" : std::string();
         }
         std::string TOther::GetHint() const {
           return "Another class's hint";
         }
         std::string TOther::Name() const {
           return name_;
         }
       )cpp"},
  };
  const TCatalogueScan scan = test::ScanSources(sources);
  std::set<std::string> texts;
  for (const auto& [text, sites] : scan.Texts) texts.insert(text);
  EXPECT_EQ(texts, (std::set<std::string>{"A literal",
                                          "Joined literal {1}",
                                          "A \"raw\" text",
                                          "Yes branch",
                                          "No branch",
                                          "A constant",
                                          "First row",
                                          "Second row",
                                          "Through a wrapper",
                                          "Through a shared wrapper",
                                          "Returned",
                                          "Assigned",
                                          "Assigned too",
                                          "Looped one",
                                          "Looped two",
                                          "Paired one",
                                          "Paired two",
                                          "A lambda's hint",
                                          "Shown translated",
                                          "Escaped\t\"quote\"\\n",
                                          "A prompt",
                                          "A message",
                                          "Titled by default",
                                          "A title",
                                          "Through another file's wrapper"}));
  EXPECT_EQ(scan.Texts.at("A literal").front().File, "a/Page.cpp");
  EXPECT_EQ(scan.Texts.at("A literal").front().Line, 14);
  // Made at run time: what another object returns and a call's result.
  std::vector<std::string> skipped;
  for (const auto& [site, written] : scan.Skipped) skipped.push_back(written);
  EXPECT_EQ(skipped, (std::vector<std::string>{"other->Name()", "MadeAtRunTime(n)"}));
  EXPECT_EQ(scan.Wrappers, (std::set<std::string>{"Say/0", "T/0", "button/1"}));
  std::vector<std::string> shown;
  for (const auto& [site, text] : scan.ShownUntranslated) shown.push_back(text);
  EXPECT_EQ(shown, (std::vector<std::string>{"Shown as written", "... BUSY ...", "Drawn as written",
                                             "Titled as written"}));
  // Windows' titles: a window's own, a question's and a message's.
  std::vector<std::string> titles;
  for (const auto& [site, text] : scan.TitleUntranslated) titles.push_back(text);
  EXPECT_EQ(titles,
            (std::vector<std::string>{"Titled as written", "Asked as written", "Told as written"}));
}

// Lines of page HTML: what each shows outside its tags, through every branch
// of a choice, and nothing where the words come from the catalogue or are
// made at run time.
TEST(CatalogueScan, FindsTheWordsAPageLineShowsPastTheCatalogue) {
  const std::map<std::string, std::string> sources = {
      {"a/Page.cpp", R"cpp(
         void TPage::BuildPage(std::vector<std::string>& lines) {
           lines.push_back("<br>ClientID: " + HtmlEscape(id));
           lines.push_back("<p>" + Translate("Links") + ":</p><p>" + links);
           lines.push_back(std::string("<p>Show: <a href=\"x:y\">") + (b ? "YES" : "NO") + "</a>");
           lines.push_back("<p>" + Translate(b ? "YES" : "NO") + "&nbsp;</p>");
           lines.push_back("<img src=\"" + path + "\" width=64 alt=\"a picture\">");
           lines.push_back("a:hover { text-decoration:underline; color:" + colour + "; }");
           lines.emplace_back("Unregistered");
           other.push_back("Not a page line");
         }
       )cpp"}};
  std::vector<std::string> shown;
  for (const auto& [site, text] : test::ScanSources(sources).PageUntranslated)
    shown.push_back(std::to_string(site.Line) + ": " + text);
  EXPECT_EQ(shown, (std::vector<std::string>{"3: ClientID: ", "5: Show: YES", "5: Show: NO",
                                             "9: Unregistered"}));
}

// ---- the program ----

TEST(CatalogueKeys, EveryTextTheCodeHandsToTheCatalogueHasARowInEveryLanguage) {
  const TTables tables = ReadTables();
  ASSERT_EQ(tables.Languages.size(), 15u) << "English is the key; 15 more languages";
  std::map<std::string, const TTableRow*> rows;
  for (const TTableRow& row : tables.Rows) rows.emplace(row.Cells.front(), &row);

  const TCatalogueScan& scan = ProgramScan();
  // The scan sees the program's texts, also those it reaches only by
  // following a wrapper, a table, a loop or a returned value.
  for (const char* known : {"Select language", "Master volume", "LOADING...", "Cancel",
                            "Tuning Helper", "Unchanged files", "Play the whole track",
                            "Click a bar = start loop ON/OFF", "Move down the list"})
    EXPECT_TRUE(scan.Texts.contains(known)) << known;
  EXPECT_GT(scan.Texts.size(), 350u);

  std::string missing;
  int faults = 0;
  for (const auto& [text, sites] : scan.Texts) {
    const auto row = rows.find(text);
    std::string lacks;
    for (size_t i = 0; i < tables.Languages.size(); ++i) {
      const bool has = row != rows.end() && i + 1 < row->second->Cells.size() &&
                       !row->second->Cells[i + 1].empty();
      if (!has) lacks += " " + tables.Languages[i];
    }
    if (lacks.empty()) continue;
    ++faults;
    missing += Where(sites) + ": \"" + text + "\"" +
               (row == rows.end() ? " has no row" : " lacks" + lacks) + "\n";
  }
  EXPECT_EQ(faults, 0) << missing;

  std::string skipped;
  for (const auto& [site, written] : scan.Skipped)
    skipped += "  " + site.File + ":" + std::to_string(site.Line) + ": " + written + "\n";
  std::cout << scan.Texts.size() << " texts checked; " << scan.Skipped.size()
            << " arguments made at run time skipped:\n"
            << skipped;
  RecordProperty("texts", static_cast<int>(scan.Texts.size()));
  RecordProperty("skipped", static_cast<int>(scan.Skipped.size()));
}

TEST(CatalogueKeys, NoKeyStandsTwiceInTheStringTables) {
  std::map<std::string, std::vector<std::string>> places;
  for (const TTableRow& row : ReadTables().Rows)
    places[row.Cells.front()].push_back(row.Table + ":" + std::to_string(row.Line));
  std::string twice;
  for (const auto& [key, where] : places) {
    if (where.size() < 2) continue;
    twice += "\"" + key + "\":";
    for (const std::string& place : where) twice += " " + place;
    twice += "\n";
  }
  EXPECT_EQ(twice, "");
}

// Texts set on screen with a literal: each goes through the catalogue, but
// these, which are no words of the learner's language.
TEST(CatalogueKeys, NoSetterShowsAnEnglishLiteralPastTheCatalogue) {
  const std::set<std::pair<std::string, std::string>> kept = {
      // The tuner's A4 button: a number and its unit.
      {"instruments/pages/HomeTuner.cpp", "440 Hz"},
      {"instruments/pages/HomeTuner.cpp", " Hz"},
      // The start page's old sync button, always hidden behind the drawn one.
      {"app/home/OrvHome.cpp", "   Online Sync"},
      // A neck drawn before any instrument was given to it: a slip of the code.
      {"instruments/AxeRender.cpp", "Instrument not assigned. Call Load()"},
      // The name proposed for a new instrument, the learner's data once saved.
      {"instruments/pages/NewAxe.cpp", " custom"},
      // The speed plan's tap pad: still English, its pad too narrow for the
      // longer words of other languages.
      {"speedcourse/pages/SpeedCurveGrid.cpp", "TAP MM"},
  };
  std::string shown;
  for (const auto& [site, text] : ProgramScan().ShownUntranslated) {
    if (kept.contains({site.File, text})) continue;
    shown += site.File + ":" + std::to_string(site.Line) + ": \"" + text + "\"\n";
  }
  EXPECT_EQ(shown, "");
}

// Words written into page HTML outside its tags, and the titles of windows
// and dialogs: each goes through the catalogue, but these, which are no words
// of the learner's language.
TEST(CatalogueKeys, NoPageLineShowsAnEnglishLiteralPastTheCatalogue) {
  // Files whose lines are no page the learner reads: the log report's head
  // (read by whoever receives the report), the synthesiser's diagnostics and
  // the ear trainer's chart of its edges (developer views).
  const std::set<std::string> not_pages = {"app/admin/OrvAdminLogs.cpp", "sound/BassSynth.cpp",
                                           "eartraining/pages/TrainerGUICharts.cpp"};
  const std::set<std::pair<std::string, std::string>> kept = {
      // The settings page's sections shown only in developer mode.
      {"app/home/HomeSettings.cpp", "Theme (IDE Only)"},
      {"app/home/HomeSettings.cpp", "Default ()"},
      {"app/home/HomeSettings.cpp", "Bright"},
      {"app/home/HomeSettings.cpp", "Dark"},
      {"app/home/HomeSettings.cpp", "MIDI settings (IDE Only)"},
      // The maker's name.
      {"app/home/HomeSettings.cpp", "Kellmoor"},
      // The base page's stand-in title, which every course page replaces.
      {"shell/admin/AppAdmin.cpp", "Page trainer..."},
      // Still English: the log links' explanations on the settings page, the
      // speed profile's key links, the instrument summary's headings and the
      // daily figures' unit.
      {"app/home/HomeSettings.cpp",
       "When you report a problem, use the above link to send the runtime and error logs to "
       "Kellmoor, so that the problem can be found."},
      {"app/home/HomeSettings.cpp",
       "Use the above link to save the runtime and error logs to a local file in my Documents "
       "Folder."},
      {"speedcourse/KvaProfile.cpp", "START (SPACE)"},
      {"speedcourse/KvaProfile.cpp", "BACK (ESC)"},
      {"speedcourse/KvaProfile.cpp", "QUIT (ESC)"},
      {"instruments/InstrumentDocs.cpp", "Instrument: "},
      {"instruments/InstrumentDocs.cpp", "TUNING: "},
      {"instruments/InstrumentDocs.cpp", "STRINGS: "},
      {"instruments/InstrumentDocs.cpp", "FRETS: "},
      {"instruments/InstrumentDocs.cpp", "RANGE: "},
      {"eartraining/DailyStats.cpp", ":  Test/min"},
  };
  std::string shown;
  for (const auto& [site, text] : ProgramScan().PageUntranslated) {
    if (not_pages.contains(site.File) || kept.contains({site.File, text})) continue;
    shown += site.File + ":" + std::to_string(site.Line) + ": \"" + text + "\"\n";
  }
  EXPECT_EQ(shown, "");

  const std::set<std::pair<std::string, std::string>> kept_titles = {
      // The video site's name.
      {"sound/pages/BassClipEditorCommands.cpp", "YouTube"},
      // Still English: the clip editor's question for a new preset, as its
      // prompt and its answer are.
      {"sound/pages/BassClipEditorCommands.cpp", "New preset"},
  };
  std::string titled;
  for (const auto& [site, text] : ProgramScan().TitleUntranslated) {
    if (kept_titles.contains({site.File, text})) continue;
    titled += site.File + ":" + std::to_string(site.Line) + ": \"" + text + "\"\n";
  }
  EXPECT_EQ(titled, "") << "windows' titles";
}

}  // namespace
}  // namespace orv
