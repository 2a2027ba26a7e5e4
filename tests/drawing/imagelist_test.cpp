/*
 * Checks the image lists by looking them up by name, reading and drawing their pictures, and
 * sending a small list through its stored form and back. WriteData turns a list into compressed
 * bytes, and ReadData fills another list from them, taking over count and size. The icon test also
 * saves a sheet of the drawn pictures, so that they can be looked at.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>

#include "drawing/ImageLists.h"
#include "tests/drawing/TestPixels.h"

namespace orv {
namespace {

TEST(ImageLists, FindsTheListWhateverTheLetterCase) {
  TCompressedImageList* list = FindImageList("png_128");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(FindImageList("PNG_128"), list);
  EXPECT_EQ(FindImageList("png_128"), list);  // a second call makes nothing new
  EXPECT_EQ(FindImageList("png_64"), nullptr);
}

TEST(ImageLists, Png128HoldsThirtyThreeIcons) {
  TCompressedImageList* list = FindImageList("png_128");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Count(), 33);
  QImage sheet(128 * 6, 128 * 6, QImage::Format_ARGB32);
  sheet.fill(Qt::white);
  QPainter painter(&sheet);
  for (int i = 0; i < list->Count(); ++i) {
    QImage p = list->Picture(i);
    ASSERT_EQ(p.size(), QSize(128, 128));
    int ink = 0, coloured = 0;
    for (int y = 0; y < 128; ++y)
      for (int x = 0; x < 128; ++x) {
        QRgb c = p.pixel(x, y);
        if (qAlpha(c) > 0) ++ink;
        // Faint pixels are not judged for colour, and channel values up to 40 still pass as black.
        if (qAlpha(c) > 128 && (qRed(c) > 40 || qGreen(c) > 40 || qBlue(c) > 40)) ++coloured;
      }
    EXPECT_GT(ink, 500) << "icon " << i;
    EXPECT_EQ(coloured, 0) << "icon " << i << " is not black on transparent";
    // Six icons to a row: icon 32 goes to column 2 of row 5, at x 256 and y 640, inside the
    // 768-pixel sheet.
    list->Draw(painter, (i % 6) * 128, (i / 6) * 128, i);
  }
  painter.end();
  QDir().mkpath(ORV_TEST_OUTPUT_DIR);
  sheet.save(ORV_TEST_OUTPUT_DIR "/png_128_icons.png");
}

TEST(ImageLists, StoredFormRoundTrips) {
  TCompressedImageList list("test", 5, 3);
  for (int i = 0; i < 3; ++i) {
    QImage p(5, 3, QImage::Format_ARGB32);
    // Colour depends on x, y and i, so swapped rows, columns or pictures would show. Alpha reaches
    // at most 50 + 120 + 4 = 174.
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) p.setPixel(x, y, qRgba(x * 40, y * 80, i * 100, 50 + i * 60 + x));
    list.Add(p);
  }
  QByteArray stored = list.WriteData();
  ASSERT_GE(stored.size(), 2);
  // These two bytes are the zlib header for deflate at its strongest compression.
  EXPECT_EQ(uint8_t(stored[0]), 0x78);
  EXPECT_EQ(uint8_t(stored[1]), 0xDA);
  // Begins empty and 1 by 1, so the count and size checked below must come from the stored data.
  TCompressedImageList back("back", 1, 1);
  back.ReadData(stored);
  EXPECT_EQ(back.Count(), 3);
  EXPECT_EQ(back.Width(), 5);
  EXPECT_EQ(back.Height(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(back.Picture(i), list.Picture(i)) << i;
  EXPECT_TRUE(back.Picture(3).isNull());
}

TEST(ImageLists, DamagedStoredDataThrows) {
  TCompressedImageList list("test", 4, 4);
  list.Add(QImage(4, 4, QImage::Format_ARGB32));
  QByteArray stored = list.WriteData();
  TCompressedImageList back("back", 4, 4);
  // Half a stream still has a good header and fails by ending early; the text in the next check
  // fails at the header.
  EXPECT_THROW(back.ReadData(stored.left(stored.size() / 2)), std::runtime_error);
  EXPECT_THROW(back.ReadData(QByteArray("not zlib")), std::runtime_error);
}

}  // namespace
}  // namespace orv
