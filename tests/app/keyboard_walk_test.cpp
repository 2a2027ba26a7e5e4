// The keyboard and the pointer in the real main window offscreen, on the
// smallest screen at the largest text size, in German and Japanese: Tab goes
// round the Start tab (also logged in, its sync button among the stops) and
// both courses and every place it stops at is visibly marked, page links and
// the ear course's toolbar buttons among them; on each ear trainer's page, the
// tuner and the media view (its speed-curve editor too) every control is
// reached, in sight as Tab reaches it and marked; the courses' top bars are
// walked as they read, volume knobs included, before what stands below them,
// and the knobs turn by the arrows; Enter presses a focused button as Space
// does; a running exercise's answer keys are its own whatever has the focus,
// but for the arrows on a knob, which turn it, and Space on a button, which
// presses it; the speaker button leaves its
// hover colour when the pointer leaves it. The tuner's keyboard sounds the
// notes the arrows choose, and the ear course's answers by them as by a
// click, a note-on-chord answer of either kind landing in the history on
// disk, as one by the controller's Good or Error does; the speed course's
// settings panel is walked where it drops down and hides its page's stops;
// Return opens a media-list row; Ctrl+Shift+C lands on a course that opens;
// the about page with nothing to use is no stop; the translator's editors are
// walked and its captions translated.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeySequence>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStyleOptionButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/MainForm.h"
#include "app/Translator.h"
#include "app/admin/OrvAdmin.h"
#include "app/home/HomeCourses.h"
#include "app/home/HomeDrills.h"
#include "app/home/OrvHome.h"
#include "drawing/DrawGrid.h"
#include "drawing/GraphicButton.h"
#include "drawing/MasterVolume.h"
#include "drawing/VolumeKnob.h"
#include "eartraining/Edge.h"
#include "eartraining/EnvelopeTrainer.h"
#include "eartraining/Question.h"
#include "eartraining/pages/DrillController.h"
#include "eartraining/pages/EarCourseAdmin.h"
#include "eartraining/pages/EarCourseModule.h"
#include "eartraining/pages/TrainerGUI.h"
#include "eartraining/pages/TrainingEnvelopeFrame.h"
#include "foundation/AppStrings.h"
#include "foundation/Files.h"
#include "instruments/VKeyboard2.h"
#include "instruments/pages/HomeTuner.h"
#include "online/HttpHelpers.h"
#include "online/pages/HomeAccount.h"
#include "platform/html/HtmlView.h"
#include "shell/DataFolders.h"
#include "shell/Tabs.h"
#include "sound/NoteInputTool.h"
#include "sound/clips/AudioClip.h"
#include "sound/clips/ClipsFile.h"
#include "sound/pages/BassClipEditor.h"
#include "sound/pages/ClipActionObject.h"
#include "speedcourse/pages/AudioSpeedCurveFrame.h"
#include "speedcourse/pages/KvaAdmin.h"
#include "speedcourse/pages/KvaSettingsFrame.h"
#include "speedcourse/pages/MediaList.h"
#include "speedcourse/pages/OrvKVA.h"
#include "speedcourse/pages/SpeedCurveFrame.h"
#include "tests/app/KeyboardWalk.h"
#include "tests/app/LargeTextWindow.h"
#include "tests/app/ScreenChecks.h"
#include "tests/app/ServiceLogin.h"
#include "tests/support/RecordingSynth.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/test_service/TestService.h"

