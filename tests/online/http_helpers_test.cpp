/*
 * Exercises the HTTP helpers end to end over HTTPS against a service run on this machine, which
 * can be told to stall, flood, hang up or answer with error pages. A test arranges that behaviour
 * first, then calls a helper and compares the returned status, the reply kept in a string, node,
 * stream or file, and often the requests the service recorded. The status is the HTTP code when a
 * usable reply came, and otherwise one of the helpers' own results, such as 500 for a broken
 * transport, 901 for a refused address or 911 for a body that is not XML. Option scopes point the
 * helpers at the service, so they are set up after it and before a call.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "foundation/Files.h"
#include "foundation/Multipart.h"
#include "foundation/Streams.h"
#include "foundation/xml/XmlNode.h"
#include "online/HttpHelpers.h"
#include "tests/online/OnlineTestSupport.h"

namespace fs = std::filesystem;

namespace orv {
namespace {

using test::Hostile;
using test::ServiceCertificate;
using test::TestService;

// Gives each test a fresh service together with the client options that go with it. The download
// fixture below builds on it, so its tests start from the same state.
class HttpHelpersTest : public ::testing::Test {
 protected:
  std::string Url(const std::string& path_and_query) const {
    return svc_.BaseUrl() + path_and_query;
  }

  // The order of these two members matters: options_ is built from svc_, so the service has to be
  // declared first, and it is destroyed last.
  TestService svc_;
  test::ServiceOptionsScope options_{svc_};
};

// The reply node of HttpXml in one line for the failure messages.
std::string Dump(TXMLNode& node) {
  return node.GetXmlText();
}

TEST_F(HttpHelpersTest, StatusesAndReplyNodesOfTheHelpers) {
  struct Case {
    const char* name;
    std::function<void(TestService&)> arrange;
    int text_status;      // of HttpText
    int status;           // of HttpXml
    std::string text;     // what HttpText keeps
    std::string data;     // "~result > error > data" of HttpXml
    bool error_expected;  // "~result > error" present
    int node_children;    // children of the node besides "~result"
  };
  // The two helpers part ways on a 200 whose body does not parse: HttpText returns 200 and keeps
  // the body, while HttpXml returns 911 and puts the raw body under "~result > error > data". An
  // empty 200 body is not an error for either. Error pages and broken connections leave the text
  // empty.
  const Case cases[] = {
      {"empty 200",
       [](TestService& s) { s.SetHostile("q7_x", Hostile::Reply(200, "text/xml", "")); }, 200, 200,
       "", "", false, 0},
      {"not XML",
       [](TestService& s) {
         s.SetHostile("q7_x", Hostile::Reply(200, "text/plain", "plain words"));
       },
       200, 911, "plain words", "plain words", true, 0},
      {"cut-off XML", [](TestService& s) { s.SetHostile("q7_x", Hostile::BadXml()); }, 200, 911,
       "<q7api><result>1</result><sync_update><i>", "<q7api><result>1</result><sync_update><i>",
       true, 0},
      {"404 with a page", [](TestService& s) { s.SetHostile("q7_x", Hostile::Status(404)); }, 404,
       404, "", "", true, 0},
      {"503 with a page", [](TestService& s) { s.SetHostile("q7_x", Hostile::Status(503)); }, 503,
       503, "", "", true, 0},
      {"closed without reply",
       [](TestService& s) { s.SetHostile("q7_x", Hostile::CloseWithoutReply()); }, 500, 500, "", "",
       true, 0},
      {"stopped service", [](TestService& s) { s.Stop(); }, 500, 500, "", "", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A service per case, because the last case stops its service and the modes set here have no
    // end. The scope is made anew to fit this service instead of the fixture's.
    TestService svc;
    test::ServiceOptionsScope scope(svc);
    c.arrange(svc);
    // Two calls: the mode holds for ever.
    std::string text = "left over";
    EXPECT_EQ(HttpText(svc.BaseUrl() + "/c/?o=q7_x", nullptr, text), c.text_status);
    EXPECT_EQ(text, c.text);
    TXMLNode node("response");
    // A leftover child must vanish on success and on failure alike. With node_children at 0 the
    // count below has to be exactly 1, the "~result" node, so a surviving "stale" would make it 2.
    node.AddChildWithText("stale", "from before");
    EXPECT_EQ(HttpXml(svc.BaseUrl() + "/c/?o=q7_x", nullptr, node), c.status);
    EXPECT_EQ(node.GetPathText("~result > http_code"), std::to_string(c.status)) << Dump(node);
    EXPECT_EQ(node.FindNode("~result > error", false) != nullptr, c.error_expected) << Dump(node);
    EXPECT_EQ(node.GetPathText("~result > error > data"), c.data);
    if (c.error_expected) {
      EXPECT_EQ(node.GetPathText("~result > error > comment"),
                "HTTP ERROR CODE: " + std::to_string(c.status));
    }
    EXPECT_EQ(node.Count(), 1 + c.node_children) << Dump(node);
  }
}

// The node takes over the reply's root, so its tag changes from "response" to "q7api". The reply's
// own "result" and the helper's "~result" sit side by side under different names.
TEST_F(HttpHelpersTest, AnXmlReplyBecomesTheNode) {
  svc_.AddAccount({"K1", "anna", "Anna", "anna@example.invalid", "", "secret", ""});
  TXMLNode node("response");
  ASSERT_EQ(HttpXml(Url("/c/?q7api=1&o=q7_login&u=anna&p=secret"), nullptr, node), 200);
  EXPECT_EQ(node.Tag(), "q7api");
  EXPECT_EQ(node.GetPathText("result"), "1");
  EXPECT_EQ(node.GetPathText("kn"), "K1");
  EXPECT_EQ(node.GetPathText("~result > http_code"), "200");
  EXPECT_EQ(node.FindNode("~result > error", false), nullptr);
}

TEST_F(HttpHelpersTest, AnEmptyBodyIsAGetAndAFullOneAMultipartPost) {
  TMemoryStream empty;
  std::string text;
  // A stream that exists but holds no bytes counts like no body at all, so the method is chosen by
  // size and not by the pointer.
  EXPECT_EQ(HttpText(Url("/c/?o=send_logs"), &empty, text), 200);
  TMemoryStream body;
  ASSERT_TRUE(AddMultipartField(body, "message", "hello"));
  ASSERT_TRUE(AddMultipartField(body, "logs", "line 1\r\nline 2"));
  EndMultipart(body);
  body.SetPosition(body.Size());  // the helper rewinds by itself
  EXPECT_EQ(HttpText(Url("/c/?o=send_logs"), &body, text), 200);
  EXPECT_EQ(text, "<b>OK</b>");

  const auto requests = svc_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].body, "");
  EXPECT_EQ(requests[1].method, "POST");
  EXPECT_EQ(requests[1].content_type, GetMultipartContentType());
  // Equality with the whole stream shows that sending began at byte 0, although the position stood
  // at the end.
  EXPECT_EQ(requests[1].body, body.Bytes());
  EXPECT_EQ(requests[1].Field("message"), "hello");
  EXPECT_EQ(requests[1].Field("logs"), "line 1\r\nline 2");
}

TEST_F(HttpHelpersTest, OnlyHttpsAddressesAreRequested) {
  // Host, port and path are those of the running service, so only the scheme can be the reason for
  // the refusal.
  const std::string plain = "http://127.0.0.1:" + std::to_string(svc_.Port()) + "/c/?o=q7_login";
  std::string text;
  EXPECT_EQ(HttpText(plain, nullptr, text), 901);
  TXMLNode node;
  // HttpXml fills in the error node even when the address is turned down before a connection, so a
  // caller can read the failure in the same place as other ones.
  EXPECT_EQ(HttpXml("file:///etc/passwd", nullptr, node), 901);
  EXPECT_EQ(node.GetPathText("~result > error > comment"), "HTTP ERROR CODE: 901");
  EXPECT_EQ(HttpText("not an address", nullptr, text), 901);
  // A request that should not come can only be shown by waiting a while for it, here 200 ms.
  EXPECT_FALSE(svc_.WaitForRequests(1, std::chrono::milliseconds(200)));
}

TEST_F(HttpHelpersTest, AStalledServiceGives500AfterTheLoweredLimit) {
  test::ServiceOptionsScope::LowerTimeLimits(1);
  svc_.SetHostile("q7_x", Hostile::Stall());
  const auto start = std::chrono::steady_clock::now();
  std::string text;
  EXPECT_EQ(HttpText(Url("/c/?o=q7_x"), nullptr, text), 500);
  TMemoryStream stream;
  // The second stalled call runs after the first, so the time bound at the end covers two expired
  // limits and not one.
  EXPECT_EQ(HttpGetStream(Url("/c/?o=q7_x"), stream), 500);
  EXPECT_EQ(stream.Size(), 0);
  // Far below the service's own give-up time of 60 s.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

// Every call ends within its limits and says why in words, with the host.
TEST_F(HttpHelpersTest, SlowHugeAndOverAnnouncedRepliesEndWithinTheirLimits) {
  test::ServiceOptionsScope::LowerTimeLimits(1);
  test::ServiceOptionsScope::LowerSizeCaps(1 << 20, 2 << 20);
  // 64 bits are needed: 2048 * 1048576 is 2147483648, one more than a signed 32-bit integer holds.
  constexpr int64_t kMegabyte = 1 << 20;
  struct Case {
    const char* name;
    Hostile mode;
    const char* reason;
    const char* words;
  };
  // The trickle keeps delivering bytes, so a limit that only measured silence might never run out.
  // The two 300 MB cases differ in whether the size can be known from the header or only by
  // counting what arrives.
  const Case cases[] = {
      {"one byte per second", Hostile::Trickle(), "timed_out", "did not answer in time"},
      {"300 MB without a length", Hostile::Huge(300 * kMegabyte, false), "too_large",
       "is too large"},
      {"300 MB announced", Hostile::Huge(300 * kMegabyte, true), "too_large", "is too large"},
      {"2 GB announced", Hostile::Huge(2048 * kMegabyte, true), "too_large", "is too large"},
  };
  const std::string host = "127.0.0.1:" + std::to_string(svc_.Port());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    svc_.ClearHostile();
    // The star makes the mode apply to the q7_x call and to the blob download further down alike.
    svc_.SetHostile("*", c.mode);
    const auto start = std::chrono::steady_clock::now();
    TXMLNode node("response");
    EXPECT_EQ(HttpXml(Url("/c/?o=q7_x&p=secret"), nullptr, node), 500);
    EXPECT_EQ(node.GetPathText("~result > error > reason"), c.reason) << Dump(node);
    const std::string words = HttpFailureText(node);
    EXPECT_NE(words.find(c.words), std::string::npos) << words;
    EXPECT_NE(words.find(host), std::string::npos) << words;
    // The address carries p=secret in its query. The message has to name the host without
    // repeating the rest of the address.
    EXPECT_EQ(words.find("secret"), std::string::npos) << words;
    // The download of an installer: the same limits, nothing left behind.
    const std::string file = (test::TestHome() / "limits_setup.exe").string();
    // The partial data goes by the name with ".part" added, so both names have to be gone after a
    // failure.
    EXPECT_EQ(HttpDownloadFile(Url("/api/blob_get/b1,setup_3.0.12.exe"), file), 500);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(file + ".part"));
    // The limits are 1 s and a few megabytes; the service would go on for
    // minutes.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  }
}

TEST_F(HttpHelpersTest, TransportFailuresAreNamedInWords) {
  test::ServiceOptionsScope::LowerTimeLimits(1);
  struct Case {
    const char* name;
    std::function<void(TestService&)> arrange;
    int status;
    const char* words;
  };
  // Failures that share the status 500 are told apart by their words alone: a refused certificate,
  // a timeout, a connection cut after it was made and one that never came about.
  const Case cases[] = {
      {"untrusted certificate",
       [](TestService& s) { s.UseCertificate(ServiceCertificate::Unrelated); }, 500,
       "is not trusted"},
      {"certificate of another name",
       [](TestService& s) { s.UseCertificate(ServiceCertificate::WrongName); }, 500,
       "is not trusted"},
      {"stalled", [](TestService& s) { s.SetHostile("*", Hostile::Stall()); }, 500,
       "did not answer in time"},
      {"proxy page", [](TestService& s) { s.SetHostile("*", Hostile::Refuse(502)); }, 502,
       "answered with an error page (502)"},
      {"not XML",
       [](TestService& s) {
         // The unclosed p and br tags keep this page from parsing as XML, which turns the 200 into
         // 911. Its markup also gives the check for '<' below something to catch.
         s.SetHostile("*", Hostile::Reply(200, "text/html", "<html><body><p>Sign in<br></body>"));
       },
       911, "answered with an error page"},
      {"hung up", [](TestService& s) { s.SetHostile("*", Hostile::CloseWithoutReply()); }, 500,
       "broke off"},
      {"no service", [](TestService& s) { s.Stop(); }, 500, "No connection to"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestService svc;
    test::ServiceOptionsScope scope(svc);
    test::ServiceOptionsScope::LowerTimeLimits(1);
    c.arrange(svc);
    TXMLNode node("response");
    EXPECT_EQ(HttpXml(svc.BaseUrl() + "/c/?o=q7_x", nullptr, node), c.status);
    const std::string words = HttpFailureText(node);
    EXPECT_NE(words.find(c.words), std::string::npos) << words;
    EXPECT_NE(words.find("127.0.0.1:" + std::to_string(svc.Port())), std::string::npos) << words;
    EXPECT_EQ(words.find('<'), std::string::npos) << "no markup: " << words;
  }
  TXMLNode ok("response");
  svc_.AddAccount({"K1", "anna", "", "", "", "pw", ""});
  ASSERT_EQ(HttpXml(Url("/c/?o=q7_login&u=anna&p=pw"), nullptr, ok), 200);
  // A node from a successful call yields an empty text, so the text is empty exactly where there
  // is nothing to report.
  EXPECT_EQ(HttpFailureText(ok), "");
}

TEST_F(HttpHelpersTest, ACancelledCallEndsWithinASecond) {
  svc_.SetHostile("*", Hostile::Stall());
  THttpCancel cancel{false};
  std::chrono::steady_clock::time_point cancelled_at;
  std::thread canceller([&] {
    // Cancelling waits until the request has reached the service, so the flag hits a call in
    // flight. The 10 second bound lets this thread end even if no request arrives.
    svc_.WaitForRequests(1, std::chrono::seconds(10));
    cancelled_at = std::chrono::steady_clock::now();
    cancel = true;
  });
  TXMLNode node("response");
  EXPECT_EQ(HttpXml(Url("/c/?o=q7_x"), nullptr, node, &cancel), kHttpCancelled);
  // Taken before the join, so that waiting for the other thread is not counted. cancelled_at is
  // read only after the join, which makes the other thread's write visible here.
  const auto ended_at = std::chrono::steady_clock::now();
  canceller.join();
  EXPECT_LT(ended_at - cancelled_at, std::chrono::milliseconds(1500));
  EXPECT_EQ(HttpFailureText(node), "Cancelled");
  // A flag set before the call lets nothing out.
  svc_.ClearRequests();
  // The flag is still set from the first half of the test; the -1 merely fills the size argument
  // that stands before it.
  EXPECT_EQ(HttpDownloadFile(Url("/api/blob_get/b1,setup.exe"),
                             (test::TestHome() / "cancelled.exe").string(), -1, &cancel),
            kHttpCancelled);
  EXPECT_FALSE(fs::exists(test::TestHome() / "cancelled.exe"));
}

TEST_F(HttpHelpersTest, ARequestAppendsOnlyACompleteKeptReply) {
  svc_.AddBlob("b1", std::string(100000, 'x'));
  TMemoryStream response(std::string("head:"));
  // Moved to the end so that the reply goes behind the five bytes already there, giving 100005
  // bytes in all.
  response.SetPosition(response.Size());
  EXPECT_EQ(HttpRequest(Url("/api/blob_get/b1"), nullptr, response), 200);
  EXPECT_EQ(response.Bytes(), "head:" + std::string(100000, 'x'));

  test::ServiceOptionsScope::LowerTimeLimits(1);
  // The service has already sent part of the body when it stalls, so the stream stays at "head:"
  // only if the helper holds data back until the reply is complete.
  svc_.SetHostile("blob_get", Hostile::StallMidBody());
  TMemoryStream second(std::string("head:"));
  second.SetPosition(second.Size());
  EXPECT_EQ(HttpRequest(Url("/api/blob_get/b1"), nullptr, second), 500);
  EXPECT_EQ(second.Bytes(), "head:") << "a cut-off reply leaves nothing behind";
}

// The accepted codes run from 100 to 299, with 999 as a single exception far outside that range.
// HttpErrorText does not judge the code: 200 is worded as an error just like 500.
TEST(HttpCodes, SuccessRangeAndErrorText) {
  EXPECT_TRUE(HttpCodeOk(999));
  EXPECT_TRUE(HttpCodeOk(100));
  EXPECT_TRUE(HttpCodeOk(299));
  EXPECT_FALSE(HttpCodeOk(300));
  EXPECT_FALSE(HttpCodeOk(99));
  EXPECT_FALSE(HttpCodeOk(911));
  EXPECT_EQ(HttpErrorText(200), "Error code: 200");
  EXPECT_EQ(HttpErrorText(500), "Error code: 500");
}

// ---- certificates ----

TEST_F(HttpHelpersTest, OnlyTheTrustedCertificateIsAccepted) {
  struct Case {
    ServiceCertificate certificate;
    int status;
  };
  // The trusted certificate comes last, which also shows that two refusals before it do not spoil
  // later calls to the same service.
  for (const Case c :
       {Case{ServiceCertificate::Unrelated, 500}, Case{ServiceCertificate::WrongName, 500},
        Case{ServiceCertificate::Trusted, 200}}) {
    SCOPED_TRACE(static_cast<int>(c.certificate));
    // The recorded requests add up over the cases, so they are cleared for the count below to
    // speak of this case alone.
    svc_.ClearRequests();
    svc_.UseCertificate(c.certificate);
    std::string text;
    EXPECT_EQ(HttpText(Url("/c/?o=send_logs"), nullptr, text), c.status);
    EXPECT_EQ(svc_.RequestCount(), c.status == 200 ? 1u : 0u)
        << "a refused certificate lets no request through";
  }
}

TEST_F(HttpHelpersTest, WithoutTheTestCaTheSystemStoreRefusesTheService) {
  // Starts from the options in force and drops only the CA file, so the refusal can come from
  // nothing but the missing trust. It happens before a request is sent, hence the count of 0.
  THttpOptions options = GetHttpOptions();
  options.ca_file.clear();
  SetHttpOptions(options);
  std::string text;
  EXPECT_EQ(HttpText(Url("/c/?o=send_logs"), nullptr, text), 500);
  EXPECT_EQ(svc_.RequestCount(), 0u);
}

// ---- downloads ----

class HttpDownloadTest : public HttpHelpersTest {
 protected:
  // The folder is emptied first, since files left by an earlier run would upset the checks that
  // nothing exists.
  void SetUp() override {
    folder_ = test::TestHome() / "downloads";
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    file_ = (folder_ / "setup_3.0.12.exe").string();
    blob_.resize(1200000);
    // Varied bytes make lost or shifted pieces show up. The first three are 0, 221 and 187 (989
    // and 1979 cut to 8 bits), so the data holds a zero byte and values above 127, which handling
    // it as text could damage.
    for (size_t i = 0; i < blob_.size(); ++i) blob_[i] = static_cast<char>((i * 7919) >> 3);
    svc_.AddBlob("b7f2", blob_);
  }
  // The service finds the blob by the part before the comma, "b7f2"; the file name after it does
  // not take part in the lookup.
  std::string BlobUrl() const { return Url("/api/blob_get/b7f2,setup_3.0.12.exe"); }

  fs::path folder_;
  std::string file_;
  std::string blob_;
};

TEST_F(HttpDownloadTest, ACompleteBlobLandsByteForByte) {
  SaveFileText("an older download", file_);
  EXPECT_EQ(HttpDownloadFile(BlobUrl(), file_), 200);
  EXPECT_EQ(LoadFileText(file_), blob_);
  EXPECT_FALSE(fs::exists(file_ + ".part"));
}

TEST_F(HttpDownloadTest, AFailedDownloadLeavesNoFile) {
  test::ServiceOptionsScope::LowerTimeLimits(1);
  struct Case {
    const char* name;
    Hostile mode;
    int status;
  };
  const Case cases[] = {
      {"stall in the middle of the body", Hostile::StallMidBody(), 500},
      {"closed without reply", Hostile::CloseWithoutReply(), 500},
      {"not found", Hostile::Status(404), 404},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An older file is put back for each case: a failed download has to remove it too, so that a
    // stale installer is not mistaken for the new one.
    SaveFileText("an older download", file_);
    svc_.ClearHostile();
    svc_.SetHostile("blob_get", c.mode);
    EXPECT_EQ(HttpDownloadFile(BlobUrl(), file_), c.status);
    EXPECT_FALSE(fs::exists(file_));
    EXPECT_FALSE(fs::exists(file_ + ".part"));
  }
  svc_.ClearHostile();
  // With the modes cleared, the 404 now comes from the service's own lookup of an unknown blob.
  EXPECT_EQ(HttpDownloadFile(Url("/api/blob_get/unknown,setup_9.exe"), file_), 404);
  EXPECT_FALSE(fs::exists(file_));
}

// The announced size is an inclusive upper bound. For the blob of 1200000 bytes a limit of 1199999
// ends in 500 with no file, and 1200000 succeeds.
TEST_F(HttpDownloadTest, ADownloadNeverTakesMoreThanItsAnnouncedSize) {
  // The service sends more than the announcement said: refused, no file.
  EXPECT_EQ(HttpDownloadFile(BlobUrl(), file_, static_cast<int64_t>(blob_.size()) - 1), 500);
  EXPECT_FALSE(fs::exists(file_));
  EXPECT_FALSE(fs::exists(file_ + ".part"));
  // The announced size itself is taken whole.
  EXPECT_EQ(HttpDownloadFile(BlobUrl(), file_, static_cast<int64_t>(blob_.size())), 200);
  EXPECT_EQ(LoadFileText(file_), blob_);
}

TEST_F(HttpDownloadTest, AnUncreatableFileGives901) {
  // The folder "missing" is not created by the helper. That no request arrives shows the target is
  // opened before the service is contacted.
  EXPECT_EQ(HttpDownloadFile(BlobUrl(), (folder_ / "missing" / "setup.exe").string()), 901);
  EXPECT_EQ(svc_.RequestCount(), 0u);
}

// ---- threads ----

TEST_F(HttpHelpersTest, CallsOnTwoThreadsRunAtOnceAndKeepTheirReplies) {
  svc_.AddAccount({"K1", "anna", "", "anna@example.invalid", "", "pa", ""});
  svc_.AddAccount({"K2", "bert", "", "bert@example.invalid", "", "pb", ""});
  svc_.SetHostile("q7_login", Hostile::Delay(700), 2);
  // Each thread writes to a node of its own. The worker's status and node are read only after the
  // join.
  TXMLNode worker_node;
  int worker_status = 0;
  std::thread worker(
      [&] { worker_status = HttpXml(Url("/c/?o=q7_login&u=bert&p=pb"), nullptr, worker_node); });
  // The worker's request is held by the service while this one goes out.
  ASSERT_TRUE(svc_.WaitForRequests(1, std::chrono::seconds(10)));
  TXMLNode gui_node;
  const int gui_status = HttpXml(Url("/c/?o=q7_login&u=anna&p=pa"), nullptr, gui_node);
  worker.join();
  EXPECT_EQ(gui_status, 200);
  EXPECT_EQ(worker_status, 200);
  // The two accounts have different keys, so replies swapped between the threads would show here
  // even though both calls returned 200.
  EXPECT_EQ(gui_node.GetPathText("kn"), "K1");
  EXPECT_EQ(worker_node.GetPathText("kn"), "K2");
}

}  // namespace
}  // namespace orv
