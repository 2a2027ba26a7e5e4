#pragma once

#include <QObject>
#include <memory>
#include <string>
#include <string_view>

namespace orv {

class TOrvDataLocal;
class TOrvUserDataLocal;
class TOrvUserDataSync;
class TResources;

// The application administrator: owns the resource store, the sound output,
// the synthesiser and the standard instruments for the whole run, logs the
// remembered user in and keeps that user's settings documents.
class TOrvAdmin : public QObject {
 public:
  // Config is the machine settings (owned by the main window).
  TOrvAdmin(QObject* owner, TOrvDataLocal* config);
  ~TOrvAdmin() override;
  TOrvAdmin(const TOrvAdmin&) = delete;
  TOrvAdmin& operator=(const TOrvAdmin&) = delete;

  // The start after the tabs exist: logs the remembered user in.
  void DeferredStart();

  // The hour-glass count: the cursor shows busy from 0 to 1 and back at 0.
  void ChangeAdminBusy(int delta);
  bool IsAdminBusy() const { return admin_busy_ > 0; }
  bool IsLoggingOut() const { return logging_out_; }

  // Logs Key in: the former user's documents are saved and closed, Key's
  // folder with "courses" and "drills" and its documents are made. False
  // (nothing changed) for a key that cannot be a folder and element name.
  bool Login(const std::string& key);
  // True for a registered user (any but "unreg").
  bool IsLoggedIn() const;
  bool IsUnregisteredUser() const { return !IsLoggedIn(); }
  // The user's "id" in the machine settings; "0" for the unregistered user.
  std::string GetClientIdText() const;
  std::string GetActiveUserName() const { return user_; }

  // Folders of the active user, each with a trailing "/".
  std::string GetUserFolder() const;
  std::string GetUserDrillsFolder() const;
  std::string GetUserTranslationsFolder() const;
  std::string GetUserHistoryFolder() const;
  std::string GetUserLocalFolder() const;

  TOrvUserDataLocal* UserConfig() const { return user_config_.get(); }
  TOrvUserDataSync* UserSync() const { return user_sync_.get(); }

  // Saves the user's documents.
  void SaveAll();

 private:
  void StartSound();
  void CloseUser();

  TOrvDataLocal* config_;
  std::unique_ptr<TResources> resources_;
  std::string user_;
  std::unique_ptr<TOrvUserDataLocal> user_config_;
  std::unique_ptr<TOrvUserDataSync> user_sync_;
  int admin_busy_ = 0;
  bool logging_out_ = false;
};

// The one administrator; nil before the main window's start-up and after it.
extern TOrvAdmin* OrvAdmin;

// A user key that can be a folder name and an XML element name: not empty,
// not "." or "..", without "/", "\", "<", ">", "&", quotes, white space or
// control characters.
bool IsValidUserKey(std::string_view key);

}  // namespace orv
