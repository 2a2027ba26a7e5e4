#pragma once

#include <QObject>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/DebugMonitor.h"

namespace orv {

// Creates DebugMonitor (or reuses it) with the log and watch files resolved
// by ResolveMonitorFileName ("logs" and "watches" when empty) and stamps its
// trace runs with the program's version. ShowViewer has no effect: there is
// no external log viewer.
TDebugMonitor* StartDebugMonitor(QObject* owner, std::string logFile, std::string watchFile,
                                 bool showViewer = false, TWatchChangeEvent onWatchChange = {});

// From now until StartDebugMonitor opens the log, the lines logged are kept
// (the first thousand) and written first into the log when it opens, so that
// what the program logs before its log exists (the move of an old data
// folder) is not lost.
void KeepLinesUntilTheLogOpens();

// An empty name becomes GetExeFolder() + def + ".txt"; in developer mode a
// bare file name with an extension is placed in GetExeFolder(); any other
// name stays.
void ResolveMonitorFileName(std::string& name, std::string_view def);

// Log routines: each writes one line and does nothing without DebugMonitor
// (but see KeepLinesUntilTheLogOpens).
// A text that starts with "<html>" is logged as plain text.
void LogText(std::string_view text);
void LogInt(std::string_view name, int64_t value);
void LogInts(std::string_view name, int64_t a, int64_t b);
void LogNameValue(std::string_view name, std::string_view text);
// "ERROR: ", "EXCEPTION: " ... "[/EX]" and "WARNING: " lines. ShowLog would
// bring up an external viewer, which does not exist: only the line is written.
void LogError(std::string_view text, bool showLog = false);
void LogException(std::string_view text, bool showLog = false);
void LogWarning(std::string_view text, bool showLog = false);
void ReportException(std::string_view text);

// Developer-mode-only lines, prefixed "(dbg)".
void DebugText(std::string_view text);
void DebugInt(std::string_view name, int64_t value);
void DebugInts(std::string_view name, int64_t a, int64_t b);
void DebugNameValue(std::string_view name, std::string_view text);
// Does nothing (there is no external log viewer).
void ShowDebugViewer();
// Developer mode; works without a monitor.
bool IsDebugMode();

// Watches: name=value lines kept in the watch file.
void SetWatch(std::string_view name, std::string_view value);
void SetWatchInt(std::string_view name, int64_t value);
// Adds delta to the count kept for Name (counted even without a monitor),
// shows it as the watch Name + "#" and returns it.
int64_t CountWatch(std::string_view name, int64_t delta = 1);

// Trace runs in "debug_traces.txt": "begin"/"start", "end"/"stop" and
// "delete"/"clear" are commands; any other name records its value with the
// milliseconds since the run began. Failures are swallowed.
void Trace(std::string_view name, std::string_view value);
void TraceInt(std::string_view name, int64_t value);
// "Name value text": traces Name with the rest of the line.
void TraceLine(std::string_view text);

// The text of an HTML page from its body on, tags removed and white space
// runs turned into single blanks; at most a little over 10000 characters.
std::string HtmlToPlainText(std::string_view html);

// Adds delta to YieldBlockDepth (back to 0 below -10) and returns the depth.
int AdjustYieldBlock(int delta);

// A marker for points worth tracing; answers an empty text.
inline std::string TraceMark(std::string_view, int64_t) {
  return {};
}

}  // namespace orv
