#pragma once

#include <QObject>
#include <QPointer>
#include <Qt>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/xml/TranslationFile.h"
#include "foundation/xml/XmlNode.h"
#include "online/AccountContext.h"
#include "online/HttpHelpers.h"
#include "platform/QtTranslations.h"
#include "shell/ModuleTypes.h"
#include "shell/Modules.h"
#include "shell/ShellAdmin.h"

class QKeyEvent;

namespace orv {

class TDrillData;
class TOrvDataLocal;
class TOrvDrill;
class TUserDrills;
class TOrvModule;
class TXMLNode;
class TOrvAPI;
class TOrvUserDataLocal;
class TOrvUserDataSync;
class TTunerSettings;
class TResources;
class TTabInfo;
class TTranslationFile;
class TXMLNode;

// ---- course list ----
// One offered course: tagged with its module code, "orv2"/"orv3" = "1" when
// the course belongs to that product generation, linked to its page of the
// course book.
class TOrvUserCourse : public TXMLNode, public TTitledCourse {
 public:
  using TXMLNode::TXMLNode;
  bool IsInVersion3() const { return GetPathBool("orv3", false); }
  // The translated title of the course's page, else the course code.
  std::string GetTitle() const;
  // The caption of the course's tab.
  std::string CourseTitle() const override { return GetTitle(); }

  TAppPXML* Book = nullptr;
  const TXMLNode* Page = nullptr;
};

// The courses of the user, one child per offered course (in memory only).
class TOrvUserCourses : public TXMLNode {
 public:
  TOrvUserCourses() : TXMLNode("courses") {}
  std::unique_ptr<TXMLNode> CreateChildNode(std::string_view tag, TXMLNode* parent) override;
  // Nil out of range.
  TOrvUserCourse* GetCourse(int index) const;
};

// The application administrator: owns the resource store, the sound output,
// the synthesiser and the standard instruments for the whole run, logs the
// remembered user in and keeps that user's settings documents.
// The online code sees it as its account context, the page framework as its
// administrator (registered while it exists).
class TOrvAdmin : public QObject, public AccountContext, public IShellAdmin {
 public:
  // Config is the machine settings (owned by the main window).
  TOrvAdmin(QObject* owner, TOrvDataLocal* config);
  ~TOrvAdmin() override;
  TOrvAdmin(const TOrvAdmin&) = delete;
  TOrvAdmin& operator=(const TOrvAdmin&) = delete;

  // The start after the tabs exist: asks for the font sizes, finds the
  // video library and logs the remembered user in.
  void DeferredStart();
  // The splash's state in the machine settings: "Loading units".
  void ShowLoadingUnits();

  // The hour-glass count ("~busy" of the machine settings, never saved): the
  // cursor shows busy from 0 to above and back at 0. Returns the new count.
  int ChangeAdminBusy(int delta);
  int GetAdminBusy() const;
  bool IsAdminBusy() const override { return GetAdminBusy() > 0; }
  // A logout holds 100 of the count.
  bool IsLoggingOut() const override { return GetAdminBusy() >= kLogoutBusy; }
  static constexpr int kLogoutBusy = 100;

  // True for a registered user (any but "unreg").
  bool IsLoggedIn() const override;
  bool IsUnregisteredUser() const { return !IsLoggedIn(); }
  // "client_id" of the user's "user.cfg"; "0" for the unregistered user.
  std::string GetClientIdText() const;

  // Folders of the active user, each with a trailing "/"; "" while nobody is
  // logged in. They only name the folders: MakeUserFolders makes them.
  std::string GetUserFolder() const override;
  std::string GetUserDrillsFolder() const;
  std::string GetUserTranslationsFolder() const;
  std::string GetUserHistoryFolder() const;
  std::string GetUserLocalFolder() const;
  // Makes the active user's folder and its "courses", "drills",
  // "translations", "history" and "local" folders where missing; the start
  // runs it for the remembered user. False when a folder could not be made
  // or nobody is logged in.
  bool MakeUserFolders() const;
  // Makes one folder of the active user (as above) before something writes
  // there, and gives its name; "" while nobody is logged in.
  std::string MakeUserSubfolder(const std::string& name) const;

