#pragma once

// What the courses use of the synthesiser: a time origin and a beat cursor
// (720 clicks per beat), events placed at the cursor, the clock, markers that
// come back on the GUI thread, and the transport. The synthesiser implements
// it; a recording double can stand in for it in tests.
//
// The synthesiser belongs to the application; the courses, trainers and pages
// only borrow it, and hold it as a TSynthRef, which turns nil when it goes.

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace orv {

inline constexpr int kClicksPerBeat = 720;

// Receives a marker's text and how late it arrived, in milliseconds.
using TSynthMarkerEvent = std::function<void(const std::string& text, std::int64_t lateness)>;

class TCourseSynth : public QObject {
 public:
  explicit TCourseSynth(QObject* owner = nullptr) : QObject(owner) {}
  ~TCourseSynth() override = default;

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
  // Installs the handler of the stream's markers (an empty one removes it)
  // and answers a token of this installation.
  std::uint64_t SetMarkerHandler(TSynthMarkerEvent handler) {
    marker_installed_ = static_cast<bool>(handler);
    InstallMarkerHandler(std::move(handler));
    return ++marker_token_;
  }
  // Whether the handler installed under Token is still the one in place.
  bool IsMarkerHandlerOf(std::uint64_t token) const {
    return marker_installed_ && token != 0 && token == marker_token_;
  }
  // Whether any owner's handler is in place (someone is playing with markers).
  bool MarkerHandlerInstalled() const { return marker_installed_; }
  // Removes the handler only while it is still the installation of Token, so
  // an owner never silences a handler someone else installed later.
  bool ReleaseMarkerHandler(std::uint64_t token) {
    if (token == 0 || token != marker_token_) return false;
    SetMarkerHandler(nullptr);
    return true;
  }
  virtual bool Play(int speed) = 0;
  // Raises or lowers everything the synthesiser plays until the next Play,
  // which starts from 0 dB: for a course whose sounds are quiet by nature.
  virtual void SetLevelTrim(double /*decibels*/) {}
  virtual void SetSpeed(int speed, bool force = false) = 0;
  virtual bool Stop() = 0;
  virtual std::uint32_t NotesOff(int channel) = 0;
  // A release of every key 24..108 of Channel at (beat, click) from the origin.
  virtual std::uint32_t KeysOffAt(int channel, int beat, int click) = 0;

 protected:
  virtual void InstallMarkerHandler(TSynthMarkerEvent handler) = 0;

 private:
  std::uint64_t marker_token_ = 0;
  bool marker_installed_ = false;
};

// A borrowed synthesiser: nil once the synthesiser is destroyed.
using TSynthRef = QPointer<TCourseSynth>;

}  // namespace orv
