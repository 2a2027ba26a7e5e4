// What the account page shows for each status: the waiting page, the forms,
// the account's details and the unregistered user's start page with the
// recent users.

#include <algorithm>
#include <array>
#include <utility>

#include "foundation/AppStrings.h"
#include "foundation/TextEscapes.h"
#include "foundation/UiWords.h"
#include "foundation/xml/XmlNode.h"
#include "online/AccountContext.h"
#include "online/pages/HomeAccount.h"
#include "online/pages/HomeAccountText.h"
#include "shell/PageHead.h"
#include "shell/TextPacking.h"

namespace orv {

namespace {

// The limit holds for each pass of WriteRecentUsers, not for both together: up to 13 remembered
// users and up to 13 others can be listed.
constexpr int kMaxRecentUsers = 13;
// Longest key taken from a "login@" status; BuildPage cuts off what goes beyond it.
constexpr size_t kMaxKeyInLink = 100;
constexpr const char* kWaitPicture = "resources:img/misc/wait200x200.gif";
constexpr int kWaitingDots = 8;
// A form's table: at most this wide.
constexpr const char* kFormWidth = "30em";
// The unregistered panel and the recent users side by side where the pane
// has room for both at these widths, one below the other where it has not.
constexpr const char* kPanelWidth = "24em";
constexpr const char* kRecentUsersWidth = "18em";

// What this returns goes into the HTML as it stands, so a translated text may carry markup. The
// exception here is a form's submit caption, which WriteFormEnd escapes because it stands inside
// an attribute.
std::string T(std::string_view text) {
  return Translate(text);
}

// The raw material of both label functions. The texts are plain, not HTML: whoever writes them
// into a page must escape them first.
struct TLabelParts {
  std::string handle;
  std::string name;
  std::string key;
  bool show_key = true;
};

// The stored handle and name of a record and whether its key adds anything.
TLabelParts LabelParts(const TXMLNode* record) {
  TLabelParts parts;
  GetIconData(record, "handle", parts.handle);
  GetIconData(record, "name", parts.name);
  // Handle and name are decoded here, before the comparisons below, so these and the labels work
  // on the text a reader sees. The record is used unchecked; both label functions turn away null
  // first.
  parts.handle = ReplyText(parts.handle);
  parts.name = ReplyText(parts.name);
  parts.key = record->Tag();
  const std::string& key = parts.key;
  const std::string& handle = parts.handle;
  // A new account's default nickname is "ORV" and the digits of its key "U…".
  const bool default_pair = (handle.size() >= 3 && key == "U" + handle.substr(3)) ||
                            (!key.empty() && handle == "ORV" + key.substr(1));
  // With key "U123" and handle "ORV123" the handle without its first three characters gives "123",
  // and "U" before it is the key again, so the key is left out. The size and empty tests above
  // must come first in their conditions, since substr throws when it starts beyond the end of the
  // text.
  parts.show_key = !(key == parts.name || key == handle || default_pair);
  return parts;
}

std::string StatusLink(const std::string& status, const std::string& caption) {
  return "<a href=\"account_status:" + status + "\">" + caption + "</a>";
}

// Leaves the table open: the caller adds its rows and the closing tag, as WriteFormEnd does for
// forms and WriteRecentUsers for its lists. Width is in percent; the title cell spans the columns
// only when there are several.
void WriteTableHeader(const std::string& title, int width, int columns,
                      std::vector<std::string>& lines) {
  lines.push_back("<p><table cellspacing=0 cellpadding=8 border=1 width=\"" +
                  std::to_string(width) + "%\">");
  lines.push_back(
      "<tr bgcolor=blue><td" +
      (columns > 1 ? " colspan=\"" + std::to_string(columns) + "\">" : std::string(">")) +
      "<font color=\"white\">&nbsp;" + title + "</font></td></tr>");
}

void WriteParagraph(const std::string& text, std::vector<std::string>& lines) {
  lines.push_back("<br>");
  lines.push_back(text);
  lines.push_back("<br>&nbsp;");
}

// Stands on its own inside a column of the details page, while ActionRow below gives the same
// content as a table row and works only between the table tags of WriteUnregisteredPanel.
std::string ActionBlock(const std::string& status, const std::string& caption,
                        const std::string& text) {
  return "<p><font size=+2>" + StatusLink(status, caption) + "</font><br>" + text + "</p>";
}

std::string ActionRow(const std::string& status, const std::string& caption,
                      const std::string& text) {
  return "<tr valign=top><td width=100%><font size=+2>" + StatusLink(status, caption) +
         "</font><br>" + text + "</td></tr>";
}

// The login time of a record: its "login_time" child, else the attribute.
std::string LoginTime(const TXMLNode* record) {
  std::string time = record->GetPathText("login_time");
  return time.empty() ? record->GetAttr("login_time") : time;
}

// The name the learner of the record Key logs in with: the record's stored
// nickname; the key itself (which the service takes too) when none is stored.
std::string LoginName(const TXMLNode* users, const std::string& key) {
  if (users != nullptr) {
    // Only the first non-empty handle of a matching record ends the search early; a record without
    // one lets the loop run on to the key. The handle is already decoded, and WriteInput escapes
    // it again when it fills the field.
    for (const TXMLNode* record : *users) {
      if (record->Tag() != key) continue;
      const std::string handle = LabelParts(record).handle;
      if (!handle.empty()) return handle;
    }
  }
  return key;
}

}  // namespace

// Decoding moves past each entity it replaces, so nothing is decoded twice: "&amp;lt;" becomes
// "&lt;", not "<". An ampersand that begins none of the five entities is copied like any other
// character.
std::string ReplyText(std::string_view text) {
  static constexpr std::array<std::pair<std::string_view, char>, 5> kEntities = {
      {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}}};
  std::string out;
  // Enough for any input, because an entity of several characters shrinks to one and everything
  // else keeps its length.
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    bool matched = false;
    if (text[i] == '&') {
      for (const auto& [entity, c] : kEntities) {
        if (text.substr(i).starts_with(entity)) {
          out += c;
          i += entity.size();
          matched = true;
          break;
        }
      }
    }
    if (!matched) out += text[i++];
  }
  return out;
}

