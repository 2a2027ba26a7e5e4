// Keys a learner expects in the real main window offscreen, on the smallest
// screen at the largest text size, in German and Japanese: Tab reaches the
// speaker button on every page, marked, and its volume bar opens, turns and
// closes by keys alone, and closes as Tab leaves the button; Space on a
// focused button of the ear course's top bar or on the speaker presses it,
// the exercise's own Space works where no button has the keyboard; Escape
// closes the note-input settings, whose first stop shows the mark as they
// open; Space on a row of the media list chooses it, so that the list's menu
// offers to rename and remove its clip; the speed course's settings panel is
// walked as it reads, every stop marked.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QMenu>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <string>
#include <utility>
#include <vector>

#include "app/MainForm.h"
#include "app/admin/OrvAdmin.h"
#include "app/home/OrvHome.h"
#include "drawing/DrawGrid.h"
#include "drawing/GraphicButton.h"
#include "drawing/MasterVolume.h"
#include "eartraining/pages/EarCourseAdmin.h"
#include "eartraining/pages/EarCourseModule.h"
#include "foundation/MasterVolumeHook.h"
#include "foundation/xml/LocalConfig.h"
#include "foundation/xml/XmlNode.h"
#include "platform/html/HtmlView.h"
#include "shell/Tabs.h"
#include "sound/NoteInputTool.h"
#include "sound/pages/InputSetupForm.h"
#include "speedcourse/pages/AudioSpeedCurveFrame.h"
#include "speedcourse/pages/KvaSettingsFrame.h"
#include "speedcourse/pages/MediaList.h"
#include "speedcourse/pages/OrvKVA.h"
#include "tests/app/KeyboardWalk.h"
#include "tests/app/LargeTextWindow.h"
#include "tests/app/ScreenChecks.h"
#include "tests/support/TestEnvironment.h"

