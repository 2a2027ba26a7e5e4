#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "drawing/Colors.h"
#include "foundation/HtmlTemplate.h"

class QObject;
class QWidget;

namespace orv {

class HtmlView;
class TFrameItemGrid;

// What the page framework asks of the layers above it and of the libraries
// built beside it. Each member has a working default; the owner of a service
// replaces its member when it starts. Tests replace members and put the saved
// set back.
struct ShellHooks {
  ShellHooks();

  // Set by the application administrator.
  // The last resort of a link click; false when nobody handles it.
  std::function<bool(const std::string& link)> handle_link;
  // Stores the application font size (0 stores nothing) and has the main
  // window apply font sizes again a few loop turns later.
  std::function<void(int size)> set_font_size;
  std::function<int()> get_font_size;
  // The user's colour-scheme index.
  std::function<int()> color_scheme_index;
  // True while the application administrator exists (tab changes reach it).
  std::function<bool()> admin_exists;
  std::function<void(int index)> show_tab_module;
  std::function<void(int index, bool forget)> close_tab_at;
  std::function<bool()> is_admin_busy;
  std::function<bool()> is_logging_out;
  // Registers a listener of the master volume under a name; an empty handler
  // removes the name.
  std::function<void(const std::string& name, std::function<void(QObject*)> handler)>
      add_volume_listener;
  // The answers of "<if ...>" lines and "<calc ...>" placeholders of pages.
  TCalcResolver calc_resolver;

  // The main window, owner of modules; nullptr before it exists.
  std::function<QWidget*()> main_form;
  // Raises (+1), lowers (-1) or refreshes (0) the page-loading count.
  std::function<void(int delta)> update_loading_panel;
  // Shows "label/text" on the splash while the program starts.
  std::function<void(const std::string& message)> splash_message;
  // Gives the tab strip the application font size.
  std::function<void(int size)> set_tab_strip_font_size;

  // Set by the page look (shell/PageLookHooks.cpp).
  // Makes the page view of a frame (parented and owned by owner).
  std::function<HtmlView*(QWidget* owner)> create_html_view;
  // The head a page begins with, through "<body>".
  std::function<std::string(const std::string& title)> html_page_head;
  std::function<void(QWidget* control, int scheme)> apply_theme_to_control;
  // Gives a window's controls the application font size.
  std::function<void(QWidget* control)> apply_font_sizes;
  std::function<std::string()> scheme_name;

  // Translate by default.
  std::function<std::string(const std::string& text)> translate;
  // The number of pages of a course's page book, and the title of one (by
  // default from the catalogue's page books).
  std::function<int(const std::string& course)> count_book_pages;
  std::function<std::string(const std::string& course, int page)> page_title;

  // Makes the item grid on parent (by default the draw grid of
  // shell/DrawItemGrid.h).
  std::function<TFrameItemGrid*(QWidget* parent)> create_item_grid;
};

// The one set of hooks.
ShellHooks& GetShellHooks();

// Translate through the installed hook.
std::string ShellTranslate(const std::string& text);

}  // namespace orv
