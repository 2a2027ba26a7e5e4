/*
 * Keeps the process's creator of note-input tools in a function-local slot, which starts empty and
 * can be replaced.
 */
#include "sound/NoteInputTool.h"

namespace orv {
namespace {

TNoteInputCreator& CreatorSlot() {
  static TNoteInputCreator creator;
  return creator;
}

}  // namespace

void SetNoteInputCreator(TNoteInputCreator creator) {
  CreatorSlot() = std::move(creator);
}

const TNoteInputCreator& NoteInputCreator() {
  return CreatorSlot();
}

}  // namespace orv
