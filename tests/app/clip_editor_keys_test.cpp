// The clip editor's drawn buttons from the keyboard, in the speed course's
// media view of the real main window offscreen: Tab and Shift+Tab go from
// button to button and mark the one they reach, its hint shows as for the
// pointer, and Space and Enter press it as a click does.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "app/MainForm.h"
#include "app/admin/OrvAdmin.h"
#include "drawing/DrawGrid.h"
#include "foundation/AppStrings.h"
#include "sound/AudioVolume.h"
#include "sound/clips/AudioClip.h"
#include "sound/pages/BassClipEditor.h"
#include "sound/pages/ClipActionObject.h"
#include "speedcourse/pages/AudioSpeedCurveFrame.h"
#include "speedcourse/pages/MediaList.h"
#include "speedcourse/pages/OrvKVA.h"
#include "tests/app/CourseWindowTest.h"

namespace orv {
namespace {

namespace ca = clip_actions;

// The header's buttons of an audio clip, as the learner reads them.
const std::vector<int> kHeaderButtons = {ca::kPlayWhole, ca::kPlayRange, ca::kPlayLoop,
                                         ca::kSpeedCurve, ca::kStop};
// Where Tab stops in the editor: the header's buttons, then the waveform.
const std::vector<int> kKeyStops = {ca::kPlayWhole,  ca::kPlayRange, ca::kPlayLoop,
                                    ca::kSpeedCurve, ca::kStop,      ca::kOverview};

class ClipEditorKeysTest : public test::CourseWindowTest {
 protected:
  void SetUp() override {
    CourseWindowTest::SetUp();
    FreeBassOutput();  // no device: the mixer plays without one
    // The editor takes its hover from the pointer: park it off the window.
    pointer_ = QCursor::pos();
    QCursor::setPos(-1000, -1000);
    StartCourseWindow();
    QApplication::setActiveWindow(form_.get());
    kva_ = dynamic_cast<TOrvKVA*>(OrvAdmin->OpenTabByName("KVA", true));
    ASSERT_NE(kva_, nullptr);
    Turns(6);
    kva_->btnASC->click();
    Turns(6);
    page_ = dynamic_cast<TfrAudioSpeedCurve*>(kva_->MediaTrainer.get());
    ASSERT_NE(page_, nullptr);
    editor_ = page_->ClipEditor;
    ASSERT_NE(editor_, nullptr);
  }
  void TearDown() override {
    if (page_ != nullptr) page_->StopPlayback(false);
    CourseWindowTest::TearDown();
    FreeBassOutput();
    QCursor::setPos(pointer_);
  }

  // Opens the demo clip, the list's first row, as the Open button does.
  void OpenDemo() {
    page_->MediaList->Grid->SetItemIndex(0);
    page_->MediaList->UpdateButtons();
    page_->MediaList->ButtonAction(TMediaList::kTagOpen);
    for (int turn = 0; turn < 30000 && page_->IsLoadingFile(); ++turn) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Turns(5);
    ASSERT_NE(editor_->GetClip(), nullptr);
    ASSERT_TRUE(editor_->GetClip()->HasMedia());
    ASSERT_TRUE(editor_->GetClip()->HasClipRange());
  }

  static void Press(Qt::Key key) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, key);
    Turns(2);
  }
  // Tab from the course's first button on, n times: the editor's marks
  // reached in their order, each once, and every control the focus stood on.
  std::vector<int> TabRound(int n, std::vector<QWidget*>& stood) {
    std::vector<int> marks;
    kva_->btnCourse->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < n; ++i) {
      QWidget* focus = QApplication::focusWidget();
      EXPECT_NE(focus, nullptr);
      if (focus == nullptr) break;
      stood.push_back(focus);
      if (focus == editor_ &&
          std::find(marks.begin(), marks.end(), editor_->GetKeyMark()) == marks.end())
        marks.push_back(editor_->GetKeyMark());
      Press(Qt::Key_Tab);
    }
    return marks;
  }
  // Tabs into the editor and on to Action.
  void MarkByTab(int action) {
    editor_->clearFocus();
    Turns(1);
    editor_->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 10 && editor_->GetKeyMark() != action; ++i) Press(Qt::Key_Tab);
    ASSERT_EQ(editor_->GetKeyMark(), action);
  }

  // What a press left: whether and how the clip plays.
  struct Outcome {
    bool playing = false;
    int mode = -1;
    bool curve = false;
    bool operator==(const Outcome&) const = default;
    friend void PrintTo(const Outcome& o, std::ostream* out) {
      *out << (o.playing ? "playing mode " + std::to_string(o.mode) : std::string("standing"))
           << (o.curve ? " along the plan" : "");
    }
  };
  Outcome Now() const {
    TAudioClip* clip = editor_->GetClip();
    const bool playing = clip->IsPlaying();
    return {playing, playing ? clip->GetPlayMode() : -1, clip->IsSpeedCurveRunning()};
  }
  void StopClip() {
    editor_->Stop();
    Turns(2);
    ASSERT_FALSE(editor_->IsPlaying());
  }
  QPoint Centre(int action) const {
    const TEdges& r = editor_->Action(action)->Rect;
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }

  TOrvKVA* kva_ = nullptr;
  TfrAudioSpeedCurve* page_ = nullptr;
  TBassClipEditor* editor_ = nullptr;
  QPoint pointer_;
};

bool ClearlyDifferent(const QColor& a, const QColor& b) {
  constexpr int kClearly = 256 / 3;
  return std::abs(a.red() - b.red()) > kClearly || std::abs(a.green() - b.green()) > kClearly ||
         std::abs(a.blue() - b.blue()) > kClearly;
}

