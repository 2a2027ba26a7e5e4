// Both courses in the real main window, offscreen: what their side bars hold
// when a tab comes back from a restart behind another one, and whether every
// toolbar button can be clicked at the smallest window size.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/MainForm.h"
#include "app/admin/OrvAdmin.h"
#include "drawing/DrawGrid.h"
#include "drawing/GraphicButton.h"
#include "drawing/NumberSpinner.h"
#include "drawing/Slider.h"
#include "drawing/VolumeKnob.h"
#include "eartraining/EnvelopeTrainer.h"
#include "eartraining/pages/EarCourseAdmin.h"
#include "eartraining/pages/EarCourseModule.h"
#include "platform/html/HtmlView.h"
#include "shell/ItemGrid.h"
#include "speedcourse/KvaTune.h"
#include "speedcourse/pages/KvaAdmin.h"
#include "speedcourse/pages/OrvKVA.h"
#include "speedcourse/pages/SpeedCurveFrame.h"
#include "tests/app/CourseWindowTest.h"
#include "tests/shell/ShellTestSupport.h"

namespace orv {
namespace {

class CourseLayoutTest : public test::CourseWindowTest {
 protected:
  void SetUp() override {
    CourseWindowTest::SetUp();
    StartCourseWindow();
  }

  static TOrvModule* OpenTab(const std::string& code) {
    TOrvModule* module = OrvAdmin->OpenTabByName(code, true);
    Turns(6);
    return module;
  }
  static int TabIndexOf(const TOrvModule* module) {
    for (int i = 0; i < OrvAdmin->GetTabCount(); ++i)
      if (OrvAdmin->GetModuleOfTab(i) == module) return i;
    return -1;
  }
  static TOrvModule* ModuleOfTab(const std::string& code) {
    for (int i = 0; i < OrvAdmin->GetTabCount(); ++i)
      if (OrvAdmin->GetTabInfo(i)->Tag() == code) return OrvAdmin->GetModuleOfTab(i);
    return nullptr;
  }
  static void ShowTab(const TOrvModule* module) {
    OrvAdmin->ShowTabModule(TabIndexOf(module));
    Turns(6);
  }
  // Home in front, then a new window over the same folder: the course tab
  // comes back without being shown.
  void RestartBehindHome() {
    OrvAdmin->ShowTabModule(0);
    Turns(4);
    StartCourseWindow();
  }
};

// ---- side bars after a restart ------------------------------------------------

struct BoluCase {
  const char* name;
  int sub_course;
  int mode;  // 0: the course pages, no mode
};

// What the ear course's side bar must hold for the stored sub-course; Shown
// says whether the tab is in front (then the widgets are on screen).
void ExpectBoluSideBar(TOrvBOLU* module, const BoluCase& c, bool shown) {
  SCOPED_TRACE(std::string(c.name) + (shown ? " shown" : " in the background"));
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module->Admin()->GetActiveModule(), c.sub_course);
  EXPECT_EQ(module->isVisible(), shown);
  TFrameItemGrid* grid = module->ItemGrid();
  ASSERT_NE(grid, nullptr);
  if (c.mode == 0) {
    EXPECT_TRUE(grid->isVisibleTo(module)) << "the page list";
    EXPECT_GT(grid->RowCount(), 0);
    if (shown) EXPECT_GT(grid->height(), 100) << "laid out once shown";
    EXPECT_FALSE(module->pnlModes->isVisibleTo(module));
    return;
  }
  EXPECT_FALSE(grid->isVisibleTo(module));
  EXPECT_TRUE(module->pnlModes->isVisibleTo(module)) << "the mode buttons";
  TEnvelopeTrainer* trainer = module->GetActiveTrainer();
  ASSERT_NE(trainer, nullptr);
  EXPECT_EQ(trainer->GetMode(), c.mode) << "the chosen mode survives";
  for (int tag : {tmInfo, tmAuto, tmManual}) {
    TGraphicButton* button = module->ModeButtons[tag];
    EXPECT_TRUE(button->isVisibleTo(module)) << "mode " << tag;
    EXPECT_GT(button->height(), 10) << "mode " << tag;
    EXPECT_EQ(button->width(), module->pnlSideBar->width()) << "mode " << tag;
    EXPECT_EQ(button->Down(), tag == c.mode) << "mode " << tag;
  }
  EXPECT_GE(module->pnlModes->height(), module->ModeButtons[tmManual]->geometry().bottom());
}

TEST_F(CourseLayoutTest, TheEarCourseRestoredBehindHomeKeepsItsSideBarAndMode) {
  const BoluCase cases[] = {
      {"course pages", kBoluCourse, 0},
      {"lines, manual", kBoluLines, tmManual},
      {"lines, guidelines", kBoluLines, tmInfo},
      {"notes on chords, manual", kBoluNoc, tmManual},
  };
  for (const BoluCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::UseFreshDataFolder();
    StartCourseWindow();
    auto* module = dynamic_cast<TOrvBOLU*>(OpenTab("BOLU"));
    ASSERT_NE(module, nullptr);
    module->SelectTab(c.sub_course);
    if (c.mode != 0) {
      TGraphicButton* button = module->ModeButtons[c.mode];
      QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
      Turns(4);
    }
    ExpectBoluSideBar(module, c, true);

    RestartBehindHome();
    module = dynamic_cast<TOrvBOLU*>(ModuleOfTab("BOLU"));
    ExpectBoluSideBar(module, c, false);
    ShowTab(module);
    ExpectBoluSideBar(module, c, true);
  }
}

struct KvaCase {
  const char* name;
  int view;
};

// The speed course's side bar for its view: the page list in the course
// view, the speed-curve editor in the others but Profile; in the media view
// without a clip the editor is the media trainer's (its curve, no drill
// metronome slider, no cue spinners).
void ExpectKvaSideBar(TOrvKVA* module, int view) {
  ASSERT_NE(module, nullptr);
  ASSERT_NE(KvaAdmin, nullptr);
  EXPECT_EQ(KvaAdmin->GetActiveView(), view);
  TFrameItemGrid* grid = module->ItemGrid();
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->isVisibleTo(module), view == kvaViewCourse);
  if (view == kvaViewCourse) {
    EXPECT_GT(grid->RowCount(), 0);
    if (module->isVisible()) {
      EXPECT_GT(grid->height(), 100) << "the page list has room once shown";
      EXPECT_GT(grid->width(), 100);
    }
  }
  TfrSpeedCurve* editor = module->SpeedCurveFrame;
  ASSERT_NE(editor, nullptr);
  if (view == kvaViewMedia) {
    EXPECT_TRUE(editor->isVisibleTo(module));
    EXPECT_TRUE(editor->MediaMode);
    EXPECT_FALSE(editor->slMM->isVisibleTo(module)) << "a drill's metronome slider";
    for (auto* spinner : {editor->ns1, editor->ns2, editor->ns3, editor->ns1m, editor->ns2m})
      EXPECT_FALSE(spinner->isVisibleTo(module)) << "a drill's cue spinner";
  }
  if (view == kvaViewProfile) EXPECT_FALSE(editor->isVisibleTo(module));
}

