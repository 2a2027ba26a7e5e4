#pragma once

#include <functional>
#include <string>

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
// there. Creates the folder and its sub-folders.
void ChooseDataFolder(const std::string& program_path);

// Moves every file below source to the same place below target. Source
// files are deleted only once their copy stands as a regular file; the
// source folder goes only when everything moved. True when everything moved.
bool MoveFolderTree(const std::string& source, const std::string& target);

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
