#include "sound/AppVlc.h"

#include <QHideEvent>
#include <QPainter>
#include <QPointer>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundation/Clock.h"
#include "foundation/Files.h"
#include "foundation/ProcessState.h"
#include "foundation/TextHelpers.h"
#include "platform/SteadyClock.h"
#include "platform/VideoPlayer.h"
#include "sound/AudioVolume.h"
#include "sound/SpeedCurve.h"

namespace orv {
namespace {

// A library opening a medium, or opening it again when woken, takes longer
// on a busy machine; it is waited for until it answers, and given up only
// when it has not answered for this long: then it hangs.
constexpr int kLibraryHangMs = 30000;
constexpr int kLengthWaitMs = 15000;
constexpr int kWaitStepMs = 5;
constexpr int kResumeSettleMs = 50;
// The library has filled its buffers from a seek's new place within
// milliseconds, on a busy machine within a second or so; a player whose
// library has not by then plays on anyway.
constexpr int kSeekLandWaitMs = 1500;
// Asked for exactly at a range start, a seek may land on the picture shown
// just before it; passes seek this far into the range.
constexpr std::int64_t kSeekIntoRangeMs = 20;
// A pass pauses this far before its end: a picture may be shown a little
// ahead of its time, and a pause takes the library up to kPauseLatencyMs of
// real time, during which the pictures run on at the rate.
constexpr std::int64_t kEndGuardMs = 40;
constexpr std::int64_t kPauseLatencyMs = 80;
// A range without a given end stops this far before the end of the medium.
constexpr std::int64_t kRangeTailMs = 650;
constexpr std::int64_t kSnippetMs = 100;
constexpr int kSnippetRate = 50;
// Passes of a speed-plan range are counted by the plan, never by the player.
constexpr int kCurveRepeat = -123;

constexpr std::int64_t kStatusChanged = 1580;
constexpr std::int64_t kStatusChangedCode = 2018;
constexpr std::int64_t kNeedsParentCode = 1116;
constexpr std::int64_t kPreviewEnded = 2125;
constexpr std::int64_t kCurvePassEnded = 1575;
constexpr std::int64_t kCurvePassEndedCode = 2003;
constexpr std::int64_t kRangeStarted = 1107;

// A player that stands still this long lets the library rest; a pass that
// ends and the next that starts, or snippets one after the other, keep it awake.
constexpr int kRestDelayMs = 1500;

}  // namespace

std::int64_t VideoRangeEnd(std::int64_t startMs, std::int64_t endMs, std::int64_t lengthMs) {
  if (startMs < endMs) return endMs;
  return lengthMs > kRangeTailMs ? lengthMs - kRangeTailMs : 0;
}

bool VlcLibrariesPresent() {
  return video::VideoLibraryAvailable();
}

TAppVLC::TAppVLC(QWidget* owner) : QWidget(owner), player_(std::make_unique<video::VideoPlayer>()) {
  // The widget paints the player's picture itself, over black.
  setAttribute(Qt::WA_OpaquePaintEvent);
  QPalette black = palette();
  black.setColor(QPalette::Window, Qt::black);
  setPalette(black);
  setAutoFillBackground(true);
  hide();
  rangeEndTimer_.setSingleShot(true);
  rangeEndTimer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&rangeEndTimer_, &QTimer::timeout, this, [this] { RangeEndDue(); });
  restTimer_.setSingleShot(true);
  restTimer_.setInterval(kRestDelayMs);
  QObject::connect(&restTimer_, &QTimer::timeout, this, [this] { RestDue(); });
  player_->SetEventHandler(
      [this](video::VideoEvent event, std::int64_t value) { HandlePlayerEvent(event, value); });
  player_->SetPictureHandler([this] { update(); });
}

TAppVLC::~TAppVLC() {
  state_ = msDestroy;
  player_.reset();
}

bool TAppVLC::Usable() const {
  return state_ != msDestroy && !IsAppClosing() && player_->IsValid();
}

void TAppVLC::SendOwnerEvent(std::int64_t p2, std::int64_t p4) {
  if (state_ == msDestroy || !OnEvent) return;
  OnEvent(this, 0, p2, 0, p4);
}

void TAppVLC::SetEventHandler(TVideoEvent handler) {
  if (!handler) {
    OnEvent = nullptr;
    return;
  }
  OnEvent = [handler = std::move(handler)](TAppVLC*, std::int64_t, std::int64_t p2, std::int64_t,
                                           std::int64_t p4) { handler(p2, p4); };
}

