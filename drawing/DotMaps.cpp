/*
 * Replaces dot-map tags in a text by HTML. ExpandDotMaps cuts a tag out and inserts what
 * RenderDotMap returns, which comes from an entry in a process-wide cache looked up by id. On a
 * miss CreateEntry loads the definition, merges the tag's positions and paints and encodes the
 * picture, once for that entry. The legend is built anew at each rendering, so it follows a change
 * of language while the picture is reused.
 */
#include "drawing/DotMaps.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <charconv>
#include <cmath>
#include <vector>

#include "foundation/AppStrings.h"
#include "foundation/Conversions.h"
#include "foundation/CurrentLanguage.h"
#include "foundation/ProcessState.h"
#include "foundation/Resources.h"
#include "foundation/TagScanner.h"
#include "foundation/TextEscapes.h"
#include "foundation/TextHelpers.h"
#include "foundation/ui/ResourceImages.h"
#include "foundation/xml/XmlFile.h"
#include "platform/Dialogs.h"

namespace orv {

namespace {

// The space at the end belongs to the match, so a longer tag name such as "<dotmaps" is left
// alone.
constexpr std::string_view kDotMapStart = "<dotmap ";
// Limits the positions read from a tag (d1 to d50), not the number of dots in a definition.
constexpr int kMaxTagDots = 50;
// Disc and number colours: yellow fill, maroon ring, black digits.
constexpr QRgb kDotFill = qRgb(0xFF, 0xFF, 0x00);
constexpr QRgb kDotRing = qRgb(0x80, 0x00, 0x00);

// The attributes an entry copies from the tag that created it.
constexpr std::string_view kCopiedAttrs[] = {"img", "dotmap", "width", "height", "align", "clip"};

// A plain decimal integer ("-" allowed in front) that fits an int.
bool ReadDotCoordinate(const std::string& text, int& value) {
  if (!IsNumeric(text)) return false;
  // from_chars reports a number too large for an int as an error, and the comparison with the end
  // refuses text left over after the digits.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// The number a dot shows: its tag without the leading "d" ("d7" -> "7").
std::string DotNumber(const TXMLNode& dot) {
  // At most two characters are kept, which suits the disc that DrawDotMapDot sizes for "99". The
  // length test spares an empty tag, on which substr(1) would throw.
  return dot.Tag().size() > 1 ? dot.Tag().substr(1, 2) : std::string();
}

TXMLNode* FindDots(TXMLNode& entry) {
  return entry.FindNode("dotmap > dots", false);
}

TDotMapEntry* FindEntry(TXMLNode& cache, const std::string& id) {
  for (TXMLNode* child : cache) {
    if (child->Tag() == "m" && child->GetAttr("id") == id)
      return dynamic_cast<TDotMapEntry*>(child);
  }
  return nullptr;
}

// Writes the tag's dot positions d1x/d1y ... into the definition, up to the
// first pair that is not a pair of integers.
void MergeTagDots(TDotMapEntry& entry, std::string_view tag_text) {
  // Without a loaded definition there is nothing to merge the positions into.
  TXMLNode* dots = FindDots(entry);
  if (dots == nullptr) return;
  for (int n = 1; n <= kMaxTagDots; ++n) {
    const std::string name = "d" + std::to_string(n);
    int x = 0;
    int y = 0;
    // Numbering must have no gaps: with d1, d2 and d4 in the tag, the loop returns at d3 and d4 is
    // not read.
    if (!ReadDotCoordinate(GetTagAttr(tag_text, name + "x"), x) ||
        !ReadDotCoordinate(GetTagAttr(tag_text, name + "y"), y)) {
      return;
    }
    TXMLNode* dot = dots->FindNode(name, true);
    dot->SetAttrInt64("x", x);
    dot->SetAttrInt64("y", y);
  }
}

// The order matters. The attributes come first because loading reads "dotmap" and painting reads
// "img" and "clip"; the positions are merged before painting because the picture is encoded just
// once. The cache owns the entry, and it stays there even when its definition or picture could not
// be loaded, so a later tag with the same id does not try again.
TDotMapEntry* CreateEntry(TXMLNode& cache, const std::string& id, std::string_view tag_text) {
  auto* entry = static_cast<TDotMapEntry*>(cache.InsertNode(std::make_unique<TDotMapEntry>(), -1));
  if (entry == nullptr) return nullptr;
  entry->SetTagValue(1);
  entry->SetAttr("id", id);
  for (std::string_view name : kCopiedAttrs) entry->SetAttr(name, GetTagAttr(tag_text, name));
  LoadDotMapDefinition(*entry);
  entry->SetTagValue(0);
  MergeTagDots(*entry, tag_text);
  PaintDotMapPicture(*entry);
  return entry;
}

// "<p><img src="Stream=N" [width=..] [height=..] [align=..] border="0">".
std::string ImageElement(TDotMapEntry& entry) {
  // PaintDotMapPicture sets Picture on both of its ways out, so the pointer is valid here; after a
  // failed load the number refers to an empty picture.
  std::string html = "<p><img src=\"Stream=" + std::to_string(entry.Picture->RefNumber()) + "\"";
  for (std::string_view name : {"width", "height", "align"}) {
    const std::string value = entry.GetAttr(name);
    if (!value.empty()) html += " " + std::string(name) + "=\"" + HtmlEscape(value) + "\"";
  }
  return html + " border=\"0\">";
}

// One line per dot that has a text in the language (or in English).
std::string LegendLines(TDotMapEntry& entry) {
  std::string html;
  TXMLNode* dots = FindDots(entry);
  if (dots == nullptr) return html;
  const std::string language = CurrentLanguage("eng");
  for (const TXMLNode* dot : *dots) {
    std::string text = dot->GetPathText(language);
    // The fallback is made dot by dot, so one legend can mix the reader's language with English.
    if (text.empty()) text = dot->GetPathText("eng");
    if (text.empty()) continue;
    html += "\r\n<p>(" + DotNumber(*dot) + ") " + text;
  }
  return html;
}

QByteArray Encode(const QImage& picture, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, format);
  return bytes;
}

std::unique_ptr<TXMLNode>& CacheRoot() {
  static std::unique_ptr<TXMLNode> root;
  return root;
}

}  // namespace

void ExpandDotMaps(std::string& text) {
  size_t position = 0;
  while (true) {
    const size_t start = text.find(kDotMapStart, position);
    if (start == std::string::npos) return;
    const size_t end = text.find('>', start);
    if (end == std::string::npos) return;
    // A copy, because the erase below changes the text a view would point into. The tag ends at
    // the first ">", so an attribute value cannot contain one.
    const std::string tag = text.substr(start, end - start + 1);
    text.erase(start, tag.size());
    const std::string html = RenderDotMap(tag);
    // A tag that renders to nothing simply disappears from the text.
    if (!html.empty()) text.insert(start, html);
    // What the tag produced is not searched again: a legend line may read
    // like a tag.
    position = start + html.size();
  }
}

void ExpandDotMapsUTF8(std::string& text) {
  ExpandDotMaps(text);
}

std::string RenderDotMap(std::string_view tag_text) {
  if (Resources == nullptr) return {};
  const std::string image = GetTagAttr(tag_text, "img");
  const std::string definition = GetTagAttr(tag_text, "dotmap");
  if (image.empty() || definition.empty()) return {};
  std::string id = GetTagAttr(tag_text, "id");
  // Tags without an id share an entry when they name the same definition. The first of them fixes
  // the picture, size and dot positions; later ones with that id get the same result whatever
  // their own attributes say.
  if (id.empty()) id = definition;
  TXMLNode& cache = *DotMapCache();
  TDotMapEntry* entry = FindEntry(cache, id);
  if (entry == nullptr) entry = CreateEntry(cache, id, tag_text);
  if (entry == nullptr) return {};
  return ImageElement(*entry) + LegendLines(*entry) + "\r\n";
}

TXMLNode* DotMapCache() {
  std::unique_ptr<TXMLNode>& root = CacheRoot();
  if (!root) {
    // The reference registry must outlive the cached pictures, which leave it
    // when the cache is freed at exit: make sure it is built first.
    RefToObject("1");
    root = std::make_unique<TXMLNode>("maps");
  }
  return root.get();
}

void LoadDotMapDefinition(TDotMapEntry& entry) {
  if (Resources == nullptr) return;
  const std::unique_ptr<TXmlFile> file = Resources->GetXmlFile(entry.GetAttr("dotmap"));
  if (!file) return;
  // A plain node: the definition belongs to the cache, not to a file.
  auto definition = std::make_unique<TXMLNode>("dotmap");
  // The file object is freed on return, so its content moves to the new node. The loop takes child
  // 0 repeatedly and relies on each adoption removing it from the file.
  definition->AssignAttrs(file.get(), true);
  while (file->Count() > 0) definition->AdoptChild(file->GetChild(0), -1);
  entry.InsertNode(std::move(definition), -1);
}

void PaintDotMapPicture(TDotMapEntry& entry) {
  const std::string image = entry.GetAttr("img");
  std::unique_ptr<QImage> picture;
  const char* format = nullptr;
  // The format follows from the name, in lower case, and is kept for encoding the finished
  // picture.
  if (Resources != nullptr && image.find(".png") != std::string::npos) {
    picture = GetPng(*Resources, image);
    format = "PNG";
  }
  if (!picture && Resources != nullptr && image.find(".bmp") != std::string::npos) {
    picture = GetBitmap(*Resources, image);
    format = "BMP";
  }
  if (!picture) {
    if (IsDeveloperMode())
      ShowMessage("AppDotMap - image format only supports BMP and PNG " + image);
    entry.Picture = std::make_unique<TRegisteredPicture>(QByteArray());
    return;
  }
  // Clipping comes before the dots, so their positions count from the corner of the clipped
  // picture. With clip "100,50,300,200" the picture becomes 200 x 150, and a dot at (10, 20) marks
  // point (110, 70) of the base picture.
  ClipDotMap(*picture, entry.GetAttr("clip"));
  // QPainter cannot draw on palette pictures, so the picture gets a 32-bit format first, with
  // alpha where it had some.
  picture->convertTo(picture->hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  if (const TXMLNode* dots = FindDots(entry)) {
    for (const TXMLNode* dot : *dots) DrawDotMapDot(*picture, *dot);
  }
  entry.Picture = std::make_unique<TRegisteredPicture>(Encode(*picture, format));
}

void ClipDotMap(QImage& picture, std::string_view clip) {
  std::vector<int> sides;
  size_t start = 0;
  while (true) {
    const size_t comma = clip.find(',', start);
    // For the last part comma is npos and the length becomes huge; substr cuts it at the end of
    // the text. An empty clip gives a single part and so fails the test for four.
    sides.push_back(StrToIntOrZero(TrimText(clip.substr(start, comma - start))));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (sides.size() != 4) return;
  const int width = sides[2] - sides[0];
  const int height = sides[3] - sides[1];
  if (width <= 0 || height <= 0) return;
  picture = picture.copy(sides[0], sides[1], width, height);
}

void DrawDotMapDot(QImage& picture, const TXMLNode& dot) {
  const int x = static_cast<int>(dot.GetAttrInt64("x"));
  const int y = static_cast<int>(dot.GetAttrInt64("y"));
  if (x == 0 || y == 0) return;
  QPainter painter(&picture);
  QFont font = painter.font();
  font.setPointSize(12);
  font.setBold(false);
  font.setItalic(false);
  font.setUnderline(false);
  painter.setFont(font);
  // Measured for the picture as the paint device, so that the widths match the resolution the text
  // is drawn with.
  const QFontMetrics metrics(font, &picture);
  const int size = std::max(metrics.horizontalAdvance(QStringLiteral("99")), metrics.height());
  // A size of 20 gives radius 14 and a disc 28 wide, about the diagonal of a 20 x 20 square, so
  // the corners of a two-digit number stay inside. One-digit dots get the same disc.
  const int radius = static_cast<int>(std::lrint(0.7 * size));
  painter.setPen(QPen(QColor(kDotRing), 1));
  painter.setBrush(QColor(kDotFill));
  painter.drawEllipse(QRect(x - radius, y - radius, 2 * radius, 2 * radius));
  const QString number = QString::fromStdString(DotNumber(dot));
  painter.setBrush(Qt::NoBrush);
  painter.setPen(Qt::black);
  // Centres the number by its own width. drawText expects the baseline, hence the ascent added to
  // the top.
  const int left = x - metrics.horizontalAdvance(number) / 2;
  const int top = y - metrics.height() / 2;
  painter.drawText(left, top + metrics.ascent(), number);
}

void InstallDotMaps() {
  // The expander receives a constant text, so the tags are replaced in a copy.
  SetDotMapExpander([](const std::string& text) {
    std::string expanded = text;
    ExpandDotMapsUTF8(expanded);
    return expanded;
  });
}

}  // namespace orv
