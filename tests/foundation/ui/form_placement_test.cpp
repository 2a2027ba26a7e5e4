#include "foundation/ui/FormPlacement.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "foundation/Clock.h"
#include "foundation/Files.h"
#include "foundation/ui/Screen.h"
#include "foundation/ui/XmlInit.h"
#include "foundation/xml/XmlNode.h"
#include "tests/foundation/ui/fake_monitors.h"
#include "tests/support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace orv {
namespace {

using test::FakeMonitors;

// A desk with one monitor (layout A) or with a second one (layout B).
std::vector<TMonitorInfo> LayoutA() {
  return {{0, true, {0, 0, 1600, 900}, {0, 0, 1600, 860}}};
}
std::vector<TMonitorInfo> LayoutB() {
  return {{0, true, {0, 0, 1600, 900}, {0, 0, 1600, 860}},
          {1, false, {1600, 0, 3520, 1080}, {1600, 0, 3520, 1080}}};
}

class FormPlacementTest : public testing::Test {
 protected:
  // A shown window at a normal position.
  std::unique_ptr<QWidget> Window(int x, int y, int w, int h) {
    auto window = std::make_unique<QWidget>();
    window->resize(w, h);
    window->move(x, y);
    window->show();
    QApplication::processEvents();
    return window;
  }
  static QPoint Position(const QWidget& w) { return w.frameGeometry().topLeft(); }
  // The frame around a shown window; a window the window system has not
  // framed is given room for a usual frame: thin borders and a tall title bar.
  static QMargins FrameRoom(const QWidget& w) {
    const QRect frame = w.frameGeometry();
    const QRect client = w.geometry();
    if (frame == client) return {8, 40, 8, 8};
    return {client.left() - frame.left(), client.top() - frame.top(),
            frame.right() - client.right(), frame.bottom() - client.bottom()};
  }
  // The client size of the default placement: the frame fills layout A's
  // work area less a margin of 8 on every side.
  static QSize DefaultClientSize(const QWidget& w) {
    return QSize(1600 - 16, 860 - 16).shrunkBy(FrameRoom(w));
  }

