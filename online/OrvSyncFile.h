#pragma once

#include <string_view>

#include "foundation/xml/SyncFile.h"

namespace orv {

// The product's synchronised document: a sync file whose "timed_logs"
// leaves are merged as the union of both sides' lines.
class TOrvSyncFile : public TSyncFile {
 public:
  explicit TOrvSyncFile(std::string_view tag = "file");
};

}  // namespace orv
