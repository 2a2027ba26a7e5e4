#pragma once

#include <QByteArray>
#include <functional>
#include <string>

namespace orv {

// What the shell reads of the distribution data ("app_distro.xml"). Empty
// hooks stand for a build without a distributor.
// hook for [resources]: CreateDistro installs these, and its GetLogoStream
// answers LogoStream.
struct TDistroHooks {
  std::function<std::string()> Caption;    // the distributor's caption, "" without
  std::function<bool()> CaptionFlag;       // default of "options > distro_caption"
  std::function<QByteArray()> LogoStream;  // the distributor's logo picture, empty without
  std::function<void()> Unload;            // TDistro.Unload after the start-up
};

TDistroHooks& DistroHooks();

std::string DistroCaption();
bool DistroCaptionFlag();
QByteArray DistroLogoStream();

}  // namespace orv
