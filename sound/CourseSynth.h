#pragma once

// What the courses use of the synthesiser: a time origin and a beat cursor
// (720 clicks per beat), events placed at the cursor, the clock, markers that
// come back on the GUI thread, and the transport. The synthesiser implements
// it; a recording double can stand in for it in tests.

#include <cstdint>
#include <functional>
#include <string>

namespace orv {

inline constexpr int kClicksPerBeat = 720;

// Receives a marker's text and how late it arrived, in milliseconds.
using TSynthMarkerEvent = std::function<void(const std::string& text, std::int64_t lateness)>;

class TCourseSynth {
 public:
  virtual ~TCourseSynth() = default;

  virtual void SetOrigin(std::uint32_t tick, int beat, int offset) = 0;
  virtual int CursorBeat() const = 0;
  virtual int CursorClick() const = 0;
  virtual std::uint32_t GetTick(std::int64_t lookAheadMs) = 0;
  virtual std::int64_t MsToTicks(std::int64_t ms) const = 0;

  virtual TCourseSynth& AdvanceBeats(int beats) = 0;
  virtual TCourseSynth& AdvanceFraction(int numerator, int denominator) = 0;
  virtual TCourseSynth& AdvanceCursor(int beats, int numerator, int denominator) = 0;

  virtual std::uint32_t NoteAtCursor(int channel, int key, int clickOffset, int velocity) = 0;
  virtual std::uint32_t ChordAtCursor(const std::string& keys, int channel, int velocity) = 0;
  virtual std::uint32_t ProgramAtCursor(int channel, int programme, int clickOffset) = 0;
  virtual std::uint32_t PanAtCursor(int channel, int pan) = 0;
  virtual std::uint32_t PitchAtCursor(int channel, int cents) = 0;
  virtual std::uint32_t VolumeAtCursor(int channel, int volume, int clickOffset) = 0;
  virtual std::uint32_t VolumePercentAtCursor(int channel, int percent, int clickOffset) = 0;
  virtual std::uint32_t MarkerAtCursor(const std::string& text, int clickOffset) = 0;
  virtual std::uint32_t TempoAtCursor(int bpm, int clickOffset) = 0;

  // A channel volume (percent of 127) at the stream's current position,
  // sent with the next SendEvents.
  virtual void SetVolumePercent(int channel, int percent) = 0;
  // A channel volume (0..127) at the stream's current position, sent with
  // the next SendEvents.
  virtual void SetVolume(int channel, int volume) = 0;

  virtual void SendEvents() = 0;
  virtual void SetMarkerHandler(TSynthMarkerEvent handler) = 0;
  virtual bool Play(int speed) = 0;
  virtual void SetSpeed(int speed, bool force = false) = 0;
  virtual bool Stop() = 0;
  virtual std::uint32_t NotesOff(int channel) = 0;
};

}  // namespace orv
