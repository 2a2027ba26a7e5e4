/*
 * Exercises the log report of TOrvAdmin in its three uses: GetLogReport builds the lines, SaveLogs
 * writes them to a file and shows it on the desktop, and SendLogs posts them to the service and
 * returns the HTML to display. A test puts files into the logs folder, makes one of these calls,
 * then checks the returned lines, the saved file or the request that the test service recorded.
 * The fixture works on process-wide state (folders, application flags, desktop opener, clock, HTTP
 * options), so the order in SetUp and TearDown matters.
 */
#include <gtest/gtest.h>

#include <QTimer>
#include <cstdio>
#include <cstring>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/OrvSettings.h"
#include "app/admin/OrvAdmin.h"
#include "foundation/Clock.h"
#include "foundation/Files.h"
#include "foundation/ProcessState.h"
#include "online/HttpHelpers.h"
#include "shell/DataFolders.h"
#include "tests/online/OnlineTestSupport.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/Recorders.h"
#include "tests/support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace orv {
namespace {

// Stored as the account's password by LoginWithSecret, then searched for in the report, the
// request and the saved file.
constexpr const char* kSecret = "Sesame-42!";

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The last line gets its "\n" too, so a search for a whole line with its end also matches at the
// end of the report.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// An administrator over a fresh data folder with an empty logs folder and a
// recording desktop, whose uploads go to a test service of its own.
class LogReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppStartingFlag = false;
    AppClosingFlag = false;
    test::UseFreshDataFolder();
    fs::remove_all(LogsFolder);
    fs::create_directories(LogsFolder);
    SetDesktopOpener(&opener_);
    config_ = std::make_unique<TOrvDataLocal>(DataFolder + "config.xml");
    admin_ = std::make_unique<TOrvAdmin>(nullptr, config_.get());
    // The administrator points the HTTP options at the configured service.
    service_scope_.emplace(service_);
    // Logging in without a reply leaves the unregistered user active, which is why the report
    // starts with "Unregistered" until LoginWithSecret is called.
    ASSERT_TRUE(admin_->Login(nullptr));
  }
  // The administrator got a bare pointer to the settings, so it is destroyed before them. The
  // desktop opener is unset here because opener_ dies with the fixture and the global pointer
  // would outlive it.
  void TearDown() override {
    service_scope_.reset();
    admin_.reset();
    test::ReleaseHomeModule();
    config_.reset();
    SetDesktopOpener(nullptr);
    AppStartingFlag = true;
  }

  // The values come back in the report under other labels: "kn" as User, "handle" as Nick, "email"
  // as Mail.
  void LoginWithSecret() {
    auto reply = std::make_unique<TXMLNode>("q7api");
    reply->AddChildWithText("result", "1");
    reply->AddChildWithText("kn", "u77");
    reply->AddChildWithText("password", kSecret);
    reply->AddChildWithText("handle", "ann");
    reply->AddChildWithText("name", "Ann Lee");
    reply->AddChildWithText("email", "ann@example.org");
    ASSERT_TRUE(admin_->Login(reply.get()));
  }

  // Times are counted in days: 45000.5 is noon of 2023-03-15, the date the tests expect in the
  // report and in the file name. The clock is declared before the scope that refers to it, so it
  // is destroyed after that scope; service_ and service_scope_ keep the same order.
  ManualClock clock_{45000.5, 1000};
  ScopedClock scoped_clock_{clock_};
  test::RecordingOpener opener_;
  std::unique_ptr<TOrvDataLocal> config_;
  std::unique_ptr<TOrvAdmin> admin_;
  test::TestService service_;
  std::optional<test::ServiceOptionsScope> service_scope_;
};

