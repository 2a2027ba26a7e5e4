#pragma once

#include <string>

namespace orv {

class HtmlView;

// The head that a page fragment is completed with.
inline constexpr const char* kDefaultPageHead =
    "<html><head><meta http-equiv=Content-Type content=\"text/html; charset=UTF-8\" />"
    "<style type=\"text/css\">li {margin-top:3pt; margin-bottom:3pt;} a {text-decoration: "
    "none;} a:hover {text-decoration:underline; color:red;} .linethrough_on_hover a:hover "
    "{text-decoration:line-through; color:red;} </style></head>";

// Flags of ViewerLoadHtmlEx.
inline constexpr int kLoadKeepScroll = 1;  // keep the vertical scroll position
inline constexpr int kLoadPost234 = 2;     // post command 234 after loading
inline constexpr int kLoadPost90 = 4;      // post command 90 after loading
inline constexpr int kLoadAlways = 16;     // load even when the text is already shown
inline constexpr int kLoadPlain = 256;

// The text that ViewerLoadHtmlEx loads for html: a fragment is completed with
// the default head and body, panels are named, and the font size is noted in a
// closing comment.
std::string PrepareViewerHtml(std::string html, int font_size);

// Loads html (UTF-8) into viewer unless it already shows the same text, then
// posts the commands the flags ask for (234, then 15 when the page has an
// "<input", then 90). Nothing for a null viewer.
void ViewerLoadHtmlEx(HtmlView* viewer, const std::string& html, int flags);
void ViewerLoadHtml(HtmlView* viewer, const std::string& html);
void ViewerLoadHtmlKeepScroll(HtmlView* viewer, const std::string& html, bool keep_scroll);

// Focuses the first form control of the shown page named name (any control
// for ""); "autofocus" focuses nothing and lists the controls in the debug
// output.
void ViewerFocusControl(HtmlView* viewer, const std::string& name);

}  // namespace orv
