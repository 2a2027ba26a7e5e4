// Choices the program draws itself, made by the keyboard alone in the real
// main window offscreen, on the smallest screen at the largest text size, in
// German and Japanese: the ear trainers' steps and presets in manual mode,
// the speed profile's classes and its progress history. Tab goes from choice
// to choice, each is marked and in sight as Tab reaches it, and Space or
// Enter chooses it as a click does; what was chosen is read from the model.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/admin/OrvAdmin.h"
#include "drawing/GraphicButton.h"
#include "eartraining/EnvelopeTrainer.h"
#include "eartraining/GraphNodes.h"
#include "eartraining/pages/EarCourseAdmin.h"
#include "eartraining/pages/EarCourseModule.h"
#include "eartraining/pages/TrainerGUI.h"
#include "eartraining/pages/TrainingEnvelopeFrame.h"
#include "foundation/AppStrings.h"
#include "foundation/Clock.h"
#include "foundation/xml/XmlNode.h"
#include "speedcourse/KvaProfile.h"
#include "speedcourse/pages/KvaAdmin.h"
#include "speedcourse/pages/KvaProgress.h"
#include "speedcourse/pages/OrvKVA.h"
#include "speedcourse/pages/SpeedCharts.h"
#include "tests/app/LargeTextWindow.h"
#include "tests/app/ScreenChecks.h"
#include "tests/support/TestEnvironment.h"

