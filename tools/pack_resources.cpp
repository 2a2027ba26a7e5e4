// Packs every file below a folder into a resource database (an index ".dbx"
// and its ".dbz"), the form the program's resource store reads.
//
// pack_resources <folder> <index.dbx> [--exclude <relative path>]...
//                [--input <further folder>]... [--plain-index] [--scramble-entries]
//
// Further folders (generated content) are packed beside the first; a name
// found in two folders is an error.

#include <cstdio>
#include <string>
#include <vector>

#include "foundation/ResourcePacker.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: pack_resources <folder> <index.dbx> [--exclude <path>]... "
                 "[--input <folder>]... [--plain-index] [--scramble-entries]\n");
    return 2;
  }
  std::vector<std::string> excluded;
  std::vector<std::string> inputs = {argv[1]};
  orv::TResourcePackOptions options;
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--exclude" && i + 1 < argc) {
      excluded.emplace_back(argv[++i]);
    } else if (arg == "--input" && i + 1 < argc) {
      inputs.emplace_back(argv[++i]);
    } else if (arg == "--plain-index") {
      options.compress_index = false;
    } else if (arg == "--scramble-entries") {
      options.scramble_entries = true;
    } else {
      std::fprintf(stderr, "pack_resources: unknown argument %s\n", arg.c_str());
      return 2;
    }
  }
  std::vector<orv::TResourceEntry> entries;
  std::string error;
  bool collected = true;
  for (const std::string& folder : inputs) {
    std::vector<orv::TResourceEntry> found;
    if (!orv::CollectResourceFiles(folder, excluded, found, error)) {
      collected = false;
      break;
    }
    for (auto& entry : found) {
      for (const auto& earlier : entries) {
        if (earlier.name != entry.name) continue;
        error = "\"" + entry.name + "\" is in more than one input folder";
        collected = false;
      }
      entries.push_back(std::move(entry));
    }
    if (!collected) break;
  }
  if (!collected || !orv::WriteResourceDatabase(entries, argv[2], options, error)) {
    std::fprintf(stderr, "pack_resources: %s\n", error.c_str());
    return 1;
  }
  std::printf("pack_resources: %zu files packed into %s\n", entries.size(), argv[2]);
  return 0;
}
