#pragma once

// The blocking calls through which every online feature reaches the account
// service. Each answers one status and never throws:
//   the reply's HTTP status as received;
//   500 when no complete reply came (refused, unresolved, timed out, TLS
//       handshake or certificate refused, connection closed early);
//   901 for a failure of our own around the transfer (an address that is not
//       "https://", a body or sink that fails, any exception);
//   911 from HttpXml when a successful reply is not XML.
// Every failure writes one log line with the status, the host and the path,
// never the query. Calls may run on several threads at once.

#include <string>
#include <string_view>

#include "foundation/streams.h"

namespace orv {

class TXMLNode;

inline constexpr int kHttpNoReply = 500;
inline constexpr int kHttpOwnFailure = 901;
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
  // The whole of an HttpText or HttpXml call.
  int text_timeout_ms = 30000;
  // HttpGetStream and HttpDownloadFile have no total limit but end when less
  // than one byte per second arrives for this long.
  int stall_seconds = 30;
};

THttpOptions GetHttpOptions();
void SetHttpOptions(const THttpOptions& options);

// True for 100..299 and for 999.
bool HttpCodeOk(int code);
// "Error code: " and the code, for every code.
std::string HttpErrorText(int code);

// A GET of Url, or a multipart POST of Body when it holds bytes. The reply
// body is appended to Response only for a complete reply with status 100..299;
// Response is left as it was otherwise.
int HttpRequest(std::string_view url, TStream* body, TStream& response);
// The whole reply body of HttpRequest, or empty.
int HttpText(std::string_view url, TStream* body, std::string& text);
// Clears Node and reads the reply document into it. Node always receives
// "~result > http_code"; for a failed status also "~result > error" with
// "data" (the reply text kept) and "comment" ("HTTP ERROR CODE: " + status).
int HttpXml(std::string_view url, TStream* body, TXMLNode& node);
// A GET into Stream without a total time limit (see THttpOptions).
int HttpGetStream(std::string_view url, TStream& stream);
// Downloads Url into FileName. The bytes go to FileName + ".part", which
// replaces FileName only after a complete reply with status 200..299;
// otherwise neither file is left.
int HttpDownloadFile(std::string_view url, const std::string& file_name);
// The start-up step of the online code: prepares the transfer library before
// any thread starts. No native library is copied on this platform.
void CopyOpenSslLibraries();

}  // namespace orv
