// The clip editor on screen: layout, painting, mouse, loading notices and
// posted commands.

#include <QCoreApplication>
#include <QDir>

#include <chrono>

#include "foundation/AppStrings.h"
#include "foundation/Clock.h"
#include "foundation/ProcessState.h"
#include "foundation/StringData.h"
#include "foundation/ui/KeyStates.h"
#include "platform/CommandEvent.h"
#include "sound/ClipVideoPlayer.h"
#include "tests/sound/SoundTestSupport.h"
#include "tests/sound/VideoTestSupport.h"
#include "tests/sound/pages/ClipEditorFixture.h"

namespace orv {
namespace {

namespace ca = clip_actions;
using test::ClipEditorTest;

// A video player that has a medium loaded and plays nothing.
class StillVideoPlayer : public TClipVideoPlayer {
 public:
  // Set by OpenFile and cleared by Unload, so a test can see whether the editor let go of the
  // medium.
  bool loaded = false;
  // The positions in milliseconds at which a preview was asked for, in the order of the calls.
  std::vector<std::int64_t> snippets;
  // The assignment is also the result: any path counts as loaded, which is why an empty file will
  // do as the film.
  bool OpenFile(const std::string&, bool, bool) override { return loaded = true; }
  void Unload() override { loaded = false; }
  bool IsLoaded() const override { return loaded; }
  // A loaded medium is 90 s long. The preview test works out its expected positions from this
  // length.
  std::int64_t GetLengthMs() const override { return loaded ? 90000 : 0; }
  bool PlayFrom(int, std::int64_t) override { return true; }
  bool PlayRange(int, int, std::int64_t, std::int64_t) override { return true; }
  bool PlaySpeedCurve(TSpeedCurveData*, std::int64_t, std::int64_t) override { return true; }
  bool PlaySnippet(std::int64_t position) override {
    snippets.push_back(position);
    return true;
  }
  bool Pause() override { return true; }
  void StopPlayer(int) override {}
  // Stays false even after a play call has returned true; the subclass further down overrides it
  // for tests that need a playing video.
  bool IsPlaying() const override { return false; }
  void SetVolume(int) override {}
  std::int64_t GetPositionMs() override { return 0; }
  int GetState() const override { return 3; }
  QWidget* AsControl() override { return nullptr; }
  void SetEventHandler(TVideoEvent) override {}
};

// Returns the ids of the shown header buttons from left to right. A button belongs to the header
// when its top edge is the header's.
std::vector<int> ShownHeaderButtons(TBassClipEditor& editor) {
  std::vector<std::pair<int, int>> shown;
  for (int id = 0; id < ca::kCount; ++id) {
    const TActionObject* action = editor.Action(id);
    if (action->IsShown() && action->Rect.top == editor.HeaderRect().top)
      shown.push_back({action->Rect.left, id});
  }
  // Pairs compare by their first part, the left edge, so sorting turns the order of ids into the
  // order on screen.
  std::sort(shown.begin(), shown.end());
  std::vector<int> ids;
  for (const auto& [left, id] : shown) ids.push_back(id);
  return ids;
}

// The match is exact, without tolerance, so a pixel blended at an edge does not count.
bool IsColor(const QImage& image, QPoint p, QColor color) {
  return image.pixelColor(p) == color;
}

TEST_F(ClipEditorTest, SimpleModeShowsThePlayButtonsAndAVideoClipItsListButtonFirst) {
  ShowClip(/*simple=*/true);
  EXPECT_EQ(ShownHeaderButtons(*editor_), (std::vector<int>{5, 6, 7, 8, 9}));
  // The height ends 7 pixels below the lowest part shown. Later tests find the same margin under
  // the zoom track and under the seam view.
  EXPECT_EQ(editor_->height(), editor_->OverviewRect().bottom + 7) << "the height was fitted";

  StillVideoPlayer player;
  TAudioClip* video = ShowVideo(player);
  ASSERT_TRUE(video->IsVideo());
  // ShowVideo does not paint the editor as ShowClip does, so the paints are made here before the
  // buttons are read.
  Grab();
  EXPECT_EQ(ShownHeaderButtons(*editor_), (std::vector<int>{3, 5, 6, 7, 8, 9}));
  EXPECT_EQ(editor_->Action(ca::kList)->GetHint(), "Reopen list of media files");
  // The player is a local of the test while the clip pointing to it lives on in the fixture, so it
  // is detached before the test ends.
  editor_->DetachVideo();
  EXPECT_EQ(video->GetVideoPlayer(), nullptr);
  EXPECT_FALSE(player.loaded);
}

TEST_F(ClipEditorTest, TheZoomTrackWithoutARangeHasNoWidthAndShowsTheCtrlInstructions) {
  editor_->SetShowZoom(true);
  ShowClip(/*simple=*/true);
  const TEdges zoom = editor_->ZoomTrackRect();
  EXPECT_EQ(zoom.Width(), 0);
  EXPECT_GT(zoom.top, editor_->OverviewRect().bottom);
  const QImage image = Grab();
  int light = 0;
  // The track has no width of its own, so the scan crosses the whole image between the track's top
  // and bottom. Each pixel lighter than 150 counts towards the text.
  for (int y = zoom.top + 10; y < zoom.bottom; ++y)
    for (int x = 0; x < image.width(); ++x) light += image.pixelColor(x, y).lightness() > 150;
  EXPECT_GT(light, 200) << "four lines of text";
  EXPECT_EQ(editor_->height(), zoom.bottom + 7);
}

TEST_F(ClipEditorTest, CtrlShowsTheYellowAndOrangeGuidesFromTheMouse) {
  TAudioClip* clip = ShowClip(/*simple=*/true);
  clip->SetMarkValue(kMarkClipStart, clip->MsToSamples(2000));
  clip->SetMarkValue(kMarkClipEnd, clip->MsToSamples(4000));
  QTest::keyPress(window_->windowHandle(), Qt::Key_Control, Qt::ControlModifier);
  ASSERT_TRUE(IsCtrlDown());
  const TEdges r = editor_->OverviewRect();
  const QColor yellow(245, 245, 0), orange(255, 165, 0);
  const int startX = TrackPoint(0, clip->MsToSamples(2000), true).x();
  const int endX = TrackPoint(0, clip->MsToSamples(4000), true).x();
  // In the clip of 6 s the position of 3 s lies halfway across the overview, and midway between
  // the two marks.
  const int mouseX = TrackPoint(0, clip->MsToSamples(3000), true).x();
  // Rows near the guide's top and bottom, clear of the quiet waveform.
  const int upperRow = r.top + 9, lowerRow = r.bottom - 9;

  // With the mouse in the upper half the yellow guide runs from the mouse at 3 s to the clip end
  // at 4 s, and orange shows at that end in the lower row.
  QTest::mouseMove(editor_, {mouseX, r.top + 20});
  QImage image = Grab();
  EXPECT_TRUE(IsColor(image, {mouseX + 10, upperRow}, yellow));
  EXPECT_TRUE(IsColor(image, {endX - 3, lowerRow}, orange));
  EXPECT_FALSE(IsColor(image, {mouseX - 10, upperRow}, yellow)) << "before the mouse";
  EXPECT_FALSE(IsColor(image, {endX + 5, upperRow}, yellow)) << "after the clip end";

  // The lower half mirrors this: orange runs from the clip start at 2 s to the mouse, and yellow
  // shows at the start in the upper row.
  QTest::mouseMove(editor_, {mouseX, r.bottom - 20});
  image = Grab();
  EXPECT_TRUE(IsColor(image, {mouseX - 10, lowerRow}, orange));
  EXPECT_TRUE(IsColor(image, {startX + 3, upperRow}, yellow));
  EXPECT_FALSE(IsColor(image, {mouseX + 10, lowerRow}, orange)) << "after the mouse";
  EXPECT_FALSE(IsColor(image, {startX - 5, lowerRow}, orange)) << "before the clip start";

  // The pointer does not move here, so the released key alone has to take the guide away.
  QTest::keyRelease(window_->windowHandle(), Qt::Key_Control, Qt::NoModifier);
  EXPECT_FALSE(IsCtrlDown());
  image = Grab();
  EXPECT_FALSE(IsColor(image, {mouseX - 10, lowerRow}, orange)) << "the guide goes with Ctrl";
}

TEST_F(ClipEditorTest, AClickWhilePlayingStopsPausesAndPlaysFromTheClickedPosition) {
  TAudioClip* clip = ShowClip(/*simple=*/true);
  Click(ca::kPlayWhole);
  ASSERT_TRUE(editor_->IsPlaying());
  test::RenderMs(200);
  const QPoint point = TrackPoint(0, clip->MsToSamples(4000), true);
  // The click is handled inside mouseClick, so the time around the call includes the pause between
  // stopping and playing. Only a lower bound is checked, since a busy machine may take longer.
  const auto before = std::chrono::steady_clock::now();
  QTest::mouseClick(editor_, Qt::LeftButton, {}, point);
  const auto waited = std::chrono::steady_clock::now() - before;
  EXPECT_GE(waited, std::chrono::milliseconds(20));
  ASSERT_TRUE(editor_->IsPlaying());
  EXPECT_EQ(clip->GetPlayMode(), kPlayFromStart);
  // The position comes from a whole pixel. Across about 900 pixels a clip of 6 s has some 6.7 ms
  // to each, so 12 ms allow for less than two pixels.
  const std::int64_t tolerance = clip->MsToSamples(1) * 12;
  EXPECT_NEAR(clip->GetSegmentStart(), clip->MsToSamples(4000), tolerance);
  const auto sound = test::RenderMs(100);
  EXPECT_GT(test::Rms(sound, 20, 100), 0.01);
}

TEST_F(ClipEditorTest, AHeaderTextHidesTracksAndButtonsAndALongTitleIsShortened) {
  TAudioClip* clip = ShowClip(/*simple=*/true);
  const TEdges overview = editor_->OverviewRect();
  const QPoint frame(overview.left, overview.top + 5);
  const QPoint play = Centre(ca::kPlayWhole);
  QImage image = Grab();
  // Both points are shown to be lit first, or finding them black under the header text would prove
  // nothing.
  EXPECT_NE(image.pixelColor(frame), QColor(Qt::black));
  EXPECT_NE(image.pixelColor(play), QColor(Qt::black));
  editor_->SetHeaderText("LOADING...");
  image = Grab();
  EXPECT_EQ(image.pixelColor(frame), QColor(Qt::black));
  EXPECT_EQ(image.pixelColor(play), QColor(Qt::black));
  editor_->SetHeaderText("");

  clip->SetInfoTitle("A short title");
  Grab();
  EXPECT_EQ(editor_->DrawnTitle(), "A short title");
  // A title of 400 wide letters cannot fit: even at 3 pixels each it would need 1200, and the
  // editor is 900 wide.
  clip->SetInfoTitle(std::string(400, 'W'));
  Grab();
  const std::string drawn = editor_->DrawnTitle();
  EXPECT_LT(drawn.size(), 400u);
  EXPECT_EQ(drawn.substr(drawn.size() - 3), "...");
}

// A clip with neither a title nor a file name is untitled, in the learner's
// language.
TEST_F(ClipEditorTest, AClipWithoutTitleOrFileNameIsUntitledInTheLearnersLanguage) {
  TAudioClip* clip = ShowClip(/*simple=*/true);
  clip->FindPath("filename")->SetText("");
  Grab();
  EXPECT_EQ(editor_->DrawnTitle(), "Untitled");
  RegisterCatalogStrings();
  InitAppStrings(nullptr, {}, "", "en,de", 0);
  SetLanguage("deu");
  // The clip is not touched between the two paints, so the word has to be looked up when the title
  // is drawn and not kept from the first paint.
  Grab();
  const std::string german = editor_->DrawnTitle();
  // The drawn title has been copied by now, so the strings can be freed before the comparison and
  // do not stay loaded for later tests.
  FreeAppStrings();
  EXPECT_EQ(german, "Unbenannt");
}

TEST_F(ClipEditorTest, SettingAClipNotifiesTheLoadingAndPostedCommandsStopIt) {
  TAudioClip* clip = ShowClip(/*simple=*/true);
  using N = Note;
  // The fixture has collected these since SetUp, so the check covers their order as well: code
  // 1010 comes with 1 before the 1585 note and with 0 after it.
  EXPECT_EQ(notes_, (std::vector<N>{{1, 1010}, {1117, 1585}, {0, 1010}, {0, 0}}));
  // A clip that only sits in the editor leaves its timer asleep after a tick.
  FireTimer();
  EXPECT_FALSE(editor_->IsTimerActive());
  for (const std::int64_t code : {std::int64_t{10}, std::int64_t{20}}) {
    SCOPED_TRACE(code);
    ASSERT_TRUE(clip->Play(kPlayWhole, true, 0));
    editor_->SetVolume(40);
    EXPECT_EQ(clip->GetVolume(), 40) << "applied while playing";
    // A posted command waits in the queue until processEvents delivers it. Code 5 goes first, to
    // show that the delivery of a command does not by itself stop the clip.
    PostCommand(editor_, 5);
    QCoreApplication::processEvents();
    EXPECT_TRUE(editor_->IsPlaying()) << "other codes do nothing";
    PostCommand(editor_, code);
    QCoreApplication::processEvents();
    EXPECT_FALSE(editor_->IsPlaying());
    EXPECT_FALSE(editor_->IsTimerActive());
  }
  int closed = 0;
  editor_->OnClose = [&](TBassClipEditor*) { ++closed; };
  editor_->CloseClip();
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(editor_->GetClip(), nullptr);
  // The clip object belongs to the fixture and outlives the closing, so it can still be asked
  // whether its media is gone.
  EXPECT_FALSE(clip->HasMedia());
}

// Developer mode for the length of a test.
class ScopedDeveloperMode {
 public:
  ScopedDeveloperMode() : was_(IsDeveloperMode()) { SetDeveloperMode(true); }
  // The earlier mode comes back even when a failed ASSERT leaves the test halfway.
  ~ScopedDeveloperMode() { SetDeveloperMode(was_); }

