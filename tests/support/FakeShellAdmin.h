/*
 * Lets page code run without the real application: a test sets the answer fields, exercises the
 * page and then reads the record lists. The two sides are not linked, so SetFontSize(14) lands in
 * stored_font_sizes while GetFontSize still gives font_size. Language selection and language links
 * go further and reach the program's own language functions.
 */
#pragma once

// A stand-in for the application administrator as the page framework sees
// it: registered while it lives, answering from its fields and recording what
// the framework asked. A test that needs other behaviour derives from it.

#include <QObject>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "foundation/AppStrings.h"
#include "shell/ShellAdmin.h"

namespace orv::test {

class FakeShellAdmin : public IShellAdmin {
 public:
  FakeShellAdmin() { RegisterShellAdmin(this); }
  ~FakeShellAdmin() override { WithdrawShellAdmin(this); }
  // The registration holds this object's address, so a copy would be an unregistered double that
  // withdraws itself on destruction.
  FakeShellAdmin(const FakeShellAdmin&) = delete;
  FakeShellAdmin& operator=(const FakeShellAdmin&) = delete;

  // Answers.
  bool handles_links = true;
  std::map<std::string, std::string> about_tags;  // missing names give ""
  int font_size = 12;
  int color_scheme = 0;
  bool busy = false;
  bool logging_out = false;
  std::string user_folder;
  bool logged_in = false;
  std::vector<std::string> languages{"eng"};  // codes; the names are the codes
  bool language_chosen = true;
  std::string language_list;

  // Records.
  std::vector<std::string> links;
  std::vector<int> stored_font_sizes;
  std::vector<int> shown_tabs;
  std::vector<int> closed_tabs;
  std::vector<std::string> selected_languages;
  std::map<std::string, std::function<void(QObject*)>> volume_listeners;

  // The link is recorded even when handles_links is false and the caller is told it was not
  // handled.
  bool HandleLink(const std::string& link) override {
    links.push_back(link);
    return handles_links;
  }
  std::string ResolveAboutTag(const std::string& name) override {
    const auto found = about_tags.find(name);
    return found != about_tags.end() ? found->second : std::string();
  }
  int GetFontSize() override { return font_size; }
  void SetFontSize(int size) override { stored_font_sizes.push_back(size); }
  int GetColorScheme() override { return color_scheme; }
  void ShowTabModule(int index) override { shown_tabs.push_back(index); }
  void CloseTabAt(int index, bool) override { closed_tabs.push_back(index); }
  bool IsAdminBusy() const override { return busy; }
  bool IsLoggingOut() const override { return logging_out; }
  // One handler per name: a second one replaces the first, and an empty one removes the entry. A
  // test plays a volume change by calling the stored handler.
  void AddVolumeListener(const std::string& name, std::function<void(QObject*)> handler) override {
    if (handler)
      volume_listeners[name] = std::move(handler);
    else
      volume_listeners.erase(name);
  }
  std::string GetUserFolder() const override { return user_folder; }
  bool IsLoggedIn() const override { return logged_in; }
  int GetLanguageCount() override { return static_cast<int>(languages.size()); }
  std::string GetLanguageCode(int index) override { return LanguageAt(index); }
  std::string GetLanguageName(int index) override { return LanguageAt(index); }
  std::string GetLanguageList() override { return language_list; }
  bool IsLanguageChosen() const override { return language_chosen; }
  // Besides the record, this really switches the language, which outlives the fake; a test that
  // uses it should put the language back.
  void SelectLanguage(const std::string& code) override {
    selected_languages.push_back(code);
    SetLanguage(code);
  }
  int HandleLanguageLink(const std::string& link) override {
    // The full qualification is needed: the bare name would find this member and call itself
    // without end.
    return ::orv::HandleLanguageLink(link);
  }

 private:
  // An index out of range gives an empty string: with the default list, 0 gives "eng" while -1 and
  // 1 give "".
  std::string LanguageAt(int index) const {
    return index >= 0 && index < static_cast<int>(languages.size()) ? languages[index]
                                                                    : std::string();
  }
};

}  // namespace orv::test
