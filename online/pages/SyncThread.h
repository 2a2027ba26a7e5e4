#pragma once

// The folder sync as the application runs it: the backup and then the run on
// a worker thread while the GUI thread keeps handling events. Every report of
// the worker is carried to the GUI thread, which updates the progress page,
// the administrator's data and the user's reloaded documents.

#include <QThread>
#include <string>

namespace orv {

class AccountContext;
class SyncReporter;

// -1 while a run is in progress; the run's result once it completed.
extern int SyncResult;

// The worker: backs the folder up and runs the sync with its fields
// (BackUpAndSyncDir), reporting through Reporter.
class TSyncThread : public QThread {
 public:
  TSyncThread(std::string url, std::string user, std::string folder, std::string mask,
              std::string backup_folder, SyncReporter& reporter);

 protected:
  void run() override;

 private:
  std::string url_;
  std::string user_;
  std::string folder_;
  std::string mask_;
  std::string backup_folder_;
  SyncReporter& reporter_;
};

// Writes pending saves, then backs Folder up into BackupFolder and runs the
// sync on a TSyncThread while the GUI thread keeps handling events; returns
// the result once the run completed or the worker ended.
// Context receives the run's GUI-side work; it may be nil in tests.
int SyncDir(const std::string& url, const std::string& user, const std::string& folder,
            const std::string& mask, const std::string& backup_folder, AccountContext* context);

// On the GUI thread: the administrator reads the user's synchronised files
// again and the page counts "Reload".
void SyncReloadModules(AccountContext* context);

}  // namespace orv
