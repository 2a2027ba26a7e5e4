#pragma once

#include <functional>
#include <string>

class QObject;

namespace orv {

// What the page framework asks of the application administrator, which sits
// above it. The administrator registers itself once it is ready and withdraws
// before it goes; while none is registered, ShellAdmin() answers with the
// framework's own fallbacks (no links handled, the stored font size, the
// catalogue's languages, no user).
class IShellAdmin {
 public:
  virtual ~IShellAdmin() = default;

  // The last resort of a link click; false when nobody handles it.
  virtual bool HandleLink(const std::string& link) = 0;
  // The answers of "<if ...>" lines and "<calc ...>" placeholders of pages.
  virtual std::string ResolveAboutTag(const std::string& name) = 0;

  // The application font size; SetFontSize stores it (0 stores nothing) and
  // has the main window apply font sizes again a few loop turns later.
  virtual int GetFontSize() = 0;
  virtual void SetFontSize(int size) = 0;
  // The user's colour-scheme index.
  virtual int GetColorScheme() = 0;

  // Tab operations, refused by the callers while the administrator is busy.
  virtual void ShowTabModule(int index) = 0;
  virtual void CloseTabAt(int index, bool forget) = 0;
  virtual bool IsAdminBusy() const = 0;
  virtual bool IsLoggingOut() const = 0;

  // Registers a listener of the master volume under a name; an empty handler
  // removes the name.
  virtual void AddVolumeListener(const std::string& name,
                                 std::function<void(QObject*)> handler) = 0;

  // The active user's folder (with a trailing "/"); "" when there is none.
  virtual std::string GetUserFolder() const = 0;
  virtual bool IsLoggedIn() const = 0;

  // The languages offered for the user interface.
  virtual int GetLanguageCount() = 0;
  virtual std::string GetLanguageCode(int index) = 0;
  virtual std::string GetLanguageName(int index) = 0;
  // The HTML list of language links.
  virtual std::string GetLanguageList() = 0;
  // True once the learner chose a user-interface language.
  virtual bool IsLanguageChosen() const = 0;
  // Switches the interface to a language picked on a page.
  virtual void SelectLanguage(const std::string& code) = 0;
  // A "languages:" link: 0 not one, 2 selection of a value beginning "1",
  // 3 another selection, 4 reset, 5 restart.
  virtual int HandleLanguageLink(const std::string& link) = 0;
};

// Registers the administrator; one at a time, a registration replaces the one
// before. Withdraw forgets it when it is the registered one.
void RegisterShellAdmin(IShellAdmin* admin);
void WithdrawShellAdmin(const IShellAdmin* admin);
// True while an administrator is registered.
bool ShellAdminExists();
// The registered administrator, else the framework's fallbacks.
IShellAdmin& ShellAdmin();

}  // namespace orv
