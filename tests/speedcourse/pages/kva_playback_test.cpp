#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/MainForm.h"
#include "app/admin/OrvAdmin.h"
#include "drawing/VolumeKnob.h"
#include "foundation/ProcessState.h"
#include "foundation/Resources.h"
#include "instruments/Axe.h"
#include "platform/CommandEvent.h"
#include "platform/html/HtmlView.h"
#include "sound/AudioVolume.h"
#include "sound/BassSynth.h"
#include "sound/SpeedCurve.h"
#include "speedcourse/KvaProfile.h"
#include "speedcourse/KvaTune.h"
#include "speedcourse/pages/KvaAdmin.h"
#include "speedcourse/pages/KvaProgress.h"
#include "speedcourse/pages/OrvKVA.h"
#include "speedcourse/pages/SpeedCurveFrame.h"
#include "tests/app/CourseWindowTest.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/sound/SoundTestSupport.h"

namespace fs = std::filesystem;

namespace orv {
namespace {

// The speed course played through the real synthesiser (SDL's dummy output)
// in the real main window, and found again by a second window over the same
// data folder.
class KvaPlaybackTest : public test::CourseWindowTest {
 protected:
  // Home's course link, as a click on it sends it.
  TOrvKVA* OpenFromHome() {
    EXPECT_TRUE(OrvAdmin->HandleLink("orv:open_tab=KVA"));
    test::RunLoopTurns(5);
    return dynamic_cast<TOrvKVA*>(OrvAdmin->OpenTabByName("KVA", true));
  }

  // Runs the event loop until Done holds or 15 seconds have passed.
  static bool WaitFor(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
      if (timer.elapsed() > 15000) return false;
      QTest::qWait(20);
    }
    return true;
  }

  // A key as the learner types it: through the application's key filter.
  // The test program has no resource database beside it: the notice that
  // says so takes the keyboard, and is closed first as a learner closes it.
  void Press(Qt::Key key) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (auto* box = qobject_cast<QMessageBox*>(window); box != nullptr && box->isVisible())
        box->close();
    }
    QWidget* target =
        QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : form_.get();
    QTest::keyClick(target, key);
    test::RunLoopTurns(4);
  }

  // Opens drill 3102 in the drills view.
  static void ChooseDrill(TOrvKVA* module) {
    module->btnDrills->click();
    test::RunLoopTurns(5);
    ASSERT_TRUE(KvaAdmin->HandleLink("kva:drills.Drill:3102;Four fingers per string"));
    test::RunLoopTurns(5);
    ASSERT_EQ(KvaAdmin->DrillId, 3102);
  }

  // The synthesiser's timers that still run.
  static int RunningSynthTimers() {
    int running = 0;
    for (const QTimer* timer : TheSynth->findChildren<QTimer*>()) running += timer->isActive();
    return running;
  }

  // The source of the page picture right above the underline's middle.
  static std::string PictureAboveUnderline(TOrvKVA* module) {
    HtmlView* view = module->htmlView();
    const QRect bar = module->pnlHiBar->geometry();
    const QPoint probe = view->viewport()->mapFrom(module->pnlHiBar->parentWidget(),
                                                   QPoint(bar.center().x(), bar.top() - 3));
    std::string source;
    const auto keep = view->OnImageDown;
    view->OnImageDown = [&source](const HtmlImageEvent& image) { source = image.src; };
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, probe);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, probe);
    view->OnImageDown = keep;
    return source;
  }
};

