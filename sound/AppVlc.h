#pragma once

// The video player of the media trainer and of the clip editor: a widget
// that paints the video's picture, with a status of its own, a volume
// tied to the master volume, ranges that repeat or follow a speed plan, and a
// short muted preview at a position. Positions are milliseconds, rates
// percentages of the recorded speed. GUI thread only.
//
// Status: 0 None, 1 Loading, 2 Loading paused, 3 Loaded, 4 PreSeek,
// 5 Seeking, 6 Playing, 7 Paused, 8 Ended, 9 Destroy (final).
//
// Owner events (P1 = P3 = 0; P2, P4): 1580/2018 after every status change;
// 2125/0 when a preview ended; 1575/2003 and then 1107/0 when a speed-plan
// pass ended; 1107/0 when a repeating range started again; 1580/1116 when a
// file is opened while the player has no parent widget (the owner may give it
// one from the handler).
//
// A player that stands still (loaded, paused or ended) for a moment lets the
// library rest: no thread of it runs and the widget shows the video's picture
// it stood on. The next command that plays opens the medium again and plays it
// from the position that command asks for, or from where it stood.

#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/Watched.h"
#include "sound/ClipVideoPlayer.h"

namespace orv {

namespace video {
class VideoPlayer;
enum class VideoEvent;
}  // namespace video

class TSpeedCurveData;

enum TMediaState : int {
  msNone = 0,
  msLoading = 1,
  msLoadingPaused = 2,
  msLoaded = 3,
  msPreSeek = 4,
  msSeeking = 5,
  msPlaying = 6,
  msPaused = 7,
  msEnded = 8,
  msDestroy = 9,
};

class TAppVLC : public QWidget, public TClipVideoPlayer {
 public:
  using TOwnerEvent = std::function<void(TAppVLC* sender, std::int64_t p1, std::int64_t p2,
                                         std::int64_t p3, std::int64_t p4)>;
  using TStatusEvent = std::function<void(TAppVLC* sender, int state)>;

  // Created hidden; its parent owns it.
  explicit TAppVLC(QWidget* owner = nullptr);
  // Takes status 9 (telling no one: the owner may be going away itself) and
  // stops the medium.
  ~TAppVLC() override;

  TOwnerEvent OnEvent;
  TStatusEvent OnStatus;

  // Nothing when the status is 9 or the file does not exist. Waits until the
  // medium becomes seekable, playing or paused, or the library refuses it
  // (then stopped, status 0; so too a library that has not answered in 30 s),
  // then with waitForLength up to 15 s more for its length while it is still
  // loading. True when the medium is loaded.
  bool OpenFile(const std::string& file, bool startPaused, bool waitForLength) override;
  void Unload() override;
  bool IsLoaded() const override;
  bool IsSeeking() const;
  std::string GetStateName() const;
  int GetState() const override { return state_; }
  std::int64_t GetLengthMs() const override { return lengthMs_; }
  const std::string& GetFileName() const { return fileName_; }
  // The time while the medium is seekable and playing or paused, else 0.
  std::int64_t GetPositionMs() override;
  QWidget* AsControl() override { return this; }

  // Each command answers false and does nothing while the application closes
  // or at status 9, and when the player is not in the state it needs.
  bool Pause() override;
  // From a paused player: seeks to startMs when >= 0, sets the rate when
  // 1..1000, resumes.
  bool PlayFrom(int rate, std::int64_t startMs) override;
  // startMs .. endMs; with endMs <= startMs the end is 650 ms before the
  // length, or no end while the length is unknown. A positive repeat plays the
  // range again and again.
  bool PlayRange(int rate, int repeat, std::int64_t endMs, std::int64_t startMs) override;
  // The range pass by pass at the plan's tempo; the plan is not owned.
  bool PlaySpeedCurve(TSpeedCurveData* curve, std::int64_t endMs, std::int64_t startMs) override;
  // 100 ms muted at half speed from positionMs (> 0).
  bool PlaySnippet(std::int64_t positionMs) override;
  void StopPlayer(int waitMs) override;
  // The player's playback rate in percent.
  int GetRatePercent() const;
  bool IsPlaying() const override;

