// The pictures drawn from the speed profile's own data: its measurements,
// its page's picture names, its demo rows and its test phrases.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>
#include <string>

#include "speedcourse/pages/SpeedCharts.h"
#include "speedcourse/PageColors.h"
#include "speedcourse/pages/CoursePictures.h"
#include "speedcourse/pages/KvaProgress.h"
#include "tests/speedcourse/pages/KvaAdminTestSupport.h"
#include "tests/speedcourse/pages/KvaPictureSupport.h"

namespace orv::test {
namespace {

// A TColor holds red in its low byte and blue in its high one, so 0x00FFFF is full red and full
// green, which makes yellow.
constexpr TColor kGreen = 0x008000;
constexpr TColor kYellow = 0x00FFFF;

// Calls the painter directly by picture name, with no page view in between.
QImage Paint(const std::string& name) {
  QByteArray bytes;
  PaintKvaImage(name, bytes);
  return FromPng(bytes);
}

// The picture source inside an image tag.
std::string Source(const std::string& tag) {
  // The 10 is the length of "paint:kva.", so the name starts right after the prefix and ends
  // before the closing quote. The tag must contain that prefix.
  const size_t start = tag.find("paint:kva.") + 10;
  return tag.substr(start, tag.find('"', start) - start);
}

class KvaProfilePicturesTest : public KvaAdminTest {
 protected:
  // The base fixture creates the admin, so it has to run before the profile is fetched from it.
  void SetUp() override {
    KvaAdminTest::SetUp();
    UpdateKvaPageColors();
    profile = admin->GetProfile();
  }
  TKvaProfile* profile = nullptr;
};

TEST_F(KvaProfilePicturesTest, MeasurementsShowInTheSpeedBarsAndTheProgressControl) {
  profile->StoreProfile(1, 60, 90);
  // A full day passes, so the next two values land on a second day and the chart gets two day
  // entries.
  clock.Advance(24LL * 3600 * 1000);
  profile->StoreProfile(1, 70, 100);
  profile->StoreProfile(3, 50, 80);
  profile->GetCurrentProfile();

  const QImage bar =
      Paint(Source(TKvaProfile::ProfileImageTag("img", profile->GetStoredProfile(1))));
  ASSERT_EQ(bar.size(), QSize(80, 324));
  // The bar has one row of 9 pixels for every 5 of tempo, counted down from 200. The clean speed
  // 70 is 26 rows down: 4 + 26 * 9 + 4 = 242, the middle of its row. The maximum 100 is 20 rows
  // down, at 188.
  EXPECT_EQ(PixelAt(bar, 73, 4 + (200 - 70) / 5 * 9 + 4), kGreen);
  EXPECT_EQ(PixelAt(bar, 65, 4 + (200 - 100) / 5 * 9 + 4), kYellow);

  QWidget parent;
  parent.resize(900, 450);
  auto* progress = new TKvaProgress(&parent);
  progress->setGeometry(0, 0, 900, 450);
  progress->SetChartNode(profile->GetChartNode());
  progress->grab();
  EXPECT_EQ(progress->ClassTexts[1], "70,100");
  EXPECT_EQ(progress->ClassTexts[3], "50,80");
  TXMLNode* days = profile->GetChartNode()->FindNode("~metrics > XX", false);
  ASSERT_NE(days, nullptr);
  ASSERT_EQ(days->Count(), 2);
  EXPECT_EQ(days->GetChild(0)->GetAttr("c1m1"), "60");
  // Class 3 was first measured on the second day, so the first day has an empty value for it.
  EXPECT_EQ(days->GetChild(0)->GetAttr("c3m1"), "");
  EXPECT_EQ(Paint("progress_chart=" + NodeToRef(profile->GetChartNode()) + ",nocache").size(),
            progress->ChartRect.size());
}

TEST_F(KvaProfilePicturesTest, DemoRowsDrawInASmallControl) {
  TXMLNode* demo = profile->LoadDemoProfiles("demo1");
  QWidget parent;
  parent.resize(500, 190);
  auto* progress = new TKvaProgress(&parent);
  progress->setGeometry(0, 0, 500, 190);
  progress->SetChartNode(demo);
  progress->grab();
  EXPECT_TRUE(progress->IsDemo());
  EXPECT_EQ(progress->ClassTexts[1], "0,0") << "a demo has no current profile";
  TXMLNode* days = demo->FindNode("~metrics > XX", false);
  ASSERT_NE(days, nullptr);
  EXPECT_EQ(days->Count(), 8);
  EXPECT_EQ(days->GetChild(0)->Tag(), "X43879");

  // Three pixels inside the chart's left edge is still the column of the first of the eight days.
  const QPointF at(progress->ChartRect.left() + 3, progress->ChartTop + 20);
  QMouseEvent move(QEvent::MouseMove, at, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  // sendEvent delivers the move before it returns; the grab after it repaints, and the class texts
  // are read only then.
  QCoreApplication::sendEvent(progress, &move);
  progress->grab();
  EXPECT_EQ(progress->ClassTexts[1], "105,135") << "the first row's class 1";
  EXPECT_EQ(progress->ClassTexts[5], "70,85");
}

TEST_F(KvaProfilePicturesTest, TheTestPhraseScoreDrawsFullBars) {
  admin->SetActiveView(kvaViewProfile);
  ASSERT_TRUE(admin->HandleLink("kva:profile_ready=1"));
  ASSERT_EQ(KvaTune->TuneID, 2010);
  const QImage first = Paint("Bar:0;2010;Enabled;First;Staff;Tab;ScoreImg;");
  EXPECT_EQ(first.size(), QSize(160, 225));
  EXPECT_EQ(KvaTune->GetBarWidth(0), 160);
  const std::string score = KvaTune->WriteScoreHtml(true, true);
  EXPECT_FALSE(Paint(Source(score)).isNull());
}

}  // namespace
}  // namespace orv::test
