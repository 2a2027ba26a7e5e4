/*
 * Exercises the note input tool against a scripted device list and a settings tree held in memory.
 * FakeDevices supplies the device names, and a hook hands the tool config_ as its settings, so
 * device choice and auto-start depend only on what a test sets up. Reports enter through
 * InputEvent, in one test from another thread, and reach the host's handler when the event loop
 * runs; seen_ then holds their kind, value and thread. The fixture sets the hook before it makes a
 * tool and drops the tool before clearing the hook.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>
#include <chrono>
#include <memory>
#include <thread>

#include "foundation/xml/local_config.h"
#include "foundation/xml/xml_node.h"
#include "sound/NoteInputFrame.h"

namespace orv {
namespace {

class FakeDevices : public TInputDeviceLists {
 public:
  std::vector<std::string> MidiInputs() override {
    ++midiAsked;
    return midi;
  }
  bool DeviceExists(const std::string& name) override {
    for (const auto& w : waves)
      if (w == name) return true;
    // The name default exists even when waves is empty.
    return name == "default";
  }
  std::vector<std::string> waves, midi;
  // Counts the queries, so a test can show that the MIDI ports were left alone.
  int midiAsked = 0;
};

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
    tool_.reset();
    SetLocalConfigHook({});
  }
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

  // config_ and devices_ stand above tool_ so that they outlive it; the tool holds a pointer to
  // the devices and reaches the settings through the hook.
  TXMLNode config_{"config"};
  FakeDevices devices_;
  std::unique_ptr<TfrNoteInput> tool_;
  std::vector<Seen> seen_;
};

TEST_F(NoteInputFrameTest, PreferredDevices) {
  auto& tool = Make();
  EXPECT_EQ(tool.GetInputDevice(), "default");
  EXPECT_EQ(devices_.midiAsked, 0);

  tool.SetAllowAudio(false);
  tool.AllowMidi(true);
  // The saved keyboard is not among the listed ones, so the first device in the list is used
  // instead.
  Settings()->FindPath("input_midi")->SetText("Gone Keyboard");
  devices_.midi = {"First Keys", "Second Keys"};
  EXPECT_EQ(tool.GetInputDevice(), "First Keys");
  devices_.midi = {};
  EXPECT_FALSE(tool.HasInputDevice());
  tool.grab();
  EXPECT_EQ(tool.PaintedTexts(),
            (std::vector<std::string>{"Note input tool", "Click gear for settings"}));
}

TEST_F(NoteInputFrameTest, AutoStartIsKeptPerPageAndDevice) {
  auto& page = Make("TfrPageOne");
  page.SetAutoStart(true);
  EXPECT_TRUE(page.GetAutoStart());
  TfrNoteInput other(nullptr, "TfrPageTwo", {}, &devices_);
  EXPECT_FALSE(other.GetAutoStart());
  page.SetAllowAudio(false);
  page.AllowMidi(true);
  devices_.midi = {"Keys"};
  // Same page, but the device is now a MIDI one, for which auto-start was never set.
  EXPECT_FALSE(page.GetAutoStart());
}

TEST_F(NoteInputFrameTest, MidiBlocksReachTheHostInOrderOnTheGuiThread) {
  auto& tool = Make();
  std::thread midi([&tool] {
    tool.InputEvent(PR_EVENT_XML, 0, "<midi_in><midi>60</midi><vol>100</vol></midi_in>");
    tool.InputEvent(PR_EVENT_XML, 0, "<midi_in><midi>64</midi><vol>90</vol></midi_in>");
    tool.InputEvent(PR_EVENT_XML, 0, "<midi_in><midi>64</midi><vol>0</vol></midi_in>");
  });
  // All blocks are in before any event is processed, so what arrives below came through the queue
  // and kept its order.
  midi.join();
  QCoreApplication::processEvents();
  // Each block gives two reports, its note and then kind 10 with value 0. A volume above 0 reports
  // the note as kind 4, a volume of 0 as kind 6.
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
  // Sent from the GUI thread this time and queued all the same, otherwise seen_ would already hold
  // it.
  tool.InputEvent(PR_EVENT_XML, 0, "<midi_in><midi>60</midi><vol>100</vol></midi_in>");
  tool_.reset();
  QCoreApplication::processEvents();
  EXPECT_TRUE(seen_.empty());
}

TEST_F(NoteInputFrameTest, HoverCodesByPosition) {
  auto& tool = Make();
  struct Case {
    QPoint at;
    int code;
  };
  // The tool is 300 by 40: the left end gives 6, the right end 5, the middle 3, the outermost
  // corner 1, and a point beyond the width 2.
  for (const Case c : {Case{{10, 20}, 6}, Case{{290, 20}, 5}, Case{{150, 20}, 3}, Case{{1, 1}, 1},
                       Case{{400, 20}, 2}})
    EXPECT_EQ(tool.CalcMousePos(c.at), c.code) << c.at.x();
}

}  // namespace
}  // namespace orv
