#pragma once

// Saves of a list of items of one tag merged with what the file holds now,
// knowing the version both were changed from: the cases, and documents for
// them with or without time stamps.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "foundation/xml/XmlNode.h"

namespace orv::test {

// Lists as their items' texts, "," between them: "A", "B", "C" stand in the
// base, "B2" is B changed, "X" and "Y" are new.
struct ListMergeCase {
  const char* name;
  const char* base;
  const char* mine;    // the save
  const char* theirs;  // the file now
  const char* expected;
};

inline const ListMergeCase kListMergeCases[] = {
    {"A removed here, C changed there", "A,B,C", "B,C", "A,B,C2", "B,C2"},
    {"C changed here, A removed there", "A,B,C", "A,B,C2", "B,C", "B,C2"},
    {"B removed here, C removed there", "A,B,C", "A,C", "A,B", "A"},
    {"B changed here, A removed there", "A,B,C", "A,B2,C", "B,C", "B2,C"},
    {"A removed here, B changed there", "A,B,C", "B,C", "A,B2,C", "B2,C"},
    {"B removed here, X added there", "A,B,C", "A,C", "A,B,C,X", "A,C,X"},
    {"X added here, Y added there", "A", "A,X", "A,Y", "A,Y,X"},
    {"X added to an empty list here, Y there", "", "X", "Y", "Y,X"},
    {"the only item replaced by X here, by Y there", "A", "X", "Y", "Y,X"},
    {"X added on both sides", "A", "A,X", "A,X", "A,X"},
    {"X inserted here, C changed there", "A,B,C", "A,X,B,C", "A,B,C2", "A,X,B,C2"},
    {"B removed here, changed there", "A,B", "A", "A,B2", "A,B2"},
    {"B removed on both sides", "A,B,C", "A,C", "A,C", "A,C"},
    {"A removed on both sides, X added here, Y there", "A,B", "B,X", "B,Y", "B,Y,X"},
    {"every item removed here", "A,B", "", "A,B", ""},
    {"every item removed there", "A,B", "A,B", "", ""},
    {"every item removed here, X added there", "A,B", "", "A,B,X", "X"},
    {"every item removed here, B changed there", "A,B", "", "A,B2", "B2"},
    {"the only item removed here, X added there", "A", "", "A,X", "X"},
    {"every item removed here, every item removed and X added there", "A,B", "", "X", "X"},
};

// The root "r" with the list "list" of items "i". Stamped: items of the base
// carry an old stamp, changed and new ones a newer stamp.
inline std::string ListDocument(std::string_view items, bool stamped) {
  std::string xml = "<r><list>";
  size_t from = 0;
  while (from < items.size()) {
    size_t end = items.find(',', from);
    if (end == std::string_view::npos) end = items.size();
    const std::string_view item = items.substr(from, end - from);
    xml += "<i";
    if (stamped) {
      const bool from_base = item.size() == 1 && item.front() >= 'A' && item.front() <= 'C';
      xml += from_base ? " tm=\"20240101000000\"" : " tm=\"20240102000000\"";
    }
    xml += ">" + std::string(item) + "</i>";
    from = end + 1;
  }
  return xml + "</list></r>";
}

// The list of a merged document as its items' texts.
inline std::string ListOf(const std::string& merged_text) {
  TXMLNode merged("~");
  if (!merged.SetSource(merged_text)) return "<no document: " + merged_text + ">";
  const TXMLNode* list = merged.FindNode("list", false);
  if (list == nullptr) return "<no list>";
  std::string items;
  for (const TXMLNode* item : *list) items += (items.empty() ? "" : ",") + item->GetText();
  return items;
}

// Lists of items that have children of their own, as their items: a letter
// names the item, the digits after it are its values ("b21": the item named
// b with the values 2 and 1). The base's items hold 1s.
struct ItemMergeCase {
  const char* name;
  const char* base;
  const char* mine;    // the save
  const char* theirs;  // the file now
  const char* expected;
  // Where it differs, what is expected of items named by an attribute: one
  // whose only children are its values of one tag holds them as a list.
  const char* expected_named_by_attribute = nullptr;
};

inline const ItemMergeCase kItemMergeCases[] = {
    {"a removed here, changed there", "a1,b1", "b2", "a2,b1", "a2,b2"},
    {"a changed here, removed there and b changed there", "a1,b1", "a2,b1", "b3", "a2,b3"},
    {"b changed here, a changed there", "a1,b1", "a1,b2", "a3,b1", "a3,b2"},
    {"b removed and c changed here, b changed there", "a1,b1,c1", "a1,c2", "a1,b3,c1", "a1,b3,c2"},
    {"every item changed here, a removed there", "a1,b1", "a2,b2", "b1", "a2,b2"},
    {"each side changed another value of b", "a11,b11", "a11,b21", "a11,b12", "a11,b22"},
    {"both changed one value of b: this side's", "a1,b1", "a1,b2", "a1,b3", "a1,b2", "a1,b32"},
    {"both changed b alike", "a1,b1", "a1,b2", "a1,b2", "a1,b2"},
    {"a renamed here, b changed there", "a1,b1", "c1,b1", "a1,b2", "c1,b2"},
    {"a replaced by an item sharing nothing here, changed there", "a1,b1", "x9,b1", "a2,b1",
     "a2,x9,b1"},
    {"the only item replaced here, changed there", "a1", "x9", "a2", "a2,x9"},
    {"the only item replaced here, changed there beside an added one", "a1", "x9", "a2,c1",
     "a2,c1,x9"},
    {"x added to an empty list here, y there", "", "x1", "y1", "y1,x1"},
    {"x added to an empty list here, y with two values there", "", "x1", "y12", "y12,x1"},
    {"x added here, b changed there", "a1,b1", "a1,x1,b1", "a1,b2", "a1,x1,b2"},
    {"a removed here, c added there", "a1,b1", "b1", "a1,b1,c1", "b1,c1"},
    {"reordered there, b changed here", "a1,b1,c1", "a1,b2,c1", "c1,a1,b1", "c1,a1,b2"},
    {"reordered here, b changed there", "a1,b1,c1", "c1,a1,b1", "a1,b2,c1", "c1,a1,b2"},
    {"reordered on both sides: this side's order", "a1,b1,c1", "b1,a1,c1", "c1,b1,a1", "b1,a1,c1"},
    {"reordered there, x added here after a", "a1,b1,c1", "a1,x1,b1,c1", "c1,b1,a1", "c1,b1,a1,x1"},
    {"reordered there, b removed here", "a1,b1,c1", "a1,c1", "c1,b1,a1", "c1,a1"},
    {"a moved and changed here, changed there: both versions stay", "a1,b1,c1", "b1,c1,a2",
     "a3,b1,c1", "a3,b1,c1,a2"},
};

// The root "r" with the list "list" of items "i" of Items: the name as the
// child "n" or as the attribute "name", the values as the children "v" and
// "w".
inline std::string ItemDocument(std::string_view items, bool name_as_attribute) {
  std::string xml = "<r><list>";
  size_t from = 0;
  while (from < items.size()) {
    size_t end = items.find(',', from);
    if (end == std::string_view::npos) end = items.size();
    const std::string_view item = items.substr(from, end - from);
    const std::string name(item.substr(0, 1));
    xml += name_as_attribute ? "<i name=\"" + name + "\">" : "<i><n>" + name + "</n>";
    const std::string_view values = item.substr(1);
    for (size_t v = 0; v < values.size(); ++v) {
      const std::string tag(1, "vw"[std::min<size_t>(v, 1)]);
      xml += "<" + tag + ">" + values[v] + "</" + tag + ">";
    }
    xml += "</i>";
    from = end + 1;
  }
  return xml + "</list></r>";
}

// The list of a merged document as its items, written as in the cases.
inline std::string ItemsOf(const std::string& merged_text) {
  TXMLNode merged("~");
  if (!merged.SetSource(merged_text)) return "<no document: " + merged_text + ">";
  const TXMLNode* list = merged.FindNode("list", false);
  if (list == nullptr) return "<no list>";
  std::string items;
  for (const TXMLNode* item : *list) {
    if (!items.empty()) items += ",";
    items += item->GetAttr("name");
    for (const TXMLNode* child : *item) items += child->GetText();
  }
  return items;
}

}  // namespace orv::test
