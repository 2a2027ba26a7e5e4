#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orv::html {

// A piece of a text node as the layout places it: a word, which a line may
// end after, or one blank.
struct TextPiece {
  std::string text;
  bool blank = false;

  bool operator==(const TextPiece&) const = default;
};

// The text cut where a line may end. Blanks (space, tab, line feed, carriage
// return, form feed) stand one each. Between blanks, text without Chinese or
// Japanese characters stays one word; where such characters are, it is cut
// at the line break opportunities of the standard line breaking rules that
// touch one of them: after each ideograph or kana, but never before closing
// punctuation, a prolonged sound mark or a small kana, nor after an opening
// bracket. Latin words beside them stay whole.
std::vector<TextPiece> SplitAtLineBreaks(std::string_view text);

}  // namespace orv::html
