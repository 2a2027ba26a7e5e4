#pragma once

// What the speed-course engine asks of the course that owns it: the phrase
// player's plan, markers, sound settings and synthesiser, and the speed
// profile's page book, fingering choice and busy count. The course's
// administrator implements it and hands itself to the player and the profile
// when the course starts.

#include <cstdint>
#include <string>

namespace orv {

class TCourseSynth;
class TKvaPlayer;

// The code, sent with the value 1101, on which the course's module updates its
// buttons: a run started or stopped, or a page or drill was loaded.
inline constexpr std::int64_t kKvaRefreshButtons = 107;

class IKvaCourse {
 public:
  virtual ~IKvaCourse() = default;

  // ---- the phrase player ----
  // Asked before every pass. Curve mode: NextPoint once the pass is above the
  // plan's loops and the plan is not held; metronome mode: Finished once the
  // pass is above the loops while a repetition limit is set.
  virtual void GetPassPlan(int pass, int& tempo, bool& nextPoint, bool& finished) = 0;
  // Every marker of the current run that the player does not act on itself.
  virtual bool HandleBarCueMarker(const std::string& text, std::int64_t lateness) = 0;

  virtual int GetMetronomeNote() { return 76; }
  virtual int GetAxePatch() { return 25; }
  virtual int GetTuningCents() { return 0; }
  virtual int GetTuningSemitones() { return 0; }
  virtual int GetLeadVolume() { return 80; }
  virtual int GetMetronomeVolume() { return 50; }
  virtual bool GetDrillFingering() { return true; }

  // Called when a run ends (also when it ends by itself).
  virtual bool Stop() = 0;
  virtual TCourseSynth* GetSynth() = 0;
  // Sent with value 1101 and code kKvaRefreshButtons when a run starts.
  virtual void NotifyOwner(TKvaPlayer* sender, std::int64_t value, std::int64_t code) = 0;

  // ---- the speed profile ----
  // The code of the course's page book ("kva_course"), where the demo
  // profiles are read from.
  virtual std::string GetCourseCode() const = 0;
  // Whether the profile's phrase shows its fingering.
  virtual bool GetProfileFingering() = 0;
  // The program's busy count: the profile ignores its keys while it is above
  // 0, and raises it (Delta +1, then -1) around choosing, raising and marking.
  virtual bool IsBusy() const = 0;
  virtual void ChangeBusy(int delta) = 0;
};

}  // namespace orv
