// The views a learner opens, in the real main window offscreen on the
// smallest screen at the largest text size, in German and Japanese: each
// opens with its list and buttons in sight; the media view's speed-curve
// editor grows with the text; a notice line shows all of its
// text; the new-drill steps fit their pane and Tab walks their form in order.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <string>
#include <vector>

#include "app/MainForm.h"
#include "app/admin/OrvAdmin.h"
#include "app/home/HomeDrills.h"
#include "app/home/OrvHome.h"
#include "drawing/DrawGrid.h"
#include "eartraining/pages/EarCourseAdmin.h"
#include "eartraining/pages/EarCourseModule.h"
#include "foundation/AppStrings.h"
#include "instruments/InstrumentDocs.h"
#include "platform/html/HtmlView.h"
#include "shell/ItemGrid.h"
#include "shell/ModuleHelpers.h"
#include "sound/NoteInputTool.h"
#include "sound/clips/AudioClip.h"
#include "sound/clips/ClipsFile.h"
#include "sound/pages/BassClipEditor.h"
#include "sound/pages/ClipActionObject.h"
#include "speedcourse/pages/AudioSpeedCurveFrame.h"
#include "speedcourse/pages/MediaList.h"
#include "speedcourse/pages/OrvKVA.h"
#include "speedcourse/pages/SpeedCurveFrame.h"
#include "tests/app/LargeTextWindow.h"
#include "tests/app/ScreenChecks.h"
#include "tests/support/TestEnvironment.h"

