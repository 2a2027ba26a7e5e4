#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/MainForm.h"
#include "app/MainWindowCodes.h"
#include "app/OrvSettings.h"
#include "app/admin/OrvAdmin.h"
#include "drawing/Colors.h"
#include "drawing/MasterVolume.h"
#include "drawing/ScanLines.h"
#include "eartraining/pages/TrainerGUI.h"
#include "foundation/AppStrings.h"
#include "foundation/Dates.h"
#include "foundation/Files.h"
#include "foundation/ProcessState.h"
#include "foundation/Resources.h"
#include "foundation/UiWords.h"
#include "foundation/ui/Distro.h"
#include "foundation/xml/LocalConfig.h"
#include "instruments/Axe.h"
#include "instruments/InstrumentDocs.h"
#include "instruments/StringsMetrics.h"
#include "instruments/VKeyboard2.h"
#include "instruments/VirtualKeyboard.h"
#include "instruments/Woods.h"
#include "platform/CommandEvent.h"
#include "platform/WidgetAlign.h"
#include "platform/html/HtmlView.h"
#include "shell/DataFolders.h"
#include "shell/HtmlViewList.h"
#include "shell/ModuleTypes.h"
#include "shell/Modules.h"
#include "shell/OrvHV.h"
#include "shell/PageImages.h"
#include "shell/Splash.h"
#include "shell/Tabs.h"
#include "sound/clips/NoteClips.h"
#include "tests/support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace orv {
namespace {

// The real main window on the offscreen platform, its data folder under the
// test's own XDG data home. Its start-up timer is stopped after each show and
// ticked by hand.
class MainFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppStartingFlag = true;
    AppClosingFlag = false;
    ChooseDataFolder((test::TestHome() / "usr/lib/orv3/orv3").string());
    DeleteFileIfExists(LogsFolder + "debug_logs.txt");
    // Each test starts from machine and learner settings of its own (the tabs
    // a learner had open among them), whatever ran before.
    DeleteFileIfExists(DataFolder + "config.xml");
    std::filesystem::remove_all(DataFolder + "users");
    std::filesystem::create_directories(DataFolder + "users");
    form_ = std::make_unique<Tfm_orv>();
  }
  void TearDown() override {
    form_.reset();
    AppStartingFlag = true;
    AppClosingFlag = false;
  }

  void Show() {
    form_->show();
    form_->Timer1->SetEnabled(false);
  }
  void Tick(int count) {
    for (int i = 0; i < count; ++i) form_->Timer1->Fire();
  }
  void HandlePosted() {
    QCoreApplication::sendPostedEvents(form_.get(), CommandEvent::EventType());
  }
  static std::string Log() { return LoadFileText(LogsFolder + "debug_logs.txt"); }
  static int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }
  void StartUp() {
    Show();
    Tick(10);
    HandlePosted();
  }

  std::unique_ptr<Tfm_orv> form_;
};

TEST_F(MainFormTest, CreationLogsTheStartAndLaysOutTheDataFolder) {
  EXPECT_EQ(form_->windowTitle(), "Orvelle 3");
  EXPECT_TRUE(form_->windowState() & Qt::WindowMaximized);
  EXPECT_EQ(DataFolder.substr(DataFolder.size() - 14), "Kellmoor/ORV3/");
  for (const char* sub :
       {"logs", "users", "system", "backup", "installer", "custom_notes", "plugins"})
    EXPECT_TRUE(fs::is_directory(DataFolder + sub)) << sub;
  EXPECT_EQ(Count(Log(), "ORV " + std::string("3.0.0.1") + " started on " + FormatYMD("-")), 1)
      << Log();
  EXPECT_TRUE(FileExistsW(DataFolder + "config.xml"));
  ASSERT_NE(LocalConfig, nullptr);
  ASSERT_NE(form_->HomeView, nullptr);
  EXPECT_EQ(form_->HomeView->objectName(), "hv_home_noresize");
  ASSERT_NE(HtmlViewList(), nullptr);
  EXPECT_TRUE(HtmlViewList()->Contains(form_->HomeView));
  EXPECT_EQ(SplashPanel(), nullptr) << "no splash before the first show";
}

TEST_F(MainFormTest, DeferredStartupRunsOnceOnTheTenthTick) {
  Show();
  EXPECT_NE(Log().find("Main window shown"), std::string::npos);
  EXPECT_TRUE(IsSplashVisible());
  EXPECT_EQ(form_->Timer1->Interval(), 100);
  Tick(9);
  EXPECT_FALSE(form_->StartupDone());
  EXPECT_TRUE(AppStartingFlag);
  Tick(1);
  EXPECT_TRUE(form_->StartupDone());
  EXPECT_FALSE(AppStartingFlag);
  EXPECT_EQ(SplashPanel(), nullptr);
  EXPECT_EQ(form_->Timer1->Interval(), 1000);
  EXPECT_FALSE(form_->Timer1->OnTimer) << "the countdown leaves the handler empty";
  HandlePosted();  // 1551/1 and 13/1
  EXPECT_TRUE(form_->Timer1->Enabled());
  EXPECT_TRUE(form_->Timer1->OnTimer) << "the one-second tick runs";

  // A second show arms the countdown again, but the start-up does not repeat.
  form_->hide();
  Show();
  EXPECT_TRUE(IsSplashVisible());
  Tick(10);
  EXPECT_EQ(Count(Log(), "Start-up done"), 1);
  EXPECT_EQ(Count(Log(), "Main window shown"), 1);
}

