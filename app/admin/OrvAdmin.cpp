/*
 * Builds the program's long-lived parts in a fixed order, keeps the active user's identity and
 * folders, and takes it all down again at the end. The constructor creates the resources first and
 * registers hooks that call back into this object; the destructor saves, clears those hooks and
 * then frees what they relied on. DeferredStart is the second stage, in which the remembered user
 * is logged in. Folder names, the client id and the login state all derive from user_, so they
 * change with each login and logout. The busy count is kept in the machine settings when there are
 * any, otherwise in a member.
 */
#include "app/admin/OrvAdmin.h"

#include <QCursor>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <array>

#include "app/OrvSettings.h"
#include "app/admin/UserDrills.h"
#include "eartraining/EnvelopeTrainer.h"
#include "eartraining/pages/EarCourseModule.h"
#include "foundation/AppStrings.h"
#include "foundation/DebugLog.h"
#include "foundation/FileQueries.h"
#include "foundation/Files.h"
#include "foundation/ProcessState.h"
#include "foundation/Resources.h"
#include "foundation/xml/AppHistory.h"
#include "foundation/xml/TranslationFile.h"
#include "foundation/xml/UserLoggedIn.h"
#include "instruments/InstrumentDocs.h"
#include "instruments/pages/TunerSettings.h"
#include "online/HttpHelpers.h"
#include "online/OrvApi.h"
#include "online/pages/SyncProgress.h"
#include "platform/Dialogs.h"
#include "platform/Notices.h"
#include "shell/DataFolders.h"
#include "shell/MainFormRef.h"
#include "shell/PageImages.h"
#include "sound/AudioVolume.h"
#include "sound/BassSynth.h"
#include "sound/SoundFontFiles.h"
#include "sound/pages/NoteInputFrame.h"
#include "speedcourse/pages/CoursePictures.h"
#include "speedcourse/pages/OrvKVA.h"

namespace orv {

// Set partway through the constructor, once the resources, the online client and the translation
// files exist; code that runs before that point still finds null here.
TOrvAdmin* OrvAdmin = nullptr;

bool IsUnregisteredUser() {
  return OrvAdmin == nullptr || OrvAdmin->IsUnregisteredUser();
}

// The key is appended to UsersFolder, so "/" or ".." would lead out of the user's own folder, and
// the markup characters would break the element name. The cast to unsigned char matters: bytes
// from 128 up are not taken for negative numbers below 32, so UTF-8 letters pass. "a b" fails on
// the space (32), "a_b" passes.
bool IsValidUserKey(std::string_view key) {
  if (key.empty() || key == "." || key == "..") return false;
  for (const char c : key) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 32 || u == 127) return false;
    if (std::string_view("/\\<>&\"'").find(c) != std::string_view::npos) return false;
  }
  return true;
}

namespace {

// Logs that the resource database is missing or unreadable and tells the
// learner once the start-up shows anything.
void ReportMissingResources(QObject* context) {
  LogError("The resource database Resources/common.dbx beside the program in " + GetExeFolder() +
           " is missing or cannot be read: no courses, course books, menu icons or instruments");
  // A zero timer fires only when the event loop runs, thus after the constructor has returned.
  // With context as its receiver, it is dropped if that object is destroyed first.
  QTimer::singleShot(0, context, [] {
    // Told in the learner's window; an administrator without one (a tool, a
    // test) only logs it.
    if (ApplicationMainForm() == nullptr) return;
    ShowNotice(Translate("The program's resources (Resources/common.dbx) are missing or "
                         "damaged, so no course can be opened. Please build or install the "
                         "program again."),
               MessageKind::Error);
  });
}

}  // namespace

