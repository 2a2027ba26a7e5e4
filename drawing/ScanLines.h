#pragma once

#include <QFont>
#include <QImage>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "drawing/ScanTypes.h"

class QIODevice;
class QPainter;
class QRect;

namespace orv {

// A 32-bit software drawing surface reached through one pointer per pixel row.
// It wraps a QImage somebody else owns or owns one itself. The image is
// Format_ARGB32, whose memory order (blue, green, red, opacity) is TScanColor's.
// Every drawing operation writes straight into the rows while direct access is
// active (every constructor leaves it active).
class TScanLines {
 public:
  // Wraps Bitmap (not owned; converted to ARGB32 in place when needed) and
  // registers the surface as "X-BMP.<width>x<height>".
  static std::unique_ptr<TScanLines> Create(QImage& bitmap);
  // An owned, uncleared surface of that size.
  static std::unique_ptr<TScanLines> CreateSize(int width, int height);
  // A glyph surface: Text in white on black (the red channel is the coverage).
  static std::unique_ptr<TScanLines> CreateText(const std::string& text, const QFont& font,
                                                bool measureInk = false);
  // Loads a picture file; throws std::runtime_error when it cannot be read.
  static std::unique_ptr<TScanLines> CreateFromFile(const std::string& fileName);
  // Loads a picture from the whole stream, Ext (".png", ".bmp"...) as format hint.
  static std::unique_ptr<TScanLines> CreateFromStream(QIODevice& stream, const std::string& ext);

  virtual ~TScanLines();
  TScanLines(const TScanLines&) = delete;
  TScanLines& operator=(const TScanLines&) = delete;

  // --- Surface ---------------------------------------------------------------
  void BeginUpdate();
  void EndUpdate();
  bool Updating() const { return active_; }
  TScanColor* GetScanLine(int y) const;
  TScanColor* GetRow(int y) const { return GetScanLine(y); }
  TScanColor* GetLine(int y) const { return GetScanLine(y); }
  int Width() const { return Bounds.right; }
  int Height() const { return Bounds.bottom; }
  void Clear();
  void ClearWhite();
  void LoadPicture(const std::string& fileName);
  void LoadPictureStream(QIODevice& stream, const std::string& ext);
  void DrawTo(QPainter& canvas) const;
  void DrawToRect(QPainter& canvas, const TRect& dest, const TRect& source) const;
  void SetFontSize(int pointSize);
  void SetName(const std::string& name);
  static uint32_t ScanColorToBGRA(TScanColor c) { return c.Value(); }

  QImage* Bitmap() const { return bitmap_; }
  const QFont& Font() const { return font_; }
  void SetFont(const QFont& font) { font_ = font; }

  // --- Rasteriser --------------------------------------------------------------
  void FillRectXY(int x1, int y1, int x2, int y2, TScanColor color);
  void FillRect(const TRect& r, TScanColor color) {
    FillRectXY(r.left, r.top, r.right, r.bottom, color);
  }
  void Fill(TScanColor color) { FillRectXY(0, 0, Width(), Height(), color); }
  void DrawBox(const TRect& r, int borderWidth, TScanColor borderColor, TScanColor fillColor);
  TRect Line(int x1, int y1, int x2, int y2, TScanColor color);
  TRect LineP(TPoint p1, TPoint p2, TScanColor color) {
    return Line(p1.x, p1.y, p2.x, p2.y, color);
  }
  void LineAA(double x1, double y1, double x2, double y2, TScanColor color);
  TRect Polygon(const std::vector<TPoint>& points, TScanColor edgeColor, TScanColor fillColor);
  void DrawArrowHead(TPoint p, int direction, int size, TScanColor edgeColor, TScanColor fillColor);
  void DrawTriangle(const TRect& r, int direction, TScanColor edgeColor, TScanColor fillColor);
  void DrawCapsule(int x1, int y1, int r1, int x2, int y2, int r2, TScanColor edgeColor,
                   TScanColor fillColor, uint8_t edgeWidth = 1, uint8_t hatch = 0);
  void DrawRoundRect(const TRect& r, int radius, int borderWidth, int shadowWidth,
                     TScanColor borderColor, TScanColor fillColor);
  void FillCircle(TPoint c, double radius, TScanColor color);
  void DrawCircle(TPoint c, double borderWidth, double radius, TScanColor borderColor,
                  TScanColor fillColor);
  void Tile(const TRect& dest, const TScanLines& source, bool mirror);
  void GrayOut(const TRect& r, int percent, int low, int high);
  TRect DrawCross(TPoint p, int border, int halfSize, TScanColor borderColor, TScanColor color);
  TRect DrawPlusMinus(bool plus, TPoint p, int border, int size, TScanColor borderColor,
                      TScanColor fillColor);

  // --- Glyphs and shape texts ----------------------------------------------------
  TRect DrawText(TPoint p, TClockAnchor anchor, const std::string& text, TScanColor color,
                 bool measureInk = false, bool useCache = true, bool measureOnly = false);
  void ClearTextCache();
  size_t TextCacheSize() const { return textCache_.size(); }
  TRect DrawShapeCode(std::string_view text, TPoint p, TScanColor color, TClockAnchor anchor,
                      uint8_t opacity = 255);
  // Mode 1 solid, 0 texture, -1 invert.
  TRect PaintShapeCode(int mode, std::string_view text, TScanColor color, const TScanLines* texture,
                       TPoint textureOrigin, TPoint p, TClockAnchor anchor, uint8_t opacity);

  TRect Bounds;      // (0, 0, Width, Height) taken when direct access begins
  TRect InkRect;     // part of a glyph or tile source that is copied
  std::string Text;  // for a glyph surface, the text it was rendered from

 protected:
  // For subclasses: a surface over Bitmap (not owned; converted to ARGB32 in
  // place when needed) with direct access begun, unregistered.
  explicit TScanLines(QImage& bitmap);

 private:
  TScanLines() = default;
  void Attach(QImage* image, bool owned);
  void AddToRegistry(const std::string& name);
  void RemoveFromRegistry();
  void CopyPictureRows(const QImage& picture);
  // The drawable size: nothing while direct access is inactive.
  int RowsWidth() const { return active_ ? Bounds.right : 0; }
  int RowsHeight() const { return int(rows_.size()); }
  void PlotAA(int px, int py, double c, double k, bool full, TScanColor color);
  template <bool Steep>
  void WuRun(int from, int to, double i, double g, double k, bool full, TScanColor color);
  void SpanRaw(int y, int x1, int x2, TScanColor color);
  const TScanLines& Glyph(const std::string& text, bool measureInk, bool useCache,
                          std::unique_ptr<TScanLines>& scratch);

  QImage* bitmap_ = nullptr;
  std::unique_ptr<QImage> owned_;
  QFont font_;
  bool active_ = false;
  std::vector<TScanColor*> rows_;
  std::map<std::string, std::unique_ptr<TScanLines>> textCache_;
};

// The names of live surfaces, in registration order, with their surfaces.
std::vector<std::pair<std::string, const TScanLines*>>& ScanLinesRegistry();

// Writes the names still registered, one a line, to "_leaks.txt" in
// LogsFolder; nothing is written when none is left. Opens the file with the
// desktop's viewer when OpenWithShell is set (developer mode). Returns whether
// a report was written.
bool WriteScanLinesLeaks(const std::filesystem::path& logsFolder, bool openWithShell);
// The same, opened with the desktop's viewer in developer mode. Called at
// shutdown by the start-up sequence.
bool WriteScanLinesLeaks(const std::filesystem::path& logsFolder);

}  // namespace orv