TEST_F(MainFormTest, StartUpGivesTheCatalogueTheBuiltInTranslations) {
  StartUp();
  ASSERT_NE(GlobalStrings.load(), nullptr);
  SetLanguage("de");
  EXPECT_EQ(WordCancel(), "Abbrechen");
  EXPECT_EQ(ModuleTypeToTitle(mttTuner), "Stimmgerät");
  EXPECT_EQ(Translate("Connection error"), "Verbindungsfehler");
  SetLanguage("nl");
  EXPECT_EQ(WordCancel(), "Annuleren");
  EXPECT_EQ(ModuleTypeToTitle(mttTuner), "Stemapparaat");
  EXPECT_EQ(Translate("Connection error"), "Verbindingsfout");
  // A text outside the catalogue stays English.
  EXPECT_EQ(Translate("A sentence no table holds."), "A sentence no table holds.");
  EXPECT_EQ(Translate("ORV is running in unregistered mode."),
            "ORV draait in niet-geregistreerde modus.");
}

TEST_F(MainFormTest, StartUpMakesTheTabStripWithTheMasterVolume) {
  form_->resize(1000, 700);
  Show();
  fs::create_directories(ORV_TEST_OUTPUT_DIR);
  form_->grab().save(
      QString::fromStdString(std::string(ORV_TEST_OUTPUT_DIR) + "/main_window_splash.png"));
  EXPECT_EQ(OrvTabs, nullptr);
  EXPECT_EQ(form_->AdminCommand(kCmdSelectedTab, nullptr, 0), -1) << "no strip yet";
  Tick(10);
  ASSERT_NE(OrvTabs, nullptr);
  EXPECT_TRUE(OrvTabs->TabControl()->isVisibleTo(form_.get()));
  EXPECT_EQ(OrvTabs->TabControl()->y(), 0);
  ASSERT_FALSE(MasterVolumeButton.isNull());
  EXPECT_EQ(MasterVolumeButton->parentWidget(), OrvTabs->TabControl());
  EXPECT_EQ(form_->AdminCommand(kCmdSelectedTab, nullptr, 0), OrvTabs->GetTabIndex());
  form_->grab().save(
      QString::fromStdString(std::string(ORV_TEST_OUTPUT_DIR) + "/main_window_started.png"));
  form_.reset();
  EXPECT_EQ(OrvTabs, nullptr);
  EXPECT_TRUE(MasterVolumeButton.isNull());
}

TEST_F(MainFormTest, TheSpeakerButtonStandsAtTheRightEndOfTheStripOnEverySize) {
  form_->resize(1000, 700);
  StartUp();
  ASSERT_FALSE(MasterVolumeButton.isNull());
  const QWidget* strip = OrvTabs->TabControl();
  auto expect_at_right_end = [&](const char* when) {
    EXPECT_EQ(strip->width(), form_->width()) << when;
    // 2 pixels of margin to the right.
    EXPECT_EQ(MasterVolumeButton->geometry().right() + 1, strip->width() - 2) << when;
    EXPECT_EQ(MasterVolumeButton->y(), 2) << when;
  };
  expect_at_right_end("after the start-up");
  form_->resize(1300, 800);
  QCoreApplication::processEvents();
  expect_at_right_end("wider");
  form_->resize(700, 500);
  QCoreApplication::processEvents();
  expect_at_right_end("narrower");
}

TEST_F(MainFormTest, RunAnywayAfterStartUpEndsWithoutSplashAndWithTheTick) {
  StartUp();
  bool handled = false;
  form_->HomeHotSpotClick("runanyway", handled);
  EXPECT_TRUE(handled);
  HandlePosted();  // 330
  form_->Timer1->SetEnabled(false);
  EXPECT_TRUE(IsSplashVisible());
  Tick(10);
  EXPECT_EQ(SplashPanel(), nullptr);
  EXPECT_TRUE(form_->Timer1->Enabled());
  EXPECT_TRUE(form_->Timer1->OnTimer);
  EXPECT_EQ(Count(Log(), "Start-up done"), 1);
}

TEST_F(MainFormTest, FontSizeRelayoutWaitsForItsCount) {
  form_->WMUser(313, 2);
  EXPECT_EQ(form_->RelayoutCount(), 0);
  HandlePosted();
  EXPECT_EQ(form_->RelayoutCount(), 0) << "second handling";
  HandlePosted();
  EXPECT_EQ(form_->RelayoutCount(), 1) << "third handling";
  HandlePosted();
  EXPECT_EQ(form_->RelayoutCount(), 1);
  form_->WMUser(313, 0);
  EXPECT_EQ(form_->RelayoutCount(), 2);
  EXPECT_EQ(form_->AdminCommand(kCmdApplyFontSizes, nullptr, 0), 1);
  EXPECT_EQ(form_->RelayoutCount(), 3);
}

TEST_F(MainFormTest, CourseAdministratorsAreNotifiedOnlyWith1560) {
  for (const int64_t code : {1103, 1105}) {
    for (const int64_t param : {1559, 1561, 0}) PostCommand(form_.get(), code, param);
  }
  HandlePosted();
  EXPECT_EQ(form_->CourseAdminNotifyCount(), 0);
  PostCommand(form_.get(), 1103, 1560);
  PostCommand(form_.get(), 1105, 1560);
  HandlePosted();
  EXPECT_EQ(form_->CourseAdminNotifyCount(), 2);
}

