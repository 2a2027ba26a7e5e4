/*
 * Takes the account administrator through logins, logouts, service replies, wipes and syncs, then
 * checks the outcome in the configuration, on disk and at a local test service. The plain fixture
 * sets up a fresh data folder, a log file, a configuration and an administrator that points to it;
 * the sync fixture makes the administrator anew once the configuration names the service. Tests
 * mostly log a user in by handing Login a reply they built themselves. The start and close flags,
 * the folder paths, the HTTP options, the main form and the progress page are global to the
 * process, so the order of setting up and taking down matters.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QObject>
#include <QWidget>
#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/MainForm.h"
#include "app/OrvSettings.h"
#include "app/admin/OrvAdmin.h"
#include "foundation/Clock.h"
#include "foundation/Dates.h"
#include "foundation/DebugLog.h"
#include "foundation/Files.h"
#include "foundation/ProcessState.h"
#include "foundation/xml/AppHistory.h"
#include "foundation/xml/XmlFile.h"
#include "foundation/xml/XmlNode.h"
#include "online/HttpHelpers.h"
#include "online/pages/SyncProgress.h"
#include "platform/CommandEvent.h"
#include "shell/DataFolders.h"
#include "shell/Frame.h"
#include "shell/MainFormRef.h"
#include "shell/TextPacking.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/test_service/TestService.h"

namespace fs = std::filesystem;

namespace orv {
namespace {

// The test service's accounts and the login replies share this password, so that a sync is let in.
// Tests also search the configuration and the log for it, so it has to be a text that would not
// turn up there by chance.
constexpr const char* kSecret = "Sesame-42!";

// An account-service reply: "q7api" with the user key and name/text children.
std::unique_ptr<TXMLNode> Reply(const std::string& key,
                                const std::vector<std::pair<std::string, std::string>>& items) {
  // An empty key leaves "kn" out altogether. Such a reply can still bring values for the user who
  // is active, but Login refuses it.
  auto reply = std::make_unique<TXMLNode>("q7api");
  reply->AddChildWithText("result", "1");
  if (!key.empty()) reply->AddChildWithText("kn", key);
  for (const auto& [name, text] : items) reply->AddChildWithText(name, text);
  return reply;
}

// Reads through GetIconData because the record holds its values packed. A value the record lacks
// comes back as empty text, so a check against "" does not tell a missing value from an empty one.
std::string Value(const TXMLNode* record, const std::string& name) {
  std::string text;
  GetIconData(record, name, text);
  return text;
}

// The administrator works on the configuration by a bare pointer, so config_ must be there before
// admin_ is made and must outlive it.
class OrvAdminAccountTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppStartingFlag = false;
    AppClosingFlag = false;
    // The fresh folder comes before the configuration is opened, because the path of config.xml is
    // built from DataFolder. Several tests use the same keys, such as "u123", and would otherwise
    // meet the files of an earlier test.
    test::UseFreshDataFolder();
    log_file_ = (test::TestHome() / "account_logs.txt").string();
    // Lines left by an earlier test would satisfy the searches in Log() without this test having
    // written them.
    DeleteFileIfExists(log_file_);
    StartDebugMonitor(&log_owner_, log_file_, (test::TestHome() / "account_watches.txt").string());
    config_ = std::make_unique<TOrvDataLocal>(DataFolder + "config.xml");
    admin_ = std::make_unique<TOrvAdmin>(nullptr, config_.get());
  }
  void TearDown() override {
    admin_.reset();
    config_.reset();
    AppStartingFlag = true;
  }

  // Null if the user has no record: the false keeps FindNode from making the node, so asking does
  // not create what a test expects to be absent. The node belongs to the configuration's tree, so
  // the pointer must not be used after the record is removed.
  TXMLNode* Record(const std::string& name) {
    return config_->GetUsersNode()->FindNode(name, false);
  }
  std::string Log() const { return LoadFileText(log_file_); }

  QObject log_owner_;
  std::string log_file_;
  std::unique_ptr<TOrvDataLocal> config_;
  std::unique_ptr<TOrvAdmin> admin_;
};

// A null reply is a valid login, not a failure: "unreg" becomes the active user with a record and
// a folder, yet does not count as logged in.
TEST_F(OrvAdminAccountTest, LoginWithoutReplyMakesTheUnregisteredUser) {
  ASSERT_TRUE(admin_->Login(nullptr));
  EXPECT_EQ(admin_->GetActiveUserName(), "unreg");
  EXPECT_FALSE(admin_->IsLoggedIn());
  EXPECT_EQ(config_->GetUsersNode()->GetAttr("active"), "unreg");
  ASSERT_NE(Record("unreg"), nullptr);
  EXPECT_EQ(Record("unreg")->GetPathText("login_time").size(), 19u);  // YYYY-MM-DD-HH-NN-SS
  // Searched in the file, not in memory: the test saves nothing itself, so the login must have
  // written the configuration.
  EXPECT_NE(LoadFileText(DataFolder + "config.xml").find("login_time"), std::string::npos);
  for (const char* entry : {"courses", "drills", "user.cfg", "user.sync"}) {
    EXPECT_TRUE(fs::exists(UsersFolder + "unreg/" + entry)) << entry;
  }
  EXPECT_NE(Log().find("Login unreg"), std::string::npos);
}

TEST_F(OrvAdminAccountTest, LoggingInAnotherUserLogsTheFormerOutAndSavesIt) {
  ASSERT_TRUE(admin_->Login(Reply("anna", {}).get()));
  // The marker is set but not saved here. Found later in anna's file, it shows that the logout
  // wrote her settings; missing from UserConfig(), it shows that bert has settings of his own.
  admin_->UserConfig()->FindNode("marker", true)->SetText("anna's");
  // Anna's second tab is closed while the logout holds the busy count.
  admin_->UserConfig()->FindNode("tabs", true)->AddChild("LUD");
  std::vector<std::string> closes;
  admin_->OnCommand = [&](int code, void*, int64_t value) -> int64_t {
    if (code == 307) {
      // The suffix is added if the call comes while the logout is still under way, so the one
      // expected entry, "1 logging out", checks the value, the moment and that there was a single
      // call.
      closes.push_back(std::to_string(value) + (admin_->IsLoggingOut() ? " logging out" : ""));
    }
    return 1;
  };
  ASSERT_TRUE(admin_->Login(Reply("bert", {}).get()));
  EXPECT_EQ(closes, std::vector<std::string>{"1 logging out"});

  EXPECT_EQ(admin_->GetActiveUserName(), "bert");
  EXPECT_EQ(config_->GetActiveUser(), "bert");
  EXPECT_EQ(admin_->UserConfig()->FindNode("marker", false), nullptr);
  EXPECT_NE(LoadFileText(UsersFolder + "anna/user.cfg").find("anna's"), std::string::npos);
  EXPECT_EQ(Record("anna")->GetAttr("remember"), "1");
  EXPECT_FALSE(admin_->IsLoggingOut());
  EXPECT_FALSE(admin_->IsAdminBusy());

  // Logging out with false also ends the remembering: bert's "remember" becomes 0, while anna,
  // logged out by the next login, kept 1.
  admin_->Logout(false);
  EXPECT_EQ(config_->GetUsersNode()->GetAttr("active"), "none");
  EXPECT_EQ(Record("bert")->GetAttr("remember"), "0");
  EXPECT_EQ(admin_->UserConfig(), nullptr);
  EXPECT_EQ(admin_->UserSync(), nullptr);
  // After a logout the next start falls back to the unregistered user.
  admin_->DeferredStart();
  EXPECT_EQ(admin_->GetActiveUserName(), "unreg");
  // "none" in the "active" attribute means that nobody is logged in. Taken for a user key at the
  // next start, it would get a folder of its own.
  EXPECT_FALSE(fs::exists(UsersFolder + "none"));
}

TEST_F(OrvAdminAccountTest, ReplyValuesAreStoredPackedOnlyWhenTheyChange) {
  ASSERT_TRUE(admin_->Login(Reply("u123", {{"handle", "ann"}, {"email", "a@x.org"}}).get()));
  TXMLNode* record = Record("u123");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(admin_->GetUserCredential("handle"), "ann");
  EXPECT_EQ(admin_->GetUserCredential("email"), "a@x.org");
  // "kn" and "result" belong to the reply itself and are not copied to the record as values of the
  // user.
  EXPECT_EQ(Value(record, "kn"), "");
  EXPECT_EQ(Value(record, "result"), "");
  // Stored plainly, the handle would stand right before its closing tag, as in ann</handle>, and
  // "ann<" would be found.
  EXPECT_EQ(LoadFileText(DataFolder + "config.xml").find("ann<"), std::string::npos) << "packed";

  // The stored text is compared rather than the value read back, so a needless rewrite shows if it
  // packs the same value differently.
  const std::string before = record->FindNode("icons", false)->GetXmlText();
  admin_->HandleApiReply(Reply("u123", {{"handle", "ann"}}).get(), "icons");
  EXPECT_EQ(record->FindNode("icons", false)->GetXmlText(), before) << "equal value kept as it was";

  TXMLNode* values =
      admin_->HandleApiReply(Reply("", {{"handle", ""}, {"name", "Ann"}}).get(), "icons");
  EXPECT_EQ(values, record->FindNode("icons", false));
  EXPECT_EQ(Value(record, "handle"), "") << "an empty value deletes";
  EXPECT_EQ(Value(record, "email"), "a@x.org");
  EXPECT_EQ(Value(record, "name"), "Ann");
  // Two values were stored, handle and email; handle was deleted and name added, so 2 - 1 + 1 = 2.
  // An emptied value therefore leaves no node behind.
  EXPECT_EQ(values->Count(), 2);

  // Only a service reply counts.
  auto other = Reply("", {{"email", "b@x.org"}});
  other->SetTag("answer");
  EXPECT_EQ(admin_->HandleApiReply(other.get(), "icons"), nullptr);
  EXPECT_EQ(Value(record, "email"), "a@x.org");
}

TEST_F(OrvAdminAccountTest, ReplyCarriesClientIdAndOfficialVersion) {
  ASSERT_TRUE(admin_->Login(nullptr));
  admin_->HandleApiReply(Reply("", {{"client_id", "17"}}).get(), "icons");
  EXPECT_EQ(admin_->GetClientIdText(), "0") << "no client id for the unregistered user";

  auto reply = Reply("u9", {{"client_id", "17"}});
  reply->FindNode("version_xml", true)->AddChildWithText("win", "b1,setup-3.1.exe");
  ASSERT_TRUE(admin_->Login(reply.get()));
  // The reply's parts go to different places: the client id to the user's own settings, the
  // version to the configuration that all users share, with a time in "tm", and not to the user's
  // record.
  EXPECT_EQ(admin_->GetClientIdText(), "17");
  EXPECT_EQ(ReadClientId(*admin_->UserConfig()), "17");
  TXMLNode* official = config_->FindNode("official_version_win", false);
  ASSERT_NE(official, nullptr);
  EXPECT_EQ(official->GetText(), "b1,setup-3.1.exe");
  EXPECT_FALSE(official->GetAttr("tm").empty());
  EXPECT_EQ(Value(Record("u9"), "version_xml"), "");

  // The same version keeps its time; a newer one met deeper in the reply wins.
  official->SetAttr("tm", "20200101000000");
  admin_->HandleApiReply(reply.get(), "icons");
  EXPECT_EQ(official->GetAttr("tm"), "20200101000000");
  auto nested = Reply("", {});
  nested->FindNode("news > version_xml", true)->AddChildWithText("win", "b2,setup-3.2.exe");
  admin_->HandleApiReply(nested.get(), "icons");
  EXPECT_EQ(official->GetText(), "b2,setup-3.2.exe");
  EXPECT_NE(official->GetAttr("tm"), "20200101000000");
}

TEST_F(OrvAdminAccountTest, CredentialLivesInAnOwnerOnlyFileOfTheUser) {
  ASSERT_TRUE(admin_->Login(Reply("u123", {{"password", kSecret}, {"handle", "ann"}}).get()));
  const std::string file = UsersFolder + "u123/" + std::string(kCredentialFileName);
  ASSERT_TRUE(FileExistsW(file));
  struct stat state {};
  ASSERT_EQ(::stat(file.c_str(), &state), 0);
  // st_mode also holds the file type, so a regular file of this kind reads 0100600. The mask 0777
  // leaves the permission bits, and 0600 is read and write for the owner with nothing for group or
  // others.
  EXPECT_EQ(state.st_mode & 0777, 0600u);
  EXPECT_EQ(admin_->GetUserCredential(kAccountCredentialName), kSecret);

  // Both documents are written out first, so the searches below cover what a later save would put
  // on disk and not just what the login wrote.
  admin_->SaveAll();
  config_->Save("\t");
  EXPECT_EQ(Value(Record("u123"), "password"), "");
  EXPECT_EQ(LoadFileText(DataFolder + "config.xml").find(kSecret), std::string::npos);
  EXPECT_EQ(Log().find(kSecret), std::string::npos);

  // A file that lost its mode gets it back with the next value.
  ::chmod(file.c_str(), 0644);
  admin_->HandleApiReply(Reply("", {{"password", "other"}}).get(), "icons");
  ASSERT_EQ(::stat(file.c_str(), &state), 0);
  EXPECT_EQ(state.st_mode & 0777, 0600u);
  EXPECT_EQ(admin_->GetUserCredential(kAccountCredentialName), "other");

  // Empty text deletes, as it does for the values in the record, but here the whole file goes
  // instead of staying behind empty.
  admin_->HandleApiReply(Reply("", {{"password", ""}}).get(), "icons");
  EXPECT_FALSE(FileExistsW(file));
  EXPECT_EQ(admin_->GetUserCredential(kAccountCredentialName), "");
}

TEST_F(OrvAdminAccountTest, WipingARegisteredUserDeletesFolderRecordAndCredential) {
  ASSERT_TRUE(admin_->Login(nullptr));
  admin_->WipeActiveUser();
  EXPECT_EQ(admin_->GetActiveUserName(), "unreg") << "the unregistered user is never wiped";
  EXPECT_TRUE(fs::exists(UsersFolder + "unreg/user.cfg"));
  EXPECT_NE(Record("unreg"), nullptr);

  ASSERT_TRUE(admin_->Login(Reply("u123", {{"password", kSecret}}).get()));
  admin_->WipeActiveUser();
  EXPECT_FALSE(fs::exists(UsersFolder + "u123"));
  EXPECT_EQ(Record("u123"), nullptr);
  // The wipe itself has to save the configuration: the test does not, and a record left in the
  // file would bring the user back at the next start.
  EXPECT_EQ(LoadFileText(DataFolder + "config.xml").find("u123"), std::string::npos);
  EXPECT_EQ(admin_->GetActiveUserName(), "unreg");
  EXPECT_TRUE(fs::exists(UsersFolder + "unreg/user.cfg"));
}

TEST_F(OrvAdminAccountTest, BadUserKeysAreRefusedAndDeleteNothing) {
  ASSERT_TRUE(admin_->Login(Reply("u123", {}).get()));
  const fs::path outside = test::TestHome() / "outside_users";
  fs::create_directories(outside);
  SaveFileText("keep", (outside / "keep.txt").string());
  // "linked" is a well-formed key, so the check on keys lets it pass. Its folder is a symbolic
  // link to a place outside, and the removal must not follow it and delete keep.txt.
  fs::create_directory_symlink(outside, UsersFolder + "linked");

  // ".." would lead to the folder above the users folder, "a/b" to a folder one level deeper, and
  // "a b" holds a space; "none" is the mark for nobody logged in. A refused login must leave the
  // user who was active in place.
  for (const char* key : {"..", "a/b", "a b", "none"}) {
    EXPECT_FALSE(admin_->Login(Reply(key, {}).get())) << key;
    EXPECT_EQ(admin_->GetActiveUserName(), "u123") << key;
  }
  EXPECT_FALSE(admin_->Login(Reply("", {}).get())) << "a reply without a key";
  EXPECT_EQ(config_->GetActiveUser(), "u123");

  TXMLNode* users = config_->GetUsersNode();
  for (const char* key : {"..", "a/b", "a b"}) {
    // The records are added straight to the tree, past the check in Login, so RemoveUserRecord has
    // to refuse the key by itself before it touches a folder.
    TXMLNode* record = users->AddChild(key);
    EXPECT_FALSE(admin_->RemoveUserRecord(record)) << key;
    // A refusal leaves the record in the tree, so the test takes it out itself.
    record->DeleteSelf();
  }
  EXPECT_TRUE(fs::exists(UsersFolder + "u123/user.cfg"));
  EXPECT_TRUE(admin_->RemoveUserRecord(users->AddChild("linked")));
  EXPECT_TRUE(fs::exists(outside / "keep.txt")) << "a folder outside the users folder stays";
  EXPECT_EQ(Record("linked"), nullptr);

  // Another user logs in first, so that u123 is not the active user when the record and the folder
  // go.
  ASSERT_TRUE(admin_->Login(Reply("u456", {}).get()));
  EXPECT_TRUE(admin_->RemoveUserRecord(Record("u123")));
  EXPECT_FALSE(fs::exists(UsersFolder + "u123"));
  EXPECT_TRUE(fs::exists(UsersFolder + "u456/user.cfg"));
}

// The administrator's client pointed at a test service of its own, which
// knows the user "u123".
class OrvAdminSyncTest : public OrvAdminAccountTest {
 protected:
  void SetUp() override {
    // The HTTP options are global, so they are kept before the administrator is made and put back
    // once it is gone.
    saved_options_ = GetHttpOptions();
    OrvAdminAccountTest::SetUp();
    // The first administrator was made before the configuration named the service. It is dropped
    // and made again, so that the new one starts with the address and the CA file in place.
    admin_.reset();
    SetServiceUrl(*config_, svc_.BaseUrl());
    SetServiceCaFile(*config_, svc_.CaFile());
    // The file is needed as well as the object: a main window made by a test is not given config_
    // and learns of the service from disk.
    config_->Save("\t");
    admin_ = std::make_unique<TOrvAdmin>(nullptr, config_.get());
    svc_.AddAccount({"u123", "ann", "Ann", "ann@example.invalid", "", kSecret, ""});
  }
  void TearDown() override {
    OrvAdminAccountTest::TearDown();
    SetHttpOptions(saved_options_);
  }
  // Takes the administrator as a parameter because the main window has one of its own, which is
  // not admin_.
  bool LoginAnn(TOrvAdmin& admin) {
    return admin.Login(Reply("u123", {{"password", kSecret}}).get());
  }

  test::TestService svc_;
  THttpOptions saved_options_;
};

// The files below Folder, by path relative to it.
std::set<std::string> FilesBelow(const std::string& folder) {
  // A folder that does not exist makes the iterator throw, so the test fails instead of comparing
  // an empty set.
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files.insert(entry.path().lexically_relative(folder).string());
  }
  return files;
}

TEST_F(OrvAdminSyncTest, SyncRunsOnlyForARegisteredIdleUser) {
  ASSERT_TRUE(admin_->Login(nullptr));
  admin_->DoSync();
  EXPECT_EQ(svc_.RequestCount(), 0u);

  // The language set here on the unregistered user's record is expected in u123's user.sync
  // further down, so a new account starts with it.
  config_->FindNode("users > unreg > language", true)->SetText("deu");
  ASSERT_TRUE(LoginAnn(*admin_));
  const std::string folder = UsersFolder + "u123/";
  SaveFileText("not a sync document", folder + "notes.txt");
  // The busy state is a count, so this +1 needs the -1 below; left up, it would refuse the next
  // sync too.
  admin_->ChangeAdminBusy(+1);
  admin_->DoSync();
  EXPECT_EQ(svc_.RequestCount(), 0u) << "busy";
  admin_->ChangeAdminBusy(-1);
  admin_->DoSync();
  // The user's "*.sync" documents, and only those, went to the user's
  // account, after a safety copy of them in the user's "sync_backup".
  const auto requests = svc_.Requests();
  ASSERT_FALSE(requests.empty());
  for (const auto& request : requests) {
    EXPECT_EQ(request.Param("u"), "u123") << request.query;
    EXPECT_EQ(request.Param("p"), kSecret);
  }
  const auto documents = svc_.Documents("u123");
  EXPECT_EQ(documents.count("user.sync"), 1u);
  for (const auto& document : documents) {
    EXPECT_TRUE(document.first.ends_with(".sync")) << document.first;
  }
  const auto backup = FilesBelow(folder + "sync_backup/");
  // The paths are relative to "sync_backup", so the slash in "/user.sync" asks for a copy in a
  // folder below it; one lying directly in it would not match.
  EXPECT_TRUE(std::any_of(backup.begin(), backup.end(),
                          [](const std::string& file) { return file.ends_with("/user.sync"); }));
  for (const auto& file : backup) EXPECT_TRUE(file.ends_with(".sync")) << file;
  EXPECT_EQ(admin_->UserSync()->GetPathText("options > language"), "deu");
  // Without a progress page the sync ends by itself.
  EXPECT_EQ(admin_->OnlineBusyCount(), 0);
  EXPECT_FALSE(admin_->IsSyncRunning());
  EXPECT_FALSE(admin_->IsAdminBusy());

  // With one, the count stays up until the page closes; no second sync meanwhile.
  QWidget window;
  SetApplicationMainForm(&window);
  svc_.ClearRequests();
  admin_->DoSync();
  ASSERT_NE(SyncProgressPage, nullptr);
  EXPECT_EQ(SyncProgressPage->parentWidget(), &window);
  EXPECT_FALSE(SyncProgressPage->isHidden());
  EXPECT_TRUE(SyncProgressPage->IsComplete());
  EXPECT_EQ(admin_->OnlineBusyCount(), 1);
  EXPECT_FALSE(admin_->IsSyncRunning());
  const size_t second_run = svc_.RequestCount();
  EXPECT_GT(second_run, 0u);
  // The sync itself is over by now, as IsSyncRunning shows, so this one is refused because the
  // page is still open.
  admin_->DoSync();
  EXPECT_EQ(svc_.RequestCount(), second_run);
  admin_->EndSync();
  EXPECT_EQ(admin_->OnlineBusyCount(), 0);
  EXPECT_EQ(SyncProgressPage, nullptr);
  // The window is a local of this test, so the global pointer has to let go of it before the test
  // returns.
  SetApplicationMainForm(nullptr);
}

// A user answers in the ear course and syncs, and answers again; then her
// training data on this computer is erased from the account page, or her
// record removed, and later in the same run she logs in again: the sync
// brings back what the service holds and nothing erased, also after she
// answers and syncs once more.
TEST_F(OrvAdminSyncTest, AnswersErasedOnThisComputerDoNotComeBackAtTheNextLogin) {
  double start = 0;
  ASSERT_TRUE(TryEncodeDateTime({2024, 3, 6, 9, 0, 0, 0}, start));
  ManualClock clock(start);
  ScopedClock scoped(clock);
  const auto answer = [&](std::initializer_list<const char*> answers) {
    TAppHistory history("ear_trainer", "1234", 3);
    history.Reload({});
    for (const char* text : answers) {
      // The clock counts in days and a day has 24 * 60 * 60 = 86400 seconds, so this moves it on
      // by one second and no two answers carry the same time.
      clock.SetNow(clock.Now() + 1.0 / 86400.0);
      history.AddEntry(text, false);
    }
  };
  for (const bool wipe : {true, false}) {
    SCOPED_TRACE(wipe ? "the training data erased" : "the user's record removed");
    // An account for each round, u201 and then u202, so that the second does not find the
    // documents of the first on the service.
    const std::string key = wipe ? "u201" : "u202";
    svc_.AddAccount({key, key, "", "", "", kSecret, ""});
    const auto login = [&] {
      ASSERT_TRUE(admin_->Login(Reply(key, {{"password", kSecret}}).get()));
    };
    login();
    answer({"Y1", "Y2"});
    admin_->DoSync();
    // Y1 and Y2 are on the service by now, while A1 and A2 exist on this computer alone. After the
    // folder is gone, the next sync must therefore bring back the first pair and has no rightful
    // source for the second.
    answer({"A1", "A2"});
    if (wipe) {
      admin_->WipeActiveUser();
    } else {
      // The unregistered user logs in first, so that the record removed is not the active user's.
      // WipeActiveUser works on the active user and makes this change itself.
      ASSERT_TRUE(admin_->Login(nullptr));
      ASSERT_TRUE(admin_->RemoveUserRecord(Record(key)));
    }
    ASSERT_FALSE(fs::exists(UsersFolder + key));
    login();
    admin_->DoSync();
    answer({"N1"});
    admin_->DoSync();

    const std::string folder = admin_->GetUserHistoryFolder() + "ear/ear_trainer/";
    // The test does not know the document's file name, so it goes by the extension. With no such
    // file the name stays empty and the check below stops the test.
    std::string file;
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.path().extension() == ".sync") file = entry.path().string();
    }
    ASSERT_NE(file, "");
    const auto documents = svc_.Documents(key);
    // Cuts the users folder, the key and the slash after it from the path: for u201 that is 4 + 1
    // = 5 characters past UsersFolder. What remains is the path within the user's folder, the name
    // the service keeps the document under.
    const auto stored = documents.find(file.substr(UsersFolder.size() + key.size() + 1));
    ASSERT_NE(stored, documents.end());
    // Both copies are checked, because an erased answer left in either one would spread to the
    // other at a later sync.
    for (const std::string& copy : {LoadFileText(file), stored->second.xml}) {
      for (const char* line : {"=Y1", "=Y2", "=N1"})
        EXPECT_NE(copy.find(line), std::string::npos) << line << " in " << copy;
      for (const char* line : {"=A1", "=A2"})
        EXPECT_EQ(copy.find(line), std::string::npos) << line << " in " << copy;
    }
  }
}

// An answer's save, and a new password's, wait on a full disk when the
// user's training data is erased from the account page, or her record
// removed; then there is room again and the retry's time comes, or the
// program closes and writes what waits. What waited to be written went
// with the folder: the folder is not made again, and after a login of the
// same account and a sync the answer is neither on this computer nor on
// the service.
TEST_F(OrvAdminSyncTest, AnAnswerWaitingOnAFullDiskGoesWithTheErasedFolder) {
  double start = 0;
  ASSERT_TRUE(TryEncodeDateTime({2024, 3, 6, 9, 0, 0, 0}, start));
  ManualClock clock(start);
  ScopedClock scoped(clock);
  const auto answer = [&](const char* text) {
    TAppHistory history("ear_trainer", "1234", 3);
    history.Reload({});
    clock.SetNow(clock.Now() + 1.0 / 86400.0);
    history.AddEntry(text, false);
  };
  struct Case {
    const char* name;
    bool wipe;   // else the user's record is removed
    bool flush;  // else the retry's time comes
  };
  const Case cases[] = {
      {"the training data erased, then the retry", true, false},
      {"the training data erased, then the close", true, true},
      {"the user's record removed, then the retry", false, false},
      {"the user's record removed, then the close", false, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The keys run from u211 to u214, so no case meets an account or a folder of the case before
    // it.
    const std::string key = "u21" + std::to_string(++n);
    svc_.AddAccount({key, key, "", "", "", kSecret, ""});
    const auto login = [&] {
      ASSERT_TRUE(admin_->Login(Reply(key, {{"password", kSecret}}).get()));
    };
    login();
    answer("Y1");
    admin_->DoSync();
    {
      test::FileSizeLimit full(16);
      answer("A1");
      // A new password that cannot be stored waits too.
      admin_->HandleApiReply(Reply("", {{"password", "a-password-longer-than-16"}}).get(), "icons");
      const std::vector<TFailedSaveNote> failing = FailingSaves();
      // Makes sure that the password's save really is waiting; otherwise the rest of the case
      // would pass without testing anything.
      ASSERT_TRUE(std::any_of(failing.begin(), failing.end(), [&](const TFailedSaveNote& note) {
        return note.file == UsersFolder + key + "/" + std::string(kCredentialFileName);
      }));
      // The erasing takes place while the limit still holds, and the room comes back at the end of
      // this block. With room any sooner, the waiting saves could be written before the folder
      // goes and the case would be lost.
      if (c.wipe) {
        admin_->WipeActiveUser();
      } else {
        ASSERT_TRUE(admin_->Login(nullptr));
        ASSERT_TRUE(admin_->RemoveUserRecord(Record(key)));
      }
    }
    if (c.flush) {
      EXPECT_TRUE(FlushPendingSaves().empty());
    } else {
      // Ten minutes in milliseconds, 600,000, where SetNow above takes days. The retries go by
      // this clock, so their time comes without real waiting.
      clock.Advance(10 * 60 * 1000);
      RetryDueSaves();
      EXPECT_TRUE(FailingSaves().empty());
    }
    // Has to be checked before the login below, which makes the folder again by right.
    EXPECT_FALSE(fs::exists(UsersFolder + key)) << "made again by a save";

    login();
    admin_->DoSync();
    const std::string folder = admin_->GetUserHistoryFolder() + "ear/ear_trainer/";
    std::string file;
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.path().extension() == ".sync") file = entry.path().string();
    }
    ASSERT_NE(file, "");
    const auto documents = svc_.Documents(key);
    const auto stored = documents.find(file.substr(UsersFolder.size() + key.size() + 1));
    ASSERT_NE(stored, documents.end());
    for (const std::string& copy : {LoadFileText(file), stored->second.xml}) {
      EXPECT_NE(copy.find("=Y1"), std::string::npos) << copy;
      EXPECT_EQ(copy.find("=A1"), std::string::npos) << copy;
    }
    // Leaves the account, so that the next case starts from the unregistered user.
    ASSERT_TRUE(admin_->Login(nullptr));
  }
}

TEST_F(OrvAdminSyncTest, SyncLinkStartsTheSyncAndTheClosedProgressPageEndsIt) {
  // The main window makes its own administrator, reached through OrvAdmin, so the fixture's goes
  // first and two do not work on the same data folder.
  admin_.reset();
  auto form = std::make_unique<Tfm_orv>();
  form->show();
  // The start-up runs in steps on this timer. It is switched off and fired by hand, so the steps
  // run at once and in a fixed number; the check below confirms that ten are enough for the
  // administrator to exist.
  form->Timer1->SetEnabled(false);
  for (int i = 0; i < 10; ++i) form->Timer1->Fire();
  ASSERT_NE(OrvAdmin, nullptr);
  // True says that the link was recognised, not that a sync ran: the request count stays 0.
  EXPECT_TRUE(OrvAdmin->HandleLink("cmd:sync"));
  EXPECT_EQ(svc_.RequestCount(), 0u) << "the unregistered user has nothing to sync";
  EXPECT_EQ(SyncProgressPage, nullptr);

  ASSERT_TRUE(LoginAnn(*OrvAdmin));
  EXPECT_TRUE(OrvAdmin->HandleLink("cmd:sync"));
  EXPECT_EQ(svc_.Documents("u123").count("user.sync"), 1u);
  ASSERT_NE(SyncProgressPage, nullptr);
  EXPECT_TRUE(SyncProgressPage->isVisible());
  EXPECT_EQ(OrvAdmin->OnlineBusyCount(), 1);
  // The message is queued, so the sync ends inside processEvents and not in this call. The page
  // and the count stay as they are until then.
  PostCommand(form.get(), kMsgSyncEnded, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(OrvAdmin->OnlineBusyCount(), 0);
  EXPECT_EQ(SyncProgressPage, nullptr);
  form.reset();
  EXPECT_EQ(OrvAdmin, nullptr);
}

// A page that counts its data reloads; one of them fails.
class ReloadingFrame : public TOrvFrame {
 public:
  using TOrvFrame::TOrvFrame;
  int reloads = 0;
  bool fail = false;
  bool ReloadData() override {
    // Counted before the throw, so that a failing page also shows it was reached.
    ++reloads;
    if (fail) throw std::runtime_error("broken page");
    return true;
  }
};

TEST_F(OrvAdminAccountTest, ReloadAfterSyncReopensUserSyncAndReloadsEveryPage) {
  // The failing page stands between two good ones, so the reload of the last shows that an
  // exception does not stop the round. The pages have no parent, hence the deletes at the end.
  auto* first = MakeFrame<ReloadingFrame>(nullptr);
  auto* failing = MakeFrame<ReloadingFrame>(nullptr);
  auto* last = MakeFrame<ReloadingFrame>(nullptr);
  failing->fail = true;
  admin_->ReloadSync();  // nobody logged in: nothing
  EXPECT_EQ(first->reloads, 0);

  ASSERT_TRUE(admin_->Login(Reply("u123", {}).get()));
  TOrvUserDataSync replaced(UsersFolder + "u123/replaced.sync");
  replaced.FindNode("options > language", true)->SetText("fra");
  replaced.Save("\t");
  // Replaces user.sync on disk behind the administrator's back, as a sync may do. Its open
  // document still holds the old content until ReloadSync reads the file again.
  fs::rename(UsersFolder + "u123/replaced.sync", UsersFolder + "u123/user.sync");

  admin_->ReloadSync();
  EXPECT_EQ(admin_->UserSync()->GetPathText("options > language"), "fra");
  EXPECT_EQ(first->reloads, 1);
  EXPECT_EQ(failing->reloads, 1);
  EXPECT_EQ(last->reloads, 1);
  EXPECT_NE(Log().find("ReloadSync @ReloadData"), std::string::npos);
  delete first;
  delete failing;
  delete last;
}

// A progress page that fails as it closes.
class FailingSyncPage : public Tfr_sync_progress {
 public:
  using Tfr_sync_progress::Tfr_sync_progress;
  int closes = 0;
  void DoneFrame() override {
    // Counted before the throw, so the test can tell that the close was tried.
    ++closes;
    throw std::runtime_error("page gone");
  }
};

TEST_F(OrvAdminAccountTest, EndSyncRunsBothStepsWhenTheFirstFails) {
  QWidget window;
  auto* page = MakeFrame<FailingSyncPage>(&window, admin_.get());
  ASSERT_EQ(SyncProgressPage, page);
  // Raised by hand to the state a finished sync with an open page leaves. EndSync has to bring it
  // from 1 to 0 although closing the page throws; a count left at 1 would keep later syncs out.
  admin_->SetOnlineBusy(+1);
  admin_->EndSync();
  EXPECT_EQ(page->closes, 1);
  EXPECT_NE(Log().find("EndSync 1"), std::string::npos);
  EXPECT_EQ(admin_->OnlineBusyCount(), 0) << "the second step still ran";
  delete page;  // its failed close left it alive
}

TEST_F(OrvAdminAccountTest, TimestampsGoToTheUserSettingsOnDisk) {
  ASSERT_TRUE(admin_->Login(nullptr));
  admin_->SetTimestamp("sync", 45000.5);
  // A second object reads the file, so the time must have been saved by SetTimestamp itself. The
  // name "sync" is kept as "tab_sync", and the .5, half a day, checks that the time of day
  // survives along with the date.
  TOrvUserDataLocal saved(UsersFolder + "unreg/user.cfg");
  EXPECT_DOUBLE_EQ(saved.FindNode("event_time > tab_sync", false)->GetTimeStamp(), 45000.5);
}

}  // namespace
}  // namespace orv
