/*
 * Checks a button's presses, grouping, look and layout. Presses and pointer moves are sent as
 * events to buttons on a parent widget, and the tests then read the down flag, the state number
 * and a click counter. Looks are judged from a grabbed picture, by single pixels, by the darkest
 * value in an area or by contrast with the face. Glyph positions are read after a grab, once the
 * button has painted with its current layout.
 */
#include "drawing/GraphicButton.h"

#include <gtest/gtest.h>

#include <QWidget>
#include <algorithm>
#include <memory>

#include "drawing/ImageLists.h"
#include "tests/drawing/ControlEvents.h"

namespace orv {
namespace {

using test::Enter;
using test::Grab;
using test::Leave;
using test::PixelColor;
using test::Press;
using test::Release;

// Counts clicks for a button. The handler keeps a pointer to this object, which must therefore
// stay in place as long as the button can click.
struct Clicks {
  int count = 0;
  TGraphicButton::TClickEvent Handler() {
    return [this](TGraphicButton*) { ++count; };
  }
};

TEST(ButtonPosCode, PlacesAnItemOfTwentyInAHundred) {
  struct Case {
    TButtonPosCode code;
    int expected;
  };
  // Zero centres: (100 - 20) / 2 = 40. A small positive code is a plain offset, even 999, and a
  // negative one counts from the far edge: 100 - 20 - 10 = 70. From 1000 it is a percentage of the
  // 80 spare pixels, and from 2000 the percentage at which the item's centre lies, so 2025 gives
  // 25 - 10 = 15. 3000 centres again.
  const Case cases[] = {{0, 40},   {-10, 70},  {5, 5},     {1050, 40}, {2050, 40}, {2025, 15},
                        {1000, 0}, {1100, 80}, {3000, 40}, {999, 999}, {2000, -10}};
  for (const Case& c : cases) EXPECT_EQ(CalcButtonPos(c.code, 20, 100), c.expected) << c.code;
}

// The caption is drawn: assistive tools read it as the button's name.
TEST(GraphicButton, ItsCaptionIsItsAccessibleName) {
  TGraphicButton button;
  // One button takes all the captions in turn, so each name has to replace the one before.
  for (const char* caption : {"Lines", "\u548c\u97f3\u4e0a\u306e\u97f3", ""}) {
    button.SetCaption(caption);
    EXPECT_EQ(button.accessibleName(), QString::fromUtf8(caption));
  }
}

TEST(GraphicButton, ADownGroupedButtonIgnoresOrRepeatsAPress) {
  QWidget parent;
  Clicks clicks;
  TGraphicButton* button = CreateGraphicButton(&parent, "One", 1, clicks.Handler());
  Press(button, {5, 5});
  EXPECT_TRUE(button->Down());
  EXPECT_EQ(clicks.count, 1);

  Press(button, {5, 5});  // down, AllowAllUp and ClickWhenDown off: nothing
  EXPECT_TRUE(button->Down());
  EXPECT_EQ(clicks.count, 1);

  // A press on a button already down now repeats the click, but does not raise it.
  button->SetClickWhenDown(true);
  Press(button, {5, 5});
  EXPECT_TRUE(button->Down());
  EXPECT_EQ(clicks.count, 2);
}

TEST(GraphicButton, AllowAllUpTogglesAndShowsHotWhileDown) {
  QWidget parent;
  Clicks clicks;
  TGraphicButton* button = CreateGraphicButton(&parent, "Toggle", 1, clicks.Handler());
  // Lets a second press raise the button, and that press counts as a click too, hence two at the
  // end.
  button->SetAllowAllUp(true);
  Press(button, {5, 5});
  EXPECT_TRUE(button->Down());
  EXPECT_EQ(button->GetState(), 3);  // down, pointer not over it
  Enter(button);
  EXPECT_EQ(button->GetState(), 2);  // hot while down
  Press(button, {5, 5});
  EXPECT_FALSE(button->Down());
  EXPECT_EQ(clicks.count, 2);
  Leave(button);
  EXPECT_EQ(button->GetState(), 1);
  button->setEnabled(false);
  EXPECT_EQ(button->GetState(), 0);
}

TEST(GraphicButton, GoingDownReleasesOnlyItsGroupOnTheSameParent) {
  QWidget parent, otherParent;
  TGraphicButton* a = CreateGraphicButton(&parent, "a", 1, {});
  TGraphicButton* b = CreateGraphicButton(&parent, "b", 1, {});
  TGraphicButton* c = CreateGraphicButton(&parent, "c", 2, {});
  TGraphicButton* far = CreateGraphicButton(&otherParent, "far", 1, {});
  // SetDown puts one button down in each group and parent, so the press on a has something to
  // release and something to leave alone.
  b->SetDown(true);
  c->SetDown(true);
  far->SetDown(true);
  Press(a, {3, 3});
  EXPECT_TRUE(a->Down());
  EXPECT_FALSE(b->Down());
  EXPECT_TRUE(c->Down());    // another group
  EXPECT_TRUE(far->Down());  // another parent
}

TEST(GraphicButton, AnUngroupedButtonNeverGoesDownAndClicksOncePerPress) {
  QWidget parent;
  Clicks clicks;
  TGraphicButton* button = CreateGraphicButton(&parent, "Plain", 0, clicks.Handler());
  // Group 0 means ungrouped, and such a button ignores SetDown.
  button->SetDown(true);
  EXPECT_FALSE(button->Down());
  // The press itself clicks, with the right button as well; the release adds nothing.
  Press(button, {5, 5}, Qt::RightButton);
  EXPECT_EQ(clicks.count, 1);
  Release(button, {5, 5}, Qt::RightButton);
  EXPECT_EQ(clicks.count, 1);
  Press(button, {5, 5});
  Release(button, {5, 5});
  EXPECT_EQ(clicks.count, 2);
  EXPECT_FALSE(button->Down());
}

TEST(GraphicButton, FacesFollowTheState) {
  QWidget parent;
  TGraphicButton* button = CreateGraphicButton(&parent, "", 1, {});
  button->SetColors(0x0000FF, 0xFF0000, 0x000000, 0xFFFFFF);
  // Entry 2, the hot face, is mixed from the normal and the down face; entry 4 mixes the third
  // colour with the normal face.
  EXPECT_EQ(button->Color(2), BlendColors(0x0000FF, 0xFF0000, 0.6));
  EXPECT_EQ(button->Color(4), BlendColors(0x000000, 0x0000FF, 0.6));

  EXPECT_EQ(PixelColor(Grab(button), 0, 0), TColor(0x0000FF));  // normal
  test::SaveForViewing(Grab(button), "graphic_button_normal");
  Enter(button);
  EXPECT_EQ(PixelColor(Grab(button), 0, 0), button->Color(2));  // hot
  test::SaveForViewing(Grab(button), "graphic_button_hot");
  Leave(button);
  button->SetDown(true);
  EXPECT_EQ(PixelColor(Grab(button), 79, 24), TColor(0xFF0000));  // down
  EXPECT_EQ(button->State(), 3);
  test::SaveForViewing(Grab(button), "graphic_button_down");
  // The button is still down, but being disabled comes first: state 0 and the normal face.
  button->setEnabled(false);
  EXPECT_EQ(PixelColor(Grab(button), 0, 0), TColor(0x0000FF));  // disabled: face entry 0
  EXPECT_EQ(button->State(), 0);
}

// The darkest channel value inside a rectangle of a picture.
int Darkest(const QImage& image, const TRect& r) {
  // The rectangle is clipped to the picture, and an area with no pixels left gives 255. Taking the
  // lowest channel makes a strongly coloured pixel count as dark too.
  int darkest = 255;
  for (int y = std::max(r.top, 0); y < std::min(r.bottom, image.height()); ++y) {
    for (int x = std::max(r.left, 0); x < std::min(r.right, image.width()); ++x) {
      QColor c = image.pixelColor(x, y);
      darkest = std::min({darkest, c.red(), c.green(), c.blue()});
    }
  }
  return darkest;
}

TEST(GraphicButton, ADisabledGlyphIsFadedOrLeftOut) {
  QWidget parent;
  TGraphicButton* button = CreateGraphicButton(&parent, "Next", 0, {});
  button->resize(120, 40);
  button->SetImages(FindImageList("png_128"));
  button->SetImageIndex(1, 2);  // arrow right, drawn dark
  button->SetLayout(1);
  QImage enabled = Grab(button);
  test::SaveForViewing(enabled, "graphic_button_glyph");
  // Copied while the glyph is shown, so the same area can be searched once it is faded or gone.
  const TRect glyph = button->GlyphRect();
  ASSERT_GT(glyph.Width(), 10);
  EXPECT_LT(Darkest(enabled, glyph), 60);

  button->setEnabled(false);  // DisabledTint 90: faded towards the face
  QImage faded = Grab(button);
  test::SaveForViewing(faded, "graphic_button_glyph_disabled");
  // At 90 parts of face in 100, a black pixel would end near 0.9 * 246 = 221: light, yet still
  // darker than the face value 0xF6.
  EXPECT_GT(Darkest(faded, glyph), 180);
  EXPECT_LT(Darkest(faded, glyph), 0xF6);

  button->DisabledTint = 100;  // no glyph at all
  EXPECT_EQ(Darkest(Grab(button), glyph), 0xF6);
}

// The caption colour of the grabbed button that stands out most from its face.
double StrongestCaptionContrast(const QImage& image, TColor face) {
  // 1.0 is the contrast of a colour with itself, the lowest possible. The maximum is kept because
  // the soft edges of letters contrast less than their full strokes.
  double strongest = 1.0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      strongest = std::max(strongest, ContrastRatio(RGBToColor(c.red(), c.green(), c.blue()), face));
    }
  return strongest;
}

TEST(GraphicButton, ADisabledCaptionIsLighterButStaysReadable) {
  QWidget parent;
  TGraphicButton* button = CreateGraphicButton(&parent, "Start", 0, {});
  const TColor face = RGBToColor(0, 102, 153);  // a course bar's colour
  button->SetColors(face, DarkenColor(face, 30), clWhite, clWhite);
  // Thick strokes contain pixels of the full caption colour; thin ones could be all soft edge and
  // measure too low.
  button->FontSize = 24;
  button->resize(160, 50);
  const double enabled = StrongestCaptionContrast(Grab(button), face);
  button->setEnabled(false);
  const QImage disabled_image = Grab(button);
  test::SaveForViewing(disabled_image, "graphic_button_caption_disabled");
  const double disabled = StrongestCaptionContrast(disabled_image, face);
  EXPECT_GE(disabled, kMinTextContrast) << "readable";
  EXPECT_LT(disabled, enabled - 1.0) << "and clearly lighter than the enabled caption";
}

TEST(GraphicButton, LayoutsPlaceTheGlyph) {
  QWidget parent;
  TGraphicButton* button = CreateGraphicButton(&parent, "Go", 0, {});
  button->SetImages(FindImageList("png_128"));
  button->SetImageIndex(1, 19);
  button->resize(100, 50);
  button->SetLayout(1);  // m = 6, s = 18, b = 18, left = 6 + 2
  Grab(button);
  // The glyph is 2 * 18 = 36 pixels square, centred on the button's middle at 25: 25 - 18 = 7 to
  // 43 down, and 8 to 44 across.
  EXPECT_EQ(button->GlyphRect(), (TRect{8, 7, 44, 43}));
  button->SetLayout(3);  // y0 = 20, s = 14, b = 14
  Grab(button);
  // Centred across at 50 and down at y0 = 20, with 14 pixels each way: 36 to 64 and 6 to 34.
  EXPECT_EQ(button->GlyphRect(), (TRect{36, 6, 64, 34}));
  button->SetLayout(0);  // 128 centred, shrunk to fit, then the margin
  Grab(button);
  const TRect r = button->GlyphRect();
  EXPECT_LE(r.Height(), 50);
  EXPECT_EQ(r.Width(), r.Height());
  // Integer division can move the middle by half a pixel, hence the tolerance of 1.
  EXPECT_NEAR((r.left + r.right) / 2, 50, 1);
}

TEST(GraphicButton, FitHeightToFontFollowsTheFont) {
  QWidget parent;
  TGraphicButton* button = CreateGraphicButton(&parent, "Fit", 0, {});
  button->FitHeightToFont(1.0);
  const int one = button->height();
  button->FitHeightToFont(2.0);
  EXPECT_GT(one, 8);
  // Each height is a whole number of pixels, so doubling may be off by one.
  EXPECT_NEAR(button->height(), 2 * one, 1);
}

}  // namespace
}  // namespace orv
