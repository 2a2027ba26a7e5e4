#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <memory>

#include "app/MainForm.h"
#include "app/admin/OrvAdmin.h"
#include "drawing/Colors.h"
#include "drawing/NumberSpinner.h"
#include "drawing/VolumeKnob.h"
#include "foundation/Clock.h"
#include "foundation/Files.h"
#include "foundation/ProcessState.h"
#include "foundation/Resources.h"
#include "instruments/Axe.h"
#include "instruments/AxeTypes.h"
#include "platform/CommandEvent.h"
#include "platform/html/HtmlView.h"
#include "shell/DataFolders.h"
#include "shell/ItemGrid.h"
#include "sound/SpeedCurve.h"
#include "speedcourse/KvaProfile.h"
#include "speedcourse/KvaTune.h"
#include "speedcourse/pages/AudioSpeedCurveFrame.h"
#include "speedcourse/pages/KvaAdmin.h"
#include "speedcourse/pages/KvaProgress.h"
#include "speedcourse/pages/KvaSettingsFrame.h"
#include "speedcourse/pages/MediaList.h"
#include "speedcourse/pages/OrvKVA.h"
#include "speedcourse/pages/SpeedCurveFrame.h"
#include "tests/app/CourseWindowTest.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/Recorders.h"
#include "tests/support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace orv {
namespace {

// The real main window offscreen over a data folder of the test's own, with
// the built resource store; the speed course opened in its tab.
class KvaWindowTest : public test::CourseWindowTest {
 protected:
  void SetUp() override {
    CourseWindowTest::SetUp();
    StartCourseWindow();
  }

  TOrvKVA* OpenCourse() {
    auto* module = dynamic_cast<TOrvKVA*>(OrvAdmin->OpenTabByName("KVA", true));
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    return module;
  }

  static void Settle() { Turns(5); }
};

TEST_F(KvaWindowTest, TheCourseTabShowsTheSideBarTheNeckAndTheCoursePage) {
  TOrvKVA* module = OpenCourse();
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(KvaModule, static_cast<IKvaModule*>(module));
  ASSERT_NE(KvaAdmin, nullptr);
  EXPECT_EQ(KvaAdmin->GetActiveView(), kvaViewCourse);
  ASSERT_TRUE(module->isVisible());

  // The neck sits under the toolbar, the red side bar holds the course pages.
  ASSERT_NE(module->AxeView, nullptr);
  EXPECT_TRUE(module->AxeView->isVisible());
  EXPECT_EQ(module->AxeView->y(), module->pnlButtons->geometry().bottom() + 1);
  EXPECT_GE(module->AxeView->height(), 160);
  EXPECT_TRUE(module->pnlSideBar->isVisible());
  EXPECT_GE(module->pnlSideBar->width(), 200);
  EXPECT_EQ(module->pnlSideBar->palette().color(QPalette::Window), QColor(0xD4, 0, 0));
  ASSERT_NE(module->ItemGrid(), nullptr);
  EXPECT_TRUE(module->ItemGrid()->isVisible());
  EXPECT_EQ(module->ItemGrid()->parentWidget(), module->pnlSideBar);

  // The course page in the page view beside the side bar.
  HtmlView* page = module->htmlView();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->isVisible());
  EXPECT_GT(page->mapTo(module, QPoint(0, 0)).x(), module->pnlSideBar->width() - 1);
  EXPECT_FALSE(page->DocumentSource().empty());
  EXPECT_FALSE(module->SpeedCurveFrame->isVisible());
  Shot("kva_course_view");
}

