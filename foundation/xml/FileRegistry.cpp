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

TFileText MakeFileText(std::string text) {
  // A text formatted here is allocated at its size already (FormatXml).
  if (text.capacity() - text.size() > text.size() / 64 + 256) text.shrink_to_fit();
  return std::make_shared<const std::string>(std::move(text));
}

void TFileRegistry::lock() {
  lock_.lock();
  if (depth_++ != 0) return;
  bool only_files = true;
  std::vector<std::string> deleted = TakeDeletions(only_files);
  if (!deleted.empty() && on_deleted_) on_deleted_(deleted, only_files);
}

void TFileRegistry::unlock() {
  --depth_;
  lock_.unlock();
}

void TFileRegistry::SetDeletedHandler(TDeletedHandler handler) {
  std::lock_guard guard(*this);
  on_deleted_ = std::move(handler);
}

const TKnownFile* TFileRegistry::Find(const std::string& path, std::string_view name) {
  std::lock_guard guard(*this);
  return FindRecord(path, name);
}

TKnownFile* TFileRegistry::FindRecord(const std::string& path, std::string_view name) {
  if (const auto found = files_.find(path); found != files_.end()) return &found->second;
  return FoundMoved(path, name);
}

TFileRegistry::Files::iterator TFileRegistry::NoteAt(const std::string& path,
                                                     std::string_view name) {
  auto found = files_.find(path);
  if (found == files_.end() && FoundMoved(path, name) != nullptr) found = files_.find(path);
  if (found == files_.end()) found = files_.try_emplace(path).first;
  found->second.seen_at_deletion = deletions_;
  return found;
}

TKnownFile& TFileRegistry::Note(const std::string& path, std::string_view name) {
  return NoteAt(path, name)->second;
}

TKnownFile* TFileRegistry::Remembered(const std::string& path, const std::string& name) {
  if (!IsRemembered(path)) return nullptr;
  const auto at = NoteAt(path, name);
  NameFile(at, name);
  return &at->second;
}

void TFileRegistry::NameFile(Files::iterator file, const std::string& name) {
  TKnownFile& known = file->second;
  known.remembers_texts = true;
  // The key is a spelling of its own: it is found directly, and no longer
  // leads to a record it was another spelling of.
  if (name == file->first) {
    if (const auto named = keys_by_name_.find(name); named != keys_by_name_.end())
      keys_by_name_.erase(named);
    return;
  }
  keys_by_name_.insert_or_assign(name, file);
  if (const auto spelled = std::ranges::find(known.names, name); spelled != known.names.end()) {
    // The latest spelling last.
    std::rotate(spelled, spelled + 1, known.names.end());
    return;
  }
  // Each spelling the file was reached by leads to it; the oldest go first.
  if (known.names.size() == TKnownFile::kNamesKept) {
    Unindex(file, known.names.front());
    known.names.erase(known.names.begin());
  }
  known.names.push_back(name);
}

void TFileRegistry::Unindex(Files::iterator at, const std::string& name) {
  if (const auto named = keys_by_name_.find(name);
      named != keys_by_name_.end() && named->second == at)
    keys_by_name_.erase(named);
}

// The key Name led to when it was last used: another spelling's, or Name
// itself when it was the canonical path then.
std::string TFileRegistry::MovedKeyOf(const std::string& path, std::string_view name) const {
  if (name.empty()) return {};
  std::string from;
  if (const auto named =
          keys_by_name_.empty() ? keys_by_name_.end() : keys_by_name_.find(std::string(name));
      named != keys_by_name_.end()) {
    from = named->second->first;
  } else if (name != path && files_.contains(name)) {
    from = std::string(name);
  }
  if (from.empty() || from == path) return {};
  // A deletion since the record was last noted may have taken the file at
  // its new place, the move not found before it: the file there now may be
  // a new one.
  const auto record = files_.find(from);
  if (record == files_.end() || record->second.seen_at_deletion != deletions_) return {};
  // The old key must lead here, or to nothing any more (its folder moved
  // on): where it still leads to a file of its own (a link that leads
  // elsewhere now, a folder put in place of a link), Name names another.
  std::error_code error;
  if (CanonicalPath(from) != path &&
      std::filesystem::exists(std::filesystem::symlink_status(from, error)))
    return {};
  return from;
}

