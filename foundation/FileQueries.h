#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace orv {

// Deletes the files matching Mask (all when empty) below Dir; with Recursive
// or RemoveFolders also its sub-folders, and with RemoveFolders the emptied
// folders and Dir itself. Symbolic links are removed, never followed. Names
// beginning with "." are left alone, so a folder holding one stays. Failures
// are swallowed. WithVcsFolders changes nothing: version-control folders are
// dot-names and always kept. What the save registry knows of each deleted
// file, and of each folder removed, is forgotten and the saves that wait to
// write there dropped, also of files not yet on disk (FileRegistry.h).
// Deletes the folder with everything below it, dot-names too; a link is
// removed, never followed, also when named with a trailing '/'. What the save registry knows of the files below
// is forgotten and the saves that wait to write them dropped. Answers why something could not be
// deleted; nothing when the folder is gone (or never was).
std::error_code DeleteFolderTree(const std::string& folder);

void DeleteFolder(const std::string& dir, std::string_view mask = {}, bool recursive = true,
                  bool withVcsFolders = true, bool removeFolders = true);

// True when Folder holds nothing (or does not exist).
bool IsFolderEmpty(const std::string& folder);

// The size of the first entry (in name order) matching FileName, whose name
// part may be a wildcard mask (matched without regard to case); def when
// nothing matches.
int64_t GetFileSizeW(const std::string& fileName, int64_t def);
// As GetFileSizeW with -1 for nothing found.
int64_t GetFileSize64(const std::string& fileName);

// Copies Source to Target unless Target exists; true on success.
bool CopyFileNoReplace(const std::string& source, const std::string& target);

// "YYYY-MM-DD HH:NN:SS" in local time.
std::string FileTimeToText(std::filesystem::file_time_type fileTime);

// The program's own version ("3.0.0.1") for an empty name or the program
// file; "" for any other file (Linux programs carry no version resource).
std::string GetFileVersion(const std::string& fileName);

}  // namespace orv