  TOrvUserDataLocal* UserConfig() const { return user_config_.get(); }
  TOrvUserDataSync* UserSync() const { return user_sync_.get(); }

  // Saves the user's documents.
  void SaveAll();
  // The saves the close would otherwise make as it tears the program down:
  // the user's documents and the data of every course administrator below
  // the main window, written now and nothing closed.
  void SaveForClose();

  // The main window's handler of tab commands (the codes of
  // app/MainWindowCodes.h), set by its start-up. The object of kCmdShowTab is
  // a tab entry, which is no QObject.
  std::function<int64_t(int code, void* obj, int64_t value)> OnCommand;
  // OnCommand when installed; -1 before the main window set it.
  int64_t SendCommand(int code, void* obj = nullptr, int64_t value = 0);

  // ---- tabs, language and colours (OrvAdminTabs.cpp) ----
  // The user's open tabs are the children of "tabs" in "user.cfg", "Home"
  // first; attribute "active" names the one shown last.
  TXMLNode* GetTabsNode() const;
  int GetTabCount() const;
  // Nil out of range or for a child that is no tab entry.
  TTabInfo* GetTabInfo(int index) const;
  TOrvModule* GetModuleOfTab(int index) const;
  void ShowTabModule(int index) override;
  // The first entry whose module is showing.
  TTabInfo* GetActiveTabInfo() const;
  // Links a drill entry to its drill and a course entry to its course; false
  // (the entry marked removed) for a drill entry whose drill is gone.
  bool LinkTabInfo(TTabInfo* tab_info);
  // Makes the entry's module and shows its tab; nil when no module could be
  // made (the entry is then marked removed).
  TOrvModule* OpenTab(TTabInfo* tab_info, bool activate);
  TOrvModule* OpenTabByName(const std::string& name, bool activate);
  // Opens the entry tab_name ("DRILL:" + the drill's id) linked to drill.
  TOrvModule* OpenDrillTab(TDrillData* drill, const std::string& tab_name, bool activate);
  // Hides every other tab's module and shows module.
  void ShowModule(TOrvModule* module);
  // Frees the entry's module; Forget deletes the entry (never "Home"), and
  // the strip closes the tab itself unless close_ui or !forget.
  void CloseTab(TTabInfo* tab_info, bool forget, bool close_ui);
  void CloseTabAt(int index, bool forget) override;
  // Closes the tabs from the last down to the second (the first too with all).
  void CloseUserTabs(bool all);
  // Opens every entry of "tabs" with the remembered one active.
  void LoadUserTabs();
  // One "Home" entry, first, without a caption of its own.
  void ResetHomeTab();
  // The time the tab was last opened; 0 when none is stored.
  double GetTabTime(const std::string& name) const;
  // Stores the time of name under "event_time" and saves "user.cfg".
  void SetTimestamp(const std::string& name, double time);
  // The application lost the focus: every open module is told. Watched from
  // the end of DeferredStart until the main window's close query.
  void AppDeactivated();
  void DetachAppDeactivated();
  // The user's language, else the machine's, else "eng".
  std::string GetLanguage() const;
  void SetLanguage(const std::string& code);
  // True once the user (or anyone on this machine) chose a language, or when
  // the catalogue offers no choice.
  bool IsLanguageChosen() const override;
  // Keeps a language the learner picked and asks the main window to apply
  // it to every page.
  void ChooseLanguage(const std::string& code);
  // The languages of the catalogue's list, whatever books it holds; the list
  // of links has the current language first and bold, and before a first
  // choice every link carries the marker "1".
  int GetLanguageCount() override;
  std::string GetLanguageCode(int index) override;
  std::string GetLanguageName(int index) override;
  std::string GetLanguageList() override;
  // A language picked on a page (or through a "languages:" link) is kept only
  // when the catalogue took it.
  void SelectLanguage(const std::string& code) override;
  int HandleLanguageLink(const std::string& link) override;
  // The user's colour-scheme index.
  int GetColorScheme() override;
  // Applies the language to the catalogue, the tab strip and every page.
  void LanguageChanged();
  // Opens the user's translations of the current language (forced: also
  // when the file is missing) and hands them to the catalogue.
  void LoadUserTranslations(bool force);
  void AttachNewTranslations();
  // Applies the machine's theme; Full also recolours the open pages.
  void ColorSchemeChanged(bool full);
  TTranslationFile* UserTranslations() const { return user_translations_.get(); }
  TTranslationFile* NewTranslations() const { return new_translations_.get(); }
  // The user's drill of a "DRILL:" entry; null while no user's drills are open.
  TDrillData* FindUserDrill(const std::string& tab_name) const;
  // The course-list entry of a course code; null while the course list is closed.
  TXMLNode* FindUserCourse(const std::string& code) const;
  // --- Settings of the machine and of the user ---
  // The "users" element of the machine settings.
  TXMLNode* GetUsersNode() const override;
  void SetBassDevice(int64_t device);
  int GetFontSize() override;
  // Stores a size above 0 (clamped to 7..32) and has the main window apply
  // the font sizes again.
  void SetFontSize(int size) override;
  // The user's tuning (user.cfg); each setter saves all documents.
  bool GetConcertPitch() const;
  void SetConcertPitch(bool value);
  int GetTuningSemitones() const;
  void SetTuningSemitones(int value);
  int GetTuningCents() const;
  void SetTuningCents(int value);
  // The synthesiser follows the user's tuning.
  void ApplyTuning();
  // Gives the tuner page these settings (and the options of user.cfg), or
  // takes them back.
  void InstallTunerSettings(bool install);

