/*
 * Shows which version is running and who is logged in, and lets the user switch the distributor's
 * caption in the title on or off. Activating the frame loads the view with the lines that
 * BuildPage collects. Rendering and resizing both end in FollowStops, because either can change
 * what there is to scroll. The YES/NO link comes back as text to ExecuteCommand, which flips the
 * setting and reloads the page.
 */
#include "app/home/HomeAbout.h"
#include "app/MainWindowCodes.h"

#include "app/OrvSettings.h"
#include "app/admin/OrvAdmin.h"
#include "foundation/AppStrings.h"
#include "foundation/FileQueries.h"
#include "foundation/TextEscapes.h"
#include "foundation/ui/Distro.h"
#include "platform/html/HtmlView.h"

namespace orv {

TOrvHomeAbout* AboutPage = nullptr;

namespace {

constexpr int kLogoSize = 128;

void WriteDistroBlock(std::vector<std::string>& lines) {
  // Without a distribution or its logo the whole block is left out, the title switch included.
  if (Distro == nullptr || Distro->GetLogo() == nullptr) return;
  const std::string title = HtmlEscape(Distro->Title);
  lines.push_back("<p>&nbsp;<p><hr>");
  lines.push_back("<h2>" + title + "</h2>");
  lines.push_back(
      "<p>" +
      TranslateFmt("This program is distributed in partnership with <nobr>{1}</nobr>", {title}) +
      "</p>");
  std::string logo;
  Distro->GetLogoHtml(kLogoSize, false, logo);
  lines.push_back(logo);
  std::string links;
  Distro->GetLinksHtml("<p>", links);
  lines.push_back("<p>" + Translate("Links") + ":</p><p>" + links);
  // The link names the present state, so following YES turns the caption off. Without LocalConfig
  // it reads NO.
  const bool shown = LocalConfig != nullptr && GetDistroCaption(*LocalConfig);
  lines.push_back("<p>" + Translate("Show in title") + ": <xb><a href=\"about:distro_in_title\">" +
                  Translate(shown ? "YES" : "NO") + "</a></xb>");
}

}  // namespace

TOrvHomeAbout::~TOrvHomeAbout() {
  // Another page may have taken the pointer since, so a page clears it only while it is still its
  // own.
  if (AboutPage == this) AboutPage = nullptr;
}

void TOrvHomeAbout::InitFrame() {
  EnsureHtmlView();
  if (htmlView() != nullptr) htmlView()->show();
  TOrvFrame::InitFrame();
  AboutPage = this;
}

void TOrvHomeAbout::BuildPage(std::vector<std::string>& lines) {
  lines.push_back("<h2>" + Translate("About ORV 3") + "</h2>");
  lines.push_back(Translate("Version:") + " " + GetFileVersion(""));
  if (OrvAdmin == nullptr || !OrvAdmin->IsLoggedIn()) {
    lines.push_back("<br>" + TranslateFmt("User: {1}", {Translate("Unregistered")}));
  } else {
    // The learner by the name the start page shows, not the account's key.
    lines.push_back("<br>" + TranslateFmt("User: {1}", {HtmlEscape(OrvAdmin->GetUserNickname())}));
    lines.push_back("<br>" + Translate("Client ID") + ": " +
                    HtmlEscape(OrvAdmin->GetClientIdText()));
  }
  WriteDistroBlock(lines);
}

void TOrvHomeAbout::Activate() {
  TOrvFrame::Activate();
  LoadHV();
}

void TOrvHomeAbout::RenderPage(HtmlView* viewer, int flags) {
  TOrvFrame::RenderPage(viewer, flags);
  FollowStops();
}

void TOrvHomeAbout::FrameResized() {
  TOrvFrame::FrameResized();
  FollowStops();
}

void TOrvHomeAbout::FollowStops() {
  HtmlView* view = htmlView();
  if (view == nullptr) return;
  // With no links and a scroll maximum of 0 the view gets NoFocus and Tab passes it by; one link,
  // or a maximum of 40, gives StrongFocus.
  const bool offers = view->LinkCount() > 0 || view->VScrollMax() > 0;
  view->setFocusPolicy(offers ? Qt::StrongFocus : Qt::NoFocus);
}

bool TOrvHomeAbout::ExecuteCommand(const std::string& text) {
  if (text != "about:distro_in_title") return TOrvFrame::ExecuteCommand(text);
  // The setting changes before the title command and the reload, so both find the new value.
  if (LocalConfig != nullptr) SetDistroCaption(*LocalConfig, !GetDistroCaption(*LocalConfig));
  if (OrvAdmin != nullptr) OrvAdmin->SendCommand(kCmdUpdateTitle);
  PostReload(true);
  return true;
}

}  // namespace orv
