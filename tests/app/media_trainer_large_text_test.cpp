// The speed course's media view by keys alone, at the largest text size on
// the smallest screen, in German and Japanese: the clip's practice range is
// set on the waveform by arrows, the speed curve's points are chosen and
// their tempos changed on the grid by arrows, each read back from the clip's
// marks and the plan; the editor's title shows whole where its row has room.
// In the course view the arrows reach the course list and the grid that
// have the keyboard before they scroll the page.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QTest>
#include <QToolButton>
#include <string>
#include <vector>

#include "drawing/DrawGrid.h"
#include "drawing/VolumeKnob.h"
#include "foundation/AppStrings.h"
#include "foundation/xml/XmlNode.h"
#include "platform/html/HtmlView.h"
#include "shell/Frame.h"
#include "shell/ItemGrid.h"
#include "sound/SpeedCurve.h"
#include "sound/clips/AudioClip.h"
#include "sound/clips/ClipsFile.h"
#include "sound/pages/BassClipEditor.h"
#include "speedcourse/pages/AudioSpeedCurveFrame.h"
#include "speedcourse/pages/OrvKVA.h"
#include "speedcourse/pages/SpeedCurveFrame.h"
#include "tests/app/LargeTextWindow.h"
#include "tests/app/ScreenChecks.h"
#include "tests/support/TestEnvironment.h"

namespace orv {
namespace {

[[maybe_unused]] const bool kSmallScreen = test::UseOffscreenScreen(1024, 600);

namespace ca = clip_actions;

// The height of the main window maximized on the smallest screen under a
// window manager whose title bar takes 19 pixels.
constexpr int kMaximizedHeight = 581;
using test::kLargeTextLanguages;
using test::LearnerLanguage;

void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);
  QTest::keyClick(focus, key, modifiers);
  test::RunLoopTurns(3);
}

// Tab from the course's first button until Target has the keyboard (and, in
// the clip editor, until its mark is on Mark); whether it got there.
bool TabTo(TOrvKVA* kva, QWidget* target, int mark = 0) {
  kva->btnCourse->setFocus(Qt::TabFocusReason);
  test::RunLoopTurns(3);
  for (int i = 0; i < 100; ++i) {
    QWidget* focus = QApplication::focusWidget();
    if (focus == target) {
      auto* editor = dynamic_cast<TBassClipEditor*>(focus);
      if (editor == nullptr || editor->GetKeyMark() == mark) return true;
    }
    Press(Qt::Key_Tab);
  }
  return false;
}

// The help of the marked waveform's keys is drawn and in sight whole, its
// first line too.
void ExpectKeysHelpInSight(TBassClipEditor* editor) {
  editor->grab();
  const std::string first_line =
      Translate("↑/↓: the start (yellow) or the end (orange) of the loop");
  bool help_shown = false;
  for (const auto& hint : editor->DrawnHints()) {
    if (hint.Text.find(first_line) == std::string::npos) continue;
    help_shown = true;
    test::ExpectInSight(editor, hint.Box, "the keys' help with the marked waveform");
  }
  EXPECT_TRUE(help_shown) << "the keys' help shows";
}

// Presses Key until Reached holds, at most Most times; how many it took, or
// -1 when it never held.
template <typename Reached>
int PressUntil(Qt::Key key, Reached reached, int most = 12) {
  for (int pressed = 0; pressed <= most; ++pressed) {
    if (reached()) return pressed;
    Press(key);
  }
  return -1;
}

// What the speed-curve editor holds of a stored attribute of its plan.
int Held(const TfrSpeedCurve& curve, const std::string& attribute) {
  if (attribute == "beg") return curve.StartPoint;
  if (attribute == "end") return curve.EndPoint;
  const auto k = static_cast<size_t>(attribute[1] - '0');
  return attribute[0] == 'm' ? curve.ControlPoints[k].Row : curve.ControlPoints[k].Column;
}

