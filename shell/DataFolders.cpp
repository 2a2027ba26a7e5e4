#include "shell/DataFolders.h"

#include <sys/stat.h>

#include <QLockFile>
#include <QRandomGenerator>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <system_error>
#include <vector>

#include "foundation/DebugLog.h"
#include "foundation/Files.h"
#include "foundation/ProcessState.h"
#include "foundation/StaleTemporaries.h"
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

// In the target of a move while it copies: the files it copies, by their
// paths from the target's top, each ended by a NUL. One that a crash cut
// short is found there by the next move.
constexpr const char* kMoveListName = "orv3.moving";
// In the target of a move that could not delete its source: the source's
// path. Later moves leave that source alone.
constexpr const char* kMovedMarkName = "orv3.moved";

// True when path A comes before path B, name by name ("a/b" before "a-b"),
// as the paths' own comparison orders them, at the cost of a text's: only
// the first character that differs is weighed.
bool ComesFirst(const fs::path& a, const fs::path& b) {
  const std::string& x = a.native();
  const std::string& y = b.native();
  const auto [at_x, at_y] = std::mismatch(x.begin(), x.end(), y.begin(), y.end());
  if (at_y == y.end()) return false;
  if (at_x == x.end()) return true;
  const auto rank = [](char c) { return c == '/' ? 0 : static_cast<unsigned char>(c) + 1; };
  return rank(*at_x) < rank(*at_y);
}

// Every entry below root that is not a folder, sorted by path: files, and
// links too when With_links; the rest is listed in others (when given).
void ListTree(const fs::path& root, bool with_links, std::vector<fs::path>& files,
              std::vector<fs::path>* others) {
  std::error_code ec;
  fs::recursive_directory_iterator it(root, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    if (it.depth() >= kMaxDepth) it.disable_recursion_pending();
    const fs::file_status status = it->symlink_status(ec);
    if (ec) break;
    if (fs::is_directory(status)) continue;
    if (fs::is_regular_file(status) || (with_links && fs::is_symlink(status))) {
      files.push_back(it->path());
    } else if (others != nullptr) {
      others->push_back(it->path());
    }
  }
  std::sort(files.begin(), files.end(), ComesFirst);
}

// The type of what stands under Name itself (a link is not followed), or 0
// where nothing does.
mode_t OwnType(const std::string& name) {
  struct stat state {};
  return ::lstat(name.c_str(), &state) == 0 ? (state.st_mode & S_IFMT) : 0;
}

bool IsRegularFile(const std::string& name) {
  return OwnType(name) == S_IFREG;
}

bool IsLink(const std::string& name) {
  return OwnType(name) == S_IFLNK;
}

bool IsFolder(const std::string& name) {
  return OwnType(name) == S_IFDIR;
}

bool Exists(const std::string& name) {
  return OwnType(name) != 0;
}

// The folder part of a path: all before its last slash.
std::string_view FolderPart(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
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

// True when Folder holds nothing but a lock: made for what comes.
bool HoldsOnlyALock(const fs::path& folder) {
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
    if (!IsFolderLockFile(entry.path(), folder)) return false;
  }
  return !ec;
}

// Gives the folder To the permission bits of the folder From, and its owner
// (the program) always what it needs to keep its files there.
std::error_code CopyFolderPermissions(const fs::path& from, const fs::path& to) {
  std::error_code why;
  const fs::perms perms = fs::status(from, why).permissions() | fs::perms::owner_all;
  if (!why) fs::permissions(to, perms, fs::perm_options::replace, why);
  return why;
}

// Makes the folder To, unless it stands, with the permission bits of From:
// owner-only until it has them, so that it is never more open than From.
std::error_code MakeFolderLike(const fs::path& from, const fs::path& to) {
  if (::mkdir(to.c_str(), 0700) == 0) return CopyFolderPermissions(from, to);
  const std::error_code why(errno, std::generic_category());
  if (why != std::errc::file_exists) return why;
  return IsFolder(to) ? std::error_code() : std::make_error_code(std::errc::not_a_directory);
}

// A file or link of a moved tree.
struct TMoveEntry {
  fs::path from;
  std::string to;
  std::string relative;  // from the tops of both trees
  bool link = false;
  bool copy = false;     // false: a target of its own stands and is kept
  bool blocked = false;  // no folder can be made where it goes
};

