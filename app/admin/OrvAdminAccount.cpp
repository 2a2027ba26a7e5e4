// The account state of the application administrator: who is logged in,
// what the account service told us about them, and the folder sync.

#include <algorithm>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "app/DamageNotices.h"
#include "app/OrvSettings.h"
#include "app/SaveFailureNotices.h"
#include "app/admin/OrvAdmin.h"
#include "foundation/AppStrings.h"
#include "foundation/Dates.h"
#include "foundation/DebugLog.h"
#include "foundation/FileQueries.h"
#include "foundation/Files.h"
#include "foundation/ProcessState.h"
#include "foundation/xml/FileRegistry.h"
#include "foundation/xml/UserBackup.h"
#include "foundation/xml/XmlNode.h"
#include "shell/DataFolders.h"
#include "shell/Frame.h"
#include "shell/Modules.h"
#include "shell/TextPacking.h"

#include "app/admin/UserDrills.h"
#include "foundation/Clock.h"
#include "online/CredentialStore.h"
#include "online/OrvApi.h"
#include "online/pages/SyncProgress.h"
#include "online/pages/SyncThread.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kNoUser = "none";
constexpr std::string_view kIndent = "\t";
constexpr int kPackedNameLength = 128;
constexpr int kPackedValueLength = 1024;
// The account value that names the learner.
constexpr std::string_view kAccountNameValue = "handle";

// The user key a login reply names: "kn" of an account-service reply, the
// tag of a user record, "unreg" without a reply; "" when there is none.
std::string ReplyUserKey(const TXMLNode* reply) {
  if (reply == nullptr) return std::string(kUnregisteredUser);
  const std::string key = reply->GetPathText("kn");
  if (!key.empty()) return key;
  // A service reply that names no user is nobody's record.
  return reply->Tag() == "q7api" ? std::string() : reply->Tag();
}

// Runs Step; a failure is logged as an error under Name and goes no further.
template <class Step>
void RunLogged(std::string_view name, Step step) {
  try {
    step();
  } catch (const std::exception& e) {
    LogError(std::string(name) + ": " + e.what());
  } catch (...) {
    LogError(name);
  }
}

// True when Folder resolves to a path strictly below the users folder.
bool IsInsideUsersFolder(const std::string& folder) {
  std::error_code error;
  const fs::path users = fs::weakly_canonical(fs::path(UsersFolder), error);
  if (error || UsersFolder.empty()) return false;
  const fs::path target = fs::weakly_canonical(fs::path(folder), error);
  if (error) return false;
  const fs::path relative = target.lexically_relative(users);
  if (relative.empty() || relative == ".") return false;
  return *relative.begin() != "..";
}

// Deletes a user's folder with everything in it, never one outside the
// users folder (a link or a bad name could point there).
// Deletes the user's folder; the notices of Window (the main window) that
// name a file there go with it.
void DeleteUserFolder(const std::string& folder, const QObject* window) {
  if (!IsInsideUsersFolder(folder)) {
    LogWarning("Not deleted (outside the users folder): " + folder);
    return;
  }
  const std::string erased = CanonicalPath(folder);
  if (const std::error_code error = DeleteFolderTree(folder))
    LogError("Cannot delete " + folder + ": " + error.message());
  if (window == nullptr) return;
  if (auto* notices = window->findChild<QObject*>(QStringLiteral("save_failure_notices")))
    static_cast<TSaveFailureNotices*>(notices)->ForgetErased(erased);
  if (auto* notices = window->findChild<QObject*>(QStringLiteral("damage_notices")))
    static_cast<TDamageNotices*>(notices)->ForgetErased(erased);
}

// True when Path is a real folder (no link) that resolves strictly inside
// Root.
bool IsFolderInside(const fs::path& path, const fs::path& root) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  if (error || !fs::is_directory(status)) return false;
  const fs::path target = fs::weakly_canonical(path, error);
  if (error) return false;
  const fs::path relative = target.lexically_relative(root);
  return !relative.empty() && relative != "." && *relative.begin() != "..";
}

// The real sub-folders of Folder, links left out.
std::vector<fs::path> SubFolders(const fs::path& folder) {
  std::vector<fs::path> found;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::error_code status_error;
    if (fs::is_directory(it->symlink_status(status_error)) && !status_error)
      found.push_back(it->path());
  }
  return found;
}

