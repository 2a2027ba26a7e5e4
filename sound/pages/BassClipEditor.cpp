// The clip editor control: construction, the clip it shows, layout, mouse,
// timer, posted commands and the video seek preview.

#include "sound/pages/BassClipEditor.h"

#include <QCursor>
#include <QEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>

#include <algorithm>
#include <cmath>
#include <optional>

#include "drawing/DrawnStops.h"
#include "foundation/AppStrings.h"
#include "foundation/Clock.h"
#include "foundation/DebugLog.h"
#include "foundation/Files.h"
#include "foundation/ProcessState.h"
#include "foundation/ui/KeyStates.h"
#include "platform/CommandEvent.h"
#include "platform/WidgetAlign.h"
#include "shell/FocusInSight.h"
#include "sound/ClipVideoPlayer.h"
#include "sound/clips/AudioClip.h"
#include "sound/clips/ClipSegments.h"

namespace orv {

namespace ca = clip_actions;

namespace {

// The press highlight follows the mouse for this long once it moves.
constexpr std::int64_t kPressHoldMs = 10000;
constexpr int kHeaderButtonGap = 4;
constexpr int kKeyCtrl = 17;
// The toolbar row: buttons, wide buttons, the gap between buttons and groups.
constexpr int kButton = 60;
constexpr int kWide = 120;
constexpr int kGap = 2;
// The whole distance between two groups, including the kGap that follows a button.
constexpr int kGroupGap = 20;

QFont ArialFont(int points) {
  QFont font(QStringLiteral("Arial"));
  font.setPointSize(points);
  return font;
}

}  // namespace

TBassClipEditor::TBassClipEditor(QWidget* parent) : QWidget(parent) {
  // Without tracking, Qt sends moves only while a mouse button is down, and the hover marks and
  // the video preview would not follow a free pointer.
  setMouseTracking(true);
  // Qt does not clear the background before a paint, so painting has to cover the whole control
  // itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Tab reaches the drawn buttons; a click leaves the focus where it is.
  setFocusPolicy(Qt::TabFocus);
  // The editor's own child, found by its name like the page's other parts.
  timer_.setParent(this);
  // As a member, the timer is destroyed before QWidget's destructor deletes the children, and it
  // leaves the child list then, so it is not deleted twice.
  timer_.setObjectName(QStringLiteral("Timer"));
  timer_.setInterval(kTimerMs);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { OnTimerTick(); });
  for (int id = 0; id < ca::kCount; ++id) actions_[size_t(id)] = CreateActionObject(id);
}

TBassClipEditor::~TBassClipEditor() {
  timer_.stop();
  // The clip is borrowed and may outlive the editor: it is stopped and loses the callback, but its
  // media stay loaded, unlike in CloseClipInner.
  if (clip_ != nullptr) {
    clip_->Stop();
    clip_->OnSync = nullptr;
  }
}

std::unique_ptr<TActionObject> TBassClipEditor::CreateActionObject(int id) {
  auto action = std::make_unique<TActionObject>(this, id);
  // The editor's array owns the objects, not the Qt parent.
  action->setParent(nullptr);
  return action;
}

// ---- the clip --------------------------------------------------------------------

void TBassClipEditor::Notify(std::int64_t value, std::int64_t code) {
  // Calling an empty std::function throws, so an owner without a handler is passed over.
  if (OnNotify) OnNotify(this, value, code);
}

// The video player is handed over first because LoadMedia below may need it. A new clip then
// closes the old one, gets its callback and is loaded where needed before the owner is told.
void TBassClipEditor::SetClip(TAudioClip* clip, bool forceReload) {
  if (videoPlayer_ != nullptr && clip != nullptr) clip->SetVideoPlayer(videoPlayer_);
  update();
  // The clip already shown is not closed. It is loaded if its media are missing or a reload is
  // forced, and OnClipChanged comes only in the first case.
  if (clip == clip_) {
    if (clip != nullptr && !clip->HasMedia()) {
      LoadMedia();
      if (OnClipChanged) OnClipChanged(this);
    } else if (clip != nullptr && forceReload) {
      LoadMedia();
    }
    return;
  }
  // With true, OnClose stays silent and the height is left to the FitHeight below, once the new
  // clip is in place.
  CloseClipInner(true);
  clip_ = clip;
  if (clip_ != nullptr) {
    // Captures nothing: a playing source may still call it after the editor
    // is gone, and it touches only the thread-safe log.
    clip_->OnSync = [](int code, std::uint32_t channel) { LogSync(code, channel); };
    if (forceReload || !clip_->HasMedia()) LoadMedia();
  }
  if (autoHeight_) FitHeight();
  UpdateHover(mapFromGlobal(QCursor::pos()));
  Notify(0, 0);
  update();
  if (OnClipChanged) OnClipChanged(this);
}

// Needs a clip. The owner gets kNotifyLoading with 1 before the load and with 0 after it, so it
// can show that the editor is busy.
void TBassClipEditor::LoadMedia() {
  Notify(1, kNotifyLoading);
  Notify(1117, kNotifyLoadingDetail);
  clip_->LoadMediaFile();
  update();
  Notify(0, kNotifyLoading);
  if (!simpleMode_ && !clip_->IsVideo()) clip_->BuildLevelCache(8, false);
  // Started even for a clip that stands still: the first tick stops the timer again if
  // HasTimedWork finds nothing to do.
  timer_.start();
}

