/*
 * Paints the speed charts and compares single pixels with positions worked out from the layout.
 * Bars and profile sets are asked for by name through PaintKvaImage and come back as PNG bytes,
 * which stay empty when a request is refused. Progress charts are drawn from a node the fixture
 * fills, and drawing leaves a ~metrics node under it with the position of each day. Reading days
 * or hovering therefore comes after DrawProgressChart in these tests.
 */
#include "speedcourse/pages/SpeedCharts.h"

#include <gtest/gtest.h>

#include <string>

#include "drawing/Colors.h"
#include "speedcourse/PageColors.h"
#include "speedcourse/pages/CoursePictures.h"
#include "tests/speedcourse/pages/KvaPictureSupport.h"

namespace orv {
namespace {

using test::ChartFixture;
using test::FromPng;
using test::PixelAt;

// Red is in the lowest byte and blue in the highest, so 0x0000FF is red and 0x00FFFF is yellow.
constexpr TColor kGreen = 0x008000;
constexpr TColor kYellow = 0x00FFFF;
constexpr TColor kRed = 0x0000FF;

QImage Paint(const std::string& name) {
  QByteArray bytes;
  PaintKvaImage(name, bytes);
  return FromPng(bytes);
}

// Row centre of tempo t in a speed bar of row height 9.
int RowOf(int t) {
  // Each 5 beats per minute takes one row of 9 pixels, with 200 at the top: tempo 200 gives y = 8
  // and tempo 30 gives 4 + 34 * 9 + 4 = 314.
  return 4 + (200 - t) / 5 * 9 + 4;
}

// Runs of rows holding anything but the background in the label column.
int LabelRuns(const QImage& bar) {
  // A run is counted where ink begins after a blank row, so a label several pixels high counts
  // once, and two labels count apart only with a blank row between them.
  int runs = 0;
  bool inside = false;
  for (int y = 0; y < bar.height(); ++y) {
    bool ink = false;
    for (int x = 0; x < 25; ++x) ink = ink || PixelAt(bar, x, y) != SchemeBackground;
    if (ink && !inside) ++runs;
    inside = ink;
  }
  return runs;
}

TEST(KvaSpeedBar, StoredProfileShowsGreenYellowAndNarrowerRed) {
  const QImage bar = Paint("profile_img=M60,90,nocache");
  ASSERT_EQ(bar.size(), QSize(80, 324));
  // The bar narrows from colour to colour: green reaches x = 73, yellow covers 65 but not 73, and
  // red covers 57 but not 65. Tempos 60 and 90 themselves still belong to the lower colour.
  for (int t = 30; t <= 200; t += 5) {
    const int y = RowOf(t);
    if (t <= 60) {
      EXPECT_EQ(PixelAt(bar, 73, y), kGreen) << t;
    } else if (t <= 90) {
      EXPECT_EQ(PixelAt(bar, 65, y), kYellow) << t;
      EXPECT_EQ(PixelAt(bar, 73, y), SchemeBackground) << t;
    } else {
      EXPECT_EQ(PixelAt(bar, 57, y), kRed) << t;
      EXPECT_EQ(PixelAt(bar, 65, y), SchemeBackground) << t;
    }
  }
  // From 200 down to 30 in steps of 10 makes 170 / 10 + 1 = 18 labels.
  EXPECT_EQ(LabelRuns(bar), 18) << "labels 200, 190, ..., 30";
}

TEST(KvaSpeedBar, RunningMeasurementAndUnmeasuredClass) {
  const QImage run = Paint("profile_run=0,45");
  for (int t = 30; t <= 200; t += 5) {
    if (t <= 45) {
      EXPECT_EQ(PixelAt(run, 73, RowOf(t)), kGreen) << t;
    } else {
      EXPECT_EQ(PixelAt(run, 49, RowOf(t)), SchemeBackground) << t;
      EXPECT_EQ(PixelAt(run, 50, RowOf(t)), SchemeText) << "half-width outline at " << t;
    }
  }
  // Without any values the bar is only a thin line at x = 50, with background on both sides of it.
  const QImage empty = Paint("profile_img=,nocache");
  for (int t = 30; t <= 200; t += 5) {
    EXPECT_EQ(PixelAt(empty, 50, RowOf(t)), SchemeShades[11]) << t;
    EXPECT_EQ(PixelAt(empty, 40, RowOf(t)), SchemeBackground) << t;
    EXPECT_EQ(PixelAt(empty, 52, RowOf(t)), SchemeBackground) << t;
  }
  EXPECT_EQ(Paint("profile_hist=60,90").size(), QSize(20, 180));
}

TEST(KvaProfileSet, ColumnsFollowTheValuesWithHatchingAndSeparators) {
  // Columns of 10 pixels, 10 pixels per 5 beats per minute (plot 340 high).
  const std::string values = "60,90,90,120,30,30,0,0,200,200,10,340";
  // The first ten values are five pairs, one pair for each column; the last two are the column
  // width and the plot height. The image adds 4 pixels each way: 5 * 10 + 4 = 54 and 340 + 4 =
  // 344.
  const QImage plain = Paint("profile5_img=" + values);
  ASSERT_EQ(plain.size(), QSize(54, 344));
  // A tempo t ends (t - 30) / 5 * 10 pixels above this row. In the first column green ends at 60
  // pixels for tempo 60 and yellow at 120 for tempo 90, so 130 is already background.
  const int bottom = 342;
  EXPECT_EQ(PixelAt(plain, 6, bottom - 30), kGreen);
  EXPECT_EQ(PixelAt(plain, 6, bottom - 90), kYellow);
  EXPECT_EQ(PixelAt(plain, 6, bottom - 60), SchemeShades[7]) << "line on the green part";
  EXPECT_EQ(PixelAt(plain, 6, bottom - 130), SchemeBackground);
  EXPECT_EQ(PixelAt(plain, 36, bottom - 31), SchemeBackground) << "never measured";
  EXPECT_EQ(PixelAt(plain, 46, 10), kGreen) << "200 fills the column";
  EXPECT_EQ(PixelAt(plain, 14, bottom - 90), kGreen);

  // The prefix adds both the hatching and the separators. The same pixel in the plain image,
  // checked last, is green, so the separator comes from the prefix.
  const QImage marked = Paint("profile5_img=HV" + values);
  EXPECT_EQ(PixelAt(marked, 6, bottom - 110), SchemeShades[7]) << "hatching";
  EXPECT_EQ(PixelAt(marked, 6, bottom - 105), kYellow);
  EXPECT_EQ(PixelAt(marked, 12, bottom - 95), SchemeShades[7]) << "separator";
  EXPECT_EQ(PixelAt(plain, 12, bottom - 95), kGreen);
}

TEST(KvaProfileSet, OversizedValuesDrawNothing) {
  // Only the last pair is at fault here: a width of 0, of 401 or too large for 32 bits, and a
  // height that is too large or as small as 33.
  for (const char* values :
       {"60,90,60,90,60,90,60,90,60,90,99999999999,340", "60,90,60,90,60,90,60,90,60,90,0,340",
        "60,90,60,90,60,90,60,90,60,90,10,9999999999", "60,90,60,90,60,90,60,90,60,90,401,340",
        "60,90,60,90,60,90,60,90,60,90,10,33"}) {
    QByteArray bytes;
    PaintKvaImage(std::string("profile5_img=") + values, bytes);
    EXPECT_TRUE(bytes.isEmpty()) << values;
  }
  // Huge tempos are no reason to refuse: with a valid width and height the picture is still drawn.
  EXPECT_FALSE(Paint("profile5_img=99999999999,99999999999,0,0,0,0,0,0,0,0,10,340").isNull());
}

class KvaProgressChartTest : public ::testing::Test {
 protected:
  // The tests compare pixels with the global page colours, so these are set before anything is
  // drawn.
  void SetUp() override { UpdateKvaPageColors(); }
  ChartFixture f;
};

// Anti-aliased lines blend into the paper: a line colour shows as its hue.
bool HasGreen(const QImage& image) {
  // Pale blends with the paper are high in all three channels and don't pass; only pixels close to
  // the pure line colour do.
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (qGreen(p) >= 100 && qRed(p) < 40 && qBlue(p) < 40) return true;
    }
  return false;
}

bool HasRed(const QImage& image) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (qRed(p) >= 180 && qGreen(p) < 40 && qBlue(p) < 40) return true;
    }
  return false;
}

