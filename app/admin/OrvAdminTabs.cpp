// The application administrator's tabs, language and colour scheme.

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPalette>
#include <exception>
#include <mutex>
#include <shared_mutex>

#include "app/MainWindowCodes.h"
#include "app/OrvSettings.h"
#include "app/admin/OrvAdmin.h"
#include "drawing/Colors.h"
#include "drawing/DrawGrid.h"
#include "eartraining/pages/TrainerGUI.h"
#include "foundation/AppStrings.h"
#include "foundation/Clock.h"
#include "foundation/DebugLog.h"
#include "foundation/Files.h"
#include "foundation/LanguageLocale.h"
#include "foundation/ProcessState.h"
#include "foundation/TextEscapes.h"
#include "foundation/xml/CommaText.h"
#include "foundation/xml/DamagedFiles.h"
#include "foundation/xml/TranslationFile.h"
#include "platform/CommandEvent.h"
#include "platform/Dialogs.h"
#include "shell/Frame.h"
#include "shell/HtmlViewList.h"
#include "shell/LoadingPanel.h"
#include "shell/MainFormRef.h"
#include "shell/ModuleClasses.h"
#include "shell/Modules.h"
#include "shell/OrvHV.h"
#include "shell/Splash.h"
#include "shell/Tabs.h"

namespace orv {

namespace {

// Keeps the user's tabs, language and colour scheme. The "tabs" node of the user's config is the
// lasting list of tabs: an entry is found or made by name, linked to its drill or course, given a
// module and shown, and OpenTab is the path that opening by name, opening a drill and restoring at
// login share. Entries and the strip's tabs are matched by index, so their order must agree. A
// language choice is stored first and the pages are translated afterwards; translation nodes are
// lent to the shared catalogue under its lock.
constexpr const char* kIndent = "\t";
constexpr const char* kHome = "Home";
constexpr const char* kDrillPrefix = "DRILL:";

// True when a stored tab entry names the home page, a drill (checked when it
// is linked to its drill), a registered module or a course.
bool IsRestorableTabEntry(const TTabInfo& tab_info, const TOrvAdmin& admin) {
  const std::string& code = tab_info.Tag();
  if (tab_info.IsHome() || code.starts_with(kDrillPrefix) || IsModuleClassRegistered(code))
    return true;
  return admin.FindUserCourse(code) != nullptr;
}

std::string BoolText(bool value) {
  return value ? "True" : "False";
}

// Rethrowing is the way to reach the message of a stored exception. The pointer must not be null,
// so this is called from within a catch block.
std::string ExceptionText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

// True when code is a language of the catalogue's list: letters only, so that
// it can stand in a file name.
bool IsCatalogueLanguage(const std::string& code) {
  if (code.empty()) return false;
  for (const char c : code) {
    if (c < 'a' || c > 'z') return false;
  }
  TAppStrings* strings = GlobalStrings.load();
  if (strings == nullptr) return code == DefaultLanguage;
  // The list is read under the shared lock, because other threads may change the catalogue under
  // the exclusive one.
  std::shared_lock lock(strings->Lock());
  for (const std::string& item : ReadCommaText(strings->FLanguages)) {
    if (item == code) return true;
  }
  // The default language counts even when the list leaves it out.
  return code == DefaultLanguage;
}

std::string CatalogueLanguage() {
  TAppStrings* strings = GlobalStrings.load();
  return strings != nullptr ? strings->GetLanguage() : std::string(DefaultLanguage);
}

// The languages the catalogue offers, as three-letter codes in its order.
std::vector<std::string> CatalogueLanguages() {
  TAppStrings* strings = GlobalStrings.load();
  if (strings == nullptr) return {DefaultLanguage};
  std::shared_lock lock(strings->Lock());
  std::vector<std::string> codes = ReadCommaText(strings->FLanguages);
  // The result is never empty, so the language count is at least 1.
  if (codes.empty()) codes.push_back(DefaultLanguage);
  return codes;
}

// One link of the language list: "languages:select=" + Prefix + Code. The
// links follow each other on the line, a few spaces apart, so that many
// languages show at once at every text size; a name, in a box of its own,
// never breaks, not even between ideographs.
std::string LanguageLinkLine(const std::string& prefix, const std::string& code, bool bold) {
  const std::string name = HtmlEscape(LanguageDisplayName(code));
  return "<span style=\"display: inline-block\"><a href=\"languages:select=" + prefix + code +
         "\">" + (bold ? "<b>" + name + "</b>" : name) + "</a></span>&nbsp;&nbsp;&nbsp; ";
}

// The catalogue's translation node: node when it has entries, else nil.
void AttachToCatalogue(TXMLNode* TAppStrings::*field, TXMLNode* node) {
  TAppStrings* strings = GlobalStrings.load();
  if (strings == nullptr) return;
  // The catalogue only borrows the node, so its owner has to detach it before freeing it. The
  // member pointer lets one function serve both translation slots.
  std::unique_lock lock(strings->Lock());
  strings->*field = node != nullptr && node->Count() > 0 ? node : nullptr;
}

// Raises a module over its siblings; the splash stays on top while it shows.
void BringToFront(QWidget* module) {
  if (module->parentWidget() == nullptr) return;  // a window of its own
  module->raise();
  // Raising the module has put it above the splash, so the splash must be raised after it.
  if (IsSplashVisible() && SplashPanel() != nullptr) SplashPanel()->raise();
}

}  // namespace

// The folder must end with its separator, since none is added: "/data/" and "deu" give
// "/data/translations_deu.sync" if the catalogue lists "deu". An empty result means that there is
// no file to use.
std::string UserTranslationsFileName(const std::string& folder, const std::string& language) {
  if (folder.empty() || !IsCatalogueLanguage(language)) return {};
  return folder + "translations_" + language + ".sync";
}

// ---- set-up ----

void TOrvAdmin::StartTabsAndLanguage() {
  // No language-change handler of its own: one installed before stays.
  InitAppStrings(this, {}, {}, kCatalogueLanguages, 0);
  // Attaching silently does nothing while there is no catalogue, so it comes after the set-up.
  AttachNewTranslations();
}

void TOrvAdmin::StopTabsAndLanguage() {
  DetachAppDeactivated();
  ForgetTranslations();
}

// Takes back both nodes lent to the catalogue. It must run before the documents that hold them are
// freed, or a later lookup would follow a dangling pointer.
void TOrvAdmin::ForgetTranslations() {
  AttachToCatalogue(&TAppStrings::FUserTranslations, nullptr);
  AttachToCatalogue(&TAppStrings::FNewTranslations, nullptr);
}

void TOrvAdmin::WatchAppDeactivation() {
  // Dropping an earlier connection first keeps a repeated call from notifying the modules twice.
  DetachAppDeactivated();
  deactivation_ = connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                          [this](Qt::ApplicationState state) {
                            // Every state but the active one counts, so going from inactive to
                            // hidden notifies the modules a second time.
                            if (state != Qt::ApplicationActive) AppDeactivated();
                          });
}