TEST_F(CourseLayoutTest, TheSpeedCourseRestoredBehindHomeKeepsItsSideBar) {
  const KvaCase cases[] = {
      {"course", kvaViewCourse},
      {"profile", kvaViewProfile},
      {"drills", kvaViewDrills},
      {"media", kvaViewMedia},
  };
  for (const KvaCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::UseFreshDataFolder();
    StartCourseWindow();
    auto* module = dynamic_cast<TOrvKVA*>(OpenTab("KVA"));
    ASSERT_NE(module, nullptr);
    module->SwitchView(c.view, false);
    Turns(6);
    ExpectKvaSideBar(module, c.view);

    RestartBehindHome();
    module = dynamic_cast<TOrvKVA*>(ModuleOfTab("KVA"));
    ASSERT_NE(module, nullptr);
    EXPECT_FALSE(module->isVisible());
    ExpectKvaSideBar(module, c.view);
    ShowTab(module);
    ExpectKvaSideBar(module, c.view);
    // Back to the course pages without a resize: the list is there.
    module->btnCourse->click();
    Turns(6);
    ExpectKvaSideBar(module, kvaViewCourse);
  }
}

// ---- the page list after a restart in any view --------------------------------

// The page list of a course's page view, once that view is in front.
void ExpectPageList(TOrvModule* module) {
  ASSERT_NE(module, nullptr);
  TFrameItemGrid* grid = module->ItemGrid();
  ASSERT_NE(grid, nullptr);
  EXPECT_TRUE(grid->isVisible()) << "the page list shows";
  EXPECT_GT(grid->RowCount(), 0) << "the course's pages are listed";
  EXPECT_GT(grid->height(), 100) << "the page list has room";
  EXPECT_GT(grid->width(), 100);
  // The rows are drawn in the grid inside, which fills the list.
  const QWidget* rows = grid->Grid();
  EXPECT_TRUE(rows->isVisible());
  EXPECT_GE(rows->height(), grid->contentsRect().height()) << "the rows have room";
  EXPECT_GE(rows->width(), grid->contentsRect().width());
}

