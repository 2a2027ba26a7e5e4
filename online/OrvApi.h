#pragma once

// The client of the account service's web API. A caller clears the client,
// fills in the request's parameters and sends it; the completion handler reads
// the reply, which is gone once the handler returns.
//
// Request address: the service base + "/c/?q7api=1", then "&name=value" for
// every child of "params" in order and, while a registered user is logged in,
// "&u=" (user key), "&p=" (stored credential), "&hs=" (folder hash) and
// "&cid=" (client id, "q" when none), each only when "params" has no child of
// that name. Every value is percent-encoded.
//
// Node children: "params" (the caller's), the reply document (root "q7api",
// with "~result"), "http_result" (the status), "http_ok" ("1" or "0"),
// "http_error" ("Error code: " and the status) and, when no reply of the
// service came, "http_failure" (what happened, in words for the learner).

#include <QObject>
#include <functional>
#include <memory>
#include <string>

#include "foundation/Streams.h"
#include "foundation/xml/XmlNode.h"
#include "online/HttpHelpers.h"

namespace orv {

class AccountContext;

// Runs Work on a helper thread and returns when it ended. On the GUI thread
// events are handled meanwhile (painting, timers, input), so the window stays
// responsive; elsewhere Work simply runs in place.
void RunOffGuiThread(const std::function<void()>& work);

class TOrvAPI : public QObject {
 public:
  using THandler = std::function<void(TOrvAPI& api)>;

  // Context answers who is logged in and receives the busy calls; it must
  // outlive the client.
  TOrvAPI(QObject* owner, AccountContext* context);
  ~TOrvAPI() override;
  TOrvAPI(const TOrvAPI&) = delete;
  TOrvAPI& operator=(const TOrvAPI&) = delete;

  // The request and the last reply.
  TXMLNode& Node() { return *node_; }
  // The "params" child, created when missing.
  TXMLNode* GetParams();
  // Empties the request and the reply.
  void Clear();
  // The request address of the parameters in the node.
  std::string BuildUrl() const;
  // Sends the request (a multipart POST of Body when it holds bytes, else a
  // GET) and calls Handler with the client; the node is cleared after Handler
  // returns. On the GUI thread, which keeps handling events (but the main
  // window no input) while the request runs. A Send while another runs is
  // refused: its Handler runs at once and sees status 901.
  void Send(TStream* body, const THandler& handler);
  bool IsSending() const { return sending_; }
  // Ends the running request within a second (status 902); the handler runs
  // as for any failed request.
  void Cancel() { cancel_ = true; }

  // Events are handled for this long before the request goes out, so the page
  // that announced the call is painted first.
  int PauseMs = 1000;

 private:
  // Writes "http_result", "http_ok" and "http_error" of Status into Node.
  static void WriteStatus(TXMLNode& node, int status);
  // Runs HttpXml on a helper thread into a fresh node while the GUI thread
  // handles events; answers the node and the status.
  std::unique_ptr<TXMLNode> FetchReply(const std::string& url, TStream* body, int& status);
  void RunHandler(const THandler& handler);

  AccountContext* context_;
  std::unique_ptr<TXMLNode> node_;
  bool sending_ = false;
  THttpCancel cancel_{false};
};

}  // namespace orv
