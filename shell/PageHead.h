#pragma once

#include <string>

namespace orv {

// The head and opening body of every page in the current scheme's colours
// (CR LF line ends), through "<body>" and its line end. The title is
// HTML-escaped.
std::string HtmlPageHead(const std::string& title);
// The small script every page head carries.
inline constexpr const char* HtmlScriptBlock =
    "<script type=\"text/javascript\">\r\n"
    "function highlight(x, c) {\r\n"
    "  var el = document.getElementById(x);\r\n"
    "  el.style.color = c;\r\n"
    "}\r\n"
    "</script>\r\n";
// Attribute texts of alternating table rows, with a blank on either side.
std::string RowStyleLight();
std::string RowStyleDark();
// A control's style attribute (" style=\"...\" ") with its width kept
// within the width it is given.
std::string WithinPane(std::string style);

}  // namespace orv
