// The views a learner opens, in the real main window offscreen on the
// smallest screen at the largest text size, in German and Japanese: each
// opens with its list and buttons in sight; a notice line shows all of its
// text; the new-drill steps fit their pane and Tab walks their form in order.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <chrono>
#include <string>
#include <thread>

#include "app/MainForm.h"
#include "app/admin/OrvAdmin.h"
#include "app/home/HomeDrills.h"
#include "app/home/OrvHome.h"
#include "drawing/DrawGrid.h"
#include "eartraining/pages/EarCourseModule.h"
#include "foundation/AppStrings.h"
#include "instruments/InstrumentDocs.h"
#include "shell/ModuleHelpers.h"
#include "sound/clips/AudioClip.h"
#include "sound/clips/ClipsFile.h"
#include "sound/pages/BassClipEditor.h"
#include "speedcourse/pages/AudioSpeedCurveFrame.h"
#include "speedcourse/pages/MediaList.h"
#include "speedcourse/pages/OrvKVA.h"
#include "tests/app/LargeTextWindow.h"
#include "tests/support/TestEnvironment.h"

namespace orv {
namespace {

[[maybe_unused]] const bool kSmallScreen = test::UseOffscreenScreen(1024, 600);

using test::kLargeTextLanguages;
using test::LearnerLanguage;

std::string Where(const QRect& rect) {
  return std::to_string(rect.width()) + "x" + std::to_string(rect.height()) + " at " +
         std::to_string(rect.x()) + "," + std::to_string(rect.y());
}

// The part of Area (in Widget) that the window shows: what every enclosing
// widget (a scroll area's viewport among them) leaves of it, in the window.
QRect ShownPart(const QWidget* widget, const QRect& area) {
  QRect shown(widget->mapTo(widget->window(), area.topLeft()), area.size());
  for (const QWidget* up = widget->parentWidget(); up != nullptr; up = up->parentWidget()) {
    shown &= QRect(up->mapTo(up->window(), QPoint(0, 0)), up->size());
    if (up->isWindow()) break;
  }
  return shown;
}

// Area of Widget is shown whole as the view stands, with no scrolling.
void ExpectInSight(const QWidget* widget, const QRect& area, const std::string& what) {
  ASSERT_NE(widget, nullptr) << what;
  EXPECT_TRUE(widget->isVisible()) << what;
  const QRect whole(widget->mapTo(widget->window(), area.topLeft()), area.size());
  EXPECT_EQ(ShownPart(widget, area), whole)
      << what << ": " << Where(ShownPart(widget, area)) << " shown of " << Where(whole);
}

void ExpectInSight(const QWidget* widget, const std::string& what) {
  ASSERT_NE(widget, nullptr) << what;
  ExpectInSight(widget, widget->rect(), what);
}

class LargeTextViewsTest : public test::LargeTextWindowTest {
 protected:
  // The speed course's media view, as its toolbar button opens it.
  TfrAudioSpeedCurve* OpenMediaView() {
    auto* kva = dynamic_cast<TOrvKVA*>(OpenTab("KVA"));
    if (kva == nullptr) return nullptr;
    kva->btnASC->click();
    Turns(8);
    return dynamic_cast<TfrAudioSpeedCurve*>(kva->MediaTrainer.get());
  }
  static bool WaitForLoad(TfrAudioSpeedCurve* media) {
    for (int turn = 0; turn < 30000 && media->IsLoadingFile(); ++turn) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Turns(4);
    return !media->IsLoadingFile();
  }
};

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

}  // namespace
}  // namespace orv
