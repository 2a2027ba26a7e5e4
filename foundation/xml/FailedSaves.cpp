#include "foundation/xml/FailedSaves.h"

#include <utility>

#include "foundation/NoteHook.h"

namespace orv {

namespace {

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

}  // namespace orv
