// The clip editor's drawn buttons: visibility, enabling, hit answers and
// captions from the editor's state.

#include <QTest>

#include "sound/pages/ClipActionObject.h"
#include "tests/sound/pages/ClipEditorFixture.h"

namespace orv {
namespace {

namespace ca = clip_actions;
using test::ClipEditorTest;

// The same checks run first with no clip and then with a clip whose file does not exist, since a
// clip object alone is not enough to bring out the buttons.
TEST_F(ClipEditorTest, WithoutAClipOrItsMediaNothingIsVisibleOrHit) {
  auto nothingShows = [this] {
    editor_->ComputeLayout();
    for (int id = 0; id < ca::kCount; ++id) {
      SCOPED_TRACE(id);
      TActionObject* action = editor_->Action(id);
      EXPECT_FALSE(action->IsVisible());
      EXPECT_FALSE(action->IsEnabled());
      // A large rectangle is forced on each button so that the point 10, 10 lies inside it. The
      // miss then comes from the button's state and not from an empty layout.
      action->Rect = {0, 0, 900, 400};
      EXPECT_EQ(action->HitTest({10, 10}), TActionObject::kMiss);
    }
  };
  {
    SCOPED_TRACE("no clip");
    nothingShows();
  }
  {
    SCOPED_TRACE("missing file");
    TAudioClip* clip = MakeClip();
    clip->FindPath("filename")->SetText((folder_ / "gone.wav").string());
    editor_->SetClip(clip);
    EXPECT_EQ(editor_->Action(ca::kPlayWhole)->Id(), ca::kPlayWhole);
    nothingShows();
  }
}

TEST_F(ClipEditorTest, ButtonsFollowTheClipAndThePage) {
  TAudioClip* clip = ShowClip(/*simple=*/true);
  // Asks each button at its own centre, so the answer depends on the button's state and not on
  // where the point falls.
  auto hit = [this](int id) { return editor_->Action(id)->HitTest(Centre(id)); };
  // Without a clip range the range buttons are disabled but answer with their hint.
  EXPECT_EQ(hit(ca::kPlayWhole), TActionObject::kHit);
  EXPECT_EQ(hit(ca::kPlayRange), TActionObject::kHintOnly);
  EXPECT_EQ(hit(ca::kPlayLoop), TActionObject::kHintOnly);
  EXPECT_EQ(hit(ca::kSpeedCurve), TActionObject::kHintOnly);
  EXPECT_EQ(hit(ca::kStop), TActionObject::kHintOnly);
  clip->SetMarkValue(kMarkClipStart, clip->MsToSamples(1000));
  clip->SetMarkValue(kMarkClipEnd, clip->MsToSamples(3000));
  EXPECT_EQ(hit(ca::kPlayRange), TActionObject::kHit);
  EXPECT_EQ(hit(ca::kSpeedCurve), TActionObject::kHit);

  struct Caption {
    int id;
    std::string before, after;
  };
  editor_->SetSimpleMode(false);
  for (const Caption& c :
       {Caption{ca::kViewToggle, "Clip", "Loop"}, Caption{ca::kPlayView, "Play", "Stop"},
        Caption{ca::kAutoZoom, "(+)", "(-)"}}) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(editor_->Action(c.id)->GetCaption(), c.before);
  }
  // The three captions follow three separate states: the display mode, playback and auto zoom. All
  // of them are switched before the captions are read again.
  clip->SetDisplayMode(kDisplayLoop);
  ASSERT_TRUE(clip->Play(kPlayWhole, true, 0));
  clip->SetAutoZoom(true);
  EXPECT_EQ(editor_->Action(ca::kViewToggle)->GetCaption(), "Loop");
  EXPECT_EQ(editor_->Action(ca::kPlayView)->GetCaption(), "Stop");
  EXPECT_EQ(editor_->Action(ca::kAutoZoom)->GetCaption(), "(-)");
  EXPECT_EQ(editor_->Action(40)->GetCaption(), "<<");
  EXPECT_EQ(editor_->Action(57)->GetCaption(), ">>>");
}

TEST_F(ClipEditorTest, AutoZoomIsOfferedOnlyWithTheZoomTrackHiddenAndARange) {
  TAudioClip* clip = ShowClip(/*simple=*/false);
  TActionObject* autoZoom = editor_->Action(ca::kAutoZoom);
  EXPECT_TRUE(autoZoom->IsShown());
  EXPECT_FALSE(autoZoom->IsEnabled()) << "no marked span yet";
  clip->SetMarkValue(kMarkClipStart, clip->MsToSamples(1000));
  clip->SetMarkValue(kMarkClipEnd, clip->MsToSamples(3000));
  EXPECT_TRUE(autoZoom->IsEnabled());
  // The marks are still set here, so the zoom track alone can be what takes the button away.
  editor_->SetShowZoom(true);
  Grab();
  EXPECT_FALSE(autoZoom->IsVisible());
  EXPECT_FALSE(autoZoom->IsEnabled());
}

TEST_F(ClipEditorTest, NudgesShowOnlyWhileTheMouseIsOverTheSeamViewOrANudge) {
  ShowClip(/*simple=*/false);
  const TEdges seam = editor_->SeamRect();
  auto nudgesShown = [this] {
    int shown = 0;
    for (int id = ca::kFirstNudge; id <= ca::kLastNudge; ++id)
      shown += editor_->Action(id)->IsShown() ? 1 : 0;
    return shown;
  };
  EXPECT_EQ(nudgesShown(), 0);
  QTest::mouseMove(editor_, {seam.left + 3, seam.top + 60});
  EXPECT_EQ(editor_->GetHover(), ca::kSeamView);
  // The ids used for nudges in these tests run from 36 to 61, which makes 61 - 36 + 1 = 26
  // buttons.
  EXPECT_EQ(nudgesShown(), 26);
  // The pointer moves from the seam view onto a nudge. The nudges have to stay up there, or they
  // would vanish before they could be clicked.
  QTest::mouseMove(editor_, Centre(45));
  EXPECT_EQ(editor_->GetHover(), 45);
  EXPECT_EQ(nudgesShown(), 26);
  const TEdges overview = editor_->OverviewRect();
  QTest::mouseMove(editor_, {overview.left + 20, overview.top + 20});
  EXPECT_EQ(editor_->GetHover(), ca::kOverview);
  EXPECT_EQ(nudgesShown(), 0);
  // Nudge placement: rows 3 apart from the view's top, 25 pixels off the centre.
  const int centre = (seam.left + seam.right) / 2;
  EXPECT_EQ(editor_->Action(36)->Rect.right, centre - 25);
  EXPECT_EQ(editor_->Action(45)->Rect.left, centre + 25);
  // Nudge 42 is in the third row, so two row steps of 43 pixels lie above it: with the view's top
  // at 100 its own top is 100 + 3 + 86 = 189.
  EXPECT_EQ(editor_->Action(42)->Rect.top, seam.top + 3 + 2 * 43);
  // The amount nudges 57 and 58 stand outside the mark nudges, again with a gap of 25 pixels.
  EXPECT_EQ(editor_->Action(57)->Rect.right, editor_->Action(38)->Rect.left - 25);
  EXPECT_EQ(editor_->Action(58)->Rect.left, editor_->Action(53)->Rect.right + 25);
}

}  // namespace
}  // namespace orv
