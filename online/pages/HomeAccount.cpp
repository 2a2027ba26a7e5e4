/*
 * Drives the account page: login, sign-up, password recovery, account changes and removal of local
 * users. status_ names the current form or state and changes only in SetAccountStatus, which may
 * also log out or wipe before it reloads the page. FormSubmitted keeps a copy of the form,
 * FillRequest checks it and fills the request, and StartOnlineCall posts a message on which
 * HandleMessage sends it. HandleReply then takes the success or failure path, and both end in a
 * new status. message_ collects the text to show and, during FillRequest, doubles as the sign of
 * invalid input.
 */
#include "online/pages/HomeAccount.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "foundation/AppStrings.h"
#include "foundation/DebugLog.h"
#include "foundation/ProcessState.h"
#include "foundation/TextEscapes.h"
#include "foundation/TextHelpers.h"
#include "foundation/ui/MessageDialogs.h"
#include "foundation/ui/ViewerLoading.h"
#include "foundation/xml/XmlNode.h"
#include "online/AccountContext.h"
#include "online/OrvApi.h"
#include "online/pages/HomeAccountText.h"
#include "platform/html/HtmlView.h"

namespace orv {

namespace {

constexpr int kReplyPauseMs = 100;
constexpr int kWaitingTickMs = 500;
// Both limits count characters, not bytes. The message in FillRequest spells out 3 and 30, so
// change it together with them.
constexpr size_t kMinPassword = 3;
constexpr size_t kMaxPassword = 30;
constexpr std::string_view kNoUser = "none";
constexpr std::string_view kUnregistered = "unreg";

// The characters (not bytes) of a UTF-8 text.
size_t CharacterCount(std::string_view text) {
  size_t count = 0;
  for (const char c : text) {
    // Skips UTF-8 continuation bytes, which have the form 10xxxxxx. "é" is C3 A9: C3 counts, A9
    // masks to 80 and does not, which gives 1.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

void AddParam(TXMLNode* params, std::string_view name, std::string_view value) {
  params->AddChildWithText(name, value);
}

}  // namespace

TOrvHomeAccount::TOrvHomeAccount(QWidget* owner, AccountContext* context, TOrvAPI* api)
    : TOrvFrame(owner), context_(context), api_(api) {}

bool TOrvHomeAccount::LoggedIn() const {
  return context_ != nullptr && context_->IsLoggedIn();
}

// ---- status and messages ----

void TOrvHomeAccount::SetAccountStatus(const std::string& status) {
  // While a user is logged in, "wipe", "logout" and "unreg" are orders carried out first, and each
  // ends as "unreg". Any other text is stored as it is.
  std::string next = status;
  if (LoggedIn() && context_ != nullptr) {
    if (next == "wipe") {
      const std::string question =
          Translate("This will erase all the training data on this computer.") + "\r" +
          Translate("The data on your online ORV account is not affected.") + "\r" +
          Translate("Continue?");
      // On a No nothing has changed yet: the old status stays and no reload is posted.
      if (!ConfirmYesNo(question, window())) return;
      context_->WipeActiveUser();
      next = kUnregistered;
    } else if (next == "logout" || next == kUnregistered) {
      // Handling events here can run other code of this page, which still sees the old status_.
      QCoreApplication::processEvents();
      // After "Switch" the user may log in again with one click; after
      // "Logout" only with the password.
      context_->Logout(next == kUnregistered);
      QCoreApplication::processEvents();
      context_->Login(nullptr);
      QCoreApplication::processEvents();
      next = kUnregistered;
    }
  }
  status_ = next;
  if (status_.starts_with("online@")) {
    // "online@" marks a call under way; each new one counts its ticks from zero.
    waiting_ticks_ = 0;
    if (waiting_timer_ == nullptr) {
      // Created once and reused; as a child of this object it is deleted with it.
      waiting_timer_ = new QTimer(this);
      waiting_timer_->setInterval(kWaitingTickMs);
      connect(waiting_timer_, &QTimer::timeout, this, [this] { WaitingTick(); });
    }
    waiting_timer_->start();
  }
  PostReload(false);
  // The focus message goes round kAccountFocusTurns times before it acts, which gives the posted
  // reload time to build the page first.
  PostFrameMessage(kAccountFocusTurns, kAccountFocusField);
}

// The timer stops itself at the first tick after the status has left "online@", so the code that
// ends a call need not do it.
void TOrvHomeAccount::WaitingTick() {
  if (!status_.starts_with("online@")) {
    waiting_timer_->stop();
    return;
  }
  ++waiting_ticks_;
  LoadHV();
}

// An empty text clears; any other is appended after a "<p>". "<OK>" followed by "Saved" gives
// "<OK><p>Saved". The text is HTML, so callers must escape what users or the server supplied.
void TOrvHomeAccount::AddMessage(const std::string& text) {
  if (text.empty()) {
    message_.clear();
  } else {
    if (!message_.empty()) message_ += "<p>";
    message_ += text;
  }
}

// ---- links and keys ----

TXMLNode* TOrvHomeAccount::RecentUserRecord(const std::string& reference) const {
  if (context_ == nullptr) return nullptr;
  // The reference comes from a link, so it is accepted only for a direct child of the users node,
  // and not for the "none" and "unreg" entries.
  TXMLNode* record = RefToNode(reference);
  TXMLNode* users = context_->GetUsersNode();
  if (record == nullptr || users == nullptr || record->Parent() != users) return nullptr;
  if (record->Tag() == kUnregistered || record->Tag() == kNoUser) return nullptr;
  return record;
}

bool TOrvHomeAccount::HandleCommand(const std::string& scheme, const std::string& arg) {
  if (scheme == "account_status") {
    SetAccountStatus(arg);
    return true;
  }
  if (scheme == "account") {
    // "login=abc" splits into the verb "login" and the reference "abc". Without '=' the whole
    // argument is the verb and the reference is empty.
    const size_t equals = arg.find('=');
    const std::string verb = arg.substr(0, equals);
    if (verb != "login" && verb != "wipeuser") return TOrvFrame::HandleCommand(scheme, arg);
    // A link that names no known user record does nothing.
    TXMLNode* record = RecentUserRecord(equals == std::string::npos ? "" : arg.substr(equals + 1));
    if (record == nullptr) return true;
    if (verb == "login")
      LoginRecentUser(record);
    else
      EraseLocalUser(record);
    return true;
  }
  return TOrvFrame::HandleCommand(scheme, arg);
}

// A remembered user is logged in at once. If that fails, or the user is not remembered, the status
// "login@" plus the record's tag is set instead.
void TOrvHomeAccount::LoginRecentUser(TXMLNode* record) {
  if (record == nullptr || context_ == nullptr) return;
  if (record->GetAttr("remember") == "1") {
    if (context_->Login(record)) {
      SetAccountStatus("reg");
      return;
    }
  }
  SetAccountStatus("login@" + record->Tag());
}

void TOrvHomeAccount::EraseLocalUser(TXMLNode* record) {
  if (record == nullptr || context_ == nullptr) return;
  // The active user's folder holds open documents: only the wipe erases it.
  if (record->Tag() == context_->GetActiveUserName()) return;
  const std::string question =
      TranslateFmt("Ready to delete {1} from this device.", {UserLabelText(record)}) + " " +
      Translate("The online account is not affected, only local files are deleted.") + " " +
      Translate("Proceed?");
  if (!ConfirmYesNo(question, window())) return;
  context_->RemoveUserRecord(record);
  PostReload(true);
}

// False means Escape was not used here: there is no form to leave, or a call is still counted as
// busy and its waiting page must stay. From "edit_form2" a logged-in user returns to "reg".
bool TOrvHomeAccount::KeyEscape() {
  if (status_ == "reg" || status_ == kUnregistered) return false;
  if (context_ != nullptr && context_->OnlineBusyCount() > 0) return false;
  SetAccountStatus(LoggedIn() ? "reg" : std::string(kUnregistered));
  return true;
}

// ---- frame hooks ----

void TOrvHomeAccount::InitFrame() {
  DebugText("HomeAccount.OnCreate");
  EnsureHtmlView();
  TOrvFrame::InitFrame();
}

void TOrvHomeAccount::DoneFrame() {
  DebugText("HomeAccount.OnDestroy");
  TOrvFrame::DoneFrame();
}

void TOrvHomeAccount::Activate() {
  TOrvFrame::Activate();
  LoadHV();
}

void TOrvHomeAccount::RenderPage(HtmlView* viewer, int flags) {
  // Three columns narrower than this many characters each break their words
  // into stubs (Japanese at any width): one below the other instead.
  constexpr int kColumnsEm = 36;
  const HtmlView* view = htmlView();
  // Points to pixels: a 12 point font at 96 dpi gives 16, so the columns are stacked below 36 * 16
  // = 576 pixels. Without a view narrow is false.
  const int em = view != nullptr ? view->DefFontSize() * view->logicalDpiY() / 72 : 0;
  const bool narrow = view != nullptr && view->viewport()->width() < kColumnsEm * em;
  // Only the signed-in page has two forms: any other is rendered once.
  RenderWideOrNarrow(viewer, flags, narrow || !LoggedIn(),
                     [this](bool narrow) { stacked_details_ = narrow; });
}

// The choice between the two forms depends on the width, so a resize may call for the other one.
void TOrvHomeAccount::FrameResized() {
  TOrvFrame::FrameResized();
  RenderAgainAtANewWidth();
}

bool TOrvHomeAccount::ReloadData() {
  PostReload(true);
  return true;
}

int64_t TOrvHomeAccount::HandleMessage(int64_t param, int64_t code) {
  if (code != kAccountFocusField && code != kAccountSendCall)
    return TOrvFrame::HandleMessage(param, code);
  // param counts the rounds left: a message posted with 2 is reposted with 1 and 0 and acts on its
  // third arrival. Other queued events get their turn in between.
  if (param > 0) {
    PostFrameMessage(param - 1, code);
    return 0;
  }
  if (code == kAccountFocusField) {
    HtmlView* view = htmlView();
    // A hidden page must not take the focus from the one in use.
    if (view == nullptr || !IsShowing()) return 0;
    view->update();
    view->setFocus(Qt::OtherFocusReason);
    // With no field named, the view itself keeps the focus.
    const std::string field = TempNode()->GetPathText("autofocus");
    if (!field.empty()) ViewerFocusControl(view, field);
    // Comes after the focus is set, because it reads the focused widget to choose the scroll
    // position.
    ShowMessageWithFocus(view);
    return 0;
  }
  // A program that is closing sends nothing more.
  if (api_ != nullptr && !IsAppClosing()) {
    // Send runs an event loop on the GUI thread, in which this page may be deleted. The QPointer
    // then becomes null, both for the handler and for the check after the call.
    QPointer<TOrvHomeAccount> self(this);
    api_->Send(nullptr, [self](TOrvAPI& api) {
      if (self) self->HandleReply(api);
    });
    if (!self) return 0;
  }
  // Balances the +1 of StartOnlineCall, also when nothing was sent because there is no API object
  // or the program is closing.
  if (context_ != nullptr) context_->SetOnlineBusy(-1);
  return 0;
}

// Scrolls up to the first message, but the focused field wins when both do not fit. Scrolled to
// 500 with the message at 100, pos becomes 100; if the field ends at 900 in a view 600 high, it
// becomes 300.
void TOrvHomeAccount::ShowMessageWithFocus(HtmlView* view) {
  const std::vector<QRect> messages = view->ElementBoxes("p.message");
  if (messages.empty()) return;
  // Both in document pixels with the view's margin, as the scroll position.
  const int message_top = messages.front().top() + view->MarginHeight();
  // The smaller value means the page never moves down to reach a message.
  int pos = std::min(view->VScrollPos(), message_top);
  const QWidget* focus = QApplication::focusWidget();
  // The geometry below is relative to the parent, so it can be used only for a control placed
  // directly in the viewport.
  if (focus != nullptr && focus->parentWidget() == view->viewport()) {
    // With a little air below the field, as it comes into sight anywhere.
    const int air = focus->height() / 4;
    // QRect::bottom() is one less than the real edge, hence the + 1. A field at 10 with height 20
    // ends at 30, plus 5 of air, plus the scroll position to get document pixels.
    const int focus_bottom = focus->geometry().bottom() + 1 + air + view->VScrollPos();
    pos = std::max(pos, focus_bottom - view->viewport()->height());
  }
  view->SetVScrollPos(pos);
}

// ---- forms ----

TXMLNode* TOrvHomeAccount::KeptForm() {
  return TempNode()->FindNode("form", true);
}

// Looks without creating, so a read leaves TempNode as it was; a missing form gives an empty text.
std::string TOrvHomeAccount::KeptValue(const std::string& name) {
  TXMLNode* form = TempNode()->FindNode("form", false);
  return form != nullptr ? form->GetPathText(name) : std::string();
}

void TOrvHomeAccount::FormSubmitted(TXMLNode* form_node) {
  if (form_node == nullptr) return;
  const std::string action = TrimText(form_node->GetPathText("action"));
  // A new form needs its name here as well as a branch in FillRequest; without the entry its
  // submission is ignored.
  static constexpr std::string_view kForms[] = {"create_form", "recover_form",  "edit_form1",
                                                "edit_form2",  "password_form", "login_form"};
  bool known = false;
  for (const std::string_view form : kForms) known = known || action == form;
  if (!known) return;

  // Must come before FillRequest: a message left from an earlier try would count as an input error
  // and block the call.
  AddMessage("");
  // The copy outlives the reload, so the entered values are still there when the form is shown
  // again after an error.
  TXMLNode* kept = KeptForm();
  kept->Clear();
  if (TXMLNode* results = form_node->FindNode("results", false)) kept->Assign(results);
  kept->FindNode("action", true)->SetText(action);

  // Drops parameters left by an earlier submission that failed its checks, which would otherwise
  // go out with this one.
  if (api_ != nullptr) api_->Clear();
  FillRequest(action, *kept);
  if (!message_.empty() || api_ == nullptr) {
    // Input errors leave status_ alone, so the same form comes back with its messages.
    PostReload(true);
    PostFrameMessage(kAccountFocusTurns, kAccountFocusField);
    return;
  }
  StartOnlineCall(action);
}

void TOrvHomeAccount::FillRequest(const std::string& action, TXMLNode& form) {
  const std::string email = TrimText(form.GetPathText("email"));
  const std::string id = TrimText(form.GetPathText("id"));
  const std::string pw = TrimText(form.GetPathText("pw"));
  const std::string name = TrimText(form.GetPathText("name"));
  // Stands in for the request when there is no API object, so the checks below still run.
  TXMLNode scratch("params");
  TXMLNode* params = api_ != nullptr ? api_->GetParams() : &scratch;

  if (action == "create_form") {
    // The checks do not stop at the first error; all messages of a form are shown together.
    if (id.empty()) AddMessage(Translate("You must enter an ID for your new ORV account."));
    if (!IsValidEmail(email))
      AddMessage(TranslateFmt("Invalid email address: {1}", {BreakableWords(HtmlEscape(email))}));
    // "o" names the operation. HandleReply reads it back from the sent parameters to choose what
    // to do with the reply.
    AddParam(params, "o", "q7_new");
    AddParam(params, "id", id);
    AddParam(params, "email", email);
    AddParam(params, "name", name);
    AddParam(params, "a", context_ != nullptr ? context_->ReadInstallerConfig() : std::string());
  } else if (action == "recover_form") {
    if (!IsValidEmail(email)) AddMessage(Translate("Invalid email address"));
    AddParam(params, "o", "q7_recover");
    AddParam(params, "email", email);
  } else if (action == "edit_form1") {
    if (pw.empty()) AddMessage(Translate("You must enter your ORV account password"));
    // This form sends the same "q7_login" as a real login. The mark lets HandleReply tell them
    // apart, so a password check opens the edit form and does not log in again.
    TempNode()->FindNode("login_action", true)->SetText("edit_form1");
    AddParam(params, "o", "q7_login");
    AddParam(params, "u", context_ != nullptr ? context_->GetActiveUserName() : std::string());
    AddParam(params, "p", pw);
  } else if (action == "edit_form2") {
    std::string email2 = TrimText(form.GetPathText("email2"));
    // A second address equal to the main one is sent as empty.
    if (email2 == email) email2.clear();
    if (!IsValidEmail(email)) AddMessage(Translate("Invalid main email address"));
    if (!email2.empty() && !IsValidEmail(email2))
      AddMessage(Translate("Invalid second email address"));
    if (pw.empty())
      AddMessage(Translate("You must enter the current password to authorize the changes"));
    AddParam(params, "o", "q7_account");
    AddParam(params, "email", email);
    AddParam(params, "email2", email2);
    AddParam(params, "name", name);
    // The edit form shows the payout address, so what it shows is saved.
    AddParam(params, "paypal", TrimText(form.GetPathText("paypal")));
    AddParam(params, "p", pw);
  } else if (action == "password_form") {
    const std::string pw2 = TrimText(form.GetPathText("pw2"));
    if (pw.empty())
      AddMessage(Translate("You must enter the current password to authorize the change"));
    // Characters, not bytes: "日本" takes 6 bytes but counts as 2 and is refused.
    const size_t length = CharacterCount(pw2);
    if (length < kMinPassword || length > kMaxPassword)
      AddMessage(Translate("The new password must be from 3 to 30 characters."));
    AddParam(params, "o", "q7_password");
    AddParam(params, "p", pw);
    AddParam(params, "p2", pw2);
  } else if (action == "login_form") {
    if (id.empty()) AddMessage(Translate("You must enter your ORV account ID or email"));
    if (pw.empty()) AddMessage(Translate("You must enter your ORV account password"));
    // Overwrites a mark left by "edit_form1"; otherwise the reply to this login would be handled
    // as a password check.
    TempNode()->FindNode("login_action", true)->SetText("q7_login");
    AddParam(params, "o", "q7_login");
    AddParam(params, "u", id);
    AddParam(params, "p", pw);
  }
}

// ---- the call ----

void TOrvHomeAccount::StartOnlineCall(const std::string& form_name) {
  // Raised before the status changes, so KeyEscape cannot leave the waiting page. HandleMessage
  // lowers it after the call.
  if (context_ != nullptr) context_->SetOnlineBusy(+1);
  SetAccountStatus("online@" + form_name);
  if (PauseMs > 0) WaitProcessing(PauseMs);
  // Posted rather than called, so that the waiting page can appear before the request begins.
  PostFrameMessage(kAccountSendTurns, kAccountSendCall);
}

void TOrvHomeAccount::HandleReply(TOrvAPI& api) {
  AddMessage("");
  TXMLNode& node = api.Node();
  // Send keeps the parameters beside the reply until the handler returns, so the operation is read
  // from what was really sent.
  std::string op = node.GetPathText("params > o");
  // Created when absent, so reply is not null after a failed transfer. Its result is then empty,
  // which leads to ReplyFailed.
  TXMLNode* reply = node.FindNode("q7api", true);
  const bool ok = reply->GetPathText("result") == "1";
  if (op == "q7_login" && TempNode()->GetPathText("login_action") == "edit_form1")
    op = "edit_form1";
  if (ok)
    ReplySucceeded(op, *reply, api);
  else
    ReplyFailed(op, *reply, api);
}

void TOrvHomeAccount::ReplySucceeded(const std::string& op, TXMLNode& reply, TOrvAPI& api) {
  const TXMLNode& node = api.Node();
  const auto sent = [&node](const char* name) {
    return node.GetPathText(std::string("params > ") + name);
  };
  if (op == "q7_new") {
    // The values come from the user's own input and go into HTML, so each is escaped.
    AddMessage("<OK><p>" + Translate("Well done!") + "<p>" +
               Translate("Account created successfully!") + "<p><b>" + Translate("Nickname") +
               "</b> " + HtmlEscape(sent("id")) + "<br><b>" + Translate("Name") + "</b> " +
               HtmlEscape(sent("name")) + "<br><b>" + Translate("Email") + "</b> " +
               HtmlEscape(sent("email")) + "<p>" +
               Translate("Your initial password was sent to your email address.") + "<p>" +
               Translate("Use that password to login here and get started."));
    KeptForm()->Clear();
    // The login form opens with the new ID already filled in.
    KeptForm()->FindNode("id", true)->SetText(sent("id"));
    SetAccountStatus("login_form");
  } else if (op == "q7_login") {
    // Login receives only the reply, so the password that was typed is added to it first.
    reply.FindNode(std::string(kAccountPasswordElement), true)->SetText(sent("p"));
    if (context_ == nullptr || !context_->Login(&reply)) {
      // A reply that names no user who can log in is no success.
      ShowReplyErrors(api, "");
      SetAccountStatus("login_form");
      return;
    }
    AddMessage("<OK>" + Translate("Welcome") + " " + HtmlEscape(sent("u")));
    KeptForm()->Clear();
    WaitProcessing(kReplyPauseMs);
    SetAccountStatus("reg");
    WaitProcessing(kReplyPauseMs);
    // The sync waits for this call's online count to drop.
    QPointer<TOrvHomeAccount> self(this);
    // A zero timer fires once control is back in the event loop, by which time HandleMessage has
    // lowered the busy count. With this as its context it does not fire for a deleted page.
    QTimer::singleShot(0, this, [self] {
      if (self && self->context_ != nullptr) self->context_->DoSync();
    });
  } else if (op == "q7_recover") {
    AddMessage("<OK>" + Translate("We sent a new password to your email address.") + "<p>" +
               Translate("Use it to login here:"));
    KeptForm()->Clear();
    SetAccountStatus("login_form");
  } else if (op == "q7_password") {
    AddMessage("<OK>");
    // The new password "p2" goes where a login reply carries "p".
    reply.FindNode(std::string(kAccountPasswordElement), true)->SetText(sent("p2"));
    // Done before the Logout below, while the user it concerns is still the active one.
    if (context_ != nullptr) context_->HandleApiReply(&reply, "icons");
    AddMessage(Translate("Password changed successfully."));
    AddMessage(Translate("Login now with the new password:"));
    if (context_ != nullptr) {
      context_->Logout(false);
      context_->Login(nullptr);
    }
    KeptForm()->Clear();
    SetAccountStatus("login_form");
  } else if (op == "edit_form1") {
    AddMessage("<OK>");
    // The user is already logged in, so the reply only refreshes the account data before the edit
    // form opens; Login is not called.
    if (context_ != nullptr) context_->HandleApiReply(&reply, "icons");
    KeptForm()->Clear();
    SetAccountStatus("edit_form2");
  } else if (op == "q7_account") {
    AddMessage("<OK>" + Translate("Changes saved!"));
    if (context_ != nullptr) context_->HandleApiReply(&reply, "icons");
    KeptForm()->Clear();
    SetAccountStatus("reg");
  } else {
    AddMessage("Operation " + HtmlEscape(op) + " not processed");
    SetAccountStatus("Home");
  }
}

void TOrvHomeAccount::ReplyFailed(const std::string& op, TXMLNode& reply, TOrvAPI& api) {
  if (op == "q7_new") {
    const std::string result = reply.GetPathText("result");
    // Removes just the rejected value: a result starting with "E" clears the email, one with "H"
    // the ID. Everything else stays filled in for the next try.
    if (result.starts_with("E")) KeptForm()->DeleteChildByTag("email");
    if (result.starts_with("H")) KeptForm()->DeleteChildByTag("id");
    ShowReplyErrors(api, "");
    SetAccountStatus("create_form");
    return;
  }
  // Leads each failed operation back to the form it came from. "edit_form1" can appear here
  // because HandleReply renames that login.
  static const std::pair<std::string_view, std::string_view> kRetry[] = {
      {"q7_login", "login_form"},
      {"q7_recover", "recover_form"},
      {"q7_password", "password_form"},
      {"edit_form1", "edit_form1"},
      {"q7_account", "edit_form2"}};
  for (const auto& [failed, form] : kRetry) {
    if (op != failed) continue;
    ShowReplyErrors(api, "");
    SetAccountStatus(std::string(form));
    return;
  }
  AddMessage("Operation " + HtmlEscape(op) + " not processed");
  SetAccountStatus("Home");
}

void TOrvHomeAccount::ShowReplyErrors(TOrvAPI& api, const std::string& text) {
  const TXMLNode& node = api.Node();
  const std::string failure = node.GetPathText("http_failure");
  if (!failure.empty()) {
    // No reply of the service came: say what happened instead.
    AddMessage(BreakableWords(HtmlEscape(failure)));
    return;
  }
  AddMessage(Translate("Error messages from server:"));
  // err_msg is preferred; err is used only when that is empty.
  std::string error = node.GetPathText("q7api > err_msg");
  if (error.empty()) error = node.GetPathText("q7api > err");
  std::string http = node.GetPathText("http_error");
  // "Error code: 200" says that the transfer itself went well, so it would only confuse beside the
  // service's own error.
  if (http.find("200") != std::string::npos) http.clear();
  std::string line = text + " - " + HtmlEscape(ReplyText(error)) + " " + HtmlEscape(http);
  // With text, error and http all empty the line is " - " plus one space, 4 bytes, so there is
  // nothing to show. A single character of error text already makes it 5.
  if (line.size() < 5) {
    line += " " + Translate("Unknown error") + " " +
            Translate("check your internet connection and try again.");
  }
  AddMessage(line);
}

}  // namespace orv
