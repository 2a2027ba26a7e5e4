#include "platform/CloseSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QWidget>
#include <array>
#include <cerrno>

#include "platform/Dialogs.h"

namespace orv {
namespace {

std::array<int, 2> signalPipe{-1, -1};

void OnCloseSignal(int signalNumber) {
  const int savedErrno = errno;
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

void CloseForSignal(QWidget* window) {
  EndAllDialogs();
  if (window != nullptr) window->close();
}

void CloseOnSignal(QWidget* window) {
  if (window == nullptr) return;
  OnCloseSignal(window, [window] { CloseForSignal(window); });
}

void OnCloseSignal(QObject* receiver, std::function<void()> action) {
  if (signalPipe[0] < 0 || receiver == nullptr) return;
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, receiver);
  QObject::connect(notifier, &QSocketNotifier::activated, receiver, [action = std::move(action)] {
    std::array<char, 64> drained{};
    while (::read(signalPipe[0], drained.data(), drained.size()) > 0) {
    }
    action();
  });
}

}  // namespace orv
