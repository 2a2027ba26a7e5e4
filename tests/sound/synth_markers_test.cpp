// Markers come back to their owner on the GUI thread while the stream renders.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <memory>
#include <stdexcept>
#include <thread>

#include "platform/AudioOutput.h"
#include "sound/AudioVolume.h"
#include "sound/BassSynth.h"
#include "tests/sound/SoundTestSupport.h"

namespace orv {
namespace {

// One delivered marker, with tick and thread sampled when the handler ran, not when the marker was
// placed.
struct Arrival {
  std::string text;
  std::int64_t lateness;
  std::uint32_t tick;
  bool onGuiThread;
};

class SynthMarkersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreeBassOutput();
    synth_ = std::make_unique<TBassSynth2>(nullptr, test::SoundFontPath());
    ASSERT_TRUE(synth_->Play(10000));
    // Play starts the stream clock. Taking its present tick as beat 0, click 0 makes beat 1 fall
    // 720 ticks, or 1000 ms, later at the starting 60 bpm.
    synth_->SetOrigin(synth_->GetTick(0), 0, 0);
  }
  void TearDown() override {
    // Goes before the output its stream plays through, and takes with it the handler that points
    // at this fixture.
    synth_.reset();
    FreeBassOutput();
  }

  // The recording owner.
  void Record(const std::string& text, std::int64_t lateness) {
    arrivals_.push_back({text, lateness, synth_->GetTick(0),
                         QThread::currentThread() == QCoreApplication::instance()->thread()});
  }
  void Listen() {
    synth_->SetMarkerHandler([this](const std::string& t, std::int64_t l) { Record(t, l); });
  }

  // Renders block by block while the GUI loop runs, about ten times faster
  // than real time.
  void RunMs(int ms) {
    // Whole blocks of 12 ms round the time up: RunMs(100) asks for nine of them, 108 ms. Markers
    // are delivered through the GUI loop, so rendering without processEvents would hand over none.
    for (int done = 0; done < ms; done += 12) {
      test::RenderMs(12);
      std::this_thread::sleep_for(std::chrono::microseconds(1100));
      QCoreApplication::processEvents();
    }
  }

  std::unique_ptr<TBassSynth2> synth_;
  std::vector<Arrival> arrivals_;
};

TEST_F(SynthMarkersTest, MarkersArriveInTickOrderOnTheGuiThread) {
  Listen();
  synth_->AdvanceBeats(1);
  synth_->MarkerAtCursor("first", 0);
  synth_->MarkerAtCursor("second", 0);
  synth_->MarkerAtCursor("first", 0);  // the same text twice arrives once
  synth_->AdvanceBeats(1).MarkerAtCursor("third", 0);
  // The first two markers are placed at beat 1 and the third at beat 2, reached at 1000 and 2000
  // ms, so 1500 ms falls between them.
  RunMs(1500);
  ASSERT_EQ(arrivals_.size(), 2u);
  RunMs(1000);
  ASSERT_EQ(arrivals_.size(), 3u);
  EXPECT_EQ(arrivals_[0].text, "first");
  EXPECT_EQ(arrivals_[1].text, "second");
  EXPECT_EQ(arrivals_[2].text, "third");
  for (const Arrival& a : arrivals_) {
    EXPECT_TRUE(a.onGuiThread);
    EXPECT_GE(a.lateness, 0);
  }
  // Each arrives once its tick is reached, 5 ms of look-ahead allowed.
  EXPECT_GE(arrivals_[0].tick + 4, 720u);
  // At 720 ticks a second 5 ms is 3.6 ticks, hence the 4 added to the arrival tick.
  EXPECT_GE(arrivals_[2].tick + 4, 1440u);
  EXPECT_TRUE(synth_->Markers().empty());
}

TEST_F(SynthMarkersTest, AMarkerBeforeTheOriginArrivesAtTheOrigin) {
  Listen();
  // The origin moves 360 ticks ahead, 500 ms at 60 bpm. The marker lies before it and is raised to
  // tick 360: 300 ms of rendering reaches only tick 216, 600 ms reaches 432.
  synth_->SetOrigin(synth_->GetTick(0) + 360, 0, 0);
  EXPECT_EQ(synth_->MarkerAt("early", -1, 0), 360u);
  RunMs(300);
  EXPECT_TRUE(arrivals_.empty());
  RunMs(300);
  ASSERT_EQ(arrivals_.size(), 1u);
  EXPECT_GE(arrivals_[0].tick + 4, 360u);
}