struct RestartCase {
  const char* name;
  const char* course;  // the tab's code
  int view;            // the sub-course or view left at the close
  bool in_front;       // the course's tab is the one shown at the close
};

// The view the course shows now: the ear course's sub-course, the speed
// course's view.
int ShownView(TOrvModule* module) {
  if (auto* bolu = dynamic_cast<TOrvBOLU*>(module)) return bolu->Admin()->GetActiveModule();
  return KvaAdmin != nullptr ? KvaAdmin->GetActiveView() : -1;
}

// Back to the page view as the learner goes: the "Course" button.
void ClickCourseButton(TOrvModule* module) {
  if (auto* bolu = dynamic_cast<TOrvBOLU*>(module)) {
    auto* button = static_cast<TGraphicButton*>(bolu->BarButtons[kBarCourseButton]);
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
  } else if (auto* kva = dynamic_cast<TOrvKVA*>(module)) {
    kva->btnCourse->click();
  }
  test::RunLoopTurns(6);
}

TEST_F(CourseLayoutTest, EveryViewComesBackAfterARestartAndThePageListWithIt) {
  const RestartCase cases[] = {
      {"ear course, pages", "BOLU", kBoluCourse, true},
      {"ear course, lines", "BOLU", kBoluLines, true},
      {"ear course, notes on chords", "BOLU", kBoluNoc, true},
      {"ear course, lines, behind Home", "BOLU", kBoluLines, false},
      {"speed course, pages", "KVA", kvaViewCourse, true},
      {"speed course, profile", "KVA", kvaViewProfile, true},
      {"speed course, drills", "KVA", kvaViewDrills, true},
      {"speed course, solo", "KVA", kvaViewSolo, true},
      {"speed course, media", "KVA", kvaViewMedia, true},
      {"speed course, solo, behind Home", "KVA", kvaViewSolo, false},
  };
  for (const RestartCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::UseFreshDataFolder();
    StartCourseWindow();
    TOrvModule* module = OpenTab(c.course);
    ASSERT_NE(module, nullptr);
    if (auto* bolu = dynamic_cast<TOrvBOLU*>(module)) {
      bolu->SelectTab(c.view);
    } else {
      static_cast<TOrvKVA*>(module)->SwitchView(c.view, false);
    }
    Turns(6);
    ASSERT_EQ(ShownView(module), c.view);
    if (!c.in_front) OrvAdmin->ShowTabModule(0);
    Turns(4);

    // Three restarts in a row: each finds the view that was left.
    for (int restart = 1; restart <= 3; ++restart) {
      SCOPED_TRACE(restart);
      StartCourseWindow();
      module = ModuleOfTab(c.course);
      ASSERT_NE(module, nullptr);
      EXPECT_EQ(module->isVisible(), c.in_front);
      if (!c.in_front) ShowTab(module);
      EXPECT_EQ(ShownView(module), c.view) << "the view left at the close";
      if (c.view == kBoluCourse || c.view == kvaViewCourse) ExpectPageList(module);
      if (!c.in_front) OrvAdmin->ShowTabModule(0);
      Turns(4);
    }
    ShowTab(module);
    ClickCourseButton(module);
    ExpectPageList(module);
  }
}

