#pragma once

#include <QPointer>

#include <array>
#include <memory>
#include <string_view>

#include "foundation/xml/XmlFile.h"
#include "foundation/xml/XmlNodeList.h"

namespace orv {

class TBassSynth2;

namespace sound_font {

// One preset of the sound font, as the profile file describes it.
class TPreset : public TXMLNode {
 public:
  using TXMLNode::TXMLNode;
};

// A combination of presets.
class TCombo : public TXMLNode {
 public:
  using TXMLNode::TXMLNode;
};

}  // namespace sound_font

// Lists of profile nodes; they hold, never own.
class TPresetList : public TXMLNodeList {};
class TComboList : public TXMLNodeList {};

// The description of the sound font's presets and preset combinations: an
// XML document with the root "sfp" ("presets", "combos"). The synthesiser
// does not read it; the administrator that loads it tells it the synthesiser.
class TSoundFontProfile : public TXmlDataFile {
 public:
  TSoundFontProfile() : TXmlDataFile("sfp") {}

  // Children of a "presets" element are presets, of a "combos" element
  // combinations; everything else is a plain node.
  std::unique_ptr<TXMLNode> CreateChildNode(std::string_view tag, TXMLNode* parent) override;

  // Borrowed: nil once the synthesiser is gone.
  QPointer<TBassSynth2> Synth;
  std::array<TPresetList, 2> PresetLists;
  TComboList Combos;
};

}  // namespace orv
