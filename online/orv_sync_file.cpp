/*
 * Configures a sync file whose UnionTags names the "[timed_logs]" tag.
 */
#include "online/orv_sync_file.h"

namespace orv {

TOrvSyncFile::TOrvSyncFile(std::string_view tag) : TSyncFile(tag) {
  UnionTags = "[timed_logs]";
}

}  // namespace orv