TEST_F(KvaProgressChartTest, OneDayDrawsGridAndAxesButNoLines) {
  f.SetSize(400, 330);
  f.SetClass(1, "@45000,60,90", "M60,90");
  const QImage chart = DrawProgressChart(f.chart);
  ASSERT_EQ(chart.size(), QSize(400, 330));
  EXPECT_EQ(chart.format(), QImage::Format_RGB32);
  // The 34 steps from 30 to 200 take 9 pixels each below a margin of 4, so the axis is at 310 and
  // the first grid line above it at 301.
  const int bottom = 4 + 9 * 34;
  EXPECT_EQ(PixelAt(chart, 100, bottom - 9), KvaLineColor);
  EXPECT_EQ(PixelAt(chart, 396, bottom - 9), KvaLineColor) << "grid includes its end";
  EXPECT_EQ(PixelAt(chart, 100, bottom), KvaInkColor);
  EXPECT_EQ(PixelAt(chart, 4, 100), KvaInkColor);
  EXPECT_EQ(PixelAt(chart, 2, bottom - 9), KvaPaperColor) << "left of the axis";
  EXPECT_FALSE(HasGreen(chart));
  EXPECT_FALSE(HasRed(chart));
  TXMLNode* metrics = f.chart->FindNode("~metrics", false);
  ASSERT_NE(metrics, nullptr);
  EXPECT_EQ(metrics->FindNode("xl", false), nullptr);
  EXPECT_EQ(metrics->FindNode("xr", false), nullptr);
  EXPECT_EQ(metrics->GetPathInt("Y2", 0), bottom);
  EXPECT_EQ(metrics->GetPathInt("W", 0), 392);
}

