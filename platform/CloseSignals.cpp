#include "platform/CloseSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QWidget>
#include <array>
#include <atomic>
#include <cerrno>

#include "platform/Dialogs.h"

namespace orv {
namespace {

std::array<int, 2> signalPipe{-1, -1};
// Set by a signal, cleared by the watcher that acts on it.
std::atomic<bool> signalPending{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

void OnCloseSignal(int signalNumber) {
  const int savedErrno = errno;
  signalPending = true;
  const char code = static_cast<char>(signalNumber);
  [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &code, 1);
  errno = savedErrno;
}

}  // namespace

void InstallCloseSignalHandlers() {
  if (signalPipe[0] < 0 && ::pipe2(signalPipe.data(), O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction action {};
  action.sa_handler = OnCloseSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP})
    ::sigaction(signal_number, &action, nullptr);
}

bool CloseSignalPending() {
  return signalPending;
}

void CloseForSignal(QWidget* window) {
  EndAllDialogs();
  if (window == nullptr) return;
  window->close();
  // A window closed already (or never shown) keeps no one from the end: a
  // process whose window is gone must not stay behind, hidden.
  if (window->isHidden()) QCoreApplication::quit();
}

void CloseOnSignal(QWidget* window) {
  if (window == nullptr) return;
  OnCloseSignal(window, [window] { CloseForSignal(window); });
}

void OnCloseSignal(QObject* receiver, std::function<void()> action) {
  if (signalPipe[0] < 0 || receiver == nullptr) return;
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, receiver);
  QObject::connect(notifier, &QSocketNotifier::activated, receiver, [action = std::move(action)] {
    // Cleared before the pipe is drained: a signal in between stays pending.
    signalPending = false;
    std::array<char, 64> drained{};
    while (::read(signalPipe[0], drained.data(), drained.size()) > 0) {
    }
    action();
  });
}

}  // namespace orv
