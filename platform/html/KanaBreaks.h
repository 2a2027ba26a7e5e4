#pragma once

#include <string>

namespace orv::html {

// The page with each kana, CJK punctuation mark and full-width form of its
// text in an element of its own, so that lines may break between them as
// they do between ideographs: Japanese sets no blanks between words, and the
// layout breaks lines only at blanks and between ideographs. Tags, attribute
// values and the contents of style, script, title, option and textarea
// elements stay as they are. A page without such characters is returned
// unchanged.
std::string WithKanaBreaks(const std::string& html);

}  // namespace orv::html
