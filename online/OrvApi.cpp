#include "online/OrvApi.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <atomic>
#include <chrono>
#include <exception>
#include <string_view>
#include <thread>

#include "foundation/AppStrings.h"
#include "foundation/Conversions.h"
#include "foundation/DebugLog.h"
#include "foundation/ProcessState.h"
#include "online/AccountContext.h"
#include "online/HttpHelpers.h"

namespace orv {
namespace {

constexpr std::string_view kApiPath = "/c/?q7api=1";

void AppendParam(std::string& url, std::string_view name, std::string_view value) {
  url += '&';
  url += UrlEncode(name);
  url += '=';
  url += UrlEncode(value);
}

// Lowers the online state again however the call ends.
class OnlineCallScope {
 public:
  explicit OnlineCallScope(AccountContext* context) : context_(context) {
    if (context_ == nullptr) return;
    context_->BeginOnlineCall();
    context_->SetMainWindowEnabled(false);
  }
  ~OnlineCallScope() { End(); }
  OnlineCallScope(const OnlineCallScope&) = delete;
  OnlineCallScope& operator=(const OnlineCallScope&) = delete;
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

void RunOffGuiThread(const std::function<void()>& work) {
  if (QCoreApplication::instance() == nullptr || !IsGuiThread()) {
    work();
    return;
  }
  // The work blocks a helper thread; the GUI thread handles events until the
  // helper wakes it. A quit of the application does not end the wait early.
  QEventLoop loop;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    work();
    done = true;
    // A plain event rather than a queued call: it carries no shared slot
    // object whose last reference either thread may drop.
    QCoreApplication::postEvent(&loop, new QEvent(QEvent::Quit));
  });
  while (!done) {
    // Once the application quits, a nested loop returns at once (-1): the
    // wait goes on by hand.
    if (loop.exec() < 0 && !done) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  worker.join();
}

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
  std::string base = GetHttpOptions().service_url;
  while (base.ends_with('/')) base.pop_back();
  std::string url = base + std::string(kApiPath);
  TXMLNode* params = node_->FindNode("params", false);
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

std::unique_ptr<TXMLNode> TOrvAPI::FetchReply(const std::string& url, TStream* body, int& status) {
  auto reply = std::make_unique<TXMLNode>("response");
  status = kHttpOwnFailure;
  RunOffGuiThread([&] { status = HttpXml(url, body, *reply, &cancel_); });
  return reply;
}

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
    node_.swap(refused);
    RunHandler(handler);
    node_.swap(refused);
    return;
  }
  sending_ = true;
  cancel_ = false;
  {
    OnlineCallScope online(context_);
    if (PauseMs > 0) WaitProcessing(PauseMs);
    int status = kHttpOwnFailure;
    std::string failure;
    try {
      const std::string url = BuildUrl();
      auto reply = FetchReply(url, body, status);
      failure = HttpFailureText(*reply);
      // A successful reply that is not the service's own document (a
      // captive portal, a proxy page) is an error page, never a reply.
      if (failure.empty() && reply->Tag() != "q7api") {
        failure = TranslateHost("{1} answered with an error page", UrlHost(url));
      }
      node_->InsertNode(std::move(reply), -1);
    } catch (const std::exception& error) {
      LogException(std::string("TOrvAPI.Send: ") + error.what());
      status = kHttpOwnFailure;
    }
    WriteStatus(*node_, status);
    if (!failure.empty()) node_->FindNode("http_failure", true)->SetText(failure);
    online.End();
    RunHandler(handler);
  }
  Clear();
  sending_ = false;
}

}  // namespace orv
