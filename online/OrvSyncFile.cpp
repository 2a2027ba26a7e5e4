#include "online/OrvSyncFile.h"

namespace orv {

TOrvSyncFile::TOrvSyncFile(std::string_view tag) : TSyncFile(tag) {
  UnionTags = "[timed_logs]";
}

std::string MergeHeldSave(const std::string& file_name, TXMLNode& held, const std::string& base,
                          const std::string& written) {
  TOrvSyncFile local(held.Tag());
  local.FileName = file_name;  // for the log only: the copy is never saved
  local.ReadOnly = true;
  if (!local.SetSource(held.GetSource())) return {};
  TOrvSyncFile then(held.Tag());
  if (!then.SetSource(base)) return {};
  TOrvSyncFile remote(held.Tag());
  if (!remote.SetSource(written)) return {};
  if (!local.MergeSince(&then, &remote)) return {};
  return local.GetMergedText();
}

}  // namespace orv
