#pragma once

// The speed course's phrase player: plays the course's phrase through the
// synthesiser pass after pass at the tempos of the speed plan, one bar ahead
// of the sound, with metronome and count-in clicks, an optional walk up and
// down the neck, and text markers that drive the neck, the bar highlight and
// the plan display.

#include <cstdint>
#include <optional>
#include <string>

#include "sound/CourseSynth.h"
#include "speedcourse/KvaCourse.h"

namespace orv {

class TKvaTune;
class TSpeedCurveData;

class TKvaPlayer {
 public:
  // Channels.
  static constexpr int kNoteChannel = 0;
  static constexpr int kReferenceChannel = 11;
  static constexpr int kLeadChannel = 15;
  static constexpr int kBeatChannel = 33;
  static constexpr int kCueChannel = 35;

  // The synthesiser starts as the owner's; Tune and Plan are set by the owner.
  explicit TKvaPlayer(IKvaCourse& owner);
  ~TKvaPlayer();
  TKvaPlayer(const TKvaPlayer&) = delete;
  TKvaPlayer& operator=(const TKvaPlayer&) = delete;

  // Starts a run; false (and nothing changed) while one is in progress or
  // without phrase, plan or synthesiser.
  bool Start(bool optionA, bool optionB, int shiftRoot, int shiftAuto);
  // Ends the run; true when one was in progress.
  bool Stop();
  // One pass of the phrase at a fixed tempo without count-in. The plan fields
  // it writes are put back when its run stops.
  bool PlayAtTempo(int tempo);

  void SetHold(bool on);
  bool IsHolding() const;
  void SetShiftRoot(int fret);
  // Also restarts the walk.
  void SetShiftAuto(int width);

  // Metronome mode: the plan's tempo is heard at once.
  void ApplyTempo();
  // The lead and metronome volumes are heard at once.
  void ApplyVolumes();
  // The synthesiser's marker handler while a run is in progress.
  bool HandleMarker(const std::string& text, std::int64_t lateness);

  // Test sounds of the settings page: seven seconds each.
  void PlayReferenceNote(int openNote, int semitones, int cents);
  void TestInstrument();

  bool IsPlaying() const { return Playing; }
  // Whether the synthesiser's markers still come to this player.
  bool HoldsSynthMarkers() const;

  int32_t BeatNumber = 0;
  int32_t Pass = 0;
  int32_t SpeedCurveX = -1;
  int32_t CurrentBar = -1;  // -2 when a pass has ended
  int32_t RunCounter = 0;
  int32_t MetronomeNote = 76;
  bool Playing = false;
  bool Hold = false;
  bool Finished = false;
  bool OptionA = false;
  bool OptionB = false;
  int32_t LeadTimeMs = 150;
  int32_t Shift = 0;
  int32_t ShiftDir = 0;
  int32_t ShiftRoot = 0;
  int32_t ShiftAuto = 0;
  TKvaTune* Tune = nullptr;
  TSpeedCurveData* Plan = nullptr;
  // Borrowed from the owner; nil once the synthesiser is gone.
  TSynthRef Synth;

 private:
  struct TPlanFields {
    bool speedCurveMode;
    int32_t metronomeTempo, initialCueBeats, loopCueBeats, loops, repetitions;
  };

  void Reset();
  void OpenStream();
  void AddNextPass();
  void FinishRun();
  void AddBarEvents(int bar, int cueBeats);
  void AddAxeMarker(int index);
  void AddMarker(const std::string& text);
  void AddChannelVolumes();
  void NextShift();
  bool BarHasSteps(int bar) const;
  std::string Prefix() const;
  void RestorePlan();

  IKvaCourse& owner_;
  std::optional<TPlanFields> replacedPlan_;
  // The synthesiser's token of the marker handler the player installed.
  std::uint64_t markerToken_ = 0;
};

// The metronome click of the settings page on the count-in channel.
void PlayMetronomeSample(IKvaCourse& owner);

}  // namespace orv
