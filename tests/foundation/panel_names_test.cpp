/*
 * Checks two helpers for panel tags: GetTagAttrValue reads one attribute from a tag, and
 * NamePanels edits HTML in place, giving unnamed panels a name and renaming later duplicates. Both
 * run over tables of input and expected text.
 */
#include "foundation/PanelNames.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(GetTagAttrValue, Table) {
  struct Case {
    std::string tag;
    std::string name;
    std::string value;
  };
  // Attribute names match in any case but as a whole, so "names=x" does not answer for "name". A
  // missing attribute and a quote left open both give "".
  const std::vector<Case> cases = {
      {"<panel name='a b' width=10>", "name", "a b"},
      {"<panel name=\"x\">", "NAME", "x"},
      {"<panel name=box title=x>", "name", "box"},
      {"<panel name=box>", "name", "box"},  // unquoted at the end of the tag
      {"<panel\tname = box\n>", "name", "box"},
      {"<panel title=x>", "name", ""},
      {"<panel names=x name=y>", "name", "y"},
      {"<panel name='open>", "name", ""},
      {"<p a>", "a", ""},  // 6 characters or fewer
  };
  for (const auto& c : cases) EXPECT_EQ(GetTagAttrValue(c.tag, c.name), c.value) << c.tag;
}

TEST(NamePanels, Table) {
  struct Case {
    std::string in;
    std::string out;
  };
  // Names that differ in case alone collide: "P" after "p" becomes "P0". A tag without its ">" is
  // left as it is.
  const std::vector<Case> cases = {
      {"<panel width=5></panel><panel height=6></panel>",
       "<panel name=\"name_1\" width=5></panel><panel name=\"name_2\" height=6></panel>"},
      {"<panel name=p></panel><PANEL name=P>", "<panel name=p></panel><PANEL name=P0>"},
      {"<panel name=demo1>", "<panel name=demo1>"},
      // The rename stays inside the name value.
      {"<panel title=box name=box><panel title=\"box\" name='box'>",
       "<panel title=box name=box><panel title=\"box\" name='box0'>"},
      {"<panel x=1><panel name=name_1><panel name=name_1>",
       "<panel name=\"name_1\" x=1><panel name=name_1><panel name=name_11>"},
      {"<panel name=a", "<panel name=a"},
  };
  for (const auto& c : cases) {
    std::string html = c.in;
    NamePanels(html);
    EXPECT_EQ(html, c.out) << c.in;
  }
}

}  // namespace
}  // namespace orv