class MediaTrainerLargeTextTest : public test::LargeTextMediaTest {
 protected:
  // The media view in Language with the demo clip open in its editor.
  void OpenDemoIn(const LearnerLanguage& language) {
    StartAt(language);
    ASSERT_NE(OpenDemoClip(), nullptr);
    ASSERT_NE(media_, nullptr);
    ASSERT_NE(kva_, nullptr);
    TAudioClip* demo = media_->ClipsFile->GetClipList()->GetClip(0);
    ASSERT_NE(demo, nullptr);
    ASSERT_EQ(media_->CurrentClip(), demo);
    ASSERT_TRUE(demo->HasMedia());
    ASSERT_TRUE(demo->HasClipRange());
  }
};

// Tab reaches the waveform after the editor's buttons, in sight and marked;
// Up and Down choose the range's start or end as the halves of the track do
// for the pointer, Left and Right move it a tenth of a second, a second with
// Ctrl, never nearer the other end than the shortest clip; Enter plays from
// it. The help of the keys shows whole with the waveform, in the learner's
// language.
TEST_F(MediaTrainerLargeTextTest, TheWaveformsArrowsMoveThePracticeRangesEnds) {
  for (const LearnerLanguage& language : kLargeTextLanguages) {
    SCOPED_TRACE(language.name);
    OpenDemoIn(language);
    TBassClipEditor* editor = media_->ClipEditor;
    TAudioClip* clip = media_->CurrentClip();
    ASSERT_TRUE(TabTo(kva_, editor, ca::kOverview)) << "Tab reaches the waveform";
    test::ExpectInSight(editor, editor->KeyMarkRect(), "the waveform as Tab reaches it");
    EXPECT_FALSE(editor->KeyMovesRangeEnd()) << "the start comes first";
    // The help of its keys shows whole with it, its first line too, as Tab
    // reaches it and as Shift+Tab comes back to it from the list below.
    for (const bool back : {false, true}) {
      SCOPED_TRACE(back ? "Shift+Tab" : "Tab");
      if (back) {
        Press(Qt::Key_Tab);
        ASSERT_FALSE(editor->hasFocus()) << "Tab left the waveform";
        Press(Qt::Key_Backtab);
        ASSERT_EQ(editor->GetKeyMark(), ca::kOverview) << "Shift+Tab came back";
      }
      ExpectKeysHelpInSight(editor);
    }

    const std::int64_t step = clip->MsToSamples(TBassClipEditor::kKeyStepMs);
    const std::int64_t longStep = clip->MsToSamples(TBassClipEditor::kKeyLongStepMs);
    const std::int64_t shortest = clip->MsToSamples(TAudioClip::kMinClipMs);
    struct Case {
      std::vector<Qt::Key> keys;
      Qt::KeyboardModifiers modifiers;
      std::int64_t start, end;  // the moves since the last case
    };
    const Case cases[] = {
        {{Qt::Key_Right}, Qt::NoModifier, step, 0},
        {{Qt::Key_Right}, Qt::ControlModifier, longStep, 0},
        {{Qt::Key_Left}, Qt::NoModifier, -step, 0},
        {{Qt::Key_Down, Qt::Key_Left}, Qt::NoModifier, 0, -step},
        {{Qt::Key_Right}, Qt::ControlModifier, 0, longStep},
        {{Qt::Key_Up, Qt::Key_Left}, Qt::NoModifier, -step, 0},
    };
    for (const Case& c : cases) {
      const std::int64_t start = clip->GetMarkValue(kMarkClipStart);
      const std::int64_t end = clip->GetMarkValue(kMarkClipEnd);
      for (const Qt::Key key : c.keys) Press(key, c.modifiers);
      EXPECT_EQ(clip->GetMarkValue(kMarkClipStart), start + c.start)
          << "after key " << c.keys.back();
      EXPECT_EQ(clip->GetMarkValue(kMarkClipEnd), end + c.end) << "after key " << c.keys.back();
    }
    // Held on, the start stops a shortest clip before the end.
    for (int i = 0; i < 40; ++i) Press(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_GT(clip->GetMarkValue(kMarkClipEnd) - clip->GetMarkValue(kMarkClipStart), shortest);
    EXPECT_LE(clip->GetMarkValue(kMarkClipEnd) - clip->GetMarkValue(kMarkClipStart), shortest + 2);
    EXPECT_TRUE(editor->hasFocus()) << "the arrows leave the keyboard on the waveform";

    // The help of the keys, in the learner's words.
    editor->grab();
    bool helped = false;
    for (const auto& hint : editor->DrawnHints())
      helped = helped || hint.Text.find(Translate("[Enter]: play from there")) != std::string::npos;
    EXPECT_TRUE(helped) << "the keys' help shows";
    // The mark stands round the waveform while it has the keyboard.
    const QImage marked = editor->grab().toImage();
    editor->clearFocus();
    test::RunLoopTurns(3);
    const QImage plain = editor->grab().toImage();
    const TEdges& overview = editor->OverviewRect();
    const QRect around(overview.left - 3, overview.top - 3, overview.Width() + 6,
                       overview.Height() + 6);
    EXPECT_GE(test::PixelsChanged(marked, plain, around), around.width() + around.height())
        << "the waveform shows it has the keyboard";

    // Enter plays from the end the arrows move.
    editor->setFocus(Qt::BacktabFocusReason);
    test::RunLoopTurns(3);
    ASSERT_EQ(editor->GetKeyMark(), ca::kOverview) << "Shift+Tab comes into the waveform";
    Press(Qt::Key_Return);
    EXPECT_TRUE(clip->IsPlaying()) << "Enter plays";
    EXPECT_GE(clip->GetPlayPosSamples(), clip->GetMarkValue(kMarkClipStart) - step);
    media_->StopPlayback(false);
    Shot(std::string("media_trainer_large_text_range_") + language.code);
  }
}

// The learner's way from the list of files: Tab to the clip's row, Return
// opens it, and Shift+Tab goes back up to the waveform, which shows the help
// of its keys whole with it; so again after Tab went down to the row and
// Shift+Tab came back.
TEST_F(MediaTrainerLargeTextTest, TheWaveformsHelpShowsWholeAsShiftTabComesBackFromTheList) {
  for (const LearnerLanguage& language : kLargeTextLanguages) {
    SCOPED_TRACE(language.name);
    OpenDemoIn(language);
    // The window as a window manager shows it maximized on the smallest
    // screen, below its title bar.
    form_->resize(1024, kMaximizedHeight);
    test::RunLoopTurns(6);
    TBassClipEditor* editor = media_->ClipEditor;
    QWidget* list = media_->MediaList->Grid;
    ASSERT_TRUE(TabTo(kva_, list)) << "Tab reaches the list of files";
    Press(Qt::Key_Return);
    ASSERT_TRUE(WaitForLoad(media_));
    ASSERT_EQ(media_->CurrentClip(), media_->ClipsFile->GetClipList()->GetClip(0));
    const auto on_waveform = [editor] { return editor->GetKeyMark() == ca::kOverview; };
    const auto on_list = [list] { return list->hasFocus(); };
    for (const bool again : {false, true}) {
      SCOPED_TRACE(again ? "down to the list and back" : "from the row opened");
      if (again) ASSERT_GT(PressUntil(Qt::Key_Tab, on_list), 0) << "Tab reaches the list again";
      ASSERT_TRUE(list->hasFocus());
      ASSERT_GT(PressUntil(Qt::Key_Backtab, on_waveform), 0) << "Shift+Tab reaches the waveform";
      test::ExpectInSight(editor, editor->KeyMarkRect(), "the marked waveform");
      ExpectKeysHelpInSight(editor);
      Shot(std::string("media_trainer_large_text_back_to_waveform_") + language.code +
           (again ? "_again" : ""));
    }
  }
}

// Tab reaches the grid; Left and Right choose the run's start, the three
// control points or the run's end, Up and Down change a chosen point's
// tempo a row, Ctrl with Left or Right moves the chosen one a column, each
// read from the plan the player follows and the clip's stored plan.
TEST_F(MediaTrainerLargeTextTest, TheGridsArrowsChooseAPointAndChangeItsTempo) {
  for (const LearnerLanguage& language : kLargeTextLanguages) {
    SCOPED_TRACE(language.name);
    OpenDemoIn(language);
    TfrSpeedCurve* curve = kva_->SpeedCurveFrame;
    ASSERT_NE(curve, nullptr);
    ASSERT_TRUE(curve->IsCurveMode());
    ASSERT_NE(curve->Node, nullptr);
    ASSERT_TRUE(TabTo(kva_, curve->pbGrid)) << "Tab reaches the grid";
    test::ExpectInSight(curve->pbGrid, "the grid as Tab reaches it");
    TXMLNode* node = curve->Node;
    const TSpeedCurveData* plan = curve->Data;
    auto attr = [node](const char* name) { return node->GetAttrInt64Def(name, -99); };
    auto tempo = [plan](int point) { return plan->PointTempos[static_cast<size_t>(point)]; };
    const int rowStep = curve->Step / 100;

    struct Case {
      std::vector<Qt::Key> keys;
      Qt::KeyboardModifiers modifiers;
      const char* attribute;  // of the stored plan
      int change;             // of the attribute
      int point;              // whose tempo changes with it (-1: none)
    };
    const Case cases[] = {
        {{Qt::Key_Up}, Qt::NoModifier, "m1", 1, 0},
        {{Qt::Key_Right, Qt::Key_Up}, Qt::NoModifier, "m2", 1, -2},
        {{Qt::Key_Up}, Qt::NoModifier, "m2", 1, -2},
        {{Qt::Key_Right, Qt::Key_Down}, Qt::NoModifier, "m3", -1, 16},
        {{Qt::Key_Left}, Qt::ControlModifier, "n3", -1, -1},
        {{Qt::Key_Right, Qt::Key_Left}, Qt::ControlModifier, "end", -1, -1},
        {{Qt::Key_Left, Qt::Key_Left, Qt::Key_Left, Qt::Key_Left, Qt::Key_Right},
         Qt::ControlModifier,
         "beg",
         1,
         -1},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.attribute);
      // The stored plan has each attribute from the first change on.
      const int before = Held(*curve, c.attribute);
      // Point -2: control point 2's column.
      const int point = c.point == -2 ? curve->ControlPoints[2].Column : c.point;
      const int tempoBefore = point >= 0 ? tempo(point) : 0;
      for (size_t i = 0; i < c.keys.size(); ++i)
        Press(c.keys[i], i + 1 == c.keys.size() ? c.modifiers : Qt::NoModifier);
      EXPECT_EQ(Held(*curve, c.attribute), before + c.change);
      EXPECT_EQ(attr(c.attribute), before + c.change) << "stored";
      if (point >= 0) {
        EXPECT_EQ(tempo(point), tempoBefore + c.change * rowStep);
      }
    }
    EXPECT_EQ(node->GetAttr("u"), "1") << "the curve is marked as edited by hand";
    EXPECT_TRUE(curve->pbGrid->hasFocus()) << "the arrows leave the keyboard on the grid";
    Shot(std::string("media_trainer_large_text_grid_") + language.code);
  }
}