TEST_F(KvaWindowTest, ADrillShowsItsScoreAndTheBarAndFingersOfTheMarkers) {
  TOrvKVA* module = OpenCourse();
  ASSERT_NE(module, nullptr);
  module->btnDrills->click();
  EXPECT_EQ(KvaAdmin->GetActiveView(), kvaViewDrills);
  EXPECT_TRUE(module->SpeedCurveFrame->isVisible()) << "the editor in the side bar";
  ASSERT_TRUE(KvaAdmin->HandleLink("kva:drills.Drill:3102;Four fingers per string"));
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  ASSERT_EQ(KvaAdmin->DrillId, 3102);
  ASSERT_EQ(KvaTune->TuneID, 3102);
  EXPECT_EQ(module->SpeedCurveFrame->GetDrillId(), "3102");
  EXPECT_EQ(module->SpeedCurveFrame->PassBeats, KvaTune->BarCount * KvaTune->BarSize);

  // A bar marker: the page is rebuilt and bar 3 is underlined at its width.
  KvaAdmin->CurrentBar = 3;
  module->Notify(KvaAdmin, 1101, 123);
  EXPECT_TRUE(module->pnlHiBar->isVisible());
  EXPECT_EQ(module->pnlHiBar->width(), KvaTune->GetBarWidth(2));
  // The count-in number stands on the first loop bar before any bar marker.
  module->ShowBarHighlight(-1, 3, false);
  EXPECT_TRUE(module->pnlCue->isVisible());
  EXPECT_EQ(module->pnlCue->text(), "3");

  // Fingers on the neck, and "axe=0" clears them even with marks after it.
  EXPECT_TRUE(module->HandleSequenceCommand("x:axe=[,E=1,F1S=2,F1F=1,F1P=1]", 0));
  EXPECT_FALSE(module->AxeView->Marks().SetSpec("").empty());
  Shot("kva_drill_view");
  EXPECT_TRUE(module->HandleSequenceCommand("x:axe=0,F1S=2", 0));
  EXPECT_TRUE(module->AxeView->Marks().SetSpec("").empty());
  EXPECT_TRUE(module->HandleSequenceCommand("kva:speed_curve_x=123", 0));
  EXPECT_EQ(module->SpeedCurveFrame->CursorPoint, 12);

  // Stopping hides the underline and the count-in.
  module->Stop();
  EXPECT_FALSE(module->pnlHiBar->isVisible());
  EXPECT_FALSE(module->pnlCue->isVisible());

  // The solo view shows its own page view; the course view comes back.
  module->btnSolo->click();
  EXPECT_TRUE(module->SoloView->isVisible());
  EXPECT_FALSE(module->htmlView()->isVisible());
  module->btnCourse->click();
  EXPECT_TRUE(module->htmlView()->isVisible());
  EXPECT_FALSE(module->SoloView->isVisible());
}

TEST_F(KvaWindowTest, TheEditorsSpinnerCaptionsEndLeftOfTheirButtons) {
  TOrvKVA* module = OpenCourse();
  ASSERT_NE(module, nullptr);
  module->btnDrills->click();
  ASSERT_TRUE(KvaAdmin->HandleLink("kva:drills.Drill:3102;Four fingers per string"));
  Settle();
  TfrSpeedCurve* editor = module->SpeedCurveFrame;
  ASSERT_TRUE(editor->isVisible());
  // Each caption at the number it shows and at its widest, in both modes.
  const auto check_shown_spinners = [editor](const char* mode) {
    int shown = 0;
    for (TCustomNumberSpinner* spinner :
         {editor->ns1, editor->ns2, editor->ns3, editor->ns1m, editor->ns2m, editor->ns3m}) {
      if (!spinner->isVisible()) continue;
      ++shown;
      const QFontMetrics metrics(spinner->font());
      const int text_left = spinner->TextLeft() + spinner->LeftMargin();
      const int number = spinner->Number();
      for (const int shown_number : {number, spinner->NumberMax()}) {
        spinner->SetNumber(shown_number);
        const QString caption = QString::fromStdString(spinner->GetCaptionText());
        EXPECT_LE(text_left + metrics.horizontalAdvance(caption), spinner->MinusButton()->x())
            << mode << ": \"" << caption.toStdString() << "\" in " << spinner->width() << " px";
      }
      spinner->SetNumber(number);
    }
    EXPECT_EQ(shown, 3) << mode;
  };
  check_shown_spinners("speed curve");
  Shot("kva_editor_spinners");
  editor->btnMetronome->click();
  Settle();
  check_shown_spinners("metronome");
}

