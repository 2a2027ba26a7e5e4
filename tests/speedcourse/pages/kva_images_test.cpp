/*
 * Pictures of single bars are painted to PNG, decoded again and checked pixel by pixel against
 * fixed coordinates and page colours. A test loads a phrase into the fixture's tune, then asks for
 * a picture by a name whose semicolon-separated options choose the bar and its look. The painter
 * finds the tune through the global KvaTune, so loading comes before painting and the fixture puts
 * the pointer back afterwards. Tests that need coordinates run LayoutBar on matching options and
 * probe the picture there.
 */
#include "speedcourse/pages/CoursePictures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "speedcourse/KvaTune.h"
#include "speedcourse/PageColors.h"
#include "speedcourse/pages/KvaAdmin.h"
#include "speedcourse/pages/PixelCanvas.h"
#include "tests/speedcourse/pages/KvaPictureSupport.h"

namespace orv {
namespace {

using test::FromPng;
using test::PixelAt;
using Lines = std::vector<std::string>;

// The class-1 phrase of the speed profile: eighth notes, each followed by a hold.
Lines SinglePhrase() {
  // Sixteen entries at eight steps a bar make two bars. Tests still ask for bars 3, 4, 5 and 11,
  // whose frame and number are drawn past the phrase's end.
  return {"5-3 @1 /U", "-", "5-3 @1", "-", "5-4 @2 /S", "-", "5-4 @2", "-",
          "5-5 @3",    "-", "5-5 @3", "-", "5-6 @4 /S", "-", "5-6 @4", "-"};
}

class KvaBarPictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UpdateKvaPageColors();
    saved_ = KvaTune;
  }
  // tune_ dies with the fixture, so the global must stop pointing at it before the next test.
  void TearDown() override { KvaTune = saved_; }
  // A failed ASSERT here leaves only this helper; the test that called it runs on with whatever
  // tune_ then holds.
  void Load(Lines lines, int id = 1) { ASSERT_TRUE(tune_.LoadFromLines(lines, id)); }
  QImage Paint(const std::string& name) {
    // Set on each call, so a test may clear the global and still paint afterwards.
    KvaTune = &tune_;
    QByteArray bytes;
    PaintKvaImage(name, bytes);
    return FromPng(bytes);
  }

  TKvaTune tune_;
  TKvaTune* saved_ = nullptr;
};

TEST(KvaCanvas, LinesLeaveTheirEndPixelAndBoxesTheirRightAndBottomEdge) {
  QImage image(10, 10, QImage::Format_RGB32);
  image.fill(Qt::white);
  CanvasLine(image, 1, 1, 5, 1, clBlack);
  EXPECT_EQ(PixelAt(image, 1, 1), clBlack);
  EXPECT_EQ(PixelAt(image, 4, 1), clBlack);
  EXPECT_EQ(PixelAt(image, 5, 1), clWhite);
  // Corners (2,3) and (4,5) fill columns 2 to 3 and rows 3 to 4 only.
  CanvasBox(image, 2, 3, 4, 5, clBlack);
  EXPECT_EQ(PixelAt(image, 3, 4), clBlack);
  EXPECT_EQ(PixelAt(image, 4, 4), clWhite);
  EXPECT_EQ(PixelAt(image, 3, 5), clWhite);
  // Unlike CanvasLine, SpanLine paints its end pixel, here x = 8.
  SpanLine(image, 6, 6, 8, 6, clBlack);
  EXPECT_EQ(PixelAt(image, 8, 6), clBlack);
}

