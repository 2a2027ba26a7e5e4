#pragma once

// The one General MIDI synthesiser of the process. Callers place notes,
// chords, programmes, pan, pitch bend, channel volumes, tempo changes and text
// markers at (beat, click) positions relative to a time origin; the events
// collect in a queue of 1024 that is handed to the stream in one call. Markers
// stay here and are delivered to their handler on the GUI thread by a 1 ms
// timer once the stream has reached their tick.

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/MidiStream.h"
#include "sound/CourseSynth.h"

class QTimer;

namespace orv {

using TBassMidiEvent = MidiStreamEvent;

inline constexpr int kMaxQueuedEvents = 1024;
inline constexpr int kSynthChannels = 40;
inline constexpr int kLastMelodicChannel = 32;
inline constexpr int kFirstDrumChannel = 33;
inline constexpr int kLastDrumChannel = 39;

using MidiStreamFactory = std::function<std::unique_ptr<MidiStream>()>;

class TBassSynth2 : public TCourseSynth {
 public:
  // `fontFile` is a path or "@" + the registry number of a sound-font image.
  // `makeStream` creates the stream (FluidSynth unless a test gives another).
  TBassSynth2(QObject* owner, const std::string& fontFile, MidiStreamFactory makeStream = {});
  ~TBassSynth2() override;

  // Stream and font.
  void OpenStream();
  bool LoadFont(const std::string& fontFile, int flags = 0);
  std::uint32_t StreamHandle() const;
  const std::string& LastError() const { return lastError_; }

  // Transport and live control.
  bool Play(int speed) override;
  void SetLevelTrim(double decibels) override;
  bool Stop() override;
  bool IsPlaying() const { return playing_; }
  void SendEvents() override;
  void SetSpeed(int speed, bool force = false) override;
  void SetTuning(int semitones, int cents);
  void SetProgram(int channel, int programme);
  void SetVolume(int channel, int volume) override;
  void SetVolumePercent(int channel, int percent) override;

  // Time and position.
  std::uint32_t GetTick(std::int64_t lookAheadMs) override;
  std::int64_t MsToTicks(std::int64_t ms) const override;
  std::int64_t TicksToMs(std::int64_t ticks) const;
  std::int64_t Tempo() const { return tempo_; }
  void SetOrigin(std::uint32_t tick, int beat, int offset) override;
  std::uint32_t BC2T(int beat, int click) const;
  int CursorBeat() const override { return cursorBeat_; }
  int CursorClick() const override { return cursorClick_; }
  TBassSynth2& AdvanceBeats(int beats) override;
  TBassSynth2& AdvanceFraction(int numerator, int denominator) override;
  TBassSynth2& AdvanceCursor(int beats, int numerator, int denominator) override;

  // Placing events (queued, not sent); each returns the tick used.
  std::uint32_t NoteAt(int channel, int key, int click, int beat, int velocity);
  std::uint32_t NoteLen(int channel, int key, int lengthClicks, int lengthBeats, int click,
                        int beat, int velocity);
  std::uint32_t ChordAt(const std::string& keys, int channel, int click, int beat, int velocity);
  std::uint32_t NoteAtOrigin(int channel, int key, int velocity);
  std::uint32_t NotesOffAt(int channel, int beat, int click);
  std::uint32_t NotesOff(int channel) override;
  std::uint32_t KeysOffAt(int channel, int beat, int click) override;
  std::uint32_t ProgramAt(int channel, int programme, int click, int beat);
  std::uint32_t PanAt(int channel, int pan, int click, int beat);
  std::uint32_t PanPercentAt(int channel, int pan, int click, int beat);
  std::uint32_t PitchAt(int channel, int cents, int click, int beat);
  std::uint32_t VolumeAt(int channel, int volume, int click, int beat);
  std::uint32_t VolumePercentAt(int channel, int percent, int click, int beat);
  std::uint32_t MarkerAt(const std::string& text, int beat, int click);
  std::uint32_t TempoAt(int bpm, int beat, int click);

  std::uint32_t NoteAtCursor(int channel, int key, int clickOffset, int velocity) override;
  std::uint32_t ChordAtCursor(const std::string& keys, int channel, int velocity) override;
  std::uint32_t ProgramAtCursor(int channel, int programme, int clickOffset) override;
  std::uint32_t PanAtCursor(int channel, int pan) override;
  std::uint32_t PitchAtCursor(int channel, int cents) override;
  std::uint32_t VolumeAtCursor(int channel, int volume, int clickOffset) override;
  std::uint32_t VolumePercentAtCursor(int channel, int percent, int clickOffset) override;
  std::uint32_t MarkerAtCursor(const std::string& text, int clickOffset) override;
  std::uint32_t TempoAtCursor(int bpm, int clickOffset) override;

  void AddEvent(std::uint32_t event, int channel, std::uint32_t param, std::uint32_t tick);
  void AddTempo(int bpm, std::uint32_t tick);
  std::uint32_t AddMarker(const std::string& text, std::uint32_t tick);
  const std::vector<TBassMidiEvent>& QueuedEvents() const { return queue_; }

  // Markers.
  const std::vector<std::string>& Markers() const { return markers_; }
  void MarkerTimer();
  void DeliverMarkers();
  // Whether the marker timer is ticking (a handler and queued markers).
  bool IsMarkerTimerRunning() const;
  void ProcessEvents() {}

  // Information and demonstration.
  void GetDiagnostics(std::vector<std::string>& lines) const;
  void AddDemoSong();

 protected:
  void InstallMarkerHandler(TSynthMarkerEvent handler) override;

 private:
  void ClearMarkersUnlessDelivering();
  void UpdateMarkerTimer();
  void SendStreamEvent(std::uint32_t event, int channel, std::uint32_t param);
  void Normalise();

  std::vector<TBassMidiEvent> queue_;
  MidiStreamFactory makeStream_;
  std::unique_ptr<MidiStream> stream_;
  std::string fontFile_;
  bool fontLoaded_ = false;
  bool playing_ = false;
  std::int64_t tempo_ = 1000000;  // microseconds per quarter note
  int openingBpm_ = 60;
  std::uint32_t originTick_ = 0;
  int originBeat_ = 0;
  int originOffset_ = 0;
  int cursorBeat_ = 0;
  int cursorClick_ = 0;
  int pitchRange_ = 2;
  int lastSpeed_ = 0;
  int tuningSemitones_ = 0;
  int tuningCents_ = 0;
  std::vector<std::string> markers_;
  TSynthMarkerEvent markerHandler_;
  QTimer* markerTimer_ = nullptr;
  int delivering_ = 0;
  std::string lastError_;
};

// The one synthesiser, null until CreateTheSynth; its owner frees it.
extern TBassSynth2* TheSynth;

// Creates TheSynth once (a second call does nothing).
TBassSynth2* CreateTheSynth(QObject* owner, const std::string& fontFile);

// Tunes the melodic channels of TheSynth: 0, 0 is concert pitch.
void SetSynthTuning(int semitones, int cents);

// The names of the MIDI input devices.
std::vector<std::string> GetMidiInDevices();

}  // namespace orv
