#pragma once

// The blocking calls through which every online feature reaches the account
// service. Each answers one status and never throws:
//   the reply's HTTP status as received;
//   500 when no complete reply came (refused, unresolved, timed out, TLS
//       handshake or certificate refused, connection closed early, a reply
//       larger than its cap);
//   901 for a failure of our own around the transfer (an address that is not
//       "https://", a body or sink that fails, any exception);
//   902 when the caller's cancel flag ended the call;
//   911 from HttpXml when a successful reply is not XML.
// Every call has a total time limit and a cap on what it receives. Every
// failure writes one log line with the status, the host and the path, never
// the query. Calls may run on several threads at once.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/Streams.h"

namespace orv {

class TXMLNode;

inline constexpr int kHttpNoReply = 500;
inline constexpr int kHttpOwnFailure = 901;
inline constexpr int kHttpCancelled = 902;
inline constexpr int kHttpNotXml = 911;

// A reserved name that reaches nothing until a real service exists.
inline constexpr std::string_view kDefaultServiceUrl = "https://account.orvelle.example";

// Where the service is and how long calls may take. Set once at start by the
// administrator; only time-out tests lower the limits.
struct THttpOptions {
  // The account service's base address, without a trailing "/".
  std::string service_url = std::string(kDefaultServiceUrl);
  // A PEM file of trusted certificates; empty means the system's trust store.
  std::string ca_file;
  int connect_timeout_ms = 10000;
  // The whole of an HttpRequest, HttpText or HttpXml call.
  int text_timeout_ms = 30000;
  // The whole of an HttpGetStream or HttpDownloadFile call; they also end
  // when less than download_min_rate bytes per second arrive for
  // stall_seconds.
  int download_timeout_ms = 20 * 60 * 1000;
  int stall_seconds = 30;
  int download_min_rate = 1000;
  // The largest reply body an HttpRequest, HttpText or HttpXml call takes.
  int64_t max_reply_bytes = 64 * 1024 * 1024;
  // The largest download when its size was not announced.
  int64_t max_download_bytes = 512 * 1024 * 1024;
};

// A flag that a caller sets from any thread to end its running calls within
// a second; they answer 902.
using THttpCancel = std::atomic<bool>;

THttpOptions GetHttpOptions();
void SetHttpOptions(const THttpOptions& options);

// True for 100..299 and for 999.
bool HttpCodeOk(int code);
// "Error code: " and the code, for every code.
std::string HttpErrorText(int code);

// A GET of Url, or a multipart POST of Body when it holds bytes. The reply
// body is appended to Response only for a complete reply with status 100..299;
// Response is left as it was otherwise.
int HttpRequest(std::string_view url, TStream* body, TStream& response,
                const THttpCancel* cancel = nullptr);
// The whole reply body of HttpRequest, or empty.
int HttpText(std::string_view url, TStream* body, std::string& text,
             const THttpCancel* cancel = nullptr);
// Clears Node and reads the reply document into it. Node always receives
// "~result > http_code"; for a failed status also "~result > error" with
// "data" (the reply text kept), "comment" ("HTTP ERROR CODE: " + status),
// "reason" (see HttpFailureText) and "host".
int HttpXml(std::string_view url, TStream* body, TXMLNode& node,
            const THttpCancel* cancel = nullptr);
// A GET into Stream with the download limits of THttpOptions; MaxBytes > 0
// caps it there instead of at max_download_bytes.
int HttpGetStream(std::string_view url, TStream& stream, int64_t max_bytes = 0,
                  const THttpCancel* cancel = nullptr);
// Downloads Url into FileName. The bytes go to FileName + ".part", which
// replaces FileName only after a complete reply with status 200..299;
// otherwise neither file is left. ExpectedSize >= 0 is the announced size:
// a reply larger than it is refused.
int HttpDownloadFile(std::string_view url, const std::string& file_name, int64_t expected_size = -1,
                     const THttpCancel* cancel = nullptr);
// "host:port" of an address, never its path or query; safe to show and log.
std::string UrlHost(std::string_view url);
// Text translated, with its "{1}" replaced by Host.
std::string TranslateHost(std::string_view text, std::string_view host);
// True when the status of an HttpXml call (in Node) is one the service sent;
// false when the program stands it for what happened on this side: no
// complete reply (500), a reply that is not XML (911), a cancelled call or
// one that could not be made. Only a status the service sent is shown as a
// number.
bool HttpStatusReceived(const TXMLNode& node);
// What went wrong in a failed HttpXml call, in words for the learner, with
// the host: no connection, a certificate that is not trusted, an error page,
// no answer in time, a reply too large, a cancelled call. Empty when Node
// holds no failure.
std::string HttpFailureText(const TXMLNode& node);
// The start-up step of the online code: prepares the transfer library before
// any thread starts. No native library is copied on this platform.
void CopyOpenSslLibraries();

}  // namespace orv
