/*
 * Converts percent volumes to mixer gains and remembers what was applied, so that a change of the
 * master can be replayed on the registered channels. ApplyChannelVolume is the one place that sets
 * a gain: it looks up the channel's law and trim in shapes and combines them with the percent and
 * MasterVolume. The table holds each registered channel's own percent, and freeing an entry drops
 * its shape too. Channels the mixer has dropped are noticed only when SetMasterVolume or a
 * registering SetChannelVolume walks the table.
 */
#include "sound/AudioVolume.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "foundation/DebugLog.h"
#include "foundation/MasterVolumeHook.h"
#include "platform/AudioOutput.h"

namespace orv {

int MasterVolume = 70;

namespace {

bool ready = false;
std::vector<PlayingChannelEntry> table;

struct ChannelShape {
  VolumeLaw law = VolumeLaw::Curve;
  float trim = 1.0f;
};
std::map<std::uint32_t, ChannelShape> shapes;

void FreeEntry(PlayingChannelEntry& entry) {
  // The shape goes first, because the reset below zeroes the handle it is found by.
  shapes.erase(entry.handle);
  entry = PlayingChannelEntry{};
}

bool IsValidChannel(std::uint32_t handle) {
  return audio::ChannelExists(handle);
}

void ApplyEntry(PlayingChannelEntry& entry, int percent) {
  ApplyChannelVolume(entry.handle, percent);
  entry.percent = percent;
  entry.master = MasterVolume;
}

void StoreInFreeEntry(std::uint32_t handle, int percent) {
  auto it = std::find_if(table.begin(), table.end(), [](const auto& e) { return e.handle == 0; });
  if (it == table.end()) it = table.insert(table.end(), PlayingChannelEntry{});
  it->handle = handle;
  ApplyEntry(*it, percent);
}

}  // namespace

std::array<float, kVolumeCurveCells> BuildVolumeCurve() {
  std::array<float, kVolumeCurveCells> curve{};
  for (int i = 1; i < kVolumeCurveCells - 1; ++i) {
    curve[i] = static_cast<float>(std::pow(i / 100.0, 2.7));
  }
  curve[kVolumeCurveCells - 1] = 1.0f;
  return curve;
}

float VolumeCurveCell(int cell) {
  static const std::array<float, kVolumeCurveCells> curve = BuildVolumeCurve();
  return curve[std::clamp(cell, 0, kVolumeCurveCells - 1)];
}

const std::vector<PlayingChannelEntry>& PlayingChannels() {
  return table;
}

// Lower layers ask for the master volume through the foundation's hook; the
// percent they kept until now becomes the output's.
void InstallMasterVolumeHook() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  // Read before the hook is set, while the foundation still answers with its own percent.
  MasterVolume = QueryMasterVolume();
  SetMasterVolumeHook(GetMasterVolume, SetMasterVolume);
}

void InitBassOutput(int device) {
  InstallMasterVolumeHook();
  if (ready) return;
  ready = audio::OpenOutput(device);
  if (ready) return;
  LogWarning("Audio output " + std::to_string(device) + " cannot be opened (" +
             audio::LastOutputError() + "): the program runs silent");
  audio::OpenNullOutput();
}

bool IsBassReady() {
  return ready;
}

void FreeBassOutput() {
  audio::CloseOutput();
  ready = false;
  table.clear();
  shapes.clear();
}

int GetMasterVolume() {
  return MasterVolume;
}

void SetMasterVolume(int percent) {
  // Stored before the walk, since ApplyEntry and ApplyChannelVolume read the global rather than a
  // parameter.
  MasterVolume = percent;
  for (PlayingChannelEntry& entry : table) {
    if (entry.handle == 0) continue;
    if (!IsValidChannel(entry.handle)) {
      FreeEntry(entry);
    } else if (entry.master != MasterVolume) {
      ApplyEntry(entry, entry.percent);
    }
  }
}

bool SetChannelVolume(std::uint32_t handle, int percent, bool registerChannel) {
  if (!registerChannel && percent >= 0) {
    ApplyChannelVolume(handle, percent);
    for (PlayingChannelEntry& entry : table) {
      // Free entries carry handle 0, so a call with handle 0 must not write a percent into them.
      if (entry.handle == handle && handle != 0) entry.percent = percent;
    }
    return true;
  }
  for (PlayingChannelEntry& entry : table) {
    if (entry.handle == 0) continue;
    if (!IsValidChannel(entry.handle)) {
      FreeEntry(entry);
      continue;
    }
    // The walk ends at the first match, so dead channels behind it stay in the table until a later
    // walk.
    if (entry.handle != handle) continue;
    if (percent < 0)
      FreeEntry(entry);
    else
      ApplyEntry(entry, percent);
    return true;
  }
  if (percent >= 0 && handle != 0) StoreInFreeEntry(handle, percent);
  return true;
}

void SetChannelShape(std::uint32_t handle, VolumeLaw law, float trim) {
  if (handle == 0) return;
  shapes[handle] = ChannelShape{law, std::max(0.0f, trim)};
  for (const PlayingChannelEntry& entry : table) {
    if (entry.handle == handle) ApplyChannelVolume(handle, entry.percent);
  }
}

float RecordedGain(int percent, int master) {
  const float own = static_cast<float>(std::clamp(percent, 0, 100)) / 100.0f;
  // MasterVolume is stored unclamped, and this branch catches negative masters before the square
  // root. With percent 80 and master 49 the last line gives 0.8 x 0.7 = 0.56.
  if (master < 3) return std::min(own, 0.01f);
  if (master >= 98) return own;
  return own * static_cast<float>(std::sqrt(master / 100.0));
}

void ApplyChannelVolume(std::uint32_t handle, int percent) {
  const auto shape = shapes.find(handle);
  const ChannelShape& how = shape != shapes.end() ? shape->second : ChannelShape{};
  if (how.law == VolumeLaw::Recorded) {
    audio::SetChannelGain(handle, RecordedGain(percent, MasterVolume) * how.trim);
    return;
  }
  // Widened because neither factor is clamped yet. Percent 50 under master 70 picks cell 35, a
  // gain of about 0.059 before the trim; fractions are cut, so 33 under 70 picks cell 23.
  const long long product = static_cast<long long>(percent) * MasterVolume / 100;
  const int cell = static_cast<int>(std::clamp<long long>(product, 0, kVolumeCurveCells - 1));
  audio::SetChannelGain(handle, VolumeCurveCell(cell) * how.trim);
}

}  // namespace orv
