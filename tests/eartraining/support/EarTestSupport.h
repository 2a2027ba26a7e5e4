#pragma once

// Doubles for tests of the ear-training engine and of what builds on it: a
// synthesiser that records what it is sent and delivers markers on demand, a
// training history held in memory, a keyboard that counts what reaches it,
// and a small exercise whose lines come from a declaration function.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "eartraining/envelope_trainer.h"
#include "eartraining/trainer_history.h"
#include "instruments/key_mark_sink.h"
#include "sound/CourseSynth.h"

namespace orv::test {

struct TRecordedEvent {
  std::uint32_t tick = 0;
  // "note", "program", "pan", "pitch", "volume", "marker", "tempo", "notes_off",
  // "volume_now" (at the stream position)
  std::string kind;
  int channel = 0;
  int key = 0;
  int value = 0;
  std::string text;
  friend bool operator==(const TRecordedEvent&, const TRecordedEvent&) = default;
};

class TRecordingSynth : public TCourseSynth {
 public:
  // Events in the order they were queued (sent or not).
  std::vector<TRecordedEvent> Events;
  std::uint32_t StreamTick = 0;
  int PlayCount = 0;
  int StopCount = 0;
  int SendCount = 0;
  int Speed = 10000;

  // Calls the marker handler for every sent marker at or before Tick, in tick order.
  int DeliverMarkersUpTo(std::uint32_t tick);
  std::uint32_t CursorTick() const;
  // The recorded events of one kind.
  std::vector<TRecordedEvent> OfKind(const std::string& kind) const;

  void SetOrigin(std::uint32_t tick, int beat, int offset) override;
  int CursorBeat() const override { return beat_; }
  int CursorClick() const override { return click_; }
  std::uint32_t GetTick(std::int64_t lookAheadMs) override;
  std::int64_t MsToTicks(std::int64_t ms) const override;
  TCourseSynth& AdvanceBeats(int beats) override;
  TCourseSynth& AdvanceFraction(int numerator, int denominator) override;
  TCourseSynth& AdvanceCursor(int beats, int numerator, int denominator) override;
  std::uint32_t NoteAtCursor(int channel, int key, int clickOffset, int velocity) override;
  std::uint32_t ChordAtCursor(const std::string& keys, int channel, int velocity) override;
  std::uint32_t ProgramAtCursor(int channel, int programme, int clickOffset) override;
  std::uint32_t PanAtCursor(int channel, int pan) override;
  std::uint32_t PitchAtCursor(int channel, int cents) override;
  std::uint32_t VolumeAtCursor(int channel, int volume, int clickOffset) override;
  std::uint32_t VolumePercentAtCursor(int channel, int percent, int clickOffset) override;
  std::uint32_t MarkerAtCursor(const std::string& text, int clickOffset) override;
  std::uint32_t TempoAtCursor(int bpm, int clickOffset) override;
  void SetVolumePercent(int channel, int percent) override;
  void SendEvents() override;
  void SetMarkerHandler(TSynthMarkerEvent handler) override;
  bool Play(int speed) override;
  void SetSpeed(int speed, bool force = false) override;
  bool Stop() override;
  std::uint32_t NotesOff(int channel) override;

 private:
  std::uint32_t Record(std::uint32_t tick, const std::string& kind, int channel, int key, int value,
                       const std::string& text = {});

  std::uint32_t origin_ = 0;
  int beat_ = 0;
  int click_ = 0;
  int bpm_ = 60;
  size_t sent_ = 0;  // Events[0, sent_) are sent
  std::vector<std::pair<std::uint32_t, std::string>> pendingMarkers_;
  TSynthMarkerEvent handler_;
  bool playing_ = false;
};

// A history in memory with the line format of the course histories:
// "<compact date code>=<value>", oldest first.
class TMemoryHistory : public TTrainerHistory {
 public:
  std::vector<std::string> Lines;
  // Whether each line was asked to reach its file at once.
  std::vector<bool> Flushed;
  std::map<std::string, std::string, std::less<>> Values;
  // Seconds per day "YYYYMMDD" of the default activity.
  std::map<std::string, std::int64_t> ActivitySeconds;
  int ReloadCount = 0;
  bool ResetRequested = false;

