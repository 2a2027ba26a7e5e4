/*
 * Keeps the log, the watch file and the trace file behind one recursive lock. WriteLine appends to
 * the log and rewrites it whole when its head is due for cutting; SetWatch updates a list and
 * writes it out in full; TraceValue steers a small state machine over a list that is loaded from
 * the trace file and saved back to it. SetLogFile has to come before lines and traces, since it
 * names both files. Exceptions from this file work are swallowed, so diagnostics do not fail the
 * code that calls them.
 */
#include "foundation/DebugMonitor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "foundation/Clock.h"
#include "foundation/Codecs.h"
#include "foundation/Dates.h"
#include "foundation/Files.h"
#include "foundation/ProcessState.h"
#include "foundation/TextHelpers.h"

namespace orv {

std::atomic<TDebugMonitor*> DebugMonitor{nullptr};
std::atomic<int> YieldBlockDepth{0};

std::recursive_mutex& DebugMonitorLock() {
  static auto* lock = new std::recursive_mutex;  // outlives every static destructor
  return *lock;
}

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// The log may pass the limit by this much before it is cut. A cut brings it back to about 200000
// bytes, so the costly rewrite comes once for roughly each 1000 bytes logged and not with each
// line.
constexpr int64_t kCutSlack = 1000;
constexpr size_t kMaxTraceLines = 200;
constexpr size_t kTraceLinesAfterTrim = 160;
constexpr size_t kTraceLinesKeptBeforeHeader = 120;

bool IsTraceHeader(const std::string& line) {
  return line.rfind("-- ", 0) == 0;
}

// Drops the oldest whole lines once the log is more than kCutSlack bytes over
// the limit: everything up to the last line feed at or before the excess,
// provided that line feed lies beyond the first 100 bytes.
void CutLogHead(std::string& log) {
  // A log of 201500 bytes has an excess of 1500. The search then goes back from index 1499 to a
  // line feed, and as no more than the excess is erased, at least 200000 bytes remain.
  const int64_t excess = static_cast<int64_t>(log.size()) - TDebugMonitor::kSizeLimit;
  if (excess <= kCutSlack) return;
  const size_t lineFeed = log.rfind('\n', static_cast<size_t>(excess - 1));
  if (lineFeed != std::string::npos && lineFeed + 1 > 100) log.erase(0, lineFeed + 1);
}

// Appends the line in one write; a short write is undone, so the log never
// holds half a line. False when the file cannot be opened (its folder may be
// missing).
bool AppendWhole(const std::string& fileName, const std::string& line) {
  // O_APPEND places the write at the current end of the file, and O_CREAT makes a missing log but
  // not a missing folder.
  const int fd = ::open(fileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  struct stat before {};
  const bool sized = ::fstat(fd, &before) == 0;
  ssize_t written = 0;
  do {
    written = ::write(fd, line.data(), line.size());
  } while (written < 0 && errno == EINTR);
  // Covers a failed write as well, where written is -1. The answer is true all the same, so
  // WriteLine gives the line up and does not go on to load and rewrite the file.
  if (written != static_cast<ssize_t>(line.size()) && sized) {
    [[maybe_unused]] const int ignored = ::ftruncate(fd, before.st_size);
  }
  ::close(fd);
  return true;
}

// A log that does not exist yet counts as 0 bytes, which sends WriteLine to the append that
// creates it.
int64_t FileSizeOrZero(const std::string& fileName) {
  std::error_code error;
  const auto size = std::filesystem::file_size(fileName, error);
  return error ? 0 : static_cast<int64_t>(size);
}

}  // namespace

// Replaces whatever monitor DebugMonitor held before; StartDebugMonitor avoids that by reusing the
// one it finds.
TDebugMonitor::TDebugMonitor(QObject* owner) : QObject(owner) {
  Guard guard(DebugMonitorLock());
  DebugMonitor = this;
}

TDebugMonitor::~TDebugMonitor() {
  Guard guard(DebugMonitorLock());
  TDebugMonitor* self = this;
  // Clears the global only while it still points to this object, so destroying an older monitor
  // leaves a newer one in place.
  DebugMonitor.compare_exchange_strong(self, nullptr);
}

std::vector<std::string> TDebugMonitor::Watches() const {
  Guard guard(DebugMonitorLock());
  return watches_;
}

std::string TDebugMonitor::LogFileName() const {
  Guard guard(DebugMonitorLock());
  return log_file_name_;
}

int64_t TDebugMonitor::TraceStart() const {
  Guard guard(DebugMonitorLock());
  return trace_start_;
}

std::vector<std::string> TDebugMonitor::Traces() const {
  Guard guard(DebugMonitorLock());
  return traces_;
}

std::string TDebugMonitor::TraceFileName() const {
  Guard guard(DebugMonitorLock());
  return trace_file_name_;
}

TTraceState TDebugMonitor::TraceState() const {
  Guard guard(DebugMonitorLock());
  return trace_state_;
}

std::string TDebugMonitor::TraceHeader() const {
  Guard guard(DebugMonitorLock());
  return trace_header_;
}

std::string TDebugMonitor::WatchFileName() const {
  Guard guard(DebugMonitorLock());
  return watch_file_name_;
}

// Traces already in memory stay and go to the new trace file with the next save.
void TDebugMonitor::SetLogFile(const std::string& name) {
  Guard guard(DebugMonitorLock());
  if (name == log_file_name_) return;
  log_file_name_ = name;
  trace_file_name_ = ExtractFilePathW(name) + "debug_traces.txt";
}

void TDebugMonitor::SetWatchFileName(const std::string& name) {
  Guard guard(DebugMonitorLock());
  watch_file_name_ = name;
}

void TDebugMonitor::SetTraceHeader(const std::string& header) {
  Guard guard(DebugMonitorLock());
  trace_header_ = header;
}

void TDebugMonitor::SetOnWatchChange(TWatchChangeEvent handler) {
  Guard guard(DebugMonitorLock());
  on_watch_change_ = std::move(handler);
}

void TDebugMonitor::WriteLine(std::string_view text) {
  Guard guard(DebugMonitorLock());
  if (log_file_name_.empty()) return;
  try {
    std::string line = FormatHNSZ(":");
    line += ' ';
    line += text;
    line += "\r\n";
    // Taken inside the monitor's lock; the opposite order elsewhere could leave two threads
    // waiting for each other. It spans the size check, the append and the rewrite, so other
    // holders of FileLock cannot change the log between loading and saving.
    std::lock_guard<std::recursive_mutex> fileGuard(FileLock);
    const SaveErrorScope caller_error;
    // Appending gives the same bytes as rewriting while no cut is due.
    if (FileSizeOrZero(log_file_name_) - kSizeLimit <= kCutSlack &&
        AppendWhole(log_file_name_, line)) {
      return;
    }
    // Reached when a cut is due or the log could not be opened for appending. The head is cut
    // before the new line is added, so that line cannot be cut away itself.
    std::string log = LoadFileText(log_file_name_);
    CutLogHead(log);
    log += line;
    SaveFileText(log, log_file_name_);
  } catch (...) {
    // The line is lost; logging never fails its caller.
  }
}

void TDebugMonitor::SetWatch(std::string_view name, std::string_view value) {
  Guard guard(DebugMonitorLock());
  // The "=" has to follow the name directly, so setting "a" does not touch the line "ab=1".
  const auto at = std::find_if(watches_.begin(), watches_.end(), [&](const std::string& line) {
    return line.size() > name.size() && line.compare(0, name.size(), name) == 0 &&
           line[name.size()] == '=';
  });
  std::string line = std::string(name) + "=" + std::string(value);
  if (value.empty()) {
    if (at != watches_.end()) watches_.erase(at);
  } else if (at != watches_.end()) {
    *at = std::move(line);
  } else {
    watches_.push_back(std::move(line));
  }
  // The list already holds the change here. A handler that throws skips the file for this call,
  // and the next SetWatch writes the full list.
  try {
    if (on_watch_change_) on_watch_change_(this, std::string(name), std::string(value));
    // An empty list deletes the watch file.
    const SaveErrorScope caller_error;
    if (!watch_file_name_.empty()) SaveFileText(JoinTextLines(watches_), watch_file_name_);
  } catch (...) {
    // Watches are diagnostics: a failing handler or write is not the caller's problem.
  }
}

// An armed or stopped trace keeps its state: after "stop" and "clear", values are still ignored
// until the next "begin".
void TDebugMonitor::ClearTraces() {
  Guard guard(DebugMonitorLock());
  if (trace_state_ == TTraceState::tsRunning) trace_state_ = TTraceState::tsIdle;
  traces_.clear();
  try {
    DeleteFileIfExists(trace_file_name_);
  } catch (...) {
  }
}

// SaveTraces replaces the whole file, so runs from an earlier process have to be read in first or
// they would be lost. Once the list has lines, the file is not read again.
void TDebugMonitor::LoadTracesFromFile() {
  if (!traces_.empty() || !FileExistsW(trace_file_name_)) return;
  traces_ = SplitTextLines(LoadFileText(trace_file_name_));
}

// A header at the end of the list belongs to a run that recorded nothing, so it is removed before
// the new one is added. The tick count taken here is the zero point for the times in this run's
// entries.
void TDebugMonitor::StartTraceRun() {
  while (!traces_.empty() && IsTraceHeader(traces_.back())) traces_.pop_back();
  trace_start_ = GetTickCount64();
  traces_.push_back("-- " + trace_header_ + FormatYMDHN("- :"));
  trace_state_ = TTraceState::tsRunning;
}

// With 201 lines, the last 160 are kept first. Lines are then dropped from the front until a
// header leads the list, but 120 always stay, so a list without a header in its first 40 lines is
// cut to exactly 120.
void TDebugMonitor::TrimTraces() {
  if (traces_.size() <= kMaxTraceLines) return;
  traces_.erase(traces_.begin(), traces_.end() - kTraceLinesAfterTrim);
  auto first = traces_.begin();
  while (traces_.end() - first > static_cast<ptrdiff_t>(kTraceLinesKeptBeforeHeader) &&
         !IsTraceHeader(*first)) {
    ++first;
  }
  traces_.erase(traces_.begin(), first);
}

void TDebugMonitor::SaveTraces() {
  const SaveErrorScope caller_error;
  SaveFileText(JoinTextLines(traces_), trace_file_name_);
}

// "begin" only arms the trace; the header is written with the first value that is not empty, so a
// run without values leaves no mark. An idle trace opens a run in the same way without "begin".
// Within a run a name has one line, which later values overwrite in place.
void TDebugMonitor::TraceValue(std::string_view name, std::string_view value) {
  Guard guard(DebugMonitorLock());
  try {
    const std::string trimmedName = TrimText(name);
    const std::string command = UpperCaseAscii(trimmedName);
    if (command.empty()) return;
    if (command == "BEGIN" || command == "START") {
      trace_state_ = TTraceState::tsArmed;
      return;
    }
    if (command == "END" || command == "STOP") {
      trace_state_ = TTraceState::tsStopped;
      return;
    }
    if (command == "DELETE" || command == "CLEAR") {
      ClearTraces();
      return;
    }
    std::string text = TrimText(value);
    // These values end a name and remove its line from the run. Unlike the commands they are
    // matched by case, so "End" is recorded as text.
    if (text == "0" || text == "end" || text == "done") text.clear();
    const std::string key = trimmedName + "=";
    // Tested before the list is loaded, so a stopped trace leaves the file untouched.
    if (trace_state_ == TTraceState::tsStopped) return;

    LoadTracesFromFile();
    if (trace_state_ == TTraceState::tsIdle || trace_state_ == TTraceState::tsArmed) {
      if (text.empty()) return;
      StartTraceRun();
    }
    TrimTraces();

    // A value of 12 for speed, 40 milliseconds into the run, gives "speed=12 @ 40".
    const std::string entry =
        text.empty() ? std::string()
                     : key + text + " @ " + Int64ToStrGrouped(GetTickCount64() - trace_start_);
    // The search runs from the newest line back to the nearest header, so entries of earlier runs
    // are not changed. Reaching the header means that the name is new in this run.
    for (auto it = traces_.rbegin(); it != traces_.rend(); ++it) {
      if (IsTraceHeader(*it)) {
        if (text.empty()) return;
        // Adding to the vector may invalidate the iterator, so the loop has to be left straight
        // after.
        traces_.push_back(entry);
        break;
      }
      if (it->rfind(key, 0) == 0) {
        if (text.empty()) {
          // The base of a reverse iterator lies one past its element, so the base of the next one
          // is the matched line itself.
          traces_.erase(std::next(it).base());
        } else {
          *it = entry;
        }
        break;
      }
      if (std::next(it) == traces_.rend()) return;
    }
    if (traces_.empty()) return;
    SaveTraces();
  } catch (...) {
    // Tracing never fails its caller, on any thread.
  }
}

}  // namespace orv
