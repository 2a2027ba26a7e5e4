#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <string>

namespace orv {

// What stands behind the shell helpers: the desktop's URL handler, its file
// manager and the program starter. Tests install a recorder in its place.
class TDesktopOpener {
 public:
  virtual ~TDesktopOpener() = default;
  // Hands a web address, a local document or a folder to the desktop.
  virtual bool OpenUrl(const QUrl& url) = 0;
  // Shows the file manager with the item at Path selected.
  virtual bool ShowItem(const QString& path) = 0;
  // Starts a program with its own argument list; no shell is involved.
  virtual bool StartProgram(const QString& program, const QStringList& arguments,
                            const QString& workingFolder) = 0;
};

// The installed opener (the desktop's one unless a test installed its own).
TDesktopOpener& DesktopOpener();
// Installs an opener (not owned); nullptr restores the desktop's.
void SetDesktopOpener(TDesktopOpener* opener);

// Results of the shell helpers: above 32 means the request went to the desktop.
inline constexpr int kShellDone = 33;
inline constexpr int kShellFailed = 0;

// Opens an http or https address, an existing local document or an existing
// folder. Any other scheme, a ".desktop" file and a file with an executable
// bit are refused (0) and logged as a warning.
int ShellOpen(const std::string& target);
// ShellOpen, unless the same address was opened less than a second ago.
void OpenUrlThrottled(const std::string& url);
// Without Params as ShellOpen. With Params, FileName must be an existing local
// document or folder (no address, no launcher, nothing executable), which the
// desktop opens; the desktop's handler takes no parameters, so Params are not
// passed on. A refused call logs a warning and answers 0.
int ShellOpenFile(const std::string& fileName, const std::string& params = {});
// Shows FileName selected in the file manager, or opens Folder when there is
// no FileName ("/" selects Folder in its parent). An empty Folder is taken
// from FileName. Create makes the folder; WalkUp (without a FileName) climbs to
// the nearest existing folder. 0 when the folder does not exist.
int ShowInExplorer(std::string folder, std::string fileName, bool walkUp = false,
                   bool create = false);
// Linux has no control panel: does nothing.
inline void OpenControlPanel(const std::string& /*applet*/) {}

}  // namespace orv
