#pragma once

// Collects the notes of damaged documents that would reach the learner.

#include <vector>

#include "foundation/xml/DamagedFiles.h"

namespace orv::test {

// Collects the damage notes while it lives; the program then has no hook.
class NoteCollector {
 public:
  NoteCollector() {
    SetDamagedFileHook([this](const TDamagedFileNote& note) { notes.push_back(note); });
  }
  ~NoteCollector() { SetDamagedFileHook({}); }
  NoteCollector(const NoteCollector&) = delete;
  NoteCollector& operator=(const NoteCollector&) = delete;
  std::vector<TDamagedFileNote> notes;
};

}  // namespace orv::test