  // --- Global links and keys ---
  // The last resort of every page link; true when a rule took it.
  bool HandleLink(const std::string& link) override;
  // The link under the mouse on the main window's page.
  void SetCoveredLink(const std::string& url) { CoveredLink = url; }
  std::string CoveredLink;
  // Key numbers as platform/KeyCodes.h gives them; a handled key is set to 0.
  void OnKeyDown(int& key, bool auto_repeat = false);
  void OnKeyUp(int& key);
  void OnKeyShortcut(QKeyEvent* event, bool& handled);
  // Offers a key to the showing frames in list order.
  bool DispatchKey(int key, bool is_key_up);
  // Whether a showing frame takes the key before the focused control.
  bool PageClaimsKey(int key);
  bool SpaceReleasedAll(int held_ms);
  bool OfferShortCut(QKeyEvent* event);
  // Selects the home tab; false when it is already selected.
  bool GoHome();
  bool SwitchTab(bool back);
  // Saves the main window as a PNG in the screenshots folder and opens it;
  // the file's path, empty when nothing was saved.
  std::string SaveScreenshot();
  // Opens and shows the translator's tab.
  void OpenTranslator();
  // ---- log reports (OrvAdminLogs.cpp) ----
  // The header about the user and the system, then every "*.txt" of the
  // logs folder. Only the account values "handle", "name" and "email" go in.
  // MaxLogBytes > 0 caps what the log files add: each file gives at most its
  // share, its newest lines.
  std::vector<std::string> GetLogReport(int64_t max_log_bytes = 0) const;
  // Writes the report as "orv3_logs_" + YYYYMMDDHHNN + ".txt" into the
  // documents folder and shows it; the file's name, empty when nothing was
  // written.
  std::string SaveLogs();
  // Posts the report with Message to the service, at most 4 MB of logs, on a
  // helper thread while the window keeps handling events; the HTML that
  // tells the outcome.
  std::string SendLogs(const std::string& message);
  // The home module shows its item of that code (kHomeCourses, kHomeAccount
  // and the others of app/home/OrvHome.h); nothing while no home module lives.
  void ShowHomeItem(int code);
  // The account page in sight with its login form, the active user filled in.
  void ShowLoginForm();
  // The settings home page's message, shown by reloading the page at its
  // scroll position; nothing while the page is closed.
  void ShowSettingsMessage(const std::string& html);