// Handle "ann", name "Ann Lee" and key "U7" give "ann (Ann Lee) U7"; when the name equals the
// handle, the brackets are left out. A null record gives an empty label.
std::string UserLabelText(const TXMLNode* record) {
  if (record == nullptr) return {};
  const TLabelParts parts = LabelParts(record);
  std::string label = parts.handle;
  if (!parts.name.empty() && parts.name != parts.handle) label += " (" + parts.name + ")";
  if (parts.show_key) label += " " + parts.key;
  return label;
}

// Builds the same label as UserLabelText, but escapes each stored part before joining them, so the
// font tag around a small key is the only markup in the result. A change to the order or the
// brackets belongs in both functions.
std::string TOrvHomeAccount::UserLabel(const TXMLNode* record, bool small) {
  if (record == nullptr) return {};
  const TLabelParts parts = LabelParts(record);
  std::string label = HtmlEscape(parts.handle);
  if (!parts.name.empty() && parts.name != parts.handle)
    label += " (" + HtmlEscape(parts.name) + ")";
  if (parts.show_key) {
    const std::string key = " " + HtmlEscape(parts.key);
    label += small ? "<font size=-1>" + key + "</font>" : key;
  }
  return label;
}

std::string TOrvHomeAccount::BackStatus() const {
  return LoggedIn() ? "reg" : "unreg";
}

