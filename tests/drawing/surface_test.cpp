/*
 * Checks TScanLines as a view on image pixels: row access, loading, copying to a painter and the
 * registry of live surfaces. A new surface can be drawn on at once; EndUpdate closes access to the
 * pixels and BeginUpdate opens it again. Create works on the caller's own QImage, so writes show
 * up there, while CreateSize makes a surface of its own. Wrapping surfaces enter the registry when
 * made and leave it when destroyed, and WriteScanLinesLeaks lists those that remain.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <fstream>

#include "drawing/ScanLines.h"
#include "tests/drawing/TestPixels.h"
#include "tests/support/TestEnvironment.h"

namespace orv {
namespace {

using test::Px;

TEST(ScanLinesSurface, RowAccessOutsideTheSurfaceGivesNil) {
  auto s = TScanLines::CreateSize(4, 3);
  EXPECT_EQ(s->GetScanLine(-1), nullptr);
  EXPECT_EQ(s->GetScanLine(3), nullptr);
  ASSERT_NE(s->GetScanLine(0), nullptr);
  EXPECT_EQ(s->GetRow(0), s->GetScanLine(0));
  EXPECT_EQ(s->GetLine(2), s->GetScanLine(2));
  // Row pointers lead straight into the bitmap's memory, not to a copy.
  EXPECT_EQ(reinterpret_cast<uchar*>(s->GetScanLine(1)), s->Bitmap()->scanLine(1));
}

TEST(ScanLinesSurface, ClearAndClearWhite) {
  auto s = TScanLines::CreateSize(5, 2);
  s->Clear();
  EXPECT_EQ(Px(*s, 4, 1).Value(), 0u);
  s->ClearWhite();
  EXPECT_EQ(Px(*s, 4, 1).Value(), 0xFFFFFFFFu);
}

TEST(ScanLinesSurface, WrapsAnImageAndItsMemoryOrderIsBlueGreenRedOpacity) {
  QImage image(3, 2, QImage::Format_ARGB32);
  image.fill(0);
  {
    // The surface is closed and destroyed before the image is read back.
    auto s = TScanLines::Create(image);
    s->GetScanLine(1)[2] = TScanColor::Rgba(10, 20, 30, 40);
    s->EndUpdate();
  }
  EXPECT_EQ(image.pixel(2, 1), qRgba(10, 20, 30, 40));
}

TEST(ScanLinesSurface, A24BitBmpLoadsOpaque) {
  QImage rgb(6, 4, QImage::Format_RGB888);
  rgb.fill(QColor(12, 34, 56));
  // The upper-case ending checks that the file type is recognised in any case.
  std::string file = (test::TestHome() / "PHOTO.BMP").string();
  ASSERT_TRUE(rgb.save(QString::fromStdString(file), "BMP"));
  auto s = TScanLines::CreateFromFile(file);
  ASSERT_EQ(s->Width(), 6);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(Px(*s, x, y), TScanColor::Rgba(12, 34, 56, 255));
}

TEST(ScanLinesSurface, LoadsA32BitPngWithItsOpacityFromAStream) {
  QImage argb(2, 2, QImage::Format_ARGB32);
  argb.fill(qRgba(1, 2, 3, 77));
  QByteArray bytes;
  QBuffer out(&bytes);
  out.open(QIODevice::WriteOnly);
  argb.save(&out, "PNG");
  QBuffer in(&bytes);
  in.open(QIODevice::ReadOnly);
  // Leaves the stream in the middle of the data; the picture must still load whole.
  in.seek(5);
  auto s = TScanLines::CreateFromStream(in, ".PNG");
  EXPECT_EQ(Px(*s, 1, 1), TScanColor::Rgba(1, 2, 3, 77));
}

TEST(ScanLinesSurface, UnreadablePictureThrows) {
  std::string file = (test::TestHome() / "broken.png").string();
  std::ofstream(file) << "not a picture";
  // Unreadable content and a missing file raise the same type of exception.
  EXPECT_THROW(TScanLines::CreateFromFile(file), std::runtime_error);
  EXPECT_THROW(TScanLines::CreateFromFile(file + ".missing"), std::runtime_error);
}

TEST(ScanLinesSurface, EndAndBeginUpdateRereadTheSize) {
  QImage image(4, 4, QImage::Format_ARGB32);
  auto s = TScanLines::Create(image);
  s->EndUpdate();
  EXPECT_EQ(s->GetScanLine(0), nullptr);
  // Replaces the image while access is closed. The surface refers to the QImage object itself, so
  // BeginUpdate finds the new size and sets InkRect to all of it.
  image = QImage(8, 2, QImage::Format_ARGB32);
  s->BeginUpdate();
  EXPECT_EQ(s->Width(), 8);
  EXPECT_EQ(s->Height(), 2);
  EXPECT_EQ(s->InkRect, (TRect{0, 0, 8, 2}));
}

class ScanLinesRegistryTest : public ::testing::Test {
 protected:
  // The registry is shared by the whole program, so entries left by other tests would spoil the
  // counts and the list.
  void SetUp() override { ScanLinesRegistry().clear(); }
  // A folder for each test name keeps one test's _leaks.txt from being found by another.
  std::filesystem::path Folder() {
    auto folder =
        test::TestHome() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directories(folder);
    return folder;
  }
};

TEST_F(ScanLinesRegistryTest, LeaksListsUndestroyedWrappingSurfacesInCreationOrder) {
  QImage big(640, 480, QImage::Format_ARGB32), small(32, 32, QImage::Format_ARGB32);
  QImage freed(8, 8, QImage::Format_ARGB32);
  auto a = TScanLines::Create(big);
  // Registered and destroyed at once, so it must be absent from the list.
  TScanLines::Create(freed).reset();
  auto b = TScanLines::Create(small);
  auto owned = TScanLines::CreateSize(3, 3);  // only wrapping surfaces register
  auto folder = Folder();
  ASSERT_TRUE(WriteScanLinesLeaks(folder, false));
  QFile file(QString::fromStdString((folder / "_leaks.txt").string()));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll().toStdString(), "X-BMP.640x480\nX-BMP.32x32\n");
}

TEST_F(ScanLinesRegistryTest, NoSurfaceLeftWritesNoFile) {
  {
    QImage image(4, 4, QImage::Format_ARGB32);
    auto a = TScanLines::Create(image);
  }
  auto folder = Folder();
  EXPECT_FALSE(WriteScanLinesLeaks(folder, false));
  EXPECT_FALSE(std::filesystem::exists(folder / "_leaks.txt"));
}

TEST_F(ScanLinesRegistryTest, SetNameTwiceLeavesTheSecondName) {
  // A surface of its own size isn't registered when made; naming it enters it, and a second name
  // replaces the entry instead of adding one.
  auto s = TScanLines::CreateSize(2, 2);
  s->SetName("first");
  s->SetName("second");
  ASSERT_EQ(ScanLinesRegistry().size(), 1u);
  EXPECT_EQ(ScanLinesRegistry()[0].first, "second");
  s.reset();
  EXPECT_TRUE(ScanLinesRegistry().empty());
}

}  // namespace
}  // namespace orv

#include <QPainter>

namespace orv {
namespace {

TEST(ScanLinesSurface, DrawToCopiesPixelsAsTheyAre) {
  auto s = TScanLines::CreateSize(4, 4);
  s->Clear();
  s->GetScanLine(1)[1] = TScanColor::Rgba(10, 20, 30, 128);
  s->EndUpdate();
  QImage canvas(6, 6, QImage::Format_ARGB32);
  canvas.fill(Qt::white);
  {
    // The painter ends with this block, before the canvas is read.
    QPainter p(&canvas);
    s->DrawTo(p);
  }
  EXPECT_EQ(canvas.pixel(1, 1), qRgba(10, 20, 30, 128));  // a plain copy, no blending
  EXPECT_EQ(canvas.pixel(0, 0), qRgba(0, 0, 0, 0));
  EXPECT_EQ(canvas.pixel(5, 5), qRgb(255, 255, 255));
  QImage scaled(8, 8, QImage::Format_ARGB32);
  scaled.fill(Qt::white);
  {
    QPainter p(&scaled);
    // The source runs from 1 to 2 both ways with the far side excluded, so the single pixel (1, 1)
    // fills all 8 x 8.
    s->DrawToRect(p, {0, 0, 8, 8}, {1, 1, 2, 2});  // one pixel blown up
  }
  EXPECT_EQ(scaled.pixel(7, 7), qRgba(10, 20, 30, 128));
}

TEST(ScanLinesSurface, DrawingWithoutDirectAccessDoesNothing) {
  auto s = TScanLines::CreateSize(4, 4);
  s->Clear();
  s->EndUpdate();
  s->Fill(test::kRed);
  s->DrawCircle({2, 2}, 1, 3, test::kRed, test::kRed);
  s->DrawShapeCode("P=3x3:eee", {0, 0}, test::kRed, 4);
  // Px needs open access, so it is restored before the check. The cleared 0 shows that none of the
  // three calls drew.
  s->BeginUpdate();
  EXPECT_EQ(Px(*s, 2, 2).Value(), 0u);
}

}  // namespace
}  // namespace orv