  // ---- the user's drills (OrvAdminDrills.cpp) ----
  TUserDrills* UserDrills() const { return user_drills_.get(); }
  // A new drill of Kind (SAR, TEJ or TEST; nil for any other kind) with a
  // copy of Instrument, Tuning as its only tuning when given, saved in the
  // user's drills folder and listed; Open opens and shows its tab. Nil when
  // nobody is logged in or the file could not be written.
  TOrvDrill* CreateUserDrill(const std::string& title, const std::string& description, bool open,
                             const TXMLNode* instrument, const TXMLNode* tuning,
                             TOrvModuleType kind);
  // Reads the user's drills again; open drill tabs follow their drills.
  void LoadUserDrills();
  // ---- course list, course info, course notifications, online count ----
  // (OrvAdminCourses.cpp)
  // The course book "all_courses.pxml" of the resources.
  TAppPXML* CourseBook() const { return course_book_.get(); }
  TOrvUserCourses* Courses() const { return courses_.get(); }
  // The name the course list shows for the course with Code.
  std::string CourseTitleOf(const std::string& code) const;
  // "SAR", "TEJ" and "TEST", each with its "title".
  TXMLNode* Trainers() const { return trainers_.get(); }
  // One course per entry of ModuleList that has a page in the course book.
  void BuildCourseList();
  void FillTrainers();
  // "Version", "Last opened", "Last sync" and the link that opens Code.
  void WriteCourseInfoHtml(const std::string& code, std::vector<std::string>& lines);
  // "about_<code>" gives the course info block of code; other names " ".
  std::string ResolveAboutTag(const std::string& name) override;
  // Registers (or with an empty handler clears) a master-volume listener.
  void AddVolumeListener(const std::string& name, std::function<void(QObject*)> handler) override;
  // Every course administrator below the main window reloads its book and
  // tells its page.
  void NotifyCourseAdmins();
  void RelayAdminNotify();
  // One line per frame below the main window, shown in a message box.
  std::string DumpComponentTree();
  // The machine's id for the program folder (sent with account requests).
  std::string GetFolderHash() const override;
  // Adds Delta to the online count (never below 0); while it is above 0 the
  // tab strip and the home menu are disabled, at 0 the first tab's module is
  // shown again. True while the count is above 0.
  bool SetOnlineBusy(int delta) override;
  int OnlineBusyCount() const override { return online_busy_; }
  bool IsSyncRunning() const { return sync_running_; }
  // True while an account call, a sync run or a log upload waits on the
  // stack for the service.
  bool IsOnlineWorkRunning() const;
  // Asks the running account call, sync run and log upload to end at once.
  void CancelOnlineWork();
  // Raise (lower) the busy count and the online count, set (clear) the
  // running flag.
  void BeginOnlineCall() override;
  void EndOnlineCall() override;

