/*
 * Maps module types to codes and titles through one table indexed by the enum value, and sorts
 * types into groups. The table and several range tests rely on the order of TOrvModuleType, so
 * enumerators and rows must be moved or added together.
 */
#include "shell/ModuleTypes.h"

#include <array>

#include "foundation/AppStrings.h"

namespace orv {

namespace {

struct ModuleTypeRow {
  const char* code;
  const char* title;  // nullptr: no title of its own
};

// Row n belongs to the enumerator with value n, so "KVA" stands at index 7 like orvKVA. One row
// too many does not compile, but one too few leaves a null code in the last row, where
// CodeToModuleType starts reading.
constexpr std::array<ModuleTypeRow, kModuleTypeCount> kModuleTypes{{
    {"Unknown", nullptr},
    {"Home", "Home"},
    {"ControlPanel", "Control panel"},
    {"Mailbox", "Mailbox"},
    {"CourseBeg", nullptr},
    {"ZOMI", "Zomitra"},
    {"WIKO", "Wikovan"},
    {"KVA", "Kvastren"},
    {"BRO", "Brolundi"},
    {"DUL", "Dulvero"},
    {"PIO", "Piotrane"},
    {"WEX", "Wexalon"},
    {"RUX", "Ruxmere"},
    {"YEB", "Yokkavi"},
    {"LUD", "Ludmoria"},
    {"RUL", "Rulbeck"},
    {"BOLU", "Bolunde"},
    {"CourseEnd", nullptr},
    {"DBG", nullptr},
    {"SAR", "Sarnovi"},
    {"TEJ", "Tejvarro"},
    {"TEST", "Trainer Tester"},
    {"ToolSE", "Scales explorer"},
    {"ToolTU", "Tuner"},
    {"TutGS", "Getting started"},
    {"NONE", nullptr},
}};

// The enum is based on int and can carry any number, so this check comes before indexing the
// table.
bool InRange(TOrvModuleType type) {
  return type >= mtUnknown && type <= mtNone;
}

}  // namespace

std::string ModuleTypeToCode(TOrvModuleType type) {
  return InRange(type) ? kModuleTypes[type].code : kModuleTypes[mtUnknown].code;
}

TOrvModuleType CodeToModuleType(std::string_view code) {
  // Row 0 is not searched: "Unknown" and a code that matches nothing both end at mtUnknown.
  for (int value = mtNone; value >= mtHome; --value) {
    if (code == kModuleTypes[value].code) return static_cast<TOrvModuleType>(value);
  }
  return mtUnknown;
}

std::string ModuleTypeToTitle(TOrvModuleType type) {
  if (InRange(type) && kModuleTypes[type].title != nullptr) {
    return Translate(kModuleTypes[type].title);
  }
  // For example orvDebug, whose title is null, gives "ModuleType#18".
  return "ModuleType#" + std::to_string(static_cast<int>(type));
}

bool IsCourseModule(TOrvModuleType type) {
  return type > orvCourseBeg && type < orvCourseEnd;
}

int ModuleInVersion2(TOrvModuleType type) {
  // Covers the values 7 to 14; a type inserted between orvKVA and orvLUD joins this group by
  // itself.
  return type >= orvKVA && type <= orvLUD ? 2 : 0;
}

int ModuleInVersion3(TOrvModuleType type) {
  switch (type) {
    case orvZOMI:
    case orvWIKO:
    case orvKVA:
    case orvRUL:
    case orvBOLU:
      return 2;
    default:
      return 0;
  }
}

const TOrvModuleList& ModuleList() {
  static const TOrvModuleList list{orvBOLU, orvKVA, orvBRO, orvDUL, orvPIO,
                                   orvWEX,  orvRUX, orvYEB, orvLUD};
  return list;
}

}  // namespace orv