TEST_F(KvaBarPictureTest, FirstBarOfTheSinglePhraseIsFullHeightAndReportsItsWidth) {
  Load(SinglePhrase(), 2010);
  const std::string name = "Bar:0;2010;Enabled;First;Staff;Tab;ScoreImg;";
  const QImage bar = Paint(name);
  EXPECT_EQ(bar.height(), 225);
  EXPECT_EQ(bar.width(), 160);
  // Asked after painting, since the tune is expected to report the size of the picture just made.
  EXPECT_EQ(tune_.GetBarWidth(0), 160);
  EXPECT_EQ(tune_.GetBarHeight(), 225);

  QByteArray plain;
  QByteArray with_hash;
  // These direct calls rely on KvaTune still pointing at tune_ from the Paint above.
  PaintKvaImage(name, plain);
  PaintKvaImage(name + "#anchor", with_hash);
  EXPECT_FALSE(plain.isEmpty());
  EXPECT_EQ(plain, with_hash);
}

TEST_F(KvaBarPictureTest, EdgesAndClosingLines) {
  Load(SinglePhrase());
  // A hanging bar on a row's first place keeps a dim edge; elsewhere it is
  // ink, also on the index a row of four would begin with when the row is
  // shorter.
  EXPECT_EQ(PixelAt(Paint("Bar:4;1;Hang;BOL;Tab;"), 0, 40), KvaDimColor);
  // Index 3 starts no row of four, so BOL decides the dim edge, not the index.
  EXPECT_EQ(PixelAt(Paint("Bar:3;1;Hang;BOL;Tab;"), 0, 40), KvaDimColor);
  EXPECT_EQ(PixelAt(Paint("Bar:4;1;Hang;Tab;"), 0, 40), KvaInkColor);
  EXPECT_EQ(PixelAt(Paint("Bar:5;1;Hang;Tab;"), 0, 40), KvaInkColor);
  EXPECT_EQ(PixelAt(Paint("Bar:4;1;Tab;"), 0, 40), KvaDimColor);

  // From the right edge inwards: ink, paper, ink, paper, which is two lines one pixel wide. With
  // EOL the colours at w - 2 and w - 3 swap.
  const QImage last = Paint("Bar:0;1;Enabled;Last;Tab;");
  const int w = last.width();
  EXPECT_EQ(PixelAt(last, w - 1, 40), KvaInkColor);
  EXPECT_EQ(PixelAt(last, w - 2, 40), KvaPaperColor);
  EXPECT_EQ(PixelAt(last, w - 3, 40), KvaInkColor);
  EXPECT_EQ(PixelAt(last, w - 4, 40), KvaPaperColor);
  const QImage last_eol = Paint("Bar:0;1;Enabled;Last;EOL;Tab;");
  EXPECT_EQ(PixelAt(last_eol, w - 2, 40), KvaInkColor);
  EXPECT_EQ(PixelAt(last_eol, w - 3, 40), KvaPaperColor);
}

TEST_F(KvaBarPictureTest, BarNumberDotsFollowTheDigitFont) {
  Load(SinglePhrase());
  // Bar indices count from 0 and the printed number from 1, so index 11 shows "12".
  const QImage bar = Paint("Bar:11;1;Enabled;Tab;");
  const int top = 80 + 2;
  const std::vector<std::string> one = {"00010", "00110", "00010", "00010",
                                        "00010", "00010", "00010"};
  const std::vector<std::string> two = {"00110", "01001", "00001", "00010",
                                        "00100", "01000", "01111"};
  for (int row = 0; row < 7; ++row)
    for (int col = 0; col < 5; ++col) {
      EXPECT_EQ(PixelAt(bar, 1 + col, top + row),
                one[row][col] == '1' ? KvaPaperColor : KvaLineColor)
          << "1 at " << col << "," << row;
      // Digits are five columns wide: the first fills x 1 to 5, the second x 6 to 10. The box is 5
      // x 2 + 3 = 13 wide, so x 12 is its last column and x 13 is paper again.
      EXPECT_EQ(PixelAt(bar, 6 + col, top + row),
                two[row][col] == '1' ? KvaPaperColor : KvaLineColor)
          << "2 at " << col << "," << row;
    }
  EXPECT_EQ(PixelAt(bar, 12, top), KvaLineColor) << "the box is 5 x digits + 3 wide";
  EXPECT_EQ(PixelAt(bar, 13, top), KvaPaperColor);
}

