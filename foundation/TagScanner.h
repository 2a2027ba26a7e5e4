#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

// Scanners for HTML and tag texts. Positions are 0-based byte offsets.

// The text between the first "<tag>" and the first "</tag>" (case-sensitive);
// def when the start tag is missing or the end tag comes before it.
std::string GetTagText(std::string_view text, std::string_view tag, std::string_view def);
// Splits a tag text such as <img src='a b.png' width=20> into the tag name and
// name=value items, quotes removed.
void TokenizeTag(std::string_view tag_text, std::vector<std::string>& list);
// The value of an attribute of a tag text (name without regard to case), or empty.
std::string GetTagAttr(std::string_view tag_text, std::string_view name);
std::string ReadTagAttr(std::string_view tag_text, std::string_view name);
// Finds the next tag of that name from position from on: "b" matches <b> and
// <b x=1> but not <br>. Gives the position of its "<" and the length through its ">".
bool FindTag(std::string_view html, std::string_view tag, size_t from, size_t& length,
             size_t& position);
// Removes every element of that name, from its start tag through the first end
// tag after it; answers how many were removed.
int RemoveTagElements(std::string_view tag, std::string& html);
// Scans backwards from position (inclusive) for the previous tag or comment;
// on success position moves to just before its "<" (-1 at the start).
bool FindPrevTag(std::string_view html, std::ptrdiff_t& position, std::ptrdiff_t& tag_start,
                 std::string& tag_text, std::ptrdiff_t& tag_length);
// Calls back with each tag of the text, from the last to the first.
using TagCallback = std::function<void(const std::string& tag_text, std::ptrdiff_t tag_start)>;
void WalkTagsBackward(std::string_view html, const TagCallback& callback);
// The text between start_tag and end_tag (whole tag texts, without regard to case).
std::string ExtractTagContent(std::string_view html, std::string_view start_tag,
                              std::string_view end_tag);

}  // namespace orv
