/*
 * Keeps one process-wide set of hooks, made on first use, and answers an empty value or false for
 * a hook not set.
 */
#include "shell/DistroHooks.h"

namespace orv {

TDistroHooks& DistroHooks() {
  static TDistroHooks hooks;
  return hooks;
}

std::string DistroCaption() {
  return DistroHooks().Caption ? DistroHooks().Caption() : std::string();
}

bool DistroCaptionFlag() {
  return DistroHooks().CaptionFlag ? DistroHooks().CaptionFlag() : false;
}

QByteArray DistroLogoStream() {
  return DistroHooks().LogoStream ? DistroHooks().LogoStream() : QByteArray();
}

}  // namespace orv
