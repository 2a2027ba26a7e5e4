#pragma once

#include "foundation/xml/xml_file.h"

namespace orv {

class TBassSynth2;

// The description of the sound font's presets and preset combinations: an
// XML document with the root "sfp" ("presets", "combos"). The synthesiser
// does not read it; the administrator that loads it tells it the synthesiser.
class TSoundFontProfile : public TXmlDataFile {
 public:
  TSoundFontProfile() : TXmlDataFile("sfp") {}

  TBassSynth2* Synth = nullptr;
};

}  // namespace orv