TEST_F(MainFormTest, TickSwitchesOnAndOff) {
  form_->WMUser(1551, 7);
  EXPECT_TRUE(form_->Timer1->Enabled());
  EXPECT_TRUE(form_->Timer1->OnTimer);
  form_->Timer1->Fire();  // the tick re-installs itself
  EXPECT_TRUE(form_->Timer1->OnTimer);
  form_->WMUser(1551, 0);
  EXPECT_FALSE(form_->Timer1->Enabled());
  EXPECT_FALSE(form_->Timer1->OnTimer);
}

TEST_F(MainFormTest, DistributorCaptionShowsWhileStartingThenOnlyWithTheSetting) {
  ASSERT_NE(Distro, nullptr);
  Distro->Title = "Music Shop";
  form_->UpdateTitle();
  EXPECT_EQ(form_->windowTitle(), "Orvelle 3 - Music Shop");
  StartUp();
  EXPECT_EQ(form_->windowTitle(), "Orvelle 3");
  SetDistroCaption(*LocalConfig, true);
  EXPECT_EQ(form_->AdminCommand(kCmdUpdateTitle, nullptr, 0), 1);
  EXPECT_EQ(form_->windowTitle(), "Orvelle 3 - Music Shop");
  Distro->ShowInCaption = true;
  SetDistroCaption(*LocalConfig, false);
  form_->UpdateTitle();
  EXPECT_EQ(form_->windowTitle(), "Orvelle 3");
  LocalConfig->FindNode("options", true)->DeleteChildByTag("distro_caption");
  form_->UpdateTitle();
  EXPECT_EQ(form_->windowTitle(), "Orvelle 3 - Music Shop")
      << "the default follows the distributor";
}

TEST_F(MainFormTest, HomeLinks) {
  Show();
  bool handled = false;
  form_->HomeHotSpotClick("cmd:dismiss_new_version", handled);
  EXPECT_TRUE(handled);
  handled = false;
  form_->HomeHotSpotClick("orv:anything", handled);
  EXPECT_TRUE(handled) << "ignored before the administrator exists, but handled";
  EXPECT_TRUE(form_->HvImageRequest("distro_logo").isEmpty());
  form_->HomeHotSpotClick("closeme", handled);
  EXPECT_FALSE(form_->isVisible());
  EXPECT_TRUE(AppClosingFlag);
}

TEST_F(MainFormTest, ClosingDuringTheSplashSavesNoPlacement) {
  Show();
  form_->close();
  EXPECT_TRUE(AppClosingFlag);
  EXPECT_EQ(HtmlViewList(), nullptr);
  form_.reset();
  EXPECT_EQ(LocalConfig, nullptr);
  TXMLNode saved;
  ASSERT_TRUE(saved.SetSource(LoadFileText(DataFolder + "config.xml")));
  const TXMLNode* placement = saved.FindNode("main_form", false);
  EXPECT_TRUE(placement == nullptr || (placement->GetAttrCount() == 0 && placement->Count() == 0))
      << saved.GetXmlText();
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

TEST_F(MainFormTest, ClosingAfterTheStartUpSavesThePlacementThatTheNextStartRestores) {
  StartUp();
  form_->showNormal();
  // The smallest size the window takes.
  form_->setGeometry(40, 50, form_->minimumWidth(), form_->minimumHeight());
  const QSize size = form_->size();
  form_->close();
  const std::string saved = LoadFileText(DataFolder + "config.xml");
  EXPECT_NE(saved.find("<main_form"), std::string::npos) << saved;

  form_.reset();
  AppClosingFlag = false;
  AppStartingFlag = true;
  form_ = std::make_unique<Tfm_orv>();
  EXPECT_FALSE(form_->windowState() & Qt::WindowMaximized);
  EXPECT_EQ(form_->size(), size.expandedTo(form_->minimumSize()));
}

// A window manager on a busy machine applies a change in its own time.
constexpr int kWindowManagerWaitMs = 30000;

std::string WindowBounds(const QWidget& window) {
  const QRect frame = window.frameGeometry();
  return (window.isMaximized() ? "maximized, frame " : "frame ") + std::to_string(frame.width()) +
         "x" + std::to_string(frame.height()) + " at " + std::to_string(frame.x()) + "," +
         std::to_string(frame.y());
}

// Maximized, the window fills the screen's room. Its frame says so, or else
// its client area, which spans the room's width and reaches down to its
// bottom, under a title bar: the frame margins the platform reports lag
// behind the window manager's own until the window next moves or resizes
// (Qt 6.4 reads them anew only then).
bool FillsTheRoom(const QWidget& window, const QRect& room) {
  const QRect client = window.geometry();
  return window.frameGeometry() == room ||
         (client.left() == room.left() && client.right() == room.right() &&
          client.bottom() == room.bottom() && client.top() > room.top());
}

// On a screen no larger than the smallest window (1024 x 600), the maximized
// window with its title bar fits the screen: its minimum leaves room for the
// frame the window manager gives it.
TEST_F(MainFormTest, OnTheSmallestScreenTheWindowAndItsFrameFitTheScreen) {
  if (std::getenv("ORV_TEST_WINDOW_MANAGER") == nullptr)
    GTEST_SKIP() << "needs a window manager's frame";
  StartUp();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return form_->isMaximized(); }, kWindowManagerWaitMs));
  ASSERT_TRUE(QTest::qWaitFor([&] { return form_->frameGeometry() != form_->geometry(); },
                              kWindowManagerWaitMs))
      << "the window manager framed the window";
  const QRect screen = form_->screen()->availableGeometry();
  EXPECT_TRUE(QTest::qWaitFor([&] { return FillsTheRoom(*form_, screen); }, kWindowManagerWaitMs))
      << "frame " << form_->frameGeometry().width() << "x" << form_->frameGeometry().height()
      << " at " << form_->frameGeometry().y() << " on a screen " << screen.width() << "x"
      << screen.height();
  // A size restored from an earlier start is never held above that room
  // (the window manager keeps a maximized window at its minimum).
  const QSize frame = form_->frameGeometry().size() - form_->size();
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return form_->minimumHeight() + frame.height() <= screen.height(); },
                      kWindowManagerWaitMs))
      << "minimum " << form_->minimumWidth() << "x" << form_->minimumHeight() << ", frame "
      << frame.width() << "x" << frame.height();
}

