/*
 * Wraps each course page in an optional width-limited column with links to its neighbours, and
 * answers the links it writes there. BeginPageWidth and EndPageWidth add their markup to the same
 * list of lines, before and after the page's own content. A click comes back through HandleLink,
 * which either selects a page in a visible frame or stores the page_fill option that GetPageWidth
 * reads for the next layout. GetCourseDataFolder builds the path of a course's data file from the
 * user folder and the run-time class name.
 */
#include "shell/admin/OrvAppAdmin.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>

#include "foundation/AppStrings.h"
#include "foundation/StringPages.h"
#include "shell/DataFolders.h"
#include "shell/Frame.h"
#include "shell/ModuleHelpers.h"
#include "shell/Modules.h"
#include "shell/ShellAdmin.h"
#include "shell/Splash.h"

namespace orv {

namespace {

// Both prefixes are written into the pages and matched again in HandleLink, which takes the value
// after the first equals sign.
constexpr const char* kCoursePageLink = "orv:course_page=";
constexpr const char* kPageFillLink = "orv:page_fill=";
constexpr size_t kMaxLinkNumber = 1000;

bool SkippedByLinks(const std::string& options) {
  return options.find_first_of("IDC") != std::string::npos;
}

std::string NavigationHelp(const std::string& fill_links) {
  return "<p><hr width=50% align=left size=1 color=#404040><p><font color=gray size=-2>" +
         Translate("Navigation") + ": " +
         "<br>[SPACE], [PgDn] : " + Translate("Scroll page down, next page") +
         "<br>[PgUp] : " + Translate("Scroll page up, prev page") +
         "<br>[&nbsp;&uarr;&nbsp;] : " + Translate("Scroll up, prev page") +
         "<br>[&nbsp;&darr;&nbsp;] : " + Translate("Scroll down, next page") + "<p>" +
         Translate("Layout") + ": " + fill_links + "</font>" + "</p>&nbsp;";
}

}  // namespace

void TOrvAppAdmin::BeginPageWidth(std::vector<std::string>& lines, int page_index) {
  // The upper link goes before the div opens and the lower one after it closes, so neither is held
  // to the column width.
  if (GetPageOptionsText(page_index).find('T') == std::string::npos)
    WritePageLinks(lines, page_index, false);
  const int width = GetPageWidth();
  if (width > 0)
    lines.push_back("<div style=\"width:100%; max-width:" + std::to_string(width) + "px;\">");
}

void TOrvAppAdmin::EndPageWidth(std::vector<std::string>& lines, int page_index) {
  // Tests the width again rather than remembering it: page_fill must not change between the two
  // calls, or the div tags no longer pair.
  if (GetPageWidth() > 0) lines.push_back("</div>");
  if (GetPageOptionsText(page_index).find('B') == std::string::npos)
    WritePageLinks(lines, page_index, true);
}

void TOrvAppAdmin::OwnerNotify() {
  TAppAdmin::OwnerNotify();
  SplashMessage("");
}

void TOrvAppAdmin::LoadViewerText(const std::string& text) {
  if (HtmlViewer) orv::LoadViewerText(HtmlViewer, text);
}

bool TOrvAppAdmin::HandleLink(const std::string& link) {
  if (link.rfind(kCoursePageLink, 0) == 0) {
    const std::string number = link.substr(link.find('=') + 1, kMaxLinkNumber);
    int index = 0;
    try {
      size_t used = 0;
      index = std::stoi(number, &used);
      // Trailing characters refuse the link: "12a" converts to 12 but uses only 2 of 3 characters.
      // Empty or overflowing numbers throw and are refused below.
      if (used != number.size()) return false;
    } catch (...) {
      return false;
    }
    // Iterates over a copy, so the loop holds even if selecting an item changes the frame list.
    for (TOrvFrame* frame : std::vector<TOrvFrame*>(FrameList.Frames()))
      if (frame->IsShowing() && frame->SelectItem(index)) return true;
    return false;
  }
  if (link.rfind(kPageFillLink, 0) == 0) {
    // Set before the reload, so that pages written again get the new width.
    GetOptions()->FindPath("page_fill")->SetText(link.substr(link.find('=') + 1));
    GetDataFile()->Save("\t");
    if (auto* module = dynamic_cast<TOrvModule*>(parent())) module->PostReload(true);
    return true;
  }
  return TAppAdmin::HandleLink(link);
}

std::string TOrvAppAdmin::GetCourseDataFolder(const std::string& kind) {
  const std::string ext = kind == "xml" || kind == "local" ? std::string("cfg") : kind;
  std::string name = metaObject()->className();
  const size_t colon = name.rfind("::");
  if (colon != std::string::npos) name.erase(0, colon + 2);
  // The search starts at index 2, so TOrvAdmin itself keeps its full name, while a class
  // TAbcOrvAdmin gives "tabc", and kind "xml" then "tabc.cfg".
  const size_t cut = name.find("OrvAdmin", 2);
  if (cut != std::string::npos) name.erase(cut);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::string user = ShellAdmin().GetUserFolder();
  if (user.empty()) {
    const std::string users = UsersFolder.empty() ? GetDataFolder() + "users/" : UsersFolder;
    user = users + "unreg/";
  }
  if (user.back() != '/') user += '/';
  return user + "courses/" + name + "." + ext;
}

bool TOrvAppAdmin::IsHeadingPage(int index) const {
  return GetPageOptionsText(index).find('C') != std::string::npos;
}

int TOrvAppAdmin::ScreenWidth() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->geometry().width() : 0;
}