TEST_F(KvaProgressChartTest, EntriesCarryForwardAndDrawLinesByChoice) {
  f.SetSize(400, 330);
  f.SetClass(1, "@45000,60,90,@45010,70,100");
  f.SetClass(2, "@45010,50,80");
  DrawProgressChart(f.chart);
  TXMLNode* days = f.chart->FindNode("~metrics > XX", false);
  ASSERT_NE(days, nullptr);
  ASSERT_EQ(days->Count(), 2);
  EXPECT_EQ(days->GetChild(0)->Tag(), "D45000");
  // Values carry forward only: the second class has its first entry ten days later, so it has
  // nothing on the first day.
  EXPECT_EQ(days->GetChild(0)->GetAttr("c2m1"), "");
  EXPECT_EQ(days->GetChild(1)->GetAttr("c1m2"), "100");
  // Tempo 60 is six steps of 5 above 30, so its y is 310 - 30 * 9 / 5 = 256.
  EXPECT_EQ(days->GetChild(0)->GetAttr("c1y1"), std::to_string(310 - (60 - 30) * 9 / 5));
  EXPECT_EQ(days->GetChild(0)->GetAttr("xm"), "5");
  EXPECT_EQ(days->GetChild(1)->GetAttr("x"), "54") << "spacing at most 50";
  EXPECT_EQ(days->GetChild(1)->GetAttr("xr"), "64");

  // 0 draws only the green lines and 1 only the red ones. 3 gives the same picture as 0, but the
  // chart still records it as 3.
  f.chart->SetAttrInt64("paint_red", 0);
  const QImage clean = DrawProgressChart(f.chart);
  EXPECT_TRUE(HasGreen(clean));
  EXPECT_FALSE(HasRed(clean));
  f.chart->SetAttrInt64("paint_red", 1);
  const QImage max = DrawProgressChart(f.chart);
  EXPECT_TRUE(HasRed(max));
  EXPECT_FALSE(HasGreen(max));
  f.chart->SetAttrInt64("paint_red", 3);
  EXPECT_EQ(DrawProgressChart(f.chart), clean);
  EXPECT_EQ(f.chart->GetAttr("painted_red"), "3");
}

TEST_F(KvaProgressChartTest, MoreDaysThanPixelsKeepTheLastPerColumn) {
  f.SetSize(40, 330);
  std::string entries;
  // A width of 40 leaves a plot of 32 pixels, so at most 33 of the 100 days can have an x of their
  // own.
  for (int day = 0; day < 100; ++day)
    entries += (day ? ",@" : "@") + std::to_string(45000 + day) + ",60,90";
  f.SetClass(1, entries);
  DrawProgressChart(f.chart);
  TXMLNode* days = f.chart->FindNode("~metrics > XX", false);
  ASSERT_NE(days, nullptr);
  EXPECT_LE(days->Count(), 33);
  EXPECT_GE(days->Count(), 30);
  EXPECT_EQ(days->GetChild(-1)->Tag(), "D45099");
  // Strictly rising x values show that no two of the kept days share a pixel column.
  for (int k = 1; k < days->Count(); ++k)
    EXPECT_LT(days->GetChild(k - 1)->GetAttrInt64("x"), days->GetChild(k)->GetAttrInt64("x"));
}

