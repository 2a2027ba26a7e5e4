/*
 * Fills one shared table of callables with default answers about page books, rendering, languages,
 * button styles and the user. Some forward to the string and page functions, others give a fixed
 * answer. GetAdminServices hands out the one table by reference, so a changed entry holds for all
 * its callers, including ResolveLanguageTag, which takes its language list from the table.
 */
#include "shell/admin/AdminServices.h"

#include "foundation/AppStrings.h"
#include "foundation/StringPages.h"
#include "foundation/UiWords.h"
#include "shell/ButtonCss.h"

namespace orv {

namespace {

// Bit n of Mask is element n of the markup flags.
TMarkupState MarkupStateOf(int mask) {
  // The cast to unsigned lets bit 31 be read like the others; mask 5 includes elements 0 and 2.
  TMarkupFlags flags;
  for (int n = 0; n < 32; ++n)
    if ((static_cast<unsigned>(mask) >> n & 1u) != 0) flags.Include(n);
  return InitMarkupState(flags);
}

// Adds behind what lines already holds and carries over just the Text of each page line.
void AppendTexts(const TPageLines& page, std::vector<std::string>& lines) {
  for (const TPageLine& line : page) lines.push_back(line.Text);
}

// The catalogue's languages are offered once its first table names some.
bool CatalogueHasLanguages() {
  return !GetLanguageCode(0).empty();
}

}  // namespace

AdminServices::AdminServices()
    : load_page_book([](const std::string& file, bool reload) {
        // The pointer is read once, so the test and the call see the same object; when it is null
        // the request does nothing.
        if (TAppStrings* strings = GlobalStrings.load())
          strings->LoadTable(file, false, reload ? 1 : 0);
      }),
      find_page_book([](const std::string& course) { return FindPageBook(course); }),
      render_page_at(
          [](const std::string& course, int page, std::vector<std::string>& lines, int flags) {
            TPageLines rendered;
            RenderPageAt(course, page, rendered, MarkupStateOf(flags));
            AppendTexts(rendered, lines);
          }),
      render_page_state([](const std::string& book, const std::string& page,
                           std::vector<std::string>& lines, int flags) {
        TPageLines rendered;
        RenderPageState(book, page, rendered, MarkupStateOf(flags));
        AppendTexts(rendered, lines);
      }),
      page_options(
          [](const std::string& course, int page) { return GetPageOptions(course, page); }),
      language_count([] { return CatalogueHasLanguages() ? GetLanguageCount() : 1; }),
      language_name([](int index) {
        // Without a catalogue the index is ignored. Name, code and the count of 1 rest on the same
        // test and have to change together.
        return CatalogueHasLanguages() ? GetLanguageName(index) : std::string("English");
      }),
      language_code([](int index) {
        return CatalogueHasLanguages() ? GetLanguageCode(index) : std::string("eng");
      }),
      current_language([] { return CurrentLanguage(DefaultLanguage); }),
      language_chosen([] { return true; }),
      set_ui_language([](const std::string& code) { SetLanguage(code); }),
      language_list([](int) { return GetLanguageList(); }),
      handle_language_link([](const std::string& link) { return HandleLanguageLink(link); }),
      translate_id([](int id) { return TranslateCtx(id, ""); }),
      rating_text([](int n) { return RatingText(n); }),
      button_styles_css([] {
        std::vector<std::string> lines;
        AddButtonStylesCss(lines);
        // Just the first added entry is returned; front() on an empty vector is undefined, hence
        // the test.
        return lines.empty() ? std::string() : lines.front();
      }),
      active_user_folder([] { return std::string(); }),
      user_logged_in([] { return false; }) {}

AdminServices& GetAdminServices() {
  static AdminServices services;
  return services;
}

std::string ResolveLanguageTag(const std::string& tag) {
  const AdminServices& services = GetAdminServices();
  const auto block = [&services] {
    return "<h3>" + WordSelectLanguage() + "</h3>" + services.language_list(0);
  };
  if (tag == "select_language") return block();
  // With the default language_chosen, which answers true, this tag gives the short marker; block
  // is a lambda so that the list is built just when it is returned.
  if (tag == "first") return services.language_chosen() ? "<ok>" : block() + "<cut_from_here>";
  return {};
}

}  // namespace orv