void TAppVLC::SetState(int state) {
  if (state == state_ || state_ == msDestroy) return;
  state_ = state;
  ArmRest();
  if (OnStatus) OnStatus(this, state);
  SendOwnerEvent(kStatusChanged, kStatusChangedCode);
}

bool TAppVLC::StandsStill() const {
  return state_ == msLoaded || state_ == msPaused || state_ == msEnded;
}

// Waiting for the library, or between two passes.
bool TAppVLC::BusyWithMedium() const {
  return opening_ || seekWaiting_ || endingPass_;
}

void TAppVLC::ArmRest() {
  if (StandsStill())
    restTimer_.start();
  else
    restTimer_.stop();
}

void TAppVLC::RestDue() {
  if (BusyWithMedium()) {
    restTimer_.start();
    return;
  }
  RestNow();
}

void TAppVLC::RestNow() {
  restTimer_.stop();
  if (!StandsStill()) return;
  if (!player_->IsPaused() && !player_->HasEnded()) return;
  player_->Rest();
  update();
}

// Hidden with its page, a player that stands still rests at once.
void TAppVLC::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (!event->spontaneous() && restTimer_.isActive() && !BusyWithMedium()) RestNow();
}

// A player woken from its rest plays once the library has opened the medium
// again; the pass is timed from its first report. False when it could not.
bool TAppVLC::AwaitWaking() {
  QPointer<TAppVLC> self(this);
  seenError_ = false;
  WaitFor(kLibraryHangMs, [&] {
    return !self || state_ != msPlaying || seenError_ || !player_->IsWaking() || IsAppClosing();
  });
  // Another command took the player meanwhile.
  if (!self || state_ != msPlaying) return false;
  if (seenError_ || player_->IsWaking()) {
    player_->Stop();
    SetState(msEnded);
    return false;
  }
  if (player_->IsPlaying()) AnchorPass(player_->TimeMs(), SteadyClockMs());
  return true;
}

// The picture, as large as it fits and centred, on black.
void TAppVLC::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QImage& picture = player_->Picture();
  if (picture.isNull()) {
    painter.fillRect(rect(), Qt::black);
    return;
  }
  const QSize size = picture.size().scaled(this->size(), Qt::KeepAspectRatio);
  const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
  const QRegion around = QRegion(rect()).subtracted(target);
  for (const QRect& part : around) painter.fillRect(part, Qt::black);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, picture);
}

std::string TAppVLC::GetStateName() const {
  return GetMediaStateName(state_);
}

bool TAppVLC::IsSeeking() const {
  return state_ == msPreSeek || state_ == msSeeking;
}

bool TAppVLC::IsLoaded() const {
  return player_->IsSeekable() || lengthMs_ > 0;
}

bool TAppVLC::IsPlaying() const {
  return player_->IsPlaying();
}

std::int64_t TAppVLC::GetPositionMs() {
  if (!player_->IsSeekable() || !(player_->IsPlaying() || player_->IsPaused())) return 0;
  return player_->TimeMs();
}

void TAppVLC::WaitFor(int ms, const std::function<bool()>& done) {
  const std::int64_t deadline = GetTickCount64() + ms;
  while (!done() && GetTickCount64() < deadline)
    if (!WaitProcessing(kWaitStepMs)) break;
}

bool TAppVLC::OpenFile(const std::string& file, bool startPaused, bool waitForLength) {
  if (state_ == msDestroy || !FileExistsW(file)) return false;
  if (startPaused) hide();
  rangeEndTimer_.stop();
  player_->Stop();
  lengthMs_ = 0;
  rangeStart_ = rangeEnd_ = 0;
  repeat_ = 0;
  curve_ = nullptr;
  restartPending_ = false;
  seenSeekable_ = seenPlaying_ = seenPaused_ = seenError_ = false;
  QPointer<TAppVLC> self(this);
  if (parentWidget() == nullptr) SendOwnerEvent(kStatusChanged, kNeedsParentCode);
  if (!self || state_ == msDestroy) return false;
  fileName_ = file;
  SetState(startPaused ? msLoadingPaused : msLoading);
  player_->SetMute(true);
  const bool started = player_->Open(file, startPaused);
  player_->SetMute(true);
  opening_ = true;
  if (started) {
    WaitFor(kLibraryHangMs, [&] {
      return !self || state_ == msDestroy || seenError_ || seenSeekable_ || seenPlaying_ ||
             seenPaused_ || IsAppClosing();
    });
  }
  if (!self || state_ == msDestroy) return false;
  const bool came = started && !seenError_ && (seenSeekable_ || seenPlaying_ || seenPaused_);
  if (came) {
    if (lengthMs_ == 0) lengthMs_ = player_->LengthMs();
    if (waitForLength) {
      const int loadingState = state_;
      WaitFor(kLengthWaitMs, [&] {
        return !self || state_ != loadingState || lengthMs_ > 0 || seenError_ || IsAppClosing() ||
               !player_->IsSeekable();
      });
      if (!self || state_ == msDestroy) return false;
    }
  }
  opening_ = false;
  if (!came || seenError_) {
    player_->Stop();
    SetState(msNone);
    return false;
  }
  return IsLoaded();
}

