/*
 * Reads the current disposition of each listed signal with sigaction and writes it back in the
 * destructor, so a test may install its own handlers in between. Copying is deleted because a copy
 * would restore the same handlers a second time.
 */
#pragma once

// The handlers of some signals, put back when the scope ends.

#include <signal.h>

#include <initializer_list>
#include <utility>
#include <vector>

namespace orv::test {

class SavedSignalHandlers {
 public:
  explicit SavedSignalHandlers(std::initializer_list<int> signal_numbers) {
    for (const int signal_number : signal_numbers) {
      struct sigaction action {};
      ::sigaction(signal_number, nullptr, &action);
      saved_.emplace_back(signal_number, action);
    }
  }
  ~SavedSignalHandlers() {
    for (const auto& [signal_number, action] : saved_) ::sigaction(signal_number, &action, nullptr);
  }
  SavedSignalHandlers(const SavedSignalHandlers&) = delete;
  SavedSignalHandlers& operator=(const SavedSignalHandlers&) = delete;

 private:
  std::vector<std::pair<int, struct sigaction>> saved_;
};

}  // namespace orv::test
