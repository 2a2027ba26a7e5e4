// Node construction, the child operations and change propagation.

#include "foundation/xml/XmlNode.h"

#include <cstdio>
#include <exception>
#include <utility>

#include "foundation/DebugLog.h"
#include "foundation/xml/XmlNodeBlocks.h"
#include "foundation/xml/XmlNodeClasses.h"
#include "foundation/xml/XmlParseContext.h"

namespace orv {

namespace {

// Any fixed reversible coding will do: nothing reads the value back.
constexpr uint32_t kCodedTextMask = 0x5A3C96E1u;

// The child was not added; say where and why.
void ReportAttachFailure(const TXMLNode& parent, std::string_view reason) {
  LogException("InsertChild under " + parent.GetTagPath('/') + ": " + std::string(reason));
}

}  // namespace

void* TXMLNode::operator new(size_t size) {
  return AllocateNodeMemory(size);
}

void* TXMLNode::operator new(size_t size, TXMLNodeBlocks& blocks) {
  return blocks.Allocate(size);
}

void TXMLNode::operator delete(void* memory) noexcept {
  FreeNodeMemory(memory);
}

// The language calls this form only when a constructor throws after the block form of new; without
// it that memory would not be given back.
void TXMLNode::operator delete(void* memory, TXMLNodeBlocks& /*blocks*/) noexcept {
  FreeNodeMemory(memory);
}

TXMLNode::TXMLNode(std::string_view tag) : tag_(tag.empty() ? "item" : tag) {}

TXMLNode::~TXMLNode() {
  ReleaseRef();
  // Freeing an attached node is a caller error; keep the parent's list sound.
  if (parent_ != nullptr) parent_->Remove(this);
  const std::vector<TXMLNode*>& children = RawItems();
  for (size_t i = children.size(); i-- > 0;) {
    // The next sibling to go is fetched while this one's subtree is freed.
    if (i > 0) __builtin_prefetch(children[i - 1], 1);
    TXMLNode* child = children[i];
    // Clearing parent_ first keeps the child's destructor from calling Remove on this list while
    // the loop walks it. The list holds freed pointers from here until ClearList.
    child->parent_ = nullptr;
    delete child;
  }
  ClearList();
}

void TXMLNode::SetTag(std::string_view tag) {
  if (tag_ == tag) return;
  tag_ = tag;
  // The parent's index by tag would otherwise still know this node under its old tag.
  if (parent_ != nullptr) parent_->DropTagIndex();
}

TXMLNode* TXMLNode::Root() {
  TXMLNode* node = this;
  while (node->parent_ != nullptr) node = node->parent_;
  return node;
}

// The request climbs to the root, while parent stays the node that will hold the child. At the
// root a class registered for the tag comes before a plain node.
std::unique_ptr<TXMLNode> TXMLNode::CreateChildNode(std::string_view tag, TXMLNode* parent) {
  if (parent_ != nullptr) return parent_->CreateChildNode(tag, parent);
  if (auto registered = XmlNodeClasses().Create(tag)) return registered;
  return std::make_unique<TXMLNode>(tag);
}

TXMLNode* TXMLNode::AddChild(std::string_view tag) {
  return InsertChild(tag, {}, -1);
}

TXMLNode* TXMLNode::AddChildWithText(std::string_view tag, std::string_view text) {
  return InsertChild(tag, text, -1);
}

TXMLNode* TXMLNode::InsertChild(std::string_view tag, std::string_view text, int index) {
  return MakeChild(*this, tag, text, index, nullptr);
}

TXMLNode* TXMLNode::AddParsedChild(TXMLParseContext& context, std::string_view tag) {
  return MakeChild(context.factory != nullptr ? *context.factory : *this, tag, {}, -1, &context);
}

// The child stays in a unique_ptr while it is made and filled, so an exception there frees it, is
// logged and becomes a null answer. The factory chooses the node's class, but the child is
// attached to this node, which can be another one during a parse.
TXMLNode* TXMLNode::MakeChild(TXMLNode& factory, std::string_view tag, std::string_view text,
                              int index, TXMLParseContext* context) {
  std::unique_ptr<TXMLNode> child;
  try {
    child = context != nullptr ? context->CreateChild(factory, tag, *this)
                               : factory.CreateChildNode(tag, this);
    if (!child) return nullptr;
    child->Depth = Depth + 1;
    child->parent_ = this;
    // Also when empty: the constructor put the default tag there.
    if (child->tag_ != tag) child->tag_ = tag;
    child->SetText(text);
  } catch (const std::exception& error) {
    ReportAttachFailure(*this, error.what());
    return nullptr;
  } catch (...) {
    ReportAttachFailure(*this, "unknown error");
    return nullptr;
  }
  TXMLNode* raw = child.release();
  if (!AttachNode(raw, index, context)) {
    // AttachNode has already taken the node out of the list and cleared its parent_, so this
    // delete does not reach back into the tree.
    delete raw;
    return nullptr;
  }
  return raw;
}

TXMLNode* TXMLNode::InsertNode(std::unique_ptr<TXMLNode> node, int index) {
  // A node that still has a parent is moved with AdoptChild instead. One that is this node or lies
  // above it would close the parent chain into a loop, and every walk to the root would run
  // forever.
  if (!node || node->parent_ != nullptr || node->IsSelfOrAncestorOf(this)) return nullptr;
  node->Depth = Depth + 1;
  node->parent_ = this;
  TXMLNode* raw = node.release();
  if (!AttachNode(raw, index, nullptr)) {
    delete raw;
    return nullptr;
  }
  return raw;
}

// Expects parent_ and Depth to be set already. An exception from any step, AfterAttach included,
// undoes the insertion and clears parent_; in_list tells whether there is an entry to remove. The
// node is not freed on failure: that, or putting it back, is left to the caller.
bool TXMLNode::AttachNode(TXMLNode* node, int index, TXMLParseContext* context) {
  bool in_list = false;
  std::string reason = "unknown error";
  try {
    Insert(index, node);
    in_list = true;
    // With NextUni at 7 the node gets 7 and the next one 8; at 0 nodes are not numbered.
    if (NextUni > 0) node->Uni = NextUni++;
    // A parse notes the change in its context instead of walking to the root for each node.
    // Otherwise, with this node two levels below the root, the root's Changed runs three times
    // from NotifyChange and once more from MarkModified.
    if (context != nullptr) {
      context->NoteChange(*this);
    } else {
      NotifyChange();
      MarkModified();
    }
    node->AfterAttach();
    return true;
  } catch (const std::exception& error) {
    reason = error.what();
  } catch (...) {
  }
  ReportAttachFailure(*this, reason);
  if (in_list) Remove(node);
  node->parent_ = nullptr;
  return false;
}

TXMLNode* TXMLNode::AdoptChild(TXMLNode* node, int index) {
  if (node == nullptr || node->parent_ == nullptr || node->IsSelfOrAncestorOf(this)) {
    return nullptr;
  }
  TXMLNode* old_parent = node->parent_;
  // Place and depth are kept for the way back when attaching fails. The new index counts in the
  // list after the node has left it: moving a within a, b, c, it refers to b, c.
  const int old_index = old_parent->IndexOf(node);
  const int32_t old_depth = node->Depth;
  old_parent->Delete(old_index);
  node->parent_ = nullptr;
  // The old document must drop the node from its file too.
  old_parent->MarkModified();
  node->Depth = Depth + 1;
  node->parent_ = this;
  if (AttachNode(node, index, nullptr)) return node;
  node->Depth = old_depth;
  node->parent_ = old_parent;
  old_parent->Insert(old_index, node);
  return nullptr;
}

TXMLNode* TXMLNode::GetChild(int index) const {
  // Any negative index asks for the last child: with three children, -1 and -7 both become 2.
  if (index < 0) index = Count() - 1;
  return Items(index);
}

int TXMLNode::GetIndex() const {
  return parent_ == nullptr ? -1 : parent_->IndexOf(this);
}

TXMLNode* TXMLNode::GetNextSibling() const {
  if (parent_ == nullptr) return nullptr;
  // For the last child this asks one past the end and relies on Items answering null there.
  return parent_->Items(GetIndex() + 1);
}

TXMLNode* TXMLNode::GetPrevSibling() const {
  if (parent_ == nullptr) return nullptr;
  int index = GetIndex();
  return index > 0 ? parent_->Items(index - 1) : nullptr;
}

void TXMLNode::DeleteChild(int index) {
  TXMLNode* child = Items(index);
  if (child == nullptr) return;
  Delete(index);
  // Detached before it is freed, so its teardown reports nothing to this tree.
  child->parent_ = nullptr;
  delete child;
  NotifyChange();
}

void TXMLNode::DeleteSelf() {
  if (parent_ != nullptr) parent_->DeleteChild(GetIndex());
}

void TXMLNode::DeleteChildByTag(std::string_view tag) {
  for (int i = Count() - 1; i >= 0; --i) {
    if (Items(i)->Tag() != tag) continue;
    // Only the last child with the tag goes. DeleteChild notifies after the child is freed, so an
    // exception from the root's Changed leaves the deletion done and is dropped here.
    try {
      DeleteChild(i);
    } catch (...) {
    }
    return;
  }
}

void TXMLNode::Clear(bool keep_attributes) {
  // Taken before anything is emptied, and it counts children and text only. A payload marks the
  // tree by itself in FreeBinary.
  const bool had_content = Count() > 0 || !text_.empty();
  if (!keep_attributes) attributes_.Reset();
  for (int i = Count() - 1; i >= 0; --i) {
    TXMLNode* child = Items(i);
    child->parent_ = nullptr;
    delete child;
  }
  ClearList();
  text_.clear();
  FreeBinary();
  SetKeptStream(nullptr);
  if (had_content) MarkModified();
}

bool TXMLNode::MoveUp() {
  if (parent_ == nullptr) return false;
  const int index = GetIndex();
  if (index <= 0) return false;
  parent_->Exchange(index, index - 1);
  parent_->MarkModified();
  return true;
}

bool TXMLNode::MoveDown() {
  if (parent_ == nullptr) return false;
  const int index = GetIndex();
  if (index < 0 || index >= parent_->Count() - 1) return false;
  parent_->Exchange(index, index + 1);
  parent_->MarkModified();
  return true;
}

// Moves by single swaps, each of which marks the tree: from index 3 the root's Changed runs three
// times.
bool TXMLNode::MoveToFirst() {
  bool moved = false;
  while (MoveUp()) moved = true;
  return moved;
}

std::string TXMLNode::GetTagPath(char sep) const {
  std::vector<const TXMLNode*> chain;
  for (const TXMLNode* node = this; node != nullptr; node = node->parent_) chain.push_back(node);
  // The chain was gathered from this node upwards, so it is read backwards: c under b under the
  // root a gives "a/b/c" with '/' as separator.
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (it != chain.rbegin()) path += sep;
    path += (*it)->tag_;
  }
  return path;
}