// Leaving the maximized state, the window's whole frame is on the screen: the
// bounds the first start chose before any frame was known leave room for one
// (seen under a window manager, where the test also runs), and bounds that
// reach above the screen come back below its top.
TEST_F(MainFormTest, LeavingTheMaximizedStateBringsTheWholeFrameOntoTheScreen) {
  const bool framed = std::getenv("ORV_TEST_WINDOW_MANAGER") != nullptr;
  StartUp();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  const QRect screen = form_->screen()->availableGeometry();
  // The window manager (or the platform) keeps its own time: the window's
  // state changes at once, its bounds when the change is applied. Maximized,
  // the frame fills the screen's room; a restore is applied once the frame
  // left that room, and it is right once the whole frame is on the screen.
  auto maximized_applied = [&] { return FillsTheRoom(*form_, screen); };
  auto restored_on_screen = [&] {
    return !form_->isMaximized() && !maximized_applied() && screen.contains(form_->frameGeometry());
  };
  if (framed) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return form_->frameGeometry() != form_->geometry(); },
                                kWindowManagerWaitMs))
        << "the window manager framed the window";
  }
  ASSERT_TRUE(QTest::qWaitFor(maximized_applied, kWindowManagerWaitMs));
  form_->showNormal();
  EXPECT_TRUE(QTest::qWaitFor(restored_on_screen, kWindowManagerWaitMs))
      << WindowBounds(*form_) << " on a screen " << screen.height() << " high";

  // The smallest window, its title bar above the screen.
  const QSize size = form_->minimumSize();
  form_->setGeometry(screen.left() + 10, screen.top() - 87, size.width(), size.height());
  ASSERT_TRUE(QTest::qWaitFor([&] { return form_->geometry().top() == screen.top() - 87; },
                              kWindowManagerWaitMs));
  form_->showMaximized();
  ASSERT_TRUE(QTest::qWaitFor(maximized_applied, kWindowManagerWaitMs));
  form_->showNormal();
  EXPECT_TRUE(QTest::qWaitFor(restored_on_screen, kWindowManagerWaitMs)) << WindowBounds(*form_);
  if (QRect(QPoint(), form_->frameGeometry().size()).height() <= screen.height()) {
    EXPECT_EQ(form_->size(), size) << "a window that fits keeps its size";
  }
}

// A window manager may apply a restore in steps: the restored place first,
// still at the maximized size, then the restored size. Bounds half applied
// are left to it: a request made from them would have it give the window
// the maximized size back after its own restore. Restored bounds of the
// maximized size come onto the screen once the restore settled.
TEST_F(MainFormTest, ARestoreHalfAppliedByTheWindowManagerIsLeftToItUntilItEnds) {
  if (std::getenv("ORV_TEST_WINDOW_MANAGER") != nullptr)
    GTEST_SKIP() << "plays the window manager's part itself";
  StartUp();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  const QRect screen = form_->screen()->availableGeometry();
  const QSize size = form_->minimumSize();
  const QPoint above(screen.left() + 10, screen.top() - 87);
  auto settle = [] {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  };
  // The platform's own restore done, the test plays the window manager.
  auto leave_maximized = [&] {
    form_->showMaximized();
    EXPECT_TRUE(QTest::qWaitFor([&] { return FillsTheRoom(*form_, screen); }));
    const QSize maximized = form_->size();
    form_->showNormal();
    EXPECT_TRUE(QTest::qWaitFor([&] { return form_->size() != maximized; }));
    settle();
    return maximized;
  };

  const QSize maximized = leave_maximized();
  ASSERT_NE(maximized, size);
  form_->setGeometry(QRect(above, maximized));
  settle();
  EXPECT_LT(form_->frameGeometry().top(), screen.top()) << "nothing asked of bounds half applied";
  EXPECT_EQ(form_->size(), maximized);
  form_->setGeometry(QRect(above, size));
  settle();
  EXPECT_EQ(form_->size(), size);
  EXPECT_TRUE(screen.contains(form_->frameGeometry())) << WindowBounds(*form_);

  leave_maximized();
  form_->setGeometry(QRect(above, maximized));
  EXPECT_TRUE(QTest::qWaitFor([&] { return form_->frameGeometry().top() >= screen.top(); }))
      << WindowBounds(*form_);
  EXPECT_EQ(form_->size(), maximized);
}