namespace orv {
namespace {

[[maybe_unused]] const bool kSmallScreen = test::UseOffscreenScreen(1024, 600);

using test::Describe;
using test::ExpectMarked;
using test::FocusStop;
using test::kLargeTextLanguages;
using test::LearnerLanguage;
using test::PressKey;
using test::PressTab;
using test::Reaches;
using test::Stop;
using test::TabRound;

class WindowKeysTest : public test::LargeTextWindowTest {};

// Tab from From until Target has the keyboard; whether it got there.
bool TabFromTo(QWidget* from, const QWidget* target, int most = 80) {
  from->setFocus(Qt::TabFocusReason);
  test::RunLoopTurns(3);
  for (int i = 0; i < most && QApplication::focusWidget() != target; ++i) PressTab();
  return QApplication::focusWidget() == target;
}

int StoredMasterVolume() {
  TXMLNode* config = QueryLocalConfig();
  return config != nullptr ? config->GetPathInt("options > master_volume", -1) : -1;
}

// A page as Tab walks it: where the walk starts, the page view whose scroll
// position the volume's keys must leave alone, and the key that opens the
// bar there (on an exercise's page Space is the exercise's).
struct WalkedPage {
  const char* name;
  QWidget* first;
  HtmlView* view;
  Qt::Key opens;
};

// The speaker button with the keyboard on it, as Tab brought it there: the
// page's opening key opens the bar in sight; each key turns the volume by its
// step, the bar staying open and the page neither scrolling nor leaving its
// tab; Escape closes the bar, the volume kept as set; Return opens and closes
// it again.
void ExpectTurnedByKeys(TMasterVolume* speaker, const WalkedPage& page) {
  SCOPED_TRACE(page.name);
  ASSERT_TRUE(speaker->hasFocus());
  const int tab = OrvTabs->GetTabIndex();
  const int scroll = page.view != nullptr ? page.view->VScrollPos() : 0;
  PressKey(page.opens);
  ASSERT_NE(speaker->Bar(), nullptr);
  ASSERT_TRUE(speaker->Bar()->isVisible()) << "the key opens the bar";
  EXPECT_TRUE(speaker->Down());
  test::ExpectInSight(speaker->Bar(), "the volume bar");
  speaker->SetVolume(50);
  struct Turn {
    Qt::Key key;
    int volume;  // after the key
  } const turns[] = {{Qt::Key_Right, 55},   {Qt::Key_Up, 60},     {Qt::Key_Left, 55},
                     {Qt::Key_Down, 50},    {Qt::Key_PageUp, 70}, {Qt::Key_PageDown, 50},
                     {Qt::Key_End, 100},    {Qt::Key_Right, 100}, {Qt::Key_Home, 0},
                     {Qt::Key_PageDown, 0}, {Qt::Key_PageUp, 20}};
  for (const Turn& turn : turns) {
    PressKey(turn.key);
    EXPECT_EQ(speaker->GetVolume(), turn.volume) << QKeySequence(turn.key).toString().toStdString();
    EXPECT_TRUE(speaker->Bar()->isVisible());
    EXPECT_TRUE(speaker->hasFocus());
  }
  EXPECT_EQ(StoredMasterVolume(), 20) << "the machine settings keep the volume";
  PressKey(Qt::Key_Escape);
  EXPECT_FALSE(speaker->Bar()->isVisible()) << "Escape closes the bar";
  EXPECT_FALSE(speaker->Down());
  EXPECT_EQ(speaker->GetVolume(), 20) << "the volume stays as set";
  EXPECT_TRUE(speaker->hasFocus());
  PressKey(Qt::Key_Return);
  EXPECT_TRUE(speaker->Bar()->isVisible()) << "Return opens the bar";
  PressKey(Qt::Key_Down);
  PressKey(Qt::Key_Return);
  EXPECT_FALSE(speaker->Bar()->isVisible()) << "Return closes the bar";
  EXPECT_EQ(speaker->GetVolume(), 15);
  EXPECT_EQ(OrvTabs->GetTabIndex(), tab) << "the keys left the tab";
  if (page.view != nullptr) {
    EXPECT_EQ(page.view->VScrollPos(), scroll) << "the keys scrolled the page";
  }
}

// On the start tab and in both courses, Tab reaches the speaker button,
// which shows the mark every stop shows, and its bar is worked by keys. The
// sound output's volume belongs to the process: it is put back.
TEST_F(WindowKeysTest, TabReachesTheMasterVolumeOnEveryPageAndItsKeysTurnIt) {
  const int kept = QueryMasterVolume();
  for (const LearnerLanguage& language : kLargeTextLanguages) {
    SCOPED_TRACE(language.name);
    StartAt(language);
    TMasterVolume* speaker = MasterVolumeButton;
    ASSERT_NE(speaker, nullptr);
    const auto walk = [&](const WalkedPage& page) {
      SCOPED_TRACE(page.name);
      page.first->setFocus(Qt::TabFocusReason);
      test::RunLoopTurns(3);
      const std::vector<Stop> stops = TabRound();
      EXPECT_TRUE(Reaches(stops, speaker)) << "Tab reaches the speaker button";
      ExpectMarked(Stop{speaker, -1, {}});
      ASSERT_TRUE(TabFromTo(page.first, speaker));
      ExpectTurnedByKeys(speaker, page);
    };
    auto* home = dynamic_cast<TOrvHome*>(HomeModule);
    ASSERT_NE(home, nullptr);
    walk({"start", home->MenuGrid(), nullptr, Qt::Key_Space});
    auto* bolu = dynamic_cast<TOrvBOLU*>(OpenTab("BOLU"));
    ASSERT_NE(bolu, nullptr);
    QWidget* bar = bolu->BarButtons[kBarCourseButton];
    walk({"ear course", bar, bolu->htmlView(), Qt::Key_Space});
    // Where the arrows and Space answer the exercise.
    bolu->SelectTab(kBoluLines);
    Turns(6);
    walk({"ear trainer", bar, bolu->htmlView(), Qt::Key_Return});
    auto* kva = dynamic_cast<TOrvKVA*>(OpenTab("KVA"));
    ASSERT_NE(kva, nullptr);
    walk({"speed course", kva->btnCourse, kva->htmlView(), Qt::Key_Space});
    speaker->setFocus(Qt::TabFocusReason);
    PressKey(Qt::Key_Return);
    Shot(std::string("window_keys_master_volume_") + language.code);
    PressKey(Qt::Key_Escape);
  }
  ApplyMasterVolume(kept);
}

// The sound output's volume belongs to the process: put back when the test
// ends, however it ends.
class KeptMasterVolume {
 public:
  KeptMasterVolume() : kept_(QueryMasterVolume()) {}
  ~KeptMasterVolume() { ApplyMasterVolume(kept_); }
  KeptMasterVolume(const KeptMasterVolume&) = delete;
  KeptMasterVolume& operator=(const KeptMasterVolume&) = delete;