bool TXMLNode::Assign(const TXMLNode* source) {
  if (source == nullptr) return false;
  if (source == this) return true;
  // Clearing this node would free a source below it, and copying a source above it would add to
  // the tree being read. The copy stands alone, so both nested calls take the plain path below.
  if (source->IsSelfOrAncestorOf(this) || IsSelfOrAncestorOf(source)) {
    // Source lies on this node's own line: copy it out before clearing.
    TXMLNode copy;
    copy.Assign(source);
    return Assign(&copy);
  }
  Clear(false);
  SetObject(source->LinkedObject());
  // The tag of this node stays as it was. A source with children passes on its children but not
  // its own attributes, so this node ends without any; a source without children passes on its
  // text and attributes.
  if (source->Count() > 0) {
    for (const TXMLNode* from : *source) {
      TXMLNode* to = AddChild(from->tag_);
      if (to == nullptr) continue;
      to->Assign(from);
      // A copied child is whole: one with children keeps its attributes too.
      if (from->Count() > 0) to->AssignAttrs(from, true);
    }
  } else {
    SetText(source->text_);
    if (source->attributes_.Exists()) attributes_ = source->attributes_;
  }
  return true;
}

void TXMLNode::MarkModified() {
  TXMLNode* node = this;
  node->Modified = true;
  while (node->parent_ != nullptr) {
    node = node->parent_;
    node->Modified = true;
  }
  // Only the root's Changed runs, once; the nodes on the way just get the flag.
  node->Changed();
}

