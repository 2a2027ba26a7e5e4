#pragma once

// Dot-map pictures in page texts. A tag
//   <dotmap img="scale.png" dotmap="scale_dots.xml" d1x=10 d1y=20 ...>
// becomes an image element showing the picture with numbered dots drawn on
// it, followed by one legend line per dot in the reader's language. Finished
// pictures stay cached for the rest of the run and are named in the image
// source as "Stream=" + their registry number, which the page images resolve.
// Used on the GUI thread.

#include <QImage>
#include <memory>
#include <string>
#include <string_view>

#include "drawing/RegisteredPicture.h"
#include "foundation/xml/XmlNode.h"

namespace orv {

// One cached dot map (tag "m"): the attributes of the tag that created it, the
// definition as its "dotmap" child and the finished picture. TagValue is 1
// while the tag's dot positions are still to be merged, 0 afterwards.
class TDotMapEntry : public TXMLNode {
 public:
  TDotMapEntry() : TXMLNode("m") {}
  // Empty bytes when the base picture could not be loaded.
  std::unique_ptr<TRegisteredPicture> Picture;
};

// Replaces every "<dotmap ...>" tag of Text by its rendering; a tag without
// a closing ">" ends the search and stays.
void ExpandDotMaps(std::string& text);
// The same for texts of page books. Texts are UTF-8 throughout, so there is
// nothing to convert.
void ExpandDotMapsUTF8(std::string& text);
// The image element and legend lines of one tag text; empty when there is no
// resource store or the tag names no "img" or no "dotmap".
std::string RenderDotMap(std::string_view tag_text);
// The cache ("maps"), created on first use and kept until exit.
TXMLNode* DotMapCache();

// Steps of RenderDotMap.
// Appends the definition resource named by the entry's "dotmap" attribute as
// its "dotmap" child; nothing when the resource is missing.
void LoadDotMapDefinition(TDotMapEntry& entry);
// Loads the base picture, clips it, draws the dots and keeps the encoded
// picture (in the base picture's format) as the entry's registered picture.
void PaintDotMapPicture(TDotMapEntry& entry);
// Clip "left,top,right,bottom": cuts the picture down to that rectangle; any
// other text, or a rectangle without width or height, leaves it as it is.
void ClipDotMap(QImage& picture, std::string_view clip);
// A yellow disc with the dot's number at its "x" and "y"; a dot at x = 0 or
// y = 0 is not drawn.
void DrawDotMapDot(QImage& picture, const TXMLNode& dot);

// Makes the catalogue and the page renderer expand dot maps (start-up).
void InstallDotMaps();

}  // namespace orv
