/*
 * Sends the framework's questions to whichever administrator is registered, held as one atomic
 * pointer that owns nothing. ShellAdmin() reads that pointer at each call and otherwise hands out
 * a single static object with neutral answers, so callers need no null test. An administrator must
 * withdraw before it is destroyed, because the pointer is all that is kept of it.
 */
#include "shell/ShellAdmin.h"

#include <atomic>

#include "foundation/AppStrings.h"
#include "foundation/xml/LocalConfig.h"
#include "foundation/xml/XmlNode.h"

namespace orv {

namespace {

// The catalogue's languages are offered once its first table names some.
bool CatalogueHasLanguages() {
  return !::orv::GetLanguageCode(0).empty();
}

// What the framework does while no administrator is registered.
class TNoShellAdmin final : public IShellAdmin {
 public:
  bool HandleLink(const std::string&) override { return false; }
  std::string ResolveAboutTag(const std::string&) override { return {}; }
  // The font size stored in the machine settings, 12 without one.
  int GetFontSize() override {
    const TXMLNode* config = QueryLocalConfig();
    // Without a config the size is 0, which fails the range test below: 7 to 32 pass, while 6 or
    // 40 becomes 12.
    const int size = config != nullptr ? config->GetPathInt("options > font_size", 0) : 0;
    return size >= 7 && size <= 32 ? size : 12;
  }
  void SetFontSize(int) override {}
  int GetColorScheme() override { return 0; }
  void ShowTabModule(int) override {}
  void CloseTabAt(int, bool) override {}
  bool IsAdminBusy() const override { return false; }
  bool IsLoggingOut() const override { return false; }
  void AddVolumeListener(const std::string&, std::function<void(QObject*)>) override {}
  std::string GetUserFolder() const override { return {}; }
  bool IsLoggedIn() const override { return false; }
  // With an empty catalogue one language is still offered, and the code and name below answer
  // English whatever the index.
  int GetLanguageCount() override {
    return CatalogueHasLanguages() ? ::orv::GetLanguageCount() : 1;
  }
  std::string GetLanguageCode(int index) override {
    return CatalogueHasLanguages() ? ::orv::GetLanguageCode(index) : std::string("eng");
  }
  std::string GetLanguageName(int index) override {
    return CatalogueHasLanguages() ? ::orv::GetLanguageName(index) : std::string("English");
  }
  std::string GetLanguageList() override { return ::orv::GetLanguageList(); }
  bool IsLanguageChosen() const override { return true; }
  void SelectLanguage(const std::string& code) override { SetLanguage(code); }
  int HandleLanguageLink(const std::string& link) override {
    return ::orv::HandleLanguageLink(link);
  }
};

std::atomic<IShellAdmin*> registered{nullptr};

}  // namespace

void RegisterShellAdmin(IShellAdmin* admin) {
  registered.store(admin);
}

void WithdrawShellAdmin(const IShellAdmin* admin) {
  // The exchange writes the pointer it found into its first argument, hence the local copy. An
  // administrator that was already replaced withdraws without effect, and its successor stays
  // registered.
  IShellAdmin* expected = const_cast<IShellAdmin*>(admin);
  registered.compare_exchange_strong(expected, nullptr);
}

bool ShellAdminExists() {
  return registered.load() != nullptr;
}

IShellAdmin& ShellAdmin() {
  static TNoShellAdmin fallback;
  IShellAdmin* admin = registered.load();
  return admin != nullptr ? *admin : fallback;
}

}  // namespace orv
