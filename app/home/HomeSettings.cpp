/*
 * Writes the settings page as HTML and carries out the commands behind its links. BuildPage puts
 * the sections together; theme, logs and MIDI appear only in developer mode. Links come back as
 * text to ExecuteCommand, which changes the setting and in most cases posts a reload, so the page
 * shows the new state. Rendering sets two members that the sections depend on: whether device rows
 * are stacked, and the status text that WriteLogs uses up.
 */
#include "app/home/HomeSettings.h"

#include <algorithm>

#include "app/OrvSettings.h"
#include "app/admin/OrvAdmin.h"
#include "foundation/AppStrings.h"
#include "foundation/FileQueries.h"
#include "foundation/ProcessState.h"
#include "foundation/TextEscapes.h"
#include "foundation/xml/XmlNode.h"
#include "platform/AudioOutput.h"
#include "platform/html/HtmlView.h"
#include "sound/AudioVolume.h"
#include "sound/BassSynth.h"

namespace orv {

// The page that was initialised last, or null. InitFrame sets it, and the destructor clears it
// only if it still points at that page.
TOrvHomeSettings* SettingsPage = nullptr;

namespace {

constexpr const char* kSectionBreak = "<br>&nbsp;<p><hr>";
// These limits decide which size links are offered: at 7 "Smaller" is left out, at 32 "Larger".
constexpr int kMinFontSize = 7;
constexpr int kMaxFontSize = 32;
constexpr size_t kMaxThemeName = 100;
// Ten characters fit easily into 64 bits, so std::stoll cannot overflow on a number cut to this
// length. The device number uses the same limit.
constexpr size_t kMaxSchemeText = 10;
constexpr int kNormalSpeed = 10000;

// The text after the first "=" of Link, at most Limit characters.
std::string ValueOf(const std::string& link, size_t limit) {
  // "cmd:theme=dark" gives "dark". A further "=" stays in the value, and a link without one gives
  // an empty text.
  const size_t equals = link.find('=');
  return equals == std::string::npos ? std::string() : link.substr(equals + 1, limit);
}

void WriteUserLines(std::vector<std::string>& lines) {
  lines.push_back(Translate("Version:") + " " + GetFileVersion(""));
  if (OrvAdmin == nullptr || !OrvAdmin->IsLoggedIn()) {
    lines.push_back("<br>" + Translate("User:") + " " + Translate("Unregistered"));
    return;
  }
  // The learner by the name the start page shows, not the account's key.
  lines.push_back("<br>" + Translate("User:") + " " + HtmlEscape(OrvAdmin->GetUserNickname()));
  lines.push_back("<br>" + Translate("Client ID") + ": " + HtmlEscape(OrvAdmin->GetClientIdText()));
}

void WriteTextSize(std::vector<std::string>& lines) {
  // Without OrvAdmin the size is taken as 12, which lies inside the limits, so both links are
  // shown.
  const int size = OrvAdmin != nullptr ? OrvAdmin->GetFontSize() : 12;
  lines.push_back("<h3>" + Translate("Text") + "</h3>");
  std::string line = "<p>" + Translate("Text size") + ": ";
  if (size > kMinFontSize)
    line += "<font size=-1><a href=\"font.dec\">" + Translate("Smaller") + "</a></font> &middot; ";
  line += " <nobr>" + Translate("Current size") + "</nobr> ";
  if (size < kMaxFontSize)
    line += " &middot; <font size=+1><a href=\"font.inc\">" + Translate("Larger") + "</a></font> ";
  lines.push_back(line);
}

// Between a device's name and its action: a new cell, or a new line of the
// same cell in the stacked table.
std::string ActionCellStart(bool stacked) {
  // Either form leaves a font and a cell open, which the end of the row in WriteDeviceRow closes.
  return stacked ? "<br>" : "</font></td><td><font color=black>";
}

// Name goes into the row as it is, so the caller must have escaped it.
void WriteDeviceRow(int number, const std::string& name, bool enabled, int64_t stored, bool stacked,
                    std::vector<std::string>& lines) {
  // A disabled row is not shown as selected, even when its number is the stored one.
  const bool selected = enabled && number == stored;
  const char* background = selected ? "yellow" : enabled ? "white" : "silver";
  std::string row = std::string("<tr bgcolor=\"") + background + "\"><td><font color=black>" +
                    (number == 0 ? std::string("-") : std::to_string(number)) +
                    "</font></td><td><font color=black>" + name + ActionCellStart(stacked) +
                    "<nobr>";
  if (selected) {
    row += Translate("Selected");
  } else if (enabled) {
    row +=
        "<a href=\"cmd:BassDevice=" + std::to_string(number) + "\">" + Translate("Select") + "</a>";
  } else {
    row += "<font color=gray>" + Translate("Disabled") + "</font>";
  }
  row += "</font></td></tr>";
  lines.push_back(row);
}

void WriteAudio(bool stacked, std::vector<std::string>& lines) {
  lines.push_back("<h3>" + Translate("Audio") + "</h3>");
  lines.push_back("<p>" + Translate("Status:") + " " +
                  (IsBassReady() ? Translate("OK")
                                 : Translate("No audio! Check your computer audio settings.")));
  // Without a configuration the number is 0, which marks the system default's row.
  const int64_t stored = LocalConfig != nullptr ? GetBassDevice(*LocalConfig) : 0;
  WriteDeviceTable(audio::OutputDeviceNames(), stored, lines, stacked);
}

void WriteTheme(std::vector<std::string>& lines) {
  const std::string theme = LocalConfig != nullptr ? GetTheme(*LocalConfig) : std::string();
  lines.push_back("<h3>Theme (IDE Only)</h3>");
  lines.push_back("<br><a href=cmd:theme=default>Default (" + HtmlEscape(theme) + ")</a>");
  lines.push_back("<br><a href=cmd:theme=bright>Bright</a>");
  lines.push_back("<br><a href=cmd:theme=dark>Dark</a>");
}

// Writes a waiting status once and clears it through the reference, so the next load of the page
// no longer shows it.
void WriteLogs(std::string& status, std::vector<std::string>& lines) {
  lines.push_back("<h3>" + Translate("Runtime logs") + "</h3>");
  lines.push_back("<p><b><a href=\"settings:logs2server\">" +
                  Translate("Send the runtime/error logs to ") + "Kellmoor</a></b>");
  if (!status.empty()) {
    lines.push_back("<p>" + status);
    status.clear();
  }
  lines.push_back(
      "<p>When you report a problem, use the above link to send the runtime and error logs to "
      "Kellmoor, so that the problem can be found.");
  lines.push_back("<p><b><a href=\"about:logs2file\">" +
                  Translate("Save runtime/error logs to file") + "</a></b>");
  // Only named here: saving the logs makes the folder.
  const std::string documents = GetSpecialFolder(CSIDL_PERSONAL);
  lines.push_back(
      "<p>Use the above link to save the runtime and error logs to a local file in my <a "
      "href=\"explore_dir:" +
      HtmlEscape(documents) + "\">Documents Folder</a>.");
}

void WriteMidi(std::vector<std::string>& lines) {
  lines.push_back("<h3>MIDI settings (IDE Only)</h3>");
  std::string line = "<br><a href=cmd:PlayMidi>Test MIDI (play C4)</a>";
  // The link to silence the synth is there only while it plays, which is why the MIDI commands
  // post a reload.
  if (TheSynth != nullptr && TheSynth->IsPlaying())
    line += " &middot; <b><a href=cmd:StopMidi>Silence MIDI</a></b>";
  lines.push_back(line);
  if (TheSynth == nullptr) return;
  std::vector<std::string> diagnostics;
  TheSynth->GetDiagnostics(diagnostics);
  for (const std::string& text : diagnostics) lines.push_back("<br>" + HtmlEscape(text));
}

}  // namespace

// Row 0 is the system default and devices[i] gets number i + 1, so a stored 2 marks devices[1]. A
// stored number past the last device marks no row. With no devices there is no table, just a
// message.
void WriteDeviceTable(const std::vector<std::string>& devices, int64_t stored,
                      std::vector<std::string>& lines, bool stacked) {
  // Every device the driver lists can be opened.
  const bool any_enabled = !devices.empty();
  if (devices.empty()) {
    // A paragraph of its own: it follows the status sentence.
    lines.push_back("<p>" + Translate("No audio devices found."));
    lines.push_back("<br>" + Translate("You need to install a sound card."));
    return;
  }
  lines.push_back("<table border=1 cellspacing=0 cellpadding=5>");
  lines.push_back("<tr><td>#</td><td>" + Translate("Device") + (stacked ? "<br>" : "</td><td>") +
                  Translate("Action") + "</td></tr>");
  // The default device's name stays on one line.
  std::string default_name = HtmlEscape(Translate("System Default"));
  // The name is escaped first, or the "&" of the new entities would be escaped too. The
  // replacement holds no space, so searching on from the same place ends: "System Default" becomes
  // "System&nbsp;Default".
  for (size_t at = default_name.find(' '); at != std::string::npos; at = default_name.find(' ', at))
    default_name.replace(at, 1, "&nbsp;");
  WriteDeviceRow(0, default_name, any_enabled, stored, stacked, lines);
  for (size_t i = 0; i < devices.size(); ++i) {
    WriteDeviceRow(static_cast<int>(i) + 1, HtmlEscape(devices[i]), true, stored, stacked, lines);
  }
  lines.push_back("</table>");
}

TOrvHomeSettings::~TOrvHomeSettings() {
  // Another page may have taken the pointer over since; it must not be cleared then.
  if (SettingsPage == this) SettingsPage = nullptr;
}

void TOrvHomeSettings::InitFrame() {
  EnsureHtmlView();
  if (htmlView() != nullptr) htmlView()->show();
  TOrvFrame::InitFrame();
  SettingsPage = this;
}

void TOrvHomeSettings::BuildPage(std::vector<std::string>& lines) {
  lines.push_back("<h2>" + BreakableWords(HtmlEscape(Translate("ORV Settings"))) + "</h2>");
  WriteUserLines(lines);
  lines.push_back(kSectionBreak);
  WriteTextSize(lines);
  lines.push_back(kSectionBreak);
  WriteAudio(stacked_devices_, lines);
  if (!IsDeveloperMode()) return;
  lines.push_back(kSectionBreak);
  WriteTheme(lines);
  lines.push_back(kSectionBreak);
  WriteLogs(StatusText, lines);
  lines.push_back(kSectionBreak);
  WriteMidi(lines);
}

void TOrvHomeSettings::RenderPage(HtmlView* viewer, int flags) {
  // A message is shown once; the page laid out again shows it too.
  RenderWideOrNarrow(viewer, flags, false, [this, status = StatusText](bool narrow) {
    stacked_devices_ = narrow;
    StatusText = status;
  });
}

void TOrvHomeSettings::FrameResized() {
  TOrvFrame::FrameResized();
  RenderAgainAtANewWidth();
}

void TOrvHomeSettings::Activate() {
  TOrvFrame::Activate();
  LoadHV();
}

bool TOrvHomeSettings::ReloadData() {
  PostReload(true);
  return true;
}

// A known command returns true even when the object it needs is missing or its value is no number;
// nothing is changed then. Other text goes to the base frame.
bool TOrvHomeSettings::ExecuteCommand(const std::string& text) {
  if (text == "maindump") {
    LoadHV();
    return true;
  }
  if (text.starts_with("font.")) {
    if (OrvAdmin != nullptr) {
      // One step per click: from 12, "font.inc" sets 13 and "font.dec" sets 11.
      const int size = OrvAdmin->GetFontSize();
      if (text.find(".inc") != std::string::npos) {
        OrvAdmin->SetFontSize(size + 1);
      } else if (text.find(".dec") != std::string::npos) {
        OrvAdmin->SetFontSize(size - 1);
      }
    }
    PostReload(true);
    return true;
  }
  if (text.starts_with("cmd:PlayMidi")) {
    if (TheSynth != nullptr) {
      // Stops what is playing before the demo song is started, so a second click begins it anew.
      TheSynth->Stop();
      TheSynth->Play(kNormalSpeed);
      TheSynth->AddDemoSong();
      TheSynth->SendEvents();
    }
    PostReload(true);
    return true;
  }
  if (text.starts_with("cmd:StopMidi")) {
    if (TheSynth != nullptr) {
      TheSynth->Stop();
      TheSynth->SendEvents();
    }
    PostReload(true);
    return true;
  }
  if (text.starts_with("cmd:theme=")) {
    // The name is stored as it comes, cut to 100 characters. The change is announced through
    // OrvAdmin, and no reload is posted here.
    if (LocalConfig != nullptr) SetTheme(*LocalConfig, ValueOf(text, kMaxThemeName));
    if (OrvAdmin != nullptr) OrvAdmin->ColorSchemeChanged(true);
    return true;
  }
  if (text.starts_with("cmd:color_scheme=")) {
    const std::string value = ValueOf(text, kMaxSchemeText);
    // The text is tested first because std::stoll throws on text that is no number. The value is
    // then held between -1 and 1000: 5000 becomes 1000, and -7 becomes -1.
    if (IsIntegerText(value) && OrvAdmin != nullptr && OrvAdmin->UserSync() != nullptr)
      SetColorScheme(*OrvAdmin->UserSync(),
                     static_cast<int>(std::clamp<int64_t>(std::stoll(value), -1, 1000)));
    return true;
  }
  if (text.starts_with("cmd:BassDevice=")) {
    const std::string value = ValueOf(text, kMaxSchemeText);
    // The number is the one WriteDeviceRow put into the link, with 0 for the system default. The
    // reload then moves the "Selected" mark.
    if (IsIntegerText(value) && OrvAdmin != nullptr) OrvAdmin->SetBassDevice(std::stoll(value));
    PostReload(true);
    return true;
  }
  return TOrvFrame::ExecuteCommand(text);
}

}  // namespace orv
