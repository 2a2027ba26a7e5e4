#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace orv {

// Serialises every whole-file read and write and the closing flag.
extern std::recursive_mutex FileLock;
// True until the main window has finished its deferred start-up.
extern std::atomic<bool> AppStartingFlag;
// Set once the application begins to close; never cleared.
extern std::atomic<bool> AppClosingFlag;

// With end_startup, clears AppStartingFlag first; answers the flag.
bool IsAppStarting(bool end_startup = false);
// With set_closing, sets AppClosingFlag (which ends every running wait);
// answers the flag.
bool IsAppClosing(bool set_closing = false);
// True on the thread of the application object (false without one).
bool IsGuiThread();
// Lets ms milliseconds of real time pass while the application keeps handling
// its events. True when the wait ran its full time; false when the
// application began closing. Nested waits each run to their own deadline.
// Without a QCoreApplication, or off its thread, it only sleeps.
bool WaitProcessing(int ms);

// Developer mode, decided once per process from where the program lies.
bool IsDeveloperMode();
// Sets the decision (tests whose output depends on developer mode use it).
void SetDeveloperMode(bool on);
// The decision itself: source-tree markers in exe_folder, the checkout path,
// or a project file named after the program in its folder or up to four
// folders above it.
bool DecideDeveloperMode(std::string_view exe_folder, std::string_view exe_file_name,
                         const std::function<bool(const std::string&)>& file_exists);

// The folder of the running program, with a trailing "/".
std::string GetExeFolder();
// The program's path as started: item 0 of the command line, or the program
// file itself when that item is not an absolute path.
std::string GetExeFileName();

// Known-folder ids.
inline constexpr int CSIDL_PERSONAL = 0x0005;
inline constexpr int CSIDL_APPDATA = 0x001a;
inline constexpr int CSIDL_COMMON_APPDATA = 0x0023;

// The folder for a known-folder id with a trailing "/"; empty for an unknown id.
std::string GetSpecialFolder(int csidl);
// The user's documents folder with a trailing "/"; empty when there is none.
// Only its name: whatever saves there makes the folder.
std::string GetPersonalFolder();
// The data folder plus sub, created (with its parents) when create is set,
// with a trailing "/".
std::string GetCommonDataFolder(std::string_view sub, bool create);
// "W-" and eight hexadecimal digits identifying this machine; path is ignored.
std::string GetMachineId(std::string_view path = {});
// GetMachineId's answer for a given machine-id file; a random id kept in
// fallback_file stands in when that file is missing or empty.
std::string MachineIdFrom(const std::string& machine_id_file, const std::string& fallback_file);

}  // namespace orv
