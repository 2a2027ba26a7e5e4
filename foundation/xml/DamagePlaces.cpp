/*
 * Finds an element by a path of tags, and notes elements as places that can be looked up in
 * another tree of the same text. A place lists child indexes from the root down: {0, 2} is the
 * third child of the root's first child. The empty list is the root itself.
 */
#include "foundation/xml/DamagePlaces.h"

#include <utility>

#include "foundation/xml/XmlNode.h"

namespace orv {

TXMLNode* FindCutNode(TXMLNode& root, std::string_view cut_path) {
  TXMLNode* node = &root;
  // A tag missing at one level ends the search with nil; an empty path gives the root.
  while (node != nullptr && !cut_path.empty()) {
    const size_t gt = cut_path.find(" > ");
    const std::string_view tag = cut_path.substr(0, gt);
    cut_path = gt == std::string_view::npos ? std::string_view() : cut_path.substr(gt + 3);
    TXMLNode* found = nullptr;
    for (TXMLNode* child : *node) {
      if (child->Tag() == tag) found = child;
    }
    node = found;
  }
  return node;
}

namespace {

// Adds the place of each element of Lost at or below Node (at Place) to Places.
void NotePlaces(const TXMLNode& node, std::vector<int>& place,
                const std::set<const TXMLNode*>& lost, std::vector<std::vector<int>>& places) {
  if (lost.contains(&node)) places.push_back(place);
  int index = 0;
  for (const TXMLNode* child : node) {
    place.push_back(index++);
    NotePlaces(*child, place, lost, places);
    // Leaves the shared path as it was, ready for the next sibling.
    place.pop_back();
  }
}

}  // namespace

TLostPlaces TLostPlaces::Of(const TXMLNode& root, const std::set<const TXMLNode*>& lost) {
  TLostPlaces noted;
  if (lost.empty()) return noted;
  std::vector<int> place;
  NotePlaces(root, place, lost, noted.places_);
  return noted;
}

TLostPlaces TLostPlaces::Everything() {
  TLostPlaces noted;
  // One empty place, the root's, which differs from holding no places.
  noted.places_.emplace_back();
  return noted;
}

std::set<const TXMLNode*> TLostPlaces::In(const TXMLNode& root) const {
  std::set<const TXMLNode*> found;
  for (const std::vector<int>& place : places_) {
    const TXMLNode* node = &root;
    for (const int index : place) {
      node = index < node->Count() ? node->GetChild(index) : nullptr;
      if (node == nullptr) break;
    }
    if (node != nullptr) found.insert(node);
  }
  return found;
}

}  // namespace orv