namespace orv {
namespace {

[[maybe_unused]] const bool kSmallScreen = test::UseOffscreenScreen(1024, 600);

using test::Describe;
using test::ExpectMarked;
using test::FocusOn;
using test::FocusStop;
using test::kLargeTextLanguages;
using test::LearnerLanguage;
using test::PressKey;
using test::PressTab;
using test::Reaches;
using test::Stop;
using test::StopArea;
using test::TabRound;

class KeyboardWalkTest : public test::LargeTextWindowTest {};

TEST_F(KeyboardWalkTest, TabMarksEveryStopOfTheStartTabAndReachesItsLinks) {
  for (const LearnerLanguage& language : kLargeTextLanguages) {
    SCOPED_TRACE(language.name);
    StartAt(language);
    auto* home = dynamic_cast<TOrvHome*>(HomeModule);
    ASSERT_NE(home, nullptr);
    home->MenuGrid()->setFocus(Qt::TabFocusReason);
    test::RunLoopTurns(3);
    const std::vector<Stop> stops = TabRound();
    ASSERT_GE(stops.size(), 4u);
    for (const Stop& stop : stops) ExpectMarked(stop);
    // The user line's login link and the links of the page shown.
    EXPECT_TRUE(Reaches(stops, home->htmlView(), true)) << "the user line's links";
    TOrvFrame* page = home->Page(home->CurrentCode());
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(Reaches(stops, page->htmlView(), true)) << "the page's links";
    Shot(std::string("keyboard_walk_start_") + language.code);
  }
}

// Logged in, the user line holds the learner's name and no link: Tab passes
// it by and stops at the sync button, which Enter and Space press, and at
// the menu; every stop is marked.
TEST_F(KeyboardWalkTest, LoggedInTabReachesAndMarksEveryControlOfTheStartTabsMenu) {
  test::TestService service;
  service.AddAccount({"U1", "anna", "Anna", "anna@example.invalid", "", "secret", ""});
  for (const LearnerLanguage& language : kLargeTextLanguages) {
    SCOPED_TRACE(language.name);
    StartAt(language);
    ASSERT_NO_FATAL_FAILURE(test::LogInToService(service, "anna", "secret"));
    ASSERT_TRUE(OrvAdmin->HandleLink(std::string("cmd:language=") + language.code));
    Turns(8);
    ASSERT_TRUE(OrvAdmin->IsLoggedIn());
    auto* home = dynamic_cast<TOrvHome*>(HomeModule);
    ASSERT_NE(home, nullptr);
    auto* sync = home->findChild<TGraphicButton*>(QStringLiteral("SyncButton"));
    ASSERT_NE(sync, nullptr);
    ASSERT_TRUE(sync->isVisible());

    home->MenuGrid()->setFocus(Qt::TabFocusReason);
    test::RunLoopTurns(3);
    const std::vector<Stop> stops = TabRound();
    for (const Stop& stop : stops) ExpectMarked(stop);
    EXPECT_TRUE(Reaches(stops, sync)) << "the sync button";
    EXPECT_TRUE(Reaches(stops, home->MenuGrid())) << "the menu";
    EXPECT_FALSE(Reaches(stops, home->htmlView())) << "the user line offers nothing to press";

    int presses = 0;
    sync->OnClick = [&](TGraphicButton*) { ++presses; };  // no sync meanwhile
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
      sync->setFocus(Qt::TabFocusReason);
      Turns(2);
      QTest::keyClick(sync, key);
      Turns(2);
    }
    EXPECT_EQ(presses, 2) << "Enter and Space press the sync button";
    Shot(std::string("keyboard_walk_start_logged_in_") + language.code);
  }
}

// Tab walks the stops inside Bar as they read, left to right, each control
// of Walked among them. Stops begin at the bar's first: the bar's stops come
// one after the other, and Tab leaves the bar once, after the last of them,
// for what stands below it.
void ExpectWalkedAsItReads(const std::vector<Stop>& stops, const QWidget* bar,
                           std::initializer_list<QWidget*> walked) {
  size_t left = 0;
  while (left < stops.size() && bar->isAncestorOf(stops[left].widget)) ++left;
  for (size_t i = left; i < stops.size(); ++i)
    EXPECT_FALSE(bar->isAncestorOf(stops[i].widget))
        << Describe(stops[i]) << " after Tab left the bar for " << Describe(stops[left]);
  std::vector<QWidget*> order;
  for (const Stop& stop : stops) {
    if (stop.widget != nullptr && bar->isAncestorOf(stop.widget) &&
        std::find(order.begin(), order.end(), stop.widget) == order.end())
      order.push_back(stop.widget);
  }
  for (QWidget* control : walked)
    EXPECT_TRUE(std::find(order.begin(), order.end(), control) != order.end())
        << Describe({control});
  for (size_t i = 1; i < order.size(); ++i) {
    EXPECT_LT(order[i - 1]->mapTo(bar, QPoint(0, 0)).x(), order[i]->mapTo(bar, QPoint(0, 0)).x())
        << Describe({order[i - 1]}) << " before " << Describe({order[i]});
  }
}

TEST_F(KeyboardWalkTest, TabMarksEveryStopOfBothCoursesAndReachesTheEarCoursesToolbar) {
  for (const LearnerLanguage& language : kLargeTextLanguages) {
    SCOPED_TRACE(language.name);
    StartAt(language);
    auto* bolu = dynamic_cast<TOrvBOLU*>(OpenTab("BOLU"));
    ASSERT_NE(bolu, nullptr);
    QWidget* first = bolu->BarButtons[kBarCourseButton];
    first->setFocus(Qt::TabFocusReason);
    test::RunLoopTurns(3);
    ASSERT_TRUE(first->hasFocus()) << "the ear course's first toolbar button takes the keyboard";
    std::vector<Stop> stops = TabRound();
    for (QWidget* button : bolu->BarButtons) {
      if (dynamic_cast<TGraphicButton*>(button) == nullptr || !button->isVisible() ||
          !button->isEnabled())
        continue;
      EXPECT_TRUE(Reaches(stops, button)) << Describe({button});
    }
    // The toolbar is walked as it reads: its buttons, the volume knobs.
    ExpectWalkedAsItReads(stops, bolu->pnlButtons, {bolu->KnobQuestion, bolu->KnobAnswer});
    for (const Stop& stop : stops) ExpectMarked(stop);
    Shot(std::string("keyboard_walk_ear_course_") + language.code);

    auto* kva = dynamic_cast<TOrvKVA*>(OpenTab("KVA"));
    ASSERT_NE(kva, nullptr);
    kva->btnCourse->setFocus(Qt::TabFocusReason);
    test::RunLoopTurns(3);
    stops = TabRound();
    for (QToolButton* button :
         {kva->btnCourse, kva->btnProfile, kva->btnDrills, kva->btnSolo, kva->btnASC})
      EXPECT_TRUE(Reaches(stops, button)) << Describe({button});
    // The toolbar is walked as it reads: its buttons, the volume knobs, the
    // mixer's button.
    ExpectWalkedAsItReads(stops, kva->pnlButtons,
                          {kva->LeadKnob, kva->MetronomeKnob, kva->MediaKnob, kva->btnSettings});
    for (const Stop& stop : stops) ExpectMarked(stop);
    Shot(std::string("keyboard_walk_speed_course_") + language.code);
  }
}

// The speed course's toolbar in two rows, as the largest text on the
// smallest screen lays it out: the keyboard's order over its shown controls
// reads it row by row, the knobs and the mixer's button at the first row's
// end before the buttons of the second row (greyed ones in their places, for
// when they take the keyboard).
TEST_F(KeyboardWalkTest, TheSpeedCoursesToolbarInTwoRowsIsWalkedRowByRow) {
  for (const LearnerLanguage& language : kLargeTextLanguages) {
    SCOPED_TRACE(language.name);
    StartAt(language);
    auto* kva = dynamic_cast<TOrvKVA*>(OpenTab("KVA"));
    ASSERT_NE(kva, nullptr);
    const int row_height = kva->btnCourse->height();
    const auto row = [&](const QWidget* control) {
      return control->mapTo(kva->pnlButtons, control->rect().center()).y() / row_height;
    };
    std::vector<QWidget*> order;
    QWidget* control = kva->btnCourse;
    for (int i = 0; i < 1000 && (order.empty() || control != order.front()); ++i) {
      if (kva->pnlButtons->isAncestorOf(control) && control->isVisible() &&
          control->focusPolicy() != Qt::NoFocus)
        order.push_back(control);
      control = control->nextInFocusChain();
    }
    ASSERT_TRUE(std::any_of(order.begin(), order.end(), [&](QWidget* c) { return row(c) > 0; }))
        << "the toolbar takes two rows";
    EXPECT_TRUE(std::find(order.begin(), order.end(), kva->btnSettings) != order.end());
    for (size_t i = 1; i < order.size(); ++i) {
      const QWidget* before = order[i - 1];
      const QWidget* after = order[i];
      EXPECT_TRUE(row(before) < row(after) ||
                  (row(before) == row(after) && before->x() < after->x()))
          << Describe({order[i - 1]}) << " before " << Describe({order[i]});
    }
  }
}

// What the trainer display draws shows through its scroll area whole:
// nothing of the area lies over it.
void ExpectDisplayUncovered(TfrTrainingEnvelope* frame) {
  TTrainerGUI* gui = frame->Display();
  ASSERT_NE(gui, nullptr);
  auto* scroll = qobject_cast<QScrollArea*>(gui->parentWidget()->parentWidget());
  ASSERT_NE(scroll, nullptr);
  const QPoint at = gui->mapTo(scroll, QPoint(0, 0));
  const QRect shown = QRect(at, gui->size()) & scroll->viewport()->geometry();
  gui->grab();  // a first paint at a new size may lag
  const QImage through = scroll->grab(shown).toImage();
  const QImage own = gui->grab(shown.translated(-at)).toImage();
  EXPECT_EQ(test::PixelsChanged(through, own, through.rect()), 0)
      << "something lies over the trainer display";
}

// Each trainer of the ear course, its side bar scrolled to the top as the
// trainer opens: Tab reaches the note-input strip and every mode button of
// the side bar, and every control of the tab is in sight as Tab reaches it
// and visibly marked.
TEST_F(KeyboardWalkTest, TabReachesShowsAndMarksEveryControlOfEachEarTrainer) {
  for (const LearnerLanguage& language : kLargeTextLanguages) {
    SCOPED_TRACE(language.name);
    StartAt(language);
    auto* bolu = dynamic_cast<TOrvBOLU*>(OpenTab("BOLU"));
    ASSERT_NE(bolu, nullptr);
    for (const int trainer : {kBoluLines, kBoluNoc}) {
      SCOPED_TRACE(trainer == kBoluLines ? "lines" : "note on a chord");
      bolu->SelectTab(trainer);
      Turns(6);
      ASSERT_TRUE(bolu->pnlModes->isVisible());
      bolu->sbSideBar->verticalScrollBar()->setValue(0);
      QWidget* first = bolu->BarButtons[kBarCourseButton];
      first->setFocus(Qt::TabFocusReason);
      test::RunLoopTurns(3);
      const std::vector<Stop> stops = TabRound(80, bolu);
      int modes = 0;
      for (TGraphicButton* button : bolu->ModeButtons) {
        if (button == nullptr || button->isHidden()) continue;
        ++modes;
        EXPECT_TRUE(Reaches(stops, button)) << Describe({button});
      }
      EXPECT_GE(modes, 3) << "guidelines, automatic and manual at least";
      // The note-input strip above them, whose gear opens its settings.
      ASSERT_NE(bolu->BoluNoteInput, nullptr);
      EXPECT_TRUE(Reaches(stops, bolu->BoluNoteInput->Widget())) << "the note-input strip";
      // The volume knobs as they read, the note/chord balance with the chords.
      if (trainer == kBoluNoc)
        ExpectWalkedAsItReads(stops, bolu->pnlButtons,
                              {bolu->KnobBalance, bolu->KnobQuestion, bolu->KnobAnswer});
      else
        ExpectWalkedAsItReads(stops, bolu->pnlButtons, {bolu->KnobQuestion, bolu->KnobAnswer});
      for (const Stop& stop : stops) ExpectMarked(stop);
      ExpectDisplayUncovered(bolu->GetActiveFrame());
      Shot(std::string("keyboard_walk_ear_trainer_") + std::to_string(trainer) + "_" +
           language.code);
    }
  }
}

// Tab from From until Target has the keyboard; whether it got there.
bool TabFromTo(QWidget* from, const QWidget* target, int most = 80) {
  from->setFocus(Qt::TabFocusReason);
  test::RunLoopTurns(3);
  for (int i = 0; i < most && QApplication::focusWidget() != target; ++i) PressTab();
  return QApplication::focusWidget() == target;
}

// A volume knob Tab reached from From turns by the arrows: Up and Right
// turn it up, Down and Left down, each time by the same step, and Volume
// (as its course keeps it) follows. The page neither scrolls nor leaves its
// tab, and the knob keeps the keyboard.
void ExpectTurnsByTheArrows(QWidget* from, TVolumeKnob* knob, HtmlView* page,
                            const std::function<int()>& volume) {
  SCOPED_TRACE(knob->objectName().toStdString());
  ASSERT_TRUE(TabFromTo(from, knob)) << "Tab reaches the knob";
  knob->SetPosition1(50);
  const int tab = OrvTabs->GetTabIndex();
  const int scroll = page->VScrollPos();
  struct Turn {
    Qt::Key key;
    int direction;
  } const turns[] = {{Qt::Key_Up, 1}, {Qt::Key_Down, -1}, {Qt::Key_Right, 1}, {Qt::Key_Left, -1}};
  for (const Turn& turn : turns) {
    const int before = volume();
    PressKey(turn.key);
    EXPECT_EQ((volume() > before) - (volume() < before), turn.direction)
        << QKeySequence(turn.key).toString().toStdString() << " turned " << before << " to "
        << volume();
    EXPECT_TRUE(knob->hasFocus());
  }
  EXPECT_EQ(knob->GetPosition1(), 50) << "each arrow turned it by one step";
  EXPECT_EQ(page->VScrollPos(), scroll) << "the arrows scrolled the page";
  EXPECT_EQ(OrvTabs->GetTabIndex(), tab) << "the arrows left the tab";
}

// The volume knobs of both courses turn by the arrows once Tab brought the
// keyboard to them: in the ear course's own page and on its trainers' pages,
// where the arrows are otherwise the exercise's answer keys, and in the
// speed course.
TEST_F(KeyboardWalkTest, TheVolumeKnobsOfBothCoursesTurnByTheArrows) {
  for (const LearnerLanguage& language : kLargeTextLanguages) {
    SCOPED_TRACE(language.name);
    StartAt(language);
    auto* bolu = dynamic_cast<TOrvBOLU*>(OpenTab("BOLU"));
    ASSERT_NE(bolu, nullptr);
    ASSERT_NE(BoluAdmin, nullptr);
    const std::function<int()> answer = [] { return BoluAdmin->GetAnswerVolume(); };
    const std::function<int()> question = [] { return BoluAdmin->GetQuestionVolume(); };
    const std::function<int()> balance = [] { return BoluAdmin->GetChordBalance(); };
    for (const int sub_course : {kBoluCourse, kBoluLines, kBoluNoc}) {
      SCOPED_TRACE(sub_course == kBoluCourse  ? "course"
                   : sub_course == kBoluLines ? "lines"
                                              : "noc");
      bolu->SelectTab(sub_course);
      Turns(6);
      QWidget* first = bolu->BarButtons[kBarCourseButton];
      ExpectTurnsByTheArrows(first, bolu->KnobQuestion, bolu->htmlView(), question);
      ExpectTurnsByTheArrows(first, bolu->KnobAnswer, bolu->htmlView(), answer);
      if (sub_course == kBoluNoc)
        ExpectTurnsByTheArrows(first, bolu->KnobBalance, bolu->htmlView(), balance);
    }
    Shot(std::string("keyboard_walk_ear_course_knob_") + language.code);

    auto* kva = dynamic_cast<TOrvKVA*>(OpenTab("KVA"));
    ASSERT_NE(kva, nullptr);
    ASSERT_NE(KvaAdmin, nullptr);
    ExpectTurnsByTheArrows(kva->btnCourse, kva->LeadKnob, kva->htmlView(),
                           [] { return KvaAdmin->GetLeadVolume(); });
    ExpectTurnsByTheArrows(kva->btnCourse, kva->MetronomeKnob, kva->htmlView(),
                           [] { return KvaAdmin->GetMetronomeVolume(); });
  }
}

// The tuner's stops inside the page, in the order Tab reaches them.
std::vector<Stop> TunerStops(const std::vector<Stop>& stops, const TOrvHomeTuner* tuner) {
  std::vector<Stop> inside;
  for (const Stop& stop : stops)
    if (tuner->isAncestorOf(stop.widget)) inside.push_back(stop);
  return inside;
}

// Tab reaches every control of the tuner, each visibly marked, and stops at
// nothing else there: the mode, both bars, both buttons, the keyboard, the
// repeat box with its minus and plus, and the Stop below. Space on the repeat box switches
// the repeat on, and its buttons then step its number; the radio circles are
// as large as the text beside them.
TEST_F(KeyboardWalkTest, TabReachesAndMarksEveryControlOfTheTuner) {
  for (const LearnerLanguage& language : kLargeTextLanguages) {
    SCOPED_TRACE(language.name);
    StartAt(language);
    TOrvHomeTuner* tuner = test::OpenTuner(form_.get());
    ASSERT_NE(tuner, nullptr);
    ASSERT_TRUE(tuner->isVisible());
    // The offsets' bars take the keyboard under a pitch of the learner's own.
    tuner->cbxTunerModeUser->click();
    Turns(3);
    TCustomNumberSpinner* repeat = tuner->AutoRep;
    ASSERT_TRUE(repeat->Disabled()) << "the repeat starts switched off";
    tuner->cbxTunerModeUser->setFocus(Qt::TabFocusReason);
    test::RunLoopTurns(3);
    std::vector<Stop> stops = TunerStops(TabRound(), tuner);
    std::vector<std::string> names;
    for (const Stop& stop : stops) names.push_back(Describe(stop));
    const std::vector<QWidget*> expected = {
        tuner->cbxTunerModeUser, tuner->tbSemitones,    tuner->tbCents, tuner->btnA4,
        tuner->btnUtStop,        tuner->KeyboardView(), repeat,         tuner->btnTunerStopRound};
    std::vector<QWidget*> reached;
    for (const Stop& stop : stops) reached.push_back(stop.widget);
    EXPECT_EQ(reached, expected) << testing::PrintToString(names);
    for (const Stop& stop : stops) ExpectMarked(stop);

    // From the last control at the page's bottom Tab goes round the window
    // and back into the page: each control is in sight as it comes.
    tuner->Scroller->ensureWidgetVisible(tuner->btnTunerStopRound);
    tuner->btnTunerStopRound->setFocus(Qt::TabFocusReason);
    test::RunLoopTurns(3);
    ASSERT_GT(tuner->Scroller->verticalScrollBar()->value(), 0) << "the page scrolled down";
    const std::vector<Stop> round = TabRound(60, tuner);
    EXPECT_TRUE(Reaches(round, tuner->cbxTunerModeUser)) << "back at the mode";

    // Space on the repeat box switches it on; its minus and plus join the walk.
    repeat->setFocus(Qt::TabFocusReason);
    test::RunLoopTurns(3);
    QTest::keyClick(repeat, Qt::Key_Space);
    test::RunLoopTurns(3);
    EXPECT_FALSE(repeat->Disabled()) << "Space switches the repeat on";
    tuner->cbxTunerModeUser->setFocus(Qt::TabFocusReason);
    test::RunLoopTurns(3);
    stops = TunerStops(TabRound(), tuner);
    EXPECT_TRUE(Reaches(stops, repeat->MinusButton())) << "the repeat's minus";
    EXPECT_TRUE(Reaches(stops, repeat->PlusButton())) << "the repeat's plus";
    for (QWidget* button : {static_cast<QWidget*>(repeat->MinusButton()),
                            static_cast<QWidget*>(repeat->PlusButton())})
      if (Reaches(stops, button)) ExpectMarked({button});
    const int number = repeat->Number();
    repeat->PlusButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(repeat->PlusButton(), Qt::Key_Space);
    test::RunLoopTurns(3);
    EXPECT_EQ(repeat->Number(), number + 1) << "Space on the plus steps the number up";
    Shot(std::string("keyboard_walk_tuner_") + language.code);

    // The radio circles beside text of 32 points.
    for (QRadioButton* radio : {tuner->cbxTunerModeCP, tuner->cbxTunerModeUser}) {
      QStyleOptionButton option;
      option.initFrom(radio);
      const QRect circle =
          radio->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, radio);
      EXPECT_GE(circle.height(), radio->fontMetrics().height() / 2) << radio->text().toStdString();
    }
  }
}

