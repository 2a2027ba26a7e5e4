/*
 * Tracks a run of repeated passes whose tempo comes from a list of curve points or from a single
 * metronome tempo. Start copies SpeedCurveMode into ActiveCurveMode, so a later change of the
 * setting does not alter how the current run counts. CanRepeat asks whether another pass is due
 * and NextRepetition takes it. PassCount counts the passes at the current point in curve mode, and
 * those of the whole run otherwise.
 */
#include "sound/SpeedCurve.h"

#include <algorithm>
#include <array>

namespace orv {

namespace {

void CallDroppingErrors(const TSpeedCurveData::TNotifyEvent& handler, TSpeedCurveData* sender) {
  if (!handler) return;
  try {
    handler(sender);
  } catch (...) {
    // A listener's failure must not break the run; the state is already updated.
  }
}

}  // namespace

void TSpeedCurveData::Changed() {
  if (ISpeedCurveDisplay* display = Display) display->SpeedPlanChanged();
  CallDroppingErrors(OnChange, this);
}

void TSpeedCurveData::SetLoopNumber(int32_t n) {
  LoopNumber = n;
  if (ISpeedCurveDisplay* display = Display) display->LoopNumberChanged();
}

void TSpeedCurveData::SetVolume(int32_t percent) {
  Volume = std::clamp(percent, 0, 100);
}

float TSpeedCurveData::GetVolume() const {
  return static_cast<float>(Volume) / 100.0f;
}

bool TSpeedCurveData::Start(bool restart, TNotifyEvent on_tempo) {
  OnTempoChange = nullptr;
  if (!restart && Running) return false;
  ActiveCurveMode = SpeedCurveMode;
  if (!ActiveCurveMode) OnTempoChange = std::move(on_tempo);
  Running = true;
  CurrentPoint = StartPoint;
  PassCount = 0;
  Changed();
  return true;
}

bool TSpeedCurveData::Stop() {
  OnTempoChange = nullptr;
  if (!Running) return false;
  Running = false;
  CurrentPoint = 0;
  PassCount = 0;
  Changed();
  return true;
}

// Gives -1 before the range, 0 inside it, 1 on its last point and 2 beyond it. A range of a single
// point is at once on its last.
int TSpeedCurveData::GetPointState() const {
  if (CurrentPoint < StartPoint) return -1;
  if (CurrentPoint > EndPoint) return 2;
  if (CurrentPoint == EndPoint) return 1;
  return 0;
}

// With test_only the answer comes without any change of state. For points 0 to 2 and Loops 2, five
// calls succeed and the sixth fails, which together with the first pass makes six passes.
bool TSpeedCurveData::Advance(bool test_only) {
  if (!Running) return false;
  switch (GetPointState()) {
    case -1:
      if (!test_only) {
        PassCount = 0;
        CurrentPoint = StartPoint;
      }
      return true;
    case 2:
      return false;
    case 1: {
      const bool more = Hold || PassCount < Loops - 1;
      if (more && !test_only) ++PassCount;
      return more;
    }
    default:
      if (!test_only) {
        ++PassCount;
        // Hold keeps the run on this point while PassCount goes on rising, so once it is released
        // the next step may leave the point at once.
        if (!Hold && PassCount >= Loops) {
          ++CurrentPoint;
          PassCount = 0;
        }
      }
      return true;
  }
}

bool TSpeedCurveData::CanRepeat() {
  if (ActiveCurveMode) return Advance(true);
  // Zero repetitions means endless. With 3, the answer is yes at PassCount 0 and 1 and no at 2, as
  // the first pass is not counted.
  return Repetitions == 0 || PassCount + 1 < Repetitions;
}

bool TSpeedCurveData::NextRepetition() {
  if (!CanRepeat()) return false;
  if (ActiveCurveMode) {
    Advance(false);
    Changed();
  } else {
    ++PassCount;
  }
  return true;
}

int32_t TSpeedCurveData::GetPointTempo(int index) const {
  if (!SpeedCurveMode) return MetronomeTempo;
  if (index < 0 || static_cast<size_t>(index) >= PointTempos.size()) return 0;
  return PointTempos[static_cast<size_t>(index)];
}

int32_t TSpeedCurveData::GetCurrentTempo() const {
  if (!Running) return 0;
  return GetPointTempo(CurrentPoint);
}

int32_t TSpeedCurveData::GetStartTempo() const {
  return GetPointTempo(StartPoint);
}

void TSpeedCurveData::SetMetronomeTempo(int32_t tempo) {
  MetronomeTempo = tempo;
  if (Running && !ActiveCurveMode) CallDroppingErrors(OnTempoChange, this);
}

std::string TSpeedCurveData::GetLoopText() const {
  if (Hold) return "HOLD";
  if (ActiveCurveMode && Loops > 1) return std::to_string(LoopNumber) + "/" + std::to_string(Loops);
  return {};
}

int64_t TSpeedCurveData::EstimateDuration(int64_t pass_length) {
  if (SpeedCurveMode) {
    if (StartPoint < 0 || EndPoint < 0 || static_cast<size_t>(EndPoint) >= PointTempos.size())
      return 0;
    // This changes the stored Loops, not just a local copy. Advance treats 0 and 1 alike, so the
    // run itself is unaffected.
    if (Loops == 0) Loops = 1;
    const int64_t pass = pass_length * Loops;
    int64_t sum = 0;
    for (int32_t point = StartPoint; point <= EndPoint; ++point) {
      const int64_t tempo = PointTempos[static_cast<size_t>(point)];
      // Refusing tempos below 10 also keeps the division away from zero.
      if (tempo < 10) return 0;
      // Tempo is a percentage: a pass_length of 60000 with Loops 2 at tempos 50 and 100 adds
      // 240000 and 120000, so the result is 360.
      sum += pass * 100 / tempo;
    }
    return sum / 1000;
  }
  if (MetronomeTempo < 10) return 0;
  // An endless run, with Repetitions 0, is estimated as a single pass.
  const int64_t run = Repetitions > 1 ? pass_length * Repetitions : pass_length;
  return run * 100 / MetronomeTempo / 1000;
}

std::string GetMediaStateName(int state) {
  static constexpr std::array<const char*, 10> kNames = {
      "None",    "Loading", "Loading paused", "Loaded", "PreSeek",
      "Seeking", "Playing", "Paused",         "Ended",  "Destroy"};
  if (state >= 0 && state < static_cast<int>(kNames.size()))
    return kNames[static_cast<size_t>(state)];
  return "Status #" + std::to_string(state);
}

}  // namespace orv
