/*
 * Drives the input setup form with its real widgets but an invented device list. The fixture owns
 * the settings tree, hands it out through the local-config hook and to the form, and counts the
 * form's change calls. A test fills the tree and the device lists, opens the form with page flags,
 * works the widgets, then reads back labels, rows and tree. Devices changed later reach an open
 * form through its refresh, which a test either waits for or calls directly.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "foundation/xml/LocalConfig.h"
#include "foundation/xml/XmlNode.h"
#include "platform/Dialogs.h"
#include "sound/pages/InputDeviceLists.h"
#include "sound/pages/InputSetupForm.h"

namespace orv {
namespace {

// Pumps Qt events until done answers true or ms has passed. It does not tell which of the two
// ended it, so callers check the condition again afterwards.
void RunLoop(int ms, const std::function<bool()>& done = {}) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end && !(done && done())) {
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  QCoreApplication::processEvents();
}

// The form holds a pointer to this object, so a test plugs a device in by assigning to midi while
// the form is open. With midiFails set, asking for the MIDI inputs throws instead of answering a
// list.
class FakeDevices : public TInputDeviceLists {
 public:
  std::vector<std::string> CaptureInputs() override { return waves; }
  std::vector<std::string> MidiInputs() override {
    if (midiFails) throw std::runtime_error("no MIDI input");
    return midi;
  }
  bool DeviceExists(const std::string&) override { return true; }
  std::vector<std::string> waves{"Built-in Mic", "USB Interface"};
  std::vector<std::string> midi{"Keys One"};
  bool midiFails = false;
};

// The program's text size for dialogs while it lives; Qt's again after it.
class ScopedDialogTextSize {
 public:
  explicit ScopedDialogTextSize(int size) {
    previous_ = InstallDialogWords(std::make_unique<Words>(size));
  }
  ~ScopedDialogTextSize() { InstallDialogWords(std::move(previous_)); }
  ScopedDialogTextSize(const ScopedDialogTextSize&) = delete;
  ScopedDialogTextSize& operator=(const ScopedDialogTextSize&) = delete;

 private:
  struct Words : DialogWords {
    explicit Words(int size) : size(size) {}
    std::string ButtonWord(AskAnswer) const override { return {}; }
    int TextSize() const override { return size; }
    int size;
  };
  std::unique_ptr<DialogWords> previous_;
};

class InputSetupFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLocalConfigHook([this] { return &config_; });
  }
  void TearDown() override {
    // The form goes first, while the hook and the members it was given pointers to still stand.
    form_.reset();
    SetLocalConfigHook({});
  }
  TXMLNode* Settings() { return config_.FindPath("options")->FindPath("note_input"); }
  // Each call replaces the form, so a reference from an earlier call dangles. In these tests 2
  // brings the line page, 4 the MIDI page and 8 the mouse page; flags combine, as in 2 | 4.
  TfmInputSetup& Open(int flags) {
    form_ = std::make_unique<TfmInputSetup>(
        nullptr, Settings(), [this] { ++changed_; }, flags, &devices_);
    // The line list gets its devices after a short pause.
    RunLoop(150);
    return *form_;
  }

  TXMLNode config_{"config"};
  FakeDevices devices_;
  std::unique_ptr<TfmInputSetup> form_;
  int changed_ = 0;
};

// The rows are Default, Built-in Mic and USB Interface, so "usb interface" must find row 2 despite
// its case. A stored device that is not listed, "Gone Mic", leaves row 0 selected and is only
// named as preferred.
TEST_F(InputSetupFormTest, TheStoredWaveDeviceChoosesRowAndLabel) {
  struct Case {
    const char* stored;
    int row;
    const char* label;
  };
  for (const Case c : {Case{"", 0, "Use: Default"}, Case{"usb interface", 2, "Use: usb interface"},
                       Case{"Gone Mic", 0, "Prefer: Gone Mic"}}) {
    // config_ lives through all three cases, so the empty one has to come first: it stores nothing
    // and counts on no earlier name being there.
    if (*c.stored) Settings()->FindPath("input_wave")->SetText(c.stored);
    auto& form = Open(2);
    EXPECT_EQ(form.windowTitle(), "ORV Input");
    EXPECT_EQ(form.PC->currentWidget(), form.tsLine);
    ASSERT_EQ(form.lbLine->count(), 3);
    EXPECT_EQ(form.lbLine->item(0)->text(), "Default");
    EXPECT_EQ(form.lbLine->currentRow(), c.row) << c.stored;
    EXPECT_EQ(form.lbPreferredLine->text().toStdString(), c.label);
    EXPECT_EQ(Settings()->GetPathText("input_wave"), c.stored) << "opening stores nothing";
  }
}

// Row 1 is the device already stored, so the first click must report no change; row 2 differs, so
// the second click stores it and reports once.
TEST_F(InputSetupFormTest, UseSelectedStoresOnlyAChangedChoice) {
  Settings()->FindPath("input_wave")->SetText("Built-in Mic");
  auto& form = Open(2);
  ASSERT_EQ(form.lbLine->currentRow(), 1);
  form.btnUseLine->click();
  EXPECT_EQ(changed_, 0);
  EXPECT_EQ(Settings()->GetPathText("input_wave"), "Built-in Mic");

  form.lbLine->setCurrentRow(2);
  form.btnUseLine->click();
  EXPECT_EQ(changed_, 1);
  EXPECT_EQ(Settings()->GetPathText("input_wave"), "USB Interface");
  EXPECT_EQ(form.lbPreferredLine->text(), "Use: USB Interface");
}

// Flag 4 alone hides the line and mouse tabs; with both flags the line page is in front and the
// MIDI list is filled all the same.
TEST_F(InputSetupFormTest, PagesFollowTheFlags) {
  auto& midiOnly = Open(4);
  EXPECT_FALSE(midiOnly.PC->isTabVisible(midiOnly.PC->indexOf(midiOnly.tsLine)));
  EXPECT_EQ(midiOnly.PC->currentWidget(), midiOnly.tsMIDI);
  EXPECT_EQ(midiOnly.lbLine->count(), 0) << "no line list without audio";
  EXPECT_FALSE(midiOnly.PC->isTabVisible(midiOnly.PC->indexOf(midiOnly.tsMouse)));
  auto& both = Open(2 | 4);
  EXPECT_EQ(both.PC->currentWidget(), both.tsLine);
  EXPECT_EQ(both.lbMIDI->count(), 1);
}

TEST_F(InputSetupFormTest, AKeyboardPluggedInAppearsWithinOneRefreshKeepingTheSelection) {
  Settings()->FindPath("input_midi")->SetText("Keys One");
  auto& form = Open(4);
  ASSERT_EQ(form.lbMIDI->count(), 1);
  EXPECT_EQ(form.lbMIDI->currentRow(), 0);
  EXPECT_EQ(form.lbPreferredMidi->text(), "Use: Keys One");
  devices_.midi = {"A New Keyboard", "Keys One"};
  // Nothing here calls the refresh: the form must ask for the devices by itself within 900 ms. The
  // new name comes before the selected one, so the selection is checked by text and not by row
  // number.
  RunLoop(900, [&] { return form.lbMIDI->count() == 2; });
  ASSERT_EQ(form.lbMIDI->count(), 2);
  EXPECT_EQ(form.lbMIDI->currentItem()->text(), "Keys One");
  EXPECT_EQ(changed_, 0);
}

// Over the MIDI list the form says whether devices were found: none in the
// list, none to be had, one found and one plugged in later.
TEST_F(InputSetupFormTest, TheMidiPageSaysWhetherAnyDeviceWasFound) {
  struct Case {
    const char* what;
    std::vector<std::string> midi;
    bool fails;
    const char* title;
  };
  const Case cases[] = {
      {"an empty list", {}, false, "No MIDI-IN device found"},
      {"no MIDI input at all", {"Keys One"}, true, "No MIDI-IN device found"},
      {"one device", {"Keys One"}, false, "MIDI-IN device(s) detected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    devices_.midi = c.midi;
    // The second case lists a keyboard and yet throws, so the title must follow the failure and
    // not the list.
    devices_.midiFails = c.fails;
    auto& form = Open(4);
    EXPECT_EQ(form.lbTitleMidi->text().toStdString(), c.title);
  }
  devices_.midi.clear();
  devices_.midiFails = false;
  auto& form = Open(4);
  devices_.midi = {"A New Keyboard"};
  form.Timer1Timer();
  EXPECT_EQ(form.lbTitleMidi->text().toStdString(), "MIDI-IN device(s) detected");
}

// The places Tab stops at in the shown form, once round from its first.
std::vector<QWidget*> TabRound(QWidget& form) {
  form.show();
  QApplication::setActiveWindow(&form);
  form.activateWindow();
  QCoreApplication::processEvents();
  // Tab into the form, where nothing has the keyboard yet.
  if (QApplication::focusWidget() == nullptr) QTest::keyClick(&form, Qt::Key_Tab);
  std::vector<QWidget*> stops;
  // Tab wraps round, so the walk ends at the first widget met before or when the focus is lost; 40
  // steps bound it otherwise.
  for (int i = 0; i < 40; ++i) {
    QWidget* here = QApplication::focusWidget();
    if (here == nullptr || std::find(stops.begin(), stops.end(), here) != stops.end()) break;
    stops.push_back(here);
    QTest::keyClick(here, Qt::Key_Tab);
  }
  return stops;
}

// An empty MIDI list is no stop of Tab: nothing there to choose and no row
// to mark. A keyboard plugged in makes it one.
TEST_F(InputSetupFormTest, TheEmptyMidiListIsNoTabStopUntilADeviceComes) {
  devices_.midi.clear();
  auto& form = Open(4);
  ASSERT_EQ(form.lbMIDI->count(), 0);
  std::vector<QWidget*> stops = TabRound(form);
  ASSERT_FALSE(stops.empty()) << "no focus on this platform";
  EXPECT_EQ(std::count(stops.begin(), stops.end(), form.lbMIDI), 0) << "the empty list";
  devices_.midi = {"Keys One"};
  form.Timer1Timer();
  ASSERT_EQ(form.lbMIDI->count(), 1);
  stops = TabRound(form);
  EXPECT_EQ(std::count(stops.begin(), stops.end(), form.lbMIDI), 1) << "the list with a device";
}

// At the learner's text size the form's texts take it and the form grows
// with them; the played key's name stays larger than the rest.
TEST_F(InputSetupFormTest, TheFormFollowsTheLearnersTextSize) {
  const ScopedDialogTextSize largest(32);
  auto& form = Open(2 | 4 | 8);
  EXPECT_EQ(form.font().pointSize(), 32);
  EXPECT_EQ(form.Button1->font().pointSize(), 32);
  EXPECT_EQ(form.lbMIDI->font().pointSize(), 32);
  EXPECT_GT(form.lbKey->font().pointSize(), 32);
  EXPECT_TRUE(form.lbKey->font().bold());
  // With an application font of 10 points, for example, grown is 3.2 and the width must reach 2662
  // - 1 = 2661 pixels; the one pixel allows for rounding.
  const double grown = 32.0 / QApplication::font().pointSizeF();
  EXPECT_GE(form.width(), static_cast<int>(832 * grown) - 1);
  EXPECT_GE(form.height(), static_cast<int>(405 * grown) - 1);
  form.ShowKey(0, 60);
  EXPECT_GE(form.lbKey->width(), form.lbKey->sizeHint().width()) << "the key's name whole";
}

TEST_F(InputSetupFormTest, TheTrackBarStoresTheMouseOverSpeed) {
  auto& form = Open(8);
  EXPECT_EQ(form.PC->currentWidget(), form.tsMouse);
  EXPECT_EQ(form.tbMouseOverPlay->value(), 0);
  EXPECT_EQ(form.lbMouseOverPlay->text(), "Disabled");
  form.tbMouseOverPlay->setValue(2);
  EXPECT_EQ(GetMouseOverPlay(config_), 2);
  EXPECT_EQ(form.lbMouseOverPlay->text(), "Medium");

  // Key 60 reads C4 and 61 reads C#4, followed by the first argument, where 0 shows as manual and
  // 3 as automatic. The first display has to run out by itself, the second is cut short by
  // close().
  form.ShowKey(0, 60);
  EXPECT_EQ(form.lbKey->text(), "C4 0   (manual)");
  RunLoop(500, [&] { return form.lbKey->text().isEmpty(); });
  EXPECT_TRUE(form.lbKey->text().isEmpty()) << "the key display ends by itself";
  form.ShowKey(3, 61);
  EXPECT_EQ(form.lbKey->text(), "C#4 3 (automatic)");
  form.close();
  EXPECT_TRUE(form.lbKey->text().isEmpty()) << "closing ends the key display";
}

}  // namespace
}  // namespace orv