namespace orv {
namespace {

[[maybe_unused]] const bool kSmallScreen = test::UseOffscreenScreen(1024, 600);

using test::kLargeTextLanguages;
using test::LearnerLanguage;

using test::ExpectInSight;
using test::ShownPart;
using test::Where;

class LargeTextViewsTest : public test::LargeTextWindowTest {};

// ---- the speed course's media view ------------------------------------------------

// The buttons of the media list's bar and its first row.
void ExpectMediaListInSight(TMediaList* list, const std::string& what) {
  for (const int tag : {TMediaList::kTagAdd, TMediaList::kTagOpen, TMediaList::kTagUp,
                        TMediaList::kTagDown, TMediaList::kTagMenu})
    ExpectInSight(list->Button(tag), what + ": button " + list->Button(tag)->text().toStdString());
  TAppDrawGrid* grid = list->Grid;
  ASSERT_GE(grid->RowCount(), 1) << what;
  ExpectInSight(grid->viewport(), QRect(0, 0, grid->viewport()->width(), grid->ItemHeight()),
                what + ": the first file");
}

// With no clip open the view opens on the list of files and its buttons;
// with one open, Tab brings the whole button row into sight.
TEST_F(LargeTextViewsTest, TheMediaViewOpensOnItsListAndButtons) {
  for (const LearnerLanguage& language : kLargeTextLanguages) {
    SCOPED_TRACE(language.name);
    StartAt(language);
    TfrAudioSpeedCurve* media = OpenMediaView();
    ASSERT_NE(media, nullptr);
    ASSERT_EQ(media->CurrentClip(), nullptr) << "a first start opens no clip";
    EXPECT_FALSE(media->ClipEditor->isVisible()) << "an empty editor takes the list's place";
    ExpectMediaListInSight(media->MediaList, "opened");
    Shot(std::string("large_text_views_media_") + language.code);

    // A clip open: the editor stands above the list, and Tab reaching the
    // list's first button shows its whole row.
    TAudioClip* demo = media->ClipsFile->GetClipList()->GetClip(0);
    ASSERT_NE(demo, nullptr);
    media->ShowClip(demo);
    ASSERT_TRUE(WaitForLoad(media));
    ASSERT_EQ(media->CurrentClip(), demo);
    EXPECT_TRUE(media->ClipEditor->isVisible());
    QToolButton* add = media->MediaList->Button(TMediaList::kTagAdd);
    media->ClipEditor->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 40 && QApplication::focusWidget() != add; ++i)
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    Turns(4);
    ASSERT_EQ(QApplication::focusWidget(), add) << "Tab reaches the Add button";
    ExpectInSight(add, "Add, from the keyboard");
    ExpectInSight(media->MediaList->Button(TMediaList::kTagOpen), "Open, beside it");
    Shot(std::string("large_text_views_media_add_") + language.code);

    // The clip closed again (its file removed from the list): the list
    // takes the place again.
    media->HandleEvent(media->MediaList, 0, 2009);
    Turns(4);
    EXPECT_FALSE(media->ClipEditor->isVisible());
  }
}

// The height of the tallest figure left of the speed-curve grid, in pixels:
// the longest run of picture rows holding black left of the row ends' dots.
int TallestFigure(TfrSpeedCurve* editor) {
  editor->pbGrid->grab();  // a first paint at a new size may lag
  const QImage grid = editor->pbGrid->grab().toImage().convertToFormat(QImage::Format_RGB32);
  int tallest = 0;
  int run = 0;
  for (int y = 0; y < grid.height(); ++y) {
    bool ink = false;
    for (int x = 0; x < editor->GridLeft - 3 && !ink; ++x) ink = grid.pixel(x, y) == qRgb(0, 0, 0);
    run = ink ? run + 1 : 0;
    tallest = std::max(tallest, run);
  }
  return tallest;
}

struct EditorLook {
  int button = 0;
  int glyph = 0;
  int figure = 0;
  // The loop counter below the grid: its caption's size and its buttons.
  int counter_points = 0;
  int counter_button = 0;
};

EditorLook LookOf(TfrSpeedCurve* editor) {
  return {editor->btnUp->height(), editor->btnUp->iconSize().height(), TallestFigure(editor),
          QFontInfo(editor->ns3->font()).pointSize(), editor->ns3->PlusButton()->width()};
}

// The speed-curve editor beside an open clip grows with the learner's text
// as the view's lists and buttons do, in German and Japanese: at the
// largest text its glyphs stand as tall as the text's capitals, its tempo
// figures twice their usual height and its loop counter larger; its buttons
// still stand apart, whole inside the editor and in sight, and its grid
// comes into sight with the keyboard.
TEST_F(LargeTextViewsTest, TheSpeedCurveEditorsButtonsAndFiguresGrowWithTheText) {
  for (const LearnerLanguage& language : kLargeTextLanguages) {
    SCOPED_TRACE(language.name);
    StartAt(language);
    TfrAudioSpeedCurve* media = OpenMediaView();
    ASSERT_NE(media, nullptr);
    media->ShowClip(media->ClipsFile->GetClipList()->GetClip(0));
    ASSERT_TRUE(WaitForLoad(media));
    TOrvKVA* kva = nullptr;
    for (QObject* up = media->parent(); up != nullptr && kva == nullptr; up = up->parent())
      kva = dynamic_cast<TOrvKVA*>(up);
    ASSERT_NE(kva, nullptr);
    TfrSpeedCurve* editor = kva->SpeedCurveFrame;
    ASSERT_TRUE(editor->isVisible());
    ASSERT_TRUE(editor->IsCurveMode());
    const EditorLook largest = LookOf(editor);
    const std::vector<QToolButton*> buttons = {editor->btnSpeedCurve, editor->btnMetronome,
                                               editor->btnUp,         editor->btnDown,
                                               editor->btnPlus,       editor->btnMinus};
    for (QToolButton* button : buttons) {
      if (!button->isVisible()) continue;
      const std::string what = button->objectName().toStdString();
      ExpectInSight(button, what);
      EXPECT_TRUE(
          editor->rect().contains(QRect(button->mapTo(editor, QPoint(0, 0)), button->size())))
          << what << " outside the editor";
      for (QToolButton* other : buttons)
        if (other != button && other->isVisible())
          EXPECT_FALSE(button->geometry().intersects(other->geometry()))
              << what << " over " << other->objectName().toStdString();
    }
    // The loop counter's caption stands whole on its lines.
    TCustomNumberSpinner* loops = editor->ns3;
    ASSERT_TRUE(loops->isVisible());
    EXPECT_LE(loops->CaptionLinesHeight(), loops->CaptionRect().height()) << "the loops' caption";
    test::ExpectWordsFit(loops->WrappedCaption(), loops->font(), loops->CaptionRect().width(),
                         "the loops' caption");
    // In the learner's size, German's long word too: where it is too wide
    // beside the buttons they stand apart from it.
    EXPECT_EQ(QFontInfo(loops->font()).pointSize(), test::kLargestText) << "the loops' caption";
    for (QWidget* button : {static_cast<QWidget*>(loops->PlusButton()),
                            static_cast<QWidget*>(loops->MinusButton())}) {
      EXPECT_TRUE(loops->rect().contains(button->geometry())) << "a loops' button";
      EXPECT_FALSE(button->geometry().intersects(loops->CaptionRect()))
          << "a loops' button over the caption";
      EXPECT_GE(button->height(), largest.counter_button) << "a loops' button, flattened";
    }
    // The grid below them comes into sight with the keyboard.
    editor->pbGrid->setFocus(Qt::TabFocusReason);
    Turns(3);
    ExpectInSight(editor->pbGrid, "the grid");
    Shot(std::string("large_text_views_speed_curve_largest_") + language.code);
    editor->pbGrid->clearFocus();  // its mark would join the figures' ink
    QFont text = editor->font();
    text.setPointSize(test::kLargestText);
    const int capitals = QFontMetrics(text).capHeight();

    const test::TextSize usual(12);
    Turns(10);
    const EditorLook usual_look = LookOf(editor);
    EXPECT_EQ(usual_look.button, 3 * editor->ColWidth + 1) << "the usual buttons";
    EXPECT_EQ(usual_look.figure, 7) << "the usual dot figures";
    EXPECT_GT(largest.button, usual_look.button) << "the buttons at the largest text";
    EXPECT_GE(largest.glyph, capitals) << "a glyph as tall as the text's capitals";
    EXPECT_GE(largest.figure, 2 * usual_look.figure) << "the figures at the largest text";
    EXPECT_GT(largest.counter_points, usual_look.counter_points) << "the loops' caption";
    EXPECT_GT(largest.counter_button, usual_look.counter_button) << "the loops' buttons";
    Shot(std::string("large_text_views_speed_curve_usual_") + language.code);
  }
}

// The clip editor above the list: its play and stop buttons stand as tall
// as a line of the learner's text, and keep their usual size at the usual
// text.
TEST_F(LargeTextViewsTest, TheClipEditorsButtonsGrowWithTheText) {
  StartAt(kLargeTextLanguages[0]);
  TfrAudioSpeedCurve* media = OpenMediaView();
  ASSERT_NE(media, nullptr);
  media->ShowClip(media->ClipsFile->GetClipList()->GetClip(0));
  ASSERT_TRUE(WaitForLoad(media));
  TBassClipEditor* editor = media->ClipEditor;
  ASSERT_TRUE(editor->isVisible());
  const auto heights = [editor] {
    editor->grab();  // the layout follows the font at the next paint
    std::vector<int> heights;
    for (const int id : {clip_actions::kPlayWhole, clip_actions::kPlayRange,
                         clip_actions::kPlayLoop, clip_actions::kSpeedCurve, clip_actions::kStop})
      heights.push_back(editor->Action(id)->Rect.Height());
    return heights;
  };
  struct Case {
    int text;
    int least;  // the height of a line of text each button reaches at least
  } cases[] = {{test::kLargestText, 0}, {12, 0}};
  for (Case& c : cases) {
    QFont font = editor->font();
    font.setPointSize(std::max(c.text, 15));
    c.least = QFontMetrics(font).height();
  }
  std::vector<std::vector<int>> seen;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const test::TextSize size(c.text);
    Turns(10);
    seen.push_back(heights());
    for (const int height : seen.back()) EXPECT_GE(height, c.least);
    Shot("large_text_views_clip_editor_" + std::to_string(c.text));
  }
  EXPECT_GT(seen.front().front(), seen.back().front()) << "the usual text keeps the usual buttons";
}

