#pragma once

#include <string>
#include <string_view>

namespace orv {

class TXMLNode;

// The program's own printable packing of short texts: upper-case hexadecimal
// digits behind a random letter, with random filler, padded to MinLen (doubled
// until the text fits; a MinLen below 1 counts as 1) and closed by an
// 8-digit checksum.
void PackText(std::string_view text, int min_len, std::string& packed);
// The text back; '' for a damaged or unpacked text.
void UnpackText(std::string_view packed, std::string& text);
// The checksum of the first count bytes of s as 8 hexadecimal digits.
std::string PackChecksum(std::string_view s, size_t count);
bool PackChecksumFails(std::string_view packed);

// text := the unpacked text of the first child of node's "icons" element
// whose unpacked name equals name; '' when there is none.
void GetIconData(const TXMLNode* node, std::string_view name, std::string& text);

}  // namespace orv
