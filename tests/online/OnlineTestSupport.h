#pragma once

// Online tests talk to a TestService of their own; the HTTP options point at
// it and are put back afterwards.

#include <gtest/gtest.h>

#include <QObject>
#include <string>

#include "foundation/DebugLog.h"
#include "foundation/Files.h"
#include "foundation/xml/XmlNode.h"
#include "online/AccountContext.h"
#include "online/HttpHelpers.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/test_service/TestService.h"

namespace orv::test {

// Points the HTTP options at Service while it lives; puts them back after.
class ServiceOptionsScope {
 public:
  explicit ServiceOptionsScope(const TestService& service) : saved_(GetHttpOptions()) {
    CopyOpenSslLibraries();
    THttpOptions options = saved_;
    options.service_url = service.BaseUrl();
    options.ca_file = service.CaFile();
    SetHttpOptions(options);
  }
  ~ServiceOptionsScope() { SetHttpOptions(saved_); }
  ServiceOptionsScope(const ServiceOptionsScope&) = delete;
  ServiceOptionsScope& operator=(const ServiceOptionsScope&) = delete;

  // Lowers the time limits for tests of stalls.
  static void LowerTimeLimits(int seconds) {
    THttpOptions options = GetHttpOptions();
    options.text_timeout_ms = seconds * 1000;
    options.download_timeout_ms = seconds * 1000;
    options.stall_seconds = seconds;
    SetHttpOptions(options);
  }
  // Lowers the caps on replies and on downloads of no announced size.
  static void LowerSizeCaps(int64_t reply_bytes, int64_t download_bytes) {
    THttpOptions options = GetHttpOptions();
    options.max_reply_bytes = reply_bytes;
    options.max_download_bytes = download_bytes;
    SetHttpOptions(options);
  }

 private:
  THttpOptions saved_;
};

// A debug log of the test's own, read back as text.
class TestLog {
 public:
  explicit TestLog(const std::string& name) : file_((TestHome() / (name + "_log.txt")).string()) {
    DeleteFileIfExists(file_);
    StartDebugMonitor(&owner_, file_, (TestHome() / (name + "_watches.txt")).string());
  }
  std::string Text() const { return LoadFileText(file_); }

 private:
  QObject owner_;
  std::string file_;
};

// Logs Anna, whose password on Service is Password, in to Admin with the
// service's own reply to her login.
inline void LoginAnna(const TestService& service, AccountContext& admin,
                      const std::string& password) {
  TXMLNode reply("q7api");
  ASSERT_EQ(
      HttpXml(service.BaseUrl() + "/c/?q7api=1&o=q7_login&u=anna&p=" + password, nullptr, reply),
      200);
  reply.AddChildWithText(kAccountPasswordElement, password);
  ASSERT_TRUE(admin.Login(&reply));
}

}  // namespace orv::test
