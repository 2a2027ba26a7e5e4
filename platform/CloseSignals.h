#pragma once

#include <functional>

class QObject;
class QWidget;

namespace orv {

// Turns SIGTERM, SIGINT and SIGHUP into a close request of the main window:
// a desktop session's end, Ctrl+C, and the end of the terminal the program
// was started from all close it as the learner would, with its last saves.
//
// InstallCloseSignalHandlers() is called first thing in main(): it opens a
// self-pipe and installs the handlers, so a signal that arrives before the
// window exists is kept in the pipe and not lost. A later call installs the
// handlers again over the same pipe.
void InstallCloseSignalHandlers();

// Watches the pipe on the GUI thread and, for each signal received, ends
// every dialog (EndAllDialogs: an open message box would otherwise keep its
// own event loop, and the program, running) and calls window->close(). The
// watcher is owned by the window.
void CloseOnSignal(QWidget* window);
// What a close signal does to window, without a signal.
void CloseForSignal(QWidget* window);

// Watches the pipe on the GUI thread and runs action for each signal received,
// as long as receiver lives (the watcher is owned by receiver).
void OnCloseSignal(QObject* receiver, std::function<void()> action);

}  // namespace orv