 private:
  int kept_;
};

// The volume bar opened by keys closes as Tab or Shift+Tab takes the
// keyboard off the speaker button, as Escape closes it: the button goes up
// and the volume stays as the keys set it; on the start page, on the ear
// course's exercise page and in the speed course.
TEST_F(WindowKeysTest, TheVolumeBarClosesAsTabLeavesTheSpeaker) {
  const KeptMasterVolume kept;
  struct Leave {
    const char* name;
    Qt::KeyboardModifiers modifiers;
  } const leaves[] = {{"Tab", Qt::NoModifier}, {"Shift+Tab", Qt::ShiftModifier}};
  for (const LearnerLanguage& language : kLargeTextLanguages) {
    SCOPED_TRACE(language.name);
    StartAt(language);
    TMasterVolume* speaker = MasterVolumeButton;
    ASSERT_NE(speaker, nullptr);
    const auto leave_by_keys = [&](const char* page) {
      SCOPED_TRACE(page);
      for (const Leave& leave : leaves) {
        SCOPED_TRACE(leave.name);
        speaker->setFocus(Qt::TabFocusReason);
        Turns(3);
        ASSERT_TRUE(speaker->hasFocus());
        PressKey(Qt::Key_Return);
        ASSERT_NE(speaker->Bar(), nullptr);
        ASSERT_TRUE(speaker->Bar()->isVisible()) << "Return opens the bar";
        speaker->SetVolume(40);
        PressKey(Qt::Key_Right);
        PressKey(Qt::Key_Tab, leave.modifiers);
        EXPECT_FALSE(speaker->hasFocus()) << "the keyboard left the speaker";
        EXPECT_FALSE(speaker->Bar()->isVisible()) << "the bar closed with it";
        EXPECT_FALSE(speaker->Down());
        EXPECT_EQ(speaker->GetVolume(), 45) << "the volume stays as the keys set it";
      }
    };
    leave_by_keys("start");
    auto* bolu = dynamic_cast<TOrvBOLU*>(OpenTab("BOLU"));
    ASSERT_NE(bolu, nullptr);
    bolu->SelectTab(kBoluLines);
    Turns(6);
    leave_by_keys("ear trainer");
    ASSERT_NE(OpenTab("KVA"), nullptr);
    leave_by_keys("speed course");
  }
}

// Space on a focused button of the ear course's top bar presses it, on an
// exercise's page, the exercise stopped or running, as every button does; on
// the speaker button it opens the volume bar. The exercise's own Space starts
// it where the keyboard stands on no button: the tab strip.
TEST_F(WindowKeysTest, SpaceOnAFocusedButtonOfTheEarCoursePressesIt) {
  const KeptMasterVolume kept;
  constexpr int kSpeaker = -1;
  constexpr int kTabStrip = -2;
  struct Case {
    const char* name;
    int page;  // the sub-course shown as Space is pressed
    bool running;
    int button;  // the bar's position, or the speaker, or the tab strip
    int page_after;
    bool running_after;
  } const cases[] = {
      {"Course from Lines", kBoluLines, false, kBarCourseButton, kBoluCourse, false},
      {"Note on a chord from Lines", kBoluLines, false, kBoluNoc, kBoluNoc, false},
      {"Course from note on a chord", kBoluNoc, false, kBarCourseButton, kBoluCourse, false},
      {"Lines from note on a chord", kBoluNoc, false, kBoluLines, kBoluLines, false},
      {"Course from running Lines", kBoluLines, true, kBarCourseButton, kBoluCourse, false},
      {"Start", kBoluLines, false, kBarStartButton, kBoluLines, true},
      {"Stop", kBoluNoc, true, kBarStopButton, kBoluNoc, false},
      {"the speaker on Lines", kBoluLines, false, kSpeaker, kBoluLines, false},
      {"the speaker on a running note on a chord", kBoluNoc, true, kSpeaker, kBoluNoc, true},
      {"the tab strip on Lines", kBoluLines, false, kTabStrip, kBoluLines, true},
  };
  for (const LearnerLanguage& language : kLargeTextLanguages) {
    SCOPED_TRACE(language.name);
    StartAt(language);
    auto* bolu = dynamic_cast<TOrvBOLU*>(OpenTab("BOLU"));
    ASSERT_NE(bolu, nullptr);
    TMasterVolume* speaker = MasterVolumeButton;
    ASSERT_NE(speaker, nullptr);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      bolu->SelectTab(c.page);
      Turns(6);
      if (c.running) bolu->Start();
      Turns(4);
      ASSERT_EQ(bolu->Running, c.running);
      QWidget* pressed = c.button == kSpeaker    ? speaker
                         : c.button == kTabStrip ? OrvTabs->TabControl()
                                                 : bolu->BarButtons[c.button];
      ASSERT_NE(pressed, nullptr);
      ASSERT_TRUE(pressed->isVisible());
      pressed->setFocus(Qt::BacktabFocusReason);
      Turns(3);
      ASSERT_TRUE(pressed->hasFocus());
      PressKey(Qt::Key_Space);
      Turns(4);
      EXPECT_EQ(BoluAdmin->GetActiveModule(), c.page_after) << "the page Space led to";
      EXPECT_EQ(bolu->Running, c.running_after) << "the exercise";
      if (c.button == kSpeaker) {
        ASSERT_NE(speaker->Bar(), nullptr);
        EXPECT_TRUE(speaker->Bar()->isVisible()) << "Space opens the volume bar";
        if (c.running) Shot(std::string("window_keys_space_on_speaker_") + language.code);
        PressKey(Qt::Key_Space);
        EXPECT_FALSE(speaker->Bar()->isVisible()) << "and closes it";
        EXPECT_EQ(bolu->Running, c.running_after) << "the exercise";
      }
      bolu->Stop();
      Turns(4);
    }
  }
}

// Whether Control wholly stands above Other, or beside it on its left, in
// Panel's coordinates: the order in which the two read.
bool ReadsBefore(const QWidget* control, const QWidget* other, const QWidget* panel) {
  const QRect a(control->mapTo(panel, QPoint(0, 0)), control->size());
  const QRect b(other->mapTo(panel, QPoint(0, 0)), other->size());
  if (a.bottom() < b.top()) return true;
  const bool one_line = a.top() <= b.bottom() && b.top() <= a.bottom();
  return one_line && a.left() < b.left();
}

// The speed course's settings panel opened by its button: Tab from the
// button walks each of the panel's controls, the chosen item of each radio
// group among them, in the order the panel reads, every stop visibly marked.
TEST_F(WindowKeysTest, TheSpeedCoursesSettingsAreWalkedAsTheyReadEveryStopMarked) {
  for (const LearnerLanguage& language : kLargeTextLanguages) {
    SCOPED_TRACE(language.name);
    StartAt(language);
    auto* kva = dynamic_cast<TOrvKVA*>(OpenTab("KVA"));
    ASSERT_NE(kva, nullptr);
    kva->btnSettings->setFocus(Qt::TabFocusReason);
    Turns(3);
    PressKey(Qt::Key_Return);
    TfrKvaSettings* panel = kva->SettingsFrame;
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->isVisible()) << "Return opens the panel";

    kva->btnSettings->setFocus(Qt::TabFocusReason);
    Turns(3);
    const std::vector<Stop> stops = TabRound(120);
    ASSERT_GE(stops.size(), 2u);
    ASSERT_EQ(stops.front().widget, kva->btnSettings);
    std::vector<QWidget*> walked;
    for (size_t i = 1; i < stops.size() && panel->isAncestorOf(stops[i].widget); ++i)
      walked.push_back(stops[i].widget);

    std::vector<QWidget*> controls{panel->cbInstruments, panel->btnTestInstr, panel->cbMetronome,
                                   panel->btnTestMM};
    controls.insert(controls.end(), panel->StringButtons.begin(), panel->StringButtons.end());
    controls.insert(controls.end(),
                    {panel->tbSemitones, panel->tbCents, panel->btnStandardTuning,
                     panel->rgViewItems->checkedButton(), panel->rgDotsItems->checkedButton()});
    for (QWidget* control : controls)
      EXPECT_TRUE(std::find(walked.begin(), walked.end(), control) != walked.end())
          << Describe({control}) << " is no stop";
    for (QWidget* stop : walked) {
      EXPECT_TRUE(std::find(controls.begin(), controls.end(), stop) != controls.end())
          << Describe({stop}) << " is a stop";
    }
    for (size_t i = 0; i < walked.size(); ++i)
      for (size_t j = i + 1; j < walked.size(); ++j)
        EXPECT_FALSE(ReadsBefore(walked[j], walked[i], panel))
            << Describe({walked[i]}) << " walked before " << Describe({walked[j]});
    Shot(std::string("window_keys_settings_panel_") + language.code);
    for (QWidget* stop : walked) ExpectMarked({stop});
    kva->HideSettings();
    Turns(2);
  }
}