// Bounds stored on a larger screen, or chosen before the window had a frame
// (the smallest window on the smallest screen): leaving the maximized state
// brings the whole frame onto the screen, the window made smaller to fit.
TEST_F(MainFormTest, LeavingTheMaximizedStateFitsBoundsLargerThanTheScreen) {
  if (std::getenv("ORV_TEST_WINDOW_MANAGER") == nullptr)
    GTEST_SKIP() << "needs a window manager's restore";
  form_.reset();
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  ASSERT_TRUE(SaveFileText("<config><main_form mx=\"1\" lx=\"15\" ty=\"28\" wx=\"" +
                               std::to_string(screen.width()) + "\" hy=\"" +
                               std::to_string(screen.height()) + "\" /></config>",
                           DataFolder + "config.xml"));
  form_ = std::make_unique<Tfm_orv>();
  StartUp();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  ASSERT_TRUE(form_->isMaximized());
  form_->showNormal();
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return !form_->isMaximized() && screen.contains(form_->frameGeometry()); },
      kWindowManagerWaitMs))
      << WindowBounds(*form_) << " on a screen " << screen.width() << "x" << screen.height();
}

// A new user who chose the dark theme: the window starts with dark pages, and
// the font-size message resizes the pages' fonts.
TEST_F(MainFormTest, TheDarkThemeOfTheSettingsGivesDarkPages) {
  form_.reset();
  ASSERT_TRUE(SaveFileText(
      "<config><options><theme>dark</theme><font_size>15</font_size></options></config>",
      DataFolder + "config.xml"));
  form_ = std::make_unique<Tfm_orv>();
  EXPECT_EQ(SchemeName, "dark");
  ASSERT_NE(form_->HomeView, nullptr);
  EXPECT_EQ(form_->HomeView->Color(), 0x404040u);
  form_->HomeView->LoadMe("<p>home</p>");
  EXPECT_NE(form_->HomeView->DocumentSource().find("background-color:#404040"), std::string::npos);
  auto* page = new TOrvHV(form_.get());
  page->LoadMe("<p>page</p>");
  StartUp();
  PostCommand(form_.get(), 313, 0);
  HandlePosted();
  EXPECT_EQ(page->DefFontSize(), 15);
  form_.reset();
  SetColorScheme("bright");
  UpdateHtmlColorTexts();
}

// A trainer display in the running window takes the dark scheme's colours
// when the settings switch to it, through the administrator's colour walk.
TEST_F(MainFormTest, ARegisteredTrainerDisplayTurnsDarkWithTheScheme) {
  StartUp();
  auto* display = new TTrainerGUI(form_.get());
  display->setGeometry(10, 10, 300, 200);
  display->show();
  display->ApplyColors();
  RegisterHtmlView(display, true);
  EXPECT_EQ(FromQColor(display->grab().toImage().pixelColor(150, 100)), 0xFFFFFFu);
  ASSERT_NE(OrvAdmin, nullptr);
  ASSERT_NE(LocalConfig, nullptr);
  SetTheme(*LocalConfig, "dark");
  OrvAdmin->ColorSchemeChanged(true);
  EXPECT_EQ(display->BackColor, 0x404040u);
  EXPECT_EQ(display->TextColor, 0xFFFFFFu);
  EXPECT_EQ(FromQColor(display->grab().toImage().pixelColor(150, 100)), 0x404040u);
  SetTheme(*LocalConfig, "");
  OrvAdmin->ColorSchemeChanged(true);
  EXPECT_EQ(display->BackColor, 0xFFFFFFu);
  form_.reset();
  SetColorScheme("bright");
  UpdateHtmlColorTexts();
}

// The ear course's note samples sound through the running program's output;
// the window's shutdown frees them while the output still exists.
TEST_F(MainFormTest, SpeedCoursePicturesAreAnsweredFromStartUpToClose) {
  StartUp();
  QByteArray bytes;
  ASSERT_TRUE(LoadHtmlImage("paint:kva.profile_img=M60,90,nocache", bytes));
  QImage picture;
  ASSERT_TRUE(picture.loadFromData(bytes, "PNG"));
  EXPECT_EQ(picture.size(), QSize(80, 324));
  bytes.clear();
  EXPECT_FALSE(LoadHtmlImage("paint:kva.unknown_picture=1,nocache", bytes));
  form_.reset();
  bytes.clear();
  EXPECT_FALSE(LoadHtmlImage("paint:kva.profile_img=M60,90,nocache", bytes));
  EXPECT_TRUE(bytes.isEmpty());
}