TEST_F(KvaWindowTest, TheToolbarShowsGlyphButtonsInARowAndTheKnobsSetTheVolumes) {
  ManualClock clock;
  ScopedClock scoped(clock);
  TOrvKVA* module = OpenCourse();
  ASSERT_NE(module, nullptr);

  // 90-pixel buttons from the logo's edge; Play and Stop share a place, and
  // so do Hold and Next.
  EXPECT_EQ(module->pbLogo->width(), module->pnlSideBar->width());
  EXPECT_EQ(module->btnCourse->x(), module->pbLogo->width());
  EXPECT_EQ(module->btnProfile->x(), module->btnCourse->x() + 90);
  EXPECT_EQ(module->btnPlay->x(), module->Sep1->x() + module->Sep1->width());
  EXPECT_EQ(module->btnStop->x(), module->btnPlay->x());
  EXPECT_EQ(module->btnNext->x(), module->btnHold->x());
  for (QToolButton* button : {module->btnCourse, module->btnProfile, module->btnDrills,
                              module->btnSolo, module->btnASC, module->btnPlay, module->btnHold})
    EXPECT_FALSE(button->icon().isNull()) << button->text().toStdString();
  EXPECT_EQ(module->btnDrills->text(), "Drills");
  // The red dot under the active view's button.
  const QRect dot = module->ActiveDot->geometry();
  EXPECT_EQ(dot.center().x() / 10, module->btnCourse->geometry().center().x() / 10);
  EXPECT_EQ(dot.bottom(), module->btnCourse->geometry().bottom() - 1);
  // Not playing: Hold disabled, its caption grey beside the black of an
  // enabled button and still readable on the bar.
  EXPECT_TRUE(module->btnHold->isVisible());
  EXPECT_FALSE(module->btnHold->isEnabled());
  const QColor greyed = module->btnHold->palette().color(QPalette::Disabled, QPalette::ButtonText);
  const QColor bar = module->btnHold->palette().color(QPalette::Button);
  EXPECT_EQ(module->btnDrills->palette().color(QPalette::ButtonText), QColor(Qt::black));
  EXPECT_GT(greyed.lightness(), 80) << greyed.name().toStdString();
  EXPECT_GE(ContrastRatio(FromQColor(greyed), FromQColor(bar)), kMinTextContrast)
      << greyed.name().toStdString() << " on " << bar.name().toStdString();

  // The knobs stand right to left before the gear: Media, MM, Lead.
  ASSERT_NE(module->LeadKnob, nullptr);
  EXPECT_LT(module->LeadKnob->x(), module->MetronomeKnob->x());
  EXPECT_LT(module->MetronomeKnob->x(), module->MediaKnob->x());
  EXPECT_LT(module->MediaKnob->x() + module->MediaKnob->width(), module->btnSettings->x());
  EXPECT_EQ(module->pnlButtons->width(), module->width());
  EXPECT_EQ(module->btnSettings->geometry().right(), module->pnlButtons->width() - 11);
  EXPECT_EQ(module->MediaKnob->Caption(), "Media");
  EXPECT_EQ(module->LeadKnob->GetPosition1(), KvaAdmin->GetLeadVolume());

  module->LeadKnob->SetPosition1(37);
  EXPECT_EQ(KvaAdmin->GetLeadVolume(), 37);
  module->MetronomeKnob->SetPosition1(44);
  EXPECT_EQ(KvaAdmin->GetMetronomeVolume(), 44);

  // The media knob applies once, 50 ms after its last turn; 0 or 1 become 2.
  // The administrator's timer keeps its pace until then.
  const int before = KvaAdmin->GetAudioVolume();
  EXPECT_FALSE(module->HasTimedWork());
  module->MediaKnob->SetPosition1(30);
  EXPECT_TRUE(module->HasTimedWork());
  EXPECT_TRUE(KvaAdmin->IsTimerAtPace());
  clock.Advance(30);
  module->MediaKnob->SetPosition1(1);
  clock.Advance(30);
  module->TimerTick();
  EXPECT_EQ(KvaAdmin->GetAudioVolume(), before) << "not yet due";
  clock.Advance(30);
  module->TimerTick();
  EXPECT_EQ(KvaAdmin->GetAudioVolume(), 2);
  EXPECT_EQ(module->MediaVolumeDue, 0);
  EXPECT_FALSE(module->HasTimedWork());
}

TEST_F(KvaWindowTest, DrillsClosesAnOpenDrillAndThePointerPreviewsADrillsPlan) {
  TOrvKVA* module = OpenCourse();
  ASSERT_NE(module, nullptr);
  module->btnDrills->click();
  Settle();
  ASSERT_EQ(KvaAdmin->GetActiveView(), kvaViewDrills);
  ASSERT_EQ(KvaAdmin->DrillId, 0);

  // Resting on a drill link shows that drill's plan; a second digit 7, or
  // no link, shows none.
  module->HvHotSpotCovered(module->htmlView(), "kva:drills.Drill:3102;Four fingers per string");
  EXPECT_EQ(module->PendingDrill, "3102");
  EXPECT_EQ(module->SpeedCurveFrame->GetDrillId(), "3102");
  module->HvHotSpotCovered(module->htmlView(), "kva:drills.Drill:3702;Nothing");
  EXPECT_EQ(module->PendingDrill, "");
  EXPECT_EQ(module->SpeedCurveFrame->GetDrillId(), "");
  module->HvHotSpotCovered(module->htmlView(), "");
  EXPECT_EQ(module->PendingDrill, "");

  ASSERT_TRUE(KvaAdmin->HandleLink("kva:drills.Drill:3102;Four fingers per string"));
  Settle();
  ASSERT_EQ(KvaAdmin->DrillId, 3102);
  // Enter outside the profile view changes nothing but the buttons.
  EXPECT_FALSE(module->KeyEnter());
  EXPECT_EQ(KvaAdmin->DrillId, 3102);

  // Drills in the open drill goes back to the menu; a second click switches nothing.
  module->btnDrills->click();
  Settle();
  EXPECT_EQ(KvaAdmin->DrillId, 0);
  EXPECT_EQ(KvaAdmin->GetActiveView(), kvaViewDrills);
  const std::string menu = module->htmlView()->DocumentSource();
  module->btnDrills->click();
  Settle();
  EXPECT_EQ(KvaAdmin->GetActiveView(), kvaViewDrills);
  EXPECT_EQ(module->htmlView()->DocumentSource(), menu);
}