void TBassClipEditor::CloseClip() {
  CloseClipInner(false);
}

// The clip is stopped and unloaded while clip_ still points to it. The point (-1, -1) then stands
// for a pointer that is nowhere, which takes the mouse off both tracks.
void TBassClipEditor::CloseClipInner(bool fromSetClip) {
  if (clip_ != nullptr) {
    clip_->Stop();
    clip_->Unload(false);
    clip_->OnSync = nullptr;
  }
  clip_ = nullptr;
  UpdateHover(QPoint(-1, -1));
  // A preview asked for on the old clip must not seek in the next one. nextPreview_ stays, so the
  // gap between two previews holds across clips.
  previewDue_ = 0;
  playedAtLastTick_ = false;
  timer_.stop();
  if (!fromSetClip) {
    if (OnClose) OnClose(this);
    if (autoHeight_) FitHeight();
  }
  update();
}

// Returns what the clip's own Stop answers, false without a clip. The toolbar goes back to its
// first page and the owner is told in either case.
bool TBassClipEditor::Stop() {
  const bool was = clip_ != nullptr && clip_->Stop();
  page_ = 0;
  update();
  Notify(0, 0);
  return was;
}

bool TBassClipEditor::IsPlaying() const {
  return clip_ != nullptr && clip_->IsPlaying();
}

std::int64_t TBassClipEditor::GetPlayPositionMs(bool fromFileStart) const {
  if (clip_ == nullptr) return 0;
  // Rounded to the nearest millisecond: 1.2346 s gives 1235.
  return std::llround(clip_->GetPositionSeconds(fromFileStart) * 1000);
}

void TBassClipEditor::SetSimpleMode(bool on) {
  if (on == simpleMode_) return;
  simpleMode_ = on;
  update();
}

void TBassClipEditor::SetShowZoom(bool on) {
  if (on == showZoom_) return;
  showZoom_ = on;
  update();
}

void TBassClipEditor::SetHeaderText(const std::string& text) {
  if (text == headerText_) return;
  headerText_ = text;
  update();
}

void TBassClipEditor::SetSpeedCurve(TSpeedCurveData* curve) {
  curve_ = curve;
}

void TBassClipEditor::SetVolume(int percent) {
  // Kept within 0 to 100, so 130 becomes 100. The value is stored even when nothing plays; the
  // clip hears of it here only during playback.
  volume_ = std::clamp(percent, 0, 100);
  if (IsPlaying()) clip_->SetVolume(volume_);
}

void TBassClipEditor::FitHeight() {
  // Zero means that no layout has run yet; otherwise the height of the last layout is used.
  if (neededHeight_ == 0) ComputeLayout();
  if (neededHeight_ == height()) return;
  resize(width(), neededHeight_);
  if (parentWidget() != nullptr) SetAlign(this, TAlign::alTop);
  // The pointer may rest while the control changes height under it, so its place is read from the
  // cursor and not from a mouse event.
  UpdateHover(mapFromGlobal(QCursor::pos()));
  update();
}

int TBassClipEditor::TextPoints() const {
  // QFontInfo reports the font really used, so this gives a point size even where the font was set
  // in pixels and QFont itself would answer -1.
  return QFontInfo(font()).pointSize();
}

QFont TBassClipEditor::HeaderFont() const {
  // A text size of 12 gives a header of 15, a text size of 20 gives 20.
  return ArialFont(std::max(kHeaderFontSize, TextPoints()));
}

void TBassClipEditor::HandleKey(int key) {
  // The key is not stored, as CtrlHeld asks for the live key state; drawing at once is enough to
  // bring the picture up to date.
  if (key == kKeyCtrl && isVisible() && (parentWidget() == nullptr || parentWidget()->isVisible()))
    repaint();
}

void TBassClipEditor::DetachVideo() {
  // Cleared first, so a later SetClip cannot hand the player out again. A video clip is then
  // unloaded while it still has its player, and loses the player last.
  videoPlayer_ = nullptr;
  if (clip_ == nullptr || clip_->GetVideoPlayer() == nullptr) return;
  if (clip_->IsVideo()) clip_->Unload(false);
  clip_->SetVideoPlayer(nullptr);
}

bool TBassClipEditor::IsPressPending() const {
  // Zero means no press. The time is compared as well, so a press that has run out counts as over
  // even before the next tick clears it.
  return pressUntil_ != 0 && GetTickCount64() < pressUntil_;
}

void TBassClipEditor::LogSync(int code, std::uint32_t channel) {
  // Called on the output's thread: only the thread-safe log is touched.
  if (!IsDeveloperMode()) return;
  DebugNameValue("SyncCallback", "0," + std::to_string(channel) + ",0," + std::to_string(code));
}

// ---- layout ----------------------------------------------------------------------

