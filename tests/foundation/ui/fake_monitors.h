#pragma once

// Replaces the monitor list for the lifetime of the object.

#include <utility>
#include <vector>

#include "foundation/ui/Screen.h"

namespace orv::test {

class FakeMonitors {
 public:
  explicit FakeMonitors(std::vector<TMonitorInfo> monitors) : monitors_(std::move(monitors)) {
    SetMonitorSource([this] { return monitors_; });
  }
  ~FakeMonitors() { SetMonitorSource({}); }
  FakeMonitors(const FakeMonitors&) = delete;
  FakeMonitors& operator=(const FakeMonitors&) = delete;

  void Set(std::vector<TMonitorInfo> monitors) { monitors_ = std::move(monitors); }

 private:
  std::vector<TMonitorInfo> monitors_;
};

// Two monitors side by side: 1920x1080 primary (task bar 40 high) and a
// 1920x1080 one to its right without a task bar.
inline std::vector<TMonitorInfo> TwoMonitors() {
  return {{0, true, {0, 0, 1920, 1080}, {0, 0, 1920, 1040}},
          {1, false, {1920, 0, 3840, 1080}, {1920, 0, 3840, 1080}}};
}

inline std::vector<TMonitorInfo> OneMonitor() {
  return {{0, true, {0, 0, 1600, 900}, {0, 0, 1600, 860}}};
}

}  // namespace orv::test
