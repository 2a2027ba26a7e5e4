#pragma once

#include <string>
#include <string_view>

#include "foundation/xml/SyncFile.h"

namespace orv {

// The product's synchronised document: a sync file whose "timed_logs"
// leaves are merged as the union of both sides' lines.
class TOrvSyncFile : public TSyncFile {
 public:
  explicit TOrvSyncFile(std::string_view tag = "file");
};

// A save that the GUI made of File_name while the folder sync rewrote it,
// merged into what the sync wrote: Base is what the file held before the
// sync rewrote it, so only what the learner changed since then (Held against
// Base) is brought into Written, and where both changed a node the sync's
// merge rules decide. The result keeps the sync record of Written, so that a
// held change makes the document differ from what was last synchronised and
// the next run sends it, while a save that changed nothing leaves Written as
// it is. Base_lost: where damages took children from Base. Empty when no
// merged text came out. Fits HoldSaves.
std::string MergeHeldSave(const std::string& file_name, TXMLNode& held, const std::string& base,
                          const std::string& written, const TLostPlaces& base_lost = {});

}  // namespace orv
