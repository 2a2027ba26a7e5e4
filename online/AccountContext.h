#pragma once

#include <string>
#include <string_view>

#include "online/FolderSync.h"

namespace orv {

class TXMLNode;

// How the online code sees the application's administrator, which lives in a
// higher layer and implements this. The administrator installs itself by
// handing a pointer to whatever online object needs it.
// The element of a login reply under which the page hands the typed password
// to Login and HandleApiReply, which keep it as the user's credential.
inline constexpr std::string_view kAccountPasswordElement = "password";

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

  // ---- what the account page asks of the administrator ----
  // A stored account value of the active user ("handle", "name", "email"
  // ...); "" when none.
  virtual std::string GetUserCredential(std::string_view name) const = 0;
  // Logs in the user of an account-service reply ("kn"), of a user record
  // (its tag) or, for nil, the unregistered user; false when refused.
  virtual bool Login(const TXMLNode* reply) = 0;
  // Logs the active user out; Remember allows the one-click login later.
  virtual void Logout(bool remember) = 0;
  // Logs the registered user out and deletes the user's data on this
  // computer, then logs the unregistered user in.
  virtual void WipeActiveUser() = 0;
  // Deletes a user's record and data on this computer.
  virtual bool RemoveUserRecord(TXMLNode* record) = 0;
  // Takes in an account-service reply under SubName of the user's record.
  virtual TXMLNode* HandleApiReply(const TXMLNode* reply, std::string_view sub_name) = 0;
  // Changes the online count; true while it is above 0.
  virtual bool SetOnlineBusy(int delta) = 0;
  virtual int OnlineBusyCount() const = 0;
  // The user records of the machine settings (tag = user key).
  virtual TXMLNode* GetUsersNode() const = 0;
  // Synchronises the user's files with the account service.
  virtual void DoSync() = 0;
  // The code the installer left for the account service; "" when none.
  virtual std::string ReadInstallerConfig() = 0;

  // ---- what the folder sync asks of the administrator ----
  // Records the current time as the user's last Name ("sync").
  virtual void SetTimestamp(const std::string& name) { (void)name; }
  // Reads the user's synchronised files again; WalkFrames also lets every
  // page reload its data (the sync reloads the pages itself).
  virtual void ReloadSync(bool walk_frames) { (void)walk_frames; }
  // The published version; empty when none is known.
  virtual TNewVersionInfo GetNewVersionInfo() { return {}; }
  // Starts the downloaded installer; false when it declines.
  virtual bool RunNewVersionInstaller() { return false; }
};

}  // namespace orv
