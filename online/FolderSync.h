#pragma once

// The folder sync: one run exchanges the user's "*.sync" documents with the
// account service. The run lists the local documents, fetches every version
// newer than the folder holds, replaces, merges or sends each document, and
// ends with the new-version check, the reload and the completion report.
//
// Threads: DoSyncDir runs on the sync worker and touches only the documents
// it opens itself. Everything that belongs to the GUI goes through the
// SyncReporter, whose implementation hands it to the GUI thread and waits.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/xml/XmlFile.h"
#include "online/HttpHelpers.h"

namespace orv {

class TXMLNode;

// The published version as the administrator sees it.
struct TNewVersionInfo {
  std::string version;
  // Given only when the published version differs from the running one and
  // its installer is not downloaded yet.
  std::string url;
  bool downloaded = false;
  // The installer's plain file name and the folder it belongs in.
  std::string file_name;
  std::string installer_folder;
  // The announced size in bytes; -1 when none was announced.
  int64_t size = -1;
};

// What a run reports and asks of the GUI side. Every call blocks the worker
// until the GUI thread has done the work.
class SyncReporter {
 public:
  virtual ~SyncReporter() = default;
  // A step of the run; an empty name starts the progress afresh.
  virtual void ReportStep(const std::string& name) = 0;
  // An error line, plain text.
  virtual void ReportError(const std::string& text) = 0;
  // A document the run found damaged and did not send, by its whole path
  // (File) and its path below the folder: an error line naming it.
  virtual void ReportDamaged(const std::string& file, const std::string& path_rel);
  virtual void ReportComplete(int result) = 0;
  // The learner's saves held during the run are written and the user's
  // synchronised data is read again. Answers the held saves that could not
  // be written.
  virtual std::vector<TUnwrittenSave> ReportReload() = 0;
  // Records the current time as the user's last sync under Name.
  virtual void SetTimestamp(const std::string& name) = 0;
  virtual void HandleApiReply(const TXMLNode& reply, const std::string& sub_name) = 0;
  // Shows the user a plain-text message and waits for it to be answered.
  virtual void ShowMessage(const std::string& text) = 0;
  virtual TNewVersionInfo GetNewVersionInfo() = 0;
  // Set when the learner cancels the run; nil when the run cannot be
  // cancelled.
  virtual const THttpCancel* CancelFlag() const { return nullptr; }
};

// What one run may take at most.
struct TSyncLimits {
  // Update passes; a service that keeps announcing more ends the run with 666.
  int MaxUpdatePasses = 1000;
  // Received versions; the next run continues where this one stopped.
  int MaxItemsPerRun = 2000;
};

// Run results besides HTTP statuses.
inline constexpr int kSyncOk = 0;
inline constexpr int kSyncServerError = 666;
inline constexpr int kSyncOwnFailure = 901;
inline constexpr int kSyncCancelled = kHttpCancelled;

// One complete run for User's documents of Mask in Folder; Url is the
// account request address with the user's credentials. Answers 0, the
// failing HTTP status, 666 for a service error, 901 for a failure here or
// 902 when the learner cancelled it. A cancelled run stops within a second;
// each document is then either as it was or fully applied. Never throws;
// always ends with CheckNewVersion (not after a cancel), ReportReload and
// ReportComplete. A run that applied every received version records in
// Folder ("sync_state.xml", written only when it changed) the code the next
// run asks from, the newest code of each document the service holds and
// which of those it refused; any other run leaves it, so the next one
// receives the same versions again (without a record, a run asks from the
// account's start). A local document that the folder has not seen (no
// record of its sync, or one older than the service's version) never
// replaces the service's version: that is asked for (no further than it)
// and merged into it first; a document is sent as new only where the service
// holds none. A changed document whose service version is refused (no
// document of its kind) is kept back, neither sent over that version nor
// changed by it, and the learner is told once. A file the
// run cannot write (a received version, a merge, a commit's record, the
// cursor) ends it with 901 and an error line naming the file and the reason;
// so does a learner's save held during the run that ReportReload could not
// write.
// A run that stops at MaxItemsPerRun sends nothing: it keeps what it merged
// as changed, and a later run that receives everything sends it.
int DoSyncDir(const std::string& url, const std::string& user, const std::string& folder,
              const std::string& mask, SyncReporter& reporter, const TSyncLimits& limits = {});

// Copies the documents of Mask in Folder into a new dated folder below
// BackupFolder, keeping the 10 previous backups. Each backup has a folder of
// its own: a second one in the same second is numbered after the time, so
// that the names still sort as the backups were made. Answers empty when the
// backup is complete; else the error line: what could not be written and why
// (the failure logged), or that the learner cancelled it through Cancel. An
// incomplete backup is removed: a run does not go on without its backup.
std::string BackupSyncFolder(const std::string& folder, const std::string& mask,
                             const std::string& backup_folder, const THttpCancel* cancel = nullptr);

// The sync worker's whole run: BackupSyncFolder (empty BackupFolder: none),
// then DoSyncDir once the backup is complete, both on the calling thread so
// that a long copy does not hold up the window. A run without its complete
// backup changes and sends nothing: it reports why, reloads (writing or
// naming the learner's held saves) and completes with 901, or 902 when the
// learner cancelled it during the copy.
int BackUpAndSyncDir(const std::string& url, const std::string& user, const std::string& folder,
                     const std::string& mask, const std::string& backup_folder,
                     SyncReporter& reporter, const TSyncLimits& limits = {});

// Downloads an announced installer, never more than its announced size, and
// keeps it only when it passes VerifyInstallerDownload.
void CheckNewVersion(SyncReporter& reporter);

// True for a regular file (not a link) directly in InstallerFolder, of at
// least 1,000,000 bytes and, when ExpectedSize >= 0, of exactly that size.
bool VerifyInstallerDownload(const std::string& file, const std::string& installer_folder,
                             int64_t expected_size);

// The error line of a learner's save that the end of a run could not write
// (ReleaseSaves): the file below Folder and why, or where the change is kept
// when it could not be merged. Logs it.
std::string UnwrittenSaveText(const std::string& folder, const TUnwrittenSave& save);

// True for a name that may be joined to a folder: not empty, no "/" or "\",
// not beginning with ".", no control character.
bool IsPlainFileName(std::string_view name);

// The code without its stamp: the text before the first "@" and the text
// from the first "#" on, at most 1000 characters.
std::string SyncDocumentKey(std::string_view code);

// The relative path a received code names below Folder, with '/' separators;
// empty (and Reason set) when the path is refused.
std::string CheckReceivedPath(const std::string& folder, std::string_view name,
                              std::string_view mask, std::string& reason);

}  // namespace orv
