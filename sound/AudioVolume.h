#pragma once

// The audio output of the process and the loudness of everything that plays
// on it: a master volume in percent and a table of the channels playing, whose
// own percent volumes pass through a perceptual curve to the mixer's gains.
// All functions are called on the GUI thread.

#include <array>
#include <cstdint>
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

// Sets the mixer gain to the curve cell of percent x master / 100.
void ApplyChannelVolume(std::uint32_t handle, int percent);

}  // namespace orv
