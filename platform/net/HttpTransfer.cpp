/*
 * Runs one blocking request through libcurl and reports how it ended. HttpTransfer makes a fresh
 * easy handle, gives it the fixed options and then lets libcurl call back: WriteBody counts the
 * reply body and passes it on, CheckCancel polls the caller's flag. A WriteState on HttpTransfer's
 * stack links the two ends: WriteBody notes there why it stopped, and FailureOf reads it
 * afterwards beside libcurl's own code. Calls share nothing but the one-time library setup.
 */
#include "platform/net/HttpTransfer.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace orv::net {
namespace {

// These deleters let unique_ptr own libcurl's C objects, so that each early return below releases
// them.
struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
// Owns a string that curl_url_get allocated; it must go back through curl_free, which accepts null
// for a part that was never filled.
struct CurlText {
  char* text = nullptr;
  ~CurlText() { curl_free(text); }
};

// Handle and sink are borrowed from the running HttpTransfer. The two flags are needed because
// libcurl reports both kinds of stop as the same write error.
struct WriteState {
  CURL* handle = nullptr;
  const HttpBodySink* sink = nullptr;
  int64_t max_bytes = 0;
  int64_t received = 0;
  bool sink_failed = false;
  bool too_large = false;
};

// Any return value other than the byte count makes libcurl end the transfer. With a cap of 1000
// and 900 bytes received, a piece of 200 brings the count to 1100, so none of that piece reaches
// the sink; a body of exactly 1000 passes.
size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* state = static_cast<WriteState*>(user);
  const size_t bytes = size * count;
  state->received += static_cast<int64_t>(bytes);
  // A reply that announced no size (or a wrong one) is capped as it arrives.
  if (state->max_bytes > 0 && state->received > state->max_bytes) {
    state->too_large = true;
    return 0;
  }
  // Without a sink the body is dropped but still counts as taken, so the transfer completes.
  if (state->sink == nullptr || !*state->sink) return bytes;
  long status = 0;
  curl_easy_getinfo(state->handle, CURLINFO_RESPONSE_CODE, &status);
  // An exception must not travel through libcurl's C frames, so a sink that throws is treated like
  // one that answers false.
  try {
    if ((*state->sink)(status, std::string_view(data, bytes))) return bytes;
  } catch (...) {
  }
  state->sink_failed = true;
  return 0;  // a short count ends the transfer
}

// Called by the transfer library about once a second and whenever data
// moves; a non-zero answer ends the transfer.
int CheckCancel(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A null flag means the transfer cannot be cancelled. The answer 1 comes back from libcurl as
  // CURLE_ABORTED_BY_CALLBACK, which FailureOf turns into Cancelled.
  const auto* cancel = static_cast<const std::atomic<bool>*>(user);
  return cancel != nullptr && cancel->load() ? 1 : 0;
}

// The flags are weighed before the code: a stop by WriteBody arrives as a write error, which the
// default case would report as ConnectionLost.
HttpFailure FailureOf(CURLcode code, const WriteState& state) {
  if (state.too_large) return HttpFailure::TooLarge;
  if (state.sink_failed) return HttpFailure::Other;
  switch (code) {
    case CURLE_OK:
      return HttpFailure::None;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
      return HttpFailure::NoConnection;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
      return HttpFailure::Certificate;
    case CURLE_OPERATION_TIMEDOUT:
      return HttpFailure::TimedOut;
    case CURLE_FILESIZE_EXCEEDED:
      return HttpFailure::TooLarge;
    case CURLE_ABORTED_BY_CALLBACK:
      return HttpFailure::Cancelled;
    case CURLE_FAILED_INIT:
    case CURLE_OUT_OF_MEMORY:
    case CURLE_BAD_FUNCTION_ARGUMENT:
    case CURLE_UNKNOWN_OPTION:
      return HttpFailure::Other;
    default:
      return HttpFailure::ConnectionLost;
  }
}