// The media view with a clip open: Tab reaches the speed-curve editor's
// buttons and its grid with the rest of the tab, each in sight as Tab
// reaches it and visibly marked; with none open the grid, which then edits
// nothing, is no stop.
TEST_F(KeyboardWalkTest, TabReachesShowsAndMarksTheMediaViewsSpeedCurveEditor) {
  for (const LearnerLanguage& language : kLargeTextLanguages) {
    SCOPED_TRACE(language.name);
    StartAt(language);
    TfrAudioSpeedCurve* media = OpenMediaView();
    ASSERT_NE(media, nullptr);
    TOrvKVA* kva = nullptr;
    for (QObject* up = media->parent(); up != nullptr && kva == nullptr; up = up->parent())
      kva = dynamic_cast<TOrvKVA*>(up);
    ASSERT_NE(kva, nullptr);
    TfrSpeedCurve* editor = kva->SpeedCurveFrame;
    ASSERT_NE(editor, nullptr);
    // With no clip open the editor edits nothing, and Tab passes its grid by.
    ASSERT_EQ(media->CurrentClip(), nullptr);
    kva->btnCourse->setFocus(Qt::TabFocusReason);
    test::RunLoopTurns(3);
    EXPECT_FALSE(Reaches(TabRound(100, kva), editor->pbGrid)) << "the grid with no clip";

    TAudioClip* demo = media->ClipsFile->GetClipList()->GetClip(0);
    ASSERT_NE(demo, nullptr);
    media->ShowClip(demo);
    ASSERT_TRUE(WaitForLoad(media));
    ASSERT_TRUE(editor->isVisible());
    ASSERT_TRUE(editor->IsCurveMode());
    kva->btnCourse->setFocus(Qt::TabFocusReason);
    test::RunLoopTurns(3);
    const std::vector<Stop> stops = TabRound(100, kva);
    for (QWidget* control :
         std::initializer_list<QWidget*>{editor->btnMetronome, editor->btnUp, editor->btnDown,
                                         editor->btnPlus, editor->btnMinus, editor->pbGrid})
      EXPECT_TRUE(Reaches(stops, control)) << Describe({control});
    for (const Stop& stop : stops) ExpectMarked(stop);
    Shot(std::string("keyboard_walk_media_") + language.code);
  }
}

