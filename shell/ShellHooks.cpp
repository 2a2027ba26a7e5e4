/*
 * Fills the table of callbacks through which the page framework reaches other layers, and hands
 * out its one shared instance. The constructor gives every member a callable, because calling an
 * empty std::function throws; whoever replaces a member must therefore install a callable too.
 * Some defaults do nothing or answer neutrally, others forward to the libraries linked here.
 */
#include "shell/ShellHooks.h"

#include "foundation/AppStrings.h"
#include "foundation/StringPages.h"
#include "foundation/ui/ViewerLoading.h"
#include "foundation/xml/LocalConfig.h"
#include "foundation/xml/XmlNode.h"
#include "platform/html/HtmlView.h"
#include "shell/DrawItemGrid.h"
#include "shell/LoadingPanel.h"
#include "shell/MainFormRef.h"
#include "shell/Splash.h"

namespace orv {

namespace {

// The font size stored in the machine settings, 12 without one.
int StoredFontSize() {
  // The fallback 0 lies outside 7 to 32, so a missing config ends as 12, just as a stored 5 or 50
  // does.
  const TXMLNode* config = QueryLocalConfig();
  const int size = config != nullptr ? config->GetPathInt("options > font_size", 0) : 0;
  return size >= 7 && size <= 32 ? size : 12;
}

}  // namespace

ShellHooks::ShellHooks()
    : handle_link([](const std::string&) { return false; }),
      set_font_size([](int) {}),
      get_font_size(StoredFontSize),
      color_scheme_index([] { return 0; }),
      admin_exists([] { return false; }),
      show_tab_module([](int) {}),
      close_tab_at([](int, bool) {}),
      is_admin_busy([] { return false; }),
      is_logging_out([] { return false; }),
      add_volume_listener([](const std::string&, std::function<void(QObject*)>) {}),
      calc_resolver([](const std::string&) { return std::string(); }),
      main_form([] { return ApplicationMainForm(); }),
      update_loading_panel([](int delta) { UpdateLoadingPanel(delta); }),
      splash_message([](const std::string& message) { SplashMessage(message); }),
      set_tab_strip_font_size([](int) {}),
      create_html_view([](QWidget* owner) -> HtmlView* { return new HtmlView(owner); }),
      html_page_head([](const std::string&) { return std::string(kDefaultPageHead) + "<body>"; }),
      apply_theme_to_control([](QWidget*, int) {}),
      apply_font_sizes([](QWidget*) {}),
      scheme_name([] { return std::string(); }),
      translate([](const std::string& text) { return Translate(text); }),
      count_book_pages([](const std::string& course) { return CountBookPages(course); }),
      page_title([](const std::string& course, int page) { return GetPageTitle(course, page); }),
      create_item_grid(
          [](QWidget* parent) -> TFrameItemGrid* { return new TDrawItemGrid(parent); }) {}

ShellHooks& GetShellHooks() {
  // Built at the first call, so code that runs during static initialisation in other files can
  // already use it.
  static ShellHooks hooks;
  return hooks;
}

std::string ShellTranslate(const std::string& text) {
  // The hook is looked up at each call, so a replacement takes effect at once, also for callers
  // that started earlier.
  return GetShellHooks().translate(text);
}

}  // namespace orv
