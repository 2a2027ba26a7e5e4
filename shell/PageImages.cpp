/*
 * Turns an image name from a page into encoded picture bytes. LoadHtmlImage tries the sources in a
 * fixed order, GetAppImage, the resource store, GetSpriteImage and the objects below the main
 * window, and the first one to give bytes wins. Throughout, empty bytes mean "no picture", and
 * several callers test the bytes and not the returned bool. Two caches keyed by the request name
 * hold finished pictures, one for GetAppImage and one for GetSpriteImage; results of the resource
 * store and of the administrators are not kept here.
 */
#include "shell/PageImages.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QFontMetrics>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cctype>
#include <map>
#include <utility>
#include <vector>

#include "drawing/RegisteredPicture.h"
#include "drawing/ScanLines.h"
#include "drawing/ShapeCodes.h"
#include "foundation/Conversions.h"
#include "foundation/DebugLog.h"
#include "foundation/ProcessState.h"
#include "foundation/Resources.h"
#include "foundation/TextHelpers.h"
#include "foundation/ui/Distro.h"
#include "foundation/xml/XmlNode.h"
#include "shell/MainFormRef.h"

namespace orv {

namespace {

// Built on first use, so a provider can be registered from a static initialiser in another source
// file whatever the order of initialisation.
std::vector<std::pair<std::string, TImageProvider>>& ImageProviders() {
  static std::vector<std::pair<std::string, TImageProvider>> providers;
  return providers;
}

// Filled by GetAppImage with non-empty results only, so a name that failed is tried again at the
// next request.
std::map<std::string, QByteArray>& ImageCache() {
  static std::map<std::string, QByteArray> cache;
  return cache;
}

// Sprites, coloured sprites and swatches made so far, by request name.
std::map<std::string, QByteArray>& SpriteCache() {
  static std::map<std::string, QByteArray> sprites;
  return sprites;
}

// The ten sprites pages name.
const std::vector<std::pair<std::string, std::string_view>>& SpriteNames() {
  static const std::vector<std::pair<std::string, std::string_view>> names = {
      {"Flat18x47", kShapeFlat18x47},   {"DoubleFlat33x47", kShapeDoubleFlat33x47},
      {"Sharp26x43", kShapeSharp26x43}, {"DoubleSharp23x22", kShapeDoubleSharp23x22},
      {"Star12x12", kShapeStar12x12},   {"Sharp9x21", kShapeSharp9x21},
      {"Flat8x19", kShapeFlat8x19},     {"BlackBb", kShapeBlackBb},
      {"BlackEb", kShapeBlackEb},       {"QuarterRest", kShapeQuarterRest}};
  return names;
}

// The name must match exactly, including case. The pointer refers to an entry of the static list
// and so stays valid.
const std::string_view* FindSprite(const std::string& name) {
  for (const auto& [sprite, code] : SpriteNames()) {
    if (sprite == name) return &code;
  }
  return nullptr;
}

bool PictureByNumber(const std::string& name, QByteArray& bytes) {
  // Both "stream=" and "stream:" are seven characters long, so one offset serves both:
  // "stream=1234" gives "1234".
  const std::string number = name.substr(7, 20);
  const auto* picture = RefToObjectOf<TRegisteredPicture>(number);
  if (picture == nullptr) return false;
  bytes = picture->Bytes();
  return !bytes.isEmpty();
}

void PaintByProvider(const std::string& rest, QByteArray& bytes) {
  // Only the first dot separates: "clock.12.30" calls provider "clock" with "12.30". Without a dot
  // the whole text is the provider and the argument is empty.
  const size_t dot = rest.find('.');
  const std::string provider = rest.substr(0, dot);
  const std::string argument = dot == std::string::npos ? "" : rest.substr(dot + 1);
  for (const auto& [name, routine] : ImageProviders()) {
    if (name == provider && routine) {
      routine(argument, bytes);
      return;
    }
  }
}

QImage SurfacePicture(const TScanLines& surface) {
  // A deep copy, because the callers' surface goes away when they return and the picture must
  // outlive it.
  return surface.Bitmap() != nullptr ? surface.Bitmap()->copy() : QImage();
}

int SizeParameter(const TXMLNode& parameters) {
  // The size comes from page text, so it is bounded before a surface is made: 0 becomes 1, 9999
  // becomes 4096, and a missing size gives 25.
  return std::clamp(parameters.GetPathInt("size", 25), 1, 4096);
}

// "dot" gives 1 x 1, "16" gives 16 x 16 and "16x8" gives 16 x 8. When it returns false, width may
// already have been written, so the outputs count only on true.
bool ParseSwatchSize(const std::string& text, int& width, int& height) {
  const std::string upper = UpperCaseAscii(text);
  if (upper == "DOT") {
    width = height = 1;
    return true;
  }
  auto number = [](const std::string& digits, int& value) {
    // At most five digits, so std::stoi cannot overflow or throw. Signs and blanks are refused
    // here, and zero by the test below.
    if (digits.empty() || digits.size() > 5 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return false;
    value = std::stoi(digits);
    return value > 0;
  };
  const size_t x = upper.find('X');
  if (x == std::string::npos) {
    if (!number(upper, width)) return false;
    height = width;
    return true;
  }
  return number(upper.substr(0, x), width) && number(upper.substr(x + 1), height);
}

QByteArray ColouredSprite(const std::string& name) {
  const size_t hash = name.find('#');
  // Six characters must follow the "#"; whatever comes after them is ignored.
  if (hash == std::string::npos || name.size() < hash + 7) return {};
  const std::string hex = name.substr(hash + 1, 6);
  // The cast matters: std::isxdigit is undefined for a negative char, which a non-ASCII byte in
  // the name could be.
  if (!std::all_of(hex.begin(), hex.end(), [](char c) { return std::isxdigit(uint8_t(c)); }))
    return {};
  const std::string_view* code = FindSprite(name.substr(0, hash));
  if (code == nullptr) return {};
  const TColor colour = TColor(std::stoul(hex, nullptr, 16));
  return RenderSpriteStream(std::string(*code), colour, clWhite);
}

// Searches depth first and expects name in lower case and bytes empty. A control that matches but
// gives no icon does not end the search; its children and then its siblings are still tried.
bool SearchGlyph(const std::string& name, QWidget* control, QByteArray& bytes) {
  if (control->objectName().toLower().toStdString() == name) {
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
      if (!button->icon().isNull())
        bytes = ImageToPng(button->icon().pixmap(button->iconSize()).toImage());
    }
    if (!bytes.isEmpty()) return true;
  }
  for (QObject* child : control->children()) {
    if (auto* widget = qobject_cast<QWidget*>(child)) {
      if (SearchGlyph(name, widget, bytes)) return true;
    }
  }
  return false;
}

// The store's buffer is shared: its bytes are copied. A 222-byte "sign"
// picture is a placeholder and counts as missing.
bool FromResourceStore(const std::string& name, QByteArray& bytes) {
  TMemoryStream* stream = nullptr;
  if (Resources == nullptr || !Resources->TryGetBuffer(name, stream) || stream == nullptr)
    return false;
  const std::string& data = stream->Bytes();
  if (data.empty()) return false;
  if (data.size() == 222 && LowerCaseAscii(name).find("sign") != std::string::npos) return false;
  bytes = QByteArray(data.data(), qsizetype(data.size()));
  return true;
}

bool AskBelow(QObject* object, const std::string& name, QByteArray& bytes) {
  // An object that answers image requests speaks for all below it: its children are not asked, but
  // the search goes on with its siblings when it gives nothing. Its return value is not used, only
  // the bytes count.
  if (auto* admin = dynamic_cast<IImageRequest*>(object)) {
    admin->RequestImage(name, bytes);
    return !bytes.isEmpty();
  }
  for (QObject* child : object->children()) {
    if (AskBelow(child, name, bytes)) return true;
  }
  return false;
}

}  // namespace

QByteArray ImageToPng(const QImage& image) {
  QByteArray bytes;
  // A null picture gives empty bytes, so a failed drawing reaches the callers as "no picture".
  if (image.isNull()) return bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

void RegisterImageProvider(const std::string& name, TImageProvider provider) {
  for (auto& [known, routine] : ImageProviders()) {
    // The existing entry is overwritten, so a name occurs once in the list. An empty routine stays
    // there and is passed over by PaintByProvider.
    if (known == name) {
      routine = std::move(provider);
      return;
    }
  }
  ImageProviders().emplace_back(name, std::move(provider));
}

void ClearImageCache() {
  // Pictures held by SpriteCache stay.
  ImageCache().clear();
}

// Looks in the cache first, even when cache is false: that flag only decides whether a new result
// is stored. The prefix selects the source without regard to case, and bytes is left untouched
// when false is returned.
bool GetAppImage(const std::string& name, QByteArray& bytes, bool cache, QWidget* control) {
  const auto cached = ImageCache().find(name);
  if (cached != ImageCache().end()) {
    bytes = cached->second;
    return true;
  }
  // Each request draws into a buffer of its own: a provider may ask for
  // another image while it draws.
  QByteArray drawn;
  const std::string lower = LowerCaseAscii(name);
  bool keep = cache;
  if (lower.starts_with("stream=") || lower.starts_with("stream:")) {
    PictureByNumber(name, drawn);
    // Not cached, so each request reads the registered picture's present bytes.
    keep = false;
  } else if (lower.starts_with("paint:")) {
    PaintByProvider(name.substr(6), drawn);
    // A provider name or argument containing "nocache", in lower case, is drawn anew each time,
    // even if the caller asked for caching.
    if (name.find("nocache") != std::string::npos) keep = false;
  }
  if (drawn.isEmpty()) {
    if (std::unique_ptr<TXMLNode> shape = ParseAppImageUrl(name)) {
      // ParseAppImageUrl has put the tag in lower case. Any other shape draws nothing, and the
      // request fails below.
      if (shape->Tag() == "dot") DrawDotImage(*shape, drawn);
      if (shape->Tag() == "rect") DrawRectImage(*shape, drawn);
    }
  }
  if (drawn.isEmpty() && lower.starts_with("glyph:")) {
    QWidget* root = control != nullptr ? control : ApplicationMainForm();
    if (root != nullptr)
      FindGlyphImage(LowerCaseAscii(TrimText(name.substr(6))).substr(0, 100), root, drawn);
  }
  if (drawn.isEmpty()) return false;
  bytes = drawn;
  // The key is the name as written, so two spellings that differ in case have separate entries.
  if (keep) ImageCache()[name] = drawn;
  return true;
}

// Accepts two forms of parameters. "appimages:Dot.png?size=16&col_fill=red" gives a node "dot"
// with the children size and col_fill; "appimages:dot?<size>16</size>" is parsed as XML inside a
// "dot" element.
std::unique_ptr<TXMLNode> ParseAppImageUrl(const std::string& name) {
  const size_t colon = name.find(':');
  if (colon == std::string::npos || colon <= 6 ||
      LowerCaseAscii(name.substr(0, colon)) != "appimages")
    return nullptr;
  const std::string rest = name.substr(colon + 1);
  // Starting at 1 demands at least one character before the question mark.
  const size_t question = rest.find('?', 1);
  if (question == std::string::npos) return nullptr;
  std::string shape = LowerCaseAscii(rest.substr(0, question));
  // Drops a file extension, so "dot.png" and "dot" mean the same shape.
  shape = shape.substr(0, shape.find('.'));
  const std::string parameters = rest.substr(question + 1);
  if (shape.empty()) return nullptr;
  if (parameters.size() > 7 && parameters.front() == '<' && parameters.back() == '>') {
    auto node = std::make_unique<TXMLNode>(shape);
    if (!node->SetSource("<" + shape + ">" + parameters + "</" + shape + ">")) return nullptr;
    return node;
  }
  if (parameters.find('=') == std::string::npos) return nullptr;
  auto node = std::make_unique<TXMLNode>(shape);
  // The semicolon separates only when there is no "&" at all; otherwise it is part of a value.
  const char separator = parameters.find('&') != std::string::npos ? '&' : ';';
  size_t start = 0;
  // The last token ends at parameters.size(), which sets start one past it and ends the loop.
  // Empty tokens, as in "a=1&&b=2", add nothing.
  while (start <= parameters.size()) {
    size_t end = parameters.find(separator, start);
    if (end == std::string::npos) end = parameters.size();
    const std::string token = TrimText(parameters.substr(start, end - start));
    const size_t equals = token.find('=');
    if (equals != std::string::npos) {
      const std::string key = TrimText(token.substr(0, equals));
      // Decoded after splitting, so an encoded separator or "=" stays inside its value. The key is
      // taken as written.
      if (!key.empty()) node->AddChildWithText(key, UrlDecode(token.substr(equals + 1)));
    } else if (!token.empty()) {
      // A word without "=" becomes a child without text.
      node->AddChild(token);
    }
    start = end + 1;
  }
  return node;
}

bool DrawDotImage(const TXMLNode& parameters, QByteArray& bytes) {
  const int size = SizeParameter(parameters);
  auto surface = TScanLines::CreateSize(size, size);
  surface->Clear();
  const TScanColor fill = StringToColor32(parameters.GetPathText("col_fill"));
  const TScanColor border = StringToColor32(parameters.GetPathText("col_border"));
  const double ring = parameters.GetPathFloat("border", 1.0);
  // The default keeps the circle inside the picture: for size 25 the centre is 12 and the radius
  // 11.75.
  const double radius = parameters.GetPathFloat("radius", size * 0.47);
  surface->DrawCircle({size / 2, size / 2}, ring, radius, border, fill);
  bytes = ImageToPng(SurfacePicture(*surface));
  return !bytes.isEmpty();
}

bool DrawRectImage(const TXMLNode& parameters, QByteArray& bytes) {
  const int size = SizeParameter(parameters);
  auto surface = TScanLines::CreateSize(size, size);
  surface->Clear();
  // The size parameter sets the picture, while width and height set the box in it. They default to
  // 0, so a page has to give them to get a box.
  TRect box{0, 0, parameters.GetPathInt("width", 0), parameters.GetPathInt("height", 0)};
  const int margin = parameters.GetPathInt("margin", 0);
  if (margin > 0)
    box = {box.left + margin, box.top + margin, box.right - margin, box.bottom - margin};
  surface->DrawBox(box, parameters.GetPathInt("border", 0),
                   StringToColor32(parameters.GetPathText("col_border")),
                   StringToColor32(parameters.GetPathText("col_fill")));
  bytes = ImageToPng(SurfacePicture(*surface));
  return !bytes.isEmpty();
}

bool FindGlyphImage(const std::string& name, QWidget* control, QByteArray& bytes) {
  if (control == nullptr || name.empty()) return false;
  return SearchGlyph(name, control, bytes);
}

bool AskAdminsForImage(const std::string& name, QByteArray& bytes) {
  QWidget* form = ApplicationMainForm();
  return form != nullptr && AskBelow(form, name, bytes);
}

bool ParseSpriteSize(const std::string& text, int& width, int& height) {
  width = height = 0;
  const size_t equals = text.find('=');
  // Each search starts behind the previous mark and is skipped once one is missing; npos + 1 would
  // wrap to 0 and search from the beginning. "Flat=18x47:..." gives 18 and 47.
  const size_t x = equals == std::string::npos ? equals : text.find('x', equals + 1);
  const size_t colon = x == std::string::npos ? x : text.find(':', x + 1);
  if (colon == std::string::npos) return false;
  auto digits = [&text](size_t from, size_t to) {
    int value = 0;
    // Reading stops at the first character that is not a digit. The bound checked before each step
    // keeps the value at 999999 or below, well within an int.
    for (size_t i = from; i < to && value < 100000; ++i) {
      if (text[i] < '0' || text[i] > '9') break;
      value = value * 10 + (text[i] - '0');
    }
    return value;
  };
  // Kept in locals until both are known to be good, so a failure leaves the 0 x 0 set at the
  // start.
  const int w = digits(equals + 1, x);
  const int h = digits(x + 1, colon);
  if (w == 0 || h == 0) return false;
  width = w;
  height = h;
  return true;
}

QImage RenderSprite(const std::string& text, TColor colour, TColor background, int margin_x,
                    int margin_y) {
  int width = 0;
  int height = 0;
  if (!ParseSpriteSize(text, width, height)) return {};
  // The margins count on both sides: an 18 x 47 sprite with margins 2 and 3 gives a 22 x 53
  // picture.
  auto surface = TScanLines::CreateSize(width + 2 * margin_x, height + 2 * margin_y);
  surface->Fill(ColorToColor32(background));
  surface->DrawShapeCode(text, {margin_x, margin_y}, ColorToColor32(colour), 0, 255);
  return SurfacePicture(*surface);
}

QByteArray RenderSpriteStream(const std::string& text, TColor colour, TColor background) {
  return ImageToPng(RenderSprite(text, colour, background));
}

QByteArray MakeColorSwatch(const std::string& size_text, TColor colour) {
  int width = 0;
  int height = 0;
  if (!ParseSwatchSize(size_text, width, height)) return {};
  QImage picture(width, height, QImage::Format_ARGB32);
  picture.fill(ToQColor(colour));
  return ImageToPng(picture);
}

// Tries the cache, the exact sprite names, "TCOLOR_", "#" and "distro_logo" in this order.
QByteArray GetSpriteImage(const std::string& name) {
  auto& sprites = SpriteCache();
  const auto made = sprites.find(name);
  if (made != sprites.end()) return made->second;
  QByteArray bytes;
  if (const std::string_view* code = FindSprite(name)) {
    bytes = RenderSpriteStream(std::string(*code), clBlack, clWhite);
  } else if (UpperCaseAscii(name).starts_with("TCOLOR_")) {
    const size_t colon = name.find(':');
    if (colon == std::string::npos) return {};
    const std::string number = name.substr(colon + 1, 100);
    // The size lies between the seven-character prefix and the colon: "TCOLOR_16x8:255" makes a 16
    // x 8 swatch of colour 255. The prefix holds no colon, so colon - 7 cannot go below zero.
    bytes = MakeColorSwatch(name.substr(7, colon - 7), TColor(StrToIntOrZero(number)));
  } else if (name.find('#') != std::string::npos) {
    bytes = ColouredSprite(name);
  } else if (name == "distro_logo") {
    // The logo may change with the branding: asked for anew each time.
    const TMemoryStream* logo = Distro != nullptr ? Distro->GetLogoStream() : nullptr;
    return logo != nullptr ? QByteArray::fromStdString(logo->Bytes()) : QByteArray();
  }
  // Failures are not stored, so unknown names from pages do not fill the cache.
  if (!bytes.isEmpty()) sprites[name] = bytes;
  return bytes;
}

bool MakeMissingImage(const std::string& name, QByteArray& bytes) {
  const QString text = QString::fromStdString("MISSING: " + (name.empty() ? "NO IMAGE URL" : name));
  QFont font("Arial", 10);
  const QFontMetrics metrics(font);
  QImage picture(metrics.horizontalAdvance(text) + 20, metrics.height() + 10,
                 QImage::Format_ARGB32);
  picture.fill(Qt::yellow);
  QPainter painter(&picture);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.drawText(picture.rect(), Qt::AlignCenter, text);
  // Painting must be finished before the picture is encoded.
  painter.end();
  bytes = ImageToPng(picture);
  return true;
}

bool LoadHtmlImage(const std::string& name, QByteArray& bytes) {
  bytes.clear();
  if (GetAppImage(name, bytes, true, nullptr)) return true;
  if (FromResourceStore(name, bytes)) return true;
  // The "TCOLOR_", "#" and sprite names are reached only when neither the application images nor
  // the resource store gave a picture.
  bytes = GetSpriteImage(name);
  if (!bytes.isEmpty()) return true;
  if (AskAdminsForImage(name, bytes)) return true;
  bytes.clear();
  if (IsDeveloperMode()) {
    MakeMissingImage(name, bytes);
    LogError("Image not found (TOrvHV): " + name, true);
  }
  return false;
}

}  // namespace orv
