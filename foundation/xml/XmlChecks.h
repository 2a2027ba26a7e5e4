#pragma once

// What a document may hold so that any XML parser reads it: element and
// attribute names of the XML name form, texts in UTF-8, comments in their
// one form. The reader leaves out what fails these checks, and the writers
// never write it.

#include <string_view>

namespace orv {

// True for valid UTF-8: no stray or missing continuation bytes, no overlong
// forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text);

// True for an XML name: an ASCII letter, '_', ':' or a non-ASCII character
// first, then also digits, '-' and '.'; the whole name valid UTF-8.
bool IsXmlName(std::string_view name);

// True for a comment as a document may hold it: "<!--", a UTF-8 text
// without "--", then "-->".
bool IsXmlComment(std::string_view token);

class TXMLNode;

// True when the element itself may stand in a document: its tag is an XML
// name (or it is a well-formed comment, tag "!") and its text is UTF-8.
// Attributes and children are not looked at.
bool IsValidElement(const TXMLNode& node);

// The number of elements and attributes the last parse on the calling thread
// left out because their names or bytes were not valid (see above).
int GetParseDropCount();

}  // namespace orv
