#include "foundation/xml/FileRegistry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <optional>
#include <unordered_set>

namespace orv {

namespace {

// The path the kernel knows a file or folder by (symlinks resolved, "." and
// ".." gone), read from its open handle: a few calls, where resolving each
// part of the path in turn makes one for every part. None when Name cannot
// be opened, or the process's handles cannot be listed.
std::optional<std::string> KernelPath(const std::string& name) {
  const int handle = ::open(name.c_str(), O_PATH | O_CLOEXEC);
  if (handle < 0) return std::nullopt;
  char link[32];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", handle);
  char target[PATH_MAX];
  const ssize_t size = ::readlink(link, target, sizeof target);
  struct stat state {};
  // A file removed meanwhile is named with a note after its path.
  const bool removed = ::fstat(handle, &state) != 0 || state.st_nlink == 0;
  ::close(handle);
  if (size <= 0 || static_cast<size_t>(size) >= sizeof target || target[0] != '/' || removed)
    return std::nullopt;
  return std::string(target, static_cast<size_t>(size));
}

// A folder's path without its trailing '/'.
std::string_view TrimmedFolder(std::string_view folder) {
  if (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
  return folder;
}

// True when Path is Folder or lies below it.
bool IsAtOrBelow(std::string_view path, std::string_view folder) {
  folder = TrimmedFolder(folder);
  return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

// True when Path, or a folder on its way, is one of Gone (trimmed paths).
bool IsAtOrBelowAny(std::string_view path, const std::unordered_set<std::string_view>& gone) {
  path = TrimmedFolder(path);
  for (;;) {
    if (gone.contains(path)) return true;
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos || slash == 0) return false;
    path = path.substr(0, slash);
  }
}

}  // namespace

bool IsAtOrBelowAnyOf(std::string_view path, const std::vector<std::string>& folders) {
  return std::ranges::any_of(
      folders, [path](const std::string& folder) { return IsAtOrBelow(path, folder); });
}

std::string CanonicalPath(const std::string& file_name) {
  if (auto path = KernelPath(file_name)) return *path;
  // A file not there yet: its folder's path and its name.
  const std::filesystem::path name(file_name);
  const std::filesystem::path leaf = name.filename();
  if (!leaf.empty() && leaf != "." && leaf != "..") {
    const std::filesystem::path parent = name.parent_path();
    if (auto folder = KernelPath(parent.empty() ? std::string(".") : parent.string()))
      return (*folder == "/" ? std::string() : *folder) + "/" + leaf.string();
  }
  std::error_code error;
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(file_name, error);
  if (error) return std::filesystem::path(file_name).lexically_normal().generic_string();
  return canonical.generic_string();
}

TKnownFile* TFileRegistry::Find(const std::string& path, std::string_view name) {
  if (const auto found = files_.find(path); found != files_.end()) return &found->second;
  return FoundMoved(path, name);
}

TKnownFile& TFileRegistry::Note(const std::string& path, std::string_view name) {
  if (TKnownFile* known = Find(path, name)) return *known;
  return files_[path];
}

void TFileRegistry::NameFile(const std::string& path, TKnownFile& file, const std::string& name) {
  file.name = name;
  if (std::ranges::find(file.names, name) != file.names.end()) return;
  // Each spelling the file was reached by leads to it; the oldest go first.
  if (file.names.size() == TKnownFile::kNamesKept) {
    Unindex(path, file.names.front());
    file.names.erase(file.names.begin());
  }
  file.names.push_back(name);
  keys_by_name_[name] = path;
}

void TFileRegistry::Unindex(const std::string& path, const std::string& name) {
  if (const auto named = keys_by_name_.find(name);
      named != keys_by_name_.end() && named->second == path)
    keys_by_name_.erase(named);
}

// The record of a file not found under Path: kept under the key the same
// name led to before, or under the key a moved folder on its way had. Only
// a file of a folder that moved costs more than the two lookups.
TKnownFile* TFileRegistry::FoundMoved(const std::string& path, std::string_view name) {
  std::string from;
  if (!name.empty()) {
    if (const auto named = keys_by_name_.find(std::string(name));
        named != keys_by_name_.end() && named->second != path && files_.contains(named->second))
      from = named->second;
  }
  for (size_t i = 0; from.empty() && i < moves_.size(); ++i) {
    if (!path.starts_with(moves_[i].to)) continue;
    std::string before = moves_[i].from + path.substr(moves_[i].to.size());
    // The old key still leads here through the symlink the move left.
    if (files_.contains(before) && CanonicalPath(before) == path) from = std::move(before);
  }
  if (from.empty()) return nullptr;
  Move(from, path);
  return &files_.at(path);
}

void TFileRegistry::Move(const std::string& from, const std::string& to) {
  auto moving = files_.find(from);
  if (moving == files_.end() || from == to) return;
  NoteFolderMove(from, to);
  TKnownFile moved = std::move(moving->second);
  for (const std::string& name : moved.names) Unindex(from, name);
  files_.erase(moving);
  auto [into, created] = files_.try_emplace(to);
  TKnownFile& file = into->second;
  // A memory already kept under To was taken at the new place and stays.
  if (moved.RemembersTexts() && !file.RemembersTexts()) {
    for (const std::string& name : moved.names) NameFile(to, file, name);
    NameFile(to, file, moved.name);
    file.whole = std::move(moved.whole);
    file.known = std::move(moved.known);
    file.writes = moved.writes;
  }
  // A damage met before the move is met again as the same damage, not as a
  // new one that took from every base read since.
  if (!moved.damages.empty()) {
    const bool latest_moved =
        file.damages.empty() || moved.damages.back().stamp > file.damages.back().stamp;
    file.damages.insert(file.damages.begin(), std::make_move_iterator(moved.damages.begin()),
                        std::make_move_iterator(moved.damages.end()));
    std::ranges::stable_sort(file.damages, {}, &TMetDamage::stamp);
    if (file.damages.size() > TKnownFile::kDamagesKept)
      file.damages.erase(file.damages.begin(), file.damages.end() - TKnownFile::kDamagesKept);
    if (latest_moved) file.sound_since_damage = moved.sound_since_damage;
  }
  file.written_at = std::max(file.written_at, moved.written_at);
  file.synced = file.synced || moved.synced;
}

// Keeps the folders From and To differ in (their common trailing parts
// left out), so that the other files of the moved folder are found without
// a name.
void TFileRegistry::NoteFolderMove(const std::string& from, const std::string& to) {
  size_t from_end = from.size();
  size_t to_end = to.size();
  while (from_end > 0 && to_end > 0) {
    const size_t from_slash = from.rfind('/', from_end - 1);
    const size_t to_slash = to.rfind('/', to_end - 1);
    if (from_slash == std::string::npos || to_slash == std::string::npos ||
        std::string_view(from).substr(from_slash, from_end - from_slash) !=
            std::string_view(to).substr(to_slash, to_end - to_slash))
      break;
    from_end = from_slash;
    to_end = to_slash;
  }
  FolderMove move{from.substr(0, from_end) + '/', to.substr(0, to_end) + '/'};
  if (move.from == move.to || move.from.size() <= 1 || move.to.size() <= 1) return;
  if (std::ranges::any_of(moves_, [&](const FolderMove& known) {
        return known.from == move.from && known.to == move.to;
      }))
    return;
  moves_.push_back(std::move(move));
}

void TFileRegistry::Erase(std::unordered_map<std::string, TKnownFile>::iterator at) {
  for (const std::string& name : at->second.names) Unindex(at->first, name);
  files_.erase(at);
}

void TFileRegistry::ForgetBelow(const std::vector<std::string>& paths) {
  ForgetBelow(paths, moves_.size(), nullptr);
}

// One pass over the records however many paths go. Follows at most Moves
// folder moves back, so that moves there and back again end.
void TFileRegistry::ForgetBelow(const std::vector<std::string>& paths, size_t moves,
                                std::vector<std::string>* forgotten) {
  std::unordered_set<std::string_view> gone;
  for (const std::string& path : paths) {
    if (!path.empty()) gone.insert(TrimmedFolder(path));
  }
  if (gone.empty()) return;
  if (forgotten != nullptr) forgotten->insert(forgotten->end(), gone.begin(), gone.end());
  for (auto at = files_.begin(); at != files_.end();) {
    auto next = std::next(at);
    if (IsAtOrBelowAny(at->first, gone)) Erase(at);
    at = next;
  }
  // What is still kept under a key from before a folder on its way moved.
  if (moves == 0 || moves_.empty()) return;
  std::vector<std::string> before_moves;
  for (const FolderMove& move : moves_) {
    for (const std::string_view path : gone) {
      if (IsAtOrBelow(move.to, path)) {
        before_moves.push_back(move.from);
      } else if (IsAtOrBelow(path, move.to)) {
        before_moves.push_back(move.from + std::string(path.substr(move.to.size())));
      }
    }
  }
  std::erase_if(moves_, [&](const FolderMove& move) { return IsAtOrBelowAny(move.to, gone); });
  ForgetBelow(before_moves, moves - 1, forgotten);
}

void TFileRegistry::ForgetWholeTexts() {
  for (auto& [path, file] : files_) file.whole.reset();
}

void TFileRegistry::RememberTextsOnlyIn(const std::string& folder) {
  remembered_folder_ = folder;
  for (auto& [path, file] : files_) {
    if (IsRemembered(path)) continue;
    for (const std::string& name : file.names) Unindex(path, name);
    file.names.clear();
    file.name.clear();
    file.whole.reset();
    file.known.reset();
    file.writes = 0;
  }
}

bool TFileRegistry::IsRemembered(const std::string& path) const {
  return remembered_folder_.empty() || path.starts_with(remembered_folder_);
}

void TFileRegistry::NoteDeleted(std::string path, bool deleted) {
  if (path.empty()) return;
  std::lock_guard guard(deleted_lock_);
  deleted_.push_back({std::move(path), deleted});
  any_deleted_ = true;
}

std::vector<std::string> TFileRegistry::TakeDeletions() {
  if (!any_deleted_) return {};
  std::vector<Deletion> noted;
  {
    std::lock_guard guard(deleted_lock_);
    noted.swap(deleted_);
    any_deleted_ = false;
  }
  std::vector<std::string> deleted;
  std::vector<std::string> written_new;
  for (Deletion& note : noted)
    (note.deleted ? deleted : written_new).push_back(std::move(note.path));
  std::vector<std::string> gone;
  ForgetBelow(deleted, moves_.size(), &gone);
  ForgetBelow(written_new);
  return gone;
}

TFileRegistry& KnownFiles() {
  static auto* registry = new TFileRegistry();  // outlives every static file
  return *registry;
}

}  // namespace orv
