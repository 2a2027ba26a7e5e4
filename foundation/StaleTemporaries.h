#pragma once

// Temporary files that saves cut short (a crash, a kill) leave behind.

#include <string>

namespace orv {

// Removes the temporary files of the program's own safe saves found in Folder
// and its sub-folders (down to Depth levels): hidden files named "." + name +
// ".tmp" + process id + "_" + number whose process no longer runs. Those of a
// running process (another instance that is saving) stay. Answers how many
// were removed (logged in one line).
int RemoveStaleTemporaries(const std::string& folder, int depth);

}  // namespace orv
