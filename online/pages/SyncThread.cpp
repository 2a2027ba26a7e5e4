#include "online/pages/SyncThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <chrono>
#include <exception>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/AppStrings.h"
#include "foundation/DebugLog.h"
#include "foundation/xml/SyncFile.h"
#include "foundation/xml/XmlFile.h"
#include "online/AccountContext.h"
#include "online/FolderSync.h"
#include "online/OrvSyncFile.h"
#include "online/pages/SyncProgress.h"
#include "platform/Dialogs.h"
#include "shell/DamagedFileNames.h"
#include "shell/Frame.h"

namespace orv {

int SyncResult = 0;

namespace {

constexpr size_t kWorkerStackBytes = 4 * 1024 * 1024;

// Hands every report to the GUI thread and waits until it was handled.
class GuiSyncReporter : public SyncReporter {
 public:
  GuiSyncReporter(QObject* receiver, AccountContext* context)
      : receiver_(receiver), context_(context) {}

  void ReportStep(const std::string& name) override {
    OnGui([&] {
      if (SyncProgressPage != nullptr) SyncProgressPage->CountStep(name);
    });
  }
  void ReportError(const std::string& text) override {
    OnGui([&] {
      if (SyncProgressPage != nullptr) SyncProgressPage->AddError(text);
    });
  }
  // Named as every notice names it, with when it goes to the service.
  void ReportDamaged(const std::string& file, const std::string&) override {
    OnGui([&] {
      if (SyncProgressPage != nullptr)
        SyncProgressPage->AddError(JoinSentences(DamagedFileSentence(file),
                                                 Translate("It will be sent with a later sync.")));
    });
  }
  void ReportComplete(int result) override {
    OnGui([&] {
      if (SyncProgressPage != nullptr) SyncProgressPage->SetComplete(result != kSyncOk);
      SyncResult = result;
    });
  }
  std::vector<TUnwrittenSave> ReportReload() override {
    std::vector<QPointer<TOrvFrame>> frames;
    std::vector<TUnwrittenSave> unwritten;
    OnGui([&] {
      // Held saves of files the run rewrote are merged into what it wrote,
      // and every open copy of those files reads them again before the pages
      // reload.
      unwritten = ReleaseSaves();
      SyncReloadModules(context_);
      for (TOrvFrame* frame : FrameList.Frames()) frames.emplace_back(frame);
    });
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
      OnGui([&] {
        TOrvFrame* frame = it->data();
        if (frame == nullptr) return;
        if (frame->ReloadData() && SyncProgressPage != nullptr)
          SyncProgressPage->CountStep("Reload");
      });
    }
    return unwritten;
  }
  void SetTimestamp(const std::string& name) override {
    OnGui([&] {
      if (context_ != nullptr) context_->SetTimestamp(name);
    });
  }
  void HandleApiReply(const TXMLNode& reply, const std::string& sub_name) override {
    OnGui([&] {
      if (context_ != nullptr) context_->HandleApiReply(&reply, sub_name);
    });
  }
  void ShowMessage(const std::string& text) override {
    OnGui([&] { orv::ShowMessage(text, MessageKind::Error); });
  }
  TNewVersionInfo GetNewVersionInfo() override {
    TNewVersionInfo info;
    OnGui([&] {
      if (context_ != nullptr) info = context_->GetNewVersionInfo();
    });
    return info;
  }
  const THttpCancel* CancelFlag() const override { return &cancel_; }
  void Cancel() { cancel_ = true; }

 private:
  // Runs Work on the GUI thread and waits; a failure there is logged and
  // does not reach the worker.
  template <class Work>
  void OnGui(Work work) {
    auto guarded = [&work] {
      try {
        work();
      } catch (const std::exception& e) {
        LogException(std::string("Sync report: ") + e.what());
      } catch (...) {
        LogException("Sync report: unknown exception");
      }
    };
    if (QThread::currentThread() == receiver_->thread()) {
      guarded();
      return;
    }
    QMetaObject::invokeMethod(receiver_, guarded, Qt::BlockingQueuedConnection);
  }

  QObject* receiver_;
  AccountContext* context_;
  THttpCancel cancel_{false};
};

// Lets the progress page cancel the run while it lives.
class CancelLink {
 public:
  explicit CancelLink(GuiSyncReporter& reporter) : page_(SyncProgressPage) {
    if (page_) page_->SetOnCancel([&reporter] { reporter.Cancel(); });
  }
  ~CancelLink() {
    if (page_) page_->SetOnCancel(nullptr);
  }
  CancelLink(const CancelLink&) = delete;
  CancelLink& operator=(const CancelLink&) = delete;

 private:
  QPointer<Tfr_sync_progress> page_;
};

}  // namespace

TSyncThread::TSyncThread(std::string url, std::string user, std::string folder, std::string mask,
                         std::string backup_folder, SyncReporter& reporter)
    : url_(std::move(url)),
      user_(std::move(user)),
      folder_(std::move(folder)),
      mask_(std::move(mask)),
      backup_folder_(std::move(backup_folder)),
      reporter_(reporter) {
  setStackSize(kWorkerStackBytes);
}

void TSyncThread::run() {
  try {
    BackUpAndSyncDir(url_, user_, folder_, mask_, backup_folder_, reporter_);
  } catch (const std::exception& e) {
    LogException(std::string("Sync thread: ") + e.what());
  } catch (...) {
    LogException("Sync thread: unknown exception");
  }
}

void SyncReloadModules(AccountContext* context) {
  if (context != nullptr) context->ReloadSync(false);
  if (SyncProgressPage != nullptr) SyncProgressPage->CountStep("Reload");
}

int SyncDir(const std::string& url, const std::string& user, const std::string& folder,
            const std::string& mask, const std::string& backup_folder, AccountContext* context) {
  SetWatch("SyncDir", "beg");
  RegisterSyncNodeClasses();
  FlushPendingSaves();
  // Open documents of the folder are written first, so that the backup and
  // the run take what they hold; later saves wait for the end of the run.
  HoldSaves(folder, MergeHeldSave);
  SetWatch("SyncDir", "2");
  SyncResult = -1;
  QObject receiver;
  GuiSyncReporter reporter(&receiver, context);
  CancelLink cancel_link(reporter);
  // The worker makes the backup too: the window goes on, and Cancel works,
  // while a large folder is copied.
  TSyncThread worker(url, user, folder, mask, backup_folder, reporter);
  worker.start();
  SetWatch("SyncDir", "4");
  while (SyncResult < 0) {
    QCoreApplication::processEvents();
    if (worker.isFinished() && SyncResult < 0) {
      QCoreApplication::processEvents();
      if (SyncResult >= 0) break;
      // The worker ended without its completion report.
      if (SyncProgressPage != nullptr) {
        SyncProgressPage->AddError("Sync failed: the sync ended unexpectedly");
        SyncProgressPage->SetComplete(true);
      }
      SyncResult = kSyncOwnFailure;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  worker.wait();
  // Held saves are released by the run's reload; a worker that ended before
  // it leaves them to this end, which names those it could not write.
  const std::vector<TUnwrittenSave> unwritten = ReleaseSaves();
  for (const TUnwrittenSave& save : unwritten) {
    if (SyncProgressPage != nullptr) SyncProgressPage->AddError(UnwrittenSaveText(folder, save));
  }
  if (!unwritten.empty()) {
    if (SyncResult == kSyncOk) SyncResult = kSyncOwnFailure;
    if (SyncProgressPage != nullptr) SyncProgressPage->SetComplete(true);
  }
  SetWatch("SyncDir", "end");
  return SyncResult;
}

}  // namespace orv