TEST_F(KvaPlaybackTest, ADrillPlaysWithTheUnderlineAndFingersAndEverythingSurvivesARestart) {
  StartCourseWindow();
  TOrvKVA* module = OpenFromHome();
  ASSERT_NE(module, nullptr);
  module->btnDrills->click();
  test::RunLoopTurns(5);
  ASSERT_TRUE(KvaAdmin->HandleLink("kva:drills.Drill:3102;Four fingers per string"));
  test::RunLoopTurns(5);
  ASSERT_EQ(KvaAdmin->DrillId, 3102);
  KvaAdmin->SetDrillFingering(true);

  // Play: a bar marker moves the underline under that bar's picture and the
  // fingers appear on the neck.
  ASSERT_TRUE(module->btnPlay->isEnabled());
  module->btnPlay->click();
  ASSERT_TRUE(WaitFor([] { return KvaAdmin->CurrentBar >= 2; })) << "no bar marker arrived";
  ASSERT_TRUE(WaitFor([module] { return !module->AxeView->Marks().SetSpec("").empty(); }))
      << "no fingers on the neck";
  EXPECT_TRUE(module->btnStop->isVisible());
  EXPECT_FALSE(module->btnPlay->isVisible());
  module->btnStop->click();
  test::RunLoopTurns(3);
  EXPECT_FALSE(module->IsPlaying());
  EXPECT_FALSE(module->pnlHiBar->isVisible());
  EXPECT_TRUE(module->AxeView->Marks().SetSpec("").empty());

  // The underline stands under the picture of the bar it names.
  KvaAdmin->CurrentBar = 3;
  module->Notify(KvaAdmin, 1101, 123);
  ASSERT_TRUE(module->pnlHiBar->isVisible());
  const std::string picture = PictureAboveUnderline(module);
  EXPECT_NE(picture.find("Bar:2;"), std::string::npos) << picture;
  module->Stop();

  // The curve raised by one step is kept in the drill history.
  const int32_t base = module->SpeedCurveFrame->BaseTempo;
  module->SpeedCurveFrame->btnUp->click();
  test::RunLoopTurns(3);
  const int32_t raised = module->SpeedCurveFrame->BaseTempo;
  ASSERT_NE(raised, base);

  // The profile: class 1, Space starts the run, Enter marks the clean and
  // then the top speed, which is stored.
  module->btnProfile->click();
  test::RunLoopTurns(5);
  ASSERT_TRUE(module->ProgressChart->isVisible());
  ASSERT_TRUE(WaitFor([module] { return module->ProgressChart->ClassRects[1].width() > 0; }));
  const QPoint class1 = module->ProgressChart->ClassRects[1].center();
  // From outside the class: a move to where the pointer already is (left
  // there by an earlier window) is no move, and nothing would hover the class.
  QTest::mouseMove(module->ProgressChart,
                   module->ProgressChart->ClassRects[1].topLeft() - QPoint(5, 5));
  test::RunLoopTurns(2);
  QTest::mouseMove(module->ProgressChart, class1);
  QTest::mousePress(module->ProgressChart, Qt::LeftButton, Qt::NoModifier, class1);
  test::RunLoopTurns(5);
  ASSERT_EQ(KvaAdmin->GetProfile()->ChosenClass, 1);
  EXPECT_TRUE(module->KeySpace());
  test::RunLoopTurns(3);
  EXPECT_TRUE(module->KeyEnter());
  test::RunLoopTurns(3);
  EXPECT_TRUE(module->KeyEnter());
  test::RunLoopTurns(3);
  const std::string measured = KvaAdmin->GetProfile()->GetStoredProfile(1);
  EXPECT_EQ(measured.rfind("M", 0), 0u) << measured;
  module->Stop();

  module->LeadKnob->SetPosition1(37);
  CloseWindow();

  // A second window over the same folder.
  StartCourseWindow();
  module = OpenFromHome();
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(KvaAdmin->GetActiveView(), kvaViewProfile);
  EXPECT_EQ(module->LeadKnob->GetPosition1(), 37);
  EXPECT_EQ(KvaAdmin->GetLeadVolume(), 37);
  EXPECT_EQ(KvaAdmin->GetProfile()->GetStoredProfile(1), measured);
  module->btnDrills->click();
  test::RunLoopTurns(5);
  ASSERT_TRUE(KvaAdmin->HandleLink("kva:drills.Drill:3102;Four fingers per string"));
  test::RunLoopTurns(5);
  EXPECT_EQ(module->SpeedCurveFrame->GetDrillId(), "3102");
  EXPECT_EQ(module->SpeedCurveFrame->BaseTempo, raised);
  // The new module's phrase knows its bar widths though the pictures were
  // drawn for the first window.
  KvaAdmin->CurrentBar = 3;
  module->Notify(KvaAdmin, 1101, 123);
  EXPECT_TRUE(module->pnlHiBar->isVisible());
  EXPECT_EQ(module->pnlHiBar->width(), KvaTune->GetBarWidth(2));
  EXPECT_GT(module->pnlHiBar->width(), 0);
  fs::create_directories(ORV_TEST_OUTPUT_DIR);
  form_->grab().toImage().save(
      QString::fromStdString(std::string(ORV_TEST_OUTPUT_DIR) + "/kva_drill_after_restart.png"));
}

