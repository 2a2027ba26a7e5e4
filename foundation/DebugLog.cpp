/*
 * Builds log, watch and trace text and passes it to the one TDebugMonitor of the process. The log
 * routines end in LogText, which writes the line through the monitor, keeps it in HeldLines while
 * there is no monitor, or drops it; the debug ones ask for developer mode first. Watches and
 * traces reach the monitor through WithMonitor. The monitor pointer, HeldLines and WatchCounters
 * are used under DebugMonitorLock, which is recursive, so a routine holding it can call another
 * that takes it. KeepLinesUntilTheLogOpens has to run before StartDebugMonitor for early lines to
 * be kept.
 */
#include "foundation/DebugLog.h"

#include <map>
#include <memory>
#include <vector>

#include "foundation/FileQueries.h"
#include "foundation/ProcessState.h"
#include "foundation/TextHelpers.h"

namespace orv {
namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// name -> count of CountWatch, made on first use.
std::unique_ptr<std::map<std::string, int64_t, std::less<>>> WatchCounters;

// Lines logged while no monitor exists, kept for the log once it opens; none
// kept until KeepLinesUntilTheLogOpens.
std::unique_ptr<std::vector<std::string>> HeldLines;
// Bounds the memory used when the log opens late or not at all. Once the list is full, newer lines
// are dropped and the earliest stay.
constexpr size_t kHeldLinesLimit = 1000;

// Tested after a character has been added, so a result can reach 10001 bytes.
constexpr size_t kPlainTextLimit = 10000;
constexpr size_t kTraceLineValueLimit = 1000;

// Runs action with the monitor while holding its lock, so the monitor cannot
// be destroyed meanwhile.
template <typename Action>
void WithMonitor(Action&& action) {
  Guard guard(DebugMonitorLock());
  if (TDebugMonitor* monitor = DebugMonitor.load()) action(*monitor);
}

// Writes the lines held for the log, and holds no more.
void WriteHeldLines(TDebugMonitor& monitor) {
  if (!HeldLines) return;
  // Moving the list out leaves HeldLines null before the first write, which ends the holding.
  // WriteLine puts its own time on each line, so held lines show when the log opened, not when
  // they were logged.
  const std::unique_ptr<std::vector<std::string>> lines = std::move(HeldLines);
  for (const std::string& line : *lines) monitor.WriteLine(line);
}

std::string NameEquals(std::string_view name, std::string_view value) {
  std::string line(name);
  line += '=';
  line += value;
  return line;
}

std::string NameEqualsPair(std::string_view name, int64_t a, int64_t b) {
  return NameEquals(name, std::to_string(a) + "," + std::to_string(b));
}

// The prefix and the mode test sit here for the whole Debug group. Callers have built their text
// by then, so outside developer mode the string is made and thrown away.
void DebugLine(const std::string& text) {
  if (IsDebugMode()) LogText("(dbg)" + text);
}

}  // namespace

TDebugMonitor* StartDebugMonitor(QObject* owner, std::string logFile, std::string watchFile,
                                 bool /*showViewer*/, TWatchChangeEvent onWatchChange) {
  ResolveMonitorFileName(logFile, "logs");
  ResolveMonitorFileName(watchFile, "watches");
  Guard guard(DebugMonitorLock());
  TDebugMonitor* monitor = DebugMonitor.load();
  // The constructor stores the new monitor in DebugMonitor. A reused monitor keeps its first
  // parent, and owner is then ignored.
  if (monitor == nullptr) monitor = new TDebugMonitor(owner);  // owned by owner, or by the process
  monitor->SetLogFile(logFile);
  monitor->SetWatchFileName(watchFile);
  monitor->SetOnWatchChange(std::move(onWatchChange));
  // The empty name asks GetFileVersion for the program's own version; the final blank parts it
  // from the time that StartTraceRun appends.
  monitor->SetTraceHeader("W." + GetFileVersion("") + " ");
  // Has to follow SetLogFile, because WriteLine drops text while the log name is empty and the
  // held list is gone after this call. With the lock still held, no line of another thread can get
  // in front of the held ones.
  WriteHeldLines(*monitor);
  return monitor;
}

void KeepLinesUntilTheLogOpens() {
  Guard guard(DebugMonitorLock());
  // A repeated call keeps the lines gathered so far. With a monitor present no list is made, as
  // LogText would go to the monitor anyway.
  if (!HeldLines && DebugMonitor.load() == nullptr)
    HeldLines = std::make_unique<std::vector<std::string>>();
}

void ResolveMonitorFileName(std::string& name, std::string_view def) {
  if (name.empty()) {
    name = GetExeFolder() + std::string(def) + ".txt";
    return;
  }
  // The search for the dot starts at the second character, so a leading dot is no extension:
  // "my.txt" qualifies, while "logs", ".log" and "sub/my.txt" do not.
  const bool bareWithExtension =
      name.find('.', 1) != std::string::npos && name.find_first_of("/\\") == std::string::npos;
  if (bareWithExtension && IsDeveloperMode()) name = GetExeFolder() + name;
}

