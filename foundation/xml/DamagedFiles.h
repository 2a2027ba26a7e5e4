#pragma once

// Documents found damaged when they are opened: what could be read is kept,
// the original is kept aside once, and the learner is told through the hook
// the shell installs (without one the damage only goes to the log).

#include <functional>
#include <string>
#include <string_view>

namespace orv {

class TXmlFile;

struct TDamagedFileNote {
  std::string file;   // the damaged document, which now holds what could be read
  std::string copy;   // where its original is kept
  std::string owner;  // what it belongs to for the learner (a course); empty for settings
};

using TDamagedFileHook = std::function<void(const TDamagedFileNote&)>;

// Replaces the hook; an empty one removes it. The hook may be called on any
// thread that opens a document.
void SetDamagedFileHook(TDamagedFileHook hook);
void ReportDamagedFile(const TDamagedFileNote& note);

// The name of the copy that keeps a damaged file's original: its name + ".~bad".
std::string DamagedCopyName(const std::string& file_name);
// Copies a damaged file to DamagedCopyName (unless that exists: the first
// copy is kept) and logs Why.
void KeepDamagedOriginal(const std::string& file_name, const std::string& why);

// Opens File on Name as TXmlFile::Open does, and mends a damaged file: one
// that does not read to its end, holds names or bytes no document may hold,
// or (when Expected_root is given) has another root. Its original is kept
// aside once, the document keeps Expected_root, the file is written back at
// once with what could be read (unless the document is read-only), and the
// damage is reported under Owner. A file that cannot be opened at all is left
// alone and the document made read-only. Answers where the damaged original
// is kept; empty for a sound or missing file.
std::string OpenRepairing(TXmlFile& file, const std::string& name, bool save_if_missing,
                          std::string_view expected_root, const std::string& owner);

}  // namespace orv
