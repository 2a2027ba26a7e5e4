#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

namespace orv {

// The one path delimiter.
inline constexpr char PathDelimChar = '/';
inline char GetPathDelim() {
  return PathDelimChar;
}

// The whole file as bytes; empty when it is missing, unreadable or empty.
// Runs under FileLock.
std::string LoadFileText(const std::string& file_name);
// Replaces the file by text, creating missing folders: a hidden temporary file
// in the same folder is written, flushed to disk and renamed over the target,
// which keeps its permission bits. On any failure the old file is left as it
// was and the answer is false. An empty text deletes the file and answers
// false; a name without a folder part is never written. Runs under FileLock.
bool SaveFileText(std::string_view text, const std::string& file_name);
// As SaveFileText for a secret: the file is replaced by one that only its
// owner can read and write (mode 0600), whatever the old file allowed.
bool SavePrivateFileText(std::string_view text, const std::string& file_name);
// Writes Text, what the file Original holds, as the new file Copy_name, in
// the same way (a flushed temporary that only then takes its name), with
// Original's permission bits: the copy stands whole or not at all, and never
// in place of a file that stands under its name (file_exists). An empty text
// makes an empty copy. Runs under FileLock.
bool SaveCopyText(std::string_view text, const std::string& copy_name, const std::string& original);
// As SaveFileText for a file the program can do without, which names what
// it holds: it is renamed into place whole but not flushed to disk, so a
// crash may leave the old file or an empty one.
bool SaveUnflushedFileText(std::string_view text, const std::string& file_name);
// Why the calling thread's last SaveFileText, SavePrivateFileText or
// SaveCopyText answered false (the system's reason: no space left on device,
// permission denied, ...); empty after one that succeeded.
std::error_code LastSaveError();
// Keeps the calling thread's LastSaveError for its lifetime: the debug log's
// own writes in between do not replace the reason of the caller's save.
class SaveErrorScope {
 public:
  SaveErrorScope();
  ~SaveErrorScope();
  SaveErrorScope(const SaveErrorScope&) = delete;
  SaveErrorScope& operator=(const SaveErrorScope&) = delete;

 private:
  std::error_code saved_;
};

// How much CopyFileInPieces copies at a time.
inline constexpr size_t kCopyPieceBytes = size_t{1} << 20;
// Copies Source to Destination (replaced when it exists) one piece at a time,
// each piece read under FileLock, and flushes the copy to disk as it goes
// (every 16 MiB) and at its end. Go_on is asked before every piece with the
// bytes copied so far; when it answers false the copy stops. Answers why the
// copy is not complete (operation_canceled when stopped; the destination is
// then removed), or nothing when it is.
std::error_code CopyFileInPieces(const std::string& source, const std::string& destination,
                                 const std::function<bool(uint64_t copied)>& go_on);

// Copies Source to Target, whose folder exists, so that Target either stands
// whole or as it was: the system copies the bytes into a new hidden temporary
// beside Target (named as a save's, so that RemoveStaleTemporaries removes
// one a crash leaves) that only its owner can read until it is whole; the
// copy then takes Source's permission bits, is flushed and renamed over
// Target. Answers why it could not (the temporary is then gone), or nothing.
std::error_code CopyFileWhole(const std::string& source, const std::string& target);
// Flushes Folder's entries (names made, renamed or removed) to disk.
bool FlushFolder(const std::string& folder);

// A file exists (a folder does not count).
bool FileExistsW(const std::string& name);
bool DirectoryExistsW(const std::string& path);
// True when no such file is left afterwards, also when there was none. What
// the save registry knows of the file is forgotten, and a save that waits to
// write it is dropped (FileRegistry.h).
bool DeleteFileIfExists(const std::string& name);
bool RenameFileW(const std::string& old_name, const std::string& new_name);
// Creates the folder and its missing parents; true when it exists afterwards.
bool ForceDirectoriesW(const std::string& path);

// Every "/" replaced by "\" (a text function; no path operation uses it).
std::string ToBackslashes(std::string_view path);
// Appends "/" unless the path is empty or already ends in one.
std::string AddTrailingSlash(std::string_view path);
// Removes one final "/" from a path of at least two characters.
std::string StripTrailingSlash(std::string_view path);
// The folder levels above the path, with its trailing "/"; empty for a bare name.
std::string ParentFolder(std::string_view path, int levels = 1);
// The folder part with its trailing "/"; the last character is never looked
// at, so "/a/b/" gives "/a/".
std::string ExtractFilePathW(std::string_view path);
// The last name of the path, without a trailing "/".
std::string ExtractFileNameW(std::string_view path);
// The extension with its dot, or empty; a "/" stops the search.
std::string ExtractFileExtW(std::string_view name);
// The name with its extension replaced; new_ext brings its own dot.
std::string ChangeFileExtW(std::string_view name, std::string_view new_ext);

}  // namespace orv