void TAppVLC::Unload() {
  rangeEndTimer_.stop();
  restTimer_.stop();
  player_->Stop();
  SetState(msNone);
  lengthMs_ = 0;
  hide();
}

void TAppVLC::StopPlayer(int) {
  // The library returns once the medium has stopped.
  rangeEndTimer_.stop();
  restTimer_.stop();
  player_->Stop();
}

int TAppVLC::GetRatePercent() const {
  return static_cast<int>(std::lround(player_->Rate() * 100));
}

bool TAppVLC::Pause() {
  if (!Usable() || !player_->IsPlaying()) return false;
  rangeEndTimer_.stop();
  player_->SetMute(true);
  player_->SetPaused(true);
  SetState(msPaused);
  return true;
}

bool TAppVLC::PlayFrom(int rate, std::int64_t startMs) {
  if (!Usable() || !player_->IsPaused()) return false;
  rangeEndTimer_.stop();
  restTimer_.stop();
  if (rate >= 1 && rate <= 1000) {
    rate_ = rate;
    player_->SetRate(rate / 100.0);
  }
  if (startMs >= 0) {
    // The player stays paused until the seek has landed: resumed at once it
    // would show pictures of the old position first.
    const bool intoRange = rangeEnd_ > startMs + 2 * kSeekIntoRangeMs;
    if (!SeekWhilePaused(intoRange ? startMs + kSeekIntoRangeMs : startMs)) return false;
    // A report that is still on its way may carry a time at or past the
    // range end; a start at or past the end pauses at the first report.
    restartPending_ = startMs < rangeEnd_;
    passStartTick_ = GetTickCount64();
    passPlayMs_ = restartPending_ ? (rangeEnd_ - startMs) * 100 / rate_ : 0;
  }
  // Timed from before the library resumes: should this thread be held up
  // (a busy machine), the pass ends early rather than late.
  const std::int64_t from = startMs >= 0 ? startMs : player_->TimeMs();
  const std::int64_t resumedMs = SteadyClockMs();
  player_->SetPaused(false);
  SetState(msPlaying);
  AnchorPass(from, resumedMs);
  player_->SetMute(false);
  show();
  if (player_->IsWaking() && !AwaitWaking()) return false;
  QPointer<TAppVLC> self(this);
  WaitProcessing(kResumeSettleMs);
  if (self) ApplyVolume();
  return true;
}

bool TAppVLC::SeekWhilePaused(std::int64_t ms) {
  QPointer<TAppVLC> self(this);
  const auto stillPaused = [&] { return self && state_ != msDestroy && player_->IsPaused(); };
  player_->SetTimeMs(ms);
  // The library seeks on its own thread, on a busy machine after playing on
  // for a while: resumed before, it would play on from the old position. A
  // resting library is not running, and one without pictures shows none.
  if (!player_->IsResting() && player_->HasPictures()) {
    seekWaiting_ = true;
    WaitFor(kSeekLandWaitMs, [&] { return !stillPaused() || player_->SeekLanded(); });
    if (!self) return false;
    seekWaiting_ = false;
  }
  if (!stillPaused()) return false;
  player_->DropPendingReports();
  return true;
}

void TAppVLC::AnchorPass(std::int64_t positionMs, std::int64_t atMs) {
  anchorPositionMs_ = positionMs;
  anchorMs_ = atMs;
  ArmRangeEnd();
}

std::int64_t TAppVLC::ExpectedPositionMs() const {
  return anchorPositionMs_ + (SteadyClockMs() - anchorMs_) * rate_ / 100;
}