// The options every transfer carries, whatever the caller asks.
void SetSafeOptions(CURL* handle, const HttpTransferOptions& options) {
  // Keeps libcurl from using signals for its timeouts, which would not work in a program with
  // several threads.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  // A redirect therefore ends as a completed transfer with its 3xx status.
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  // This sets the lowest version accepted; later TLS versions are still negotiated.
  curl_easy_setopt(handle, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  if (!options.ca_file.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, options.ca_file.c_str());
  curl_easy_setopt(handle, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, options.connect_timeout_ms);
  if (options.total_timeout_ms > 0) {
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, options.total_timeout_ms);
  }
  if (options.stall_seconds > 0) {
    // A limit of 0 would switch the stall check off, so at least one byte per second is asked for.
    // A stall ends as CURLE_OPERATION_TIMEDOUT, the same as the total limit.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, std::max(1L, options.min_bytes_per_second));
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, options.stall_seconds);
  }
  if (options.max_body_bytes > 0) {
    // Refuses a reply by its announced size; WriteBody counts the bytes that really arrive. Both
    // ways lead to TooLarge.
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(options.max_body_bytes));
  }
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &CheckCancel);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, options.cancel);
  // libcurl calls the progress function only while this is 0; without it the cancel flag would
  // never be read.
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
}

}  // namespace

void HttpGlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The port appears only when the address spells one out: host h, port 8443 and path /a give
// "h:8443/a", without a port "h/a".
std::string HostAndPath(std::string_view url) {
  std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  if (!parsed) return {};
  const std::string text(url);
  if (curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return {};
  CurlText host;
  CurlText port;
  CurlText path;
  if (curl_url_get(parsed.get(), CURLUPART_HOST, &host.text, 0) != CURLUE_OK) return {};
  // The results of these two calls are not needed: a part that is missing leaves its text null and
  // is left out.
  curl_url_get(parsed.get(), CURLUPART_PORT, &port.text, 0);
  curl_url_get(parsed.get(), CURLUPART_PATH, &path.text, 0);
  std::string result = host.text;
  if (port.text != nullptr) result += std::string(":") + port.text;
  if (path.text != nullptr) result += path.text;
  return result;
}

HttpTransferResult HttpTransfer(std::string_view url, std::string_view body,
                                std::string_view content_type, const HttpTransferOptions& options,
                                const HttpBodySink& sink) {
  HttpGlobalInit();
  HttpTransferResult result;
  result.host_and_path = HostAndPath(url);
  std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
  if (!handle) {
    result.transport_error = CURLE_FAILED_INIT;
    result.error_text = curl_easy_strerror(CURLE_FAILED_INIT);
    return result;
  }
  // Starts empty, so that an empty buffer after the transfer means libcurl wrote no detail and its
  // general text for the code is used.
  char error_buffer[CURL_ERROR_SIZE] = {};
  const std::string address(url);
  WriteState state;
  state.handle = handle.get();
  state.sink = &sink;
  state.max_bytes = options.max_body_bytes;
  CURL* curl = handle.get();
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
  SetSafeOptions(curl, options);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &state);

  // libcurl keeps only a pointer to the list, so it has to outlive the perform call.
  std::unique_ptr<curl_slist, ListDeleter> headers;
  if (!body.empty()) {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // The body is a view without a closing NUL and may hold NULs itself, so its size must be
    // given. libcurl does not copy it; the caller's bytes must stay in place until this function
    // returns.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    const std::string header = "Content-Type: " + std::string(content_type);
    headers.reset(curl_slist_append(nullptr, header.c_str()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
  } else {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  }

  const CURLcode code = curl_easy_perform(curl);
  // Read after a failure too, since a reply that broke off may already have brought its status.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
  result.sink_failed = state.sink_failed;
  // Only transport errors count as failures: a 404 is a completed transfer with failure None.
  if (code != CURLE_OK) {
    result.transport_error = code;
    result.error_text = error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(code);
    result.failure = FailureOf(code, state);
  }
  return result;
}

}  // namespace orv::net
