/*
 * Tests page books, which are string tables that also describe pages, and the markup that turns
 * their paragraphs into HTML. A page is located by name, by "#number" or by index; its paragraph
 * numbers are looked up as strings in the current language, with a default language behind, and
 * the paragraph options become flags that wrap each text in tags. The string catalogue, the
 * language and the dot map expander are shared by the whole program, so the fixture rebuilds them
 * for each test and clears them afterwards.
 */
#include "foundation/StringPages.h"

#include <gtest/gtest.h>

#include "foundation/AppStrings.h"
#include "foundation/xml/XmlNode.h"

namespace orv {
namespace {

// A page book: the first page is left out of numbering ("D"), the others
// carry titles, options and paragraphs; German lacks some strings.
constexpr const char* kBook = R"(<help content="pages">
<pages>
<cover id="cover" t="1" o="D"><ps><p t="10"/></ps></cover>
<page id="second" t="2" options="TB"><ps><p t="11"/></ps></page>
<page id="third" t="3" o="I"><ps><p t="12"/></ps></page>
<fourth t="4" o="!"><ps>
<p t="20"/><p t="21" f="hide_begin"/><p t="22" f="b"/><p t="23" f="hide_end"/>
<p t="24" f="hide"/><p t="99" f="h1"/><p t="25" f="B , Center"/></ps></fourth>
</pages>
<strings>
<eng><s1>Cover</s1><s2>Second</s2><s3>Third</s3><s4>Fourth</s4><s10>c</s10><s11>two</s11>
<s12>three</s12><s20>Shown</s20><s21>Start</s21><s22>Inside</s22><s23>Last</s23>
<s24>Alone</s24><s25>Tail</s25></eng>
<deu><s4>Vierte</s4><s20>Gezeigt</s20><s25>Ende</s25></deu>
</strings>
</help>)";

class StringPagesTest : public ::testing::Test {
 protected:
  // Frees first, since an earlier test may have left a catalogue. The "plain" table goes in before
  // the book and has no pages, so a search for the default book has to pass over it.
  void SetUp() override {
    FreeAppStrings();
    strings_ = InitAppStrings(nullptr, {}, "", "en,de", 0);
    strings_->AddTable(TXMLNode::CreateFromXml("<plain><eng><s1>x</s1></eng></plain>"));
    strings_->AddTable(TXMLNode::CreateFromXml(kBook));
    SetLanguage("eng");
  }
  void TearDown() override {
    // The expander outlives the catalogue, so without this reset one test's lambda would act on
    // the pages of the next.
    SetDotMapExpander({});
    FreeAppStrings();
  }

  static std::vector<std::string> Texts(const TPageLines& lines) {
    std::vector<std::string> texts;
    for (const auto& line : lines) texts.push_back(line.Text);
    return texts;
  }