// On a screen 1920 wide, narrow gives 576 and wide 1056. Any other option value, or no screen,
// gives 0 and so no div.
int TOrvAppAdmin::GetPageWidth() {
  const std::string fill = GetOption("page_fill");
  if (fill == "narrow") return static_cast<int>(std::nearbyint(ScreenWidth() * 0.3));
  if (fill == "wide") return static_cast<int>(std::nearbyint(ScreenWidth() * 0.55));
  return 0;
}

void TOrvAppAdmin::WritePageLinks(std::vector<std::string>& lines, int page_index, bool down) {
  const int step = down ? 1 : -1;
  int index = page_index + step;
  for (;; index += step) {
    // Upwards the search ends below index 0; downwards it relies on the options text "0" to end
    // it. From page 5 down, with "D" on page 6, the link leads to page 7.
    if (index < 0) return;
    const std::string options = GetPageOptionsText(index);
    if (options == "0") return;
    if (!SkippedByLinks(options)) break;
  }
  const std::string title = GetPageTitle(GetCourseCode(), index);
  if (title.empty()) return;
  lines.push_back(std::string("<p><b><font size=-1>") + (down ? "&#9660;" : "&#9650;") +
                  "&nbsp;<a href=\"" + kCoursePageLink + std::to_string(index) + "\">" + title +
                  "</a></font></b></p>");
  // Reached only when a next page was linked, so a page without one gets no help and no width
  // choices.
  if (down) lines.push_back(NavigationHelp(WritePageFillLinks()));
}

std::string TOrvAppAdmin::WritePageFillLinks() {
  std::string current = GetOption("page_fill", "full");
  // Unknown stored values count as full, matching GetPageWidth, so one choice is always shown bold
  // and unlinked.
  if (current != "narrow" && current != "wide") current = "full";
  const std::pair<const char*, std::string> choices[] = {{"narrow", Translate("Narrow")},
                                                         {"wide", Translate("Wide")},
                                                         {"full", Translate("Full width")}};
  std::string text;
  for (const auto& [value, label] : choices) {
    if (!text.empty()) text += " &middot; ";
    if (current == value)
      text += "<b>" + label + "</b>";
    else
      text += "<a href=\"" + std::string(kPageFillLink) + value + "\">" + label + "</a>";
  }
  return text;
}

}  // namespace orv
