#pragma once

// The audio output of the process and the loudness of everything that plays
// on it: a master volume in percent and a table of the channels playing, whose
// own percent volumes pass through a perceptual curve to the mixer's gains.
// All functions are called on the GUI thread.

#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace orv {

inline constexpr int kVolumeCurveCells = 101;

// Cell 0 is 0, cell 100 is 1, cell i is (i / 100) ^ 2.7.
std::array<float, kVolumeCurveCells> BuildVolumeCurve();
float VolumeCurveCell(int cell);

// The master volume in percent, 70 at start. It scales every registered channel.
extern int MasterVolume;

struct PlayingChannelEntry {
  std::uint32_t handle = 0;  // 0 marks a free entry
  int percent = 0;           // the channel's own volume
  int master = 0;            // the master volume when it was last applied
};

// The playing-channel table, in walk order (free entries included).
const std::vector<PlayingChannelEntry>& PlayingChannels();

// Opens the output device once: -1 the system default, N the Nth device.
// The first call also makes this unit the master volume behind the
// foundation's hook, starting from the percent kept there.
// Without a device the program runs silent on the null output (logged), the
// ready flag stays clear and a later call tries the device again.
void InitBassOutput(int device);
bool IsBassReady();
// Closes the output and empties the channel table (the unit's finalisation).
void FreeBassOutput();

int GetMasterVolume();
// Stores the master volume (unclamped) and re-applies every registered channel
// it changes.
void SetMasterVolume(int percent);

// Sets a channel's loudness in percent. With `registerChannel` or a negative
// percent the table is walked (purging channels the mixer no longer knows): a
// negative percent frees the handle's entry, 0 or more applies it and stores
// it, adding an entry when the handle has none. Without `registerChannel` a
// percent of 0 or more is applied at once and stored in the handle's entries.
// Always true.
bool SetChannelVolume(std::uint32_t handle, int percent, bool registerChannel);

// How a channel's percent becomes its gain. Synthesised sound follows the
// volume curve (cell percent x master / 100). Recorded sound (clips, note
// samples) follows the law of the video's sound: the percent scales it
// linearly and the master by its square root (master below 3: 1 %, 98 and
// above: the percent alone), so a file plays near its own level at the
// default settings instead of some 25 dB below it.
enum class VolumeLaw { Curve, Recorded };

// The channel's law and a fixed factor on top of it (1: none), applied at once
// when the channel is registered. Kept until the channel's entry is freed.
void SetChannelShape(std::uint32_t handle, VolumeLaw law, float trim = 1.0f);

// The gain of a recorded channel at percent under master.
float RecordedGain(int percent, int master);

// Sets the mixer gain of percent under the master volume, by the channel's law.
void ApplyChannelVolume(std::uint32_t handle, int percent);

}  // namespace orv
