/*
 * Picks the class of a new profile node by its parent's tag alone; without a parent, the base
 * class decides.
 */
#include "sound/SoundFontProfile.h"

namespace orv {

std::unique_ptr<TXMLNode> TSoundFontProfile::CreateChildNode(std::string_view tag,
                                                             TXMLNode* parent) {
  if (parent != nullptr && parent->Tag() == "presets")
    return std::make_unique<sound_font::TPreset>(tag);
  if (parent != nullptr && parent->Tag() == "combos")
    return std::make_unique<sound_font::TCombo>(tag);
  return TXmlDataFile::CreateChildNode(tag, parent);
}

}  // namespace orv