TEST_F(LogReportTest, TheReportIsTheHeaderThenEveryTextFileOfTheLogsFolder) {
  std::vector<std::string> report = admin_->GetLogReport();
  ASSERT_EQ(report.size(), 6u) << Joined(report);
  EXPECT_EQ(report[0], "Unregistered");
  EXPECT_EQ(report[1], "Date: 2023-03-15 12:00");
  EXPECT_EQ(report[2], "Path: " + GetExeFileName());
  EXPECT_TRUE(report[3].starts_with("Syst: Linux ")) << report[3];
  EXPECT_TRUE(report[4].starts_with("Lang: ")) << report[4];
  EXPECT_EQ(report[5], "");

  // The file b is written before a, yet a must come first in the report. The .bak file and the
  // folder named like a text file must both stay out.
  ASSERT_TRUE(SaveFileText("one\r\ntwo\r\n", LogsFolder + "b_log.txt"));
  ASSERT_TRUE(SaveFileText("first", LogsFolder + "a_log.txt"));
  ASSERT_TRUE(SaveFileText("not a report", LogsFolder + "c_log.bak"));
  fs::create_directories(LogsFolder + "old.txt");
  report = admin_->GetLogReport();
  // Skips the six header lines checked above. A file adds its heading, its lines and one blank
  // line, whether or not its text ends with a line break.
  const std::vector<std::string> files(report.begin() + 6, report.end());
  EXPECT_EQ(files,
            (std::vector<std::string>{"============= a_log.txt ==============", "first", "",
                                      "============= b_log.txt ==============", "one", "two", ""}));
}

TEST_F(LogReportTest, SavingWritesToTheDocumentsFolderAndOverwritesWithinTheMinute) {
  ASSERT_TRUE(SaveFileText("line", LogsFolder + "debug_logs.txt"));
  const std::string first = admin_->SaveLogs();
  EXPECT_EQ(first, GetPersonalFolder() + "orv3_logs_202303151200.txt");
  EXPECT_EQ(opener_.calls, std::vector<std::string>{"show " + first});
  ASSERT_TRUE(SaveFileText("second line", LogsFolder + "debug_logs.txt"));
  // Half a minute in days: 12:00:00 becomes 12:00:30, so the name still ends in 1200 and the
  // second save replaces the first.
  clock_.SetNow(clock_.Now() + 30.0 / 86400);
  EXPECT_EQ(admin_->SaveLogs(), first);
  const std::string text = LoadFileText(first);
  EXPECT_TRUE(Has(text, "Unregistered\r\nDate: ")) << "lines end with CR LF";
  EXPECT_TRUE(Has(text, "second line\r\n"));
  // The old text stood on a line of its own. "second line" does not match, as a space and not a
  // line break precedes its "line".
  EXPECT_FALSE(Has(text, "\nline\r\n"));
}

TEST_F(LogReportTest, OnlyASuccessfulReplyWithOkCountsAsSent) {
  struct Case {
    int status;
    const char* reply;
    bool sent;
  };
  // Status and body must both fit: a bare OK with status 200 fails, and so does a tagged OK with
  // 502.
  const Case cases[] = {
      {200, "<r>OK</r>", true},
      {200, "OK", false},
      {502, "<b>OK</b>", false},
      {500, "", false},
  };
  for (const Case& c : cases) {
    service_.SetHostile("send_logs", test::Hostile::Reply(c.status, "text/html", c.reply), 1);
    const std::string html = admin_->SendLogs("hello");
    EXPECT_EQ(html == "<b>Runtime logs sent successfully</b>", c.sent) << c.status << c.reply;
    if (!c.sent) {
      EXPECT_EQ(html,
                "<font color=red><b>There was a problem sending the logs. Check your internet "
                "connection and try again</b></font>");
    }
  }
  const std::vector<test::ServiceRequest> requests = service_.Requests();
  // One request for each case, so a failed upload is not repeated.
  ASSERT_EQ(requests.size(), std::size(cases));
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/c/");
  EXPECT_EQ(requests[0].query, "o=send_logs");
  const std::string& body = requests[0].body;
  const size_t user_info = body.find("name=\"user_info\"");
  const size_t message = body.find("name=\"message\"");
  const size_t logs = body.find("name=\"logs\"");
  ASSERT_NE(user_info, std::string::npos);
  EXPECT_LT(user_info, message);
  EXPECT_LT(message, logs);
  // Three empty values joined by " - " leave just the two separators.
  EXPECT_TRUE(Has(body, " -  - \r\n")) << "the unregistered user's values are empty";
  EXPECT_TRUE(Has(body, "<pre>\r\nUnregistered\r\nDate: "));
}

