/*
 * Checks how instrument strings are described, laid out over a neck and drawn. Profiles give the
 * rows, colours and opacity of a string; the layout places each string and splits it into segments
 * where it is bent or pressed; the drawing blends a segment or its shadow into an image row by
 * row. The layout tests use a real neck widget and must call UpdateGeometry after adding a bend.
 * The drawing tests need no neck, only a plain grey image and a board area.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <memory>

#include "drawing/ScanLines.h"
#include "instruments/Axe.h"
#include "instruments/InstrumentDocs.h"
#include "instruments/StringDrawing.h"
#include "instruments/StringsMetrics.h"

namespace orv {
namespace {

TEST(StringProfiles, TableAndGeneratedWoundProfiles) {
  const TStringProfile& wound1 = StringProfile(12);
  EXPECT_EQ(wound1.Period, 2);
  ASSERT_EQ(wound1.Rows, 3);
  // Each column falls to 5/6 and 2/3 of its top value, rounded: 220 gives 183 and 147.
  const int col0[] = {150, 125, 100};
  const int col1[] = {220, 183, 147};
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(wound1.Colors[r][0], TScanColor::Rgba(col0[r], col0[r], col0[r])) << r;
    EXPECT_EQ(wound1.Colors[r][1], TScanColor::Rgba(col1[r], col1[r], col1[r])) << r;
  }
  EXPECT_EQ(wound1.Opacity[0], 50);
  EXPECT_EQ(wound1.Opacity[1], 255);
  EXPECT_EQ(wound1.Shadow[2], 30);
  EXPECT_EQ(StringProfile(21).Rows, 12);
  // A period of 0 marks a number without a profile, including those outside the table such as -1
  // and 24.
  for (int empty : {0, 7, 11, 22, 23, -1, 24}) EXPECT_EQ(StringProfile(empty).Period, 0) << empty;
  EXPECT_EQ(StringProfile(1).Rows, 3);
  EXPECT_EQ(StringProfile(10).Colors[3][0], TScanColor::Rgba(215, 200, 185));
}

TEST(StringProfiles, BendStrengthByLevelAndFret) {
  struct TCase {
    int fret, level, want;
  };
  // Level 0 gives no bend, and neither does the open string or a negative fret. The last case
  // shows a high fret and level giving 300.
  for (const TCase& c : {TCase{5, 0, 0}, TCase{0, 2, 0}, TCase{-1, 2, 0}, TCase{1, 1, 56},
                         TCase{3, 2, 113}, TCase{5, 3, 160}, TCase{7, 4, 204}, TCase{9, 5, 248},
                         TCase{11, 6, 285}, TCase{12, 2, 150}, TCase{20, 9, 300}}) {
    EXPECT_EQ(BendStrength(6, 3, c.fret, c.level), c.want) << c.fret << " " << c.level;
    EXPECT_EQ(BendStrength(4, 1, c.fret, c.level), c.want)
        << "string count and string do not count";
  }
}

class StringLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.resize(600, 140);
    neck_ = new TAxe(&host_);
    neck_->setGeometry(0, 0, 600, 140);
    // The document owns the guitar. It is declared before the host widget, so the neck, a child of
    // the host, is destroyed first.
    auto* guitar = dynamic_cast<TOrvInstrument*>(file_.AddChild("Guitar"));
    guitar->LoadDefault(22);
    neck_->LoadInstrument(guitar);
  }
  // The amount of the split at Fret in String's tree, -1 when none.
  int SplitAt(int string_no, int fret) {
    // A split divides a segment in two. The leaf that starts at the fret and is its owner's right
    // half therefore leads to the node holding the amount.
    const auto leaves = neck_->Strings().At(string_no)->Leaves();
    for (const TStringSegment* leaf : leaves)
      if (leaf->From == fret && leaf->Owner != nullptr && leaf->Owner->Right == leaf)
        return leaf->Owner->Amount;
    return -1;
  }

  TOrvInstruments file_;
  QWidget host_;
  TAxe* neck_ = nullptr;
};

TEST_F(StringLayoutTest, StringsSitInTheirSlotsWithTheirProfilesRows) {
  neck_->UpdateGeometry();
  const TStringsMetrics& m = neck_->Strings();
  ASSERT_EQ(m.Count(), 6);
  // The strings share the board extended 4 rows into each band.
  const int top = neck_->Board.top() - 4;
  // Six equal slots have their middles at 1/12, 3/12 and so on up to 11/12 of this height.
  const int h = neck_->BoardHeight + 8;
  EXPECT_EQ(m.At(1)->Center, top + MulDiv(h, 1, 12));
  EXPECT_EQ(m.At(6)->Center, top + MulDiv(h, 11, 12));
  // Nylon 1 is 4 rows, wound 5 (profile 16) 7 rows.
  EXPECT_EQ(m.At(1)->Top, m.At(1)->Center - 2);
  // Bottom is the last row the string covers, so 4 rows end at Top + 3.
  EXPECT_EQ(m.At(1)->Bottom, m.At(1)->Top + 3);
  EXPECT_EQ(m.At(6)->Top, m.At(6)->Center - 3);
  EXPECT_EQ(m.At(6)->Bottom, m.At(6)->Top + 6);
  // Unbent strings are level over the board.
  for (int s = 1; s <= 6; ++s) EXPECT_EQ(neck_->GetStringY(s, 7), m.At(s)->Center);
  // Leaves: headstock, nut, board, tail.
  const auto leaves = m.At(2)->Leaves();
  ASSERT_EQ(leaves.size(), 4u);
  // Ends are inclusive: the headstock part ends at 18 and the nut part starts at 19, with no gap
  // or overlap.
  EXPECT_EQ(leaves[0]->XEnd, 24 - 6);
  EXPECT_EQ(leaves[0]->OffsetStart, 2);
  EXPECT_EQ(leaves[1]->XStart, 24 - 5);
  EXPECT_EQ(leaves[2]->XStart, 24 + 6);
  EXPECT_EQ(leaves[2]->ShadowStart, 6);
  EXPECT_EQ(leaves[2]->ShadowEnd, 10);
  EXPECT_EQ(leaves[3]->OffsetEnd, 2);
  EXPECT_EQ(leaves[1]->NextLeaf, leaves[2]);
  EXPECT_EQ(leaves[2]->PrevLeaf, leaves[1]);
}

TEST_F(StringLayoutTest, BendsSplitTheirStringAndCarryOnToTheNext) {
  neck_->Strings().AddBend(2, 5, 150);
  neck_->UpdateGeometry();
  TStringsMetrics& m = neck_->Strings();
  // Of the 150, the first 100 bring string 2 up to string 3, and the remaining 50 push string 3
  // on. That is too little to reach string 4, which gets no split.
  EXPECT_EQ(SplitAt(2, 5), 150);
  EXPECT_EQ(SplitAt(3, 5), 50);
  EXPECT_EQ(SplitAt(4, 5), -1);
  // String 2 moves a whole gap down to string 3 and half of the next gap.
  const int gap23 = m.At(3)->Top - m.At(2)->Bottom - 2;
  const int gap34 = m.At(4)->Top - m.At(3)->Bottom - 2;
  EXPECT_EQ(m.BendOffset(2, 150), gap23 + MulDiv(gap34, 50, 100));
  EXPECT_EQ(neck_->GetStringY(2, 5), m.At(2)->Center + gap23 + MulDiv(gap34, 50, 100));
  EXPECT_EQ(neck_->GetStringY(3, 5), m.At(3)->Center + MulDiv(gap34, 50, 100));
  // Toward the previous string the rows go up; the first string stops at the board.
  EXPECT_EQ(m.BendOffset(1, -300), -(m.At(1)->Top - neck_->Board.top()));
  EXPECT_EQ(m.BendOffset(6, 300), neck_->Board.bottom() - m.At(6)->Bottom);
}

TEST_F(StringLayoutTest, APressAtAFretLowersTheStringThereByItsHeight) {
  // The amount 12 makes a press, not a sideways bend: the split exists with amount 0, and the
  // string sinks by the height at that fret.
  neck_->Strings().AddBend(1, 5, 12);
  neck_->Strings().AddBend(4, 12, 12);
  neck_->UpdateGeometry();
  const TStringsMetrics& m = neck_->Strings();
  EXPECT_EQ(SplitAt(1, 5), 0);
  // The height grows with the distance along the neck, from 6 at fret 1 to 6 + 2 = 8 at fret 12.
  const int h5 =
      6 + MulDiv(2, neck_->FretX(5) - neck_->FretX(1), neck_->FretX(12) - neck_->FretX(1));
  EXPECT_EQ(m.Height(5), h5);
  EXPECT_EQ(m.Height(12), 8);
  EXPECT_EQ(m.Height(1), 6);
  EXPECT_EQ(m.Height(100), 10);
  EXPECT_EQ(neck_->GetStringY(1, 5), m.At(1)->Center + h5);
  EXPECT_EQ(neck_->GetStringY(4, 12), m.At(4)->Center + 8);
  EXPECT_EQ(neck_->GetStringY(2, 5), m.At(2)->Center) << "no lateral bend elsewhere";
  // Mirrored views keep the press at the same fret.
  neck_->SetView(2);
  neck_->UpdateGeometry();
  EXPECT_EQ(neck_->GetStringY(1, 5), m.At(1)->Center + h5);
}

TEST_F(StringLayoutTest, RelayoutsReuseTheNodePoolAndNoStringsMakeNone) {
  neck_->Strings().AddBend(3, 7, 80);
  neck_->UpdateGeometry();
  // Counted after a layout that already includes the bend, so the pool holds the nodes the
  // repeated layouts need.
  const int made = SegmentNodesMade();
  for (int i = 0; i < 3; ++i) neck_->UpdateGeometry();
  EXPECT_EQ(SegmentNodesMade(), made);
  TStringsMetrics none;
  none.Layout(0, TNeckLines{});
  EXPECT_EQ(none.Count(), 0);
  EXPECT_EQ(SegmentNodesMade(), made);
  none.Split(1, 5, 50);  // no string 1: nothing happens
  EXPECT_EQ(none.BendOffset(1, 50), 0);
}

// ---- drawing ---------------------------------------------------------------------

class StringDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    image_ = QImage(300, 200, QImage::Format_ARGB32);
    image_.fill(QColor::fromRgb(200, 200, 200, 255));
    // The surface works on the image's pixels, so the image must have its size and colour first.
    surface_ = TScanLines::Create(image_);
    area_.BoardTop = 0;
    area_.BoardBottom = 199;
  }
  TScanColor At(int x, int y) const { return surface_->GetScanLine(y)[x]; }
  // Compares with the grey of SetUp, so it is of use only while the image has that ground.
  std::vector<int> ChangedRows(int x) const {
    std::vector<int> rows;
    for (int y = 0; y < 200; ++y)
      if (At(x, y) != TScanColor::Rgba(200, 200, 200)) rows.push_back(y);
    return rows;
  }

  QImage image_;
  std::unique_ptr<TScanLines> surface_;
  TStringDrawArea area_;
};

TEST_F(StringDrawTest, ALevelStringChangesItsOwnRowsOnly) {
  DrawStringSegment(*surface_, area_, 1, kDrawStrings, 10, 100, 100, 100);
  // The rows begin one below the given height: 100 gives 101 to 103.
  EXPECT_EQ(ChangedRows(50), (std::vector<int>{101, 102, 103}));
  EXPECT_EQ(At(50, 102), TScanColor::Rgba(140, 140, 140)) << "the opaque row";
  // Row 101 has opacity 35: 40 * 35 / 256 = 5 from the string plus 200 * 220 / 256 = 171 from the
  // ground make 176.
  EXPECT_EQ(At(50, 101).r, 40 * 35 / 256 + 200 * 220 / 256);
  EXPECT_TRUE(ChangedRows(9).empty());
  EXPECT_TRUE(ChangedRows(101).empty());
  // Rows outside the board are left alone.
  area_.BoardBottom = 102;
  DrawStringSegment(*surface_, area_, 1, kDrawStrings, 10, 100, 150, 150);
  // The second string would cover rows 151 to 153, all below the board's new edge, so only the
  // first string's rows remain.
  EXPECT_EQ(ChangedRows(50), (std::vector<int>{101, 102, 103}));
}

TEST_F(StringDrawTest, ShadowsDarkenHalfAsMuchOnLightWoods) {
  DrawStringSegment(*surface_, area_, 1, kDrawShadows, 0, 50, 100, 100);
  area_.DarkWood = false;
  DrawStringSegment(*surface_, area_, 1, kDrawShadows, 100, 150, 100, 100);
  // Profile 1 row 1 has strength 80.
  EXPECT_EQ(At(20, 102).r, 200 * (500 - 80) / 512);
  EXPECT_EQ(At(120, 102).r, 200 * ((500 - 80) / 2) / 512);
  EXPECT_LT(At(120, 102).r, At(20, 102).r) << "maple darkens more";
  // Over the body the shadow falls 4 rows lower.
  area_.BodyLeft = 200;
  area_.BodyRight = 299;
  DrawStringSegment(*surface_, area_, 1, kDrawShadows, 200, 250, 100, 100);
  // Rows 101 to 103 become 105 to 107 between BodyLeft and BodyRight.
  EXPECT_EQ(ChangedRows(220), (std::vector<int>{105, 106, 107}));
}

TEST_F(StringDrawTest, SegmentsAreClippedToTheSurface) {
  // Three calls that must draw nothing: a start just past the right edge, an end before the start,
  // and a profile without rows.
  DrawStringSegment(*surface_, area_, 1, kDrawStrings, 300, 400, 50, 50);
  DrawStringSegment(*surface_, area_, 1, kDrawStrings, 20, 10, 50, 50);
  DrawStringSegment(*surface_, area_, 0, kDrawStrings, 0, 100, 50, 50);
  for (int x = 0; x < 300; ++x) ASSERT_TRUE(ChangedRows(x).empty()) << x;
  // Starting left of the image, the segment is drawn from column 0. Its end column 5 is included.
  DrawStringSegment(*surface_, area_, 1, kDrawStrings, -50, 5, 50, 50);
  EXPECT_EQ(ChangedRows(0).size(), 3u);
  EXPECT_EQ(ChangedRows(5).size(), 3u);
  EXPECT_TRUE(ChangedRows(6).empty());
}

TEST_F(StringDrawTest, ASlopeSinksSmoothlyAndKeepsTheOpacityBytes) {
  image_.fill(QColor::fromRgb(200, 200, 200, 77));
  // Made again after the refill, so that the surface refers to the image as it now stands.
  surface_ = TScanLines::Create(image_);
  DrawStringSegment(*surface_, area_, 1, kDrawStrings, 0, 255, 100, 101);
  const auto darkest = [&](int x) {
    int best = 0;
    // A best of 0 means none chosen yet, so row 95 is always taken first. On equal brightness the
    // upper row stays.
    for (int y = 95; y < 110; ++y)
      if (At(x, y).r < At(x, best).r || best == 0) best = y;
    return best;
  };
  EXPECT_EQ(darkest(255), darkest(0) + 1);
  for (int x = 0; x < 300; x += 7)
    for (int y = 0; y < 200; y += 3) ASSERT_EQ(At(x, y).a, 77) << x << "," << y;
  // A sloped shadow also darkens.
  DrawStringSegment(*surface_, area_, 3, kDrawShadows, 0, 100, 150, 160);
  // Halfway along, the line has sunk from 150 to 155, so row 158 lies within the shadow.
  EXPECT_LT(At(50, 158).r, 200);
}

TEST_F(StringDrawTest, AnEmptyProfileDrawsAsTheNearestLowerOne) {
  // Profile 7 is empty and must look like 6, drawn beside it at the same height for comparison.
  DrawStringSegment(*surface_, area_, 7, kDrawStrings, 0, 100, 50, 50);
  DrawStringSegment(*surface_, area_, 6, kDrawStrings, 150, 250, 50, 50);
  for (int y = 40; y < 70; ++y) EXPECT_EQ(At(50, y), At(200, y)) << y;
  EXPECT_EQ(ChangedRows(50).size(), 8u);
}

TEST(StringSample, AGaugeSampleIsCentredOnAPaleGround) {
  QImage canvas(60, 20, QImage::Format_ARGB32);
  canvas.fill(Qt::black);
  {
    // The inner block ends the painter, and with it the painting, before the pixels are read.
    QPainter painter(&canvas);
    DrawStringSkinSample(painter, QRect(10, 0, 40, 20), "STEEL1");
  }
  EXPECT_EQ(canvas.pixelColor(5, 10), QColor(Qt::black));
  EXPECT_EQ(canvas.pixelColor(12, 2), QColor(240, 208, 208));
  // Three rows from (20 - 3) / 2 = 8; the middle one opaque.
  EXPECT_EQ(canvas.pixelColor(30, 9), QColor(140, 140, 140));
  EXPECT_NE(canvas.pixelColor(30, 8), QColor(240, 208, 208));
  EXPECT_EQ(canvas.pixelColor(30, 11), QColor(240, 208, 208));
}

}  // namespace
}  // namespace orv