void TBassClipEditor::ComputeLayout() {
  // Buttons that the current mode or page does not place keep this empty rectangle, and KeyStops
  // leaves them out by their width. From here on the order matters, since each part hangs from the
  // one above it.
  for (auto& action : actions_) action->Rect = {};
  const int w = width();
  const QFontMetrics metrics(HeaderFont());
  // A tenth more than the font's height: 23 pixels give 25.3, so 25.
  const int h = static_cast<int>(std::lround(metrics.height() * 1.1));
  header_ = {kMargin, kMargin, w - kMargin, kMargin + h};
  PlaceHeaderButtons(h);
  PlaceTitle(h);
  TEdges& overview = tracks_[0];
  overview = {kMargin, title_.bottom + kMargin, w - kMargin,
              title_.bottom + kMargin + kTrackHeight};
  TEdges& zoom = tracks_[1];
  zoom = {};
  int bottom = overview.bottom;
  if (showZoom_) {
    zoom = overview;
    // One track and one margin lower: 75 + 7 = 82 pixels.
    zoom.top += kTrackHeight + kMargin;
    zoom.bottom += kTrackHeight + kMargin;
    if (clip_ == nullptr || !clip_->HasClipRange()) {
      // Zero width makes the track empty, yet its height still counts for the bottom below, so the
      // room stays reserved.
      zoom.right = zoom.left;
      // No zoom track yet: a clip's place for it holds the instructions, as
      // high as their lines at the learner's text size.
      if (clip_ != nullptr && clip_->HasMedia())
        zoom.bottom = zoom.top + std::max(kTrackHeight, InstructionsHeight(overview.Width()));
    }
    bottom = std::max(bottom, zoom.bottom);
  }
  neededHeight_ = bottom + kMargin;
  toolbar_ = seam_ = {};
  if (!simpleMode_) {
    toolbar_ = {overview.left, bottom + kMargin, overview.right, bottom + kMargin + kToolbarHeight};
    seam_ = {overview.left, toolbar_.bottom + kMargin, overview.right,
             toolbar_.bottom + kMargin + kSeamHeight};
    // Replaces the height set above. In full mode the control ends 7 + 42 + 7 + 132 + 7 = 195
    // pixels below the tracks, in simple mode 7.
    neededHeight_ = seam_.bottom + kMargin;
    PlaceToolbar();
    PlaceSeamButtons();
    actions_[ca::kOverview]->Rect = overview;
    actions_[ca::kZoomTrack]->Rect = zoom;
    actions_[ca::kSeamView]->Rect = seam_;
  }
  // Comes last because the mapping and the peaks depend on the final width of the tracks.
  for (int t = 0; t < 2; ++t) UpdateTrackMapping(t);
}

void TBassClipEditor::PlaceHeaderButtons(int h) {
  // Half as wide again as high: a row of 25 gives 37.5, rounded to 38, so the next button starts
  // 42 pixels further right.
  const int buttonWidth = static_cast<int>(std::lround(h * 1.5));
  int x = header_.left;
  auto place = [&](int id) {
    actions_[size_t(id)]->Place(x, header_.top, buttonWidth, h);
    x += buttonWidth + kHeaderButtonGap;
  };
  const bool video = clip_ != nullptr && clip_->IsVideo();
  if (simpleMode_) {
    if (video) place(ca::kList);
    for (int id : {ca::kPlayWhole, ca::kPlayRange, ca::kPlayLoop, ca::kSpeedCurve, ca::kStop})
      place(id);
  } else {
    place(ca::kList);
    if (!showZoom_) {
      // Stands at the right end, so it shortens header_ from that side and does not move x.
      actions_[ca::kAutoZoom]->Place(header_.right - buttonWidth, header_.top, buttonWidth, h);
      header_.right -= buttonWidth + kHeaderButtonGap;
    }
  }
  // What the buttons leave free is the title's first choice of place, so PlaceTitle has to run
  // after this.
  header_.left = x;
}

std::string TBassClipEditor::TitleText() const {
  if (clip_ == nullptr) return {};
  std::string title = clip_->GetTitle();
  if (title.empty()) title = ExtractFileNameW(clip_->GetFileName());
  if (title.empty()) title = Translate("Untitled");
  return title;
}

void TBassClipEditor::PlaceTitle(int h) {
  title_ = header_;
  // At the header's usual size the title keeps its place beside the buttons however long it is.
  if (clip_ == nullptr || TextPoints() <= kHeaderFontSize) return;
  const QFontMetrics metrics(HeaderFont());
  const int wide = metrics.horizontalAdvance(QString::fromStdString(TitleText()));
  if (wide <= header_.Width() - kTitleIndent) return;
  // The tracks hang from title_.bottom, so a title row of its own moves everything below it down
  // by h + 4 pixels.
  title_ = {kMargin, header_.bottom + kHeaderButtonGap, width() - kMargin,
            header_.bottom + kHeaderButtonGap + h};
}