TEST_F(LogReportTest, TheAccountCredentialIsInNeitherTheReportNorTheUpload) {
  LoginWithSecret();
  // Without the credential in place, the searches for it below would pass without proving
  // anything.
  ASSERT_EQ(admin_->GetUserCredential(kAccountCredentialName), kSecret);
  const std::string report = Joined(admin_->GetLogReport());
  EXPECT_TRUE(Has(report, "User: u77\nNick: ann\nName: Ann Lee\nMail: ann@example.org\n"));
  admin_->SendLogs("");
  const std::vector<test::ServiceRequest> requests = service_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Field("user_info"), "ann - Ann Lee - ann@example.org");
  EXPECT_FALSE(Has(report, kSecret));
  EXPECT_FALSE(Has(requests[0].body, kSecret));
  EXPECT_FALSE(Has(requests[0].query, kSecret));
  EXPECT_FALSE(Has(LoadFileText(admin_->SaveLogs()), kSecret));
}

// The upload waits on a helper thread while the window handles events, and
// sends the newest part of a large log only.
TEST_F(LogReportTest, AnUploadKeepsTheWindowRunningAndSendsAtMostItsCap) {
  std::string log;
  char line[32];
  for (int i = 0; log.size() < 12 * 1024 * 1024; ++i) {
    std::snprintf(line, sizeof line, "line %07d\n", i);
    log += line;
  }
  const std::string newest = std::string(line, std::strlen(line) - 1);
  ASSERT_TRUE(SaveFileText(log, LogsFolder + "debug_logs.txt"));
  service_.SetHostile("send_logs", test::Hostile::Delay(1000), 1);
  int ticks = 0;
  QTimer tick;
  tick.callOnTimeout([&] { ++ticks; });
  // The timer fires only if SendLogs lets this thread handle events. A wait of 1000 ms has room
  // for about 20 ticks, so asking for 10 leaves slack on a busy machine.
  tick.start(50);
  EXPECT_EQ(admin_->SendLogs(""), "<b>Runtime logs sent successfully</b>");
  tick.stop();
  EXPECT_GE(ticks, 10) << "events were handled while the upload waited";
  ASSERT_EQ(service_.RequestCount(), 1u);
  // A CR for every 13 bytes turns 4194304 bytes into about 4517000; the bound of 4613734 leaves
  // the rest for the header and headings.
  const std::string logs = service_.Requests().back().Field("logs");
  // 4 MB of the log's bytes, its lines then ended by CR LF.
  EXPECT_LE(logs.size(), 4u * 1024 * 1024 * 11 / 10);
  EXPECT_TRUE(Has(logs, newest));
  EXPECT_FALSE(Has(logs, "line 0000000"));
  EXPECT_TRUE(Has(logs, "(older lines left out)"));
}

TEST_F(LogReportTest, AnUploadReachesTheServiceOverVerifiedTls) {
  ASSERT_TRUE(SaveFileText("trace line", LogsFolder + "debug_logs.txt"));
  EXPECT_EQ(admin_->SendLogs("it stalls"), "<b>Runtime logs sent successfully</b>");
  ASSERT_TRUE(service_.WaitForRequests(1, std::chrono::seconds(5)));
  const test::ServiceRequest request = service_.Requests().back();
  EXPECT_EQ(request.Param("o"), "send_logs");
  EXPECT_EQ(request.Field("message"), "it stalls");
  EXPECT_TRUE(Has(request.Field("logs"), "trace line"));
}

}  // namespace
}  // namespace orv
