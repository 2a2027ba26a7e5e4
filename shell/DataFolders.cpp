#include "shell/DataFolders.h"

#include <unistd.h>

#include <QLockFile>
#include <QRandomGenerator>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "foundation/DebugLog.h"
#include "foundation/FileQueries.h"
#include "foundation/Files.h"
#include "foundation/ProcessState.h"
#include "foundation/TextHelpers.h"
#include "foundation/xml/UserBackup.h"
#include "foundation/xml/XmlFile.h"
#include "platform/CloseSignals.h"
#include "shell/InstanceLock.h"

namespace fs = std::filesystem;

namespace orv {

std::string DataFolder;
std::string LogsFolder;
std::string UsersFolder;
std::string SystemFolder;
std::string InstallerFolder;
std::string CustomNotesFolder;
std::string PluginsFolder;
std::string VlcLibraryFolder;

namespace {

// Why this start could not move the old data folder.
std::optional<TFolderMoveFailure> data_folder_move_failure;

constexpr int kMaxDepth = 100;
constexpr int kMaxImportedPlugins = 1000;

std::string MakeDataSubfolder(const std::string& name) {
  const std::string folder = DataFolder + name + "/";
  ForceDirectoriesW(folder);
  return folder;
}

// Every entry below root that is not a folder, sorted by path; files only
// (links and other entries are listed in others).
void ListTree(const fs::path& root, std::vector<fs::path>& files, std::vector<fs::path>* others) {
  std::error_code ec;
  fs::recursive_directory_iterator it(root, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    if (it.depth() >= kMaxDepth) it.disable_recursion_pending();
    const fs::file_status status = it->symlink_status(ec);
    if (ec) break;
    if (fs::is_directory(status)) continue;
    if (fs::is_regular_file(status)) {
      files.push_back(it->path());
    } else if (others != nullptr) {
      others->push_back(it->path());
    }
  }
  std::sort(files.begin(), files.end());
}

bool IsRegularFile(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(path, ec));
}

bool Exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

bool CopyInto(const fs::path& source, const fs::path& target) {
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) return false;
  fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
  return !ec;
}

// Copies Source to Target, whose folder exists, so that Target either stands
// whole or not at all:
// the copy is written under a hidden temporary name beside Target (one that a
// later start removes when a crash leaves it), flushed, and only then given
// its name. Answers why it could not, or nothing.
std::error_code CopyWhole(const fs::path& source, const fs::path& target) {
  std::error_code ec;
  const fs::path temporary = target.parent_path() / ("." + target.filename().string() + ".tmp" +
                                                     std::to_string(::getpid()) + "_0");
  ec = CopyFileInPieces(source.string(), temporary.string(), {});
  if (ec) return ec;
  fs::rename(temporary, target, ec);
  if (ec) fs::remove(temporary, ec);
  return ec;
}

// True when the reason a folder could not be made is that something other
// than a folder stands where it belongs: a file can never be put there.
bool IsPlaceTaken(std::error_code why) {
  return why == std::errc::not_a_directory || why == std::errc::file_exists;
}

// The lock of a running program in Folder: no data, never moved.
bool IsFolderLockFile(const fs::path& file, const fs::path& folder) {
  return file.lexically_relative(folder) == kDataFolderLockName;
}

// Removes the copies that a move made (of Sources, from Root to Target)
// before one failed; one whose source has gone stays (nothing else moves it).
void RemoveCopies(const std::vector<fs::path>& sources, const fs::path& root,
                  const fs::path& target) {
  for (const fs::path& file : sources) {
    if (!IsRegularFile(file)) continue;
    std::error_code ec;
    fs::remove(target / file.lexically_relative(root), ec);
  }
}

// A close signal stops a move between two files, as a failed copy stops it:
// the copies made (of Sources, from Root to Target) go, the old folder stays
// whole, and the next start moves it. True when the move is to stop.
bool StopForCloseSignal(const std::vector<fs::path>& copied, const fs::path& root,
                        const fs::path& target, TFolderMoveFailure* failure) {
  if (!CloseSignalPending()) return false;
  LogText("The move of " + root.string() + " stops for a close signal");
  RemoveCopies(copied, root, target);
  if (failure != nullptr)
    *failure = {root.string(), target.string(), {}, std::make_error_code(std::errc::interrupted)};
  return true;
}

// Moves the old data folder into the new one while no running program uses
// it; false when the learner's files stay in the old folder (a copy failed,
// or a program runs on it).
bool MoveOldDataFolder(const std::string& old_folder, const std::string& new_folder) {
  TFolderMoveFailure failure;
  bool all_moved = false;
  {
    const std::unique_ptr<QLockFile> lock = TryLockFolder(old_folder);
    if (lock == nullptr) return false;
    all_moved = MoveFolderTree(old_folder, new_folder, &failure);
  }
  std::error_code ec;
  if (all_moved) fs::remove(old_folder, ec);
  if (!failure.why) return true;
  data_folder_move_failure = failure;
  return false;
}

std::string ProgramFolder(const std::string& program_path) {
  return AddTrailingSlash(fs::path(program_path).parent_path().string());
}

}  // namespace

std::string FileAsKnown(const std::string& file) {
  if (DataFolder.empty()) return file;
  std::string folder = fs::path(DataFolder).lexically_normal().string();
  if (!folder.ends_with('/')) folder += '/';
  const std::string path = fs::path(file).lexically_normal().string();
  if (path.size() <= folder.size() || !path.starts_with(folder)) return file;
  return path.substr(folder.size());
}

bool IsPortable(const std::string& program_path) {
  if (ProgramFolder(program_path).find("portable") != std::string::npos) return true;
  const std::string name = LowerCaseAscii(fs::path(program_path).filename().string());
  return name == "kellmoor.exe" || name == "orv3.exe";
}