// Enter on a course of the list opens its tab; on a greyed one, which only
// the earlier edition has, it opens nothing and its page stays.
TEST_F(KeyboardWalkTest, EnterOnAGreyedCourseOpensNoTab) {
  for (const LearnerLanguage& language : kLargeTextLanguages) {
    SCOPED_TRACE(language.name);
    StartAt(language);
    ASSERT_NE(CoursesPage, nullptr);
    TOrvDrawGrid* list = CoursesPage->Grid();
    ASSERT_NE(list, nullptr);
    const auto row_of = [](const std::string& code) {
      for (int i = 0; i < OrvAdmin->Courses()->Count(); ++i)
        if (OrvAdmin->Courses()->GetCourse(i)->Tag() == code) return i;
      return -1;
    };
    struct Case {
      const char* code;
      bool opens;
    } cases[] = {{"BRO", false}, {"KVA", true}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.code);
      const int row = row_of(c.code);
      ASSERT_GE(row, 0);
      ASSERT_EQ(OrvAdmin->Courses()->GetCourse(row)->IsInVersion3(), c.opens);
      OrvAdmin->GoHome();
      Turns(4);
      const int tabs = OrvAdmin->GetTabCount();
      list->SetItemIndex(row);
      list->setFocus(Qt::TabFocusReason);
      Turns(20);  // the list delivers the selection's click a few turns later
      ASSERT_TRUE(list->hasFocus());
      ASSERT_EQ(list->GetItemIndex(), row);
      QTest::keyClick(list, Qt::Key_Return);
      Turns(20);  // the list delivers its click a few turns later
      EXPECT_EQ(OrvAdmin->GetTabCount(), tabs + (c.opens ? 1 : 0));
      EXPECT_EQ(OrvTabs->GetTabIndex() > 0, c.opens) << "the tab shown";
    }
  }
}

// Ctrl+Shift+C as it is typed: the modifier keys go down first and up last.
void PressCtrlShift(QWindow* window, Qt::Key key) {
  QTest::keyPress(window, Qt::Key_Control, Qt::ControlModifier);
  QTest::keyPress(window, Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier);
  QTest::keyClick(window, key, Qt::ControlModifier | Qt::ShiftModifier);
  QTest::keyRelease(window, Qt::Key_Shift, Qt::ControlModifier);
  QTest::keyRelease(window, Qt::Key_Control, Qt::NoModifier);
  test::RunLoopTurns(8);
}

// From a course's tab, Ctrl+Shift+C shows the course list with the keyboard
// on it: the arrows choose a course and Enter opens it.
TEST_F(KeyboardWalkTest, CtrlShiftCPutsTheKeyboardOnTheCourseList) {
  StartAt(kLargeTextLanguages[0]);
  ASSERT_NE(OpenTab("KVA"), nullptr);
  ASSERT_GT(OrvTabs->GetTabIndex(), 0);
  PressCtrlShift(form_->windowHandle(), Qt::Key_C);
  ASSERT_EQ(OrvTabs->GetTabIndex(), 0) << "the home tab";
  ASSERT_NE(CoursesPage, nullptr);
  ASSERT_TRUE(CoursesPage->isVisible());
  TOrvDrawGrid* list = CoursesPage->Grid();
  ASSERT_NE(list, nullptr);
  QWidget* focus = QApplication::focusWidget();
  ASSERT_EQ(focus, list) << "the keyboard is on "
                         << (focus != nullptr ? Describe({focus}) : std::string("nothing"));
  int kva = -1;
  for (int i = 0; i < OrvAdmin->Courses()->Count(); ++i)
    if (OrvAdmin->Courses()->GetCourse(i)->Tag() == "KVA") kva = i;
  ASSERT_GE(kva, 0);
  list->SetItemIndex(kva == 0 ? 1 : 0);
  Turns(20);  // the list delivers the selection's click a few turns later
  const Qt::Key toward = kva == 0 ? Qt::Key_Up : Qt::Key_Down;
  for (int i = 0; i < list->RowCount() && list->GetItemIndex() != kva; ++i) {
    QTest::keyClick(QApplication::focusWidget(), toward);
    Turns(4);
  }
  ASSERT_EQ(list->GetItemIndex(), kva) << "the arrows walk the list";
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  Turns(20);  // the list delivers its click a few turns later
  EXPECT_GT(OrvTabs->GetTabIndex(), 0) << "Enter opened the course";
}

// The drills page's list is no stop of Tab while it is empty: nothing there
// to choose, and no row to mark. With a drill it is one, marked.
TEST_F(KeyboardWalkTest, TheEmptyDrillsListIsNoTabStopUntilItHoldsADrill) {
  for (const LearnerLanguage& language : kLargeTextLanguages) {
    SCOPED_TRACE(language.name);
    StartAt(language);
    PressCtrlShift(form_->windowHandle(), Qt::Key_D);
    auto* home = dynamic_cast<TOrvHome*>(HomeModule);
    ASSERT_NE(home, nullptr);
    auto* page = dynamic_cast<TOrvHomeDrills*>(home->Page(kHomeDrills));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->isVisible());
    ASSERT_EQ(page->LV->topLevelItemCount(), 0);
    page->Button1->setFocus(Qt::TabFocusReason);
    test::RunLoopTurns(3);
    std::vector<Stop> stops = TabRound();
    EXPECT_TRUE(Reaches(stops, page->Button1));
    EXPECT_FALSE(Reaches(stops, page->LV)) << "the empty list";
    for (const Stop& stop : stops) ExpectMarked(stop);

    page->LV->addTopLevelItem(new QTreeWidgetItem(QStringList{"SAR", "00:00", "Scale"}));
    page->Button1->setFocus(Qt::TabFocusReason);
    test::RunLoopTurns(3);
    stops = TabRound();
    EXPECT_TRUE(Reaches(stops, page->LV)) << "the list with a drill";
    if (Reaches(stops, page->LV)) ExpectMarked({page->LV});
    page->LV->clear();
    page->Button1->setFocus(Qt::TabFocusReason);
    test::RunLoopTurns(3);
    EXPECT_FALSE(Reaches(TabRound(), page->LV)) << "the list emptied again";
  }
}