  // ---- account state: login, logout, account values, folder sync ----
  // Logs the user of Reply in: an account-service reply (root "q7api" with
  // the user key in "kn"), a user record of the machine settings (its tag is
  // the key) or nil for the unregistered user. Any user still logged in is
  // logged out first; the user's folder with "courses" and "drills" and its
  // documents are made. False, and nothing changed, when the reply gives no
  // key or one that cannot be a folder and element name.
  bool Login(const TXMLNode* reply) override;
  // Login with the record named Key.
  bool Login(const std::string& key);
  // Closes the user's extra tabs and documents; the active user becomes
  // "none". Remember goes to a registered user's record.
  void Logout(bool remember) override;
  // A registered user only: logs out, deletes the user's folder, credential
  // and record, and logs the unregistered user in.
  void WipeActiveUser() override;
  // Deletes the folder named by the record's tag (only when it lies inside
  // the users folder) and the record; false for a record whose tag is no
  // user key, which deletes nothing.
  bool RemoveUserRecord(TXMLNode* record) override;
  // Deletes the dated backup copies of the user Key (every
  // BackupFolder/YYYY/MM/DD/HH/<Key> folder that lies inside BackupFolder;
  // links are never followed).
  void DeleteUserBackups(const std::string& key);
  // ---- new versions (OrvAdminVersion.cpp) ----
  // The installer tag (root attribute "a" of the machine settings), taken
  // once from "data/installer.cfg" or "data/installer.inf" beside the
  // program, whose files are then deleted.
  std::string ReadInstallerConfig() override;
  void SetTimestamp(const std::string& name) override;
  // The announcement of "official_version_win" against the running version:
  // a download address while its checked installer is missing, Downloaded
  // once a file in InstallerFolder passes VerifyInstallerDownload; empty for
  // the running version and for a malformed announcement.
  TNewVersionInfo GetNewVersionInfo() override;
  // Asks, then hands the checked installer to the user; true when it did.
  bool InstallNewVersion();
  // Shows the installer selected in the file manager; it is never started
  // and never made executable.
  void RunInstaller(const std::string& version, const std::string& file_name);
  // Deletes every entry directly in InstallerFolder except the current
  // checked installer of an announcement at most 7 days old.
  void CleanUpDownloads();
  // The version the announcement is compared with (the program's own).
  std::string RunningVersion;
  // Where the installer leaves its tag files: "data/" beside the program.
  std::string InstallerConfigFolder;
  // InstallNewVersion, for the sync pages.
  bool RunNewVersionInstaller() override;
  // Takes in an account-service reply: the client id, the official version
  // and the account values under SubName of the user's record (the
  // credential goes to a file of its own). Nil unless Reply is a reply.
  TXMLNode* HandleApiReply(const TXMLNode* reply, std::string_view sub_name) override;
  // "win" of a "version_xml" reply element into the machine settings'
  // "official_version_win" when it differs, with its "size" when given.
  void StoreVersionInfo(const TXMLNode* version_xml);
  // An account value of the active user; the credential (by
  // kAccountCredentialName) the one this run's login or password change
  // gave, else the stored one. "" when none.
  std::string GetUserCredential(std::string_view name) const override;
  std::string GetActiveUserName() const override { return user_; }
  // The name the learner chose for the account ("handle"), else the key.
  std::string GetUserNickname() const;
  // The stored credential and "client_id" of "user.cfg" of the active user.
  std::string GetAccountCredential() const override;
  std::string GetAccountClientId() const override;
  // Enables or disables the main window (the administrator's owner).
  void SetMainWindowEnabled(bool enabled) override;
  // The account service's client.
  TOrvAPI* Api() const { return api_; }
  // Synchronises the user's "*.sync" files with the account service; nothing
  // for the unregistered user, while busy or while another sync runs.
  void DoSync() override;
  // The sync progress page closed: hides it and lowers the online count.
  void EndSync();
  // After a sync replaced the user's files: reopens "user.sync", reloads
  // drills and translations and every page's data; a failing step is logged
  // and the next one runs. WalkFrames also reloads every page's data.
  void ReloadSync(bool walk_frames = true) override;

 private:
  void StartSound();
  // Keeps Wanted as the learner's language when the catalogue took it.
  void KeepLanguageWhenTaken(std::string_view wanted);
  // The synthesiser's font ("@N" or a file), logged; empty, after telling the
  // user once, when there is none.
  std::string ChooseSoundFont();
  void InstallKeyHandlers();
  bool HandleLogLink(const std::string& link);
  bool HandleUserLink(const std::string& link);
  // Saves "user.sync" and "user.cfg" and closes both; nobody is logged in.
  void CloseUserData();
  // The record of the active user in the machine settings, created when
  // missing; nil without machine settings or user.
  TXMLNode* UserRecord() const;
  // The account's name in the user record and in "user.cfg" made the same:
  // the record's when it has one, else the one "user.cfg" kept.
  void MatchAccountNames();
  void StoreCredential(const std::string& credential);
  // Instead of a sync without a credential: the progress page asks the
  // learner to log in again.
  void TellLoginNeeded();
  std::string GetUserSubfolder(const std::string& name) const;