  // The clip volume, 1..100, applied at once.
  void SetVolume(int percent) override;
  // The master-volume listener: applies the volume again.
  void VolumeChanged(QObject* sender);
  // The clip volume under the master volume goes to the player (nothing
  // before the first SetVolume).
  void ApplyVolume();
  // The volume last handed to the player; 0 before any.
  int GetAppliedVolume() const { return appliedVolume_; }

  // The player's time report.
  void TimeChanged(std::int64_t timeMs);
  // Stores the status, calls the status handler and sends 1580/2018; ignored
  // when unchanged or after status 9.
  void SetState(int state);

  // The clip's handler receives (P2, P4).
  void SetEventHandler(TVideoEvent handler) override;

  // The platform player underneath (checks of what it shows).
  video::VideoPlayer& PlatformPlayer() { return *player_; }
  // Whether the library is to rest once the player has stood still a moment.
  bool IsRestDue() const { return restTimer_.isActive(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  bool Usable() const;
  void SendOwnerEvent(std::int64_t p2, std::int64_t p4);
  void HandlePlayerEvent(video::VideoEvent event, std::int64_t value);
  bool PlayRangeOf(TSpeedCurveData* curve, int rate, int repeat, std::int64_t endMs,
                   std::int64_t startMs);
  void RangeEndReached();
  void PassEnded();
  // Seeks the paused player and lets events arrive until the library has
  // filled its buffers from the new place; false when the player went away
  // or was used meanwhile.
  bool SeekWhilePaused(std::int64_t ms);
  // The pass ends by the clock: the range end is due when the time since the
  // anchor (atMs, on the steady clock), at the rate, brings the anchored
  // position to the end guard.
  void AnchorPass(std::int64_t positionMs, std::int64_t atMs);
  std::int64_t ExpectedPositionMs() const;
  void ArmRangeEnd();
  void RangeEndDue();
  // Lets events arrive for at most ms, until done() answers true.
  void WaitFor(int ms, const std::function<bool()>& done);
  // A standing player's library rests; played again, it is opened anew.
  bool StandsStill() const;
  bool BusyWithMedium() const;
  void ArmRest();
  void RestDue();
  // Rests a player that stands still.
  void RestNow();
  bool AwaitWaking();

  std::unique_ptr<video::VideoPlayer> player_;
  std::string fileName_;
  int state_ = msNone;
  std::int64_t lengthMs_ = 0;
  std::int64_t rangeStart_ = 0;
  std::int64_t rangeEnd_ = 0;
  int repeat_ = 0;
  int rate_ = 100;
  // The plan being played, borrowed from the page that started it.
  TWatchPtr<TSpeedCurveData> curve_;
  int clipVolume_ = 0;
  int appliedVolume_ = 0;
  // A range restart was asked for; the range end is checked again once the
  // time is back inside the range or the pass has had its time to play.
  bool restartPending_ = false;
  // When the last seek to a range start was asked for, and how long the pass
  // plays from there at its rate.
  std::int64_t passStartTick_ = 0;
  std::int64_t passPlayMs_ = 0;
  // Where the picture stood (at most) when the pass was last anchored, and
  // when, on the steady clock.
  std::int64_t anchorPositionMs_ = 0;
  std::int64_t anchorMs_ = 0;
  QTimer rangeEndTimer_;
  QTimer restTimer_;
  // RangeEndReached is running; a pass end meanwhile is due after it.
  bool endingPass_ = false;
  bool nextEndDue_ = false;
  // SeekWhilePaused waits for the library.
  bool seekWaiting_ = false;
  // OpenFile is waiting for the medium.
  bool opening_ = false;
  // What the player reported since the medium was opened.
  bool seenSeekable_ = false;
  bool seenPlaying_ = false;
  bool seenPaused_ = false;
  bool seenError_ = false;
};

// The end of a range from startMs to endMs: endMs when it lies after startMs,
// else 650 ms before the length; 0 (no end: the range plays on) while the
// length is unknown or too short for that.
std::int64_t VideoRangeEnd(std::int64_t startMs, std::int64_t endMs, std::int64_t lengthMs);

// Whether the system's video library can be used (an instance can be made).
bool VlcLibrariesPresent();

}  // namespace orv