// Enter on a focused button presses it once, as Space does: a page's form
// button, a course's toolbar button and a drawn toolbar button.
TEST_F(KeyboardWalkTest, EnterPressesTheFocusedButtonOnce) {
  StartAt(kLargeTextLanguages[0]);
  OrvAdmin->ShowHomeItem(kHomeAccount);
  Turns(8);
  auto* home = dynamic_cast<TOrvHome*>(HomeModule);
  ASSERT_NE(home, nullptr);
  auto* account = dynamic_cast<TOrvHomeAccount*>(home->Page(kHomeAccount));
  ASSERT_NE(account, nullptr);
  account->ExecuteCommand("account_status:login_form");
  Turns(10);
  QPushButton* submit = nullptr;
  for (const HtmlFormControl& control : account->htmlView()->FormControls())
    if (auto* button = qobject_cast<QPushButton*>(control.widget)) submit = button;
  ASSERT_NE(submit, nullptr) << "the login form's button";

  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
    const std::unique_ptr<char[]> key_name(QTest::toString(key));  // the caller's to free
    SCOPED_TRACE(key_name.get());
    int clicks = 0;
    const auto counter = QObject::connect(submit, &QAbstractButton::clicked, [&] { ++clicks; });
    submit->setFocus(Qt::TabFocusReason);
    Turns(2);
    ASSERT_TRUE(submit->hasFocus());
    QTest::keyClick(submit, key);
    Turns(4);
    QObject::disconnect(counter);
    EXPECT_EQ(clicks, 1) << "the login form's button";
    // The form shows again after the press: the next round finds its button anew.
    submit = nullptr;
    for (const HtmlFormControl& control : account->htmlView()->FormControls())
      if (auto* button = qobject_cast<QPushButton*>(control.widget)) submit = button;
    ASSERT_NE(submit, nullptr);
  }

  auto* kva = dynamic_cast<TOrvKVA*>(OpenTab("KVA"));
  ASSERT_NE(kva, nullptr);
  int tool_clicks = 0;
  QObject::connect(kva->btnProfile, &QAbstractButton::clicked, [&] { ++tool_clicks; });
  kva->btnProfile->setFocus(Qt::TabFocusReason);
  Turns(2);
  QTest::keyClick(kva->btnProfile, Qt::Key_Return);
  Turns(4);
  EXPECT_EQ(tool_clicks, 1) << "the speed course's Profile button";

  auto* bolu = dynamic_cast<TOrvBOLU*>(OpenTab("BOLU"));
  ASSERT_NE(bolu, nullptr);
  auto* lines = dynamic_cast<TGraphicButton*>(bolu->BarButtons[kBoluLines]);
  ASSERT_NE(lines, nullptr);
  int drawn_clicks = 0;
  const TGraphicButton::TClickEvent click = lines->OnClick;
  lines->OnClick = [&](TGraphicButton* sender) {
    ++drawn_clicks;
    click(sender);
  };
  lines->setFocus(Qt::TabFocusReason);
  Turns(2);
  QTest::keyClick(lines, Qt::Key_Return);
  Turns(4);
  EXPECT_EQ(drawn_clicks, 1) << "the ear course's Lines button";
  EXPECT_TRUE(lines->Down()) << "the Lines trainer is chosen";
}

// The ear course beside the speed course, the tab strip having the keyboard
// as a click on the ear course's tab leaves it: while the lines' page shows,
// the arrows and Space are the exercise's. "Good" pressed while the question
// plays is refused and leaves the tab shown (the strip would go on to the
// next tab); once the question takes answers it is the answer. Space on a
// focused toolbar button presses it, as every button takes it; with no
// button focused it plays the question again.
TEST_F(KeyboardWalkTest, ARunningExercisesAnswerKeysAreItsOwnWhateverHasTheFocus) {
  for (const LearnerLanguage& language : kLargeTextLanguages) {
    SCOPED_TRACE(language.name);
    StartAt(language);
    auto* bolu = dynamic_cast<TOrvBOLU*>(OpenTab("BOLU"));
    ASSERT_NE(bolu, nullptr);
    ASSERT_NE(OpenTab("KVA"), nullptr);
    // The exercises play on a synthesiser that sounds only when told to.
    test::TRecordingSynth synth;
    for (TfrTrainingEnvelope* frame : bolu->Frames)
      if (frame != nullptr) frame->Trainer()->Synth = &synth;
    const int bolu_tab = OrvTabs->GetTabIndex() - 1;
    ASSERT_EQ(OrvAdmin->GetModuleOfTab(bolu_tab), bolu);
    OrvAdmin->ShowTabModule(bolu_tab);
    OrvTabs->TabControl()->setCurrentIndex(bolu_tab);
    Turns(4);
    QTest::mouseClick(bolu->BarButtons[kBoluLines], Qt::LeftButton);
    Turns(4);
    ASSERT_EQ(BoluAdmin->GetActiveModule(), kBoluLines);
    OrvTabs->TabControl()->setFocus(Qt::MouseFocusReason);
    Turns(2);
    const auto press = [](Qt::Key key) {
      QTest::keyClick(QApplication::focusWidget(), key);
      Turns(4);
    };
    // What the controller's "Good" takes.
    const auto answerable = [bolu] {
      TEnvelopeTrainer* trainer = bolu->GetActiveTrainer();
      return trainer != nullptr && trainer->CanAnswerWith("1");
    };
    const auto same_tab = [&] {
      EXPECT_EQ(OrvTabs->GetTabIndex(), bolu_tab);
      EXPECT_TRUE(bolu->isVisible());
    };

    // Before the start too: no answer, and the tab stays.
    press(Qt::Key_Right);
    same_tab();
    EXPECT_FALSE(bolu->IsRunning());

    press(Qt::Key_Space);  // starts the line
    ASSERT_TRUE(bolu->IsRunning());
    ASSERT_TRUE(bolu->DrillController->IsShown());
    ASSERT_TRUE(OrvTabs->TabControl()->hasFocus());
    ASSERT_FALSE(answerable()) << "the question plays";
    for (int i = 0; i < 2; ++i) {
      press(Qt::Key_Right);
      same_tab();
    }
    EXPECT_EQ(bolu->DrillController->ScorePainter.Results, "") << "no answer was taken";

    synth.DeliverMarkersUpTo(UINT32_MAX);
    Turns(4);
    ASSERT_TRUE(answerable());
    // A focused button takes Space as its press: Lines, down already, does
    // nothing, and the question does not play again.
    QWidget* lines = bolu->BarButtons[kBoluLines];
    lines->setFocus(Qt::TabFocusReason);
    Turns(2);
    ASSERT_TRUE(lines->hasFocus());
    int plays = synth.PlayCount;
    press(Qt::Key_Space);
    EXPECT_EQ(synth.PlayCount, plays) << "Space pressed Lines";
    EXPECT_TRUE(bolu->IsRunning());
    EXPECT_EQ(BoluAdmin->GetActiveModule(), kBoluLines);
    same_tab();

    OrvTabs->TabControl()->setFocus(Qt::MouseFocusReason);
    Turns(2);
    plays = synth.PlayCount;
    press(Qt::Key_Space);
    EXPECT_EQ(synth.PlayCount, plays + 1) << "with no button focused the question plays again";
    EXPECT_TRUE(bolu->IsRunning());
    same_tab();
    ASSERT_TRUE(answerable());
    press(Qt::Key_Right);
    same_tab();
    EXPECT_EQ(bolu->DrillController->ScorePainter.Results, "Y") << "Good, once it was asked";
    ASSERT_FALSE(answerable()) << "the next question plays";
    press(Qt::Key_Right);
    same_tab();
    EXPECT_EQ(bolu->DrillController->ScorePainter.Results, "Y");
    bolu->Stop();
    Turns(4);
  }
}

// The speaker button in the tab strip shows its hover colour while the
// pointer is over it and its own colours again once the pointer left: what
// the screen shows, not a fresh paint.
TEST_F(KeyboardWalkTest, TheSpeakerButtonLeavesItsHoverColourOnLeave) {
  StartAt(kLargeTextLanguages[0]);
  TMasterVolume* speaker = MasterVolumeButton;
  ASSERT_NE(speaker, nullptr);
  QWindow* window = form_->windowHandle();
  const QRect at(speaker->mapTo(form_.get(), QPoint(0, 0)), speaker->size());
  const auto on_screen = [&] {
    Turns(4);
    return window->screen()
        ->grabWindow(form_->winId(), at.x(), at.y(), at.width(), at.height())
        .toImage();
  };
  QTest::mouseMove(window, at.center() + QPoint(0, at.height()));
  const QImage before = on_screen();
  ASSERT_FALSE(before.isNull());
  QTest::mouseMove(window, at.center());
  EXPECT_TRUE(speaker->IsMouseInside());
  const QImage hover = on_screen();
  EXPECT_GT(test::PixelsChanged(before, hover, hover.rect()), at.width() * at.height() / 4)
      << "the hover colour shows";
  QTest::mouseMove(window, at.center() + QPoint(0, at.height()));
  EXPECT_FALSE(speaker->IsMouseInside());
  EXPECT_EQ(test::PixelsChanged(before, on_screen(), hover.rect()), 0) << "the hover colour stays";
}

