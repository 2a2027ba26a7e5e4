/*
 * Checks that loading a drill into the toolbar fills its setup frames and shows the one the drill
 * asks for. A stub drill supplies fixed values, the fixture builds a real window with a panel and
 * its frames, and LoadToolbarFrames carries the values from one to the other. The last test
 * removes frames, and then the whole panel, and loads again.
 */
#include "speedcourse/pages/DrillSetupFrames.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <memory>
#include <string>

#include "foundation/xml/XmlNode.h"
#include "instruments/PatchNames.h"
#include "shell/DrillToolbar.h"
#include "sound/SpeedCurve.h"
#include "speedcourse/pages/SpeedCurveFrame.h"

namespace orv::test {
namespace {

// A drill with its sound, metronome and annotations set.
class TestDrill : public TDrillData {
 public:
  // The item counts from 1, while ItemFrames counts from 0: item 1 shows the sound frame in slot 0
  // and item 3 the speed curve in slot 2.
  explicit TestDrill(int toolbar_item) : options_("options") {
    options_.FindPath("toolbar_item")->SetAsInteger(toolbar_item);
  }
  std::string GetTitle() const override { return "Test drill"; }
  TXMLNode* GetLocalOptions() override { return &options_; }
  TXMLNode* GetInstrumentNode() override { return &instrument_; }
  TXMLNode* GetSpeedCurveNode() override { return &curve_; }
  int GetLeadPatch() override { return 26; }
  int GetChordPatch() override { return 0; }
  int GetOctave() const override { return -1; }
  std::string GetBeatMode() const override { return beat_mode; }
  int GetDownBeatNote() const override { return 37; }
  int GetUpBeatNote() const override { return 42; }
  int GetBalance() const override { return 80; }
  // Paths other than these two give an empty text, which is why lbBelow is expected to be empty.
  std::string GetDrillText(const std::string& path) const override {
    return path == "annotations" ? "CAGED" : path == "ann_visible" ? "1" : "";
  }

  // Left public so that a test can change it between two loads of the same drill. "D" stands for
  // the down beat and "U" for the up beat.
  std::string beat_mode = "U";

 private:
  TXMLNode options_;
  TXMLNode instrument_{"instrument"};
  TXMLNode curve_{"speed_curve"};
};

class DrillSetupFramesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_.resize(800, 600);
    toolbar_.Panel = new QWidget(&window_);
    toolbar_.Panel->resize(300, 600);
    // The panel has to exist by now, because the frames are created as its children.
    frames_ = CreateDrillSetupFrames(toolbar_, &plan_);
    // Qt reports a widget as visible just when its parents are shown too, so without this the
    // isVisible checks would fail for the chosen frame as well.
    window_.show();
  }

  TSpeedCurveData plan_;  // outlives the editor on it
  // Members are destroyed in reverse order, so the window goes before plan_ and takes the panel
  // and the frames on it along.
  QWidget window_;
  TDrillToolbar toolbar_;
  TDrillSetupFrames frames_;
};

TEST_F(DrillSetupFramesTest, LoadingADrillFillsTheFramesWithItsValues) {
  TestDrill drill(1);
  LoadToolbarFrames(&toolbar_, &drill);
  EXPECT_EQ(frames_.Sound->lbLead->text().toStdString(), GetPatchName(26));
  // Guards the comparison above, which two empty names would also pass.
  EXPECT_FALSE(GetPatchName(26).empty());
  EXPECT_EQ(frames_.Sound->lbChord->text().toStdString(), GetPatchName(0));
  EXPECT_EQ(frames_.Sound->lbOctave->text(), "-1");
  EXPECT_FALSE(frames_.Metronome->cbDownBeat->isChecked());
  EXPECT_TRUE(frames_.Metronome->cbUpBeat->isChecked());
  EXPECT_EQ(frames_.Metronome->lbDownBeatNote->text().toStdString(), GetDrumName(37));
  EXPECT_EQ(frames_.Metronome->lbUpBeatNote->text().toStdString(), GetDrumName(42));
  EXPECT_EQ(frames_.Metronome->lbBalance->text(), "80");
  EXPECT_EQ(frames_.Annotations->lbAnnotations->text(), "CAGED");
  EXPECT_EQ(frames_.Annotations->lbBelow->text(), "");
  EXPECT_EQ(frames_.Annotations->lbVisible->text(), "1");
  EXPECT_EQ(frames_.SpeedCurve->Node, drill.GetSpeedCurveNode());
  EXPECT_TRUE(frames_.Sound->isVisible());
  EXPECT_FALSE(frames_.Metronome->isVisible());

  // A second load of the same drill has to refresh the boxes and not keep the state of the first.
  drill.beat_mode = "DU";
  LoadToolbarFrames(&toolbar_, &drill);
  EXPECT_TRUE(frames_.Metronome->cbDownBeat->isChecked());
  EXPECT_TRUE(frames_.Metronome->cbUpBeat->isChecked());
}

TEST_F(DrillSetupFramesTest, ToolbarItemThreeShowsTheSpeedCurveAlone) {
  TestDrill drill(3);
  LoadToolbarFrames(&toolbar_, &drill);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(toolbar_.ItemFrames[static_cast<size_t>(i)]->isVisible(), i == 2) << i;
  EXPECT_EQ(toolbar_.ItemFrames[2], frames_.SpeedCurve);
  EXPECT_EQ(frames_.SpeedCurve->parentWidget(), toolbar_.Panel);
}

// Frames freed by their owner are left alone; those still there show the
// drill, and with no frame left the toolbar still takes the drill.
TEST_F(DrillSetupFramesTest, AToolbarOutlivingSomeOrAllOfItsFramesLoadsTheRest) {
  TestDrill drill(2);
  delete frames_.Sound;
  delete frames_.SpeedCurve;
  // Slots 0 and 2 belonged to the two frames just deleted. Clearing them marks those frames as
  // gone, so the load below can skip them and still fill the metronome and annotation frames.
  toolbar_.ItemFrames[0] = nullptr;
  toolbar_.ItemFrames[2] = nullptr;
  LoadToolbarFrames(&toolbar_, &drill);
  EXPECT_EQ(frames_.Metronome->lbDownBeatNote->text().toStdString(), GetDrumName(37));
  EXPECT_EQ(frames_.Metronome->lbBalance->text(), "80");
  EXPECT_EQ(frames_.Annotations->lbAnnotations->text(), "CAGED");
  EXPECT_TRUE(frames_.Metronome->isVisible());
  EXPECT_FALSE(frames_.Annotations->isVisible());

  // Deleting the panel also deletes the frames that are still its children. The pointers in
  // frames_ are stale from here on and must not be used again.
  delete toolbar_.Panel;
  toolbar_.Panel = nullptr;
  toolbar_.ItemFrames = {};
  TestDrill other(1);
  LoadToolbarFrames(&toolbar_, &other);  // must not touch the frames gone
  // The toolbar remembers the new drill even when there is no frame to show it in.
  EXPECT_EQ(toolbar_.Drill, &other);
}

}  // namespace
}  // namespace orv::test
