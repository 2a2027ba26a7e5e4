#pragma once

// Where a damage struck a document: the element a cut went through, by the
// path of tags GetParseCut names it by, and the elements of a save's base
// that the damage took children from, by their places in the tree. The
// salvage of a damaged file (DamagedFiles.h) finds them; the merge of a save
// (SyncFile.h) reads them.

#include <set>
#include <string_view>
#include <vector>

namespace orv {

class TXMLNode;

// The element at Cut_path (GetParseCut) below Root: at each level the last
// child of the tag, since a cut ends a document and the element it went
// through is the last one read. Nil when there is none.
TXMLNode* FindCutNode(TXMLNode& root, std::string_view cut_path);

// The elements of a save's base that a damage took children from: the lists
// whose items, and the items whose parts, the base lost. Kept by the index of
// each child on the way from the root, so that they are found again in any
// tree read from the same text. Empty where the base lost nothing.
class TLostPlaces {
 public:
  // The places of Lost, elements of the tree below Root, in one walk of it.
  // An element not in that tree (any more) has none.
  static TLostPlaces Of(const TXMLNode& root, const std::set<const TXMLNode*>& lost);
  // The root's place: the base lost all it held, as where no base is known
  // (the empty document stands for it).
  static TLostPlaces Everything();
  // The elements at the places noted in Root, a tree read from the same text
  // as the one they were noted in. A place that Root does not hold gives none.
  std::set<const TXMLNode*> In(const TXMLNode& root) const;
  bool empty() const { return places_.empty(); }

 private:
  std::vector<std::vector<int>> places_;
};

}  // namespace orv
