// The speed course's pages by view, its page placeholders and its "kva:" links.

#include "foundation/AppStrings.h"
#include "foundation/DebugLog.h"
#include "foundation/ProcessState.h"
#include "foundation/xml/XmlNode.h"
#include "speedcourse/KvaDrills.h"
#include "speedcourse/KvaProfile.h"
#include "speedcourse/KvaTune.h"
#include "speedcourse/pages/KvaAdmin.h"

#include <string>
#include <utility>

namespace orv {

namespace {

// The loop counts as off only when both ends hold these values at once. From 5 with to 99 is still
// a loop, open at its end, and HandleSoloLoopLink and ShiftLoop both test for the pair.
constexpr int kLoopOffFrom = 0;
constexpr int kLoopOffTo = 99;

bool StartsWith(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

bool Contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

// The score with Text beside it where the page has room for both, else
// below it, so that a narrow window never scrolls sideways to the text.
void AppendScoreAndText(std::vector<std::string>& lines, const std::string& score,
                        const std::string& text, bool beside) {
  if (!beside) {
    lines.push_back("<div>" + score + "</div>");
    lines.push_back("<div>" + text + "</div>");
    return;
  }
  lines.push_back("<div style=\"float:left; margin-right:" +
                  std::to_string(TkvaAdmin::kScoreTextGap) + "px;\">" + score + "</div>");
  // The hidden overflow makes the text a column of its own beside the floating score; without it,
  // long text would flow back under the score.
  lines.push_back("<div style=\"overflow:hidden; min-width:" +
                  std::to_string(TkvaAdmin::kScoreTextMinWidth) + "px;\">" + text + "</div>");
}

}  // namespace

// ---- pages ----

void TkvaAdmin::BuildPage(std::vector<std::string>& lines) {
  if (GetActiveView() == kvaViewCourse) {
    TOrvAppAdmin::BuildPage(lines);
    return;
  }
  BuildPage(std::string(), lines);
}

// The page code is ignored: the active view alone decides what is written. PreprocessPage runs
// last, whatever the view, because it works on the finished lines.
void TkvaAdmin::BuildPage(const std::string&, std::vector<std::string>& lines) {
  switch (GetActiveView()) {
    case kvaViewCourse:
      BuildCoursePage(lines);
      break;
    case kvaViewProfile:
      NotifyCode(101);
      GetProfile()->WriteReport(lines, 0);
      break;
    case kvaViewDrills:
      WriteDrillPage(lines);
      break;
    case kvaViewSolo:
      WriteSoloPage(lines);
      break;
    default:
      break;
  }
  PreprocessPage(lines);
}

void TkvaAdmin::WriteDrillPage(std::vector<std::string>& lines) {
  if (DrillId == 0) {
    // With no drill chosen the page is the drills menu, which is given the number of the drill
    // opened last.
    GetBuiltinDrill(lines, kDrillsMenu, GetLastDrill());
    return;
  }
  TXMLNode* node = GetDrillNode();
  // A page written before the learner changed the language is written again.
  if (node->Count() >= 2 && !IsDrillPageWritten(node)) LoadChosenDrill(node->GetPathText("title"));
  // The layout has to be settled before the lines are appended, since it may write the score again
  // and it sets ShownScoreLayout, which the append reads. The argument tells whether the loaded
  // phrase is this drill's own; if not, it must not be used to rewrite this page's score.
  LayOutScorePage(KvaTune->TuneID == DrillId);
  AppendScoreAndText(lines, node->GetPathText("score"), node->GetPathText("html"),
                     ShownScoreLayout.TextBeside);
  if (KvaTune->TuneID != DrillId) {
    // Another view loaded its phrase meanwhile: the drill is loaded again.
    HandleLink(Local()->GetPathText("last_drills_cmd"));
    // For these numbers the phrase takes the drill's number here, whatever loading left in it. The
    // comparison above then matches on the next build and the drill is not loaded once more.
    if (DrillId >= 3600 && DrillId <= 3699) KvaTune->TuneID = DrillId;
  }
}

void TkvaAdmin::WriteSoloPage(std::vector<std::string>& lines) {
  TXMLNode* node = Local()->FindPath("~temp")->FindPath("Solo");
  // The solo phrase is recognised by kDrillPool, not by DrillId, which belongs to the drills view.
  LayOutScorePage(KvaTune->TuneID == kDrillPool);
  std::string help;
  for (const char* line :
       {"Click a bar = start loop ON/OFF", "CTRL-click a bar = end loop ON/OFF",
        "F2,F4,F8 = loop forward (2,4,8 bars)", "SHIFT-F2,F4,F8 = loop back", "F10 = loop OFF"})
    help += "<li>" + Translate(line) + "\n";
  AppendScoreAndText(lines, node->GetPathText("score"), help, ShownScoreLayout.TextBeside);
}

// ---- placeholders ----

std::string TkvaAdmin::ShiftChooser(const char* link, int current) {
  // Writes 13 choices, 0 shown as OFF and 1 to 12 as "+1" to "+12". The current one is bold and
  // has no link; the others append their number to the link, so "kva:toggle_shift_root=" becomes
  // "kva:toggle_shift_root=3", which HandleLink reads back through GetLinkValue.
  std::string text;
  for (int v = 0; v <= 12; ++v) {
    std::string label = v > 0 ? "&nbsp;+" + std::to_string(v) + "&nbsp;" : Translate("OFF");
    if (v == current) {
      if (v > 0) label = "<span style=\"background-color:yellow;\">" + label + "</span>";
      label = "<b>" + label + "</b>";
    } else {
      label = "<a href=\"" + std::string(link) + std::to_string(v) + "\">" + label + "</a>";
    }
    text += " " + label;
  }
  return text;
}

std::string TkvaAdmin::ResolvePageTag(const std::string& tag) {
  if (tag == "demo_bar") return KvaTune != nullptr ? KvaTune->GetBarImageTag(0, true, true) : "";
  if (tag == "kva_version_number") return "3.0";
  if (tag == "TranspRoot") return ShiftChooser("kva:toggle_shift_root=", GetShiftRoot());
  if (tag == "TranspAuto") return ShiftChooser("kva:toggle_shift_auto=", GetShiftAuto());
  if (tag == "DrillFingeringYesNo") return Translate(GetDrillFingering() ? "YES" : "NO");
  // The course's own tags are answered first; the rest go to the base class. An empty answer from
  // there is taken as an unknown tag and logged in developer mode only.
  std::string value = TOrvAppAdmin::ResolvePageTag(tag);
  if (value.empty() && IsDeveloperMode()) LogError("Unknown page placeholder: " + tag);
  return value;
}

// ---- links ----

bool TkvaAdmin::TryOwnLink(const std::string& link, bool def) {
  if (Contains(link, "kva:")) return HandleLink(link);
  (void)def;
  return false;
}

// Gives what follows the first equals sign, so "kva:clip=a=b" gives "a=b". A link without one
// gives an empty text.
std::string TkvaAdmin::GetLinkValue(const std::string& link) {
  const size_t eq = link.find('=');
  return eq == std::string::npos ? std::string() : link.substr(eq + 1, 10000);
}

// The profile is asked first, then the prefixes are tried in order, and what matches none goes to
// the base class. The link is copied because "kva:random_new" replaces it halfway.
bool TkvaAdmin::HandleLink(const std::string& original) {
  std::string link = original;
  if (GetProfile()->HandleCommand(link)) return true;
  if (StartsWith(link, "kva:drills_home")) {
    CloseDrill();
    return true;
  }
  if (StartsWith(link, "kva:demo_sc_start") || StartsWith(link, "kva:demo_start")) {
    Start();
    return true;
  }
  if (StartsWith(link, "kva:demo_reset")) {
    NotifyCode(127);
    return true;
  }
  if (StartsWith(link, "kva:clip=")) {
    PlayClip(GetLinkValue(link) + ".mp3");
    return true;
  }
  if (StartsWith(link, "kva:toggle_")) {
    if (Contains(link, "profile_fingering")) ToggleSyncedFlag("profile_fingering");
    if (Contains(link, "drill_fingering")) ToggleSyncedFlag("drill_fingering");
    if (Contains(link, "solo_fingering")) ToggleSyncedFlag("solo_fingering");
    // A value that is no number changes nothing; the page is rebuilt all the same.
    const auto value = ReadDecimal(GetLinkValue(link));
    if (Contains(link, "shift_root=") && value) SetShiftRoot(*value);
    if (Contains(link, "shift_auto=") && value) SetShiftAuto(*value);
    NotifyCode(121);
    return true;
  }
  if (StartsWith(link, "kva:bar_click_")) {
    HandleSoloLoopLink(link);
    return true;
  }
  if (StartsWith(link, "kva:random_new")) {
    Stop();
    // From here on the link is the drill chosen last, so control falls through to the
    // "kva:drills." branch below. The node's stored page is emptied first, so that the old drill
    // is not found there when ChooseDrill loads it again.
    link = Local()->GetPathText("~last_cmd");
    TXMLNode* node = GetDrillNode();
    node->Clear(true);
    node->SetText("");
  }
  if (StartsWith(link, "kva:drills.")) {
    ChooseDrill(link);
    return true;
  }
  return TOrvAppAdmin::HandleLink(link);
}

namespace {

// The drill number and title of a drill link ("kva:drills." word ":" number
// ";" title). A number that is no number gives 0: no drill chosen.
std::pair<int32_t, std::string> ParseDrillLink(const std::string& link) {
  // For "kva:drills.scale:3601;Fast run" the text after the dot is "scale:3601;Fast run", then
  // "3601;Fast run", which gives 3601 and "Fast run". Without a semicolon the number is 0 and the
  // whole rest is the title.
  std::string rest = link.substr(link.find('.') + 1);
  rest.erase(0, rest.find(':') + 1);
  const size_t semicolon = rest.find(';');
  const int32_t id =
      semicolon == std::string::npos ? 0 : ReadDecimal(rest.substr(0, semicolon)).value_or(0);
  return {id, rest.substr(semicolon == std::string::npos ? 0 : semicolon + 1)};
}

}  // namespace

void TkvaAdmin::RestoreChosenDrill() {
  const std::string link = Local()->GetPathText("last_drills_cmd");
  if (StartsWith(link, "kva:drills.")) DrillId = ParseDrillLink(link).first;
}

void TkvaAdmin::ChooseDrill(const std::string& link) {
  // Both stored links go before the drill is loaded and are written again only after it, so
  // neither names the former drill meanwhile. The parameter is HandleLink's own copy, so deleting
  // the stored text leaves it intact.
  Local()->DeleteChildByTag("~last_cmd");
  Local()->DeleteChildByTag("last_drills_cmd");
  const auto [id, title] = ParseDrillLink(link);
  DrillId = id;
  // Number 0 leaves the last drill as it was, so the menu still has it.
  if (DrillId > 0) SetLastDrill(DrillId);
  LoadChosenDrill(title);
  for (const int64_t code : {int64_t{120}, int64_t{104}, kKvaRefreshButtons}) NotifyCode(code);
  Local()->FindPath("~last_cmd")->SetText(link);
  Local()->FindPath("last_drills_cmd")->SetText(link);
  SaveLocal();
}

// Takes three forms of link: "_OFF", "@" with a number of bars to shift by, and "=" with a clicked
// bar. A link that changes nothing returns early, before playback is stopped.
bool TkvaAdmin::HandleSoloLoopLink(const std::string& link) {
  const int from = GetLoopFrom();
  const int to = GetLoopTo();
  const bool off = from == kLoopOffFrom && to == kLoopOffTo;
  if (Contains(link, "_OFF")) {
    if (off) return true;
    SetLoopFrom(kLoopOffFrom);
    SetLoopTo(kLoopOffTo);
  } else if (const size_t at = link.find('@'); at != std::string::npos) {
    const auto delta = ReadDecimal(link.substr(at + 1));
    if (!delta || !ShiftLoop(*delta)) return true;
  } else {
    const auto bar = ReadDecimal(GetLinkValue(link));
    if (!bar) return true;
    int n = *bar;
    // A click on the bar that already is this end opens that end again, and a click beyond the
    // other end opens the other. With a loop of 4 to 8, an end click on 8 gives 4 to 99, and one
    // on 3 gives 0 to 3.
    if (!Contains(link, "_left")) {
      if (n == to) n = kLoopOffTo;
      SetLoopTo(n);
      if (n < from) SetLoopFrom(kLoopOffFrom);
    } else {
      if (n == from) n = kLoopOffFrom;
      SetLoopFrom(n);
      if (to < n) SetLoopTo(kLoopOffTo);
    }
  }
  Stop();
  ApplySoloLoop();
  // Forced, because the bars per row have not changed and the score would otherwise count as
  // written already.
  WriteScore(true);
  NotifyCode(121);
  return true;
}

bool TkvaAdmin::ShiftLoop(int delta) {
  const int a = GetLoopFrom();
  const int b = GetLoopTo();
  const bool off = a == kLoopOffFrom && b == kLoopOffTo;
  if (off || (a == 0 && delta < 0) || (b == kLoopOffTo && delta > 0)) return false;
  // A loop pushed past a limit stops there and keeps its length: 4 to 7 shifted by -8 becomes 0 to
  // 3, and 90 to 95 shifted by 8 becomes 94 to 99.
  if (a + delta < 0) {
    SetLoopFrom(0);
    SetLoopTo(b - a);
  } else if (b + delta > kLoopOffTo) {
    SetLoopTo(kLoopOffTo);
    SetLoopFrom(a + kLoopOffTo - b);
  } else {
    SetLoopFrom(a + delta);
    SetLoopTo(b + delta);
  }
  return true;
}

}  // namespace orv
