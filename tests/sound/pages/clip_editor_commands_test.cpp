// What the clip editor's buttons do: pages, nudges, amounts, the beat-grid
// wizard, the video-site link, the speed-plan button and export requests.

#include <QUrl>

#include "foundation/ui/Shell.h"
#include "platform/Dialogs.h"
#include "sound/SpeedCurve.h"
#include "tests/sound/SoundTestSupport.h"
#include "tests/sound/pages/ClipEditorFixture.h"

namespace orv {
namespace {

namespace ca = clip_actions;
using test::ClipEditorTest;

// Stands in for the desktop in the link test: it keeps each address it is asked to open and
// reports success, so no browser starts.
class RecordingOpener : public TDesktopOpener {
 public:
  std::vector<std::string> urls;
  bool OpenUrl(const QUrl& url) override {
    urls.push_back(url.toString().toStdString());
    return true;
  }
  bool ShowItem(const QString&) override { return true; }
  bool StartProgram(const QString&, const QStringList&, const QString&) override { return true; }
};

TEST_F(ClipEditorTest, TheListButtonWalksThePagesOfAnAudioClip) {
  ShowClip(/*simple=*/false);
  std::vector<int> pages;
  for (int i = 0; i < 5; ++i) {
    Click(ca::kList);
    pages.push_back(editor_->GetPage());
  }
  // The click on page 4 wraps round to page 0, so five clicks end where they began.
  EXPECT_EQ(pages, (std::vector<int>{1, 2, 3, 4, 0}));
  // On page 0 a click with Shift stays there and does not wrap back to page 4.
  Click(ca::kList, Qt::ShiftModifier);
  EXPECT_EQ(editor_->GetPage(), 0);
  Click(ca::kList);
  Click(ca::kList);
  // Two plain clicks have reached page 2, and Ctrl takes the editor one page back, to 1.
  Click(ca::kList, Qt::ControlModifier);
  EXPECT_EQ(editor_->GetPage(), 1);
  editor_->Stop();
  EXPECT_EQ(editor_->GetPage(), 0);
}

TEST_F(ClipEditorTest, RowTwoNudgesMoveBothMarksAndTheLimitsHold) {
  TAudioClip* clip = ShowClip(/*simple=*/false, /*channels=*/2, /*seconds=*/20);
  struct Case {
    int id;
    bool ctrl;
    std::int64_t step;
  };
  const std::int64_t t1 = clip->MsToSamples(5000), t2 = clip->MsToSamples(10000);
  // In this stereo clip the three nudges of a side move by 2, 200 and 20000, and Ctrl makes each
  // step ten times as large: id 49 moves both marks by 200, or by 2000 with Ctrl.
  for (const Case& c : {Case{48, false, 2}, Case{49, false, 200}, Case{50, false, 20000},
                        Case{48, true, 20}, Case{49, true, 2000}, Case{50, true, 200000},
                        Case{39, false, -2}, Case{41, true, -200000}}) {
    SCOPED_TRACE(c.id);
    // Both marks go back to 5 s and 10 s before each case, so that the steps do not add up. The
    // last case leaves them 200000 lower, which is why the checks after the loop subtract that
    // amount.
    clip->SetMarkValue(kMarkClipStart, t1);
    clip->SetMarkValue(kMarkClipEnd, t2);
    // The action is called directly because a nudge shows only while the pointer is over the seam
    // view or a nudge.
    editor_->PerformAction(c.id, c.ctrl ? Qt::ControlModifier : Qt::NoModifier);
    EXPECT_EQ(clip->GetMarkValue(kMarkClipStart), t1 + c.step);
    EXPECT_EQ(clip->GetMarkValue(kMarkClipEnd), t2 + c.step);
  }
  // Rows 1 and 3 move one mark each.
  editor_->PerformAction(45, {});
  EXPECT_EQ(clip->GetMarkValue(kMarkClipStart), t1 - 200000 + 2);
  editor_->PerformAction(53, {});
  EXPECT_EQ(clip->GetMarkValue(kMarkClipEnd), t2 - 200000 + 20000);
  // The end never comes below one second, the start never later than the end less one.
  const std::int64_t second = clip->MsToSamples(1000), length = clip->GetSampleCount();
  clip->SetMarkValue(kMarkClipStart, 0);
  // The end starts 10 above its lower limit and has to land exactly on it. The repeated presses
  // show that it then stays there.
  clip->SetMarkValue(kMarkClipEnd, second + 10);
  for (int i = 0; i < 3; ++i) editor_->PerformAction(44, Qt::ControlModifier);
  EXPECT_EQ(clip->GetMarkValue(kMarkClipEnd), second);
  clip->SetMarkValue(kMarkClipEnd, length);
  // The start begins 10 below its upper limit, so the presses may bring it up to one second before
  // the end but not past that.
  clip->SetMarkValue(kMarkClipStart, length - second - 10);
  for (int i = 0; i < 3; ++i) editor_->PerformAction(47, Qt::ControlModifier);
  EXPECT_LE(clip->GetMarkValue(kMarkClipStart), length - second);
}

TEST_F(ClipEditorTest, AmountNudgesChangeFadesInClipViewAndRollsInLoopView) {
  TAudioClip* clip = ShowClip(/*simple=*/false);
  struct Case {
    int view;
    int id;
    const char* mark;
    std::int64_t value;
  };
  // The same button changes another field in each view: 61 adds 10000 to f2 in the clip view and
  // to d2 in the loop view. The last two cases expect 0, because 57 does not raise d1 above zero
  // and 58 does not take d2 below it.
  for (const Case& c : {Case{kDisplayClip, 54, "f1", -10000}, Case{kDisplayClip, 56, "f1", 100},
                        Case{kDisplayClip, 59, "f2", -100}, Case{kDisplayClip, 61, "f2", 10000},
                        Case{kDisplayLoop, 55, "d1", -100}, Case{kDisplayLoop, 61, "d2", 10000},
                        Case{kDisplayLoop, 57, "d1", 0}, Case{kDisplayLoop, 58, "d2", 0}}) {
    SCOPED_TRACE(std::string(c.mark) + " " + std::to_string(c.id));
    clip->SetDisplayMode(c.view);
    // All four amounts are cleared first, so each expected value is a single step counted from
    // zero.
    for (const char* name : {"f1", "f2", "d1", "d2"})
      clip->GetActivePreset()->FindPath(name)->SetAsInt64(0);
    editor_->PerformAction(c.id, {});
    EXPECT_EQ(clip->GetActivePreset()->GetPathText(c.mark), std::to_string(c.value));
  }
}

TEST_F(ClipEditorTest, TheBeatGridWizardStoresWholeNumbersOfAtLeastOne) {
  TAudioClip* clip = ShowClip(/*simple=*/false);
  ScopedAnsweringDialogs dialogs;
  // Queues one answer per step, an empty optional standing for cancel, and returns how many
  // dialogs were shown. The count tells at which step the wizard ended.
  auto run = [&](std::vector<std::optional<std::string>> answers) {
    dialogs->shown.clear();
    dialogs->texts.assign(answers.begin(), answers.end());
    editor_->PerformAction(ca::kBeatWizard, {});
    return dialogs->shown.size();
  };
  auto marks = [&] {
    return std::vector<std::int64_t>{clip->GetMarkValue(kMarkBeatNumber),
                                     clip->GetMarkValue(kMarkBarBeats),
                                     clip->GetMarkValue(kMarkLoopBeats)};
  };
  EXPECT_EQ(run({"x"}), 1u) << "not a number: no further step";
  // The refused first answer stores nothing: the active preset has no such node yet.
  EXPECT_EQ(clip->GetActivePreset()->FindNode("bn", false), nullptr);
  EXPECT_EQ(run({"0", "4", "-3"}), 3u);
  // Whole numbers below one are raised to one: 0 and -3 both become 1, while 4 is kept.
  EXPECT_EQ(marks(), (std::vector<std::int64_t>{1, 4, 1}));
  EXPECT_EQ(dialogs->shown[1].title, "Step 2 of 3 - Beats in bar");
  // Nothing had been stored for this step before, and the dialog still offers 1 as its starting
  // value.
  EXPECT_EQ(dialogs->shown[1].initial, "1");
  EXPECT_EQ(run({std::nullopt, std::nullopt, "8"}), 3u) << "cancel counts as unchanged";
  EXPECT_EQ(marks(), (std::vector<std::int64_t>{1, 4, 8}));
  EXPECT_EQ(run({"2", "99999999999999999999"}), 2u) << "beyond 64 bits: not a whole number";
  // Each step stores its answer at once, so the 2 is kept although the wizard ended at the second
  // step.
  EXPECT_EQ(marks(), (std::vector<std::int64_t>{2, 4, 8}));
  EXPECT_EQ(run({"1", "4", "3.5"}), 3u);
  // Here the refusal comes at the last step: 1 and 4 are stored and the earlier 8 stays.
  EXPECT_EQ(marks(), (std::vector<std::int64_t>{1, 4, 8}));
}

TEST_F(ClipEditorTest, TheVideoLinkOpensLongLinksAndOffersTheTextForEditing) {
  TAudioClip* clip = ShowClip(/*simple=*/false);
  ScopedAnsweringDialogs dialogs;
  RecordingOpener opener;
  SetDesktopOpener(&opener);
  clip->FindPath("youtube")->SetText("abcdef&t=5");
  dialogs->texts = {"abcdef&t=5"};
  editor_->PerformAction(ca::kVideoLink, {});
  EXPECT_TRUE(opener.urls.empty()) << "ten characters open nothing";
  ASSERT_EQ(dialogs->shown.size(), 1u);
  EXPECT_EQ(dialogs->shown[0].title, "YouTube");
  EXPECT_EQ(dialogs->shown[0].initial, "abcdef&t=5");

  clip->SetMarkValue(kMarkClipStart, clip->MsToSamples(3500));
  // The spaces around the text are dropped, and the clip start of 3500 ms goes into the link as
  // whole seconds, 3.
  clip->FindPath("youtube")->SetText(" dQw4w9WgXcQ ");
  dialogs->texts = {"xyz&t=1"};
  editor_->PerformAction(ca::kVideoLink, {});
  EXPECT_EQ(opener.urls,
            std::vector<std::string>{"https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=3"});
  EXPECT_EQ(dialogs->shown.back().initial, "dQw4w9WgXcQ&t=3");
  EXPECT_EQ(clip->GetPathText("youtube"), "xyz&t=1") << "the edited text is kept";

  clip->FindPath("youtube")->SetText("abcdefghijk");
  // Eleven characters are enough to open the link, against ten in the first case. The t attribute
  // goes before the clip start, which is still 3.5 s and would give 3.
  clip->FindPath("youtube")->SetAttr("t", "42");
  editor_->PerformAction(ca::kVideoLink, {});
  EXPECT_EQ(opener.urls.back(), "https://www.youtube.com/watch?v=abcdefghijk&t=42");
  EXPECT_EQ(clip->GetPathText("youtube"), "abcdefghijk") << "a cancelled edit keeps the text";
  // The opener is a local of this test, so the program's pointer to it is taken back before it
  // goes out of scope.
  SetDesktopOpener(nullptr);
}

TEST_F(ClipEditorTest, TheSpeedCurveButtonAsksTheOwnerAndNeedsASecond) {
  TAudioClip* clip = ShowClip(/*simple=*/true);
  TSpeedCurveData curve;
  curve.MetronomeTempo = 80;
  curve.Volume = 100;
  editor_->SetSpeedCurve(&curve);
  std::vector<std::int64_t> asked;
  std::int64_t reply = 0;
  editor_->OnAskOwner = [&](std::int64_t code, std::int64_t param) {
    asked.push_back(code);
    EXPECT_EQ(param, 0);
    return reply;
  };
  // 999 ms, written past the document's limits.
  clip->GetActivePreset()->FindPath("t1")->SetAsInt64(clip->MsToSamples(1000));
  clip->GetActivePreset()->FindPath("t2")->SetAsInt64(clip->MsToSamples(1999));
  Click(ca::kSpeedCurve);
  // A range shorter than one second is turned down before the owner is asked at all.
  EXPECT_TRUE(asked.empty());
  EXPECT_FALSE(clip->IsSpeedCurveRunning());

  clip->SetMarkValue(kMarkClipEnd, clip->MsToSamples(3000));
  // The range is now 2 s long, so the owner is asked. A reply of 2 keeps the speed plan from
  // starting, and the reply of 0 further down lets it start.
  reply = 2;
  Click(ca::kSpeedCurve);
  EXPECT_EQ(asked, std::vector<std::int64_t>{801});
  EXPECT_FALSE(clip->IsSpeedCurveRunning());

  reply = 0;
  notes_.clear();
  Click(ca::kSpeedCurve);
  EXPECT_TRUE(clip->IsSpeedCurveRunning());
  EXPECT_TRUE(editor_->IsTimerActive());
  EXPECT_EQ(notes_.back(), (Note{0, 0}));
  // Without a device there is sound only when the mixer is rendered, so a stretch is rendered here
  // to show that the plan is heard and not merely marked as running.
  const auto sound = test::RenderMs(200);
  EXPECT_GT(test::Rms(sound, 50, 200), 0.005);
}

TEST_F(ClipEditorTest, ExportButtonsRaiseTheExportEventWithTheirParts) {
  TAudioClip* clip = ShowClip(/*simple=*/false);
  std::vector<std::pair<bool, bool>> raised;
  editor_->OnExport = [&](TAudioClip* sender, bool clipPart, bool loopPart) {
    EXPECT_EQ(sender, clip);
    raised.push_back({clipPart, loopPart});
  };
  // The full export is one event with both flags set, not two events, so three buttons give three
  // entries.
  for (int id : {ca::kExportClip, ca::kExportLoop, ca::kExportFull}) editor_->PerformAction(id, {});
  EXPECT_EQ(raised,
            (std::vector<std::pair<bool, bool>>{{true, false}, {false, true}, {true, true}}));
}

}  // namespace
}  // namespace orv
