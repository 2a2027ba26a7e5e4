#pragma once

// A synthesiser for tests: records every event it is sent, in order, and
// delivers markers on demand instead of at their time.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sound/CourseSynth.h"

namespace orv::test {

struct TRecordedEvent {
  std::uint32_t tick = 0;
  // "note", "program", "pan", "pitch", "volume", "marker", "tempo", "notes_off",
  // "keys_off", "volume_now" (at the stream position)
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
  bool HasMarkerHandler() const { return static_cast<bool>(handler_); }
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
  void SetVolume(int channel, int volume) override;
  void SendEvents() override;
  bool Play(int speed) override;
  void SetSpeed(int speed, bool force = false) override;
  bool Stop() override;
  std::uint32_t NotesOff(int channel) override;
  std::uint32_t KeysOffAt(int channel, int beat, int click) override;

 protected:
  void InstallMarkerHandler(TSynthMarkerEvent handler) override;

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

}  // namespace orv::test