// What the note-input settings showed as they opened, and how they went.
struct SetupSeen {
  bool shown = false;
  int polls = 0;  // while the form waits for the keyboard
  std::string first_stop;
  int mark_pixels = 0;  // that differ with the keyboard on the first stop and off it
  int mark_least = 0;   // half the edge of the first stop
  bool closed_by_escape = false;
};

// Looks at the settings form once it shows with the keyboard on one of its
// controls (the window's activation hands it over a little later): the
// control and its mark; then presses Escape on it, as the learner does, and
// closes the form itself when Escape did not. A form the keyboard never
// reaches is closed too. Whether it was looked at.
bool LookAtSetupAndPressEscape(SetupSeen& seen, const std::string& shot) {
  constexpr int kMostPolls = 400;
  auto* form = dynamic_cast<TfmInputSetup*>(QApplication::activeModalWidget());
  if (form == nullptr || !form->isVisible()) return false;
  seen.shown = true;
  QWidget* first = QApplication::focusWidget();
  if (first == nullptr || first->window() != form) {
    if (++seen.polls < kMostPolls) return false;
    form->close();
    return true;
  }
  seen.first_stop = Describe(Stop{first, -1, {}});
  form->grab().save(QString::fromStdString(std::string(ORV_TEST_OUTPUT_DIR) + "/" + shot + ".png"));
  const QImage with = first->grab().toImage();
  first->clearFocus();
  test::RunLoopTurns(3);
  const QImage without = first->grab().toImage();
  seen.mark_pixels = test::PixelsChanged(with, without, first->rect());
  seen.mark_least = (first->width() + first->height()) / 2;
  first->setFocus(Qt::OtherFocusReason);
  test::RunLoopTurns(3);
  QTest::keyClick(first, Qt::Key_Escape);
  seen.closed_by_escape = !form->isVisible();
  if (!seen.closed_by_escape) form->close();
  return true;
}