// ---- the notice line ----------------------------------------------------------------

// The notice line shows all of its text, wrapped to its width, above what
// follows it.
void ExpectNoticeWhole(QLabel* notice, const QWidget* below, const std::string& what) {
  ASSERT_NE(notice, nullptr) << what;
  ASSERT_TRUE(notice->isVisible()) << what;
  const QRect text = notice->fontMetrics().boundingRect(
      notice->contentsRect(), Qt::TextWordWrap | int(notice->alignment()), notice->text());
  EXPECT_LE(text.height(), notice->contentsRect().height())
      << what << ": its text needs " << text.height() << " px of "
      << notice->contentsRect().height();
  EXPECT_GE(notice->height(), notice->heightForWidth(notice->width())) << what;
  ExpectInSight(notice, what);
  if (below != nullptr) {
    const int notice_bottom = notice->mapTo(notice->window(), QPoint(0, notice->height())).y();
    EXPECT_GE(below->mapTo(below->window(), QPoint(0, 0)).y(), notice_bottom)
        << what << ": what follows covers it";
  }
}

// The drills page's notice about a drill whose trainer this version lacks,
// and a notice of more than one line in each course, stand whole at the largest text size.
TEST_F(LargeTextViewsTest, ANoticeLineTakesTheHeightOfItsText) {
  for (const LearnerLanguage& language : kLargeTextLanguages) {
    SCOPED_TRACE(language.name);
    StartAt(language);
    auto* home = dynamic_cast<TOrvHome*>(HomeModule);
    ASSERT_NE(home, nullptr);
    OrvAdmin->ShowHomeItem(kHomeDrills);
    Turns(8);
    auto* drills = dynamic_cast<TOrvHomeDrills*>(home->Page(kHomeDrills));
    ASSERT_NE(drills, nullptr);
    TOrvInstrument* guitar = StandardInstrumentList->GetInstrument(0);
    TOrvDrill* drill = OrvAdmin->CreateUserDrill("Bass run", "", false, guitar, nullptr, orvTEJ);
    ASSERT_NE(drill, nullptr);
    drills->FillList();
    ASSERT_EQ(drills->LV->topLevelItemCount(), 1);
    drills->LV->setCurrentItem(drills->LV->topLevelItem(0));
    drills->LVDblClick();
    Turns(6);
    ExpectNoticeWhole(drills->lbNotice, drills->LV, "the drills page");
    Shot(std::string("large_text_views_drills_notice_") + language.code);

    // A notice of more than one line in each course.
    const std::string longer = Translate(
        "This drill cannot be opened: its trainer is not part of "
        "this version.");
    auto* kva = dynamic_cast<TOrvKVA*>(OpenTab("KVA"));
    ASSERT_NE(kva, nullptr);
    SetNoticeText(kva->lbNotice, longer);
    Turns(6);
    ExpectNoticeWhole(kva->lbNotice, nullptr, "the speed course");
    auto* bolu = dynamic_cast<TOrvBOLU*>(OpenTab("BOLU"));
    ASSERT_NE(bolu, nullptr);
    SetNoticeText(bolu->lbNotice, longer);
    Turns(6);
    ExpectNoticeWhole(bolu->lbNotice, bolu->htmlView(), "the ear course");
    Shot(std::string("large_text_views_ear_notice_") + language.code);
  }
}

