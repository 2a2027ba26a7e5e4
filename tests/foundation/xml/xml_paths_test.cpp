/*
 * Builds small node trees in memory and checks how nodes are found, created, read and changed by
 * path, and how their text turns into typed values. The path calls take either one name or names
 * joined by ">", and several tests pin where those two forms differ. The typed getters take a
 * default, so each bad or missing value is paired with a default that tells the two outcomes
 * apart. The remaining cases cover direct node values, flags, text lists and the fallback from
 * child to attribute.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/xml/XmlNode.h"

namespace orv {
namespace {

TEST(XmlPaths, FindPathCreatesOnceAndTrimsOnlyInsidePaths) {
  TXMLNode root;
  // FindPath makes the missing levels a, b and c but gives "7" to the last one only, so "a > b"
  // still reads as "". On the second call the node exists, and the default must not overwrite the
  // "8".
  TXMLNode* c = root.FindPath("a > b > c", "7");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetTagPath('/'), "item/a/b/c");
  EXPECT_EQ(c->GetText(), "7");
  EXPECT_EQ(root.GetPathText("a > b"), "");
  c->SetText("8");
  EXPECT_EQ(root.FindPath("a > b > c", "7"), c);
  EXPECT_EQ(c->GetText(), "8");
  EXPECT_EQ(root.Count(), 1);

  // Without ">" the string is one literal name, so " a " becomes a new child beside "a". In a path
  // each part is trimmed, so "x > a " ends in a node tagged "a".
  EXPECT_EQ(root.FindPath(" a ")->Tag(), " a ");
  EXPECT_EQ(root.FindPath("x > a ")->Tag(), "a");
  EXPECT_EQ(root.FindNode("x>a", false), root.FindNode(" x  >  a", false));
  EXPECT_EQ(root.FindNode("  ", true), nullptr);
  EXPECT_EQ(root.FindNode("a > missing", false), nullptr);
  EXPECT_EQ(root.FindNode("a > made", true)->GetTagPath('/'), "item/a/made");
}

TEST(XmlPaths, EntityRuleAppliesOnlyToSingleNames) {
  TXMLNode root;
  TXMLNode* p = root.AddChild("p");
  TXMLNode* a = p->AddChildWithText("a", "1 &lt; 2");
  a->SetAttr("e", "x");
  // The stored text holds the literal characters "&lt;". Asking the parent for a single name
  // decodes them to "<", while a path to the same node returns them as stored.
  EXPECT_EQ(p->GetPathText("a"), "1 < 2");
  EXPECT_EQ(root.GetPathText("p > a"), "1 &lt; 2");
  EXPECT_EQ(p->GetPathInt("a", 5), 5);
  EXPECT_EQ(root.GetPathText("p > nothing", "def"), "def");
  EXPECT_EQ(root.GetPathText("nothing", "def"), "def");
}

TEST(XmlPaths, TypedGetters) {
  TXMLNode root;
  // Only the first entry spells out std::pair; it fixes the element type for the plain braces
  // after it, so it has to stay first.
  for (auto [tag, text] : {std::pair{"f", "false"},
                           {"z", "0"},
                           {"e", ""},
                           {"n", "12"},
                           {"neg", " -3"},
                           {"big", "3000000000"},
                           {"hex", "0x10"},
                           {"comma", "1,5"},
                           {"x", "x"},
                           {"i64", "20240305140709"},
                           {"plus", "+5"},
                           {"bad64", "5-"}}) {
    root.AddChildWithText(tag, text);
  }
  // The default counts only when the child is missing. An existing "0" or "" is false even with a
  // true default.
  EXPECT_TRUE(root.GetPathBool("f", false));  // stored files rely on this
  EXPECT_FALSE(root.GetPathBool("z", true));
  EXPECT_FALSE(root.GetPathBool("e", true));
  EXPECT_TRUE(root.GetPathBool("missing", true));

  EXPECT_EQ(root.GetPathInt("n", 9), 12);
  EXPECT_EQ(root.GetPathInt("neg", 9), -3);
  // 3000000000 is above the int32 limit of 2147483647, so the default 9 comes back rather than a
  // wrapped number.
  EXPECT_EQ(root.GetPathInt("big", 9), 9);
  EXPECT_EQ(root.GetPathInt("hex", 9), 9);
  EXPECT_EQ(root.GetPathInt("e", 9), 9);
  EXPECT_EQ(root.GetPathInt("plus", 9), 5);

  EXPECT_EQ(root.GetPathInt64("i64", 1), 20240305140709);
  EXPECT_EQ(root.GetPathInt64("bad64", 1), 1);
  EXPECT_EQ(root.GetPathInt64("missing", 1), 1);

  EXPECT_DOUBLE_EQ(root.GetPathFloat("comma", 3.0), 1.5);
  EXPECT_DOUBLE_EQ(root.GetPathFloat("x", 3.0), 0.0);  // kept: a non-number reads as 0
  EXPECT_DOUBLE_EQ(root.GetPathFloat("missing", 3.0), 3.0);
}

TEST(XmlPaths, NodeValues) {
  struct Case {
    const char* text;
    int32_t as_integer;
    int64_t as_int64;
  };
  // The two getters fail differently: non-empty text that is no int32 reads as 1 through
  // GetAsInteger, while GetAsInt64 gives 0. So 99999999999 is 1 in the first column but itself in
  // the second, and the twenty-digit number fits neither type.
  const Case cases[] = {
      {"xyz", 1, 0}, {"", 0, 0},        {"12", 12, 12},
      {"+5", 5, 0},  {"-17", -17, -17}, {"99999999999", 1, 99999999999},
      {"-", 1, 0},   {"0x1A", 1, 0},    {"99999999999999999999", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TXMLNode node;
    node.SetText(c.text);
    EXPECT_EQ(node.GetAsInteger(), c.as_integer);
    EXPECT_EQ(node.GetAsInt64(), c.as_int64);
  }
  TXMLNode node;
  node.SetAsInt64(-9000000000);
  EXPECT_EQ(node.GetText(), "-9000000000");
  node.SetAsBool(true);
  EXPECT_EQ(node.GetText(), "1");
  EXPECT_EQ(node.IncValue(4), 5);
  EXPECT_EQ(node.GetText(), "5");

  TXMLNode root;
  EXPECT_EQ(root.IncPathValue("count > n", 2), 2);
  EXPECT_EQ(root.IncPathValue("count > n", 3), 5);
  root.AddChild("inner")->AddChild("x");
  // The node already has a child, so the value set here does not show up as text.
  root.FindNode("inner", false)->SetAsBool(true);
  EXPECT_EQ(root.GetPathText("inner"), "");
}

TEST(XmlPaths, Flags) {
  TXMLNode root;
  EXPECT_EQ(root.SetPathFlag("flag", true, 0), 1);
  EXPECT_EQ(root.GetPathText("flag"), "1");
  EXPECT_EQ(root.SetPathFlag("flag", false, 0), 0);
  EXPECT_EQ(root.GetPathText("flag", "missing"), "0");
  EXPECT_EQ(root.SetPathFlag("flag", true, 1), 1);
  // With -1 the node is removed and 0 returned, although the second argument is true.
  EXPECT_EQ(root.SetPathFlag("flag", true, -1), 0);
  EXPECT_EQ(root.FindNode("flag", false), nullptr);
}

TEST(XmlPaths, TextListsTitlesAndChildOrAttribute) {
  TXMLNode node;
  node.SetText("  a, \"b c\" d\n");
  EXPECT_EQ(node.CreateTextList(true), (std::vector<std::string>{"a", "b c", "d"}));
  node.SetText("one\r\ntwo\nthree\r\n");
  EXPECT_EQ(node.CreateTextList(false), (std::vector<std::string>{"one", "two", "three"}));

  TXMLNode course;
  course.SetTitle("Ear \xC3\xA9");
  course.SetDescription("About");
  EXPECT_EQ(course.GetTitle(), "Ear \xC3\xA9");
  EXPECT_EQ(course.GetPathText("description"), "About");
  EXPECT_EQ(course.GetDescription(), "About");

  // Text that is not UTF-8 comes back with U+FFFD in the W and A forms only.
  course.AddChildWithText("raw",
                          "a\xFF"
                          "b");
  // The literal is split because "b" is a hex digit and would otherwise be taken into the \xFF
  // escape.
  EXPECT_EQ(course.GetPathText("raw"),
            "a\xFF"
            "b");
  EXPECT_EQ(course.GetPathTextW("raw"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(course.GetPathTextA("raw"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(course.GetPathTextW("none", "d\xC3\xA9"), "d\xC3\xA9");

  course.SetAttr("date", "attr");
  EXPECT_EQ(course.GetChildOrAttr("date"), "attr");
  course.AddChildWithText("date", "child");
  EXPECT_EQ(course.GetChildOrAttr("date"), "child");
}

}  // namespace
}  // namespace orv