TEST_F(KvaPlaybackTest, TheBarDisplayFollowsItsRulesAndAStoredProfileMarksTheDrillsBand) {
  StartCourseWindow();
  TOrvKVA* module = OpenFromHome();
  ASSERT_NE(module, nullptr);
  KvaAdmin->GetProfile()->StoreProfile(1, 60, 90);
  module->btnDrills->click();
  test::RunLoopTurns(5);
  ASSERT_TRUE(KvaAdmin->HandleLink("kva:drills.Drill:3102;Four fingers per string"));
  test::RunLoopTurns(5);
  EXPECT_EQ(module->SpeedCurveFrame->BandLow, 6000);
  EXPECT_EQ(module->SpeedCurveFrame->BandHigh, 9000);
  EXPECT_EQ(module->SpeedCurveFrame->PassBeats, KvaTune->BarCount * KvaTune->BarSize);

  // Bars 0 and 1 both mean the first bar; -1 puts the count-in on the loop's
  // first bar; -2 hides both panels.
  module->ShowBarHighlight(0, 0, true);
  const QRect first = module->pnlHiBar->geometry();
  module->ShowBarHighlight(1, 0, true);
  EXPECT_EQ(module->pnlHiBar->geometry(), first);
  module->ShowBarHighlight(-1, 2, false);
  ASSERT_TRUE(module->pnlCue->isVisible());
  module->ShowBarHighlight(KvaTune->BarFrom + 1, 2, false);
  const QPoint loop_start = module->pnlCue->pos();
  module->ShowBarHighlight(-1, 2, false);
  EXPECT_EQ(module->pnlCue->pos(), loop_start);
  module->ShowBarHighlight(-2, 0, true);
  EXPECT_FALSE(module->pnlHiBar->isVisible());
  EXPECT_FALSE(module->pnlCue->isVisible());

  // A rebuild notification while another one runs does nothing.
  const std::string page = module->htmlView()->DocumentSource();
  module->htmlView()->Clear();
  ++module->ReentryCount;
  module->Notify(KvaAdmin, 1101, 120);
  EXPECT_TRUE(module->htmlView()->DocumentSource().empty());
  --module->ReentryCount;
  module->Notify(KvaAdmin, 1101, 120);
  EXPECT_EQ(module->htmlView()->DocumentSource(), page);

  // The course and profile views show no bar display.
  module->btnProfile->click();
  test::RunLoopTurns(3);
  module->ShowBarHighlight(3, 2, true);
  EXPECT_FALSE(module->pnlHiBar->isVisible());
  EXPECT_FALSE(module->pnlCue->isVisible());
}

// Milliseconds between the beats of a rendered click track: the median gap
// between onsets, an onset being where the 5 ms level rises above half the
// loudest after it fell below a tenth of it.
double BeatMs(const std::vector<float>& mono) {
  constexpr size_t kWindow = 44100 / 200;
  std::vector<double> levels;
  for (size_t i = 0; i + kWindow <= mono.size(); i += kWindow) {
    double peak = 0;
    for (size_t j = i; j < i + kWindow; ++j) peak = std::max(peak, double(std::abs(mono[j])));
    levels.push_back(peak);
  }
  const double loudest = levels.empty() ? 0 : *std::max_element(levels.begin(), levels.end());
  std::vector<double> onsets;
  bool quiet = false;
  for (size_t i = 0; i < levels.size(); ++i) {
    if (levels[i] < loudest / 10) quiet = true;
    if (quiet && levels[i] > loudest / 2) {
      onsets.push_back(double(i) * 5);
      quiet = false;
    }
  }
  std::vector<double> gaps;
  for (size_t i = 1; i < onsets.size(); ++i) gaps.push_back(onsets[i] - onsets[i - 1]);
  if (gaps.empty()) return 0;
  std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
  return gaps[gaps.size() / 2];
}