  // Hands the service address and CA file of the machine settings to the
  // online code and makes the account client.
  void StartOnline();

  TOrvDataLocal* config_;
  TOrvAPI* api_ = nullptr;  // a child of the administrator
  // The connection settings before this administrator set the service's;
  // they are the process's again when it goes.
  THttpOptions http_options_before_;
  std::unique_ptr<TResources> resources_;
  std::string user_;
  // The active user's credential as the service last took it in this run
  // (a login, a password change); empty when none did. Never stored here.
  std::string credential_;
  std::unique_ptr<TOrvUserDataLocal> user_config_;
  std::unique_ptr<TOrvUserDataSync> user_sync_;
  int admin_busy_ = 0;  // without machine settings

  // tabs, language and colours
  void StartTabsAndLanguage();
  void WatchAppDeactivation();
  void StopTabsAndLanguage();
  void DropRemovedTab(TTabInfo* tab_info);
  void ForgetTranslations();
  // The learner's language for the catalogue and for Qt's own words.
  void ApplyLanguage();
  QtTranslations qt_words_;
  std::unique_ptr<TTranslationFile> user_translations_;
  std::unique_ptr<TTranslationFile> new_translations_;
  QPointer<TOrvModule> module_to_show_;
  bool loading_tabs_ = false;
  QMetaObject::Connection deactivation_;
  int64_t space_down_tick_ = -1;
  // course list and online count
  void StartCourses();
  void StopCourses();
  std::unique_ptr<TAppPXML> course_book_;
  std::unique_ptr<TOrvUserCourses> courses_;
  std::unique_ptr<TXMLNode> trainers_;
  int online_busy_ = 0;
  bool sync_running_ = false;
  bool logs_sending_ = false;
  std::atomic<bool> logs_cancel_{false};
  // drills
  void RelinkDrillTabs();
  std::unique_ptr<TUserDrills> user_drills_;
  std::unique_ptr<TTunerSettings> tuner_settings_;
};

// The name under which the account client asks GetUserCredential for the
// stored account credential (the reply element that carries it).
inline constexpr std::string_view kAccountCredentialName = "password";
// The user's own file holding that credential (mode 0600).
inline constexpr std::string_view kCredentialFileName = "account_credential";
inline constexpr std::string_view kUnregisteredUser = "unreg";
// What the user hears about a machine without any sound font.
inline constexpr const char* kNoSoundFontMessage =
    "No General MIDI sound font was found, so Orvelle 3 plays no sound. Installing one (such as "
    "the package timgm6mb-soundfont) and starting again gives it sound.";

// The version in a file name: from its first digit to its last
// ("setup_3.0.12.exe" gives "3.0.12"); empty without digits.
std::string ExtractVersionDigits(std::string_view file_name);
// The installer tag in the text of an installer file: the text between
// "<a>" and "</a>", else a letter and the digits that end the text's last
// name ("setup_b123.exe" gives "b123", the letter "a" is dropped).
std::string ParseInstallerTag(std::string_view text);

// The one administrator; nil before the main window's start-up and after it.
extern TOrvAdmin* OrvAdmin;

// True unless a registered user is logged in (also while no administrator
// exists).
bool IsUnregisteredUser();

// A user key that can be a folder name and an XML element name: not empty,
// not "." or "..", without "/", "\", "<", ">", "&", quotes, white space or
// control characters.
bool IsValidUserKey(std::string_view key);

// The user's translation file of language in folder; empty for a language
// that is not one of the catalogue's.
std::string UserTranslationsFileName(const std::string& folder, const std::string& language);

}  // namespace orv