void TBassClipEditor::PlaceToolbar() {
  const int top = toolbar_.top;
  int x = toolbar_.left;
  auto place = [&](int id, int width = kButton) {
    actions_[size_t(id)]->Place(x, top, width, kToolbarHeight);
    x += width + kGap;
  };
  // The last button has already added kGap, so 18 more pixels make the 20 between groups.
  auto gap = [&] { x += kGroupGap - kGap; };
  place(ca::kViewToggle);
  place(ca::kPlayView);
  // Placed without moving x, so this button and kStartPreview share one rectangle.
  actions_[ca::kJoinPreview]->Place(x, top, kButton, kToolbarHeight);
  place(ca::kStartPreview);
  place(ca::kEndPreview);
  gap();
  // The buttons of the other pages are not placed and keep the empty rectangles from
  // ComputeLayout.
  switch (page_) {
    case 0:
      place(ca::kMarkBegin);
      place(ca::kMarkEnd);
      gap();
      place(ca::kZoomIn);
      place(ca::kZoomOut);
      break;
    case 1:
      place(ca::kBeat1Back);
      place(ca::kBeat1Set, kWide);
      place(ca::kBeat1Forward);
      gap();
      place(ca::kBeat2Back);
      place(ca::kBeat2Set, kWide);
      place(ca::kBeat2Forward);
      gap();
      place(ca::kBeatWizard, kWide);
      break;
    case 2:
      // Counts through the ids, so the actions from kExportClip to kClipsFolder must stay
      // consecutive and in the order in which they stand; page 3 relies on the same.
      for (int id = ca::kExportClip; id <= ca::kClipsFolder; ++id) place(id, kWide);
      break;
    case 3:
      for (int id = ca::kNewPreset; id <= ca::kManagePresets; ++id) place(id, kWide);
      break;
    case 4:
      place(ca::kVideoLink, kWide);
      break;
    default:
      break;
  }
  // Measured from the right edge of the overview, so it does not shift with the page's buttons.
  actions_[ca::kExit]->Place(tracks_[0].right - kMargin - kButton, top, kButton, kToolbarHeight);
}

void TBassClipEditor::PlaceSeamButtons() {
  // A row is (132 - 12) / 3 = 40 pixels high. The three rows start 3, 46 and 89 pixels below the
  // top and leave 3 free at the bottom. This kGap hides the toolbar's.
  constexpr int kWidth = 50, kHeight = (kSeamHeight - 12) / 3, kGap = 3, kCentreGap = 25;
  const int centre = (seam_.left + seam_.right) / 2;
  const int rowTop = seam_.top + kGap;
  // Action ids by row and column. Column 0 is the one nearest the centre on both sides, so the
  // left block is read outwards, from right to left.
  static constexpr int kLeft[3][3] = {{36, 37, 38}, {39, 40, 41}, {42, 43, 44}};
  static constexpr int kRight[3][3] = {{45, 46, 47}, {48, 49, 50}, {51, 52, 53}};
  for (int row = 0; row < 3; ++row) {
    const int top = rowTop + row * (kHeight + kGap);
    for (int col = 0; col < 3; ++col) {
      // With the centre at 400, column 0 runs from 325 to 375 on the left and from 425 to 475 on
      // the right; the next column lies 53 pixels further out.
      const int right = centre - kCentreGap - col * (kWidth + kGap);
      actions_[size_t(kLeft[row][col])]->Place(right - kWidth, top, kWidth, kHeight);
      const int left = centre + kCentreGap + col * (kWidth + kGap);
      actions_[size_t(kRight[row][col])]->Place(left, top, kWidth, kHeight);
    }
  }
  // Action 38 is the outermost button of the left block's top row, so the loop above must have
  // placed it. The next four go on outwards from there, which leaves 54 at the far left.
  int right = actions_[38]->Rect.left - kCentreGap;
  for (int id : {57, 56, 55, 54}) {
    actions_[size_t(id)]->Place(right - kWidth, rowTop, kWidth, kHeight);
    right -= kWidth + kGap;
  }
  // The same on the right in the bottom row, going outwards from action 53 with 58 nearest to it.
  int left = actions_[53]->Rect.right + kCentreGap;
  const int row3 = rowTop + 2 * (kHeight + kGap);
  for (int id : {58, 59, 60, 61}) {
    actions_[size_t(id)]->Place(left, row3, kWidth, kHeight);
    left += kWidth + kGap;
  }
}

// ---- positions on the tracks -------------------------------------------------------

void TBassClipEditor::UpdateTrackMapping(int track) {
  // Start and span are in milliseconds for a video and in samples for audio. They have to be set
  // before the marks are converted, because PositionToX reads them. Without media the mapping
  // stays at 0 and 1, which keeps the divisor from being zero.
  TTrackState& state = trackState_[size_t(track)];
  state.start = 0;
  state.span = 1;
  const TEdges& rect = tracks_[size_t(track)];
  if (clip_ == nullptr || !clip_->HasMedia()) return;
  if (clip_->IsVideo()) {
    if (track == 0) {
      // A length of 0 would make PositionToX divide by zero.
      state.span = std::max<std::int64_t>(clip_->GetLengthMs(), 1);
    } else {
      clip_->CalcClipView();
      state.start = clip_->GetClipViewStart();
      state.span = clip_->GetClipViewSpan();
    }
  } else if (track == 0) {
    // The peaks are built for this width before the start and span that belong to them are read;
    // the zoom track below keeps the same order.
    clip_->BuildOverviewPeaks(rect.Width(), false);
    state.start = clip_->GetOverview().start;
    state.span = clip_->GetOverviewSpan();
  } else {
    clip_->BuildZoomTrackPeaks(rect.Width(), false);
    state.start = clip_->GetZoomTrack().start;
    state.span = clip_->GetZoomTrackSpan();
  }
  state.clipX = {PositionToX(track, clip_->GetClipRangeStart()),
                 PositionToX(track, clip_->GetClipInnerStart()),
                 PositionToX(track, clip_->GetClipInnerEnd()),
                 PositionToX(track, clip_->GetClipRangeEnd())};
  state.loopX = {PositionToX(track, clip_->GetLoopRangeStart()),
                 PositionToX(track, clip_->GetLoopInnerStart()),
                 PositionToX(track, clip_->GetLoopInnerEnd()),
                 PositionToX(track, clip_->GetLoopRangeEnd())};
}

