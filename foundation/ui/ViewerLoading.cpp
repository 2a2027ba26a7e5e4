/*
 * Completes HTML into a full page, loads it into a viewer when needed and posts follow-up commands
 * to it. The load functions all go through ViewerLoadHtmlEx, which compares the prepared text with
 * the viewer's source to skip needless loads. Focusing a form control is a separate step on the
 * loaded page.
 */
#include "foundation/ui/ViewerLoading.h"

#include <QDebug>
#include <QWidget>

#include <algorithm>
#include <cctype>

#include "foundation/PanelNames.h"
#include "platform/CommandEvent.h"
#include "platform/html/HtmlView.h"

namespace orv {

namespace {

bool StartsWithNoCase(const std::string& text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
  });
}

}  // namespace

std::string PrepareViewerHtml(std::string html, int font_size) {
  // Only the very start is compared, so a page with leading blanks or a doctype is wrapped like a
  // fragment.
  if (!StartsWithNoCase(html, "<html")) {
    const bool has_body = StartsWithNoCase(html, "<body");
    html = std::string(kDefaultPageHead) + (has_body ? "" : "<body>") + html + "</body></html>";
  }
  NamePanels(html);
  // The trailing comment, "<!--12.-->" for size 12, makes the text differ when only the font size
  // changed, so the page is loaded again.
  return html + "<!--" + std::to_string(font_size) + ".-->";
}

void ViewerLoadHtmlEx(HtmlView* viewer, const std::string& html, int flags) {
  if (viewer == nullptr) return;
  const std::string text = PrepareViewerHtml(html, viewer->DefFontSize());
  // Read before loading, which may change the position.
  const int scroll = viewer->VScrollPos();
  if ((flags & kLoadAlways) != 0 || text != viewer->DocumentSource()) {
    viewer->LoadFromString(text);
    viewer->RepaintNow();
  }
  if ((flags & kLoadKeepScroll) != 0) viewer->SetVScrollPos(scroll);
  if ((flags & kLoadPost234) != 0) PostCommand(viewer, 234, 0);
  // Depends on the content, not on a flag, and finds lower-case tags only.
  if (text.find("<input") != std::string::npos) PostCommand(viewer, 15, 0);
  if ((flags & kLoadPost90) != 0) PostCommand(viewer, 90, 0);
}

void ViewerLoadHtml(HtmlView* viewer, const std::string& html) {
  ViewerLoadHtmlEx(viewer, html, kLoadPlain);
}

void ViewerLoadHtmlKeepScroll(HtmlView* viewer, const std::string& html, bool keep_scroll) {
  ViewerLoadHtmlEx(viewer, html, keep_scroll ? kLoadKeepScroll : kLoadPlain);
}

void ViewerFocusControl(HtmlView* viewer, const std::string& name) {
  if (viewer == nullptr) return;
  // The name "autofocus", in any case, only logs the controls and moves no focus.
  const bool list_only = StartsWithNoCase(name, "autofocus") && name.size() == 9;
  for (const auto& control : viewer->FormControls()) {
    if (control.widget == nullptr) continue;
    if (list_only) {
      qDebug() << "form control" << control.type.c_str() << control.name.c_str();
      continue;
    }
    if (!name.empty() && control.name != name) continue;
    if (control.widget->isEnabled() && control.widget->focusPolicy() != Qt::NoFocus) {
      control.widget->setFocus(Qt::OtherFocusReason);
    }
    // The search ends at the first match, even if it is disabled or takes no focus; an empty name
    // matches the first control that has a widget.
    return;
  }
}

}  // namespace orv
