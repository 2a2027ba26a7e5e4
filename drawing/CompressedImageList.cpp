/*
 * Turns a list of equal-sized pictures into one compressed byte block and back. Add brings a
 * picture to ARGB32 and to the list's size, so WriteData can copy bare pixel rows with no
 * per-picture header, and ReadData can cut the inflated block into pictures by arithmetic alone.
 * ReadData checks the whole block before it touches the list, so a refused block leaves the old
 * pictures in place.
 */
#include "drawing/CompressedImageList.h"

#include <zlib.h>

#include <QPainter>
#include <cstring>
#include <stdexcept>

namespace orv {

namespace {

// Two signature bytes and three 4-byte numbers: 2 + 3 * 4 = 14.
constexpr int kHeaderSize = 14;

void PutInt(QByteArray& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.append(char((v >> (8 * i)) & 0xFF));
}

// The cast to uint8_t matters where char is signed: a byte of $80 would otherwise be widened with
// its sign and set the higher bits. The caller makes sure that four bytes follow At.
uint32_t GetInt(const QByteArray& in, int at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(in[at + i])) << (8 * i);
  return v;
}

// The unpacked length is not known beforehand, so the output grows by up to 4096 bytes a round
// until zlib reports something other than Z_OK.
QByteArray Inflate(const QByteArray& stored) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) throw std::runtime_error("image list: zlib failed to start");
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stored.data()));
  z.avail_in = uInt(stored.size());
  QByteArray out;
  char chunk[4096];
  int status = Z_OK;
  while (status == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = sizeof chunk;
    status = inflate(&z, Z_NO_FLUSH);
    out.append(chunk, qsizetype(sizeof chunk - z.avail_out));
    if (status == Z_BUF_ERROR && z.avail_in == 0) break;
  }
  inflateEnd(&z);
  // Input that stops before the end of the stream lands here too, after inflateEnd has released
  // zlib's memory.
  if (status != Z_STREAM_END) throw std::runtime_error("image list: the stored data is damaged");
  return out;
}

}  // namespace

TCompressedImageList::TCompressedImageList(std::string name, int width, int height)
    : name_(std::move(name)), width_(width), height_(height) {}

void TCompressedImageList::Add(const QImage& picture) {
  QImage p = picture.convertToFormat(QImage::Format_ARGB32);
  if (p.width() != width_ || p.height() != height_) {
    p = p.scaled(width_, height_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_ARGB32);
  }
  pictures_.push_back(p);
}

QImage TCompressedImageList::Picture(int index) const {
  if (index < 0 || index >= Count()) return {};
  return pictures_[size_t(index)];
}

void TCompressedImageList::Draw(QPainter& canvas, int x, int y, int index) const {
  if (index < 0 || index >= Count()) return;
  canvas.drawImage(x, y, pictures_[size_t(index)]);
}

QByteArray TCompressedImageList::WriteData() const {
  QByteArray raw("Li");
  PutInt(raw, uint32_t(Count()));
  PutInt(raw, uint32_t(width_));
  PutInt(raw, uint32_t(height_));
  for (const QImage& p : pictures_) {
    for (int y = 0; y < height_; ++y) {
      raw.append(reinterpret_cast<const char*>(p.constScanLine(y)), qsizetype(width_) * 4);
    }
  }
  // compressBound gives the largest possible result; compress2 then sets size to the real length,
  // to which the buffer is cut.
  uLongf size = compressBound(uLong(raw.size()));
  QByteArray stored(qsizetype(size), Qt::Uninitialized);
  if (compress2(reinterpret_cast<Bytef*>(stored.data()), &size,
                reinterpret_cast<const Bytef*>(raw.constData()), uLong(raw.size()),
                Z_BEST_COMPRESSION) != Z_OK) {
    throw std::runtime_error("image list: compression failed");
  }
  stored.resize(qsizetype(size));
  return stored;
}

void TCompressedImageList::ReadData(const QByteArray& stored) {
  QByteArray raw = Inflate(stored);
  if (raw.size() < kHeaderSize || raw[0] != 'L' || raw[1] != 'i') {
    throw std::runtime_error("image list: not a list stream");
  }
  uint32_t count = GetInt(raw, 2), w = GetInt(raw, 6), h = GetInt(raw, 10);
  // Within the limits tested below the product is at most about 6.7e12, so it fits 64 bits. Two
  // pictures of 16 x 16 need 2 * 16 * 16 * 4 = 2048 bytes after the header; a longer block is
  // refused as well as a shorter one.
  uint64_t bytes = uint64_t(count) * w * h * 4;
  if (w > 4096 || h > 4096 || count > 100000 || uint64_t(raw.size()) - kHeaderSize != bytes) {
    throw std::runtime_error("image list: the picture data has the wrong size");
  }
  width_ = int(w);
  height_ = int(h);
  pictures_.clear();
  const char* at = raw.constData() + kHeaderSize;
  for (uint32_t i = 0; i < count; ++i) {
    QImage p(width_, height_, QImage::Format_ARGB32);
    for (int y = 0; y < height_; ++y, at += qsizetype(width_) * 4) {
      std::memcpy(p.scanLine(y), at, size_t(width_) * 4);
    }
    pictures_.push_back(p);
  }
}

}  // namespace orv