TEST_F(KvaWindowTest, SoloKeysAndBarClicksMoveTheLoop) {
  TOrvKVA* module = OpenCourse();
  ASSERT_NE(module, nullptr);
  module->btnSolo->click();
  Settle();
  ASSERT_EQ(KvaAdmin->GetActiveView(), kvaViewSolo);
  {
    // The loop keys are listed at the top beside the long score where the
    // page has room for both (a narrow page lists them below the score):
    // text stands right of the score's right edge in the first rows.
    ASSERT_EQ(form_->width(), 1280);
    module->SoloView->RepaintNow();
    const QImage page =
        module->SoloView->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    auto rightmost_ink = [&page](int from_y, int to_y) {
      int right = -1;
      for (int y = from_y; y < to_y; ++y)
        for (int x = right + 1; x < page.width(); ++x)
          if (qGray(page.pixel(x, y)) < 128) right = x;
      return right;
    };
    const int score_right = rightmost_ink(page.height() - 150, page.height());
    ASSERT_GT(score_right, 0);
    EXPECT_GT(rightmost_ink(0, 150), score_right + 40) << "the loop help beside the score";
  }

  // Ctrl+click on bar 7 sets the loop's end, a plain click its start.
  HtmlImageEvent image;
  image.src = "paint:kva.Bar:7;x";
  image.button = Qt::LeftButton;
  image.modifiers = Qt::ControlModifier;
  image.x = 5;
  module->HvImageDown(module->SoloView, image);
  EXPECT_EQ(KvaAdmin->GetLoopTo(), 7);
  image.modifiers = Qt::NoModifier;
  image.src = "paint:kva.Bar:4;x";
  module->HvImageDown(module->SoloView, image);
  EXPECT_EQ(KvaAdmin->GetLoopFrom(), 4);
  // A source without ";" after the number sends nothing.
  image.src = "paint:kva.Bar:2";
  module->HvImageDown(module->SoloView, image);
  EXPECT_EQ(KvaAdmin->GetLoopFrom(), 4);

  // Shift+F2 shifts the loop back by two bars in the solo view only.
  QKeyEvent shift_f2(QEvent::KeyPress, Qt::Key_F2, Qt::ShiftModifier);
  EXPECT_TRUE(module->ShortCutKey(&shift_f2));
  EXPECT_EQ(KvaAdmin->GetLoopFrom(), 2);
  EXPECT_EQ(KvaAdmin->GetLoopTo(), 5);

  // Space while playing: Hold when it is enabled (speed-curve mode), else Stop.
  KvaAdmin->SpeedPlan->SpeedCurveMode = true;
  ASSERT_TRUE(module->KeySpace()) << "Space starts the solo";
  Settle();
  ASSERT_TRUE(module->IsPlaying());
  module->UpdateButtons();
  EXPECT_TRUE(module->btnStop->isVisible());
  ASSERT_TRUE(module->btnHold->isEnabled());
  EXPECT_TRUE(module->KeySpace());
  EXPECT_TRUE(KvaAdmin->IsHolding());
  EXPECT_TRUE(module->btnNext->isVisible());
  module->SetHoldMode(false);
  KvaAdmin->SpeedPlan->SpeedCurveMode = false;
  module->UpdateButtons();
  EXPECT_FALSE(module->btnHold->isEnabled());
  EXPECT_TRUE(module->KeySpace());
  EXPECT_FALSE(module->IsPlaying());
  EXPECT_TRUE(module->btnPlay->isVisible());

  module->btnDrills->click();
  Settle();
  const int from = KvaAdmin->GetLoopFrom();
  EXPECT_FALSE(module->ShortCutKey(&shift_f2)) << "the drills view passes it on";
  EXPECT_EQ(KvaAdmin->GetLoopFrom(), from);
}