// The drill open at the close is open again after a restart, with its page
// and its phrase, not the drills menu.
TEST_F(CourseLayoutTest, AnOpenDrillComesBackAfterARestart) {
  auto* module = dynamic_cast<TOrvKVA*>(OpenTab("KVA"));
  ASSERT_NE(module, nullptr);
  module->btnDrills->click();
  Turns(6);
  // Drill 1.2 as the learner opens it: its link on the drills menu.
  const std::string menu = module->htmlView()->DocumentSource();
  const std::string before_link = "1.2&nbsp;<a href=\"";
  const size_t start = menu.find(before_link);
  ASSERT_NE(start, std::string::npos) << menu;
  const size_t link_start = start + before_link.size();
  const std::string link = menu.substr(link_start, menu.find('"', link_start) - link_start);
  ASSERT_TRUE(KvaAdmin->HandleLink(link));
  Turns(6);
  const int32_t drill = KvaAdmin->DrillId;
  ASSERT_GT(drill, 3000) << link;
  const std::string drill_page = module->htmlView()->DocumentSource();
  ASSERT_FALSE(drill_page.empty());

  for (int restart = 1; restart <= 2; ++restart) {
    SCOPED_TRACE(restart);
    StartCourseWindow();
    module = dynamic_cast<TOrvKVA*>(ModuleOfTab("KVA"));
    ASSERT_NE(module, nullptr);
    Turns(6);
    EXPECT_EQ(KvaAdmin->GetActiveView(), kvaViewDrills);
    EXPECT_EQ(KvaAdmin->DrillId, drill);
    EXPECT_EQ(KvaTune->TuneID, drill) << "the drill's phrase is loaded";
    EXPECT_EQ(module->htmlView()->DocumentSource(), drill_page);
    EXPECT_TRUE(module->SpeedCurveFrame->isVisible()) << "the drill's speed curve";
    EXPECT_EQ(module->SpeedCurveFrame->GetDrillId(), std::to_string(drill));
  }

  // Drills again closes the drill; the next start shows the menu.
  module->btnDrills->click();
  Turns(6);
  EXPECT_EQ(KvaAdmin->DrillId, 0);
  StartCourseWindow();
  Turns(6);
  EXPECT_EQ(KvaAdmin->GetActiveView(), kvaViewDrills);
  EXPECT_EQ(KvaAdmin->DrillId, 0);
}

// ---- the smallest window ------------------------------------------------------

// Every shown control of the bar is what a click at its centre reaches, and
// the whole of it lies inside the tab.
void ExpectClickable(QWidget* module, QWidget* bar, const std::vector<QWidget*>& controls) {
  for (QWidget* control : controls) {
    if (control == nullptr || control->isHidden()) continue;
    SCOPED_TRACE(control->objectName().toStdString() + " " +
                 control->property("tag").toString().toStdString());
    const QRect in_bar = control->geometry();
    QWidget* hit = bar->childAt(in_bar.center());
    while (hit != nullptr && hit != control && hit->parentWidget() != bar)
      hit = hit->parentWidget();
    EXPECT_EQ(hit, control) << "something else lies over its centre";
    const QRect in_module(control->mapTo(module, QPoint(0, 0)), control->size());
    EXPECT_TRUE(module->rect().contains(in_module)) << "cut off by the tab's edge";
  }
}

TEST_F(CourseLayoutTest, AtTheSmallestWindowEveryToolbarButtonTakesAClickAtItsCentre) {
  // 1024 x 600, or the screen's room where that is less (as offscreen).
  const QSize smallest = form_->minimumSize();
  const QRect room = form_->screen()->availableGeometry();
  EXPECT_TRUE(smallest.width() == 1024 || smallest.width() <= room.width()) << smallest.width();
  EXPECT_TRUE(smallest.height() == 600 || smallest.height() <= room.height()) << smallest.height();
  form_->resize(200, 150);
  Turns(4);
  EXPECT_GE(form_->width(), smallest.width()) << "the window keeps its minimum";
  EXPECT_GE(form_->height(), smallest.height());
  EXPECT_LE(form_->width(), std::max(smallest.width(), room.width()));

  auto* kva = dynamic_cast<TOrvKVA*>(OpenTab("KVA"));
  ASSERT_NE(kva, nullptr);
  for (int view : {kvaViewCourse, kvaViewMedia}) {
    SCOPED_TRACE(view);
    kva->SwitchView(view, false);
    Turns(6);
    std::vector<QWidget*> controls(kva->ToolbarItems.begin(), kva->ToolbarItems.end());
    for (QWidget* item :
         {static_cast<QWidget*>(kva->btnSettings), static_cast<QWidget*>(kva->LeadKnob),
          static_cast<QWidget*>(kva->MetronomeKnob), static_cast<QWidget*>(kva->MediaKnob)})
      controls.push_back(item);
    ExpectClickable(kva, kva->pnlButtons, controls);
  }
  // The buttons' captions keep their glyphs and text.
  EXPECT_GE(kva->btnSolo->width(), kva->btnSolo->iconSize().width());
  Shot("smallest_window_speed_course");

  auto* bolu = dynamic_cast<TOrvBOLU*>(OpenTab("BOLU"));
  ASSERT_NE(bolu, nullptr);
  for (int sub_course : {kBoluCourse, kBoluLines, kBoluNoc}) {
    SCOPED_TRACE(sub_course);
    bolu->SelectTab(sub_course);
    Turns(6);
    std::vector<QWidget*> controls(bolu->BarButtons.begin(), bolu->BarButtons.end());
    for (QWidget* knob :
         {static_cast<QWidget*>(bolu->KnobAnswer), static_cast<QWidget*>(bolu->KnobQuestion),
          static_cast<QWidget*>(bolu->KnobBalance)})
      controls.push_back(knob);
    ExpectClickable(bolu, bolu->pnlButtons, controls);
    if (sub_course == kBoluCourse) continue;
    // The mode buttons fit in the side bar under the note-input strip.
    std::vector<QWidget*> modes(bolu->ModeButtons.begin(), bolu->ModeButtons.end());
    ExpectClickable(bolu, bolu->pnlModes, modes);
    EXPECT_LE(bolu->pnlModes->geometry().bottom(), bolu->pnlSideBar->height());
  }
  Shot("smallest_window_ear_course");
}

