#pragma once

// Texts of the account page taken from the service's replies and the user
// records.

#include <string>
#include <string_view>

namespace orv {

class TXMLNode;

// A reply element's text with its XML entities ("&amp;", "&lt;", "&gt;",
// "&quot;", "&apos;") decoded once, left to right.
std::string ReplyText(std::string_view text);

// The label of a user record as plain text: the stored handle, a different
// stored name in brackets, then the user key unless the handle or name
// already says it. Small puts the key in small print (as HTML); the texts are
// never HTML-escaped here.
std::string UserLabelText(const TXMLNode* record);

}  // namespace orv
