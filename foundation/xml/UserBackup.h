#pragma once

#include <string>

namespace orv {

class TXmlFile;

// The folder of dated backup copies, with a trailing "/". The start-up sets
// it; empty means no backups are written.
extern std::string BackupFolder;

// Writes a copy of a document that lies in a "users" folder to
// BackupFolder/YYYY/MM/DD/HH/<its path after ".../users">. The document stays
// bound to its own file and keeps a pending delayed save. Nothing for a file
// outside any "users" folder.
void BackupUserFile(TXmlFile* file);

}  // namespace orv