TEST_F(KvaWindowTest, TheProfileViewShowsTheChartAndF6SavesItsPicture) {
  ManualClock clock;
  ScopedClock scoped(clock);
  test::RecordingOpener opener;
  SetDesktopOpener(&opener);
  TOrvKVA* module = OpenCourse();
  ASSERT_NE(module, nullptr);
  module->btnProfile->click();
  Settle();
  ASSERT_EQ(KvaAdmin->GetActiveView(), kvaViewProfile);
  ASSERT_TRUE(KvaAdmin->GetProfile()->NoProfileChosen());
  ASSERT_NE(module->ProgressChart, nullptr);
  EXPECT_TRUE(module->ProgressChart->isVisible());
  EXPECT_FALSE(module->htmlView()->isVisible());
  EXPECT_GT(module->ProgressChart->width(), 400);
  Shot("kva_profile_view");
  {
    // The first instruction line begins in the chart area's last rows; the
    // tops of its letters show there, not covered by the chart picture.
    const QImage drawn =
        module->ProgressChart->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect& area = module->ProgressChart->ChartRect;
    int ink = 0;
    for (int y = area.bottom() - 3; y <= area.bottom(); ++y)
      for (int x = area.left() + 6; x < area.left() + 300; ++x)
        if (qGray(drawn.pixel(x, y)) < 160) ++ink;
    EXPECT_GT(ink, 0) << "the top of the first instruction line";
  }

  const fs::path folder = fs::path(GetScreenshotsFolder()) / "Speed profiles";
  fs::remove_all(folder);
  module->KeyEvent(117, false);
  EXPECT_FALSE(fs::exists(folder)) << "only the key's release takes the picture";
  module->KeyEvent(117, true);
  module->KeyEvent(117, true);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0].substr(names[0].size() - 6), "-2.png") << names[0];
  EXPECT_EQ(names[1].size(), names[0].size() - 2);
  EXPECT_EQ(opener.calls.size(), 2u);
  // A line in the page says where the last picture went.
  ASSERT_NE(module->lbNotice, nullptr);
  EXPECT_TRUE(module->lbNotice->isVisible());
  EXPECT_NE(module->lbNotice->text().toStdString().find((folder / names[0]).string()),
            std::string::npos)
      << module->lbNotice->text().toStdString();
  // In another view the key takes no picture, and the line goes.
  module->btnCourse->click();
  EXPECT_FALSE(module->lbNotice->isVisible());
  module->KeyEvent(117, true);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
  SetDesktopOpener(nullptr);
}

TEST_F(KvaWindowTest, CoursePagesHostTheEditorAndTheDemoCharts) {
  TOrvKVA* module = OpenCourse();
  ASSERT_NE(module, nullptr);
  TFrameItemGrid* grid = module->ItemGrid();
  ASSERT_NE(grid, nullptr);
  // The page with the demo panel gets a drawn chart in it.
  grid->SelectRow(1);
  module->ItemGridClick(grid);
  Settle();
  auto* demo = module->htmlView()->findChild<TKvaProgress*>("gpdemo1");
  ASSERT_NE(demo, nullptr) << KvaAdmin->GetCoursePage() << " " << KvaAdmin->GetActiveView() << " "
                           << module->htmlView()->DocumentSource().substr(
                                  module->htmlView()->DocumentSource().find("<body"), 1500);
  EXPECT_TRUE(demo->IsDemo());
  ASSERT_GT(demo->width(), 300);
  ASSERT_GT(demo->height(), 150);
  // Probe the window as drawn: the demo chart's bars stand where a title would
  // be, and no green title letter shows between them.
  Shot("kva_demo_page");
  const QImage window = form_->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QPoint origin = demo->mapTo(form_.get(), QPoint(0, 0));
  int title_pixels = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < demo->BarsRect.width(); ++x)
      if ((window.pixel(origin.x() + x, origin.y() + y) & 0xFFFFFF) == 0x008000) ++title_pixels;
  EXPECT_EQ(title_pixels, 0);
  const int row =
      origin.y() + demo->ClassRects[1].top() + 10 * demo->StepHeight + demo->StepHeight - 1;
  const int bar_left = origin.x() + demo->ClassRects[1].left();
  EXPECT_NE(window.pixel(bar_left, row) & 0xFFFFFF, window.pixel(bar_left - 2, row) & 0xFFFFFF)
      << "the class bars are drawn";
  EXPECT_FALSE(module->SpeedCurveFrame->isVisible()) << "no editor on this page";
  EXPECT_EQ(module->SpeedCurveFrame->parentWidget(), module->pnlSideBar);

  // The fingering page (option "1") shows the editor beside the page.
  grid->SelectRow(2);
  module->ItemGridClick(grid);
  Settle();
  ASSERT_NE(module->CoursePanel, nullptr);
  EXPECT_TRUE(module->CoursePanel->isVisible());
  EXPECT_EQ(module->SpeedCurveFrame->parentWidget(), module->CoursePanel);
  EXPECT_TRUE(module->SpeedCurveFrame->isVisible());
  EXPECT_EQ(module->SpeedCurveFrame->GetDrillId(), "1011");
  EXPECT_NE(module->htmlView()->DocumentSource().find("paint:kva.Bar:0;"), std::string::npos)
      << "the page shows the drill's first bar the first time it opens";
  Shot("kva_course_panel");

  grid->SelectRow(0);
  module->ItemGridClick(grid);
  Settle();
  EXPECT_FALSE(module->CoursePanel->isVisible());
  EXPECT_FALSE(module->SpeedCurveFrame->isVisible());
  EXPECT_EQ(module->SpeedCurveFrame->parentWidget(), module->pnlSideBar);
}

