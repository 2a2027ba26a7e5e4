#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace orv::net {

// Time limits and trust of one transfer.
struct HttpTransferOptions {
  // A PEM file of trusted certificates; empty means the system's trust store.
  std::string ca_file;
  long connect_timeout_ms = 10000;
  // The whole transfer; 0 means no limit.
  long total_timeout_ms = 0;
  // Aborts when less than min_bytes_per_second moved for this many seconds;
  // 0 means never.
  long stall_seconds = 0;
  long min_bytes_per_second = 1;
  // The reply body may hold at most this many bytes; 0 means no cap. A reply
  // that announces more is refused before its body is read.
  int64_t max_body_bytes = 0;
  // Set from any thread to end the transfer within a second.
  const std::atomic<bool>* cancel = nullptr;
};

// Why a transfer did not complete, in the terms a learner can act on.
enum class HttpFailure {
  None,
  NoConnection,    // the host was not found or refused the connection
  Certificate,     // the host's certificate is not trusted or names another host
  TimedOut,        // the time limit passed
  TooLarge,        // the reply is larger than the cap
  Cancelled,       // the cancel flag was set
  ConnectionLost,  // the connection broke off or spoke no HTTPS
  Other,           // our side failed (the body sink, the transfer library)
};

// What came of one transfer.
struct HttpTransferResult {
  // The HTTP status of the reply; 0 when no reply arrived.
  long status = 0;
  // The transport's error code (0 when the transfer completed) and its text.
  int transport_error = 0;
  std::string error_text;
  // The body sink refused bytes, which ended the transfer.
  bool sink_failed = false;
  HttpFailure failure = HttpFailure::None;
  // Host (and port) and path of the address, never its query: safe to log.
  std::string host_and_path;

  bool Completed() const { return transport_error == 0; }
};

// Receives the reply body piece by piece together with the reply's status;
// answers false to abort the transfer.
using HttpBodySink = std::function<bool(long status, std::string_view bytes)>;

// Prepares the transfer library once per process. Call it before any second
// thread starts; every transfer calls it too.
void HttpGlobalInit();

// One blocking HTTPS transfer on its own connection: a GET, or a POST of Body
// with ContentType when Body is not empty. Only "https" is spoken; the peer's
// certificate and host name are always verified; redirects are not followed;
// loopback addresses never go through a proxy. Safe to call from several
// threads at once. Never throws.
HttpTransferResult HttpTransfer(std::string_view url, std::string_view body,
                                std::string_view content_type, const HttpTransferOptions& options,
                                const HttpBodySink& sink);

// "host:port/path" of an address, without user, query or fragment; empty for
// an address that does not parse.
std::string HostAndPath(std::string_view url);

}  // namespace orv::net
