/*
 * Tests the account page against a local test service on two levels. HomeAccountTest and its heir
 * build the page alone on a real administrator, set its status or submit form fields directly, and
 * let the event loop settle before checking. The window fixtures start the whole main window,
 * follow links and type with key events, and wait for conditions, because the login and the sync
 * that follows it run through the event loop. Checks read the page's HTML source, its form fields,
 * the requests the service recorded and the files on disk. Dialogs take their answers from a list
 * that must be filled before the step that asks.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QTimer>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/MainForm.h"
#include "app/OrvSettings.h"
#include "app/admin/OrvAdmin.h"
#include "app/home/OrvHome.h"
#include "foundation/Clock.h"
#include "foundation/DebugLog.h"
#include "foundation/Files.h"
#include "foundation/ProcessState.h"
#include "foundation/TextEscapes.h"
#include "foundation/xml/FailedSaves.h"
#include "foundation/xml/UserBackup.h"
#include "foundation/xml/XmlFile.h"
#include "foundation/xml/XmlNode.h"
#include "online/CredentialStore.h"
#include "online/HttpHelpers.h"
#include "online/OrvApi.h"
#include "online/pages/HomeAccount.h"
#include "online/pages/HomeAccountText.h"
#include "online/pages/SyncProgress.h"
#include "platform/CommandEvent.h"
#include "platform/Dialogs.h"
#include "platform/html/HtmlView.h"
#include "shell/DataFolders.h"
#include "shell/Tabs.h"
#include "shell/TextPacking.h"
#include "tests/online/OnlineTestSupport.h"
#include "tests/online/pages/OnlineWindowTest.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/NoSessionBus.h"

namespace fs = std::filesystem;

namespace orv {
namespace {

using test::Hostile;
using test::ServiceAccount;
using test::TestService;

using Fields = std::vector<std::pair<std::string, std::string>>;

// Serves HomeAccountTest and its heir. In the window fixtures the member of the same name
// inherited from OnlineWindowTest hides it; each fixture creates Anna's account with the constant
// it sees.
constexpr const char* kAnnaPassword = "anna-pass-1";

// Matches may overlap, as the search resumes one character after the last hit: "aa" is found twice
// in "aaa". An empty part would count the text's length plus one.
int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Runs the event loop until Done holds or Ms passed.
bool RunUntil(const std::function<bool()>& done, int ms = 10000) {
  // The condition is tested before the time, so one that already holds returns true without
  // running any event. False means the time ran out; callers that ignore the result rely on the
  // checks after it.
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// The account page on a real administrator whose client talks to a test
// service; dialogs are answered, pauses are 0.
class HomeAccountTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_options_ = GetHttpOptions();
    // These flags belong to the process, not to the fixture; the end of the test sets the starting
    // flag again.
    AppStartingFlag = false;
    AppClosingFlag = false;
    test::UseFreshDataFolder();
    fs::remove_all(BackupFolder);
    log_file_ = (test::TestHome() / "home_account_log.txt").string();
    DeleteFileIfExists(log_file_);
    StartDebugMonitor(&log_owner_, log_file_,
                      (test::TestHome() / "home_account_watches.txt").string());
    // The service's address and CA file go into the configuration before the administrator is
    // built on it, and the data folder must be fresh before the file in it is opened.
    config_ = std::make_unique<TOrvDataLocal>(DataFolder + "config.xml");
    SetServiceUrl(*config_, svc_.BaseUrl());
    SetServiceCaFile(*config_, svc_.CaFile());
    admin_ = std::make_unique<TOrvAdmin>(nullptr, config_.get());
    admin_->Api()->PauseMs = 0;
    ASSERT_TRUE(admin_->Login(nullptr));
    // The lock pairs with the one in Issued(), so a password handed over by the service and one
    // being read by the test cannot overlap.
    svc_.SetOnPasswordIssued([this](const ServiceAccount& account) {
      std::lock_guard<std::mutex> lock(issued_mutex_);
      issued_password_ = account.password;
    });
    svc_.AddAccount({"U7", "anna", "Anna", "anna@example.invalid", "", kAnnaPassword, ""});
    // Held by a plain pointer and given back through ReleaseFrame, not by a smart pointer. The
    // page keeps using the administrator and its client, so both must outlive it.
    page_ = MakeFrame<TOrvHomeAccount>(nullptr, admin_.get(), admin_->Api());
    page_->PauseMs = 0;
    page_->resize(1000, 800);
    page_->show();
    Settle();
  }
  void TearDown() override {
    // Goes backwards through what was built: the page uses the administrator, and the
    // administrator uses the configuration by a raw pointer, so releasing them in another order
    // would leave a pointer to something gone.
    page_->ReleaseFrame();
    admin_.reset();
    config_.reset();
    test::ReleaseHomeModule();
    SetHttpOptions(saved_options_);
    AppStartingFlag = true;
  }

  // Lets every posted rebuild, focus and call run.
  void Settle() {
    // While a call runs the status begins with "online@", so the first wait ends with the call, or
    // after 10 seconds. The extra turns then run what was posted at its end, including events that
    // post further ones.
    RunUntil([this] { return !page_->Status().starts_with("online@"); });
    for (int i = 0; i < 12; ++i) QCoreApplication::processEvents();
  }
  void Go(const std::string& status) {
    // Sets the status as the page's own links do in effect: "logout", "wipe" and "unreg" carry out
    // their action and do not merely change the view.
    page_->SetAccountStatus(status);
    Settle();
  }
  void Submit(const std::string& action, const Fields& fields) {
    // Hands the fields straight to the page's submit handler. What the visible widgets hold plays
    // no part, so a test may send any combination, blank or malformed values included.
    page_->HvFormSubmit(page_->htmlView(), HtmlFormSubmit{action, "", "get", "", fields});
    Settle();
  }
  std::string Source() const { return page_->htmlView()->DocumentSource(); }
  // The users whose folders the service was asked to synchronise.
  std::set<std::string> SyncUsers() const {
    // A set, so the many requests of one sync count once per user. An empty set means that no sync
    // request reached the service.
    std::set<std::string> users;
    for (const auto& request : svc_.Requests()) {
      if (request.Operation().starts_with("q7_sync_")) users.insert(request.Param("u"));
    }
    return users;
  }
  std::string Log() const { return LoadFileText(log_file_); }
  std::string Issued() {
    std::lock_guard<std::mutex> lock(issued_mutex_);
    return issued_password_;
  }
  // The field the page asked to have focused, as noted in its own node. Focused() asks the window
  // instead, so the two can be checked against each other.
  std::string Autofocus() { return page_->TempNode()->GetPathText("autofocus"); }
  // Null when the form has no such field or when it is not a line edit. Look the field up again
  // after a status change, since the form may have been rebuilt.
  QLineEdit* Field(const std::string& name) const {
    for (const auto& control : page_->htmlView()->FormControls())
      if (control.name == name) return qobject_cast<QLineEdit*>(control.widget);
    return nullptr;
  }
  bool Focused(const std::string& name) const {
    // Asks the window which child would have the focus, which works offscreen too, where the
    // window need not be the active one.
    return Field(name) != nullptr && page_->window()->focusWidget() == Field(name);
  }
  void LoginAnna() {
    Go("login_form");
    Submit("login_form", {{"id", "anna"}, {"pw", kAnnaPassword}});
    // A fatal assertion leaves just this helper; the calling test continues with its next line.
    ASSERT_TRUE(admin_->IsLoggedIn()) << Source();
  }
  TXMLNode* Users() { return admin_->GetUsersNode(); }

  TestService svc_;
  THttpOptions saved_options_;
  QObject log_owner_;
  std::string log_file_;
  std::unique_ptr<TOrvDataLocal> config_;
  std::unique_ptr<TOrvAdmin> admin_;
  TOrvHomeAccount* page_ = nullptr;
  // Answers are pushed before the step that asks, and the shown list grows over the whole test, so
  // its size also proves that nothing was asked.
  ScopedAnsweringDialogs dialogs_;
  std::mutex issued_mutex_;
  std::string issued_password_;
};

// ---- checks before the call ----

TEST_F(HomeAccountTest, EachFormRefusesItsBadFieldsWithoutAskingTheService) {
  struct Case {
    const char* action;
    Fields fields;
    const char* message;
    const char* kept_field;  // refilled from the kept form; "" when none
  };
  // The messages are compared as HTML source, hence the <wbr> after the hyphens of the quoted
  // address. An ID or password made of spaces counts as missing. New passwords of 2 and 31
  // characters lie just outside the accepted range of 3 to 30.
  const std::vector<Case> cases = {
      {"create_form",
       {{"id", " "}, {"email", "a@b.cd"}},
       "You must enter an ID for your new ORV account.",
       "email"},
      {"create_form",
       {{"id", "newbie"}, {"email", "not-a-mail"}},
       "Invalid email address: not-<wbr>a-<wbr>mail",
       "id"},
      {"recover_form", {{"email", "nope"}}, "Invalid email address", "email"},
      {"edit_form1", {{"pw", "  "}}, "You must enter your ORV account password", ""},
      {"edit_form2",
       {{"email", "bad"}, {"pw", "x"}, {"name", "Kept Name"}},
       "Invalid main email address",
       "name"},
      {"edit_form2",
       {{"email", "a@b.cd"}, {"email2", "bad2"}, {"pw", "x"}},
       "Invalid second email address",
       "email"},
      {"edit_form2",
       {{"email", "a@b.cd"}, {"pw", ""}},
       "You must enter the current password to authorize the changes",
       "email"},
      {"password_form",
       {{"pw", ""}, {"pw2", "abcd"}},
       "You must enter the current password to authorize the change",
       ""},
      {"password_form",
       {{"pw", "old"}, {"pw2", "ab"}},
       "The new password must be from 3 to 30 characters.",
       ""},
      {"password_form",
       {{"pw", "old"}, {"pw2", std::string(31, 'x')}},
       "The new password must be from 3 to 30 characters.",
       ""},
      {"login_form", {{"id", ""}, {"pw", "x"}}, "You must enter your ORV account ID or email", ""},
      {"login_form",
       {{"id", "anna"}, {"pw", ""}},
       "You must enter your ORV account password",
       "id"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.action) + ": " + c.message);
    Go(c.action);
    // Cleared after the form is shown, so that the zero below speaks of the submission alone.
    svc_.ClearRequests();
    Submit(c.action, c.fields);
    EXPECT_EQ(page_->Status(), c.action);
    EXPECT_NE(Source().find("<font color=red size=+1><b>" + std::string(c.message)),
              std::string::npos)
        << Source();
    EXPECT_EQ(svc_.RequestCount(), 0u);
    // An empty name marks a case with nothing to refill. Otherwise the value that was submitted
    // for the field must reappear in the form shown with the error.
    if (*c.kept_field != 0) {
      std::string kept;
      for (const auto& [name, value] : c.fields)
        if (name == c.kept_field) kept = value;
      ASSERT_NE(Field(c.kept_field), nullptr);
      EXPECT_EQ(Field(c.kept_field)->text().toStdString(), kept);
    }
    // Whatever was wrong, a typed password does not come back in the form. Forms without such a
    // field pass this check with the empty text.
    EXPECT_EQ(Field("pw") != nullptr ? Field("pw")->text().toStdString() : "", "");
  }
}

TEST_F(HomeAccountTest, PasswordLengthLimitsAndTheSecondEmailReachTheServiceAsSent) {
  LoginAnna();
  // The shortest and the longest accepted length, 3 and 30. The old password is wrong on purpose:
  // the service refuses the change, so Anna stays logged in and her password stays valid for the
  // second round.
  for (const std::string& pw2 : {std::string("abc"), std::string(30, 'p')}) {
    Go("password_form");
    svc_.ClearRequests();
    Submit("password_form", {{"pw", "wrong-old"}, {"pw2", pw2}});
    // Asserted because front() below needs at least one recorded request.
    ASSERT_TRUE(svc_.WaitForRequests(1, std::chrono::seconds(5)));
    EXPECT_EQ(svc_.Requests().front().Param("p2"), pw2);
    EXPECT_EQ(page_->Status(), "password_form") << "the service refused the old password";
  }
  Go("edit_form2");
  svc_.ClearRequests();
  // The second address equals the main one apart from the spaces around it. It is then sent as an
  // empty value, not left out, which is why the parameter's presence and its content are checked
  // separately. The wrong password keeps the account unchanged.
  Submit("edit_form2", {{"name", "Anna"},
                        {"email", "anna@example.invalid"},
                        {"email2", " anna@example.invalid "},
                        {"paypal", ""},
                        {"pw", "wrong"}});
  ASSERT_EQ(svc_.RequestCount(), 1u);
  const auto request = svc_.Requests().front();
  EXPECT_EQ(request.Operation(), "q7_account");
  EXPECT_TRUE(request.HasParam("email2"));
  EXPECT_EQ(request.Param("email2"), "");
}

// ---- flows against the service ----

TEST_F(HomeAccountTest, CreateThenLoginWithTheIssuedPasswordStartsASync) {
  // The page as it stood while the sync asked the service; the first update
  // answers late so that the run lasts long enough to be seen.
  svc_.SetHostile("q7_sync_update", Hostile::Delay(300), 1);
  std::string source_at_sync;
  QTimer watch;
  // Looks every 10 ms and keeps the first page source seen after a sync request reached the
  // service; later ticks leave it alone.
  watch.callOnTimeout([&] {
    if (source_at_sync.empty() && !SyncUsers().empty()) source_at_sync = Source();
  });
  watch.start(10);
  Go("create_form");
  Submit("create_form", {{"id", "bert"}, {"email", "bert@example.invalid"}, {"name", "Bert B"}});
  EXPECT_EQ(page_->Status(), "login_form");
  EXPECT_NE(Source().find("<font color=green"), std::string::npos) << Source();
  EXPECT_NE(Source().find("Account created successfully!"), std::string::npos);
  ASSERT_NE(Field("id"), nullptr);
  EXPECT_EQ(Field("id")->text(), "bert");
  EXPECT_EQ(Autofocus(), "pw");
  const std::string password = Issued();
  // The searches for the password at the end rely on this: an empty text is found at position 0 of
  // any string, so they would say nothing about a leak.
  ASSERT_FALSE(password.empty());
  // The service chose the key itself, so it is taken from the newest account.
  const std::string key = svc_.Accounts().back().key;

  Submit("login_form", {{"id", "bert"}, {"pw", password}});
  EXPECT_EQ(page_->Status(), "reg");
  ASSERT_TRUE(admin_->IsLoggedIn());
  EXPECT_EQ(admin_->GetActiveUserName(), key);
  EXPECT_TRUE(fs::is_directory(UsersFolder + key));
  EXPECT_EQ(admin_->GetUserCredential("handle"), "bert");
  EXPECT_EQ(admin_->GetUserCredential("name"), "Bert B");
  const std::string credential_file = UsersFolder + key + "/account_credential";
  // The file holds the password as plain text, so its mode is part of the promise: 0600 lets the
  // owner read and write it and gives nobody else access.
  EXPECT_EQ(LoadFileText(credential_file), password);
  struct stat info {};
  ASSERT_EQ(stat(credential_file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Both conditions are needed: the page was sampled during the sync, and the sync has ended, so
  // no call is still running when the requests are examined.
  ASSERT_TRUE(RunUntil([&] { return !source_at_sync.empty() && admin_->OnlineBusyCount() == 0; }));
  watch.stop();
  EXPECT_NE(source_at_sync.find("Welcome bert"), std::string::npos) << source_at_sync;
  EXPECT_NE(source_at_sync.find("<b>DETAILS</b>"), std::string::npos);
  // The sync ran for the new user alone, neither for Anna nor for the unregistered user.
  EXPECT_EQ(SyncUsers(), std::set<std::string>{key});
  bool sync_request = false;
  for (const auto& request : svc_.Requests())
    sync_request = sync_request || (request.Operation() == "q7_sync_update" &&
                                    request.Param("u") == key && request.Param("p") == password);
  EXPECT_TRUE(sync_request);
  EXPECT_EQ(admin_->OnlineBusyCount(), 0);

  // Checked after the sync, so whatever the sync logged is covered as well.
  EXPECT_EQ(Log().find(password), std::string::npos);
  EXPECT_EQ(Source().find(password), std::string::npos);
  EXPECT_EQ(LoadFileText(DataFolder + "config.xml").find(password), std::string::npos);
}

TEST_F(HomeAccountTest, RefusedCreationDropsTheRefusedField) {
  Go("create_form");
  // Anna already owns this address. The page empties the refused field and keeps the other two, so
  // the learner retypes just what must change.
  Submit("create_form", {{"id", "carla"}, {"email", "anna@example.invalid"}, {"name", "Carla"}});
  EXPECT_EQ(page_->Status(), "create_form");
  EXPECT_NE(Source().find("This e-mail address cannot be used"), std::string::npos);
  EXPECT_EQ(Field("email")->text(), "");
  EXPECT_EQ(Field("id")->text(), "carla");
  EXPECT_EQ(Field("name")->text(), "Carla");

  // The other way round: the ID is taken and the address is free, so the ID is emptied.
  Submit("create_form", {{"id", "anna"}, {"email", "c@example.invalid"}, {"name", "Carla"}});
  EXPECT_EQ(Field("id")->text(), "");
  EXPECT_EQ(Field("email")->text(), "c@example.invalid");
}

TEST_F(HomeAccountTest, AWrongPasswordShowsTheServersErrorThenRecoverSendsANewOne) {
  Go("login_form");
  Submit("login_form", {{"id", "anna"}, {"pw", "nope"}});
  EXPECT_EQ(page_->Status(), "login_form");
  EXPECT_FALSE(admin_->IsLoggedIn());
  EXPECT_NE(Source().find("<font color=red size=+1><b>Error messages from server:<p> - Unknown "
                          "user name or wrong password </b>"),
            std::string::npos)
      << Source();
  Go("recover_form");
  Submit("recover_form", {{"email", "anna@example.invalid"}});
  EXPECT_EQ(page_->Status(), "login_form");
  EXPECT_NE(Source().find("We sent a new password to your email address."), std::string::npos);
  // Two checks, because a non-empty text alone could be the old password.
  EXPECT_NE(Issued(), "");
  EXPECT_NE(Issued(), kAnnaPassword);
}

TEST_F(HomeAccountTest, APasswordChangeLogsOutAndTheNewPasswordLogsIn) {
  LoginAnna();
  Go("password_form");
  Submit("password_form", {{"pw", kAnnaPassword}, {"pw2", "brand-new-9"}});
  // After the change the user is logged out and has to log in with the new password, which then
  // becomes the stored credential.
  EXPECT_EQ(page_->Status(), "login_form");
  EXPECT_FALSE(admin_->IsLoggedIn());
  EXPECT_NE(Source().find("Password changed successfully."), std::string::npos);
  EXPECT_EQ(svc_.FindAccount("U7")->password, "brand-new-9");
  Submit("login_form", {{"id", "anna"}, {"pw", "brand-new-9"}});
  EXPECT_TRUE(admin_->IsLoggedIn());
  EXPECT_EQ(admin_->GetAccountCredential(), "brand-new-9");
  EXPECT_EQ(Source().find("brand-new-9"), std::string::npos);
  EXPECT_EQ(Log().find("brand-new-9"), std::string::npos);
}

// Without a desktop secret store the password waits in a file only the user
// can read, as long as the user may come back with one click; "Logout" and
// "wipe" leave no copy of it.
TEST_F(HomeAccountTest, OnlyARememberedUserKeepsThePasswordAndLogoutDeletesIt) {
  // Has to live for the whole test. With a reachable secret store the password would not wait in
  // the file, and the file checks would fail for a reason unrelated to the page.
  const test::NoSessionBus no_bus;
  ASSERT_FALSE(SecretStoreReachable());
  const std::string file = UsersFolder + "U7/account_credential";
  for (const char* leave : {"logout", "wipe"}) {
    SCOPED_TRACE(leave);
    LoginAnna();
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // "Switch": the one-click return still has the password.
    Go("unreg");
    ASSERT_FALSE(admin_->IsLoggedIn());
    EXPECT_TRUE(fs::exists(file));
    // Logs in by key, with no password typed, so the credential checked next can come only from
    // what was kept.
    ASSERT_TRUE(admin_->Login(std::string("U7")));
    EXPECT_EQ(admin_->GetAccountCredential(), kAnnaPassword);
    // Wiping a registered user asks first and logging out does not, so an answer is queued for the
    // wipe alone.
    if (std::string(leave) == "wipe") dialogs_->answers.push_back(AskAnswer::Yes);
    Go(leave);
    EXPECT_FALSE(admin_->IsLoggedIn());
    EXPECT_FALSE(fs::exists(file));
  }
}

TEST_F(HomeAccountTest, TheEditInTwoStepsSavesNameAndPaypal) {
  LoginAnna();
  Go("edit_form1");
  Submit("edit_form1", {{"pw", kAnnaPassword}});
  // The first step asks for the password alone; the second shows the account's present values but
  // wants the password again, in a masked field.
  EXPECT_EQ(page_->Status(), "edit_form2");
  EXPECT_EQ(Field("name")->text(), "Anna");
  EXPECT_EQ(Field("email")->text(), "anna@example.invalid");
  EXPECT_EQ(Field("pw")->echoMode(), QLineEdit::Password);
  Submit("edit_form2", {{"name", "Anna \"Q\" <Smith>"},
                        {"email", "anna@example.invalid"},
                        {"email2", ""},
                        {"paypal", "pay@example.invalid"},
                        {"pw", kAnnaPassword}});
  EXPECT_EQ(page_->Status(), "reg");
  EXPECT_NE(Source().find("Changes saved!"), std::string::npos);
  // The page shows the name escaped while the service stores it as typed. Escaping therefore
  // belongs to the display and must not find its way into the request.
  EXPECT_NE(Source().find("Anna &quot;Q&quot; &lt;Smith&gt;"), std::string::npos) << Source();
  EXPECT_EQ(svc_.FindAccount("U7")->paypal, "pay@example.invalid");
  EXPECT_EQ(svc_.FindAccount("U7")->name, "Anna \"Q\" <Smith>");
}

// ---- errors ----

TEST_F(HomeAccountTest, ServiceAndTransportErrorsGiveTheirLines) {
  // A reply holding markup comes out as text, never as a link.
  svc_.SetHostile("q7_login", Hostile::ResultFailure("<a href=\"cmd:x\">click</a> <OK>"), 1);
  Go("login_form");
  Submit("login_form", {{"id", "anna"}, {"pw", "x"}});
  EXPECT_NE(Source().find(" - &lt;a href=&quot;cmd:x&quot;&gt;click&lt;/a&gt; &lt;OK&gt; "),
            std::string::npos)
      << Source();
  // Escaped, the quotes read &quot;, so the raw form would appear only if the markup had been put
  // in live, as a link that runs a command.
  EXPECT_EQ(Source().find("href=\"cmd:x\""), std::string::npos);
  EXPECT_NE(Source().find("<font color=red"), std::string::npos);

  svc_.SetHostile("q7_login", Hostile::Reply(200, "text/xml", "<q7api><result>0</result></q7api>"),
                  1);
  // A refusal without any message still needs words, so the page falls back to its own "Unknown
  // error" line.
  Submit("login_form", {{"id", "anna"}, {"pw", "x"}});
  EXPECT_NE(Source().find("Error messages from server:<p> -   Unknown error check your internet "
                          "connection and try again."),
            std::string::npos)
      << Source();

  // When no reply of the service came, the page says what happened, with
  // the host, and quotes no server and no markup.
  struct Case {
    const char* name;
    std::function<void()> arrange;
    const char* words;
  };
  // The order counts, as all cases share one service. The replies set with a count of 1 are used
  // up by their own submission, but the unrelated certificate stays until the last case puts the
  // trusted one back, and the service is stopped at the end because nothing could answer after
  // that.
  const Case transport[] = {
      {"a captive portal's page",
       [this] {
         svc_.SetHostile("q7_login",
                         Hostile::Reply(200, "text/html",
                                        "<html><body><h1>Sign in to the hotel</h1></body></html>"),
                         1);
       },
       "answered with an error page"},
      {"a proxy's error", [this] { svc_.SetHostile("q7_login", Hostile::Refuse(503), 1); },
       "answered with an error page (503)"},
      {"an untrusted certificate",
       [this] { svc_.UseCertificate(test::ServiceCertificate::Unrelated); }, "is not trusted"},
      {"no service",
       [this] {
         svc_.UseCertificate(test::ServiceCertificate::Trusted);
         svc_.Stop();
       },
       "No connection to"},
  };
  // Read while the service is still running; the last case stops it.
  const std::string host = "127.0.0.1:" + std::to_string(svc_.Port());
  for (const Case& c : transport) {
    SCOPED_TRACE(c.name);
    c.arrange();
    Submit("login_form", {{"id", "anna"}, {"pw", "x"}});
    const std::string source = Source();
    EXPECT_NE(source.find(c.words), std::string::npos) << source;
    // Tags are removed first, because markup inside the displayed host would split the text and
    // hide the match.
    EXPECT_NE(StripTags(source).find(host), std::string::npos) << source;
    EXPECT_EQ(source.find("Error messages from server"), std::string::npos) << source;
    EXPECT_EQ(source.find("Sign in to the hotel"), std::string::npos) << source;
    EXPECT_EQ(page_->Status(), "login_form");
    EXPECT_EQ(admin_->OnlineBusyCount(), 0);
  }
}

// The waiting page moves while the service takes its time.
TEST_F(HomeAccountTest, TheWaitingPageMovesWhileTheServiceIsAsked) {
  svc_.SetHostile("q7_login", Hostile::Delay(1500), 1);
  Go("login_form");
  // A set of page sources, so identical samples count once. Sampling every 100 ms during the delay
  // gives room for many samples; three different ones are enough to show movement.
  std::set<std::string> pictures;
  QTimer sample;
  sample.callOnTimeout([&] {
    if (page_->Status().starts_with("online@")) pictures.insert(Source());
  });
  sample.start(100);
  Submit("login_form", {{"id", "anna"}, {"pw", kAnnaPassword}});
  sample.stop();
  EXPECT_GE(pictures.size(), 3u) << "the waiting page changed while the call ran";
  EXPECT_TRUE(admin_->IsLoggedIn());
}

// The reply says result 1 but names no user. The page has to treat that as a failure, since there
// is no key to open a folder or start a sync for.
TEST_F(HomeAccountTest, ALoginReplyWithoutAUserIsNoSuccess) {
  svc_.SetHostile("q7_login", Hostile::Reply(200, "text/xml", "<q7api><result>1</result></q7api>"),
                  1);
  Go("login_form");
  Submit("login_form", {{"id", "anna"}, {"pw", "x"}});
  EXPECT_EQ(page_->Status(), "login_form");
  EXPECT_FALSE(admin_->IsLoggedIn());
  EXPECT_EQ(Source().find("Welcome"), std::string::npos);
  EXPECT_NE(Source().find("<font color=red"), std::string::npos);
  // Further turns of the loop give a sync that was posted by mistake the chance to show itself
  // before its absence is checked.
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
  EXPECT_TRUE(SyncUsers().empty());
}

// ---- statuses ----

TEST_F(HomeAccountTest, EachStatusShowsItsFieldsAndFocus) {
  struct Case {
    const char* status;
    std::vector<std::string> fields;
    const char* focus;
  };
  // The status "login@U42" opens the login form with the ID filled in, so the focus goes to the
  // password. No record exists for U42, so the key itself is shown. The entry must stay last,
  // because the check after the loop reads the form it leaves. The second edit form asks for no
  // focus.
  const std::vector<Case> cases = {
      {"login_form", {"id", "pw"}, "id"},
      {"create_form", {"id", "email", "name"}, "id"},
      {"recover_form", {"email"}, "email"},
      {"password_form", {"pw", "pw2"}, "pw"},
      {"edit_form1", {"pw"}, "pw"},
      {"edit_form2", {"name", "email", "email2", "paypal", "pw"}, ""},
      {"login@U42", {"id", "pw"}, "pw"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    Go(c.status);
    std::vector<std::string> names;
    for (const auto& control : page_->htmlView()->FormControls())
      if (control.name != "submit") names.push_back(control.name);
    EXPECT_EQ(names, c.fields);
    EXPECT_EQ(Autofocus(), c.focus);
    for (const char* secret : {"pw", "pw2"}) {
      if (QLineEdit* field = Field(secret)) {
        EXPECT_EQ(field->echoMode(), QLineEdit::Password);
      }
    }
    if (*c.focus != 0) {
      EXPECT_TRUE(Focused(c.focus));
    }
  }
  EXPECT_EQ(Field("id")->text(), "U42");
}

// There is no user to log out or erase here, so not even the wipe asks a question.
TEST_F(HomeAccountTest, LogoutAndWipeOfTheUnregisteredUserOnlyStoreTheStatus) {
  for (const char* status : {"logout", "wipe"}) {
    Go(status);
    EXPECT_EQ(page_->Status(), status);
    EXPECT_NE(Source().find("ORV is running in unregistered mode."), std::string::npos);
    EXPECT_TRUE(dialogs_->shown.empty());
  }
}

TEST_F(HomeAccountTest, NoToTheWipeChangesNothingAndYesErases) {
  LoginAnna();
  const std::string folder = UsersFolder + "U7";
  dialogs_->answers.push_back(AskAnswer::No);
  Go("wipe");
  // Refusing the question returns the page to the registered status; it does not stay on "wipe".
  EXPECT_EQ(page_->Status(), "reg");
  EXPECT_TRUE(admin_->IsLoggedIn());
  EXPECT_TRUE(fs::is_directory(folder));
  ASSERT_EQ(dialogs_->shown.size(), 1u);
  EXPECT_NE(dialogs_->shown[0].text.find("This will erase all the training data on this computer."),
            std::string::npos);

  dialogs_->answers.push_back(AskAnswer::Yes);
  Go("wipe");
  EXPECT_EQ(page_->Status(), "unreg");
  EXPECT_FALSE(admin_->IsLoggedIn());
  EXPECT_FALSE(fs::exists(folder));
  // With false FindNode merely looks; with true it would create the missing record and spoil the
  // check.
  EXPECT_EQ(Users()->FindNode("U7", false), nullptr);
}

TEST_F(HomeAccountTest, EscLeavesAFormButNotDuringACall) {
  Go("recover_form");
  // Raises the busy count by hand, which stands for a running call without needing the service. It
  // is lowered again below, so that the count is balanced.
  admin_->SetOnlineBusy(+1);
  EXPECT_FALSE(page_->KeyEscape());
  EXPECT_EQ(page_->Status(), "recover_form");
  admin_->SetOnlineBusy(-1);
  EXPECT_TRUE(page_->KeyEscape());
  EXPECT_EQ(page_->Status(), "unreg");
  // In "unreg" there is no form left to leave, so the keys report that they did nothing.
  EXPECT_FALSE(page_->KeyEscape());
  EXPECT_FALSE(page_->KeyBack());

  // A logged-in user who leaves a form lands on "reg" instead of "unreg".
  LoginAnna();
  Go("edit_form1");
  EXPECT_TRUE(page_->KeyEscape());
  EXPECT_EQ(page_->Status(), "reg");
}

// ---- recent users ----

class RecentUsersTest : public HomeAccountTest {
 protected:
  // Writes a user record directly into the configuration, as if the user had logged in earlier; no
  // folder and no credential are made. Handle and name are stored packed, under packed tags. The
  // tag is copied before the second PackText call because both calls write into the same string.
  TXMLNode* AddUser(const std::string& key, const std::string& time, bool remember,
                    const std::string& handle = {}, const std::string& name = {}) {
    TXMLNode* record = Users()->FindNode(key, true);
    record->FindNode("login_time", true)->SetText(time);
    record->SetAttr("remember", remember ? "1" : "0");
    std::string packed;
    if (!handle.empty()) {
      TXMLNode* icons = record->FindNode("icons", true);
      PackText("handle", 128, packed);
      const std::string packed_name = packed;
      PackText(handle, 1024, packed);
      icons->AddChildWithText(packed_name, packed);
    }
    if (!name.empty()) {
      TXMLNode* icons = record->FindNode("icons", true);
      PackText("name", 128, packed);
      const std::string packed_name = packed;
      PackText(name, 1024, packed);
      icons->AddChildWithText(packed_name, packed);
    }
    return record;
  }
  // The number is the day of the month, padded to two digits, so the texts sort like the dates:
  // day 9 comes before day 10.
  static std::string Time(int n) {
    char text[32];
    std::snprintf(text, sizeof text, "2026-01-%02d 10:00:00", n);
    return text;
  }
};

// Of fourteen remembered users thirteen are listed, and R1, with the earliest day, drops out. L1
// to L3 are newer but not remembered, so they come in the second list: 13 + 3 gives 16 login
// links. The record "none" has the latest time of all, yet it is neither listed nor takes a place,
// as R2 still appears.
TEST_F(RecentUsersTest, TwoPassesOfAtMostThirteenNewestFirst) {
  for (int i = 1; i <= 14; ++i) AddUser("R" + std::to_string(i), Time(i), true);
  for (int i = 1; i <= 3; ++i) AddUser("L" + std::to_string(i), Time(i + 14), false);
  AddUser("none", Time(28), true);
  Go("unreg");
  const std::string source = Source();
  EXPECT_EQ(Count(source, "Recent users - click to login"), 1);
  EXPECT_EQ(Count(source, "Recent users - local login"), 1);
  EXPECT_EQ(Count(source, "account:login="), 16);
  // The bracket on either side of the name is needed: a search for plain "R1" would also hit R10
  // to R14.
  EXPECT_EQ(source.find("> R1<"), std::string::npos) << "the oldest of fourteen is left out";
  EXPECT_NE(source.find("> R2<"), std::string::npos);
  EXPECT_LT(source.find("> R14<"), source.find("> R13<"));
  EXPECT_LT(source.find("> L3<"), source.find("> L1<"));
  EXPECT_LT(source.find("click to login"), source.find("local login"));
  EXPECT_LT(source.find("> R2<"), source.find("> L3<"));
  EXPECT_EQ(source.find("> none<"), std::string::npos);
  EXPECT_EQ(source.find("> unreg<"), std::string::npos);
}

TEST_F(RecentUsersTest, TheUserLabelSaysWhatTheKeyAdds) {
  struct Case {
    const char* key;
    const char* handle;
    const char* name;
    const char* label;
  };
  // The key is shown only where it tells something new. ORV123 already contains the digits of
  // U123, and "bob" is its own key, so nothing is added; "anna" gets U9 behind it. A name equal to
  // the handle is dropped, and a name equal to the key makes the extra key needless.
  const std::vector<Case> cases = {
      {"U123", "ORV123", "", "ORV123"},
      {"U123", "ORV123", "Ann <A>", "ORV123 (Ann &lt;A&gt;)"},
      {"U123", "ORV123", "ORV123", "ORV123"},
      {"U9", "anna", "", "anna<font size=-1> U9</font>"},
      {"U9", "anna", "Anna", "anna (Anna)<font size=-1> U9</font>"},
      {"bob", "bob", "", "bob"},
      {"U9", "anna", "U9", "anna (U9)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Removed before and after each case: several cases share a key, and AddUser appends to an
    // existing record, so old handles and names would pile up.
    Users()->DeleteChildByTag(c.key);
    TXMLNode* record = AddUser(c.key, Time(1), true, c.handle, c.name);
    EXPECT_EQ(TOrvHomeAccount::UserLabel(record, true), c.label);
    Users()->DeleteChildByTag(c.key);
  }
  TXMLNode* record = AddUser("U9", Time(1), true, "a&b", "");
  // Without the flag the key follows without the font tag, but the text is still escaped for HTML.
  // UserLabelText gives the plain form, for places that show no markup.
  EXPECT_EQ(TOrvHomeAccount::UserLabel(record, false), "a&amp;b U9");
  EXPECT_EQ(UserLabelText(record), "a&b U9");
}

TEST_F(RecentUsersTest, OneClickLogsARememberedUserInAndAnOtherGetsTheForm) {
  AddUser("U7", Time(2), true, "anna");
  AddUser("U8", Time(1), false, "otto");
  Go("unreg");
  // The link carries a reference to the record's node, not the user's key, so it has to be made
  // from the record as it is in memory now.
  page_->ExecuteCommand("account:login=" + NodeToRef(Users()->FindNode("U8", false)));
  Settle();
  EXPECT_EQ(page_->Status(), "login@U8");
  EXPECT_EQ(Field("id")->text(), "otto") << "the name the learner logs in with, not the key";
  EXPECT_TRUE(Focused("pw"));

  svc_.ClearRequests();
  page_->ExecuteCommand("account:login=" + NodeToRef(Users()->FindNode("U7", false)));
  Settle();
  EXPECT_EQ(page_->Status(), "reg");
  EXPECT_EQ(admin_->GetActiveUserName(), "U7");
  // A remembered user returns without the service being asked, and no sync is started either.
  EXPECT_EQ(svc_.RequestCount(), 0u);

  // Links naming anything but a user record do nothing.
  for (const std::string& link :
       {std::string("account:login=") + NodeToRef(Users()), std::string("account:login=999999"),
        std::string("account:wipeuser=") + NodeToRef(admin_->Api()->GetParams())}) {
    // The links name the list itself, a number and the client's parameter node. Each counts as
    // handled, so true comes back, but neither the status changes nor is a question asked.
    EXPECT_TRUE(page_->ExecuteCommand(link));
    Settle();
    EXPECT_EQ(page_->Status(), "reg");
    EXPECT_TRUE(dialogs_->shown.empty());
  }
}

TEST_F(RecentUsersTest, EraseRemovesTheUsersFolderAndBackupsOnly) {
  AddUser("U7", Time(2), true, "anna");
  AddUser("U8", Time(1), true, "otto");
  for (const char* key : {"U7", "U8"}) {
    fs::create_directories(UsersFolder + key + "/drills");
    SaveFileText("<x/>", UsersFolder + key + "/user.sync");
    for (const char* hour : {"2026/01/02/10/", "2026/03/04/11/"}) {
      fs::create_directories(BackupFolder + hour + key);
      SaveFileText("<x/>", BackupFolder + hour + key + "/user.sync");
    }
  }
  // A link in the backups that points at another user's copies is no way
  // out.
  fs::create_directories(BackupFolder + "2026/05/06/07");
  // The linked folder leads back to an hour that holds copies of both users, so an erase that
  // followed it carelessly could reach U7's.
  fs::create_directory_symlink(BackupFolder + "2026/01/02/10", BackupFolder + "2026/05/06/08");
  // Puts both records on disk first, so that the later absence of U8 from the file means that the
  // erase removed it.
  config_->Save("\t");
  Go("unreg");
  // Still valid after the refusal, because nothing was deleted. Once the erase is confirmed the
  // record is gone and the pointer must not be used again.
  TXMLNode* otto = Users()->FindNode("U8", false);

  dialogs_->answers.push_back(AskAnswer::No);
  page_->ExecuteCommand("account:wipeuser=" + NodeToRef(otto));
  Settle();
  EXPECT_TRUE(fs::exists(UsersFolder + "U8"));
  ASSERT_EQ(dialogs_->shown.size(), 1u);
  EXPECT_NE(dialogs_->shown[0].text.find("Ready to delete otto U8 from this device."),
            std::string::npos)
      << dialogs_->shown[0].text;

  dialogs_->answers.push_back(AskAnswer::Yes);
  // The reference is built before the command runs, so the record still exists at that moment.
  page_->ExecuteCommand("account:wipeuser=" + NodeToRef(otto));
  Settle();
  EXPECT_FALSE(fs::exists(UsersFolder + "U8"));
  EXPECT_FALSE(fs::exists(BackupFolder + "2026/01/02/10/U8"));
  EXPECT_FALSE(fs::exists(BackupFolder + "2026/03/04/11/U8"));
  // Both users have copies in the same hour folders, so the erase has to work per user inside each
  // hour and not remove the hour.
  EXPECT_TRUE(fs::exists(UsersFolder + "U7/user.sync"));
  EXPECT_TRUE(fs::exists(BackupFolder + "2026/01/02/10/U7/user.sync"));
  EXPECT_TRUE(fs::exists(BackupFolder + "2026/03/04/11/U7/user.sync"));
  EXPECT_EQ(Users()->FindNode("U8", false), nullptr);
  EXPECT_EQ(LoadFileText(DataFolder + "config.xml").find("<U8"), std::string::npos);
  EXPECT_NE(LoadFileText(DataFolder + "config.xml").find("<U7"), std::string::npos);

  // The active user's record is the wipe's business, never a link's.
  ASSERT_TRUE(admin_->Login(std::string("U7")));
  Go("unreg");
  // This login goes to the administrator directly and not through the page, so U7 is the active
  // user when the link arrives.
  ASSERT_TRUE(admin_->Login(std::string("U7")));
  const size_t asked = dialogs_->shown.size();
  page_->ExecuteCommand("account:wipeuser=" + NodeToRef(Users()->FindNode("U7", false)));
  Settle();
  // Compared with the count taken just before, since earlier steps have already shown dialogs. No
  // new one means the command stopped before asking.
  EXPECT_EQ(dialogs_->shown.size(), asked);
  EXPECT_TRUE(fs::exists(UsersFolder + "U7/user.sync"));
  EXPECT_NE(Users()->FindNode("U7", false), nullptr);
}

// ---- the running program ----

// The real main window offscreen, its machine settings pointing at a test
// service.
class AccountWindowTest : public test::OnlineWindowTest {
 protected:
  void SetUp() override {
    OnlineWindowTest::SetUp();
    // Removed before the window starts, so a later search of the log sees this run's lines alone.
    DeleteFileIfExists(LogsFolder + "debug_logs.txt");
    StartWindow();
  }
  // Logs Anna in and gives the account page, which waits for nothing.
  TOrvHomeAccount* LogAnnaIn() {
    test::LoginAnna(svc_, *OrvAdmin, kAnnaPassword);
    OrvAdmin->Api()->PauseMs = 0;
    // Either cast may give null, when the home module or its page is not there; callers assert the
    // result before using it.
    auto* home = dynamic_cast<TOrvHome*>(HomeModule);
    auto* page =
        home != nullptr ? dynamic_cast<TOrvHomeAccount*>(home->Page(kHomeAccount)) : nullptr;
    if (page != nullptr) page->PauseMs = 0;
    return page;
  }
  QLineEdit* Field(TOrvHomeAccount* page, const std::string& name) const {
    for (const auto& control : page->htmlView()->FormControls())
      if (control.name == name) return qobject_cast<QLineEdit*>(control.widget);
    return nullptr;
  }
};

TEST_F(AccountWindowTest, TypedLoginShowsTheDetailsAndSwitchAllowsAOneClickReturn) {
  ASSERT_NE(OrvAdmin, nullptr);
  OrvAdmin->Api()->PauseMs = 0;
  auto* home = dynamic_cast<TOrvHome*>(HomeModule);
  ASSERT_NE(home, nullptr);
  auto* page = dynamic_cast<TOrvHomeAccount*>(home->Page(kHomeAccount));
  ASSERT_NE(page, nullptr) << "home page 7 is the account page from the start";
  EXPECT_FALSE(page->IsShowing());
  page->PauseMs = 0;
  // The sync after the login runs against the service; its page is left at
  // once when it completes.
  auto synced = [&] {
    // True once an update request for Anna's key has arrived, which shows that the login led on to
    // a sync.
    for (const auto& request : svc_.Requests())
      if (request.Operation() == "q7_sync_update" && request.Param("u") == "U7") return true;
    return false;
  };

  ASSERT_TRUE(OrvAdmin->HandleLink("orv:home_account"));
  RunUntil([&] { return page->IsShowing(); });
  EXPECT_TRUE(page->IsShowing());
  EXPECT_NE(page->htmlView()->DocumentSource().find("ORV is running in unregistered mode."),
            std::string::npos);
  page->ExecuteCommand("account_status:login_form");
  // The form is built through the event loop, so the test waits for its password field and not
  // merely for the command to return.
  ASSERT_TRUE(RunUntil([&] { return Field(page, "pw") != nullptr; }));
  QLineEdit* id = Field(page, "id");
  QLineEdit* pw = Field(page, "pw");
  ASSERT_NE(id, nullptr);
  EXPECT_EQ(pw->echoMode(), QLineEdit::Password);
  // Real key events to the real widgets cover the way from typing to submission by Return, which
  // the direct submissions in the other fixture skip.
  QTest::keyClicks(id, "anna");
  QTest::keyClicks(pw, kAnnaPassword);
  QTest::keyClick(pw, Qt::Key_Return);
  ASSERT_TRUE(RunUntil([&] { return page->Status() == "reg" && synced(); }));
  // The condition does work as well: it leaves the progress page as soon as the sync is complete,
  // then goes on waiting until the page is gone and the tabs can be used again.
  ASSERT_TRUE(RunUntil([&] {
    if (SyncProgressPage != nullptr && SyncProgressPage->IsComplete())
      SyncProgressPage->KeyEscape();
    return SyncProgressPage == nullptr && OrvTabs->TabControl()->isEnabled();
  }));
  EXPECT_EQ(OrvAdmin->GetActiveUserName(), "U7");
  RunUntil([&] { return page->htmlView()->DocumentSource().find("DETAILS") != std::string::npos; });
  const std::string source = page->htmlView()->DocumentSource();
  EXPECT_NE(source.find("<b>DETAILS</b>"), std::string::npos) << source;
  EXPECT_NE(source.find("anna"), std::string::npos);
  EXPECT_EQ(source.find(kAnnaPassword), std::string::npos);
  EXPECT_TRUE(form_->isEnabled());

  // "Switch", then one click on the recent user, without the service.
  page->ExecuteCommand("account_status:unreg");
  RunUntil([&] { return !OrvAdmin->IsLoggedIn(); });
  EXPECT_FALSE(OrvAdmin->IsLoggedIn());
  svc_.ClearRequests();
  TXMLNode* record = OrvAdmin->GetUsersNode()->FindNode("U7", false);
  ASSERT_NE(record, nullptr);
  page->ExecuteCommand("account:login=" + NodeToRef(record));
  // Checked without waiting: the one-click login is finished when the command returns, because it
  // makes no call to the service.
  EXPECT_TRUE(OrvAdmin->IsLoggedIn());
  EXPECT_EQ(svc_.RequestCount(), 0u);
  EXPECT_EQ(LoadFileText(LogsFolder + "debug_logs.txt").find(kAnnaPassword), std::string::npos);
}

// The details page's headings and the sync summary's rows come in the
// learner's language.
TEST_F(AccountWindowTest, TheDetailsAndTheSyncSummaryAreInTheChosenLanguage) {
  struct Words {
    const char* code;
    std::vector<std::string> headings;  // details, manage, logout
    std::string reload;
  };
  const Words languages[] = {
      {"deu", {"ANGABEN", "VERWALTEN", "ABMELDEN"}, "Neu laden"},
      {"ja", {"詳細", "管理", "ログアウト"}, "再読み込み"},
  };
  ASSERT_NE(OrvAdmin, nullptr);
  // Declared outside the loop so that its end comes with the test's, also when a fatal assertion
  // leaves in the middle of a language.
  const test::EnglishAtEnd english_at_end;
  TOrvHomeAccount* page = LogAnnaIn();
  ASSERT_NE(page, nullptr);
  for (const Words& words : languages) {
    SCOPED_TRACE(words.code);
    ASSERT_TRUE(OrvAdmin->HandleLink(std::string("cmd:language=") + words.code));
    test::RunLoopTurns(10);
    ASSERT_TRUE(OrvAdmin->HandleLink("orv:home_account"));
    // The first heading in the chosen language is what the wait looks for; the page may already be
    // showing with the texts of the previous language.
    const std::string details = "<b>" + words.headings.front() + "</b>";
    ASSERT_TRUE(RunUntil([&] {
      return page->IsShowing() &&
             page->htmlView()->DocumentSource().find(details) != std::string::npos;
    })) << page->htmlView()->DocumentSource();
    const std::string source = page->htmlView()->DocumentSource();
    for (const std::string& heading : words.headings)
      EXPECT_NE(source.find("<b>" + heading + "</b>"), std::string::npos) << heading;

    ASSERT_TRUE(OrvAdmin->HandleLink("cmd:sync"));
    ASSERT_TRUE(
        RunUntil([] { return SyncProgressPage != nullptr && SyncProgressPage->IsComplete(); }));
    const std::string summary = SyncProgressPage->htmlView()->DocumentSource();
    EXPECT_NE(summary.find("<span class=step>" + words.reload + "</span>"), std::string::npos)
        << summary;
    // The translated row alone would not exclude an English one beside it, so the English word is
    // searched for too.
    EXPECT_EQ(summary.find(">Reload<"), std::string::npos) << summary;
    SyncProgressPage->KeyEscape();
    // The old page must be gone before the next language starts its sync; otherwise the wait for a
    // complete sync would be met at once by this finished one.
    ASSERT_TRUE(RunUntil([] { return SyncProgressPage == nullptr; }));
  }
}

// A message that opens with the success marker is drawn, not only written.
TEST_F(AccountWindowTest, SavedChangesAreSaidInGreenOnTheDetailsPage) {
  TOrvHomeAccount* page = LogAnnaIn();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(OrvAdmin->HandleLink("orv:home_account"));
  ASSERT_TRUE(RunUntil([&] { return page->IsShowing(); }));
  page->ExecuteCommand("account_status:edit_form1");
  ASSERT_TRUE(RunUntil([&] { return Field(page, "pw") != nullptr; }));
  QTest::keyClicks(Field(page, "pw"), kAnnaPassword);
  QTest::keyClick(Field(page, "pw"), Qt::Key_Return);
  // Both edit forms have a "pw" field, so waiting for that would not tell them apart; "email2"
  // exists in the second form only.
  ASSERT_TRUE(RunUntil([&] { return page->Status() == "edit_form2" && Field(page, "email2"); }));
  QTest::keyClicks(Field(page, "pw"), kAnnaPassword);
  QTest::keyClick(Field(page, "pw"), Qt::Key_Return);
  ASSERT_TRUE(RunUntil([&] {
    return page->Status() == "reg" && OrvAdmin->OnlineBusyCount() == 0 &&
           page->htmlView()->DocumentSource().find("Changes saved!") != std::string::npos;
  }));
  const std::string source = page->htmlView()->DocumentSource();
  EXPECT_NE(source.find("<font color=green"), std::string::npos) << source;
  // The source proves that the message was written. This looks at the drawn view, because text can
  // be in the source and still not be visible.
  EXPECT_TRUE(test::TextHasInk(page->htmlView(), "Changes saved!"));
}

// ---- the password the login could not store ----

// The window's account page over the test service, with the learner's
// password file at hand.
class StoredPasswordTest : public AccountWindowTest {
 protected:
  static std::string CredentialFile() {
    // Built at each call, since the users folder is a global that the set-up points at a fresh
    // place.
    return UsersFolder + "U7/" + std::string(kCredentialFileName);
  }
  // Finds the page without logging anybody in. Pauses are set to 0 on each call, because a
  // restarted window has a new administrator and page; fetch the pointer again after a restart.
  TOrvHomeAccount* AccountPage() {
    auto* home = dynamic_cast<TOrvHome*>(HomeModule);
    auto* page =
        home != nullptr ? dynamic_cast<TOrvHomeAccount*>(home->Page(kHomeAccount)) : nullptr;
    if (page != nullptr) page->PauseMs = 0;
    OrvAdmin->Api()->PauseMs = 0;
    return page;
  }
  // Anna types her login on the account page; answers when its own sync
  // ended, with what its page showed.
  std::string TypeAnnasLogin() {
    // Clears the record first, so the request checks afterwards see this login's sync alone.
    // Failures come back as short texts, since fatal assertions cannot be used in a function that
    // returns a value.
    svc_.ClearRequests();
    TOrvHomeAccount* page = AccountPage();
    if (page == nullptr || !OrvAdmin->HandleLink("orv:home_account")) return "no account page";
    RunUntil([&] { return page->IsShowing(); });
    page->ExecuteCommand("account_status:login_form");
    if (!RunUntil([&] { return Field(page, "pw") != nullptr; })) return "no login form";
    QTest::keyClicks(Field(page, "id"), "anna");
    QTest::keyClicks(Field(page, "pw"), kAnnaPassword);
    QTest::keyClick(Field(page, "pw"), Qt::Key_Return);
    if (!RunUntil([&] { return page->Status() == "reg"; })) return "not logged in";
    return SyncPageWhenComplete();
  }
  // Starts "Online-Abgleich" as the home page's button does.
  std::string Sync() {
    svc_.ClearRequests();
    if (!OrvAdmin->HandleLink("cmd:sync")) return "no sync";
    return SyncPageWhenComplete();
  }
  // What the sync progress page showed once complete; the page is left.
  static std::string SyncPageWhenComplete() {
    if (!RunUntil([] { return SyncProgressPage != nullptr && SyncProgressPage->IsComplete(); }))
      return "the sync did not complete";
    // Copied before Escape is sent, because the page and its view go away when it is left.
    const std::string shown = SyncProgressPage->htmlView()->DocumentSource();
    SyncProgressPage->KeyEscape();
    RunUntil([] { return SyncProgressPage == nullptr; });
    return shown;
  }
  // The run's sync requests, each with Anna's key and typed password; some
  // unless Maybe_none (a full disk may stop the run before it asks).
  void ExpectSyncRequestsWithAnnasPassword(bool maybe_none = false) {
    size_t syncs = 0;
    for (const auto& request : svc_.Requests()) {
      // Other operations, such as the login itself, are passed over. With the flag set the run may
      // have no sync request at all, but any that did arrive must still carry the right user and
      // password.
      if (!request.Operation().starts_with("q7_sync_")) continue;
      ++syncs;
      EXPECT_EQ(request.Param("u"), "U7");
      EXPECT_EQ(request.Param("p"), kAnnaPassword);
    }
    if (!maybe_none) EXPECT_GT(syncs, 0u);
  }
  static void ExpectNoWrongPassword(const std::string& shown, const AnsweringDialogs& dialogs) {
    EXPECT_EQ(shown.find("Wrong user or password"), std::string::npos) << shown;
    // Goes through all dialogs recorded so far, so a wrong-password message from an earlier step
    // of the same case is caught as well.
    for (const auto& dialog : dialogs.shown) {
      EXPECT_EQ(dialog.text.find("Wrong user or password"), std::string::npos) << dialog.text;
      EXPECT_EQ(dialog.text.find("Error 2"), std::string::npos) << dialog.text;
    }
  }
  // True while the program lists this file among the saves it could not finish. The comparison is
  // by exact path, so the caller must pass it as the program writes it.
  static bool Waits(const std::string& file) {
    const std::vector<TFailedSaveNote> failing = FailingSaves();
    return std::any_of(failing.begin(), failing.end(),
                       [&](const TFailedSaveNote& note) { return note.file == file; });
  }
};

// A login whose password cannot be stored (a full disk, a folder in the
// file's place) goes on with the password Anna typed, in the German
// interface: the login's own sync and the later ones reach the service with
// it, and nothing speaks of a wrong password. Once there is room the
// program's retry writes it, or the close, whose question names it while it
// cannot; after a new start the sync reads it from its file.
TEST_F(StoredPasswordTest, ALoginThatCannotStoreThePasswordSyncsWithItAndStoresItLater) {
  enum class Blocked { kFullDisk, kFolderInItsPlace };
  struct Case {
    const char* name;
    Blocked blocked;
    bool at_the_close;  // else the retry writes it
  };
  const Case cases[] = {
      {"a full disk, then the retry", Blocked::kFullDisk, false},
      {"a folder in its place, then the retry", Blocked::kFolderInItsPlace, false},
      {"a full disk, then the close", Blocked::kFullDisk, true},
  };
  const test::EnglishAtEnd english_at_end;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // New for each case, so questions and unused answers do not reach the next one.
    ScopedAnsweringDialogs dialogs;
    ASSERT_TRUE(OrvAdmin->HandleLink("cmd:language=deu"));
    test::RunLoopTurns(10);
    const std::string file = CredentialFile();
    // Held by pointer so that the limit can be lifted in the middle of a case, at the moment when
    // the disk is to have room again.
    std::unique_ptr<test::FileSizeLimit> full;
    if (c.blocked == Blocked::kFullDisk) {
      // The password "anna-pass-1" has 11 characters and does not fit under a limit of 8.
      full = std::make_unique<test::FileSizeLimit>(8);
    } else {
      // Creates a folder with the very name of the credential file, so the program cannot write a
      // file there.
      fs::create_directories(file);
    }
    const std::string login_sync = TypeAnnasLogin();
    ASSERT_EQ(OrvAdmin->GetActiveUserName(), "U7");
    ExpectNoWrongPassword(login_sync, *dialogs);
    ExpectSyncRequestsWithAnnasPassword(c.blocked == Blocked::kFullDisk);
    // The password is not lost: its save is still pending, and it must not be put into the
    // configuration file as a way out.
    EXPECT_TRUE(Waits(file));
    EXPECT_EQ(LoadFileText(DataFolder + "config.xml").find(kAnnaPassword), std::string::npos);
    if (c.blocked == Blocked::kFolderInItsPlace) {
      // "Switch", and back with one click while the password still waits.
      AccountPage()->ExecuteCommand("account_status:unreg");
      RunUntil([] { return !OrvAdmin->IsLoggedIn(); });
      TXMLNode* record = OrvAdmin->GetUsersNode()->FindNode("U7", false);
      ASSERT_NE(record, nullptr);
      AccountPage()->ExecuteCommand("account:login=" + NodeToRef(record));
      ASSERT_EQ(OrvAdmin->GetActiveUserName(), "U7");
      // Having left and returned without typing, the user can have the password only from the
      // pending save, as the file cannot exist yet. The requests must show that it was sent.
      ExpectNoWrongPassword(Sync(), *dialogs);
      ExpectSyncRequestsWithAnnasPassword();
      EXPECT_TRUE(Waits(file));
    }

    if (c.at_the_close) {
      // Cancel makes the first close fail, so the question can be read and the window is still
      // there for the second try.
      dialogs->answers = {AskAnswer::Cancel};
      EXPECT_FALSE(form_->close());
      ASSERT_FALSE(dialogs->shown.empty());
      const std::string question = dialogs->shown.back().text;
      EXPECT_TRUE(dialogs->shown.back().buttons.has_value());
      EXPECT_NE(question.find("users/U7/" + std::string(kCredentialFileName)), std::string::npos)
          << question;
      EXPECT_TRUE(form_->isVisible()) << "Cancel keeps the program open";
      // Room comes back before the second close, which can then write the password and end the
      // program without waiting for a retry.
      full.reset();
      EXPECT_TRUE(form_->close());
    } else {
      full.reset();
      // Removes the folder in the one case; in the other it may find nothing, which fs::remove
      // reports without throwing.
      fs::remove(file);
      // The program's retry, once its pause has passed.
      ManualClock later(Now(), GetTickCount64() + 61000);
      {
        // The clock is set 61000 ms ahead, so the pending save is due at once and the test need
        // not wait a minute. The block ends the changed time before the checks.
        ScopedClock at(later);
        RetryDueSaves();
      }
    }
    EXPECT_FALSE(Waits(file));
    EXPECT_EQ(LoadFileText(file), kAnnaPassword);
    // A late save must be as private as an immediate one: read and write for the owner, nothing
    // for others.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    // The restart discards what the program held in memory, so the sync that follows has to take
    // the password from the file.
    RestartWindow();
    ASSERT_EQ(OrvAdmin->GetActiveUserName(), "U7");
    const std::string later_sync = Sync();
    ExpectNoWrongPassword(later_sync, *dialogs);
    ExpectSyncRequestsWithAnnasPassword();
    EXPECT_EQ(later_sync.find("color=red"), std::string::npos) << later_sync;
    EXPECT_EQ(LoadFileText(LogsFolder + "debug_logs.txt").find(kAnnaPassword), std::string::npos);
    // Logged out, the next case logs in afresh.
    AccountPage()->ExecuteCommand("account_status:logout");
    RunUntil([] { return !OrvAdmin->IsLoggedIn(); });
    // Logging out deletes the stored password, which also gives the next case its starting point:
    // no user and no file.
    EXPECT_FALSE(fs::exists(file));
  }
}

// A learner whose password file is lost syncs on with the password the
// login gave; after a new start, with no password kept, the sync asks in the
// learner's language for a login again: the service is not asked, and
// nothing speaks of a wrong password.
TEST_F(StoredPasswordTest, ASyncWithoutAKeptPasswordAsksForALoginInTheLearnersLanguage) {
  struct Words {
    const char* code;
    std::string ask;
  };
  const Words languages[] = {
      {"deu", "Bitte melden Sie sich erneut an."},
      {"ja", "もう一度ログインしてください。"},
  };
  const test::EnglishAtEnd english_at_end;
  ScopedAnsweringDialogs dialogs;
  for (const Words& words : languages) {
    SCOPED_TRACE(words.code);
    // Logs in anew for each language, because the previous round ended with a user whose password
    // was gone.
    ASSERT_NE(LogAnnaIn(), nullptr);
    ASSERT_TRUE(OrvAdmin->HandleLink(std::string("cmd:language=") + words.code));
    test::RunLoopTurns(10);
    // Remove returns true only if something was there, so this also proves that the login had
    // stored the password.
    ASSERT_TRUE(fs::remove(CredentialFile()));
    // This run goes on with the password its login gave.
    ExpectNoWrongPassword(Sync(), *dialogs);
    ExpectSyncRequestsWithAnnasPassword();
    // Up to here the password lived on in memory. The restart takes that away too, leaving a
    // logged-in user without any password.
    RestartWindow();
    ASSERT_EQ(OrvAdmin->GetActiveUserName(), "U7");
    const std::string shown = Sync();
    EXPECT_NE(shown.find(words.ask), std::string::npos) << shown;
    ExpectNoWrongPassword(shown, *dialogs);
    // Sync() clears the recorded requests before it starts, so zero means that this run stopped
    // before its first call.
    EXPECT_EQ(svc_.RequestCount(), 0u);
  }
}

}  // namespace
}  // namespace orv
