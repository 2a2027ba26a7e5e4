/*
 * Runs the application's real main window under gtest and checks what its home module shows and
 * does: the menu, the user line, and the courses, settings, about and drills pages. SetUp prepares
 * a fresh data folder, the test adds any files or registrations it needs, and StartUp then opens
 * the window, after which Home() gives the module. Checks mostly read a page's HTML source as text
 * or send input to widgets, with some turns of the event loop in between so that layout, repaints
 * and posted work catch up. The drills tests add helpers that walk the wizard, and a table of
 * trainers is run once with no trainer registered and once with one. Theme, language, developer
 * mode and keyboard modifiers belong to the whole process, so tests that change them set them
 * back.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "app/MainForm.h"
#include "app/OrvSettings.h"
#include "app/admin/OrvAdmin.h"
#include "app/admin/UserDrills.h"
#include "app/home/HomeAbout.h"
#include "app/home/HomeCourses.h"
#include "app/home/HomeDrills.h"
#include "app/home/HomeSettings.h"
#include "app/home/OrvHome.h"
#include "drawing/Colors.h"
#include "drawing/DrawGrid.h"
#include "drawing/GraphicButton.h"
#include "foundation/AppStrings.h"
#include "foundation/Files.h"
#include "foundation/ProcessState.h"
#include "instruments/InstrumentDocs.h"
#include "platform/html/HtmlView.h"
#include "shell/DataFolders.h"
#include "shell/ModuleClasses.h"
#include "shell/ShellAdmin.h"
#include "shell/Tabs.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/HeldCtrl.h"
#include "tests/support/MainWindowTest.h"
#include "tests/support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace orv {
namespace {

// Matches may overlap, since the search goes on one character after each hit: "aa" is found twice
// in "aaa". An empty part matches at each position and once at the end, which gives text.size() +
// 1.
int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A null frame or one without an HTML view gives an empty text. A check that something is present
// then fails without a crash, but a check that something is absent would pass, so a test asserts
// the page pointer before it relies on one.
std::string Source(TOrvFrame* frame) {
  return frame != nullptr && frame->htmlView() != nullptr ? frame->htmlView()->DocumentSource()
                                                          : std::string();
}

// The real main window on the offscreen platform over a fresh data folder,
// started the way the program starts.
class HomeTest : public test::MainWindowTest {
 protected:
  // The order matters: DataFolder is read only after the fresh folder is set up. Without
  // app_distro.xml the program starts with no distributor; the test that wants one writes the file
  // after this and before StartUp. Removing a file that does not exist is no error.
  void SetUp() override {
    MainWindowTest::SetUp();
    test::UseFreshDataFolder();
    fs::remove(DataFolder + "app_distro.xml");
  }

  // Called by the test and not by SetUp, so that a test can first write files or register a module
  // class that the start is to find.
  void StartUp() { StartWindow(1200, 800); }
  // For checks that something was saved and is read back. Pointers to the module, its pages or
  // drills taken before must be fetched again afterwards.
  void Restart() { RestartWindow(1200, 800); }
  // Looked up on each call, so it follows a restart. The cast gives null when the home module is
  // missing or of another class, which the tests assert against.
  TOrvHome* Home() const { return dynamic_cast<TOrvHome*>(HomeModule); }
  // Aims at the middle of the row in viewport coordinates: with rows 30 pixels high, row 2 is
  // clicked at y = 2 * 30 + 15 = 75. This holds only while the grid is not scrolled and the row is
  // in view. The loop turns let the page change finish before the caller looks.
  void ClickRow(TAppDrawGrid* grid, int row) {
    const int h = grid->ItemHeight();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(20, row * h + h / 2));
    test::RunLoopTurns(10);
  }
  void Shot(const std::string& name) { MainWindowTest::Shot("home_" + name); }
};

TEST_F(HomeTest, StartShowsCoursesWithTheMenuAndTheUserLine) {
  StartUp();
  TOrvHome* home = Home();
  ASSERT_NE(home, nullptr) << "the home tab has the home module";
  EXPECT_TRUE(home->isVisible());
  EXPECT_TRUE(home->IsHome());
  EXPECT_EQ(home->CurrentCode(), kHomeCourses);
  ASSERT_NE(home->Page(kHomeCourses), nullptr);
  EXPECT_TRUE(home->Page(kHomeCourses)->isVisible());
  ASSERT_NE(home->Page(kHomeAccount), nullptr) << "made hidden at start";
  EXPECT_FALSE(home->Page(kHomeAccount)->isVisible());
  EXPECT_EQ(home->MenuGrid()->RowCount(), 4);
  EXPECT_EQ(home->MenuGrid()->GetItemIndex(), 0);
  EXPECT_GE(home->pnlMenu->width(), 250);
  // A code without a page gets the title "MISSING!" instead of an error. 15 is such a code, and
  // the menu test uses it again as one that opens nothing.
  for (const int code : {2, 7, 8, 9}) EXPECT_NE(TOrvHome::GetPageTitle(code), "MISSING!");
  EXPECT_EQ(TOrvHome::GetPageTitle(15), "MISSING!");
  EXPECT_EQ(TOrvHome::GetPageTitle(9), "About ORV 3");

  const std::string line = Source(home);
  EXPECT_TRUE(Has(line, "Unregistered"));
  EXPECT_TRUE(Has(line, "<a href=\"orv:home_account\">Login</a>"));
  // With nobody logged in neither sync control shows. After a login SyncButton appears while
  // btnSync stays hidden, as the login test checks.
  EXPECT_FALSE(home->SyncButton()->isVisible());
  EXPECT_FALSE(home->btnSync->isVisible());
  // The first course is described.
  TOrvUserCourse* first = OrvAdmin->Courses()->GetCourse(0);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(Has(Source(home->Page(kHomeCourses)), "<h1>" + first->GetTitle() + "</h1>"));
  Shot("1_start");

  // A narrow window keeps the menu at 250 at least.
  form_->resize(500, 400);
  // The new size reaches the menu panel only when the layout has run, so the width is read after
  // some loop turns.
  test::RunLoopTurns(4);
  EXPECT_GE(home->pnlMenu->width(), 250);
}

TEST_F(HomeTest, AFirstStartOffersTheLanguagesAndKeepsTheChoice) {
  // Replaces the folder that SetUp made, so it has to come before StartUp. The flag makes it a
  // start with no language chosen yet, which is what brings up the choice in place of the courses.
  test::UseFreshDataFolder(/*first_start=*/true);
  StartUp();
  TOrvHome* home = Home();
  ASSERT_NE(home, nullptr);
  TOrvFrame* courses = home->Page(kHomeCourses);
  ASSERT_NE(courses, nullptr);
  ASSERT_GE(ShellAdmin().GetLanguageCount(), 15) << "the catalogue offers a choice";
  // Nothing but the choice until a language is chosen.
  std::string page = Source(courses);
  // Under a heading every newcomer reads.
  for (const char* word : {"Language", "Sprache", "言語"}) EXPECT_TRUE(Has(page, word)) << word;
  // The value in the link is a 1 followed by the language code: "1deu" is what the link carries,
  // "deu" is what is stored once it has been followed.
  for (const char* code : {"deu", "jap", "fra"})
    EXPECT_TRUE(Has(page, std::string("languages:select=1") + code)) << code;
  // A course description starts with an h1 heading, so its absence shows that no course is
  // described yet. The same mark tells below that the courses are back.
  EXPECT_FALSE(Has(page, "<h1>"));
  Shot("languages_first_start");

  ASSERT_TRUE(OrvAdmin->HandleLink("languages:select=1deu"));
  test::RunLoopTurns(10);
  home->ShowItemByCode(kHomeCourses);
  test::RunLoopTurns(4);
  EXPECT_EQ(GetMachineLanguage(*LocalConfig), "deu");
  EXPECT_EQ(OrvAdmin->GetLanguage(), "deu");
  EXPECT_TRUE(OrvAdmin->IsLanguageChosen());
  // The page object survives the change of language, so the pointer taken before still serves;
  // only its text has to be read again.
  page = Source(courses);
  EXPECT_TRUE(Has(page, "<h1>")) << page;
  EXPECT_FALSE(Has(page, "languages:select="));
  // This check alone would also pass in English, where the translation equals the key. The next
  // but one rules that out by asking that the two differ.
  EXPECT_TRUE(Has(Source(home), Translate("Unregistered")));
  EXPECT_NE(Translate("Unregistered"), "Unregistered") << "the page speaks German";

  // The choice outlives a restart; an unknown code changes nothing.
  Restart();
  home = Home();
  EXPECT_EQ(OrvAdmin->GetLanguage(), "deu");
  EXPECT_TRUE(Has(Source(home->Page(kHomeCourses)), "<h1>"));
  // The return value says that the link was recognised, not that it changed anything: it is true
  // here although the language stays "deu".
  EXPECT_TRUE(OrvAdmin->HandleLink("languages:select=xx"));
  EXPECT_EQ(OrvAdmin->GetLanguage(), "deu");
  // The language of the texts is shared by the whole process, so it goes back to English for the
  // tests that run after this one.
  SetLanguage("eng");
}

