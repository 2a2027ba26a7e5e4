// The speed-curve editor's plan model: loading and saving the plan's
// attributes, the curve commands and the metronome controls.

#include "speedcourse/pages/SpeedCurveFrame.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QSlider>
#include <QToolButton>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "drawing/NumberSpinner.h"
#include "drawing/Slider.h"
#include "foundation/Clock.h"
#include "foundation/xml/XmlFile.h"
#include "sound/SpeedCurve.h"
#include "tests/foundation/xml/file_test_support.h"

namespace orv {
namespace {

// The plan's tempo list has 18 entries, but the grid has 17 columns, 0 to 16. The last entry is
// left out here, and the list must hold at least 17 values.
std::vector<int> Tempos(const TSpeedCurveData& plan) {
  return std::vector<int>(plan.PointTempos.begin(), plan.PointTempos.begin() + 17);
}

std::vector<int> Rows(const TfrSpeedCurve& frame) {
  return std::vector<int>(frame.PointRows.begin(), frame.PointRows.end());
}

// Names come back in the node's own attribute order, so a test can check the order of a save as
// well as its content.
std::vector<std::string> AttrNames(const TXMLNode& node) {
  std::vector<std::string> names;
  for (int i = 0; i < node.GetAttrCount(); ++i) names.push_back(node.GetAttrNameAt(i));
  return names;
}

// Each test starts with an editor that is built but not attached to the node. A test first fills
// the node, then calls Attach(), because stored values only reach the frame and the plan through a
// load.
class SpeedCurveFrameTest : public test::FileTest {
 protected:
  void SetUp() override {
    FileTest::SetUp();
    host_.resize(400, 800);
    frame_ = new TfrSpeedCurve(&host_, &plan_);
    frame_->resize(400, 800);
    // Counts notifications and checks on each one that the frame names itself as the sender.
    frame_->OnChange = [this](QObject* sender) {
      EXPECT_EQ(sender, frame_);
      ++changes_;
    };
    document_ = TXmlFile::CreateFromFile((folder_ / "kva_my_clips.xml").string(), true);
    node_ = document_->FindNode("clip > speed_curve", true);
  }

  // Attaches the frame to the node (drill mode unless told otherwise).
  void Attach(int mode = 0) { frame_->LoadFromNode(node_, mode); }

  // Adds to or overwrites what the node holds. Attributes set earlier stay, so a test that needs a
  // fresh node clears it first.
  void SetAttrs(const std::vector<std::pair<std::string, std::string>>& attrs) {
    for (const auto& [name, value] : attrs) node_->SetAttr(name, value);
  }

  // A stored curve with its control points given; nine attributes or more.
  void StoreCurve(int m0, int step, std::array<int, 3> rows, int c2, int c3) {
    // Point 1 sits at column 0 and point 4 at column 16. Point 4 repeats the row of point 3, so
    // the curve ends level. With m0 4000, step 500, rows {4, 16, 8} and columns 8 and 12 it climbs
    // from 60 to 120, falls to 80 at column 12 and stays there.
    SetAttrs({{"mm", "90"},
              {"sc", "1"},
              {"m0", std::to_string(m0)},
              {"m1", std::to_string(rows[0])},
              {"n1", "0"},
              {"m2", std::to_string(rows[1])},
              {"n2", std::to_string(c2)},
              {"m3", std::to_string(rows[2])},
              {"n3", std::to_string(c3)},
              {"m4", std::to_string(rows[2])},
              {"n4", "16"},
              {"step", std::to_string(step)}});
  }