// In the ear course's trainer, its exercise running, Tab reaches the
// note-input strip and Return opens its settings: their first stop has the
// keyboard, visibly marked, and Escape closes them, not the exercise, which
// goes on; the window hands the keyboard back to the strip.
TEST_F(WindowKeysTest, EscapeClosesTheNoteInputSettingsWhoseFirstStopIsMarked) {
  for (const LearnerLanguage& language : kLargeTextLanguages) {
    SCOPED_TRACE(language.name);
    StartAt(language);
    auto* bolu = dynamic_cast<TOrvBOLU*>(OpenTab("BOLU"));
    ASSERT_NE(bolu, nullptr);
    bolu->SelectTab(kBoluLines);
    Turns(6);
    ASSERT_NE(bolu->BoluNoteInput, nullptr);
    QWidget* strip = bolu->BoluNoteInput->Widget();
    bolu->BarButtons[kBarStartButton]->setFocus(Qt::TabFocusReason);
    PressKey(Qt::Key_Space);
    Turns(4);
    ASSERT_TRUE(bolu->Running) << "Space on Start starts the exercise";
    ASSERT_TRUE(TabFromTo(bolu->BarButtons[kBarCourseButton], strip)) << "Tab reaches the strip";
    SetupSeen seen;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      poll.stop();
      if (!LookAtSetupAndPressEscape(seen, std::string("window_keys_input_setup_") + language.code))
        poll.start();
    });
    poll.start();
    PressKey(Qt::Key_Return);
    poll.stop();
    ASSERT_TRUE(seen.shown) << "Return opens the settings";
    EXPECT_FALSE(seen.first_stop.empty()) << "a control of the form has the keyboard";
    EXPECT_GE(seen.mark_pixels, seen.mark_least) << seen.first_stop << " shows no mark";
    EXPECT_TRUE(seen.closed_by_escape) << "Escape closes the settings";
    EXPECT_TRUE(bolu->Running) << "and leaves the exercise running";
    bolu->Stop();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(form_->focusWidget(), strip) << "the keyboard goes back to the strip";
  }
}

