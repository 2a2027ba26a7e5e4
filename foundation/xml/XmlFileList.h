#pragma once

// A folder listing as a node tree: the root "files" (or "dirs" when folders
// are listed) holds one "f" (or "d") entry per file with the children "path"
// and/or "path_rel", and on request a "sha1" attribute per file.

#include <memory>
#include <string>
#include <string_view>

#include "foundation/xml/XmlFile.h"

namespace orv {

// Option bits of TXmlFileList::Create besides those of ListFolder.
inline constexpr int kFileListSha1 = 262144;        // "sha1" of each file's content
inline constexpr int kFileListSortByPath = 524288;  // entries sorted by "path"

class TXmlFileList : public TXmlFile {
 public:
  explicit TXmlFileList(std::string_view tag = "files") : TXmlFile(tag) {}

  // A new list of Folder (";" separates several) with the masks, Depth and
  // Options of ListFolder plus the bits above. Hashing on the GUI thread lets
  // the event loop run after each file.
  static std::unique_ptr<TXmlFileList> Create(std::string_view folder, std::string_view folder_mask,
                                              std::string_view file_mask, int depth, int options);
  // The "path" of the entry at Index (negative: the last entry); empty when
  // there is none.
  std::string GetFilePath(int index) const;
  // Sorts the entries by their "path" in plain order.
  void SortByPath();
};

}  // namespace orv