TEST_F(KvaBarPictureTest, TranspositionMovesHeadsAccidentalsAndTablature) {
  Load({"5-3 @1", "4-2 @1", "3-3 @1 /F", "4-3 @1"});
  struct Case {
    std::string options;
    int step;
    int position;
    int acc;
  };
  // C (position 28), E (30), B flat (34, flat), F (31).
  const std::vector<Case> cases = {
      {"TranspOffset:0;", 0, 28, 8},
      {"TranspOffset:1;", 0, 28, 9},
      {"TranspOffset:1;", 1, 31, 8},
      {"TranspOffset:1;", 2, 34, 8},
      {"TranspOffset:1;TranspStep:-1;", 0, 29, 7},
      {"TranspOffset:2;", 1, 31, 9},
  };
  // C raised a semitone stays at 28 with accidental 9; with TranspStep:-1 the same pitch is
  // written a place higher, at 29 with 7. Each place lifts the head 4 pixels, so position 31 gives
  // 90 - 4 x 3 = 78.
  for (const Case& c : cases) {
    const TKvaBarLayout layout =
        LayoutBar(tune_, ParseBarOptions("Bar:0;1;Staff;Tab;" + c.options), 16);
    const TKvaBarStep& step = layout.Steps[c.step];
    EXPECT_EQ(step.Position, c.position) << c.options << " step " << c.step;
    EXPECT_EQ(step.Acc, c.acc) << c.options << " step " << c.step;
    EXPECT_EQ(step.HeadY, 90 - 4 * (c.position - 28));
  }
  const TKvaBarLayout capo =
      LayoutBar(tune_, ParseBarOptions("Bar:0;1;Tab;Capo:2;TranspOffset:1;"), 16);
  // Fret 3 plus capo 2 plus offset 1.
  EXPECT_EQ(capo.Steps[0].TabText, "6");
  // Unusable values fall back to 0: an offset of six digits here, a bar that is no number below.
  EXPECT_EQ(ParseBarOptions("Bar:x;TranspOffset:123456;Capo:;").TranspOffset, 0);
  EXPECT_EQ(ParseBarOptions("Bar:x;Capo:;").Bar, 0);
}

TEST_F(KvaBarPictureTest, NaturalSignMovesAsAPlainNote) {
  int position = 30;  // E with a natural sign
  int acc = 16;
  TransposeStaffNote(position, acc, 1, 0);
  EXPECT_EQ(position, 31);
  EXPECT_EQ(acc, 8);
  // The call rewrites both arguments in place, so they are set anew before C is tried.
  position = 28;
  acc = 16;
  TransposeStaffNote(position, acc, 1, 0);
  EXPECT_EQ(acc, 9);
}

TEST_F(KvaBarPictureTest, LayoutGivesHalfBarGapsAndPlacesOnlyNotesWithoutSixteenthGrid) {
  Load(SinglePhrase());
  const TKvaBarLayout layout = LayoutBar(tune_, ParseBarOptions("Bar:0;1;Tab;"), 16);
  ASSERT_EQ(layout.Steps.size(), 8u);
  // The numbers fit 16 pixels a step from 24, with 8 more at the half bar: 24 + 3 x 16 = 72, then
  // 72 + 16 + 8 = 96, and 24 + 8 x 16 + 8 = 160 for the width.
  EXPECT_EQ(layout.Steps[0].X, 24);
  EXPECT_EQ(layout.Steps[3].X, 72);
  EXPECT_EQ(layout.Steps[4].X, 96);
  EXPECT_EQ(layout.Width, 160);
  EXPECT_EQ(layout.Height, 111);
}