// The notes the tuner sounded on its channel, in order.
std::vector<int> SoundedNotes(const test::TRecordingSynth& synth) {
  std::vector<int> notes;
  for (const test::TRecordedEvent& event : synth.OfKind("note"))
    if (event.channel == TOrvHomeTuner::kChannel && event.value > 0) notes.push_back(event.key);
  return notes;
}

// Runs the loop until the tuner sounds Note (at most a few seconds).
bool WaitForSounding(const TOrvHomeTuner* tuner, int note) {
  for (int turn = 0; turn < 3000 && tuner->SoundingNote() != note; ++turn) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return tuner->SoundingNote() == note;
}

// The tuner's keyboard by keys alone: Tab from the Stop beside the offsets
// reaches it, marked and in sight, on A4; the arrows move the marked key (a
// semitone sideways, an octave up and down) and Space and Return sound it.
// The hint above it says so in the learner's language.
TEST_F(KeyboardWalkTest, TheTunersKeyboardSoundsTheNotesTheArrowsChoose) {
  for (const LearnerLanguage& language : kLargeTextLanguages) {
    SCOPED_TRACE(language.name);
    StartAt(language);
    TOrvHomeTuner* tuner = test::OpenTuner(form_.get());
    ASSERT_NE(tuner, nullptr);
    TVKeyboard2* piano = tuner->KeyboardView();
    ASSERT_NE(piano, nullptr);
    test::TRecordingSynth synth;
    tuner->Synth = &synth;
    EXPECT_EQ(tuner->lbUtClick->text().toStdString(),
              Translate("Click a key of the keyboard, or choose one with the arrow keys and press "
                        "Space, to hear its note and tune your instrument to it"));
    EXPECT_NE(tuner->lbUtClick->text().toStdString(),
              "Click a key of the keyboard, or choose one with the arrow keys and press Space, to "
              "hear its note and tune your instrument to it")
        << "in the learner's language";

    tuner->btnUtStop->setFocus(Qt::TabFocusReason);
    test::RunLoopTurns(3);
    PressTab();
    ASSERT_EQ(QApplication::focusWidget(), piano) << "Tab after the offsets' Stop";
    test::ExpectInSight(piano, piano->rect(), "the keyboard as Tab reaches it");
    EXPECT_EQ(piano->KeyCursor(), TOrvHomeTuner::kA4);

    struct Step {
      std::vector<Qt::Key> moves;
      Qt::Key sound;
      int note;
    };
    const Step steps[] = {
        {{}, Qt::Key_Space, TOrvHomeTuner::kA4},
        {{Qt::Key_Right, Qt::Key_Right, Qt::Key_Right}, Qt::Key_Return, 72},
        {{Qt::Key_Down, Qt::Key_Left}, Qt::Key_Space, 59},
        {{Qt::Key_Up, Qt::Key_Up}, Qt::Key_Enter, 83},
    };
    std::vector<int> expected;
    for (const Step& step : steps) {
      SCOPED_TRACE(step.note);
      for (Qt::Key key : step.moves) QTest::keyClick(piano, key);
      test::RunLoopTurns(2);
      EXPECT_EQ(piano->KeyCursor(), step.note) << "the marked key";
      QTest::keyClick(piano, step.sound);
      EXPECT_TRUE(WaitForSounding(tuner, step.note));
      expected.push_back(step.note);
      EXPECT_EQ(piano->GetKeyMark(step.note), TOrvHomeTuner::kMark) << "the sounding key's mark";
      EXPECT_EQ(QApplication::focusWidget(), piano) << "the keyboard keeps the keys";
    }
    EXPECT_EQ(SoundedNotes(synth), expected);

    // The marked key shows where it stands: it looks different from its
    // neighbour's place.
    const QImage here = piano->grab().toImage();
    QTest::keyClick(piano, Qt::Key_Right);
    test::RunLoopTurns(2);
    const QImage moved = piano->grab().toImage();
    const QRect key = piano->KeyRect(83);
    EXPECT_GE(test::PixelsChanged(here, moved, key), key.width()) << "the mark left B5";
    Shot(std::string("keyboard_walk_tuner_keys_") + language.code);
    tuner->Stop();
    tuner->Synth = nullptr;
  }
}

// The lines of the exercise Name's history on disk (its file in the
// learner's folder) that hold an answer's result: right at once ("Y") or
// after errors ("X").
std::vector<std::string> HistoryAnswerLines(const std::string& name) {
  std::vector<std::string> lines;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(UsersFolder)) {
    const std::string path = entry.path().string();
    if (!entry.is_regular_file() || path.find(name) == std::string::npos ||
        !path.ends_with(".sync"))
      continue;
    static const std::regex tag("<[^>]*>");
    const std::string text = std::regex_replace(LoadFileText(path), tag, "\n");
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      std::erase_if(line, [](char c) { return c == '\r' || c == '\t' || c == ' '; });
      if (line.find("=E") != std::string::npos && (line.ends_with('Y') || line.ends_with('X')))
        lines.push_back(line);
    }
  }
  return lines;
}

