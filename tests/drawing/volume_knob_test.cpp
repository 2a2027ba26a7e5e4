/*
 * Paints the volume knob and the dot-matrix numbers into images and judges them by the colour of
 * single pixels, with a red value below a threshold counting as ink. The knob tests set positions
 * directly or send press, move and release events, then read back the position, the drag mode and
 * the number of change calls. The expected pixel places rest on the default geometry checked
 * first: centre (18, 14) and radius 13. The number tests call the drawing function on a plain
 * image, first against a fixed dot pattern and then scaled against single size.
 */
#include "drawing/VolumeKnob.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <cmath>
#include <numbers>
#include <string>

#include "tests/drawing/ControlEvents.h"

namespace orv {
namespace {

using test::Grab;
using test::Move;
using test::Press;
using test::Release;

TEST(VolumeKnob, DefaultGeometry) {
  TVolumeKnob knob;
  ASSERT_EQ(knob.size(), QSize(36, 38));
  const TKnobGeometry g = knob.Geometry();
  // The face is 26 by 26, from 5 to 31 across and 1 to 27 down, which gives the centre (18, 14)
  // and the radius 13. Along() repeats this centre as constants, so both must change together.
  EXPECT_EQ(g.Knob, (TRect{5, 1, 31, 27}));
  EXPECT_EQ(g.Center, (TPoint{18, 14}));
  EXPECT_EQ(g.Radius, 13);
}

// True when a pixel within one of (x, y) is dark (the pointer), false when all
// nine keep the yellow face.
bool DarkNear(const QImage& image, double x, double y) {
  // Floor picks the pixel that holds the point: 135 degrees gives about (13.05, 18.95), so the
  // block around (13, 18) is searched. The margin of one allows for rounding and smoothed edges.
  const int cx = int(std::floor(x)), cy = int(std::floor(y));
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      if (image.pixelColor(cx + dx, cy + dy).red() < 128) return true;
    }
  }
  return false;
}

// A point on the pointer's way out at Degrees (0 = right, clockwise).
std::pair<double, double> Along(double degrees) {
  const double a = degrees * std::numbers::pi / 180;
  // Image y grows downwards, so adding the sine makes angles run clockwise. A distance of 7 lies
  // about halfway out on the face of radius 13.
  return {18 + 7 * std::cos(a), 14 + 7 * std::sin(a)};
}

TEST(VolumeKnob, PointerSweepsFromLowerLeftOverTheTopToLowerRight) {
  QWidget parent;
  TVolumeKnob knob(&parent);
  struct Case {
    int min, max, position;
    double degrees;  // where the pointer must be
    std::string name;
  };
  // The sweep covers 270 degrees from 135: half way is 135 + 135 = 270, the top, and the end is
  // 405, which is 45. Equal bounds leave no range to divide by and must show the start of the
  // sweep.
  const Case cases[] = {{0, 100, 0, 135, "knob_0"},
                        {0, 100, 50, 270, "knob_50"},
                        {0, 100, 100, 45, "knob_100"},
                        {-100, 100, -100, 135, "knob_minus100"},
                        {-100, 100, 100, 45, "knob_minus100_at_100"},
                        {20, 20, 20, 135, "knob_equal_bounds"}};
  for (const Case& c : cases) {
    knob.Min1 = c.min;
    knob.Max1 = c.max;
    knob.SetPosition1(c.position);
    ASSERT_EQ(knob.GetPosition1(), c.position);
    const QImage image = Grab(&knob);
    test::SaveForViewing(image, c.name);
    auto [x, y] = Along(c.degrees);
    EXPECT_TRUE(DarkNear(image, x, y)) << c.name;
    // The other two resting places must be free of ink, or a face that is dark all over would
    // pass. Comparing doubles exactly works because both sides come from the same whole numbers.
    for (double other : {135.0, 270.0, 45.0}) {
      if (other == c.degrees) continue;
      auto [ox, oy] = Along(other);
      EXPECT_FALSE(DarkNear(image, ox, oy)) << c.name << " at " << other;
    }
  }
}

TEST(VolumeKnob, CaptionIsWrittenBelowTheFace) {
  QWidget parent;
  TVolumeKnob knob(&parent);
  knob.resize(60, 80);
  knob.SetCaption("Volume");
  const QImage image = Grab(&knob);
  test::SaveForViewing(image, "knob_caption");
  const TRect label = knob.Geometry().Label;
  bool written = false;
  for (int y = label.top; y < label.bottom && !written; ++y) {
    for (int x = label.left; x < label.right; ++x) {
      if (image.pixelColor(x, y).red() < 100) written = true;
    }
  }
  EXPECT_TRUE(written);
}

