#pragma once

#include <string_view>

#include "foundation/xml/XmlNode.h"

namespace orv {

// The first child of Node tagged Tag; nil for a nil node or when there is
// none. A plain scan: unlike FindFirstByTag it never builds the node's lazy
// tag index, so threads that share the catalogue's lock for reading may call
// it on the same nodes.
inline TXMLNode* ChildByTag(const TXMLNode* node, std::string_view tag) {
  if (node == nullptr) return nullptr;
  for (TXMLNode* child : *node)
    if (child->Tag() == tag) return child;
  return nullptr;
}

}  // namespace orv
