#pragma once

#include <QLockFile>
#include <functional>
#include <memory>
#include <string>

namespace orv {

// The text a second start on a data folder in use shows and prints.
inline constexpr const char* kAlreadyRunningMessage = "Orvelle 3 is already running.";
// The lock's file in a data folder.
inline constexpr const char* kDataFolderLockName = "orv3.lock";

// The lock of Folder (its kDataFolderLockName), taken; a lock left by a
// program that no longer runs is taken over. Nullptr when another running
// program holds it. A folder where no lock can be made answers a lock not
// held.
std::unique_ptr<QLockFile> TryLockFolder(const std::string& folder);

// Holds the lock that lets one running program at a time use the data folder
// (the file "orv3.lock" in it), as ChooseDataFolder took it. When another
// running program holds it (Lock is nullptr), prints Message()
// (kAlreadyRunningMessage in the learner's language) on standard error, shows
// it in a message box (closed by the user or by a close signal), writes
// nothing and answers nullptr.
std::unique_ptr<QLockFile> LockDataFolder(std::unique_ptr<QLockFile> lock,
                                          const std::string& data_folder,
                                          const std::function<std::string()>& message);

}  // namespace orv