TEST_F(KvaProgressChartTest, DemoDaysAreXEntriesAndMeasuredDaysDEntries) {
  f.SetSize(400, 330);
  // An entry with @ is a measured day and one without is a demo day, while the junk between them
  // is skipped. The measured day comes first in the list although its number is the highest.
  f.SetClass(1, "43879,105,135,43880,110,140,junk,@43881,1,2");
  DrawProgressChart(f.chart);
  TXMLNode* days = f.chart->FindNode("~metrics > XX", false);
  ASSERT_EQ(days->Count(), 3);
  EXPECT_EQ(days->GetChild(0)->Tag(), "D43881");
  EXPECT_EQ(days->GetChild(1)->Tag(), "X43879");
  EXPECT_EQ(days->GetChild(2)->Tag(), "X43880");
}

TEST_F(KvaProgressChartTest, HoverFindsTheDayAndReportsChanges) {
  f.SetSize(400, 330);
  f.SetClass(1, "@45000,60,90,@45010,70,100");
  DrawProgressChart(f.chart);
  EXPECT_EQ(FindChartEntry(f.chart, 5, 2), nullptr) << "above the plot";
  ASSERT_NE(FindChartEntry(f.chart, 5, 100), nullptr);
  EXPECT_EQ(FindChartEntry(f.chart, 5, 100)->Tag(), "D45000");
  // The second day is drawn at x = 54 and reaches to 64, so 60 still finds it and 70 finds
  // nothing.
  EXPECT_EQ(FindChartEntry(f.chart, 60, 100)->Tag(), "D45010");
  EXPECT_EQ(FindChartEntry(f.chart, 70, 100), nullptr);

  // The same hover node is updated by every call, so the pointer is kept and read again. It
  // carries "changed" only when the call moved to another day.
  TXMLNode* hover = UpdateChartHover(f.chart, 5, 100);
  EXPECT_EQ(hover->GetAttr("hover_id"), "D45000");
  EXPECT_EQ(hover->GetAttr("changed"), "1");
  EXPECT_EQ(hover->GetAttr("c1m1"), "60");
  UpdateChartHover(f.chart, 6, 100);
  EXPECT_FALSE(hover->HasAttr("changed"));
  UpdateChartHover(f.chart, 54, 100);
  EXPECT_EQ(hover->GetAttr("hover_id"), "D45010");
  EXPECT_EQ(hover->GetAttr("changed"), "1");
  // A position outside the chart clears the day. That counts as a change once, and repeating it
  // doesn't.
  UpdateChartHover(f.chart, -1, -1);
  EXPECT_EQ(hover->GetAttr("hover_id"), "");
  EXPECT_EQ(hover->GetAttr("changed"), "1");
  UpdateChartHover(f.chart, -1, -1);
  EXPECT_FALSE(hover->HasAttr("changed"));
}

TEST_F(KvaProgressChartTest, OnlyLiveChartAndDemoNodesAreDrawnByReference) {
  f.SetSize(120, 330);
  f.SetClass(1, "@45000,60,90");
  EXPECT_EQ(Paint("progress_chart=" + NodeToRef(f.chart) + ",nocache").size(), QSize(120, 330));
  TXMLNode* demo = f.data->FindNode("~demo > demo1", true);
  demo->SetAttr("demo", "1");
  demo->SetAttrInt64("width", 50);
  demo->SetAttrInt64("height", 60);
  EXPECT_EQ(Paint("progress_chart=" + NodeToRef(demo)).size(), QSize(50, 60));
  TXMLNode* other = f.data->FindNode("other", true);
  other->SetAttrInt64("width", 50);
  other->SetAttrInt64("height", 60);
  // This node has the same size as the demo node but lacks its mark and place, so its reference
  // draws nothing.
  EXPECT_TRUE(Paint("progress_chart=" + NodeToRef(other)).isNull());
  EXPECT_TRUE(Paint("progress_chart=99999999").isNull());
  EXPECT_TRUE(Paint("progress_chart=abc").isNull());
  // The reference is taken as text first, because f.chart must not be used once the tree is freed.
  const std::string ref = NodeToRef(f.chart);
  f.data.reset();
  EXPECT_TRUE(Paint("progress_chart=" + ref).isNull()) << "a freed node";
}

}  // namespace
}  // namespace orv
