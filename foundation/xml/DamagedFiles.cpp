#include "foundation/xml/DamagedFiles.h"

#include <mutex>
#include <utility>

#include "foundation/DebugLog.h"
#include "foundation/FileQueries.h"
#include "foundation/Files.h"
#include "foundation/xml/XmlChecks.h"
#include "foundation/xml/XmlFile.h"

namespace orv {

namespace {

struct HookSlot {
  std::mutex lock;
  TDamagedFileHook hook;
};

HookSlot& Slot() {
  static HookSlot slot;
  return slot;
}

}  // namespace

void SetDamagedFileHook(TDamagedFileHook hook) {
  std::lock_guard guard(Slot().lock);
  Slot().hook = std::move(hook);
}

void ReportDamagedFile(const TDamagedFileNote& note) {
  TDamagedFileHook hook;
  {
    std::lock_guard guard(Slot().lock);
    hook = Slot().hook;
  }
  if (hook) hook(note);
}

std::string DamagedCopyName(const std::string& file_name) {
  return file_name + ".~bad";
}

void KeepDamagedOriginal(const std::string& file_name, const std::string& why) {
  const std::string bad = DamagedCopyName(file_name);
  if (!FileExistsW(bad)) CopyFileNoReplace(file_name, bad);
  LogError(why + "; the original is kept as " + bad);
}

std::string OpenRepairing(TXmlFile& file, const std::string& name, bool save_if_missing,
                          std::string_view expected_root, const std::string& owner) {
  if (!FileExistsW(name)) {
    file.Open(name, save_if_missing);
    return {};
  }
  if (!TXMLNode::OpenReadStream(name)) {
    // Unreadable is not damaged: nothing may be written over it.
    file.FileName = name;
    file.ReadOnly = true;
    LogError("Cannot open " + name + "; it is left as it is and not saved");
    return {};
  }
  // Taken before the load, which may change the tag it is often read from.
  const std::string root(expected_root);
  const bool parsed = file.Open(name, false);
  bool damaged = !parsed || GetParseDropCount() > 0;
  if (!root.empty() && file.Tag() != root) {
    KeepDamagedOriginal(
        name, "Damaged " + name + ": its root is <" + file.Tag() + ">, not <" + root + ">");
    file.SetTag(root);
    damaged = true;
  }
  if (!damaged) return {};
  // The file holds what could be read from now on, so the damage is met once.
  if (!file.ReadOnly) file.Save("\t");
  const std::string copy = DamagedCopyName(name);
  ReportDamagedFile({name, copy, owner});
  return copy;
}

}  // namespace orv
