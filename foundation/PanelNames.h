#pragma once

#include <string>
#include <string_view>

namespace orv {

// The value of attribute name (any case) inside one HTML start tag, quoted in
// double or single quotes or unquoted (up to the next blank or the tag's end);
// "" when the tag has no such attribute or is 6 characters or shorter.
std::string GetTagAttrValue(std::string_view tag, std::string_view name);

// Gives every "<panel " element of html a unique name: an unnamed panel gets
// name="name_N" (N counting from 1), a name seen before (in any case) gets a
// number appended inside its own value.
void NamePanels(std::string& html);

}  // namespace orv
