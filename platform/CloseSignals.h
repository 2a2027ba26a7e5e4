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

// True from a close signal until a watcher (below) has acted on it: work
// that runs before any watcher exists (the start's move of an old data
// folder) asks it to stop as soon as it can end without losing anything.
bool CloseSignalPending();

// Watches the pipe on the GUI thread and, for each signal received, ends
// every dialog (EndAllDialogs: an open message box would otherwise keep its
// own event loop, and the program, running) and calls window->close(). The
// watcher is owned by the window. Called once the window is shown and its
// event loop is about to run: a signal that came before waits in the pipe and
// closes the window on the loop's first turn.
void CloseOnSignal(QWidget* window);
// What a close signal does to window, without a signal. A window that is
// hidden after it (closed now or before) also ends the event loop.
void CloseForSignal(QWidget* window);

// Watches the pipe on the GUI thread and runs action for each signal received,
// as long as receiver lives (the watcher is owned by receiver).
void OnCloseSignal(QObject* receiver, std::function<void()> action);

}  // namespace orv