TEST_F(KvaBarPictureTest, AFirstNoteHeldForTheBarHasAnOpenHeadWithItsStem) {
  // The first note lasts six of the eight steps and gets an open head; the one on step 6 lasts a
  // single step and is filled.
  Load({"4-3 @1 /U", "-", "-", "-", "-", "-", "5-5 @3", "5-5 @3"});
  const QImage bar = Paint("Bar:0;1;Enabled;Staff;Tab;");
  const TKvaBarLayout layout = LayoutBar(tune_, ParseBarOptions("Bar:0;1;Staff;Tab;"), 16);
  const int a = layout.Steps[0].HeadX;
  const int b = layout.Steps[0].HeadY;
  EXPECT_EQ(PixelAt(bar, a + 4, b), KvaPaperColor) << "open";
  EXPECT_EQ(PixelAt(bar, a + 4, b - 3), KvaInkColor);
  EXPECT_EQ(PixelAt(bar, a + 8, b), KvaInkColor);
  EXPECT_EQ(PixelAt(bar, a, b + 20), KvaInkColor) << "stem";
  EXPECT_EQ(PixelAt(bar, a + 1, b - 1), KvaLineColor);

  const int a2 = layout.Steps[6].HeadX;
  const int b2 = layout.Steps[6].HeadY;
  EXPECT_EQ(PixelAt(bar, a2 + 4, b2), KvaInkColor) << "filled";
  EXPECT_EQ(PixelAt(bar, a2 + 2, b2 - 3), TColor(0x606060));
}

TEST_F(KvaBarPictureTest, BeamedSixteenthsShareABeam26PixelsAboveTheHighestHead) {
  // C, E, G, A, then a second half bar.
  Load({"5-3 @1 /U", "4-2 @1", "4-5 @4", "3-2 @1", "3-2", "3-2", "3-2", "3-2"});
  const QImage bar = Paint("Bar:0;1;Enabled;Staff;Tab;");
  const TKvaBarLayout layout = LayoutBar(tune_, ParseBarOptions("Bar:0;1;Staff;Tab;"), 16);
  int highest = layout.Steps[0].HeadY;
  for (int i = 0; i < 4; ++i) highest = std::min(highest, layout.Steps[i].HeadY);
  // y grows downwards, so the highest head has the smallest HeadY. A, at position 33, stands at
  // 70, which puts the beam at 44.
  const int beam = highest - 26;
  // Halfway between two stems, so that a stem's ink is not taken for the beam's. Two beams of
  // three rows follow, with three rows of paper between them.
  const int x = (layout.Steps[0].HeadX + 8 + layout.Steps[1].HeadX + 8) / 2;
  EXPECT_EQ(PixelAt(bar, x, beam - 1), KvaPaperColor);
  for (int r : {0, 1, 2, 6, 7, 8}) EXPECT_EQ(PixelAt(bar, x, beam + r), KvaInkColor) << r;
  for (int r : {3, 4, 5}) EXPECT_EQ(PixelAt(bar, x, beam + r), KvaPaperColor) << r;
  EXPECT_EQ(PixelAt(bar, layout.Steps[0].HeadX + 8, beam + 12), KvaInkColor) << "stem";
}

TEST_F(KvaBarPictureTest, DimBarsAndUnknownNamesGiveNothingOrDimInk) {
  Load(SinglePhrase());
  QByteArray bytes;
  PaintKvaImage("Unknown:1", bytes);
  EXPECT_TRUE(bytes.isEmpty());
  // Cleared by hand and painted directly, because Paint would set the pointer again.
  KvaTune = nullptr;
  PaintKvaImage("Bar:0;1;Tab;", bytes);
  EXPECT_TRUE(bytes.isEmpty()) << "no phrase, no bar";
  // Without "Enabled" the bar's ink is dim.
  const QImage dim = Paint("Bar:0;1;Tab;");
  EXPECT_EQ(PixelAt(dim, 100, 13), KvaDimColor);
}

}  // namespace
}  // namespace orv
