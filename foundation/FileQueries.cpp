/*
 * Deletes files and folders and answers questions about size, emptiness, time and version, mostly
 * through std::filesystem calls that return error codes. DeleteFolderTree and DeleteFolder treat a
 * symbolic link as a link, not as the folder behind it, and pass the paths that are gone to
 * ForgetDeletedFiles or ForgetDeletedFile. Those paths are resolved before the removal, while they
 * still exist. DeleteFolder works from the snapshot made by ListEntries and calls itself for
 * subfolders; GetFileSizeW uses the same listing to resolve a mask.
 */
#include "foundation/FileQueries.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

#include "foundation/Files.h"
#include "foundation/FolderListing.h"
#include "foundation/ProcessState.h"
#include "foundation/xml/FileRegistry.h"
#include "orv_version.h"

namespace fs = std::filesystem;

namespace orv {
namespace {

// DeleteFolder passes over such names, files and folders alike, so a folder that contains one, say
// ".git", is not removed.
bool IsDotName(const fs::path& path) {
  return path.filename().string().rfind('.', 0) == 0;
}

// is_directory follows links and is also true for a link to a folder, hence the second test.
bool IsRealFolder(const fs::directory_entry& entry) {
  std::error_code error;
  return entry.is_directory(error) && !entry.is_symlink(error);
}

// The list is complete before the caller deletes anything, because it is unspecified whether an
// open directory_iterator still shows entries removed meanwhile. A folder that cannot be read
// gives an empty list.
std::vector<fs::directory_entry> ListEntries(const fs::path& dir) {
  std::vector<fs::directory_entry> entries;
  std::error_code error;
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    entries.push_back(*it);
  }
  return entries;
}

// The path without its trailing '/'s: with them, the status and removal are
// those of the folder a link leads to, not of the link.
std::string OwnName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return std::string(path);
}

}  // namespace

std::error_code DeleteFolderTree(const std::string& folder) {
  const std::string tree = OwnName(folder);
  std::error_code error;
  const fs::file_status status = fs::symlink_status(tree, error);
  // A folder that is not there counts as deleted, so the result is no error.
  if (!fs::exists(status)) return {};
  const bool link = fs::is_symlink(status);
  // For a link the path stays empty and nothing is forgotten, since the files behind it remain.
  const std::string path = link ? std::string() : CanonicalPath(tree);
  fs::remove_all(tree, error);
  // What went before a failure is gone too.
  if (!link) ForgetDeletedFiles(path);
  return error;
}

// Subfolders go first, then the matching files, then the folder itself, as fs::remove takes only
// an empty one. Subfolders are always entered with removeFolders set, so recursive without
// removeFolders clears what is below but keeps the top folder. With the mask "*.tmp", a folder
// that also holds b.txt loses its .tmp files and stays.
void DeleteFolder(const std::string& named, std::string_view mask, bool recursive,
                  bool withVcsFolders, bool removeFolders) {
  const std::string dir = OwnName(named);
  std::error_code error;
  const auto status = fs::symlink_status(dir, error);
  if (error || !fs::exists(status)) return;
  if (fs::is_symlink(status)) {
    if (removeFolders) fs::remove(dir, error);  // the link, never its target
    return;
  }
  if (!fs::is_directory(status)) return;
  // Found before anything goes: the folder's path once it is removed.
  const std::string folder = removeFolders ? CanonicalPath(dir) : std::string();

  const auto entries = ListEntries(dir);
  if (recursive || removeFolders) {
    for (const auto& entry : entries) {
      if (!IsDotName(entry.path()) && IsRealFolder(entry)) {
        DeleteFolder(entry.path().string(), mask, true, withVcsFolders, true);
      }
    }
  }
  // Covers matching files that were not removed. Files passed over by the mask need no flag,
  // because fs::remove fails on a folder that still holds them.
  bool allDeleted = true;
  for (const auto& entry : entries) {
    if (IsDotName(entry.path()) || IsRealFolder(entry)) continue;
    if (!MatchesMaskList(entry.path().filename().string(), mask)) continue;
    // A link goes, never the file it leads to: what is known of that stays.
    const std::string known =
        entry.is_symlink(error) ? std::string() : CanonicalPath(entry.path().string());
    if (!fs::remove(entry.path(), error)) {
      allDeleted = false;
    } else if (!known.empty()) {
      ForgetDeletedFile(known);
    }
  }
  // Removing fails while anything is left. A removed folder takes along the
  // saves that wait to write files not yet there.
  if (removeFolders && allDeleted && fs::remove(dir, error)) ForgetDeletedFiles(folder);
}

// A missing or unreadable folder also counts as empty, so true does not prove that the folder
// exists.
bool IsFolderEmpty(const std::string& folder) {
  std::error_code error;
  fs::directory_iterator it(folder, error);
  return error || it == fs::directory_iterator();
}

// Returns 0 for a folder and def when nothing is found or the size cannot be read. A last part
// with "*", "?" or "[" is taken as a mask, not as a literal name.
int64_t GetFileSizeW(const std::string& fileName, int64_t def) {
  const fs::path path(fileName);
  const std::string mask = path.filename().string();
  std::error_code error;
  if (mask.find_first_of("*?[") == std::string::npos) {
    const auto status = fs::status(path, error);
    if (error || !fs::exists(status)) return def;
    if (fs::is_directory(status)) return 0;
    const auto size = fs::file_size(path, error);
    return error ? def : static_cast<int64_t>(size);
  }
  // A bare mask such as "*.txt" has no parent path and is looked up in the current folder.
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  std::vector<fs::directory_entry> matches;
  for (const auto& entry : ListEntries(folder)) {
    if (MatchesMaskList(entry.path().filename().string(), mask)) matches.push_back(entry);
  }
  if (matches.empty()) return def;
  // Directory order is unspecified, so the smallest path is chosen to get a repeatable answer: of
  // b.txt and a.txt, a.txt is measured.
  const auto first = std::min_element(matches.begin(), matches.end());
  if (first->is_directory(error)) return 0;
  const auto size = first->file_size(error);
  return error ? def : static_cast<int64_t>(size);
}

// The default of -1 tells a missing file from an empty one, which gives 0.
int64_t GetFileSize64(const std::string& fileName) {
  return GetFileSizeW(fileName, -1);
}

// With copy_options::none an existing target is an error and keeps its content; false covers that
// and any other failure.
bool CopyFileNoReplace(const std::string& source, const std::string& target) {
  std::error_code error;
  return fs::copy_file(source, target, fs::copy_options::none, error) && !error;
}

std::string FileTimeToText(fs::file_time_type fileTime) {
  const auto systemTime = std::chrono::file_clock::to_sys(fileTime);
  // to_time_t accepts only system_clock's own duration, and the converted file time may have a
  // different one, hence the cast.
  const std::time_t seconds = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(systemTime));
  std::tm local{};
  if (::localtime_r(&seconds, &local) == nullptr) return {};
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

std::string GetFileVersion(const std::string& fileName) {
  if (fileName.empty()) return kVersionText;
  std::error_code error;
  // equivalent compares the files themselves, not their names, so a link or a relative path to the
  // executable gives the version too. Other files, and paths that cannot be examined, give an
  // empty text.
  return fs::equivalent(fileName, GetExeFileName(), error) ? kVersionText : "";
}

}  // namespace orv