// The old focus field is dropped first, so a page without a focused input leaves none behind. The
// waiting page returns before the message and the kept form are touched: both last through any
// number of its rebuilds and are there when the reply sets the next status.
void TOrvHomeAccount::BuildPage(std::vector<std::string>& lines) {
  TempNode()->DeleteChildByTag("autofocus");
  if (status_.starts_with("online@")) {
    WriteWaitingPage(lines);
    return;
  }
  lines.push_back("<h2>" + T("ORV Account") + (LoggedIn() ? "" : " - " + T("Unregistered")) +
                  "</h2>");
  // The place just below the heading, remembered because the message is inserted there later if no
  // input has taken it.
  const size_t top = lines.size();
  std::string message;
  if (!message_.empty()) {
    // The text goes in unescaped, since messages are joined with "<p>" and may hold the "<OK>"
    // mark. Whoever adds outside text to a message has to escape it beforehand.
    const bool ok = message_.find("<OK>") != std::string::npos;
    message = std::string("<p class=message><font color=") + (ok ? "green" : "red") +
              " size=+1><b>" + message_ + "</b></font></p>";
    // A message shows in one build only. From here on the local copy carries it, so the next
    // rebuild starts without one.
    message_.clear();
  }
  if (status_.starts_with("login@")) {
    const std::string key = status_.substr(status_.find('@') + 1, kMaxKeyInLink);
    const TXMLNode* users = context_ != nullptr ? context_->GetUsersNode() : nullptr;
    // Putting the name into the kept form is what fills the field: WriteForm reads "id" back from
    // there and, finding it set, gives the focus to the password. This branch returns before the
    // form is dropped, and each rebuild writes the name anew.
    KeptForm()->FindNode("id", true)->SetText(LoginName(users, key));
    WriteFormWithMessage("login_form", message, top, lines);
    return;
  }
  // A status outside this list falls through to the details or the start page, so a new form needs
  // its name here as well as a branch in WriteForm.
  static constexpr std::array<std::string_view, 6> kForms = {
      "recover_form", "password_form", "login_form", "edit_form2", "edit_form1", "create_form"};
  if (std::find(kForms.begin(), kForms.end(), status_) != kForms.end()) {
    WriteFormWithMessage(status_, message, top, lines);
  } else {
    if (!message.empty()) lines.push_back(message);
    if (LoggedIn())
      WriteDetails(lines);
    else
      WriteUnregisteredPage(lines);
  }
  // The kept fields serve one build after the reply. Later builds of the same form start from
  // empty fields, or from the stored values in "edit_form2". This has to follow the writing of the
  // form, which reads them.
  TempNode()->DeleteChildByTag("form");
}

void TOrvHomeAccount::WriteFormWithMessage(const std::string& name, const std::string& message,
                                           size_t top, std::vector<std::string>& lines) {
  // Hands the message to WriteInput through the member: the input with the focus writes it and
  // empties the member. What is still there after WriteForm was taken by no input, as with
  // "edit_form2", and goes in at top.
  message_for_field_ = message;
  WriteForm(name, lines);
  // A form whose fields take no keyboard has it above the form.
  if (!message_for_field_.empty())
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(top), message_for_field_);
  message_for_field_.clear();
}

void TOrvHomeAccount::WriteWaitingPage(std::vector<std::string>& lines) {
  lines.push_back("<p>" + T("Connecting with ORV server..."));
  lines.push_back(std::string("<p><img src=\"") + kWaitPicture + "\" transp />");
  // The picture is still: a row of dots grows while the call runs.
  std::string dots;
  // The row holds one to eight dots and then starts over: tick 0 shows one, tick 7 shows eight,
  // tick 8 one again.
  for (int i = 0; i <= waiting_ticks_ % kWaitingDots; ++i) dots += "&#9679; ";
  lines.push_back("<p><font size=+2 color=#808080>" + dots + "</font>");
}

// ---- forms ----

void TOrvHomeAccount::WriteFormStart(const std::string& title, const std::string& name,
                                     std::vector<std::string>& lines) {
  // Opens form, block, table, row, cell and font, in that order; WriteFormEnd closes them in
  // reverse. The inputs go between the two calls, and the form's name is sent out as its action.
  lines.push_back("<form action=\"" + name + "\">");
  // As wide as a form reads well, or the pane where that is narrower.
  lines.push_back(std::string("<div style=\"max-width:") + kFormWidth + "\">");
  WriteTableHeader(title, 100, 1, lines);
  lines.push_back("<tr bgcolor=#F0F0F0><td><font color=black>&nbsp;");
}

// The Back link is written after the form is closed, so it submits nothing; it only sets the
// status that BackStatus gives for a user who is logged in or not.
void TOrvHomeAccount::WriteFormEnd(const std::string& caption, std::vector<std::string>& lines) {
  WriteParagraph("<input type=submit name=submit value=\"" + HtmlEscape(caption) + "\" " +
                     WithinPane(RowStyleDark()) + ">",
                 lines);
  lines.push_back("</font></td></tr></table>");
  lines.push_back("</div>");
  lines.push_back("</form>");
  lines.push_back("<p>");
  lines.push_back(StatusLink(BackStatus(), WordBack()));
  lines.push_back("</p>&nbsp;");
}

