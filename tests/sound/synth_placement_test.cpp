/*
 * Places notes, controllers, tempos and markers by beat and click and checks the tick, event code
 * and value they become. No audio is rendered: a counting stream writes what it receives into a
 * log. Placed events wait in the synthesiser's queue until it is full or SendEvents runs, then
 * reach the log as one batch, while calls such as SetProgram and SetSpeed show up there at once. A
 * beat is 720 ticks. The last two tests cover a stream that fails to open and the global
 * synthesiser owned by a QObject.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "sound/AudioVolume.h"
#include "sound/BassSynth.h"
#include "tests/sound/SoundTestSupport.h"

namespace orv {
namespace {

using test::StreamLog;

class SynthPlacementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreeBassOutput();
    synth_ = std::make_unique<TBassSynth2>(nullptr, test::SoundFontPath(),
                                           [this] { return test::MakeCountingStream(log_); });
    log_ = StreamLog{};  // forget what the stream got when it opened
    synth_->SetOrigin(0, 0, 0);
  }
  void TearDown() override {
    synth_.reset();
    FreeBassOutput();
  }
  const TBassMidiEvent& Last() const { return synth_->QueuedEvents().back(); }

  // Declared before the synthesiser so that it is destroyed after it: the counting stream writes
  // into it.
  StreamLog log_;
  std::unique_ptr<TBassSynth2> synth_;
};

TEST_F(SynthPlacementTest, AFullQueueIsSentInOneBatchAndNothingIsDropped) {
  for (int i = 0; i < 1025; ++i) synth_->NoteAt(0, 60, i, 0, 90);
  ASSERT_EQ(log_.batches, std::vector<size_t>{1024});
  EXPECT_EQ(synth_->QueuedEvents().size(), 1u);
  EXPECT_EQ(synth_->QueuedEvents()[0].tick, 1024u);
  synth_->SendEvents();
  EXPECT_EQ(log_.batches, (std::vector<size_t>{1024, 1}));
  EXPECT_TRUE(synth_->QueuedEvents().empty());
}

TEST_F(SynthPlacementTest, CursorNotesAndReleases) {
  // Key 0 is no note: the tick is returned but nothing is queued.
  EXPECT_EQ(synth_->NoteAtCursor(0, 0, 0, 90), 0u);
  EXPECT_TRUE(synth_->QueuedEvents().empty());

  synth_->SetOrigin(1000, 0, 0);
  EXPECT_EQ(synth_->NoteAtCursor(2, 64, 10, 90), 1010u);
  EXPECT_EQ(Last().event, kMidiEventNote);
  // Key in the low byte, velocity in the next: 64 + 90 * 256 = 23104. A release has velocity 0,
  // which leaves the bare key.
  EXPECT_EQ(Last().param, 64u + 90u * 256u);
  EXPECT_EQ(Last().chan, 2u);

  // A one-beat note ends 3 clicks early.
  synth_->NoteLen(0, 60, 0, 1, 0, 0, 80);
  EXPECT_EQ(Last().tick, 1717u);
  EXPECT_EQ(Last().param, 60u);
  // A note too short for that still ends after it began.
  for (int length : {0, 1, 2, 3}) {
    // Taking 3 clicks off these lengths would put the release at or before the press, and the note
    // would hang: pressed at 1360, a length of 2 would end at 1359.
    const auto press = synth_->NoteLen(0, 61, length, 0, 360, 0, 80);
    EXPECT_GT(Last().tick, press) << "length " << length;
  }
}

TEST_F(SynthPlacementTest, ValuesAreScaledAndClamped) {
  struct Case {
    const char* what;
    std::function<void()> place;
    std::uint32_t event, param;
  };
  // Pan maps -100..100 to 0..127 with its centre at 64. Pitch is in cents around 8192, 4096 to a
  // semitone, so 300 is cut to the 14-bit limit 16383. Half volume, 127 * 50 / 100 = 63.5, becomes
  // 63.
  const Case cases[] = {
      {"pan -100", [&] { synth_->PanAtCursor(0, -100); }, kMidiEventPan, 0},
      {"pan 0", [&] { synth_->PanAtCursor(0, 0); }, kMidiEventPan, 64},
      {"pan 100", [&] { synth_->PanAtCursor(0, 100); }, kMidiEventPan, 127},
      {"pitch +100", [&] { synth_->PitchAtCursor(0, 100); }, kMidiEventPitch, 12288},
      {"pitch -200", [&] { synth_->PitchAtCursor(0, -200); }, kMidiEventPitch, 0},
      {"pitch +300", [&] { synth_->PitchAtCursor(0, 300); }, kMidiEventPitch, 16383},
      {"volume 200", [&] { synth_->VolumeAtCursor(0, 200, 0); }, kMidiEventVolume, 127},
      {"volume 50%", [&] { synth_->VolumePercentAtCursor(0, 50, 0); }, kMidiEventVolume, 63},
      {"notes off", [&] { synth_->NotesOff(3); }, kMidiEventNotesOff, 0},
  };
  for (const Case& c : cases) {
    c.place();
    EXPECT_EQ(Last().event, c.event) << c.what;
    EXPECT_EQ(Last().param, c.param) << c.what;
  }
}

TEST_F(SynthPlacementTest, TemposGoToEveryChannelOneClickEarly) {
  synth_->SetOrigin(0, 0, 0);
  synth_->AdvanceBeats(1);
  // Beat 1 is tick 720; one less lets a note on the beat already play at the new tempo. The 0
  // gives 60 bpm, 1000000 microseconds a beat.
  EXPECT_EQ(synth_->TempoAtCursor(0, 0), 719u);
  EXPECT_EQ(synth_->Tempo(), 1000000);
  ASSERT_EQ(synth_->QueuedEvents().size(), 40u);
  for (const auto& e : synth_->QueuedEvents()) {
    EXPECT_EQ(e.event, kMidiEventTempo);
    EXPECT_EQ(e.param, 1000000u);
    EXPECT_EQ(e.tick, 719u);
  }
  synth_->TempoAtCursor(120, 0);
  // At 120 bpm a beat lasts 500 ms, so 1000 ms is 2 * 720 ticks. The conversion uses the new tempo
  // although its events are still queued.
  EXPECT_EQ(synth_->MsToTicks(1000), 1440);
  EXPECT_EQ(synth_->TicksToMs(1440), 1000);
}

TEST_F(SynthPlacementTest, PositionsNeverComeBeforeTheOriginAndTheCursorCarriesBeats) {
  synth_->SetOrigin(5000, 2, 100);
  EXPECT_EQ(synth_->BC2T(2, 100), 5000u);
  EXPECT_EQ(synth_->BC2T(1, 0), 5000u);
  // One beat past the origin's beat, less its 100 clicks: 5000 + 720 - 100. Beat 1 above would
  // give 4180 and is raised to 5000.
  EXPECT_EQ(synth_->BC2T(3, 0), 5620u);

  synth_->AdvanceFraction(1, 3);
  EXPECT_EQ(synth_->CursorClick(), 240);
  // From click 240, 3/2 of a beat makes 1320; 720 of them carry into the beat, on top of the whole
  // beat asked for, leaving 600. The cursor began at beat 0, not at the origin's beat 2.
  synth_->AdvanceCursor(1, 3, 2);  // 1080 clicks: one beat carried out
  EXPECT_EQ(synth_->CursorBeat(), 2);
  EXPECT_EQ(synth_->CursorClick(), 600);
  synth_->AdvanceFraction(-1, 1);  // clicks down to -240 stay in the beat
  EXPECT_EQ(synth_->CursorBeat(), 2);
  EXPECT_EQ(synth_->CursorClick(), -120);
  synth_->AdvanceFraction(1, 0);  // ignored
  EXPECT_EQ(synth_->CursorClick(), -120);
  synth_->AdvanceFraction(-1, 1440);  // half a click rounds away from zero
  EXPECT_EQ(synth_->CursorClick(), -121);
  // -121 - 360 = -481 falls below -240, so a beat is borrowed: -481 + 720 = 239.
  synth_->AdvanceFraction(-1, 2);
  EXPECT_EQ(synth_->CursorBeat(), 1);
  EXPECT_EQ(synth_->CursorClick(), 239);
}

TEST_F(SynthPlacementTest, PlayAndSpeed) {
  EXPECT_TRUE(synth_->Play(200));
  ASSERT_FALSE(log_.immediate.empty());
  EXPECT_EQ(log_.immediate.back().event, kMidiEventSpeed);
  EXPECT_EQ(log_.immediate.back().param, 10000u);
  EXPECT_FALSE(synth_->Play(10000));

  auto speedSends = [&] {
    return std::count_if(log_.immediate.begin(), log_.immediate.end(),
                         [](const auto& e) { return e.event == kMidiEventSpeed; });
  };
  const auto before = speedSends();
  synth_->SetSpeed(15000);
  synth_->SetSpeed(15000);
  EXPECT_EQ(speedSends(), before + 1);
  synth_->SetSpeed(15000, true);
  EXPECT_EQ(speedSends(), before + 2);
  EXPECT_TRUE(synth_->Stop());
  EXPECT_FALSE(synth_->Stop());
}

TEST_F(SynthPlacementTest, LiveEventsReachTheStreamAtOnce) {
  synth_->SetProgram(4, 19);
  ASSERT_EQ(log_.batches.size(), 1u);
  EXPECT_EQ(log_.placed.back().event, kMidiEventProgram);
  EXPECT_EQ(log_.placed.back().param, 19u);

  synth_->SetVolumePercent(4, 100);  // waits for SendEvents
  EXPECT_EQ(log_.batches.size(), 1u);

  synth_->SetTuning(0, 0);  // concert pitch: the centres of MIDI's tuning values
  int coarse = 0, fine = 0;
  for (const auto& e : log_.immediate) {
    if (e.event == kMidiEventCoarseTune && e.param == 64) ++coarse;
    if (e.event == kMidiEventFineTune && e.param == 8192) ++fine;
    EXPECT_LE(e.chan, 32u);
  }
  EXPECT_EQ(coarse, 33);
  EXPECT_EQ(fine, 33);
}

TEST_F(SynthPlacementTest, MarkersKeepOneTickEach) {
  EXPECT_EQ(synth_->MarkerAt("b", 0, 0), 0u);
  EXPECT_EQ(synth_->MarkerAt("a", 0, 0), 1u);
  EXPECT_EQ(synth_->MarkerAt("c", 0, 0), 2u);
  // Finds the marker already there and returns its tick instead of taking tick 3.
  EXPECT_EQ(synth_->MarkerAt("B", 0, 0), 0u);  // the same text, whatever its case
  EXPECT_EQ(synth_->Markers(), (std::vector<std::string>{"00000000b", "00000001a", "00000002c"}));
}

TEST(SynthWithoutStream, WorksOnAndReportsTheError) {
  test::LogCapture log;
  TBassSynth2 synth(nullptr, "", [] { return std::unique_ptr<MidiStream>(); });
  EXPECT_EQ(synth.LastError(), "MIDI stream not open");
  EXPECT_NE(log.Text().find("ERROR: MIDI STREAM NOT OPEN"), std::string::npos);
  EXPECT_EQ(synth.GetTick(100), 0u);
  EXPECT_FALSE(synth.Play(10000));
  synth.NoteAtCursor(0, 60, 0, 90);
  // Empties the queue even with nowhere to send it, so events do not pile up.
  synth.SendEvents();
  EXPECT_TRUE(synth.QueuedEvents().empty());
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

TEST(TheSynthGlobal, IsCreatedOnceAndFreedWithItsOwner) {
  {
    QObject owner;
    TBassSynth2* synth = CreateTheSynth(&owner, test::SoundFontPath());
    ASSERT_NE(synth, nullptr);
    EXPECT_EQ(TheSynth, synth);
    EXPECT_EQ(CreateTheSynth(&owner, ""), synth);
    EXPECT_EQ(synth->parent(), &owner);
  }
  // Qt deletes a child with its parent, and the global pointer is cleared along with it.
  EXPECT_EQ(TheSynth, nullptr);
  SetSynthTuning(1, 0);  // without a synthesiser: nothing happens
  FreeBassOutput();
}

}  // namespace
}  // namespace orv
