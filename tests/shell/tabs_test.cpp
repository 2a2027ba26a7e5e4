/*
 * Drives the tab strip in a real window and checks its count, selection, texts and looks against
 * the calls that reach the administrator. Most tests build a Strip, hand ShowTab the address of
 * records they own, and compare admin.shown_tabs and admin.closed_tabs with the indexes they
 * expect. The last test puts ModuleAdmin in place of the plain fake and follows a record through
 * to a visible module and its release. Clicks and closes are followed by RunLoopTurns where their
 * effect may come through the event loop.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>
#include <cmath>
#include <memory>

#include "platform/WidgetAlign.h"
#include "shell/Modules.h"
#include "shell/Tabs.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/FakeShellAdmin.h"

namespace orv {
namespace {

using test::RunLoopTurns;

// A shown main window with the strip and an administrator whose calls are recorded.
struct Strip {
  // Members are destroyed in reverse order, so the strip goes before the window it was built on,
  // and the administrator outlives both.
  test::FakeShellAdmin admin;
  QWidget window;
  std::unique_ptr<TOrvTabs> tabs;

  // The window has its size before the strip is made and is shown before the strip becomes
  // visible, so layout and clicks meet real geometry.
  Strip() {
    window.resize(900, 600);
    tabs = std::make_unique<TOrvTabs>(&window);
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
    tabs->SetVisible(true);
    RunLoopTurns();
  }
  TAtTabsBar* Bar() const { return tabs->TabControl(); }
  // The style decides which side of a tab carries the close button, so both are tried; null means
  // that the tab has none.
  QAbstractButton* CloseButton(int index) const {
    for (auto side : {QTabBar::LeftSide, QTabBar::RightSide})
      if (auto* button = qobject_cast<QAbstractButton*>(Bar()->tabButton(index, side)))
        return button;
    return nullptr;
  }
  // Goes through the bar's own mouse handling, so a refusal while busy is met just as with a
  // user's click.
  void ClickTab(int index) {
    QTest::mouseClick(Bar(), Qt::LeftButton, {}, Bar()->tabRect(index).center());
    RunLoopTurns();
  }
};

TEST(TabStrip, IsMadeHiddenAtTheTopAndNamedForTheFontWalk) {
  QWidget window;
  window.resize(800, 600);
  {
    // The inner block ends the strip's life while its window lives on, which shows that destroying
    // the strip is what clears OrvTabs.
    TOrvTabs tabs(&window);
    EXPECT_EQ(OrvTabs, &tabs);
    EXPECT_TRUE(tabs.TabControl()->objectName().contains("TAtTabs"));
    EXPECT_TRUE(tabs.TabControl()->isHidden());
    EXPECT_EQ(GetAlign(tabs.TabControl()), TAlign::alTop);
    EXPECT_EQ(tabs.TabCount(), 0);
    tabs.SetVisible(true);
    // The window is not shown in this test, so the bar has to be laid out by SetVisible alone,
    // without a show event of the window.
    EXPECT_EQ(tabs.TabControl()->geometry(), QRect(0, 0, 800, tabs.TabControl()->height()));
  }
  EXPECT_EQ(OrvTabs, nullptr);
}

TEST(TabStrip, RecordsBecomeTabsOnce) {
  Strip strip;
  TTabInfo home("Home");
  TTabInfo tool("Tool");
  tool.AddChildWithText("TabCaption", "Tool");
  TTabInfo other_home("Home");

  strip.tabs->ShowTab(&home, true);
  strip.tabs->ShowTab(&tool, true);
  EXPECT_EQ(strip.tabs->TabCount(), 2);
  EXPECT_EQ(strip.tabs->GetTabIndex(), 1);
  strip.tabs->ShowTab(&tool, true);
  EXPECT_EQ(strip.tabs->TabCount(), 2);
  // Another "Home" record selects the home tab.
  strip.tabs->ShowTab(&other_home, true);
  EXPECT_EQ(strip.tabs->TabCount(), 2);
  EXPECT_EQ(strip.tabs->GetTabIndex(), 0);
  // Four calls leave three entries: home shows 0, tool shows 1, tool again is already current and
  // adds nothing, other_home goes back to 0.
  EXPECT_EQ(strip.admin.shown_tabs, (std::vector<int>{0, 1, 0}));

  EXPECT_EQ(strip.Bar()->tabText(1), "Tool");
  EXPECT_EQ(strip.Bar()->RecordAt(1), &tool);
  EXPECT_EQ(strip.Bar()->Look(1).hover_color, 0x00FFFFu);
  EXPECT_EQ(strip.CloseButton(0), nullptr);
  EXPECT_NE(strip.CloseButton(1), nullptr);
  EXPECT_EQ(strip.Bar()->TabLookCount(), 2);
}

TEST(TabStrip, ClosingAndSwitching) {
  Strip strip;
  TTabInfo home("Home");
  TTabInfo a("A");
  TTabInfo b("B");
  strip.tabs->ShowTab(&home, true);
  EXPECT_FALSE(strip.tabs->SwitchTab(true, true));
  // With false the tab is added but not selected, so home stays current for the checks below.
  strip.tabs->ShowTab(&a, false);
  strip.tabs->ShowTab(&b, false);

  // The result is the index of the active tab, not a sign of success: 0 comes back although home
  // stays open.
  EXPECT_EQ(strip.tabs->CloseActiveTab(), 0);
  EXPECT_EQ(strip.tabs->TabCount(), 3);
  EXPECT_TRUE(strip.admin.closed_tabs.empty());

  // Backwards from 0 wraps round to the last tab, 2. The second argument allows the wrap: forward
  // from 2 without it is refused.
  EXPECT_TRUE(strip.tabs->SwitchTab(false, true));
  EXPECT_EQ(strip.tabs->GetTabIndex(), 2);
  EXPECT_FALSE(strip.tabs->SwitchTab(true, false));
  // A Tag of -1 blocks even the switch that could wrap from 2 to 0.
  strip.tabs->Tag = -1;
  EXPECT_FALSE(strip.tabs->SwitchTab(true, true));
  strip.tabs->Tag = 0;

  EXPECT_EQ(strip.tabs->CloseActiveTab(), 2);
  EXPECT_EQ(strip.admin.closed_tabs, std::vector<int>{2});
  EXPECT_EQ(strip.tabs->TabCount(), 2);
  EXPECT_EQ(strip.Bar()->RecordAt(1), &a);

  // The close button asks the administrator too.
  strip.CloseButton(1)->click();
  RunLoopTurns();
  EXPECT_EQ(strip.admin.closed_tabs, (std::vector<int>{2, 1}));
  EXPECT_EQ(strip.tabs->TabCount(), 1);

  // Home goes only while a logout runs.
  EXPECT_FALSE(strip.tabs->CloseTabAt(0, true, true));
  strip.admin.logging_out = true;
  EXPECT_TRUE(strip.tabs->CloseTabAt(0, true, true));
  EXPECT_EQ(strip.tabs->TabCount(), 0);
  // Still the two earlier entries: closing home during the logout adds nothing to the
  // administrator's list.
  EXPECT_EQ(strip.admin.closed_tabs.size(), 2u);
}

TEST(TabStrip, ClosingTheCurrentTabShowsTheTabThatTakesItsPlace) {
  Strip strip;
  TTabInfo home("Home");
  TTabInfo a("A");
  TTabInfo b("B");
  strip.tabs->ShowTab(&home, true);
  strip.tabs->ShowTab(&a, true);
  strip.tabs->ShowTab(&b, false);
  EXPECT_EQ(strip.tabs->CloseActiveTab(), 1);
  ASSERT_FALSE(strip.admin.shown_tabs.empty());
  // The shown index is turned into a record because the index alone says too little: 1 meant a
  // before the close and means b after it. Which neighbour becomes current is left open; it only
  // has to be the one last shown, and not a.
  TTabInfo* shown = strip.Bar()->RecordAt(strip.admin.shown_tabs.back());
  EXPECT_EQ(shown, strip.Bar()->RecordAt(strip.tabs->GetTabIndex()));
  EXPECT_NE(shown, &a);
  EXPECT_EQ(strip.Bar()->RecordAt(1), &b);
  EXPECT_EQ(strip.Bar()->TabLookCount(), 2);
}

TEST(TabStrip, WhileBusyClosesAndClicksChangeNothing) {
  Strip strip;
  TTabInfo home("Home");
  TTabInfo a("A");
  strip.tabs->ShowTab(&home, true);
  strip.tabs->ShowTab(&a, false);
  // Drops the entry made by showing home, so that whatever appears later comes from the clicks.
  strip.admin.shown_tabs.clear();

  strip.admin.busy = true;
  strip.CloseButton(1)->click();
  RunLoopTurns();
  EXPECT_EQ(strip.tabs->TabCount(), 2);
  EXPECT_EQ(strip.Bar()->RecordAt(1), &a);
  strip.ClickTab(1);
  EXPECT_EQ(strip.tabs->GetTabIndex(), 0);
  EXPECT_TRUE(strip.admin.shown_tabs.empty());
  EXPECT_TRUE(strip.admin.closed_tabs.empty());

  // The administrator's own selection goes through, without showing a module.
  strip.tabs->SelectTabAt(1);
  EXPECT_EQ(strip.tabs->GetTabIndex(), 1);
  EXPECT_TRUE(strip.admin.shown_tabs.empty());

  // The same kind of click now works, which shows that the busy flag was what held the earlier one
  // back.
  strip.admin.busy = false;
  strip.ClickTab(0);
  EXPECT_EQ(strip.tabs->GetTabIndex(), 0);
  EXPECT_EQ(strip.admin.shown_tabs, std::vector<int>{0});
}

TEST(TabStrip, TheFontSizeSetsTheHeight) {
  Strip strip;
  for (int size : {10, 24}) {
    strip.tabs->SetFontSize(size);
    const QFontMetrics metrics(strip.Bar()->font());
    // With a font height of 20 this gives 20 * 1.2 + 8 = 32, plus 4 is 36, and the bar becomes 1 +
    // 36 + 2 = 39 high.
    const int tab_height = 4 + static_cast<int>(std::lround(metrics.height() * 1.2 + 8));
    EXPECT_EQ(strip.Bar()->Metrics.tab_height, tab_height);
    EXPECT_EQ(strip.Bar()->height(), 1 + tab_height + 2) << size;
  }
  // The loop ended at size 24, so this is the larger height; going back to 10 proves that the bar
  // shrinks as well as grows.
  const int large = strip.Bar()->height();
  strip.tabs->SetFontSize(10);
  EXPECT_LT(strip.Bar()->height(), large);
}

TEST(TabStrip, ThemesAndHints) {
  Strip strip;
  test::CatalogueScope catalogue;
  catalogue.TranslateToGerman(
      {{"Scroll tabs left", "Reiter links"}, {"Scroll tabs menu", "Reitermenü"}});
  TTabInfo tool("Tool");
  tool.AddChildWithText("TabCaption", "Old");
  strip.tabs->ShowTab(&tool, true);
  // The record changes after its tab was made, so UpdateHints has to read the caption again as
  // well as translate the hints.
  tool.FindPath("TabCaption")->SetText("New");
  strip.tabs->UpdateHints();
  EXPECT_EQ(strip.tabs->HintForArrowLeft, "Reiter links");
  EXPECT_EQ(strip.tabs->HintForArrowMenu, "Reitermenü");
  EXPECT_EQ(strip.Bar()->tabText(0), "New");

  // The scheme values are globals shared with the other tests, so they are kept here and put back
  // at the end.
  const TColor saved_back = SchemeBackground;
  const TColor saved_text = SchemeText;
  SchemeBackground = 0x202020;
  SchemeText = 0xF0F0F0;
  const std::string saved_scheme = SchemeName;
  SchemeName = "dark";
  strip.tabs->ApplyDarkTheme();
  EXPECT_EQ(strip.Bar()->ColorTabActive, 0x202020u);
  EXPECT_EQ(strip.Bar()->ColorTabPassive, DarkenColor(0x202020, 60));
  EXPECT_EQ(strip.Bar()->ColorFontOver, 0xF0F0F0u);
  // Without a scheme name the fixed light colours apply, although SchemeBackground still holds the
  // dark value.
  SchemeName.clear();
  strip.tabs->ApplyDarkTheme();
  EXPECT_EQ(strip.Bar()->ColorTabActive, 0xFFFFFFu);
  EXPECT_EQ(strip.Bar()->ColorTabPassive, 0xE0E0E0u);
  SchemeBackground = saved_back;
  SchemeText = saved_text;
  SchemeName = saved_scheme;
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// An administrator that shows and closes the modules of the strip's tabs.
class ModuleAdmin : public test::FakeShellAdmin {
 public:
  // Keeps a reference to the caller's pointer, not the strip itself, because the administrator is
  // made while that pointer is still null. It must be filled before the first call arrives.
  explicit ModuleAdmin(const std::unique_ptr<TOrvTabs>& tabs) : tabs_(tabs) {}
  // Hides the other pages before showing the wanted one, so two are not visible together. If no
  // module comes back, every frame differs from null and all of them are hidden.
  void ShowTabModule(int index) override {
    TOrvModule* module = FindOrCreateModule(tabs_->TabControl()->RecordAt(index));
    for (TOrvFrame* frame : FrameList.Frames())
      if (frame != module) frame->HidePage();
    if (module != nullptr) module->ShowPage();
  }
  // Releases only the module; taking the tab out is left to the strip. A missing record, or one
  // whose module was not opened, is passed over.
  void CloseTabAt(int index, bool) override {
    if (TTabInfo* record = tabs_->TabControl()->RecordAt(index))
      if (record->Module) record->Module->ReleaseFrame();
  }

 private:
  const std::unique_ptr<TOrvTabs>& tabs_;
};

// The main window as the application administrator will drive it: records
// open modules in tabs, the strip's queries show and close them.
TEST(TabStripWithModules, ModulesShowSwitchAndCloseThroughTheStrip) {
  QWidget window;
  window.resize(900, 600);
  test::ScopedMainForm main_form(&window);
  std::unique_ptr<TOrvTabs> tabs;
  ModuleAdmin admin(tabs);
  tabs = std::make_unique<TOrvTabs>(&window);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  tabs->SetVisible(true);

  TTabInfo home("Home");
  TTabInfo tool("Tool");
  // The windows are set before ShowTab, because showing a tab already leads to ShowTabModule,
  // which creates the module.
  home.Window = &window;
  tool.Window = &window;
  tabs->ShowTab(&home, true);
  tabs->ShowTab(&tool, true);
  RunLoopTurns();

  // A QPointer becomes null when its object is deleted, so the end of the test can ask whether the
  // module is gone without touching it.
  QPointer<TOrvModule> tool_module = tool.Module.data();
  ASSERT_TRUE(tool_module);
  ASSERT_TRUE(home.Module);
  EXPECT_TRUE(tool_module->isVisible());
  EXPECT_FALSE(home.Module->isVisible());
  // The page fills the window below the strip.
  const int strip_height = tabs->TabControl()->height();
  EXPECT_EQ(tool_module->geometry(), QRect(0, strip_height, 900, 600 - strip_height));

  tabs->SelectTabAt(0);
  EXPECT_TRUE(home.Module->isVisible());
  EXPECT_FALSE(tool_module->isVisible());

  EXPECT_EQ(tabs->TabControl()->tabButton(0, QTabBar::RightSide), nullptr);
  tabs->SelectTabAt(1);
  tabs->CloseActiveTab();
  // Lets a deferred deletion of the module take place before the pointer is checked.
  RunLoopTurns();
  EXPECT_TRUE(tool_module.isNull());
  EXPECT_EQ(tabs->TabCount(), 1);
  EXPECT_TRUE(home.Module->isVisible());
  // Home cannot be closed through the strip without a logout, so its module is released by hand
  // while record and window still exist.
  home.Module->ReleaseFrame();
}

}  // namespace
}  // namespace orv
