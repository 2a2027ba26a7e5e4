#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orv {

// Option bits of ListFolder.
inline constexpr int kListFolders = 1;          // folders instead of files ("<dirs>")
inline constexpr int kListFullPath = 4;         // XML: write <path>
inline constexpr int kListRelativePath = 8;     // relative paths; XML: write <path_rel>
inline constexpr int kListAdmitSvn = 32;        // admits ".svn" (dot-names are skipped anyway)
inline constexpr int kListXml = 1024;           // XML lines instead of plain paths
inline constexpr int kListSorted = 524288;      // plain lines: sorted

// Walks the folders (several separated by ";")
// depth levels down, depth-first, and lists files (or folders with
// kListFolders) as plain path lines or as XML lines. Names beginning with "."
// are skipped and symlinked folders are never followed. The masks ("*.xml;*.sync")
// apply only when file_mask is neither empty nor "*" nor "*.*"; folders are
// then tested against folder_mask. A name or path holding "<" or ">" is written
// coded, with an EN attribute, in the XML form.
std::vector<std::string> ListFolder(std::string_view folders, std::string_view folder_mask,
                                    std::string_view file_mask, int depth, int options);

// True when the name fits one of the ";"-separated wildcard masks, without
// regard to case; an empty list, "*" or "*.*" fits every name.
bool MatchesMaskList(std::string_view name, std::string_view masks);

}  // namespace orv
