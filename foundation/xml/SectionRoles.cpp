#include "foundation/xml/SectionRoles.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "foundation/TextHelpers.h"
#include "foundation/xml/XmlNode.h"

namespace orv {

namespace {

struct Declaration {
  std::string root_tag;
  std::vector<std::string> path;
  TSectionRole role;
};

struct Declarations {
  std::shared_mutex mutex;
  std::vector<Declaration> entries;
  // Lets a merge skip the lock while nothing is declared.
  std::atomic<size_t> count{0};
};

Declarations& TheDeclarations() {
  static Declarations declarations;
  return declarations;
}

std::vector<std::string> PathTags(std::string_view path) {
  std::vector<std::string> tags;
  while (!path.empty()) {
    const size_t gt = path.find('>');
    std::string tag = TrimText(path.substr(0, gt));
    if (!tag.empty()) tags.push_back(std::move(tag));
    path = gt == std::string_view::npos ? std::string_view() : path.substr(gt + 1);
  }
  return tags;
}

// A tag of a path matches itself; one that ends in "*" every tag that
// begins with what stands before it ("*" alone any tag).
bool TagMatches(std::string_view pattern, std::string_view tag) {
  if (!pattern.empty() && pattern.back() == '*') {
    pattern.remove_suffix(1);
    return tag.starts_with(pattern);
  }
  return pattern == tag;
}

// The tags of a section's path below the root (and of its child, when one
// is named), and the root's tag: on the stack for the depths documents
// have, so that a lookup allocates nothing.
class PathBelowRoot {
 public:
  PathBelowRoot(const TXMLNode& section, const std::string_view* child_tag) {
    size_ = child_tag != nullptr ? 1 : 0;
    const TXMLNode* at = &section;
    for (; at->Parent() != nullptr; at = at->Parent()) ++size_;
    root_tag_ = at->Tag();
    if (size_ > kOnStack) spilled_.resize(size_);
    std::string_view* tags = spilled_.empty() ? on_stack_.data() : spilled_.data();
    size_t depth = size_;
    if (child_tag != nullptr) tags[--depth] = *child_tag;
    for (at = &section; at->Parent() != nullptr; at = at->Parent()) tags[--depth] = at->Tag();
  }
  std::string_view RootTag() const { return root_tag_; }
  size_t size() const { return size_; }
  std::string_view operator[](size_t i) const {
    return spilled_.empty() ? on_stack_[i] : spilled_[i];
  }

 private:
  static constexpr size_t kOnStack = 24;

  std::string_view root_tag_;
  size_t size_ = 0;
  std::array<std::string_view, kOnStack> on_stack_{};
  std::vector<std::string_view> spilled_;
};

bool Matches(const std::vector<std::string>& pattern, const PathBelowRoot& tags) {
  if (pattern.size() != tags.size()) return false;
  for (size_t i = 0; i < tags.size(); ++i) {
    if (!TagMatches(pattern[i], tags[i])) return false;
  }
  return true;
}

// The role of Section (or of its child of the tag Child_tag, when given) by
// the declarations for the root of its tree; nothing is looked at below the
// root when none names that root.
TSectionRole RoleOf(const TXMLNode& section, const std::string_view* child_tag) {
  Declarations& declarations = TheDeclarations();
  if (declarations.count.load(std::memory_order_acquire) == 0) return TSectionRole::kByShape;
  const TXMLNode* root = &section;
  while (root->Parent() != nullptr) root = root->Parent();
  std::shared_lock lock(declarations.mutex);
  const auto names_root = [root_tag = root->Tag()](const Declaration& declaration) {
    return declaration.root_tag == root_tag;
  };
  if (std::none_of(declarations.entries.begin(), declarations.entries.end(), names_root))
    return TSectionRole::kByShape;
  const PathBelowRoot tags(section, child_tag);
  for (const Declaration& declaration : declarations.entries) {
    if (declaration.root_tag == tags.RootTag() && Matches(declaration.path, tags))
      return declaration.role;
  }
  return TSectionRole::kByShape;
}

}  // namespace

void DeclareSectionRole(std::string_view root_tag, std::string_view path, TSectionRole role) {
  Declarations& declarations = TheDeclarations();
  std::unique_lock lock(declarations.mutex);
  std::vector<std::string> tags = PathTags(path);
  for (const Declaration& declaration : declarations.entries) {
    if (declaration.root_tag == root_tag && declaration.path == tags) return;
  }
  declarations.entries.push_back({std::string(root_tag), std::move(tags), role});
  declarations.count.store(declarations.entries.size(), std::memory_order_release);
}

void ForgetSectionRoles(std::string_view root_tag) {
  Declarations& declarations = TheDeclarations();
  std::unique_lock lock(declarations.mutex);
  std::erase_if(declarations.entries, [root_tag](const Declaration& declaration) {
    return declaration.root_tag == root_tag;
  });
  declarations.count.store(declarations.entries.size(), std::memory_order_release);
}

TSectionRole DeclaredRole(const TXMLNode& section) {
  return RoleOf(section, nullptr);
}

TSectionRole DeclaredRoleOfChild(const TXMLNode& section, std::string_view child_tag) {
  return RoleOf(section, &child_tag);
}

}  // namespace orv
