#pragma once

#include <QObject>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

enum class TTraceState { tsIdle = 0, tsArmed = 1, tsRunning = 2, tsStopped = 3 };

class TDebugMonitor;
using TWatchChangeEvent =
    std::function<void(TDebugMonitor* sender, const std::string& name, const std::string& value)>;

// The diagnostic channel: a size-limited log file, a file of watch values and
// a file of trace runs. The GUI thread and the sync thread use it at once, so
// every member is guarded by one process-wide lock, which is also held while
// the global DebugMonitor is used or cleared. The lock may be held while
// FileLock is taken, never the other way round.
//
// The owner is the Qt parent; a monitor without one lives until the process
// ends. Constructing stores the monitor in DebugMonitor, destroying clears it.
class TDebugMonitor : public QObject {
 public:
  static constexpr int32_t kSizeLimit = 200000;

  explicit TDebugMonitor(QObject* owner = nullptr);
  ~TDebugMonitor() override;
  TDebugMonitor(const TDebugMonitor&) = delete;
  TDebugMonitor& operator=(const TDebugMonitor&) = delete;

  // Copies of the fields, read under the lock.
  std::vector<std::string> Watches() const;
  std::string LogFileName() const;
  int64_t TraceStart() const;
  std::vector<std::string> Traces() const;
  std::string TraceFileName() const;
  TTraceState TraceState() const;
  std::string TraceHeader() const;
  std::string WatchFileName() const;
  int32_t SizeLimit() const { return kSizeLimit; }

  // Stores Name and puts the trace file "debug_traces.txt" beside it.
  void SetLogFile(const std::string& name);
  void SetWatchFileName(const std::string& name);
  void SetTraceHeader(const std::string& header);
  // The handler runs under the monitor's lock, after every watch change: it
  // may log, but must not wait for another thread.
  void SetOnWatchChange(TWatchChangeEvent handler);

  // Appends "HH:NN:SS:ZZZ text" and CR LF to the log, first cutting the
  // oldest whole lines when the log has grown beyond the size limit.
  // Failures lose the line and are swallowed.
  void WriteLine(std::string_view text);
  // Sets (empty value: removes) a watch, tells the handler and rewrites the
  // watch file.
  void SetWatch(std::string_view name, std::string_view value);
  // One command ("begin", "stop", "clear" and their twins) or value of a trace run.
  void TraceValue(std::string_view name, std::string_view value);
  // Empties the trace list and deletes the trace file; a running trace becomes idle.
  void ClearTraces();
  // There is no external log viewer; does nothing.
  void ShowViewer() {}

 private:
  void LoadTracesFromFile();
  void StartTraceRun();
  void TrimTraces();
  void SaveTraces();

  std::vector<std::string> watches_;
  TWatchChangeEvent on_watch_change_;
  std::string log_file_name_;
  int64_t trace_start_ = 0;
  std::vector<std::string> traces_;
  std::string trace_file_name_;
  TTraceState trace_state_ = TTraceState::tsIdle;
  std::string trace_header_;
  std::string watch_file_name_;
};

// The one monitor of the process; null before StartDebugMonitor and after
// the monitor is destroyed. Every log routine does nothing while it is null.
extern std::atomic<TDebugMonitor*> DebugMonitor;

// The monitor's lock (never destroyed, so a line logged at process exit is
// written whole or dropped).
std::recursive_mutex& DebugMonitorLock();

// Depth of the sound layer's batches; the processor is yielded only at 0.
extern std::atomic<int> YieldBlockDepth;

}  // namespace orv