  ManualClock clock_{46000.5, 1000};
  ScopedClock scoped_clock_{clock_};
  FakeMonitors monitors_{LayoutA()};
  TXMLNode settings_{"settings"};
  TXMLNode* node_ = settings_.FindPath("main_form");
};

TEST_F(FormPlacementTest, NilFormsDoNothing) {
  EXPECT_FALSE(SaveFormPlacement(node_, nullptr, false));
  EXPECT_EQ(LoadFormPlacement(node_, nullptr, true, 90), 0);
  auto window = Window(10, 10, 300, 200);
  EXPECT_EQ(LoadFormPlacement(node_, window.get(), false, 0), 0);
}

TEST_F(FormPlacementTest, RestoresPositionAndSize) {
  auto window = Window(120, 80, 640, 480);
  ASSERT_TRUE(SaveFormPlacement(node_, window.get(), false));
  EXPECT_EQ(node_->GetAttr("mx"), "0");
  EXPECT_EQ(node_->GetAttr("lx"), "120");
  EXPECT_EQ(node_->GetAttr("wx"), "640");
  EXPECT_EQ(node_->GetAttr("sig"), GetMonitorLayout());
  EXPECT_EQ(node_->GetAttr("tm").size(), 14u);

  auto again = Window(0, 0, 300, 200);
  EXPECT_EQ(LoadFormPlacement(node_, again.get(), true, 90), 1);
  EXPECT_EQ(Position(*again), QPoint(120, 80));
  EXPECT_EQ(again->size(), QSize(640, 480));
}

TEST_F(FormPlacementTest, MaximizedSaveKeepsTheNormalBounds) {
  auto window = Window(100, 50, 800, 600);
  SaveFormPlacement(node_, window.get(), false);
  window->showMaximized();
  QApplication::processEvents();
  SaveFormPlacement(node_, window.get(), false);
  EXPECT_EQ(node_->GetAttr("mx"), "1");
  EXPECT_EQ(node_->GetAttr("lx"), "100");
  EXPECT_EQ(node_->GetAttr("wx"), "800");
  EXPECT_EQ(node_->GetAttr("mx_wx"), std::to_string(window->width()));

  auto restored = Window(0, 0, 300, 200);
  EXPECT_EQ(LoadFormPlacement(node_, restored.get(), false, 90), 2);
  EXPECT_TRUE(restored->isMaximized());
  restored->showNormal();
  QApplication::processEvents();
  EXPECT_EQ(Position(*restored), QPoint(100, 50));
  EXPECT_EQ(restored->size(), QSize(800, 600));
}

// A window that was maximized all along keeps its normal bounds too, so a
// start where nothing maximizes it (no window manager) brings it back at its
// size; a stored "maximized" without any bounds still gives it a size first.
TEST_F(FormPlacementTest, MaximizedAllAlongStillKeepsTheBoundsItReturnsTo) {
  auto window = Window(100, 50, 800, 600);
  window->showMaximized();
  QApplication::processEvents();
  ASSERT_TRUE(window->isMaximized());
  SaveFormPlacement(node_, window.get(), false);
  EXPECT_EQ(node_->GetAttr("mx"), "1");
  EXPECT_EQ(node_->GetAttr("lx"), "100");
  EXPECT_EQ(node_->GetAttr("ty"), "50");
  EXPECT_EQ(node_->GetAttr("wx"), "800");
  EXPECT_EQ(node_->GetAttr("hy"), "600");

  auto restored = Window(0, 0, 300, 200);
  EXPECT_EQ(LoadFormPlacement(node_, restored.get(), false, 90), 2);
  EXPECT_EQ(restored->normalGeometry().size(), QSize(800, 600));

  TXMLNode bare("main_form");
  bare.SetAttr("mx", "1");
  auto sized = Window(0, 0, 300, 200);
  EXPECT_EQ(LoadFormPlacement(&bare, sized.get(), false, 90), 2);
  EXPECT_TRUE(sized->isMaximized());
  EXPECT_EQ(sized->normalGeometry().size(), DefaultClientSize(*sized));
}

TEST_F(FormPlacementTest, EachMonitorLayoutGetsItsOwnPlacement) {
  auto window = Window(100, 100, 600, 400);
  SaveFormPlacement(node_, window.get(), false);
  clock_.Advance(60000);
  SaveFormPlacement(node_, window.get(), false);  // the same layout again
  const TXMLNode* history = node_->FindNode("history", false);
  ASSERT_NE(history, nullptr);
  EXPECT_EQ(history->Count(), 1);

  monitors_.Set(LayoutB());
  clock_.Advance(60000);
  window->move(2000, 300);
  SaveFormPlacement(node_, window.get(), false);
  EXPECT_EQ(history->Count(), 2);

  monitors_.Set(LayoutA());
  auto restored = Window(0, 0, 300, 200);
  EXPECT_EQ(LoadFormPlacement(node_, restored.get(), true, 90), 1);
  EXPECT_EQ(Position(*restored), QPoint(100, 100));

  monitors_.Set(LayoutB());
  EXPECT_EQ(LoadFormPlacement(node_, restored.get(), true, 90), 1);
  EXPECT_EQ(Position(*restored), QPoint(2000, 300));

  // A window partly off-screen updates the node but not the history.
  monitors_.Set(LayoutA());
  clock_.Advance(60000);
  window->move(1400, 100);
  SaveFormPlacement(node_, window.get(), false);
  EXPECT_EQ(node_->GetAttr("lx"), "1400");
  EXPECT_EQ(history->GetChild(0)->GetAttr("lx"), "100");
}

TEST_F(FormPlacementTest, HistoryKeepsThirtyEarlierEntries) {
  TXMLNode* history = node_->FindPath("history");
  for (int i = 0; i < 31; ++i) {
    char tag[32];
    std::snprintf(tag, sizeof tag, "T20200101%06d", i);
    history->AddChild(tag)->SetAttr("sig", "other" + std::to_string(i));
  }
  auto window = Window(100, 100, 600, 400);
  SaveFormPlacement(node_, window.get(), false);
  EXPECT_EQ(history->Count(), 31);
  EXPECT_EQ(history->GetChild(0)->Tag(), "T20200101000001");
  EXPECT_EQ(history->GetChild(-1)->GetAttr("sig"), GetMonitorLayout());
}

TEST_F(FormPlacementTest, NothingStoredGivesTheDefaultPlacement) {
  auto window = Window(0, 0, 300, 200);
  window->setMinimumSize(3000, 2000);
  const bool framed = window->frameGeometry() != window->geometry();
  const QMargins room = FrameRoom(*window);
  const QSize size = DefaultClientSize(*window);
  EXPECT_EQ(LoadFormPlacement(node_, window.get(), false, 90), 90);
  EXPECT_TRUE(window->isMaximized());
  window->showNormal();
  // On a real X server the window system answers the earlier resize to the
  // minimum size after ours, so wait until the window settles.
  (void)QTest::qWaitFor([&] { return window->size() == size; }, 3000);
  EXPECT_EQ(window->minimumWidth(), size.width());
  EXPECT_EQ(Position(*window), framed ? QPoint(8, 8) : QPoint(8 + room.left(), 8 + room.top()));
  EXPECT_EQ(window->size(), size);

  auto smaller = Window(0, 0, 300, 200);
  EXPECT_EQ(LoadFormPlacement(node_, smaller.get(), false, 50), 50);
  EXPECT_FALSE(smaller->isMaximized());
}

TEST_F(FormPlacementTest, NoResizeKeepsTheSizeAndSurvivesASave) {
  auto window = Window(100, 100, 600, 400);
  SaveFormPlacement(node_, window.get(), false);
  node_->SetAttr("mx", "1");
  node_->FindPath("noresize")->SetText("1");

  auto restored = Window(0, 0, 300, 200);
  EXPECT_EQ(LoadFormPlacement(node_, restored.get(), false, 90), 1);
  EXPECT_EQ(Position(*restored), QPoint(100, 100));
  EXPECT_EQ(restored->size(), QSize(300, 200));
  EXPECT_FALSE(restored->isMaximized());

  SaveFormPlacement(node_, restored.get(), false);
  EXPECT_EQ(node_->GetPathText("noresize"), "1");
}

TEST_F(FormPlacementTest, HalfOffScreenIsFittedWhenAsked) {
  node_->SetAttr("lx", "-300");
  node_->SetAttr("ty", "100");
  node_->SetAttr("wx", "600");
  node_->SetAttr("hy", "400");
  node_->SetAttr("sig", GetMonitorLayout());
  auto window = Window(0, 0, 300, 200);
  EXPECT_EQ(LoadFormPlacement(node_, window.get(), false, 90), 1);
  EXPECT_EQ(Position(*window).x(), -300);
  EXPECT_EQ(LoadFormPlacement(node_, window.get(), true, 90), 3);
  EXPECT_EQ(Position(*window), QPoint(0, 100));
}

// A window that cannot be as small as its stored bounds is fitted at the size
// it will have; on a work area smaller than its minimum it shrinks to the
// work area instead of reaching past it.
TEST_F(FormPlacementTest, AWindowsMinimumSizeIsFittedAndGivesWayToASmallScreen) {
  struct Case {
    const char* name;
    QSize minimum;
    QRect expected;
  };
  // Stored as the first start leaves it: a margin of 8 on every side.
  const Case cases[] = {
      {"minimum as large as the work area", {1600, 860}, {0, 0, 1600, 860}},
      {"minimum larger than the work area", {1700, 900}, {0, 0, 1600, 860}},
      {"a smaller minimum keeps the stored bounds", {800, 600}, {8, 8, 1584, 844}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    node_->SetAttr("lx", "8");
    node_->SetAttr("ty", "8");
    node_->SetAttr("wx", "1584");
    node_->SetAttr("hy", "844");
    node_->SetAttr("fm", "0,0,0,0");
    node_->SetAttr("sig", GetMonitorLayout());
    QWidget window;
    window.setMinimumSize(c.minimum);
    LoadFormPlacement(node_, &window, true, 90);
    EXPECT_EQ(window.geometry(), c.expected);
  }
}

// Where a window goes, for a frame like a window manager's (a border of one
// pixel and a title bar of 20) and for none, on two monitors: the primary
// 1920 x 1040 work area and a second one of 1920 x 1080 to its right.
TEST(FitWindowToWorkArea, KeepsTheWholeFrameTitleBarFirstOnOneMonitor) {
  struct Case {
    const char* name;
    QRect client;
    QMargins frame;
    bool can_resize;
    QRect expected;
  };
  const QMargins wm(1, 20, 1, 1);
  const Case cases[] = {
      {"inside stays", {100, 100, 800, 600}, wm, true, {100, 100, 800, 600}},
      {"title bar above the top", {100, 5, 800, 600}, wm, true, {100, 20, 800, 600}},
      {"far above the top", {100, -87, 800, 600}, wm, true, {100, 20, 800, 600}},
      {"frameless at the top stays", {100, 0, 800, 600}, {}, true, {100, 0, 800, 600}},
      {"left of the screen", {-300, 100, 800, 600}, wm, true, {1, 100, 800, 600}},
      {"below the work area", {1000, 700, 800, 600}, wm, true, {1000, 439, 800, 600}},
      {"larger than the work area", {0, 0, 2500, 1500}, wm, true, {1, 20, 1918, 1019}},
      {"larger, size kept", {0, 0, 2500, 1500}, wm, false, {1, 20, 2500, 1500}},
      {"across both monitors stays", {1500, 100, 800, 600}, wm, true, {1500, 100, 800, 600}},
      {"mostly on the second", {3500, 300, 800, 600}, wm, true, {3039, 300, 800, 600}},
      {"on no monitor: the primary", {5000, 100, 800, 600}, wm, true, {1119, 100, 800, 600}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QRect placed = FitWindowToWorkArea(c.client, c.frame, test::TwoMonitors(), c.can_resize);
    EXPECT_EQ(placed, c.expected);
  }
  EXPECT_EQ(FitWindowToWorkArea({5000, 100, 800, 600}, wm, {}, true), QRect(5000, 100, 800, 600))
      << "without monitors nothing moves";
}

TEST(KeepTitleBarOnWorkArea, MovesOnlyAWindowWhoseTitleBarIsOffTheScreens) {
  struct Case {
    const char* name;
    QRect client;
    QRect expected;
  };
  const QMargins wm(1, 20, 1, 1);
  const Case cases[] = {
      {"inside stays", {100, 100, 800, 600}, {100, 100, 800, 600}},
      {"larger than the screen, bar on it: stays", {40, 50, 2500, 1500}, {40, 50, 2500, 1500}},
      {"bar above the top", {100, -87, 800, 600}, {100, 20, 800, 600}},
      {"bar just above the top", {100, 5, 800, 600}, {100, 20, 800, 600}},
      {"too little of the bar on the left", {-700, 100, 800, 600}, {-681, 100, 800, 600}},
      {"below the work area", {1000, 1100, 800, 600}, {1000, 1030, 800, 600}},
      {"bar on the second monitor stays", {3500, 300, 800, 600}, {3500, 300, 800, 600}},
      {"on no monitor: the primary", {5000, 100, 800, 600}, {1801, 100, 800, 600}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KeepTitleBarOnWorkArea(c.client, wm, test::TwoMonitors()), c.expected);
  }
  EXPECT_EQ(KeepTitleBarOnWorkArea({5000, 100, 800, 600}, wm, {}), QRect(5000, 100, 800, 600))
      << "without monitors nothing moves";
}

// The frame's corner and the client area's size are stored with the frame's
// margins beside them: a window read back gets the client area it had,
// whatever its frame.
TEST_F(FormPlacementTest, StoresTheFrameBesideTheBounds) {
  auto window = Window(120, 80, 640, 480);
  ASSERT_TRUE(SaveFormPlacement(node_, window.get(), false));
  const QRect client = window->geometry();
  const QRect frame = window->frameGeometry();
  EXPECT_EQ(node_->GetAttr("lx"), std::to_string(frame.x()));
  EXPECT_EQ(node_->GetAttr("ty"), std::to_string(frame.y()));
  EXPECT_EQ(node_->GetAttr("fm"), std::to_string(client.left() - frame.left()) + "," +
                                      std::to_string(client.top() - frame.top()) + "," +
                                      std::to_string(frame.right() - client.right()) + "," +
                                      std::to_string(frame.bottom() - client.bottom()));

  // A frame like a window manager's stored beside bounds whose title bar
  // lay above the screen: the window comes back with its title bar on it.
  node_->SetAttr("ty", "-87");
  node_->SetAttr("fm", "1,20,1,1");
  auto restored = Window(0, 0, 300, 200);
  EXPECT_EQ(LoadFormPlacement(node_, restored.get(), true, 90), 3);
  EXPECT_EQ(restored->geometry(), QRect(frame.x() + 1, 20, 640, 480));
  node_->SetAttr("ty", "100");
  EXPECT_EQ(LoadFormPlacement(node_, restored.get(), true, 90), 1);
  EXPECT_EQ(restored->geometry(), QRect(frame.x() + 1, 120, 640, 480));
  // Margins that are no margins are not believed.
  for (const char* damaged : {"1,20,1", "1,20,1,1,1", "a,b,c,d", "1,-20,1,1", "1,20000,1,1"}) {
    SCOPED_TRACE(damaged);
    node_->SetAttr("fm", damaged);
    node_->SetAttr("ty", "-87");
    EXPECT_EQ(LoadFormPlacement(node_, restored.get(), true, 90), 3);
    EXPECT_EQ(restored->frameGeometry().top(), 0) << "this window's own frame counts";
  }
}

// A window closed and opened again three times with the frame the window
// system gives it (none offscreen, borders and a title bar under a window
// manager, which the test run under openbox has) comes back where it was.
TEST_F(FormPlacementTest, AFramedWindowComesBackWhereItWasAfterThreeRestarts) {
  const bool framed = std::getenv("ORV_TEST_WINDOW_MANAGER") != nullptr;
  auto show_and_settle = [framed](QWidget& window) {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    if (framed) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return window.frameGeometry() != window.geometry(); }))
          << "the window manager framed the window";
    }
  };
  auto window = std::make_unique<QWidget>();
  window->setGeometry(210, 140, 640, 480);
  show_and_settle(*window);
  window->move(260, 170);  // the learner drags it by its title bar
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return window->frameGeometry().topLeft() == QPoint(260, 170); }));
  const QRect where = window->geometry();
  const QRect frame = window->frameGeometry();
  for (int restart = 1; restart <= 3; ++restart) {
    SCOPED_TRACE(restart);
    ASSERT_TRUE(SaveFormPlacement(node_, window.get(), false));
    window = std::make_unique<QWidget>();
    EXPECT_EQ(LoadFormPlacement(node_, window.get(), true, 90), kPlacementRestored);
    show_and_settle(*window);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->geometry() == where; }))
        << "at " << window->geometry().x() << "," << window->geometry().y();
    EXPECT_EQ(window->frameGeometry(), frame);
  }
}

