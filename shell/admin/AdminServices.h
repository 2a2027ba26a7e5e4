#pragma once

#include <functional>
#include <string>
#include <vector>

namespace orv {

class TXMLNode;

// Markup flags handed to the page-book renderer (bit n = element n).
inline constexpr int kMarkupLoggedIn = 1 << 4;
inline constexpr int kMarkupLoggedOut = 1 << 5;
inline constexpr int kMarkupCoursePage = 1 << 10;

// What the course administrators ask of services built beside them. Each
// member has a working default (no book, one language, no styles); the owner
// of a service replaces its member when it starts. Tests replace members and
// put the saved set back.
struct AdminServices {
  AdminServices();

  // Course page books and the catalogue; by default the translation
  // catalogue serves them (the pages render from its page books).
  // Loads (or reloads) the page book file into the catalogue.
  std::function<void(const std::string& file, bool reload)> load_page_book;
  // The registered page book of a course (its "pages" node holds the pages).
  std::function<TXMLNode*(const std::string& course)> find_page_book;
  // Appends the HTML of one page of a course's book.
  std::function<void(const std::string& course, int page, std::vector<std::string>& lines,
                     int flags)>
      render_page_at;
  // Appends the HTML of a named page of a book ("" = the shared book).
  std::function<void(const std::string& book, const std::string& page,
                     std::vector<std::string>& lines, int flags)>
      render_page_state;
  // The option letters of a page; "0" when the page does not exist.
  std::function<std::string(const std::string& course, int page)> page_options;
  // Languages of the catalogue.
  std::function<int()> language_count;
  std::function<std::string(int index)> language_name;
  std::function<std::string(int index)> language_code;
  std::function<std::string()> current_language;
  // True once the learner chose a user-interface language.
  std::function<bool()> language_chosen;
  std::function<void(const std::string& code)> set_ui_language;
  // The HTML list of language links.
  std::function<std::string(int kind)> language_list;
  // 0 not a language link, 2 selection of a value beginning "1", 3 another
  // selection, 4 reset, 5 restart.
  std::function<int(const std::string& link)> handle_language_link;
  // The catalogue text of a number ("" when none).
  std::function<std::string(int id)> translate_id;
  // The words of the rating panel: 0 "Ratings", 1.. "1.Excellent" ...
  std::function<std::string(int n)> rating_text;

  // The button and toggle styles of course pages ("" before they are built).
  std::function<std::string()> button_styles_css;

  // Set by the application administrator: the active user's folder (with a
  // trailing "/"); "" means none is logged in.
  std::function<std::string()> active_user_folder;
  // True while a user is logged in.
  std::function<bool()> user_logged_in;
};

// The one set of services.
AdminServices& GetAdminServices();

// The language placeholders of pages: "select_language" gives the heading and
// the language links; "first" gives "<ok>" once a language is chosen, else the
// same block followed by the cut marker, so that the page shows only the
// choice. Any other tag gives "".
std::string ResolveLanguageTag(const std::string& tag);

}  // namespace orv
