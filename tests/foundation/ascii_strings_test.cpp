/*
 * Checks the string list sorted and unsorted: how Add places a line, what Find reports on a miss,
 * and how switching sorting on reorders the lines already there.
 */
#include "foundation/AsciiStrings.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(TAsciiStrings, SortedListUsesByteOrderAndIgnoresDuplicates) {
  TAsciiStrings lines;
  lines.SetSorted(true);
  lines.SetDuplicates(TAsciiStrings::TDuplicates::dupIgnore);
  // Six lines go in and five stay. Bytes compare as unsigned, so the line starting with 0xC3 sorts
  // after b.
  for (const char* line : {"b=1", "a=2", "B=3", "\xC3\xA9=4", "a=2", "_=5"}) lines.Add(line);

  const std::vector<std::string> expected = {"B=3", "_=5", "a=2", "b=1", "\xC3\xA9=4"};
  EXPECT_EQ(lines.Lines(), expected);
  int index = -1;
  EXPECT_TRUE(lines.Find("a=2", index));
  EXPECT_EQ(index, 2);
  EXPECT_FALSE(lines.Find("A=2", index));
  EXPECT_EQ(index, 0);  // where it would go
  EXPECT_EQ(lines.IndexOf("b=1"), 3);
  EXPECT_EQ(lines.IndexOf("b=2"), -1);
  EXPECT_EQ(lines.Text(), "B=3\r\n_=5\r\na=2\r\nb=1\r\n\xC3\xA9=4\r\n");
}

TEST(TAsciiStrings, UnsortedListKeepsOrderUntilSorted) {
  TAsciiStrings lines;
  lines.Add("z");
  lines.Add("a");
  lines.Add("a");
  lines.Insert(0, "m");
  EXPECT_EQ(lines.IndexOf("a"), 2);
  lines.Delete(0);
  lines.SetSorted(true);
  EXPECT_EQ(lines.Lines(), (std::vector<std::string>{"a", "a", "z"}));
  EXPECT_EQ(lines.Add("a"), 0);  // duplicates accepted by default
  EXPECT_EQ(lines.Count(), 4);
  // A position chosen by the caller could break the order, so Insert throws on a sorted list.
  EXPECT_THROW(lines.Insert(0, "x"), std::logic_error);
}

}  // namespace
}  // namespace orv
