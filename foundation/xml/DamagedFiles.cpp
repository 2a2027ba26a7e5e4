#include "foundation/xml/DamagedFiles.h"

#include <utility>

#include "foundation/DebugLog.h"
#include "foundation/FileQueries.h"
#include "foundation/Files.h"
#include "foundation/NoteHook.h"
#include "foundation/xml/SyncFile.h"
#include "foundation/xml/XmlChecks.h"
#include "foundation/xml/XmlFile.h"

namespace orv {

namespace {

TNoteHook<TDamagedFileNote>& Hook() {
  static TNoteHook<TDamagedFileNote> hook;
  return hook;
}

}  // namespace

void SetDamagedFileHook(TDamagedFileHook hook) {
  Hook().Set(std::move(hook));
}

void ReportDamagedFile(const TDamagedFileNote& note) {
  Hook().Report(note);
}

std::string DamagedCopyName(const std::string& file_name, int age) {
  return file_name + ".~bad" + (age > 1 ? std::to_string(age) : std::string());
}

std::vector<std::string> DamagedCopies(const std::string& file_name) {
  std::vector<std::string> copies;
  for (int age = 1; age <= kDamagedCopiesKept; ++age) {
    const std::string copy = DamagedCopyName(file_name, age);
    if (FileExistsW(copy)) copies.push_back(copy);
  }
  return copies;
}

namespace {

bool IsKeptAsNewest(const std::string& file_name) {
  const std::string newest = DamagedCopyName(file_name);
  return FileExistsW(newest) && LoadFileText(newest) == LoadFileText(file_name);
}

// Makes room for a new newest copy: every kept copy moves one age older, the
// oldest is removed. False when a copy could not be moved.
bool AgeDamagedCopies(const std::string& file_name) {
  if (!DeleteFileIfExists(DamagedCopyName(file_name, kDamagedCopiesKept))) return false;
  for (int age = kDamagedCopiesKept - 1; age >= 1; --age) {
    const std::string copy = DamagedCopyName(file_name, age);
    if (FileExistsW(copy) && !RenameFileW(copy, DamagedCopyName(file_name, age + 1))) return false;
  }
  return true;
}

// The newest damaged copy, made unless it holds the original already; empty
// when it could not be made.
std::string KeepAsNewestCopy(const std::string& file_name) {
  const std::string copy = DamagedCopyName(file_name);
  if (IsKeptAsNewest(file_name)) return copy;
  if (AgeDamagedCopies(file_name) && CopyFileNoReplace(file_name, copy)) return copy;
  return {};
}

}  // namespace

std::string KeepDamagedOriginal(const std::string& file_name, const std::string& why) {
  const std::string copy = KeepAsNewestCopy(file_name);
  if (copy.empty()) {
    LogError(why + "; the original could not be kept as " + DamagedCopyName(file_name));
  } else {
    LogError(why + "; the original is kept as " + copy);
  }
  return copy;
}

std::string OpenRepairing(TXmlFile& file, const std::string& name, bool save_if_missing,
                          std::string_view expected_root, const std::string& owner, bool synced) {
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
  // The load kept the original of a file that did not read whole.
  std::string copy = damaged ? KeepAsNewestCopy(name) : std::string();
  if (!root.empty() && file.Tag() != root) {
    copy = KeepDamagedOriginal(
        name, "Damaged " + name + ": its root is <" + file.Tag() + ">, not <" + root + ">");
    file.SetTag(root);
    damaged = true;
  }
  if (!damaged) return {};
  if (copy.empty()) {
    // Never written over while its original is nowhere else.
    file.ReadOnly = true;
    return {};
  }
  // What could be read of a synced document must not stand for the whole of
  // it on the service: its next sync merges it with the service's version.
  if (auto* synced_file = dynamic_cast<TSyncFile*>(&file)) synced_file->MarkRepaired();
  // The file holds what could be read from now on, so the damage is met once.
  if (!file.ReadOnly) file.Save("\t");
  std::vector<std::string> earlier = DamagedCopies(name);
  std::erase(earlier, copy);
  ReportDamagedFile({name, copy, std::move(earlier), owner, synced});
  return copy;
}

}  // namespace orv
