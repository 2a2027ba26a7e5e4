#include "foundation/xml/SectionRoles.h"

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

bool Matches(const std::vector<std::string>& pattern, const std::vector<std::string_view>& tags) {
  if (pattern.size() != tags.size()) return false;
  for (size_t i = 0; i < tags.size(); ++i) {
    if (!TagMatches(pattern[i], tags[i])) return false;
  }
  return true;
}

// The role of the section whose path below the root Root_tag is Tags.
TSectionRole RoleOf(std::string_view root_tag, const std::vector<std::string_view>& tags) {
  Declarations& declarations = TheDeclarations();
  if (declarations.count.load(std::memory_order_acquire) == 0) return TSectionRole::kByShape;
  std::shared_lock lock(declarations.mutex);
  for (const Declaration& declaration : declarations.entries) {
    if (declaration.root_tag == root_tag && Matches(declaration.path, tags))
      return declaration.role;
  }
  return TSectionRole::kByShape;
}

// The tags from below the root down to Node, and the root's tag.
std::vector<std::string_view> TagsBelowRoot(const TXMLNode& node, std::string_view& root_tag) {
  std::vector<std::string_view> tags;
  const TXMLNode* at = &node;
  for (; at->Parent() != nullptr; at = at->Parent()) tags.push_back(at->Tag());
  root_tag = at->Tag();
  return {tags.rbegin(), tags.rend()};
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
  std::string_view root_tag;
  const std::vector<std::string_view> tags = TagsBelowRoot(section, root_tag);
  return RoleOf(root_tag, tags);
}

TSectionRole DeclaredRoleOfChild(const TXMLNode& section, std::string_view child_tag) {
  std::string_view root_tag;
  std::vector<std::string_view> tags = TagsBelowRoot(section, root_tag);
  tags.push_back(child_tag);
  return RoleOf(root_tag, tags);
}

}  // namespace orv
