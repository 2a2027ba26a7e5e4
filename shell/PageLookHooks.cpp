/*
 * Assigns the page and theme functions to the shared ShellHooks object, through which other code
 * makes and styles pages.
 */
#include "shell/PageLookHooks.h"

#include "shell/FontSizes.h"
#include "shell/OrvHV.h"
#include "shell/PageHead.h"
#include "shell/ShellHooks.h"
#include "shell/Theme.h"

namespace orv {

void InstallPageLookHooks() {
  ShellHooks& hooks = GetShellHooks();
  hooks.create_html_view = [](QWidget* owner) -> HtmlView* {
    return CreateHtmlView(owner, owner, nullptr, nullptr);
  };
  hooks.html_page_head = HtmlPageHead;
  hooks.apply_theme_to_control = ApplyThemeToControl;
  hooks.apply_font_sizes = [](QWidget* control) { ApplyFontSizes(control); };
  // SchemeName is read at each call, so a later change is seen.
  hooks.scheme_name = [] { return SchemeName; };
}

}  // namespace orv
