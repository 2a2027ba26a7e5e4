#pragma once

// An independent judge of what the program writes: pugixml must read it, and
// its bytes must be UTF-8 (Qt's decoder) with no attribute named twice in an
// element. Header-only; a test links pugixml and Qt6::Core.

#include <QString>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <string_view>

namespace orv::test {

inline std::string RepeatedAttribute(const pugi::xml_node& node) {
  std::set<std::string> names;
  for (const pugi::xml_attribute& attribute : node.attributes()) {
    if (!names.insert(attribute.name()).second) return attribute.name();
  }
  for (const pugi::xml_node& child : node.children()) {
    if (std::string name = RepeatedAttribute(child); !name.empty()) return name;
  }
  return {};
}

// Empty when Bytes is a well-formed document, else why it is not.
inline std::string XmlRefusal(std::string_view bytes) {
  const QByteArray raw(bytes.data(), static_cast<qsizetype>(bytes.size()));
  if (QString::fromUtf8(raw).toUtf8() != raw) return "bytes that are not UTF-8";
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_buffer(bytes.data(), bytes.size());
  if (!parsed) return std::string("pugixml: ") + parsed.description();
  if (document.document_element().empty()) return "no root element";
  if (std::string name = RepeatedAttribute(document); !name.empty())
    return "attribute " + name + " repeated";
  return {};
}

}  // namespace orv::test
