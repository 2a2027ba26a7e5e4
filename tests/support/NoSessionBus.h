#pragma once

// A process without a session bus, for one scope: the desktop's secret store
// takes no part. The process's own bus address is put back afterwards.

#include <cstdlib>
#include <string>

namespace orv::test {

class NoSessionBus {
 public:
  NoSessionBus() {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    had_bus_ = bus != nullptr;
    if (had_bus_) saved_ = bus;
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  ~NoSessionBus() {
    if (had_bus_) setenv("DBUS_SESSION_BUS_ADDRESS", saved_.c_str(), 1);
  }
  NoSessionBus(const NoSessionBus&) = delete;
  NoSessionBus& operator=(const NoSessionBus&) = delete;

 private:
  bool had_bus_ = false;
  std::string saved_;
};

}  // namespace orv::test
