#pragma once

// An account service of our own for the tests: HTTPS on 127.0.0.1 with a
// certificate made at run time, speaking the service's side of the account,
// sync, log-upload and download requests, recording every request and able
// to misbehave on purpose.
//
//   TestService svc;                       // listens on 127.0.0.1, port 0
//   options.service_url = svc.BaseUrl();   // "https://127.0.0.1:<port>"
//   options.ca_file = svc.CaFile();        // trust the test certificate
//
// Each service serves on its own threads; Stop (and the destructor) closes the
// listener, wakes stalled connections and joins every thread.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv::test {

using ServiceFields = std::vector<std::pair<std::string, std::string>>;

// One request as the service received it.
struct ServiceRequest {
  std::string method;
  std::string path;
  // The query as sent, undecoded.
  std::string query;
  // The query's fields decoded as a form server does, in order.
  ServiceFields params;
  std::string content_type;
  std::string body;
  // The fields of a multipart/form-data body, in order.
  ServiceFields fields;

  bool HasParam(std::string_view name) const;
  // The first parameter of that name; empty when none.
  std::string Param(std::string_view name) const;
  std::string Field(std::string_view name) const;
  // "o" of an account request.
  std::string Operation() const { return Param("o"); }
};

struct ServiceAccount {
  std::string key;
  std::string handle;
  std::string name;
  std::string email;
  std::string email2;
  std::string password;
  std::string paypal;
};

// A stored sync document of one user.
struct ServiceDocument {
  std::string code;
  std::string xml;
};

// Ways to misbehave, chosen per operation or path.
struct Hostile {
  enum class Kind {
    BadXml,             // 200 with a reply cut off in the middle
    Status,             // the status with an HTML body
    Delay,              // waits, then answers as usual
    Stall,              // reads the request, then sends nothing
    StallMidBody,       // headers and half the body, then nothing
    CloseWithoutReply,  // reads the request and hangs up
    ResultFailure,      // <result>0</result> with the text as error
    Reply,              // the status, content type and body given
    Refuse,             // the status with an HTML body, the request never
                        // reaching the service (a proxy's 502 or 503)
    Trickle,            // 200 announcing a large body, then one byte per
                        // delay_ms until the client hangs up
    Huge,               // 200 and `bytes` bytes of filler, as fast as the
                        // client takes them; announced (Content-Length) only
                        // when announce is set
    // Sync update scripts.
    DotDotPaths,        // items naming paths outside the user's folder
    EmptyKn,            // an item whose "kn" is empty
    CodeWithoutHash,    // an item whose code holds no "#"
    CodeEndingInHash,   // an item whose code ends in "#"
    EndlessMoreSame,    // the same items with more=1 on every pass
    EndlessMoreRising,  // new items with rising codes and more=1 on every pass
  };
  Kind kind = Kind::BadXml;
  int status = 0;
  int delay_ms = 0;
  std::string text;
  std::string content_type;
  // Requests of the target let through untouched before the mode starts.
  int pass_first = 0;
  int64_t bytes = 0;
  bool announce = true;

  static Hostile Make(Kind kind, int status = 0, int delay_ms = 0, std::string text = {},
                      std::string content_type = {}) {
    Hostile mode;
    mode.kind = kind;
    mode.status = status;
    mode.delay_ms = delay_ms;
    mode.text = std::move(text);
    mode.content_type = std::move(content_type);
    return mode;
  }
  static Hostile BadXml() { return Make(Kind::BadXml); }
  static Hostile Status(int status) { return Make(Kind::Status, status); }
  static Hostile Delay(int ms) { return Make(Kind::Delay, 0, ms); }
  static Hostile Stall() { return Make(Kind::Stall); }
  static Hostile StallMidBody() { return Make(Kind::StallMidBody); }
  static Hostile CloseWithoutReply() { return Make(Kind::CloseWithoutReply); }
  static Hostile ResultFailure(std::string text) {
    return Make(Kind::ResultFailure, 0, 0, std::move(text));
  }
  static Hostile Refuse(int status, int pass_first = 0) {
    Hostile mode = Make(Kind::Refuse, status);
    mode.pass_first = pass_first;
    return mode;
  }
  // One byte every IntervalMs (a 1-byte-per-second service by default).
  static Hostile Trickle(int interval_ms = 1000) { return Make(Kind::Trickle, 200, interval_ms); }
  static Hostile Huge(int64_t bytes, bool announce) {
    Hostile mode = Make(Kind::Huge, 200);
    mode.bytes = bytes;
    mode.announce = announce;
    return mode;
  }
  static Hostile Reply(int status, std::string content_type, std::string body) {
    return Make(Kind::Reply, status, 0, std::move(body), std::move(content_type));
  }
  // Absolute names an absolute path (default: "outside.sync" in the test's
  // temporary folder) among the dot-dot names.
  static Hostile DotDotPaths(std::string absolute = {}) {
    return Make(Kind::DotDotPaths, 0, 0, std::move(absolute));
  }
  static Hostile EmptyKn() { return Make(Kind::EmptyKn); }
  static Hostile CodeWithoutHash() { return Make(Kind::CodeWithoutHash); }
  static Hostile CodeEndingInHash() { return Make(Kind::CodeEndingInHash); }
  static Hostile EndlessMoreSame() { return Make(Kind::EndlessMoreSame); }
  static Hostile EndlessMoreRising() { return Make(Kind::EndlessMoreRising); }
};

