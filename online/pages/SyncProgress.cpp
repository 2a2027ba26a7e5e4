/*
 * Shows the progress of an online sync as a page over the main window: a row with a count for each
 * kind of step, the errors on top, and at the end the result with what can be done next. Each
 * report changes the info_ node or a flag and then rebuilds the page through LoadHV, so BuildPage
 * draws from that state alone. A run begins with Start, counts steps and errors, and ends with
 * SetComplete, which starts the countdown to closing. Closing only posts a message to the main
 * form; ShowSyncProgress is what releases the page.
 */
#include "online/pages/SyncProgress.h"

#include <QCoreApplication>
#include <array>
#include <string_view>
#include <utility>

#include "foundation/AppStrings.h"
#include "foundation/Clock.h"
#include "foundation/FileQueries.h"
#include "foundation/TextEscapes.h"
#include "foundation/Timer.h"
#include "foundation/xml/XmlNode.h"
#include "online/AccountContext.h"
#include "online/FolderSync.h"
#include "platform/CommandEvent.h"
#include "platform/WidgetAlign.h"
#include "platform/html/HtmlView.h"
#include "shell/MainFormRef.h"
#include "shell/WindowCover.h"

namespace orv {

// The one page in use, or null. InitFrame sets it; DoneFrame and the destructor clear it, but only
// while it still points to the page that is going, so that a newer page is not lost.
Tfr_sync_progress* SyncProgressPage = nullptr;

namespace {

constexpr int64_t kCloseAfterMs = 10000;
constexpr int64_t kCloseWithInstallerMs = 30000;
constexpr int64_t kCloseWithErrorsMs = 60000;
// Tag of the row that collects error texts. Its value is HTML, while the other rows hold a number,
// so the code tells it apart wherever values are read or shown.
constexpr std::string_view kErrorKey = "Error";
constexpr std::string_view kValueAttr = "value";
// The button's link, the focus and ExecuteCommand all compare or use this text, so it stands in
// one place.
constexpr std::string_view kLoginLink = "cmd:login_again";

// A step row's caption in the language in force.
std::string StepCaption(std::string_view key) {
  if (key == kErrorKey) return Translate("Error");
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kCaptions = {{
      {"LocalFiles", "Local files"},
      {"Updated", "Total received from server"},
      {"OldFiles", "Old files updated"},
      {"NewFiles", "New files received"},
      {"NewSent", "New files sent"},
      {"Merged", "Merged files"},
      {"Unchanged", "Unchanged files"},
      {"Committed", "Sent to server"},
      {"NewVer", "New version available"},
      {"Reload", "Reload"},
  }};
  for (const auto& [step, caption] : kCaptions) {
    if (step == key) return Translate(caption);
  }
  // A step that has no caption in the table shows under its own key, untranslated.
  return std::string(key);
}

// A step row's caption cell. Its lines break only at its blanks: a caption
// without one, as a Japanese one is, stands on one line, never cut inside its
// word.
std::string CaptionCell(const std::string& caption) {
  const bool one_word = caption.find(' ') == std::string::npos;
  return std::string("<td width=\"49%\" align=right") + (one_word ? " nowrap" : "") +
         "><span class=step>" + caption + "</span></td>";
}

// The offer to log in, framed as a button.
std::string LoginButton() {
  return "<p align=center><table cellspacing=0 cellpadding=10 align=center border=1><tr><td "
         "align=center><font size=+2><a href=" +
         std::string(kLoginLink) + ">" + Translate("Login") + "</a></font></td></tr></table></p>";
}

TXMLNode* FindStep(TXMLNode& info, std::string_view key) {
  for (TXMLNode* child : info) {
    if (child->Tag() == key) return child;
  }
  return nullptr;
}

}  // namespace

Tfr_sync_progress::Tfr_sync_progress(QWidget* owner, AccountContext* context)
    : TOrvFrame(owner), context_(context) {
  // Ticks every 100 ms to compare the clock with deadline_, and stays off until ArmClose starts
  // it.
  Timer1 = new TTimer(this);
  Timer1->SetInterval(100);
  Timer1->SetEnabled(false);
  Timer1->OnTimer = [this] { Timer1Timer(); };
}

Tfr_sync_progress::~Tfr_sync_progress() {
  if (SyncProgressPage == this) SyncProgressPage = nullptr;
}

void Tfr_sync_progress::InitFrame() {
  SyncProgressPage = this;
  // Has to exist before the first LoadHV, since BuildPage writes nothing without it.
  info_ = std::make_unique<TXMLNode>("info");
  EnsureHtmlView();
  LoadHV();
  TOrvFrame::InitFrame();
}

void Tfr_sync_progress::DoneFrame() {
  // Timer and handler go first, so that no tick reaches the page while its data is being released.
  Timer1->SetEnabled(false);
  Timer1->OnTimer = nullptr;
  info_.reset();
  if (SyncProgressPage == this) SyncProgressPage = nullptr;
  TOrvFrame::DoneFrame();
}

// Makes a page that has already shown a run ready for the next one. Timer1 may still be running
// from before; with deadline_ at 0 its ticks do nothing.
bool Tfr_sync_progress::Start() {
  deadline_ = 0;
  waits_for_learner_ = false;
  progress_ = 0;
  failed_ = false;
  cancelling_ = false;
  login_offered_ = false;
  installer_downloaded_ = false;
  installer_version_.clear();
  running_version_.clear();
  if (info_) info_->Clear();
  LoadHV();
  return true;
}

// An empty name starts the run over. Otherwise the row is made at its first report with "1" and
// counts up from there. The name must not be "Error": that row's value is HTML, and std::stoll
// throws on text that is no number.
void Tfr_sync_progress::CountStep(const std::string& name) {
  if (name.empty()) {
    Start();
    return;
  }
  TXMLNode* step = FindStep(*info_, name);
  if (step == nullptr) step = info_->AddChild(name);
  if (step->GetText().empty()) step->SetText(StepCaption(name));
  const std::string value = step->GetAttr(kValueAttr);
  step->SetAttr(kValueAttr, value.empty() ? "1" : std::to_string(std::stoll(value) + 1));
  LoadHV();
}

// Later errors are added to the same row, one below the other, and the row moves to the top each
// time. The text is escaped here because BuildPage writes the value as it is.
void Tfr_sync_progress::AddError(const std::string& text) {
  if (text.empty()) return;
  TXMLNode* step = FindStep(*info_, kErrorKey);
  if (step == nullptr) step = info_->AddChild(kErrorKey);
  step->MoveToFirst();
  step->SetText(StepCaption(kErrorKey));
  std::string lines = step->GetAttr(kValueAttr);
  if (!lines.empty()) lines += "<br>";
  lines += "<font color=red>" + HtmlEscape(text) + "</font>";
  step->SetAttr(kValueAttr, lines);
  LoadHV();
}

// The order matters: ArmClose picks a longer delay when an installer was downloaded, which
// ReadNewVersion finds out, and LoadHV draws what both have set.
void Tfr_sync_progress::SetComplete(bool failed) {
  progress_ = 100;
  failed_ = failed;
  ReadNewVersion();
  ArmClose();
  LoadHV();
}

// Works before and after the end of the run. Before it, only the flag is set and SetComplete's
// call of ArmClose obeys it; after it, ArmClose runs again here and stops a countdown that has
// already begun.
void Tfr_sync_progress::OfferLogin() {
  login_offered_ = true;
  if (IsComplete()) ArmClose();
  LoadHV();
}

// The page offers Cancel only while a handler is set, so an empty function takes the link and its
// shortcut away.
void Tfr_sync_progress::SetOnCancel(std::function<void()> handler) {
  OnCancel = std::move(handler);
  cancelling_ = false;
  LoadHV();
}

void Tfr_sync_progress::CancelRun() {
  if (IsComplete() || cancelling_ || !OnCancel) return;
  // Set before the handler runs, so that a second call from inside it returns at once and the
  // handler is called only once per run.
  cancelling_ = true;
  OnCancel();
  LoadHV();
}

void Tfr_sync_progress::ReadNewVersion() {
  // Cleared first, so that a missing context or no download leaves nothing of an earlier run on
  // the page.
  installer_downloaded_ = false;
  installer_version_.clear();
  running_version_.clear();
  if (context_ == nullptr) return;
  const TNewVersionInfo info = context_->GetNewVersionInfo();
  if (!info.downloaded) return;
  installer_downloaded_ = true;
  installer_version_ = info.version;
  running_version_ = GetFileVersion(QCoreApplication::applicationFilePath().toStdString());
}

void Tfr_sync_progress::BuildPage(std::vector<std::string>& lines) {
  if (!info_) return;
  // The whole width: at the largest text size a step's caption keeps room
  // beside its count.
  lines.push_back("<table cellspacing=0 cellpadding=4 width=100% align=center border=0>");
  lines.push_back(
      "<tr><td colspan=3 align=center><img src=\"resources:img/misc/cloud_64.png\"><br><font "
      "size=+2>" +
      Translate("Online Sync") + "</font></td></tr>");
  lines.push_back(
      "<tr valign=center height=\"100\"><td colspan=3 align=center valign=center "
      "height=\"100\"><center>");
  const bool complete = IsComplete();
  // Tells by the row whether there were errors; it is separate from failed_. A run that finished
  // can still have some and then shows "COMPLETE" with the note below it.
  const bool errors = FindStep(*info_, kErrorKey) != nullptr;
  if (!complete) {
    lines.push_back(
        "<img src=\"resources:img/misc/wait64x64.gif\" width=\"64\" height=\"64\" transp />");
    if (cancelling_) {
      lines.push_back("<p align=center>" + Translate("Cancelling...") + "</p>");
    } else if (OnCancel) {
      lines.push_back("<p align=center><font size=+1><a href=cmd:cancel_sync>" +
                      Translate("Cancel") + "</a></font></p>");
      // Escape is bound to the cancel link only while that link is shown; once cancelling, neither
      // is there.
      lines.push_back("<shortcut key=esc href=\"cmd:cancel_sync\" />");
    }
  } else {
    if (failed_) {
      lines.push_back("<font color=red>" + Translate("The sync did not finish") + "</font>");
    } else {
      lines.push_back(Translate("COMPLETE"));
      if (errors) lines.push_back("<br>" + Translate("(With errors)"));
    }
    if (installer_downloaded_) {
      lines.push_back(
          "<p align=center><table cellspacing=0 cellpadding=15 bgcolor=#FFFFA0 align=center "
          "border=1><tr><td align=center><font size=+2 color=#101010>" +
          Translate("The latest version of ORV3 has been downloaded.") +
          "<br><a href=cmd:install_new_version>" + Translate("Install it now") + "</a></font>" +
          "<p><font size=-1 color=#101010>" + Translate("Installed version:") + " " +
          HtmlEscape(running_version_) + "<br>" + Translate("Latest version:") + " " +
          HtmlEscape(installer_version_) + "</font>" + "</td></tr></table></p>");
    }
  }
  if (complete) {
    if (login_offered_) lines.push_back(LoginButton());
    lines.push_back("<p align=center><font size=+1><a href=cmd:end_sync>" +
                    Translate("Back to Orvelle") + "</a></font>");
    lines.push_back("<shortcut key=esc href=\"cmd:end_sync\" />");
    lines.push_back("<shortcut key=back href=\"cmd:end_sync\" />");
  }
  lines.push_back("</center></td></tr>");
  for (TXMLNode* step : *info_) {
    std::string value = step->GetAttr(kValueAttr);
    // At the end the count of this row says nothing useful, so a word tells whether the installer
    // has arrived.
    if (step->Tag() == "NewVer" && complete) {
      value = installer_downloaded_ ? Translate("Downloaded") : Translate("Not downloaded");
    }
    if (step->Tag() != kErrorKey) value = "<b>" + value + "</b>";
    // Captioned anew at each build: a language taken over during the run
    // shows in every row, not only in the rows reported after it.
    lines.push_back("<tr valign=top>" + CaptionCell(StepCaption(step->Tag())) +
                    "<td width=2%>&nbsp;</td><td width=49% class=value>" + value + "</td></tr>");
  }
  lines.push_back("</table>");
}

void Tfr_sync_progress::LoadHV() {
  TOrvFrame::LoadHV();
  HtmlView* view = htmlView();
  // A rebuild may leave no link focused. One is picked again only if the view holds its window's
  // focus and has no focused link, so the keyboard is not taken from another widget or from a link
  // the user chose.
  if (view == nullptr || view->window()->focusWidget() != view || view->FocusedLink() >= 0) return;
  if (!IsComplete()) {
    view->FocusLinkTo("cmd:cancel_sync");
    return;
  }
  view->FocusLinkTo(login_offered_ ? std::string(kLoginLink) : "cmd:end_sync");
}

void Tfr_sync_progress::ArmClose() {
  if (login_offered_) {
    // A page that asks the learner for something stays until it is left.
    deadline_ = 0;
    Timer1->SetEnabled(false);
    waits_for_learner_ = true;
    return;
  }
  Timer1->SetEnabled(true);
  // The first call fixes the time. A further call, such as a second SetComplete, does not put the
  // closing off.
  if (deadline_ != 0) return;
  const bool errors = info_ && FindStep(*info_, kErrorKey) != nullptr;
  // Errors come first: with errors and a downloaded installer the page stays 60 seconds, not 30.
  // At a tick count of 5000 that gives a deadline of 65000.
  const int64_t delay = errors                  ? kCloseWithErrorsMs
                        : installer_downloaded_ ? kCloseWithInstallerMs
                                                : kCloseAfterMs;
  deadline_ = GetTickCount64() + delay;
}

void Tfr_sync_progress::Timer1Timer() {
  if (deadline_ != 0 && GetTickCount64() > deadline_) ClosePage();
}

// Does not hide the page itself but tells the main form, with param saying why, for instance
// kSyncEndedLogIn. Deadline and timer are cleared first, so that no later tick posts the message
// again.
void Tfr_sync_progress::ClosePage(int64_t param) {
  deadline_ = 0;
  waits_for_learner_ = false;
  Timer1->SetEnabled(false);
  if (QWidget* form = ApplicationMainForm()) PostCommand(form, kMsgSyncEnded, param);
}

// Cancels a running sync, or closes a finished page that is counting down or waiting for the
// learner. In any other state, such as while cancelling, it returns false and leaves the key
// unhandled.
bool Tfr_sync_progress::KeyEscape() {
  if (!IsComplete() && OnCancel && !cancelling_) {
    CancelRun();
    return true;
  }
  if (deadline_ == 0 && !waits_for_learner_) return false;
  ClosePage();
  return true;
}

bool Tfr_sync_progress::KeyEnter() {
  // Enter never cancels a running sync.
  return IsComplete() && KeyEscape();
}

bool Tfr_sync_progress::ExecuteCommand(const std::string& text) {
  if (text == "cmd:end_sync") {
    ClosePage();
    return true;
  }
  if (text == kLoginLink) {
    ClosePage(kSyncEndedLogIn);
    return true;
  }
  if (text == "cmd:cancel_sync") {
    CancelRun();
    return true;
  }
  if (text == "cmd:install_new_version") {
    // The page closes here only when the installer could not be started; otherwise it stays as it
    // is.
    if (context_ == nullptr || !context_->RunNewVersionInstaller()) ClosePage();
    return true;
  }
  return TOrvFrame::ExecuteCommand(text);
}

void ShowSyncProgress(bool show, AccountContext* context) {
  if (show) {
    if (SyncProgressPage == nullptr) {
      QWidget* form = ApplicationMainForm();
      if (form == nullptr) return;
      // The keys reach the page alone while it covers the window.
      new TWindowCover(MakeFrame<Tfr_sync_progress>(form, context));
    }
    // Read again because a new page enters itself here in InitFrame; the check covers the case
    // that it did not.
    Tfr_sync_progress* page = SyncProgressPage;
    if (page == nullptr) return;
    SetAlign(page, TAlign::alClient);
    // Also runs for a page that is already open, so showing it again always begins with empty
    // rows.
    page->Start();
    page->show();
    page->raise();
    return;
  }
  if (Tfr_sync_progress* page = SyncProgressPage) {
    // The handler is dropped before the release, so that a tick still to come cannot call into a
    // page that is going away.
    page->Timer1->OnTimer = nullptr;
    page->ReleaseFrame();
  }
}

}  // namespace orv
