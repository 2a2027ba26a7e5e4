/*
 * Copies a user's document into a folder named after the current hour, so a later backup within
 * the same hour goes to the same path.
 */
#include "foundation/xml/UserBackup.h"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "foundation/Dates.h"
#include "foundation/DebugLog.h"
#include "foundation/xml/XmlFile.h"

namespace orv {

std::string BackupFolder;

void BackupUserFile(TXmlFile* file) {
  static constexpr std::string_view kMarker = "/users/";
  if (file == nullptr || BackupFolder.empty()) return;
  const std::string path = file->GetFileName();
  const size_t at = path.rfind(kMarker);
  if (at == std::string::npos) return;

  std::string target = BackupFolder;
  if (target.back() != '/') target += '/';
  // The last "/users/" counts, and its closing slash is kept: "/data/users/ann/a.xml" adds
  // "/ann/a.xml" after the hour.
  target += FormatYMDH("/") + path.substr(at + kMarker.size() - 1);

  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(target).parent_path(), error);
  if (error) {
    LogError("Backup folder not created: " + target);
    return;
  }
  // A copy: the document keeps its own file and its pending save.
  file->SaveAs(target, false);
}

}  // namespace orv
