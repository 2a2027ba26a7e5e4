/*
 * Tests the text helpers below the markup code: coding and decoding of angle brackets, entities
 * and percent escapes, line break marks in long words, tag scanning, and the cutting, checking and
 * joining of plain text. The checks are independent pairs of input and result, and many of them
 * fix what happens to malformed input, which is mostly left as it is or reported as not found.
 */
#include "foundation/TextEscapes.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "foundation/TagScanner.h"
#include "foundation/TextHelpers.h"

namespace orv {
namespace {

TEST(NodeText, CodesAndRestoresAngleBrackets) {
  struct Case {
    std::string text;
    std::string coded;
    std::string code;
  };
  const Case cases[] = {
      {"plain & [x]", "plain & [x]", ""},
      {"a<b", "a[b", "S"},
      {"[x]<y>", "[x]{y}", "C"},
      {"[{<}]", "[{%3C}]", "U"},
      {"[{<50%>}]", "[{%3C50%25%3E}]", "U"},
  };
  for (const Case& c : cases) {
    std::string code = "?";
    EXPECT_EQ(EncodeNodeText(c.text, code), c.coded) << c.text;
    EXPECT_EQ(code, c.code) << c.text;
    EXPECT_EQ(DecodeNodeText(c.coded, code), c.text) << c.text;
  }
  EXPECT_EQ(DecodeNodeText("a%3Cb", "url"), "a<b");
  EXPECT_EQ(DecodeNodeText("a&lt;b", "html"), "a<b");
  EXPECT_EQ(DecodeNodeText("a&lt;b", "x"), "a<b");
  // An unknown code leaves the text alone.
  EXPECT_EQ(DecodeNodeText("a[b", "Q"), "a[b");
}

TEST(Unescapes, DecodeOnce) {
  // Decoding runs once over the text: "&amp;lt;" gives "&lt;" and not "<", so text that was
  // escaped twice loses one layer only.
  EXPECT_EQ(XmlUnescape("&amp;lt;"), "&lt;");
  EXPECT_EQ(XmlUnescape("&lt;"), "<");
  EXPECT_EQ(XmlUnescape("&lt"), "&lt");
  // The names are matched by case, and "&quot;" is not among those decoded.
  EXPECT_EQ(XmlUnescape("&quot;&gt;&AMP;"), "&quot;>&AMP;");
  EXPECT_EQ(PercentDecode("%2541"), "%41");
  // Hex digits may have either case; a broken or cut-off escape stays as it stands.
  EXPECT_EQ(PercentDecode("%3c%3E%zz%4"), "<>%zz%4");
  EXPECT_EQ(StripTags("a<b>c</b>d"), "acd");
  // A stray ">" hides the text up to the next "<".
  EXPECT_EQ(StripTags("a>b<c>d"), "a><c>");
  EXPECT_TRUE(IsHtmlBlank(" <p> </p>\r\n"));
  EXPECT_FALSE(IsHtmlBlank("<p>x</p>"));
}

// A line may break inside a long word only after its joining marks, and
// never beside a blank, an entity or the word's ends.
TEST(BreakableWords, MarksBreaksAfterJoinsBetweenLettersOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"ORV-Einstellungen", "ORV-<wbr>Einstellungen"},
      {"account.orvelle.example:8443", "account.<wbr>orvelle.<wbr>example:<wbr>8443"},
      {"anna@example.invalid", "anna@<wbr>example.<wbr>invalid"},
      {"127.0.0.1", "127.<wbr>0.<wbr>0.<wbr>1"},
      {"Verbindung zu äöü.de", "Verbindung zu äöü.<wbr>de"},
      {"- a -b c- . x. .y", "- a -b c- . x. .y"},
      {"a&amp;b", "a&amp;b"},
      {"", ""},
  };
  for (const auto& [text, breakable] : cases) EXPECT_EQ(BreakableWords(text), breakable) << text;
}

TEST(TagScanner, TokenizesTags) {
  struct Case {
    std::string tag;
    std::vector<std::string> items;
  };
  // Quotes are removed and blanks around "=" are allowed. A quote that is not closed drops that
  // attribute and the rest of the tag, and text without angle brackets gives no items.
  const Case cases[] = {
      {"<a href = \"x y\" b='1' c=2>", {"a", "href=x y", "b=1", "c=2"}},
      {"<a b='x c=1>", {"a"}},
      {"<img src='a b.png' width=20>", {"img", "src=a b.png", "width=20"}},
      {"<br>", {"br"}},
      {"<>", {}},
      {"a b", {}},
  };
  for (const Case& c : cases) {
    // The old item shows that the list is emptied before it is filled.
    std::vector<std::string> items{"stale"};
    TokenizeTag(c.tag, items);
    EXPECT_EQ(items, c.items) << c.tag;
  }
  EXPECT_EQ(GetTagAttr("<img SRC='a.png'>", "src"), "a.png");
  EXPECT_EQ(ReadTagAttr("<img src=a.png Width=\"20\">", " WIDTH "), "20");
  EXPECT_EQ(GetTagAttr("<img src=a.png>", "alt"), "");
  EXPECT_EQ(GetTagText("<t>x</t><t>y</t>", "t", "d"), "x");
  EXPECT_EQ(GetTagText("</t>x<t>", "t", "d"), "d");
  // Element names are matched by case here, unlike the attribute names above.
  EXPECT_EQ(GetTagText("<T>x</T>", "t", "d"), "d");
}