int TBassClipEditor::PositionToX(int track, std::int64_t position) const {
  const TTrackState& state = trackState_[size_t(track)];
  const TEdges& rect = tracks_[size_t(track)];
  // On a track at x 7 that is 800 wide, with start 0 and span 40000, position 10000 lies 200
  // pixels in, at x 207.
  const std::int64_t offset = clips::MulDiv64(rect.Width(), position - state.start, state.span);
  // A mark far outside a narrow zoom view can land millions of pixels away; the limit keeps the
  // cast to int in range and the mark still off the track.
  return static_cast<int>(std::clamp<std::int64_t>(rect.left + offset, -100000, 100000));
}

// The way back from PositionToX, except that offset counts from the track's left edge and not from
// the control's. An empty track counts as one pixel wide to avoid a division by zero.
std::int64_t TBassClipEditor::XToPosition(int track, int offset) const {
  const TTrackState& state = trackState_[size_t(track)];
  const int width = std::max(tracks_[size_t(track)].Width(), 1);
  return state.start + clips::MulDiv64(state.span, offset, width);
}

// Needs a clip, since the clip decides whether the position is already in milliseconds or has to
// be converted from samples.
std::int64_t TBassClipEditor::TrackPositionMs(int track, int offset) const {
  const std::int64_t position = XToPosition(track, offset);
  return clip_->IsVideo() ? position : clip_->SamplesToMs(position);
}

bool TBassClipEditor::CtrlHeld() const {
  return IsCtrlDown();
}

// ---- mouse -------------------------------------------------------------------------

void TBassClipEditor::UpdateHover(QPoint point) {
  // The old values are kept so that a move that changes nothing drawn, such as one within a
  // button, asks for no repaint.
  const int oldHover = hover_, oldHint = hintAction_;
  const auto oldStates = trackState_;
  mouse_ = point;
  int hover = 0;
  int hint = 0;
  bool hit = false;
  // The first action that answers wins, in the order of the ids. One that answers with a hint
  // alone sets hint but leaves hover at 0, so a click there does nothing.
  for (int id = 0; id < ca::kCount && !hit; ++id) {
    switch (actions_[size_t(id)]->HitTest(point)) {
      case TActionObject::kHit:
        hover = hint = id;
        hit = true;
        break;
      case TActionObject::kHintOnly:
        hint = id;
        hit = true;
        break;
      default:
        break;
    }
  }
  if (!hit) {
    // The actions of the tracks and the seam view have no rectangle in simple mode, so these areas
    // are tested by their own edges.
    if (tracks_[0].Contains(point))
      hover = ca::kOverview;
    else if (tracks_[1].Contains(point))
      hover = ca::kZoomTrack;
    else if (seam_.Contains(point))
      hover = ca::kSeamView;
  }
  hover_ = hover;
  hintAction_ = hint;
  for (int t = 0; t < 2; ++t) {
    const TEdges& rect = tracks_[size_t(t)];
    TTrackState& state = trackState_[size_t(t)];
    const bool inside = rect.Contains(point);
    const int centre = (rect.top + rect.bottom) / 2;
    state.mouseX = inside ? point.x() - rect.left : -1;
    // The centre line belongs to the upper half: in a track from 40 to 115 the centre is 77, and y
    // 77 gives -1, y 78 gives 1.
    state.mouseHalf = !inside ? 0 : point.y() <= centre ? -1 : 1;
  }
  bool changed = hover_ != oldHover || hintAction_ != oldHint;
  for (int t = 0; t < 2; ++t) {
    changed = changed || trackState_[size_t(t)].mouseX != oldStates[size_t(t)].mouseX ||
              trackState_[size_t(t)].mouseHalf != oldStates[size_t(t)].mouseHalf;
  }
  if (changed) update();
}

void TBassClipEditor::mouseMoveEvent(QMouseEvent* event) {
  if (IsPressPending()) pressUntil_ = GetTickCount64() + kPressHoldMs;
  const std::array<int, 2> before = {trackState_[0].mouseX, trackState_[1].mouseX};
  UpdateHover(event->position().toPoint());
  // A move straight up or down points at the same position, so it neither asks for a preview nor
  // puts off one already due.
  if (trackState_[0].mouseX != before[0] || trackState_[1].mouseX != before[1]) AskPreview();
}