// The record of a file not found under Path: kept under the key the same
// name led to before, or under the key a moved folder on its way had, each
// when it leads to the file at Path now. Only a file of a folder that moved,
// or a spelling that leads elsewhere now, costs more than the lookups.
TKnownFile* TFileRegistry::FoundMoved(const std::string& path, std::string_view name) {
  std::string from = MovedKeyOf(path, name);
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
  std::lock_guard guard(*this);
  auto moving = files_.find(from);
  if (moving == files_.end() || from == to) return;
  NoteFolderMove(from, to);
  TKnownFile moved = std::move(moving->second);
  for (const std::string& name : moved.names) Unindex(moving, name);
  files_.erase(moving);
  auto [into, created] = files_.try_emplace(to);
  TKnownFile& file = into->second;
  // A memory already kept under To was taken at the new place and stays.
  if (moved.RemembersTexts() && !file.RemembersTexts()) {
    for (const std::string& name : moved.names) NameFile(into, name);
    // The old key leads here through the link the move left.
    NameFile(into, from);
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
  file.seen_at_deletion = deletions_;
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

TFileRegistry::Files::iterator TFileRegistry::Erase(Files::iterator at) {
  for (const std::string& name : at->second.names) Unindex(at, name);
  return files_.erase(at);
}

void TFileRegistry::EraseAtAndBelow(std::string_view folder) {
  if (const auto at = files_.find(folder); at != files_.end()) Erase(at);
  // The paths below Folder are those from "folder/" up to "folder0", the
  // character after '/'.
  std::string below(folder);
  below += '/';
  auto at = files_.lower_bound(below);
  below.back() = '/' + 1;
  const auto end = files_.lower_bound(below);
  while (at != end) at = Erase(at);
}

void TFileRegistry::ForgetBelow(const std::vector<std::string>& paths, size_t moves,
                                std::vector<std::string>* forgotten) {
  std::vector<std::string_view> gone;
  for (const std::string& path : paths) {
    if (!path.empty()) gone.push_back(TrimmedFolder(path));
  }
  if (gone.empty()) return;
  if (forgotten != nullptr) forgotten->insert(forgotten->end(), gone.begin(), gone.end());
  for (const std::string_view path : gone) EraseAtAndBelow(path);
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
  std::erase_if(moves_, [&](const FolderMove& move) {
    return std::ranges::any_of(gone,
                               [&](std::string_view path) { return IsAtOrBelow(move.to, path); });
  });
  ForgetBelow(before_moves, moves - 1, forgotten);
}

void TFileRegistry::ForgetWholeTexts() {
  std::lock_guard guard(*this);
  for (auto& [path, file] : files_) file.whole.reset();
}

void TFileRegistry::RememberTextsOnlyIn(const std::string& folder) {
  std::lock_guard guard(*this);
  remembered_folder_ = folder;
  for (auto at = files_.begin(); at != files_.end(); ++at) {
    if (IsRemembered(at->first)) continue;
    TKnownFile& file = at->second;
    for (const std::string& name : file.names) Unindex(at, name);
    file.names.clear();
    file.remembers_texts = false;
    file.whole.reset();
    file.known.reset();
    file.writes = 0;
  }
}

bool TFileRegistry::IsRemembered(const std::string& path) const {
  return remembered_folder_.empty() || path.starts_with(remembered_folder_);
}

void TFileRegistry::NoteWritten(const std::string& path, const std::string& name,
                                const TFileText& written) {
  std::lock_guard guard(*this);
  TKnownFile* file = Remembered(path, name);
  if (file == nullptr) file = &Note(path, name);
  if (file->RemembersTexts()) {
    ++file->writes;
    file->whole = written;
    file->known = written;
  }
  if (!file->damages.empty()) file->sound_since_damage = true;
}

void TFileRegistry::NoteWrittenAt(const std::string& path, uint64_t count) {
  std::lock_guard guard(*this);
  uint64_t& written = Note(path).written_at;
  written = std::max(written, count);
}

TFileText TFileRegistry::NoteWholeRead(const std::string& path, const std::string& name,
                                       TFileText text) {
  std::lock_guard guard(*this);
  TKnownFile* file = Remembered(path, name);
  if (file == nullptr) return text;
  if (!file->whole || *file->whole != *text) file->whole = std::move(text);
  return file->whole;
}

void TFileRegistry::NoteSoundRead(const std::string& path, const std::string& name,
                                  const std::string& text) {
  std::lock_guard guard(*this);
  TKnownFile* file = FindRecord(path, name);
  if (file == nullptr || !file->known) return;
  if (*file->known != text) file->known.reset();
  if (!file->damages.empty()) file->sound_since_damage = true;
}

void TFileRegistry::NoteFoundFromOutside(const std::string& path, TFileText now, TFileText whole,
                                         bool lacks) {
  std::lock_guard guard(*this);
  TKnownFile* file = FindRecord(path, {});
  if (file == nullptr) return;
  file->known = std::move(now);
  if (whole != nullptr) {
    file->whole = std::move(whole);
  } else if (!lacks) {
    file->whole = file->known;
  }
}

TFileText TFileRegistry::NoteDamageMet(const std::string& path, const std::string& name,
                                       const std::string& damaged, bool read_locked) {
  std::lock_guard guard(*this);
  const auto at = NoteAt(path, name);
  TKnownFile& file = at->second;
  std::vector<TMetDamage>& met = file.damages;
  // The same damage met again, while the file was neither written nor read
  // whole since.
  if (!met.empty() && met.back().text == damaged && !file.sound_since_damage)
    return met.back().before;
  if (met.size() == TKnownFile::kDamagesKept) met.erase(met.begin());
  TFileText before = std::exchange(file.known, nullptr);
  if (!read_locked) {
    before.reset();
  } else if (IsRemembered(path)) {
    NameFile(at, name);
    file.known = MakeFileText(damaged);
  }
  met.push_back({++damage_stamp_, damaged, before});
  file.sound_since_damage = false;
  return before;
}

void TFileRegistry::MarkSynced(const std::string& path, std::string_view name) {
  std::lock_guard guard(*this);
  Note(path, name).synced = true;
}

void TFileRegistry::NoteDeleted(std::string path, bool deleted, bool file) {
  if (path.empty()) return;
  std::lock_guard guard(deleted_lock_);
  deleted_.push_back({std::move(path), deleted, file});
  any_deleted_ = true;
}

std::vector<std::string> TFileRegistry::TakeDeletions(bool& only_files) {
  only_files = true;
  if (!any_deleted_) return {};
  std::vector<Deletion> noted;
  {
    std::lock_guard guard(deleted_lock_);
    noted.swap(deleted_);
    any_deleted_ = false;
  }
  std::vector<std::string> deleted;
  std::vector<std::string> written_new;
  for (Deletion& note : noted) {
    if (note.deleted && !note.file) only_files = false;
    (note.deleted ? deleted : written_new).push_back(std::move(note.path));
  }
  ++deletions_;
  std::vector<std::string> gone;
  ForgetBelow(deleted, moves_.size(), &gone);
  ForgetBelow(written_new, moves_.size(), nullptr);
  return gone;
}

TFileRegistry& KnownFiles() {
  static auto* registry = new TFileRegistry();  // outlives every static file
  return *registry;
}

}  // namespace orv