// Reports of the time come four times a second and late; the pass end is
// timed by the clock instead, from the moment the pass was resumed.
void TAppVLC::ArmRangeEnd() {
  rangeEndTimer_.stop();
  // A woken medium is timed from its first report.
  if (rangeEnd_ <= 0 || state_ != msPlaying || !player_->IsPlaying() || player_->IsWaking()) return;
  const std::int64_t expected = ExpectedPositionMs();
  const std::int64_t guard = kEndGuardMs + kPauseLatencyMs * rate_ / 100;
  const std::int64_t dueMs = (rangeEnd_ - guard - expected) * 100 / rate_;
  rangeEndTimer_.start(static_cast<int>(std::clamp<std::int64_t>(dueMs, 0, 24 * 3600 * 1000)));
  // On a busy machine the pause may come late: no picture past the end
  // shows meanwhile.
  const std::int64_t lastPictureMs = (rangeEnd_ - kEndGuardMs - expected) * 100 / rate_;
  player_->ShowPicturesUntil(SteadyClockMs() + std::max<std::int64_t>(0, lastPictureMs));
}

void TAppVLC::RangeEndDue() {
  if (state_ != msPlaying || rangeEnd_ <= 0 || !player_->IsPlaying()) return;
  const std::int64_t guard = kEndGuardMs + kPauseLatencyMs * rate_ / 100;
  if (ExpectedPositionMs() < rangeEnd_ - guard) {
    ArmRangeEnd();
    return;
  }
  RangeEndReached();
}

bool TAppVLC::PlayRange(int rate, int repeat, std::int64_t endMs, std::int64_t startMs) {
  return PlayRangeOf(nullptr, rate, repeat, endMs, startMs);
}

bool TAppVLC::PlayRangeOf(TSpeedCurveData* curve, int rate, int repeat, std::int64_t endMs,
                          std::int64_t startMs) {
  if (!Usable() || !(player_->IsPaused() || player_->IsPlaying())) return false;
  curve_ = curve;
  repeat_ = repeat;
  if (player_->IsPlaying()) player_->SetPaused(true);
  rangeStart_ = startMs;
  // While the length is unknown a range without its own end has none:
  // "length - 650" would lie before every position and stop it at once.
  rangeEnd_ = VideoRangeEnd(startMs, endMs, lengthMs_);
  return PlayFrom(rate, startMs);
}

bool TAppVLC::PlaySpeedCurve(TSpeedCurveData* curve, std::int64_t endMs, std::int64_t startMs) {
  if (curve == nullptr || !Usable() || !(player_->IsPaused() || player_->IsPlaying())) return false;
  QPointer<TAppVLC> self(this);
  curve->Start(true, [self](TSpeedCurveData* plan) {
    if (!self || !self->Usable()) return;
    if (!(self->player_->IsPlaying() || self->player_->IsPaused())) return;
    const int tempo = plan->GetCurrentTempo();
    if (tempo < 1 || tempo > 1000) return;
    const std::int64_t position = self->ExpectedPositionMs();
    self->rate_ = tempo;
    self->player_->SetRate(tempo / 100.0);
    if (self->rangeEndTimer_.isActive()) self->AnchorPass(position, SteadyClockMs());
  });
  return PlayRangeOf(curve, curve->GetCurrentTempo(), kCurveRepeat, endMs, startMs);
}

bool TAppVLC::PlaySnippet(std::int64_t positionMs) {
  if (!Usable() || positionMs <= 0 || !(player_->IsPaused() || player_->IsPlaying())) return false;
  repeat_ = 0;
  curve_ = nullptr;
  rangeEndTimer_.stop();
  if (player_->IsPlaying()) player_->SetPaused(true);
  rangeStart_ = positionMs;
  rangeEnd_ = positionMs + kSnippetMs;
  player_->SetMute(true);
  player_->SetTimeMs(positionMs);
  player_->SetRate(kSnippetRate / 100.0);
  SetState(msSeeking);
  player_->SetPaused(false);
  show();
  return true;
}

void TAppVLC::SetVolume(int percent) {
  clipVolume_ = ClampInt(1, percent, 100);
  ApplyVolume();
}

void TAppVLC::VolumeChanged(QObject*) {
  ApplyVolume();
}

