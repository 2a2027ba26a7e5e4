// The trainer's textual side: page links and commands, the settings kept in
// the course's local data document, manual mode with its four presets, and
// the settings and guidelines pages.

#include "eartraining/Edge.h"
#include "eartraining/Edges.h"
#include "eartraining/EnvelopeTrainer.h"
#include "eartraining/GraphNodes.h"
#include "eartraining/TrainerAdmin.h"
#include "eartraining/TrainerHistory.h"
#include "eartraining/TrainerText.h"
#include "foundation/AppStrings.h"
#include "foundation/Codecs.h"
#include "foundation/DebugLog.h"
#include "foundation/TextHelpers.h"
#include "foundation/xml/ObjectRefs.h"
#include "foundation/xml/XmlFile.h"

namespace orv {

namespace {

std::string T(const std::string& text) {
  return Translate(text);
}

// The pages a view shows.
constexpr int kGuidelinesPage = 1;
constexpr int kSettingsPage = 2;

std::string JoinPage(const std::vector<std::string>& lines) {
  std::string html;
  for (const std::string& line : lines) html += line + "\n";
  return html;
}

// Accepts exactly "p1" to "p4"; "p5", "p10" and "P1" fail. ChoosePreset and SelectPresetStep test
// link text with it before they use the text as a node name.
bool IsPresetTag(std::string_view tag) {
  return tag.size() == 2 && tag[0] == 'p' && tag[1] >= '1' && tag[1] <= '4';
}

}  // namespace

// ---- link entry -------------------------------------------------------------------

bool ExecuteEnvelopeLink(std::string_view link) {
  // The expected form is "envtrn:<ref>=<command>". The ref ends at the first '=', so the command
  // may hold further ones: "envtrn:abc=manual:preset=p1" splits into the ref "abc" and the command
  // "manual:preset=p1". A ref shorter than three characters is refused.
  if (!link.starts_with("envtrn:")) return false;
  const std::string_view rest = link.substr(link.find(':') + 1);
  const size_t eq = rest.find('=');
  if (eq == std::string_view::npos || eq < 3) return false;
  auto* trainer = RefToObjectOf<TEnvelopeTrainer>(rest.substr(0, eq));
  if (trainer == nullptr) return false;
  // Exceptions thrown by a command end here: they are logged and the caller gets false, the same
  // answer as for a link nobody handles.
  try {
    return trainer->ExecuteCommand(rest.substr(eq + 1));
  } catch (const std::exception& e) {
    LogError(std::string("Trainer link failed: ") + e.what());
  } catch (...) {
    LogError("Trainer link failed");
  }
  return false;
}

std::string TEnvelopeTrainer::MakeLink(std::string_view command, std::string_view caption,
                                       bool bold) {
  // A bold caption stands for the choice already in force, so it is written without a link.
  // Otherwise the text must keep the form that ExecuteEnvelopeLink splits again.
  if (bold) return "<b>" + std::string(caption) + "</b>";
  return "<a href=\"envtrn:" + NodeToRef(this) + "=" + std::string(command) + "\">" +
         std::string(caption) + "</a>";
}

// ---- commands -----------------------------------------------------------------------

bool TEnvelopeTrainer::ExecuteCommand(std::string_view command) {
  // The first match wins, and the order matters: manual and key commands come first, then start
  // and stop, then the active question, and last the settings and the history reset. True means
  // the text was recognised, not that something changed; the result of ExecuteManualCommand, for
  // one, is dropped.
  std::string text(command);
  if (text.starts_with("manual:")) {
    ExecuteManualCommand(text);
    return true;
  }
  if (text.starts_with("onkey=")) {
    TouchActivity();
    const std::string code = text.substr(text.find('=') + 1);
    // Code 27 is Escape. With no active edge it is not handled here and falls through to the tests
    // below as plain text.
    if (code == "27" && ActiveEdge != nullptr) {
      Stop();
      return true;
    }
    if (code == "32" && ActiveEdge == nullptr) {
      Start();
      return true;
    }
    // The idle case of the space key has returned above, so ActiveEdge is set here and can be used
    // without another test.
    if (code == "32") {
      if (History != nullptr) History->LogActivity("default", 60, false);
      return ActiveEdge->Continue();
    }
    // Other keys go on as if their code were the command: "onkey=49" becomes "49", which the
    // active question may take as an answer.
    text = code;
  }
  // While an edge is active, "start" is not taken here and is offered to the question instead.
  if (text == "start" && ActiveEdge == nullptr) {
    Start();
    return true;
  }
  if (text == "stop") {
    Stop();
    return true;
  }
  if (ActiveEdge != nullptr && ActiveEdge->ExecuteQuestionCommand(text)) {
    TouchActivity();
    if (History != nullptr) History->LogActivity("default", 60, false);
    return true;
  }
  // The lower-case copy serves the prefix test alone. Name and value are cut from the original
  // text because SetOption compares names with their capitals: "SET:OptionI3=7" gives "OptionI3"
  // and "7".
  const std::string lower = LowerAsciiText(text);
  for (const char* prefix : {"set:", "option:", "setoption:", "setting:", "settings:"}) {
    if (!lower.starts_with(prefix)) continue;
    const std::string rest = text.substr(text.find(':') + 1);
    const size_t eq = rest.find('=');
    const std::string name = rest.substr(0, eq);
    // Without a '=' the whole rest is the name and the value is empty. Values are cut at 10000
    // characters.
    const std::string value = eq == std::string::npos ? std::string() : rest.substr(eq + 1, 10000);
    if (SetOption(name, value)) {
      if (SettingsViewer != nullptr) SettingsViewer->SetShownPage(0);
      WriteSettingsPage(true);
    }
    return true;
  }
  // Reported as handled even when the user answers No, since the result of ConfirmAndRun is not
  // passed on.
  if (text == "reset_history" || text == "reset") {
    ConfirmAndRun(T("All training history until now will be ignored and training will restart "
                    "from zero.") +
                      " " + T("Continue?"),
                  &TEnvelopeTrainer::ResetHistory);
    return true;
  }
  if (text == "restore_history") {
    ConfirmAndRun(
        T("All training history will be used again by the trainer.") + " " + T("Continue?"),
        &TEnvelopeTrainer::RestoreHistory);
    return true;
  }
  return false;
}

bool TEnvelopeTrainer::ConfirmAndRun(const std::string& question,
                                     bool (TEnvelopeTrainer::*action)()) {
  // Without an Admin nobody can be asked, so the action does not run.
  if (Admin == nullptr || !Admin->ConfirmYesNo(question)) return false;
  const bool done = (this->*action)();
  // The page is written after the action because its recover link depends on whether a reset is
  // pending by then.
  WriteSettingsPage(true);
  return done;
}

// Only "manual:preset=p1" .. "p4" and "manual:step@<preset>.<line id>=<step>"
// with an existing line change anything; link text never makes other nodes.
bool TEnvelopeTrainer::ExecuteManualCommand(std::string_view command) {
  // "manual:preset=p2" passes "p2" on. With Ctrl held, the preset being left is copied into the
  // chosen one. A refused tag, or the preset already in use, ends here with false and without
  // saving.
  if (command.find(":preset=") != std::string_view::npos) {
    const bool ctrl = CtrlDownQuery && CtrlDownQuery();
    if (!ChoosePreset(command.substr(command.find('=') + 1), ctrl)) return false;
  }
  if (command.find(":step@") != std::string_view::npos) {
    const std::string_view rest = command.substr(command.find('@') + 1);
    const size_t eq = rest.find('=');
    const std::string_view path = rest.substr(0, eq);
    const size_t dot = path.find('.');
    // Both separators must be found before the cuts below: npos + 1 wraps to 0 and would hand on
    // the whole text as the step.
    if (eq == std::string_view::npos || dot == std::string_view::npos) return false;
    return SelectPresetStep(path.substr(0, dot), path.substr(dot + 1), rest.substr(eq + 1));
  }
  SaveLocalData();
  return true;
}

bool TEnvelopeTrainer::ChoosePreset(std::string_view tag, bool copyCurrent) {
  if (!IsPresetTag(tag)) return false;
  // The old preset has to be fetched before the attribute changes, since GetCurrentPreset reads
  // that attribute.
  TXMLNode* old = GetCurrentPreset();
  GetPresets()->SetAttr("preset", tag);
  TXMLNode* current = GetCurrentPreset();
  // Both calls give the same node when the tag was already in force, including "p1" while no
  // preset had been stored yet.
  if (current == old) return false;
  if (copyCurrent) {
    current->Clear(false);
    current->Assign(old);
  }
  SaveLocalData();
  return true;
}

bool TEnvelopeTrainer::SelectPresetStep(std::string_view preset, std::string_view line,
                                        std::string_view step) {
  // The line must exist in the trainer before its id is used as a path, because FindPath makes
  // missing nodes. The named preset is changed whether or not it is the current one.
  if (!IsPresetTag(preset) || line.empty() || FindLine(line) == nullptr) return false;
  GetPresets()->FindPath(preset)->FindPath(line)->SetAttr("step", step);
  SaveLocalData();
  return true;
}

// ---- settings ---------------------------------------------------------------------------

TXMLNode* TEnvelopeTrainer::GetLocalData() {
  return Admin == nullptr ? nullptr : Admin->GetDataFile();
}

void TEnvelopeTrainer::SaveLocalData() {
  // Without a data document nothing is written; presets kept under the trainer's own node then
  // last as long as the trainer.
  if (TXMLNode* data = GetLocalData()) data->Save("\t");
}

TXMLNode* TEnvelopeTrainer::GetOptionsNode() {
  TXmlDataFile* data = Admin == nullptr ? nullptr : Admin->GetDataFile();
  // The options hang under the trainer's type name, so trainers that give the same type name share
  // one stored mode.
  return data == nullptr ? nullptr : data->GetOptionsNode()->FindPath(GetTypeName());
}

TTrainerMode TEnvelopeTrainer::GetMode() {
  TXMLNode* options = GetOptionsNode();
  const std::string letter = options == nullptr ? std::string() : options->GetPathText("mode");
  // The mode is stored as one letter whose position in kTrainerModeLetters is the enum value. A
  // missing document, an empty or longer text and an unknown letter all give tmAuto. Reordering
  // the letters would change the meaning of stored modes.
  if (letter.size() != 1) return tmAuto;
  const size_t at = kTrainerModeLetters.find(letter[0]);
  return at == std::string_view::npos ? tmAuto : static_cast<TTrainerMode>(at);
}

void TEnvelopeTrainer::SetMode(TTrainerMode mode) {
  if (mode >= 0 && static_cast<size_t>(mode) < kTrainerModeLetters.size()) {
    const std::string letter(1, kTrainerModeLetters[static_cast<size_t>(mode)]);
    TXMLNode* options = GetOptionsNode();
    // The page is refreshed just when the stored letter changes, and after it is stored, because
    // RefreshPage reads the mode back through GetMode. Without an options node the mode is not
    // kept.
    if (options != nullptr && options->GetPathText("mode") != letter) {
      options->FindPath("mode")->SetText(letter);
      SaveLocalData();
      RefreshPage();
    }
  }
  if (Gui != nullptr) {
    Gui->ResetHover();
    Gui->Repaint();
  }
}

bool TEnvelopeTrainer::SetOption(std::string_view name, std::string_view value) {
  // The name must be "OptionI" and one more character: "OptionI3" sets option 3, while "OptionI7"
  // is ignored by the range test below. True comes back even for ignored input, so ExecuteCommand
  // rewrites the settings page in either case.
  if (!IsIntegerText(value) || !name.starts_with("OptionI") || name.size() != 8) return true;
  const int n = name[7] - '0';
  if (n >= 1 && n <= 5) SetOptionI(n, ParseInt64(value, 0));
  return true;
}

int64_t TEnvelopeTrainer::GetOptionI(int n) {
  TXmlDataFile* data = Admin == nullptr ? nullptr : Admin->GetDataFile();
  // The key is "I" and the number, such as "I3", and goes straight to the document, not through
  // the node of GetOptionsNode.
  return data == nullptr ? 0 : data->GetOptionInt64("I" + std::to_string(n));
}

void TEnvelopeTrainer::SetOptionI(int n, int64_t value) {
  if (TXmlDataFile* data = Admin == nullptr ? nullptr : Admin->GetDataFile())
    data->SetOptionInt64("I" + std::to_string(n), value);
}

// ---- presets --------------------------------------------------------------------------------

TXMLNode* TEnvelopeTrainer::GetPresets() {
  // With a document the presets are stored under "presets" and the trainer's tag, apart from those
  // of other tags. Without one they live in "~presets" below the trainer itself, so callers get a
  // node either way.
  TXMLNode* data = GetLocalData();
  TXMLNode* presets =
      data != nullptr ? data->FindPath("presets")->FindPath(Tag()) : FindPath("~presets");
  // The four presets are added on first use, while the node has no children.
  if (presets->Count() == 0) {
    for (const char* tag : {"p1", "p2", "p3", "p4"}) presets->AddChild(tag);
  }
  return presets;
}

TXMLNode* TEnvelopeTrainer::GetCurrentPreset() {
  TXMLNode* presets = GetPresets();
  std::string tag = presets->GetAttr("preset");
  // ChoosePreset writes the attribute; until then the first preset counts as current.
  if (tag.empty()) tag = "p1";
  return presets->FindPath(tag);
}

// ---- history reset ------------------------------------------------------------------------

bool TEnvelopeTrainer::ResetHistory() {
  if (History == nullptr) return false;
  // The edges stay in place here and lose just their "status", so a running question need not be
  // stopped, unlike in RestoreHistory. The candidates are built again afterwards because the
  // status they could rest on is gone.
  History->RequestReset();
  TEdges* edges = GetEdges();
  for (int i = 0; i < edges->Count(); ++i) edges->GetChild(i)->DeleteChildByTag("status");
  BuildCandidates();
  return true;
}

bool TEnvelopeTrainer::RestoreHistory() {
  if (History == nullptr || !History->IsResetRequested()) return false;
  // The rebuild frees every edge: nothing may still train one.
  Stop();
  // Despite its name this call undoes the pending reset and reads the files again. It has to come
  // before Prepare, which builds the edges anew from the history.
  History->ApplyReset();
  Prepare(true);
  return true;
}

void TEnvelopeTrainer::ReloadHistory() {
  if (History == nullptr) return;
  // The settings page tells whether a reset is in force: it is built again
  // from the history read now when it shows.
  if (SettingsViewer != nullptr) SettingsViewer->SetShownPage(0);
  TEdges* edges = GetEdges();
  // Without edges there is no graph to rebuild, so reading the lines again is enough. The
  // exercise's sub name is passed while the history has no folder yet.
  if (edges == nullptr || edges->Count() == 0) {
    History->Reload(History->HasFolder() ? std::string() : GetHistorySubName());
    return;
  }
  // The rebuild reads the history and frees every edge.
  Stop();
  // Forced, because Prepare otherwise builds only when there are no edges, and here there are
  // some.
  Prepare(true);
}

// ---- pages ------------------------------------------------------------------------------------

void TEnvelopeTrainer::WriteOptionsHtml(std::vector<std::string>& lines) {
  // Nothing to reset where no history can be kept.
  if (History == nullptr || !History->HasFolder()) return;
  lines.push_back("<h3>" + T("Reset history") + "</h3>");
  lines.push_back("<ul>");
  lines.push_back("<li>");
  lines.push_back(
      MakeLink("reset_history", T("Ignore training history and restart AI training from zero.")));
  // The recover link appears under the same condition that RestoreHistory checks before it acts.
  if (History->IsResetRequested()) {
    lines.push_back("<p><li>");
    lines.push_back(T("Some older training history is being ignored."));
    lines.push_back(MakeLink("restore_history", T("Recover ignored training history.")));
  }
  lines.push_back("</ul>");
}

std::string TEnvelopeTrainer::GetPageHead() {
  return Admin == nullptr ? std::string("<html><body>") : Admin->HtmlPageHead();
}

void TEnvelopeTrainer::WriteSettingsPage(bool force) {
  if (SettingsViewer == nullptr) return;
  // The shown page number works as a cache mark: an unforced call leaves a finished page alone.
  // Setting the number to 0, as ReloadHistory does, makes the next call build it again.
  if (!force && SettingsViewer->GetShownPage() == kSettingsPage) return;
  SettingsViewer->SetShownPage(kSettingsPage);
  std::vector<std::string> lines{GetPageHead()};
  lines.push_back("<h2>" + T("Settings") + "</h2>");
  // WriteOptionsHtml adds nothing when no history can be kept; an unchanged line count is how this
  // is noticed.
  const size_t before = lines.size();
  WriteOptionsHtml(lines);
  if (lines.size() == before) lines.push_back(T("No settings required"));
  lines.push_back("</body></html>");
  SettingsViewer->LoadHtml(JoinPage(lines), true);
}

void TEnvelopeTrainer::ShowGuidelinesPage() {
  // The guidelines are loaded once and kept until another page number is set on the viewer.
  if (InfoViewer == nullptr || InfoViewer->GetShownPage() == kGuidelinesPage) return;
  InfoViewer->SetShownPage(kGuidelinesPage);
  std::vector<std::string> lines{GetPageHead()};
  // The course book's renderer fills in the page.
  if (Admin != nullptr) Admin->RenderPageState(Admin->GetCourseCode(), InfoPageName, lines, 0);
  lines.push_back("</body></html>");
  InfoViewer->LoadHtml(JoinPage(lines), false);
}

void TEnvelopeTrainer::RefreshPage() {
  // At most one of the three views is shown: the guidelines in tmInfo, the settings in tmSettings
  // and the exercise in the other modes. The pages are filled here, when their mode is entered,
  // and the settings unforced so that a finished page is kept.
  const TTrainerMode mode = GetMode();
  const bool info = mode == tmInfo;
  const bool settings = mode == tmSettings;
  if (Gui != nullptr) Gui->SetShown(!info && !settings);
  if (InfoViewer != nullptr) InfoViewer->SetVisible(info);
  if (SettingsViewer != nullptr) SettingsViewer->SetVisible(settings);
  if (info) ShowGuidelinesPage();
  if (settings) WriteSettingsPage(false);
  NotifyChanged(0, 0);
}

}  // namespace orv