// ---- the new-drill steps ------------------------------------------------------------

// The drills page on its last new-drill step (a trainer, an instrument with
// one tuning chosen): the title and description form.
TOrvHomeDrills* OpenTitleStep() {
  auto* home = dynamic_cast<TOrvHome*>(HomeModule);
  if (home == nullptr) return nullptr;
  OrvAdmin->ShowHomeItem(kHomeDrills);
  test::RunLoopTurns(8);
  auto* page = dynamic_cast<TOrvHomeDrills*>(home->Page(kHomeDrills));
  if (page == nullptr) return nullptr;
  page->Button1->click();
  test::RunLoopTurns(4);
  TOrvInstrument* single = nullptr;
  for (int i = 0; i < StandardInstrumentList->GetInstrumentCount() && single == nullptr; ++i)
    if (StandardInstrumentList->GetInstrument(i)->GetTuningCount() < 2)
      single = StandardInstrumentList->GetInstrument(i);
  if (single == nullptr) return nullptr;
  page->ExecuteCommand("wiz:trainer@" + NodeToRef(OrvAdmin->Trainers()->FindNode("SAR", false)));
  page->ExecuteCommand("wiz:instrument@" + NodeToRef(single));
  test::RunLoopTurns(8);
  return page;
}

// The page's form controls in their order: title, description, the button.
std::vector<QWidget*> FormWidgets(HtmlView* view) {
  std::vector<QWidget*> widgets;
  for (const HtmlFormControl& control : view->FormControls())
    if (control.widget != nullptr) widgets.push_back(control.widget);
  return widgets;
}