TEST(TagScanner, FindsAndRemovesTags) {
  // Start values that no search below returns, so the checks show that both were written.
  size_t length = 9;
  size_t position = 9;
  // "<br>" must not be taken for "b", so the match is at 4 and covers the 3 characters of "<b>".
  EXPECT_TRUE(FindTag("<br><b>x</b>", "b", 0, length, position));
  EXPECT_EQ(position, 4u);
  EXPECT_EQ(length, 3u);
  EXPECT_TRUE(FindTag("x<B class=y>", " b ", 0, length, position));
  EXPECT_EQ(position, 1u);
  EXPECT_EQ(length, 11u);
  EXPECT_FALSE(FindTag("<b", "b", 0, length, position));
  // A failed search sets the length to 0 instead of keeping the last match.
  EXPECT_EQ(length, 0u);
  EXPECT_FALSE(FindTag("<b>", "", 0, length, position));

  std::string html = "x<b>1</b>y<B>2</B>z";
  EXPECT_EQ(RemoveTagElements("b", html), 2);
  EXPECT_EQ(html, "xyz");
  std::string unclosed = "x<b>1";
  // An element without its closing tag is not removed and not counted.
  EXPECT_EQ(RemoveTagElements("b", unclosed), 0);
  EXPECT_EQ(unclosed, "x<b>1");
}

TEST(TagScanner, WalksTagsBackward) {
  std::vector<std::string> tags;
  WalkTagsBackward("<p>a<!-- c -->b</p>", [&](const std::string& text, std::ptrdiff_t start) {
    tags.push_back(text + "@" + std::to_string(start));
  });
  // Tags come last to first with their offsets in the text, and a comment counts as one tag.
  EXPECT_EQ(tags, (std::vector<std::string>{"</p>@15", "<!-- c -->@4", "<p>@0"}));
  EXPECT_EQ(ExtractTagContent("<x><Description>text</DESCRIPTION></x>", "<description>",
                              "</description>"),
            "text");
  EXPECT_EQ(ExtractTagContent("<x>text</x>", "<description>", "</description>"), "");
}

TEST(TextHelpers, CutsTokens) {
  std::string list = "a, b,,c";
  std::string head;
  std::vector<std::string> heads;
  while (CutToken(list, head, ",", true)) heads.push_back(head);
  // The empty part between two commas is kept as a token, and the blank before "b" is dropped.
  EXPECT_EQ(heads, (std::vector<std::string>{"a", "b", "", "c"}));
  std::string words = "oneANDtwo";
  EXPECT_TRUE(CutToken(words, head, "and", false));
  EXPECT_EQ(head, "one");
  EXPECT_EQ(words, "two");
}

TEST(TextHelpers, ChecksNumbersAndAddresses) {
  // A lone "-" passes, so a true result does not promise that the text converts to a number.
  for (const char* yes : {"-5", "0042", "-"}) EXPECT_TRUE(IsNumeric(yes)) << yes;
  for (const char* no : {"1.5", "5-", "", " 1"}) EXPECT_FALSE(IsNumeric(no)) << no;
  // The domain needs a dot that is not its last character, but it may begin with one.
  for (const char* yes : {"a@b.c", "x.y+z@mail-1.example.org", "a@.b.c"})
    EXPECT_TRUE(IsValidEmail(yes)) << yes;
  for (const char* no : {"@b.c", "a@b.", "a@b@c.d", "a@b", "a b@c.d", "a@bc"})
    EXPECT_FALSE(IsValidEmail(no)) << no;
}

TEST(TextHelpers, TrimsClampsAndChooses) {
  EXPECT_EQ(TrimText("\t a b \r\n"), "a b");
  EXPECT_EQ(TrimNormalizeLineEnds(" a\r\nb\rc\n", "\n"), "a\nb\nc");
  EXPECT_EQ(RectToStr({1, -2, 30, 40}), "1,-2,30,40");
  using Lines = std::vector<std::string>;
  // "\r\n" is one line end, while "\n\r" is two. A line end at the very end adds no empty line, so
  // the output of JoinTextLines splits back into the same lines.
  EXPECT_EQ(SplitTextLines("a\r\nb\nc\rd"), (Lines{"a", "b", "c", "d"}));
  EXPECT_EQ(SplitTextLines("a\r\n\r\nb\r\n"), (Lines{"a", "", "b"}));
  EXPECT_EQ(SplitTextLines("\n\r"), (Lines{"", ""}));
  EXPECT_TRUE(SplitTextLines("").empty());
  EXPECT_EQ(JoinTextLines({"a", "", "b"}), "a\r\n\r\nb\r\n");
  // With the bounds reversed the upper one wins, since it is applied last.
  EXPECT_EQ(ClampInt(10, 5, 1), 1);
  EXPECT_EQ(ClampInt(1, 5, 10), 5);
  EXPECT_EQ(ClampInt(1, -5, 10), 1);
  EXPECT_EQ(Int64Max(-1, 3), 3);
  // Compared as signed numbers, this value would be -1 and lose to 1.
  EXPECT_EQ(QWordMax(1, ~0ull), ~0ull);
  EXPECT_EQ(IfThenStr(false, "a", "b"), "b");
}

}  // namespace
}  // namespace orv
