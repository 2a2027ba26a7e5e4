#pragma once

#include <QByteArray>
#include <QImage>
#include <functional>
#include <memory>
#include <string>

#include "drawing/Colors.h"

class QWidget;

namespace orv {

class TXMLNode;

// Draws the picture of a "paint:<provider>.<argument>" name into bytes
// (encoded, PNG for what is drawn); leaving bytes empty means no picture.
using TImageProvider = std::function<void(const std::string& argument, QByteArray& bytes)>;

// An object below the main window that can answer image names (course
// administrators).
class IImageRequest {
 public:
  virtual ~IImageRequest() = default;
  virtual bool RequestImage(const std::string& name, QByteArray& bytes) = 0;
};

// The image request of every page view: the application's own images, the
// resource store, sprites and swatches, the administrators. False when none
// knows the name (in developer mode bytes then hold a "MISSING" picture).
bool LoadHtmlImage(const std::string& name, QByteArray& bytes);
// Registered "paint:" providers, "stream=N" pictures, "appimages:" shapes and
// "glyph:" button icons (searched below control, the main window when none).
bool GetAppImage(const std::string& name, QByteArray& bytes, bool cache, QWidget* control);
// Adds or replaces a provider; an empty provider disables the name.
void RegisterImageProvider(const std::string& name, TImageProvider provider);
void ClearImageCache();
// "MISSING: <name>" in black on yellow.
bool MakeMissingImage(const std::string& name, QByteArray& bytes);
// The built-in sprites (black on white, or "<sprite>#RRGGBB" in the colour
// written in the platform's byte order), "TCOLOR_<size>:<colour>" swatches and
// "distro_logo"; empty when the name is none of these.
QByteArray GetSpriteImage(const std::string& name);
// "DOT" 1 x 1, "N" N x N, "WxH"; empty for anything else.
QByteArray MakeColorSwatch(const std::string& size_text, TColor colour);
// "Label=WxH:codes": false (and 0 x 0) without "=", "x" and ":" in this order
// or for a zero size.
bool ParseSpriteSize(const std::string& text, int& width, int& height);
// The sprite drawn in colour on background with margins around it; a null
// image when its size cannot be read.
QImage RenderSprite(const std::string& text, TColor colour, TColor background, int margin_x = 0,
                    int margin_y = 0);
QByteArray RenderSpriteStream(const std::string& text, TColor colour, TColor background);
// "appimages:<shape>?<parameters>" as a node tagged with the shape and holding
// the parameters as children; nullptr when the name is not of that form.
std::unique_ptr<TXMLNode> ParseAppImageUrl(const std::string& name);
bool DrawDotImage(const TXMLNode& parameters, QByteArray& bytes);
bool DrawRectImage(const TXMLNode& parameters, QByteArray& bytes);
// The icon of the button named name (lower-cased) below control.
bool FindGlyphImage(const std::string& name, QWidget* control, QByteArray& bytes);
// Asks the image-request objects below the main window in tree order.
bool AskAdminsForImage(const std::string& name, QByteArray& bytes);
// PNG bytes of a picture.
QByteArray ImageToPng(const QImage& image);

}  // namespace orv
