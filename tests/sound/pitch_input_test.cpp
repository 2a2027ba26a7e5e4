/*
 * Exercises the input engine without opening a device: MIDI bytes go straight to PRMidiInProc and
 * audio blocks to PRRecordProc. Results are read back through the installed handler, PRHeldKeys,
 * PRGetLevels and the log. The engine's state is shared by the whole process, so the fixture and
 * the tests that feed audio call PRStop(0) before and after their work. The global allocation
 * operators are replaced to count what a simulated audio thread allocates while it waits for the
 * engine's lock.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ProcessState.h"
#include "sound/PitchInput.h"
#include "tests/sound/SoundTestSupport.h"

// Allocations made on a thread that counts them (the callback threads of the
// tests below); every other thread allocates as usual.
namespace {
thread_local bool tCountAllocations = false;
// Atomic because the callback thread increments it while the test's thread resets and reads it.
std::atomic<int> gCountedAllocations{0};
}  // namespace

// Replaces the allocator for the whole test binary. malloc(0) may return null, which here would
// look like a failure, so an empty request asks for one byte.
void* operator new(std::size_t size) {
  if (tCountAllocations) ++gCountedAllocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
// The sized form has to be replaced too, since the compiler may call either one and both must
// match the malloc above.
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace orv {
namespace {

struct Received {
  int kind;
  int value;
  std::string text;
};

class MidiInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Drops keys still held from an earlier test, which would otherwise show up in the next
    // report's active list.
    PRStop(0);
    // No device opens here: the engine takes the handler and the bytes are
    // fed to the MIDI callback directly.
    PRSetHandler(TPREventHandler{nullptr, [this](int kind, int value, const std::string& text) {
                                   received_.push_back({kind, value, text});
                                 }});
  }
  void TearDown() override { PRStop(0); }
  void Feed(std::vector<unsigned char> bytes) {
    // The time 1.5 has to agree with the 1.500 that Text() writes into the expected report.
    PRMidiInProc(2000, 1.5, bytes.data(), bytes.size());
  }
  std::vector<Received> received_;
};

std::string Line(int key, int channel, int volume) {
  return "<event><note>" + std::to_string(key) + "</note><channel>" + std::to_string(channel) +
         "</channel><volume>" + std::to_string(volume) + "</volume></event>\r\n";
}

// Builds the whole expected report. `active` is the held keys in hex after the block, while `midi`
// and `vol` repeat the key and volume of the block's last note line.
std::string Text(const std::string& lines, const std::string& active, int midi, int vol) {
  return "<midi_in><events>" + lines + "</events><time>1.500</time><active>" + active +
         "</active><midi>" + std::to_string(midi) + "</midi><vol>" + std::to_string(vol) +
         "</vol></midi_in>";
}

TEST(InputEventNames, NameAndNumber) {
  EXPECT_EQ(GetPREventName(1), "PR_EVENT_NOTE_ON (1)");
  EXPECT_EQ(GetPREventName(3), "PR_EVENT_NOTEOFF (3)");
  EXPECT_EQ(GetPREventName(10), "PR_EVENT_XML (10)");
  // 0 and 11 have no name, so the text falls back to UNKNOWN but keeps the number.
  EXPECT_EQ(GetPREventName(0), "UNKNOWN (0)");
  EXPECT_EQ(GetPREventName(11), "UNKNOWN (11)");
}

// One block gives at most one report, with a line for each complete note message in it. Apart from
// the lone status byte, each case also checks that no key stays held, so one case cannot colour
// the next.
TEST_F(MidiInputTest, BlocksAreReadMessageByMessage) {
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
    std::string text;  // empty: no report
  };
  // The channel is the low half of the status byte, so 0x91 gives channel 1. A release is reported
  // with volume 0 whatever its own velocity: 0x80 60 64 becomes key 60, volume 0. After 0x90 60 70
  // the pairs 64 71, 60 0 and 64 0 reuse the status 0x90. The other messages must be skipped by
  // their exact length, or their data bytes would be taken for notes.
  const std::vector<Case> cases = {
      {"press and release",
       {0x90, 60, 100, 0x80, 60, 64},
       Text(Line(60, 0, 100) + Line(60, 0, 0), "", 60, 0)},
      {"real-time bytes between and inside",
       {0x91, 62, 90, 0xFE, 0xF8, 0x81, 0xF8, 62, 0},
       Text(Line(62, 1, 90) + Line(62, 1, 0), "", 62, 0)},
      {"program change first",
       {0xC0, 5, 0x90, 64, 80, 0x90, 64, 0},
       Text(Line(64, 0, 80) + Line(64, 0, 0), "", 64, 0)},
      {"channel pressure then running status",
       {0xD0, 7, 0x90, 60, 70, 64, 71, 60, 0, 64, 0},
       Text(Line(60, 0, 70) + Line(64, 0, 71) + Line(60, 0, 0) + Line(64, 0, 0), "", 64, 0)},
      {"SysEx block",
       {0xF0, 0x7E, 0x10, 60, 100, 0xF7, 0x90, 67, 50, 0x90, 67, 0},
       Text(Line(67, 0, 50) + Line(67, 0, 0), "", 67, 0)},
      {"lone status byte", {0x90}, ""},
      {"incomplete tail dropped", {0x90, 65, 0, 0x90, 66}, Text(Line(65, 0, 0), "", 65, 0)},
      {"song position and select",
       {0xF2, 1, 2, 0xF3, 4, 0x90, 60, 0},
       Text(Line(60, 0, 0), "", 60, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    received_.clear();
    Feed(c.bytes);
    if (c.text.empty()) {
      EXPECT_TRUE(received_.empty());
      continue;
    }
    // Must stop the test on failure, because the checks below index the first element.
    ASSERT_EQ(received_.size(), 1u);
    EXPECT_EQ(received_[0].kind, PR_EVENT_XML);
    EXPECT_EQ(received_[0].value, 0);
    EXPECT_EQ(received_[0].text, c.text);
    EXPECT_EQ(PRHeldKeys(), "");
  }
}

// The second report covers only its own two presses, but its active list still starts with 67 from
// the first block: 67, 60, 64 in hex is 433C40. Releasing 60 closes the gap and leaves 67, 64.
TEST_F(MidiInputTest, HeldKeysKeepTheOrderOfPressing) {
  Feed({0x90, 67, 100});
  Feed({0x90, 60, 100, 0x90, 64, 90});
  ASSERT_EQ(received_.size(), 2u);
  EXPECT_EQ(received_[1].text, Text(Line(60, 0, 100) + Line(64, 0, 90), "433C40", 64, 90));
  Feed({0x80, 60, 0});
  // PRHeldKeys gives one character per key, whose code is the key number, not hex text.
  EXPECT_EQ(PRHeldKeys(), std::string({67, 64}));
  PRStop(0);
  EXPECT_EQ(PRHeldKeys(), "");
}

TEST(InputEngine, DevicesAndRuns) {
  EXPECT_EQ(PRFindDevice("Default"), kPRDefaultDevice);
  EXPECT_EQ(PRFindDevice("DEFAULT"), kPRDefaultDevice);
  EXPECT_EQ(PRFindDevice("no such input anywhere"), kPRNoDevice);
  EXPECT_FALSE(PRDeviceExists("no such input anywhere"));
  EXPECT_EQ(PRStart("no such input anywhere", 10, 100, {}), -1);
  EXPECT_EQ(PRStartDevice(3000, 0, 0, {}), -1);
  EXPECT_EQ(PRStartDevice(1000, 0, 0, {}), kPRKindAsio);
  EXPECT_EQ(PRInputLevel(0.5f), -1.0f);

  // A stop that names another run is refused and leaves the counter alone; naming the current run
  // ends it and moves the counter on by one.
  const int run = PRResetBuffers();
  EXPECT_FALSE(PRStop(run - 1));
  EXPECT_EQ(PRCurrentRun(), run);
  EXPECT_TRUE(PRStop(run));
  EXPECT_EQ(PRCurrentRun(), run + 1);
}

TEST(InputEngine, LevelsShowTheWaveFromARisingZeroCrossing) {
  PRStop(0);
  EXPECT_EQ(PRGetLevels(4, 100), std::string(4, char(100)));
  PRResetBuffers();
  std::vector<float> block(4096);
  // A square wave with a period of 8 samples: four at 0.5, then four at -0.5. Levels 0 and 2 lie 8
  // samples apart and so must be equal.
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = (i % 8) < 4 ? 0.5f : -0.5f;
  PRRecordProc(block.data(), static_cast<int>(block.size()));
  const std::string levels = PRGetLevels(4, 100);
  ASSERT_EQ(levels.size(), 4u);
  // Samples alternate in fours, so every 4th sample from the crossing flips.
  EXPECT_NE(levels[0], levels[1]);
  EXPECT_EQ(levels[0], levels[2]);
  EXPECT_EQ(PRGetLevels(0, 0).size(), 4u);  // count 0 keeps the stored count
  PRStop(0);
}

// The recording callback runs on the audio thread: when the GUI holds the
// engine's lock it waits without logging or allocating, and the overlap is
// logged afterwards from the GUI thread, in developer mode only.
TEST(InputEngine, ACallbackThatWaitsForTheLockLeavesTheLogToTheGuiThread) {
  // The mode outlives this test, so it is remembered here and put back at the end.
  const bool developer = IsDeveloperMode();
  for (const bool developerMode : {true, false}) {
    SCOPED_TRACE(developerMode ? "developer mode" : "normal mode");
    SetDeveloperMode(developerMode);
    PRStop(0);
    PRResetBuffers();
    PRGetLevels(16, 100);
    test::LogCapture log;
    // One log file serves both modes: only what this round adds counts.
    const size_t logged_before = log.Text().size();
    const auto added = [&log, logged_before] { return log.Text().substr(logged_before); };
    // Allocated on the test's thread before the callback starts, so it never enters the count.
    std::vector<float> block(512, 0.25f);
    gCountedAllocations = 0;
    std::atomic<bool> done{false};
    // Declared outside the lock's scope so that the join comes after the release. Joining while
    // the lock is held would deadlock, as the callback is waiting for it.
    std::thread callback;
    {
      PRLock held("R1");
      callback = std::thread([&] {
        // Counting covers only the call to PRRecordProc, not the thread's own start and end.
        tCountAllocations = true;
        PRRecordProc(block.data(), static_cast<int>(block.size()));
        tCountAllocations = false;
        done = true;
      });
      // Gives the callback time to reach the lock; it must still be stuck there afterwards.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      EXPECT_FALSE(done) << "the callback did not wait for the lock";
    }
    callback.join();
    EXPECT_EQ(gCountedAllocations, 0);
    // The wait is already over here, yet nothing may be logged until the GUI thread calls in
    // again.
    EXPECT_EQ(added().find("waits for"), std::string::npos) << added();

    PRGetLevels(16, 100);  // the GUI's next look at the engine
    const bool logged = added().find("Input engine: BC waits for R1") != std::string::npos;
    EXPECT_EQ(logged, developerMode) << added();
    PRStop(0);
  }
  SetDeveloperMode(developer);
}

}  // namespace
}  // namespace orv
