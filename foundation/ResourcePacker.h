#pragma once

// Writing the resource database that TResources reads (the build's packer and
// tests use it): an index "*.dbx" (root "dbx", child "data" whose "o" holds
// the flags, one child per entry with its offset "o", its size "z" and its
// normalised name as text) and a data file "*.dbz" with the entries' bytes
// one after another.

#include <string>
#include <vector>

namespace orv {

struct TResourceEntry {
  std::string name;  // normalised name
  std::string file;  // source file
};

struct TResourcePackOptions {
  // The index as a zlib stream with its head scrambled; else plain XML.
  bool compress_index = true;
  // The entries' bytes scrambled by their offset (flag 16 of "data").
  bool scramble_entries = false;
};

// Every file below Folder, named by its normalised relative path, in name
// order. Excluded holds relative paths of files or folders left out. False,
// with Error set, when two files get the same name (names that differ only
// by letter case) or the folder cannot be read.
bool CollectResourceFiles(const std::string& folder, const std::vector<std::string>& excluded,
                          std::vector<TResourceEntry>& entries, std::string& error);

// Writes IndexFile and, beside it, the data file (IndexFile with its last
// character replaced by "z"). False, with Error set, when a source cannot be
// read or a file cannot be written.
bool WriteResourceDatabase(const std::vector<TResourceEntry>& entries,
                           const std::string& index_file, const TResourcePackOptions& options,
                           std::string& error);

}  // namespace orv