// Closed maximized, the window keeps the bounds it had before; where nothing
// maximizes it again (no window manager), it reopens at that size and place.
TEST_F(HomeTest, AWindowClosedMaximizedReopensAtItsNormalBounds) {
  StartUp();
  // Differs from the 1200 by 800 of StartUp in size, so a window that merely reopened at its start
  // size would fail the check below.
  const QRect normal(40, 50, 1100, 700);
  form_->setGeometry(normal);
  // The normal bounds have to be settled before the window is maximized, or there would be nothing
  // distinct to keep.
  test::RunLoopTurns(5);
  form_->setWindowState(Qt::WindowMaximized);
  test::RunLoopTurns(5);
  ASSERT_TRUE(form_->isMaximized());
  CloseWindow();

  // Only constructed, without StartWindow, so the state and bounds checked below are what the
  // constructor itself restores.
  form_ = std::make_unique<Tfm_orv>();
  // What a window system without a window manager does: it keeps the size
  // the program gave before asking for the maximized state.
  EXPECT_TRUE(form_->isMaximized());
  // Leaving the maximized state brings out the bounds the window was given underneath it.
  form_->setWindowState(Qt::WindowNoState);
  EXPECT_EQ(form_->size(), normal.size());
  EXPECT_EQ(form_->geometry().topLeft(), normal.topLeft());
}

TEST_F(HomeTest, MenuClicksAndCodesOpenPages) {
  StartUp();
  TOrvHome* home = Home();
  ASSERT_NE(home, nullptr);
  TOrvFrame* courses = home->Page(kHomeCourses);
  // A marker put in place of the page's text shows whether the page is rendered again: it survives
  // when nothing reloads and is gone after a reload.
  courses->htmlView()->LoadFromString("<p>marker</p>");
  ClickRow(home->MenuGrid(), 0);
  EXPECT_EQ(Source(courses), "<p>marker</p>") << "the current row reloads nothing";

  // Rows and page codes are numbered apart: row 2 is the settings page, and code 7 below lands on
  // row 1.
  ClickRow(home->MenuGrid(), 2);
  EXPECT_EQ(home->CurrentCode(), kHomeSettings);
  ASSERT_NE(home->Page(kHomeSettings), nullptr);
  EXPECT_TRUE(home->Page(kHomeSettings)->isVisible());
  EXPECT_FALSE(courses->isVisible());
  ClickRow(home->MenuGrid(), 0);
  EXPECT_TRUE(courses->isVisible());
  EXPECT_TRUE(Has(Source(courses), "<h1>")) << "shown again with its text reloaded";

  home->ShowItemByCode(7);
  EXPECT_EQ(home->MenuGrid()->GetItemIndex(), 1);
  EXPECT_TRUE(home->Page(kHomeAccount)->isVisible());

  home->ShowItemByCode(kHomeDrills);
  ASSERT_NE(home->Page(kHomeDrills), nullptr);
  EXPECT_TRUE(home->Page(kHomeDrills)->isVisible());
  EXPECT_EQ(home->MenuGrid()->GetItemIndex(), -1) << "no row stands for the drills";
  EXPECT_FALSE(home->Page(kHomeAccount)->isVisible());

  // Neither code names a page. The request is dropped, and the drills page stays the current one
  // without being replaced by an empty page.
  home->ShowItemByCode(15);
  home->ShowItemByCode(0);
  EXPECT_EQ(home->CurrentCode(), kHomeDrills);

  // Back to the courses through the menu row, which is no longer current.
  ClickRow(home->MenuGrid(), 0);
  EXPECT_EQ(home->CurrentCode(), kHomeCourses);
}