// The running exercise's question once it takes answers, its markers
// delivered as the synthesiser reaches them; null when none did within a
// few seconds.
TQuestion* AnswerableQuestion(TOrvBOLU* bolu, test::TRecordingSynth& synth) {
  for (int turn = 0; turn < 5000; ++turn) {
    synth.DeliverMarkersUpTo(UINT32_MAX);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    TEnvelopeTrainer* trainer = bolu->GetActiveTrainer();
    TQuestion* question = trainer != nullptr && trainer->ActiveEdge != nullptr
                              ? trainer->ActiveEdge->GetQuestion(false)
                              : nullptr;
    if (question != nullptr && question->CanAnswerNow(false)) return question;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return nullptr;
}

// The note that answers the question right: a melodic line's first note; on
// a chord the chord's root when the note comes first, else the note.
int RightNote(TQuestion* question, int trainer) {
  if (trainer == kBoluLines) {
    for (const unsigned char note : question->GetPhrase())
      if (note > 10) return note;
    return 0;
  }
  return question->GetPathBool("n2c", false) ? 60 + question->GetPathInt("root", 0) % 12
                                             : question->GetPathInt("note", 0);
}

// Moves the drawn keyboard's marked key towards Note by the arrows alone:
// the octaves up or down, then the semitones sideways.
void MarkKeyByArrows(TVKeyboard2* piano, int note) {
  for (int i = 0; i < 12 && note - piano->KeyCursor() >= 12; ++i) PressKey(Qt::Key_Up);
  for (int i = 0; i < 12 && piano->KeyCursor() - note >= 12; ++i) PressKey(Qt::Key_Down);
  for (int i = 0; i < 24 && piano->KeyCursor() < note; ++i) PressKey(Qt::Key_Right);
  for (int i = 0; i < 24 && piano->KeyCursor() > note; ++i) PressKey(Qt::Key_Left);
}

// The ear course's drawn keyboard by keys: on each trainer's page Tab
// reaches it right after the top bar, in sight and marked (on the course's
// own pages it answers nothing and is no stop). A running exercise's arrows
// and Space are then the keyboard's: the arrows move its marked key, Space
// and Return sound it and answer with it, the answer a click on that key
// gives. A note-on-chord question answered by a click, the next by the keys,
// each lands as a line of the exercise's history on disk.
TEST_F(KeyboardWalkTest, TheEarCoursesKeyboardAnswersByTheKeysAsByAClick) {
  for (const LearnerLanguage& language : kLargeTextLanguages) {
    SCOPED_TRACE(language.name);
    StartAt(language);
    auto* bolu = dynamic_cast<TOrvBOLU*>(OpenTab("BOLU"));
    ASSERT_NE(bolu, nullptr);
    TVKeyboard2* piano = bolu->BoluKeyboard;
    ASSERT_NE(piano, nullptr);
    bolu->SelectTab(kBoluCourse);
    Turns(6);
    bolu->BarButtons[kBarCourseButton]->setFocus(Qt::TabFocusReason);
    test::RunLoopTurns(3);
    EXPECT_FALSE(Reaches(TabRound(), piano)) << "no stop on the course's own pages";

    // The exercises play on a synthesiser that sounds only when told to.
    test::TRecordingSynth synth;
    TCourseSynth* const sounding = bolu->Frames[kBoluNoc]->Trainer()->Synth;
    for (TfrTrainingEnvelope* frame : bolu->Frames)
      if (frame != nullptr) frame->Trainer()->Synth = &synth;
    for (const int trainer : {kBoluLines, kBoluNoc}) {
      SCOPED_TRACE(trainer == kBoluLines ? "lines" : "note on a chord");
      bolu->SelectTab(trainer);
      Turns(6);
      ASSERT_TRUE(TabFromTo(bolu->KnobAnswer, piano, 1)) << "Tab after the top bar's last stop";
      test::ExpectInSight(piano, piano->rect(), "the keyboard as Tab reaches it");
      ExpectMarked({piano});

      bolu->BarButtons[kBarStartButton]->setFocus(Qt::TabFocusReason);
      Turns(2);
      PressKey(Qt::Key_Space);
      ASSERT_TRUE(bolu->IsRunning());
      TQuestion* question = AnswerableQuestion(bolu, synth);
      ASSERT_NE(question, nullptr);
      const int note = RightNote(question, trainer);
      FocusOn({piano});
      MarkKeyByArrows(piano, note);
      EXPECT_EQ(piano->KeyCursor(), note);
      EXPECT_TRUE(bolu->IsRunning()) << "the arrows gave no answer of the controller";
      EXPECT_EQ(question->GetPathText("answer"), "") << "the arrows gave no answer";
      PressKey(Qt::Key_Space);
      EXPECT_EQ(question->GetLastAnswerNote(), note) << "Space answered with the marked key";
      EXPECT_EQ(question->GetAnswerSource(), kAnswerFromKeyboard) << "as a click on it would";
      EXPECT_EQ(QApplication::focusWidget(), piano) << "the keyboard keeps the keys";
      bolu->Stop();
      Turns(4);
    }

    // Notes on chords: a click answers one question, Return the next; each
    // answer is a line on disk.
    const size_t lines_before = HistoryAnswerLines("bolu_nocs").size();
    bolu->Start();
    TQuestion* clicked = AnswerableQuestion(bolu, synth);
    ASSERT_NE(clicked, nullptr);
    QTest::mouseClick(piano, Qt::LeftButton, Qt::NoModifier,
                      piano->KeyRect(RightNote(clicked, kBoluNoc)).center());
    Turns(4);
    EXPECT_EQ(clicked->GetAnswerSource(), kAnswerFromKeyboard);
    EXPECT_EQ(HistoryAnswerLines("bolu_nocs").size(), lines_before + 1) << "the click's line";
    TQuestion* keyed = AnswerableQuestion(bolu, synth);
    ASSERT_NE(keyed, nullptr);
    FocusOn({piano});
    MarkKeyByArrows(piano, RightNote(keyed, kBoluNoc));
    PressKey(Qt::Key_Return);
    EXPECT_EQ(keyed->GetAnswerSource(), kAnswerFromKeyboard);
    EXPECT_EQ(HistoryAnswerLines("bolu_nocs").size(), lines_before + 2) << "the keys' line";
    Shot(std::string("keyboard_walk_ear_keyboard_") + language.code);
    bolu->Stop();
    Turns(4);
    for (TfrTrainingEnvelope* frame : bolu->Frames)
      if (frame != nullptr) frame->Trainer()->Synth = sounding;
  }
}

// The ticks of the markers that open a question for answers, in the order
// the exercise sent them.
std::vector<std::uint32_t> AnswersOpenedAt(const test::TRecordingSynth& synth) {
  std::vector<std::uint32_t> ticks;
  for (const test::TRecordedEvent& marker : synth.OfKind("marker"))
    if (marker.text == "can_answer=1") ticks.push_back(marker.tick);
  return ticks;
}

// The question the exercise plays after Opened questions took answers, its
// markers delivered as the synthesiser reaches them: those before it opens
// for answers, the page given time to show what they changed, then the
// rest. Null when no question opened within a few seconds.
TQuestion* QuestionOpenedLater(TOrvBOLU* bolu, test::TRecordingSynth& synth, size_t opened) {
  for (int turn = 0; turn < 5000 && AnswersOpenedAt(synth).size() <= opened; ++turn) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const std::vector<std::uint32_t> ticks = AnswersOpenedAt(synth);
  if (ticks.size() <= opened) return nullptr;
  synth.DeliverMarkersUpTo(ticks[opened] - 1);
  test::RunLoopTurns(4);
  return AnswerableQuestion(bolu, synth);
}

// A note-on-chord question answered by the controller's "Good" (Right) and
// the next by its "Error" (Left), whatever has the focus: the controller
// shows each taken once the question takes answers, however long after its
// last change, and each lands as a line of the exercise's history on disk.
TEST_F(KeyboardWalkTest, GoodAndErrorAnswerANoteOnAChordIntoTheHistory) {
  for (const LearnerLanguage& language : kLargeTextLanguages) {
    SCOPED_TRACE(language.name);
    StartAt(language);
    auto* bolu = dynamic_cast<TOrvBOLU*>(OpenTab("BOLU"));
    ASSERT_NE(bolu, nullptr);
    test::TRecordingSynth synth;
    TCourseSynth* const sounding = bolu->Frames[kBoluNoc]->Trainer()->Synth;
    bolu->Frames[kBoluNoc]->Trainer()->Synth = &synth;
    bolu->SelectTab(kBoluNoc);
    Turns(6);
    OrvTabs->TabControl()->setFocus(Qt::MouseFocusReason);
    Turns(2);
    bolu->Start();
    struct Press {
      Qt::Key key;
      int button;
      const char* result;
    };
    for (const Press press : {Press{Qt::Key_Right, 4, "Y"}, Press{Qt::Key_Left, 3, "X"}}) {
      SCOPED_TRACE(press.result);
      const size_t lines = HistoryAnswerLines("bolu_nocs").size();
      TQuestion* question = QuestionOpenedLater(bolu, synth, press.button == 4 ? 0 : 1);
      ASSERT_NE(question, nullptr);
      Turns(4);
      EXPECT_TRUE(bolu->DrillController->Buttons[press.button].Enabled) << "shown as taken";
      PressKey(press.key);
      EXPECT_EQ(question->GetResult(), press.result);
      EXPECT_EQ(HistoryAnswerLines("bolu_nocs").size(), lines + 1) << "the answer's line";
    }
    bolu->Stop();
    Turns(4);
    bolu->Frames[kBoluNoc]->Trainer()->Synth = sounding;
  }
}

// The speed course's settings panel open: Tab from its button walks its
// controls, and only then what follows the button; no link of the page and
// no control standing wholly under the panel is a stop. Closed, the links
// under it are stops again.
TEST_F(KeyboardWalkTest, TheSettingsPanelIsWalkedWhereItDropsDownAndHidesWhatItCovers) {
  for (const LearnerLanguage& language : kLargeTextLanguages) {
    SCOPED_TRACE(language.name);
    StartAt(language);
    auto* kva = dynamic_cast<TOrvKVA*>(OpenTab("KVA"));
    ASSERT_NE(kva, nullptr);
    HtmlView* page = kva->htmlView();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->isVisible());
    kva->btnSettings->setFocus(Qt::TabFocusReason);
    test::RunLoopTurns(2);
    QTest::keyClick(kva->btnSettings, Qt::Key_Return);
    test::RunLoopTurns(4);
    QWidget* panel = kva->SettingsFrame;
    ASSERT_TRUE(panel->isVisible());
    std::vector<int> covered;
    for (int link = 0; link < page->LinkCount(); ++link)
      if (page->LinkUnderCover(link)) covered.push_back(link);
    ASSERT_FALSE(covered.empty()) << "a link of the page stands under the panel";

    kva->btnSettings->setFocus(Qt::TabFocusReason);
    test::RunLoopTurns(2);
    const std::vector<Stop> stops = TabRound(120);
    ASSERT_GE(stops.size(), 3u);
    ASSERT_EQ(stops.front().widget, kva->btnSettings);
    size_t in_panel = 1;
    while (in_panel < stops.size() && panel->isAncestorOf(stops[in_panel].widget)) ++in_panel;
    EXPECT_GE(in_panel, 4u) << "the panel's controls right after its button";
    const QRect cover(panel->mapTo(form_.get(), QPoint(0, 0)), panel->size());
    for (size_t i = 0; i < stops.size(); ++i) {
      const Stop& stop = stops[i];
      if (panel->isAncestorOf(stop.widget)) {
        EXPECT_LT(i, in_panel) << Describe(stop) << " apart from the panel's other controls";
        continue;
      }
      if (stop.widget == page) {
        EXPECT_TRUE(std::find(covered.begin(), covered.end(), stop.link) == covered.end())
            << Describe(stop) << " under the panel";
      }
      const QRect area = StopArea(stop);
      const QRect at(stop.widget->mapTo(form_.get(), area.topLeft()), area.size());
      EXPECT_FALSE(cover.contains(at)) << Describe(stop) << " under the panel";
    }
    Shot(std::string("keyboard_walk_settings_panel_") + language.code);

    kva->HideSettings();
    test::RunLoopTurns(2);
    ASSERT_FALSE(panel->isVisible());
    FocusOn({page, 0});
    for (int i = 0; i < page->LinkCount() && page->FocusedLink() != covered.front(); ++i)
      PressTab();
    EXPECT_EQ(page->FocusedLink(), covered.front()) << "the link the panel covered, once it closed";
  }
}