void TBassClipEditor::mousePressEvent(QMouseEvent* event) {
  if (clip_ == nullptr || !clip_->HasMedia()) return;
  // The clip or the page may have changed since the last paint; the press must be tested against
  // where the buttons stand now.
  ComputeLayout();
  const QPoint point = event->position().toPoint();
  UpdateHover(point);
  if (hover_ != 0 && hover_ != 1 && hover_ != ca::kSeamView)
    PressAction(hover_, event->modifiers(), point);
  update();
}

void TBassClipEditor::PressAction(int id, Qt::KeyboardModifiers modifiers, QPoint point) {
  pressUntil_ = GetTickCount64() + kPressMs;
  // OnTimerTick clears the highlight, so the timer has to run even when nothing plays.
  WakeTimer();
  try {
    PerformAction(id, modifiers, point);
  } catch (...) {
    // A failing action never stops the page.
  }
}

void TBassClipEditor::leaveEvent(QEvent* event) {
  UpdateHover(QPoint(-1, -1));
  previewDue_ = 0;
  QWidget::leaveEvent(event);
}

// ---- keyboard ----------------------------------------------------------------------

// Tab and Shift+Tab go from button to button inside the editor, and on to
// the waveform, before they leave it; Space and Enter press the marked button
// as a click does. On the waveform the arrows do what the pointer does with
// Ctrl there: Up and Down choose the range's start or end (the upper or the
// lower half), Left and Right move it; Space and Enter play from it.

std::vector<int> TBassClipEditor::KeyStops() const {
  std::vector<int> stops;
  for (int id = 0; id < ca::kCount; ++id) {
    const TActionObject& action = *actions_[size_t(id)];
    // These ids are areas, not buttons. The waveform is added at the end by itself.
    if (id >= ca::kOverview && id <= ca::kSeamView) continue;
    if (!action.IsShown() || action.Rect.Width() < 5) continue;
    // A disabled button stays a stop if it has a hint to tell; keyPressEvent asks again before it
    // presses.
    if (action.IsEnabled() || !action.GetHint().empty()) stops.push_back(id);
  }
  std::stable_sort(stops.begin(), stops.end(), [this](int a, int b) {
    const TEdges& ra = actions_[size_t(a)]->Rect;
    const TEdges& rb = actions_[size_t(b)]->Rect;
    // Rows from top to bottom, then left to right within a row. Buttons with the same corner keep
    // the order of their ids.
    return ra.top != rb.top ? ra.top < rb.top : ra.left < rb.left;
  });
  // Below every button of the header.
  if (clip_ != nullptr && clip_->HasMedia() && !tracks_[0].IsEmpty())
    stops.push_back(ca::kOverview);
  return stops;
}

int TBassClipEditor::GetKeyMark() const {
  // keyMark_ itself outlives the loss of focus, so focusInEvent can still pass it on when the
  // focus comes back.
  return hasFocus() ? keyMark_ : 0;
}

QRect TBassClipEditor::KeyMarkRect() const {
  const int mark = GetKeyMark();
  if (mark == 0) return {};
  // The waveform is taken from tracks_ because its action has no rectangle in simple mode.
  const TEdges& r = mark == ca::kOverview ? tracks_[0] : actions_[size_t(mark)]->Rect;
  return {r.left, r.top, r.Width(), r.Height()};
}

bool TBassClipEditor::ShowsHintOf(int action) const {
  // The pointer's hint wins while it has text. MarkForKeyboard sets hintAction_ to 0, which gives
  // the keyboard's hint its turn until the pointer moves again.
  if (hintAction_ != 0 && !actions_[size_t(hintAction_)]->GetHint().empty())
    return action == hintAction_;
  return action == GetKeyMark();
}

void TBassClipEditor::MarkForKeyboard(int id) {
  // The waveform, reached anew, moves the range's start first.
  if (id != keyMark_) keyRangeEnd_ = false;
  keyMark_ = id;
  hover_ = hintAction_ = 0;
  KeepMarkInSight();
  update();
}

QRect TBassClipEditor::MarkInSight(const QScrollArea& area) const {
  const QRect mark = KeyMarkRect();
  const QRect withHelp = mark | KeyHelpBox();
  // Mark and help together 150 pixels high need a viewport of at least 150 + 2 * 8 = 166; in a
  // lower one the mark alone is kept in sight.
  return withHelp.height() + 2 * kMarkRoom <= area.viewport()->height() ? withHelp : mark;
}

const QScrollArea* TBassClipEditor::NearestScrollArea() const {
  for (QWidget* up = parentWidget(); up != nullptr && !up->isWindow(); up = up->parentWidget())
    if (const auto* area = qobject_cast<const QScrollArea*>(up)) return area;
  return nullptr;
}

