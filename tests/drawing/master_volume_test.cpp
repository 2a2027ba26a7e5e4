/*
 * Tests the master volume button, the bar it opens, and the grey shades and icon choice used to
 * draw it. A volume set on the button or by dragging on the bar is clamped to 0 to 100, sent to
 * the output hook, stored in the settings and announced to named listeners. The fixture replaces
 * settings and output with its own fields, so the tests can see each effect. Scheme colours and
 * the starting and closing flags are globals, so a test that changes them has to put them back.
 */
#include "drawing/MasterVolume.h"

#include <gtest/gtest.h>

#include <QObject>
#include <filesystem>
#include <stdexcept>

#include "drawing/ImageLists.h"
#include "foundation/Clock.h"
#include "foundation/DebugLog.h"
#include "foundation/Files.h"
#include "foundation/MasterVolumeHook.h"
#include "foundation/ProcessState.h"
#include "foundation/xml/LocalConfig.h"
#include "foundation/xml/XmlNode.h"
#include "tests/drawing/ControlEvents.h"
#include "tests/support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace orv {
namespace {

using test::Grab;
using test::Move;
using test::Press;
using test::Release;

// A main window with a top bar 36 pixels high holding the button (30 high),
// a settings document of the test's own and a recording volume output.
class MasterVolumeTest : public testing::Test {
 protected:
  void SetUp() override {
    IsAppStarting(true);
    SetLocalConfigHook([this] { return &config_; });
    // Reading and writing share output_, so the button reads back what it last set. outputCalls_
    // also counts a write that repeats the same value.
    SetMasterVolumeHook([this] { return output_; },
                        [this](int percent) {
                          output_ = percent;
                          ++outputCalls_;
                        });
    window_.resize(600, 300);
    topBar_ = new QWidget(&window_);
    topBar_->setGeometry(0, 0, 600, 36);
  }
  void TearDown() override {
    // Both hooks capture this, so they are removed before the fixture is destroyed.
    SetLocalConfigHook({});
    SetMasterVolumeHook({}, {});
  }

  TMasterVolume* MakeButton() {
    auto* button = new TMasterVolume(topBar_);
    button->SetImages(FindImageList("png_128"));
    button->SetImageIndex(1, 12);
    return button;
  }
  // Null means that no volume has been stored in the settings.
  const TXMLNode* Option() { return config_.FindNode("options > master_volume", false); }