// The action of the media list's menu that Tag names.
QAction* MenuAction(const TMediaList* list, int tag) {
  for (QAction* action : list->PopupMenu->actions())
    if (action->data().toInt() == tag) return action;
  return nullptr;
}

// Tab reaches the media list with no row chosen; Space chooses the row the
// keyboard marks, as a click does, and opens nothing; the menu Tab and Space
// open then offers to rename and to remove that clip.
TEST_F(WindowKeysTest, SpaceOnAMediaListRowChoosesItForTheMenu) {
  for (const LearnerLanguage& language : kLargeTextLanguages) {
    SCOPED_TRACE(language.name);
    StartAt(language);
    TfrAudioSpeedCurve* media = OpenMediaView();
    ASSERT_NE(media, nullptr);
    TMediaList* list = media->MediaList;
    TOrvDrawGrid* grid = list->Grid;
    ASSERT_GT(grid->RowCount(), 0);
    ASSERT_TRUE(TabFromTo(list->Button(TMediaList::kTagAdd), grid)) << "Tab reaches the list";
    ASSERT_EQ(list->GetSelectedClip(), nullptr) << "nothing chosen yet";
    TAudioClip* marked = list->ClipsFile->GetClipList()->GetClip(grid->Row());
    ASSERT_NE(marked, nullptr);

    PressKey(Qt::Key_Space);
    Turns(20);  // the list delivers the selection's click a few turns later
    EXPECT_EQ(list->GetSelectedClip(), marked) << "Space chose the marked row";
    EXPECT_EQ(media->CurrentClip(), nullptr) << "and opened nothing";
    EXPECT_TRUE(grid->hasFocus());
    EXPECT_TRUE(list->Button(TMediaList::kTagOpen)->isEnabled()) << "Open follows the choice";

    QToolButton* menu = list->Button(TMediaList::kTagMenu);
    ASSERT_TRUE(TabFromTo(grid, menu)) << "Tab reaches the menu button";
    PressKey(Qt::Key_Space);
    EXPECT_TRUE(list->PopupMenu->isVisible()) << "Space opens the menu";
    for (const int tag : {TMediaList::kTagRename, TMediaList::kTagRemove}) {
      QAction* action = MenuAction(list, tag);
      ASSERT_NE(action, nullptr);
      EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
    }
    Shot(std::string("window_keys_media_menu_") + language.code);
    list->PopupMenu->hide();
    Turns(4);
  }
}

}  // namespace
}  // namespace orv