// In the course view Up and Down scroll the page while nothing there takes
// them; the course list and the speed-curve grid beside the fingering page
// take their own arrows first: the list moves to the next or previous page,
// the grid changes its chosen point's tempo, and the page stays where it is.
TEST_F(MediaTrainerLargeTextTest, TheCourseViewsListAndGridTakeTheirArrowsBeforeThePage) {
  for (const LearnerLanguage& language : kLargeTextLanguages) {
    SCOPED_TRACE(language.name);
    StartAt(language);
    auto* kva = dynamic_cast<TOrvKVA*>(OpenTab("KVA"));
    ASSERT_NE(kva, nullptr);
    ASSERT_NE(KvaAdmin, nullptr);
    ASSERT_EQ(KvaAdmin->GetActiveView(), kvaViewCourse);
    ASSERT_NE(kva->ItemGrid(), nullptr);
    TOrvDrawGrid* list = kva->ItemGrid()->Grid();
    HtmlView* page = kva->htmlView();
    ASSERT_NE(list, nullptr);
    ASSERT_NE(page, nullptr);
    list->setFocus(Qt::TabFocusReason);
    Turns(3);
    ASSERT_TRUE(list->hasFocus());
    ASSERT_GT(page->VScrollMax(), 0) << "the first page is longer than the window";

    // The fingering page, two rows down, shows the speed-curve editor.
    const int first = KvaAdmin->GetCoursePage();
    Press(Qt::Key_Down);
    Turns(4);
    EXPECT_EQ(KvaAdmin->GetCoursePage(), first + 1) << "Down on the list opens the next page";
    Press(Qt::Key_Down);
    Press(Qt::Key_Up);
    Press(Qt::Key_Down);
    Turns(4);
    ASSERT_EQ(KvaAdmin->GetCoursePage(), first + 2);
    EXPECT_TRUE(list->hasFocus());
    TfrSpeedCurve* curve = kva->SpeedCurveFrame;
    ASSERT_NE(curve, nullptr);
    ASSERT_TRUE(curve->isVisible()) << "the fingering page shows the editor";
    ASSERT_TRUE(curve->IsCurveMode());

    ASSERT_TRUE(TabTo(kva, curve->pbGrid)) << "Tab reaches the grid";
    const int scroll = page->VScrollPos();
    const int row = curve->ControlPoints[1].Row;
    Press(Qt::Key_Up);
    EXPECT_EQ(curve->ControlPoints[1].Row, row + 1) << "Up raises the chosen point";
    Press(Qt::Key_Down);
    Press(Qt::Key_Down);
    EXPECT_EQ(curve->ControlPoints[1].Row, row - 1) << "Down lowers it";
    EXPECT_EQ(curve->Node->GetAttrInt64Def("m1", -99), row - 1) << "stored";
    EXPECT_EQ(page->VScrollPos(), scroll) << "the arrows scrolled the page";
    EXPECT_EQ(KvaAdmin->GetCoursePage(), first + 2) << "the arrows moved the list";
    EXPECT_TRUE(curve->pbGrid->hasFocus());

    // A volume knob turns by them.
    ASSERT_TRUE(TabTo(kva, kva->LeadKnob)) << "Tab reaches the lead's knob";
    const int volume = KvaAdmin->GetLeadVolume();
    Press(Qt::Key_Down);
    EXPECT_LT(KvaAdmin->GetLeadVolume(), volume) << "Down turns the knob down";
    Press(Qt::Key_Up);
    EXPECT_EQ(KvaAdmin->GetLeadVolume(), volume) << "Up turns it back";
    EXPECT_EQ(page->VScrollPos(), scroll) << "the knob's arrows scrolled the page";

    // Where nothing takes them, the arrows scroll the page.
    kva->btnCourse->setFocus(Qt::TabFocusReason);
    Turns(3);
    if (page->VScrollMax() > 0) {
      page->SetVScrollPos(0);
      Press(Qt::Key_Down);
      EXPECT_GT(page->VScrollPos(), 0) << "Down on a toolbar button scrolls the page";
    }
    Shot(std::string("course_view_grid_arrows_") + language.code);
  }
}

