/*
 * Gives each document its union rule and a save merge typed to the same class.
 */
#include "online/OrvSyncFile.h"

namespace orv {

TOrvSyncFile::TOrvSyncFile(std::string_view tag) : TSyncFile(tag) {
  UnionTags = "[timed_logs]";
  SetSaveMerge(MergeHeldSave);
}

std::string MergeHeldSave(const std::string& file_name, TXMLNode& held, const std::string& base,
                          const std::string& written, const TLostPlaces& base_lost) {
  // A plain TSyncFile would not carry the UnionTags set in the constructor above.
  return MergeSavedDocumentAs<TOrvSyncFile>(file_name, held, base, written, base_lost);
}

}  // namespace orv
