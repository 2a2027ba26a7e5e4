// The phrase player on the real synthesiser, rendered offline: the stream's
// clock follows the rendered samples and markers come back as it passes them.

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sound/AudioVolume.h"
#include "sound/BassSynth.h"
#include "tests/sound/SoundTestSupport.h"
#include "tests/speedcourse/KvaTestHost.h"

namespace orv {
namespace {

constexpr int kBlockMs = 10;

class KvaPlayerRender : public ::testing::Test {
 protected:
  void SetUp() override { FreeBassOutput(); }
  void TearDown() override {
    host_.reset();
    synth_.reset();
    FreeBassOutput();
  }

  // A fresh synthesiser for each run, so that no tail of an earlier one is heard.
  void Prepare() {
    host_.reset();
    synth_ = std::make_unique<TBassSynth2>(nullptr, test::SoundFontPath());
    host_ = std::make_unique<test::TKvaTestHost>(*synth_);
    host_->metronomeVolume = 0;  // only the phrase is heard
    arrived_.clear();
    sound_.clear();
    stoppedAtMs_ = 0;
  }

  // Starts the run and renders until it has stopped and `tailMs` more have
  // passed; records the markers as they come back.
  void Play(int tailMs) {
    ASSERT_TRUE(host_->player.Start(true, false, 0, 0));
    synth_->SetMarkerHandler([this](const std::string& text, std::int64_t lateness) {
      arrived_.push_back(text.substr(text.find(':') + 1));
      host_->player.HandleMarker(text, lateness);
    });
    int tail = tailMs;
    for (int ms = 0; ms < 8000 && tail > 0; ms += kBlockMs) {
      const auto block = test::RenderMs(kBlockMs);
      sound_.insert(sound_.end(), block.begin(), block.end());
      synth_->DeliverMarkers();
      QCoreApplication::processEvents();
      if (host_->player.IsPlaying()) {
        stoppedAtMs_ = ms + kBlockMs;
      } else {
        tail -= kBlockMs;
      }
    }
  }

  std::vector<std::string> Arrived(const std::vector<std::string>& prefixes) const {
    std::vector<std::string> out;
    for (const auto& text : arrived_)
      for (const auto& prefix : prefixes)
        if (text.rfind(prefix, 0) == 0) out.push_back(text);
    return out;
  }

  std::unique_ptr<TBassSynth2> synth_;
  std::unique_ptr<test::TKvaTestHost> host_;
  std::vector<std::string> arrived_;
  std::vector<float> sound_;
  int stoppedAtMs_ = 0;
};

// Two bars of two beats: a note, a rest, a note, a rest, one beat each.
const std::vector<std::string> kTwoBars = {".BEATDIV=1", ".BARSIZE=2", "5-3", "*", "5-7", "*"};

TEST_F(KvaPlayerRender, TwoBarsSoundInTheirBeatsAndTheRunEndsByItself) {
  struct Case {
    const char* plan;
    double firstBeatMs;  // where the first step sounds
  };
  // Curve point 8 has tempo 120; the metronome plays tempo 100 at 120 %:
  // both are 500 ms a beat. The run starts 150 ms ahead at the stream's
  // opening tempo, which the metronome's speed also quickens.
  for (const Case c : {Case{"curve", 150}, Case{"metronome", 125}}) {
    SCOPED_TRACE(c.plan);
    Prepare();
    ASSERT_TRUE(host_->Load(kTwoBars));
    if (std::string(c.plan) == "curve") {
      host_->Curve(8, 8, 1);
    } else {
      host_->Metronome(120, 1, 1);
    }
    Play(800);

    EXPECT_FALSE(host_->player.IsPlaying());
    EXPECT_EQ(host_->stops, 1);
    EXPECT_EQ(Arrived({"start", "bar=", "pull", "end"}),
              (std::vector<std::string>{"start", "bar=1", "pull", "bar=2", "pull", "end"}));
    // "end" stands at the end of the second bar, brought forward by 200 ms.
    EXPECT_NEAR(stoppedAtMs_, c.firstBeatMs + 4 * 500 - 200, 40);

    const double t = c.firstBeatMs;
    EXPECT_NEAR(test::OnsetMs(sound_, 0.02), t, 15);
    const double firstNote = test::Rms(sound_, t + 50, t + 450);
    const double rest = test::Rms(sound_, t + 650, t + 950);
    const double secondNote = test::Rms(sound_, t + 1050, t + 1450);
    const double after = test::Rms(sound_, t + 2300, t + 2600);
    EXPECT_GT(firstNote, 1e-3);
    EXPECT_GT(secondNote, 1e-3);
    EXPECT_LT(rest, firstNote * 0.3);
    EXPECT_LT(after, secondNote * 0.3);
  }
}

}  // namespace
}  // namespace orv
