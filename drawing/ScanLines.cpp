/*
 * Creates, loads and copies out pixel surfaces that are drawn on through cached row pointers. The
 * factories hand an image to Attach, or load one through CopyPictureRows, and both end in
 * BeginUpdate, which takes the size and the row pointers from the image. Anything that replaces
 * the image's pixels must run while those pointers are released, so loading calls EndUpdate first.
 * A shared registry maps names to bare surface pointers; the destructor removes its own entry, and
 * whatever is left is what the leak report lists.
 */
#include "drawing/ScanLines.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QSaveFile>
#include <QUrl>
#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "foundation/ProcessState.h"
#include "foundation/TextHelpers.h"

namespace orv {

namespace {

QFont DefaultSurfaceFont() {
  QFont font(QStringLiteral("Arial"));
  font.setPointSize(10);
  return font;
}

// Throws before the caller has touched its surface, so a failed load leaves the previous picture
// in place.
QImage ReadPicture(QImageReader& reader, const std::string& what) {
  QImage picture = reader.read();
  if (picture.isNull()) {
    throw std::runtime_error("cannot read picture " + what + ": " +
                             reader.errorString().toStdString());
  }
  return picture;
}

}  // namespace

// The hour tells on which side of the point the thing lies, and the shift moves its top-left
// corner there. For 5 x 7, hour 12 gives (-2, -7): centred across, bottom edge at the point. Hours
// next to each other between the quarters, such as 1 and 2, share a corner.
TPoint AnchorShift(TClockAnchor anchor, int w, int h, bool unknownCentres) {
  switch (anchor) {
    case 0:
      return {-(w / 2), -(h / 2)};
    case 1:
    case 2:
      return {0, -h};
    case 3:
      return {0, -(h / 2)};
    case 4:
    case 5:
      return {0, 0};
    case 6:
      return {-(w / 2), 0};
    case 7:
    case 8:
      return {-w, 0};
    case 9:
      return {-w, -(h / 2)};
    case 10:
    case 11:
      return {-w, -h};
    case 12:
      return {-(w / 2), -h};
    default:
      return unknownCentres ? TPoint{-(w / 2), -(h / 2)} : TPoint{0, 0};
  }
}

std::vector<std::pair<std::string, const TScanLines*>>& ScanLinesRegistry() {
  static std::vector<std::pair<std::string, const TScanLines*>> registry;
  return registry;
}

// Expects direct access to be inactive; otherwise BeginUpdate returns at once and the rows still
// belong to the earlier image.
void TScanLines::Attach(QImage* image, bool owned) {
  if (owned) owned_.reset(image);
  bitmap_ = image;
  BeginUpdate();
}

std::unique_ptr<TScanLines> TScanLines::Create(QImage& bitmap) {
  std::unique_ptr<TScanLines> s(new TScanLines);
  s->font_ = DefaultSurfaceFont();
  // Conversion may move the pixels to new memory, so it has to come before Attach collects the row
  // pointers.
  if (!bitmap.isNull() && bitmap.format() != QImage::Format_ARGB32) {
    bitmap.convertTo(QImage::Format_ARGB32);
  }
  s->Attach(&bitmap, false);
  s->AddToRegistry("X-BMP." + std::to_string(bitmap.width()) + "x" +
                   std::to_string(bitmap.height()));
  return s;
}

TScanLines::TScanLines(QImage& bitmap) : font_(DefaultSurfaceFont()) {
  if (!bitmap.isNull() && bitmap.format() != QImage::Format_ARGB32) {
    bitmap.convertTo(QImage::Format_ARGB32);
  }
  Attach(&bitmap, false);
}

std::unique_ptr<TScanLines> TScanLines::CreateSize(int width, int height) {
  std::unique_ptr<TScanLines> s(new TScanLines);
  s->font_ = DefaultSurfaceFont();
  // Negative sizes become 0, which gives a surface without rows. The pixels start out undefined
  // until something clears or fills them.
  s->Attach(new QImage(std::max(0, width), std::max(0, height), QImage::Format_ARGB32), true);
  return s;
}

std::unique_ptr<TScanLines> TScanLines::CreateFromFile(const std::string& fileName) {
  std::unique_ptr<TScanLines> s(new TScanLines);
  s->font_ = DefaultSurfaceFont();
  s->LoadPicture(fileName);
  return s;
}

std::unique_ptr<TScanLines> TScanLines::CreateFromStream(QIODevice& stream,
                                                         const std::string& ext) {
  std::unique_ptr<TScanLines> s(new TScanLines);
  s->font_ = DefaultSurfaceFont();
  s->LoadPictureStream(stream, ext);
  return s;
}

TScanLines::~TScanLines() {
  RemoveFromRegistry();
  EndUpdate();
  ClearTextCache();
}

void TScanLines::BeginUpdate() {
  // A second call changes nothing, so a new image size is picked up only after EndUpdate.
  if (active_) return;
  int w = bitmap_ ? bitmap_->width() : 0;
  int h = bitmap_ ? bitmap_->height() : 0;
  Bounds = {0, 0, w, h};
  InkRect = Bounds;
  rows_.assign(size_t(h), nullptr);
  // scanLine() detaches the image, so the rows are the image's own memory;
  // the image is not copied while the rows are held.
  for (int y = 0; y < h; ++y)
    rows_[size_t(y)] = reinterpret_cast<TScanColor*>(bitmap_->scanLine(y));
  active_ = true;
}

void TScanLines::EndUpdate() {
  // Bounds keeps its last value here, so Width and Height still report the old size while no row
  // can be reached.
  if (!active_) return;
  rows_.clear();
  active_ = false;
}

TScanColor* TScanLines::GetScanLine(int y) const {
  // While direct access is inactive there are no rows, so every y gives null.
  if (y < 0 || y >= int(rows_.size())) return nullptr;
  return rows_[size_t(y)];
}

void TScanLines::Clear() {
  for (TScanColor* row : rows_) std::fill(row, row + Width(), TScanColor{});
}

void TScanLines::ClearWhite() {
  for (TScanColor* row : rows_) std::fill(row, row + Width(), TScanColor::FromValue(0xFFFFFFFF));
}

void TScanLines::CopyPictureRows(const QImage& picture) {
  // The assignment below drops the old pixels, and row pointers kept across it would dangle.
  EndUpdate();
  // A surface that wraps somebody else's image switches to one of its own here, so loading never
  // overwrites the wrapped image and later drawing no longer reaches it.
  if (!bitmap_ || !owned_) {
    owned_ = std::make_unique<QImage>();
    bitmap_ = owned_.get();
  }
  // 24-bit pictures get opacity 255 everywhere; 32-bit rows keep their bytes.
  QImage::Format target = picture.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
  *bitmap_ = picture.convertToFormat(target).convertToFormat(QImage::Format_ARGB32);
  BeginUpdate();
}

void TScanLines::LoadPicture(const std::string& fileName) {
  // The length test also keeps the suffix start, size minus 4, from wrapping below zero. "abc.bmp"
  // has 7 characters and passes; "ab.bmp" has 6 and does not.
  QImageReader reader(QString::fromStdString(fileName));
  // A ".bmp" name longer than 6 characters goes to the bitmap loader first;
  // every other name is found out from its content.
  if (fileName.size() > 6 && LowerCaseAscii(fileName.substr(fileName.size() - 4)) == ".bmp") {
    reader.setFormat("bmp");
  }
  QImage picture = ReadPicture(reader, fileName);
  CopyPictureRows(picture);
}

void TScanLines::LoadPictureStream(QIODevice& stream, const std::string& ext) {
  // Sequential devices cannot seek and are read from where they stand.
  if (stream.isSequential() == false) stream.seek(0);
  QImageReader reader(&stream);
  std::string format = LowerCaseAscii(ext);
  // ".PNG" and "png" both end up as "png".
  if (!format.empty() && format[0] == '.') format.erase(0, 1);
  if (!format.empty()) reader.setFormat(QByteArray::fromStdString(format));
  reader.setDecideFormatFromContent(true);
  QImage picture = ReadPicture(reader, "stream (" + ext + ")");
  CopyPictureRows(picture);
}

void TScanLines::DrawTo(QPainter& canvas) const {
  if (!bitmap_) return;
  QPainter::CompositionMode old = canvas.compositionMode();
  // Source mode copies colour and opacity as they are instead of blending. The old mode is put
  // back so that the caller's later painting is unaffected.
  canvas.setCompositionMode(QPainter::CompositionMode_Source);
  canvas.drawImage(QRect(0, 0, Width(), Height()), *bitmap_, QRect(0, 0, Width(), Height()));
  canvas.setCompositionMode(old);
}

void TScanLines::DrawToRect(QPainter& canvas, const TRect& dest, const TRect& source) const {
  if (!bitmap_) return;
  QPainter::CompositionMode old = canvas.compositionMode();
  canvas.setCompositionMode(QPainter::CompositionMode_Source);
  // The picture is scaled when the two rectangles differ in size.
  canvas.drawImage(QRect(dest.left, dest.top, dest.Width(), dest.Height()), *bitmap_,
                   QRect(source.left, source.top, source.Width(), source.Height()));
  canvas.setCompositionMode(old);
}

void TScanLines::SetFontSize(int pointSize) {
  if (!bitmap_) return;
  if (pointSize > 0) font_.setPointSize(pointSize);
}

void TScanLines::SetName(const std::string& name) {
  AddToRegistry(name);
}

void TScanLines::AddToRegistry(const std::string& name) {
  // Keeps at most one entry per surface: a renamed one loses its old name and moves to the end of
  // the list.
  RemoveFromRegistry();
  ScanLinesRegistry().emplace_back(name, this);
}

void TScanLines::RemoveFromRegistry() {
  auto& registry = ScanLinesRegistry();
  // Matches by pointer because several surfaces may carry the same name.
  std::erase_if(registry, [this](const auto& entry) { return entry.second == this; });
}

bool WriteScanLinesLeaks(const std::filesystem::path& logsFolder, bool openWithShell) {
  const auto& registry = ScanLinesRegistry();
  if (registry.empty()) return false;
  std::string text;
  for (const auto& entry : registry) text += entry.first + "\n";
  std::filesystem::path file = logsFolder / "_leaks.txt";
  // The target file is replaced only at commit, which also fails after a write error, so an
  // earlier report survives a failed attempt.
  QSaveFile out(QString::fromStdString(file.string()));
  if (!out.open(QIODevice::WriteOnly)) return false;
  out.write(text.data(), qint64(text.size()));
  if (!out.commit()) return false;
  if (openWithShell) QDesktopServices::openUrl(QUrl::fromLocalFile(out.fileName()));
  return true;
}

}  // namespace orv

namespace orv {

bool WriteScanLinesLeaks(const std::filesystem::path& logsFolder) {
  return WriteScanLinesLeaks(logsFolder, IsDeveloperMode());
}

}  // namespace orv