// At most one input of a form should ask for the focus: the name is stored in a single node, so a
// later one would replace it, and the message goes to the first. Without a label the bare field is
// written, with no line breaks around it.
void TOrvHomeAccount::WriteInput(const std::string& label, const std::string& name,
                                 const std::string& value, bool focus, const std::string& type,
                                 std::vector<std::string>& lines) {
  if (focus) {
    TempNode()->FindNode("autofocus", true)->SetText(name);
    // Why the form came back stands just above where the learner goes on.
    if (!message_for_field_.empty()) lines.push_back(message_for_field_);
    message_for_field_.clear();
  }
  // A password never comes back into a page.
  const std::string shown = type == "password" ? std::string() : HtmlEscape(value);
  // The value stands inside an attribute, so it has to be escaped by now. The view is told to take
  // no more than 80 characters.
  const std::string field = "<input type=\"" + type + "\" name=\"" + name + "\" value=\"" + shown +
                            "\" size=60 maxlength=80 " + WithinPane(RowStyleLight()) + " />";
  if (label.empty()) {
    lines.push_back(field);
    return;
  }
  lines.push_back("<br>" + label);
  WriteParagraph(field, lines);
}

void TOrvHomeAccount::WriteForm(const std::string& name, std::vector<std::string>& lines) {
  if (name == "login_form") {
    // Just one of the two fields takes the focus: the name while it is unknown, otherwise the
    // password. After a refused login the user therefore goes on at the password with the name
    // still filled in.
    const std::string id = KeptValue("id");
    WriteFormStart(T("Login"), name, lines);
    WriteInput(T("Nickname or email:"), "id", id, id.empty(), "text", lines);
    WriteInput(T("Password:"), "pw", "", !id.empty(), "password", lines);
    WriteFormEnd(T("Login"), lines);
  } else if (name == "create_form") {
    WriteFormStart(T("Create an ORV account"), name, lines);
    WriteInput(T("Choose a nickname:"), "id", KeptValue("id"), true, "text", lines);
    lines.push_back("<font size=-1 color=gray>" +
                    T("Letters and numbers only. Min 3, max 30 characters") + "</font><br>");
    WriteInput(T("Email address:"), "email", KeptValue("email"), false, "text", lines);
    WriteInput(T("Your name (optional, but nice to have):"), "name", KeptValue("name"), false,
               "text", lines);
    WriteFormEnd(T("Create account"), lines);
  } else if (name == "recover_form") {
    WriteFormStart(T("Recover password"), name, lines);
    WriteParagraph(T("Enter the email address associated with your ORV account, and we'll send "
                     "you a new password."),
                   lines);
    // A refused address comes back as typed, to be mended.
    WriteInput(T("Email address:"), "email", KeptValue("email"), true, "text", lines);
    WriteFormEnd(T("Send me a new password"), lines);
  } else if (name == "password_form") {
    WriteFormStart(T("Change password"), name, lines);
    WriteInput(T("Old password:"), "pw", "", true, "password", lines);
    WriteInput(T("New password:"), "pw2", "", false, "password", lines);
    WriteFormEnd(T("Change password"), lines);
  } else if (name == "edit_form1") {
    WriteFormStart(T("Update account"), name, lines);
    WriteParagraph(T("Here you can update name, email and other account details."), lines);
    WriteParagraph(T("Enter your password to start."), lines);
    WriteInput(T("Password:"), "pw", "", true, "password", lines);
    WriteFormEnd(T("Connect to account"), lines);
  } else if (name == "edit_form2") {
    // Refused edits come back as typed; otherwise the stored values show.
    const bool kept = KeptValue("action") == "edit_form2";
    // Stored values come with XML entities and are decoded before WriteInput escapes them for the
    // page; kept ones are used as they were submitted. Coming from "edit_form1" the kept action is
    // another one, so the stored values show. Without a context they are empty.
    const auto value = [&](const std::string& key) {
      return kept ? KeptValue(key)
                  : ReplyText(context_ != nullptr ? context_->GetUserCredential(key) : "");
    };
    WriteFormStart(T("Update account"), name, lines);
    // No input of this form asks for the focus, so a message ends up above the form and no
    // autofocus name is left.
    WriteInput(T("Name"), "name", value("name"), false, "text", lines);
    WriteInput(T("Email"), "email", value("email"), false, "text", lines);
    WriteInput(T("Backup email (optional)"), "email2", value("email2"), false, "text", lines);
    WriteInput(T("Affiliate PayPal (optional)"), "paypal", value("paypal"), false, "text", lines);
    lines.push_back("<hr>");
    WriteInput(T("Enter your password to authorize the changes:"), "pw", "", false, "password",
               lines);
    WriteFormEnd(T("Save changes"), lines);
  }
}

