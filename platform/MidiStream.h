#pragma once

// A MIDI event stream: a General MIDI synthesiser playing on one mixer channel
// of the audio output, fed with events placed at ticks of its own clock.
//
// Events are coded as the synthesiser engine queues them: an event code, a
// parameter, a channel and a tick. The stream's clock runs at 720 ticks per
// quarter note; the tempo and speed events set how fast it runs.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/AudioOutput.h"

namespace orv {

struct MidiStreamEvent {
  std::uint32_t event = 0;
  std::uint32_t param = 0;
  std::uint32_t chan = 0;
  std::uint32_t tick = 0;
  std::uint32_t pos = 0;  // always 0
};

// Event codes.
inline constexpr std::uint32_t kMidiEventEnd = 0;
inline constexpr std::uint32_t kMidiEventNote = 1;  // key + velocity * 256
inline constexpr std::uint32_t kMidiEventProgram = 2;
inline constexpr std::uint32_t kMidiEventPitch = 4;       // 0..16383, 8192 = none
inline constexpr std::uint32_t kMidiEventDrums = 6;       // 1 percussion, 0 melodic
inline constexpr std::uint32_t kMidiEventFineTune = 7;    // 0..16383, 8192 = none
inline constexpr std::uint32_t kMidiEventCoarseTune = 8;  // 0..127, 64 = none
inline constexpr std::uint32_t kMidiEventVolume = 12;     // 0..127
inline constexpr std::uint32_t kMidiEventPan = 13;        // 0..127, 64 = centre
inline constexpr std::uint32_t kMidiEventNotesOff = 18;
inline constexpr std::uint32_t kMidiEventTempo = 62;       // microseconds per quarter
inline constexpr std::uint32_t kMidiEventSpeed = 0x10004;  // hundredths of a percent

inline constexpr int kMidiTicksPerQuarter = 720;
inline constexpr int kMidiStreamChannels = 48;

struct MidiPresetInfo {
  int bank = 0;
  int program = 0;
  std::string name;
};

struct MidiFontInfo {
  int id = 0;        // 0 when no font is loaded
  std::string name;  // the file or the image's name
  std::vector<MidiPresetInfo> presets;
};

class MidiStream {
 public:
  virtual ~MidiStream() = default;

  // The stream's mixer channel, 0 when none.
  virtual audio::ChannelHandle Handle() const = 0;

  // Loads a sound font and drops the one loaded before. False when it cannot
  // be read; the stream then plays silently. FontInfo names a font image by
  // the name given with it (where its bytes came from), a file by its path.
  virtual bool LoadFontFile(const std::string& path) = 0;
  virtual bool LoadFontMemory(std::span<const std::uint8_t> bytes,
                              const std::string& name = {}) = 0;
  virtual MidiFontInfo FontInfo() const = 0;

  // Starts the clock at tick 0. Events sent while stopped are placed on the
  // new run's ticks. Returns false when the stream cannot play.
  virtual bool Play() = 0;
  // Stops the clock and the sound; events still pending are dropped.
  virtual void Stop() = 0;
  virtual bool IsPlaying() const = 0;

  // Places events at their ticks; ticks already passed sound at once.
  virtual void SendEvents(std::span<const MidiStreamEvent> events) = 0;
  // Applies one event now, whatever its tick.
  virtual void SendEventNow(const MidiStreamEvent& event) = 0;

  // The playing position in ticks (see FluidMidiStream for how it is read).
  virtual std::uint32_t GetTick() const = 0;
};

// The stream over FluidSynth; nullptr when the synthesiser cannot be created.
std::unique_ptr<MidiStream> CreateFluidMidiStream();

}  // namespace orv
