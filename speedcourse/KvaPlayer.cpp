/*
 * Plays a phrase by keeping the synthesiser's queue about one bar ahead of the sound. Start opens
 * the stream and queues the first bar. The "pull" marker in a bar comes back through HandleMarker
 * as that bar begins, and AddNextPass then queues the next bar, a new pass or the end. The "end"
 * marker leads to Stop in the same way, so playback itself drives the run. Marker texts begin with
 * RunCounter, which Start and Stop both raise, so markers left over from an earlier run are
 * ignored.
 */
#include "speedcourse/KvaPlayer.h"

#include <algorithm>

#include "foundation/Conversions.h"
#include "foundation/ProcessState.h"
#include "foundation/TextHelpers.h"
#include "sound/CourseSynth.h"
#include "sound/SpeedCurve.h"
#include "speedcourse/KvaTune.h"

namespace orv {

namespace {

// The speed at which queued tempos sound as written. Metronome mode queues 100 beats a minute and
// sets the speed to the plan's tempo times 100, so a tempo of 80 plays at speed 8000 and is heard
// as 80.
constexpr int kNormalSpeed = 10000;
constexpr int kHighestFret = 24;
constexpr int kClearNeck = -1;
constexpr int kCueNeck = -10;
// Tunes with an ID below this show the other notes of the practised range dimmed on the neck; from
// this ID on just the current step is shown.
constexpr int kGhostTuneLimit = 3700;
const std::string kNeckEnd = "[FV=2,E=0]";

// String 5, fret 3 with a shift of 2 and Acc below 8 becomes "P5x5b".
std::string NeckEntry(const TNoteRec& note, int shift) {
  return "P" + std::to_string(note.String) + "x" + std::to_string(note.Fret + shift) +
         (note.Acc < 8 ? "b" : "#");
}

// A test sound starts afresh 100 ms ahead at 60 beats a minute...
void BeginTestSound(TCourseSynth& synth) {
  synth.Stop();
  synth.Play(kNormalSpeed);
  synth.SetOrigin(synth.GetTick(100), 0, 0);
  synth.TempoAtCursor(60, 0);
}

// ... and is one note of seven beats.
void SoundTestNote(TCourseSynth& synth, int channel, int key) {
  synth.NoteAtCursor(channel, key, 0, 120);
  synth.AdvanceBeats(7).NoteAtCursor(channel, key, 0, 0);
  synth.SendEvents();
}

}  // namespace

TKvaPlayer::TKvaPlayer(IKvaCourse& owner) : Synth(owner.GetSynth()), owner_(owner) {}

TKvaPlayer::~TKvaPlayer() {
  // Only the player's own installation goes: a handler another owner of the
  // synthesiser installed since then stays.
  if (Synth != nullptr) Synth->ReleaseMarkerHandler(markerToken_);
}

bool TKvaPlayer::HoldsSynthMarkers() const {
  return Synth != nullptr && Synth->IsMarkerHandlerOf(markerToken_);
}

std::string TKvaPlayer::Prefix() const {
  return std::to_string(RunCounter) + ":";
}

// RunCounter rises before the first marker is queued, because the prefix is taken from it. Playing
// has to be true before AddNextPass, which otherwise returns without queuing anything.
bool TKvaPlayer::Start(bool optionA, bool optionB, int shiftRoot, int shiftAuto) {
  if (Playing || Tune == nullptr || Plan == nullptr || Synth == nullptr) return false;
  ++RunCounter;
  SetHold(false);
  LeadTimeMs = 150;
  Playing = true;
  Finished = false;
  Hold = false;
  OptionA = optionA;
  OptionB = optionB;
  SetShiftRoot(shiftRoot);
  SetShiftAuto(shiftAuto);
  owner_.NotifyOwner(this, 1101, kKvaRefreshButtons);
  Reset();
  OpenStream();
  AddMarker("start");
  Plan->Start(true);
  if (Plan->SpeedCurveMode) AddMarker("speed_curve_x=" + std::to_string(Plan->StartPoint));
  AddNextPass();
  Synth->SendEvents();
  return true;
}

// CurrentBar -1 makes AddNextPass open a pass instead of continuing one, and SpeedCurveX -1 makes
// the first pass in curve mode move to the start point.
void TKvaPlayer::Reset() {
  BeatNumber = 0;
  Pass = 0;
  SpeedCurveX = -1;
  CurrentBar = -1;
}

void TKvaPlayer::OpenStream() {
  MetronomeNote = owner_.GetMetronomeNote();
  Synth->Stop();
  Synth->Play(Plan->SpeedCurveMode ? kNormalSpeed : Plan->MetronomeTempo * 100);
  // The handler captures this object, so the destructor has to release it; the token tells this
  // installation from a later one.
  markerToken_ = Synth->SetMarkerHandler(
      [this](const std::string& text, std::int64_t lateness) { HandleMarker(text, lateness); });
  Synth->SetOrigin(Synth->GetTick(LeadTimeMs), 0, 0);
  Synth->TempoAtCursor(Plan->SpeedCurveMode ? Plan->GetStartTempo() : 100, 0);
  Synth->ProgramAtCursor(kNoteChannel, owner_.GetAxePatch(), 0);
  Synth->PitchAtCursor(kNoteChannel, owner_.GetTuningCents());
  AddChannelVolumes();
}

// Playing is cleared before the owner is told, so a call that comes back here through
// owner_.Stop() returns false at once. The plan is restored first, so the owner already sees its
// own settings.
bool TKvaPlayer::Stop() {
  if (!Playing) return false;
  SetHold(false);
  Playing = false;
  ++RunCounter;
  RestorePlan();
  owner_.Stop();
  return true;
}

// Refusing while a run is in progress keeps the saved fields from being overwritten by the
// temporary ones. They are saved before Start so that Stop can restore them however soon the run
// ends; a refused Start restores them here.
bool TKvaPlayer::PlayAtTempo(int tempo) {
  if (Playing || Plan == nullptr) return false;
  const TPlanFields kept{Plan->SpeedCurveMode, Plan->MetronomeTempo, Plan->InitialCueBeats,
                         Plan->LoopCueBeats,   Plan->Loops,          Plan->Repetitions};
  Plan->SpeedCurveMode = false;
  Plan->MetronomeTempo = tempo;
  Plan->InitialCueBeats = 0;
  Plan->LoopCueBeats = 0;
  Plan->Loops = 1;
  Plan->Repetitions = 1;
  replacedPlan_ = kept;
  if (Start(false, false, 0, 0)) return true;
  RestorePlan();
  return false;
}

// Does nothing after an ordinary Start, which saves no fields. Clearing the saved copy makes a
// second call harmless to settings changed since.
void TKvaPlayer::RestorePlan() {
  if (replacedPlan_ && Plan != nullptr) {
    Plan->SpeedCurveMode = replacedPlan_->speedCurveMode;
    Plan->MetronomeTempo = replacedPlan_->metronomeTempo;
    Plan->InitialCueBeats = replacedPlan_->initialCueBeats;
    Plan->LoopCueBeats = replacedPlan_->loopCueBeats;
    Plan->Loops = replacedPlan_->loops;
    Plan->Repetitions = replacedPlan_->repetitions;
  }
  replacedPlan_.reset();
}

// A hold is accepted just during an unfinished run, and the plan gets the resulting state, not the
// requested one.
void TKvaPlayer::SetHold(bool on) {
  Hold = on && Playing && !Finished;
  if (Plan != nullptr) Plan->Hold = Hold;
}

bool TKvaPlayer::IsHolding() const {
  return Playing && Hold && !Finished;
}

void TKvaPlayer::SetShiftRoot(int fret) {
  ShiftRoot = fret;
}

void TKvaPlayer::SetShiftAuto(int width) {
  ShiftAuto = width;
  Shift = 0;
  ShiftDir = 0;
}

// The walk keeps every pass on the neck: no shift below 0 or one that takes
// the phrase's highest fret past 24.
void TKvaPlayer::NextShift() {
  // With a highest fret of 6 the limit is 18. Root 2 and width 3 then give low 2 and high 5, and
  // successive passes use shifts 2, 3, 4, 5, 4, 3, 2, 3. The bounds are worked out anew for each
  // pass, so a changed root or phrase counts from the next one.
  const int allowed = std::max(0, kHighestFret - (Tune != nullptr ? Tune->GetMaxFret() : 0));
  const int low = ClampInt(0, ShiftRoot, allowed);
  const int high = ClampInt(low, ShiftRoot + ShiftAuto, allowed);
  if (ShiftAuto == 0 || high <= low) {
    Shift = low;
    ShiftDir = 0;
  } else if (ShiftDir == 0) {
    ShiftDir = 1;
    Shift = low;
  } else if (Shift >= high) {
    Shift = high - 1;
    ShiftDir = -1;
  } else if (Shift <= low) {
    Shift = low + 1;
    ShiftDir = 1;
  } else {
    Shift += ShiftDir;
  }
}

// Changing the synthesiser's speed instead of the queued tempo lets the bar already in the queue
// follow too. Curve mode is left out because its tempos are queued bar by bar.
void TKvaPlayer::ApplyTempo() {
  if (!Playing || Plan == nullptr || Plan->SpeedCurveMode || AppClosingFlag) return;
  if (Synth != nullptr) Synth->SetSpeed(Plan->MetronomeTempo * 100, false);
}

void TKvaPlayer::ApplyVolumes() {
  if (!Playing || Synth == nullptr) return;
  const int lead = owner_.GetLeadVolume();
  const int metronome = owner_.GetMetronomeVolume();
  Synth->SetVolumePercent(kNoteChannel, lead);
  Synth->SetVolumePercent(kLeadChannel, lead);
  Synth->SetVolumePercent(kBeatChannel, metronome);
  // The count-in takes the louder of the two volumes, so it stays audible when one of them is
  // turned down to zero.
  Synth->SetVolumePercent(kCueChannel, std::max(lead, metronome));
  Synth->SendEvents();
}

void TKvaPlayer::AddChannelVolumes() {
  const int lead = owner_.GetLeadVolume();
  const int metronome = owner_.GetMetronomeVolume();
  Synth->VolumePercentAtCursor(kNoteChannel, lead, -3);
  Synth->VolumePercentAtCursor(kLeadChannel, lead, -3);
  Synth->VolumePercentAtCursor(kBeatChannel, metronome, -2);
  Synth->VolumePercentAtCursor(kCueChannel, std::max(lead, metronome) - 2, 0);
  // Other courses pan these channels as they need: every sound here is centred.
  for (const int channel :
       {kNoteChannel, kReferenceChannel, kLeadChannel, kBeatChannel, kCueChannel})
    Synth->PanAtCursor(channel, 0);
}

// BarInf holds a bar number counted from 1 on the step that opens the bar and 0 on the steps after
// it, while bar counts from 0: bar 0 looks for BarInf 1.
bool TKvaPlayer::BarHasSteps(int bar) const {
  const auto& notes = Tune->Notes;
  return std::any_of(notes.begin(), notes.end(),
                     [bar](const TNoteRec& n) { return n.BarInf == bar + 1; });
}

// With BarFrom 0 and BarTo 1, successive calls queue bar 0, bar 1, then bar 0 of the next pass. A
// bar that falls outside a range changed during the run also starts a new pass, and a bar without
// steps inside the range ends the run.
void TKvaPlayer::AddNextPass() {
  if (!Playing || Finished) return;
  if (CurrentBar >= 0) {
    if (CurrentBar >= Tune->BarTo || CurrentBar < Tune->BarFrom) {
      CurrentBar = -2;
    } else if (!BarHasSteps(CurrentBar + 1)) {
      FinishRun();
      return;
    } else {
      AddBarEvents(CurrentBar + 1, 0);
      return;
    }
  }
  ++Pass;
  int tempo = 0;
  bool nextPoint = false;
  bool finished = false;
  owner_.GetPassPlan(Pass, tempo, nextPoint, finished);
  // The end point is still played in full: the run finishes when a further point is asked for
  // after it.
  if (nextPoint && SpeedCurveX >= Plan->EndPoint) finished = true;
  // A range whose first bar has no steps ends as a finished plan does.
  if (finished || !BarHasSteps(Tune->BarFrom)) {
    FinishRun();
    return;
  }
  int cueBeats = 0;
  if (Plan->SpeedCurveMode) {
    if (SpeedCurveX < 0) nextPoint = true;
    if (nextPoint) {
      cueBeats = Plan->InitialCueBeats;
      // From -1 with StartPoint 3 this gives max(0, 3) = 3, then 4, 5 and so on. Pass restarts at
      // 1 because passes are counted within a point.
      SpeedCurveX = std::max(SpeedCurveX + 1, Plan->StartPoint);
      Pass = 1;
      AddMarker("speed_curve_x=" + std::to_string(SpeedCurveX));
    } else {
      cueBeats = Plan->LoopCueBeats;
    }
  } else {
    cueBeats = Pass == 1 ? Plan->InitialCueBeats : Plan->LoopCueBeats;
  }
  AddMarker("loop=" + std::to_string(Pass));
  NextShift();
  AddBarEvents(Tune->BarFrom, cueBeats);
}

// Playing stays true until the "end" marker arrives, so the bars already queued are heard out.
// Finished keeps a "pull" marker arriving meanwhile from queuing more.
void TKvaPlayer::FinishRun() {
  Finished = true;
  AddAxeMarker(kClearNeck);
  AddMarker("end");
  Synth->SendEvents();
}

void TKvaPlayer::AddBarEvents(int bar, int cueBeats) {
  CurrentBar = bar;
  const int barNumber = bar + 1;
  const int beatDiv = std::max<int>(1, Tune->BeatDiv);
  // The transposition is heard; the neck marks stay as written.
  const int transposition = owner_.GetTuningSemitones();
  int soundingKey = 0;
  bool inBar = false;
  for (size_t i = 0; i < Tune->Notes.size(); ++i) {
    const TNoteRec& step = Tune->Notes[i];
    if (!inBar) {
      if (step.BarInf != barNumber) continue;
      inBar = true;
      Synth->TempoAtCursor(Plan->SpeedCurveMode ? Plan->GetPointTempo(SpeedCurveX) : 100, 0);
      AddMarker("bar=" + std::to_string(barNumber));
      if (cueBeats > 0) {
        AddAxeMarker(kCueNeck);
        for (int cue = 1; cue <= cueBeats; ++cue) {
          Synth->NoteAtCursor(kCueChannel, MetronomeNote, 0, 127);
          AddMarker("cue=" + std::to_string(cue) + "." + std::to_string(cueBeats));
          Synth->AdvanceBeats(1);
        }
        AddMarker("cue=0.0");
      }
      // Placed after the count-in, so the next bar is asked for when the first step sounds and not
      // while the clicks are running.
      AddMarker("pull");
    } else if (step.BarInf != 0 && step.BarInf > barNumber) {
      break;
    }
    // A Fade of 40 gives 127 * 60 / 100 = 76. The metronome click on the same step fades with it.
    const int velocity = 127 * (100 - step.Fade) / 100;
    const bool onBeat = Synth->CursorClick() == 0;
    if (onBeat) Synth->NoteAtCursor(kBeatChannel, MetronomeNote, 0, velocity);
    // A Note of 1 lets the sounding note ring on. Other values below 10 silence it, and from 10 on
    // the value is the key to play, raised by one semitone for each fret of Shift.
    if (step.Note != 1) {
      Synth->NoteAtCursor(kNoteChannel, soundingKey, -1, 0);
      soundingKey = 0;
      if (step.Note >= 10) {
        soundingKey = step.Note + Shift + transposition;
        Synth->NoteAtCursor(kNoteChannel, soundingKey, 0, velocity);
      }
      AddAxeMarker(static_cast<int>(i));
    }
    if (onBeat) AddMarker("beat=0");
    AddMarker("note=" + std::to_string(i));
    Synth->AdvanceFraction(1, beatDiv);
  }
  // The sounding key is known just within this call, so the note is ended here and does not ring
  // into the next bar.
  Synth->NoteAtCursor(kNoteChannel, soundingKey, -1, 0);
  Synth->SendEvents();
}

void TKvaPlayer::AddAxeMarker(int index) {
  if (index == kClearNeck) {
    AddMarker("axe=0" + kNeckEnd);
    return;
  }
  std::string list;
  if (Tune->TuneID < kGhostTuneLimit && (index < 0 || !owner_.GetDrillFingering())) {
    const std::string alpha = index < 0 ? "A160" : "A80";
    bool inRange = false;
    for (size_t i = 0; i < Tune->Notes.size(); ++i) {
      const TNoteRec& step = Tune->Notes[i];
      // Steps with BarInf 0 keep the state of the bar they belong to. BarFrom 1 and BarTo 2 select
      // BarInf 2 and 3.
      if (step.BarInf != 0) inRange = step.BarInf > Tune->BarFrom && step.BarInf <= Tune->BarTo + 1;
      if (inRange && static_cast<int>(i) != index) list += NeckEntry(step, Shift) + alpha;
    }
  }
  if (index == kCueNeck) {
    AddMarker("axe=" + (list.empty() ? std::string("0") : list) + kNeckEnd);
    return;
  }
  if (index < 0 || index >= static_cast<int>(Tune->Notes.size())) return;
  const TNoteRec& step = Tune->Notes[static_cast<size_t>(index)];
  int alpha = 255;
  std::string alphaText;
  if (index > 0 && step.Fade > 0) {
    // A Fade of 40 gives 60 * 255 / 100 = 153. The lower bound of 1 keeps a fully faded step from
    // reaching 0.
    alpha = ClampInt(1, ClampInt(0, 100 - step.Fade, 100) * 255 / 100, 255);
    alphaText = "A" + std::to_string(alpha);
  }
  list += NeckEntry(step, Shift) + alphaText + ShiftHandFrets(step, Shift);
  if (alpha < 255) {
    if (const size_t at = list.find("[FV=2,"); at != std::string::npos) {
      // Position 5 is the comma after "[FV=2", so the result reads "[FV=2,ALPHA=153," followed by
      // the finger fields.
      list.insert(at + 5, ",ALPHA=" + std::to_string(alpha));
    }
  }
  AddMarker("axe=" + list);
}

// Markers go a little ahead of their position so that the display changes
// together with the sound.
void TKvaPlayer::AddMarker(const std::string& text) {
  std::int64_t lead = 0;
  if (Synth->CursorBeat() > 1) {
    lead = Synth->MsToTicks(200);
    if (lead > 500) lead = 350;
  }
  Synth->MarkerAtCursor(Prefix() + text, -static_cast<int>(lead));
}

// The colon in the prefix keeps run 1 from accepting "12:pull". Markers of other runs count as
// handled, and those that neither count loops, pull nor end go on to the owner.
bool TKvaPlayer::HandleMarker(const std::string& text, std::int64_t lateness) {
  if (!Playing || text.rfind(Prefix(), 0) != 0) return true;
  if (text.find("loop=") != std::string::npos) {
    const size_t equals = text.find('=');
    if (Plan != nullptr) Plan->SetLoopNumber(StrToIntSafe(text.substr(equals + 1, 10)));
    return true;
  }
  if (text.find(":pull") != std::string::npos) {
    AddNextPass();
    return true;
  }
  if (text.find(":end") != std::string::npos) {
    Stop();
    return true;
  }
  return owner_.HandleBarCueMarker(text, lateness);
}

void TKvaPlayer::PlayReferenceNote(int openNote, int semitones, int cents) {
  if (Synth == nullptr) return;
  BeginTestSound(*Synth);
  AddChannelVolumes();
  Synth->ProgramAtCursor(kReferenceChannel, 24, 0);
  Synth->PitchAtCursor(kReferenceChannel, cents);
  SoundTestNote(*Synth, kReferenceChannel, openNote + semitones);
}

void TKvaPlayer::TestInstrument() {
  if (Synth == nullptr) return;
  BeginTestSound(*Synth);
  AddChannelVolumes();
  Synth->ProgramAtCursor(kLeadChannel, owner_.GetAxePatch(), 0);
  Synth->PitchAtCursor(kLeadChannel, owner_.GetTuningCents());
  SoundTestNote(*Synth, kLeadChannel, 60 + owner_.GetTuningSemitones());
}

void PlayMetronomeSample(IKvaCourse& owner) {
  TCourseSynth* synth = owner.GetSynth();
  if (synth == nullptr) return;
  BeginTestSound(*synth);
  // The floor of 40 keeps the sample audible with both volumes at 0.
  const int percent = std::max({40, owner.GetLeadVolume(), owner.GetMetronomeVolume()});
  synth->VolumePercentAtCursor(TKvaPlayer::kCueChannel, percent, 0);
  SoundTestNote(*synth, TKvaPlayer::kCueChannel, owner.GetMetronomeNote());
}

}  // namespace orv