void TBassClipEditor::KeepMarkInSight() {
  if (KeyMarkRect().isEmpty()) return;
  // A little of what surrounds the mark shows with it.
  for (QWidget* up = parentWidget(); up != nullptr && !up->isWindow(); up = up->parentWidget()) {
    auto* area = qobject_cast<QScrollArea*>(up);
    // mapTo below needs an ancestor of the editor, so an area that holds the editor outside its
    // scrolled widget is skipped. The loop then goes on outwards, since areas may be nested.
    if (area == nullptr || area->widget() == nullptr || !area->widget()->isAncestorOf(this))
      continue;
    const QRect shown = MarkInSight(*area);
    const QPoint centre = mapTo(area->widget(), shown.center());
    // ensureVisible takes a point and the margins round it, so the rectangle is given as its
    // centre and half its size: a width of 60 asks for 38 pixels on either side.
    area->ensureVisible(centre.x(), centre.y(), shown.width() / 2 + kMarkRoom,
                        shown.height() / 2 + kMarkRoom);
  }
}

QVariant TBassClipEditor::inputMethodQuery(Qt::InputMethodQuery query) const {
  // A scroll area the keyboard moves in shows this part, not the whole editor.
  if (query == Qt::ImCursorRectangle && hasFocus() && !KeyMarkRect().isEmpty()) {
    if (const QScrollArea* area = NearestScrollArea()) return MarkInSight(*area);
  }
  return QWidget::inputMethodQuery(query);
}

void TBassClipEditor::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  // The focus can arrive before the first paint, when no button has a place yet and KeyStops would
  // find none.
  ComputeLayout();
  const std::vector<int> stops = KeyStops();
  const Qt::FocusReason reason = event->reason();
  const bool tabbed = IsTabbed(reason);
  if (stops.empty()) {
    // Nothing to mark: the keyboard goes on to the next control.
    if (tabbed)
      PassKeyboardOn(this,
                     [&] { return QWidget::focusNextPrevChild(reason == Qt::TabFocusReason); });
    return;
  }
  const std::optional<int> entered = EnteredStop(stops, reason, keyMark_);
  if (!entered)
    keyMark_ = 0;  // a focus the keyboard did not bring marks nothing yet
  else if (tabbed)
    MarkForKeyboard(*entered);
  update();
}

void TBassClipEditor::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}

bool TBassClipEditor::focusNextPrevChild(bool next) {
  if (hasFocus()) {
    ComputeLayout();
    if (const auto to = NextStop(KeyStops(), keyMark_, next)) {
      MarkForKeyboard(*to);
      // True tells Qt that the key was used, although the focus stays on the same widget. With no
      // further stop, the base class below moves the focus on.
      return true;
    }
  }
  return PassKeyboardOn(this, [&] { return QWidget::focusNextPrevChild(next); });
}

bool TBassClipEditor::IsEditorKey(const QKeyEvent& event) const {
  const int key = event.key();
  const bool arrow =
      key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
  // Without a mark, none of these keys belong to the editor, and they go on to the base class.
  return (IsPressKey(event) && GetKeyMark() != 0) || (arrow && GetKeyMark() == ca::kOverview);
}

bool TBassClipEditor::WaveformKey(const QKeyEvent& event) {
  if (GetKeyMark() != ca::kOverview || clip_ == nullptr || !clip_->HasMedia()) return false;
  const int key = event.key();
  const bool ctrl = event.modifiers().testFlag(Qt::ControlModifier);
  const std::int64_t ms = ctrl ? kKeyLongStepMs : kKeyStepMs;
  // In the clip's own unit: 100 ms stay 100 for a video and become 4410 samples for audio at 44100
  // samples a second.
  const std::int64_t step = clip_->IsVideo() ? ms : clip_->MsToSamples(ms);
  switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
      keyRangeEnd_ = key == Qt::Key_Down;
      break;
    case Qt::Key_Left:
    case Qt::Key_Right:
      clip_->MoveClipRangeEnd(keyRangeEnd_, key == Qt::Key_Left ? -step : step);
      Notify(0, 0);
      break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // A held key plays once, as a click does.
      if (!event.isAutoRepeat())
        PlayFrom(clip_->GetMarkValue(keyRangeEnd_ ? kMarkClipEnd : kMarkClipStart));
      break;
    default:
      // Other keys are left to keyPressEvent, with nothing changed or redrawn.
      return false;
  }
  update();
  return true;
}