TEST_F(MainFormTest, NoteSamplesSoundInTheRunningProgramAndGoWithTheWindow) {
  StartUp();
  InitNoteClips(CustomNotesFolder, std::string(ORV_BIN_DIR) + "/data/notes/");
  ASSERT_NE(NoteClipPlayer, nullptr);
  EXPECT_EQ(NoteClipPlayer->GetCount(), 88);
  PlayNoteClip(60);
  TAudioClip* middleC = NoteClipPlayer->GetClip(60, 0);
  ASSERT_NE(middleC, nullptr);
  EXPECT_TRUE(middleC->IsPlaying());
  WaitProcessing(300);
  EXPECT_GT(middleC->GetPlayPosSamples(), 0) << "the output pulls the sample";
  EXPECT_EQ(SoundingNoteClips(), std::string(1, char(60)));
  form_.reset();
  EXPECT_EQ(NoteClipPlayer, nullptr);
  EXPECT_TRUE(SoundingNoteClips().empty());
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// A page as a course would make one: its own instrument, the built-in
// guitar, and a neck at its top that keeps its height in proportion.
class NeckPageModule : public TOrvModule {
 public:
  using TOrvModule::TOrvModule;
  void InitFrame() override {
    TOrvModule::InitFrame();
    auto* instrument = dynamic_cast<TOrvInstrument*>(EnsureInstrument());
    instrument->LoadDefault(19);
    neck = CreateNeck(nullptr, true);
  }
  TAxe* neck = nullptr;
};

// Blue, green and red of a window grab at a point of the neck.
TScanColor NeckPixel(const QImage& shot, QWidget* window, TAxe* neck, int x, int y) {
  const QPoint at = neck->mapTo(window, QPoint(x, y)) * shot.devicePixelRatio();
  const QColor c = shot.pixelColor(at);
  return TScanColor::Rgba(c.red(), c.green(), c.blue());
}

TEST_F(MainFormTest, AModulesTabShowsTheGuitarNeckAndRedrawsItAtANewWidth) {
  RegisterModuleClass("NeckPage", [](TTabInfo* tab_info) {
    return TOrvModule::CreateForTab<NeckPageModule>(tab_info);
  });
  form_->resize(1000, 700);
  StartUp();
  ASSERT_NE(OrvAdmin, nullptr);
  // The test program's own folder holds no resource database: the built one.
  ASSERT_NE(Resources, nullptr);
  ASSERT_TRUE(Resources->Open(std::string(ORV_BIN_DIR) + "/Resources/common.dbx"));
  auto* page = dynamic_cast<NeckPageModule*>(OrvAdmin->OpenTabByName("NeckPage", true));
  ASSERT_NE(page, nullptr);
  ASSERT_NE(page->neck, nullptr);
  TAxe* neck = page->neck;
  QCoreApplication::processEvents();
  ASSERT_TRUE(neck->isVisible());
  EXPECT_EQ(neck->Instrument->GetID(), "Guitar_Classical");

  for (const int width : {1000, 1300}) {
    form_->resize(width, 700);
    QCoreApplication::processEvents();
    const QImage shot = form_->grab().toImage();
    fs::create_directories(ORV_TEST_OUTPUT_DIR);
    shot.save(QString::fromStdString(std::string(ORV_TEST_OUTPUT_DIR) + "/main_window_neck_" +
                                     std::to_string(width) + ".png"));
    EXPECT_EQ(neck->width(), page->width()) << "the neck spans its page";
    neck->UpdateGeometry();
    const int top = neck->Board.top();
    // A fret's pattern at its computed place, on a row above every string.
    const int fret = neck->FretX(19) - 2;
    EXPECT_EQ(NeckPixel(shot, form_.get(), neck, fret, top + 1), TScanColor::Rgba(220, 220, 220));
    EXPECT_EQ(NeckPixel(shot, form_.get(), neck, fret + 1, top + 1),
              TScanColor::Rgba(180, 180, 180));
    EXPECT_EQ(NeckPixel(shot, form_.get(), neck, fret + 5, top + 1),
              TScanColor::Rgba(120, 120, 120));
    // The rosewood picture in the middle of a cell.
    const TScanLines* wood = FindWood("rosewood01");
    ASSERT_NE(wood, nullptr);
    const int x = neck->CellX(2);
    TScanColor grain = wood->GetScanLine(1)[x % wood->Width()];
    grain.a = 255;
    EXPECT_EQ(NeckPixel(shot, form_.get(), neck, x, top + 1), grain);
    // The sixth string, wound: its second row takes the winding's colour.
    const TStringMetrics& low = *neck->Strings().At(6);
    const TStringProfile& wound = StringProfile(low.Primary);
    const int sx = neck->CellX(3);
    EXPECT_EQ(NeckPixel(shot, form_.get(), neck, sx, low.Top + 2),
              wound.Colors[1][static_cast<size_t>(sx % wound.Period)]);
  }
  form_->close();
  EXPECT_EQ(FindWood("rosewood01"), nullptr) << "the close query frees the woods";
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// A practice page as a course would make one: the built-in guitar's neck at
// the top showing a C major scale with its chord tones and a fretting hand,
// and a piano below that lights and marks the key the learner clicks. Every
// event that reaches the page is kept.
class PlayPageModule : public TOrvModule {
 public:
  using TOrvModule::TOrvModule;
  void InitFrame() override {
    TOrvModule::InitFrame();
    auto* instrument = dynamic_cast<TOrvInstrument*>(EnsureInstrument());
    instrument->LoadDefault(22);
    neck = CreateNeck(nullptr, true);
    neck->SetMarks(
        "\xC2\xABS=1,K=0,A=0,T=1,C=R0N4N7\xC2\xBB"
        "[,E=1,F1S=2,F1F=1,F1P=1,F2S=4,F2F=2,F2P=1,F3S=5,F3F=3,F3P=1]");
    panel = new QWidget(this);
    SetAlign(panel, TAlign::alClient);
    CreateKeyboard(panel, 48, 84);
  }
  void KeyboardNoteEvent(QObject*, int kind, int note) override {
    key_events.push_back({kind, note});
    auto* piano = dynamic_cast<TVKeyboard2*>(Keyboard());
    if (kind == 3 || piano == nullptr || note < 0) return;
    piano->SetKeyPressed(note, true);
    piano->SetMarks(std::string{6, static_cast<char>(note)});
  }
  void NeckNoteEvent(QObject*, const TAxeNoteInfoRec& info) override { neck_notes.push_back(info); }
  void NeckRawEvent(QObject*, const TAxeNoteInfoRec& info) override { neck_raw.push_back(info); }

  TAxe* neck = nullptr;
  QWidget* panel = nullptr;
  std::vector<std::pair<int, int>> key_events;
  std::vector<TAxeNoteInfoRec> neck_notes;
  std::vector<TAxeNoteInfoRec> neck_raw;
};

QColor GrabPixel(const QImage& shot, QWidget* window, QWidget* widget, QPoint p) {
  return shot.pixelColor(widget->mapTo(window, p) * shot.devicePixelRatio());
}

void SendMouse(QWidget* widget, QEvent::Type type, QPoint p) {
  const bool press = type == QEvent::MouseButtonPress;
  QMouseEvent e(type, p, widget->mapToGlobal(p),
                type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                press ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &e);
}

void SaveShot(const QImage& shot, const std::string& name) {
  fs::create_directories(ORV_TEST_OUTPUT_DIR);
  shot.save(QString::fromStdString(std::string(ORV_TEST_OUTPUT_DIR) + "/" + name + ".png"));
}

TEST_F(MainFormTest, APageWithNeckAndPianoTakesTheLearnersMouse) {
  RegisterModuleClass("PlayPage", [](TTabInfo* tab_info) {
    return TOrvModule::CreateForTab<PlayPageModule>(tab_info);
  });
  form_->resize(1100, 700);
  StartUp();
  ASSERT_NE(Resources, nullptr);
  ASSERT_TRUE(Resources->Open(std::string(ORV_BIN_DIR) + "/Resources/common.dbx"));
  auto* page = dynamic_cast<PlayPageModule*>(OrvAdmin->OpenTabByName("PlayPage", true));
  ASSERT_NE(page, nullptr);
  TAxe* neck = page->neck;
  auto* piano = dynamic_cast<TVKeyboard2*>(page->Keyboard());
  ASSERT_NE(piano, nullptr);
  QCoreApplication::processEvents();
  ASSERT_TRUE(neck->isVisible());
  ASSERT_TRUE(piano->isVisible());
  ASSERT_GT(piano->height(), 50);
  neck->UpdateGeometry();

  // The scale and its chord tones on the neck: C on string 3 at fret 5 red,
  // E on string 1 at fret 12 yellow; the hand is shown.
  QImage shot = form_->grab().toImage();
  SaveShot(shot, "main_window_scale_and_piano");
  const auto count_near = [&](const QImage& image, int string_no, int fret, const QColor& c) {
    const QPoint p(neck->NoteX(fret), neck->GetStringY(string_no, fret));
    int n = 0;
    for (int y = p.y() - 8; y <= p.y() + 8; ++y)
      for (int x = p.x() - 8; x <= p.x() + 8; ++x)
        n += GrabPixel(image, form_.get(), neck, QPoint(x, y)) == c ? 1 : 0;
    return n;
  };
  EXPECT_GT(count_near(shot, 3, 5, QColor(255, 0, 0)), 20);
  EXPECT_GT(count_near(shot, 1, 12, QColor(255, 255, 0)), 20);
  EXPECT_TRUE(neck->Fingers().IsVisible());

  // A click on a key reaches the page, which lights it and marks it red.
  const QRect e_key = piano->KeyRect(64);
  SendMouse(piano, QEvent::MouseMove, e_key.center());
  SendMouse(piano, QEvent::MouseMove, QPoint(e_key.center().x(), e_key.bottom() - 5));
  SendMouse(piano, QEvent::MouseButtonPress, QPoint(e_key.center().x(), e_key.bottom() - 5));
  ASSERT_FALSE(page->key_events.empty());
  EXPECT_EQ(page->key_events.back(), std::make_pair(0, 64));
  SendMouse(piano, QEvent::MouseMove, QPoint(5, piano->height() + 40));
  QCoreApplication::processEvents();
  shot = form_->grab().toImage();
  SaveShot(shot, "main_window_key_clicked");
  const int above_mark = piano->MarkRect(64).top() - 10;
  EXPECT_EQ(GrabPixel(shot, form_.get(), piano, QPoint(e_key.center().x(), above_mark)),
            QColor(192, 192, 192));
  EXPECT_EQ(GrabPixel(shot, form_.get(), piano, piano->MarkRect(64).center()), QColor(255, 0, 0));

  // Resting on a key at level 2 plays it once.
  ASSERT_NE(LocalConfig, nullptr);
  SetMouseOverPlay(*LocalConfig, 2);
  const size_t before = page->key_events.size();
  const QRect g_key = piano->KeyRect(67);
  SendMouse(piano, QEvent::MouseMove, QPoint(g_key.center().x(), g_key.bottom() - 5));
  WaitProcessing(1200);
  const auto plays = [&] {
    return std::count(page->key_events.begin() + static_cast<std::ptrdiff_t>(before),
                      page->key_events.end(), std::make_pair(3, 67));
  };
  EXPECT_EQ(plays(), 1);
  WaitProcessing(800);
  EXPECT_EQ(plays(), 1);
  SetMouseOverPlay(*LocalConfig, 0);

  // Over the neck: the hover cursor follows and the page hears of it; a
  // click reaches the page with the note under the pointer.
  neck->SetMarks("");
  const QPoint c_on_b(neck->NoteX(1), neck->GetStringY(2, 1));
  SendMouse(neck, QEvent::MouseMove, c_on_b);
  ASSERT_EQ(page->neck_raw.size(), 1u);
  EXPECT_EQ(page->neck_raw[0].String, 2);
  EXPECT_EQ(page->neck_raw[0].Note, 60);
  // Grabbed at once: the pointer is elsewhere, so the leave watcher would end
  // the hover at its next poll if events ran first.
  shot = form_->grab().toImage();
  SaveShot(shot, "main_window_neck_hover");
  // The cursor's red ring around the hovered note.
  const auto red_around = [&](QPoint centre) {
    int n = 0;
    for (int y = centre.y() - 10; y <= centre.y() + 10; ++y)
      for (int x = centre.x() - 10; x <= centre.x() + 10; ++x) {
        const QColor c = GrabPixel(shot, form_.get(), neck, QPoint(x, y));
        n += c.red() > 150 && c.green() < 90 && c.blue() < 90 ? 1 : 0;
      }
    return n;
  };
  const QPoint first_box = neck->HoverBox.center();
  EXPECT_GT(red_around(first_box), 10) << "the hover cursor";
  EXPECT_TRUE(neck->HoverDrawn);

  SendMouse(neck, QEvent::MouseButtonPress, c_on_b);
  ASSERT_EQ(page->neck_notes.size(), 1u);
  EXPECT_EQ(page->neck_notes[0].EventCode, acsMouseLeft);
  EXPECT_EQ(page->neck_notes[0].String, 2);
  EXPECT_EQ(page->neck_notes[0].Fret, 1);
  EXPECT_EQ(page->neck_notes[0].Note, 60);
  SendMouse(neck, QEvent::MouseButtonRelease, c_on_b);
  ASSERT_EQ(page->neck_notes.size(), 2u);
  EXPECT_EQ(page->neck_notes[1].EventCode, acsMouseOff);

  const QPoint e_on_d(neck->NoteX(2), neck->GetStringY(4, 2));
  SendMouse(neck, QEvent::MouseMove, e_on_d);
  ASSERT_EQ(page->neck_raw.size(), 2u);
  EXPECT_EQ(page->neck_raw[1].Note, 52);
  shot = form_->grab().toImage();
  SaveShot(shot, "main_window_neck_hover_moved");
  EXPECT_GT(red_around(neck->HoverBox.center()), 10) << "the hover cursor moved";
  EXPECT_EQ(red_around(first_box), 0) << "and left its old place";

  // A wind instrument draws as a keyboard over the neck: its range in
  // normal colours, the rest greyed, and a click on a key reaches the page
  // with the sounding note.
  TOrvInstruments winds;
  auto* flute = dynamic_cast<TOrvInstrument*>(winds.AddChild("Flute"));
  flute->FindPath("Name")->SetText("Flute");
  flute->FindPath("Setup > Type")->SetText("Wind");
  flute->FindPath("Tunings > Tuning > MidiMin")->SetAsInteger(60);
  flute->FindPath("Tunings > Tuning > MidiMax")->SetAsInteger(96);
  flute->FindPath("Tunings > Tuning > Offset")->SetAsInteger(12);
  TOrvInstrument* guitar = neck->Instrument;
  neck->LoadInstrument(flute);
  TVirtualKeyboard* view = neck->Keyboard();
  ASSERT_NE(view, nullptr);
  QCoreApplication::processEvents();
  EXPECT_EQ(view->geometry(), neck->geometry());
  shot = form_->grab().toImage();
  SaveShot(shot, "main_window_wind_keyboard");
  const auto lower = [&](int note) {
    const QRect r = view->KeyRect(note);
    return QPoint(r.center().x(), r.bottom() - 4);
  };
  EXPECT_EQ(GrabPixel(shot, form_.get(), view, lower(57)), QColor(240, 240, 240));
  EXPECT_EQ(GrabPixel(shot, form_.get(), view, lower(62)), QColor(255, 255, 255));
  const size_t notes_before = page->neck_notes.size();
  SendMouse(view, QEvent::MouseMove, lower(62));
  SendMouse(view, QEvent::MouseButtonPress, lower(62));
  ASSERT_EQ(page->neck_notes.size(), notes_before + 1);
  EXPECT_EQ(page->neck_notes.back().String, 1);
  EXPECT_EQ(page->neck_notes.back().Fret, 62);
  EXPECT_EQ(page->neck_notes.back().SoundingNote, 74);
  EXPECT_EQ(page->neck_raw.back().Fret, 62);
  SendMouse(view, QEvent::MouseButtonPress, lower(57));
  EXPECT_EQ(page->neck_notes.size(), notes_before + 1) << "no note beside the range";
  neck->LoadInstrument(guitar);
  EXPECT_EQ(neck->Keyboard(), nullptr);
  form_->close();
}

}  // namespace
}  // namespace orv
