#pragma once

#include <functional>
#include <optional>
#include <string>
#include <system_error>

namespace orv {

// Folders of the data folder, each with a trailing "/". Set once by
// ChooseDataFolder before the first window; BackupFolder (the "backup"
// folder, foundation/xml/UserBackup.h) is set there too.
extern std::string DataFolder;
extern std::string LogsFolder;
extern std::string UsersFolder;
extern std::string SystemFolder;
extern std::string InstallerFolder;
extern std::string CustomNotesFolder;
// Installed mode only: the old data location's "plugins/" while it remains,
// else the data folder's own.
extern std::string PluginsFolder;
// Set by InstallVlcLibraries.
extern std::string VlcLibraryFolder;

// A file as the learner knows it: one in the data folder by its path from
// there, any other by its whole path.
std::string FileAsKnown(const std::string& file);

// Portable when the program's folder contains "portable" or the program file
// is named "kellmoor.exe" or "orv3.exe" (any letter case).
bool IsPortable(const std::string& program_path);

// Chooses the data folder for the program at program_path: portable mode
// keeps "data/" beside it ("data3/" for "orv3.exe"); installed mode uses the
// per-user data folder "Kellmoor/ORV3/" and moves the older "Orvelle 3/"
// there. Where a file of the old folder cannot be copied (a full disk), or
// a running program uses that folder, the old folder stays whole and is the
// data folder of this run; the move is tried again at the next start.
// Creates the folder and its sub-folders.
void ChooseDataFolder(const std::string& program_path);

// A move of a folder that a copy stopped: the folders, the file that could
// not be copied and the system's reason.
struct TFolderMoveFailure {
  std::string source;
  std::string target;
  std::string file;
  std::error_code why;
};

// Moves every file below source to the same place below target (the lock
// file of a running program at its top excepted). A target that exists
// already is kept; every other file is copied whole first, under a
// temporary name that becomes the target's only once flushed, and only once
// every copy stands are the source files deleted. When a copy fails, the
// copies made are removed again, the source stays as it was and Failure
// (when given) says why. The source folder goes only when everything moved.
// True when everything moved.
bool MoveFolderTree(const std::string& source, const std::string& target,
                    TFolderMoveFailure* failure = nullptr);

// Why the last ChooseDataFolder could not move the old data folder; nothing
// when it moved, or had nothing to move.
std::optional<TFolderMoveFailure> DataFolderMoveFailure();

// The pause between two copied plug-in files (milliseconds, events keep
// being handled).
using TPluginPause = std::function<void(int ms)>;
// Copies plug-in files that an older data location holds and this one lacks;
// answers the number copied (at most 1000; stops when the program closes).
int ImportPlugins(const TPluginPause& pause = {});

// The user's documents folder + "Orvelle 3/". Only the names: whatever saves
// into these folders makes them.
std::string GetDocumentsFolder();
// GetDocumentsFolder + "Screenshots/".
std::string GetScreenshotsFolder();
// PluginsFolder + "VLC32.3.0.16".
std::string GetVlcFolder();
// Looks for the video-library archive (zip_file, else the program folder's
// "data/VLC32.zip" or "vlc/VLC32.zip") and sets VlcLibraryFolder; true when
// an archive was found.
bool InstallVlcLibraries(std::string zip_file);

}  // namespace orv