// Pixels that differ clearly between two pictures inside Area.
int ChangedPixels(const QImage& a, const QImage& b, const QRect& area) {
  int changed = 0;
  const QRect inside = area.intersected(a.rect()).intersected(b.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x)
      changed += ClearlyDifferent(a.pixelColor(x, y), b.pixelColor(x, y)) ? 1 : 0;
  return changed;
}

// Tab walks the page's controls and, in the editor, each of its buttons in
// reading order and then its waveform; Shift+Tab walks them back. The scroll area round the
// editor and the list is no stop of its own, and an editor with no clip to
// show is none either.
TEST_F(ClipEditorKeysTest, TabReachesEachButtonInTurnAndTheScrollAreaIsNoStop) {
  EXPECT_FALSE(editor_->isVisible()) << "an editor with no clip leaves its place to the list";
  std::vector<QWidget*> stood;
  EXPECT_TRUE(TabRound(40, stood).empty()) << "an editor with no clip has nothing to mark";
  EXPECT_EQ(std::count(stood.begin(), stood.end(), editor_), 0);
  EXPECT_EQ(std::count(stood.begin(), stood.end(), page_->DropScroll), 0);
  EXPECT_GT(std::count(stood.begin(), stood.end(), page_->MediaList->Grid), 0)
      << "the list beyond the editor is reached";

  OpenDemo();
  // A focus the keyboard did not bring (the window's activation) marks
  // nothing; Tab then marks the first button.
  editor_->setFocus(Qt::ActiveWindowFocusReason);
  ASSERT_TRUE(editor_->hasFocus());
  EXPECT_EQ(editor_->GetKeyMark(), 0);
  Press(Qt::Key_Tab);
  EXPECT_EQ(editor_->GetKeyMark(), kHeaderButtons.front());

  stood.clear();
  EXPECT_EQ(TabRound(60, stood), kKeyStops);
  EXPECT_EQ(std::count(stood.begin(), stood.end(), page_->DropScroll), 0);
  EXPECT_GT(std::count(stood.begin(), stood.end(), page_->MediaList->Grid), 0);

  // Back from the waveform to the first button, then out of the editor.
  MarkByTab(kKeyStops.back());
  for (auto action = kKeyStops.rbegin() + 1; action != kKeyStops.rend(); ++action) {
    Press(Qt::Key_Backtab);
    EXPECT_EQ(editor_->GetKeyMark(), *action);
  }
  Press(Qt::Key_Backtab);
  EXPECT_FALSE(editor_->hasFocus());
  // Tab into the editor lands on its first button, Shift+Tab on its waveform.
  Press(Qt::Key_Tab);
  ASSERT_TRUE(editor_->hasFocus());
  EXPECT_EQ(editor_->GetKeyMark(), kHeaderButtons.front());
  editor_->clearFocus();
  editor_->setFocus(Qt::BacktabFocusReason);
  EXPECT_EQ(editor_->GetKeyMark(), kKeyStops.back());
}

// The button the keyboard is on wears the focus mark all round it, and its
// hint shows as it does under the pointer; without the focus neither shows.
TEST_F(ClipEditorKeysTest, TheMarkedButtonShowsTheMarkAndItsHint) {
  OpenDemo();
  for (const int action : kHeaderButtons) {
    SCOPED_TRACE(action);
    MarkByTab(action);
    editor_->grab();
    const QImage marked = editor_->grab().toImage();
    const auto hints = editor_->DrawnHints();
    editor_->clearFocus();
    Turns(2);
    editor_->grab();
    const QImage plain = editor_->grab().toImage();
    EXPECT_TRUE(editor_->DrawnHints().empty());

    const TEdges& r = editor_->Action(action)->Rect;
    // Above the button's lower edge: the hint opens below it.
    const QRect frame(r.left - 3, r.top - 3, r.Width() + 6, r.Height() + 3);
    EXPECT_GE(ChangedPixels(marked, plain, frame), r.Width() + r.Height());
    const std::string hint = Translate(editor_->Action(action)->GetHint());
    ASSERT_EQ(hints.size(), 1u);
    EXPECT_EQ(hints[0].Text, hint);
    EXPECT_GE(hints[0].Box.top(), r.bottom) << "under its button";
  }
}

// Space and Enter on a marked button do what a click on it does; on the
// course's page they press the editor's button, not the course's Play.
TEST_F(ClipEditorKeysTest, SpaceAndEnterPressTheMarkedButtonAsAClickDoes) {
  OpenDemo();
  for (const int action : kHeaderButtons) {
    SCOPED_TRACE(action);
    std::vector<Outcome> outcomes;
    for (const Qt::Key key : {Qt::Key_unknown, Qt::Key_Return, Qt::Key_Space, Qt::Key_Enter}) {
      // Stop acts on a playing clip.
      if (action == ca::kStop) {
        editor_->PerformAction(ca::kPlayWhole, Qt::NoModifier);
        Turns(2);
        ASSERT_TRUE(editor_->IsPlaying());
      }
      if (key == Qt::Key_unknown) {
        editor_->clearFocus();
        QTest::mouseClick(editor_, Qt::LeftButton, Qt::NoModifier, Centre(action));
        Turns(2);
      } else {
        MarkByTab(action);
        Press(key);
      }
      outcomes.push_back(Now());
      StopClip();
    }
    EXPECT_EQ(outcomes[0].playing, action != ca::kStop) << "the click itself";
    for (size_t i = 1; i < outcomes.size(); ++i) {
      EXPECT_EQ(outcomes[i], outcomes[0]) << "key " << i;
    }
  }
}

}  // namespace
}  // namespace orv