// Stores Text as the account value Name in Values (packed names and texts):
// an equal value changes nothing, an empty one deletes the stored one.
void StoreAccountValue(TXMLNode& values, const std::string& name, const std::string& text) {
  std::string packed;
  PackText(text, kPackedValueLength, packed);
  std::string unpacked;
  for (int i = values.Count() - 1; i >= 0; --i) {
    TXMLNode* value = values.GetChild(i);
    UnpackText(value->Tag(), unpacked);
    if (unpacked != name) continue;
    if (text.empty()) {
      values.DeleteChild(i);
      return;
    }
    UnpackText(value->GetText(), unpacked);
    if (unpacked != text) value->SetText(packed);
    return;
  }
  if (text.empty()) return;
  std::string packed_name;
  PackText(name, kPackedNameLength, packed_name);
  values.AddChildWithText(packed_name, packed);
}

void CollectVersionElements(const TXMLNode* node, std::vector<const TXMLNode*>& found) {
  for (int i = 0; i < node->Count(); ++i) {
    const TXMLNode* child = node->GetChild(i);
    if (child->Tag() == "version_xml") {
      found.push_back(child);
    } else {
      CollectVersionElements(child, found);
    }
  }
}

}  // namespace

TXMLNode* TOrvAdmin::UserRecord() const {
  if (config_ == nullptr || user_.empty()) return nullptr;
  return config_->GetUsersNode()->FindNode(user_, true);
}

bool TOrvAdmin::Login(const std::string& key) {
  if (!IsValidUserKey(key)) return false;
  const TXMLNode record(key);
  return Login(&record);
}

bool TOrvAdmin::Login(const TXMLNode* reply) {
  const std::string name = ReplyUserKey(reply);
  // "none" is the state between a logout and the next login, never a user.
  if (!IsValidUserKey(name) || name == kNoUser) return false;
  LogText("Login " + name);
  if (user_config_ != nullptr) Logout(true);

  user_ = name;
  if (config_ != nullptr) {
    config_->SetActiveUser(name);
    UserRecord()->FindNode("login_time", true)->SetText(FormatYMDHNS("-"));
    config_->Save(kIndent);
  }
  const std::string folder = GetUserFolder();
  ForceDirectoriesW(folder + "courses");
  ForceDirectoriesW(folder + "drills");
  user_config_ = std::make_unique<TOrvUserDataLocal>(folder + "user.cfg");
  user_sync_ = std::make_unique<TOrvUserDataSync>(folder + "user.sync");
  user_sync_->SortChildren(false, false, false);
  user_sync_->Save(kIndent);
  ApplyTuning();
  HandleApiReply(reply, "icons");
  MatchAccountNames();

  const std::string language_before = CurrentLanguage(DefaultLanguage);
  ApplyLanguage();
  LoadUserTranslations(false);
  // The account's own language: every caption shown so far takes it.
  if (CurrentLanguage(DefaultLanguage) != language_before) LanguageChanged();
  BuildCourseList();
  FillTrainers();
  LoadUserDrills();
  if (HomeModule != nullptr) HomeModule->PostReload(false);
  LoadUserTabs();
  return true;
}

void TOrvAdmin::Logout(bool remember) {
  DebugText("Logout begin");
  ChangeAdminBusy(+kLogoutBusy);
  struct Restore {
    TOrvAdmin* admin;
    ~Restore() {
      admin->ChangeAdminBusy(-kLogoutBusy);
      DebugText("Logout end");
    }
  } restore{this};

  CloseUserTabs(false);  // the entries stay in "user.cfg" for the next login
  if (user_drills_ != nullptr) user_drills_->Clear();
  if (IsLoggedIn() && config_ != nullptr) UserRecord()->SetAttr("remember", remember ? "1" : "0");
  // A user who is not remembered logs in again only with the password.
  if (IsLoggedIn() && !remember) StoreCredential({});
  SaveAll();
  if (config_ != nullptr) {
    config_->SetActiveUser(kNoUser);
    config_->Save(kIndent);
  }
  CloseUserData();
  if (courses_ != nullptr) courses_->Clear();
}

void TOrvAdmin::CloseUserData() {
  if (user_sync_ != nullptr) user_sync_->Save(kIndent);
  if (user_config_ != nullptr) user_config_->Save(kIndent);
  user_sync_.reset();
  user_config_.reset();
  user_.clear();
  credential_.clear();
}

void TOrvAdmin::WipeActiveUser() {
  if (!IsLoggedIn()) return;
  const std::string name = user_;
  const std::string folder = GetUserFolder();
  ForgetAccountSecret(name, folder + std::string(kCredentialFileName));
  Logout(false);
  DeleteUserFolder(folder, parent());
  DeleteUserBackups(name);
  if (config_ != nullptr) {
    config_->GetUsersNode()->DeleteChildByTag(name);
    config_->Save(kIndent);
  }
  Login(nullptr);
}

