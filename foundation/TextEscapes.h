#pragma once

#include <string>
#include <string_view>

namespace orv {

// Codes a node text that holds "<" or ">" so that it can stand in XML text:
// code "S" ([ ]), "C" ({ }) or "U" (%-escapes); an empty code when the text
// needs no coding.
std::string EncodeNodeText(std::string_view text, std::string& code);
// Undoes a node-text code: "U"/"URL", "H"/"HTML"/"XML"/"X", "S", "C", in any
// case; any other code leaves the text unchanged.
std::string DecodeNodeText(std::string_view text, std::string_view code);

// "&lt;", "&gt;" and "&amp;" replaced, once, left to right.
std::string XmlUnescape(std::string_view text);

// Text shown inside HTML: "&", "<", ">" and '"' become entities.
std::string HtmlEscape(std::string_view text);
// The same, appended to out.
void AppendHtmlEscaped(std::string& out, std::string_view text);
// HTML text with a place to break the line ("<wbr>") after each hyphen,
// dot, slash, colon or "@" between two letters or digits: a compound
// ("ORV-Einstellungen"), a host name or an e-mail address wider than the
// page breaks there instead of running past its edge.
std::string BreakableWords(std::string_view html);
// "%" and two hexadecimal digits replaced by their byte, in one pass.
std::string PercentDecode(std::string_view text);
// The text outside "<...>" tags.
std::string StripTags(std::string_view text);
// True when the text holds nothing but tags and white space.
bool IsHtmlBlank(std::string_view text);

}  // namespace orv
