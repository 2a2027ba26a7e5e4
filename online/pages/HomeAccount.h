#pragma once

// The home page of the online account: log in, create an account, recover or
// change the password, edit the account's details, log out, switch user or
// erase this computer's data of a user.
//
// One text drives the page, the account status: links set it, a submitted
// form calls the account service and the reply sets it again; every change
// rebuilds the page.
//
//   "reg", "unreg"            the account's details, or the start page of the
//                             unregistered user (actions and recent users)
//   "login_form", "create_form", "recover_form", "password_form",
//   "edit_form1", "edit_form2" that form
//   "login@" + user key       the login form with that user's nickname filled
//                             in (the key when no nickname is stored)
//   "online@" + form name     the waiting page while the service is asked
//   "logout", "wipe"          actions for a registered user, ending as "unreg"
//   anything else             the same page as "reg" and "unreg"
//
// The temporary node holds "form" (the last submitted fields and "action",
// to refill the form), "login_action" (what started the running login) and
// "autofocus" (the field that takes the focus after the next build).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "shell/Frame.h"

class QTimer;

namespace orv {

class AccountContext;
class TOrvAPI;
class TXMLNode;

// Codes the page posts to itself, each with a count of loop turns to wait.
inline constexpr int64_t kAccountFocusField = 108;  // focus "autofocus"
inline constexpr int64_t kAccountSendCall = 323;    // send the prepared request
inline constexpr int64_t kAccountFocusTurns = 4;
inline constexpr int64_t kAccountSendTurns = 3;

class TOrvHomeAccount : public TOrvFrame {
 public:
  // Context and Api belong to the administrator and outlive the page; without
  // them the page shows the unregistered start page and sends nothing.
  TOrvHomeAccount(QWidget* owner, AccountContext* context, TOrvAPI* api);

  // The only way the status changes; posts a rebuild and the focus.
  void SetAccountStatus(const std::string& status);
  const std::string& Status() const { return status_; }
  // Empty Text empties the message; otherwise it is appended ("<p>" between).
  // A message holding "<OK>" shows in green, any other in red.
  void AddMessage(const std::string& text);
  const std::string& Message() const { return message_; }
  // Shows the waiting page and sends the prepared request a few loop turns
  // later.
  void StartOnlineCall(const std::string& form_name);
  // The completion handler of the request.
  void HandleReply(TOrvAPI& api);
  // Adds the service's error line to the message.
  void ShowReplyErrors(TOrvAPI& api, const std::string& text);
  // One click on a recent user: a remembered user logs in at once, any
  // other gets the login form with the nickname filled in.
  void LoginRecentUser(TXMLNode* record);
  // Asks, then deletes the user's data on this computer (never the active
  // user's: that is the wipe's job).
  void EraseLocalUser(TXMLNode* record);

  // The user label of a record: handle, a different name in brackets, and
  // the key unless the handle or name already says it (in small print when
  // Small).
  static std::string UserLabel(const TXMLNode* record, bool small);

  void BuildPage(std::vector<std::string>& lines) override;
  // The account's page with its three columns side by side, or, where the
  // view is too narrow for that, one below the other.
  void RenderPage(HtmlView* viewer, int flags) override;
  void FrameResized() override;
  void FormSubmitted(TXMLNode* form_node) override;
  void InitFrame() override;
  void DoneFrame() override;
  void Activate() override;
  bool KeyEscape() override;
  bool KeyBack() override { return false; }
  int64_t HandleMessage(int64_t param, int64_t code) override;
  bool HandleCommand(const std::string& scheme, const std::string& arg) override;
  bool ReloadData() override;

  // Events are handled for this long after the waiting page is posted, so
  // that it is painted before the call.
  int PauseMs = 1000;

 private:
  bool LoggedIn() const;
  // The user record a link's reference names: a child of the users node
  // other than "unreg" and "none"; nil for anything else.
  TXMLNode* RecentUserRecord(const std::string& reference) const;
  // Fills the request of a form and collects its errors in the message.
  void FillRequest(const std::string& action, TXMLNode& form);
  // The message of the last build and the field that took the keyboard
  // stand in sight together: the page scrolls the shortest way that shows
  // both, and where the pane has no room for both, the field wins.
  void ShowMessageWithFocus(HtmlView* view);
  TXMLNode* KeptForm();
  std::string KeptValue(const std::string& name);
  // The success branch of each operation; false for one it does not know.
  void ReplySucceeded(const std::string& op, TXMLNode& reply, TOrvAPI& api);
  void ReplyFailed(const std::string& op, TXMLNode& reply, TOrvAPI& api);

  // ---- views (HomeAccountViews.cpp) ----
  void WriteWaitingPage(std::vector<std::string>& lines);
  // The form of that name with the message of this build (its paragraph,
  // "" for none) beside the field that takes the keyboard, else at Top.
  void WriteFormWithMessage(const std::string& name, const std::string& message, size_t top,
                            std::vector<std::string>& lines);
  void WriteForm(const std::string& name, std::vector<std::string>& lines);
  void WriteFormStart(const std::string& title, const std::string& name,
                      std::vector<std::string>& lines);
  void WriteFormEnd(const std::string& caption, std::vector<std::string>& lines);
  void WriteInput(const std::string& label, const std::string& name, const std::string& value,
                  bool focus, const std::string& type, std::vector<std::string>& lines);
  void WriteDetails(std::vector<std::string>& lines);
  std::string DetailValue(const std::string& key, const std::string& value) const;
  // The unregistered user's start page: the panel, and the recent users
  // beside it or below it when there are any.
  void WriteUnregisteredPage(std::vector<std::string>& lines);
  void WriteUnregisteredPanel(std::vector<std::string>& lines);
  void WriteRecentUsers(std::vector<std::string>& lines);
  std::string BackStatus() const;

  // While the service is asked, the waiting page's dots move once every
  // half second, so it is plain that the program has not stopped.
  void WaitingTick();

  AccountContext* context_;
  TOrvAPI* api_;
  std::string status_;
  std::string message_;
  // While a form is written: the message its focused field shows above it.
  std::string message_for_field_;
  QTimer* waiting_timer_ = nullptr;
  int waiting_ticks_ = 0;
  bool stacked_details_ = false;
};

}  // namespace orv