void TXMLNode::NotifyChange() {
  // A mark of each node on the way would walk the rest of the path again;
  // one walk marks them all, and the root's hook runs once per node, as
  // those marks would have run it.
  TXMLNode* root = this;
  int nodes = 1;
  Modified = true;
  while (root->parent_ != nullptr) {
    root = root->parent_;
    root->Modified = true;
    ++nodes;
  }
  // For a node two levels below the root, nodes is 3 and Changed runs three times.
  for (int i = 0; i < nodes; ++i) root->Changed();
}

void TXMLNode::SetText(std::string_view text) {
  // A node with children takes no text, and setting the same text again is no change, so neither
  // marks the tree.
  if (Count() > 0 || text_ == text) return;
  text_ = text;
  DeleteAttrEntries("trash");
  // Reset directly rather than through FreeBinary, which would mark the tree a second time.
  binary_.reset();
  MarkModified();
}

void TXMLNode::AppendToText(std::string_view text) {
  if (Count() > 0 || text.empty()) return;
  text_ += text;
  DeleteAttrEntries("trash");
  binary_.reset();
  MarkModified();
}

void TXMLNode::SetCodedText(int32_t value) {
  char coded[9];
  // Eight digits and the closing zero fill the buffer exactly. The cast lets negative values
  // through as their bit pattern: 0 gives 5A3C96E1, 1 gives 5A3C96E0 and -1 gives A5C3691E.
  std::snprintf(coded, sizeof coded, "%08X", static_cast<uint32_t>(value) ^ kCodedTextMask);
  SetText(coded);
}