// Two indexes can light a menu row, the selected one and the one under the pointer. Both have to
// become -1 when a page without a row opens, although no mouse event arrives to move the hover
// away.
TEST_F(HomeTest, APageWithoutAMenuRowLeavesNoRowLit) {
  StartUp();
  TOrvHome* home = Home();
  ASSERT_NE(home, nullptr);
  TAppDrawGrid* grid = home->MenuGrid();
  const int last = grid->RowCount() - 1;
  ClickRow(grid, last);  // the pointer rests on the last row
  // A move without buttons, 5 pixels below the top of the last row: with four rows of 30 pixels, y
  // = 3 * 30 + 5 = 95. It is sent straight to the viewport, so it does not depend on where the
  // real pointer is.
  QMouseEvent rest(QEvent::MouseMove, QPointF(20, last * grid->ItemHeight() + 5),
                   grid->viewport()->mapToGlobal(QPointF(20, last * grid->ItemHeight() + 5)),
                   Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(grid->viewport(), &rest);
  // Asserted first, because the later -1 would prove nothing if the hover had never been set.
  ASSERT_EQ(grid->HoverIndex, last);
  for (const int code : {kHomeTuner, kHomeDrills}) {
    home->ShowItemByCode(code);
    test::RunLoopTurns(4);
    EXPECT_EQ(grid->GetItemIndex(), -1) << code;
    EXPECT_EQ(grid->HoverIndex, -1) << "the row under the resting pointer is not lit " << code;
  }
}

TEST_F(HomeTest, TheUserLineFollowsLoginAndLogout) {
  StartUp();
  ASSERT_TRUE(OrvAdmin->Login("alice"));
  test::RunLoopTurns(6);
  TOrvHome* home = Home();
  ASSERT_NE(home, nullptr);
  EXPECT_TRUE(Has(Source(home), "User: alice"));
  EXPECT_TRUE(home->SyncButton()->isVisible());
  EXPECT_FALSE(home->btnSync->isVisible());
  OrvAdmin->Logout(false);
  // A null in place of a login reply brings back the unregistered user, so the line offers the
  // login link again and the sync button hides.
  ASSERT_TRUE(OrvAdmin->Login(nullptr));
  test::RunLoopTurns(6);
  EXPECT_TRUE(Has(Source(home), "Unregistered"));
  EXPECT_TRUE(Has(Source(home), ">Login</a>"));
  EXPECT_FALSE(home->SyncButton()->isVisible());
  EXPECT_FALSE(home->btnSync->isVisible());
  // An account with a nickname is shown by it, not by its key.
  TXMLNode reply("q7api");
  // Here "kn" is the key and "handle" the nickname. The login as alice above gave no nickname, so
  // there the key itself stood in the line.
  reply.AddChildWithText("kn", "U2");
  reply.AddChildWithText("handle", "anna");
  ASSERT_TRUE(OrvAdmin->Login(&reply));
  test::RunLoopTurns(6);
  EXPECT_TRUE(Has(Source(home), "User: anna"));
  EXPECT_FALSE(Has(Source(home), "U2"));
}

TEST_F(HomeTest, UnselectedMenuIconsAreBlueUnderTheBrightScheme) {
  StartUp();
  Home()->ShowItemByCode(kHomeSettings);
  TOrvFrame* settings = Home()->Page(kHomeSettings);
  ASSERT_NE(settings, nullptr);
  // The command both saves the theme in LocalConfig and applies it at once to SchemeName, and the
  // two are checked apart.
  EXPECT_TRUE(settings->ExecuteCommand("cmd:theme=bright"));
  EXPECT_EQ(GetTheme(*LocalConfig), "bright");
  ASSERT_EQ(SchemeName, "bright");
  // Makes row 0 the selected one, which leaves rows 1 to 3 as the unselected ones whose icons are
  // measured.
  Home()->ShowItemByCode(kHomeCourses);
  TOrvDrawGrid* grid = Home()->MenuGrid();
  test::RunLoopTurns(6);
  const QImage picture = grid->viewport()->grab().toImage();
  const int h = grid->ItemHeight();
  // Counts pure blue pixels in the square at the left end of the row, where the icon is drawn.
  // With rows 30 pixels high, row 1 is searched from y = 30 to 59 and x = 0 to 29. Blended edge
  // pixels do not match exactly, so the tests ask only for more than 10.
  const auto blue_pixels = [&](int row) {
    int n = 0;
    for (int y = row * h; y < (row + 1) * h; ++y)
      for (int x = 0; x < h; ++x)
        if (picture.pixelColor(x, y) == QColor(0, 0, 255)) ++n;
    return n;
  };
  for (int row = 1; row < 4; ++row) EXPECT_GT(blue_pixels(row), 10) << "row " << row;
  // The selected row's icon takes the row's text colour.
  const QColor selected_text = ToQColor(SchemeGridColors[5]);
  int text_pixels = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < h; ++x)
      if (picture.pixelColor(x, y) == selected_text) ++text_pixels;
  EXPECT_GT(text_pixels, 10);
  // The scheme is shared by the whole process and has to be reset before the next test draws
  // anything.
  EXPECT_TRUE(settings->ExecuteCommand("cmd:theme="));
  EXPECT_EQ(SchemeName, "");
}

TEST_F(HomeTest, CoursesOfTheEarlierEditionAreGreyedAndExplained) {
  StartUp();
  auto* page = dynamic_cast<TOrvHomeCourses*>(Home()->Page(kHomeCourses));
  ASSERT_NE(page, nullptr);
  TOrvUserCourses* courses = OrvAdmin->Courses();
  int available = -1;
  int earlier = -1;
  for (int i = 0; i < courses->Count(); ++i) {
    TOrvUserCourse* course = courses->GetCourse(i);
    // The course described after a start is row 0, so the available one is looked for from row 1
    // on. The two rows compared below are then both different from the current one.
    if (course->IsInVersion3() && available < 0 && i > 0) available = i;
    if (!course->IsInVersion3() && earlier < 0) earlier = i;
  }
  // One check covers two failures: -1 means that no such course exists, and 0 would be the current
  // row.
  ASSERT_GT(available, 0);
  ASSERT_GT(earlier, 0);
  TOrvDrawGrid* grid = page->Grid();
  const QImage picture = grid->viewport()->grab().toImage();
  const int h = grid->ItemHeight();
  // Darkest pixel and the height of the drawn text in a row.
  const auto measure = [&](int row, int& darkest, int& text_height) {
    darkest = 255;
    int top = -1, bottom = -1;
    for (int y = row * h; y < (row + 1) * h; ++y) {
      for (int x = 0; x < picture.width(); ++x) {
        const int grey = qGray(picture.pixel(x, y));
        darkest = std::min(darkest, grey);
        if (grey < 200) {
          if (top < 0) top = y;
          bottom = y;
        }
      }
    }
    text_height = top < 0 ? 0 : bottom - top;
  };
  int dark_a = 0, height_a = 0, dark_e = 0, height_e = 0;
  measure(available, dark_a, height_a);
  measure(earlier, dark_e, height_e);
  // The two limits leave a gap on purpose: the available course must have nearly black pixels,
  // below 60, while the darkest pixel of the greyed one must still be above 90.
  EXPECT_LT(dark_a, 60);
  EXPECT_GT(dark_e, 90) << "greyed";
  EXPECT_LT(height_e, height_a) << "smaller";

  ClickRow(grid, earlier);
  const std::string code = courses->GetCourse(earlier)->Tag();
  const std::string text = Source(page);
  EXPECT_TRUE(Has(text, code + " is not yet available on ORV 3, only on ORV 2."));
  EXPECT_TRUE(Has(text, "Version 2 is the earlier edition; version 3 is this program."));
  EXPECT_FALSE(Has(text, "macOS"));
  EXPECT_FALSE(Has(text, "download"));
  EXPECT_EQ(OrvAdmin->GetTabCount(), 1) << "a mouse click opens no tab";

  // "Online Sync" renders the visible page again.
  page->htmlView()->LoadFromString("<p>marker</p>");
  Home()->SyncClick();
  EXPECT_TRUE(Has(Source(page), "<h1>"));
  Shot("2_course_v2");
}

TEST_F(HomeTest, AKeyboardClickOpensTheCourseTab) {
  StartUp();
  auto* page = dynamic_cast<TOrvHomeCourses*>(Home()->Page(kHomeCourses));
  ASSERT_NE(page, nullptr);
  TOrvDrawGrid* grid = page->Grid();
  // A mouse click only selects the course and leaves the single home tab. Return on the same row
  // then opens the tab, so tab 0 stays Home and the new one is tab 1.
  ClickRow(grid, 1);
  const std::string code = OrvAdmin->Courses()->GetCourse(1)->Tag();
  EXPECT_EQ(OrvAdmin->GetTabCount(), 1);
  grid->setFocus();
  QTest::keyClick(grid, Qt::Key_Return);
  test::RunLoopTurns(10);
  ASSERT_EQ(OrvAdmin->GetTabCount(), 2);
  EXPECT_EQ(OrvAdmin->GetTabInfo(1)->Tag(), code);
  ASSERT_NE(OrvAdmin->GetModuleOfTab(1), nullptr);
  EXPECT_TRUE(OrvAdmin->GetModuleOfTab(1)->isVisible()) << "activated";
  EXPECT_FALSE(Home()->isVisible());
  Shot("3_course_tab");
}

