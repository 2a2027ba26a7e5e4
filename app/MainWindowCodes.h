#pragma once

#include <cstdint>

namespace orv {

// Commands the application administrator sends the main window
// (TOrvAdmin::SendCommand, answered by Tfm_orv::AdminCommand).
enum TAdminCommand : int {
  kCmdShowTab = 304,         // object: the tab entry; value > 0 activates it
  kCmdSelectTab = 305,       // value: the tab's index
  kCmdCloseTabAt = 307,      // value: the tab's index
  kCmdCloseActiveTab = 310,  // answers 1 when a tab closed
  kCmdSelectedTab = 312,     // answers the selected tab's index, -1 without tabs
  kCmdApplyFontSizes = 313,  // the whole window takes the text size again
  kCmdSwitchTab = 315,       // value > 0 the next tab, else the previous one
  kCmdUpdateTitle = 316,     // the window title follows the user and course
};

// Codes of the window message the main window posts to itself (the sync page's
// kMsgSyncEnded is in online/pages/SyncProgress.h).
enum TMainWindowMessage : int64_t {
  kMsgImportPlugins = 13,
  kMsgLanguageChanged = 303,
  kMsgClose = 306,
  kMsgApplyFontSizes = 313,
  kMsgUpdateBanner = 328,
  kMsgRunAnyway = 330,
  kMsgNotifyCourseAdmins = 1103,
  kMsgRelayAdminNotify = 1105,
  kMsgOneSecondTick = 1551,
};

}  // namespace orv