bool TXMLNode::MergeWith(TXMLNode* /*other*/) {
  return false;
}

TXMLBinaryInfo& TXMLNode::EnsureBinary() {
  if (!binary_) binary_ = std::make_unique<TXMLBinaryInfo>();
  return *binary_;
}

void TXMLNode::FreeBinary() {
  if (!binary_) return;
  binary_.reset();
  MarkModified();
}

bool TXMLNode::HasPayload() const {
  // EnsureBinary may have made an information object without content, so its size is asked too.
  return binary_ && binary_->GetSize() > 0;
}

bool TXMLNode::IsSelfOrAncestorOf(const TXMLNode* node) const {
  // Climbs from the given node, so the cost is its depth and not the size of this subtree; null
  // answers false.
  for (const TXMLNode* n = node; n != nullptr; n = n->parent_) {
    if (n == this) return true;
  }
  return false;
}

std::string NodeToRef(TXMLNode* node) {
  return ObjectToRef(node);
}

TXMLNode* RefToNode(std::string_view text) {
  return RefToObjectOf<TXMLNode>(text);
}

const std::shared_ptr<TStream>& TXMLNode::KeptStream() const {
  // The answer is a reference, so a node without extras needs a lasting empty pointer to refer to.
  static const std::shared_ptr<TStream> kNone;
  return Extras() ? Extras()->kept_stream : kNone;
}

void TXMLNode::SetKeptStream(std::shared_ptr<TStream> stream) {
  // Clearing the stream of a node that has no extras must not create them, since Clear does this
  // for every node it empties.
  if (Extras() || stream) EnsureExtras().kept_stream = std::move(stream);
}

}  // namespace orv
