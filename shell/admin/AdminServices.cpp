#include "shell/admin/AdminServices.h"

#include "foundation/ui_words.h"

namespace orv {

AdminServices::AdminServices()
    : load_page_book([](const std::string&, bool) {}),
      find_page_book([](const std::string&) -> TXMLNode* { return nullptr; }),
      render_page_at([](const std::string&, int, std::vector<std::string>&, int) {}),
      render_page_state(
          [](const std::string&, const std::string&, std::vector<std::string>&, int) {}),
      page_options([](const std::string&, int) { return std::string("0"); }),
      language_count([] { return 1; }),
      language_name([](int) { return std::string("English"); }),
      language_code([](int) { return std::string("eng"); }),
      current_language([] { return std::string("eng"); }),
      language_chosen([] { return true; }),
      set_ui_language([](const std::string&) {}),
      language_list([](int) { return std::string(); }),
      handle_language_link([](const std::string&) { return 0; }),
      translate_id([](int) { return std::string(); }),
      rating_text([](int n) { return RatingText(n); }),
      button_styles_css([] { return std::string(); }),
      active_user_folder([] { return std::string(); }),
      user_logged_in([] { return false; }) {}

AdminServices& GetAdminServices() {
  static AdminServices services;
  return services;
}

}  // namespace orv
