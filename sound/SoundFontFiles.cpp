/*
 * Tests the preferred file first and scans the folder only if that one is missing or empty.
 */
#include "sound/SoundFontFiles.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace orv {
namespace {

bool IsReadableFile(const fs::path& path) {
  std::error_code error;
  // file_size returns the largest possible value on failure, which would pass the size test, so
  // the error must be checked as well.
  return fs::is_regular_file(path, error) && fs::file_size(path, error) > 0 && !error;
}

bool HasFontExtension(const fs::path& path) {
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".sf2";
}

}  // namespace

std::string FindSystemSoundFont(const std::string& folder) {
  const fs::path preferred = fs::path(folder) / "default-GM.sf2";
  if (IsReadableFile(preferred)) return preferred.string();
  std::vector<fs::path> fonts;
  std::error_code error;
  // With the error code, a folder that cannot be opened gives an empty loop instead of an
  // exception.
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    if (HasFontExtension(entry.path()) && IsReadableFile(entry.path())) {
      fonts.push_back(entry.path());
    }
  }
  if (fonts.empty()) return {};
  // Directory order is unspecified; taking the smallest path keeps the choice repeatable.
  return std::min_element(fonts.begin(), fonts.end())->string();
}

}  // namespace orv
