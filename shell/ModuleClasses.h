#pragma once

// The module classes registered by code (RegisterModuleClass, Modules.h).

#include <string>

namespace orv {

class TOrvModule;
class TTabInfo;

// True when a module class is registered under Code.
bool IsModuleClassRegistered(const std::string& code);
// A new module of the class registered under Code for TabInfo (which may be
// nil); nil when no class is registered under Code.
TOrvModule* CreateRegisteredModule(const std::string& code, TTabInfo* tab_info);

}  // namespace orv
