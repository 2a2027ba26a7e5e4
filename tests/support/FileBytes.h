#pragma once

// A file's bytes as they stand on disk, read and written raw: no safe
// writer, no repair, so that a test can set up damage and look at it.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace orv::test {

inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace orv::test
