#pragma once

// The one receiver of a kind of note that a lower layer reports and a higher
// layer installs (damaged files, failed saves). Safe to set and report from
// any thread; a report calls the receiver outside the lock.

#include <functional>
#include <mutex>
#include <utility>

namespace orv {

template <class Note>
class TNoteHook {
 public:
  using Receiver = std::function<void(const Note&)>;

  // Replaces the receiver; an empty one removes it.
  void Set(Receiver receiver) {
    std::lock_guard guard(lock_);
    receiver_ = std::move(receiver);
  }
  void Report(const Note& note) {
    Receiver receiver;
    {
      std::lock_guard guard(lock_);
      receiver = receiver_;
    }
    if (receiver) receiver(note);
  }

 private:
  std::mutex lock_;
  Receiver receiver_;
};

}  // namespace orv