void LogText(std::string_view text) {
  // Run only where the line is written or held, so a dropped line costs no HTML conversion. The
  // test is exact: "<HTML>" or "<html lang=" is logged as it stands.
  const auto line = [text] {
    return text.substr(0, 6) == "<html>" ? HtmlToPlainText(text) : std::string(text);
  };
  Guard guard(DebugMonitorLock());
  if (TDebugMonitor* monitor = DebugMonitor.load()) {
    monitor->WriteLine(line());
  } else if (HeldLines && HeldLines->size() < kHeldLinesLimit) {
    HeldLines->push_back(line());
  }
}

void LogInt(std::string_view name, int64_t value) {
  LogText(NameEquals(name, std::to_string(value)));
}

void LogInts(std::string_view name, int64_t a, int64_t b) {
  LogText(NameEqualsPair(name, a, b));
}

void LogNameValue(std::string_view name, std::string_view text) {
  LogText(NameEquals(name, text));
}

void LogError(std::string_view text, bool /*showLog*/) {
  LogText("ERROR: " + std::string(text));
}

void LogException(std::string_view text, bool /*showLog*/) {
  LogText("EXCEPTION: " + std::string(text) + "[/EX]");
}

void LogWarning(std::string_view text, bool /*showLog*/) {
  LogText("WARNING: " + std::string(text));
}

void ReportException(std::string_view text) {
  LogException(text, false);
}

void DebugText(std::string_view text) {
  DebugLine(std::string(text));
}

void DebugInt(std::string_view name, int64_t value) {
  DebugLine(NameEquals(name, std::to_string(value)));
}

void DebugInts(std::string_view name, int64_t a, int64_t b) {
  DebugLine(NameEqualsPair(name, a, b));
}

void DebugNameValue(std::string_view name, std::string_view text) {
  DebugLine(NameEquals(name, text));
}

void ShowDebugViewer() {}

bool IsDebugMode() {
  return IsDeveloperMode();
}

void SetWatch(std::string_view name, std::string_view value) {
  WithMonitor([&](TDebugMonitor& monitor) { monitor.SetWatch(name, value); });
}

void SetWatchInt(std::string_view name, int64_t value) {
  SetWatch(name, std::to_string(value));
}

// The lock spans the count and the watch, so the value shown cannot fall behind that of another
// thread. A first call with the default delta on "x" returns 1 and sets the watch "x#" to 1. A
// count of 0 stays visible, since only an empty text removes a watch.
int64_t CountWatch(std::string_view name, int64_t delta) {
  Guard guard(DebugMonitorLock());
  if (!WatchCounters)
    WatchCounters = std::make_unique<std::map<std::string, int64_t, std::less<>>>();
  auto at = WatchCounters->find(name);
  if (at == WatchCounters->end()) at = WatchCounters->emplace(std::string(name), 0).first;
  at->second += delta;
  const int64_t count = at->second;
  SetWatch(std::string(name) + "#", std::to_string(count));
  return count;
}

void Trace(std::string_view name, std::string_view value) {
  WithMonitor([&](TDebugMonitor& monitor) { monitor.TraceValue(name, value); });
}

void TraceInt(std::string_view name, int64_t value) {
  Trace(name, std::to_string(value));
}

// "speed 12 km" traces speed with the value "12 km". Text without a blank, or with one at the
// start, is ignored, so a command needs a blank behind it: "begin " works, "begin" does not.
void TraceLine(std::string_view text) {
  const size_t blank = text.find(' ');
  if (blank == std::string_view::npos || blank == 0) return;
  Trace(text.substr(0, blank), TrimText(text.substr(blank + 1)).substr(0, kTraceLineValueLimit));
}

// Depth counts open angle brackets, and characters are kept only at depth 0. "<body><p>Hi\r\n
// there</p>" gives "Hi there", but "a<br>b" gives "ab", because a tag alone adds no blank.
// Entities such as "&amp;" are not decoded. Without "<body" the whole text is read.
std::string HtmlToPlainText(std::string_view html) {
  const size_t body = html.find("<body");
  std::string_view rest = html.substr(body == std::string_view::npos ? 0 : body);
  std::string result;
  int depth = 0;
  for (const char c : rest) {
    const auto code = static_cast<unsigned char>(c);
    if (c == '<') {
      ++depth;
    } else if (c == '>') {
      --depth;
    } else if (code >= 1 && code <= 32) {
      if (depth == 0 && !result.empty() && result.back() != ' ') result += ' ';
    } else if (depth == 0) {
      result += c;
      if (result.size() > kPlainTextLimit) break;
    }
  }
  return result;
}

// When another thread changes the depth first, the exchange fails and reloads depth, so next is
// worked out again from the new value. From -10 a delta of -1 gives -11, which becomes 0.
int AdjustYieldBlock(int delta) {
  int depth = YieldBlockDepth.load();
  int next = 0;
  do {
    next = depth + delta;
    if (next < -10) next = 0;
  } while (!YieldBlockDepth.compare_exchange_weak(depth, next));
  return next;
}

}  // namespace orv