void TOrvAdmin::DetachAppDeactivated() {
  if (deactivation_) disconnect(deactivation_);
  deactivation_ = {};
}

// ---- tab entries ----

TXMLNode* TOrvAdmin::GetTabsNode() const {
  // The node is made when it is missing, so null means only that no user config is loaded.
  return user_config_ != nullptr ? user_config_->FindNode("tabs", true) : nullptr;
}

int TOrvAdmin::GetTabCount() const {
  const TXMLNode* tabs = GetTabsNode();
  return tabs != nullptr ? tabs->Count() : 0;
}

// Gives null for an index out of range and for a child that is no tab entry, so callers check the
// result.
TTabInfo* TOrvAdmin::GetTabInfo(int index) const {
  const TXMLNode* tabs = GetTabsNode();
  if (tabs == nullptr || index < 0 || index >= tabs->Count()) return nullptr;
  return dynamic_cast<TTabInfo*>(tabs->GetChild(index));
}

TOrvModule* TOrvAdmin::GetModuleOfTab(int index) const {
  const TTabInfo* tab_info = GetTabInfo(index);
  return tab_info != nullptr ? tab_info->Module.data() : nullptr;
}

void TOrvAdmin::ShowTabModule(int index) {
  ShowModule(GetModuleOfTab(index));
}

