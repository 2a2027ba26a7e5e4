/*
 * Shows the mailbox page, a translated heading in the frame's HTML view, and loads it again
 * whenever the page is activated.
 */
#include "app/home/HomePages.h"

#include "foundation/AppStrings.h"
#include "platform/html/HtmlView.h"

namespace orv {

void TOrvHomeMailbox::InitFrame() {
  EnsureHtmlView();
  if (htmlView() != nullptr) htmlView()->show();
  TOrvFrame::InitFrame();
}

void TOrvHomeMailbox::BuildPage(std::vector<std::string>& lines) {
  lines.push_back("<h2>" + Translate("Mailbox") + "</h2>");
}

void TOrvHomeMailbox::Activate() {
  TOrvFrame::Activate();
  LoadHV();
}

}  // namespace orv