// The caption a button shows and the font it is drawn in; no caption for
// other controls.
struct ShownCaption {
  QString text;
  QFont font;
};
std::optional<ShownCaption> CaptionOf(const QWidget* control) {
  if (const auto* button = qobject_cast<const QToolButton*>(control))
    return ShownCaption{button->text(), button->font()};
  if (const auto* button = dynamic_cast<const TGraphicButton*>(control))
    return ShownCaption{QString::fromStdString(button->Caption()),
                        button->CaptionFont(button->State())};
  return std::nullopt;
}

// The buttons of one row keep one height whatever the language makes of
// their captions, and every caption of a row stays inside its button.
void ExpectOneHeight(const std::vector<QWidget*>& row, const std::string& what) {
  std::vector<QWidget*> shown;
  for (QWidget* button : row)
    if (button != nullptr && !button->isHidden()) shown.push_back(button);
  ASSERT_FALSE(shown.empty()) << what;
  for (QWidget* button : shown) {
    const std::string name = what + ": " + button->objectName().toStdString();
    EXPECT_EQ(button->height(), shown.front()->height()) << name;
    EXPECT_GT(button->height(), 10) << name;
    const std::optional<ShownCaption> caption = CaptionOf(button);
    if (!caption || caption->text.isEmpty()) continue;
    const QFontMetrics metrics(caption->font);
    EXPECT_LE(metrics.horizontalAdvance(caption->text), button->width())
        << name << " \"" << caption->text.toStdString() << "\"";
    EXPECT_LE(metrics.height(), button->height()) << name;
  }
}

TEST_F(CourseLayoutTest, ButtonsOfOneRowShareOneHeightInEveryLanguage) {
  // Each language with the caption its course buttons must then show.
  struct Language {
    const char* code;
    const char* course_caption;
  };
  for (const Language& language :
       {Language{"deu", "Kurs"}, Language{"jap", "コース"}, Language{"eng", "Course"}}) {
    SCOPED_TRACE(language.code);
    ASSERT_TRUE(OrvAdmin->HandleLink(std::string("cmd:language=") + language.code));
    Turns(10);
    auto* kva = dynamic_cast<TOrvKVA*>(OpenTab("KVA"));
    ASSERT_NE(kva, nullptr);
    EXPECT_EQ(kva->btnCourse->text().toStdString(), language.course_caption);
    std::vector<QWidget*> toolbar;
    for (QWidget* item : kva->ToolbarItems)
      if (item != kva->Sep1) toolbar.push_back(item);
    ExpectOneHeight(toolbar, "speed-course toolbar");
    auto* bolu = dynamic_cast<TOrvBOLU*>(OpenTab("BOLU"));
    ASSERT_NE(bolu, nullptr);
    bolu->SelectTab(kBoluLines);
    Turns(6);
    const auto* bolu_course = dynamic_cast<TGraphicButton*>(bolu->BarButtons[kBarCourseButton]);
    ASSERT_NE(bolu_course, nullptr);
    EXPECT_EQ(bolu_course->Caption(), language.course_caption);
    ExpectOneHeight({bolu->BarButtons.begin(), bolu->BarButtons.end()}, "ear-course bar");
    ExpectOneHeight({bolu->ModeButtons.begin(), bolu->ModeButtons.end()}, "ear-course modes");
    Shot(std::string("button_rows_") + language.code);
  }
}

}  // namespace
}  // namespace orv
