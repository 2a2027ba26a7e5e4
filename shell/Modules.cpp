/*
 * Ties tab records to the modules that show them. Each live record stands in a list under its
 * address with a serial number, and a module keeps a plain pointer plus that serial, which
 * GetTabInfo checks against the list before handing the pointer out. FindOrCreateModule takes a
 * record to its module: the shared home module, a live frame of the same code, a registered class,
 * the drill's own module or a plain one. SetTabInfo makes the link in both directions.
 */
#include "shell/Modules.h"

#include <QRandomGenerator>
#include <map>
#include <unordered_map>

#include "foundation/AppStrings.h"
#include "foundation/DebugLog.h"
#include "foundation/ProcessState.h"
#include "platform/WidgetAlign.h"
#include "shell/DrillToolbar.h"
#include "shell/LoadingPanel.h"
#include "shell/MainFormRef.h"
#include "shell/ModuleClasses.h"
#include "shell/Splash.h"

namespace orv {

TOrvModule* HomeModule = nullptr;

namespace {

constexpr int kRemovedMark = -666;
constexpr int kRemovedFlag = -1;

// Live records by address, with their serial numbers.
std::unordered_map<const void*, uint64_t>& TabInfoList() {
  static std::unordered_map<const void*, uint64_t> list;
  return list;
}

std::map<std::string, TModuleCreator>& ModuleClasses() {
  // Built on first use, so a registration made during static initialisation already finds these
  // entries. RegisterModuleClass can replace or remove them later.
  static std::map<std::string, TModuleCreator> classes = [] {
    std::map<std::string, TModuleCreator> table;
    table["PIO"] = [](TTabInfo* t) { return TOrvModule::CreateForTab<TOrvPIO>(t); };
    table["DUL"] = [](TTabInfo* t) { return TOrvModule::CreateForTab<TOrvDUL>(t); };
    table["WEX"] = [](TTabInfo* t) { return TOrvModule::CreateForTab<TOrvWEX>(t); };
    table["RUX"] = [](TTabInfo* t) { return TOrvModule::CreateForTab<TOrvRUX>(t); };
    table["YEB"] = [](TTabInfo* t) { return TOrvModule::CreateForTab<TOrvYEB>(t); };
    table["LUD"] = [](TTabInfo* t) { return TOrvModule::CreateForTab<TOrvLUD>(t); };
    return table;
  }();
  return classes;
}

TOrvModule* CreatePlainModule(TTabInfo* tab_info) {
  return TOrvModule::CreateForTab<TOrvModule>(tab_info);
}

}  // namespace

// ---- tab records ----

TTabInfo::TTabInfo(std::string_view tag) : TXMLNode(tag) {
  // Numbers start at 1, so the 0 a module stores for a null record belongs to no record.
  static uint64_t next_serial = 0;
  serial_ = ++next_serial;
  TabInfoList()[this] = serial_;
}

TTabInfo::~TTabInfo() {
  // Runs while the record is still listed, so IsValidTabInfo holds inside the callback. Exceptions
  // end here, because one leaving a destructor would terminate the program.
  if (OnFree) {
    try {
      OnFree(this);
    } catch (...) {
    }
  }
  TabInfoList().erase(this);
}

// Compares the address without reading through it, so a pointer to a freed record may be passed.
bool IsValidTabInfo(const void* obj) {
  return obj != nullptr && TabInfoList().count(obj) != 0;
}

// The serial tells apart two records that got the same address in turn: if number 5 is freed and
// number 6 is created in its place, a holder of 5 gets false.
bool IsLiveTabInfo(const TTabInfo* record, uint64_t serial) {
  if (record == nullptr) return false;
  const auto it = TabInfoList().find(record);
  return it != TabInfoList().end() && it->second == serial;
}

int TabInfoCount() {
  return static_cast<int>(TabInfoList().size());
}

// The first source with a non-empty text wins: home, drill, titled course, module, the course
// node's title, and last the stored TabCaption, which may itself be empty.
std::string TTabInfo::GetCaption() {
  // A module's caption may ask this record back: that call answers empty.
  if (asking_module_) return {};
  if (IsHome()) return Translate("Home");
  if (UserDrill != nullptr) {
    if (std::string title = UserDrill->GetTitle(); !title.empty()) return title;
  }
  if (auto* course = dynamic_cast<TTitledCourse*>(CourseNode)) {
    if (std::string title = course->CourseTitle(); !title.empty()) return title;
  }
  if (Module) {
    asking_module_ = true;
    std::string caption;
    try {
      // TOrvModule::GetCaption asks the record again; with the flag set that call returns empty
      // and the search moves on instead of recursing. The flag is also cleared on an exception, or
      // later calls would keep answering empty.
      caption = Module->GetCaption();
    } catch (...) {
      asking_module_ = false;
      throw;
    }
    asking_module_ = false;
    if (!caption.empty()) return caption;
  }
  if (CourseNode != nullptr) {
    if (std::string title = CourseNode->GetPathText("info > title"); !title.empty()) return title;
  }
  return GetPathText("TabCaption");
}

int TTabInfo::GetTabVariant() const {
  return static_cast<int>(QRandomGenerator::global()->bounded(3));
}

void TTabInfo::MarkRemoved() {
  removed_mark_ = kRemovedMark;
  removed_flag_ = kRemovedFlag;
}

// After true the record no longer exists, so the caller must drop its pointer. A record without a
// parent is deleted directly and must therefore come from new.
bool TTabInfo::FreeIfRemoved() {
  if (removed_mark_ != kRemovedMark || removed_flag_ != kRemovedFlag) return false;
  if (Parent() != nullptr)
    DeleteSelf();
  else
    delete this;
  return true;
}

// ---- modules ----

TOrvModule::TOrvModule(QWidget* owner) : TOrvFrame(owner) {}

TOrvModule::~TOrvModule() {
  // GetTabInfo gives nullptr for a record that was freed first, so only a live one is touched.
  // With OnFree cleared, freeing the record later no longer calls back.
  if (TTabInfo* record = GetTabInfo()) record->OnFree = nullptr;
  tab_info_ = nullptr;
  // Lets FindOrCreateModule make a new home module instead of using a dangling pointer.
  if (HomeModule == this) HomeModule = nullptr;
}

QWidget* TOrvModule::MainForm() {
  return ApplicationMainForm();
}

void TOrvModule::SetTabInfo(TTabInfo* tab_info) {
  tab_info_ = tab_info;
  // The serial is read while the record is known to be alive; GetTabInfo later depends on this
  // pair.
  tab_serial_ = tab_info != nullptr ? tab_info->Serial() : 0;
  if (tab_info == nullptr) return;
  if (tab_info->Window != nullptr && parentWidget() != tab_info->Window) {
    setParent(tab_info->Window);
    SetAlign(this, GetAlign(this));
  }
  tab_info->Module = this;
}

TTabInfo* TOrvModule::GetTabInfo() {
  // Forgets a dead record at once, so a later record at the same address is not mistaken for it.
  if (tab_info_ != nullptr && !IsLiveTabInfo(tab_info_, tab_serial_)) tab_info_ = nullptr;
  return tab_info_;
}

TDrillData* TOrvModule::GetCourseData() {
  TTabInfo* record = GetTabInfo();
  if (record != nullptr && record->UserDrill != nullptr) return record->UserDrill;
  return CourseData;
}

void TOrvModule::InitFrame() {
  TOrvFrame::InitFrame();
}
void TOrvModule::DoneFrame() {}

void TOrvModule::TabOpened() {
  {
    // The inner block ends this guard before the base class's TabOpened runs.
    Updating updating(this);
    if (DrillView != nullptr) {
      SetToolbarItemButtons(DrillView, GetCourseData());
      LayoutDrillToolbar(DrillView);
    }
    if (DrillToolbar != nullptr) {
      LoadToolbarFrames(DrillToolbar, GetCourseData());
      ShowToolbarItem(DrillToolbar);
    }
  }
  TOrvFrame::TabOpened();
}

std::string TOrvModule::GetCaption() {
  TTabInfo* record = GetTabInfo();
  return record != nullptr ? record->GetCaption() : std::string();
}

std::string TOrvModule::GetSubCaption() {
  return {};
}

// ---- the module factory ----

void RegisterModuleClass(const std::string& code, TModuleCreator creator) {
  // An existing creator for the same code is replaced.
  if (creator)
    ModuleClasses()[code] = std::move(creator);
  else
    ModuleClasses().erase(code);
}

bool IsModuleClassRegistered(const std::string& code) {
  return ModuleClasses().count(code) != 0;
}

TOrvModule* CreateRegisteredModule(const std::string& code, TTabInfo* tab_info) {
  const auto it = ModuleClasses().find(code);
  return it != ModuleClasses().end() ? it->second(tab_info) : nullptr;
}

TOrvModule* FindModuleFrame(TTabInfo* tab_info) {
  if (!IsValidTabInfo(tab_info)) return nullptr;
  const QString code = QString::fromStdString(tab_info->Tag());
  for (TOrvFrame* frame : FrameList.Frames()) {
    auto* module = dynamic_cast<TOrvModule*>(frame);
    if (module == nullptr) continue;
    TTabInfo* record = module->GetTabInfo();
    // Matches by code, not by record: a second "PIO" record finds the module already bound to the
    // first. The object name covers modules that have no live record.
    if ((record != nullptr && record->Tag() == tab_info->Tag()) || module->objectName() == code)
      return module;
  }
  return nullptr;
}

void ReleaseModulesOf(QWidget* window) {
  // The list is walked afresh after each release, because releasing a frame changes it; the last
  // match in the list counts as the newest. The loop relies on ReleaseFrame taking the frame out
  // of FrameList, and window must not be null.
  for (;;) {
    TOrvModule* newest = nullptr;
    for (TOrvFrame* frame : FrameList.Frames()) {
      auto* module = dynamic_cast<TOrvModule*>(frame);
      if (module != nullptr && window->isAncestorOf(module)) newest = module;
    }
    if (newest == nullptr) return;
    // The record is cleared only if it still shows this module; it may have been given another one
    // since.
    if (TTabInfo* record = newest->GetTabInfo(); record != nullptr && record->Module == newest)
      record->Module = nullptr;
    newest->ReleaseFrame();
  }
}

TOrvModule* FindOrCreateModule(TTabInfo* tab_info) {
  if (!IsValidTabInfo(tab_info)) return nullptr;
  const std::string code = tab_info->Tag();
  // "Home" always goes to the one home module, which takes the newest record.
  if (tab_info->IsHome()) {
    if (HomeModule == nullptr) {
      const auto it = ModuleClasses().find(code);
      // Without a registered "Home" class a plain module takes the role.
      HomeModule = it != ModuleClasses().end() ? it->second(tab_info) : CreatePlainModule(tab_info);
    } else {
      HomeModule->SetTabInfo(tab_info);
    }
    tab_info->Module = HomeModule;
    return HomeModule;
  }
  if (TOrvModule* module = FindModuleFrame(tab_info)) {
    tab_info->Module = module;
    return module;
  }
  TModuleCreator creator;
  if (const auto it = ModuleClasses().find(code); it != ModuleClasses().end()) {
    // Copied rather than referenced, so the creator stays alive even if its table entry is
    // replaced or erased while it runs.
    creator = it->second;
  } else if (tab_info->UserDrill != nullptr) {
    // A drill record runs in the module its drill gives.
    creator = [](TTabInfo* record) -> TOrvModule* {
      // The drill supplies the module itself, so the record is bound here, as CreateForTab does
      // for the other creators.
      TOrvModule* module = record->UserDrill->GetDrillModule();
      if (module != nullptr) module->SetTabInfo(record);
      return module;
    };
  } else {
    creator = CreatePlainModule;
  }
  if (IsAppStarting()) SplashMessage("Reopen:/" + tab_info->GetCaption());
  // Counted before the creator runs, so the panel can show during the work. The step is taken back
  // below only when no module came out; otherwise it is still counted on return.
  UpdateLoadingPanel(+1);
  DebugText("FindOrCreateModule: create begin: " + code);
  TOrvModule* module = creator(tab_info);
  if (module == nullptr) {
    UpdateLoadingPanel(-1);
    return nullptr;
  }
  tab_info->Module = module;
  DebugText("FindOrCreateModule: create end: " + code);
  return module;
}

TXMLNode* FrameInstrument(TOrvFrame* frame) {
  if (frame == nullptr) return nullptr;
  if (auto* module = dynamic_cast<TOrvModule*>(frame)) {
    // Once there is course data its answer stands, even a null one; the frame's own instrument is
    // used only when there is none.
    if (TDrillData* data = module->GetCourseData()) return data->GetInstrumentNode();
  }
  return frame->OwnInstrument();
}

}  // namespace orv