bool MoveFolderTree(const std::string& source, const std::string& target,
                    TFolderMoveFailure* failure) {
  if (!DirectoryExistsW(source)) return false;
  const fs::path root(source);
  std::vector<fs::path> files, others;
  ListTree(root, files, &others);
  bool all_moved = others.empty();
  // First every file is copied; a source goes only once every copy stands,
  // so that a copy that fails (a full disk) leaves the old folder whole.
  std::vector<fs::path> moving, copied;
  for (const fs::path& file : files) {
    if (IsFolderLockFile(file, root)) continue;
    if (StopForCloseSignal(copied, root, target, failure)) return false;
    const fs::path to = fs::path(target) / file.lexically_relative(root);
    if (file.string().find("/plugins/VLC") != std::string::npos) {
      if (!Exists(to)) all_moved = false;
      continue;
    }
    if (!Exists(to)) {
      std::error_code why;
      fs::create_directories(to.parent_path(), why);
      if (IsPlaceTaken(why)) {
        all_moved = false;
        continue;
      }
      if (!why) why = CopyWhole(file, to);
      if (why) {
        LogError("Could not move " + file.string() + " to " + to.string() + ": " + why.message());
        RemoveCopies(copied, root, target);
        if (failure != nullptr) *failure = {source, target, file.string(), why};
        return false;
      }
      copied.push_back(file);
    }
    if (!IsRegularFile(to)) {
      all_moved = false;
      continue;
    }
    moving.push_back(file);
  }
  for (const fs::path& file : moving) {
    std::error_code ec;
    fs::remove(file, ec);
    if (ec) all_moved = false;
    if (file.parent_path() != root && IsFolderEmpty(file.parent_path().string())) {
      fs::remove(file.parent_path(), ec);
    }
  }
  if (!all_moved) return false;
  // The lock of the program moving the folder, when there is one, goes with
  // the lock; the folder then goes with the last of it.
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(root, ec)) {
    if (!IsFolderLockFile(entry.path(), root)) fs::remove_all(entry.path(), ec);
  }
  fs::remove(root, ec);
  return true;
}

void ChooseDataFolder(const std::string& program_path) {
  const std::string program_folder = ProgramFolder(program_path);
  PluginsFolder.clear();
  if (IsPortable(program_path)) {
    DataFolder = program_folder + "data/";
    if (LowerCaseAscii(fs::path(program_path).filename().string()) == "orv3.exe") {
      DataFolder = program_folder + "data3/";
    }
  } else {
    const std::string old_folder = GetSpecialFolder(CSIDL_COMMON_APPDATA) + "Orvelle 3/";
    const std::string new_folder = GetCommonDataFolder("Kellmoor/ORV3", true);
    PluginsFolder = old_folder + "plugins/";
    data_folder_move_failure.reset();
    DataFolder = new_folder;
    // Where the move could not be made, the program runs on the old folder,
    // whole, and tries again at its next start.
    if (DirectoryExistsW(old_folder) && !MoveOldDataFolder(old_folder, new_folder)) {
      DataFolder = old_folder;
    }
    if (!DirectoryExistsW(PluginsFolder)) {
      PluginsFolder = DataFolder + "plugins/";
      ForceDirectoriesW(PluginsFolder);
    }
  }
  ForceDirectoriesW(DataFolder);
  // Only the learner's files are worth the memory a repair draws on.
  RememberTextsOnlyIn(DataFolder);
  LogsFolder = MakeDataSubfolder("logs");
  UsersFolder = MakeDataSubfolder("users");
  SystemFolder = MakeDataSubfolder("system");
  BackupFolder = MakeDataSubfolder("backup");
  InstallerFolder = MakeDataSubfolder("installer");
  CustomNotesFolder = MakeDataSubfolder("custom_notes");
}

std::optional<TFolderMoveFailure> DataFolderMoveFailure() {
  return data_folder_move_failure;
}

int ImportPlugins(const TPluginPause& pause) {
  const std::string source = ParentFolder(DataFolder, 2) + "Orvelle 3/plugins/";
  if (DataFolder.empty() || !DirectoryExistsW(source)) return 0;
  std::vector<fs::path> files;
  ListTree(fs::path(source), files, nullptr);
  int copied = 0;
  for (const fs::path& file : files) {
    if (copied >= kMaxImportedPlugins || IsAppClosing()) break;
    const fs::path to = fs::path(DataFolder + "plugins/") / file.lexically_relative(source);
    if (Exists(to)) continue;
    if (!CopyInto(file, to)) continue;
    ++copied;
    const int ms = 250 + static_cast<int>(QRandomGenerator::global()->bounded(500));
    if (pause) {
      pause(ms);
    } else {
      WaitProcessing(ms);
    }
  }
  return copied;
}

std::string GetDocumentsFolder() {
  return GetPersonalFolder() + "Orvelle 3/";
}

std::string GetScreenshotsFolder() {
  return GetDocumentsFolder() + "Screenshots/";
}

std::string GetVlcFolder() {
  return PluginsFolder + "VLC32.3.0.16";
}

bool InstallVlcLibraries(std::string zip_file) {
  const std::string program_folder = GetExeFolder();
  if (!FileExistsW(zip_file)) zip_file = program_folder + "data/VLC32.zip";
  if (!FileExistsW(zip_file)) zip_file = program_folder + "vlc/VLC32.zip";
  const bool found = FileExistsW(zip_file);
  // The video player would unpack an archive found here into GetVlcFolder();
  // this build ships none (the system's libvlc is used).
  VlcLibraryFolder = GetVlcFolder();
  return found;
}

}  // namespace orv
