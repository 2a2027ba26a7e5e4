#include "shell/InstanceLock.h"

#include <QApplication>
#include <QWidget>
#include <cstdio>

#include "platform/CloseSignals.h"
#include "platform/Dialogs.h"

namespace orv {
namespace {

void TellAlreadyRunning(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  // A session that ends while the box is up closes it like the user would.
  QObject watcher;
  OnCloseSignal(&watcher, [] {
    if (QWidget* box = QApplication::activeModalWidget()) box->close();
  });
  ShowMessage(message, MessageKind::Information);
}

}  // namespace

std::unique_ptr<QLockFile> TryLockFolder(const std::string& folder) {
  auto lock = std::make_unique<QLockFile>(QString::fromStdString(folder + kDataFolderLockName));
  // The lock is held for the whole run: only a dead owner makes it stale,
  // never its age.
  lock->setStaleLockTime(0);
  if (!lock->tryLock(0) && lock->error() == QLockFile::LockFailedError) return nullptr;
  return lock;
}

std::unique_ptr<QLockFile> LockDataFolder(std::unique_ptr<QLockFile> lock,
                                          const std::string& data_folder,
                                          const std::function<std::string()>& message) {
  if (lock == nullptr) {
    TellAlreadyRunning(message ? message() : std::string(kAlreadyRunningMessage));
    return nullptr;
  }
  if (lock->isLocked()) return lock;
  // A folder where no lock can be made (read-only, full) must not keep the
  // program from running.
  std::fprintf(stderr, "Could not lock the data folder %s\n", data_folder.c_str());
  return lock;
}

}  // namespace orv
