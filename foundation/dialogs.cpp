/*
 * Keeps one process-wide handler in an atomic pointer and sends questions to it.
 * ScopedDialogHandler swaps the pointer and puts the earlier one back.
 */
#include "foundation/dialogs.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>

namespace orv {

namespace {

std::atomic<TDialogHandler*>& Handler() {
  static std::atomic<TDialogHandler*> handler{nullptr};
  return handler;
}

}  // namespace

void SetDialogHandler(TDialogHandler* handler) {
  Handler() = handler;
}

TDialogHandler* GetDialogHandler() {
  return Handler().load();
}

int AskUser(const TMessageRequest& request) {
  // Read once, so the null test and the call use the same handler.
  TDialogHandler* handler = GetDialogHandler();
  if (handler == nullptr || !IsGuiThread()) return mrNone;
  return handler->ShowMessage(request);
}

bool IsGuiThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app != nullptr && QThread::currentThread() == app->thread();
}

ScopedDialogHandler::ScopedDialogHandler(TDialogHandler& handler) : previous_(GetDialogHandler()) {
  SetDialogHandler(&handler);
}

ScopedDialogHandler::~ScopedDialogHandler() {
  // Nested scopes must end in reverse order, or an outdated handler is put back.
  SetDialogHandler(previous_);
}

}  // namespace orv
