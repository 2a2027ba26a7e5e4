#pragma once

// The ordered list of nodes behind every node's children, also usable on its
// own as a plain list of nodes that belong to some tree (a filtered list of
// drills, a sort scratch list). A list never owns the nodes it holds; a
// TXMLNode, which is the list of its children, owns them itself.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orv {

class TXMLNode;
class TMemoryStream;
class TStream;

// A non-owning link to one object whose kind can be asked.
using TLinkedObject = std::variant<std::monostate, TXMLNode*, TMemoryStream*>;

class TXMLNodeList {
 public:
  TXMLNodeList();
  TXMLNodeList(const TXMLNodeList&) = delete;
  TXMLNodeList& operator=(const TXMLNodeList&) = delete;
  virtual ~TXMLNodeList();

  // Number for the owner's use (a value attached to an item of a list).
  int64_t TagValue() const { return extras_ ? extras_->tag_value : 0; }
  void SetTagValue(int64_t value);
  // Text for the owner's use; SortByKey sorts by it.
  const std::string& SortKey() const;
  void SetSortKey(std::string key);
  // Not owned and never written.
  TLinkedObject LinkedObject() const { return extras_ ? extras_->linked : TLinkedObject(); }

  int Count() const { return static_cast<int>(items_.size()); }
  // The item at Index, nil when Index is out of range.
  TXMLNode* Items(int index) const;
  TXMLNode* operator[](int index) const { return Items(index); }
  auto begin() const { return items_.cbegin(); }
  auto end() const { return items_.cend(); }
  int IndexOf(const TXMLNode* node) const;

  // Plain list editing. On a node these change the child list without any
  // ownership or change bookkeeping, so node code uses the child operations.
  void Add(TXMLNode* node);
  // Inserts at Index; an Index outside 0..Count appends.
  void Insert(int index, TXMLNode* node);
  // Removes the entry at Index (nothing out of range); frees nothing.
  void Delete(int index);
  bool Remove(const TXMLNode* node);
  void Exchange(int a, int b);
  void ClearList();

  void SetObject(TLinkedObject object);
  // The linked object when it is a node, else nil.
  TXMLNode* GetObjectNode() const;
  // The linked object when it is a memory stream, else nil.
  TMemoryStream* GetObjectStream() const;

  // Sorting and reordering; none of them marks anything modified.
  void SortByTagValue();
  void SortByTagValueDesc();
  void SortByKey(bool natural, bool descending);
  // Keys is a comma text of sort keys: "[NAME]" (the tag), "[TAG]"
  // (TagValue), "@name" (an attribute), any other name (a child's text, else
  // the attribute); a leading "-" sorts that key descending.
  void SortByKeys(std::string_view keys);
  void ReverseChildren();
  // Stable sort by Less.
  void SortBy(const std::function<bool(const TXMLNode*, const TXMLNode*)>& less);

 protected:
  // First item whose tag equals Tag exactly; large lists keep an index.
  TXMLNode* FindFirstByTag(std::string_view tag) const;
  // Forgets the tag index after any change other than an append.
  void DropTagIndex();
  // Replaces the whole order (used by the sorts).
  void ReplaceOrder(std::vector<TXMLNode*> items);
  const std::vector<TXMLNode*>& RawItems() const { return items_; }

  // The members few lists and nodes use, kept aside so that a node stays
  // small; made on the first value that is not the default.
  struct TExtras {
    int64_t tag_value = 0;
    std::string sort_key;
    TLinkedObject linked;
    // A node's kept stream (TXMLNode::KeptStream).
    std::shared_ptr<TStream> kept_stream;
  };
  const TExtras* Extras() const { return extras_.get(); }
  TExtras& EnsureExtras();

 private:
  struct TagIndex;
  std::vector<TXMLNode*> items_;
  mutable std::unique_ptr<TagIndex> tag_index_;
  std::unique_ptr<TExtras> extras_;
};

}  // namespace orv
