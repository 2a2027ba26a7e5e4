// Text glyphs and run-length shape texts laid onto a TScanLines surface.

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <array>

#include "drawing/ScanLines.h"
#include "drawing/ShapeRunTable.h"

namespace orv {

// Draws two kinds of marks onto the rows of a TScanLines: text, which Qt renders white on black so
// that the red channel can serve as coverage, and shapes, decoded from a string of run-length
// codes. DrawText gets its picture through Glyph, which can keep rendered texts in textCache_
// until ClearTextCache. PaintShapeCode has ParseShapeHeader read the size and origin, then walks
// the codes and paints their runs clipped to the surface. The run lengths of the letter codes come
// from one table, built on the first call and shared afterwards.
const std::array<int, 256>& ShapeRunTable() {
  static const std::array<int, 256> table = BuildShapeRunTable();
  return table;
}

// Three groups of characters share one scale: ' ' to 'A' for background, 'C' to 'd' for
// foreground, 'f' to 'x' for lengthening the current run. Each climbs in single steps and then
// doubles: 'C' is 1, 'E' is 3, 'b' is 32, 'c' is 64, 'd' is 128. The third group steps singly only
// to 16, at 'u', so it needs 'v' for 32.
std::array<int, 256> BuildShapeRunTable() {
  std::array<int, 256> t;
  t.fill(1);
  for (int c = ' '; c <= '?'; ++c) t[size_t(c)] = c - ' ' + 1;
  t['@'] = 64;
  t['A'] = 128;
  t['B'] = 10000;
  for (int c = 'C'; c <= 'b'; ++c) t[size_t(c)] = c - 'C' + 1;
  t['c'] = 64;
  t['d'] = 128;
  t['e'] = 10000;
  for (int c = 'f'; c <= 'u'; ++c) t[size_t(c)] = c - 'f' + 1;
  t['v'] = 32;
  t['w'] = 64;
  t['x'] = 128;
  t['y'] = 10000;
  return t;
}

std::unique_ptr<TScanLines> TScanLines::CreateText(const std::string& text, const QFont& font,
                                                   bool /*measureInk*/) {
  std::unique_ptr<TScanLines> s(new TScanLines);
  s->font_ = font;
  s->Text = text;
  QString qtext = QString::fromStdString(text);
  QFontMetrics metrics(font);
  int w = metrics.horizontalAdvance(qtext);
  int h = metrics.height();
  auto* image = new QImage(std::max(0, w), std::max(0, h), QImage::Format_ARGB32);
  // Empty text has no width and gives a null image, which can be neither filled nor painted.
  if (!image->isNull()) {
    image->fill(Qt::black);
    QPainter painter(image);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(0, metrics.ascent(), qtext);
  }
  s->Attach(image, true);
  return s;
}

void TScanLines::ClearTextCache() {
  textCache_.clear();
}

// The result refers either into the cache or to scratch, so the caller must keep scratch alive
// while it uses the glyph. With useCache false an already cached picture is still used, but a new
// one is not stored.
const TScanLines& TScanLines::Glyph(const std::string& text, bool measureInk, bool useCache,
                                    std::unique_ptr<TScanLines>& scratch) {
  // Keyed by the exact text, the font and its size: "Ab" is not "AB", and a
  // size change renders anew.
  std::string key = text + '\x01' + font_.toString().toStdString();
  auto found = textCache_.find(key);
  if (found != textCache_.end()) return *found->second;
  auto glyph = CreateText(text, font_, measureInk);
  if (!useCache) {
    scratch = std::move(glyph);
    return *scratch;
  }
  return *textCache_.emplace(key, std::move(glyph)).first->second;
}

TRect TScanLines::DrawText(TPoint p, TClockAnchor anchor, const std::string& text, TScanColor color,
                           bool measureInk, bool useCache, bool measureOnly) {
  std::unique_ptr<TScanLines> scratch;
  const TScanLines& glyph = Glyph(text, measureInk, useCache, scratch);
  TRect r = glyph.InkRect;
  TPoint shift = AnchorShift(anchor, glyph.Width(), glyph.Height(), true);
  r = {r.left + shift.x + p.x, r.top + shift.y + p.y, r.right + shift.x + p.x,
       r.bottom + shift.y + p.y};
  // The rectangle is returned unclipped, here and after painting, so measuring and drawing report
  // the same place.
  if (measureOnly) return r;
  const int A = color.a;
  const int x0 = std::max(0, r.left), x1 = std::min(r.right, RowsWidth());
  if (x0 >= x1) return r;
  for (int y = std::max(0, r.top); y < std::min(r.bottom, RowsHeight()); ++y) {
    const TScanColor* src = glyph.GetScanLine(y - r.top);
    if (!src) continue;
    TScanColor* row = rows_[size_t(y)];
    for (int x = x0; x < x1; ++x) {
      // Coverage times the colour's alpha: 200 with alpha 128 gives 25600 / 255 = 100. Only full
      // coverage at alpha 255 reaches 255 and takes the plain copy below.
      int a = src[x - r.left].r * A / 255;
      if (a == 0) continue;
      TScanColor& px = row[x];
      if (a == 255) {
        px = color;
        continue;
      }
      for (int ch = 0; ch < 3; ++ch)
        px[ch] = uint8_t(MulDiv(px[ch], 255 - a, 255) + MulDiv(color[ch], a, 255));
    }
  }
  return r;
}

TRect TScanLines::DrawShapeCode(std::string_view text, TPoint p, TScanColor color,
                                TClockAnchor anchor, uint8_t opacity) {
  return PaintShapeCode(1, text, color, nullptr, {0, 0}, p, anchor, opacity);
}

namespace {

struct ShapeHeader {
  int width = 0, height = 0, x0 = 0, y0 = 0;
  size_t dataStart = 0;
  bool began = false;  // the data began
  bool error = false;  // a field was missing or not a number
};

// Reads "name=WxH:", "name=WxH@X0xY0:" or "name=WxH,X0.Y0:". A field with no
// digit or with anything but digits and its closing characters is an error.
ShapeHeader ParseShapeHeader(std::string_view text) {
  ShapeHeader h;
  size_t i = text.find('=');
  if (i == std::string_view::npos) return h;
  ++i;
  enum Field { kWidth, kHeight, kX0, kY0 } field = kWidth;
  long long value = 0;
  int digits = 0;
  for (; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= '0' && c <= '9') {
      // The cap keeps any number of digits from overflowing and lets the value fit an int.
      value = std::min<long long>(value * 10 + (c - '0'), 1000000000);
      ++digits;
      continue;
    }
    bool closes = (field == kWidth && c == 'x') ||
                  (field == kHeight && (c == ',' || c == '@' || c == ':')) ||
                  (field == kX0 && (c == '.' || c == 'x')) || (field == kY0 && c == ':');
    if (!closes || digits == 0) {
      h.error = true;
      return h;
    }
    int v = int(value);
    value = 0;
    digits = 0;
    switch (field) {
      case kWidth:
        h.width = v;
        // The origin defaults to the middle until the header gives its own: "a=15x9:" leaves x0 =
        // 7 and y0 = 4.
        h.x0 = v / 2;
        if (v < 1) return h;
        field = kHeight;
        break;
      case kHeight:
        h.height = v;
        h.y0 = v / 2;
        if (c == ':') {
          h.began = true;
          h.dataStart = i + 1;
          return h;
        }
        field = kX0;
        break;
      case kX0:
        h.x0 = v;
        field = kY0;
        break;
      case kY0:
        h.y0 = v;
        h.began = true;
        h.dataStart = i + 1;
        return h;
    }
  }
  return h;
}

}  // namespace