TEST_F(KvaWindowTest, AClickOnADemoChartPlaysTheDayUnderThePointerAndKeepsItsMarker) {
  TOrvKVA* module = OpenCourse();
  ASSERT_NE(module, nullptr);
  module->ItemGrid()->SelectRow(1);
  module->ItemGridClick(module->ItemGrid());
  Settle();
  QPointer<TKvaProgress> demo = module->htmlView()->findChild<TKvaProgress*>("gpdemo1");
  ASSERT_NE(demo, nullptr);
  demo->grab();
  const QPoint day(demo->ChartRect.left() + demo->ChartRect.width() / 2,
                   demo->ChartRect.top() + demo->ChartRect.height() / 2);
  // From beside the day: a move to where the pointer already is (left there
  // by an earlier window) is no move.
  QTest::mouseMove(demo, day - QPoint(7, 7));
  Settle();
  QTest::mouseMove(demo, day);
  Settle();
  ASSERT_NE(demo->HoverNode(), nullptr);
  const std::string hovered = demo->HoverNode()->GetAttr("hover_id");
  ASSERT_FALSE(hovered.empty());
  const int marker_x = demo->ChartRect.left() + int(demo->HoverNode()->GetAttrInt64Def("xm", 0));

  QTest::mouseClick(demo, Qt::LeftButton, Qt::NoModifier, day);
  EXPECT_TRUE(module->IsPlaying()) << "the demo tune plays";
  // Once the tune has reached its first bar, the page and the day's marker
  // are still there.
  QElapsedTimer waited;
  waited.start();
  while (KvaAdmin->CurrentBar < 0 && waited.elapsed() < 5000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_GE(KvaAdmin->CurrentBar, 0) << "the tune reached a bar";
  Settle();
  ASSERT_NE(demo, nullptr) << "the chart outlives the tune's bar markers";
  ASSERT_NE(demo->HoverNode(), nullptr);
  EXPECT_EQ(demo->HoverNode()->GetAttr("hover_id"), hovered);
  const QImage chart = demo->grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(chart.pixel(marker_x, (demo->ChartTop + demo->ChartBottom) / 2) & 0xFFFFFF, 0xFF0000u)
      << "the red day marker";
  module->Stop();
}

TEST_F(KvaWindowTest, TheGearOpensTheSettingsPanelWhoseChoicesSurviveARestart) {
  ManualClock clock;
  ScopedClock scoped(clock);
  TOrvKVA* module = OpenCourse();
  ASSERT_NE(module, nullptr);
  TfrKvaSettings* panel = module->SettingsFrame;
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(module->btnSettings->isVisible());
  EXPECT_FALSE(module->btnSettings->icon().isNull());
  EXPECT_FALSE(panel->isVisible());

  // The panel drops down over the neck at the module's right edge.
  module->btnSettings->click();
  ASSERT_TRUE(panel->isVisible());
  EXPECT_TRUE(module->btnSettings->isChecked());
  EXPECT_EQ(panel->width(), 500);
  EXPECT_EQ(panel->geometry().right(), module->width() - 1);
  EXPECT_EQ(panel->y(), module->AxeView->y() + 15);
  EXPECT_EQ(panel->height(), panel->rgDots->geometry().bottom() + 1 + 10);
  EXPECT_TRUE(module->rect().contains(panel->geometry()));
  // The panel's controls at 80 % of the module's font size.
  EXPECT_EQ(panel->cbInstruments->font().pointSize(), module->font().pointSize() * 80 / 100);

  // View and dots show on the course's neck at once; every choice is saved.
  panel->rgViewItems->button(2)->click();
  panel->rgDotsItems->button(3)->click();
  EXPECT_EQ(module->AxeView->Params.View, 2);
  EXPECT_EQ(module->AxeView->Params.DotStyle, fdNone);
  panel->tbCents->setValue(3);
  panel->tbSemitones->setValue(-2);
  panel->cbInstruments->setCurrentIndex(30);
  EXPECT_EQ(panel->lbCents->text().toStdString(), "Fine-tune: +15 cent");
  EXPECT_EQ(KvaAdmin->GetTuningCents(), 15);
  EXPECT_EQ(KvaAdmin->GetAxePatch(), 30);
  Settle();
  Shot("kva_settings_panel");

  // Half a minute without use closes it; Escape closes it too. The
  // administrator's timer keeps its pace while the panel stands.
  EXPECT_TRUE(module->HasTimedWork());
  clock.Advance(29000);
  module->TimerTick();
  EXPECT_TRUE(panel->isVisible());
  clock.Advance(2000);
  module->TimerTick();
  EXPECT_FALSE(panel->isVisible());
  EXPECT_FALSE(module->HasTimedWork());
  EXPECT_FALSE(module->btnSettings->isChecked());
  module->btnSettings->click();
  ASSERT_TRUE(panel->isVisible());
  EXPECT_TRUE(module->KeyEscape());
  EXPECT_FALSE(panel->isVisible());

  // A new window over the same folder finds the choices on the panel and
  // the neck.
  StartCourseWindow();
  module = OpenCourse();
  ASSERT_NE(module, nullptr);
  panel = module->SettingsFrame;
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->ViewIndex(), 2);
  EXPECT_EQ(panel->DotsIndex(), 3);
  EXPECT_EQ(panel->tbCents->value(), 3);
  EXPECT_EQ(panel->tbSemitones->value(), -2);
  EXPECT_EQ(panel->cbInstruments->currentIndex(), 30);
  EXPECT_EQ(module->AxeView->Params.View, 2);
  EXPECT_EQ(module->AxeView->Params.DotStyle, fdNone);
}

