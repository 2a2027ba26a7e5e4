#pragma once

#include <string>
#include <string_view>

namespace orv {

// SHA-1 of the bytes as 40 lower-case hexadecimal digits.
std::string Sha1Hex(std::string_view bytes);
// SHA-1 of a file's content, read in pieces under FileLock; empty when the
// file cannot be read.
std::string Sha1FileHex(const std::string& file_name);

}  // namespace orv
