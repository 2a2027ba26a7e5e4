#pragma once

#include <QPointer>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "foundation/xml/XmlNode.h"
#include "shell/Frame.h"

namespace orv {

class TDrillData;
class TDrillToolbar;
class TDrillView;
class TOrvModule;

// A course node that carries a title of its own (the application
// administrator's user course).
class TTitledCourse {
 public:
  virtual ~TTitledCourse() = default;
  virtual std::string CourseTitle() const = 0;
};

// A tab of the main window: a node of the user's tab list whose tag is the
// code of the module it shows. Every live record is in the tab-record list.
class TTabInfo : public TXMLNode {
 public:
  explicit TTabInfo(std::string_view tag = {});
  ~TTabInfo() override;

  // The window modules of this record are placed on.
  QWidget* Window = nullptr;
  // The module shown in the tab (not owned).
  QPointer<TOrvModule> Module;
  // The user's course entry, or nullptr.
  TXMLNode* CourseNode = nullptr;
  // The user drill, or nullptr.
  TDrillData* UserDrill = nullptr;
  // Called with the record when it is freed.
  std::function<void(TTabInfo*)> OnFree;

  std::string GetCaption();
  bool IsHome() const { return Tag() == "Home"; }
  // 0, 1 or 2 at random.
  int GetTabVariant() const;
  void MarkRemoved();
  // Frees the record when it was marked removed.
  bool FreeIfRemoved();
  // A number no other record ever had.
  uint64_t Serial() const { return serial_; }

 private:
  uint64_t serial_;
  int removed_mark_ = 0;
  int removed_flag_ = 0;
  bool asking_module_ = false;
};

// True when obj is a live tab record.
bool IsValidTabInfo(const void* obj);
// True when record is live and still the record it was when serial was read.
bool IsLiveTabInfo(const TTabInfo* record, uint64_t serial);
int TabInfoCount();

// A page that lives in a tab.
class TOrvModule : public TOrvFrame {
 public:
  explicit TOrvModule(QWidget* owner);
  ~TOrvModule() override;

  // Makes a module of class T on the main window, bound to tab_info.
  template <typename T = TOrvModule>
  static T* CreateForTab(TTabInfo* tab_info);

  void SetTabInfo(TTabInfo* tab_info);
  TTabInfo* GetTabInfo();
  TDrillData* GetCourseData();

  void InitFrame() override;
  void DoneFrame() override;
  void TabOpened() override;
  virtual std::string GetCaption();
  virtual std::string GetSubCaption();

  // The module's own course data, used when its record has no user drill.
  TDrillData* CourseData = nullptr;
  TDrillView* DrillView = nullptr;
  TDrillToolbar* DrillToolbar = nullptr;

 private:
  static QWidget* MainForm();

  TTabInfo* tab_info_ = nullptr;
  uint64_t tab_serial_ = 0;
};

template <typename T>
T* TOrvModule::CreateForTab(TTabInfo* tab_info) {
  T* module = MakeFrame<T>(MainForm());
  module->SetTabInfo(tab_info);
  return module;
}

// Course modules without code of their own.
class TOrvPIO : public TOrvModule {
  using TOrvModule::TOrvModule;
};
class TOrvDUL : public TOrvModule {
  using TOrvModule::TOrvModule;
};
class TOrvWEX : public TOrvModule {
  using TOrvModule::TOrvModule;
};
class TOrvRUX : public TOrvModule {
  using TOrvModule::TOrvModule;
};
class TOrvYEB : public TOrvModule {
  using TOrvModule::TOrvModule;
};
class TOrvLUD : public TOrvModule {
  using TOrvModule::TOrvModule;
};

// The one home module, shared by every "Home" record; nullptr until made.
extern TOrvModule* HomeModule;

// Makes the module of a tab code. Codes are exact; "Home", "Translator",
// "BOLU" and "KVA" are registered by the modules that answer them.
using TModuleCreator = std::function<TOrvModule*(TTabInfo* tab_info)>;
// An empty creator removes the code's class.
void RegisterModuleClass(const std::string& code, TModuleCreator creator);

// The live module of a record's code (by its record or by its name), or nullptr.
TOrvModule* FindModuleFrame(TTabInfo* tab_info);
// Releases every module frame inside Window (DoneFrame, then delete), the
// newest first, and clears the tab records that showed them.
void ReleaseModulesOf(QWidget* window);
TOrvModule* FindOrCreateModule(TTabInfo* tab_info);
// The instrument node of the frame's course data, else the frame's own.
TXMLNode* FrameInstrument(TOrvFrame* frame);

}  // namespace orv
