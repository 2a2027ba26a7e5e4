// The capture path through SDL's "disk" driver: a raw file of a 440 Hz tone is
// the microphone, the engine's worker thread recognises it and the reports
// reach the GUI thread.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <thread>
#include <vector>

#include "platform/AudioOutput.h"
#include "sound/AudioVolume.h"
#include "sound/PitchInput.h"
#include "tests/support/TestEnvironment.h"

namespace orv {
namespace {

// Reports from the worker thread arrive through the event queue, so waiting has to process events
// rather than just sleep. It ends early once done answers true; without done it runs the full
// time. The last call picks up what was queued during the final sleep.
void RunLoop(int ms, const std::function<bool()>& done = {}) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end && !(done && done())) {
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  QCoreApplication::processEvents();
}

struct Report {
  int kind;
  int value;
  bool onGuiThread;
};

class InputCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A run or an open output left by an earlier test would keep its old driver. SDL reads these
    // variables when its audio starts, so both are closed before they are set.
    PRStop(0);
    FreeBassOutput();
    dir_ =
        test::TestHome() /
        ("capture-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::create_directories(dir_);
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", (dir_ / "out.raw").c_str(), 1);
  }
  void TearDown() override {
    // Closed first here as well, before the variables go back to the dummy driver for the tests
    // that follow.
    PRStop(0);
    FreeBassOutput();
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::unsetenv("SDL_DISKAUDIOFILE");
    ::unsetenv("SDL_DISKAUDIOFILEIN");
  }
  // Writes bare 32-bit float samples, mono at 44100 Hz and without a header. 30 s are 1,323,000
  // samples or 5,292,000 bytes, longer than any wait below.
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
  TPREventHandler Handler() {
    return TPREventHandler{
        &receiver_, [this](int kind, int value, const std::string&) {
          // The thread is noted at delivery, since afterwards it could no longer be told where a
          // report arrived.
          reports_.push_back({kind, value, QThread::currentThread() == qApp->thread()});
        }};
  }
  bool Has(int kind, int value) const {
    for (const Report& r : reports_)
      if (r.kind == kind && r.value == value) return true;
    return false;
  }

  std::filesystem::path dir_;
  QObject receiver_;
  std::vector<Report> reports_;
};

TEST_F(InputCaptureTest, TheDefaultDeviceReportsTheToneOnTheGuiThread) {
  FeedTone(30.0);
  const int result = PRStart("default", 32, 100, Handler());
  // The result packs the run number and the kind as run * 4 + kind, so 4 or more means a run
  // number of at least 1. Dividing by 4 gives the number PRStop expects.
  ASSERT_GE(result, 4);
  EXPECT_EQ(result % 4, kPRKindRecording);
  // 440 Hz is A4, MIDI note 69.
  RunLoop(5000, [this] { return Has(PR_EVENT_NOTE_ON, 69); });
  ASSERT_TRUE(Has(PR_EVENT_NOTE_ON, 69));
  // One level for each of the 32 asked for at the start.
  EXPECT_EQ(PRGetLevels(0, 0).size(), 32u);
  EXPECT_FALSE(PRStop(result / 4 - 1));  // an old run is ignored
  EXPECT_TRUE(PRStop(result / 4));
  RunLoop(300);
  for (const Report& r : reports_) EXPECT_TRUE(r.onGuiThread);
  // The tone is still sounding when the run is stopped, so stopping has to release the note, and
  // that is the last report.
  EXPECT_EQ(reports_.back().kind, PR_EVENT_NOTEOFF);
  EXPECT_EQ(reports_.back().value, 69);
}

TEST_F(InputCaptureTest, ClosingAndReopeningTheOutputKeepsTheCaptureRunning) {
  FeedTone(30.0);
  InitBassOutput(-1);
  ASSERT_GE(PRStart("default", 8, 100, Handler()), 4);
  FreeBassOutput();
  InitBassOutput(-1);
  RunLoop(5000, [this] { return Has(PR_EVENT_NOTE_ON, 69); });
  EXPECT_TRUE(Has(PR_EVENT_NOTE_ON, 69));
}

TEST_F(InputCaptureTest, FailedStartsGiveRunNumberZero) {
  // An unknown device gives -1. A known one that cannot be opened, here for lack of an input file,
  // still gives its kind but with run number 0.
  EXPECT_EQ(PRStart("no such input anywhere", 10, 100, Handler()), -1);
  ::unsetenv("SDL_DISKAUDIOFILEIN");
  EXPECT_EQ(PRStart("default", 10, 100, Handler()), 0 * 4 + kPRKindRecording);
  EXPECT_EQ(PRCurrentDevice(), kPRNoDevice);
}

TEST_F(InputCaptureTest, AStoppedRunIsDeliveredNothingOnceItsReceiverIsGone) {
  FeedTone(30.0);
  bool called = false;
  {
    // The receiver lives only in this block, so it is destroyed while its reports are still
    // waiting; Qt drops events queued for a destroyed object.
    QObject shortLived;
    ASSERT_GE(PRStart("default", 8, 100,
                      TPREventHandler{&shortLived,
                                      [&called](int, int, const std::string&) { called = true; }}),
              4);
    std::this_thread::sleep_for(std::chrono::milliseconds(900));  // reports queue up unprocessed
    PRStop(0);
  }
  RunLoop(200);  // the queued reports went with their receiver
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace orv
