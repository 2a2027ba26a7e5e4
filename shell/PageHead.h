#pragma once

#include <string>

namespace orv {

// The head and opening body of every page in the current scheme's colours
// (CR LF line ends), through "<body>" and its line end. The title is
// HTML-escaped.
std::string HtmlPageHead(const std::string& title);
// The small script every page head carries.
extern const char* const HtmlScriptBlock;
// Attribute texts of alternating table rows, with a blank on either side.
std::string RowStyleLight();
std::string RowStyleDark();

}  // namespace orv