void TBassClipEditor::keyPressEvent(QKeyEvent* event) {
  // Asked first because IsEditorKey also accepts these keys, and the code below would treat the
  // waveform as a button.
  if (WaveformKey(*event)) return event->accept();
  if (!IsEditorKey(*event)) return QWidget::keyPressEvent(event);
  event->accept();
  // A held key presses once, as a click does.
  if (event->isAutoRepeat()) return;
  ComputeLayout();
  const std::vector<int> stops = KeyStops();
  // The marked button may be gone since the mark was set, for instance after a change of page.
  if (std::find(stops.begin(), stops.end(), keyMark_) == stops.end()) return;
  const TActionObject& action = *actions_[size_t(keyMark_)];
  if (clip_ == nullptr || !clip_->HasMedia() || !action.IsEnabled()) return;
  const TEdges& r = action.Rect;
  // The action gets the middle of its button as the point, as if it had been clicked there.
  PressAction(keyMark_, event->modifiers(), {(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  update();
}

void TBassClipEditor::keyReleaseEvent(QKeyEvent* event) {
  // The window sees no release of a press it never saw.
  if (IsEditorKey(*event)) return event->accept();
  QWidget::keyReleaseEvent(event);
}

// ---- timer and posted commands --------------------------------------------------------

void TBassClipEditor::OnTimerTick() {
  // Playback seen at the last tick counts too. If it ends 30 ms after a tick, the next one still
  // finds wasPlaying true, draws the clip once more and notifies the owner, and the tick after
  // that does not.
  const bool wasPlaying = playedAtLastTick_ || IsPlaying();
  if (wasPlaying) update();
  if (clip_ != nullptr && clip_->CheckEnded()) update();
  if (pressUntil_ != 0 && GetTickCount64() >= pressUntil_) {
    pressUntil_ = 0;
    update();
  }
  if (clip_ != nullptr) {
    // May start a snippet, so whether the clip plays is asked anew further down and not taken from
    // the top.
    SeekPreviewStep();
    clip_->TickSpeedCurve();
  }
  if (OnTimer) OnTimer(this);
  // Playback that ended by itself: the owner learns it as it learns a Stop.
  if (wasPlaying && !IsPlaying()) Notify(0, 0);
  // Taken after the preview and the owner's handler, as both can start or stop playback. The check
  // for work left comes last for the same reason.
  playedAtLastTick_ = IsPlaying();
  if (!HasTimedWork()) timer_.stop();
}

bool TBassClipEditor::HasTimedWork() const {
  if (pressUntil_ != 0) return true;
  if (clip_ == nullptr) return false;
  // A preview that is due counts as work only for a video, as SeekPreviewStep would leave it
  // untouched for audio.
  return clip_->IsPlaying() || clip_->IsSpeedCurveRunning() ||
         (clip_->IsVideo() && previewDue_ != 0);
}

void TBassClipEditor::WakeTimer() {
  // Starting a running QTimer begins its interval again, so a pointer in steady motion would keep
  // putting off the tick.
  if (!timer_.isActive()) timer_.start();
}

bool TBassClipEditor::event(QEvent* event) {
  // The keys that press the marked button are the editor's, not the window's.
  if (ClaimShortcutOverride(event, [this](const QKeyEvent& key) { return IsEditorKey(key); }))
    return true;
  if (event->type() == CommandEvent::EventType()) {
    const auto code = static_cast<CommandEvent*>(event)->Code();
    if (code == kCommandStop || code == kCommandStopAll) {
      if (clip_ != nullptr) clip_->Stop();
      update();
      // The stop was ordered, so a later tick must not take it for playback that ended by itself.
      playedAtLastTick_ = false;
      timer_.stop();
    }
    // Posted commands end here even when their code is not one of the two.
    return true;
  }
  return QWidget::event(event);
}

// The position the pointer points at on a track; -1 over no track.
std::int64_t TBassClipEditor::PointedPositionMs() const {
  // The overview is asked first. The offset alone is not enough, since a track may have become
  // empty after the mouse was last placed on it.
  for (int t = 0; t < 2; ++t) {
    const TTrackState& state = trackState_[size_t(t)];
    if (state.mouseX >= 0 && !tracks_[size_t(t)].IsEmpty()) return TrackPositionMs(t, state.mouseX);
  }
  return -1;
}

// A pointer that moved to a new place on a video's track asks for one
// preview there once it has rested a moment; one that stays asks no more.
void TBassClipEditor::AskPreview() {
  // The position is asked for last because working it out needs a clip.
  if (clip_ == nullptr || !clip_->IsVideo() || !clip_->HasMedia() || PointedPositionMs() < 0) {
    previewDue_ = 0;
    return;
  }
  // Moves at 0 and 200 ms make the preview due at 550 ms, not at 350, so it waits until the
  // pointer rests.
  previewDue_ = GetTickCount64() + kHoverDelayMs;
  if (IsDeveloperMode())
    DebugNameValue("SV.Changed[", std::to_string(clip_->GetVideoPlayer()->GetState()));
  WakeTimer();
}

// A preview due while the clip plays (the one before it, or playback the
// editor did not start) waits until the clip stands.
void TBassClipEditor::SeekPreviewStep() {
  if (previewDue_ == 0 || clip_ == nullptr || !clip_->IsVideo() || clip_->IsPlaying()) return;
  const std::int64_t now = GetTickCount64();
  // After a preview at 1000 ms the next may come at 1600. One due at 1450 stays due until the
  // first tick from 1600 on.
  if (now < previewDue_ || now < nextPreview_) return;
  previewDue_ = 0;
  // The gap counts from here even if the checks below let nothing play.
  nextPreview_ = now + kPreviewGapMs;
  TClipVideoPlayer* player = clip_->GetVideoPlayer();
  // Where the pointer is now, which gives -1 if it no longer points at a track.
  const std::int64_t target = PointedPositionMs();
  if (IsDeveloperMode()) DebugNameValue("SV.SeekPos[", std::to_string(player->GetState()));
  // A loaded player is playing or paused; an unloaded one has nothing to show.
  if (!IsAppClosing() && target >= 0 && player->IsLoaded()) {
    player->PlaySnippet(target);
    update();
  }
}

}  // namespace orv
