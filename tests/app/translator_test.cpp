/*
 * Drives the translator tab inside the real main window by mouse clicks, key presses and links,
 * then checks the editors, the user's translation file and the texts the interface ends up with.
 * The fixture starts the window, logs a user in, and only then swaps the global string catalogue
 * for a small one, so tests know which modules and rows exist. Tests open the tab through a link,
 * pick a module row and an item row, type, and leave the item, which is what makes the text get
 * stored. Posted and clicked work needs event loop turns before its result can be checked, so most
 * helpers run some themselves. The last tests cover tree captions without a window, the
 * new-version banner and the saving of logs.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

#include <fstream>
#include "app/MainForm.h"
#include "app/OrvSettings.h"
#include "app/Translator.h"
#include "app/admin/OrvAdmin.h"
#include "app/home/HomeSettings.h"
#include "app/home/OrvHome.h"
#include "drawing/DrawGrid.h"
#include "drawing/Painter.h"
#include "foundation/AppStrings.h"
#include "foundation/Files.h"
#include "foundation/ProcessState.h"
#include "foundation/TextEscapes.h"
#include "foundation/xml/TranslationFile.h"
#include "platform/CommandEvent.h"
#include "platform/Dialogs.h"
#include "platform/html/HtmlView.h"
#include "shell/DataFolders.h"
#include "shell/Modules.h"
#include "shell/OrvHV.h"
#include "shell/Tabs.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/MainWindowTest.h"
#include "tests/support/Recorders.h"
#include "tests/support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace orv {
namespace {

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Two course books, each with one element "hp" that has pages, and one
// group of built-in words, in place of the program's catalogue.
constexpr const char* kBookA =
    "<book_a><chapter><hp t=\"1\"><ps><p t=\"2\"/><p t=\"3\"/><p t=\"4\"/></ps></hp></chapter>"
    "<strings><eng><s1>First lesson</s1><s2>Play the scale</s2><s3>Listen again</s3>"
    "<s4>x</s4></eng><deu><s2>Spiele die Tonleiter</s2></deu></strings></book_a>";
// The third string ends with a blank on purpose: the test about blanks at the end of a key depends
// on it.
constexpr const char* kBookB =
    "<book_b><part><hp t=\"1\"><ps><p t=\"2\"/><p t=\"3\"/></ps></hp></part>"
    "<strings><eng><s1>Second lesson</s1><s2>Count the beats</s2><s3>Repeat from the </s3>"
    "</eng></strings></book_b>";

// Replaces what the global catalogue holds and leaves the strings object itself in place. The lock
// is held only while the old tables, lookup and group are emptied; the new tables and words are
// added after it is released.
void InstallSmallCatalogue() {
  TAppStrings* strings = GlobalStrings.load();
  ASSERT_NE(strings, nullptr);
  {
    std::unique_lock lock(strings->Lock());
    strings->FTables.clear();
    strings->FLookup->Clear();
    strings->FGroup = nullptr;
  }
  std::unique_ptr<TXMLNode> book_a = TXMLNode::CreateFromXml(kBookA);
  // Replaces the placeholder "x" with a text that is blank once its tag is gone. Page 4 of book_a
  // therefore has nothing to translate, and of its four pages only three become items. This has to
  // happen before the table is moved into the catalogue.
  book_a->FindNode("strings > eng > s4", false)->SetText("<br> ");
  strings->AddTable(std::move(book_a));
  strings->AddTable(TXMLNode::CreateFromXml(kBookB));
  // Opens the group "Words" for the registrations that follow; it shows up as the module
  // "lookup.Words".
  RegisterTranslations("[[Group]]", "Words");
  RegisterTranslations("Good morning", PackTranslation("deu", "Guten Morgen"));
  // Has an Italian translation but no German one, unlike "Good morning", so both cases occur in
  // the group.
  RegisterTranslations("Good night", PackTranslation("ita", "Buona notte"));
}

// The real main window on the offscreen platform with a registered user who
// reads the interface in German.
class TranslatorTest : public test::MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    test::UseFreshDataFolder();
    StartUp();
  }

  // Also runs after a restart, where the user may still be logged in; login and the language
  // choice are then skipped. The catalogue is installed last, on each start, so anything the
  // window read while starting came from the earlier strings.
  void StartUp() {
    StartWindow(1200, 800);
    if (!OrvAdmin->IsLoggedIn()) {
      ASSERT_TRUE(OrvAdmin->Login("ann"));
      Link("cmd:language=deu");
    }
    InstallSmallCatalogue();
  }
  void Restart() {
    CloseWindow();
    StartUp();
  }
  // Sends a link as if it were clicked on the home page, then lets the event loop run so that the
  // work it sets off can finish.
  void Link(const std::string& link) {
    bool handled = false;
    form_->HomeHotSpotClick(link, handled);
    test::RunLoopTurns(10);
  }
  // Opens the tab as a page link does.
  TOrvTtranslator* Open() {
    // Gives null when there is no active tab or when it holds another module, so each test asserts
    // the result before using it.
    Link("cmd:translator");
    TTabInfo* tab = OrvAdmin->GetActiveTabInfo();
    return tab != nullptr ? dynamic_cast<TOrvTtranslator*>(tab->Module.data()) : nullptr;
  }
  // Clicks the middle of a row, counted from the top of the viewport: with rows 20 pixels high,
  // row 2 is clicked at y = 50. That is right only while the list is not scrolled and the row is
  // visible.
  static void ClickRow(TAppDrawGrid* grid, int row) {
    const int h = grid->ItemHeight();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(40, row * h + h / 2));
    test::RunLoopTurns(10);
  }
  // Looks a module up by its tag, so tests don't depend on the order of modules. The result serves
  // as a row of the module list too; -1 means there is no such module.
  static int ModuleRow(TOrvTtranslator* t, const std::string& tag) {
    for (int i = 0; i < t->Data()->Count(); ++i)
      if (t->Data()->GetChild(i)->Tag() == tag) return i;
    return -1;
  }
  // Replaces the editor's text as typed keys do; Append types at its end.
  static void Type(TOrvTtranslator* t, const QString& text, bool append = false) {
    // Real key events are sent instead of setting the text, so the editor reacts as it does to a
    // user. With everything selected, the first key replaces the old text. An empty text would
    // send no key and leave the old one in place. Nothing is stored yet; that takes a change of
    // item or a Ctrl key.
    QPlainTextEdit* editor = t->TranslationEditor();
    editor->setFocus();
    if (append)
      editor->moveCursor(QTextCursor::End);
    else
      editor->selectAll();
    QTest::keyClicks(editor, text);
  }
  static void CtrlKey(TOrvTtranslator* t, Qt::Key key, Qt::KeyboardModifiers more = {}) {
    QTest::keyClick(t->TranslationEditor(), key, Qt::ControlModifier | more);
    test::RunLoopTurns(4);
  }
  static std::string Source(TOrvTtranslator* t) {
    return t->SourceEditor()->toPlainText().toStdString();
  }
  static std::string Translation(TOrvTtranslator* t) {
    return t->TranslationEditor()->toPlainText().toStdString();
  }
  static std::string FileText() { return LoadFileText(OrvAdmin->UserTranslations()->FileName); }
  // Reads the colour in the middle of a row's status square, which starts 3 pixels from the left
  // and is 6 pixels less high than the row. For a height of 20 and row 1 that is the pixel (10,
  // 30). The grabbed image is in device pixels, so this needs a scale factor of 1.
  static QColor ListSquare(TOrvTtranslator* t, int row) {
    TAppDrawGrid* grid = t->ItemList();
    const int h = grid->ItemHeight();
    return grid->viewport()->grab().toImage().pixelColor(3 + (h - 6) / 2, row * h + h / 2);
  }
  // The same measurement for the square in the bar, with the bar's own height in place of the
  // row's.
  static QColor BarSquare(TOrvTtranslator* t) {
    return t->PB->grab().toImage().pixelColor(3 + (t->PB->height() - 6) / 2, t->PB->height() / 2);
  }
  void Shot(const std::string& name) { MainWindowTest::Shot("translator_" + name); }
};

// Starts from a fresh data folder, so there is no earlier selection to restore and the help row is
// selected. Help is no translatable text, hence no current entry.
TEST_F(TranslatorTest, FirstStartShowsTheHelpModuleAndTheStartSentence) {
  TOrvTtranslator* t = Open();
  ASSERT_NE(t, nullptr) << "cmd:translator opens the translator's tab";
  EXPECT_EQ(t->GetCaption(), "Translator");
  EXPECT_TRUE(t->isVisible());
  EXPECT_EQ(t->ModuleList()->GetItemIndex(), 0);
  EXPECT_EQ(TOrvTtranslator::GetRowText(t->Data()->GetChild(0)), "Help");
  EXPECT_EQ(Source(t), "Help here");
  EXPECT_EQ(t->CurrentEntry(), nullptr);
  EXPECT_TRUE(Has(t->htmlView()->DocumentSource(),
                  "Select a text module to get started with translations"));
  // Help, the word group, then one module per element with pages; a page
  // whose text is blank once tags go is left out.
  ASSERT_EQ(t->Data()->Count(), 4);
  EXPECT_EQ(t->Data()->GetChild(1)->Tag(), "lookup.Words");
  EXPECT_EQ(t->Data()->GetChild(2)->Tag(), "pages.book_a.0");
  EXPECT_EQ(t->Data()->GetChild(2)->GetAttr("t"), "book_a - First lesson");
  EXPECT_EQ(t->Data()->GetChild(2)->FindNode("sub", false)->Count(), 3);
  EXPECT_EQ(t->Data()->GetChild(3)->Tag(), "pages.book_b.0");
  // The tree shows the catalogue.
  EXPECT_EQ(t->TV->topLevelItemCount(), 3);
  EXPECT_EQ(t->TV->topLevelItem(0)->text(0).toStdString(), "book_a");
  Shot("first_start");
}

TEST_F(TranslatorTest, TypedTextIsStoredWithAStampWhenTheItemChanges) {
  TOrvTtranslator* t = Open();
  ASSERT_NE(t, nullptr);
  ClickRow(t->ModuleList(), ModuleRow(t, "pages.book_a.0"));
  ClickRow(t->ItemList(), 2);
  EXPECT_EQ(Source(t), "Listen again");
  EXPECT_EQ(Translation(t), "");
  Type(t, "Hoer noch einmal zu ");
  // Moving to another item is what stores the text. The blank typed at the end is dropped, because
  // the key "Listen again" doesn't end with one.
  ClickRow(t->ItemList(), 0);
  EXPECT_EQ(Source(t), "First lesson");
  TTranslationString* entry = OrvAdmin->UserTranslations()->FindEntry("Listen again", false);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->GetText(), "Hoer noch einmal zu");
  EXPECT_GT(entry->GetTimeStamp(), 0);
  // The file is already written at this point, without closing the tab.
  EXPECT_TRUE(Has(FileText(), "Hoer noch einmal zu"));
  ClickRow(t->ItemList(), 2);
  EXPECT_EQ(Translation(t), "Hoer noch einmal zu");
}

TEST_F(TranslatorTest, ATranslationKeepsTheBlankItsKeyEndsWith) {
  TOrvTtranslator* t = Open();
  ASSERT_NE(t, nullptr);
  ClickRow(t->ModuleList(), ModuleRow(t, "pages.book_b.0"));
  // Typed text with blanks at both ends: kept at the end only where the key
  // has a blank there, since the text is joined to the next one.
  const std::pair<int, const char*> cases[] = {{2, "Repeat from the "}, {1, "Count the beats"}};
  // Pairs with the cases above by index. Blanks at the start go in both; at the end, both typed
  // blanks stay for "Repeat from the " and none stay for "Count the beats".
  const std::pair<const char*, const char*> typed[] = {
      {"  Wiederhole ab der  ", "Wiederhole ab der  "},
      {"  Zaehle die Schlaege  ", "Zaehle die Schlaege"}};
  for (size_t i = 0; i < 2; ++i) {
    ClickRow(t->ItemList(), cases[i].first);
    ASSERT_EQ(Source(t), cases[i].second);
    Type(t, QString::fromLatin1(typed[i].first));
    ClickRow(t->ItemList(), 0);
    TTranslationString* entry = OrvAdmin->UserTranslations()->FindEntry(cases[i].second, false);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetText(), typed[i].second);
  }
}

TEST_F(TranslatorTest, CtrlKeysMarkSaveAndMove) {
  TOrvTtranslator* t = Open();
  ASSERT_NE(t, nullptr);
  ClickRow(t->ModuleList(), ModuleRow(t, "pages.book_a.0"));
  ClickRow(t->ItemList(), 0);
  Type(t, "Erste Lektion");
  // One key press does three things checked below: it marks the entry with status 3, saves it to
  // the file and selects the next item.
  CtrlKey(t, Qt::Key_Return);
  EXPECT_EQ(t->ItemList()->GetItemIndex(), 1) << "Ctrl+Enter goes on";
  EXPECT_EQ(Translation(t), "Spiele die Tonleiter") << "the catalogue's translation";
  TTranslationString* first = OrvAdmin->UserTranslations()->FindEntry("First lesson", false);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetOk(), 3);
  EXPECT_EQ(first->GetText(), "Erste Lektion");
  EXPECT_TRUE(Has(FileText(), "Erste Lektion"));
  EXPECT_EQ(ListSquare(t, 0), QColor(0, 0x80, 0)) << "green";

  CtrlKey(t, Qt::Key_2);
  EXPECT_EQ(BarSquare(t), QColor(255, 255, 0)) << "the bar's square is yellow";
  EXPECT_EQ(ListSquare(t, 1), QColor(255, 255, 0)) << "the row's square is yellow";
  EXPECT_EQ(t->ItemList()->GetItemIndex(), 1) << "a status key stays";

  // Index 2 is the last item, since the fourth page was left out.
  CtrlKey(t, Qt::Key_End);
  EXPECT_EQ(t->ItemList()->GetItemIndex(), 2);
  CtrlKey(t, Qt::Key_Return);
  EXPECT_EQ(t->ItemList()->GetItemIndex(), 2) << "the last item is marked and stays";
  // This item never got a text, yet marking it alone creates an entry that keeps the status.
  EXPECT_EQ(OrvAdmin->UserTranslations()->FindEntry("Listen again", false)->GetOk(), 3);
  CtrlKey(t, Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(t->ItemList()->GetItemIndex(), 1) << "Ctrl+Shift+Enter goes back";
  // Goes to the next module, which opens at its first item.
  CtrlKey(t, Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(t->ModuleList()->GetItemIndex(), ModuleRow(t, "pages.book_b.0"));
  EXPECT_EQ(Source(t), "Second lesson");
  Shot("marked");
}

TEST_F(TranslatorTest, ReopeningRestoresTheSelectionAndCatalogueTextsAreSavedOnlyWhenChanged) {
  TOrvTtranslator* t = Open();
  ASSERT_NE(t, nullptr);
  const int module = ModuleRow(t, "pages.book_a.0");
  ClickRow(t->ModuleList(), module);
  ClickRow(t->ItemList(), 1);
  EXPECT_EQ(Translation(t), "Spiele die Tonleiter");
  // Has to be checked before the text is edited: the search is for a part of the file's text, so
  // the later "Spiele die Tonleiter!" would match as well.
  EXPECT_FALSE(Has(FileText(), "Spiele die Tonleiter")) << "shown, not saved";
  ClickRow(t->ItemList(), 2);
  EXPECT_FALSE(Has(FileText(), "Spiele die Tonleiter"));
  ClickRow(t->ItemList(), 1);
  Type(t, "!", true);
  CtrlKey(t, Qt::Key_Up);
  EXPECT_TRUE(Has(FileText(), "Spiele die Tonleiter!"));
  // Ctrl+Up left this row, so it is selected again to be the one the restart has to bring back.
  ClickRow(t->ItemList(), 1);

  Restart();
  t = Open();
  ASSERT_NE(t, nullptr);
  // The tab came back with the window, before the test's catalogue.
  t->ReloadData();
  EXPECT_EQ(t->ModuleList()->GetItemIndex(), module);
  EXPECT_EQ(t->ItemList()->GetItemIndex(), 1);
  EXPECT_EQ(Source(t), "Play the scale");
  EXPECT_EQ(Translation(t), "Spiele die Tonleiter!");
}

TEST_F(TranslatorTest, ClosingTheTabKeepsTheTextAndMarkedTranslationsReachTheInterface) {
  TOrvTtranslator* t = Open();
  ASSERT_NE(t, nullptr);
  ClickRow(t->ModuleList(), ModuleRow(t, "lookup.Words"));
  ClickRow(t->ItemList(), 1);
  EXPECT_EQ(Source(t), "Good night");
  // Markup is typed on purpose, to see below how it reaches the interface.
  Type(t, "<a href=\"cmd:x\">Gute Nacht</a>");
  CtrlKey(t, Qt::Key_3);
  ClickRow(t->ItemList(), 0);
  EXPECT_EQ(Translation(t), "Guten Morgen");
  Type(t, "Moin");
  CtrlKey(t, Qt::Key_Return);
  EXPECT_EQ(Translation(t), "<a href=\"cmd:x\">Gute Nacht</a>");
  // Adds only a blank at the end, which must be gone again when the text is translated below.
  Type(t, " ", true);
  CtrlKey(t, Qt::Key_Home);
  Type(t, " heute", true);
  // No item change follows the last typing, so closing the tab alone has to store " heute".
  ASSERT_TRUE(OrvTabs->CloseTabAt(OrvTabs->GetTabIndex(), true, true));
  test::RunLoopTurns(6);

  EXPECT_TRUE(Has(FileText(), "Moin heute"));
  bool handled = false;
  // Choosing the language again comes before the checks, so that Translate is asked after the
  // edited translations have been taken up.
  form_->HomeHotSpotClick("cmd:language=deu", handled);
  test::RunLoopTurns(6);
  EXPECT_EQ(Translate("Good morning"), "Moin heute");
  // The angle brackets come out escaped while the quotes stay, so a translator's markup appears as
  // text and not as a working link.
  EXPECT_EQ(Translate("Good night"), "&lt;a href=\"cmd:x\"&gt;Gute Nacht&lt;/a&gt;");

  Restart();
  // The restart registered "Guten Morgen" for this key again, so this also shows that the user's
  // translation wins over the catalogue's.
  EXPECT_EQ(Translate("Good morning"), "Moin heute") << "the window made anew reads them";
}

TEST(TranslatorCaptionTest, TreeCaptionsNameTheNode) {
  TXMLNode root("root");
  TXMLNode* file = root.AddChild("table");
  file->SetAttr("filename", "a.xml");
  file->SetAttr("x", "1");
  // Three characters of two bytes each, then 30 of one byte. Twenty characters are these three and
  // 17 more, 23 bytes in all; cutting at 20 bytes would leave only 14.
  TXMLNode* text = root.AddChildWithText("s1", "\xC3\xA4\xC3\xB6\xC3\xBC" + std::string(30, 'x'));
  TXMLNode* entry = root.AddChild("L");
  entry->SetSortKey("Good morning");
  entry->AddChildWithText("deu", "Guten Morgen");
  TXMLNode* attributes = root.AddChild("p");
  // Thirteen attributes are more than a caption takes: it ends after a10, and the last two are
  // missing.
  for (int i = 0; i < 13; ++i) attributes->SetAttr("a" + std::to_string(i), std::to_string(i));
  EXPECT_EQ(TOrvTtranslator::GetNodeCaption(file), "table @ a.xml");
  // Twenty characters, never a cut character.
  EXPECT_EQ(TOrvTtranslator::GetNodeCaption(text),
            "s1 = \xC3\xA4\xC3\xB6\xC3\xBC" + std::string(17, 'x'));
  EXPECT_EQ(TOrvTtranslator::GetNodeCaption(entry), "Good morning");
  EXPECT_EQ(TOrvTtranslator::GetNodeCaption(attributes),
            "p a0=0 a1=1 a2=2 a3=3 a4=4 a5=5 a6=6 a7=7 a8=8 a9=9 a10=10");
  EXPECT_EQ(TOrvTtranslator::GetNodeCaption(&root), "root");
  // A status outside the known range gets the colour of status 0.
  EXPECT_EQ(TOrvTtranslator::StatusColor(7), TOrvTtranslator::StatusColor(0));
}

// The new-version banner and the settings page's log link, in the same
// window.
TEST_F(TranslatorTest, ACheckedDownloadIsAnnouncedAndHandedToTheUser) {
  // Lives on the stack while a global setting points to it, so the setting is cleared before the
  // test ends.
  test::RecordingOpener opener;
  SetDesktopOpener(&opener);
  ScopedAnsweringDialogs dialogs;
  EXPECT_EQ(form_->NewVersionBanner, nullptr);
  const std::string file = InstallerFolder + "setup_3.0.12.exe";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << std::string(1000000, 'x');
  }
  // The part after the comma is the name of the file just written, and the banner takes its
  // version "3.0.12" from there.
  LocalConfig->FindNode("official_version_win", true)->SetText("b7f2,setup_3.0.12.exe");
  LocalConfig->FindNode("official_version_win", true)->SetTimeStamp("now");
  // The command is only queued here; the banner appears once the loop has run.
  PostCommand(form_.get(), 328);
  test::RunLoopTurns(6);
  ASSERT_NE(form_->NewVersionBanner, nullptr);
  EXPECT_TRUE(Has(form_->NewVersionBanner->DocumentSource(), "Install ORV 3.0.12 now"));
  Shot("banner");

  // The answer must be in place before the link is sent, because the question is asked while the
  // link is handled.
  dialogs->answers = {AskAnswer::Ok};
  Link("cmd:install_new_version");
  // The installer is only shown to the user, not started.
  EXPECT_EQ(opener.calls, std::vector<std::string>{"show " + file});
  EXPECT_TRUE(form_->isVisible()) << "the program stays open";
  SetDesktopOpener(nullptr);
}

TEST_F(TranslatorTest, TheSettingsPageSavesTheLogsInDeveloperMode) {
  test::RecordingOpener opener;
  SetDesktopOpener(&opener);
  // Developer mode is global, so its earlier value is kept and put back at the end.
  const bool developer = IsDeveloperMode();
  SetDeveloperMode(true);
  // The page names the documents folder; only saving the logs makes it.
  const std::string documents = GetSpecialFolder(CSIDL_PERSONAL);
  // Guards the removal in the next step: unless the folder lies under the test's own home, the
  // test stops here and a real documents folder is left alone.
  ASSERT_TRUE(documents.starts_with(test::TestHome().string())) << documents;
  std::filesystem::remove_all(documents);
  auto* home = dynamic_cast<TOrvHome*>(HomeModule);
  ASSERT_NE(home, nullptr);
  home->ShowItemByCode(kHomeSettings);
  test::RunLoopTurns(6);
  TOrvFrame* settings = home->Page(kHomeSettings);
  ASSERT_NE(settings, nullptr);
  settings->LoadHV();
  EXPECT_TRUE(Has(settings->htmlView()->DocumentSource(), "Save runtime/error logs to file"));
  EXPECT_TRUE(Has(settings->htmlView()->DocumentSource(), HtmlEscape(documents)));
  // Showing the page must not create the folder it names.
  EXPECT_FALSE(std::filesystem::exists(documents));
  bool handled = false;
  settings->htmlView()->OnHotSpotClick("about:logs2file", handled);
  test::RunLoopTurns(4);
  ASSERT_EQ(opener.calls.size(), 1u);
  // Drops the five characters of "show " to get the path of the log file.
  const std::string shown = opener.calls[0].substr(5);
  EXPECT_TRUE(shown.starts_with(GetPersonalFolder() + "orv3_logs_")) << shown;
  EXPECT_TRUE(Has(LoadFileText(shown), "Nick: "));
  SetDeveloperMode(developer);
  SetDesktopOpener(nullptr);
}

}  // namespace
}  // namespace orv