// Return on a row of the media list opens its clip, as a double click does:
// a row Home chose, and the row Tab left marked with nothing chosen yet.
TEST_F(KeyboardWalkTest, ReturnOnAMediaListRowOpensIt) {
  struct Case {
    const char* name;
    bool home_first;
  } const cases[] = {{"chosen by Home", true}, {"only marked", false}};
  for (const LearnerLanguage& language : kLargeTextLanguages) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(language.name) + ", " + c.name);
      StartAt(language);
      TfrAudioSpeedCurve* media = OpenMediaView();
      ASSERT_NE(media, nullptr);
      ASSERT_EQ(media->CurrentClip(), nullptr);
      TOrvDrawGrid* list = media->MediaList->Grid;
      ASSERT_GT(list->RowCount(), 0);
      list->setFocus(Qt::TabFocusReason);
      test::RunLoopTurns(3);
      ASSERT_TRUE(list->hasFocus());
      ASSERT_EQ(media->MediaList->GetSelectedClip(), nullptr) << "nothing chosen yet";
      if (c.home_first) {
        QTest::keyClick(list, Qt::Key_Home);
        Turns(20);  // the list delivers the selection's click a few turns later
        EXPECT_EQ(media->CurrentClip(), nullptr) << "Home chooses the row, opens nothing";
      }
      TClipList* clips = media->MediaList->ClipsFile->GetClipList();
      ASSERT_NE(clips, nullptr);
      TAudioClip* meant = clips->GetClip(list->Row());
      ASSERT_NE(meant, nullptr) << "the row the keyboard marks";
      QTest::keyClick(list, Qt::Key_Return);
      ASSERT_TRUE(WaitForLoad(media));
      EXPECT_EQ(media->CurrentClip(), meant) << "Return opened the row";
    }
  }
}

// Ctrl+Shift+C puts the keyboard on a course Enter opens: a greyed course
// chosen last, which only the earlier edition has, gives way to the nearest
// one of this edition; an openable one stays chosen.
TEST_F(KeyboardWalkTest, CtrlShiftCLandsOnACourseThatOpens) {
  StartAt(kLargeTextLanguages[1]);
  ASSERT_NE(CoursesPage, nullptr);
  TOrvDrawGrid* list = CoursesPage->Grid();
  const auto row_of = [](const std::string& code) {
    for (int i = 0; i < OrvAdmin->Courses()->Count(); ++i)
      if (OrvAdmin->Courses()->GetCourse(i)->Tag() == code) return i;
    return -1;
  };
  struct Case {
    const char* chosen;
    bool stays;
  } cases[] = {{"BRO", false}, {"KVA", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    const int row = row_of(c.chosen);
    ASSERT_GE(row, 0);
    list->SetItemIndex(row);
    Turns(20);  // the list delivers the selection's click a few turns later
    ASSERT_NE(OpenTab("KVA"), nullptr);
    PressCtrlShift(form_->windowHandle(), Qt::Key_C);
    ASSERT_EQ(QApplication::focusWidget(), list);
    const TOrvUserCourse* course = CoursesPage->SelectedCourse();
    ASSERT_NE(course, nullptr);
    EXPECT_TRUE(course->IsInVersion3()) << course->Tag() << " chosen";
    EXPECT_EQ(list->GetItemIndex() == row, c.stays);
  }
}

// The about page shows the version and the learner and holds nothing to
// use: Tab passes it by.
TEST_F(KeyboardWalkTest, TheAboutPageWithNothingToUseIsNoStop) {
  for (const LearnerLanguage& language : kLargeTextLanguages) {
    SCOPED_TRACE(language.name);
    StartAt(language);
    OrvAdmin->ShowHomeItem(kHomeAbout);
    Turns(8);
    auto* home = dynamic_cast<TOrvHome*>(HomeModule);
    ASSERT_NE(home, nullptr);
    TOrvFrame* about = home->Page(kHomeAbout);
    ASSERT_NE(about, nullptr);
    ASSERT_TRUE(about->isVisible());
    HtmlView* view = about->htmlView();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->LinkCount(), 0);
    ASSERT_EQ(view->VScrollMax(), 0) << "the page shows whole";
    home->MenuGrid()->setFocus(Qt::TabFocusReason);
    test::RunLoopTurns(3);
    const std::vector<Stop> stops = TabRound();
    EXPECT_TRUE(Reaches(stops, home->MenuGrid()));
    EXPECT_FALSE(Reaches(stops, view)) << "the about page";
  }
}

// The translator's tab and its help row speak the learner's language, and
// Tab walks both its editors, the English source and the translation, each
// marked, and goes on past them.
TEST_F(KeyboardWalkTest, TabWalksTheTranslatorsEditorsAndItsCaptionsAreTranslated) {
  for (const LearnerLanguage& language : kLargeTextLanguages) {
    SCOPED_TRACE(language.name);
    StartAt(language);
    TOrvTtranslator* translator = OpenTranslator();
    ASSERT_NE(translator, nullptr);
    ASSERT_TRUE(translator->isVisible());
    const std::string caption =
        OrvTabs->TabControl()->tabText(OrvTabs->GetTabIndex()).toStdString();
    EXPECT_EQ(caption, Translate("Translator"));
    EXPECT_NE(caption, "Translator") << "in the learner's language";
    const std::string help = TOrvTtranslator::GetRowText(translator->Data()->GetChild(0));
    EXPECT_EQ(help, Translate("Help"));
    EXPECT_NE(help, "Help") << "in the learner's language";

    // An item of a module chosen, the editors hold its texts.
    translator->ModuleList()->SetItemIndex(1);
    Turns(20);  // the list delivers the selection's click a few turns later
    translator->ItemList()->SetItemIndex(0);
    Turns(20);
    ASSERT_NE(translator->CurrentItem(), nullptr);
    ASSERT_TRUE(translator->TranslationEditor()->isEnabled());
    translator->ModuleList()->setFocus(Qt::TabFocusReason);
    test::RunLoopTurns(3);
    const std::vector<Stop> stops = TabRound(80, translator);
    EXPECT_TRUE(Reaches(stops, translator->SourceEditor())) << "the source";
    EXPECT_TRUE(Reaches(stops, translator->TranslationEditor())) << "the translation";
    EXPECT_TRUE(Reaches(stops, translator->TV)) << "Tab goes on past the editors";
    for (QWidget* editor : {static_cast<QWidget*>(translator->SourceEditor()),
                            static_cast<QWidget*>(translator->TranslationEditor())})
      if (Reaches(stops, editor)) ExpectMarked({editor});
  }
}

}  // namespace
}  // namespace orv
