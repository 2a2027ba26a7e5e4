// Log reports for support: saved as a text file in the documents folder or
// posted to the account service.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "foundation/AppStrings.h"
#include "foundation/Dates.h"
#include "foundation/DebugLog.h"
#include "foundation/Files.h"
#include "foundation/Multipart.h"
#include "foundation/ProcessState.h"
#include "foundation/Streams.h"
#include "foundation/SystemInfo.h"
#include "foundation/TextHelpers.h"
#include "foundation/ui/Shell.h"
#include "online/HttpHelpers.h"
#include "online/OrvApi.h"
#include "shell/DataFolders.h"
#include "app/admin/OrvAdmin.h"

namespace fs = std::filesystem;

namespace orv {

namespace {

// Gathers the user's details, a few facts about the system and the text of the log files into one
// list of lines, then writes it to a file or posts it. GetLogReport does the gathering for both
// ways; the upload passes it a byte limit, which is shared out evenly among the files. Failure
// shows in the return value: saving gives an empty path, sending gives a red HTML message to
// display.
constexpr const char* kCrLf = "\r\n";
// What one upload sends of the log files at most.
constexpr int64_t kMaxUploadLogBytes = 4 * 1024 * 1024;

// The whole file, or its last MaxBytes from the start of a line.
std::string LoadLogText(const fs::path& file, int64_t max_bytes) {
  std::error_code error;
  const auto size = static_cast<int64_t>(fs::file_size(file, error));
  if (error) return {};
  // A limit of zero or less means no limit.
  if (max_bytes <= 0 || size <= max_bytes) return LoadFileText(file.string());
  std::ifstream in(file, std::ios::binary);
  // With a limit of 10 and a file of 25 bytes, reading starts at byte 15, most likely in the
  // middle of a line, which is why the text up to the first newline is dropped below.
  in.seekg(size - max_bytes);
  std::string tail(static_cast<size_t>(max_bytes), '\0');
  in.read(tail.data(), max_bytes);
  // The file may have changed since its size was taken, so the buffer is cut to what was really
  // read.
  tail.resize(static_cast<size_t>(in.gcount()));
  const size_t line_start = tail.find('\n');
  // A tail without a newline is part of one long line and is kept as it is.
  tail.erase(0, line_start == std::string::npos ? 0 : line_start + 1);
  return "(older lines left out)\n" + tail;
}

// The lines "a" and "b" give "a\r\nb\r\n" with end_each, and "a\r\nb" without it.
std::string JoinLines(const std::vector<std::string>& lines, bool end_each) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    text += lines[i];
    if (end_each || i + 1 < lines.size()) text += kCrLf;
  }
  return text;
}

// The "*.txt" files directly in Folder, by name.
std::vector<fs::path> LogFiles(const std::string& folder) {
  std::vector<fs::path> files;
  // With the error code, a folder that cannot be opened gives an empty walk instead of an
  // exception.
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    std::error_code status_error;
    if (entry.path().extension() == ".txt" && entry.is_regular_file(status_error))
      files.push_back(entry.path());
  }
  // A directory is listed in no particular order; sorting keeps the report's order steady.
  std::sort(files.begin(), files.end());
  return files;
}

// Splits at "\n" and strips one "\r" before it, so both kinds of line ending come out alike.
// "a\r\nb\n" gives "a" and "b": a final newline adds no empty line, and empty text adds nothing.
void AppendFileLines(const std::string& text, std::vector<std::string>& lines) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
}

}  // namespace

std::vector<std::string> TOrvAdmin::GetLogReport(int64_t max_log_bytes) const {
  std::vector<std::string> lines;
  if (IsLoggedIn()) {
    lines.push_back("User: " + user_);
    lines.push_back("Nick: " + GetUserCredential("handle"));
    lines.push_back("Name: " + GetUserCredential("name"));
    lines.push_back("Mail: " + GetUserCredential("email"));
  } else {
    lines.emplace_back("Unregistered");
  }
  lines.push_back("Date: " + FormatYMDHN("- :"));
  lines.push_back("Path: " + GetExeFileName());
  lines.push_back("Syst: Linux " + GetOSVersionText() + " (" + GetWindowsVersion() + ")");
  lines.push_back("Lang: " + GetUILanguageName());
  lines.emplace_back();
  const std::vector<fs::path> files = LogFiles(LogsFolder);
  // For 4194304 bytes and 3 files the share is 1398101 bytes each; what a short file leaves over
  // is not passed on. The divisor is at least 1, so an empty folder does not divide by zero.
  const int64_t share =
      max_log_bytes > 0 ? max_log_bytes / static_cast<int64_t>(std::max<size_t>(files.size(), 1))
                        : 0;
  for (const fs::path& file : files) {
    std::error_code error;
    if (!fs::exists(file, error)) continue;
    const std::string text = LoadLogText(file, share);
    lines.push_back("============= " + file.filename().string() + " ==============");
    AppendFileLines(text, lines);
    lines.emplace_back();
  }
  return lines;
}

std::string TOrvAdmin::SaveLogs() {
  const std::string folder = GetPersonalFolder();
  if (folder.empty() || !ForceDirectoriesW(folder)) {
    LogError("Logs: no documents folder");
    return {};
  }
  const std::string file = folder + "orv3_logs_" + FormatYMDHN("") + ".txt";
  DeleteFileIfExists(file);
  if (!SaveFileText(JoinLines(GetLogReport(), true), file)) {
    LogError("Logs: could not write " + file);
    return {};
  }
  ShowInExplorer(folder, ExtractFileNameW(file));
  return file;
}

std::string TOrvAdmin::SendLogs(const std::string& message) {
  const std::string failure =
      "<font color=red><b>" + Translate("There was a problem sending the logs.") + " " +
      Translate("Check your internet connection and try again") + "</b></font>";
  const bool registered = IsLoggedIn();
  const auto value = [&](const char* name) {
    return registered ? GetUserCredential(name) : std::string();
  };
  TMemoryStream body;
  // The chain stops at the first field that cannot be written, and nothing is sent then.
  const bool written =
      AddMultipartField(body, "user_info",
                        value("handle") + " - " + value("name") + " - " + value("email")) &&
      AddMultipartField(body, "message", message) &&
      AddMultipartField(body, "logs",
                        std::string("<pre>") + kCrLf +
                            JoinLines(GetLogReport(kMaxUploadLogBytes), false) + "</pre>");
  if (!written) {
    LogError("Logs: the report could not be packed");
    return failure;
  }
  EndMultipart(body);
  const std::string base = GetHttpOptions().service_url;
  if (base.empty()) {
    LogError("Logs: no service");
    return failure;
  }
  const std::string url = base + "/c/?o=send_logs";
  std::string reply;
  int status = kHttpOwnFailure;
  // Reset before the upload starts, so that an earlier cancel does not stop this one.
  logs_cancel_ = false;
  logs_sending_ = true;
  RunOffGuiThread([&] {
    // Any exception becomes a failure status here, so that it neither leaves the worker nor skips
    // the clearing of logs_sending_.
    try {
      status = HttpText(url, &body, reply, &logs_cancel_);
    } catch (...) {
      status = kHttpOwnFailure;
    }
  });
  logs_sending_ = false;
  // An error page may hold the word too: only a successful reply counts.
  if (!HttpCodeOk(status) || reply.find(">OK<") == std::string::npos) return failure;
  return Translate("<b>Runtime logs sent successfully</b>");
}

}  // namespace orv
