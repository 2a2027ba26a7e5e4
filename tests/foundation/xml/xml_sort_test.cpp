/*
 * Builds small node trees, sorts them and compares the resulting order as one string of child
 * tags. Equal elements carry distinct tags or a saved pointer, so the tests can pin down how ties
 * fall as well as how unequal values compare. Sorting is tried on nodes, which reorder their own
 * children, and on a separate list that refers to a tree's children. The last test compares time
 * stamps without sorting.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/xml/XmlNode.h"

namespace orv {
namespace {

// A node can be passed here as the list of its children, so the same helper reads trees and plain
// lists.
std::string Tags(const TXMLNodeList& list) {
  std::string tags;
  for (const TXMLNode* child : list) tags += (tags.empty() ? "" : ",") + child->Tag();
  return tags;
}

void AddTags(TXMLNode& node, std::initializer_list<const char*> tags) {
  for (const char* tag : tags) node.AddChild(tag);
}

TEST(XmlSort, SortChildrenOrdinalNaturalAndReversed) {
  TXMLNode node;
  AddTags(node, {"b10", "b9", "a"});
  // Ordinal order compares character by character: '1' is below '9', so b10 precedes b9. The
  // natural sort below compares 10 with 9 as numbers.
  node.SortChildren(false, false, false);
  EXPECT_EQ(Tags(node), "a,b10,b9");
  node.SortChildren(true, false, false);
  EXPECT_EQ(Tags(node), "a,b9,b10");

  TXMLNode tree;
  AddTags(tree, {"b", "c", "a"});
  AddTags(*tree.GetChild(0), {"y", "x", "z"});
  // Cleared after building, so a flag found set later could come only from the sort.
  tree.Modified = false;
  tree.GetChild(0)->Modified = false;
  // The sort goes down into b, but the reversal stays at the top level: c,b,a above, x,y,z below.
  tree.SortChildren(false, true, true);
  EXPECT_EQ(Tags(tree), "c,b,a");
  EXPECT_EQ(Tags(*tree.FindNode("b", false)), "x,y,z");
  EXPECT_FALSE(tree.Modified);
}

TEST(XmlSort, TagValuesWithPositionTies) {
  TXMLNode node;
  AddTags(node, {"p", "q", "r", "s"});
  // The two fives form a tie, and 3000000000 does not fit in 32 signed bits. Descending order
  // mirrors the ascending one, so the tied p and r swap too.
  const int64_t values[] = {5, 1, 5, 3000000000};
  for (int i = 0; i < 4; ++i) node.GetChild(i)->SetTagValue(values[i]);
  node.SortByTagValue();
  EXPECT_EQ(Tags(node), "q,p,r,s");
  node.SortByTagValueDesc();
  EXPECT_EQ(Tags(node), "s,r,p,q");
}

TEST(XmlSort, SortByKeyLeavesASortedListAlone) {
  TXMLNode node;
  AddTags(node, {"first", "second", "third"});
  // Comparing bytes would move Apple to the front, as 'A' is 65 and 'a' is 97.
  const char* keys[] = {"apple", "Apple", "banana"};
  for (int i = 0; i < 3; ++i) node.GetChild(i)->SetSortKey(keys[i]);
  node.SortByKey(false, false);
  EXPECT_EQ(Tags(node), "first,second,third");
  node.SortByKey(false, true);
  EXPECT_EQ(Tags(node), "third,second,first");

  TXMLNode natural;
  AddTags(natural, {"x10", "x9"});
  natural.GetChild(0)->SetSortKey("item10");
  natural.GetChild(1)->SetSortKey("item9");
  natural.SortByKey(true, false);
  EXPECT_EQ(Tags(natural), "x9,x10");
}

TEST(XmlSort, SortByKeys) {
  TXMLNode node;
  struct Item {
    const char* tag;
    const char* count;
  };
  for (const Item& item :
       {Item{"b", "2"}, Item{"a", "10"}, Item{"c", "2"}, Item{"a", "2"}, Item{"a", "10"}}) {
    node.AddChild(item.tag)->SetAttr("count", item.count);
  }
  TXMLNode* first_a10 = node.GetChild(1);
  // Counts compare as numbers, so descending order puts 10 before 2; as text, 2 would come first.
  // Tags then order the three nodes with count 2.
  node.SortByKeys("-@count, [NAME]");
  EXPECT_EQ(Tags(node), "a,a,a,b,c");
  EXPECT_EQ(node.GetChild(0), first_a10);  // equal in both keys: by position
  EXPECT_EQ(node.GetChild(2)->GetAttr("count"), "2");

  struct Case {
    const char* a;
    const char* b;
    const char* expected;  // tags after sorting by "date"
  };
  const Case cases[] = {
      {"10", "9", "B,A"},
      {"10a", "9", "A,B"},
      {"20240305140709", "20231231235959", "B,A"},
      {"99999999999999", "100000000000000", "A,B"},
      {"-5", "3", "A,B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    TXMLNode list;
    list.AddChild("A")->AddChildWithText("date", c.a);  // the child wins over the attribute
    // With this 0 read instead of the child, the first case would give A,B, since 0 is below 9.
    list.GetChild(0)->SetAttr("date", "0");
    list.AddChild("B")->SetAttr("date", c.b);
    list.SortByKeys("date");
    EXPECT_EQ(Tags(list), c.expected);
  }

  TXMLNode tagged;
  AddTags(tagged, {"x", "y", "z"});
  tagged.GetChild(0)->SetTagValue(2);
  tagged.GetChild(1)->SetTagValue(3);
  tagged.GetChild(2)->SetTagValue(1);
  // Blanks separate keys as commas do. [OTHER] decides nothing here, so the tag values 3, 2, 1
  // give y,x,z.
  tagged.SortByKeys("[OTHER] -[TAG]");
  EXPECT_EQ(Tags(tagged), "y,x,z");
}

TEST(XmlSort, PlainListsSortWithoutTouchingTheTree) {
  TXMLNode tree;
  AddTags(tree, {"c", "a", "b"});
  TXMLNodeList list;
  for (TXMLNode* child : tree) list.Add(child);
  list.GetObjectNode();
  list.SortByKeys("[NAME]");
  EXPECT_EQ(Tags(list), "a,b,c");
  EXPECT_EQ(Tags(tree), "c,a,b");
  list.ReverseChildren();
  EXPECT_EQ(Tags(list), "c,b,a");
}

TEST(XmlSort, CompareTimeStamps) {
  TXMLNode missing, older, newer, same;
  older.SetAttr("tm", "20240101000000");
  newer.SetAttr("tm", "20240102000000");
  same.SetAttr("tm", "20240101000000");
  // A node without a stamp counts as older than one that has it, and two without compare as equal.
  EXPECT_LT(missing.CompareTimeStamps(&older), 0);
  EXPECT_GT(older.CompareTimeStamps(&missing), 0);
  EXPECT_LT(older.CompareTimeStamps(&newer), 0);
  EXPECT_EQ(older.CompareTimeStamps(&same), 0);
  EXPECT_EQ(missing.CompareTimeStamps(&missing), 0);
  EXPECT_FALSE(older.MergeWith(&newer));
}

}  // namespace
}  // namespace orv