TOrvAdmin::TOrvAdmin(QObject* owner, TOrvDataLocal* config) : QObject(owner), config_(config) {
  // The order matters: later steps use what earlier ones made.
  resources_ = std::make_unique<TResources>();
  Resources = resources_.get();
  if (!resources_->IsOpen()) ReportMissingResources(this);
  // This hook and the two set further down capture this, so the destructor has to replace them
  // with empty ones before the object goes.
  SetUserLoggedInHook([this] { return IsLoggedIn(); });
  StartOnline();
  user_translations_ = std::make_unique<TTranslationFile>("u");
  new_translations_ = std::make_unique<TTranslationFile>("u");
  OrvAdmin = this;
  user_drills_ = std::make_unique<TUserDrills>(nullptr);
  StartCourses();
  RegisterModuleClass(
      "BOLU", [](TTabInfo* tab_info) { return TOrvModule::CreateForTab<TOrvBOLU>(tab_info); });
  // The speed course's tab shows its own module.
  RegisterKvaModule();
  StartSound();
  SetNoteInputCreator([](QWidget* parent, const std::string& name, TPREventHandler receiver) {
    return new TfrNoteInput(parent, name, std::move(receiver));
  });
  InstallTunerSettings(true);
  InstallKeyHandlers();
  StartTabsAndLanguage();
  RunningVersion = GetFileVersion("");
  InstallerConfigFolder = GetExeFolder() + "data/";
  ReadInstallerConfig();
  // Both texts are read through the global Resources, which therefore has to be set before this
  // point.
  CreateStandardInstruments(Resources->GetText(kInstrumentsResource),
                            Resources->GetText(kGuitarTuningsResource));
  SetClientIdTextHook([this] { return GetClientIdText(); });
  SetUserHistoryFolderHook([this] { return GetUserHistoryFolder(); });
  RegisterImageProvider("kva", PaintKvaImage);
  RegisterShellAdmin(this);
}

TOrvAdmin::~TOrvAdmin() {
  ShowSyncProgress(false, nullptr);
  // Deleted by hand although it is a child: QObject would delete it only after the members of this
  // class are gone. Deleting a child also removes it from its parent, so it is not freed twice.
  delete api_;
  api_ = nullptr;
  SaveAll();
  // The pages' last saves above still reach the user's folder through it.
  WithdrawShellAdmin(this);
  SetUserLoggedInHook({});
  StopTabsAndLanguage();
  SetNoteInputCreator({});
  InstallTunerSettings(false);
  RegisterModuleClass("KVA", {});
  user_translations_.reset();
  new_translations_.reset();
  // The machine settings belong to the main window, which frees them.
  StopCourses();
  FreeStandardInstruments();
  trainers_.reset();
  course_book_.reset();
  // The user's documents are saved also when nobody logged out.
  CloseUserData();
  user_drills_.reset();
  RegisterImageProvider("kva", {});
  SetClientIdTextHook({});
  SetUserHistoryFolderHook({});
  delete TheSynth;
  // Cleared before the store is freed, so that the global does not point to a destroyed object.
  Resources = nullptr;
  resources_.reset();
  while (IsAdminBusy()) ChangeAdminBusy(-1);
  SetHttpOptions(http_options_before_);
  // Cleared only while it still names this object; an administrator created in the meantime stays
  // registered.
  if (OrvAdmin == this) OrvAdmin = nullptr;
}

// The options are process-wide, so the former ones are kept for the destructor to put back.
// Without machine settings the service address and CA file stay as they were.
void TOrvAdmin::StartOnline() {
  http_options_before_ = GetHttpOptions();
  THttpOptions options = http_options_before_;
  if (config_ != nullptr) {
    options.service_url = GetServiceUrl(*config_);
    options.ca_file = GetServiceCaFile(*config_);
  }
  SetHttpOptions(options);
  api_ = new TOrvAPI(this, this);
}

// Does nothing when the owner is null or no widget, since the cast then gives null.
void TOrvAdmin::SetMainWindowEnabled(bool enabled) {
  if (auto* form = qobject_cast<QWidget*>(parent())) form->setEnabled(enabled);
}

void TOrvAdmin::StartSound() {
  const int device = config_ != nullptr ? static_cast<int>(GetAudioOutDevice(*config_)) : -1;
  InitBassOutput(device);
  if (!IsBassReady()) LogText("No sound device: the program runs silent");
  CreateTheSynth(this, ChooseSoundFont());
}

// The result is the reference, not always the file: a font from the resources is returned as its
// "@N" form while the log names the file it resolved to. For the system font both are the same
// path.
std::string TOrvAdmin::ChooseSoundFont() {
  // The program's own font first (resource database or beside the program),
  // else the system's General MIDI font.
  std::string font = Resources != nullptr ? Resources->GetSoundFontRef("gm.sf2") : "@0";
  std::string file = FindSoundFontSource(font);
  if (file.empty()) font = file = FindSystemSoundFont();
  if (file.empty()) {
    LogWarning("No sound font found beside the program or in " +
               std::string(kSystemSoundFontFolder) + ": the program plays no sound");
    ShowMessage(kNoSoundFontMessage, MessageKind::Warning);
    return {};
  }
  LogText("Sound font: " + file);
  return font;
}