// No index of the active tab is kept; the first entry whose module is showing is taken.
TTabInfo* TOrvAdmin::GetActiveTabInfo() const {
  for (int i = 0; i < GetTabCount(); ++i) {
    TTabInfo* tab_info = GetTabInfo(i);
    if (tab_info != nullptr && tab_info->Module && tab_info->Module->IsShowing()) return tab_info;
  }
  return nullptr;
}

// A drill entry must find its drill: one set beforehand is kept, otherwise it is looked up by the
// whole tag, and failure marks the entry removed. A course is optional, because a plain module's
// tag names none, so any other entry passes.
bool TOrvAdmin::LinkTabInfo(TTabInfo* tab_info) {
  if (tab_info == nullptr) return false;
  if (tab_info->Tag().starts_with(kDrillPrefix)) {
    if (tab_info->UserDrill == nullptr) tab_info->UserDrill = FindUserDrill(tab_info->Tag());
    if (tab_info->UserDrill == nullptr) {
      tab_info->MarkRemoved();
      return false;
    }
    return true;
  }
  if (TXMLNode* course = FindUserCourse(tab_info->Tag())) tab_info->CourseNode = course;
  return true;
}

// After a null result the entry may already have been freed, so the caller must not touch it
// again.
TOrvModule* TOrvAdmin::OpenTab(TTabInfo* tab_info, bool activate) {
  if (!IsValidTabInfo(tab_info)) return nullptr;
  if (!LinkTabInfo(tab_info)) {
    DropRemovedTab(tab_info);
    return nullptr;
  }
  const std::string name = tab_info->Tag();
  DebugText("OpenTab begin " + name);
  // The count is lowered after the catch block, so an exception inside cannot leave the
  // administrator busy.
  ChangeAdminBusy(+1);
  TOrvModule* module = nullptr;
  try {
    tab_info->Window = ApplicationMainForm();
    module = FindOrCreateModule(tab_info);
    if (module != nullptr) {
      // The module learns of its opening first, then the strip gets its tab, and only then is the
      // module brought into view.
      module->TabOpened();
      SendCommand(kCmdShowTab, tab_info, activate ? 1 : 0);
      if (activate) ShowModule(module);
      SetTimestamp(name, Now());
    } else {
      tab_info->MarkRemoved();
    }
    if (user_config_ != nullptr) user_config_->Save(kIndent);
  } catch (...) {
    // If the module already existed when the exception came, it is still returned and its entry
    // stays.
    LogException("OpenTab " + name + ": " + ExceptionText(std::current_exception()));
  }
  ChangeAdminBusy(-1);
  UpdateLoadingPanel(-1);
  // The entry is dropped only here because the block above still works with it.
  if (module == nullptr) DropRemovedTab(tab_info);
  DebugText("OpenTab end");
  return module;
}

void TOrvAdmin::DropRemovedTab(TTabInfo* tab_info) {
  // The loading frees its removed entries at its end. Any other removed
  // entry goes at once: left among the entries, it would shift them against
  // the strip's tabs, and a tab would show another tab's module.
  if (loading_tabs_ || !IsValidTabInfo(tab_info) || !tab_info->FreeIfRemoved()) return;
  if (user_config_ != nullptr) user_config_->Save(kIndent);
}

TOrvModule* TOrvAdmin::OpenTabByName(const std::string& name, bool activate) {
  TXMLNode* tabs = GetTabsNode();
  // The name becomes an element name: one that could not be is refused.
  if (name.empty() || tabs == nullptr || !IsValidUserKey(name)) return nullptr;
  // The search adds an entry when the name has none, so opening a new tab and returning to an
  // existing one are the same call.
  return OpenTab(dynamic_cast<TTabInfo*>(tabs->FindNode(name, true)), activate);
}

TOrvModule* TOrvAdmin::OpenDrillTab(TDrillData* drill, const std::string& tab_name, bool activate) {
  TXMLNode* tabs = GetTabsNode();
  if (drill == nullptr || tabs == nullptr || !tab_name.starts_with(kDrillPrefix)) return nullptr;
  auto* tab_info = dynamic_cast<TTabInfo*>(tabs->FindNode(tab_name, true));
  if (tab_info == nullptr) return nullptr;
  // Set before opening, so that the linking keeps this drill instead of searching for it by name.
  tab_info->UserDrill = drill;
  return OpenTab(tab_info, activate);
}