TEST_F(FormPlacementTest, ConfigurationFileKeepsItsFormPlacement) {
  const std::string file = (test::TestHome() / "placement" / "app.cfg").string();
  fs::remove_all(fs::path(file).parent_path());
  auto window = Window(150, 120, 500, 300);
  {
    auto config = TXmlInit::CreateConfig(window.get(), file, "main_form");
    EXPECT_EQ(config->Tag(), "config");
    // Nothing stored yet: the default placement filled the work area.
    EXPECT_EQ(window->size(), DefaultClientSize(*window));
    window->resize(500, 300);
    window->move(222, 111);
  }
  auto stored = TXMLNode::CreateFromXml(LoadFileText(file));
  EXPECT_EQ(stored->GetPathText("main_form"), "");
  EXPECT_EQ(stored->FindNode("main_form", false)->GetAttr("lx"), "222");

  auto reopened = Window(0, 0, 200, 100);
  auto config = TXmlInit::CreateConfig(reopened.get(), file, "main_form");
  EXPECT_EQ(Position(*reopened), QPoint(222, 111));
  EXPECT_EQ(reopened->size(), QSize(500, 300));
}

TEST_F(FormPlacementTest, ConfigurationFileIsCreatedFirst) {
  // The default file an earlier run of this test (a repeat) left goes first.
  std::string default_file;
  {
    TXmlInit probe;
    default_file = probe.GetFileName();
  }
  DeleteFileIfExists(default_file);
  {
    auto config = TXmlInit::CreateConfig(nullptr, "", "");
    const std::string file = config->GetFileName();
    EXPECT_EQ(file.rfind(AddTrailingSlash(
                             QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                                 .toStdString()),
                         0),
              0u);
    EXPECT_EQ(ExtractFileExtW(file), ".init");
    EXPECT_EQ(LoadFileText(file), "<config></config>");
    config->SetOption("a", "1");
  }
  auto config = TXmlInit::CreateConfig(nullptr, "", "");
  EXPECT_EQ(config->GetOption("a"), "1");
}

}  // namespace
}  // namespace orv