// The step lies inside its pane: nothing reaches past its right edge.
void ExpectFormInPane(HtmlView* view, const std::string& what) {
  const int width = view->viewport()->width();
  EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0) << what;
  EXPECT_LE(view->DocumentSize().width() + 2 * view->MarginWidth(), width)
      << what << ": the page is wider than its pane";
  for (QWidget* control : FormWidgets(view)) {
    const QRect at(control->mapTo(view->viewport(), QPoint(0, 0)), control->size());
    EXPECT_GE(at.left(), 0) << what;
    EXPECT_LE(at.right(), width - 1)
        << what << ": a field ends at " << at.right() << " of " << width;
  }
}

// Where the keyboard is marks it: the control, or the page's marked link,
// looks clearly different with the keyboard than without.
void ExpectMarked(QWidget* widget, const QRect& area, const std::string& what) {
  widget->grab();  // a first paint at a new size may lag
  const QImage with = widget->grab().toImage();
  QWidget* had = QApplication::focusWidget();
  const int link =
      dynamic_cast<HtmlView*>(had) != nullptr ? dynamic_cast<HtmlView*>(had)->FocusedLink() : -1;
  widget->clearFocus();
  test::RunLoopTurns(3);
  const QImage without = widget->grab().toImage();
  EXPECT_GE(test::PixelsChanged(with, without, area), (area.width() + area.height()) / 2)
      << what << " shows no mark of the keyboard";
  had->setFocus(Qt::OtherFocusReason);
  if (auto* view = dynamic_cast<HtmlView*>(had); view != nullptr && link >= 0) {
    // Back on the link it had.
    view->clearFocus();
    view->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 20 && view->FocusedLink() != link; ++i)
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  test::RunLoopTurns(3);
}

void PressTab(Qt::Key key = Qt::Key_Tab) {
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);
  QTest::keyClick(focus, key);
  test::RunLoopTurns(3);
}

// At the largest text the title step stands inside its pane, each label
// above its field; Tab walks the fields, the button and then Cancel, each
// marked, and Shift+Tab walks them back.
TEST_F(LargeTextViewsTest, TheNewDrillsTitleStepFitsItsPaneAndTabWalksItsFormInOrder) {
  for (const LearnerLanguage& language : kLargeTextLanguages) {
    SCOPED_TRACE(language.name);
    StartAt(language);
    TOrvHomeDrills* page = OpenTitleStep();
    ASSERT_NE(page, nullptr);
    HtmlView* view = page->htmlView();
    ASSERT_TRUE(view->isVisible());
    const std::vector<QWidget*> controls = FormWidgets(view);
    ASSERT_EQ(controls.size(), 3u) << "title, description and the button";
    ExpectFormInPane(view, "the title step");
    // Each label stands whole above its field: the field begins at the
    // page's left edge, below the label's line.
    for (QWidget* field : {controls[0], controls[1]})
      EXPECT_LT(field->mapTo(view->viewport(), QPoint(0, 0)).x(),
                QFontMetrics(field->font()).height())
          << "a field beside its label";
    Shot(std::string("large_text_views_new_drill_") + language.code);

    view->setFocus(Qt::TabFocusReason);
    test::RunLoopTurns(3);
    for (size_t i = 0; i < controls.size(); ++i) {
      ASSERT_EQ(QApplication::focusWidget(), controls[i]) << "stop " << i;
      ExpectInSight(controls[i], "stop " + std::to_string(i));
      ExpectMarked(controls[i], controls[i]->rect(), "stop " + std::to_string(i));
      PressTab();
    }
    ASSERT_TRUE(view->hasFocus()) << "Cancel after the form";
    EXPECT_EQ(view->FocusedHref(), "wiz:stop");
    QRect cancel;
    for (const QRect& line : view->FocusedLinkBoxes()) cancel |= line;
    ExpectMarked(view, cancel.translated(view->viewport()->pos()).adjusted(-3, -3, 3, 3), "Cancel");
    PressTab();
    EXPECT_FALSE(view->hasFocus()) << "Tab leaves the page after Cancel";
    EXPECT_FALSE(view->isAncestorOf(QApplication::focusWidget())) << "not back into the form";
    PressTab(Qt::Key_Backtab);
    EXPECT_EQ(view->FocusedHref(), "wiz:stop") << "Shift+Tab comes back on Cancel";
    for (auto control = controls.rbegin(); control != controls.rend(); ++control) {
      PressTab(Qt::Key_Backtab);
      EXPECT_EQ(QApplication::focusWidget(), *control);
    }
  }
}

