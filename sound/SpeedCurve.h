#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/Watched.h"

namespace orv {

// What a plan tells the view that shows it. The plan borrows the view as a
// TWatchPtr: a view that goes is forgotten, never called.
class ISpeedCurveDisplay : public TWatched {
 public:
  // The plan's settings or its run state changed.
  virtual void SpeedPlanChanged() = 0;
  // The pass number of the loop text changed.
  virtual void LoopNumberChanged() = 0;

 protected:
  ~ISpeedCurveDisplay() = default;
};

// The tempo plan of one practice run and the state of that run: either a fixed
// metronome tempo repeated a number of times, or a speed curve of seventeen
// points (0..16) played from StartPoint to EndPoint with Loops passes at each.
// Tempos are bare integers: beats per minute for drills, a percentage of the
// recorded speed for media clips.
// Players borrow a plan as a TWatchPtr: it may go while they still run.
class TSpeedCurveData : public TWatched {
 public:
  using TNotifyEvent = std::function<void(TSpeedCurveData* sender)>;

  // Pass number shown in the loop text (see SetLoopNumber).
  int32_t LoopNumber = 0;
  // Playback volume in percent, 0..100 (see SetVolume).
  int32_t Volume = 0;
  // SpeedCurveMode as it was when the run started.
  bool ActiveCurveMode = false;
  bool Running = false;
  // Speed point being played (curve mode).
  int32_t CurrentPoint = 0;
  // Passes made at the current point (curve mode) or repetitions made (metronome mode).
  int32_t PassCount = 0;
  // Called when the metronome tempo changes during a metronome run; set by Start.
  TNotifyEvent OnTempoChange;
  // Told of every change (the editor); not owned.
  TWatchPtr<ISpeedCurveDisplay> Display;
  // Called after every change of the run state.
  TNotifyEvent OnChange;

  // The plan's settings, written by the editor.
  bool SpeedCurveMode = false;  // true: speed curve, false: metronome
  int32_t StartTempo = 0;
  int32_t MetronomeTempo = 0;
  int32_t InitialCueBeats = 0;  // count-in before the first pass (0..4)
  int32_t LoopCueBeats = 0;     // count-in before every further pass (0..4)
  // Curve mode: passes at every point; metronome mode: passes of the whole run
  // (0 = non-stop).
  int32_t Loops = 0;
  // Metronome-mode limit of CanRepeat and EstimateDuration; 0 = unlimited.
  int32_t Repetitions = 0;
  int32_t StartPoint = 0;
  int32_t EndPoint = 0;
  std::vector<int32_t> PointTempos;
  // While set, the current point is repeated instead of advancing.
  bool Hold = false;

  // Tells Display, then calls OnChange (an exception it raises is dropped).
  void Changed();
  // Stores N and tells Display (no OnChange).
  void SetLoopNumber(int32_t n);
  void SetVolume(int32_t percent);  // clamped to 0..100
  float GetVolume() const;          // 0.0 .. 1.0

  // Starts a run when `restart` is set or none is in progress. Always detaches
  // the previous OnTempoChange first; in metronome mode `on_tempo` becomes it.
  bool Start(bool restart, TNotifyEvent on_tempo = {});
  // Ends the run; true when one was in progress.
  bool Stop();

  // Whether another pass follows the current one.
  bool CanRepeat();
  // Moves to the next pass; false (and no change) at the end of the plan.
  bool NextRepetition();
  // The curve-mode step; with `test_only` nothing changes.
  bool Advance(bool test_only);
  // -1 before StartPoint, 2 past EndPoint, 1 at EndPoint, 0 otherwise.
  int GetPointState() const;

  // Tempo of the current pass; 0 without a run or outside the point tempos.
  int32_t GetCurrentTempo() const;
  // The point's tempo in curve mode (0 outside the point tempos), else MetronomeTempo.
  int32_t GetPointTempo(int index) const;
  int32_t GetStartTempo() const;
  // Stores the tempo and, during a metronome run, calls OnTempoChange.
  void SetMetronomeTempo(int32_t tempo);

  // "HOLD", "LoopNumber/Loops" during a curve run of several loops, else empty.
  std::string GetLoopText() const;
  // Seconds of a whole run whose one pass lasts `pass_length` milliseconds at
  // tempo 100; 0 for a tempo below 10 or missing point tempos.
  int64_t EstimateDuration(int64_t pass_length);
};

// Name of a media player state: "None", "Loading", ... "Destroy" for 0..9,
// "Status #" and the number for anything else.
std::string GetMediaStateName(int state);

}  // namespace orv