TEST_F(HomeTest, BackOnHomeTheCourseJustOpenedWasLastOpenedToday) {
  StartUp();
  auto* page = dynamic_cast<TOrvHomeCourses*>(Home()->Page(kHomeCourses));
  ASSERT_NE(page, nullptr);
  // A dash stands in the line while the course has no opening on record.
  EXPECT_TRUE(Has(Source(page), "Last opened: &ndash;")) << "never opened";
  // The page's own link opens the course; the tab strip brings Home back.
  ASSERT_TRUE(OrvAdmin->HandleLink("orv:open_tab=" + OrvAdmin->Courses()->GetCourse(0)->Tag()));
  test::RunLoopTurns(10);
  ASSERT_EQ(OrvAdmin->GetTabCount(), 2);
  auto* bar = form_->findChild<TAtTabsBar*>();
  ASSERT_NE(bar, nullptr);
  bar->setCurrentIndex(0);
  test::RunLoopTurns(10);
  // Asserted before the text is read: the source still held the dash when the page was left, and
  // only coming back to it brings the new line.
  ASSERT_TRUE(page->IsShowing());
  EXPECT_TRUE(Has(Source(page), "Last opened: today")) << Source(page);
}

TEST_F(HomeTest, SettingsPageTextSizeAndCommands) {
  StartUp();
  Home()->ShowItemByCode(kHomeSettings);
  auto* page = dynamic_cast<TOrvHomeSettings*>(Home()->Page(kHomeSettings));
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(SettingsPage, page);
  // Developer mode changes how many sections the page has, so the test fixes it for each count and
  // puts the old value back at the end.
  const bool developer = IsDeveloperMode();
  SetDeveloperMode(false);
  page->LoadHV();
  std::string text = Source(page);
  // The rules stand between the sections, so three sections have two. Developer mode brings the
  // count to five further down.
  EXPECT_EQ(Count(text, "<hr>"), 2) << "three sections";
  EXPECT_TRUE(Has(text, "Version: "));
  EXPECT_FALSE(Has(text, ".cpl"));

  // "Larger" raises the text size.
  OrvAdmin->SetFontSize(12);
  test::RunLoopTurns(6);
  page->LoadHV();
  Shot("4a_settings");
  // Read back instead of taken as 12, so the step of one is measured from the size in force.
  const int size = OrvAdmin->GetFontSize();
  bool handled = false;
  // Does what a click on the link does. The flag starts as false, so a true afterwards comes from
  // the page having recognised "font.inc".
  page->HvHotSpotClick(page->htmlView(), "font.inc", handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(OrvAdmin->GetFontSize(), size + 1);
  test::RunLoopTurns(6);
  Shot("4b_settings_larger");
  // The page leaves out the link that would lead on past an end of the range: at 7 there is no
  // "Smaller", at 32 no "Larger".
  OrvAdmin->SetFontSize(7);
  page->LoadHV();
  EXPECT_FALSE(Has(Source(page), "Smaller"));
  EXPECT_TRUE(Has(Source(page), "Larger"));
  OrvAdmin->SetFontSize(32);
  page->LoadHV();
  EXPECT_TRUE(Has(Source(page), "Smaller"));
  EXPECT_FALSE(Has(Source(page), "Larger"));
  OrvAdmin->SetFontSize(size);

  // Colour scheme and output device.
  EXPECT_TRUE(page->ExecuteCommand("cmd:color_scheme=3"));
  EXPECT_EQ(OrvAdmin->UserSync()->GetPathText("options > color_scheme"), "wb");
  // Plants a value that the commands before and after do not produce. A text that is no number
  // must leave it alone, while a number too large for a 32-bit int ends at "bw"; had "wb" stayed
  // in place, the first case would be harder to tell from a repeated command.
  OrvAdmin->UserSync()->FindNode("options > color_scheme", true)->SetText("be");
  EXPECT_TRUE(page->ExecuteCommand("cmd:color_scheme=x"));
  EXPECT_EQ(OrvAdmin->UserSync()->GetPathText("options > color_scheme"), "be");
  EXPECT_TRUE(page->ExecuteCommand("cmd:color_scheme=99999999999"));
  EXPECT_EQ(OrvAdmin->UserSync()->GetPathText("options > color_scheme"), "bw");
  // The device link and the output device count differently, the second being one lower: 2 is
  // stored as output device 1, and 0, the system default, as -1.
  EXPECT_TRUE(page->ExecuteCommand("cmd:BassDevice=2"));
  EXPECT_EQ(GetBassDevice(*LocalConfig), 2);
  EXPECT_EQ(GetAudioOutDevice(*LocalConfig), 1);
  EXPECT_TRUE(page->ExecuteCommand("cmd:BassDevice=0"));
  EXPECT_EQ(GetAudioOutDevice(*LocalConfig), -1);
  // Reads the file and not the settings in memory, which shows that the command has already
  // written the change to disk.
  EXPECT_EQ(
      LoadFileText(DataFolder + "config.xml").find("<audio_out_device_out>-1") != std::string::npos,
      true);

  SetDeveloperMode(true);
  page->LoadHV();
  text = Source(page);
  EXPECT_EQ(Count(text, "<hr>"), 5);
  EXPECT_FALSE(Has(text, ".cpl"));
  EXPECT_TRUE(Has(text, "Send the runtime/error logs to Kellmoor"));
  // The log upload's message shows once.
  OrvAdmin->ShowSettingsMessage("<b>sent!</b>");
  EXPECT_TRUE(Has(Source(page), "<b>sent!</b>"));
  page->LoadHV();
  EXPECT_FALSE(Has(Source(page), "<b>sent!</b>"));
  SetDeveloperMode(developer);
}

TEST(HomeSettingsDevices, TheDeviceTable) {
  std::vector<std::string> lines;
  // The second argument is the selected device, where 0 is the system default and the names count
  // from 1. With two names and 0 selected, the default row is yellow and says "Selected", while
  // the two others are white and carry links, the card's being number 2.
  WriteDeviceTable({"Speakers", "Card <2> & \"x\""}, 0, lines);
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  EXPECT_TRUE(Has(text,
                  "<tr bgcolor=\"yellow\"><td><font color=black>-</font></td><td><font "
                  "color=black>System&nbsp;Default</font></td><td><font "
                  "color=black><nobr>Selected</font></td></tr>"));
  // Device names come from outside the program and go into HTML, so angle brackets, ampersands and
  // quotes have to appear as entities.
  EXPECT_TRUE(Has(text, "Card &lt;2&gt; &amp; &quot;x&quot;"));
  EXPECT_FALSE(Has(text, "<2>"));
  EXPECT_TRUE(Has(text, "<a href=\"cmd:BassDevice=2\">Select</a>"));
  EXPECT_EQ(Count(text, "bgcolor=\"white\""), 2);

  lines.clear();
  // With the only named device selected, the yellow row moves to it, and the system default
  // becomes a link with number 0.
  WriteDeviceTable({"Speakers"}, 1, lines);
  text.clear();
  for (const std::string& line : lines) text += line + "\n";
  EXPECT_EQ(Count(text, "bgcolor=\"yellow\""), 1);
  EXPECT_TRUE(Has(text, "<a href=\"cmd:BassDevice=0\">"));

  lines.clear();
  WriteDeviceTable({}, 0, lines);
  ASSERT_FALSE(lines.empty());
  // Its own paragraph, so it never runs on from the status sentence before it.
  EXPECT_EQ(lines.front(), "<p>No audio devices found.");
}

TEST_F(HomeTest, AboutShowsTheVersionAndTheDistributorOnlyWithALogo) {
  StartUp();
  Home()->ShowItemByCode(kHomeAbout);
  TOrvFrame* page = Home()->Page(kHomeAbout);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(AboutPage, page);
  EXPECT_TRUE(Has(Source(page), "<h2>About ORV 3</h2>"));
  EXPECT_TRUE(Has(Source(page), "Version: 3.0.0.1"));
  // The link that toggles the title exists only with a distributor, and SetUp has removed the file
  // that would name one.
  EXPECT_FALSE(Has(Source(page), "distro_in_title")) << "no distributor";
  Shot("4_about");
}

TEST_F(HomeTest, TheDistributorCaptionTogglesTwiceBackToWhereItWas) {
  QImage logo(40, 20, QImage::Format_RGB32);
  logo.fill(Qt::red);
  QByteArray png;
  {
    // The buffer writes into png and is closed at the end of this block, before the bytes are
    // encoded into the file below.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(logo.save(&buffer, "PNG"));
  }
  // Has to be written before StartUp. The quotes in the title test two outputs: the page must show
  // them as entities, the window title as they are.
  ASSERT_TRUE(SaveFileText("<distro><title>Music \"Shop\"</title><logo>" +
                               png.toBase64().toStdString() + "</logo></distro>",
                           DataFolder + "app_distro.xml"));
  StartUp();
  Home()->ShowItemByCode(kHomeAbout);
  TOrvFrame* page = Home()->Page(kHomeAbout);
  ASSERT_NE(page, nullptr);
  std::string text = Source(page);
  EXPECT_TRUE(Has(text, "<h2>Music &quot;Shop&quot;</h2>"));
  EXPECT_TRUE(Has(text, "distro_logo"));
  // The text of the link is the present state, not the action: NO while the title lacks the
  // distributor, YES once it has it.
  EXPECT_TRUE(Has(text, "about:distro_in_title\">NO<"));
  // The link stands inside a marker element of its own and is still drawn.
  EXPECT_TRUE(test::TextHasInk(page->htmlView(), "NO", "distro_in_title"));
  const std::string title = form_->windowTitle().toStdString();
  EXPECT_EQ(title, "Orvelle 3");
  EXPECT_TRUE(page->ExecuteCommand("about:distro_in_title"));
  test::RunLoopTurns(4);
  EXPECT_EQ(form_->windowTitle().toStdString(), "Orvelle 3 - Music \"Shop\"");
  EXPECT_TRUE(GetDistroCaption(*LocalConfig));
  EXPECT_TRUE(Has(Source(page), "about:distro_in_title\">YES<"));
  EXPECT_TRUE(test::TextHasInk(page->htmlView(), "YES", "distro_in_title"));
  EXPECT_TRUE(page->ExecuteCommand("about:distro_in_title"));
  test::RunLoopTurns(4);
  EXPECT_EQ(form_->windowTitle().toStdString(), title);
  EXPECT_FALSE(GetDistroCaption(*LocalConfig));
}

// ---- the drills page ----

class HomeDrillsTest : public HomeTest {
 protected:
  // Ctrl+Shift+D as it is typed: the modifier keys go down first and up last,
  // so no modifier stays held for what a later test clicks.
  TOrvHomeDrills* OpenDrillsPage() {
    // The keys are sent to the window and not to a widget, so they take Qt's way through shortcut
    // handling as typed keys do. The result is null if no drills page came up, which callers
    // assert against.
    QWindow* window = form_->windowHandle();
    QTest::keyPress(window, Qt::Key_Control, Qt::ControlModifier);
    QTest::keyPress(window, Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(window, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    // Each release passes the modifiers still held after it: Ctrl when Shift goes up, none when
    // Ctrl goes up.
    QTest::keyRelease(window, Qt::Key_Shift, Qt::ControlModifier);
    QTest::keyRelease(window, Qt::Key_Control, Qt::NoModifier);
    test::RunLoopTurns(6);
    EXPECT_EQ(QGuiApplication::keyboardModifiers(), Qt::NoModifier);
    return dynamic_cast<TOrvHomeDrills*>(Home()->Page(kHomeDrills));
  }
  // Gives null for an unknown code. It is looked up on each call, so a restart leaves no old node
  // in use.
  static TXMLNode* Trainer(const std::string& code) {
    return OrvAdmin->Trainers()->FindNode(code, false);
  }
  // Returns the first instrument with at least two tunings, or for false the first with fewer,
  // which could also be none. The choice decides whether the wizard asks for a tuning. Null means
  // that the list has no such instrument.
  static TOrvInstrument* InstrumentWithTunings(bool several) {
    for (int i = 0; i < StandardInstrumentList->GetInstrumentCount(); ++i) {
      TOrvInstrument* item = StandardInstrumentList->GetInstrument(i);
      if ((item->GetTuningCount() >= 2) == several) return item;
    }
    return nullptr;
  }
  // Types into the wizard's form and submits it with its button.
  static void Submit(TOrvHomeDrills* page, const std::string& title, const std::string& desc) {
    for (const HtmlFormControl& control : page->htmlView()->FormControls()) {
      if (auto* edit = qobject_cast<QLineEdit*>(control.widget)) {
        edit->setText(QString::fromStdString(control.name == "title" ? title : desc));
      }
    }
    for (const HtmlFormControl& control : page->htmlView()->FormControls()) {
      if (auto* button = qobject_cast<QPushButton*>(control.widget)) button->click();
    }
    test::RunLoopTurns(6);
  }
  // Null when no control has the name, and also when the one that has it is not a line edit.
  static QLineEdit* Field(TOrvHomeDrills* page, const std::string& name) {
    for (const HtmlFormControl& control : page->htmlView()->FormControls())
      if (control.name == name) return qobject_cast<QLineEdit*>(control.widget);
    return nullptr;
  }
};

TEST_F(HomeDrillsTest, TheWizardMakesASarDrillThatIsListedByItsTrainerAfterARestart) {
  StartUp();
  Shot("5_home");
  TOrvHomeDrills* page = OpenDrillsPage();
  ASSERT_NE(page, nullptr) << "Ctrl+Shift+D shows the drills page";
  EXPECT_TRUE(page->isVisible());
  EXPECT_EQ(page->LV->topLevelItemCount(), 0);
  // The return value tells whether the page used the key: false while the list shows, true when it
  // closes a running wizard.
  EXPECT_FALSE(page->KeyEscape()) << "the list does not take Esc";
  Shot("6_drills");

  page->Button1->click();
  test::RunLoopTurns(2);
  EXPECT_TRUE(page->IsWizardRunning());
  EXPECT_FALSE(page->LV->isVisible());
  EXPECT_TRUE(Has(Source(page), "Select drill trainer"));
  Shot("7_wizard_trainer");
  bool handled = false;
  // A wizard link names its step and the chosen node. The steps build on each other: trainer,
  // instrument, tuning if there are several, then the title form.
  page->HvHotSpotClick(page->htmlView(), "wiz:trainer@" + NodeToRef(Trainer("SAR")), handled);
  EXPECT_TRUE(handled);
  EXPECT_TRUE(Has(Source(page), "Select instrument"));
  TOrvInstrument* guitar = InstrumentWithTunings(true);
  ASSERT_NE(guitar, nullptr);
  page->HvHotSpotClick(page->htmlView(), "wiz:instrument@" + NodeToRef(guitar), handled);
  EXPECT_TRUE(Has(Source(page), "Select tuning"));
  page->HvHotSpotClick(page->htmlView(), "wiz:tuning@" + NodeToRef(guitar->GetTuning(0)), handled);
  EXPECT_TRUE(Has(Source(page), "<form"));
  Shot("8_wizard_title");
  // The blanks around the title are there to be trimmed; the drill is expected as "Scales in A".
  Submit(page, "  Scales in A  ", "first drill");
  EXPECT_FALSE(page->IsWizardRunning());
  ASSERT_EQ(OrvAdmin->UserDrills()->Count(), 1);
  TOrvDrill* drill = OrvAdmin->UserDrills()->Drills().GetDrill(0);
  EXPECT_EQ(drill->GetTitle(), "Scales in A");
  EXPECT_EQ(drill->GetModuleCode(), "SAR");
  Shot("9_drill_notice");

  Restart();
  ASSERT_EQ(OrvAdmin->UserDrills()->Count(), 1);
  page = OpenDrillsPage();
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->LV->topLevelItemCount(), 1);
  // Column 0 shows the trainer's name, not its code SAR, and column 2 the title.
  EXPECT_EQ(page->LV->topLevelItem(0)->text(0).toStdString(), "Sarnovi");
  EXPECT_EQ(page->LV->topLevelItem(0)->text(1).toStdString(), "00:00");
  EXPECT_EQ(page->LV->topLevelItem(0)->text(2).toStdString(), "Scales in A");
  Shot("10_drills_after_restart");
}

// The title step of the wizard speaks the learner's language, its fields too.
TEST_F(HomeDrillsTest, TheWizardsTitleStepSpeaksTheLearnersLanguage) {
  StartUp();
  // Declared before the language changes and destroyed when the test returns, which includes the
  // early return of a failed ASSERT.
  test::EnglishAtEnd english;
  ASSERT_TRUE(OrvAdmin->HandleLink("cmd:language=deu"));
  test::RunLoopTurns(4);
  TOrvHomeDrills* page = OpenDrillsPage();
  ASSERT_NE(page, nullptr);
  page->StartNewDrillWizard();
  TOrvInstrument* guitar = InstrumentWithTunings(true);
  ASSERT_NE(guitar, nullptr);
  // Goes through the steps by command, without clicks, and asserts each one, since a step that is
  // refused would leave the title form out of reach.
  for (const std::string& step :
       {"wiz:trainer@" + NodeToRef(Trainer("SAR")), "wiz:instrument@" + NodeToRef(guitar),
        "wiz:tuning@" + NodeToRef(guitar->GetTuning(0))})
    ASSERT_TRUE(page->ExecuteCommand(step));
  const std::string source = Source(page);
  ASSERT_TRUE(Has(source, "<form"));
  for (const char* word :
       {"Titel und (optionale) Beschreibung:", "<td>Titel</td>", "<td>Beschreibung</td>"})
    EXPECT_TRUE(Has(source, word)) << word;
  // Words that would show an untranslated label. The field's own name, "desc", does not match
  // them, so it can stay in the source.
  for (const char* word : {"description", "Description", "<td>Title</td>"})
    EXPECT_FALSE(Has(source, word)) << word;
}

// The line about a drill whose trainer is missing names the drill's trainer
// in every language, never one that reads as the learner's own.
TEST_F(HomeDrillsTest, ADrillWithoutItsTrainerSaysWhyInTheLearnersLanguage) {
  StartUp();
  test::EnglishAtEnd english;
  TOrvHomeDrills* page = OpenDrillsPage();
  ASSERT_NE(page, nullptr);
  page->StartNewDrillWizard();
  ASSERT_TRUE(page->ExecuteCommand("wiz:trainer@" + NodeToRef(Trainer("TEJ"))));
  // An instrument with fewer than two tunings takes the wizard straight to the title form, so no
  // tuning step is needed before Submit.
  ASSERT_TRUE(page->ExecuteCommand("wiz:instrument@" + NodeToRef(InstrumentWithTunings(false))));
  Submit(page, "Bass run", "");
  struct Case {
    const char* language;
    const char* says;
  };
  for (const Case& c :
       {Case{"deu",
             "Diese Übung kann nicht geöffnet werden: Der Trainer dieser Übung ist nicht "
             "Teil dieser Version. (Tejvarro)"},
        Case{"ja",
             "このドリルは開けません：そのトレーナーはこのバージョンに含まれていません。 "
             "(Tejvarro)"}}) {
    SCOPED_TRACE(c.language);
    ASSERT_TRUE(OrvAdmin->HandleLink(std::string("cmd:language=") + c.language));
    test::RunLoopTurns(4);
    // Fetched again for each language, so the row and the notice are read from the page as it
    // stands after the change.
    page = OpenDrillsPage();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->LV->topLevelItemCount(), 1);
    const QPoint row = page->LV->visualItemRect(page->LV->topLevelItem(0)).center();
    QTest::mouseClick(page->LV->viewport(), Qt::LeftButton, Qt::NoModifier, row);
    QTest::mouseDClick(page->LV->viewport(), Qt::LeftButton, Qt::NoModifier, row);
    test::RunLoopTurns(4);
    EXPECT_EQ(OrvAdmin->GetTabCount(), 1);
    EXPECT_EQ(page->lbNotice->text().toStdString(), c.says);
  }
}

TEST_F(HomeDrillsTest, WizardEdgeCases) {
  StartUp();
  TOrvHomeDrills* page = OpenDrillsPage();
  ASSERT_NE(page, nullptr);
  page->StartNewDrillWizard();
  EXPECT_TRUE(page->ExecuteCommand("wiz:trainer@" + NodeToRef(Trainer("TEJ"))));
  // Foreign and unknown references change nothing.
  EXPECT_TRUE(page->ExecuteCommand("wiz:instrument@" + NodeToRef(Trainer("SAR"))));
  EXPECT_TRUE(page->ExecuteCommand("wiz:instrument@999999999"));
  EXPECT_TRUE(page->ExecuteCommand("wiz:evil@" + NodeToRef(Trainer("SAR"))));
  EXPECT_EQ(page->ChosenInstrument(), nullptr);
  EXPECT_EQ(page->ChosenTrainer(), Trainer("TEJ"));
  // The unknown step name must not leave a node of its own among the wizard's temporary data
  // either.
  EXPECT_EQ(page->TempNode()->FindNode("evil", false), nullptr);

  // A single tuning skips the tuning step.
  TOrvInstrument* bass = InstrumentWithTunings(false);
  ASSERT_NE(bass, nullptr);
  // The helper promises only fewer than two, and this case needs exactly one.
  ASSERT_EQ(bass->GetTuningCount(), 1);
  TOrvInstrument* guitar = InstrumentWithTunings(true);
  EXPECT_TRUE(page->ExecuteCommand("wiz:tuning@" + NodeToRef(guitar->GetTuning(0))))
      << "handled, but no tuning of the chosen instrument";
  EXPECT_TRUE(page->ExecuteCommand("wiz:instrument@" + NodeToRef(bass)));
  EXPECT_EQ(page->ChosenTuning(), nullptr);
  EXPECT_FALSE(Has(Source(page), "Select tuning"));
  EXPECT_TRUE(Has(Source(page), "<form"));

  // No title: the marker, no drill; the description with a quote survives.
  Submit(page, "   ", "say \"hi\" <now>");
  EXPECT_TRUE(page->IsWizardRunning());
  EXPECT_EQ(OrvAdmin->UserDrills()->Count(), 0);
  EXPECT_TRUE(Has(Source(page), "&lt;--"));
  // The quote has to be an entity inside the attribute, or the value would end after the word say.
  // The field itself must show the plain characters again, so nothing is escaped twice.
  EXPECT_TRUE(Has(Source(page), "value=\"say &quot;hi&quot; &lt;now&gt;\""));
  ASSERT_NE(Field(page, "desc"), nullptr);
  EXPECT_EQ(Field(page, "desc")->text().toStdString(), "say \"hi\" <now>");
  EXPECT_EQ(Field(page, "title")->text().toStdString(), "");

  // Created with Ctrl held: listed and selected, no tab.
  {
    // Lives only in this block, so Ctrl is held just for the submit; the check after the block
    // makes sure that it was released.
    test::HeldCtrl ctrl(form_->windowHandle());
    Submit(page, "Bass run", "say \"hi\" <now>");
  }
  EXPECT_EQ(QGuiApplication::keyboardModifiers(), Qt::NoModifier);
  ASSERT_EQ(OrvAdmin->UserDrills()->Count(), 1);
  TOrvDrill* drill = OrvAdmin->UserDrills()->Drills().GetDrill(0);
  EXPECT_EQ(drill->GetDescription(), "say \"hi\" <now>");
  EXPECT_EQ(drill->GetModuleCode(), "TEJ");
  auto* instrument = dynamic_cast<TOrvInstrument*>(drill->GetInstrumentNode());
  ASSERT_NE(instrument, nullptr);
  EXPECT_EQ(instrument->GetTuningCount(), 1) << "keeps its tuning";
  EXPECT_EQ(OrvAdmin->GetTabCount(), 1);
  EXPECT_TRUE(page->LV->isVisible());
  ASSERT_EQ(page->LV->topLevelItemCount(), 1);
  EXPECT_EQ(page->LV->currentItem(), page->LV->topLevelItem(0));

  // Esc closes the wizard.
  page->StartNewDrillWizard();
  // Kept from a running wizard, to be tried below when that wizard is gone.
  const std::string old_link = "wiz:trainer@" + NodeToRef(Trainer("SAR"));
  EXPECT_TRUE(page->KeyEscape());
  EXPECT_FALSE(page->IsWizardRunning());
  EXPECT_TRUE(page->LV->isVisible());
  EXPECT_FALSE(page->KeyEscape());

  // A sync that brings another drill: the list shows it; a wizard link of
  // before changes nothing.
  page->StartNewDrillWizard();
  // The folder is the trainer's code and the file name repeats the guid inside the file. Writing
  // it behind the program's back stands for what a sync brings in.
  const fs::path file = fs::path(OrvAdmin->GetUserDrillsFolder()) / "SAR/SAR20261210073012457.orv3";
  fs::create_directories(file.parent_path());
  ASSERT_TRUE(
      SaveFileText("<SAR><info><guid>SAR20261210073012457</guid><title>Synced</title>"
                   "<type>SAR</type></info><Instrument/></SAR>",
                   file.string()));
  OrvAdmin->ReloadSync();
  test::RunLoopTurns(4);
  ASSERT_EQ(page->LV->topLevelItemCount(), 2);
  EXPECT_FALSE(page->IsWizardRunning());
  // False this time, unlike the refused links above: with no wizard running the page does not take
  // the command at all.
  EXPECT_FALSE(page->ExecuteCommand(old_link));
  EXPECT_EQ(page->ChosenTrainer(), nullptr);
  // A double click on the synced drill finds it, and names its trainer.
  page->LV->setCurrentItem(page->LV->topLevelItem(1));
  page->LVDblClick();
  test::RunLoopTurns(4);
  EXPECT_EQ(page->LV->topLevelItem(1)->text(0).toStdString(), "Sarnovi");
  EXPECT_TRUE(Has(page->lbNotice->text().toStdString(), "(Sarnovi)"));
  EXPECT_EQ(OrvAdmin->GetTabCount(), 1);
}

// A trainer that is part of the program, for the tests that need one.
class TrainerModule : public TOrvModule {
 public:
  using TOrvModule::TOrvModule;
};

// The trainers of the wizard, each with a drill made by the wizard.
class TrainersTableTest : public HomeDrillsTest {
 protected:
  struct TrainerCase {
    const char* code;
    const char* name;
  };
  // The code goes into wizard links and module registration, the name is what the list and the
  // notice show. The order must be that of OrvAdmin->Trainers(), because the two are compared as
  // whole lists.
  static constexpr TrainerCase kTrainers[] = {
      {"SAR", "Sarnovi"}, {"TEJ", "Tejvarro"}, {"TEST", "Trainer Tester"}};

  // Distinct for each trainer, as in "Drill of SAR", and thus the key by which DrillOf and RowOf
  // find the same drill again after a restart.
  static std::string DrillTitle(const TrainerCase& c) { return std::string("Drill of ") + c.code; }
  static TOrvDrill* DrillOf(const TrainerCase& c) {
    for (TOrvDrill* drill : OrvAdmin->UserDrills()->Drills().Items())
      if (drill->GetTitle() == DrillTitle(c)) return drill;
    return nullptr;
  }
  static QTreeWidgetItem* RowOf(TOrvHomeDrills* page, const TrainerCase& c) {
    for (int i = 0; i < page->LV->topLevelItemCount(); ++i)
      if (page->LV->topLevelItem(i)->text(2).toStdString() == DrillTitle(c))
        return page->LV->topLevelItem(i);
    return nullptr;
  }
  static bool HasTab(const std::string& tab_name) {
    for (int i = 0; i < OrvAdmin->GetTabCount(); ++i)
      if (OrvAdmin->GetTabInfo(i)->Tag() == tab_name) return true;
    return false;
  }

  // Every trainer the wizard offers is in the table.
  static void ExpectTheWizardOffersTheTable() {
    // Comparing the lists as a whole catches a missing trainer, an extra one and a changed order
    // alike.
    std::vector<std::string> offered;
    for (TXMLNode* trainer : *OrvAdmin->Trainers()) offered.push_back(trainer->Tag());
    std::vector<std::string> table;
    for (const TrainerCase& c : kTrainers) table.push_back(c.code);
    EXPECT_EQ(offered, table);
  }

  // The drill of C, just opened: in its trainer's module when the program has
  // the trainer, else no tab and the notice naming the trainer.
  static void ExpectOpened(TOrvHomeDrills* page, const TrainerCase& c) {
    SCOPED_TRACE(c.code);
    TOrvDrill* drill = DrillOf(c);
    ASSERT_NE(drill, nullptr);
    // The registration decides which outcome is right, so the same check serves both tests of the
    // table and both ways of opening a drill.
    if (IsModuleClassRegistered(c.code)) {
      TTabInfo* active = OrvAdmin->GetActiveTabInfo();
      ASSERT_NE(active, nullptr);
      EXPECT_EQ(active->Tag(), drill->GetTabName());
      EXPECT_NE(dynamic_cast<TrainerModule*>(active->Module.data()), nullptr);
      EXPECT_TRUE(active->Module->isVisible());
      // With the drill's tab in front, the page is hidden and isVisible would be false for any
      // child. isVisibleTo asks whether the notice would show if the page did, which is what
      // matters here.
      EXPECT_FALSE(page->lbNotice->isVisibleTo(page));
      return;
    }
    EXPECT_FALSE(HasTab(drill->GetTabName()));
    EXPECT_TRUE(page->isVisible());
    EXPECT_TRUE(page->lbNotice->isVisible());
    const std::string notice = page->lbNotice->text().toStdString();
    EXPECT_TRUE(Has(notice, "cannot be opened")) << notice;
    EXPECT_TRUE(Has(notice, std::string("(") + c.name + ")")) << notice;
  }

  // Null means that the page did not open or has no row for the drill; the caller asserts on it.
  TOrvHomeDrills* DoubleClick(const TrainerCase& c) {
    TOrvHomeDrills* page = OpenDrillsPage();
    QTreeWidgetItem* row = page != nullptr ? RowOf(page, c) : nullptr;
    if (row == nullptr) return nullptr;
    const QPoint centre = page->LV->visualItemRect(row).center();
    QTest::mouseClick(page->LV->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseDClick(page->LV->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    test::RunLoopTurns(4);
    return page;
  }

  // Makes a drill for every trainer with the wizard, opens each as it is made
  // and by a double click after a restart. An earlier version kept a tab for
  // each drill: those tabs come back only for the trainers the program has.
  void RunTheTable() {
    StartUp();
    ExpectTheWizardOffersTheTable();
    for (const TrainerCase& c : kTrainers) {
      TOrvHomeDrills* page = OpenDrillsPage();
      ASSERT_NE(page, nullptr);
      page->Button1->click();
      test::RunLoopTurns(2);
      // Nothing said about the list stays above the wizard.
      EXPECT_FALSE(page->lbNotice->isVisible()) << c.code;
      ASSERT_TRUE(page->ExecuteCommand("wiz:trainer@" + NodeToRef(Trainer(c.code))));
      ASSERT_TRUE(
          page->ExecuteCommand("wiz:instrument@" + NodeToRef(InstrumentWithTunings(false))));
      Submit(page, DrillTitle(c), "");
      // The wizard opens the drill as it creates it, so the result is checked with no further
      // click.
      ExpectOpened(page, c);
    }
    std::vector<std::string> tab_names;
    // Taken while the drills are still loaded, as the names are needed after the window is closed.
    for (const TrainerCase& c : kTrainers) tab_names.push_back(DrillOf(c)->GetTabName());
    // Closed before the file is edited, so that the running program cannot save its own tab list
    // over the edit.
    CloseWindow();
    const fs::path user_cfg = fs::path(UsersFolder) / "unreg" / "user.cfg";
    std::string config = LoadFileText(user_cfg.string());
    const size_t end = config.find("</tabs>");
    ASSERT_NE(end, std::string::npos) << config;
    // Adds the tabs that the program did not save itself. Each insert uses the same position, so
    // the newest comes first, as in "<B /><A /></tabs>", and they stay inside the element.
    for (const std::string& name : tab_names)
      if (!Has(config, "<" + name)) config.insert(end, "<" + name + " />");
    ASSERT_TRUE(SaveFileText(config, user_cfg.string()));

    StartUp();
    ASSERT_EQ(OrvAdmin->UserDrills()->Count(), 3);
    // A saved tab must come back if its trainer is registered and must be dropped if not, so the
    // two answers are compared directly.
    for (size_t i = 0; i < tab_names.size(); ++i)
      EXPECT_EQ(HasTab(tab_names[i]), IsModuleClassRegistered(kTrainers[i].code)) << tab_names[i];
    for (const TrainerCase& c : kTrainers) {
      TOrvHomeDrills* page = DoubleClick(c);
      ASSERT_NE(page, nullptr) << c.code;
      EXPECT_EQ(RowOf(page, c)->text(0).toStdString(), c.name);
      ExpectOpened(page, c);
    }
  }
};

TEST_F(TrainersTableTest, WithoutItsTrainerEveryDrillSaysSoAlsoAfterARestart) {
  // The expected single tab depends on no trainer being registered, so that is settled before
  // anything runs.
  for (const TrainerCase& c : kTrainers) ASSERT_FALSE(IsModuleClassRegistered(c.code));
  RunTheTable();
  EXPECT_EQ(OrvAdmin->GetTabCount(), 1);
  Shot("12_drill_of_a_missing_trainer");
}

TEST_F(TrainersTableTest, ADrillOfATrainerTheProgramHasOpensInItsModuleAlsoAfterARestart) {
  // Registered before the table runs and kept until the test ends, so both starts in it find the
  // trainer.
  test::ModuleClassScope trainer(
      "TEST", [](TTabInfo* tab_info) { return TOrvModule::CreateForTab<TrainerModule>(tab_info); });
  RunTheTable();
  // Home and the drill of TEST; the drills of the two other trainers open no tab.
  EXPECT_EQ(OrvAdmin->GetTabCount(), 2);
}

// Pixels of Row's text cell that stand out from the cell's own background.
int InkPixels(QTreeWidget* list, QTreeWidgetItem* row) {
  // Leaves out 2 pixels on each side, so that a frame around the row is not counted as text and
  // the sample at (1, 1) falls on plain background.
  const QRect cell = list->visualItemRect(row).adjusted(2, 2, -2, -2);
  const QImage image = list->viewport()->grab(cell).toImage();
  const QColor background = image.pixelColor(1, 1);
  int ink = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // Sums the differences of the three channels, from 0 to 765. On white, black text gives 765
      // and counts, while a light grey of 200 gives 3 * 55 = 165 and does not. Text nearly as
      // light as the selection behind it thus fails the check.
      const int distance = std::abs(c.red() - background.red()) +
                           std::abs(c.green() - background.green()) +
                           std::abs(c.blue() - background.blue());
      if (distance > 200) ++ink;
    }
  return ink;
}

TEST_F(HomeDrillsTest, ANewRowIsReadableWhileSelectedAndADrillWithoutTrainerSaysWhy) {
  StartUp();
  TOrvHomeDrills* page = OpenDrillsPage();
  ASSERT_NE(page, nullptr);
  page->StartNewDrillWizard();
  ASSERT_TRUE(page->ExecuteCommand("wiz:trainer@" + NodeToRef(Trainer("TEJ"))));
  ASSERT_TRUE(page->ExecuteCommand("wiz:instrument@" + NodeToRef(InstrumentWithTunings(false))));
  Submit(page, "Bass run", "");
  ASSERT_EQ(page->LV->topLevelItemCount(), 1);
  QTreeWidgetItem* row = page->LV->topLevelItem(0);
  EXPECT_EQ(row->text(2).toStdString(), "Bass run");
  EXPECT_EQ(page->LV->currentItem(), row);
  ASSERT_TRUE(row->isSelected());

  // The selected row's text shows with and without the list's focus.
  form_->activateWindow();
  page->LV->setFocus();
  test::RunLoopTurns(4);
  EXPECT_GT(InkPixels(page->LV, row), 20) << "focused";
  page->Button1->setFocus();
  test::RunLoopTurns(4);
  EXPECT_GT(InkPixels(page->LV, row), 20) << "without focus";

  // The drill's trainer is not part of the program: no tab, and one line
  // says why, after the creation and after a double click alike.
  EXPECT_EQ(OrvAdmin->GetTabCount(), 1);
  ASSERT_NE(page->lbNotice, nullptr);
  EXPECT_TRUE(page->lbNotice->isVisible());
  EXPECT_TRUE(Has(page->lbNotice->text().toStdString(), "cannot be opened"));
  EXPECT_TRUE(Has(page->lbNotice->text().toStdString(), "Tejvarro"));
  // Emptied so that the text found below can come only from the double click, not from the
  // creation.
  page->lbNotice->clear();
  const QPoint centre = page->LV->visualItemRect(row).center();
  QTest::mouseClick(page->LV->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
  QTest::mouseDClick(page->LV->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
  test::RunLoopTurns(4);
  EXPECT_EQ(OrvAdmin->GetTabCount(), 1);
  EXPECT_TRUE(Has(page->lbNotice->text().toStdString(), "cannot be opened"));
  Shot("11_drill_without_trainer");
}

}  // namespace
}  // namespace orv
