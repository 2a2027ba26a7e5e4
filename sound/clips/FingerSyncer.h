#pragma once

#include "foundation/xml/xml_node.h"

namespace orv {

// The element "finger_syncer" of a clip preset: fingering tied to the time
// line of the clip. The clips document makes every such element of this
// class; so far it keeps only its XML content.
class TFingerSyncer : public TXMLNode {
 public:
  using TXMLNode::TXMLNode;
};

}  // namespace orv
