/*
 * Checks the HTML and CSS text that pages are built from: the page head in both colour schemes,
 * the row styles and the style text for button links. A scheme change takes effect in two steps,
 * SetColorScheme and then UpdateHtmlColorTexts, before a head is asked for. The button tests work
 * on one style text that lives as long as the process, so they free it first or look only at what
 * was added after a noted position.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QString>
#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "drawing/Colors.h"
#include "shell/ButtonCss.h"
#include "shell/PageHead.h"

namespace orv {
namespace {

// The bright head as a page carries it, line by line.
const char* const kBrightHead[] = {
    "<html>",
    "<head>",
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\" />",
    "<title>T</title>",
    "<style type=\"text/css\">",
    "<!--",
    "body {background-color:#FFFFFF; color:#000000; ",
    "  }",
    "li {margin-top:0.8em; margin-bottom:0.8em;}",
    "",
    "",
    "a { text-decoration:none; color:#0000FF; }",
    "a:link { text-decoration:none; color:#0000FF; }",
    "a:hover { text-decoration:underline; color:#E60000; }",
    "a:active { text-decoration:underline; color:#0000FF; }",
    "a:visited { text-decoration:none; color:#0000FF; }",
    "a.clip {text-decoration:none; color:#000000; } ",
    "a.clip:link {text-decoration:none; color:#000000; } ",
    "a.clip:hover {text-decoration:underline; color:#0000FF; } ",
    "a.clip:active {text-decoration:underline; color:#0000FF; } ",
    "a.clip:visited {text-decoration:none; color:#000000; } ",
    "",
    "h2 font[color=green] { color:#008000; }",
    "",
    "h1 { font-size:145%; }",
    "h2 { font-size:130%; }",
    "h3 { font-size:115%; }",
    "",
    "-->",
    "</style>",
    "<script type=\"text/javascript\">",
    "function highlight(x, c) {",
    "  var el = document.getElementById(x);",
    "  el.style.color = c;",
    "}",
    "</script>",
    "</head>",
    "<body>"};

// Each line gets its own line end, the last one too, so the expected head finishes with a line
// break after the body tag.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

class PageHeadTest : public ::testing::Test {
 protected:
  // The scheme belongs to the process, so a test that ends in dark would change the colours seen
  // by later tests. Doing this in TearDown also covers a test that stops early.
  void TearDown() override {
    SetColorScheme("bright");
    UpdateHtmlColorTexts();
  }
};

TEST_F(PageHeadTest, BrightAndDarkHeadsMatchTheirGoldenTexts) {
  SetColorScheme("bright");
  UpdateHtmlColorTexts();
  std::vector<std::string> lines(std::begin(kBrightHead), std::end(kBrightHead));
  EXPECT_EQ(HtmlPageHead("T"), Joined(lines));

  SetColorScheme("dark");
  UpdateHtmlColorTexts();
  // Edits the golden lines in place through the captured reference. After a hit the search goes on
  // one character further, so several hits in one line are all replaced.
  auto replace = [&lines](const std::string& from, const std::string& to) {
    for (std::string& line : lines) {
      for (size_t at = line.find(from); at != std::string::npos; at = line.find(from, at + 1))
        line.replace(at, from.size(), to);
    }
  };
  replace("#0000FF", "#LINK");  // link colour first
  // White has to be replaced before black. The next call turns black into white, and in the other
  // order the text colour would end up as #404040 too, the same as the background.
  replace("#FFFFFF", "#404040");
  replace("#000000", "#FFFFFF");
  replace("#LINK", "#FF8888");
  replace("#E60000", "#FF8C8C");  // hover and headings lightened to read on dark grey
  replace("#008000", "#80C080");
  // Index 8 lies between the line that closes the body rule and the li rule, which moves down by
  // one.
  lines.insert(lines.begin() + 8, "b {color:yellow;}");
  const std::string dark = HtmlPageHead("T");
  EXPECT_EQ(dark, Joined(lines));
  EXPECT_NE(dark.find("body {background-color:#404040; color:#FFFFFF; "), std::string::npos);
}

// Every text colour the page head gives reads on the page's background.
TEST_F(PageHeadTest, EveryTextColourOfTheHeadReadsOnItsBackgroundInBothSchemes) {
  // Group 1 is the selector and group 2 the colour, as six hex digits or a lower-case name. The
  // character before "color:" must not be a hyphen, so background-color is passed over: in the
  // bright body rule the match gives #000000, not #FFFFFF.
  const std::regex colour_rule(R"(([^{}\n]*)\{[^}]*[^-]color:\s*(#[0-9A-Fa-f]{6}|[a-z]+))");
  for (const char* scheme : {"bright", "dark"}) {
    SetColorScheme(scheme);
    UpdateHtmlColorTexts();
    const std::string head = HtmlPageHead("T");
    // Read inside the loop, after the update, because the background text changes with the scheme.
    const TColor background = FromQColor(QColor(QString::fromStdString(HtmlBackColor)));
    int rules = 0;
    for (auto it = std::sregex_iterator(head.begin(), head.end(), colour_rule);
         it != std::sregex_iterator(); ++it, ++rules) {
      const TColor text = FromQColor(QColor(QString::fromStdString((*it)[2].str())));
      EXPECT_GE(ContrastRatio(text, background), kMinTextContrast)
          << scheme << ": " << (*it)[1].str() << " " << (*it)[2].str() << " on " << HtmlBackColor;
    }
    // Without this count the test would pass if the pattern stopped matching, as the loop would
    // then check nothing. The bright head gives exactly 12: one for body, five for a, five for
    // a.clip and one for the h2 font rule.
    EXPECT_GE(rules, 12) << scheme;
    EXPECT_NE(head.find("h2 font[color=green] { color:" + HtmlHeadingColor()), std::string::npos);
  }
}

TEST_F(PageHeadTest, TheTitleIsEscapedAndRowStylesCarryBlanks) {
  const std::string head = HtmlPageHead("<b>R&B</b>");
  // Each character is escaped once: the ampersand of "&lt;" is not escaped again into "&amp;lt;".
  EXPECT_NE(head.find("<title>&lt;b&gt;R&amp;B&lt;/b&gt;</title>\r\n"), std::string::npos);
  // The blank at each end lets the style stand between a tag name and a further attribute without
  // running into either.
  EXPECT_EQ(RowStyleLight(), " style=\"background-color:#FBFBFB; color:#101010;\" ");
  EXPECT_EQ(RowStyleDark(), " style=\"background-color:#A0A0A0; color:#101010;\" ");
}

// The rule writer works on the one style text of the process, so each test
// looks only at the lines it added.
std::vector<std::string> LinesFrom(size_t first) {
  const auto* text = ButtonStyleText();
  // There may be no text yet, or nothing after the position; both give an empty list instead of an
  // invalid iterator range.
  if (text == nullptr || first >= text->size()) return {};
  return std::vector<std::string>(text->begin() + std::ptrdiff_t(first), text->end());
}

// A text that does not exist counts as empty, so a position taken before the first build is 0 and
// still works with LinesFrom.
size_t StyleSize() {
  return ButtonStyleText() != nullptr ? ButtonStyleText()->size() : 0;
}

TEST(ButtonCss, ColoursAreNormalised) {
  struct Case {
    const char* in;
    const char* out;
  };
  // One hex digit is repeated six times and two digits three times, while six digits only gain the
  // "#". Text that already holds a "#" stays as it is, letter case included. "G" is no hex digit:
  // it is repeated but gets no "#".
  const Case cases[] = {{"0", "#000000"},       {"C", "#CCCCCC"},
                        {"80", "#808080"},      {"4CC417", "#4CC417"},
                        {"#7eb541", "#7eb541"}, {"rgba(#FF,#FF,#FF,0)", "rgba(#FF,#FF,#FF,0)"},
                        {"G", "GGGGGG"}};
  for (const Case& c : cases) EXPECT_EQ(NormalizeCssColor(c.in), c.out) << c.in;
}

TEST(ButtonCss, TheBuiltTextHoldsTheRulesAndASecondBuildOnlyMarksIt) {
  // The text lives for the whole process: cases that ran before may have
  // built it or written rules into it.
  FreeButtonStyles();
  BuildButtonStyles();
  // A copy, because the next builds change the text in place and the result is compared with this
  // state.
  const std::vector<std::string> first = *ButtonStyleText();
  ASSERT_GT(first.size(), 300u);
  EXPECT_EQ(first[0], "a.button_default{");
  // The first rule: fixed lines, then the colours, shapes and border.
  const std::vector<std::string> expected_default = {
      "a.button_default{",
      "display:inline-block;",
      "box-sizing: border-box;",
      "text-decoration:none;",
      "font-family:sans-serif;",
      "text-align:center;",
      "transition: all 0.15s;",
      "color:#000000;",
      "background-color:#CCCCCC;",
      "border-color:#000000;",
      "padding:0.3em 0.9em;",
      "margin:0 0.3em 0.3em 0;",
      "border-radius:0.6em;",
      "font-weight:300;",
      "text-shadow:0 0.04em 0.04em rgba(0,0,0,0.35);",
      "border-width:0.05em;",
      "border-style:solid;",
      "}"};
  EXPECT_EQ(std::vector<std::string>(first.begin(), first.begin() + 18), expected_default);
  auto find = [&first](const std::string& line) {
    return std::find(first.begin(), first.end(), line);
  };
  // Menu rules end up with the border width without its unit, in its first place.
  auto menu = find("a.button_menu_duel{");
  ASSERT_NE(menu, first.end());
  // Cut off before the closing brace, so the counts cover this rule alone and back() is its last
  // declaration.
  const std::vector<std::string> menu_rule(menu, std::find(menu, first.end(), "}"));
  EXPECT_EQ(std::count(menu_rule.begin(), menu_rule.end(), "border-width:0.05;"), 1);
  EXPECT_EQ(std::count(menu_rule.begin(), menu_rule.end(), "border-width:0.05em;"), 0);
  EXPECT_EQ(menu_rule.back(), "width:80%;");
  // The copied selection rules take their own colours.
  auto off = find("a.button_select_off{");
  ASSERT_NE(off, first.end());
  EXPECT_NE(std::find(off, std::find(off, first.end(), "}"), "color:#4CC417;"), first.end());
  EXPECT_NE(find(".add:before   { content: \"\\271A\";}"), first.end());
  EXPECT_NE(find(".play:before  { content: \"\\25B6\"; }"), first.end());
  EXPECT_NE(find("  .toggle_bg_orange{"), first.end());
  EXPECT_NE(find("    background: #f39c12;"), first.end());
  EXPECT_NE(find("  left: 13px;"), first.end());
  EXPECT_NE(find("  left: 14px;"), first.end());  // D - K - 4
  EXPECT_EQ(first.back(),
            ".a_black a, .a_black a:link, .a_black a:visited {color:#000000; "
            "text-decoration:none;}");

  BuildButtonStyles();
  std::vector<std::string> second = *ButtonStyleText();
  ASSERT_EQ(second.size(), first.size() + 1);
  EXPECT_EQ(second.back(), "/*cssbuttons*/");
  second.pop_back();
  EXPECT_EQ(second, first);
  // The third build leaves the size unchanged, so the marker is written once and not once per
  // build.
  BuildButtonStyles();
  EXPECT_EQ(ButtonStyleText()->size(), first.size() + 1);

  std::vector<std::string> page = {"a {}"};
  AddButtonStylesCss(page);
  // The whole button text arrives as one entry behind the existing one, its lines joined by line
  // feeds. Searching with rfind from position 0 can only match at the start, which makes the next
  // check a prefix test.
  ASSERT_EQ(page.size(), 2u);
  EXPECT_EQ(page[1].rfind("a.button_default{\n", 0), 0u);
}