TEST(VolumeKnob, VerticalDragTurnsItUpToTheMaximum) {
  QWidget parent;
  TVolumeKnob knob(&parent);
  int changes = 0;
  knob.OnChange = [&](TVolumeKnob*) { ++changes; };
  ASSERT_EQ(knob.GetPosition1(), 70);
  // Each pixel upwards adds one, counted from the press at y 20: y 10 gives 70 + 10 = 80, and y
  // -30 would give 120, which stops at 100. Moving on to -40 changes no value, so OnChange stays
  // quiet.
  Press(&knob, {18, 20});
  EXPECT_EQ(knob.DragMode(), "NS");
  Move(&knob, {18, 10});
  EXPECT_EQ(knob.GetPosition1(), 80);
  EXPECT_EQ(changes, 1);
  Move(&knob, {18, -30});
  EXPECT_EQ(knob.GetPosition1(), 100);
  EXPECT_EQ(changes, 2);
  Move(&knob, {18, -40});
  EXPECT_EQ(changes, 2);
  Release(&knob, {18, -40});
  EXPECT_FALSE(knob.Dragging());
  Move(&knob, {18, 30});  // no longer dragging
  EXPECT_EQ(knob.GetPosition1(), 100);
}

TEST(VolumeKnob, ShiftDragIsHorizontalOnlyWithTheSecondRadiusOutside) {
  QWidget parent;
  TVolumeKnob knob(&parent);
  Press(&knob, {18, 20}, Qt::LeftButton, Qt::ShiftModifier);  // radii 16 and 0
  EXPECT_EQ(knob.DragMode(), "NS");
  Move(&knob, {30, 15}, Qt::LeftButton, Qt::ShiftModifier);
  EXPECT_EQ(knob.GetPosition1(), 75);
  EXPECT_EQ(knob.Position2(), 0);
  Release(&knob, {30, 15});

  // A second radius of 20 lies outside the first of 16, so Shift now turns the second position.
  // Going 12 to the right gives 12, and the 20 upwards are ignored.
  knob.SetRadius2(20);
  Press(&knob, {18, 20}, Qt::LeftButton, Qt::ShiftModifier);
  EXPECT_EQ(knob.DragMode(), "WE");
  Move(&knob, {30, 0}, Qt::LeftButton, Qt::ShiftModifier);
  EXPECT_EQ(knob.Position2(), 12);
  EXPECT_EQ(knob.GetPosition1(), 75);
  Release(&knob, {30, 0});
}

TEST(VolumeKnob, LoweringTheMaximumReadsItWithoutChangingTheStoredValue) {
  TVolumeKnob knob;
  knob.SetPosition1(70);
  // The limit applies on reading: 70 reads as 50 while the maximum is 50, and comes back once it
  // is 100 again.
  knob.SetMax1(50);
  EXPECT_EQ(knob.GetPosition1(), 50);
  knob.SetMax1(100);
  EXPECT_EQ(knob.GetPosition1(), 70);
  knob.SetPosition1(250);
  EXPECT_EQ(knob.GetPosition1(), 100);
}

TEST(DotDigits, OneHundredAndFiveSitsEdgeToEdge) {
  QImage image(24, 9, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter canvas(&image);
    DrawDotNumber(canvas, 105, 20, 1, clBlack);
  }
  test::SaveForViewing(image.scaled(240, 90), "dot_number_105");
  // "1" in columns 6..10, "0" in 11..15, "5" in 16..20.
  const char* rows[7] = {"...#...##..####", "..##..#..#.#...", "...#..#..#.###.", "...#..#..#....#",
                         "...#..#..#....#", "...#..#..#....#", "..###..##..###."};
  for (int j = 0; j < 7; ++j) {
    std::string drawn;
    for (int x = 6; x <= 20; ++x) drawn += image.pixelColor(x, 1 + j).red() < 128 ? '#' : '.';
    EXPECT_EQ(drawn, rows[j]) << "row " << j;
  }
  for (int y = 0; y < 9; ++y) {
    for (int x : {0, 1, 2, 3, 4, 5, 21, 22, 23}) EXPECT_EQ(image.pixelColor(x, y).red(), 255);
  }
}

// A larger scale draws the same digits with every dot a square of that
// size, still ending at X: each dot of the single-pixel number is a block.
TEST(DotDigits, AScaledNumberIsTheSameNumberInLargerDots) {
  constexpr int kRight = 60;
  constexpr int kTop = 2;
  const auto draw = [](int scale) {
    QImage image(64, 32, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter canvas(&image);
    DrawDotNumber(canvas, 240, kRight, kTop, clBlack, scale);
    return image;
  };
  const QImage single = draw(1);
  for (const int scale : {2, 3}) {
    SCOPED_TRACE(scale);
    const QImage scaled = draw(scale);
    int inked = 0;
    for (int y = 0; y < scaled.height(); ++y)
      for (int x = 0; x < scaled.width(); ++x) {
        const bool ink = scaled.pixelColor(x, y).red() < 128;
        inked += ink ? 1 : 0;
        // The dot of the single number this pixel belongs to.
        const int from_right = (kRight - x) / scale;
        // Division rounds towards zero, so a pixel just above the top would also land in row 0;
        // the test for y >= kTop keeps it out. At scale 3, x = 55 gives (60 - 55) / 3 = 1, the dot
        // in column 59.
        const int row = (y - kTop) / scale;
        const bool inside = x <= kRight && y >= kTop && row < 7 && kRight - from_right >= 0;
        const bool dot = inside && single.pixelColor(kRight - from_right, kTop + row).red() < 128;
        ASSERT_EQ(ink, dot) << "at " << x << "," << y;
      }
    // Two blank images would agree pixel by pixel, so some ink is required as well.
    EXPECT_GT(inked, 0);
  }
}

}  // namespace
}  // namespace orv
