#include "online/pages/SyncProgress.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/MainForm.h"
#include "app/OrvSettings.h"
#include "app/admin/OrvAdmin.h"
#include "app/home/OrvHome.h"
#include "foundation/Clock.h"
#include "foundation/CurrentLanguage.h"
#include "foundation/Files.h"
#include "foundation/ProcessState.h"
#include "foundation/xml/XmlFile.h"
#include "foundation/xml/XmlNode.h"
#include "online/AccountContext.h"
#include "online/FolderSync.h"
#include "online/HttpHelpers.h"
#include "online/OrvApi.h"
#include "online/OrvSyncFile.h"
#include "online/pages/SyncThread.h"
#include "platform/CommandEvent.h"
#include "platform/Dialogs.h"
#include "platform/html/HtmlView.h"
#include "shell/DataFolders.h"
#include "shell/MainFormRef.h"
#include "shell/Tabs.h"
#include "tests/online/OnlineTestSupport.h"
#include "tests/online/pages/OnlineWindowTest.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WellFormedXml.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using test::TestService;

bool RunUntil(const std::function<bool()>& done, int ms = 15000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// Stands for the main window: counts the commands posted to it.
class CommandSink : public QWidget {
 public:
  int ended = 0;
  int64_t ended_param = -1;  // of the last

 protected:
  bool event(QEvent* e) override {
    if (e->type() == CommandEvent::EventType() &&
        static_cast<CommandEvent*>(e)->Code() == kMsgSyncEnded) {
      ++ended;
      ended_param = static_cast<CommandEvent*>(e)->Param();
      return true;
    }
    return QWidget::event(e);
  }
};

// Answers only what the page asks: the new-version state.
class PageContext : public AccountContext {
 public:
  TNewVersionInfo version;
  int installs = 0;
  bool install_answer = false;
  bool IsLoggedIn() const override { return true; }
  std::string GetActiveUserName() const override { return "U1"; }
  std::string GetAccountCredential() const override { return {}; }
  std::string GetAccountClientId() const override { return {}; }
  std::string GetFolderHash() const override { return {}; }
  void BeginOnlineCall() override {}
  void EndOnlineCall() override {}
  void SetMainWindowEnabled(bool) override {}
  std::string GetUserCredential(std::string_view) const override { return {}; }
  bool Login(const TXMLNode*) override { return false; }
  void Logout(bool) override {}
  void WipeActiveUser() override {}
  bool RemoveUserRecord(TXMLNode*) override { return false; }
  TXMLNode* HandleApiReply(const TXMLNode*, std::string_view) override { return nullptr; }
  bool SetOnlineBusy(int) override { return false; }
  int OnlineBusyCount() const override { return 0; }
  TXMLNode* GetUsersNode() const override { return nullptr; }
  void DoSync() override {}
  std::string ReadInstallerConfig() override { return {}; }
  TNewVersionInfo GetNewVersionInfo() override {
    ++version_reads;
    return version;
  }
  int version_reads = 0;
  bool RunNewVersionInstaller() override {
    ++installs;
    return install_answer;
  }
};

// The progress page on a stand-in main window.
class SyncPageBase : public ::testing::Test {
 protected:
  void SetUp() override {
    SetClock(&clock_);
    sink_.resize(900, 700);
    SetApplicationMainForm(&sink_);
    ShowSyncProgress(true, &context_);
    ASSERT_NE(SyncProgressPage, nullptr);
    page_ = SyncProgressPage;
  }
  void TearDown() override {
    ShowSyncProgress(false, nullptr);
    EXPECT_EQ(SyncProgressPage, nullptr);
    SetApplicationMainForm(nullptr);
    SetClock(nullptr);
  }
  std::string Source() const { return page_->htmlView()->DocumentSource(); }
  void Tick(int64_t ms) {
    clock_.Advance(ms);
    page_->Timer1->Fire();
    QCoreApplication::processEvents();
  }
  // Milliseconds after completion at which the page asked to be closed.
  int64_t CloseDelay() {
    const int ended = sink_.ended;
    for (int64_t waited = 0; waited <= 70000; waited += 1000) {
      if (sink_.ended > ended) return waited;
      Tick(1000);
    }
    return -1;
  }

  ManualClock clock_;
  CommandSink sink_;
  PageContext context_;
  Tfr_sync_progress* page_ = nullptr;
};

class SyncPageTest : public SyncPageBase {
 protected:
  test::TestLog log_{"sync_page"};
};

TEST_F(SyncPageTest, CountsRowsAndTheFirstErrorGoesToTheTopEscaped) {
  for (int i = 0; i < 3; ++i) page_->CountStep("LocalFiles");
  page_->CountStep("Updated");
  page_->CountStep("Reload");
  page_->AddError("");
  page_->AddError("<a href=cmd:install_new_version>x</a>");
  page_->AddError("second");
  TXMLNode* info = page_->Info();
  ASSERT_EQ(info->Count(), 4);
  EXPECT_EQ(info->GetChild(0)->Tag(), "Error");
  EXPECT_EQ(info->GetChild(1)->GetAttr("value"), "3");
  EXPECT_EQ(info->GetChild(2)->GetText(), "Total received from server");
  EXPECT_EQ(info->GetChild(3)->GetText(), "Reload");
  const std::string source = Source();
  EXPECT_EQ(source.find("<a href=cmd:install_new_version"), std::string::npos);
  EXPECT_NE(source.find("&lt;a href=cmd:install_new_version&gt;"), std::string::npos);
  EXPECT_NE(source.find("<b>3</b>"), std::string::npos);
  EXPECT_NE(source.find("wait64x64.gif"), std::string::npos);
  page_->CountStep("");
  EXPECT_EQ(page_->Info()->Count(), 0);
}

TEST_F(SyncPageTest, EscAndEnterCloseOnlyAfterCompletion) {
  EXPECT_FALSE(page_->KeyEscape());
  EXPECT_FALSE(page_->KeyEnter());
  Tick(120000);
  QCoreApplication::processEvents();
  EXPECT_EQ(sink_.ended, 0);
  page_->SetComplete();
  EXPECT_NE(Source().find("COMPLETE"), std::string::npos);
  EXPECT_TRUE(page_->KeyEnter());
  QCoreApplication::processEvents();
  EXPECT_EQ(sink_.ended, 1);
  EXPECT_EQ(page_->Deadline(), 0);
}

TEST_F(SyncPageTest, ClosesTenThirtyOrSixtySecondsAfterCompletion) {
  page_->SetComplete();
  EXPECT_EQ(CloseDelay(), 11000);
  page_->Start();
  context_.version.version = "3.2";
  context_.version.downloaded = true;
  page_->CountStep("NewVer");
  page_->SetComplete();
  EXPECT_NE(Source().find("cmd:install_new_version"), std::string::npos);
  EXPECT_NE(Source().find("<b>Downloaded</b>"), std::string::npos);
  EXPECT_EQ(CloseDelay(), 31000);
  page_->Start();
  page_->AddError("failed");
  page_->SetComplete();
  EXPECT_NE(Source().find("(With errors)"), std::string::npos);
  EXPECT_EQ(CloseDelay(), 61000);
}

// Building the page only writes its text: the completion asks once for the
// new version and arms the close; a later build (a relayout, a late
// "Reload" row) neither asks again nor re-arms a page that was closed.
TEST_F(SyncPageTest, BuildingThePageNeitherAsksForTheVersionNorArmsTheClose) {
  page_->CountStep("NewVer");
  page_->LoadHV();
  EXPECT_EQ(context_.version_reads, 0);
  EXPECT_FALSE(page_->Timer1->Enabled());

  context_.version.version = "3.2";
  context_.version.downloaded = true;
  page_->SetComplete();
  EXPECT_EQ(context_.version_reads, 1);
  EXPECT_TRUE(page_->Timer1->Enabled());
  const int64_t deadline = page_->Deadline();
  EXPECT_NE(deadline, 0);
  context_.version.downloaded = false;
  clock_.Advance(1000);
  page_->CountStep("Reload");
  page_->LoadHV();
  EXPECT_EQ(context_.version_reads, 1);
  EXPECT_EQ(page_->Deadline(), deadline);
  EXPECT_NE(Source().find("<b>Downloaded</b>"), std::string::npos);
  EXPECT_NE(Source().find("3.2"), std::string::npos);

  EXPECT_TRUE(page_->KeyEscape());
  QCoreApplication::processEvents();
  EXPECT_EQ(sink_.ended, 1);
  page_->CountStep("Reload");
  page_->LoadHV();
  EXPECT_EQ(page_->Deadline(), 0);
  EXPECT_FALSE(page_->Timer1->Enabled());
  EXPECT_EQ(CloseDelay(), -1) << "a closed page asked to close again";
  EXPECT_EQ(context_.version_reads, 1);
}

TEST_F(SyncPageTest, InstallLinkClosesWhenTheInstallerDeclines) {
  page_->SetComplete();
  EXPECT_TRUE(page_->ExecuteCommand("cmd:install_new_version"));
  QCoreApplication::processEvents();
  EXPECT_EQ(context_.installs, 1);
  EXPECT_EQ(sink_.ended, 1);
}

// A run that asked for a login offers it once it is complete: the offer
// closes the page asking for the login form, the way back and Esc close it
// without. A new run offers nothing.
TEST_F(SyncPageTest, TheLoginIsOfferedOnceTheRunThatAskedForItIsComplete) {
  static constexpr std::string_view kLogin = "cmd:login_again";
  page_->OfferLogin();
  EXPECT_EQ(Source().find(kLogin), std::string::npos) << "while the run goes on";
  page_->SetComplete(true);
  EXPECT_NE(Source().find(kLogin), std::string::npos);
  struct Case {
    const char* what;
    std::function<bool()> leave;
    int64_t param;
  };
  const Case cases[] = {
      {"the login", [this] { return page_->ExecuteCommand(std::string(kLogin)); }, kSyncEndedLogIn},
      {"the way back", [this] { return page_->ExecuteCommand("cmd:end_sync"); }, 0},
      {"Esc", [this] { return page_->KeyEscape(); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    page_->SetComplete(true);
    const int ended = sink_.ended;
    EXPECT_TRUE(c.leave());
    QCoreApplication::processEvents();
    EXPECT_EQ(sink_.ended, ended + 1);
    EXPECT_EQ(sink_.ended_param, c.param);
  }
  page_->Start();
  page_->SetComplete(true);
  EXPECT_EQ(Source().find(kLogin), std::string::npos) << "a new run offers nothing";
}

// A page that offers the login asks the learner for something: whenever the
// offer came, no close is armed, the page outlasts every delay of a finished
// sync, and Esc leaves it once.
TEST_F(SyncPageTest, APageThatOffersTheLoginStaysUntilItIsLeft) {
  struct Case {
    const char* what;
    bool offer_after_end;
  };
  const Case cases[] = {{"offered during the run", false}, {"offered at its end", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    page_->Start();
    page_->AddError("no password");
    if (!c.offer_after_end) page_->OfferLogin();
    page_->SetComplete(true);
    if (c.offer_after_end) page_->OfferLogin();
    EXPECT_TRUE(page_->WaitsForLearner());
    EXPECT_EQ(page_->Deadline(), 0);
    EXPECT_EQ(CloseDelay(), -1) << "closed by itself";
    const int ended = sink_.ended;
    EXPECT_TRUE(page_->KeyEscape());
    QCoreApplication::processEvents();
    EXPECT_EQ(sink_.ended, ended + 1);
    EXPECT_FALSE(page_->KeyEscape()) << "a page that is closing is asked to close again";
    QCoreApplication::processEvents();
    EXPECT_EQ(sink_.ended, ended + 1);
  }
}

// A page whose data reload answers as told.
class ReloadingFrame : public TOrvFrame {
 public:
  ReloadingFrame(QWidget* owner, bool answer) : TOrvFrame(owner), answer_(answer) {}
  bool ReloadData() override { return answer_; }

 private:
  bool answer_;
};

TEST_F(SyncPageTest, ARunCountsOneReloadForTheUserDataAndOneForEachPageThatReloaded) {
  TestService svc;
  test::ServiceOptionsScope scope(svc);
  svc.AddAccount({"U1", "bert", "", "", "", "secret", ""});
  const std::string folder = (test::TestHome() / "reload_counts").string() + "/";
  fs::create_directories(folder);
  auto* reloads = MakeFrame<ReloadingFrame>(nullptr, true);
  auto* declines = MakeFrame<ReloadingFrame>(nullptr, false);
  EXPECT_EQ(
      SyncDir(svc.BaseUrl() + "/c/?q7api=1&u=U1&p=secret", "U1", folder, "*.sync", "", &context_),
      0);
  TXMLNode* reload = page_->Info()->FindNode("Reload", false);
  ASSERT_NE(reload, nullptr);
  EXPECT_EQ(reload->GetAttr("value"), "2");
  EXPECT_TRUE(page_->IsComplete());
  reloads->ReleaseFrame();
  declines->ReleaseFrame();
}

TEST_F(SyncPageTest, ARunWithoutItsSafetyCopyDoesNotStart) {
  TestService svc;
  test::ServiceOptionsScope scope(svc);
  svc.AddAccount({"U1", "bert", "", "", "", "secret", ""});
  svc.PutDocument("U1", "a.sync", "<file><data><timed_logs>2 remote</timed_logs></data></file>");
  const std::string folder = (test::TestHome() / "no_backup").string() + "/";
  fs::create_directories(folder);
  const std::string text = "<file><data><timed_logs>1 mine</timed_logs></data></file>";
  ASSERT_TRUE(SaveFileText(text, folder + "a.sync"));
  // Where the backups belong stands a file: no copy can be made there.
  ASSERT_TRUE(SaveFileText("x", folder + "blocked"));
  EXPECT_EQ(SyncDir(svc.BaseUrl() + "/c/?q7api=1&u=U1&p=secret", "U1", folder, "*.sync",
                    folder + "blocked/sync_backup/", &context_),
            kSyncOwnFailure);
  EXPECT_EQ(svc.RequestCount(), 0u);
  EXPECT_EQ(LoadFileText(folder + "a.sync"), text);
  EXPECT_TRUE(page_->IsComplete());
  EXPECT_NE(Source().find("safety copy"), std::string::npos) << Source();
}

// A file the run cannot write (here beyond a limit on the size of every
// file, as on a full disk): the page names the file and the reason and says
// the sync did not finish; the run after the failure does the work.
TEST_F(SyncPageTest, AWriteThatFailsIsNamedAndTheSyncDidNotFinish) {
  const std::string big =
      "<file><data><timed_logs>1 big " + std::string(6000, 'x') + "</timed_logs></data></file>";
  struct Case {
    std::string write;
    std::string local;     // what the folder holds before the run
    std::string received;  // what the service holds
    std::string error;
  };
  const std::vector<Case> cases = {
      {"safety copy", big, "", "The safety copy of your data could not be made"},
      {"received version", "", big, "Could not write a.sync: the file is too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.write);
    TestService svc;
    test::ServiceOptionsScope scope(svc);
    svc.AddAccount({"U1", "bert", "", "", "", "secret", ""});
    const std::string folder = (test::TestHome() / "write_fails").string() + "/";
    const std::string backups = folder + "sync_backup/";
    fs::remove_all(folder);
    fs::create_directories(folder);
    if (!c.local.empty()) ASSERT_TRUE(SaveFileText(c.local, folder + "a.sync"));
    if (!c.received.empty()) svc.PutDocument("U1", "a.sync", c.received);
    const std::string url = svc.BaseUrl() + "/c/?q7api=1&u=U1&p=secret";
    page_->Start();
    {
      test::FileSizeLimit limit(4096);
      EXPECT_EQ(SyncDir(url, "U1", folder, "*.sync", backups, &context_), kSyncOwnFailure);
    }
    const std::string source = Source();
    EXPECT_NE(source.find(c.error), std::string::npos) << source;
    EXPECT_NE(source.find("a.sync: the file is too large"), std::string::npos) << source;
    EXPECT_NE(source.find("The sync did not finish"), std::string::npos) << source;
    EXPECT_EQ(source.find("COMPLETE"), std::string::npos) << source;
    if (c.received.empty()) {
      EXPECT_EQ(svc.RequestCount(), 0u) << "nothing goes without its safety copy";
      EXPECT_TRUE(fs::is_empty(backups)) << "no incomplete copy is kept";
    }

    page_->Start();
    EXPECT_EQ(SyncDir(url, "U1", folder, "*.sync", backups, &context_), 0);
    EXPECT_NE(LoadFileText(folder + "a.sync").find("1 big"), std::string::npos);
    EXPECT_NE(svc.Documents("U1").at("a.sync").xml.find("1 big"), std::string::npos);
    EXPECT_NE(Source().find("COMPLETE"), std::string::npos);
  }
}

// The learner ends a run that hangs on the service: control comes back at
// once, nothing half-done is left, and the next run does the work.
TEST_F(SyncPageTest, CancelEndsARunAtOnceAndLeavesEveryDocumentWhole) {
  struct Case {
    const char* name;
    std::function<void(Tfr_sync_progress&)> cancel;
  };
  const Case cases[] = {
      {"the Cancel link",
       [](Tfr_sync_progress& page) { EXPECT_TRUE(page.ExecuteCommand("cmd:cancel_sync")); }},
      {"Escape", [](Tfr_sync_progress& page) { EXPECT_TRUE(page.KeyEscape()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestService svc;
    test::ServiceOptionsScope scope(svc);
    svc.AddAccount({"U1", "bert", "", "", "", "secret", ""});
    const std::string folder = (test::TestHome() / "cancelled").string() + "/";
    fs::remove_all(folder);
    fs::create_directories(folder);
    ASSERT_TRUE(SaveFileText("<file><data><timed_logs>1 mine</timed_logs></data></file>",
                             folder + "a.sync"));
    ASSERT_TRUE(SaveFileText("<file><data><timed_logs>2 mine</timed_logs></data></file>",
                             folder + "b.sync"));
    svc.SetHostile("q7_sync_commit", test::Hostile::Stall());
    page_->Start();
    bool offered = false;
    bool cancelled = false;
    QElapsedTimer since_cancel;
    QTimer poll;
    poll.callOnTimeout([&] {
      // The run hangs in its first commit.
      if (cancelled || svc.RequestCount() < 2) return;
      offered = Source().find("cmd:cancel_sync") != std::string::npos;
      cancelled = true;
      since_cancel.start();
      c.cancel(*page_);
    });
    poll.start(20);
    const std::string url = svc.BaseUrl() + "/c/?q7api=1&u=U1&p=secret";
    EXPECT_EQ(SyncDir(url, "U1", folder, "*.sync", folder + "sync_backup/", &context_),
              kSyncCancelled);
    const qint64 waited = since_cancel.elapsed();
    poll.stop();
    ASSERT_TRUE(cancelled);
    EXPECT_TRUE(offered) << "the page offers Cancel while the run goes on";
    EXPECT_LT(waited, 1500) << "control comes back within about a second";
    // Each document holds what it held, not marked as sent: the service may
    // have stored the commit whose reply never came, so it goes again.
    for (const auto& [name, line] :
         {std::pair{"a.sync", "1 mine"}, std::pair{"b.sync", "2 mine"}}) {
      TXMLNode doc("~");
      ASSERT_TRUE(doc.SetSource(LoadFileText(folder + name))) << name;
      EXPECT_EQ(doc.GetPathText("data > timed_logs"), line) << name;
      EXPECT_EQ(doc.GetPathText("sync > code"), "") << name;
    }
    EXPECT_EQ(svc.Documents("U1").count("b.sync"), 0u);
    EXPECT_EQ(svc.RequestCount(), 2u) << "nothing after the cancel";
    const std::string source = Source();
    EXPECT_NE(source.find("The sync did not finish"), std::string::npos) << source;
    EXPECT_NE(source.find("The sync was cancelled"), std::string::npos) << source;
    EXPECT_EQ(source.find("COMPLETE"), std::string::npos) << source;
    EXPECT_EQ(source.find("cmd:cancel_sync"), std::string::npos) << source;

    svc.ClearHostile();
    page_->Start();
    EXPECT_EQ(SyncDir(url, "U1", folder, "*.sync", folder + "sync_backup/", &context_), 0);
    EXPECT_EQ(svc.Documents("U1").size(), 2u);
  }
}

// The files below Folder, counted down every level; 0 when it is missing.
int FilesBelow(const std::string& folder) {
  std::error_code error;
  int count = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder, error))
    count += entry.is_regular_file() ? 1 : 0;
  return count;
}

// No debug log here: the test holds the file lock, which the log would wait
// for on the worker.
class SyncBackupTest : public SyncPageBase {};

// The safety copy of a large folder is made by the worker: the window goes on
// (its events are handled, the page offers Cancel) before the first document
// is copied, and the copy is still complete before the run changes anything.
// Cancel during the copy stops it, keeps no half copy and sends nothing.
TEST_F(SyncBackupTest, TheSafetyCopyIsMadeWhileTheWindowGoesOnAndCancelStopsIt) {
  constexpr int kDocuments = 40;
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled during the copy" : "copied whole");
    TestService svc;
    test::ServiceOptionsScope scope(svc);
    svc.AddAccount({"U1", "bert", "", "", "", "secret", ""});
    const std::string folder = (test::TestHome() / "backup_on_worker").string() + "/";
    const std::string backups = folder + "sync_backup/";
    fs::remove_all(folder);
    for (int i = 0; i < kDocuments; ++i) {
      const std::string name = (i % 2 == 0 ? "" : "sub/") + std::to_string(i) + ".sync";
      ASSERT_TRUE(SaveFileText(
          "<file><data><timed_logs>" + std::to_string(i) + " mine</timed_logs></data></file>",
          folder + name));
    }
    page_->Start();
    // Every whole-file read waits for this lock, which this (the GUI) thread
    // holds until the window has turned while the run is under way.
    std::unique_lock held(FileLock);
    int copies_when_turned = -1;
    bool offered = false;
    QTimer turn;
    turn.callOnTimeout([&] {
      if (SyncResult != -1 || !held.owns_lock()) return;
      copies_when_turned = FilesBelow(backups);
      offered = Source().find("cmd:cancel_sync") != std::string::npos;
      if (cancel) page_->CancelRun();
      held.unlock();
    });
    turn.start(0);
    const int result = SyncDir(svc.BaseUrl() + "/c/?q7api=1&u=U1&p=secret", "U1", folder, "*.sync",
                               backups, &context_);
    turn.stop();
    if (held.owns_lock()) held.unlock();
    EXPECT_EQ(copies_when_turned, 0) << "the window waited for the copy";
    EXPECT_TRUE(offered);
    if (cancel) {
      EXPECT_EQ(result, kSyncCancelled);
      EXPECT_EQ(FilesBelow(backups), 0) << "no half copy is kept";
      EXPECT_EQ(svc.RequestCount(), 0u);
      EXPECT_NE(Source().find("The sync was cancelled"), std::string::npos) << Source();
      EXPECT_EQ(Source().find("safety copy"), std::string::npos) << Source();
    } else {
      EXPECT_EQ(result, kSyncOk);
      EXPECT_EQ(FilesBelow(backups), kDocuments);
      EXPECT_EQ(svc.Documents("U1").size(), static_cast<size_t>(kDocuments));
    }
  }
}

std::string SyncDoc(const std::string& lines) {
  return "<file><data><timed_logs>" + lines + "</timed_logs></data></file>";
}

// Runs Work once on the GUI thread at one moment of a run: when the service's
// first answer is handed over (before the run writes a document), or when the
// run asks for the new-version state (after it wrote every document).
class MomentContext : public PageContext {
 public:
  std::function<void()> on_reply;
  std::function<void()> on_version;
  TXMLNode* HandleApiReply(const TXMLNode*, std::string_view) override {
    if (on_reply) std::exchange(on_reply, nullptr)();
    return nullptr;
  }
  TNewVersionInfo GetNewVersionInfo() override {
    if (on_version) std::exchange(on_version, nullptr)();
    return {};
  }
};

// One account on a test service and the folders of two computers that sync
// with it (a new Name folder below the test home).
struct TwoComputers {
  explicit TwoComputers(const std::string& name) : root(test::TestHome() / name) {
    svc.AddAccount({"U1", "bert", "", "", "", "secret", ""});
    fs::remove_all(root);
  }
  int Sync(const std::string& folder, AccountContext* context) {
    fs::create_directories(folder);
    return SyncDir(url, "U1", folder, "*.sync", folder + "sync_backup/", context);
  }

  TestService svc;
  test::ServiceOptionsScope scope{svc};
  const std::string url = svc.BaseUrl() + "/c/?q7api=1&u=U1&p=secret";
  const fs::path root;
  const std::string here = (root / "pc1").string() + "/";
  const std::string there = (root / "pc2").string() + "/";
};

// A save the GUI asks for while the run is rewriting the folder waits for the
// end of the run and is then merged into what the run wrote.
TEST(SyncDirTest, GuiSavesDuringARunAreMergedIntoWhatTheRunWrote) {
  TestService svc;
  test::ServiceOptionsScope scope(svc);
  svc.AddAccount({"U1", "bert", "", "", "", "secret", ""});
  const std::string folder = (test::TestHome() / "gui_saves").string() + "/";
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::string url = svc.BaseUrl() + "/c/?q7api=1&u=U1&p=secret";
  svc.PutDocument("U1", "h.sync", SyncDoc("1 base"));
  svc.PutDocument("U1", "o.sync", SyncDoc("1 base"));
  ASSERT_EQ(SyncDir(url, "U1", folder, "*.sync", folder + "sync_backup/", nullptr), 0);

  // The GUI's own copies: o changed in memory before the run, which takes
  // the change along; h changed while the run is rewriting it.
  auto gui_h = TXmlFile::CreateFromFile<TOrvSyncFile>(folder + "h.sync", false);
  auto gui_o = TXmlFile::CreateFromFile<TOrvSyncFile>(folder + "o.sync", false);
  gui_o->FindNode("data > timed_logs", true)->SetText("1 base\r\n9 early");
  svc.PutDocument("U1", "h.sync", SyncDoc("1 base\r\n2 remote"));
  ASSERT_TRUE(SaveFileText(SyncDoc("1 new"), folder + "z.sync"));
  bool saved = false;
  int result_during_run = 0;
  MomentContext context;
  context.on_version = [&] {
    result_during_run = SyncResult;
    gui_h->FindNode("data > timed_logs", true)->SetText("1 base\r\n9 during");
    saved = gui_h->Save("\t") && gui_o->Save("\t");
  };
  ASSERT_EQ(SyncDir(url, "U1", folder, "*.sync", folder + "sync_backup/", &context), 0);
  EXPECT_TRUE(saved);
  EXPECT_EQ(result_during_run, -1);
  EXPECT_EQ(SyncResult, 0);
  const std::string h = LoadFileText(folder + "h.sync");
  EXPECT_NE(h.find("2 remote"), std::string::npos) << h;
  EXPECT_NE(h.find("9 during"), std::string::npos) << h;
  EXPECT_NE(LoadFileText(folder + "o.sync").find("9 early"), std::string::npos);
  EXPECT_NE(svc.Documents("U1").at("o.sync").xml.find("9 early"), std::string::npos);
  // No hold outlives the run, and the GUI's copy of what the run rewrote
  // holds the merged content: a later change saves it along.
  EXPECT_TRUE(gui_o->Save("\t"));
  TXMLNode* logs = gui_h->FindNode("data > timed_logs", true);
  logs->SetText(logs->GetText() + "\r\n3 later");
  EXPECT_TRUE(gui_h->Save("\t"));
  const std::string later = LoadFileText(folder + "h.sync");
  for (const char* line : {"2 remote", "9 during", "3 later"})
    EXPECT_NE(later.find(line), std::string::npos) << line << " in " << later;
  // Still marked with the code of what the run received.
  EXPECT_NE(later.find(svc.Documents("U1").at("h.sync").code), std::string::npos) << later;
}

// A learner's change saved while a run rewrites the document, on one
// computer, reaches the file, the open copy, the service and the other
// computer, whether the run wrote a received version or marked a sent one,
// and whether the learner saved before or after the run wrote the document.
TEST(SyncDirTest, AChangeSavedDuringARunReachesTheServiceAndTheOtherComputer) {
  enum class Moment { BeforeTheRunWrites, AfterTheRunWrote };
  struct Case {
    const char* name;
    Moment moment;
    bool run_receives;  // else the run sends a local change
    bool closed_after_saving;
    bool delayed = false;  // the learner's page asks for a delayed save
  };
  const Case cases[] = {
      {"received, saved before", Moment::BeforeTheRunWrites, true, false},
      {"received, saved after", Moment::AfterTheRunWrote, true, false},
      {"sent, saved before", Moment::BeforeTheRunWrites, false, false},
      {"sent, saved after", Moment::AfterTheRunWrote, false, false},
      {"received, saved after and closed", Moment::AfterTheRunWrote, true, true},
      {"received, delayed save", Moment::AfterTheRunWrote, true, false, true},
      {"received, delayed save, closed", Moment::AfterTheRunWrote, true, true, true},
      {"sent, delayed save before, closed", Moment::BeforeTheRunWrites, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TwoComputers pcs("held_during_run");
    TestService& svc = pcs.svc;
    const std::string& here = pcs.here;
    const std::string& there = pcs.there;
    svc.PutDocument("U1", "h.sync", SyncDoc("1 base"));
    ASSERT_EQ(pcs.Sync(here, nullptr), 0);
    ASSERT_EQ(pcs.Sync(there, nullptr), 0);
    const std::string run_line = c.run_receives ? "2 remote" : "3 local";
    const std::string edited = (c.run_receives ? there : here) + "h.sync";
    {
      auto other = TXmlFile::CreateFromFile<TOrvSyncFile>(edited, false);
      TXMLNode* logs = other->FindNode("data > timed_logs", true);
      logs->SetText(logs->GetText() + "\r\n" + run_line);
      ASSERT_TRUE(other->Save("\t"));
    }
    if (c.run_receives) ASSERT_EQ(pcs.Sync(there, nullptr), 0);

    auto open_copy = TXmlFile::CreateFromFile<TOrvSyncFile>(here + "h.sync", false);
    bool held = false;
    const auto learner_saves = [&] {
      TXMLNode* logs = open_copy->FindNode("data > timed_logs", true);
      logs->SetText(logs->GetText() + "\r\n9 mine");
      open_copy->SetOption("answer", "42");
      bool saved = true;
      if (c.delayed) {
        open_copy->SaveLater(60);
      } else {
        saved = open_copy->Save("\t");
      }
      held = SyncResult == -1 && saved &&
             LoadFileText(here + "h.sync").find("9 mine") == std::string::npos;
      if (c.closed_after_saving) open_copy.reset();
    };
    MomentContext context;
    (c.moment == Moment::BeforeTheRunWrites ? context.on_reply : context.on_version) =
        learner_saves;
    ASSERT_EQ(pcs.Sync(here, &context), 0);
    EXPECT_TRUE(held) << "the save was held while the run went on";

    TXMLNode file("~");
    ASSERT_TRUE(file.SetSource(LoadFileText(here + "h.sync")));
    std::vector<TXMLNode*> views{&file};
    if (open_copy) views.push_back(open_copy.get());
    for (TXMLNode* view : views) {
      const std::string lines = view->GetPathText("data > timed_logs");
      for (const std::string& line : {std::string("1 base"), run_line, std::string("9 mine")})
        EXPECT_NE(lines.find(line), std::string::npos) << line << " in " << lines;
      EXPECT_EQ(view->GetPathText("options > answer"), "42");
    }
    EXPECT_EQ(svc.Documents("U1").at("h.sync").xml.find("9 mine"), std::string::npos)
        << "sent by the next run, not this one";

    ASSERT_EQ(pcs.Sync(here, nullptr), 0);
    const std::string sent = svc.Documents("U1").at("h.sync").xml;
    EXPECT_NE(sent.find("9 mine"), std::string::npos) << sent;
    ASSERT_EQ(pcs.Sync(there, nullptr), 0);
    TXMLNode other("~");
    ASSERT_TRUE(other.SetSource(LoadFileText(there + "h.sync")));
    const std::string lines = other.GetPathText("data > timed_logs");
    for (const std::string& line : {std::string("1 base"), run_line, std::string("9 mine")})
      EXPECT_NE(lines.find(line), std::string::npos) << line << " in " << lines;
    EXPECT_EQ(other.GetPathText("options > answer"), "42");
  }
}

// A page open on a synced document holds lines that the learner added and a
// cut from outside then took before they were sent: the run's hold saves the
// page first, which gives the file those lines back (the damaged original
// kept aside), so the page, the file, the service and the other computer
// end with every line.
TEST(SyncDirTest, APageKeepsTheLinesACutTookThroughARun) {
  TwoComputers pcs("cut_while_open");
  TestService& svc = pcs.svc;
  svc.PutDocument("U1", "h.sync", SyncDoc("1 base\r\n2 base"));
  ASSERT_EQ(pcs.Sync(pcs.here, nullptr), 0);
  ASSERT_EQ(pcs.Sync(pcs.there, nullptr), 0);
  const std::string file = pcs.here + "h.sync";
  auto page = TXmlFile::CreateFromFile<TOrvSyncFile>(file, false);
  TXMLNode* logs = page->FindNode("data > timed_logs", true);
  logs->SetText(logs->GetText() + "\r\n3 mine\r\n4 mine");
  ASSERT_TRUE(page->Save("\t"));
  const std::string whole = LoadFileText(file);
  const std::string damaged = whole.substr(0, whole.find("3 mine") + 3);
  ASSERT_TRUE(SaveFileText(damaged, file));

  EXPECT_EQ(pcs.Sync(pcs.here, nullptr), 0);
  EXPECT_EQ(LoadFileText(file + ".~bad"), damaged);
  EXPECT_EQ(pcs.Sync(pcs.there, nullptr), 0);
  TXMLNode here("~");
  ASSERT_TRUE(here.SetSource(LoadFileText(file)));
  TXMLNode service("~");
  ASSERT_TRUE(service.SetSource(svc.Documents("U1").at("h.sync").xml));
  TXMLNode there("~");
  ASSERT_TRUE(there.SetSource(LoadFileText(pcs.there + "h.sync")));
  for (TXMLNode* view : {static_cast<TXMLNode*>(page.get()), &here, &service, &there}) {
    const std::string lines = view->GetPathText("data > timed_logs");
    for (const char* line : {"1 base", "2 base", "3 mine", "4 mine"})
      EXPECT_NE(lines.find(line), std::string::npos) << line << " in " << lines;
  }
}

// A learner's save held during a run that cannot be written when the run
// ends (here beyond a limit on the size of every file, as on a full disk):
// the page names the file and says the sync did not finish; the change stays
// in the open copy, merged with what the run received, and the next save or
// flush writes it, so the next run sends it.
TEST_F(SyncPageTest, AHeldSaveThatCannotBeWrittenIsKeptAndTheSyncDidNotFinish) {
  const std::string big = "9 big " + std::string(6000, 'x');
  for (const bool closed : {false, true}) {
    SCOPED_TRACE(closed ? "closed after saving" : "kept open");
    TestService svc;
    test::ServiceOptionsScope scope(svc);
    svc.AddAccount({"U1", "bert", "", "", "", "secret", ""});
    const std::string folder = (test::TestHome() / "held_unwritten").string() + "/";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string url = svc.BaseUrl() + "/c/?q7api=1&u=U1&p=secret";
    const auto sync = [&](AccountContext* context) {
      page_->Start();
      return SyncDir(url, "U1", folder, "*.sync", folder + "sync_backup/", context);
    };
    svc.PutDocument("U1", "h.sync", SyncDoc("1 base"));
    ASSERT_EQ(sync(nullptr), 0);
    svc.PutDocument("U1", "h.sync", SyncDoc("1 base\r\n2 remote"));

    auto open_copy = TXmlFile::CreateFromFile<TOrvSyncFile>(folder + "h.sync", false);
    MomentContext context;
    context.on_version = [&] {
      TXMLNode* logs = open_copy->FindNode("data > timed_logs", true);
      logs->SetText(logs->GetText() + "\r\n" + big);
      EXPECT_TRUE(open_copy->Save("\t"));
      if (closed) open_copy.reset();
    };
    {
      test::FileSizeLimit limit(4096);
      EXPECT_EQ(sync(&context), kSyncOwnFailure);
    }
    const std::string source = Source();
    EXPECT_NE(source.find("Could not write h.sync: the file is too large"), std::string::npos)
        << source;
    EXPECT_NE(source.find("The sync did not finish"), std::string::npos) << source;
    const std::string on_disk = LoadFileText(folder + "h.sync");
    EXPECT_NE(on_disk.find("2 remote"), std::string::npos) << on_disk;
    EXPECT_EQ(on_disk.find(big), std::string::npos);
    const std::vector<TFailedSaveNote> failing = FailingSaves();
    ASSERT_EQ(failing.size(), 1u) << "named at the close";
    EXPECT_EQ(failing[0].file, folder + "h.sync");
    EXPECT_EQ(failing[0].why, std::errc::file_too_large);
    EXPECT_NE(NextSaveRetry(), 0) << "tried again by the timer";

    if (closed) {
      FlushPendingSaves();
    } else {
      const std::string lines = open_copy->GetPathText("data > timed_logs");
      for (const std::string& line : {std::string("2 remote"), big})
        EXPECT_NE(lines.find(line), std::string::npos) << "the open copy keeps " << line;
      EXPECT_NE(open_copy->PendingSave, 0) << "its save is still to be made";
      EXPECT_TRUE(open_copy->Save("\t"));
    }
    const std::string written = LoadFileText(folder + "h.sync");
    for (const std::string& line : {std::string("1 base"), std::string("2 remote"), big})
      EXPECT_NE(written.find(line), std::string::npos) << line;
    EXPECT_EQ(sync(nullptr), 0);
    const std::string sent = svc.Documents("U1").at("h.sync").xml;
    for (const std::string& line : {std::string("2 remote"), big})
      EXPECT_NE(sent.find(line), std::string::npos) << line;
  }
}

// A received version that the run cannot write (a full disk) fails that
// document in that run and leaves nothing behind: a line the learner's open
// page saves afterwards, with room, is never written over by it, and the next
// run brings both lines to the file and the service.
TEST_F(SyncPageTest, AReceivedVersionThatCannotBeWrittenLeavesNothingToWriteOverALaterSave) {
  const std::string big = "2 remote " + std::string(6000, 'x');
  TestService svc;
  test::ServiceOptionsScope scope(svc);
  svc.AddAccount({"U1", "bert", "", "", "", "secret", ""});
  const std::string folder = (test::TestHome() / "received_unwritten").string() + "/";
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::string url = svc.BaseUrl() + "/c/?q7api=1&u=U1&p=secret";
  const auto sync = [&] {
    page_->Start();
    return SyncDir(url, "U1", folder, "*.sync", folder + "sync_backup/", nullptr);
  };
  svc.PutDocument("U1", "h.sync", SyncDoc("1 base"));
  ASSERT_EQ(sync(), 0);
  svc.PutDocument("U1", "h.sync", SyncDoc("1 base\r\n" + big));
  auto page_copy = TXmlFile::CreateFromFile<TOrvSyncFile>(folder + "h.sync", false);
  {
    test::FileSizeLimit limit(4096);
    EXPECT_NE(sync(), 0);
  }
  EXPECT_TRUE(FailingSaves().empty()) << "the run's own copy left nothing behind";
  TXMLNode* logs = page_copy->FindNode("data > timed_logs", true);
  logs->SetText(logs->GetText() + "\r\n3 learner");
  EXPECT_TRUE(page_copy->Save("\t"));
  RetryDueSaves();
  FlushPendingSaves();
  EXPECT_NE(LoadFileText(folder + "h.sync").find("3 learner"), std::string::npos);
  page_copy.reset();

  ASSERT_EQ(sync(), 0);
  const std::string on_disk = LoadFileText(folder + "h.sync");
  const std::string sent = svc.Documents("U1").at("h.sync").xml;
  for (const std::string& line : {std::string("1 base"), big, std::string("3 learner")}) {
    EXPECT_NE(on_disk.find(line), std::string::npos) << line.substr(0, 10);
    EXPECT_NE(sent.find(line), std::string::npos) << line.substr(0, 10);
  }
}

// A learner's save held since the run began that cannot be written (here
// beyond a limit on the size of every file, as on a full disk) is named on
// the page also when the safety copy failed or was cancelled, and the sync
// did not finish; the change stays in the open copy, whose next save writes
// it.
TEST_F(SyncBackupTest, AHeldSaveIsNamedWhenTheSafetyCopyFailsOrIsCancelled) {
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled during the copy" : "the copy failed");
    TestService svc;
    test::ServiceOptionsScope scope(svc);
    svc.AddAccount({"U1", "bert", "", "", "", "secret", ""});
    const std::string folder = (test::TestHome() / "held_without_copy").string() + "/";
    fs::remove_all(folder);
    fs::create_directories(folder);
    ASSERT_TRUE(SaveFileText(SyncDoc("1 base"), folder + "h.sync"));
    std::string backups = folder + "sync_backup/";
    if (!cancel) {
      // Where the backups belong stands a file: no copy can be made there.
      ASSERT_TRUE(SaveFileText("x", folder + "blocked"));
      backups = folder + "blocked/sync_backup/";
    }
    auto open_copy = TXmlFile::CreateFromFile<TOrvSyncFile>(folder + "h.sync", false);
    const std::string big = "9 big " + std::string(6000, 'x');
    open_copy->FindNode("data > timed_logs", true)->SetText("1 base\r\n" + big);
    page_->Start();
    // The copy waits for this lock until the learner has cancelled.
    std::unique_lock held(FileLock, std::defer_lock);
    if (cancel) held.lock();
    QTimer turn;
    turn.callOnTimeout([&] {
      if (SyncResult != -1 || !held.owns_lock()) return;
      page_->CancelRun();
      held.unlock();
    });
    turn.start(0);
    int result = 0;
    {
      test::FileSizeLimit limit(4096);
      result = SyncDir(svc.BaseUrl() + "/c/?q7api=1&u=U1&p=secret", "U1", folder, "*.sync", backups,
                       &context_);
    }
    turn.stop();
    if (held.owns_lock()) held.unlock();
    EXPECT_EQ(result, cancel ? kSyncCancelled : kSyncOwnFailure);
    const std::string source = Source();
    EXPECT_NE(source.find("Could not write h.sync: the file is too large"), std::string::npos)
        << source;
    EXPECT_NE(source.find("The sync did not finish"), std::string::npos) << source;
    EXPECT_EQ(svc.RequestCount(), 0u);
    EXPECT_NE(open_copy->PendingSave, 0) << "its save is still to be made";
    EXPECT_TRUE(open_copy->Save("\t"));
    EXPECT_NE(LoadFileText(folder + "h.sync").find(big), std::string::npos);
  }
}

// A value set without a time stamp on one computer and received by the other
// during a run stays, also when the learner there saves the document while
// the run goes on: only what the learner changed during the run is written
// over what the run received.
TEST(SyncDirTest, AHeldSaveKeepsTheValuesTheRunReceived) {
  enum class Moment { BeforeTheRunWrites, AfterTheRunWrote };
  struct Case {
    const char* name;
    Moment moment;
    bool learner_changes;  // else the save changes nothing
  };
  const Case cases[] = {
      {"unchanged, saved before the run writes", Moment::BeforeTheRunWrites, false},
      {"unchanged, saved after the run wrote", Moment::AfterTheRunWrote, false},
      {"another value, saved before the run writes", Moment::BeforeTheRunWrites, true},
      {"another value, saved after the run wrote", Moment::AfterTheRunWrote, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TwoComputers pcs("held_keeps_received");
    TestService& svc = pcs.svc;
    const std::string& here = pcs.here;
    const std::string& there = pcs.there;
    svc.PutDocument("U1", "h.sync",
                    "<file><options><answer>old</answer></options><data><timed_logs>1 base"
                    "</timed_logs></data></file>");
    ASSERT_EQ(pcs.Sync(here, nullptr), 0);
    ASSERT_EQ(pcs.Sync(there, nullptr), 0);
    {
      auto other = TXmlFile::CreateFromFile<TOrvSyncFile>(there + "h.sync", false);
      other->SetOption("answer", "new");
      ASSERT_TRUE(other->Save("\t"));
    }
    ASSERT_EQ(pcs.Sync(there, nullptr), 0);

    auto open_copy = TXmlFile::CreateFromFile<TOrvSyncFile>(here + "h.sync", false);
    ASSERT_EQ(open_copy->GetOption("answer"), "old");
    bool saved = false;
    MomentContext context;
    (c.moment == Moment::BeforeTheRunWrites ? context.on_reply : context.on_version) = [&] {
      if (c.learner_changes) open_copy->SetOption("mine", "1");
      saved = open_copy->Save("\t");
    };
    ASSERT_EQ(pcs.Sync(here, &context), 0);
    ASSERT_TRUE(saved);
    const std::string mine = c.learner_changes ? "1" : "";
    auto file = TXmlFile::CreateFromFile<TOrvSyncFile>(here + "h.sync", false);
    for (TOrvSyncFile* view : {file.get(), open_copy.get()}) {
      EXPECT_EQ(view->GetOption("answer"), "new");
      EXPECT_EQ(view->GetOption("mine"), mine);
    }

    ASSERT_EQ(pcs.Sync(here, nullptr), 0);
    ASSERT_EQ(pcs.Sync(there, nullptr), 0);
    TXMLNode sent("~");
    ASSERT_TRUE(sent.SetSource(svc.Documents("U1").at("h.sync").xml));
    EXPECT_EQ(sent.GetPathText("options > answer"), "new");
    auto other = TXmlFile::CreateFromFile<TOrvSyncFile>(there + "h.sync", false);
    EXPECT_EQ(other->GetOption("answer"), "new");
    EXPECT_EQ(other->GetOption("mine"), mine);
  }
}

// ---- the running program ----

// The real main window offscreen, its machine settings pointing at a test
// service, a user logged in from the service's login reply.
class SyncWindowTest : public test::OnlineWindowTest {
 protected:
  void SetUp() override {
    OnlineWindowTest::SetUp();
    StartWindow();
    form_->installEventFilter(&ended_);
  }
  void TearDown() override {
    OnlineWindowTest::TearDown();
    SetClock(nullptr);
  }

  // Counts the "sync ended" commands that reach the main window.
  class EndedCounter : public QObject {
   public:
    int count = 0;

   protected:
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == CommandEvent::EventType() &&
          static_cast<CommandEvent*>(e)->Code() == kMsgSyncEnded)
        ++count;
      return false;
    }
  };

  ManualClock clock_;
  EndedCounter ended_;
  ScopedAnsweringDialogs dialogs_;
};

TEST_F(SyncWindowTest, OnlineSyncCoversTheWindowThenClosesTenSecondsAfterTheEnd) {
  ASSERT_NE(OrvAdmin, nullptr);
  svc_.PutDocument("U7", "history/h.sync",
                   "<file><data><timed_logs>1 practice</timed_logs></data></file>");
  test::LoginAnna(svc_, *OrvAdmin, kAnnaPassword);
  SetClock(&clock_);
  ASSERT_TRUE(OrvAdmin->HandleLink("cmd:sync"));
  Tfr_sync_progress* page = SyncProgressPage;
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->isVisible());
  EXPECT_EQ(page->width(), form_->width());
  EXPECT_FALSE(OrvTabs->TabControl()->isVisible());
  EXPECT_FALSE(OrvTabs->TabControl()->isEnabled());
  const std::string source = page->htmlView()->DocumentSource();
  EXPECT_NE(source.find("COMPLETE"), std::string::npos) << source;
  EXPECT_EQ(source.find("(With errors)"), std::string::npos) << source;
  EXPECT_NE(LoadFileText(OrvAdmin->GetUserFolder() + "history/h.sync").find("1 practice"),
            std::string::npos);
  // "user.sync" went to the service.
  EXPECT_EQ(svc_.Documents("U7").count("user.sync"), 1u);

  test::RunLoopTurns(5);
  EXPECT_NE(SyncProgressPage, nullptr);
  clock_.Advance(10001);
  ASSERT_TRUE(RunUntil([] { return SyncProgressPage == nullptr; }));
  EXPECT_TRUE(OrvTabs->TabControl()->isVisible());
  EXPECT_TRUE(OrvTabs->TabControl()->isEnabled());
  EXPECT_EQ(ended_.count, 1);
  EXPECT_EQ(OrvAdmin->OnlineBusyCount(), 0);
}

// At the largest text size on the smallest window, in the languages with the
// longest and the tallest words: the result's words and the link back stand
// in their own row, above the first step row, the link whole on the page.
TEST_F(SyncWindowTest, AtTheLargestTextTheLinkBackStandsAboveTheRows) {
  ASSERT_NE(OrvAdmin, nullptr);
  const test::EnglishAtEnd english;
  const int size_before = OrvAdmin->GetFontSize();
  struct SizeBack {
    int size;
    ~SizeBack() {
      if (OrvAdmin != nullptr) OrvAdmin->SetFontSize(size);
    }
  } size_back{size_before};
  form_->setWindowState(Qt::WindowNoState);
  form_->resize(1024, 600);
  OrvAdmin->SetFontSize(32);
  test::LoginAnna(svc_, *OrvAdmin, kAnnaPassword);
  for (const char* language : {"deu", "jap"}) {
    SCOPED_TRACE(language);
    ASSERT_TRUE(OrvAdmin->HandleLink(std::string("cmd:language=") + language));
    test::RunLoopTurns(6);
    ASSERT_TRUE(OrvAdmin->HandleLink("cmd:sync"));
    Tfr_sync_progress* page = SyncProgressPage;
    ASSERT_NE(page, nullptr);
    test::RunLoopTurns(6);
    HtmlView* view = page->htmlView();
    ASSERT_NE(view->DocumentSource().find("cmd:end_sync"), std::string::npos);
    const std::vector<QRect> links = view->ElementBoxes("a[href=\"cmd:end_sync\"]");
    const std::vector<QRect> cells = view->ElementBoxes("td");
    ASSERT_EQ(links.size(), 1u);
    // The heading's cell, the result's, then caption, gap and value per row.
    ASSERT_GE(cells.size(), 5u);
    const QRect link = links[0];
    EXPECT_FALSE(link.isEmpty());
    EXPECT_TRUE(cells[1].contains(link)) << "the link lies outside its row";
    for (size_t i = 2; i < cells.size(); ++i)
      EXPECT_FALSE(cells[i].intersects(link)) << "the link lies over cell " << i;
    EXPECT_LE(link.bottom(), cells[2].top());
    EXPECT_LE(link.right(), view->viewport()->width());
    Shot(std::string("sync_result_large_text_") + language);
    ASSERT_TRUE(page->ExecuteCommand("cmd:end_sync"));
    ASSERT_TRUE(RunUntil([] { return SyncProgressPage == nullptr; }));
  }
}

// A language taken over after the rows were reported (the sync brings the
// account's): the rows take it as the headings do.
TEST_F(SyncWindowTest, RowsReportedBeforeALanguageChangeTakeTheNewLanguage) {
  ASSERT_NE(OrvAdmin, nullptr);
  const test::EnglishAtEnd english;
  test::LoginAnna(svc_, *OrvAdmin, kAnnaPassword);
  ASSERT_TRUE(OrvAdmin->HandleLink("cmd:language=deu"));
  test::RunLoopTurns(6);
  SetClock(&clock_);
  ASSERT_TRUE(OrvAdmin->HandleLink("cmd:sync"));
  ASSERT_NE(SyncProgressPage, nullptr);
  HtmlView* view = SyncProgressPage->htmlView();
  ASSERT_NE(view->DocumentSource().find("Lokale Dateien"), std::string::npos)
      << view->DocumentSource();
  // As the end of a run that brought the account's language does.
  OrvAdmin->SetLanguage("jap");
  OrvAdmin->LanguageChanged();
  test::RunLoopTurns(8);
  ASSERT_NE(SyncProgressPage, nullptr);
  ASSERT_EQ(CurrentLanguage(""), "jap");
  const std::string source = view->DocumentSource();
  for (const char* japanese : {"オンライン同期", "完了", "Orvelleに戻る", "ローカルファイル"})
    EXPECT_NE(source.find(japanese), std::string::npos) << japanese << "\n" << source;
  for (const char* german : {"Lokale Dateien", "Online-Abgleich", "Fehler"})
    EXPECT_EQ(source.find(german), std::string::npos) << german << "\n" << source;
}

// A damaged document in the user's folder, met by the sync on its own thread:
// the learner is told as of every damaged document the program meets, the
// page names it, and the service does not receive it.
TEST_F(SyncWindowTest, ADamagedDocumentIsToldOnThePageAndNotSent) {
  ASSERT_NE(OrvAdmin, nullptr);
  test::LoginAnna(svc_, *OrvAdmin, kAnnaPassword);
  const std::string file = OrvAdmin->GetUserFolder() + "history/h.sync";
  const std::string damaged = "<file><data><timed_logs>1 practice</timed_logs></data><cut";
  ASSERT_TRUE(SaveFileText(damaged, file));
  ASSERT_TRUE(OrvAdmin->HandleLink("cmd:sync"));
  ASSERT_NE(SyncProgressPage, nullptr);
  const std::string source = SyncProgressPage->htmlView()->DocumentSource();
  // Named as the notice names it, not by its path in the folder.
  EXPECT_NE(source.find("The synchronised document h.sync was damaged. It will be sent with a "
                        "later sync."),
            std::string::npos)
      << source;
  EXPECT_EQ(source.find("history/h.sync"), std::string::npos) << source;
  EXPECT_NE(source.find("COMPLETE"), std::string::npos) << source;
  EXPECT_EQ(svc_.Documents("U7").count("history/h.sync"), 0u);
  EXPECT_EQ(svc_.Documents("U7").count("user.sync"), 1u);
  EXPECT_EQ(LoadFileText(file + ".~bad"), damaged);
  ASSERT_TRUE(RunUntil([&] { return !dialogs_->shown.empty(); }));
  ASSERT_EQ(dialogs_->shown.size(), 1u);
  const std::string told = dialogs_->shown[0].text;
  EXPECT_NE(told.find("The synchronised document h.sync was damaged"), std::string::npos) << told;
  EXPECT_NE(told.find("\nh.sync.~bad"), std::string::npos) << told;
  EXPECT_EQ(told.find(DataFolder), std::string::npos) << told;
}

// The learner closes the window while a run hangs on the service: the run is
// cancelled, the window closes once it has returned, and every document of
// the user reads as XML.
TEST_F(SyncWindowTest, ClosingTheWindowDuringASyncCancelsItAndCloses) {
  ASSERT_NE(OrvAdmin, nullptr);
  svc_.PutDocument("U7", "history/h.sync",
                   "<file><data><timed_logs>1 practice</timed_logs></data></file>");
  test::LoginAnna(svc_, *OrvAdmin, kAnnaPassword);
  const std::string folder = OrvAdmin->GetUserFolder();
  svc_.SetHostile("q7_sync_commit", test::Hostile::Stall());
  bool asked = false;
  QTimer poll;
  poll.callOnTimeout([&] {
    if (asked) return;
    for (const auto& request : svc_.Requests()) {
      if (request.Operation() != "q7_sync_commit") continue;
      asked = true;
      form_->close();
      // The close waits: the run is still on the stack.
      EXPECT_TRUE(form_->isVisible());
      return;
    }
  });
  poll.start(20);
  QElapsedTimer timer;
  timer.start();
  ASSERT_TRUE(OrvAdmin->HandleLink("cmd:sync"));
  EXPECT_TRUE(asked);
  EXPECT_EQ(SyncResult, kSyncCancelled);
  ASSERT_TRUE(RunUntil([&] { return !form_->isVisible(); }, 5000));
  EXPECT_LT(timer.elapsed(), 10000) << "far below the request's own time limit";
  poll.stop();
  int documents = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".sync" && ext != ".xml")) continue;
    ++documents;
    EXPECT_EQ(test::XmlRefusal(LoadFileText(entry.path().string())), "") << entry.path();
  }
  EXPECT_GE(documents, 2);
}

