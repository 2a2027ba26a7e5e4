/*
 * Drives an info panel's hit testing, hover, clicks and painting without showing a window, then
 * checks which note input modes are accepted. TrackMouse tells whether a point is on the panel and
 * picks the hovered item; ClickHover passes that item's index to OnItemClick. The panel tests
 * share one row of five items and count repaint requests through an override.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QWidget>

#include "drawing/InfoPanel.h"

namespace orv {
namespace {

// Counts repaint requests instead of passing them on, so a test can tell a hover change from a
// move that changed nothing.
class CountingPanel : public TOrvInfoPanel {
 public:
  using TOrvInfoPanel::TOrvInfoPanel;
  int repaints = 0;

 protected:
  void RepaintOwner() override { ++repaints; }
};

class InfoPanelTest : public testing::Test {
 protected:
  void SetUp() override {
    panel_.Active = true;
    panel_.Bounds = {10, 10, 110, 50};
    auto item = [](TRect r, int kind, const char* text) {
      TButtonProperties p;
      p.ItemRect = r;
      p.Kind = kind;
      p.Text = text;
      return p;
    };
    // Five cells of 20 by 20 pixels fill the top half of the panel. Kinds 3 and 5 can be hovered
    // in the tests below, kinds 1 and 4 cannot.
    panel_.Items = {item({10, 10, 30, 30}, 1, "L"), item({30, 10, 50, 30}, 3, "A"),
                    item({50, 10, 70, 30}, 3, "B"), item({70, 10, 90, 30}, 4, "D"),
                    item({90, 10, 110, 30}, 5, "E")};
    panel_.ItemCount = 5;
    panel_.OnItemClick = [this](TOrvInfoPanel*, int index) { clicks_.push_back(index); };
  }
  QWidget owner_;
  // Declared after owner_, so it is destroyed while the widget it was given still exists.
  CountingPanel panel_{&owner_};
  std::vector<int> clicks_;
};

TEST_F(InfoPanelTest, TheRightAndBottomEdgesAreOutside) {
  EXPECT_TRUE(panel_.TrackMouse(10, 10));
  EXPECT_TRUE(panel_.TrackMouse(109, 49));
  EXPECT_FALSE(panel_.TrackMouse(110, 20));
  EXPECT_FALSE(panel_.TrackMouse(20, 50));
  panel_.Active = false;
  EXPECT_FALSE(panel_.TrackMouse(40, 20));
}

TEST_F(InfoPanelTest, HoverMovesRepaintOncePerChange) {
  panel_.TrackMouse(35, 15);
  EXPECT_EQ(panel_.GetHoverIndex(), 1);
  EXPECT_EQ(panel_.repaints, 1);
  // Still inside the button from x 30 to 50, so no second repaint is asked for.
  panel_.TrackMouse(40, 20);
  EXPECT_EQ(panel_.repaints, 1);
  panel_.TrackMouse(55, 15);
  EXPECT_EQ(panel_.GetHoverIndex(), 2);
  EXPECT_EQ(panel_.repaints, 2);
  panel_.ClickHover();
  EXPECT_EQ(clicks_, std::vector<int>{2});
  panel_.TrackMouse(200, 200);
  EXPECT_EQ(panel_.GetHoverIndex(), -1);
  EXPECT_EQ(panel_.repaints, 3);
  // The move to (200, 200) already ended the hover, so there is nothing left to clear or repaint.
  panel_.ClearHover();
  EXPECT_EQ(panel_.repaints, 3);
}

TEST_F(InfoPanelTest, LabelsAndDisabledButtonsAreNeverHovered) {
  // 15 is on the kind 1 item and 75 on the kind 4 item. The point is on the panel, so TrackMouse
  // returns true even though nothing becomes hovered.
  for (int x : {15, 75}) {
    EXPECT_TRUE(panel_.TrackMouse(x, 15));
    EXPECT_EQ(panel_.GetHoverIndex(), -1);
    panel_.ClickHover();
  }
  EXPECT_TRUE(clicks_.empty());
  panel_.TrackMouse(95, 15);
  EXPECT_EQ(panel_.GetHoverIndex(), 4);
}

TEST_F(InfoPanelTest, PaintsItsBackgroundAndTheHoveredButton) {
  QImage image(120, 60, QImage::Format_RGB32);
  image.fill(Qt::black);
  panel_.TrackMouse(35, 15);
  {
    // The inner scope ends the painter before the pixels are read.
    QPainter p(&image);
    panel_.Paint(p);
  }
  EXPECT_EQ(image.pixelColor(60, 40), QColor(0xF0, 0xF0, 0xF0));
  EXPECT_EQ(image.pixelColor(10, 10), QColor(0x40, 0x40, 0x40));
  // The constant in the note is in blue, green, red order, so its low byte FF is the red value
  // here.
  EXPECT_EQ(image.pixelColor(33, 27), QColor(0xFF, 0xE0, 0xE0));  // hovered: $E0E0FF
  EXPECT_EQ(image.pixelColor(53, 27), QColor(0xF0, 0xF0, 0xF0));
  EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::black));
}

class FakeNoteInput : public TNoteInputDisplay {
 public:
  int mode = 2;
  int repaints = 0;
  void SetDisplayMode(int m) override { mode = m; }
  void RepaintDisplay() override { ++repaints; }
};

TEST(NoteInputMode, OnlyModesZeroToFourAreTaken) {
  FakeNoteInput frame;
  SetNoteInputMode(&frame, 5);
  SetNoteInputMode(&frame, -1);
  SetNoteInputMode(nullptr, 4);
  EXPECT_EQ(frame.mode, 2);
  EXPECT_EQ(frame.repaints, 0);
  SetNoteInputMode(&frame, 4);
  EXPECT_EQ(frame.mode, 4);
  SetNoteInputMode(&frame, 0);
  EXPECT_EQ(frame.mode, 0);
  // One repaint for each of the two accepted modes; the refused ones and the null display added
  // none.
  EXPECT_EQ(frame.repaints, 2);
}

}  // namespace
}  // namespace orv