  TXMLNode config_{"config"};
  int output_ = 70;
  int outputCalls_ = 0;
  // Declared after the settings and output fields, so the window and the widgets in it are
  // destroyed before them.
  QWidget window_;
  QWidget* topBar_ = nullptr;
};

TEST_F(MasterVolumeTest, StartsFromTheSettingsClampedAndSitsAtTheRight) {
  // Making the button is enough to replace the output's 70 with the starting volume.
  delete MakeButton();
  EXPECT_EQ(output_, 65);        // the default
  EXPECT_EQ(Option(), nullptr);  // reading writes nothing

  // Stored before the second button is made, because the setting is read during construction; 150
  // is then clamped to 100.
  config_.FindPath("options > master_volume")->SetAsInteger(150);
  TMasterVolume* button = MakeButton();
  EXPECT_EQ(output_, 100);
  EXPECT_EQ(button->Caption(), "100");
  // The button is as wide as the bar is high, 6 pixels less in height, and leaves 2 pixels at the
  // right: 600 - 36 - 2 = 562. After the resize below it is 700 - 40 - 2 = 658.
  EXPECT_EQ(button->geometry(), QRect(562, 2, 36, 30));
  // Qt holds back resize events for hidden widgets, so the window is shown before the resize that
  // must move the button.
  window_.show();
  topBar_->resize(700, 40);
  EXPECT_EQ(button->geometry(), QRect(658, 2, 40, 34));
}

TEST_F(MasterVolumeTest, TheBarSitsLeftOfTheButtonAndSetsTwoPixelsAPercent) {
  TMasterVolume* button = MakeButton();
  Press(button, {10, 10});
  ASSERT_TRUE(button->Down());
  TOrvVolumeBar* bar = button->Bar();
  ASSERT_NE(bar, nullptr);
  EXPECT_FALSE(bar->isHidden());
  EXPECT_EQ(bar->parentWidget(), &window_);
  EXPECT_EQ(bar->MarginX(), 4);
  EXPECT_EQ(bar->TrackHeight(), 22);
  // The width is 4 + 200 + 4 and the height 4 + 22 + 4. The 200 pixels of track give each percent
  // 2 pixels.
  EXPECT_EQ(bar->ClientBox(), (TRect{0, 0, 208, 30}));
  EXPECT_EQ(bar->TrackRect(), (TRect{4, 4, 204, 26}));
  // The bar's right edge meets the button's left edge at 562, and both start at y 2.
  EXPECT_EQ(bar->geometry(), QRect(562 - 208, 2, 208, 30));

  // A press a little beyond either end of the track still counts and is clamped, here to 0 and
  // below to 100.
  Press(bar, {4 - 3, 10});  // 3 pixels left of the track
  EXPECT_EQ(button->GetVolume(), 0);
  Release(bar, {1, 10});
  Press(bar, {4 + 205, 10});
  EXPECT_EQ(button->GetVolume(), 100);
  Release(bar, {209, 10});
  Press(bar, {4 + 100, 10});
  EXPECT_EQ(button->GetVolume(), 50);
  // The press set the volume but no hover position; -100 lies off the bar. The later move to 85
  // does set one.
  EXPECT_EQ(bar->HoverX(), -100);
  Move(bar, {4 - 60, 40});  // far outside while dragging
  EXPECT_EQ(button->GetVolume(), 0);
  Move(bar, {4 + 300, 40});
  EXPECT_EQ(button->GetVolume(), 100);
  // 81 pixels into the track make 40.5 percent, which ends up as 40.
  Move(bar, {4 + 81, 10});
  EXPECT_EQ(button->GetVolume(), 40);
  EXPECT_EQ(bar->HoverX(), 4 + 81);
  Release(bar, {85, 10});
  EXPECT_FALSE(bar->Dragging());
  Move(bar, {4 + 150, 10}, Qt::NoButton);  // a hover move sets nothing
  EXPECT_EQ(button->GetVolume(), 40);
  // At this x the volume would be (100 - 4) / 2 = 48, but y 29 is past the track's bottom at 26,
  // so no drag begins.
  Press(bar, {100, 29});  // below the track
  EXPECT_EQ(button->GetVolume(), 40);
  EXPECT_FALSE(bar->Dragging());

  window_.show();
  // The strip from x 330 to 600 takes in both the bar, which starts at 354, and the button.
  test::SaveForViewing(Grab(&window_).copy(330, 0, 270, 40), "master_volume_open");
  Press(button, {10, 10});
  EXPECT_FALSE(button->Down());
  EXPECT_TRUE(bar->isHidden());
}

TEST(SchemeShades, RunFromTheBackgroundsGreyToTheTextsGrey) {
  struct Case {
    TColor background, text;
    int level;
    int grey;
  };
  // A level from 0 to 255 covers the distance between the two greys: 64 + 191 * 128 / 255 is 159
  // in whole numbers. Levels above 255 count as 255. Pure red, 0x0000FF, has the grey 255 / 3 =
  // 85.
  const Case cases[] = {{0xFFFFFF, 0x000000, 0, 255},   {0xFFFFFF, 0x000000, 240, 15},
                        {0xFFFFFF, 0x000000, 128, 127}, {0x404040, 0xFFFFFF, 0, 64},
                        {0x404040, 0xFFFFFF, 128, 159}, {0x404040, 0xFFFFFF, 255, 255},
                        {0x404040, 0xFFFFFF, 400, 255}, {0x0000FF, 0xFFFFFF, 255, 255},
                        {0x0000FF, 0xFFFFFF, 0, 85}};
  for (const Case& c : cases) {
    SchemeBackground = c.background;
    SchemeText = c.text;
    ComputeSchemeShades();
    EXPECT_EQ(SchemeShade(c.level), RGBToColor(c.grey, c.grey, c.grey)) << c.level;
  }
  // The colours and the shades computed from them are global, so black on white is set again for
  // the tests that draw afterwards.
  SchemeBackground = 0xFFFFFF;
  SchemeText = 0x000000;
  ComputeSchemeShades();
  // Text grey minus background grey, 0 - 255; it is negative when the text is the darker one.
  EXPECT_EQ(SchemeGreyRange, -255);
}

// Silence has its own icon at offset 4, after the four loudness steps, which change at 10, 40 and
// 70.
TEST(MasterVolumeIcon, FiveLevels) {
  EXPECT_EQ(VolumeIconOffset(0), 4);
  EXPECT_EQ(VolumeIconOffset(1), 0);
  EXPECT_EQ(VolumeIconOffset(9), 0);
  EXPECT_EQ(VolumeIconOffset(10), 1);
  EXPECT_EQ(VolumeIconOffset(39), 1);
  EXPECT_EQ(VolumeIconOffset(40), 2);
  EXPECT_EQ(VolumeIconOffset(69), 2);
  EXPECT_EQ(VolumeIconOffset(70), 3);
  EXPECT_EQ(VolumeIconOffset(100), 3);
}

TEST_F(MasterVolumeTest, FacesAndIconFollowTheStateAndVolume) {
  TMasterVolume* button = MakeButton();
  const QImage up = Grab(button);
  EXPECT_EQ(test::PixelColor(up, 0, 0), SchemeBackground);
  test::SaveForViewing(up, "master_volume_up");
  // Going from the default 65 to 0 moves the icon offset from 2 to 4, so the two pictures must
  // differ.
  button->SetVolume(0);
  const QImage muted = Grab(button);
  EXPECT_NE(muted, up);  // another icon
  test::SaveForViewing(muted, "master_volume_muted");
  test::Enter(button);
  // TColor has red in its low byte, so this is red 255 with green and blue at 64.
  EXPECT_EQ(test::PixelColor(Grab(button), 15, 1), TColor(0x4040FF));
  test::Leave(button);
  button->SetDown(true);
  const QImage down = Grab(button);
  EXPECT_EQ(test::PixelColor(down, 3, 15), SchemeShade(240));
  EXPECT_EQ(test::PixelColor(down, 35, 15), SchemeShade(128));  // right border
  EXPECT_EQ(test::PixelColor(down, 0, 15), SchemeShade(240));   // open on the left
  test::SaveForViewing(down, "master_volume_down");
}

TEST_F(MasterVolumeTest, AChangedVolumeReachesOutputSettingsAndListeners) {
  TMasterVolume* button = MakeButton();
  int heard = 0;
  button->RegisterNotify("a", [&](QObject* sender) {
    EXPECT_EQ(sender, button);
    ++heard;
  });
  // Making the button already wrote to the output, so calls are counted from here.
  const int calls = outputCalls_;
  button->SetVolume(65);  // unchanged: nothing at all
  EXPECT_EQ(outputCalls_, calls);
  EXPECT_EQ(Option(), nullptr);
  EXPECT_EQ(heard, 0);

  button->SetVolume(40);
  EXPECT_EQ(output_, 40);
  ASSERT_NE(Option(), nullptr);
  EXPECT_EQ(Option()->GetAsInteger(), 40);
  EXPECT_EQ(button->Caption(), "40");
  EXPECT_EQ(heard, 1);
  // -5 becomes 0, which still differs from 40, so the listener hears one more change.
  button->SetVolume(-5);
  EXPECT_EQ(output_, 0);
  EXPECT_EQ(heard, 2);

  AppClosingFlag = true;  // no listeners while closing
  button->SetVolume(30);
  // The flag is global and would silence the listeners in later tests if it stayed set.
  AppClosingFlag = false;
  EXPECT_EQ(heard, 2);
}

TEST_F(MasterVolumeTest, ClearedListenerSlotsAreReused) {
  TMasterVolume* button = MakeButton();
  auto nothing = [](QObject*) {};
  button->RegisterNotify("a", nothing);
  button->RegisterNotify("b", nothing);
  // An empty handler frees slot 0 without moving the others, so "b" keeps index 1 and "c" takes
  // the gap.
  button->RegisterNotify("a", {});
  button->RegisterNotify("c", nothing);
  // A listener without a name is not added, so the list stays at two.
  button->RegisterNotify("", nothing);
  ASSERT_EQ(button->Listeners().size(), 2u);
  EXPECT_EQ(button->Listeners()[0].Name, "c");
  EXPECT_EQ(button->Listeners()[1].Name, "b");
}

TEST_F(MasterVolumeTest, OnlyTheFirstFailingListenerIsLogged) {
  const fs::path folder = test::TestHome() / "master_volume_logs";
  fs::remove_all(folder);  // the log of this run only
  fs::create_directories(folder);
  QObject owner;
  StartDebugMonitor(&owner, (folder / "debug_logs.txt").string(),
                    (folder / "debug_watches.txt").string());
  TMasterVolume* button = MakeButton();
  int later = 0;
  button->RegisterNotify("first", [](QObject*) { throw std::runtime_error("one"); });
  // Throws an int, not a std::exception; this too must be caught, or the third listener would not
  // run.
  button->RegisterNotify("second", [](QObject*) { throw 2; });
  button->RegisterNotify("third", [&](QObject*) { ++later; });
  button->SetVolume(20);
  button->SetVolume(30);
  EXPECT_EQ(later, 2);
  const std::string log = LoadFileText((folder / "debug_logs.txt").string());
  EXPECT_NE(log.find("Master volume notification crashed by first"), std::string::npos) << log;
  EXPECT_EQ(log.find("crashed by second"), std::string::npos);
  // The first and last match are at the same place, so the text occurs once although both volume
  // changes made the listener throw.
  EXPECT_EQ(log.find("crashed by first"), log.rfind("crashed by first"));
}

TEST_F(MasterVolumeTest, TheBarClosesAfterTenIdleSeconds) {
  // Time moves only through Advance, so the test need not wait ten real seconds.
  ManualClock clock;
  ScopedClock scoped(clock);
  TMasterVolume* button = MakeButton();
  button->CheckAutoHide();  // no bar yet
  Press(button, {10, 10});
  TOrvVolumeBar* bar = button->Bar();
  clock.Advance(6000);
  Move(bar, {50, 10}, Qt::NoButton);  // activity
  // Now 16 seconds after the press but exactly 10 after the move. The move restarted the count,
  // and the limit itself is not yet too long.
  clock.Advance(10000);
  button->CheckAutoHide();
  EXPECT_TRUE(button->Down());
  EXPECT_FALSE(bar->isHidden());

  AppStartingFlag = true;  // not while starting
  // At 10001 ms the limit is passed, so only the starting flag keeps the bar open.
  clock.Advance(1);
  button->CheckAutoHide();
  EXPECT_TRUE(button->Down());
  AppStartingFlag = false;

  button->CheckAutoHide();
  EXPECT_FALSE(button->Down());
  EXPECT_TRUE(bar->isHidden());
  EXPECT_EQ(bar->LastActivity, 0);
}

}  // namespace
}  // namespace orv
