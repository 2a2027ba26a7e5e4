#pragma once

// A course that owns a phrase, a speed plan and a player, and answers the
// player's pass questions the way the speed course does: in curve mode the next
// point once the pass is above the plan's loops and the plan is not held; in
// metronome mode the end once the pass is above the loops while a repetition
// limit is set.

#include <cstdint>
#include <string>
#include <vector>

#include "sound/CourseSynth.h"
#include "sound/SpeedCurve.h"
#include "speedcourse/KvaPlayer.h"
#include "speedcourse/KvaTune.h"

namespace orv::test {

class TKvaTestHost : public IKvaCourse {
 public:
  explicit TKvaTestHost(TCourseSynth& synth) : synth_(synth) {
    player.Tune = &tune;
    player.Plan = &plan;
  }

  void GetPassPlan(int pass, int& tempo, bool& nextPoint, bool& finished) override {
    nextPoint = finished = false;
    if (plan.SpeedCurveMode) {
      tempo = 60;
      nextPoint = pass > plan.Loops && !plan.Hold;
    } else {
      tempo = plan.MetronomeTempo;
      finished = plan.Repetitions > 0 && pass > plan.Loops;
    }
  }
  bool HandleBarCueMarker(const std::string& text, std::int64_t lateness) override {
    handedOn.push_back(text);
    lastLateness = lateness;
    return true;
  }
  bool GetDrillFingering() override { return fingering; }
  int GetMetronomeVolume() override { return metronomeVolume; }
  int GetTuningCents() override { return cents; }
  bool Stop() override {
    ++stops;
    return player.Stop();
  }
  TCourseSynth* GetSynth() override { return &synth_; }
  void NotifyOwner(TKvaPlayer* sender, std::int64_t value, std::int64_t code) override {
    if (sender == &player)
      notifications.push_back(std::to_string(value) + "/" + std::to_string(code));
  }
  std::string GetCourseCode() const override { return "kva_course"; }
  bool GetProfileFingering() override { return true; }
  bool IsBusy() const override { return false; }
  void ChangeBusy(int) override {}

  bool Load(std::vector<std::string> lines, int id = 1001) {
    return tune.LoadFromLines(lines, id).ok;
  }
  void Metronome(int tempo, int loops, int repetitions, int initialCue = 0, int loopCue = 0) {
    plan.SpeedCurveMode = false;
    plan.MetronomeTempo = tempo;
    plan.Loops = loops;
    plan.Repetitions = repetitions;
    plan.InitialCueBeats = initialCue;
    plan.LoopCueBeats = loopCue;
  }
  // Point i has the tempo 40 + 10 i.
  void Curve(int from, int to, int loops) {
    plan.SpeedCurveMode = true;
    plan.PointTempos.assign(18, 0);
    for (int i = 0; i <= 16; ++i) plan.PointTempos[i] = 40 + 10 * i;
    plan.StartPoint = from;
    plan.EndPoint = to;
    plan.Loops = loops;
    plan.InitialCueBeats = plan.LoopCueBeats = 0;
  }

 private:
  TCourseSynth& synth_;

 public:
  TSpeedCurveData plan;
  TKvaTune tune;
  TKvaPlayer player{*this};
  bool fingering = true;
  int metronomeVolume = 50;
  int cents = 0;
  std::vector<std::string> handedOn;
  std::int64_t lastLateness = 0;
  std::vector<std::string> notifications;
  int stops = 0;
};

}  // namespace orv::test
