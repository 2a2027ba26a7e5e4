/*
 * Carries out the program's web requests and turns their failures into words for the learner.
 * Text, XML and download calls all run through RequestInto and Transfer into net::HttpTransfer,
 * and OutcomeOf reduces the result to one status plus a failure kind and host. HttpXml also notes
 * that outcome in the reply node under "~result", where HttpStatusReceived and HttpFailureText
 * read it later. The options are shared by all threads behind one lock, and each call works from
 * its own copy.
 */
#include "online/HttpHelpers.h"

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>

#include "foundation/AppStrings.h"
#include "foundation/DebugLog.h"
#include "foundation/FileStream.h"
#include "foundation/Multipart.h"
#include "foundation/xml/XmlNode.h"
#include "platform/net/HttpTransfer.h"

namespace orv {
namespace {

// A function-local static is built on first use, so the lock is ready even for a caller that runs
// during static initialisation.
std::mutex& OptionsLock() {
  static std::mutex lock;
  return lock;
}

// Hands out a reference to the shared options, so the caller must hold OptionsLock for as long as
// it uses it.
THttpOptions& StoredOptions() {
  static THttpOptions options;
  return options;
}

enum class CallKind { Text, Download };

// Why a call failed, kept for the words shown to the learner.
struct CallOutcome {
  // Starts as a failure, so an outcome that nobody fills in cannot pass for success; OwnFailure
  // relies on this and leaves the status alone.
  int status = kHttpOwnFailure;
  net::HttpFailure failure = net::HttpFailure::None;
  std::string host;
};

// Reads the options once, so a SetHttpOptions during a transfer affects later calls only. The
// max_bytes value counts for downloads alone, and 0 or less falls back to the configured download
// limit.
net::HttpTransferOptions TransferOptions(CallKind kind, int64_t max_bytes,
                                         const THttpCancel* cancel) {
  const THttpOptions options = GetHttpOptions();
  net::HttpTransferOptions result;
  result.ca_file = options.ca_file;
  result.connect_timeout_ms = options.connect_timeout_ms;
  result.cancel = cancel;
  if (kind == CallKind::Text) {
    result.total_timeout_ms = options.text_timeout_ms;
    result.max_body_bytes = options.max_reply_bytes;
  } else {
    result.total_timeout_ms = options.download_timeout_ms;
    result.stall_seconds = options.stall_seconds;
    result.min_bytes_per_second = options.download_min_rate;
    result.max_body_bytes = max_bytes > 0 ? max_bytes : options.max_download_bytes;
  }
  return result;
}

bool IsHttpsAddress(std::string_view url) {
  return url.starts_with("https://");
}

// Decides whose body bytes reach the caller. It is narrower than HttpCodeOk: 999 counts as fine
// there, but its body is dropped here.
bool IsKeptStatus(long status) {
  return status >= 100 && status <= 299;
}

// Callers pass the host and path instead of the whole address, because a request address can carry
// the user's credentials. A line reads like "HTTP 404 host/path: reason".
void LogFailure(int status, std::string_view host_and_path, std::string_view what) {
  std::string line = "HTTP " + std::to_string(status) + " " + std::string(host_and_path);
  if (!what.empty()) line += ": " + std::string(what);
  LogError(line);
}

// The host (and port) of an address; never its path or query.
std::string HostOf(std::string_view url) {
  const std::string host_and_path = net::HostAndPath(url);
  // Without a "/" find answers npos and the whole text is kept; "host:8443/a/b" gives "host:8443".
  return host_and_path.substr(0, host_and_path.find('/'));
}

// The status of a finished transfer, logged when it is a failure.
CallOutcome OutcomeOf(const net::HttpTransferResult& result) {
  CallOutcome outcome;
  outcome.failure = result.failure;
  outcome.host = result.host_and_path.substr(0, result.host_and_path.find('/'));
  int status = static_cast<int>(result.status);
  // The order matters: a sink that refuses bytes also ends the transfer early, and would count as
  // a missing reply if it were not tested first. A transfer that broke off counts as no reply even
  // when a status of 200 had already arrived.
  if (result.sink_failed) {
    status = kHttpOwnFailure;
  } else if (result.failure == net::HttpFailure::Cancelled) {
    status = kHttpCancelled;
  } else if (!result.Completed() || result.status == 0) {
    status = kHttpNoReply;
  }
  if (!HttpCodeOk(status)) LogFailure(status, result.host_and_path, result.error_text);
  outcome.status = status;
  return outcome;
}

// For calls that fail on this side. The kind Other is what makes ReasonKey answer "own".
CallOutcome OwnFailure(std::string_view url, std::string_view what) {
  LogFailure(kHttpOwnFailure, net::HostAndPath(url), what);
  CallOutcome outcome;
  outcome.failure = net::HttpFailure::Other;
  outcome.host = HostOf(url);
  return outcome;
}

// Runs one transfer with the body bytes of Body (a GET when it holds none)
// and hands the reply bytes of a kept status to Write.
CallOutcome Transfer(std::string_view url, TStream* body, const net::HttpTransferOptions& options,
                     const std::function<bool(std::string_view)>& write) {
  if (!IsHttpsAddress(url)) return OwnFailure(url, "only https addresses are requested");
  std::string bytes;
  if (body != nullptr && body->Size() > 0) {
    // The body is sent from its beginning, wherever the caller left the position. The length check
    // below keeps a short read from going out as a truncated request.
    body->SetPosition(0);
    bytes = body->ReadText();
    if (static_cast<int64_t>(bytes.size()) != body->Size()) {
      return OwnFailure(url, "the request body could not be read");
    }
  }
  // Pieces of a status that is not kept, such as a 404 page, are dropped but answered with true;
  // false would report a failed sink and hide the real status.
  const auto result =
      net::HttpTransfer(url, bytes, bytes.empty() ? std::string() : GetMultipartContentType(),
                        options, [&write](long status, std::string_view piece) {
                          return !IsKeptStatus(status) || write(piece);
                        });
  return OutcomeOf(result);
}

// The one place where exceptions of a transfer become an outcome, so the callers need to look only
// at the status.
CallOutcome RequestInto(std::string_view url, TStream* body, TStream& response,
                        const net::HttpTransferOptions& options) {
  // The point to return to on failure: a stream that held 100 bytes and received 40 more before
  // the connection broke is cut back to 100.
  const int64_t size_before = response.Size();
  CallOutcome outcome;
  try {
    outcome = Transfer(url, body, options, [&response](std::string_view piece) {
      return response.Write(piece.data(), static_cast<int64_t>(piece.size())) ==
             static_cast<int64_t>(piece.size());
    });
  } catch (const std::exception& error) {
    outcome = OwnFailure(url, error.what());
  } catch (...) {
    outcome = OwnFailure(url, "unknown exception");
  }
  // A reply cut short or refused leaves nothing of itself behind.
  if (!IsKeptStatus(outcome.status) && response.Size() != size_before) {
    response.SetSize(size_before);
    response.Seek(0, SeekOrigin::End);
  }
  return outcome;
}

// Clears the text first, so a failed call leaves it empty instead of holding an earlier reply.
CallOutcome TextInto(std::string_view url, TStream* body, std::string& text,
                     const THttpCancel* cancel) {
  text.clear();
  TMemoryStream reply;
  const CallOutcome outcome =
      RequestInto(url, body, reply, TransferOptions(CallKind::Text, 0, cancel));
  if (reply.Size() > 0) text = reply.Bytes();
  return outcome;
}

// These keys are stored in the reply node and compared as text by HttpStatusReceived and
// HttpFailureText, so a changed or added key must be matched there. The status is consulted only
// when the transfer itself noted no failure.
std::string_view ReasonKey(const CallOutcome& outcome) {
  using net::HttpFailure;
  switch (outcome.failure) {
    case HttpFailure::NoConnection:
      return "no_connection";
    case HttpFailure::Certificate:
      return "certificate";
    case HttpFailure::TimedOut:
      return "timed_out";
    case HttpFailure::TooLarge:
      return "too_large";
    case HttpFailure::Cancelled:
      return "cancelled";
    case HttpFailure::ConnectionLost:
      return "connection_lost";
    case HttpFailure::Other:
      return "own";
    case HttpFailure::None:
      break;
  }
  if (outcome.status == kHttpNotXml) return "not_xml";
  return "error_page";
}

}  // namespace

THttpOptions GetHttpOptions() {
  std::lock_guard lock(OptionsLock());
  return StoredOptions();
}

void SetHttpOptions(const THttpOptions& options) {
  std::lock_guard lock(OptionsLock());
  StoredOptions() = options;
}

// Accepts 999 besides 100 to 299. Code that needs a real 2xx has to test the range itself, as
// HttpDownloadFile does.
bool HttpCodeOk(int code) {
  return (code >= 100 && code <= 299) || code == 999;
}

std::string HttpErrorText(int code) {
  return "Error code: " + std::to_string(code);
}

// The text limits for time and size apply although the reply goes into a stream; HttpGetStream
// uses the download limits.
int HttpRequest(std::string_view url, TStream* body, TStream& response, const THttpCancel* cancel) {
  return RequestInto(url, body, response, TransferOptions(CallKind::Text, 0, cancel)).status;
}

int HttpText(std::string_view url, TStream* body, std::string& text, const THttpCancel* cancel) {
  return TextInto(url, body, text, cancel).status;
}

// An empty reply with a good status is a success, and the node then holds only the noted status.
int HttpXml(std::string_view url, TStream* body, TXMLNode& node, const THttpCancel* cancel) {
  CallOutcome outcome;
  std::string reply;
  try {
    node.Clear();
    outcome = TextInto(url, body, reply, cancel);
    if (HttpCodeOk(outcome.status) && !reply.empty()) {
      bool parsed = false;
      // Caught here so that a parser exception counts as a reply that is not XML; the outer
      // handler would report an own failure and skip the notes below.
      try {
        parsed = node.SetSource(reply);
      } catch (const std::exception&) {
      }
      if (!parsed) {
        node.Clear();
        outcome.status = kHttpNotXml;
        LogFailure(outcome.status, net::HostAndPath(url), "the reply is not XML");
      }
    }
    // Noted after parsing, because the Clear above would wipe it.
    node.FindNode("~result > http_code", true)->SetText(std::to_string(outcome.status));
    if (!HttpCodeOk(outcome.status)) {
      // Holds text only for a reply that is not XML; the body of an error status was dropped
      // during the transfer.
      node.FindNode("~result > error > data", true)->SetText(reply);
      node.FindNode("~result > error > comment", true)
          ->SetText("HTTP ERROR CODE: " + std::to_string(outcome.status));
      node.FindNode("~result > error > reason", true)->SetText(std::string(ReasonKey(outcome)));
      node.FindNode("~result > error > host", true)->SetText(outcome.host);
    }
  } catch (const std::exception& error) {
    LogFailure(kHttpOwnFailure, net::HostAndPath(url), error.what());
    outcome.status = kHttpOwnFailure;
  } catch (...) {
    LogFailure(kHttpOwnFailure, net::HostAndPath(url), "unknown exception");
    outcome.status = kHttpOwnFailure;
  }
  return outcome.status;
}

int HttpGetStream(std::string_view url, TStream& stream, int64_t max_bytes,
                  const THttpCancel* cancel) {
  return RequestInto(url, nullptr, stream, TransferOptions(CallKind::Download, max_bytes, cancel))
      .status;
}

// Downloads into a ".part" file and renames it only after a 2xx status without a write error, so
// file_name does not show a half-written download. The expected_size serves only as an upper
// limit; checking for the exact size is left to the caller.
int HttpDownloadFile(std::string_view url, const std::string& file_name, int64_t expected_size,
                     const THttpCancel* cancel) {
  namespace fs = std::filesystem;
  const std::string part_name = file_name + ".part";
  std::error_code ignored;
  // Removed before the transfer, so that an older file is not taken for the result of a failed
  // download.
  fs::remove(file_name, ignored);
  int status = kHttpOwnFailure;
  bool written = false;
  {
    auto file = TwsFileStream::Open(part_name, TwsFileStream::Mode::Create);
    if (file == nullptr) {
      LogFailure(kHttpOwnFailure, net::HostAndPath(url), "the download file cannot be created");
      return kHttpOwnFailure;
    }
    // An announced size of 0 caps nothing: such a download fails its check.
    status = HttpGetStream(url, *file, expected_size > 0 ? expected_size : 0, cancel);
    // Closed before the error is asked for, so that a failure during closing can count, and before
    // the rename, which some systems refuse for an open file.
    file->Close();
    written = !file->HadWriteError();
  }
  if (status >= 200 && status <= 299 && written) {
    std::error_code error;
    fs::rename(part_name, file_name, error);
    if (!error) return status;
    LogFailure(kHttpOwnFailure, net::HostAndPath(url), "the download cannot be renamed");
    status = kHttpOwnFailure;
  }
  fs::remove(part_name, ignored);
  return status;
}

std::string UrlHost(std::string_view url) {
  return HostOf(url);
}

// The text is looked up with its "{1}" still in place, so a translation may put the host anywhere.
// Only the first placeholder is filled, and words without one come back unchanged.
std::string TranslateHost(std::string_view text, std::string_view host) {
  std::string words = Translate(text);
  const size_t at = words.find("{1}");
  if (at != std::string::npos) words.replace(at, 3, host);
  return words;
}

// Tells an answer of the service from a failure on the way: true for a 404 page, false for a
// timeout and also for a reply that is not XML. An untouched node reads as status 0 and gives
// false.
bool HttpStatusReceived(const TXMLNode& node) {
  const std::string reason = node.GetPathText("~result > error > reason");
  if (!reason.empty()) return reason == "error_page";
  // No failure noted: a reply the service sent, unless the call never got as
  // far as noting its status.
  return HttpCodeOk(std::atoi(node.GetPathText("~result > http_code").c_str()));
}

// Answers empty when the noted status is a good one, so the result also serves as a test for
// failure.
std::string HttpFailureText(const TXMLNode& node) {
  if (HttpCodeOk(std::atoi(node.GetPathText("~result > http_code").c_str()))) return {};
  const std::string reason = node.GetPathText("~result > error > reason");
  std::string host = node.GetPathText("~result > error > host");
  if (host.empty()) host = Translate("the service");
  if (reason == "no_connection") return TranslateHost("No connection to {1}", host);
  if (reason == "certificate") {
    return TranslateHost("The certificate of {1} is not trusted", host);
  }
  if (reason == "timed_out") return TranslateHost("{1} did not answer in time", host);
  if (reason == "too_large") return TranslateHost("The reply of {1} is too large", host);
  if (reason == "cancelled") return Translate("Cancelled");
  if (reason == "connection_lost") {
    return TranslateHost("The connection to {1} broke off", host);
  }
  // A call that failed before it noted why could not be made.
  if (reason == "own" || reason.empty()) return Translate("The request could not be made");
  std::string text = TranslateHost("{1} answered with an error page", host);
  const int status = std::atoi(node.GetPathText("~result > http_code").c_str());
  // Reached for an error page and for a reply that is not XML. Only 300 to 599 is shown, so 503
  // adds " (503)" and other codes add nothing.
  if (status >= 300 && status <= 599) text += " (" + std::to_string(status) + ")";
  return text;
}

// Copies no files: it only runs the global initialisation of the transfer layer.
void CopyOpenSslLibraries() {
  net::HttpGlobalInit();
}

}  // namespace orv
