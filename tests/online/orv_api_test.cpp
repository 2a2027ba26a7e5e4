/*
 * Drives a TOrvAPI client against a local TestService: a test puts request parameters into a node
 * tree, builds the address or sends the call, and checks the reply tree that the handler receives.
 * A FakeAccount supplies the values the client adds by itself when a user is logged in, and
 * records the calls that bracket a request. Send returns after its handler has run, so tests copy
 * what they need inside the handler and check it on the next line. When a test ends, the captured
 * log is searched for passwords and pieces of request addresses.
 */
#include <gtest/gtest.h>

#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "foundation/Multipart.h"
#include "foundation/xml/XmlNode.h"
#include "online/AccountContext.h"
#include "online/HttpHelpers.h"
#include "online/OrvApi.h"
#include "tests/online/OnlineTestSupport.h"

namespace orv {
namespace {

using test::Hostile;
using test::ServiceAccount;
using test::TestService;

// The administrator as the client sees it, recording the calls it gets.
class FakeAccount : public AccountContext {
 public:
  bool logged_in = false;
  std::string user;
  std::string credential;
  std::string client_id;
  std::string folder_hash = "W-1234ABCD";
  std::vector<std::string> calls;
  bool window_enabled = true;

  bool IsLoggedIn() const override { return logged_in; }
  std::string GetActiveUserName() const override { return user; }
  std::string GetAccountCredential() const override { return credential; }
  std::string GetAccountClientId() const override { return client_id; }
  std::string GetFolderHash() const override { return folder_hash; }
  void BeginOnlineCall() override { calls.push_back("begin"); }
  void EndOnlineCall() override { calls.push_back("end"); }
  void SetMainWindowEnabled(bool enabled) override {
    window_enabled = enabled;
    calls.push_back(enabled ? "enable" : "disable");
  }
  // The account page's part of the context; the client never calls it.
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
};

// Texts that change a request when they are not encoded.
const std::string kTrickyPassword = "p w#1%2&3=4+5\xC3\xA9";
// The literal is split because a \x escape takes every hex digit that follows: joined up, "\xAD"
// and the letter "a" would be read as one longer escape.
const std::string kTrickyName =
    "Ana Mar\xC3\xAD"
    "a #2 & co = 100% + more";

class OrvApiTest : public ::testing::Test {
 protected:
  void SetUp() override { api_.PauseMs = 0; }
  // Runs after each test of the fixture, so a test needs no log check of its own. The address
  // pieces matter beside the passwords: in a logged address the tricky password would be
  // percent-encoded and the raw text would not match, but "&p=" still would.
  void TearDown() override {
    const std::string log = log_.Text();
    for (const std::string& secret :
         {kTrickyPassword, std::string("secret-pass"), std::string("q7api="), std::string("&p="),
          std::string("?o=")}) {
      EXPECT_EQ(log.find(secret), std::string::npos) << "the log holds " << secret << ":\n" << log;
    }
  }

  // Changes only the fake's answers; no request is made. The client id stays as it was, so a test
  // that wants a particular cid sets it separately.
  void LogIn(const std::string& key, const std::string& credential) {
    account_.logged_in = true;
    account_.user = key;
    account_.credential = credential;
  }
  std::string Base() const { return svc_.BaseUrl() + "/c/?q7api=1"; }

