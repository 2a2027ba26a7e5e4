/*
 * Checks the note input strip: the device it picks, its hints and size, its answers to keys and
 * mouse, and the notes it passes to its host. Most tests use a fake device list and synthetic
 * events; the capture tests run audio input through SDL's disk driver, fed with a tone from a
 * file. The host is a callback that records its reports in seen_. Tests paint the strip with a
 * grab before they read its painted texts, so that these belong to the present state.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <memory>
#include <thread>

#include <QImage>
#include <QMouseEvent>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>

#include "foundation/xml/LocalConfig.h"
#include "foundation/xml/XmlNode.h"
#include "sound/pages/NoteInputFrame.h"
#include "tests/support/TestEnvironment.h"

namespace orv {
namespace {

// Processes events for up to ms, leaving early once done holds. Queued reports and timers on this
// thread need such a loop; a plain sleep would hold them up.
void RunLoop(int ms, const std::function<bool()>& done = {}) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end && !(done && done())) {
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  QCoreApplication::processEvents();
}

// The grab paints the widget, so a caller can read the painted texts right after it. A failed save
// is not reported and fails no test.
void SaveShot(QWidget& widget, const std::string& name) {
  std::filesystem::create_directories(ORV_TEST_OUTPUT_DIR);
  widget.grab().save(QString::fromStdString(std::string(ORV_TEST_OUTPUT_DIR) + "/" + name));
}

// Compares whole strings, so surrounding spaces count: the sung note is looked for as "  A4  ".
bool Painted(const TfrNoteInput& tool, const std::string& text) {
  for (const auto& t : tool.PaintedTexts())
    if (t == text) return true;
  return false;
}

// "default" is answered as existing even while waves is empty. midiAsked counts the queries, so
// that a test can show the MIDI inputs were left alone.
class FakeDevices : public TInputDeviceLists {
 public:
  std::vector<std::string> CaptureInputs() override { return waves; }
  std::vector<std::string> MidiInputs() override {
    ++midiAsked;
    return midi;
  }
  bool DeviceExists(const std::string& name) override {
    for (const auto& w : waves)
      if (w == name) return true;
    return name == "default";
  }
  std::vector<std::string> waves, midi;
  int midiAsked = 0;
};

// One report to the host; gui is worked out inside the callback and tells whether it arrived on
// the GUI thread.
struct Seen {
  int kind, value;
  bool gui;
};

class NoteInputFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLocalConfigHook([this] { return &config_; });
  }
  void TearDown() override {
    // The strip goes while the hook, the devices and seen_, which its callback writes to, still
    // stand.
    tool_.reset();
    SetLocalConfigHook({});
  }
  // Auto-start is kept under this name, so a test that compares pages passes its own. The hover
  // positions further down count on the size of 300 x 40.
  TfrNoteInput& Make(const std::string& name = "TfrPage") {
    tool_ = std::make_unique<TfrNoteInput>(
        nullptr, name,
        TPREventHandler{
            nullptr,
            [this](int kind, int value, const std::string&) {
              seen_.push_back({kind, value, QThread::currentThread() == qApp->thread()});
            }},
        &devices_);
    tool_->resize(300, 40);
    return *tool_;
  }
  TXMLNode* Settings() { return config_.FindPath("options")->FindPath("note_input"); }

  TXMLNode config_{"config"};
  FakeDevices devices_;
  std::unique_ptr<TfrNoteInput> tool_;
  std::vector<Seen> seen_;
};

// While audio is allowed the MIDI inputs are not even asked for. With MIDI alone, a stored
// keyboard that is not listed gives way to the first one listed, and an empty list leaves no
// device but a pointer to the settings.
TEST_F(NoteInputFrameTest, PreferredDevices) {
  auto& tool = Make();
  EXPECT_EQ(tool.GetInputDevice(), "default");
  EXPECT_EQ(devices_.midiAsked, 0);

  tool.SetAllowAudio(false);
  tool.AllowMidi(true);
  Settings()->FindPath("input_midi")->SetText("Gone Keyboard");
  devices_.midi = {"First Keys", "Second Keys"};
  EXPECT_EQ(tool.GetInputDevice(), "First Keys");
  devices_.midi = {};
  EXPECT_FALSE(tool.HasInputDevice());
  tool.grab();
  EXPECT_EQ(tool.PaintedTexts(),
            (std::vector<std::string>{"Note input tool", "Click gear for settings"}));
}

// The strip is a Tab stop whose gear the keys that press a button open:
// Space, Return and the keypad's Enter show the settings (closed here as
// soon as they show); with Ctrl or another key nothing opens.
TEST_F(NoteInputFrameTest, ThePressingKeysOpenTheSettingsAsTheGearDoes) {
  auto& tool = Make();
  EXPECT_EQ(tool.focusPolicy(), Qt::TabFocus);
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool opens;
  } cases[] = {{Qt::Key_Space, Qt::NoModifier, true},
               {Qt::Key_Return, Qt::NoModifier, true},
               {Qt::Key_Enter, Qt::KeypadModifier, true},
               {Qt::Key_Return, Qt::ControlModifier, false},
               {Qt::Key_A, Qt::NoModifier, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << " with " << c.modifiers.toInt());
    seen_.clear();
    bool shown = false;
    // The settings are modal and the key click does not return before they close, so the closer
    // has to fire from the event loop running inside that click. Without it the test would hang at
    // the first key that opens them.
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&] {
      if (QWidget* form = QApplication::activeModalWidget()) {
        shown = true;
        form->close();
      }
    });
    closer.start();
    QTest::keyClick(&tool, c.key, c.modifiers);
    closer.stop();
    EXPECT_EQ(shown, c.opens) << "the settings showed";
    // seen_ is emptied for each case, so a report left from the key before cannot pass for this
    // one's.
    const bool asked = !seen_.empty() && seen_.front().kind == 20 && seen_.front().value == 1;
    EXPECT_EQ(asked, c.opens) << "the host heard of the settings";
  }
}

// The setting hangs on page and device together: page two does not see page one's choice, and page
// one reads as off once its device changes from "default" to "Keys".
TEST_F(NoteInputFrameTest, AutoStartIsKeptPerPageAndDevice) {
  auto& page = Make("TfrPageOne");
  page.SetAutoStart(true);
  EXPECT_TRUE(page.GetAutoStart());
  TfrNoteInput other(nullptr, "TfrPageTwo", {}, &devices_);
  EXPECT_FALSE(other.GetAutoStart());
  page.SetAllowAudio(false);
  page.AllowMidi(true);
  devices_.midi = {"Keys"};
  EXPECT_FALSE(page.GetAutoStart());
}

// Each block makes two reports: kind 4 with the note, or kind 6 when vol is 0, and then kind 10
// with value 0. Three blocks sent from a worker thread therefore give six entries, delivered when
// the GUI thread processes its events.
TEST_F(NoteInputFrameTest, MidiBlocksReachTheHostInOrderOnTheGuiThread) {
  auto& tool = Make();
  std::thread midi([&tool] {
    tool.InputEvent(PR_EVENT_XML, 0, "<midi_in><midi>60</midi><vol>100</vol></midi_in>");
    tool.InputEvent(PR_EVENT_XML, 0, "<midi_in><midi>64</midi><vol>90</vol></midi_in>");
    tool.InputEvent(PR_EVENT_XML, 0, "<midi_in><midi>64</midi><vol>0</vol></midi_in>");
  });
  midi.join();
  QCoreApplication::processEvents();
  ASSERT_EQ(seen_.size(), 6u);
  const int kinds[] = {4, 10, 4, 10, 6, 10};
  const int values[] = {60, 0, 64, 0, 64, 0};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(seen_[i].kind, kinds[i]);
    EXPECT_EQ(seen_[i].value, values[i]);
    EXPECT_TRUE(seen_[i].gui);
  }
  EXPECT_EQ(tool.CurrentNote(), 0);

  // Reports still queued when the tool goes are dropped.
  seen_.clear();
  // Sent from the GUI thread this time and still only queued. The strip is destroyed before the
  // events run, so a report that outlived it would show up in seen_.
  tool.InputEvent(PR_EVENT_XML, 0, "<midi_in><midi>60</midi><vol>100</vol></midi_in>");
  tool_.reset();
  QCoreApplication::processEvents();
  EXPECT_TRUE(seen_.empty());
}

// On the 300 pixel wide strip x 10 lies on the microphone, 290 on the gear and 150 between them;
// (1, 1) is close to the corner and x 400 is outside.
TEST_F(NoteInputFrameTest, HoverCodesByPosition) {
  auto& tool = Make();
  struct Case {
    QPoint at;
    int code;
  };
  for (const Case c : {Case{{10, 20}, 6}, Case{{290, 20}, 5}, Case{{150, 20}, 3}, Case{{1, 1}, 1},
                       Case{{400, 20}, 2}})
    EXPECT_EQ(tool.CalcMousePos(c.at), c.code) << c.at.x();
}

TEST_F(NoteInputFrameTest, IdleHintsFollowTheHoverAndAutoStart) {
  auto& tool = Make();
  struct Case {
    QPoint at;
    std::vector<std::string> texts;
    const char* shot;
  };
  // y 60 lies below the 40 pixel high strip. sendEvent hands the point over as it is, so the first
  // case stands for a pointer that is elsewhere.
  const Case cases[] = {
      {{150, 60}, {"Auto-start OFF", "default"}, "note_input_idle.png"},
      {{150, 20}, {"Manual start"}, "note_input_manual_start.png"},
      {{10, 20}, {"Auto-start is OFF", "Click to turn ON"}, "note_input_auto_start.png"},
      {{290, 20}, {"Open settings"}, "note_input_settings.png"},
  };
  for (const Case& c : cases) {
    QMouseEvent move(QEvent::MouseMove, QPointF(c.at), QPointF(c.at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(&tool, &move);
    SaveShot(tool, c.shot);
    EXPECT_EQ(tool.PaintedTexts(), c.texts) << c.shot;
  }
  // A click on the microphone turns auto-start on for this page and device.
  QMouseEvent back(QEvent::MouseMove, QPointF(10, 20), QPointF(10, 20), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  // The last case left the pointer over the gear, so it moves back to the microphone before the
  // press.
  QCoreApplication::sendEvent(&tool, &back);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 20), QPointF(10, 20), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&tool, &press);
  EXPECT_TRUE(tool.GetAutoStart());
  tool.grab();
  EXPECT_EQ(tool.PaintedTexts(), (std::vector<std::string>{"Auto-start ON", "Click to turn OFF"}));
}

// Rows of the strip that hold light text pixels: the first and the last.
std::pair<int, int> TextRows(const QImage& image) {
  // The 40 columns at either side are left out to keep the icons from counting as text. If no
  // pixel is brighter than 200, both rows stay -1, which the caller checks for the small size.
  int first = -1, last = -1;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 40; x < image.width() - 40; ++x)
      if (qGray(image.pixel(x, y)) > 200) {
        if (first < 0) first = y;
        last = y;
        break;
      }
  return {first, last};
}

// At a large text size the hints grow with it, and a strip its owner fixed at
// the small size's height grows so that both lines stay whole.
TEST_F(NoteInputFrameTest, HintsGrowWithTheTextSizeAndStayWhole) {
  auto& tool = Make();
  tool.setFixedSize(320, 48);
  // The pointer away from the strip: the idle hints.
  const auto away = [&tool] {
    QMouseEvent move(QEvent::MouseMove, QPointF(150, 400), QPointF(150, 400), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&tool, &move);
  };
  away();
  QFont font = tool.font();
  font.setPointSize(9);
  tool.setFont(font);
  SaveShot(tool, "note_input_text_size_9.png");
  const auto [smallTop, smallBottom] = TextRows(tool.grab().toImage());
  ASSERT_GE(smallTop, 0);
  EXPECT_EQ(tool.height(), 48);

  font.setPointSize(18);
  tool.setFont(font);
  away();
  EXPECT_GE(tool.height(), tool.sizeHint().height());
  EXPECT_GT(tool.height(), 48);
  const QImage large = tool.grab().toImage();
  SaveShot(tool, "note_input_text_size_18.png");
  const auto [largeTop, largeBottom] = TextRows(large);
  // The point size doubles, and the span of text rows must grow to more than one and a half times:
  // 20 rows at 9 points would ask for over 30 at 18.
  EXPECT_GT(largeBottom - largeTop, (smallBottom - smallTop) * 3 / 2) << "the hints grew";
  EXPECT_GT(largeTop, 0) << "the upper line is whole";
  EXPECT_LT(largeBottom, large.height() - 1) << "the lower line is whole";
  EXPECT_EQ(tool.PaintedTexts(), (std::vector<std::string>{"Auto-start OFF", "default"}));
}

// A strip its owner fixed at one height breaks its hints into lines between
// the icons as it narrows, grows to hold them whole, and comes back to that
// height as it widens again.
TEST_F(NoteInputFrameTest, NarrowStripsBreakTheirHintsAndGrowToHoldThem) {
  auto& tool = Make();
  tool.SetAllowAudio(false);
  tool.setFixedHeight(48);
  tool.show();
  // Down to 140 pixels every word still fits the room between the icons.
  struct Case {
    int width;
    bool broken;  // the hints take more than two lines
  };
  // The last width repeats the first to show that a strip which has grown returns to its 48
  // pixels.
  const Case cases[] = {{320, false}, {160, true}, {140, true}, {320, false}};
  for (const Case& c : cases) {
    tool.resize(c.width, tool.height());
    QCoreApplication::processEvents();
    tool.grab();
    EXPECT_EQ(tool.DrawnLines().size() > 2, c.broken) << c.width;
    EXPECT_EQ(tool.height() > 48, c.broken) << c.width;
    EXPECT_EQ(tool.minimumHeight(), tool.maximumHeight()) << "still a fixed height";
    // The lines joined with spaces must give both hints in order, so a word lost or doubled at a
    // break is noticed wherever the breaks fall.
    QString drawn;
    for (const TfrNoteInput::DrawnLine& line : tool.DrawnLines()) {
      EXPECT_TRUE(tool.TextRoom().contains(line.rect)) << line.text.toStdString();
      EXPECT_TRUE(tool.rect().contains(line.rect)) << line.text.toStdString();
      drawn += line.text + QLatin1Char(' ');
    }
    EXPECT_EQ(drawn.simplified().toStdString(), "Note input tool Click gear for settings")
        << c.width;
    SaveShot(tool, "note_input_width_" + std::to_string(c.width) + ".png");
  }
}

// The disk audio driver reads a raw file as the microphone.
class NoteInputCaptureTest : public NoteInputFrameTest {
 protected:
  // SDL reads its driver variables when its audio starts, so they are set before a strip opens a
  // device. The folder carries the test's name to keep the raw files of different tests apart.
  void SetUp() override {
    NoteInputFrameTest::SetUp();
    PRStop(0);
    dir_ = test::TestHome() /
           ("tool-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::create_directories(dir_);
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", (dir_ / "out.raw").c_str(), 1);
  }
  // The strip is destroyed first, then PRStop runs, and only then do the variables return to the
  // dummy driver for the tests that follow.
  void TearDown() override {
    NoteInputFrameTest::TearDown();
    PRStop(0);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::unsetenv("SDL_DISKAUDIOFILE");
    ::unsetenv("SDL_DISKAUDIOFILEIN");
  }
  // Writes a 440 Hz sine as raw 32-bit floats, 44100 a second: 4.0 seconds make 176400 samples or
  // 705600 bytes. It belongs before StartInput, as it also names the file the driver reads.
  void FeedTone(double seconds) {
    const auto file = dir_ / "in.raw";
    std::ofstream out(file, std::ios::binary);
    for (long n = 0; n < static_cast<long>(seconds * 44100); ++n) {
      const float x =
          static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 440.0 * n / 44100.0));
      out.write(reinterpret_cast<const char*>(&x), sizeof x);
    }
    ::setenv("SDL_DISKAUDIOFILEIN", file.c_str(), 1);
  }
  // One corner pixel of a fresh paint gives the border's colour: red while input runs, grey when
  // idle.
  static QColor Border(TfrNoteInput& tool) { return tool.grab().toImage().pixelColor(0, 0); }

  std::filesystem::path dir_;
};

// 440 Hz is MIDI note 69, A4. StartInput counts as a click start, which StopManual must leave
// running; a start by StartManual is one it does end.
TEST_F(NoteInputCaptureTest, ASungToneShowsItsNameUntilStopped) {
  FeedTone(4.0);
  auto& tool = Make();
  tool.resize(300, 60);
  tool.StartInput();
  ASSERT_TRUE(tool.IsInputActive());
  EXPECT_EQ(tool.GetInputKind(), 2);
  EXPECT_TRUE(tool.Timer1.isActive()) << "the waveform is animated";
  EXPECT_EQ(Border(tool), QColor(255, 0, 0));
  // The wait of 3 seconds at most is shorter than the 4 second tone, so the file does not run out
  // first.
  RunLoop(3000, [&] { return tool.CurrentNote() == 69; });
  ASSERT_EQ(tool.CurrentNote(), 69);
  SaveShot(tool, "note_input_running_a4.png");
  EXPECT_TRUE(Painted(tool, "  A4  "));
  bool sawNoteOn = false;
  for (const Seen& s : seen_) sawNoteOn |= s.kind == PR_EVENT_NOTE_ON && s.value == 69 && s.gui;
  EXPECT_TRUE(sawNoteOn);

  tool.StopManual();
  EXPECT_TRUE(tool.IsInputActive()) << "a click start is not stopped on request";
  tool.StopInput();
  EXPECT_FALSE(tool.IsInputActive());
  EXPECT_FALSE(tool.Timer1.isActive());
  EXPECT_EQ(Border(tool), QColor(0xC0, 0xC0, 0xC0));

  tool.StartManual();
  EXPECT_TRUE(tool.IsInputActive());
  tool.StopManual();
  EXPECT_FALSE(tool.IsInputActive()) << "a start on request is stopped on request";
}

// FeedTone is not called, so the driver has no tone to open. The failed start must leave nothing
// half running: no input kind, no timer, a grey border and the idle hints.
TEST_F(NoteInputCaptureTest, ADeviceThatDoesNotOpenLeavesTheToolIdle) {
  auto& tool = Make();  // the disk driver without an input file
  tool.StartInput();
  EXPECT_FALSE(tool.IsInputActive());
  EXPECT_EQ(tool.GetInputKind(), 0);
  EXPECT_FALSE(tool.Timer1.isActive());
  EXPECT_EQ(Border(tool), QColor(0xC0, 0xC0, 0xC0));
  EXPECT_TRUE(Painted(tool, "Auto-start OFF"));
}

}  // namespace
}  // namespace orv