void TOrvAdmin::ShowModule(TOrvModule* module) {
  if (module == nullptr) return;
  DebugText("ShowModule begin " + module->objectName().toStdString() + " (" +
            FrameClassName(module) + ")");
  // Tells the log how far the switch got: 20003 means that the module of entry 3 threw in
  // Deactivate, 30003 that it threw while being hidden, and 203 that the new module threw while
  // being shown.
  int step = 100;
  try {
    for (int i = 0; i < GetTabCount(); ++i) {
      TTabInfo* tab_info = GetTabInfo(i);
      step = 10000 + i;
      TOrvModule* other = tab_info != nullptr ? tab_info->Module.data() : nullptr;
      // Modules already hidden are passed over, so Deactivate goes only to one that was in view.
      if (other == nullptr || other == module || other->isHidden()) continue;
      step = 20000 + i;
      other->Deactivate();
      step = 30000 + i;
      other->setVisible(false);
      DebugText("hide: " + tab_info->Tag());
    }
    step = 201;
    // A module already in view is neither activated again nor raised.
    if (module->isHidden()) {
      step = 202;
      module->Activate();
      step = 203;
      module->setVisible(true);
      BringToFront(module);
    }
    step = 204;
    TXMLNode* tabs = GetTabsNode();
    // While the stored tabs are being opened, the remembered active tab stays as it was. A tabs
    // node implies a user config, so the save below needs no check of its own.
    if (tabs != nullptr && !loading_tabs_) {
      const TTabInfo* tab_info = module->GetTabInfo();
      const std::string active =
          module->IsHome() ? kHome : (tab_info != nullptr ? tab_info->Tag() : std::string());
      tabs->SetAttr("active", active);
      user_config_->Save(kIndent);
    }
  } catch (...) {
    LogError("ShowModule@" + std::to_string(step) + ": " + ExceptionText(std::current_exception()));
  }
  DebugText("ShowModule end");
}

// With forget false the strip's tab is closed and the entry stays for the next login. With forget
// alone the entry is deleted and the strip is left to the caller. With both flags the strip's tab
// is closed but the entry is kept. The home entry is never deleted here.
void TOrvAdmin::CloseTab(TTabInfo* tab_info, bool forget, bool close_ui) {
  if (!IsValidTabInfo(tab_info)) return;
  const std::string name = tab_info->Tag();
  DebugText("CloseTab begin " + name + " Forget=" + BoolText(forget) +
            " CloseUI=" + BoolText(close_ui));
  if (TOrvModule* module = tab_info->Module.data()) {
    // Cleared before the release, so that code running during it finds no module on this entry.
    tab_info->Module = nullptr;
    module->ReleaseFrame();
  }
  // The index has to be read while the entry is still in the list, so this comes before the
  // deletion.
  if (close_ui || !forget) SendCommand(kCmdCloseTabAt, nullptr, tab_info->GetIndex());
  if (forget && name != kHome && !close_ui) {
    tab_info->DeleteSelf();
    if (user_config_ != nullptr) user_config_->Save(kIndent);
  }
  DebugText("CloseTab end");
}

void TOrvAdmin::CloseTabAt(int index, bool forget) {
  if (TTabInfo* tab_info = GetTabInfo(index)) CloseTab(tab_info, forget, false);
}

void TOrvAdmin::CloseUserTabs(bool all) {
  if (user_config_ == nullptr) return;
  Trace("CloseUserTabs", "begin");
  user_config_->Save(kIndent);
  ChangeAdminBusy(+1);
  try {
    // Going backwards keeps the smaller strip indexes valid as tabs close. Index 0 is the home tab
    // and stays unless all are to go. The entries themselves are kept, so the next loading can
    // restore them.
    for (int i = GetTabCount() - 1; i >= (all ? 0 : 1); --i) {
      CloseTab(GetTabInfo(i), false, all);
    }
  } catch (...) {
    LogException("CloseUserTabs: " + ExceptionText(std::current_exception()));
  }
  ChangeAdminBusy(-1);
  Trace("CloseUserTabs", "end");
}

