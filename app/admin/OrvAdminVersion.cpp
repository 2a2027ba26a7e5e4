// New versions: the announcement of the account service, the checked
// download in the installer folder, handing it to the user, and the
// installer's tag.

#include <filesystem>
#include <system_error>

#include "foundation/AppStrings.h"
#include "foundation/Clock.h"
#include "foundation/Conversions.h"
#include "foundation/DebugLog.h"
#include "foundation/Files.h"
#include "foundation/ProcessState.h"
#include "foundation/TextHelpers.h"
#include "foundation/ui/Shell.h"
#include "foundation/xml/LocalConfig.h"
#include "online/FolderSync.h"
#include "online/HttpHelpers.h"
#include "platform/Dialogs.h"
#include "shell/DataFolders.h"
#include "app/OrvSettings.h"
#include "app/admin/OrvAdmin.h"

namespace fs = std::filesystem;

namespace orv {

namespace {

// Counted from the announcement's time stamp, not from the download: a file fetched six days after
// it is kept for about one more day.
constexpr double kDownloadKeepDays = 7.0;
constexpr size_t kMaxTagLength = 100;
// GetNewVersionInfo and CleanUpDownloads both look up this node, so the file name and the time
// stamp come from the same announcement.
const char* const kAnnouncementPath = "official_version_win";

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The announcement in a path: percent-encoded except letters, digits,
// "-", ".", "_", "~" and ",".
std::string EncodeBlobName(std::string_view announcement) {
  std::string encoded = UrlEncode(announcement);
  // A literal "%2C" in the announcement is not touched, since its percent sign has already become
  // "%25".
  for (size_t at = encoded.find("%2C"); at != std::string::npos; at = encoded.find("%2C", at + 1))
    encoded.replace(at, 3, ",");
  return encoded;
}

}  // namespace

// Takes everything from the first digit to the last, whatever stands between: "orv-3.2.exe" gives
// "3.2", but "orv-3.2-x64.exe" gives "3.2-x64". A name without digits gives an empty string, which
// GetNewVersionInfo treats as no announcement.
std::string ExtractVersionDigits(std::string_view file_name) {
  const size_t first = file_name.find_first_of("0123456789");
  if (first == std::string_view::npos) return {};
  const size_t last = file_name.find_last_of("0123456789");
  return std::string(file_name.substr(first, last - first + 1));
}

// Matches lower case only, so ReadInstallerConfig lowers the text before passing it in.
std::string ParseInstallerTag(std::string_view text) {
  const size_t close = text.find("</a>");
  if (close != std::string_view::npos) {
    const std::string_view before = text.substr(0, close);
    // The nearest "<a>" before the first "</a>" counts. A closing tag without an opening one ends
    // with no tag; the scan below is not tried.
    const size_t open = before.rfind("<a>");
    if (open == std::string_view::npos) return {};
    return TrimText(before.substr(open + 3)).substr(0, kMaxTagLength);
  }
  std::string digits;
  // Reads backwards and never looks at the first two characters. In "setup_b12.exe" it passes over
  // "exe" and the dot, collects 2 and 1, and returns "b12" on reaching the "b".
  for (size_t i = text.size(); i-- > 2;) {
    const char c = text[i];
    if (IsDigit(c)) {
      digits.insert(digits.begin(), c);
    } else if (c == '/' || c == '\\') {
      return {};
    } else if (c >= 'a' && c <= 'z') {
      if (digits.empty()) continue;
      // The letter "a" is dropped and any other is kept: "a12" gives "12", "b12" gives "b12".
      return c == 'a' ? digits : c + digits;
    } else if (!digits.empty()) {
      // The digits must directly follow a letter, so "setup_12.exe" has no tag.
      return {};
    }
  }
  return {};
}

TNewVersionInfo TOrvAdmin::GetNewVersionInfo() {
  TNewVersionInfo info;
  if (config_ == nullptr) return info;
  const TXMLNode* announcement = config_->FindNode(kAnnouncementPath, false);
  if (announcement == nullptr) return info;
  const std::string& text = announcement->GetText();
  // Only the part behind the last comma is the file name; the whole text, comma included, goes
  // into the download address below.
  const size_t comma = text.rfind(',');
  if (comma == std::string::npos) return info;
  const std::string name = text.substr(comma + 1);
  const std::string version = ExtractVersionDigits(name);
  // The name is joined to the installer folder: a path is no announcement.
  if (name.find('.') == std::string::npos || version.empty() || !IsPlainFileName(name)) {
    return info;
  }
  // Only equality is tested: any other version, even a lower one, is offered as new.
  if (version == RunningVersion) return info;
  info.version = version;
  info.file_name = name;
  info.installer_folder = InstallerFolder;
  const int64_t size = announcement->GetAttrInt64("size");
  info.size = size > 0 ? size : -1;
  // A file that passes the check ends the search here, so the address is filled in only while a
  // download is still needed.
  if (VerifyInstallerDownload(InstallerFolder + name, InstallerFolder, info.size)) {
    info.downloaded = true;
    return info;
  }
  const std::string base = GetHttpOptions().service_url;
  if (!base.empty()) info.url = base + "/api/blob_get/" + EncodeBlobName(text);
  return info;
}

// True means the user agreed and the file was shown, not that it was installed.
bool TOrvAdmin::InstallNewVersion() {
  const TNewVersionInfo info = GetNewVersionInfo();
  if (!info.downloaded) return false;
  const AskAnswer answer =
      Ask(Translate("Ready to install the latest version:") + " ORV " + info.version,
          AskButtons::OkCancel);
  if (answer != AskAnswer::Ok && answer != AskAnswer::Yes) return false;
  RunInstaller(info.version, info.installer_folder + info.file_name);
  return true;
}

void TOrvAdmin::RunInstaller(const std::string& version, const std::string& file_name) {
  // A downloaded program is never started from here: the user gets the
  // checked file in the file manager and installs it with the system's tools.
  LogText("New version " + version + ": showing " + file_name);
  ShowInExplorer(ExtractFilePathW(file_name), ExtractFileNameW(file_name));
}

void TOrvAdmin::CleanUpDownloads() {
  if (InstallerFolder.empty()) return;
  // Once the announced version is the running one, this reports no download, and its installer is
  // deleted with the rest.
  const TNewVersionInfo info = GetNewVersionInfo();
  fs::path keep;
  if (info.downloaded && config_ != nullptr) {
    const TXMLNode* announcement = config_->FindNode(kAnnouncementPath, false);
    const double stamp = announcement != nullptr ? announcement->GetTimeStamp() : 0;
    if (stamp > 0 && Now() - stamp <= kDownloadKeepDays)
      keep = info.installer_folder + info.file_name;
  }
  std::error_code error;
  // Paths are collected first, because it is unspecified whether a directory iterator notices
  // files removed during its walk.
  std::vector<fs::path> doomed;
  for (const fs::directory_entry& entry : fs::directory_iterator(InstallerFolder, error)) {
    std::error_code status_error;
    // Looks at the link itself, so a link to a directory is not skipped as a directory but removed
    // as a link.
    const fs::file_status status = entry.symlink_status(status_error);
    if (status_error || fs::is_directory(status)) continue;
    if (!keep.empty() && !fs::is_symlink(status) && entry.path() == keep) continue;
    doomed.push_back(entry.path());
  }
  for (const fs::path& path : doomed) {
    // A link goes itself; its target stays.
    if (!fs::remove(path, error)) LogWarning("Could not delete " + path.filename().string());
  }
}

std::string TOrvAdmin::ReadInstallerConfig() {
  if (config_ == nullptr) return {};
  // A tag stored earlier wins, and the installer's files are then left untouched.
  std::string tag = config_->GetAttr("a");
  if (!tag.empty()) return tag;
  if (InstallerConfigFolder.empty()) return {};
  for (const char* name : {"installer.cfg", "installer.inf"}) {
    const std::string file = InstallerConfigFolder + name;
    if (!FileExistsW(file)) continue;
    // The first file that yields a tag decides. The other is still deleted, as is a file that
    // yields none.
    if (tag.empty()) tag = ParseInstallerTag(LowerCaseAscii(LoadFileText(file)));
    DeleteFileIfExists(file);
  }
  if (!tag.empty()) {
    config_->SetAttr("a", tag);
    config_->Save("\t");
  }
  return tag;
}

}  // namespace orv