// The certificate the service presents.
enum class ServiceCertificate {
  Trusted,    // the test CA's own, naming 127.0.0.1 and localhost
  Unrelated,  // self-signed by a key nobody trusts
  WrongName,  // issued by the test CA, naming only example.invalid
};

struct TestServiceOptions {
  // Where "test-ca.pem" is written; empty means the test's home folder.
  std::filesystem::path certificate_folder;
  // 0 lets the system choose.
  int port = 0;
};

class TestService {
 public:
  // Targets of hostile modes: an operation ("q7_login", ...), "blob_get",
  // "send_logs" or kAnyRequest.
  static constexpr std::string_view kAnyRequest = "*";
  static constexpr int kForever = -1;

  TestService();
  explicit TestService(TestServiceOptions options);
  ~TestService();
  TestService(const TestService&) = delete;
  TestService& operator=(const TestService&) = delete;

  // "https://127.0.0.1:<port>".
  std::string BaseUrl() const;
  int Port() const { return port_; }
  // The PEM file that trusts the service's certificate.
  std::string CaFile() const;
  // Closes the listener (later connections are refused), wakes stalled
  // connections and joins every thread. Safe to call twice.
  void Stop();
  void UseCertificate(ServiceCertificate certificate);

  // ---- requests ----
  std::vector<ServiceRequest> Requests() const;
  size_t RequestCount() const;
  // True once at least Count requests arrived, false after Timeout.
  bool WaitForRequests(size_t count, std::chrono::milliseconds timeout) const;
  void ClearRequests();

  // ---- accounts ----
  // Adds (or replaces, by key) an account; an empty key gets "U" and the
  // next number. Answers the key.
  std::string AddAccount(ServiceAccount account);
  std::optional<ServiceAccount> FindAccount(std::string_view key) const;
  std::vector<ServiceAccount> Accounts() const;
  // Called (on a service thread) with each account made by "q7_new" and each
  // new password of "q7_recover": what the e-mail would carry.
  void SetOnPasswordIssued(std::function<void(const ServiceAccount&)> handler);
  // The next client id handed out.
  void SetNextClientId(int64_t id);

  // ---- sync store ----
  // The first stamp of a code; each stored document takes the next one.
  void SetStampStart(uint64_t stamp);
  // Documents per update reply.
  void SetSyncPageSize(int count);
  // Stores a document for a user under a relative path; answers its code.
  std::string PutDocument(const std::string& key, const std::string& path, const std::string& xml);
  // The user's documents by relative path.
  std::map<std::string, ServiceDocument> Documents(const std::string& key) const;

  // ---- announcement and blobs ----
  // "blobid,setup_X.Y.Z.exe"; Size, when given, goes with it.
  void SetAnnouncement(std::string text, std::optional<int64_t> size = std::nullopt);
  void AddBlob(const std::string& id, std::string bytes);

  // ---- hostile modes ----
  // Misbehaves on the next Times requests of Target (for ever with kForever).
  void SetHostile(std::string_view target, Hostile mode, int times = kForever);
  void ClearHostile();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
};

}  // namespace orv::test