// Makes the home entry exist, come first and be the only one of its name. Duplicates are deleted
// from the end, so that a deletion does not shift entries not yet checked.
void TOrvAdmin::ResetHomeTab() {
  TXMLNode* tabs = GetTabsNode();
  if (tabs == nullptr) return;
  TXMLNode* home = tabs->FindNode(kHome, true);
  home->MoveToFirst();
  if (TXMLNode* caption = home->FindNode("TabCaption", false)) caption->DeleteSelf();
  for (int i = tabs->Count() - 1; i >= 1; --i) {
    if (tabs->GetChild(i)->Tag() == kHome) tabs->DeleteChild(i);
  }
}

void TOrvAdmin::LoadUserTabs() {
  if (user_config_ == nullptr) return;
  Trace("LoadUserTabs", "begin");
  ChangeAdminBusy(+1);
  ResetHomeTab();
  module_to_show_ = nullptr;
  TXMLNode* tabs = GetTabsNode();
  const std::string active = tabs->GetAttr("active");
  // When the remembered name matches no entry, the home tab at index 0 becomes the active one.
  int active_index = 0;
  for (int i = 0; i < tabs->Count(); ++i) {
    if (tabs->GetChild(i)->Tag() == active) {
      active_index = i;
      break;
    }
  }
  // While this is set, a failed entry is only marked and not freed, so the indexes hold still
  // during the loop.
  loading_tabs_ = true;
  // The entries are walked by serial, since a failed entry may go away.
  std::vector<std::pair<TTabInfo*, uint64_t>> entries;
  for (int i = 0; i < tabs->Count(); ++i) {
    if (TTabInfo* tab_info = GetTabInfo(i)) entries.emplace_back(tab_info, tab_info->Serial());
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    TTabInfo* tab_info = entries[i].first;
    if (!IsLiveTabInfo(tab_info, entries[i].second)) continue;
    if (!IsRestorableTabEntry(*tab_info, *this)) {
      // A damaged or outdated entry would open as an empty, nameless tab.
      LogError("Tab entry <" + tab_info->Tag() + "> names no module, drill or course; dropped");
      tab_info->MarkRemoved();
      continue;
    }
    // Taken before the opening, since the entry may be gone when the catch block needs the text.
    const std::string xml = tab_info->GetXmlText();
    try {
      DebugNameValue("OpenTab#" + std::to_string(i), xml);
      const bool activate = static_cast<int>(i) == active_index;
      TOrvModule* module = OpenTab(tab_info, activate);
      // Pending events are handled between tabs, and their handlers may free entries; this is why
      // each entry is tested for life before its turn.
      QCoreApplication::processEvents();
      if (activate) module_to_show_ = module;
    } catch (...) {
      LogException("LoadUserTabs: " + ExceptionText(std::current_exception()));
      if (IsDeveloperMode()) ShowMessage("Exception in LoadUserTabs: " + xml);
    }
  }
  loading_tabs_ = false;
  // Walked from the end, so that freeing an entry does not shift those still to be looked at.
  for (int i = tabs->Count() - 1; i >= 0; --i) {
    if (TTabInfo* tab_info = GetTabInfo(i)) tab_info->FreeIfRemoved();
  }
  ChangeAdminBusy(-1);
  // Modules opened after the active one may lie above it, so it is raised last.
  if (module_to_show_) BringToFront(module_to_show_);
  Trace("LoadUserTabs", "end");
}

// ---- tab times ----

double TOrvAdmin::GetTabTime(const std::string& name) const {
  // The result 0 means that no time is stored or no user config is loaded. Reading creates no
  // nodes, whereas SetTimestamp makes the missing ones.
  if (user_config_ == nullptr) return 0;
  TXMLNode* times = user_config_->FindNode("event_time", false);
  const TXMLNode* entry = times != nullptr ? times->FindNode("tab_" + name, false) : nullptr;
  return entry != nullptr ? entry->GetTimeStamp() : 0;
}

void TOrvAdmin::SetTimestamp(const std::string& name, double time) {
  if (user_config_ == nullptr || name.empty()) return;
  user_config_->FindNode("event_time", true)->FindNode("tab_" + name, true)->SetTimeStampDate(time);
  user_config_->Save(kIndent);
}

void TOrvAdmin::AppDeactivated() {
  for (int i = 0; i < GetTabCount(); ++i) {
    const TTabInfo* tab_info = GetTabInfo(i);
    if (tab_info == nullptr || !tab_info->Module) continue;
    // Caught for each module, so that one failure does not keep the others from being told.
    try {
      tab_info->Module->AppDeactivate();
    } catch (...) {
      LogException("AppDeactivated: " + ExceptionText(std::current_exception()));
    }
  }
}