TEST_F(KvaWindowTest, TheMediaViewCanHideTheNeckBehindABlackPlaceholder) {
  TOrvKVA* module = OpenCourse();
  ASSERT_NE(module, nullptr);
  module->btnASC->click();
  Settle();
  ASSERT_EQ(KvaAdmin->GetActiveView(), kvaViewMedia);
  EXPECT_TRUE(module->SpeedCurveFrame->isVisible());
  EXPECT_FALSE(module->htmlView()->isVisible());
  EXPECT_TRUE(module->MediaTrainer->Widget()->isVisible());
  const int neck = module->AxeView->height();
  // The media list's menu item hides the neck.
  auto* page = dynamic_cast<TfrAudioSpeedCurve*>(module->MediaTrainer.get());
  ASSERT_NE(page, nullptr);
  QAction* neck_item = nullptr;
  for (QAction* action : page->MediaList->PopupMenu->actions())
    if (action->data().toInt() == TMediaList::kTagInstrument) neck_item = action;
  ASSERT_NE(neck_item, nullptr);
  ASSERT_FALSE(KvaAdmin->IsMediaTrainerAxeHidden());
  neck_item->trigger();
  EXPECT_TRUE(KvaAdmin->IsMediaTrainerAxeHidden());
  EXPECT_FALSE(module->AxeView->isVisible());
  EXPECT_TRUE(module->NeckPlaceholder->isVisible());
  EXPECT_EQ(module->NeckPlaceholder->height(), neck);
  module->btnCourse->click();
  Settle();
  EXPECT_TRUE(module->AxeView->isVisible());
  EXPECT_FALSE(module->NeckPlaceholder->isVisible());
  EXPECT_FALSE(module->MediaTrainer->Widget()->isVisible());
  // Back in the media view the same item shows the neck again.
  module->btnASC->click();
  Settle();
  EXPECT_FALSE(module->AxeView->isVisible());
  neck_item->trigger();
  EXPECT_TRUE(module->AxeView->isVisible());
  EXPECT_FALSE(module->NeckPlaceholder->isVisible());
}

