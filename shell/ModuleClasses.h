#pragma once

// The module classes registered by code (RegisterModuleClass, Modules.h).

#include <string>

namespace orv {

// True when a module class is registered under Code.
bool IsModuleClassRegistered(const std::string& code);

}  // namespace orv
