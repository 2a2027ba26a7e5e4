#pragma once

#include <functional>
#include <string>
#include <vector>

namespace orv {

// Answers one condition line ("<if ...>") or one placeholder expression; an
// empty answer means the expression is unknown.
using TCalcResolver = std::function<std::string(const std::string& expression)>;

// One pass of the page template over lines, in place; no line is added or
// removed:
// - a line starting "<if " (longer than 6 characters) is a condition: any
//   answer but "1" opens a false block, which the next "</if>" line blanks
//   through itself; a new condition forgets an open block;
// - "<calc expression>" anywhere else is replaced by the resolver's answer,
//   inserted as it stands (an answer is never searched for placeholders);
//   an empty answer leaves nothing, or a red warning in developer mode;
// - an answer holding "<cut_from_here>" blanks every later line and leaves its
//   own line holding only the answer's text before the marker.
void ProcessHtmlTemplate(std::vector<std::string>& lines, const TCalcResolver& resolver);

}  // namespace orv
