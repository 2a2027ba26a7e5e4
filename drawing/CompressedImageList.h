#pragma once

#include <QByteArray>
#include <QImage>
#include <string>
#include <vector>

class QPainter;

namespace orv {

// An image list of equal-sized pictures whose stored form is one zlib stream
// (maximum compression) of the list stream: "Li", the picture count, width
// and height as 32-bit little-endian numbers, then every picture row by row
// from the top, 4 bytes a pixel in the order blue, green, red, alpha.
class TCompressedImageList {
 public:
  TCompressedImageList(std::string name, int width, int height);

  const std::string& Name() const { return name_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  int Count() const { return int(pictures_.size()); }

  // Adds a picture, scaled to the list's size when it differs.
  void Add(const QImage& picture);
  // The picture (ARGB32), or a null image for an index out of range.
  QImage Picture(int index) const;
  // Draws picture Index with its transparency at (X, Y).
  void Draw(QPainter& canvas, int x, int y, int index) const;

  QByteArray WriteData() const;
  // Replaces the pictures by the stored data; throws std::runtime_error when
  // the data is not a valid stored list.
  void ReadData(const QByteArray& stored);

 private:
  std::string name_;
  int width_;
  int height_;
  std::vector<QImage> pictures_;
};

}  // namespace orv
