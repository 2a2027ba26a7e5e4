#include "online/SyncBases.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <unordered_set>

#include "foundation/DebugLog.h"
#include "foundation/Files.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kBaseExtension = ".base";

// A base file holds the code of its version on its first line, then the
// document's text.
std::string BaseFileText(std::string_view code, std::string_view text) {
  std::string file_text;
  file_text.reserve(code.size() + 1 + text.size());
  file_text.append(code).append(1, '\n').append(text);
  return file_text;
}

}  // namespace

TSyncBases::TSyncBases(std::string folder) : root_(std::move(folder)) {
  if (!root_.empty() && root_.back() != '/') root_ += '/';
  root_.append(kFolderName).append(1, '/');
}

std::string TSyncBases::BaseFile(const std::string& relative) const {
  return root_ + relative + std::string(kBaseExtension);
}

bool TSyncBases::Keep(const std::string& relative, std::string_view code,
                      std::string_view text) const {
  if (relative.empty() || code.empty() || code.find('\n') != std::string_view::npos || text.empty())
    return false;
  SaveErrorScope keep_the_callers_reason;
  if (SaveUnflushedFileText(BaseFileText(code, text), BaseFile(relative))) return true;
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

void TSyncBases::DropAllBut(const std::vector<std::string>& documents) const {
  std::error_code error;
  const fs::path root(root_);
  if (!fs::is_directory(root, error)) return;
  const std::unordered_set<std::string> kept(documents.begin(), documents.end());
  std::vector<fs::path> gone;
  for (auto it = fs::recursive_directory_iterator(root, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (!it->is_regular_file(error)) continue;
    std::string relative = it->path().lexically_relative(root).generic_string();
    if (!relative.ends_with(kBaseExtension)) continue;
    relative.resize(relative.size() - kBaseExtension.size());
    if (!kept.contains(relative)) gone.push_back(it->path());
  }
  for (const fs::path& file : gone) fs::remove(file, error);
}

}  // namespace orv
