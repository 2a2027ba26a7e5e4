/*
 * Routes reads and writes of the master volume to the installed pair of functions, or to a percent
 * kept in memory where a function is missing.
 */
#include "foundation/MasterVolumeHook.h"

#include <utility>

namespace orv {

namespace {

struct MasterVolumeHook {
  TMasterVolumeGetter get;
  TMasterVolumeSetter set;
  int percent = 70;
};

// Built on the first call, so it is ready even during the static initialisation of other files.
MasterVolumeHook& Hook() {
  static MasterVolumeHook hook;
  return hook;
}

}  // namespace

void SetMasterVolumeHook(TMasterVolumeGetter get, TMasterVolumeSetter set) {
  Hook().get = std::move(get);
  Hook().set = std::move(set);
}

int QueryMasterVolume() {
  const MasterVolumeHook& hook = Hook();
  return hook.get ? hook.get() : hook.percent;
}

void ApplyMasterVolume(int percent) {
  MasterVolumeHook& hook = Hook();
  if (hook.set) {
    hook.set(percent);
  } else {
    hook.percent = percent;
  }
}

}  // namespace orv