bool TOrvAdmin::RemoveUserRecord(TXMLNode* record) {
  if (record == nullptr || !IsValidUserKey(record->Tag())) return false;
  DeleteUserFolder(UsersFolder + record->Tag() + "/", parent());
  DeleteUserBackups(record->Tag());
  record->DeleteSelf();
  if (config_ != nullptr) config_->Save(kIndent);
  return true;
}

void TOrvAdmin::DeleteUserBackups(const std::string& key) {
  if (!IsValidUserKey(key) || BackupFolder.empty()) return;
  std::error_code error;
  const fs::path root = fs::weakly_canonical(fs::path(BackupFolder), error);
  if (error || !fs::is_directory(root)) return;
  // BackupFolder/YYYY/MM/DD/HH/<key>
  std::vector<fs::path> level{root};
  for (int depth = 0; depth < 4; ++depth) {
    std::vector<fs::path> next;
    for (const fs::path& folder : level) {
      for (fs::path& sub : SubFolders(folder)) next.push_back(std::move(sub));
    }
    level = std::move(next);
  }
  for (const fs::path& hour : level) {
    const fs::path copy = hour / key;
    if (!IsFolderInside(copy, root)) continue;
    if (const std::error_code failed = DeleteFolderTree(copy.string()))
      LogError("Cannot delete " + copy.string() + ": " + failed.message());
  }
}

TXMLNode* TOrvAdmin::HandleApiReply(const TXMLNode* reply, std::string_view sub_name) {
  if (reply == nullptr || reply->Tag() != "q7api") return nullptr;
  TXMLNode* record = UserRecord();
  if (record == nullptr) return nullptr;
  TXMLNode* values = record->FindNode(sub_name, true);
  for (int i = 0; i < reply->Count(); ++i) {
    const TXMLNode* item = reply->GetChild(i);
    const std::string& tag = item->Tag();
    if (tag == "kn" || tag == "o" || tag == "result") continue;
    if (tag == "client_id") {
      if (IsLoggedIn() && user_config_ != nullptr) SetClientId(*user_config_, item->GetText());
    } else if (tag == "version_xml") {
      StoreVersionInfo(item);
    } else if (tag == kAccountCredentialName) {
      // The secret stays out of the shared machine settings.
      StoreCredential(item->GetText());
    } else {
      std::vector<const TXMLNode*> versions;
      CollectVersionElements(item, versions);
      for (const TXMLNode* version : versions) StoreVersionInfo(version);
      StoreAccountValue(*values, tag, item->GetText());
      if (tag == kAccountNameValue && user_config_ != nullptr &&
          KeepAccountName(*user_config_, item->GetText())) {
        user_config_->Save(kIndent);
      }
    }
  }
  if (config_ != nullptr) config_->Save(kIndent);
  return values;
}

void TOrvAdmin::MatchAccountNames() {
  TXMLNode* record = UserRecord();
  if (record == nullptr || user_config_ == nullptr) return;
  std::string name;
  GetIconData(record, kAccountNameValue, name);
  if (!name.empty()) {
    if (KeepAccountName(*user_config_, name)) user_config_->Save(kIndent);
    return;
  }
  // The machine settings lost it (a repair keeps only what could be read).
  name = ReadAccountName(*user_config_);
  if (name.empty()) return;
  StoreAccountValue(*record->FindNode("icons", true), std::string(kAccountNameValue), name);
  config_->Save(kIndent);
}

void TOrvAdmin::StoreVersionInfo(const TXMLNode* version_xml) {
  if (version_xml == nullptr || config_ == nullptr) return;
  const std::string win = version_xml->GetPathText("win");
  TXMLNode* official = config_->FindNode("official_version_win", true);
  if (win.empty()) return;
  // The announced size goes with the text; a missing one reads as 0.
  const TXMLNode* win_node = nullptr;
  for (const TXMLNode* child : *version_xml)
    if (child->Tag() == "win" && win_node == nullptr) win_node = child;
  const std::string size = win_node != nullptr ? win_node->GetAttr("size") : std::string();
  const bool size_changed = official->GetAttr("size") != size;
  if (size.empty()) {
    official->DeleteAttr("size");
  } else {
    official->SetAttr("size", size);
  }
  if (official->GetText() == win) {
    if (size_changed) config_->Save(kIndent);
    return;
  }
  official->SetText(win);
  official->SetTimeStamp("now");
  config_->Save(kIndent);
}

void TOrvAdmin::StoreCredential(const std::string& credential) {
  if (user_.empty()) return;
  const std::string file = GetUserFolder() + std::string(kCredentialFileName);
  // The run goes on with it whether or not it could be stored yet.
  credential_ = credential;
  if (credential.empty()) {
    ForgetAccountSecret(user_, file);
  } else if (!StoreAccountSecret(user_, file, credential)) {
    LogError("The account credential could not be stored yet; it is kept and tried again");
  }
}

