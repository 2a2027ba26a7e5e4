#include "online/SyncBases.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <unordered_set>

#include "foundation/DebugLog.h"
#include "foundation/Files.h"

namespace orv {

namespace {

constexpr std::string_view kBaseExtension = ".base";
constexpr std::string_view kCommitStartExtension = ".commit";
// The texts of unrecorded commits kept of one document, the newest first;
// an older one is no clue once the service holds a newer one.
constexpr size_t kMostCommitStarts = 8;

// The document a file of the base folder belongs to (Name without its
// extension); empty for a file that is neither a base nor a commit's text.
std::string_view DocumentOfBaseFile(std::string_view name) {
  for (const std::string_view extension : {kBaseExtension, kCommitStartExtension}) {
    if (name.size() > extension.size() && name.ends_with(extension))
      return name.substr(0, name.size() - extension.size());
  }
  return {};
}

// A base file holds the code of its version on its first line, then the
// document's text.
std::string BaseFileText(std::string_view code, std::string_view text) {
  std::string file_text;
  file_text.reserve(code.size() + 1 + text.size());
  file_text.append(code).append(1, '\n').append(text);
  return file_text;
}

// The depth of folders below the base folder that a walk enters: as deep as
// a sync lists documents, and one more.
constexpr int kDeepestFolder = 8;

// Adds to Gone every base file below Folder (Relative below the base
// folder) whose document is not among Kept. Plain directory reads: a sync
// walks the bases of every document each time it runs.
void CollectGone(const std::string& folder, const std::string& relative,
                 const std::unordered_set<std::string_view>& kept, std::vector<std::string>& gone,
                 int depth = 0) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> folders;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    unsigned char type = entry->d_type;
    if (type == DT_UNKNOWN) {
      struct stat state {};
      if (::fstatat(::dirfd(dir), entry->d_name, &state, AT_SYMLINK_NOFOLLOW) != 0) continue;
      type = S_ISDIR(state.st_mode) ? DT_DIR : S_ISREG(state.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    if (type == DT_DIR) {
      folders.emplace_back(name);
    } else if (const std::string_view own = DocumentOfBaseFile(name);
               type == DT_REG && !own.empty()) {
      std::string document = relative;
      document.append(own);
      if (!kept.contains(document)) gone.push_back(folder + std::string(name));
    }
  }
  ::closedir(dir);
  if (depth >= kDeepestFolder) return;
  for (const std::string& name : folders)
    CollectGone(folder + name + "/", relative + name + "/", kept, gone, depth + 1);
}

}  // namespace

TSyncBases::TSyncBases(std::string folder) : root_(std::move(folder)) {
  if (!root_.empty() && root_.back() != '/') root_ += '/';
  root_.append(kFolderName).append(1, '/');
}

std::string TSyncBases::BaseFile(const std::string& relative) const {
  return root_ + relative + std::string(kBaseExtension);
}

std::string TSyncBases::CommitStartFile(const std::string& relative) const {
  return root_ + relative + std::string(kCommitStartExtension);
}

bool TSyncBases::Keep(const std::string& relative, std::string_view code,
                      std::string_view text) const {
  if (relative.empty() || code.empty() || code.find('\n') != std::string_view::npos || text.empty())
    return false;
  SaveErrorScope keep_the_callers_reason;
  if (SaveUnflushedFileText(BaseFileText(code, text), BaseFile(relative))) {
    // The code of the commit is recorded: what it went from is no clue now.
    DropCommitStart(relative);
    return true;
  }
  LogWarning("Sync: could not keep the synced version of " + relative + " (" +
             LastSaveError().message() + ")");
  return false;
}

std::optional<std::string> TSyncBases::Find(const std::string& relative,
                                            std::string_view code) const {
  if (relative.empty() || code.empty()) return std::nullopt;
  std::string file_text = LoadFileText(BaseFile(relative));
  const size_t end_of_code = file_text.find('\n');
  if (end_of_code == std::string::npos ||
      std::string_view(file_text).substr(0, end_of_code) != code)
    return std::nullopt;
  file_text.erase(0, end_of_code + 1);
  if (file_text.empty()) return std::nullopt;
  return file_text;
}

bool TSyncBases::KeepCommitStart(const std::string& relative, std::string_view text) const {
  if (relative.empty() || text.empty() || text.find('\0') != std::string_view::npos) return false;
  std::vector<std::string> starts = FindCommitStarts(relative);
  if (starts.size() >= kMostCommitStarts) starts.resize(kMostCommitStarts - 1);
  std::string file_text(text);
  for (const std::string& start : starts) file_text.append(1, '\0').append(start);
  if (SaveUnflushedFileText(file_text, CommitStartFile(relative))) return true;
  LogWarning("Sync: could not keep the text a commit goes from of " + relative + " (" +
             LastSaveError().message() + ")");
  return false;
}

void TSyncBases::DropCommitStart(const std::string& relative) const {
  if (!relative.empty()) ::unlink(CommitStartFile(relative).c_str());
}

std::vector<std::string> TSyncBases::FindCommitStarts(const std::string& relative) const {
  std::vector<std::string> starts;
  if (relative.empty()) return starts;
  const std::string file_text = LoadFileText(CommitStartFile(relative));
  for (size_t at = 0; at < file_text.size();) {
    const size_t end = std::min(file_text.find('\0', at), file_text.size());
    if (end > at) starts.push_back(file_text.substr(at, end - at));
    at = end + 1;
  }
  return starts;
}

void TSyncBases::DropAllBut(const std::vector<std::string>& documents) const {
  const std::unordered_set<std::string_view> kept(documents.begin(), documents.end());
  std::vector<std::string> gone;
  CollectGone(root_, "", kept, gone);
  for (const std::string& file : gone) ::unlink(file.c_str());
}

}  // namespace orv
