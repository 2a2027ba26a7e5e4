#pragma once

// Comma text: a list of items in one line, separated by commas or blanks,
// where an item in double quotes may hold both ("" inside stands for one
// double quote). Used for sort key lists, text lists and attribute lists.

#include <string>
#include <string_view>
#include <vector>

namespace orv {

std::vector<std::string> ReadCommaText(std::string_view text);

// Items joined by ","; an item holding a blank, a comma or a double quote,
// or an empty item, is written in double quotes.
std::string WriteCommaText(const std::vector<std::string>& items);

// The escapes that keep an attribute entry free of blanks, quotes and angle
// brackets inside comma text: tab \t, LF \n, CR \r, blank \s, " \Q, ' \q,
// < \a, > \b, backslash \\.
std::string EscapeAttrEntry(std::string_view entry);
// The reverse; an unknown escape or a trailing backslash stays a backslash.
std::string UnescapeAttrEntry(std::string_view entry);

}  // namespace orv