// The clip's title stands whole in the editor: too wide beside the grown
// play buttons, it takes the row under them, clear of them and above the
// waveform.
TEST_F(MediaTrainerLargeTextTest, TheClipEditorsTitleShowsWholeWhereItsRowHasRoom) {
  for (const LearnerLanguage& language : kLargeTextLanguages) {
    SCOPED_TRACE(language.name);
    OpenDemoIn(language);
    TBassClipEditor* editor = media_->ClipEditor;
    editor->grab();
    const std::string title = Translate("Audio speed curve demo");
    EXPECT_EQ(editor->DrawnTitle(), title);
    const TEdges& row = editor->TitleRect();
    const QRect place(row.left, row.top, row.Width(), row.Height());
    EXPECT_TRUE(editor->rect().contains(place)) << test::Where(place);
    for (const int action : editor->KeyStops()) {
      if (action == ca::kOverview) continue;
      const TEdges& r = editor->Action(action)->Rect;
      EXPECT_FALSE(place.intersects(QRect(r.left, r.top, r.Width(), r.Height())))
          << "the title over button " << action;
    }
    EXPECT_GE(editor->OverviewRect().top, row.bottom) << "the title above the waveform";
    test::ExpectInSight(editor, place, "the title");
    Shot(std::string("media_trainer_large_text_title_") + language.code);
  }
}

}  // namespace
}  // namespace orv
