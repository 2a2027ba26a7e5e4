#pragma once

#include <string>

namespace orv {

// How the online code sees the application's administrator, which lives in a
// higher layer and implements this. The administrator installs itself by
// handing a pointer to whatever online object needs it.
class AccountContext {
 public:
  virtual ~AccountContext() = default;

  // True while a registered user is logged in.
  virtual bool IsLoggedIn() const = 0;
  // The active user's key.
  virtual std::string GetActiveUserName() const = 0;
  // The credential stored for the active user; empty when none.
  virtual std::string GetAccountCredential() const = 0;
  // "client_id" of the active user's local settings; empty when none.
  virtual std::string GetAccountClientId() const = 0;
  // The machine's id for the program folder.
  virtual std::string GetFolderHash() const = 0;
  // Around every call to the account service: the busy cursor and the
  // online count.
  virtual void BeginOnlineCall() = 0;
  virtual void EndOnlineCall() = 0;
  // Enables or disables the main window's input.
  virtual void SetMainWindowEnabled(bool enabled) = 0;
};

}  // namespace orv