// ---- account details ----

std::string TOrvHomeAccount::DetailValue(const std::string& key, const std::string& value) const {
  // A given value wins over the stored credential, and an empty result shows as "-". Rows with an
  // empty key, such as the client ID, never ask the context for a credential.
  std::string text = value;
  if (text.empty() && !key.empty() && context_ != nullptr)
    text = ReplyText(context_->GetUserCredential(key));
  return text.empty() ? "-" : HtmlEscape(text);
}

// Uses context_ without a check for the code and client ID rows, so it may run only for a
// logged-in user; BuildPage calls it under that condition.
void TOrvHomeAccount::WriteDetails(std::vector<std::string>& lines) {
  const auto row = [&](const std::string& caption, const std::string& key,
                       const std::string& value) {
    // The cell itself keeps its text on one line: the view breaks Japanese
    // between any two characters unless the block around them says not to.
    lines.push_back("<tr><td class=caption width=50 nowrap><b><nobr>" + caption +
                    ":</nobr></b></td><td width=10>&nbsp;</td><td class=value>" +
                    DetailValue(key, value) + "</td></tr>");
  };
  // Three cells of one row, or three blocks one below the other.
  const auto column = [&](const char* width, const std::string& heading) {
    // Opens a block or a cell that the matching column_end has to close. Both follow
    // stacked_details_, which must not change while the page is written. The widths, 30, 30 and 40
    // percent, count only side by side.
    lines.push_back(stacked_details_
                        ? "<div style=\"margin-top:1em\"><b>" + heading + "</b>"
                        : std::string("<td width=") + width + " valign=top><b>" + heading + "</b>");
  };
  const std::string column_end = stacked_details_ ? "</div>" : "</td>";
  if (!stacked_details_) {
    lines.push_back("<table cellspacing=0 cellpadding=0 border=0>");
    lines.push_back("<tr>");
  }
  column("30%", T("DETAILS"));
  lines.push_back("<br>&nbsp;<br>");
  // This inner table lines up captions and values in either layout; it must be closed before
  // column_end, which closes the column around it.
  lines.push_back("<table cellspacing=0 cellpadding=0 border=0>");
  row(T("Nickname"), "handle", "");
  row(T("Name"), "name", "");
  row(T("ORV code"), "", context_->GetActiveUserName());
  row(T("Client ID"), "", context_->GetAccountClientId());
  lines.push_back("<tr><td colspan=3><b><nobr>" + T("Email") + ":</nobr></b><br>" +
                  DetailValue("email", "") + "</td></tr>");
  lines.push_back("</table>");
  lines.push_back(column_end);

  column("30%", T("MANAGE"));
  lines.push_back(ActionBlock("edit_form1", T("Update account"), T("Update name, email, etc.")));
  lines.push_back(
      ActionBlock("password_form", T("Change password"), T("Change account password.")));
  lines.push_back(
      ActionBlock("recover_form", T("Recover password"), T("Get a new password by email.")));
  lines.push_back(column_end);

  column("40%", T("LOGOUT"));
  // Switch and Logout differ in the status they set, "unreg" against "logout". Keep the two apart:
  // their texts promise a different way back in, with a click or with the password.
  lines.push_back(
      ActionBlock("unreg", T("Switch"),
                  T("Log out of this account.") + " " + T("You can login again with a click.")));
  lines.push_back(ActionBlock("logout", T("Logout"),
                              T("Log out of this account.") + " " +
                                  T("You'll need to enter the password to login again. ")));
  lines.push_back(
      ActionBlock("wipe", T("Erase"),
                  T("Log out of this account and erase all its data on this computer.") + " " +
                      T("The data on your online ORV account is not affected.") + " "));
  lines.push_back(column_end);
  if (!stacked_details_) lines.push_back("</tr></table>");
}

