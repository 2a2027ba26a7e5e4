#pragma once

// What a trainer needs of an on-screen keyboard to show its marks: apply a
// mark text (one byte per marked MIDI note, optionally preceded by modifier
// bytes), read back the text shown now, and repaint. The on-screen keyboard
// implements it; the ear trainer's keyboard link holds one without owning it.

#include <string>

namespace orv {

class TKeyMarkSink {
 public:
  virtual ~TKeyMarkSink() = default;

  // Applies Marks and repaints.
  virtual void SetMarks(const std::string& marks) = 0;
  // The mark text shown now.
  virtual std::string GetMarks() const = 0;
  virtual void Repaint() = 0;
};

}  // namespace orv