TEST_F(SynthMarkersTest, LatenessIsTheTimeSinceTheMarkersTick) {
  synth_->AdvanceBeats(1).MarkerAtCursor("late", 0);
  test::RenderMs(1500);  // nobody listens meanwhile
  Listen();
  QCoreApplication::processEvents();
  // Delivery waits for a timer in real time, so this polls. No audio is rendered meanwhile, which
  // keeps the stream at 1500 ms and the lateness independent of the length of the wait.
  for (int i = 0; i < 1000 && arrivals_.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    QCoreApplication::processEvents();
  }
  ASSERT_EQ(arrivals_.size(), 1u);
  EXPECT_NEAR(arrivals_[0].lateness, 505, 15);  // rendered 500 ms past it, 5 ms looked ahead
}

TEST_F(SynthMarkersTest, AHandlerThatRaisesLosesOnlyItsMarker) {
  test::LogCapture log;
  int calls = 0;
  synth_->SetMarkerHandler([&](const std::string& text, std::int64_t l) {
    ++calls;
    Record(text, l);
    // Recorded before it throws, so the failing marker counts among the three arrivals. The error
    // ends in the log and does not hold back "next".
    if (text == "boom") throw std::runtime_error("handler failed");
  });
  synth_->MarkerAtCursor("boom", 0);
  synth_->MarkerAtCursor("next", 0);
  synth_->AdvanceBeats(1).MarkerAtCursor("later", 0);
  RunMs(1500);
  ASSERT_EQ(arrivals_.size(), 3u);
  EXPECT_EQ(calls, 3);  // "boom" was not delivered again
  EXPECT_EQ(arrivals_[2].text, "later");
  EXPECT_NE(log.Text().find("EXCEPTION: TheSynth callback[/EX]"), std::string::npos);
}

TEST_F(SynthMarkersTest, AHandlerThatStopsStillGetsTheMarkersAlreadyDue) {
  synth_->SetMarkerHandler([&](const std::string& text, std::int64_t l) {
    Record(text, l);
    // Stop is called from inside the delivery. "due" was reached in the same 108 ms and still
    // arrives, while "not due" lies at 1000 ms and stays in the list.
    if (text == "stop") synth_->Stop();
  });
  synth_->MarkerAtCursor("stop", 0);
  synth_->MarkerAtCursor("due", 0);
  synth_->AdvanceBeats(1).MarkerAtCursor("not due", 0);
  RunMs(100);
  ASSERT_EQ(arrivals_.size(), 2u);
  EXPECT_EQ(arrivals_[1].text, "due");
  EXPECT_FALSE(synth_->IsPlaying());
  EXPECT_EQ(synth_->Markers().size(), 1u);  // kept until the next Play or Stop
  synth_->Play(10000);
  EXPECT_TRUE(synth_->Markers().empty());
}

TEST_F(SynthMarkersTest, StopRemovesTheHandler) {
  Listen();
  synth_->AdvanceBeats(1).MarkerAtCursor("never", 0);
  synth_->Stop();
  synth_->Play(10000);
  RunMs(1200);
  EXPECT_TRUE(arrivals_.empty());
}

TEST_F(SynthMarkersTest, TheMarkerTimerTicksOnlyWhileMarkersWaitForAHandler) {
  synth_->AdvanceBeats(1).MarkerAtCursor("queued first", 0);
  EXPECT_FALSE(synth_->IsMarkerTimerRunning());  // nobody to deliver to
  Listen();
  EXPECT_TRUE(synth_->IsMarkerTimerRunning());
  RunMs(1200);
  ASSERT_EQ(arrivals_.size(), 1u);
  EXPECT_FALSE(synth_->IsMarkerTimerRunning());  // a handler alone keeps it still

  // The cursor moves on to beat 2, tick 1440, while the stream stands near 864, so this marker is
  // still waiting when Stop comes.
  synth_->AdvanceBeats(1).MarkerAtCursor("second", 0);
  EXPECT_TRUE(synth_->IsMarkerTimerRunning());
  synth_->Stop();
  EXPECT_FALSE(synth_->IsMarkerTimerRunning());

  // A handler that queues the next marker keeps the timer going, as a piece does.
  synth_->Play(10000);
  synth_->SetOrigin(synth_->GetTick(0), 0, 0);
  synth_->SetMarkerHandler([this](const std::string& text, std::int64_t lateness) {
    Record(text, lateness);
    if (text == "bar 1") synth_->AdvanceBeats(1).MarkerAtCursor("bar 2", 0);
  });
  synth_->MarkerAtCursor("bar 1", 0);
  RunMs(200);
  EXPECT_TRUE(synth_->IsMarkerTimerRunning());
  RunMs(1200);
  // Includes "queued first" from before the Stop, then "bar 1" and "bar 2". Stop dropped "second".
  ASSERT_EQ(arrivals_.size(), 3u);
  EXPECT_EQ(arrivals_[2].text, "bar 2");
  EXPECT_FALSE(synth_->IsMarkerTimerRunning());
}

}  // namespace
}  // namespace orv
