/*
 * Checks the program and drum lists built by FillPatchList and the name lookups just outside their
 * ranges.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instruments/PatchNames.h"

namespace orv {
namespace {

TEST(PatchNames, FillPatchListGivesProgramsAndDrumKeys) {
  // The stale entry must vanish: filling replaces the list.
  std::vector<TPatchItem> list{{"stale", 9}};
  FillPatchList(list, kPatchListPrograms, "");
  ASSERT_EQ(list.size(), 112u);
  EXPECT_EQ(list[5].Text, "Chorus Piano ");
  EXPECT_EQ(list[24].Text, "Guitar (nylon)");
  EXPECT_EQ(list[111].Text, "Shanai");
  EXPECT_EQ(list[111].Value, 111);

  FillPatchList(list, kPatchListDrums, "> ");
  // Drum keys run from 35 to 81, so 81 - 35 + 1 = 47.
  ASSERT_EQ(list.size(), 47u);
  EXPECT_EQ(list[0].Value, 35);
  EXPECT_EQ(list[0].Text, "> Acoustic Bass Drum");
  EXPECT_EQ(list[46].Text, "> Open Triangle");
  EXPECT_EQ(list[46].Value, 81);

  // An unknown kind empties the list.
  FillPatchList(list, 3, "");
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(GetPatchName(112), "");
  EXPECT_EQ(GetDrumName(34), "");
  EXPECT_EQ(GetDrumName(40), "ElectricSnare");
}

}  // namespace
}  // namespace orv