  TAppStrings* strings_ = nullptr;
};

// Element n is bit n % 8 of byte n / 8: 9 is bit 1 of byte 1, value 2, and 255 is the top bit of
// byte 31. 256 lies outside the set and counts as absent.
TEST(MarkupFlags, ElementsAreBitsOfThirtyTwoBytes) {
  TMarkupFlags flags{0, 9, 255};
  EXPECT_EQ(flags.Bytes()[0], 1);
  EXPECT_EQ(flags.Bytes()[1], 2);
  EXPECT_EQ(flags.Bytes()[31], 0x80);
  flags.Exclude(9);
  EXPECT_FALSE(flags.Has(9));
  EXPECT_TRUE(flags.Has(255));
  EXPECT_FALSE(flags.Has(256));
}

TEST(Markup, ParagraphOptionsBecomeHtml) {
  struct Case {
    const char* options;
    const char* html;
  };
  // Options are split at commas, trimmed and matched in any case, and unknown ones are ignored.
  // The tags nest in a fixed order whatever the order of the options: "dquot,i" puts the quotes
  // inside the italics. Of two headings only one is used.
  const Case cases[] = {
      {"", "<p>T"},
      {"nopara", "T"},
      {"br", "<br>T"},
      {"h2", "<h2>T</h2>"},
      {"h3,h1", "<h1>T</h1>"},
      {"B , Center", "<p align=center><b>T</b>"},
      {"center,nopara", "<center>T</center>"},
      {"right", "<p align=right>T"},
      {"ul,li", "<p><ul><li>T"},
      {"li,/ul,endpara", "<p><li>T</p></ul>"},
      {"quot", "<p>&lsquo;T&rsquo;"},
      {"dquot,i", "<p><i>&ldquo;T&rdquo;</i>"},
      {"mdash,dash", "<p>&mdash; T"},
      {"footer,u,nobr", "<p><footer><u><nobr>T</nobr></u></footer>"},
      {"unknown", "<p>T"},
  };
  for (const auto& c : cases) {
    TMarkupState state = InitMarkupState({});
    ParseParagraphOptions(state, c.options);
    EXPECT_EQ(MarkupToHtml("T", state.Flags), c.html) << c.options;
  }
  TMarkupState state = InitMarkupState({});
  ParseParagraphOptions(state, "li");
  // A text that is itself "<li>" comes back unchanged, with neither a second "<li>" nor a "<p>"
  // before it.
  EXPECT_EQ(MarkupToHtml("<li>", state.Flags), "<li>");
}

TEST(Markup, LettersDecorateASingleText) {
  struct Case {
    const char* letters;
    const char* result;
  };
  // Here each character counts by itself and commas mean nothing. The order is fixed again: "lr"
  // puts the break before the list item, and "31" gives just the first heading.
  const Case cases[] = {
      {"b,p,2", "<h2><p><b>S</b></h2>"},
      {"", "S"},
      {".i", "<i>S...</i>"},
      {"lr", "<br><li>S"},
      {"31", "<h1>S</h1>"},
      {"xz5", "S"},
  };
  for (const auto& c : cases) {
    std::string s = "S";
    ApplyMarkupFlags(s, c.letters);
    EXPECT_EQ(s, c.result) << c.letters;
  }
}

TEST_F(StringPagesTest, PagesAreFoundByNumberNameAndIndex) {
  EXPECT_EQ(FindPageBook(""), FindPageBook("help"));
  EXPECT_EQ(FindPageBook("plain"), nullptr);
  // "#2" passes over the "D" cover: the fourth page of the book.
  EXPECT_EQ(GetPageTitleByName("help", "#2"), "Fourth");
  // The index counts numbered pages from 0. The cover is not numbered, so "second" is 0, "third"
  // is 1 and "fourth" is 2; the cover can still be found by its name.
  EXPECT_EQ(GetPageTitle("help", 2), "Fourth");
  EXPECT_EQ(GetPageTitle("help", 0), "Second");
  EXPECT_EQ(GetPageTitleByName("help", "cover"), "Cover");
  EXPECT_EQ(GetPageTitleByName("help", "fourth"), "Fourth");
  // The forms cover no digits, trailing text, a number beyond 32 bits and an unknown name; each
  // must find no page and render no line, not even a title.
  for (const char* bad : {"#x", "#", "#2x", "#99999999999", "missing"}) {
    EXPECT_EQ(LocatePage("help", bad, -1).Page, nullptr) << bad;
    EXPECT_EQ(GetPageTitleByName("help", bad), "") << bad;
    TPageLines lines;
    RenderPage("help", bad, lines, {mfPageTitle});
    EXPECT_TRUE(lines.empty()) << bad;
  }
  // The options may stand in the attribute "options" or in "o"; an index out of range gives "0".
  EXPECT_EQ(GetPageOptions("help", 0), "TB");
  EXPECT_EQ(GetPageOptions("help", 1), "I");
  EXPECT_EQ(GetPageOptions("help", 7), "0");
  // This count is no bound for the index: index 2 is a valid page above, yet the count is 1.
  EXPECT_EQ(CountBookPages("help"), 1);
  // The sample XML has no "count" attribute, so this value was added to the tree after loading.
  EXPECT_EQ(FindPageBook("help")->FindPath("pages")->GetAttr("count"), "1");
  EXPECT_EQ(CountBookPages("other"), 0);
}

TEST_F(StringPagesTest, TitlesAndTextsFollowTheLanguageWithTheDefaultBehind) {
  SetLanguage("de");
  EXPECT_EQ(GetPageTitle("help", 2), "Vierte");
  // German has no string for this title, so the English one is used.
  EXPECT_EQ(GetPageTitle("help", 0), "Second");
  FindPageBook("help")->FindPath("strings > deu > s25")->SetText("Ende <dotmap x>");
  // Stands in for the real expansion: "Ende <dotmap x>" becomes "Ende " and an image tag, and a
  // text without the tag passes through.
  SetDotMapExpander([](const std::string& text) {
    const size_t tag = text.find("<dotmap");
    return tag == std::string::npos ? text : text.substr(0, tag) + "<img src=\"Stream=1\">";
  });
  TPageLines lines;
  RenderPage("help", "fourth", lines, {mfPageTitle});
  EXPECT_EQ(Texts(lines), (std::vector<std::string>{
                              "<h2><font color=green>Vierte</font></h2><br>", "<p>Gezeigt", "", "",
                              "<p align=center><b>Ende <img src=\"Stream=1\"></b>"}));
  EXPECT_EQ(lines[0].Object, nullptr);
  // A paragraph line points back to its node in the book, while the title line above has none.
  EXPECT_EQ(lines[1].Object, FindPageBook("help")->FindNode("pages > fourth > ps > p", false));

  // A book with strings of its own in its linked node uses them.
  TXMLNode own("own");
  own.AddChildWithText("s4", "Eigene");
  FindPageBook("help")->SetObject(&own);
  // The linked node's string wins over the German "Vierte" from the book itself.
  EXPECT_EQ(GetPageTitle("help", 2), "Eigene");
  // The node is local to this test body but the book lasts until TearDown, so the link is cut
  // before the node is destroyed.
  FindPageBook("help")->SetObject(std::monostate{});
}

TEST_F(StringPagesTest, HiddenRunsAreDroppedOrShownGrey) {
  TPageLines lines;
  RenderPage("help", "fourth", lines, {});
  // The run from "hide_begin" gives no lines; its "hide_end" paragraph and a
  // lone "hide" give empty ones; a string found nowhere gives none.
  EXPECT_EQ(Texts(lines),
            (std::vector<std::string>{"<p>Shown", "", "", "<p align=center><b>Tail</b>"}));

  lines.clear();
  TMarkupState state = InitMarkupState({mfShowHidden});
  state.Hidden = true;  // the caller's state: rendering starts outside a run
  RenderPageState("help", "fourth", lines, state);
  // Rendering works without changing the caller's state, so the flag set above is still there.
  EXPECT_TRUE(state.Hidden);
  EXPECT_EQ(Texts(lines), (std::vector<std::string>{"<p>Shown", "<font color=silver>Last</font>",
                                                    "<font color=silver>Alone</font>",
                                                    "<p align=center><b>Tail</b>"}));

  // "#0" is the page after the cover, and without mfPageTitle its one paragraph is the only line.
  EXPECT_EQ(Texts(CreatePageLines("help", "#0", {})), (std::vector<std::string>{"<p>two"}));
  lines.clear();
  RenderPageAt("help", 1, lines, InitMarkupState({mfPageTitle}));
  EXPECT_EQ(Texts(lines),
            (std::vector<std::string>{"<h2><font color=green>Third</font></h2><br>", "<p>three"}));
}

// Runs without the fixture, so it has to free the catalogue itself; each lookup then gives its
// empty result instead of failing.
TEST(StringPagesWithoutCatalogue, NothingIsFound) {
  FreeAppStrings();
  EXPECT_EQ(FindPageBook(""), nullptr);
  EXPECT_EQ(CountBookPages(""), 0);
  EXPECT_EQ(GetPageOptions("", 0), "0");
  EXPECT_EQ(GetPageTitle("", 0), "");
  EXPECT_TRUE(CreatePageLines("", "#0", {mfPageTitle}).empty());
}

}  // namespace
}  // namespace orv