TEST(ButtonCss, TheRuleWriterSetsReplacesAndCopies) {
  BuildButtonStyles();
  CssCloseRule();  // the text ends in a one-line rule that counts as open
  const size_t start = StyleSize();
  // Setting a property again replaces its value where it first stood. The colour goes from red to
  // blue to #000000 and stays the first line, while CssColors adds the background and border
  // colours after it. An empty value takes the property out, so margin is gone from the result.
  CssBeginRule("a.t1");
  CssSet("color", "red");
  CssSet("margin", "1px");
  CssSet("color", "blue");
  CssColors("0", "C", "0");
  CssSet("margin", "");
  CssCloseRule();
  EXPECT_EQ(LinesFrom(start),
            (std::vector<std::string>{"", "a.t1{", "color:#000000;", "background-color:#CCCCCC;",
                                      "border-color:#000000;", "}"}));

  const size_t copy_start = StyleSize();
  // The copy is left open, so the next CssSet changes the colour inside a.t2 and the rule still
  // has to be closed.
  CssCopyRule("a.t2", "a.t1");
  CssSet("color", "#111111");
  CssCloseRule();
  EXPECT_EQ(LinesFrom(copy_start),
            (std::vector<std::string>{"", "a.t2{", "color:#111111;", "background-color:#CCCCCC;",
                                      "border-color:#000000;", "}"}));

  const size_t none_start = StyleSize();
  // Copying from a rule that does not exist opens nothing. The two calls after it then have no
  // open rule to write to, and the text must not grow.
  CssCopyRule("a.t3", "a.no_such_rule");
  CssSet("color", "red");
  CssBorder("1", "solid", "0");
  EXPECT_TRUE(LinesFrom(none_start).empty());
}

}  // namespace
}  // namespace orv