void TAppVLC::ApplyVolume() {
  if (clipVolume_ == 0) return;
  const int master = GetMasterVolume();
  int volume = clipVolume_;
  if (master < 3)
    volume = 1;
  else if (master < 98)
    volume = IntMax(1, static_cast<int>(std::lround(clipVolume_ * std::sqrt(master / 100.0))));
  player_->SetVolume(volume);
  appliedVolume_ = volume;
}

void TAppVLC::HandlePlayerEvent(video::VideoEvent event, std::int64_t value) {
  if (state_ == msDestroy) return;
  switch (event) {
    case video::VideoEvent::TimeChanged:
      TimeChanged(value);
      break;
    case video::VideoEvent::EndReached:
      // A medium that ends while it is being opened, before it ever showed a
      // time, was no medium the library could play.
      if (opening_ && (state_ == msLoading || state_ == msLoadingPaused))
        seenError_ = true;
      else
        SetState(msEnded);
      break;
    case video::VideoEvent::Paused:
      seenPaused_ = true;
      // Only a pause nobody asked for changes the status; the report of our
      // own pause may arrive after the player was resumed.
      // Nor do the pauses of a pass end or of a seek while the status stays
      // playing.
      if (state_ == msPlaying && player_->IsPaused() && !endingPass_ && !seekWaiting_)
        SetState(msPaused);
      break;
    case video::VideoEvent::Playing:
      seenPlaying_ = true;
      break;
    case video::VideoEvent::SeekableChanged:
      seenSeekable_ = value != 0;
      break;
    case video::VideoEvent::LengthChanged:
      if (value > 0) lengthMs_ = value;
      break;
    case video::VideoEvent::Error:
      seenError_ = true;
      break;
  }
}

void TAppVLC::TimeChanged(std::int64_t timeMs) {
  if (state_ == msDestroy) return;
  if (lengthMs_ == 0) lengthMs_ = player_->LengthMs();
  switch (state_) {
    case msSeeking:
      player_->SetPaused(true);
      SetState(msLoaded);
      SendOwnerEvent(kPreviewEnded, 0);
      return;
    case msLoadingPaused:
      if (timeMs > 0) {
        player_->SetPaused(true);
        SetState(msLoaded);
        player_->SetTimeMs(0);
      }
      return;
    case msLoading:
      if (timeMs > 0) SetState(msLoaded);
      return;
    default:
      break;
  }
  if (rangeEnd_ <= 0 || !player_->IsPlaying()) return;
  if (restartPending_) {
    if (timeMs < rangeEnd_) {
      restartPending_ = false;
      return;
    }
    // A report past the end counts once the pass had the time to play: a
    // short pass at a high rate can end between two reports, so no report
    // inside the range need ever come.
    if (GetTickCount64() - passStartTick_ < passPlayMs_) return;
    restartPending_ = false;
  }
  // A pass that landed past the range start shows later pictures than the
  // clock expects: a report moves the expectation on, never back.
  const std::int64_t reported =
      timeMs + std::max<std::int64_t>(0, SteadyClockMs() - player_->ReportMadeMs()) * rate_ / 100;
  if (reported > ExpectedPositionMs()) AnchorPass(reported, SteadyClockMs());
  if (timeMs >= rangeEnd_) RangeEndReached();
}

// A pass may end again while the next one settles in PlayFrom; that end is
// taken after the owner heard of the one before, so events keep their order.
void TAppVLC::RangeEndReached() {
  rangeEndTimer_.stop();
  player_->SetPaused(true);
  if (endingPass_) {
    nextEndDue_ = true;
    return;
  }
  QPointer<TAppVLC> self(this);
  endingPass_ = true;
  do {
    nextEndDue_ = false;
    PassEnded();
  } while (self && nextEndDue_ && state_ == msPlaying);
  if (self) endingPass_ = false;
}

void TAppVLC::PassEnded() {
  player_->SetPaused(true);
  QPointer<TAppVLC> self(this);
  if (curve_ != nullptr && curve_->Running) {
    if (curve_->NextRepetition()) {
      PlayFrom(curve_->GetCurrentTempo(), rangeStart_);
      if (!self) return;
    } else {
      curve_->Stop();
      SetState(msPaused);
    }
    SendOwnerEvent(kCurvePassEnded, kCurvePassEndedCode);
    SendOwnerEvent(kRangeStarted, 0);
    return;
  }
  if (curve_ == nullptr && repeat_ > 0) {
    PlayFrom(rate_, rangeStart_);
    if (self) SendOwnerEvent(kRangeStarted, 0);
    return;
  }
  SetState(msPaused);
}

}  // namespace orv
