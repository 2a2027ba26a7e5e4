#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "foundation/UniqueNames.h"

namespace orv {

// The kinds of module a tab can hold. The courses lie strictly between
// orvCourseBeg and orvCourseEnd.
enum TOrvModuleType : int {
  mtUnknown,
  mtHome,
  mtControlPanel,
  mtMailbox,
  orvCourseBeg,
  orvZOMI,
  orvWIKO,
  orvKVA,
  orvBRO,
  orvDUL,
  orvPIO,
  orvWEX,
  orvRUX,
  orvYEB,
  orvLUD,
  orvRUL,
  orvBOLU,
  orvCourseEnd,
  orvDebug,
  orvSAR,
  orvTEJ,
  orvTEST,
  mttScaleEx,
  mttTuner,
  mttGettingStarted,
  mtNone,
};
inline constexpr int kModuleTypeCount = mtNone + 1;

using TOrvModuleList = std::vector<TOrvModuleType>;

// The short code of tab records, links and course lists.
std::string ModuleTypeToCode(TOrvModuleType type);
// The type whose code equals code exactly; mtUnknown when none does.
TOrvModuleType CodeToModuleType(std::string_view code);
// The display title, or "ModuleType#" and the value for a type without one.
std::string ModuleTypeToTitle(TOrvModuleType type);
bool IsCourseModule(TOrvModuleType type);
// 2 for the courses of the second product generation, otherwise 0.
int ModuleInVersion2(TOrvModuleType type);
// 2 for the courses of the third product generation, otherwise 0.
int ModuleInVersion3(TOrvModuleType type);

// The default course list.
const TOrvModuleList& ModuleList();

// String gauges of the instrument views.
enum TStringType : int {
  swNylon1,
  swNylon2,
  swNylon3,
  swSteel1,
  swSteel2,
  swSteel3,
  swWound1,
  swWound2,
  swWound3,
  swWound4,
  swWound5,
  swWound6,
  swWound7,
};
inline constexpr int kStringTypeCount = swWound7 + 1;
inline constexpr const char* StringTypeCaptions[kStringTypeCount] = {
    "Nylon1", "Nylon2", "Nylon3", "Steel1", "Steel2", "Steel3", "Wound1",
    "Wound2", "Wound3", "Wound4", "Wound5", "Wound6", "Wound7"};

// The font the instrument views draw their labels with.
inline constexpr const char* kInstrumentLabelFont = "Tahoma";

}  // namespace orv
