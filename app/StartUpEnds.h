#pragma once

// How a start ends before its window: a second start on a data folder in use,
// and a close signal that comes before the window exists.

#include <string>

namespace orv {

// What a second start on Data_folder says: "Orvelle 3 is already running."
// in the learner's language, the one the running program's machine settings
// name. Reads the settings as text and writes nothing into the folder.
std::string AlreadyRunningText(const std::string& data_folder);

// Opens the log of the data folder, whose lock the caller holds, for what
// the start logged before its end (the move of an old data folder), and says
// that a close signal ended the start before its window.
void LogEndBeforeTheWindow();

}  // namespace orv