std::string TOrvAdmin::GetUserCredential(std::string_view name) const {
  if (user_.empty()) return {};
  if (name == kAccountCredentialName) {
    if (!credential_.empty()) return credential_;
    return LoadAccountSecret(user_, GetUserFolder() + std::string(kCredentialFileName));
  }
  std::string text;
  GetIconData(UserRecord(), name, text);
  return text;
}

std::string TOrvAdmin::GetUserNickname() const {
  const std::string handle = GetUserCredential(kAccountNameValue);
  return handle.empty() ? user_ : handle;
}

std::string TOrvAdmin::GetAccountCredential() const {
  return GetUserCredential(kAccountCredentialName);
}

std::string TOrvAdmin::GetAccountClientId() const {
  return user_config_ != nullptr ? ReadClientId(*user_config_) : std::string();
}

void TOrvAdmin::DoSync() {
  if (IsSyncRunning() || OnlineBusyCount() > 0 || IsAdminBusy() || !IsLoggedIn()) return;
  SetWatch("DoSync", "beg");
  SetOnlineBusy(+1);  // lowered by EndSync when the progress page closes
  ShowSyncProgress(true, this);
  // Without a main window no page shows, and nothing else would end the sync.
  const bool progress_page = SyncProgressPage != nullptr;
  SetWatch("DoSync", "2");
  BeginOnlineCall();
  struct EndCall {
    TOrvAdmin* admin;
    ~EndCall() { admin->EndOnlineCall(); }
  } end_call{this};
  api_->Clear();
  SetWatch("DoSync", "3");
  const std::string folder = GetUserFolder();
  if (GetAccountCredential().empty()) {
    // The service would refuse it as a wrong password the learner never typed.
    TellLoginNeeded();
  } else {
    SyncDir(api_->BuildUrl(), user_, folder, "*.sync", folder + "sync_backup/", this);
  }
  SetWatch("DoSync", "4");
  if (user_sync_ != nullptr && user_sync_->GetPathText("options > language").empty() &&
      config_ != nullptr) {
    user_sync_->FindNode("options > language", true)
        ->SetText(config_->GetPathText("users > unreg > language"));
    user_sync_->Save(kIndent);
  }
  SetWatch("DoSync", "5");
  try {
    LanguageChanged();
  } catch (...) {
    if (IsDeveloperMode()) throw;
  }
  // Without a progress page nothing else would end the sync.
  if (!progress_page) EndSync();
  SetWatch("DoSync", "end");
}

void TOrvAdmin::TellLoginNeeded() {
  LogText("No account password is kept for " + user_ + "; the sync asks for a login");
  if (SyncProgressPage == nullptr) return;
  SyncProgressPage->AddError(
      Translate("This computer does not keep your account's password. Please log in again."));
  SyncProgressPage->OfferLogin();
  SyncProgressPage->SetComplete(true);
}

void TOrvAdmin::EndSync() {
  RunLogged("EndSync 1", [this] { ShowSyncProgress(false, this); });
  RunLogged("EndSync 2", [this] { SetOnlineBusy(-1); });
}

void TOrvAdmin::SetTimestamp(const std::string& name) {
  SetTimestamp(name, Now());
}

bool TOrvAdmin::RunNewVersionInstaller() {
  return InstallNewVersion();
}

void TOrvAdmin::ReloadSync(bool walk_frames) {
  if (user_sync_ == nullptr) return;
  RunLogged("ReloadSync @1", [this] {
    if (!user_sync_->Open(GetUserFolder() + "user.sync", true)) {
      throw std::runtime_error("user.sync could not be read");
    }
  });
  RunLogged("ReloadSync @LoadUserDrills", [this] { LoadUserDrills(); });
  RunLogged("ReloadSync @LoadUserTranslations", [this] { LoadUserTranslations(false); });
  RunLogged("ReloadSync @LoadNewTranslations", [this] { AttachNewTranslations(); });
  // Every page reloads what the sync may have replaced; one failing page
  // does not keep the others from theirs.
  if (!walk_frames) return;
  const std::vector<TOrvFrame*> frames = FrameList.Frames();
  for (TOrvFrame* frame : frames) {
    const auto& live = FrameList.Frames();
    if (std::find(live.begin(), live.end(), frame) == live.end()) continue;  // freed meanwhile
    RunLogged("ReloadSync @ReloadData", [frame] { frame->ReloadData(); });
  }
}

}  // namespace orv
