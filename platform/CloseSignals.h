#pragma once

#include <functional>

class QObject;
class QWidget;

namespace orv {

// Turns SIGTERM and SIGINT into a close request of the main window, the way a
// desktop session end reaches the program on Linux.
//
// InstallCloseSignalHandlers() is called first thing in main(): it opens a
// self-pipe and installs the handlers, so a signal that arrives before the
// window exists is kept in the pipe and not lost.
void InstallCloseSignalHandlers();

// Watches the pipe on the GUI thread and calls window->close() for each
// signal received. The watcher is owned by the window.
void CloseOnSignal(QWidget* window);

// Watches the pipe on the GUI thread and runs action for each signal received,
// as long as receiver lives (the watcher is owned by receiver).
void OnCloseSignal(QObject* receiver, std::function<void()> action);

}  // namespace orv
