// Link dispatch and the command table of the course administrators.

#include <QFile>
#include <optional>

#include "drawing/Painter.h"
#include "foundation/Files.h"
#include "foundation/TextHelpers.h"
#include "foundation/UiWords.h"
#include "shell/Modules.h"
#include "shell/ShellAdmin.h"
#include "shell/admin/AppAdmin.h"
#include "shell/admin/AppNavigation.h"

namespace orv {

namespace {

// Turns link texts into actions. HandleLink offers a link to the navigation, the instruments and
// the language handling in that order, then splits it as scheme:command=value,rest for
// ExecuteCommand. A link that lacks a scheme or command goes to the parent module instead.
// ExecuteCommand writes data, history or options, or runs a cmd command. A true result means that
// the link was taken.
constexpr int kLinkGuardStep = 1000;
constexpr int64_t kRatingHideMs = 890;

bool IsNumber(const std::string& text) {
  return IsNumeric(text);
}

// The number of a text IsNumber accepted; nullopt when it does not fit.
std::optional<int64_t> ToInt64(const std::string& text) {
  try {
    size_t used = 0;
    const int64_t value = std::stoll(text, &used);
    // stoll stops quietly at the first character it cannot use, so the length check rejects a
    // partly read text. A number too large for 64 bits throws and ends in nullopt.
    if (used == text.size()) return value;
  } catch (...) {
  }
  return std::nullopt;
}

// The rating panel of an overlay painter: its item named "rating_panel".
TPainter* FindRatingPanel(QObject* root) {
  if (root == nullptr) return nullptr;
  // The search covers all levels below root, and an object of that name that is not a TPainter is
  // passed over.
  for (QObject* child : root->findChildren<QObject*>(QStringLiteral("rating_panel")))
    if (auto* panel = dynamic_cast<TPainter*>(child)) return panel;
  return nullptr;
}

}  // namespace

bool TAppAdmin::HandleLink(const std::string& link) {
  if (link.empty()) return false;
  if (Navigation != nullptr && Navigation->ExecuteNavigationLink(link)) return true;
  if (Instruments && Instruments->HandleLink(link)) return true;
  // 0 means the link is not about languages and the search goes on. Other results end it: 2 goes
  // to the start, 3 shows the page of the menu path, and the rest need nothing more here.
  switch (ShellAdmin().HandleLanguageLink(link)) {
    case 0:
      break;
    case 2:
      if (Navigation != nullptr)
        Navigation->GoToStart("* ");
      else
        UpdatePage(3001, 1);
      return true;
    case 3:
      UpdatePage(3001, 0);
      ShowPageCode(GetMenuPath());
      return true;
    default:
      return true;
  }
  // "cmd:12=3,4" becomes scheme cmd, command 12, value 3 and rest 4, and ends as Notify(12, 3, 4).
  std::string rest = link;
  std::string scheme, command, value;
  CutToken(rest, scheme, ":", true);
  CutToken(rest, command, "=", true);
  CutToken(rest, value, ",", true);
  if (!scheme.empty() && !command.empty()) return ExecuteCommand(scheme, command, value, rest);
  auto* module = dynamic_cast<TOrvModule*>(parent());
  // LinkGuard is raised while the module runs, so a link the module sends back here without a
  // scheme is refused instead of recursing. Adding and subtracting the step keeps whatever
  // LinkGuard held before.
  if (module != nullptr && LinkGuard < kLinkGuardStep) {
    LinkGuard += kLinkGuardStep;
    bool handled = false;
    try {
      handled = module->ExecuteCommand(link);
    } catch (...) {
      // Without this the guard would stay raised after an exception and shut out later module
      // links.
      LinkGuard -= kLinkGuardStep;
      throw;
    }
    LinkGuard -= kLinkGuardStep;
    return handled;
  }
  return false;
}

bool TAppAdmin::ExecuteCommand(const std::string& scheme, const std::string& command,
                               const std::string& value, const std::string& rest) {
  if (scheme == "data") {
    TXMLNode* node = GetDataFile();
    // Each dot goes one node deeper: "a.b.c" walks through a and b, and the text is set on c after
    // the loop.
    size_t from = 0;
    for (size_t dot = command.find('.'); dot != std::string::npos;
         from = dot + 1, dot = command.find('.', from))
      node = node->FindPath(command.substr(from, dot - from));
    node->FindPath(command.substr(from))->SetText(value);
    MarkChanged();
    return true;
  }
  if (scheme == "history") {
    GetHistoryNode()->FindPath(command)->SetText(value);
    MarkChanged();
    return true;
  }
  if (scheme == "options") {
    if (command == "ui_language") {
      ShellAdmin().SelectLanguage(value);
    } else {
      SetOption(command, value);
    }
    RefreshPage();
    return true;
  }
  if (scheme != "cmd") return false;
  if (command == "update_ui") {
    UpdatePage(0, 0);
  } else if (command == "test") {
    RunSelfTest();
  } else if (command == "clear_log") {
    ClearDebugLog();
    UpdatePage(0, 0);
  } else if (command == "toggle_option" || command == "option_toggle") {
    ToggleOption(value);
    UpdatePage(0, 0);
  } else if (command == "toggle_midi_sync") {
    ToggleMidiSync();
    UpdatePage(0, 0);
  } else if (command == "open_rating") {
    if (TPainter* panel = FindRatingPanel(OverlayPainter)) ShowRatingPanel(panel, RatingText(0));
  } else if (command.rfind("rating.", 0) == 0) {
    RatingCommand(command.substr(command.find('.') + 1), value);
  } else if (command.rfind("instr_handed.", 0) == 0) {
    // The setting is stored first, so the command named after the dot already runs with it.
    SetInstrHanded(value);
    if (Navigation != nullptr) Navigation->RunCommand(command.substr(command.find('.') + 1));
  } else if (value.empty() && rest.empty() && RunStateCommand(command)) {
    return true;
  } else if (IsNumber(command)) {
    const std::string a = value.empty() ? "0" : value;
    const std::string b = rest.empty() ? "0" : rest;
    // Absent values count as 0, so "cmd:12" becomes Notify(12, 0, 0). One part that is not a
    // number, or does not fit, refuses the whole command.
    const auto code = ToInt64(command);
    const auto va = IsNumber(a) ? ToInt64(a) : std::nullopt;
    const auto vb = IsNumber(b) ? ToInt64(b) : std::nullopt;
    if (!code || !va || !vb) return false;
    return Notify(*code, *va, *vb);
  } else {
    return false;
  }
  return true;
}

bool TAppAdmin::RunStateCommand(const std::string& command) {
  if (command == "start")
    Start();
  else if (command == "pause")
    Pause();
  else if (command == "resume")
    Resume();
  else if (command == "stop")
    Stop();
  else
    return false;
  return true;
}

void TAppAdmin::RatingCommand(const std::string& key, const std::string& value) {
  const auto rating = IsNumber(value) ? ToInt64(value) : std::nullopt;
  if (key.empty() || std::isdigit(static_cast<unsigned char>(key[0])) || !rating) return;
  SetRating(key, static_cast<int>(*rating));
  if (TPainter* panel = FindRatingPanel(OverlayPainter)) {
    // Showing the panel again sets its marks from the rating just stored, before the delayed
    // hiding.
    ShowRatingPanel(panel, RatingText(0));
    panel->HideAfter(kRatingHideMs);
  }
}

void TAppAdmin::ShowPageCode(const std::string& code) {
  if (HtmlViewer) ShowPage(HtmlViewer, code);
}

void TAppAdmin::ClearDebugLog() {
  // The file name is appended directly, so the folder has to end in a separator. Opening with
  // Truncate empties the file, and a failed open is ignored.
  const std::string folder = GetTempFolder();
  ForceDirectoriesW(folder);
  QFile file(QString::fromStdString(folder + "debug_log.txt"));
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.close();
}

}  // namespace orv
