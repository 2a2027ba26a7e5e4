/*
 * Sets up and takes down what the application shares during its run: resources, courses, standard
 * instruments, sound and the documents of the active user. The constructor starts these in order
 * of dependence and then installs hooks through which other modules ask about the user, links and
 * the busy state. The destructor saves first, detaches the hooks and then frees the rest. The
 * folder getters all build on user_, and an empty user_ gives an empty path.
 */
#include "shell/admin/OrvAdmin.h"

#include <QCursor>
#include <QGuiApplication>
#include <algorithm>

#include "eartraining/envelope_trainer.h"
#include "foundation/app_strings.h"
#include "foundation/debug_log.h"
#include "foundation/files.h"
#include "foundation/resources.h"
#include "foundation/xml/app_history.h"
#include "foundation/xml/translation_file.h"
#include "foundation/xml/user_logged_in.h"
#include "instruments/InstrumentDocs.h"
#include "shell/DataFolders.h"
#include "shell/OrvSettings.h"
#include "shell/ShellHooks.h"
#include "shell/admin/AdminServices.h"
#include "sound/AudioVolume.h"
#include "sound/BassSynth.h"

namespace orv {

TOrvAdmin* OrvAdmin = nullptr;

bool IsValidUserKey(std::string_view key) {
  if (key.empty() || key == "." || key == "..") return false;
  for (const char c : key) {
    // As a signed char, a byte above 127 would be negative and fail the test below; the cast lets
    // the bytes of UTF-8 letters pass.
    const auto u = static_cast<unsigned char>(c);
    if (u <= 32 || u == 127) return false;
    if (std::string_view("/\\<>&\"'").find(c) != std::string_view::npos) return false;
  }
  return true;
}

TOrvAdmin::TOrvAdmin(QObject* owner, TOrvDataLocal* config) : QObject(owner), config_(config) {
  OrvAdmin = this;
  resources_ = std::make_unique<TResources>();
  // Must be set before the next steps, as the standard instruments and StartSound read from it.
  Resources = resources_.get();
  StartCourses();
  CreateStandardInstruments(Resources->GetText(kInstrumentsResource),
                            Resources->GetText(kGuitarTuningsResource));
  StartSound();
  StartTabsAndLanguage();
  InstallKeyHandlers();
  SetUserLoggedInHook([this] { return IsLoggedIn(); });
  SetClientIdTextHook([this] { return GetClientIdText(); });
  SetUserHistoryFolderHook([this] { return GetUserHistoryFolder(); });
  GetAdminServices().active_user_folder = [this] { return GetUserFolder(); };
  GetAdminServices().user_logged_in = [this] { return IsLoggedIn(); };
  GetShellHooks().admin_exists = [] { return true; };
  GetShellHooks().handle_link = [this](const std::string& link) { return HandleLink(link); };
  GetShellHooks().is_admin_busy = [this] { return IsAdminBusy(); };
  GetShellHooks().is_logging_out = [this] { return IsLoggingOut(); };
}

TOrvAdmin::~TOrvAdmin() {
  // Has to come first, while the user's documents are still open.
  SaveAll();
  StopTabsAndLanguage();
  StopCourses();
  // The installed hooks hold this, so they get fixed answers or are emptied before the object's
  // data goes.
  GetShellHooks().admin_exists = [] { return false; };
  GetShellHooks().handle_link = [](const std::string&) { return false; };
  GetShellHooks().is_admin_busy = [] { return false; };
  GetShellHooks().is_logging_out = [] { return false; };
  GetAdminServices().active_user_folder = [] { return std::string(); };
  GetAdminServices().user_logged_in = [] { return false; };
  SetClientIdTextHook({});
  SetUserHistoryFolderHook({});
  SetUserLoggedInHook({});
  CloseUserData();
  delete TheSynth;
  FreeStandardInstruments();
  Resources = nullptr;
  resources_.reset();
  while (admin_busy_ > 0) ChangeAdminBusy(-1);
  // A later administrator may have taken the global over; it is then left alone.
  if (OrvAdmin == this) OrvAdmin = nullptr;
}

void TOrvAdmin::StartSound() {
  const int device = config_ != nullptr ? static_cast<int>(GetAudioOutDevice(*config_)) : -1;
  InitBassOutput(device);
  // Not fatal: the synthesiser is created even without a device.
  if (!IsBassReady()) LogText("No sound device: the program runs silent");
  CreateTheSynth(this, Resources->GetSoundFontRef("gm.sf2"));
}

void TOrvAdmin::DeferredStart() {
  const std::string user =
      config_ != nullptr ? config_->GetActiveUser() : std::string(kUnregisteredUser);
  if (!Login(user)) Login(nullptr);
  WatchAppDeactivation();
}

void TOrvAdmin::ChangeAdminBusy(int delta) {
  const int before = admin_busy_;
  // Never falls below 0, so a surplus -1 can't swallow a later +1.
  admin_busy_ = std::max(0, admin_busy_ + delta);
  // Qt stacks override cursors and each needs its own restore. Acting only when the count leaves
  // or reaches 0 keeps them paired: +1, +1, -1, -1 sets once and restores once.
  if (before == 0 && admin_busy_ > 0) {
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  } else if (before > 0 && admin_busy_ == 0) {
    QGuiApplication::restoreOverrideCursor();
  }
}

void TOrvAdmin::SaveAll() {
  if (config_ != nullptr) config_->Save("\t");
  if (user_config_ != nullptr) user_config_->Save("\t");
  if (user_sync_ != nullptr) user_sync_->Save("\t");
}

int64_t TOrvAdmin::SendCommand(int code, void* obj, int64_t value) {
  return OnCommand ? OnCommand(code, obj, value) : -1;
}

bool TOrvAdmin::IsLoggedIn() const {
  return !user_.empty() && user_ != kUnregisteredUser;
}

std::string TOrvAdmin::GetClientIdText() const {
  // "0" stands for no login, no open user document and, below, an empty id alike.
  if (!IsLoggedIn() || user_config_ == nullptr) return "0";
  const std::string id = ReadClientId(*user_config_);
  return id.empty() ? "0" : id;
}

std::string TOrvAdmin::GetUserFolder() const {
  // No separator is put before the user, so UsersFolder must end with one. The unregistered user
  // has a folder too.
  return user_.empty() ? std::string() : UsersFolder + user_ + "/";
}

std::string TOrvAdmin::GetUserDrillsFolder() const {
  // Tested here as well, since an empty user folder plus "drills/" would be a relative path.
  return user_.empty() ? std::string() : GetUserFolder() + "drills/";
}

std::string TOrvAdmin::GetUserTranslationsFolder() const {
  return user_.empty() ? std::string() : GetUserFolder() + "translations/";
}

std::string TOrvAdmin::GetUserHistoryFolder() const {
  if (user_.empty()) return {};
  const std::string folder = GetUserFolder() + "history/";
  // Unlike the other getters, this one also creates its folder on disk.
  ForceDirectoriesW(folder);
  return folder;
}

std::string TOrvAdmin::GetUserLocalFolder() const {
  return user_.empty() ? std::string() : GetUserFolder() + "local/";
}

}  // namespace orv
