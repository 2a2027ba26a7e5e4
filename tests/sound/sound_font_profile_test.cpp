// The sound-font profile's node classes follow the element they are made in.

#include <gtest/gtest.h>

#include "sound/BassSynth.h"
#include "sound/SoundFontProfile.h"

namespace orv {
namespace {

// The tags a, b and c occur under presets, under combos and directly under the root, so only the
// parent can decide the class of a node.
TEST(SoundFontProfile, PresetsAndCombosGetTheirClassesByParentElement) {
  TSoundFontProfile profile;
  ASSERT_TRUE(profile.SetSource(
      "<sfp><presets><a/><b n='1'/><c>x</c></presets><combos><a/><b/><c/></combos>"
      "<a/><b/><c/></sfp>"));
  EXPECT_EQ(profile.Tag(), "sfp");
  const TXMLNode* presets = profile.FindNode("presets", false);
  const TXMLNode* combos = profile.FindNode("combos", false);
  ASSERT_NE(presets, nullptr);
  ASSERT_NE(combos, nullptr);
  ASSERT_EQ(presets->Count(), 3);
  ASSERT_EQ(combos->Count(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NE(dynamic_cast<sound_font::TPreset*>(presets->GetChild(i)), nullptr) << i;
    EXPECT_NE(dynamic_cast<sound_font::TCombo*>(combos->GetChild(i)), nullptr) << i;
  }
  int plain = 0;
  for (const TXMLNode* child : profile) {
    // Leaves out the two containers, so `plain` counts just the root's own a, b and c, which must
    // be neither presets nor combos.
    if (child == presets || child == combos) continue;
    EXPECT_EQ(dynamic_cast<const sound_font::TPreset*>(child), nullptr);
    EXPECT_EQ(dynamic_cast<const sound_font::TCombo*>(child), nullptr);
    ++plain;
  }
  EXPECT_EQ(plain, 3);
  EXPECT_EQ(presets->GetChild(2)->GetText(), "x");
  // Parsing only builds the node tree; the preset lists, the combo list and the synth stay empty
  // after SetSource.
  EXPECT_EQ(profile.PresetLists[0].Count(), 0);
  EXPECT_EQ(profile.PresetLists[1].Count(), 0);
  EXPECT_EQ(profile.Combos.Count(), 0);
  EXPECT_EQ(profile.Synth, nullptr);
}

}  // namespace
}  // namespace orv
