/*
 * Passes small HTML pages to WithKanaBreaks and compares the whole returned string, expecting a
 * wbr tag after kana and wide punctuation in running text, while attribute values and the text
 * inside title, style and select come back unchanged.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/html/KanaBreaks.h"

namespace orv::html {
namespace {

TEST(KanaBreaks, KanaInTextMayBreakAndEverythingElseStaysAsItIs) {
  const struct {
    const char* name;
    std::string page;
    std::string expected;
  } cases[] = {
      {"no wide text", "<p class=\"a\">Plain text, 100 %</p>",
       "<p class=\"a\">Plain text, 100 %</p>"},
      {"kana and punctuation", "<p>ログ、</p>", "<p>ロ<wbr>グ<wbr>、<wbr></p>"},
      {"ideographs break already", "<p>未登録</p>", "<p>未登録</p>"},
      {"full-width forms", "<b>？</b>", "<b>？<wbr></b>"},
      {"attribute values", "<a title=\"ログ>\" href=x>ロ</a>",
       "<a title=\"ログ>\" href=x>ロ<wbr></a>"},
      {"kept elements",
       "<title>ログ</title><STYLE>p{}</STYLE><select><option>ログ</option></select><p>ロ</p>",
       "<title>ログ</title><STYLE>p{}</STYLE><select><option>ログ</option></select><p>ロ<wbr></p>"},
      {"a cut character at the end", "<p>ロ\xE3\x83", "<p>ロ<wbr>\xE3\x83"},
  };
  // The last case ends in two bytes of a three-byte UTF-8 character, which must return with no
  // break after them.
  for (const auto& entry : cases)
    EXPECT_EQ(WithKanaBreaks(entry.page), entry.expected) << entry.name;
}

}  // namespace
}  // namespace orv::html