  // Time moves only through Advance(), which makes tap intervals exact. Members are destroyed in
  // reverse order, so the clock and the plan must stay above the widgets that use them.
  ManualClock clock_{45000.0, 100000};
  ScopedClock scoped_{clock_};
  TSpeedCurveData plan_;
  QWidget host_;
  TfrSpeedCurve* frame_ = nullptr;
  std::unique_ptr<TXmlFile> document_;
  TXMLNode* node_ = nullptr;
  int changes_ = 0;
};

TEST_F(SpeedCurveFrameTest, AnEmptyNodeGetsTheDefaultCurveOfItsMode) {
  Attach();
  EXPECT_TRUE(plan_.SpeedCurveMode);
  EXPECT_EQ(frame_->BaseTempo, 4000);
  EXPECT_EQ(frame_->Step, 500);
  // Tempos follow from rows as (base + row * step) / 100. Row 4 gives (4000 + 4 * 500) / 100 = 60,
  // and row 12 gives 100.
  EXPECT_EQ(Rows(*frame_),
            (std::vector<int>{4, 5, 6, 7, 8, 9, 10, 11, 12, 11, 10, 9, 8, 8, 8, 8, 8}));
  EXPECT_EQ(Tempos(plan_), (std::vector<int>{60, 65, 70, 75, 80, 85, 90, 95, 100, 95, 90, 85, 80,
                                             80, 80, 80, 80}));
  EXPECT_EQ(plan_.PointTempos.size(), 18u);
  EXPECT_EQ(plan_.MetronomeTempo, 60);
  EXPECT_EQ(plan_.InitialCueBeats, 4);
  EXPECT_EQ(plan_.LoopCueBeats, 2);
  EXPECT_EQ(plan_.Loops, 1);
  EXPECT_TRUE(frame_->IsDefaultCurve());
  EXPECT_EQ(changes_, 0);  // loading neither saves nor notifies
  EXPECT_EQ(node_->GetAttrCount(), 0);

  // The mode must be set before the load, since it decides which default curve an empty node gets.
  frame_->SetMediaMode(true);
  node_->Clear(false);
  Attach();
  EXPECT_EQ(frame_->BaseTempo, 5000);
  // The rows start at 4 and peak at 12 as before, but the base is 5000, so they read 70 and 110.
  // The curve then levels out at row 10, which is 100.
  EXPECT_EQ(Tempos(plan_), (std::vector<int>{70, 75, 80, 85, 90, 95, 100, 105, 110, 105, 100, 100,
                                             100, 100, 100, 100, 100}));
  EXPECT_EQ(plan_.MetronomeTempo, 100);
  EXPECT_EQ(plan_.InitialCueBeats, 0);  // no cue spinners in media mode
}

TEST_F(SpeedCurveFrameTest, StoredValuesAreReadWithinTheirLimits) {
  StoreCurve(100, 300, {2, 9, 5}, 4, 11);
  SetAttrs({{"beg", "2"}, {"end", "12"}, {"loop", "3"}, {"grv", "2"}});
  Attach();
  EXPECT_EQ(frame_->Step, 500);        // 300 is no step: the previous one stays
  EXPECT_EQ(frame_->BaseTempo, 3000);  // 100 lies below the lowest tempo
  EXPECT_EQ(frame_->StartPoint, 2);
  EXPECT_EQ(frame_->EndPoint, 12);
  EXPECT_EQ(frame_->ns3->Number(), 3);
  EXPECT_EQ(frame_->tbScGroovyere6->value(), 2);
  EXPECT_EQ(frame_->ControlPoints[2].Column, 4);
  EXPECT_EQ(frame_->ControlPoints[3].Row, 5);
  EXPECT_EQ(plan_.Loops, 3);
  // The expected value takes the row from the frame, because point 2 lies between two control
  // points and its row is interpolated.
  EXPECT_EQ(plan_.StartTempo, (3000 + frame_->PointRows[2] * 500) / 100);

  node_->SetAttr("m0", "99999");
  Attach();
  // The base is capped so that row 16, the top one, never passes 24000. With step 500 the cap is
  // 16000.
  EXPECT_EQ(frame_->BaseTempo, 24000 - 16 * 500);
}

TEST_F(SpeedCurveFrameTest, ModeFollowsScWithNineAttributesAndTheCurveOtherwise) {
  struct Case {
    const char* sc;  // nullptr: no "sc"
    int attrs;       // attributes besides "sc"
    int mode;
    bool curve;
  };
  // With many attributes "sc" decides: only "1" gives the curve, and mode -1 overrides even that.
  // With just three besides "sc", both "sc" and the mode are ignored and the curve is used.
  const Case cases[] = {
      {"2", 12, 0, false}, {nullptr, 12, 0, false}, {"1", 12, 0, true},
      {"0", 3, 0, true},   {"0", 3, -1, true},      {"1", 12, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.sc ? c.sc : "none") << " " << c.attrs << " " << c.mode);
    node_->Clear(false);
    const char* names[] = {"mm", "m0", "m1", "n1", "m2",   "n2",
                           "m3", "n3", "m4", "n4", "step", "beg"};
    for (int i = 0; i < c.attrs; ++i) node_->SetAttr(names[i], i == 0 ? "90" : "3");
    // Both attribute counts already include "m0", so this overwrites a value and leaves the count
    // as the case states it.
    node_->SetAttr("m0", "6000");
    if (c.sc != nullptr) node_->SetAttr("sc", c.sc);
    Attach(c.mode);
    EXPECT_EQ(plan_.SpeedCurveMode, c.curve);
    // The visible button is the one that switches to the other mode. isHidden() is used because
    // the host is never shown, and isVisible() would be false for both buttons.
    EXPECT_EQ(frame_->btnMetronome->isHidden(), !c.curve);
    EXPECT_EQ(frame_->btnSpeedCurve->isHidden(), c.curve);
  }
}

TEST_F(SpeedCurveFrameTest, StartAndEndKeepThreePointsApart) {
  Attach();
  frame_->SetStartPoint(3);
  frame_->SetEndPoint(4);
  // The point set last wins and pushes the other away: end 4 moves the start from 3 to 1.
  EXPECT_EQ(frame_->StartPoint, 1);
  EXPECT_EQ(frame_->EndPoint, 4);
  frame_->SetEndPoint(10);
  frame_->SetStartPoint(15);
  // Start 15 would need end 18, past the last column. The end stops at 16 and the start is pulled
  // back to 13.
  EXPECT_EQ(frame_->StartPoint, 13);
  EXPECT_EQ(frame_->EndPoint, 16);
  EXPECT_EQ(node_->GetAttr("beg"), "13");
  EXPECT_EQ(node_->GetAttr("end"), "16");
  EXPECT_EQ(plan_.StartPoint, 13);
  EXPECT_EQ(plan_.StartTempo, frame_->PointTempo(13));
}

// Row 16 is occupied, so the curve cannot move up inside the grid and the base has to rise
// instead.
TEST_F(SpeedCurveFrameTest, FasterRaisesTheBaseWhenARowIsAtTheTopAndStopsAtTheHighestBase) {
  StoreCurve(4000, 500, {4, 16, 8}, 8, 12);
  Attach();
  const std::vector<int> before = Tempos(plan_);
  frame_->btnUp->click();
  EXPECT_GT(frame_->BaseTempo, 4000);
  std::vector<int> faster = before;
  // One click is worth one step: 500 hundredths, or 5 in whole tempos.
  for (int& tempo : faster) tempo += 5;
  EXPECT_EQ(Tempos(plan_), faster);
  EXPECT_EQ(node_->GetAttr("u"), "1");
  EXPECT_EQ(changes_, 1);

  node_->Clear(false);
  // Base 16000 with a point on row 16 already reaches 240, so neither the rows nor the base can go
  // higher.
  StoreCurve(24000 - 16 * 500, 500, {4, 16, 8}, 8, 12);
  Attach();
  std::vector<int> top = Tempos(plan_);
  changes_ = 0;
  // The handler is called directly because click() does nothing on a disabled button.
  frame_->UpDnClick(frame_->btnUp);
  EXPECT_EQ(Tempos(plan_), top);
  EXPECT_EQ(frame_->BaseTempo, 24000 - 16 * 500);
  EXPECT_EQ(node_->GetAttr("u"), "1");
  EXPECT_EQ(changes_, 1);  // the mark alone is saved

  // Slower with room below moves the rows, and the curve is centred.
  frame_->UpDnClick(frame_->btnDown);
  for (int& tempo : top) tempo -= 5;
  EXPECT_EQ(Tempos(plan_), top);
}

TEST_F(SpeedCurveFrameTest, StepChangesStopAtTheEndsAndRescaleTheCurve) {
  StoreCurve(4000, 100, {4, 12, 8}, 8, 12);
  Attach();
  changes_ = 0;
  // 100 is the smallest step and 1000 the largest. Unlike the faster button at its limit, a
  // refused step change leaves no "u" mark and saves nothing.
  frame_->PlusMinusClick(frame_->btnMinus);
  EXPECT_EQ(frame_->Step, 100);
  EXPECT_FALSE(node_->HasAttr("u"));
  EXPECT_EQ(changes_, 0);

  node_->Clear(false);
  StoreCurve(4000, 1000, {4, 12, 8}, 8, 12);
  Attach();
  frame_->PlusMinusClick(frame_->btnPlus);
  EXPECT_EQ(frame_->Step, 1000);
  EXPECT_FALSE(node_->HasAttr("u"));
  EXPECT_EQ(changes_, 0);

  node_->Clear(false);
  Attach();  // the default curve: 60 up to 100 and down to 80
  frame_->PlusMinusClick(frame_->btnPlus);
  EXPECT_EQ(frame_->Step, 1000);
  // A base that is a multiple of the new step keeps every row on a multiple of 1000, so 60 and 100
  // still fall exactly on rows, now four apart instead of eight.
  EXPECT_EQ(frame_->BaseTempo % 1000, 0);
  const auto& points = frame_->ControlPoints;
  EXPECT_LT(points[1].Row, points[3].Row);
  EXPECT_LT(points[3].Row, points[2].Row);
  EXPECT_EQ(frame_->RowTempo(points[1].Row), 6000);
  EXPECT_EQ(frame_->RowTempo(points[2].Row), 10000);
  EXPECT_EQ(node_->GetAttr("u"), "1");
  EXPECT_EQ(node_->GetAttr("step"), "1000");
  EXPECT_EQ(changes_, 1);
  EXPECT_FALSE(frame_->btnPlus->isEnabled());
}

TEST_F(SpeedCurveFrameTest, DoubleClickCentresTheCurveAndKeepsItsTempos) {
  // The curve uses rows 0 to 6, which leaves ten of the 17 rows free. Centring lifts it by five
  // rows and lowers the base by 5 * 500, from 6000 to 3500, so the tempos stay equal.
  StoreCurve(6000, 500, {0, 6, 2}, 8, 12);
  Attach();
  const std::vector<int> tempos = Tempos(plan_);
  frame_->pbGridDblClick();
  EXPECT_EQ(Tempos(plan_), tempos);
  EXPECT_EQ(frame_->ControlPoints[1].Row, 5);  // five free rows below, five above
  EXPECT_EQ(frame_->ControlPoints[2].Row, 11);
  EXPECT_EQ(frame_->BaseTempo, 3500);
  EXPECT_EQ(node_->GetAttr("m0"), "3500");
  EXPECT_EQ(changes_, 1);
}

TEST_F(SpeedCurveFrameTest, TapsSetTheSliderAndAPauseStartsAgain) {
  Attach(-1);
  frame_->OnTapMM(false);
  EXPECT_EQ(frame_->slMM->Position(), 60);
  clock_.Advance(500);
  frame_->OnTapMM(false);
  // The tempo is 60000 divided by the interval in milliseconds: 500 ms gives 120.
  EXPECT_EQ(frame_->slMM->Position(), 120);
  EXPECT_EQ(node_->GetAttr("mm"), "120");
  EXPECT_EQ(plan_.MetronomeTempo, 120);
  clock_.Advance(500);
  frame_->OnTapMM(false);
  EXPECT_EQ(frame_->slMM->Position(), 120);
  // The count is of intervals, not taps, so three taps give 2.
  EXPECT_EQ(frame_->TapCount(), 2);

  // After so long a gap the tap only opens a new series: the count returns to 0 and the slider
  // keeps its value. The next interval of 400 ms then gives 150 by itself, with no share of the
  // earlier 500 ms ones.
  clock_.Advance(1801);
  frame_->OnTapMM(false);
  EXPECT_EQ(frame_->TapCount(), 0);
  EXPECT_EQ(frame_->slMM->Position(), 120);
  clock_.Advance(400);
  frame_->OnTapMM(false);
  EXPECT_EQ(frame_->slMM->Position(), 150);

  // Ctrl averages the steady intervals.
  clock_.Advance(400);
  frame_->OnTapMM(false);
  clock_.Advance(420);
  frame_->OnTapMM(true);
  // Both divisions are whole-number ones: 1220 / 3 is 406, and 60000 / 406 is 147. The last
  // interval alone would give 142.
  EXPECT_EQ(frame_->slMM->Position(), 60000 / ((420 + 400 + 400) / 3));
}

TEST_F(SpeedCurveFrameTest, SavesWriteTheirOrderAndLeaveDefaultsOut) {
  Attach();
  frame_->SetStartPoint(1);
  EXPECT_EQ(changes_, 1);
  // "loop", "loop_m", "grv" and "blr" are missing because they still hold their defaults, while
  // the cue values are written even when untouched.
  EXPECT_EQ(AttrNames(*node_),
            (std::vector<std::string>{"mm", "sc", "m0", "m1", "n1", "m2", "n2", "m3", "n3", "m4",
                                      "n4", "step", "beg", "end", "cue", "cue_m", "lob", "lob_m"}));
  EXPECT_EQ(node_->GetAttr("sc"), "1");
  EXPECT_EQ(node_->GetAttr("m0"), "4000");

  frame_->ns3->SetNumber(2);
  frame_->tbScBlurAhead->setValue(3);
  frame_->SetStartPoint(0);
  EXPECT_EQ(node_->GetAttr("loop"), "2");
  EXPECT_EQ(node_->GetAttr("blr"), "3");
  // Back at their defaults, "loop" and "blr" must be removed from the node, not just skipped, or
  // the old values would return on the next load.
  frame_->ns3->SetNumber(1);
  frame_->ns3m->SetNumber(0);
  frame_->tbScBlurAhead->setValue(0);
  frame_->SetStartPoint(2);
  for (const char* absent : {"loop", "loop_m", "grv", "blr"}) EXPECT_FALSE(node_->HasAttr(absent));

  // The file holds the plan; an unchanged save writes nothing and tells no one.
  const auto file = folder_ / "kva_my_clips.xml";
  // No test line saves the document, so the file exists only because an edit writes it through to
  // disk.
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_NE(test::ReadBytes(file).find("beg=\"2\""), std::string::npos);
  const auto identity = test::IdentityOf(file);
  const int changes = changes_;
  EXPECT_FALSE(frame_->SaveToNode(true));
  frame_->NotifyChanged();
  frame_->SetStartPoint(2);
  EXPECT_EQ(changes_, changes);
  EXPECT_TRUE(test::IdentityOf(file) == identity);
}

TEST_F(SpeedCurveFrameTest, TheEstimateFollowsThePlan) {
  EXPECT_EQ(TfrSpeedCurve::FormatDuration(3725), "1:02:05");
  // Halves round to the even second: 59.5 goes up to 60 and 60.5 goes down to 60.
  EXPECT_EQ(TfrSpeedCurve::FormatDuration(59.5), "01:00");
  EXPECT_EQ(TfrSpeedCurve::FormatDuration(60.5), "01:00");
  EXPECT_EQ(TfrSpeedCurve::FormatDuration(0), "00:00");

  Attach();
  frame_->SetPassBeats(16);
  // Points 0..16 with cue beats 4 at the start and 2 before the others.
  double expected = (16 + 4) * 60.0 / 60;
  // Each later point plays its 16 beats plus 2 cue beats at its own tempo. Point 8, at 100, adds
  // 18 * 60 / 100 = 10.8 seconds.
  for (int i = 1; i <= 16; ++i) expected += (16 + 2) * 60.0 / frame_->PointTempo(i);
  EXPECT_EQ(frame_->lbEstTime->text().toStdString(), TfrSpeedCurve::FormatDuration(expected));

  frame_->OnSelectMMorSC(frame_->btnMetronome);
  EXPECT_FALSE(plan_.SpeedCurveMode);
  frame_->ns3m->SetNumber(3);  // (16 + 4) beats, then twice (16 + 2), at 60
  EXPECT_EQ(frame_->lbEstTime->text().toStdString(), "00:56");

  frame_->SetMediaMode(true);
  frame_->OnSelectMMorSC(frame_->btnSpeedCurve);
  frame_->SetClipLength(10000);
  // The plan's own estimate: 10 s at each point's tempo.
  EXPECT_EQ(frame_->lbEstTime->text().toStdString(),
            TfrSpeedCurve::FormatDuration(static_cast<double>(plan_.EstimateDuration(10000))));
}

TEST_F(SpeedCurveFrameTest, ASliderBurstSavesEachMoveAndSetsTheTempoOnceLater) {
  StoreCurve(4000, 500, {4, 12, 8}, 8, 12);
  // The node has enough attributes for "sc" to count, so this loads the plan in metronome mode.
  node_->SetAttr("sc", "0");
  Attach();
  ASSERT_FALSE(plan_.SpeedCurveMode);
  int tempo_changes = 0;
  int metronome_calls = 0;
  frame_->OnMetronomeTempo = [&](QObject*) { ++metronome_calls; };
  ASSERT_TRUE(plan_.Start(true, [&](TSpeedCurveData*) { ++tempo_changes; }));
  // Each move reaches the node at once, but the running plan hears nothing until the slider has
  // rested.
  for (int tempo : {70, 80, 90}) {
    frame_->slMM->SetPosition(tempo);
    EXPECT_EQ(node_->GetAttr("mm"), std::to_string(tempo));
    clock_.Advance(20);
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(changes_, 3);
  EXPECT_EQ(tempo_changes, 0);
  ASSERT_NE(frame_->SliderTimer(), nullptr);
  clock_.Advance(120);
  // The tick is called by hand once the clock has moved on. Only the last position, 90, reaches
  // the plan, and a second tick finds nothing left to do.
  frame_->SliderTimerTick();
  EXPECT_EQ(tempo_changes, 1);
  EXPECT_EQ(metronome_calls, 1);
  EXPECT_EQ(plan_.MetronomeTempo, 90);
  frame_->SliderTimerTick();
  EXPECT_EQ(tempo_changes, 1);
  QCoreApplication::processEvents();  // the posted message frees the timer
  EXPECT_EQ(frame_->SliderTimer(), nullptr);
  EXPECT_EQ(changes_, 3);
}

TEST_F(SpeedCurveFrameTest, TheCursorFollowsARunningCurvePlan) {
  Attach();
  frame_->SetStartPoint(2);
  ASSERT_TRUE(plan_.Start(true));
  EXPECT_EQ(frame_->CursorPoint, 2);
  EXPECT_EQ(frame_->CursorTempo, frame_->PointTempo(2));
  ASSERT_TRUE(plan_.NextRepetition());
  EXPECT_EQ(frame_->CursorPoint, 3);
  plan_.Stop();
  EXPECT_EQ(frame_->CursorPoint, -1);

  // Every edit of the running curve shows at once on the cursor's tempo box,
  // which then names the tempo the plan gives its point.
  ASSERT_TRUE(plan_.Start(true));
  ASSERT_TRUE(plan_.NextRepetition());
  ASSERT_EQ(frame_->CursorPoint, 3);
  // A step change rescales the rows, so the point's tempo may shift either way, and for those
  // edits only the agreement of frame and plan is checked.
  const struct {
    QToolButton* button;
    int change;  // of the point's tempo: +1 faster, -1 slower, 0 either
  } edits[] = {{frame_->btnUp, 1},
               {frame_->btnUp, 1},
               {frame_->btnDown, -1},
               {frame_->btnMinus, 0},
               {frame_->btnPlus, 0}};
  for (const auto& edit : edits) {
    SCOPED_TRACE(edit.button->toolTip().toStdString());
    const int before = frame_->CursorTempo;
    edit.button->click();
    if (edit.change > 0) EXPECT_GT(frame_->CursorTempo, before);
    if (edit.change < 0) EXPECT_LT(frame_->CursorTempo, before);
    EXPECT_EQ(frame_->CursorTempo, frame_->PointTempo(3));
    EXPECT_EQ(frame_->CursorTempo, plan_.GetPointTempo(3));
    EXPECT_EQ(frame_->CursorPoint, 3);
  }
  plan_.Stop();

  delete frame_;  // the plan outlives its editor and forgets it
  frame_ = nullptr;
  // A callback left behind would make the next Start() call into the deleted frame.
  EXPECT_FALSE(plan_.OnChange);
  EXPECT_TRUE(plan_.Start(true));
}

TEST_F(SpeedCurveFrameTest, DrillIdComesFromTheTagTheIdOrTheSortKey) {
  EXPECT_EQ(frame_->GetDrillId(), "");
  TXMLNode drills("drills");
  TXMLNode* drill = drills.AddChild("C3411");
  frame_->LoadFromNode(drill, 0);
  EXPECT_EQ(frame_->GetDrillId(), "3411");
  TXMLNode* other = drills.AddChild("Cprofile");
  other->SetSortKey("profile");
  frame_->LoadFromNode(other, 0);
  EXPECT_EQ(frame_->GetDrillId(), "profile");
  // The node is not loaded again: the id is looked up on each call, and an "id" attribute goes
  // before the sort key.
  other->SetAttr("id", "77");
  EXPECT_EQ(frame_->GetDrillId(), "77");
  // Loading null detaches the frame, here before the local tree it pointed into is destroyed.
  frame_->LoadFromNode(nullptr, 0);
  EXPECT_EQ(frame_->GetDrillId(), "");
}

TEST_F(SpeedCurveFrameTest, TheUntouchedDefaultCurveScrollsToTheLearnersBand) {
  Attach();
  frame_->SetBarRange(120, 140, true);
  EXPECT_EQ(frame_->BandLow, 12000);
  // The band 120 to 140 has its middle at 130. With step 500 that puts the base at 13000 - 8 * 500
  // = 9000.
  EXPECT_EQ(frame_->RowTempo(8), 13000);  // the band's middle on the middle row
  EXPECT_EQ(node_->GetAttr("m0"), std::to_string(frame_->BaseTempo));

  // Moving the start point makes the curve the learner's own, so a new band no longer shifts its
  // base.
  frame_->SetStartPoint(2);  // no longer the untouched default
  const int32_t base = frame_->BaseTempo;
  frame_->SetBarRange(50, 60, true);
  EXPECT_EQ(frame_->BaseTempo, base);
  frame_->SetBarRange(0, 60, true);
  EXPECT_EQ(frame_->BandLow, 0);
}

}  // namespace
}  // namespace orv