// ---- language ----

std::string TOrvAdmin::GetLanguage() const {
  const std::string machine =
      config_ != nullptr ? GetMachineLanguage(*config_) : std::string(DefaultLanguage);
  if (user_sync_ == nullptr) return machine;
  const std::string user = user_sync_->GetPathText("options > language");
  // The user's own choice wins and an empty one falls back: user "" with machine "deu" gives
  // "deu".
  return user.empty() ? machine : user;
}

void TOrvAdmin::SetLanguage(const std::string& code) {
  if (user_sync_ != nullptr) {
    TXMLNode* options = user_sync_->FindNode("options", true);
    TXMLNode* language = options->FindNode("language", true);
    // Stamped, so that the newer choice wins on every computer.
    if (language->GetText() != code) language->SetTimeStamp("now");
    language->SetText(code);
    options->SortChildren(false, false, false);
    user_sync_->Save(kIndent);
  }
  if (config_ == nullptr) return;
  // The code is kept for the active user and, below, for the machine as a whole, which GetLanguage
  // uses when there are no user settings.
  if (!user_.empty()) config_->GetActiveUserNode()->FindNode("language", true)->SetText(code);
  TXMLNode* options = config_->FindNode("options", true);
  options->FindNode("language", true)->SetText(code);
  options->SortChildren(false, false, false);
  config_->Save(kIndent);
}

bool TOrvAdmin::IsLanguageChosen() const {
  if (user_sync_ != nullptr && !user_sync_->GetPathText("options > language").empty()) return true;
  if (config_ != nullptr && !config_->GetPathText("options > language").empty()) return true;
  // With a single language there is nothing to choose, so the choice counts as made.
  return CatalogueLanguages().size() < 2;
}

void TOrvAdmin::ChooseLanguage(const std::string& code) {
  // Stored before the message is posted, because the reload reads the language back from the
  // settings.
  SetLanguage(code);
  // The main window reloads every page in the new language on this message.
  if (QWidget* window = ApplicationMainForm()) PostCommand(window, kMsgLanguageChanged);
}

int TOrvAdmin::GetLanguageCount() {
  return static_cast<int>(CatalogueLanguages().size());
}

std::string TOrvAdmin::GetLanguageCode(int index) {
  const std::vector<std::string> codes = CatalogueLanguages();
  return index >= 0 && index < static_cast<int>(codes.size()) ? codes[index] : std::string();
}

std::string TOrvAdmin::GetLanguageName(int index) {
  const std::string code = GetLanguageCode(index);
  return code.empty() ? std::string() : LanguageDisplayName(code);
}

std::string TOrvAdmin::GetLanguageList() {
  // Until a language is chosen the links carry a "1" before the code, as in
  // "languages:select=1deu".
  const std::string prefix = IsLanguageChosen() ? "" : "1";
  const std::string current = CatalogueLanguage();
  // The current language leads in bold and is skipped in the loop, so it appears only once.
  std::string html = "<p>" + LanguageLinkLine(prefix, current, true) + "\r\n";
  for (const std::string& code : CatalogueLanguages())
    if (code != current) html += LanguageLinkLine(prefix, code, false) + "\r\n";
  return html;
}

void TOrvAdmin::KeepLanguageWhenTaken(std::string_view wanted) {
  const std::string code = NormalizeLanguageCode(wanted);
  // The choice is stored only if the catalogue has really switched to it; a refused code leaves
  // the settings alone.
  if (!code.empty() && code == CatalogueLanguage()) ChooseLanguage(code);
}

// The catalogue has to switch first, since the second step compares the wanted code with the
// language now in use.
void TOrvAdmin::SelectLanguage(const std::string& code) {
  ::orv::SetLanguage(code);
  KeepLanguageWhenTaken(code);
}

int TOrvAdmin::HandleLanguageLink(const std::string& link) {
  const int answer = ::orv::HandleLanguageLink(link);
  if (answer == 2 || answer == 3) {
    // For "languages:select=1deu" the "=" is at 16, so the code starts at 17 as "1deu"; answer 2
    // drops the "1" and leaves "deu". With answer 3 the code is taken as it stands.
    std::string_view code = std::string_view(link).substr(link.find('=') + 1);
    if (answer == 2) code.remove_prefix(1);
    KeepLanguageWhenTaken(code);
  }
  return answer;
}

