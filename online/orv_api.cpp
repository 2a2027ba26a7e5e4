/*
 * Sends one request at a time to the account service and passes the XML reply to a handler.
 * Callers fill the node from GetParams and call Send, which builds the address, fetches the reply,
 * adds it and the status to the same node, runs the handler and clears the node. What was sent and
 * received can therefore be read only until the handler returns. On the GUI thread events keep
 * running during the wait, so Send can be entered again; sending_ turns such a call away.
 */
#include "online/orv_api.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <exception>
#include <string_view>
#include <thread>

#include "foundation/conversions.h"
#include "foundation/debug_log.h"
#include "foundation/process_state.h"
#include "online/account_context.h"
#include "online/http_helpers.h"

namespace orv {
namespace {

constexpr std::string_view kApiPath = "/c/?q7api=1";

// The leading '&' fits the first parameter too, because kApiPath has already opened the query.
// Encoding keeps a value such as "a&b" from splitting into two parameters.
void AppendParam(std::string& url, std::string_view name, std::string_view value) {
  url += '&';
  url += UrlEncode(name);
  url += '=';
  url += UrlEncode(value);
}

// Lowers the online state again however the call ends.
class OnlineCallScope {
 public:
  // Without a context the scope does nothing. The window is disabled because events still run
  // during the call.
  explicit OnlineCallScope(AccountContext* context) : context_(context) {
    if (context_ == nullptr) return;
    context_->BeginOnlineCall();
    context_->SetMainWindowEnabled(false);
  }
  ~OnlineCallScope() { End(); }
  OnlineCallScope(const OnlineCallScope&) = delete;
  OnlineCallScope& operator=(const OnlineCallScope&) = delete;
  // Undoes the constructor in reverse order. Clearing context_ makes a second call, such as the
  // destructor's, do nothing.
  void End() {
    if (context_ == nullptr) return;
    context_->SetMainWindowEnabled(true);
    context_->EndOnlineCall();
    context_ = nullptr;
  }

 private:
  AccountContext* context_;
};

}  // namespace

TOrvAPI::TOrvAPI(QObject* owner, AccountContext* context)
    : QObject(owner), context_(context), node_(std::make_unique<TXMLNode>("api")) {}

TOrvAPI::~TOrvAPI() = default;

TXMLNode* TOrvAPI::GetParams() {
  return node_->FindNode("params", true);
}

void TOrvAPI::Clear() {
  node_->Clear();
}

std::string TOrvAPI::BuildUrl() const {
  // Trailing slashes are stripped because kApiPath begins with one.
  std::string base = GetHttpOptions().service_url;
  while (base.ends_with('/')) base.pop_back();
  std::string url = base + std::string(kApiPath);
  TXMLNode* params = node_->FindNode("params", false);
  // A parameter the caller set wins over the account's own, even when its text is empty. A
  // password check that sets "u" and "p" gets just "hs" and "cid" added below.
  const auto has_param = [params](std::string_view name) {
    return params != nullptr && params->FindNode(name, false) != nullptr;
  };
  if (params != nullptr) {
    for (int i = 0; i < params->Count(); ++i) {
      const TXMLNode* param = params->GetChild(i);
      AppendParam(url, param->Tag(), param->GetText());
    }
  }
  if (context_ == nullptr || !context_->IsLoggedIn()) return url;
  if (!has_param("u")) AppendParam(url, "u", context_->GetActiveUserName());
  if (!has_param("p")) AppendParam(url, "p", context_->GetAccountCredential());
  if (!has_param("hs")) AppendParam(url, "hs", context_->GetFolderHash());
  if (!has_param("cid")) {
    const std::string client_id = context_->GetAccountClientId();
    AppendParam(url, "cid", client_id.empty() ? "q" : client_id);
  }
  return url;
}

void TOrvAPI::WriteStatus(TXMLNode& node, int status) {
  node.FindNode("http_result", true)->SetText(std::to_string(status));
  node.FindNode("http_ok", true)->SetText(HttpCodeOk(status) ? "1" : "0");
  node.FindNode("http_error", true)->SetText(HttpErrorText(status));
}

// Returns a node in each case; the outcome is in status.
std::unique_ptr<TXMLNode> TOrvAPI::FetchReply(const std::string& url, TStream* body, int& status) {
  auto reply = std::make_unique<TXMLNode>("response");
  status = kHttpOwnFailure;
  auto* app = QCoreApplication::instance();
  // Off the GUI thread, or without an application, blocking the caller holds up no window.
  if (app == nullptr || !IsGuiThread()) {
    status = HttpXml(url, body, *reply);
    return reply;
  }
  // The request blocks a helper thread; the GUI thread paints and runs timers
  // until the helper wakes it.
  QEventLoop loop;
  // The lambda uses locals by reference, which holds because of the join below. HttpXml catches
  // its own exceptions; one leaving a std::thread would end the program.
  std::thread worker([&] {
    status = HttpXml(url, body, *reply);
    // Queued, so the quit waits in the loop's event queue. A direct quit before exec had started
    // would be lost and the loop would never end.
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec();
  // After the join, status and reply are complete and visible to this thread.
  worker.join();
  return reply;
}

// Stops the handler's exceptions here, so that Send still reaches its own cleanup.
void TOrvAPI::RunHandler(const THandler& handler) {
  if (!handler) return;
  try {
    handler(*this);
  } catch (const std::exception& error) {
    LogException(std::string("TOrvAPI.Send handler: ") + error.what());
  } catch (...) {
    LogException("TOrvAPI.Send handler");
  }
}

void TOrvAPI::Send(TStream* body, const THandler& handler) {
  if (sending_) {
    // The running call keeps its node; the refused one sees only its status.
    auto refused = std::make_unique<TXMLNode>("api");
    WriteStatus(*refused, kHttpOwnFailure);
    // Swapped so that the handler finds the 901 through the usual node; the second swap gives the
    // running call its node back.
    node_.swap(refused);
    RunHandler(handler);
    node_.swap(refused);
    return;
  }
  sending_ = true;
  {
    OnlineCallScope online(context_);
    if (PauseMs > 0) WaitProcessing(PauseMs);
    int status = kHttpOwnFailure;
    try {
      const std::string url = BuildUrl();
      auto reply = FetchReply(url, body, status);
      // Placed beside "params", so the handler can compare the reply with what was sent.
      node_->InsertNode(std::move(reply), -1);
    } catch (const std::exception& error) {
      LogException(std::string("TOrvAPI.Send: ") + error.what());
      status = kHttpOwnFailure;
    }
    WriteStatus(*node_, status);
    // The window takes input again before the handler runs, since a handler may itself wait for
    // events.
    online.End();
    RunHandler(handler);
  }
  // sending_ is still set while the handler runs, so a Send on this object from inside it is
  // refused.
  Clear();
  sending_ = false;
}

}  // namespace orv