// ---- unregistered user ----

void TOrvHomeAccount::WriteUnregisteredPage(std::vector<std::string>& lines) {
  // The list is written into a buffer of its own first, because whether it is empty decides if the
  // panel needs a column at all. Side by side the two columns take 24 + 18 = 42em and the blank
  // between them.
  std::vector<std::string> users;
  WriteRecentUsers(users);
  if (users.empty()) {
    WriteUnregisteredPanel(lines);
    return;
  }
  const auto column = [](const char* width) {
    return std::string("<div style=\"display:inline-block;vertical-align:top;width:") + width +
           ";max-width:100%\">";
  };
  lines.push_back(column(kPanelWidth));
  WriteUnregisteredPanel(lines);
  lines.push_back("</div> " + column(kRecentUsersWidth));
  lines.insert(lines.end(), users.begin(), users.end());
  lines.push_back("</div>");
}

void TOrvHomeAccount::WriteUnregisteredPanel(std::vector<std::string>& lines) {
  const std::string spacer = "<tr height=\"34\"><td colspan=3>&nbsp;</td></tr>";
  // No empty line after it: at the largest text that line alone pushes the
  // first action half below a small window's edge.
  lines.push_back("<p>" + T("ORV is running in unregistered mode."));
  lines.push_back("<p><table cellspacing=0 cellpadding=0 border=0 width=100%>");
  lines.push_back(ActionRow("login_form", T("LOGIN"),
                            T("If you already have an ORV account, login to get all your courses "
                              "and training data on this computer.")));
  lines.push_back(spacer);
  lines.push_back(
      ActionRow("create_form", T("CREATE"), T("If you don't have an ORV account, create it now.")));
  lines.push_back(spacer);
  lines.push_back(ActionRow("recover_form", T("FORGOT?"),
                            T("If you lost your password, we'll send you a new one.")));
  lines.push_back("</table>");
}

// Adds no line at all when there is no context, no users node or no user to list;
// WriteUnregisteredPage relies on that to tell that the second column is not needed.
void TOrvHomeAccount::WriteRecentUsers(std::vector<std::string>& lines) {
  TXMLNode* users = context_ != nullptr ? context_->GetUsersNode() : nullptr;
  if (users == nullptr) return;
  std::vector<TXMLNode*> records;
  for (int i = 0; i < users->Count(); ++i) {
    TXMLNode* record = users->GetChild(i);
    if (record->Tag() != "unreg" && record->Tag() != "none") records.push_back(record);
  }
  // Sorts pointers, so the users node keeps its order. Times are compared as text, which gives the
  // order in time only if they are stored in a form that sorts that way. A record without a time
  // compares lowest and so comes last in the lists, which run backwards.
  std::stable_sort(records.begin(), records.end(), [](const TXMLNode* a, const TXMLNode* b) {
    return LoginTime(a) < LoginTime(b);
  });
  // Writes one group, latest login first. The spacer and header wait for the first matching
  // record, so a group without users leaves no empty table behind.
  const auto pass = [&](bool remembered, const std::string& title, const std::string& spacer) {
    int listed = 0;
    for (auto it = records.rbegin(); it != records.rend() && listed < kMaxRecentUsers; ++it) {
      TXMLNode* record = *it;
      // Only the exact value "1" counts as remembered; a missing attribute puts the record in the
      // second group. Records skipped here do not use up the limit.
      if ((record->GetAttr("remember") == "1") != remembered) continue;
      if (listed == 0) {
        lines.push_back(spacer);
        WriteTableHeader(title, 100, 2, lines);
      }
      // Both links carry a reference to the record's node, not its key; RecentUserRecord looks the
      // record up again when one is clicked.
      const std::string reference = NodeToRef(record);
      lines.push_back("<tr><td><a href=\"account:login=" + reference + "\">" +
                      UserLabel(record, true) + "</a></td><td><a href=\"account:wipeuser=" +
                      reference + "\">" + T("Erase") + "</a></td></tr>");
      ++listed;
    }
    if (listed > 0) lines.push_back("</table>");
  };
  pass(true, T("Recent users - click to login"), "<p>&nbsp;</p>");
  pass(false, T("Recent users - local login"), "<br>&nbsp;<br>");
}

}  // namespace orv
