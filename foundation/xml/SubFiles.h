#pragma once

#include <string>

namespace orv {

class TXMLNode;

// The sub-files of the document being saved or loaded by name
// (TXMLNode::SaveFile, TXMLNode::LoadFile): an element with a "_sub" attribute
// keeps its content in the sub-file Name beside the document.
// SaveSubFile answers true when it wrote the element's content to the
// sub-file (the element is then written empty); LoadSubFile answers true when
// it loaded the sub-file into the node. Both answer false while no save or
// load by name runs on the thread.
bool SaveSubFile(TXMLNode& node, const std::string& name);
bool LoadSubFile(TXMLNode& node, const std::string& name);

}  // namespace orv
