#pragma once

// What a clip asks of the video player that shows a clip whose file is a
// video. The clip does not own the player: its owner (the clip editor) does,
// and hands it to the clip it shows. Positions and lengths are milliseconds,
// rates percentages of the recorded speed.

#include <cstdint>
#include <functional>
#include <string>

class QWidget;

namespace orv {

class TSpeedCurveData;

class TClipVideoPlayer {
 public:
  // The player's reports: a value and an event code (2018 after a state
  // change, 2003 at the end of a speed-curve pass, ...).
  using TVideoEvent = std::function<void(std::int64_t value, std::int64_t code)>;

  virtual ~TClipVideoPlayer() = default;

  // Opens the file, optionally paused and waiting until its length is known.
  virtual bool OpenFile(const std::string& file, bool startPaused, bool waitForLength) = 0;
  virtual void Unload() = 0;
  // The medium is loaded (seekable or of known length).
  virtual bool IsLoaded() const = 0;
  virtual std::int64_t GetLengthMs() const = 0;

  // Plays from startMs (when >= 0) to the end of the medium at rate percent.
  virtual bool PlayFrom(int rate, std::int64_t startMs) = 0;
  // Plays startMs .. endMs (to the end when endMs <= startMs) at rate percent,
  // starting again at the range's start while repeat is positive.
  virtual bool PlayRange(int rate, int repeat, std::int64_t endMs, std::int64_t startMs) = 0;
  // Plays startMs .. endMs pass by pass under the speed plan.
  virtual bool PlaySpeedCurve(TSpeedCurveData* curve, std::int64_t endMs, std::int64_t startMs) = 0;
  // A short muted preview at the position.
  virtual bool PlaySnippet(std::int64_t positionMs) = 0;
  virtual bool Pause() = 0;
  // Stops the player, waiting at most waitMs for it.
  virtual void StopPlayer(int waitMs) = 0;
  // Playing and not paused.
  virtual bool IsPlaying() const = 0;

  // Percent 1..100 (the master volume applies on top).
  virtual void SetVolume(int percent) = 0;
  virtual std::int64_t GetPositionMs() = 0;
  // The player's state (GetMediaStateName gives its text).
  virtual int GetState() const = 0;
  // The widget that shows the picture.
  virtual QWidget* AsControl() = 0;
  virtual void SetEventHandler(TVideoEvent handler) = 0;
};

}  // namespace orv