// One MoveFolderTree, step by step.
class TFolderMove {
 public:
  TFolderMove(const std::string& source, const std::string& target)
      : source_(source),
        target_(target),
        source_top_(AddTrailingSlash(source)),
        target_top_(AddTrailingSlash(target)),
        failure_{source, target, {}, {}} {}

  // Lists what moves; false when the source is left alone for good.
  bool Plan();
  // Makes every copy the move needs, and only when all stand, forgets the
  // list of them; false when one failed: the copies made are gone again.
  bool CopyAll();
  // Deletes each source whose copy (or a target of its own) stands.
  void DeleteSources();
  // True when everything moved: removes what is left of the source.
  bool Finish();
  const TFolderMoveFailure& Failure() const { return failure_; }

 private:
  std::set<std::string> UnfinishedCopies() const;
  std::string RelativeToSource(const fs::path& file) const;
  std::error_code PrepareTargetTop() const;
  std::error_code SaveList() const;
  std::error_code MakeFolders(const TMoveEntry& entry) const;
  std::error_code CopyEntry(const TMoveEntry& entry) const;
  fs::path MovedLinkText(const fs::path& text, const TMoveEntry& entry) const;
  bool Fail(const fs::path& file, std::error_code why);
  void RemoveCopies() const;

  const fs::path source_;
  const fs::path target_;
  // Both, ended by a slash: a listed file's path starts with the first.
  const std::string source_top_;
  const std::string target_top_;
  std::vector<TMoveEntry> entries_;
  // The folders that copies were renamed into.
  std::vector<std::string> filled_folders_;
  bool all_moved_ = true;
  TFolderMoveFailure failure_;
};

// The copies that an earlier move made and did not finish.
std::set<std::string> TFolderMove::UnfinishedCopies() const {
  std::set<std::string> copies;
  const std::string list = LoadFileText((target_ / kMoveListName).string());
  for (size_t at = 0, end = 0; (end = list.find('\0', at)) != std::string::npos; at = end + 1) {
    copies.insert(list.substr(at, end - at));
  }
  return copies;
}

// The path of a listed file from the source's top.
std::string TFolderMove::RelativeToSource(const fs::path& file) const {
  if (!file.native().starts_with(source_top_)) return file.lexically_relative(source_);
  return file.native().substr(source_top_.size());
}

bool TFolderMove::Plan() {
  if (Exists(target_ / kMovedMarkName)) return false;
  std::vector<fs::path> listed, others;
  ListTree(source_, true, listed, &others);
  all_moved_ = others.empty();
  const std::set<std::string> unfinished = UnfinishedCopies();
  for (const fs::path& file : listed) {
    TMoveEntry entry{file, {}, RelativeToSource(file)};
    if (entry.relative == kDataFolderLockName) continue;
    entry.to = target_top_ + entry.relative;
    if (file.native().find("/plugins/VLC") != std::string::npos) {
      if (!Exists(entry.to)) all_moved_ = false;
      continue;
    }
    entry.link = IsLink(file.native());
    // What a move cut short copied may be older than its source by now.
    entry.copy = !Exists(entry.to) || unfinished.contains(entry.relative);
    entries_.push_back(std::move(entry));
  }
  return true;
}

// The target's top takes the source's permission bits when the move makes
// it or finds it empty.
std::error_code TFolderMove::PrepareTargetTop() const {
  std::error_code why;
  if (IsFolder(target_))
    return HoldsOnlyALock(target_) ? CopyFolderPermissions(source_, target_) : why;
  fs::create_directories(target_.parent_path(), why);
  return why ? why : MakeFolderLike(source_, target_);
}

std::error_code TFolderMove::SaveList() const {
  std::string list;
  for (const TMoveEntry& entry : entries_) {
    if (entry.copy) (list += entry.relative) += '\0';
  }
  if (list.empty() || SaveFileText(list, (target_ / kMoveListName).string())) return {};
  return LastSaveError();
}

std::error_code TFolderMove::MakeFolders(const TMoveEntry& entry) const {
  if (IsFolder(std::string(FolderPart(entry.to)))) return {};
  fs::path from = source_;
  fs::path to = target_;
  for (const fs::path& part : fs::path(entry.relative).parent_path()) {
    from /= part;
    to /= part;
    if (const std::error_code why = MakeFolderLike(from, to)) return why;
  }
  return {};
}