TRect TScanLines::PaintShapeCode(int mode, std::string_view text, TScanColor color,
                                 const TScanLines* texture, TPoint textureOrigin, TPoint p,
                                 TClockAnchor anchor, uint8_t opacity) {
  if (text.empty()) return {};
  if (mode == 0 && (!texture || texture->Height() < 1 || texture->Width() < 1)) return {};
  ShapeHeader h = ParseShapeHeader(text);
  if (h.error) return {};
  if (!h.began) {
    // A missing or zero width after '=' gives the default rectangle; a text without '=', or one
    // that stops after a positive width, gives an empty rectangle at p.
    if (h.width < 1 && text.find('=') != std::string_view::npos) return {};
    return {p.x, p.y, p.x, p.y};
  }
  const int width = h.width;
  // Anchor -1 puts the header's origin on p; other anchors work from the size alone.
  TPoint shift = anchor == -1 ? TPoint{-h.x0, -h.y0} : AnchorShift(anchor, width, h.height, false);
  const int left = p.x + shift.x, top = p.y + shift.y;
  const int W = RowsWidth(), H = RowsHeight();

  auto paintRun = [&](int x, int r, int n, int kind) {
    int y = top + r;
    if (y < 0 || y >= H) return;
    n = std::min(n, width - x);  // a run never passes its row's end
    int sx = left + x;
    if (sx > W) return;
    n = std::min(n, W - sx);
    if (n <= 0) return;
    int skip = 0;
    // The part left of the surface is cut last. With W = 100, a run of 200 at -5 was first cut to
    // 105 and now becomes 100 pixels from 0.
    if (sx < 0) {
      skip = -sx;
      n -= skip;
      sx = 0;
      if (n <= 0) return;
    }
    TScanColor* row = rows_[size_t(y)] + sx;
    const bool foreground = kind == 2;
    // Opacity codes map 128..254 to the even weights 2..254, so code 191 gives 128.
    int w = foreground ? opacity : (kind - 127) * 2;
    if (mode == 1) {
      if (foreground && opacity == 255) {
        std::fill(row, row + n, color);
        return;
      }
      if (!foreground) w = MulDiv(w, opacity, 255);
      for (int i = 0; i < n; ++i) {
        for (int ch = 0; ch < 3; ++ch) {
          row[i][ch] =
              uint8_t(std::min(255, MulDiv(color[ch], w, 255) + MulDiv(row[i][ch], 255 - w, 255)));
        }
      }
    } else if (mode == 0) {
      const int th = texture->Height(), tw = texture->Width();
      // The second modulo keeps the row in range for a negative origin: -1 with a height of 10
      // gives 9.
      int ty = ((textureOrigin.y + r) % th + th) % th;
      int tx = std::max(0, textureOrigin.x + x + skip);
      // Near the texture's right edge the source slides back instead of wrapping: width 50, tx 45
      // and a run of 10 read from 40. A run wider than the texture is shortened to its width.
      if (tw - tx < n) {
        tx = tw - n;
        if (tx < 0) {
          tx = 0;
          n = tw;
        }
      }
      const TScanColor* line = texture->GetScanLine(ty);
      if (!line) return;
      const TScanColor* src = line + tx;
      if (foreground && opacity == 255) {
        std::copy(src, src + n, row);
        return;
      }
      for (int i = 0; i < n; ++i) {
        for (int ch = 0; ch < 3; ++ch) {
          row[i][ch] =
              uint8_t(std::min(255, MulDiv(src[i][ch], w, 255) + MulDiv(row[i][ch], 255 - w, 255)));
        }
      }
    } else {
      // Other modes invert the three colour channels, so painting the same shape twice restores
      // them.
      for (int i = 0; i < n; ++i) {
        for (int ch = 0; ch < 3; ++ch) row[i][ch] = uint8_t(255 - row[i][ch]);
      }
    }
  };

  const auto& table = ShapeRunTable();
  int x = 0, row = 0, run = 0;
  int kind = 0;  // 0 none, 1 background, 2 foreground, 128..254 an opacity code
  // Ends the current run: paints it if it is visible, moves x past it and starts the next row once
  // the width is reached. What exceeds the row is dropped, not carried over.
  auto flush = [&] {
    if ((kind == 2 || kind >= 128) && run > 0 && opacity > 0) paintRun(x, row, run, kind);
    x += run;
    run = 0;
    if (x >= width) {
      x = 0;
      ++row;
    }
    kind = 0;
  };
  auto begin = [&](int k) {
    if (kind != k) {
      flush();
      kind = k;
    }
  };
  for (size_t i = h.dataStart; i < text.size(); ++i) {
    const int c = static_cast<unsigned char>(text[i]);
    if (c < 32 || (c >= 122 && c <= 127) || c == 255) {
      // not a code
    } else if (c <= 'A') {
      begin(1);
      // At width 10, "!EB" is one row: 2 background, 3 foreground, then 'B' fills the remaining 5
      // with background.
      run += table[size_t(c)];
    } else if (c == 'B') {
      begin(1);
      run = width - x;
      flush();
    } else if (c <= 'd') {
      begin(2);
      run += table[size_t(c)];
    } else if (c == 'e') {
      begin(2);
      run = width - x;
      flush();
    } else if (c <= 'x') {
      // No begin here: the run keeps its kind. Right after a flush the kind is 0, so the code then
      // only advances x.
      run += table[size_t(c)];
    } else if (c == 'y') {
      run = width - x;
      flush();
    } else if (c >= 128) {
      // Equal neighbouring opacity codes join into one run; a different one flushes the run before
      // it.
      begin(c);
      run += 1;
    }
    if (x + run >= width) flush();
  }
  flush();
  return {left, top, left + width, top + h.height};
}

}  // namespace orv
