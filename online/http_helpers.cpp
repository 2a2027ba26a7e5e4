/*
 * Runs blocking HTTPS transfers through net::HttpTransfer and folds each outcome into one integer
 * status. The public calls are layers: HttpXml parses what HttpText collects, HttpText reads
 * through HttpRequest, and HttpDownloadFile writes through HttpGetStream. All of them end in
 * RequestInto, which calls Transfer and undoes partial output. The options are the only state
 * shared between calls; each transfer works on a copy, so a change affects later transfers only.
 */
#include "online/http_helpers.h"

#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>

#include "foundation/debug_log.h"
#include "foundation/file_stream.h"
#include "foundation/multipart.h"
#include "foundation/xml/xml_node.h"
#include "platform/net/HttpTransfer.h"

namespace orv {
namespace {

// A function-local static is built on first use, and the language makes that construction
// thread-safe, so the order of static initialization does not matter.
std::mutex& OptionsLock() {
  static std::mutex lock;
  return lock;
}

THttpOptions& StoredOptions() {
  static THttpOptions options;
  return options;
}

// Total bounds the whole call; StallOnly lets a long download run for as long as bytes keep
// coming.
enum class TimeLimit { Total, StallOnly };

// Sets just one of the two limits and leaves the other at the default of HttpTransferOptions.
net::HttpTransferOptions TransferOptions(TimeLimit limit) {
  const THttpOptions options = GetHttpOptions();
  net::HttpTransferOptions result;
  result.ca_file = options.ca_file;
  result.connect_timeout_ms = options.connect_timeout_ms;
  if (limit == TimeLimit::Total) {
    result.total_timeout_ms = options.text_timeout_ms;
  } else {
    result.stall_seconds = options.stall_seconds;
  }
  return result;
}

bool IsHttpsAddress(std::string_view url) {
  return url.starts_with("https://");
}

// Unlike HttpCodeOk this excludes 999, so the body of a 999 reply is dropped although the status
// counts as a success.
bool IsKeptStatus(long status) {
  return status >= 100 && status <= 299;
}

void LogFailure(int status, std::string_view host_and_path, std::string_view what) {
  std::string line = "HTTP " + std::to_string(status) + " " + std::string(host_and_path);
  if (!what.empty()) line += ": " + std::string(what);
  LogError(line);
}

// The status of a finished transfer, logged when it is a failure.
int StatusOf(const net::HttpTransferResult& result) {
  int status = static_cast<int>(result.status);
  // Tested first, so a sink that refused its bytes gives 901 even when the transfer also counts as
  // incomplete.
  if (result.sink_failed) {
    status = kHttpOwnFailure;
  } else if (!result.Completed() || result.status == 0) {
    // A 200 whose transfer did not complete turns into 500 here, so a truncated reply cannot pass
    // for a whole one.
    status = kHttpNoReply;
  }
  if (!HttpCodeOk(status)) LogFailure(status, result.host_and_path, result.error_text);
  return status;
}

// Runs one transfer with the body bytes of Body (a GET when it holds none)
// and hands the reply bytes of a kept status to Write.
int Transfer(std::string_view url, TStream* body, TimeLimit limit,
             const std::function<bool(std::string_view)>& write) {
  if (!IsHttpsAddress(url)) {
    LogFailure(kHttpOwnFailure, net::HostAndPath(url), "only https addresses are requested");
    return kHttpOwnFailure;
  }
  std::string bytes;
  if (body != nullptr && body->Size() > 0) {
    // The body is sent from its start wherever the caller left the position, which is not put
    // back.
    body->SetPosition(0);
    bytes = body->ReadText();
    // A short read would otherwise post a truncated body.
    if (static_cast<int64_t>(bytes.size()) != body->Size()) {
      LogFailure(kHttpOwnFailure, net::HostAndPath(url), "the request body could not be read");
      return kHttpOwnFailure;
    }
  }
  const auto result =
      net::HttpTransfer(url, bytes, bytes.empty() ? std::string() : GetMultipartContentType(),
                        TransferOptions(limit), [&write](long status, std::string_view piece) {
                          // Pieces of a status that is not kept are dropped but reported as
                          // accepted. Returning false would fail the sink and turn a 404 into 901.
                          return !IsKeptStatus(status) || write(piece);
                        });
  return StatusOf(result);
}

int RequestInto(std::string_view url, TStream* body, TStream& response, TimeLimit limit) {
  // Remembered for the rollback below; the stream may already hold bytes of the caller.
  const int64_t size_before = response.Size();
  int status = kHttpOwnFailure;
  try {
    status = Transfer(url, body, limit, [&response](std::string_view piece) {
      // A short write makes this false, which ends as a sink failure.
      return response.Write(piece.data(), static_cast<int64_t>(piece.size())) ==
             static_cast<int64_t>(piece.size());
    });
  } catch (const std::exception& error) {
    LogFailure(kHttpOwnFailure, net::HostAndPath(url), error.what());
  } catch (...) {
    LogFailure(kHttpOwnFailure, net::HostAndPath(url), "unknown exception");
  }
  // A reply cut short or refused leaves nothing of itself behind.
  if (!IsKeptStatus(status) && response.Size() != size_before) {
    // Example: a stream of 10 bytes that took 300 bytes of a broken reply goes back to 10,
    // positioned at the end. An exception gets here too, because status is then still 901.
    response.SetSize(size_before);
    response.Seek(0, SeekOrigin::End);
  }
  return status;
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

bool HttpCodeOk(int code) {
  return (code >= 100 && code <= 299) || code == 999;
}

std::string HttpErrorText(int code) {
  return "Error code: " + std::to_string(code);
}

int HttpRequest(std::string_view url, TStream* body, TStream& response) {
  return RequestInto(url, body, response, TimeLimit::Total);
}

int HttpText(std::string_view url, TStream* body, std::string& text) {
  text.clear();
  TMemoryStream reply;
  const int status = HttpRequest(url, body, reply);
  // RequestInto has already removed the bytes of a failed reply, so text stays empty for a 404.
  if (reply.Size() > 0) text = reply.Bytes();
  return status;
}

int HttpXml(std::string_view url, TStream* body, TXMLNode& node) {
  int status = kHttpOwnFailure;
  std::string reply;
  try {
    node.Clear();
    status = HttpText(url, body, reply);
    // An empty successful reply is not an error: the node then receives just its http_code.
    if (HttpCodeOk(status) && !reply.empty()) {
      bool parsed = false;
      // Caught separately so that a parser exception counts as 911, not as 901 from the outer
      // handlers.
      try {
        parsed = node.SetSource(reply);
      } catch (const std::exception&) {
      }
      if (!parsed) {
        // Removes whatever was read before the parser gave up.
        node.Clear();
        status = kHttpNotXml;
        LogFailure(status, net::HostAndPath(url), "the reply is not XML");
      }
    }
    node.FindNode("~result > http_code", true)->SetText(std::to_string(status));
    if (!HttpCodeOk(status)) {
      // Text arrives here only with a 911; for other failures the body was dropped earlier and
      // reply is empty.
      node.FindNode("~result > error > data", true)->SetText(reply);
      node.FindNode("~result > error > comment", true)
          ->SetText("HTTP ERROR CODE: " + std::to_string(status));
    }
  } catch (const std::exception& error) {
    LogFailure(kHttpOwnFailure, net::HostAndPath(url), error.what());
    // The node may lack its http_code after an exception, so the returned status is the one to go
    // by.
    status = kHttpOwnFailure;
  } catch (...) {
    LogFailure(kHttpOwnFailure, net::HostAndPath(url), "unknown exception");
    status = kHttpOwnFailure;
  }
  return status;
}

int HttpGetStream(std::string_view url, TStream& stream) {
  return RequestInto(url, nullptr, stream, TimeLimit::StallOnly);
}

int HttpDownloadFile(std::string_view url, const std::string& file_name) {
  namespace fs = std::filesystem;
  const std::string part_name = file_name + ".part";
  std::error_code ignored;
  // The old file goes first, so it is lost even if the download then fails, and a stale copy is
  // never taken for the new one.
  fs::remove(file_name, ignored);
  int status = kHttpOwnFailure;
  bool written = false;
  {
    auto file = TwsFileStream::Open(part_name, TwsFileStream::Mode::Create);
    if (file == nullptr) {
      LogFailure(kHttpOwnFailure, net::HostAndPath(url), "the download file cannot be created");
      return kHttpOwnFailure;
    }
    status = HttpGetStream(url, *file);
    file->Close();
    // Asked after Close, so that an error raised while closing can count as well.
    written = !file->HadWriteError();
  }
  // Narrower than HttpCodeOk: neither a 1xx status nor 999 may produce a file.
  if (status >= 200 && status <= 299 && written) {
    std::error_code error;
    fs::rename(part_name, file_name, error);
    if (!error) return status;
    LogFailure(kHttpOwnFailure, net::HostAndPath(url), "the download cannot be renamed");
    status = kHttpOwnFailure;
  }
  // Reached after a bad status, a write error or a failed rename; a success has returned above.
  fs::remove(part_name, ignored);
  return status;
}

void CopyOpenSslLibraries() {
  net::HttpGlobalInit();
}

}  // namespace orv