// A link that led into the source leads to the same place below the target;
// one that led elsewhere, to the same place as before.
fs::path TFolderMove::MovedLinkText(const fs::path& text, const TMoveEntry& entry) const {
  fs::path top = source_.lexically_normal();
  if (!top.has_filename()) top = top.parent_path();
  const fs::path place = (entry.from.parent_path() / text).lexically_normal();
  const fs::path inside = place.lexically_relative(top);
  if (!inside.empty() && *inside.begin() != "..") {
    return text.is_absolute() ? target_ / inside : text;
  }
  return text.is_absolute() ? text : place;
}

std::error_code TFolderMove::CopyEntry(const TMoveEntry& entry) const {
  if (!entry.link) return CopyFileWhole(entry.from.native(), entry.to);
  std::error_code why;
  const fs::path text = fs::read_symlink(entry.from, why);
  if (!why) fs::remove(entry.to, why);
  if (!why) fs::create_symlink(MovedLinkText(text, entry), entry.to, why);
  return why;
}

bool TFolderMove::CopyAll() {
  if (std::none_of(entries_.begin(), entries_.end(), [](const auto& e) { return e.copy; }))
    return true;
  if (IsFolder(target_)) RemoveStaleTemporaries(target_.string(), kMaxDepth);
  std::error_code why = PrepareTargetTop();
  if (!why) why = SaveList();
  if (why) return Fail(target_ / kMoveListName, why);
  for (TMoveEntry& entry : entries_) {
    if (!entry.copy) continue;
    // A close signal stops the move between two files, as a failed copy
    // stops it: the copies made go, the old folder stays whole, and the
    // next start moves it.
    if (CloseSignalPending()) {
      LogText("The move of " + source_.string() + " stops for a close signal");
      return Fail(entry.from, std::make_error_code(std::errc::interrupted));
    }
    const std::string_view folder = FolderPart(entry.to);
    // The folder the last copy went into stands.
    const bool folder_stands = !filled_folders_.empty() && filled_folders_.back() == folder;
    why = folder_stands ? std::error_code() : MakeFolders(entry);
    if (IsPlaceTaken(why)) {
      entry.blocked = true;
      all_moved_ = false;
      continue;
    }
    if (!why) why = CopyEntry(entry);
    if (why) return Fail(entry.from, why);
    if (!folder_stands) filled_folders_.emplace_back(folder);
  }
  // Every copy's name is on the disk before the list goes, and the list is
  // gone before any source goes.
  for (const std::string& folder : filled_folders_) FlushFolder(folder);
  std::error_code ec;
  fs::remove(target_ / kMoveListName, ec);
  FlushFolder(target_.string());
  return true;
}

bool TFolderMove::Fail(const fs::path& file, std::error_code why) {
  LogError("Could not move " + file.string() + " to " + target_.string() + ": " + why.message());
  RemoveCopies();
  all_moved_ = false;
  failure_.file = file.string();
  failure_.why = why;
  return false;
}

// Removes the copies that this move and one cut short before it made, and
// their list: the target is as it was before either.
void TFolderMove::RemoveCopies() const {
  std::error_code ec;
  for (const TMoveEntry& entry : entries_) {
    if (entry.copy && !entry.blocked) fs::remove(entry.to, ec);
  }
  fs::remove(target_ / kMoveListName, ec);
}

void TFolderMove::DeleteSources() {
  std::set<std::string, std::less<>> emptied;
  for (const TMoveEntry& entry : entries_) {
    if (entry.blocked || !(entry.link ? IsLink(entry.to) : IsRegularFile(entry.to))) {
      all_moved_ = false;
      continue;
    }
    std::error_code ec;
    fs::remove(entry.from, ec);
    if (ec && !failure_.why) {
      LogError("Could not delete " + entry.from.string() + " after its move: " + ec.message());
      failure_.file = entry.from.string();
      failure_.why = ec;
      failure_.copies_in_use = true;
    }
    if (ec) all_moved_ = false;
    const std::string_view folder = FolderPart(entry.from.native());
    if (entry.relative.find('/') != std::string::npos && !emptied.contains(folder))
      emptied.emplace(folder);
  }
  // A folder the move emptied goes (one that still holds anything stays).
  for (auto folder = emptied.rbegin(); folder != emptied.rend(); ++folder) {
    std::error_code ec;
    fs::remove(*folder, ec);
  }
  // What the source still holds was moved: later moves must not bring back
  // what the learner deletes here.
  if (failure_.copies_in_use) SaveFileText(source_.string(), (target_ / kMovedMarkName).string());
}