// Where the pane holds a label and its field side by side, they stand so.
TEST_F(LargeTextViewsTest, AWidePaneKeepsTheTitleStepsLabelsBesideTheirFields) {
  StartAt(kLargeTextLanguages[0]);
  const test::TextSize usual(12);
  form_->resize(1600, 1000);
  Turns(10);
  TOrvHomeDrills* page = OpenTitleStep();
  ASSERT_NE(page, nullptr);
  HtmlView* view = page->htmlView();
  const std::vector<QWidget*> controls = FormWidgets(view);
  ASSERT_EQ(controls.size(), 3u);
  ExpectFormInPane(view, "wide");
  const int label = QFontMetrics(controls[0]->font())
                        .horizontalAdvance(QString::fromStdString(Translate("Description")));
  for (QWidget* field : {controls[0], controls[1]})
    EXPECT_GT(field->mapTo(view->viewport(), QPoint(0, 0)).x(), label) << "beside its label";
  Shot("large_text_views_new_drill_wide");
}

// ---- the ear course's page list ----------------------------------------------------

// The ear course opens on its pages: the list shows at least five whole rows
// as the course opens, in both languages.
TEST_F(LargeTextViewsTest, TheEarCoursesPageListShowsFiveWholeRows) {
  for (const LearnerLanguage& language : kLargeTextLanguages) {
    SCOPED_TRACE(language.name);
    StartAt(language);
    auto* bolu = dynamic_cast<TOrvBOLU*>(OpenTab("BOLU"));
    ASSERT_NE(bolu, nullptr);
    TFrameItemGrid* list = bolu->ItemGrid();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->isVisible()) << "the course pages";
    TOrvDrawGrid* rows = list->Grid();
    ASSERT_GE(rows->RowCount(), 5);
    const QRect shown = ShownPart(rows->viewport(), rows->viewport()->rect());
    EXPECT_GE(shown.height() / rows->ItemHeight(), 5)
        << Where(shown) << " of the list shown, rows of " << rows->ItemHeight() << " px";
    ExpectInSight(rows->viewport(), QRect(0, 0, rows->viewport()->width(), 5 * rows->ItemHeight()),
                  "five rows");
    Shot(std::string("large_text_views_ear_course_") + language.code);
    // A trainer: its heading and the note-input box above the mode buttons.
    bolu->SelectTab(kBoluLines);
    Turns(6);
    EXPECT_TRUE(bolu->lbModule->isVisible());
    ASSERT_NE(bolu->BoluNoteInput, nullptr);
    EXPECT_LT(bolu->BoluNoteInput->Widget()->y(), bolu->pnlModes->y());
    EXPECT_GE(bolu->BoluNoteInput->Widget()->y(), bolu->lbModule->y() + bolu->lbModule->height());
    Shot(std::string("large_text_views_ear_trainer_") + language.code);
  }
}

}  // namespace
}  // namespace orv