namespace orv {
namespace {

[[maybe_unused]] const bool kSmallScreen = test::UseOffscreenScreen(1024, 600);

using test::kLargeTextLanguages;
using test::LearnerLanguage;

void Press(Qt::Key key) {
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr) << "nothing has the keyboard";
  QTest::keyClick(focus, key);
  test::RunLoopTurns(4);
}

// Presses Tab until Widget has the keyboard; false when it never does.
bool TabTo(const QWidget* widget, int most = 80) {
  for (int i = 0; i < most && QApplication::focusWidget() != widget; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    test::RunLoopTurns(3);
  }
  return QApplication::focusWidget() == widget;
}

// Area of Control is in sight as far as the view holding Control can show
// it: whole, or where it is taller than the view, its lower part from the
// view's top down to its own bottom.
void ExpectStopInSight(const QWidget* control, const QRect& area, const std::string& what) {
  const QWidget* view = control->parentWidget();
  ASSERT_NE(view, nullptr) << what;
  const QRect whole(control->mapTo(control->window(), area.topLeft()), area.size());
  const QRect seen(view->mapTo(view->window(), QPoint(0, 0)), view->size());
  if (whole.height() <= seen.height()) return test::ExpectInSight(control, area, what);
  const QRect shown = test::ShownPart(control, area);
  EXPECT_EQ(shown.bottom(), whole.bottom()) << what << ": its lower end in sight";
  EXPECT_EQ(shown.top(), seen.top()) << what << ": from the top of its view";
  EXPECT_EQ(shown.left(), whole.left()) << what;
  EXPECT_EQ(shown.right(), whole.right()) << what;
}

// Brings the keyboard to Control as Tab does, marking its first stop.
void EnterByTab(QWidget* control) {
  control->clearFocus();
  test::RunLoopTurns(2);
  control->setFocus(Qt::TabFocusReason);
  test::RunLoopTurns(3);
}

// The control shows a mark round Area while it has the keyboard: with and
// without the keyboard it differs clearly round at least half the area's
// edge. The keyboard comes back to it afterwards.
void ExpectMarked(QWidget* control, const QRect& area, const std::string& what) {
  const QRect ring = area.adjusted(-6, -6, 6, 6);
  const QImage with = control->grab().toImage();
  control->clearFocus();
  test::RunLoopTurns(3);
  const QImage without = control->grab().toImage();
  control->setFocus(Qt::OtherFocusReason);
  test::RunLoopTurns(3);
  EXPECT_GE(test::PixelsChanged(with, without, ring), (area.width() + area.height()) / 2)
      << what << " shows no mark of the keyboard";
}

// The nearest scroll area round Control.
QScrollArea* AreaRound(const QWidget* control) {
  for (QWidget* up = control->parentWidget(); up != nullptr; up = up->parentWidget())
    if (auto* area = qobject_cast<QScrollArea*>(up)) return area;
  return nullptr;
}

// The keyboard leaves Control by Shift+Tab on its first stop and by Tab on
// its last (WalkToLast marks that one); the area round Control keeps its
// scroll each time: it does not jump to show Control again.
void ExpectLeavingKeepsTheScroll(QWidget* control, const std::function<bool()>& walk_to_last) {
  QScrollArea* area = AreaRound(control);
  ASSERT_NE(area, nullptr);
  for (const Qt::Key key : {Qt::Key_Backtab, Qt::Key_Tab}) {
    SCOPED_TRACE(key == Qt::Key_Tab ? "Tab on the last stop" : "Shift+Tab on the first stop");
    EnterByTab(control);
    if (key == Qt::Key_Tab) ASSERT_TRUE(walk_to_last());
    const int top = area->verticalScrollBar()->value();
    const int left = area->horizontalScrollBar()->value();
    Press(key);
    ASSERT_FALSE(control->hasFocus()) << "the key left it";
    EXPECT_EQ(area->verticalScrollBar()->value(), top) << "the area kept its scroll";
    EXPECT_EQ(area->horizontalScrollBar()->value(), left);
  }
}

class DrawnChoicesKeysTest : public test::LargeTextWindowTest {};

// ---- the ear trainers' manual mode -----------------------------------------------

// The step a preset holds for Line in the trainer's model: what the exercise
// then trains.
std::string ChosenStep(TEnvelopeTrainer* trainer, TLine* line) {
  TXMLNode* preset = trainer->GetCurrentPreset();
  const TXMLNode* entry = preset == nullptr ? nullptr : preset->FindNode(line->GetId(), false);
  return entry == nullptr ? std::string() : entry->GetAttr("step");
}

std::string Name(const TTrainerGUI::TKeyStop& stop) {
  return stop.Strip < 0 ? "preset " + std::to_string(stop.Index)
                        : "step " + std::to_string(stop.Strip) + "/" + std::to_string(stop.Index);
}

// Tab walks the display's stops from the marked one on until Target is
// marked; false when it left the display first.
bool TabToStop(TTrainerGUI* gui, const TTrainerGUI::TKeyStop& target) {
  const size_t most = gui->KeyStops().size();
  for (size_t i = 0; i <= most && gui->hasFocus(); ++i) {
    if (gui->MarkedStop() == target) return true;
    Press(Qt::Key_Tab);
  }
  return false;
}

// The step and preset buttons of the display as last laid out.
std::vector<QRect> Buttons(const TTrainerGUI* gui) {
  std::vector<QRect> buttons;
  const auto add = [&](const TRect& r) {
    buttons.emplace_back(r.left, r.top, r.Width(), r.Height());
  };
  for (const TStepStrip& strip : gui->Strips)
    for (const TStepCell& cell : strip.Cells) add(cell.Rect);
  for (size_t k = 1; k < gui->PresetRects.size(); ++k) add(gui->PresetRects[k]);
  return buttons;
}

// The text the display drew last, as drawn; nullptr when it drew none such.
const TDrawnText* Drawn(const TTrainerGUI* gui, const std::string& text) {
  const auto drawn = std::find_if(gui->DrawnTexts.begin(), gui->DrawnTexts.end(),
                                  [&](const TDrawnText& t) { return t.Text == text; });
  return drawn == gui->DrawnTexts.end() ? nullptr : &*drawn;
}

// As the display paints with Stop marked, its hint (a step's) is drawn, and
// every text drawn over a step or preset button is that button's own
// caption: the hint lies over none of them.
void ExpectHintClearOfTheButtons(TTrainerGUI* gui, const TTrainerGUI::TKeyStop& stop) {
  gui->KeepsDrawnTexts = true;
  gui->grab();
  gui->KeepsDrawnTexts = false;
  if (stop.Strip >= 0) {
    const std::string hint =
        gui->Strips[size_t(stop.Strip)].Cells[size_t(stop.Index)].Node->GetHint();
    EXPECT_NE(Drawn(gui, hint), nullptr) << Name(stop) << ": its hint \"" << hint << "\" is drawn";
  }
  for (const TDrawnText& text : gui->DrawnTexts)
    for (const QRect& button : Buttons(gui))
      EXPECT_TRUE(!text.Needed.intersects(button) || button.contains(text.Needed))
          << Name(stop) << ": \"" << text.Text << "\" at " << test::Where(text.Needed)
          << " is drawn over the button at " << test::Where(button);
}

// What the learner reads while Stop is marked: a step's hint or a preset
// button's.
std::string HintOf(const TTrainerGUI* gui, const TTrainerGUI::TKeyStop& stop) {
  if (stop.Strip < 0)
    return TranslateFmt("Load preset {1}.", {stop.Index}) + " (" +
           Translate("CTRL-click to copy values") + ")";
  return gui->Strips[size_t(stop.Strip)].Cells[size_t(stop.Index)].Node->GetHint();
}

// As the display paints with Stop marked, the hint it draws for Stop is in
// sight whole together with Stop, in the view holding the display.
void ExpectHintInSightWithTheStop(TTrainerGUI* gui, const TTrainerGUI::TKeyStop& stop) {
  gui->KeepsDrawnTexts = true;
  gui->grab();
  gui->KeepsDrawnTexts = false;
  const std::string hint = HintOf(gui, stop);
  const TDrawnText* drawn = Drawn(gui, hint);
  ASSERT_NE(drawn, nullptr) << Name(stop) << ": its hint \"" << hint << "\" is drawn";
  test::ExpectInSight(gui, gui->KeyMarkArea().united(drawn->Needed),
                      Name(stop) + " with its hint \"" + hint + "\"");
}

// The trainer of Exercise in manual mode by keys: the keyboard on "Manual"
// and Enter. Gives the trainer and its display.
void OpenManualModeByKeys(TOrvBOLU* bolu, int exercise, TEnvelopeTrainer*& trainer,
                          TTrainerGUI*& gui) {
  bolu->SelectTab(exercise);
  test::RunLoopTurns(6);
  trainer = bolu->GetActiveTrainer();
  ASSERT_NE(trainer, nullptr);
  TGraphicButton* manual = bolu->ModeButtons[tmManual];
  ASSERT_NE(manual, nullptr);
  manual->setFocus(Qt::TabFocusReason);
  test::RunLoopTurns(2);
  Press(Qt::Key_Return);
  ASSERT_EQ(trainer->GetMode(), tmManual) << "Enter on Manual";
  gui = bolu->GetActiveFrame()->Display();
  ASSERT_NE(gui, nullptr);
}

// Manual mode by keys: Tab to "Manual" and Enter. Then Tab reaches the
// display and walks every step of every line and each preset button, each
// marked and in sight as Tab reaches it, its hint clear of every button
// and in sight whole with it; the last step of the last line, far down at
// this size, and a step of the first line are chosen by Enter and Space, a
// preset button by Space, and the trainer's presets hold them.
TEST_F(DrawnChoicesKeysTest, TabReachesEveryStepAndPresetOfManualModeAndKeysChooseThem) {
  for (const LearnerLanguage& language : kLargeTextLanguages) {
    SCOPED_TRACE(language.name);
    StartAt(language);
    auto* bolu = dynamic_cast<TOrvBOLU*>(OpenTab("BOLU"));
    ASSERT_NE(bolu, nullptr);
    for (const int exercise : {kBoluLines, kBoluNoc}) {
      SCOPED_TRACE(exercise == kBoluLines ? "lines" : "note on a chord");
      TEnvelopeTrainer* trainer = nullptr;
      TTrainerGUI* gui = nullptr;
      ASSERT_NO_FATAL_FAILURE(OpenManualModeByKeys(bolu, exercise, trainer, gui));
      ASSERT_TRUE(TabTo(gui)) << "Tab reaches the display";

      // Every stop in order, marked and in sight, its hint clear of the buttons
      // and in sight with it.
      const std::vector<TTrainerGUI::TKeyStop> stops = gui->KeyStops();
      ASSERT_GE(stops.size(), 6u) << "steps and presets";
      for (const TTrainerGUI::TKeyStop& stop : stops) {
        ASSERT_TRUE(gui->hasFocus()) << Name(stop) << " left the display";
        ASSERT_EQ(gui->MarkedStop(), stop) << "Tab goes on to " << Name(stop);
        ExpectStopInSight(gui, gui->KeyMarkArea(), Name(stop) + " as Tab reaches it");
        ExpectHintClearOfTheButtons(gui, stop);
        ExpectHintInSightWithTheStop(gui, stop);
        Press(Qt::Key_Tab);
      }
      EXPECT_FALSE(gui->hasFocus()) << "Tab leaves the display after its last stop";
      Press(Qt::Key_Backtab);
      ASSERT_TRUE(gui->hasFocus());
      EXPECT_EQ(gui->MarkedStop(), stops.back()) << "Shift+Tab comes back to the last";

      ExpectLeavingKeepsTheScroll(gui, [&] { return TabToStop(gui, stops.back()); });

      // Steps: the last of the last line by Enter, the second of the first by Space.
      const TTrainerGUI::TKeyStop last_step = *std::prev(
          std::find_if(stops.begin(), stops.end(), [](const auto& s) { return s.Strip < 0; }));
      const TTrainerGUI::TKeyStop second_step{0, 1};
      struct Choice {
        TTrainerGUI::TKeyStop stop;
        Qt::Key key;
      } choices[] = {{last_step, Qt::Key_Return}, {second_step, Qt::Key_Space}};
      for (const Choice& choice : choices) {
        SCOPED_TRACE(Name(choice.stop));
        EnterByTab(gui);
        ASSERT_TRUE(TabToStop(gui, choice.stop));
        const TStepStrip& strip = gui->Strips[static_cast<size_t>(choice.stop.Strip)];
        TLine* line = strip.Line;
        const std::string step = strip.Cells[static_cast<size_t>(choice.stop.Index)].Node->Tag();
        ASSERT_NE(ChosenStep(trainer, line), step) << "not chosen yet";
        ExpectStopInSight(gui, gui->KeyMarkArea(), "the marked step");
        ExpectMarked(gui, gui->KeyMarkArea(), Name(choice.stop));
        Press(choice.key);
        EXPECT_EQ(ChosenStep(trainer, line), step) << "the key chose the marked step";
        EXPECT_FALSE(bolu->IsRunning()) << "Space chose a step and started nothing";
      }
      Shot(std::string("drawn_choices_manual_") + std::to_string(exercise) + "_" + language.code);

      // A preset button by Space.
      EnterByTab(gui);
      ASSERT_TRUE(TabToStop(gui, {-1, 2}));
      ASSERT_NE(trainer->GetCurrentPreset()->Tag(), "p2");
      Press(Qt::Key_Space);
      EXPECT_EQ(trainer->GetCurrentPreset()->Tag(), "p2") << "Space chose preset 2";
    }
  }
}

// While the keyboard marks the first step, whose hint opens room below its
// row, the pointer on a step of the last line: that step stays where it
// was, and its hint stands where a pointed step's always does, in line with
// the last line's first step 10 pixels below its lowest row; the marked
// step's hint stays with it, and no hint lies over a button.
TEST_F(DrawnChoicesKeysTest, ThePointedStepsHintKeepsItsPlaceWhileTheKeyboardMarksAnother) {
  StartAt(kLargeTextLanguages[0]);
  auto* bolu = dynamic_cast<TOrvBOLU*>(OpenTab("BOLU"));
  ASSERT_NE(bolu, nullptr);
  TEnvelopeTrainer* trainer = nullptr;
  TTrainerGUI* gui = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenManualModeByKeys(bolu, kBoluLines, trainer, gui));
  ASSERT_TRUE(TabTo(gui));
  const TTrainerGUI::TKeyStop first{0, 0};
  ASSERT_EQ(gui->MarkedStop(), first);

