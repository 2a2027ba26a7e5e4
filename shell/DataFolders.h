#pragma once

#include <QLockFile>
#include <functional>
#include <memory>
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
// Creates the folder and its sub-folders. Answers the lock of the chosen
// folder (TryLockFolder), taken before anything is moved and kept for the
// run, so that no other start ever runs on a folder a move is emptying:
// nullptr when another running program holds the data folder, or holds the
// new one while it moves the old one there; this start must then not run.
std::unique_ptr<QLockFile> ChooseDataFolder(const std::string& program_path);

// A move of a folder that a copy stopped: the folders, the file that could
// not be copied and the system's reason. Copies_in_use: every file was
// copied and the target is in use, but this file of the source could not be
// deleted; later moves leave the source alone.
struct TFolderMoveFailure {
  std::string source;
  std::string target;
  std::string file;
  std::error_code why;
  bool copies_in_use = false;
};

// Moves every file and link below source to the same place below target
// (the lock file of a running program at its top excepted), each with its
// permission bits, and so each folder it makes. A target that exists already
// is kept; every other file is copied whole first, under a temporary name
// that becomes the target's only once flushed, and only once every copy
// stands are the source files deleted. A link is made again as a link to the
// same place (into target where it led into source). While it copies, the
// move keeps a list of its copies in target, so that a move cut short (a
// crash, a kill) is known at the next move, which removes the temporaries
// left in target and makes those copies again from the source. When a copy
// fails, the copies made are removed again, the source stays as it was and
// Failure (when given) says why. When a source file cannot be deleted, the
// copies stand, Failure says so (copies_in_use) and target keeps a mark that
// makes later moves leave the source alone. The source folder goes only
// when everything moved. True when everything moved.
bool MoveFolderTree(const std::string& source, const std::string& target,
                    TFolderMoveFailure* failure = nullptr);

// Why the last ChooseDataFolder could not move the old data folder, or could
// not delete it after the move; nothing when it moved, or had nothing to
// move.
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