  // Declaration order counts. The options scope takes the service and the client takes the
  // account's address, so both must be built after what they refer to, and are destroyed before
  // it.
  test::TestLog log_{"orv_api"};
  TestService svc_;
  test::ServiceOptionsScope options_{svc_};
  FakeAccount account_;
  TOrvAPI api_{nullptr, &account_};
};

TEST_F(OrvApiTest, AddressCarriesTheCallersParametersAndTheUsersOnlyWhenLoggedIn) {
  api_.GetParams()->AddChildWithText("o", "q7_login");
  api_.GetParams()->AddChildWithText("u", "anna");
  // Logged out, the address holds just the caller's parameters, in the order they were added.
  EXPECT_EQ(api_.BuildUrl(), Base() + "&o=q7_login&u=anna");

  LogIn("K1", "secret-pass");
  account_.client_id = "77";
  // Automatic values follow the caller's. The user K1 is left out because a u is already there,
  // yet the credential is still added: u and p are decided one by one.
  EXPECT_EQ(api_.BuildUrl(), Base() + "&o=q7_login&u=anna&p=secret-pass&hs=W-1234ABCD&cid=77")
      << "a caller's u keeps out only the automatic one";

  // Drops the caller's parameters but not the login, which lives in the fake account. The next
  // address therefore begins with no u or p from the caller.
  api_.Clear();
  api_.GetParams()->AddChildWithText("p", "typed");
  account_.client_id.clear();
  EXPECT_EQ(api_.BuildUrl(), Base() + "&p=typed&u=K1&hs=W-1234ABCD&cid=q")
      << "a caller's p keeps out only the automatic one; no client id gives q";

  api_.Clear();
  EXPECT_EQ(api_.BuildUrl(), Base() + "&u=K1&p=secret-pass&hs=W-1234ABCD&cid=q");
}

TEST_F(OrvApiTest, EveryValueIsEncoded) {
  LogIn("K&1=2", "a+b#c");
  account_.client_id = "5 6";
  api_.GetParams()->AddChildWithText("name", "x y#%&=+\xC3\xA9");
  // A space becomes %20, not a plus sign, while a real plus becomes %2B, so the two cannot be
  // confused. The accented letter is encoded by its two UTF-8 bytes, C3 and A9.
  EXPECT_EQ(api_.BuildUrl(), Base() + "&name=x%20y%23%25%26%3D%2B%C3%A9&u=K%261%3D2&p=a%2Bb%23c" +
                                 "&hs=W-1234ABCD&cid=5%206");
}

TEST_F(OrvApiTest, TrickyPasswordAndNameArriveAsTyped) {
  svc_.AddAccount({"K1", "anna", "Anna", "anna@example.invalid", "", kTrickyPassword, ""});
  // Logging in with the typed password as the caller's "p".
  api_.GetParams()->AddChildWithText("o", "q7_login");
  api_.GetParams()->AddChildWithText("u", "anna");
  api_.GetParams()->AddChildWithText("p", kTrickyPassword);
  std::string kn;
  // The reply has to be read inside the handler, because the client empties its node once the
  // handler returns.
  api_.Send(nullptr, [&kn](TOrvAPI& api) { kn = api.Node().GetPathText("q7api > kn"); });
  EXPECT_EQ(kn, "K1");

  // Editing the account with the stored credential sent automatically.
  LogIn("K1", kTrickyPassword);
  api_.Clear();
  api_.GetParams()->AddChildWithText("o", "q7_account");
  api_.GetParams()->AddChildWithText("email", "anna@example.invalid");
  api_.GetParams()->AddChildWithText("email2", "");
  api_.GetParams()->AddChildWithText("name", kTrickyName);
  std::string result;
  api_.Send(nullptr,
            [&result](TOrvAPI& api) { result = api.Node().GetPathText("q7api > result"); });
  EXPECT_EQ(result, "1");
  EXPECT_EQ(svc_.FindAccount("K1")->name, kTrickyName);
  // Index 0 is the login and index 1 the edit. The size is asserted first because the checks below
  // index into the list.
  const auto requests = svc_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  // Compared with the raw text, so encoding and decoding must cancel out. Unencoded, "&" would end
  // the value, "#" would cut the address short and "%2" would start an escape.
  EXPECT_EQ(requests[1].Param("p"), kTrickyPassword);
  EXPECT_EQ(requests[1].Param("name"), kTrickyName);
  EXPECT_EQ(requests[1].Param("hs"), "W-1234ABCD");
  EXPECT_EQ(requests[1].Param("cid"), "q");
}

TEST_F(OrvApiTest, HandlerSeesTheReplyWhichIsGoneAfterwards) {
  svc_.AddAccount({"K1", "anna", "Anna", "anna@example.invalid", "", "secret-pass", ""});
  api_.GetParams()->AddChildWithText("o", "q7_login");
  api_.GetParams()->AddChildWithText("u", "anna@example.invalid");
  api_.GetParams()->AddChildWithText("p", "secret-pass");
  // A counter and not a flag, so that a handler run twice would show.
  int handled = 0;
  api_.Send(nullptr, [&](TOrvAPI& api) {
    ++handled;
    TXMLNode& node = api.Node();
    EXPECT_EQ(node.GetPathText("q7api > result"), "1");
    EXPECT_EQ(node.GetPathText("q7api > kn"), "K1");
    EXPECT_EQ(node.GetPathText("q7api > handle"), "anna");
    EXPECT_EQ(node.GetPathText("http_result"), "200");
    EXPECT_EQ(node.GetPathText("http_ok"), "1");
    // This text is filled on success too, so its presence does not mean failure; http_ok is what
    // tells the two apart.
    EXPECT_EQ(node.GetPathText("http_error"), "Error code: 200");
    EXPECT_TRUE(account_.window_enabled) << "the window is enabled before the handler runs";
    // All four calls are already recorded here, so the online call has ended before the handler
    // starts.
    EXPECT_EQ(account_.calls, (std::vector<std::string>{"begin", "disable", "enable", "end"}));
  });
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(api_.Node().Count(), 0) << "params and reply are cleared";
  EXPECT_FALSE(api_.IsSending());
}

TEST_F(OrvApiTest, FailuresReachTheHandlerAsStatuses) {
  struct Case {
    const char* name;
    std::function<void(TestService&)> arrange;
    std::string http_ok;
    std::string http_error;
    std::string result;
  };
  // A caller has to look at two levels. http_ok is "0" when no usable reply came: a stopped
  // service gives 500 and a body that does not parse gives 911. A refusal by the service itself
  // arrives with http_ok "1" and result "0".
  const Case cases[] = {
      {"stopped service", [](TestService& s) { s.Stop(); }, "0", "Error code: 500", ""},
      {"503", [](TestService& s) { s.SetHostile("q7_recover", Hostile::Status(503)); }, "0",
       "Error code: 503", ""},
      {"not XML", [](TestService& s) { s.SetHostile("q7_recover", Hostile::BadXml()); }, "0",
       "Error code: 911", ""},
      {"refused by the service",
       [](TestService& s) { s.SetHostile("q7_recover", Hostile::ResultFailure("<b>no</b>")); }, "1",
       "Error code: 200", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own service, since a stopped one or a hostile setting would otherwise
    // carry over to the next. The scope is declared after the service, so it ends first.
    TestService svc;
    test::ServiceOptionsScope scope(svc);
    c.arrange(svc);
    api_.Clear();
    api_.GetParams()->AddChildWithText("o", "q7_recover");
    api_.GetParams()->AddChildWithText("email", "x@example.invalid");
    bool handled = false;
    api_.Send(nullptr, [&](TOrvAPI& api) {
      handled = true;
      EXPECT_EQ(api.Node().GetPathText("http_ok"), c.http_ok);
      EXPECT_EQ(api.Node().GetPathText("http_error"), c.http_error);
      EXPECT_EQ(api.Node().GetPathText("q7api > result"), c.result);
      if (!c.result.empty()) {
        EXPECT_FALSE(api.Node().GetPathText("q7api > err_msg").empty());
      }
    });
    EXPECT_TRUE(handled);
    EXPECT_EQ(api_.Node().Count(), 0);
  }
}

TEST_F(OrvApiTest, TimersRunDuringASlowCallAndASecondSendIsRefused) {
  svc_.AddAccount({"K1", "anna", "Anna", "anna@example.invalid", "", "secret-pass", ""});
  svc_.SetHostile("q7_login", Hostile::Delay(1000), 1);
  api_.GetParams()->AddChildWithText("o", "q7_login");
  api_.GetParams()->AddChildWithText("u", "anna");
  api_.GetParams()->AddChildWithText("p", "secret-pass");
  int ticks = 0;
  std::string refused_status;
  std::string refused_params;
  QTimer timer;
  timer.setInterval(50);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    ++ticks;
    // Acts on the third tick alone, about 150 ms into the delayed call; without the test a further
    // Send would be tried on every later tick.
    if (ticks != 3) return;
    EXPECT_FALSE(account_.window_enabled);
    // This Send is made from within the running one, on the same thread, so it cannot wait for it.
    // It is refused at once, and its handler still runs, with status 901.
    api_.Send(nullptr, [&](TOrvAPI& api) {
      refused_status = api.Node().GetPathText("http_result");
      refused_params = api.Node().GetPathText("params > o");
    });
  });
  timer.start();
  std::string kn;
  api_.Send(nullptr, [&](TOrvAPI& api) { kn = api.Node().GetPathText("q7api > kn"); });
  timer.stop();
  EXPECT_GE(ticks, 3) << "the GUI thread handles events while the request runs";
  EXPECT_EQ(refused_status, "901");
  EXPECT_EQ(refused_params, "") << "the refused call does not see the running one's request";
  EXPECT_EQ(kn, "K1") << "the running call is not disturbed";
  // Four entries, not eight: the refused call neither announced itself nor touched the window.
  EXPECT_EQ(account_.calls, (std::vector<std::string>{"begin", "disable", "enable", "end"}));
}

TEST_F(OrvApiTest, APostCarriesTheBody) {
  svc_.AddAccount({"K1", "anna", "Anna", "anna@example.invalid", "", "secret-pass", ""});
  LogIn("K1", "secret-pass");
  TMemoryStream body;
  // Fields come first and EndMultipart closes the body, so nothing may be added after it. Passing
  // the stream to Send, where other tests pass null, is what sends it along.
  ASSERT_TRUE(AddMultipartField(body, "data", "<doc><n>5</n></doc>"));
  EndMultipart(body);
  api_.GetParams()->AddChildWithText("o", "q7_sync_commit");
  api_.GetParams()->AddChildWithText("code", "history/a.sync");
  std::string code;
  api_.Send(&body, [&](TOrvAPI& api) { code = api.Node().GetPathText("q7api > syncdata > code"); });
  // Only the owner's key and "@" are pinned, not the rest of the code. On an empty reply substr(0,
  // 3) gives an empty text, so a failed commit shows as a mismatch and not as an exception.
  EXPECT_EQ(code.substr(0, 3), "K1@");
  EXPECT_EQ(svc_.Documents("K1").at("history/a.sync").xml, "<doc><n>5</n></doc>");
}

}  // namespace
}  // namespace orv
