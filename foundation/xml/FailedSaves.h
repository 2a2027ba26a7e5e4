#pragma once

// Documents that could not be written: the document keeps its tree and writes
// it again by its next save, at the latest when it closes or the program ends
// (TXmlFile). Each failure is logged and passed to the hook the shell installs
// to tell the learner.

#include <functional>
#include <string>
#include <system_error>

namespace orv {

struct TFailedSaveNote {
  std::string file;     // the document's file, which still holds what it held
  std::error_code why;  // the system's reason (no space left, permission denied, ...)
  // The first failure of the file's waiting save, not a try again of one
  // reported before: the file was written since it last failed, or has not
  // failed before.
  bool first = false;
};

using TFailedSaveHook = std::function<void(const TFailedSaveNote&)>;

// Replaces the hook; an empty one removes it. The hook may be called on any
// thread that saves a document.
void SetFailedSaveHook(TFailedSaveHook hook);
void ReportFailedSave(const TFailedSaveNote& note);

// Why a file could not be written, in the learner's words (translated); the
// system's own text for a reason without words of its own.
std::string SaveFailureReason(std::error_code why);

}  // namespace orv