void TOrvAdmin::DeferredStart() {
  SetFontSize(0);  // only has the main window apply the font sizes
  WaitProcessing(10);
  InstallVlcLibraries({});
  WaitProcessing(10);
  ShowLoadingUnits();
  WaitProcessing(10);
  const std::string user =
      config_ != nullptr ? config_->GetActiveUser() : std::string(kUnregisteredUser);
  // nullptr selects the overload taking a record, because a pointer conversion beats building a
  // std::string; a null record means the unregistered user.
  if (!Login(user)) Login(nullptr);
  // Has to follow the login, as without a user there is no folder to make.
  MakeUserFolders();
  WatchAppDeactivation();
}

void TOrvAdmin::ShowLoadingUnits() {
  if (config_ == nullptr) return;
  config_->FindNode("~ui", true)->SetText("splash");
  config_->FindNode("~message", true)->SetText("Loading units");
}

// Reads without creating the node; a missing one counts as 0.
int TOrvAdmin::GetAdminBusy() const {
  if (config_ == nullptr) return admin_busy_;
  const TXMLNode* busy = config_->FindNode("~busy", false);
  return busy != nullptr ? busy->GetAsInteger() : 0;
}

// Qt stacks override cursors, so one is pushed only on leaving 0 and popped only on returning to
// it. Example: +1 gives 1 and sets the cursor, a logout's +100 gives 101 and leaves it, -100 gives
// 1, and -1 gives 0 and restores it. A surplus -1 at 0 stays at 0 and pops nothing.
int TOrvAdmin::ChangeAdminBusy(int delta) {
  const int before = GetAdminBusy();
  const int after = std::max(0, before + delta);
  if (config_ != nullptr) {
    config_->FindNode("~busy", true)->SetAsInteger(after);
  } else {
    admin_busy_ = after;
  }
  if (before == 0 && after > 0) {
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  } else if (before > 0 && after == 0) {
    QGuiApplication::restoreOverrideCursor();
  }
  return after;
}

void TOrvAdmin::SaveAll() {
  // While the program starts nothing is saved through here; a login in that
  // time still saves the former user's documents as it closes them.
  if (IsAppStarting()) return;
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

// Also "0" when the user's settings are not open or hold no id, so callers never get an empty
// text.
std::string TOrvAdmin::GetClientIdText() const {
  if (!IsLoggedIn() || user_config_ == nullptr) return "0";
  const std::string id = ReadClientId(*user_config_);
  return id.empty() ? "0" : id;
}

namespace {

constexpr std::array<const char*, 5> kUserSubfolders = {"courses", "drills", "translations",
                                                        "history", "local"};

}  // namespace

// Only an empty user_ has no folder; the unregistered user has one like everybody else.
// UsersFolder must end in "/": for user "u1", the subfolder "history" becomes UsersFolder +
// "u1/history/".
std::string TOrvAdmin::GetUserFolder() const {
  return user_.empty() ? std::string() : UsersFolder + user_ + "/";
}

std::string TOrvAdmin::GetUserSubfolder(const std::string& name) const {
  return user_.empty() ? std::string() : GetUserFolder() + name + "/";
}

bool TOrvAdmin::MakeUserFolders() const {
  if (user_.empty()) return false;
  bool made = true;
  // The call stands left of && so that it runs even after an earlier failure; the other way round,
  // one failed folder would keep the rest from being made.
  for (const char* name : kUserSubfolders) made = !MakeUserSubfolder(name).empty() && made;
  return made;
}

// An empty result means either that nobody is logged in or that the folder could not be made, so
// callers must check it before building a path from it.
std::string TOrvAdmin::MakeUserSubfolder(const std::string& name) const {
  const std::string folder = GetUserSubfolder(name);
  return !folder.empty() && ForceDirectoriesW(folder) ? folder : std::string();
}

std::string TOrvAdmin::GetUserDrillsFolder() const {
  return GetUserSubfolder("drills");
}

std::string TOrvAdmin::GetUserTranslationsFolder() const {
  return GetUserSubfolder("translations");
}

std::string TOrvAdmin::GetUserHistoryFolder() const {
  return GetUserSubfolder("history");
}

std::string TOrvAdmin::GetUserLocalFolder() const {
  return GetUserSubfolder("local");
}

}  // namespace orv