// Solo, playing: the faster and slower buttons move the curve, and the tempo
// box on the point being played shows at once the tempo its beats then sound
// at, held or not. The course is rendered offline through the synthesiser
// with only the metronome heard.
TEST_F(KvaPlaybackTest, TheTempoBoxShowsTheTempoThatPlaysAfterFasterAndSlower) {
  StartCourseWindow();
  TOrvKVA* module = OpenFromHome();
  ASSERT_NE(module, nullptr);
  FreeBassOutput();  // the test renders the mix itself; the next window opens it again
  module->btnSolo->click();
  test::RunLoopTurns(5);
  ASSERT_EQ(KvaAdmin->GetActiveView(), kvaViewSolo);
  module->LeadKnob->SetPosition1(0);
  TfrSpeedCurve* editor = module->SpeedCurveFrame;
  ASSERT_TRUE(editor->isVisible());

  // Renders `ms` with the markers handed back as the mix passes them.
  const auto render = [](int ms) {
    std::vector<float> sound;
    for (int done = 0; done < ms; done += 10) {
      const std::vector<float> block = test::RenderMsWithEvents(10);
      sound.insert(sound.end(), block.begin(), block.end());
      TheSynth->DeliverMarkers();
    }
    return sound;
  };
  // The beats of four seconds after the bar that was queued before the change.
  const auto sounding_tempo = [&render] {
    render(3000);
    const double beat = BeatMs(render(4000));
    return beat > 0 ? 60000 / beat : 0;
  };

  for (const bool hold : {false, true}) {
    SCOPED_TRACE(hold ? "held" : "not held");
    ASSERT_TRUE(module->btnPlay->isEnabled());
    module->btnPlay->click();
    render(500);
    ASSERT_GE(editor->CursorPoint, 0) << "the cursor stands on the first point";
    if (hold) {
      ASSERT_TRUE(module->btnHold->isEnabled());
      module->btnHold->click();
      ASSERT_TRUE(KvaAdmin->IsHolding());
    }
    const int first = editor->CursorTempo;
    EXPECT_NEAR(sounding_tempo(), first, 1.5);
    for (QToolButton* button : {editor->btnUp, editor->btnUp, editor->btnDown}) {
      const int point = editor->CursorPoint;
      button->click();
      const int shown = editor->CursorTempo;
      EXPECT_EQ(shown, editor->PointTempo(point));
      EXPECT_NEAR(sounding_tempo(), shown, 1.5);
      EXPECT_EQ(editor->CursorPoint, point) << "the run stayed on its point";
    }
    EXPECT_GT(editor->CursorTempo, first);
    module->btnStop->click();
    test::RunLoopTurns(3);
  }
}

// However playback is stopped, the bar already queued and its count-in never
// sound afterwards, and the synthesiser's marker timer does not go on firing.
TEST_F(KvaPlaybackTest, StopSilencesTheCourseAtOnceAndLeavesNoTimerRunning) {
  StartCourseWindow();
  TOrvKVA* module = OpenFromHome();
  ASSERT_NE(module, nullptr);
  ChooseDrill(module);
  ASSERT_NE(TheSynth, nullptr);

  struct Way {
    const char* name;
    std::function<void()> stop;
  };
  const Way ways[] = {
      {"the Stop button", [module] { module->btnStop->click(); }},
      {"Escape", [this] { Press(Qt::Key_Escape); }},
      {"a switch to the Home tab", [] { OrvAdmin->ShowTabModule(0); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    if (!module->isVisible()) ASSERT_EQ(OpenFromHome(), module);
    ASSERT_TRUE(module->btnPlay->isEnabled());
    module->btnPlay->click();
    ASSERT_TRUE(WaitFor([] { return KvaAdmin->CurrentBar >= 1; })) << "no bar marker arrived";
    ASSERT_GT(test::Peak(test::RenderMs(300)), 1e-3) << "the drill does not sound";
    ASSERT_EQ(RunningSynthTimers(), 1);

    way.stop();
    QTest::qWait(100);
    EXPECT_FALSE(module->IsPlaying());
    EXPECT_FALSE(TheSynth->IsPlaying());
    EXPECT_TRUE(TheSynth->Markers().empty());
    EXPECT_FALSE(TheSynth->MarkerHandlerInstalled());
    EXPECT_EQ(RunningSynthTimers(), 0);
    // Long enough for the queued bar with its count-in to have sounded.
    EXPECT_LT(test::Peak(test::RenderMs(2500)), 1e-6);
  }
}

// The window closes while a drill plays: the course's page, its administrator
// and its player end while the synthesiser they borrow still exists.
TEST_F(KvaPlaybackTest, ClosingTheWindowWhilePlayingEndsTheCourseBeforeTheSynthesiser) {
  StartCourseWindow();
  TOrvKVA* module = OpenFromHome();
  ASSERT_NE(module, nullptr);
  ChooseDrill(module);
  module->btnPlay->click();
  ASSERT_TRUE(WaitFor([] { return KvaAdmin->CurrentBar >= 1; })) << "no bar marker arrived";

  bool synthAtCourseEnd = false;
  QObject::connect(KvaAdmin, &QObject::destroyed,
                   [&synthAtCourseEnd] { synthAtCourseEnd = TheSynth != nullptr; });
  bool moduleGone = false;
  QObject::connect(module, &QObject::destroyed, [&moduleGone] { moduleGone = true; });
  CloseWindow();
  EXPECT_TRUE(moduleGone);
  EXPECT_TRUE(synthAtCourseEnd);
  EXPECT_EQ(KvaAdmin, nullptr);
  EXPECT_EQ(TheSynth, nullptr);
}

}  // namespace
}  // namespace orv
