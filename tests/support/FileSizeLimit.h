#pragma once

// A disk that is full, for one scope.

#include <sys/resource.h>

#include <csignal>

namespace orv::test {

// Limits the size of every file the process writes while it lives: a write
// beyond Bytes fails with "file too large" (SIGXFSZ is ignored meanwhile), as
// it would on a full disk. Puts the limit and the signal back afterwards.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_limit_);
    saved_signal_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_limit_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_limit_);
    std::signal(SIGXFSZ, saved_signal_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_limit_{};
  void (*saved_signal_)(int) = SIG_DFL;
};

}  // namespace orv::test