  // Writes "E_reset" and marks the reset pending.
  bool RequestReset() override;
  // Clears the pending reset ("history_reset" = "2") and reloads.
  bool ApplyReset() override;
  // Adds a line with an explicit key (a compact date code).
  void AddRawLine(const std::string& key, const std::string& value);

  int GetLineCount() const override { return static_cast<int>(Lines.size()); }
  std::string GetLine(int index) const override;
  bool AddEntry(std::string_view text, bool notify, bool flushNow) override;
  bool LogActivity(std::string_view name, int seconds, bool flushNow) override;
  std::unique_ptr<TXMLNode> GetActivity(std::string_view name) override;
  void Reload(std::string_view subName) override;
  bool HasFolder() const override { return true; }
  bool IsResetRequested() const override { return ResetRequested; }
  std::string GetString(std::string_view name) override;
  void SetString(std::string_view name, std::string_view value) override;
};

class TCountingKeyboard : public TKeyMarkSink {
 public:
  std::string Marks;
  int SetCount = 0;
  int RepaintCount = 0;

  void SetMarks(const std::string& marks) override {
    Marks = marks;
    ++SetCount;
  }
  std::string GetMarks() const override { return Marks; }
  void Repaint() override { ++RepaintCount; }
};

// An exercise whose BuildLevels runs a declaration function, and which
// records the calls the edges make into the trainer's flow.
class TTestExercise : public TEnvelopeTrainer {
 public:
  using Declaration = std::function<void(TTestExercise&)>;

  TTestExercise(std::string_view tag, Declaration declare);

  struct Scheduled {
    TTrainerAction action;
    std::int64_t delayMs;
  };
  std::vector<Scheduled> ScheduledActions;
  std::vector<TQuestion*> Answered;
  std::vector<bool> PlayingFlags;
  int StartCount = 0;
  int StopCount = 0;
  int RefreshCount = 0;
  int BuildLevelsCount = 0;
  int InitCount = 0;
  int ShutdownCount = 0;
  // Set by tests for the manual edge.
  TXMLNode* Preset = nullptr;

  void BuildLevels() override;
  void Init() override { ++InitCount; }
  void Shutdown() override { ++ShutdownCount; }
  // Each flow call is recorded; with LiveFlow it also runs the trainer's own.
  bool LiveFlow = false;

  std::string GetTypeName() const override { return "TTestExercise"; }
  void QuestionAnswered(TQuestion* question) override {
    Answered.push_back(question);
    if (LiveFlow) TEnvelopeTrainer::QuestionAnswered(question);
  }
  void ScheduleAction(TTrainerAction action, std::int64_t delayMs) override {
    ScheduledActions.push_back({action, delayMs});
    if (LiveFlow) TEnvelopeTrainer::ScheduleAction(action, delayMs);
  }
  void SetQuestionPlaying(bool playing) override {
    PlayingFlags.push_back(playing);
    if (LiveFlow) TEnvelopeTrainer::SetQuestionPlaying(playing);
  }
  void Start() override {
    ++StartCount;
    if (LiveFlow) TEnvelopeTrainer::Start();
  }
  bool Stop() override {
    ++StopCount;
    return LiveFlow ? TEnvelopeTrainer::Stop() : true;
  }
  void RefreshPage() override {
    ++RefreshCount;
    if (LiveFlow) TEnvelopeTrainer::RefreshPage();
  }
  TXMLNode* GetCurrentPreset() override {
    return LiveFlow && Preset == nullptr ? TEnvelopeTrainer::GetCurrentPreset() : Preset;
  }

 private:
  Declaration declare_;
};

using TTestExercisePtr = TTrainerPtr<TTestExercise>;

// An exercise built over History (may be nil) from Declare.
TTestExercisePtr MakeExercise(TTestExercise::Declaration declare, TTrainerHistory* history,
                              std::string_view tag = "test_lines");

// Declares N lines of M steps, each step requiring the previous one.
TTestExercise::Declaration ChainedLines(int lines, int steps);

}  // namespace orv::test