// The course's timers that run now: its administrator's and its page's.
int RunningCourseTimers(const TOrvKVA* module) {
  int running = 0;
  for (const QTimer* timer : module->findChildren<QTimer*>()) running += timer->isActive();
  return running;
}

// One tick of the administrator's timer, as its time-out runs it.
void TickCourseTimer() {
  ASSERT_NE(KvaAdmin->Timer, nullptr);
  ASSERT_TRUE(QMetaObject::invokeMethod(KvaAdmin->Timer.data(), "timeout"));
}

QToolButton* ViewButton(const TOrvKVA* module, int view) {
  switch (view) {
    case kvaViewCourse:
      return module->btnCourse;
    case kvaViewProfile:
      return module->btnProfile;
    case kvaViewDrills:
      return module->btnDrills;
    case kvaViewSolo:
      return module->btnSolo;
    default:
      return module->btnASC;
  }
}

// The course's tab that the window restored, whether it shows or not.
TOrvKVA* RestoredCourse() {
  for (int i = 0; i < OrvAdmin->GetTabCount(); ++i)
    if (auto* module = dynamic_cast<TOrvKVA*>(OrvAdmin->GetModuleOfTab(i))) return module;
  return nullptr;
}

// After a restart the course's tab comes back behind Home in the view it
// showed last. Its first showing leaves the course's timers as a click on
// that view's button does, and leaving the tab stops them: a turned media knob is
// applied and kept, the settings panel closes, and input on Home wakes no
// timer of the hidden course.
TEST_F(KvaWindowTest, ATabRestoredInEachViewRunsItsTimersOnlyWhileShownWithWork) {
  const std::pair<int, const char*> views[] = {{kvaViewCourse, "Course"},
                                               {kvaViewProfile, "Profile"},
                                               {kvaViewDrills, "Drills"},
                                               {kvaViewSolo, "Solo"},
                                               {kvaViewMedia, "Media"}};
  for (const auto& [view, name] : views) {
    SCOPED_TRACE(name);
    // The view clicked, from another one: the timers as a click leaves them.
    TOrvKVA* module = OpenCourse();
    ASSERT_NE(module, nullptr);
    ViewButton(module, view == kvaViewMedia ? kvaViewCourse : kvaViewMedia)->click();
    Settle();
    ViewButton(module, view)->click();
    Settle();
    ASSERT_EQ(KvaAdmin->GetActiveView(), view);
    TickCourseTimer();
    const bool clicked_work = KvaAdmin->HasTimedWork();
    const int clicked_timers = RunningCourseTimers(module);
    OrvAdmin->ShowTabModule(0);

    StartCourseWindow();
    module = RestoredCourse();
    ASSERT_NE(module, nullptr);
    ASSERT_FALSE(module->isVisible());
    ASSERT_EQ(OpenCourse(), module);
    ASSERT_EQ(KvaAdmin->GetActiveView(), view);
    TickCourseTimer();
    EXPECT_EQ(KvaAdmin->HasTimedWork(), clicked_work);
    EXPECT_EQ(RunningCourseTimers(module), clicked_timers);
    // Nothing plays and nothing is due: nothing to time.
    EXPECT_FALSE(KvaAdmin->HasTimedWork());
    EXPECT_EQ(RunningCourseTimers(module), 0);

    // Work that keeps the timer at its pace, then Home.
    const int volume = 20 + view;
    module->MediaKnob->SetPosition1(volume);
    module->btnSettings->click();
    ASSERT_TRUE(module->SettingsFrame->isVisible());
    ASSERT_TRUE(KvaAdmin->IsTimerAtPace());
    OrvAdmin->ShowTabModule(0);
    Settle();
    EXPECT_FALSE(module->isVisible());
    EXPECT_FALSE(module->SettingsFrame->isVisible());
    EXPECT_FALSE(KvaAdmin->HasTimedWork());
    EXPECT_EQ(RunningCourseTimers(module), 0);
    EXPECT_EQ(KvaAdmin->GetAudioVolume(), volume);
    EXPECT_NE(LoadFileText(KvaAdmin->LocalData->FileName)
                  .find("<vol_audio>" + std::to_string(volume) + "<"),
              std::string::npos);
    QWidget* home = OrvAdmin->GetModuleOfTab(0);
    ASSERT_NE(home, nullptr);
    QTest::mouseClick(home, Qt::LeftButton, Qt::NoModifier, home->rect().center());
    QTest::keyClick(home, Qt::Key_Shift);
    EXPECT_EQ(RunningCourseTimers(module), 0);
  }
}

}  // namespace
}  // namespace orv
