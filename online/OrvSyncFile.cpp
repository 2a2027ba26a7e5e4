#include "online/OrvSyncFile.h"

namespace orv {

TOrvSyncFile::TOrvSyncFile(std::string_view tag) : TSyncFile(tag) {
  UnionTags = "[timed_logs]";
}

}  // namespace orv