  const TStepCell pointed = gui->Strips.back().Cells.back();
  const QPoint at((pointed.Rect.left + pointed.Rect.right) / 2,
                  (pointed.Rect.top + pointed.Rect.bottom) / 2);
  QMouseEvent move(QEvent::MouseMove, QPointF(at), gui->mapToGlobal(QPointF(at)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(gui, &move);
  ASSERT_EQ(gui->HoverNode, pointed.Node);
  ExpectHintClearOfTheButtons(gui, first);

  const std::vector<TStepCell>& last = gui->Strips.back().Cells;
  EXPECT_EQ(last.back().Rect.top, pointed.Rect.top) << "the pointed step stays put";
  const int lowest = std::max_element(last.begin(), last.end(), [](const auto& a, const auto& b) {
                       return a.Rect.bottom < b.Rect.bottom;
                     })->Rect.bottom;
  const TDrawnText* pointed_hint = Drawn(gui, pointed.Node->GetHint());
  ASSERT_NE(pointed_hint, nullptr) << "the pointed step's hint is drawn";
  EXPECT_EQ(pointed_hint->Box.topLeft(), QPoint(last.front().Rect.left, lowest + 10));
  const TDrawnText* marked_hint = Drawn(gui, HintOf(gui, first));
  ASSERT_NE(marked_hint, nullptr) << "the marked step's hint is drawn";
  EXPECT_LT(marked_hint->Box.top(), gui->Strips[1].Cells.front().Rect.top)
      << "the marked step's hint stands above the second line";
}

// ---- the speed profile ------------------------------------------------------------

// The profile holds two days of measurements of the first class.
void MeasureTwoDays(TKvaProfile* profile) {
  ManualClock clock;
  ScopedClock scoped(clock);
  profile->StoreProfile(1, 60, 90);
  clock.Advance(24LL * 3600 * 1000);
  profile->StoreProfile(1, 70, 100);
  profile->GetCurrentProfile();
}

// Tab walks the chart's stops from the marked one on until Stop is marked.
bool TabToStop(TKvaProgress* chart, int stop) {
  for (size_t i = 0; i <= chart->KeyStops().size() && chart->hasFocus(); ++i) {
    if (chart->KeyMark() == stop) return true;
    Press(Qt::Key_Tab);
  }
  return false;
}

// The profile view by keys: Tab reaches its chart and walks the five classes
// and the history, each marked and in sight; on the history the arrows show
// an earlier day's profile and Space the other lines; Enter or Space on a
// class chooses it, the keyboard goes on to its page, where Space starts the
// measurement; Escape twice comes back to the chart with the keyboard on it.
TEST_F(DrawnChoicesKeysTest, KeysReachTheProfilesClassesAndHistoryAndStartAMeasurement) {
  for (const LearnerLanguage& language : kLargeTextLanguages) {
    SCOPED_TRACE(language.name);
    StartAt(language);
    auto* kva = dynamic_cast<TOrvKVA*>(OpenTab("KVA"));
    ASSERT_NE(kva, nullptr);
    TKvaProfile* profile = KvaAdmin->GetProfile();
    MeasureTwoDays(profile);
    kva->btnProfile->setFocus(Qt::TabFocusReason);
    Turns(2);
    Press(Qt::Key_Return);
    ASSERT_EQ(KvaAdmin->GetActiveView(), kvaViewProfile);
    TKvaProgress* chart = kva->ProgressChart;
    ASSERT_NE(chart, nullptr);
    ASSERT_TRUE(chart->isVisible());
    ASSERT_TRUE(TabTo(chart)) << "Tab reaches the chart";

    const std::vector<int> stops = chart->KeyStops();
    ASSERT_EQ(stops, (std::vector<int>{1, 2, 3, 4, 5, TKvaProgress::HistoryStop}));
    for (const int stop : stops) {
      const std::string what =
          stop == TKvaProgress::HistoryStop ? "the history" : "class " + std::to_string(stop);
      ASSERT_TRUE(chart->hasFocus()) << what << " left the chart";
      ASSERT_EQ(chart->KeyMark(), stop) << "Tab goes on to " << what;
      ExpectStopInSight(chart, chart->StopArea(stop), what + " as Tab reaches it");
      ExpectMarked(chart, chart->StopArea(stop), what);
      Press(Qt::Key_Tab);
    }
    EXPECT_FALSE(chart->hasFocus()) << "Tab leaves the chart after the history";

    ExpectLeavingKeepsTheScroll(chart, [&] { return TabToStop(chart, stops.back()); });

    // The history: the last day first, Left the day before, Space the lines.
    Press(Qt::Key_Backtab);
    ASSERT_EQ(chart->KeyMark(), TKvaProgress::HistoryStop);
    TXMLNode* node = chart->ChartNode();
    EXPECT_EQ(ChartHoverDay(node), 1) << "the last day shows";
    Press(Qt::Key_Left);
    EXPECT_EQ(ChartHoverDay(node), 0);
    ASSERT_NE(chart->HoverNode(), nullptr);
    EXPECT_EQ(chart->HoverNode()->GetAttr("c1m1"), "60") << "the first day's clean speed";
    const std::string lines = node->GetAttr("paint_red");
    Press(Qt::Key_Space);
    EXPECT_NE(node->GetAttr("paint_red"), lines) << "Space shows the other lines";
    Shot(std::string("drawn_choices_profile_history_") + language.code);
    Press(Qt::Key_Tab);
    EXPECT_EQ(ChartHoverDay(node), -1) << "the day goes with the keyboard";

    struct Case {
      int speed_class;
      Qt::Key key;
    } const cases[] = {{3, Qt::Key_Return}, {5, Qt::Key_Space}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.speed_class);
      EnterByTab(chart);
      ASSERT_TRUE(TabToStop(chart, c.speed_class));
      Press(c.key);
      EXPECT_EQ(profile->ChosenClass, c.speed_class) << "the key chose the marked class";
      EXPECT_FALSE(profile->RunActive);
      EXPECT_FALSE(chart->isVisible()) << "the class's page shows";
      EXPECT_TRUE(kva->htmlView()->hasFocus()) << "the keyboard is on the class's page";
      Press(Qt::Key_Space);
      EXPECT_TRUE(profile->RunActive) << "Space started the measurement";
      Shot(std::string("drawn_choices_profile_run_") + language.code);
      Press(Qt::Key_Escape);
      EXPECT_FALSE(profile->RunActive) << "Escape stopped it";
      Press(Qt::Key_Escape);
      EXPECT_TRUE(profile->NoProfileChosen()) << "Escape went back to the classes";
      EXPECT_TRUE(chart->isVisible());
      EXPECT_TRUE(chart->hasFocus()) << "the keyboard is back on the chart";
    }
  }
}

}  // namespace
}  // namespace orv