bool TFolderMove::Finish() {
  if (!all_moved_) return false;
  // The lock of the program moving the folder, when there is one, goes with
  // the lock; the folder then goes with the last of it.
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(source_, ec)) {
    if (!IsFolderLockFile(entry.path(), source_)) fs::remove_all(entry.path(), ec);
  }
  fs::remove(source_, ec);
  return true;
}

// Chooses between the old data folder and the new one, moving the old one
// into the new one where it can, and sets DataFolder. Answers the chosen
// folder's lock: nullptr when another running program holds it.
std::unique_ptr<QLockFile> UseNewOrOldFolder(const std::string& old_folder,
                                             const std::string& new_folder) {
  DataFolder = new_folder;
  // A running program works on the new folder, or moves the old one there.
  std::unique_ptr<QLockFile> new_lock = TryLockFolder(new_folder);
  if (new_lock == nullptr || !DirectoryExistsW(old_folder)) return new_lock;
  DataFolder = old_folder;
  std::unique_ptr<QLockFile> old_lock = TryLockFolder(old_folder);
  if (old_lock == nullptr) return nullptr;
  TFolderMoveFailure failure;
  const bool all_moved = MoveFolderTree(old_folder, new_folder, &failure);
  if (failure.why) data_folder_move_failure = failure;
  // Where a copy failed, the program runs on the old folder, whole, and tries
  // again at its next start.
  if (failure.why && !failure.copies_in_use) return old_lock;
  old_lock.reset();
  std::error_code ec;
  if (all_moved) fs::remove(old_folder, ec);
  DataFolder = new_folder;
  return new_lock;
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
  TFolderMove move(source, target);
  if (!move.Plan()) return false;
  // First every file is copied; a source goes only once every copy stands,
  // so that a copy that fails (a full disk) leaves the old folder whole.
  if (move.CopyAll()) move.DeleteSources();
  if (failure != nullptr) *failure = move.Failure();
  return move.Finish();
}

std::unique_ptr<QLockFile> ChooseDataFolder(const std::string& program_path) {
  const std::string program_folder = ProgramFolder(program_path);
  PluginsFolder.clear();
  data_folder_move_failure.reset();
  std::unique_ptr<QLockFile> lock;
  if (IsPortable(program_path)) {
    DataFolder = program_folder + "data/";
    if (LowerCaseAscii(fs::path(program_path).filename().string()) == "orv3.exe") {
      DataFolder = program_folder + "data3/";
    }
    ForceDirectoriesW(DataFolder);
    lock = TryLockFolder(DataFolder);
  } else {
    const std::string old_folder = GetSpecialFolder(CSIDL_COMMON_APPDATA) + "Orvelle 3/";
    const std::string new_folder = GetCommonDataFolder("Kellmoor/ORV3", true);
    PluginsFolder = old_folder + "plugins/";
    lock = UseNewOrOldFolder(old_folder, new_folder);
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
  return lock;
}

std::optional<TFolderMoveFailure> DataFolderMoveFailure() {
  return data_folder_move_failure;
}

int ImportPlugins(const TPluginPause& pause) {
  const std::string source = ParentFolder(DataFolder, 2) + "Orvelle 3/plugins/";
  if (DataFolder.empty() || !DirectoryExistsW(source)) return 0;
  std::vector<fs::path> files;
  ListTree(fs::path(source), false, files, nullptr);
  int copied = 0;
  for (const fs::path& file : files) {
    if (copied >= kMaxImportedPlugins || IsAppClosing()) break;
    const fs::path to = fs::path(DataFolder + "plugins/") / file.lexically_relative(source);
    if (Exists(to)) continue;
    // Copied whole, as the move copies: a torn copy never stands as a whole one.
    if (!ForceDirectoriesW(to.parent_path().string()) || CopyFileWhole(file.string(), to.string()))
      continue;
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