int TOrvAdmin::GetColorScheme() {
  return user_sync_ != nullptr ? ::orv::GetColorScheme(*user_sync_) : 0;
}

void TOrvAdmin::ApplyLanguage() {
  ::orv::SetLanguage(GetLanguage());
  // Qt's own texts follow the language the catalogue ended up with, which need not be the one
  // asked for.
  qt_words_.Use(LanguageLocaleName(CatalogueLanguage()));
}

void TOrvAdmin::LanguageChanged() {
  ApplyLanguage();
  if (OrvTabs != nullptr) OrvTabs->UpdateHints();
  // A copy of the list, so that a page that opens or closes frames while translating does not
  // upset the loop.
  const std::vector<TOrvFrame*> frames = FrameList.Frames();
  for (TOrvFrame* frame : frames) {
    try {
      frame->TranslatePage();
    } catch (...) {
      LogException("LanguageChanged: " + ExceptionText(std::current_exception()));
    }
  }
}

void TOrvAdmin::LoadUserTranslations(bool force) {
  const std::string file_name =
      IsLoggedIn() ? UserTranslationsFileName(GetUserTranslationsFolder(), CatalogueLanguage())
                   : std::string();
  // With force the document is bound to its file name even if no such file exists yet. Without a
  // login the name is empty, so the other branch clears the translations.
  if (!file_name.empty() && (force || FileExistsW(file_name))) {
    user_translations_->Clear();
    ForceDirectoriesW(GetUserTranslationsFolder());
    // A damaged file is mended as it is opened and marked repaired, so that
    // the sync merges the service's version into it instead of sending what
    // could be read as the newer whole.
    OpenRepairing(*user_translations_, file_name, false, user_translations_->Tag(), {});
  } else {
    // Unbound first, so that the emptied document never overwrites a file.
    user_translations_->FileName.clear();
    user_translations_->GetTranslationsNode()->Clear();
  }
  // Attached anew after every load, because an empty node is stored as null and that test is made
  // only at this moment.
  AttachToCatalogue(&TAppStrings::FUserTranslations, user_translations_->GetTranslationsNode());
}

// An empty document is not attached, so this has to be called again once it has received its first
// entry.
void TOrvAdmin::AttachNewTranslations() {
  AttachToCatalogue(&TAppStrings::FNewTranslations, new_translations_->GetTranslationsNode());
}

// ---- colour scheme ----

void TOrvAdmin::ColorSchemeChanged(bool full) {
  if (IsAppClosing()) return;
  ::orv::SetColorScheme(config_ != nullptr ? GetTheme(*config_) : std::string());
  UpdateHtmlColorTexts();
  // Without full only the colours and the HTML colour texts are renewed, and no widget is touched.
  if (!full) return;
  if (OrvTabs != nullptr) OrvTabs->ApplyDarkTheme();
  if (HomeModule != nullptr) {
    QPalette palette = HomeModule->palette();
    palette.setColor(QPalette::Window, ToQColor(SchemeBackground));
    HomeModule->setPalette(palette);
  }
  ApplyThemeToAllFrames();
  THtmlViewList* list = HtmlViewList();
  if (list == nullptr) return;
  // A refresh may free other entries: each is looked at only while it lives.
  std::vector<QPointer<QWidget>> items;
  for (QWidget* item : list->Items()) items.emplace_back(item);
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    if (it->isNull()) continue;
    try {
      if (auto* grid = dynamic_cast<TAppDrawGrid*>(it->data())) {
        grid->ApplyTheme(0);
        grid->PostApplyFixedColor();
      } else if (auto* display = dynamic_cast<TTrainerGUI*>(it->data())) {
        display->ApplyColors();
      } else if (auto* view = dynamic_cast<TOrvHV*>(it->data())) {
        view->ApplyTheme();
      } else {
        (*it)->update();
      }
    } catch (...) {
      LogException("ColorSchemeChanged: " + ExceptionText(std::current_exception()));
    }
  }
}

}  // namespace orv
