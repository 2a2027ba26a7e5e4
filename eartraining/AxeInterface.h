#pragma once

// The link between a trainer and the on-screen keyboard that shows the
// active edge's marks. The keyboard is not owned and nil until a training
// frame sets it.

#include <string>

#include "foundation/xml/XmlNode.h"
#include "instruments/KeyMarkSink.h"

namespace orv {

class TEnvelopeTrainer;

// Mark and phrase texts hold one note per byte.
inline int NoteAt(const std::string& text, size_t index) {
  return static_cast<unsigned char>(text[index]);
}
inline std::string NoteByte(int note) {
  return std::string(1, static_cast<char>(note));
}

class TAxeInterface : public TXMLNode {
 public:
  using TXMLNode::TXMLNode;

  TKeyMarkSink* Keyboard = nullptr;

  TEnvelopeTrainer* GetTrainer() const;
  // Hands Marks to the keyboard when one is linked, an edge is active and
  // the keyboard shows another text.
  void ShowMarks(const std::string& marks);
  // Shows the active edge's marks, then repaints the keyboard.
  void UpdateMarks();
};

}  // namespace orv
