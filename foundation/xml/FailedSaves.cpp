/*
 * Hands failed saves to one process-wide hook and words their error codes for the learner.
 */
#include "foundation/xml/FailedSaves.h"

#include <cerrno>
#include <utility>

#include "foundation/AppStrings.h"
#include "foundation/NoteHook.h"

namespace orv {

namespace {

// Built on first use, so a call during static initialization finds it ready.
TNoteHook<TFailedSaveNote>& Hook() {
  static TNoteHook<TFailedSaveNote> hook;
  return hook;
}

}  // namespace

void SetFailedSaveHook(TFailedSaveHook hook) {
  Hook().Set(std::move(hook));
}

void ReportFailedSave(const TFailedSaveNote& note) {
  Hook().Report(note);
}

std::string SaveFailureReason(std::error_code why) {
  if (why == std::errc::no_space_on_device) return Translate("the disk is full");
  // std::errc has no name for an exceeded quota, so the errno value itself is compared.
  if (why.category() == std::generic_category() && why.value() == EDQUOT)
    return Translate("the disk is full");
  if (why == std::errc::file_too_large) return Translate("the file is too large");
  if (why == std::errc::permission_denied || why == std::errc::operation_not_permitted)
    return Translate("permission denied");
  if (why == std::errc::read_only_file_system) return Translate("the disk is read-only");
  // A zero code means no error, so its message would mislead.
  return why ? why.message() : Translate("the reason is unknown");
}

}  // namespace orv
