#pragma once

// The master volume of the sound output, asked for from layers below the sound
// engine. Until the sound engine installs its own pair (its GetMasterVolume and
// SetMasterVolume) the percent is kept here in memory, starting at 70.

#include <functional>

namespace orv {

using TMasterVolumeGetter = std::function<int()>;
using TMasterVolumeSetter = std::function<void(int percent)>;

// Installs the sound output's pair; two empty functions go back to the
// in-memory percent (which then keeps the value it had before).
void SetMasterVolumeHook(TMasterVolumeGetter get, TMasterVolumeSetter set);
// The master volume in percent.
int QueryMasterVolume();
// Stores the percent as it is (callers clamp) and lets the output apply it.
void ApplyMasterVolume(int percent);

}  // namespace orv
