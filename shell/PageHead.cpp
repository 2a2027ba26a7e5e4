/*
 * Builds the HTML text that pages share: the head with its style sheet, and style attributes for
 * table rows and controls. The colours are written into the text at the time of the call, so a
 * page made earlier keeps its old ones until it gets a new head, as TOrvHV::ReloadWithTheme does.
 */
#include "shell/PageHead.h"

#include <QString>

#include "drawing/Colors.h"
#include "foundation/TextEscapes.h"

namespace orv {

std::string HtmlPageHead(const std::string& title) {
  const std::string nl = "\r\n";
  const std::string escaped = HtmlEscape(title);
  std::string s;
  s += "<html>" + nl + "<head>" + nl;
  s += "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\" />" + nl;
  s += "<title>" + escaped + "</title>" + nl;
  s += "<style type=\"text/css\">" + nl + "<!--" + nl;
  s += "body {background-color:" + HtmlBackColor + "; color:" + HtmlTextColor + "; " + nl;
  s += "  }" + nl;
  if (IsDarkScheme()) s += "b {color:yellow;}" + nl;
  s += "li {margin-top:0.8em; margin-bottom:0.8em;}" + nl + nl + nl;
  s += "a { text-decoration:none; color:" + HtmlLinkColor + "; }" + nl;
  s += "a:link { text-decoration:none; color:" + HtmlLinkColor + "; }" + nl;
  s += "a:hover { text-decoration:underline; color:" + HtmlHoverColor + "; }" + nl;
  s += "a:active { text-decoration:underline; color:" + HtmlActiveColor + "; }" + nl;
  s += "a:visited { text-decoration:none; color:" + HtmlLinkColor + "; }" + nl;
  // Links of class "clip" look like plain text until the pointer is over them.
  s += "a.clip {text-decoration:none; color:" + HtmlTextColor + "; } " + nl;
  s += "a.clip:link {text-decoration:none; color:" + HtmlTextColor + "; } " + nl;
  s += "a.clip:hover {text-decoration:underline; color:" + HtmlLinkColor + "; } " + nl;
  s += "a.clip:active {text-decoration:underline; color:" + HtmlActiveColor + "; } " + nl;
  s += "a.clip:visited {text-decoration:none; color:" + HtmlTextColor + "; } " + nl;
  s += nl;
  // Course page titles are written green; the scheme's heading green reads on
  // its background.
  s += "h2 font[color=green] { color:" + HtmlHeadingColor() + "; }" + nl;
  s += nl;
  s += "h1 { font-size:145%; }" + nl;
  s += "h2 { font-size:130%; }" + nl;
  s += "h3 { font-size:115%; }" + nl;
  s += nl;
  s += "-->" + nl + "</style>" + nl;
  s += HtmlScriptBlock;
  // The body stays open: the caller appends the content and "</body></html>".
  s += "</head>" + nl + "<body>" + nl;
  return s;
}

std::string RowStyleLight() {
  return " style=\"background-color:#FBFBFB; color:#101010;\" ";
}

std::string RowStyleDark() {
  return " style=\"background-color:#A0A0A0; color:#101010;\" ";
}

std::string WithinPane(std::string style) {
  const std::string attribute = "style=\"";
  const size_t at = style.find(attribute);
  if (at == std::string::npos) return style + " style=\"max-width:100%\" ";
  // The limit goes in front, so the existing text need not end in a semicolon: style="width:300px"
  // becomes style="max-width:100%; width:300px". A max-width already in the attribute comes later
  // and therefore wins.
  return style.insert(at + attribute.size(), "max-width:100%; ");
}

}  // namespace orv