 private:
  bool was_;
};

// The editor's timer plays the preview; paints never do. A pointer that
// stays where it is asks for one preview there, and then the timer stops.
TEST_F(ClipEditorTest, AVideoPreviewsASnippetOnceTheMouseRestsOnTheTrack) {
  // The clock is declared before the ScopedClock that uses it, so it is destroyed after it.
  ManualClock clock;
  ScopedClock useClock(clock);
  ScopedDeveloperMode developer;
  test::LogCapture log;
  StillVideoPlayer player;
  ShowVideo(player);
  Grab();
  // One tick of the editor's timer at the manual clock's time, between two
  // paints (a paint must ask for no preview).
  const auto tick = [&] {
    Grab();
    FireTimer();
    Grab();
  };
  const TEdges r = editor_->OverviewRect();
  // The overview spans the whole 90 s: the middle is 45 s.
  QTest::mouseMove(editor_, {(r.left + r.right) / 2, r.top + 20});
  EXPECT_TRUE(editor_->IsTimerActive());
  clock.Advance(349);
  tick();
  EXPECT_TRUE(player.snippets.empty()) << "the mouse has not rested 350 ms yet";
  // This makes 349 + 1 = 350 ms of rest, the first moment at which the preview is due.
  clock.Advance(1);
  tick();
  ASSERT_EQ(player.snippets.size(), 1u);
  // With 90 s across about 900 pixels each pixel stands for some 100 ms, so 150 ms allow for one
  // and a half pixels.
  EXPECT_NEAR(double(player.snippets[0]), 45000, 150);
  EXPECT_FALSE(editor_->IsTimerActive()) << "nothing more to do";
  // The timer has stopped, so FireTimer gives no tick and these rounds only paint. Five of them
  // let 3 s pass, far more than the rest a preview needs.
  for (int i = 0; i < 5; ++i) {
    clock.Advance(600);
    tick();
  }
  EXPECT_EQ(player.snippets.size(), 1u) << "a pointer that stays asks for no more";
  QTest::mouseMove(editor_, {r.left + 10, r.top + 20});
  EXPECT_TRUE(editor_->IsTimerActive());
  clock.Advance(349);
  tick();
  EXPECT_EQ(player.snippets.size(), 1u) << "a new target waits again";
  clock.Advance(1);
  tick();
  ASSERT_EQ(player.snippets.size(), 2u);
  // Ten pixels from the left edge at about 100 ms each is near 1 s, well under the limit.
  EXPECT_LT(player.snippets[1], 5000);
  EXPECT_FALSE(editor_->IsTimerActive());
  const std::string text = log.Text();
  EXPECT_NE(text.find("SV.Changed["), std::string::npos) << text;
  EXPECT_NE(text.find("SV.SeekPos["), std::string::npos) << text;

  // A click shows the pressed button for 60 ms.
  Click(ca::kList);
  EXPECT_EQ(notes_.back(), (Note{1, 2005})) << "the list button of a video";
  EXPECT_TRUE(editor_->IsPressPending());
  // The manual clock stood still during the click, so the press is over exactly when these 60 ms
  // have been added.
  clock.Advance(60);
  EXPECT_FALSE(editor_->IsPressPending());
  editor_->DetachVideo();
}

// A video player that plays what it is told until the test pauses it, as the
// player's own range end does, on its own timer between two of the editor's.
class PausingVideoPlayer : public StillVideoPlayer {
 public:
  // Set by PlayRange and cleared by the test itself, which is how the video stops without a call
  // from the editor.
  bool playing = false;
  bool PlayRange(int, int, std::int64_t, std::int64_t) override { return playing = true; }
  bool IsPlaying() const override { return playing; }
  // The position stays at 40 s of 90, so reaching the end of the medium cannot be what tells the
  // editor that the video stopped.
  std::int64_t GetPositionMs() override { return 40000; }
};

TEST_F(ClipEditorTest, AVideoThatPausesByItselfBetweenTwoTicksIsDrawnAndToldStopped) {
  ManualClock clock;
  ScopedClock useClock(clock);
  PausingVideoPlayer player;
  ShowVideo(player);
  Click(ca::kPlayWhole);
  ASSERT_TRUE(editor_->IsPlaying());
  clock.Advance(TBassClipEditor::kPressMs);  // the pressed button is drawn up again
  FireTimer();
  ASSERT_TRUE(editor_->IsTimerActive());
  // The notes of the start are dropped, so what is compared below comes from the next tick alone.
  notes_.clear();
  // Nothing tells the editor about this change; the next tick has to find it by asking the player.
  player.playing = false;
  FireTimer();
  EXPECT_FALSE(editor_->IsTimerActive());
  EXPECT_EQ(notes_, (std::vector<Note>{{0, 0}}))
      << "the page learns once that the video stopped, as it learns a Stop";
  editor_->DetachVideo();
}

TEST_F(ClipEditorTest, SyncEventsFromTheOutputOnlyWriteTheLog) {
  ScopedDeveloperMode developer;
  test::LogCapture log;
  TAudioClip* clip = ShowClip(/*simple=*/true, 1, 0.5);
  Click(ca::kPlayWhole);
  // Rendering 800 ms of a clip of 500 ms runs past its end, so the output has an end to report.
  test::RenderMs(800);
  QCoreApplication::processEvents();
  EXPECT_NE(log.Text().find("SyncCallback"), std::string::npos) << log.Text();
  EXPECT_TRUE(clip->CheckEnded());
}

TEST_F(ClipEditorTest, PicturesOfBothModes) {
  const std::string out = ORV_TEST_OUTPUT_DIR;
  QDir().mkpath(QString::fromStdString(out));
  TAudioClip* clip = ShowClip(/*simple=*/true, 2, 20);
  clip->SetTitle("Practice take");
  clip->SetMarkValue(kMarkClipStart, clip->MsToSamples(4000));
  clip->SetMarkValue(kMarkClipEnd, clip->MsToSamples(9000));
  editor_->SetShowZoom(true);
  QTest::mouseMove(editor_, TrackPoint(0, clip->MsToSamples(6000), true));
  const QImage simple = Grab();
  EXPECT_TRUE(simple.save(QString::fromStdString(out + "/clip_editor_simple.png")));
  editor_->SetSimpleMode(false);
  editor_->resize(900, 500);
  clip->SetMarkValue(kMarkFadeIn, clip->MsToSamples(250));
  // The switch to full mode and the new height are painted before the seam view's rectangle is
  // read for the next mouse position.
  Grab();
  // The pointer rests on the seam view so that the nudges are shown in the saved picture.
  QTest::mouseMove(editor_, {editor_->SeamRect().left + 5, editor_->SeamRect().top + 50});
  const QImage full = Grab();
  EXPECT_TRUE(full.save(QString::fromStdString(out + "/clip_editor_full.png")));
  EXPECT_EQ(full.height(), editor_->SeamRect().bottom + 7);
}

}  // namespace
}  // namespace orv