// The same for an account call that hangs: it is cancelled, its handler sees
// the cancel, and the window closes once the call has returned.
TEST_F(SyncWindowTest, ClosingTheWindowDuringAnAccountCallCancelsItAndCloses) {
  ASSERT_NE(OrvAdmin, nullptr);
  TOrvAPI* api = OrvAdmin->Api();
  ASSERT_NE(api, nullptr);
  svc_.SetHostile("q7_login", test::Hostile::Stall());
  svc_.ClearRequests();
  bool asked = false;
  QTimer poll;
  poll.callOnTimeout([&] {
    if (asked || svc_.RequestCount() == 0) return;
    asked = true;
    form_->close();
    EXPECT_TRUE(form_->isVisible()) << "the close waits for the call";
  });
  poll.start(20);
  api->PauseMs = 0;
  api->Clear();
  api->GetParams()->AddChildWithText("o", "q7_login");
  std::string status;
  QElapsedTimer timer;
  timer.start();
  api->Send(nullptr, [&](TOrvAPI& call) { status = call.Node().GetPathText("http_result"); });
  poll.stop();
  EXPECT_TRUE(asked);
  EXPECT_EQ(status, std::to_string(kHttpCancelled));
  EXPECT_LT(timer.elapsed(), 10000) << "far below the request's own time limit";
  ASSERT_TRUE(RunUntil([&] { return !form_->isVisible(); }, 5000));
}

}  // namespace
}  // namespace orv
