// Packs every file below a folder into a resource database (an index ".dbx"
// and its ".dbz"), the form the program's resource store reads.
//
// pack_resources <folder> <index.dbx> [--exclude <relative path>]...
//                [--plain-index] [--scramble-entries]

#include <cstdio>
#include <string>
#include <vector>

#include "foundation/resource_packer.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: pack_resources <folder> <index.dbx> [--exclude <path>]... "
                 "[--plain-index] [--scramble-entries]\n");
    return 2;
  }
  std::vector<std::string> excluded;
  orv::TResourcePackOptions options;
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--exclude" && i + 1 < argc) {
      excluded.emplace_back(argv[++i]);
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
  if (!orv::CollectResourceFiles(argv[1], excluded, entries, error) ||
      !orv::WriteResourceDatabase(entries, argv[2], options, error)) {
    std::fprintf(stderr, "pack_resources: %s\n", error.c_str());
    return 1;
  }
  std::printf("pack_resources: %zu files packed into %s\n", entries.size(), argv[2]);
  return 0;
}
