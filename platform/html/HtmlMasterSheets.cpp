/*
 * Cuts the master style sheet into rules once, then builds, for a tag when it is first asked for,
 * a smaller sheet with the selectors that could match it. The constructor strips comments, splits
 * the text at braces and commas and notes the tag each selector ends in. For filters those rules,
 * lets a new litehtml context parse the result and caches it by tag. Text the simple splitter
 * can't handle leaves split_ false, and For then returns its argument unchanged.
 */
#include "platform/html/HtmlMasterSheets.h"

#include <algorithm>
#include <cctype>

#include "platform/html/HtmlElements.h"

namespace orv::html {

namespace {

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
    text.remove_prefix(1);
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  return text;
}

std::string WithoutComments(std::string_view text) {
  std::string plain;
  for (size_t at = 0; at < text.size();) {
    const size_t open = text.find("/*", at);
    plain.append(text.substr(at, open == std::string_view::npos ? open : open - at));
    if (open == std::string_view::npos) break;
    const size_t close = text.find("*/", open + 2);
    if (close == std::string_view::npos) break;
    at = close + 2;
  }
  return plain;
}

// The tag of the last compound of a selector ("" for none, "*", or where
// attribute or function syntax makes it unsure).
std::string EndTag(std::string_view selector) {
  // An empty tag keeps the selector in every part, so an unsure answer costs some speed but loses
  // no match.
  if (selector.find_first_of("[(") != std::string_view::npos) return {};
  const size_t start = selector.find_last_of(" \t\r\n>+~");
  std::string_view last = start == std::string_view::npos ? selector : selector.substr(start + 1);
  size_t end = 0;
  while (end < last.size() && (std::isalnum(static_cast<unsigned char>(last[end])) ||
                               last[end] == '-' || last[end] == '_')) {
    ++end;
  }
  // "ul > li:first-child" gives "li", while ".head" and "*" stop at their first character and give
  // "".
  return LowerAscii(std::string(last.substr(0, end)));
}

}  // namespace

MasterSheets::MasterSheets(const litehtml::css* master, std::string_view text) : master_(master) {
  const std::string plain = WithoutComments(text);
  // Only plain rules are split: no at-rules, strings or escapes.
  if (plain.find_first_of("@\"'\\") != std::string::npos) return;
  for (size_t at = 0; at < plain.size();) {
    const size_t close = plain.find('}', at);
    const std::string_view chunk = std::string_view(plain).substr(
        at, close == std::string::npos ? std::string::npos : close - at);
    at = close == std::string::npos ? plain.size() : close + 1;
    if (Trimmed(chunk).empty()) continue;
    const size_t open = chunk.find('{');
    // Leaving here keeps split_ false, so the rules gathered so far are not used.
    if (open == std::string_view::npos) return;
    Rule rule;
    rule.declarations = std::string(chunk.substr(open + 1));
    std::string_view selectors = chunk.substr(0, open);
    for (size_t from = 0; from <= selectors.size();) {
      size_t comma = selectors.find(',', from);
      if (comma == std::string_view::npos) comma = selectors.size();
      const std::string_view selector = Trimmed(selectors.substr(from, comma - from));
      if (!selector.empty()) rule.selectors.push_back({std::string(selector), EndTag(selector)});
      from = comma + 1;
    }
    rules_.push_back(std::move(rule));
  }
  split_ = true;
}

const litehtml::css& MasterSheets::For(const litehtml::css& sheet, const std::string& tag) {
  // Parts handed out earlier count as the master too: a child that is passed its parent's part
  // still gets the one for its own tag.
  if (!split_ || (&sheet != master_ && !given_.contains(&sheet))) return sheet;
  auto found = parts_.find(tag);
  if (found == parts_.end()) {
    std::string text;
    for (const Rule& rule : rules_) {
      std::string selectors;
      for (const Selector& selector : rule.selectors) {
        if (!selector.tag.empty() && selector.tag != tag && !IsLibraryOwnTag(selector.tag)) {
          continue;
        }
        if (!selectors.empty()) selectors += ", ";
        selectors += selector.text;
      }
      if (!selectors.empty()) text += selectors + " {" + rule.declarations + "}\n";
    }
    auto part = std::make_unique<litehtml::context>();
    part->load_master_stylesheet(text.c_str());
    given_.insert(&part->master_css());
    found = parts_.emplace(tag, std::move(part)).first;
  }
  return found->second->master_css();
}

}  // namespace orv::html
