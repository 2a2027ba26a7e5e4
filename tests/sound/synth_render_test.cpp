// The synthesiser rendered offline through the real mixer and FluidSynth.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "foundation/Resources.h"
#include "platform/AudioOutput.h"
#include "sound/AudioVolume.h"
#include "sound/BassSynth.h"
#include "tests/sound/SoundTestSupport.h"

namespace orv {
namespace {

// Length of one mixer buffer in milliseconds, the margin allowed for a note's onset.
constexpr double kBlockMs = 1000.0 * audio::kBufferFrames / audio::kSampleRate;
constexpr double kSilence = 1e-6;

class SynthRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreeBassOutput();
    StartFreshSynth(10000);
  }
  // A new synthesiser for each case, so that no reverb tail of an earlier one
  // is heard.
  void StartFreshSynth(int speed) {
    // Freed before the new one is built: assigning make_unique alone would keep the old
    // synthesiser alive while the new one is constructed.
    synth_.reset();
    synth_ = std::make_unique<TBassSynth2>(nullptr, test::SoundFontPath());
    ASSERT_TRUE(synth_->Play(speed));
    synth_->SetOrigin(synth_->GetTick(0), 0, 0);
  }
  void TearDown() override {
    synth_.reset();
    FreeBassOutput();
    MasterVolume = master_;
  }

  // Read when the fixture is constructed, before a test body can change the global volume, and put
  // back by TearDown.
  const int master_ = MasterVolume;
  std::unique_ptr<TBassSynth2> synth_;
};

TEST_F(SynthRenderTest, IdleOutputIsSilentAndTheClockFollowsRenderedSamples) {
  const auto idle = test::RenderMs(500);
  EXPECT_LT(test::Rms(idle, 0, 500), kSilence);
  EXPECT_NEAR(synth_->GetTick(0), 360, 2);  // 60 bpm: 720 ticks a second
  synth_->Stop();
  test::RenderMs(500);
  EXPECT_NEAR(synth_->GetTick(0), 360, 2);  // the clock stands while stopped
  ASSERT_TRUE(synth_->Play(10000));
  EXPECT_EQ(synth_->GetTick(0), 0u);  // and starts again from 0
}

TEST_F(SynthRenderTest, NotesStartAtTheirBeatAtEverySpeed) {
  struct Case {
    int speed;
    double expectedMs;
  };
  for (const Case c : {Case{10000, 1000}, Case{20000, 500}, Case{5000, 2000}}) {
    StartFreshSynth(c.speed);
    synth_->AdvanceBeats(1).NoteAtCursor(0, 60, 0, 100);
    // Placed notes only wait in the queue; without SendEvents the stream would render silence.
    synth_->SendEvents();
    const auto sound = test::RenderMs(int(c.expectedMs) + 300);
    const double onset = test::OnsetMs(sound);
    EXPECT_GE(onset, c.expectedMs - kBlockMs) << "speed " << c.speed;
    EXPECT_LE(onset, c.expectedMs + kBlockMs) << "speed " << c.speed;
  }
}

// The font cached by the resource store, named by its registry number: it
// sounds as the file does; an unknown number loads nothing and stays silent.
TEST_F(SynthRenderTest, FontImageOfTheResourceStoreIsLoadedByNumber) {
  // Each font gets a new synthesiser and the same one-beat note, so the renderings can be compared
  // by level.
  auto play = [&](const std::string& font) {
    synth_.reset();
    synth_ = std::make_unique<TBassSynth2>(nullptr, font);
    EXPECT_TRUE(synth_->Play(10000));
    synth_->NoteLen(0, 60, 0, 1, 0, 0, 100);
    synth_->SendEvents();
    return test::RenderMs(600);
  };
  const auto from_file = play(test::SoundFontPath());
  TResources store({}, ORV_BIN_DIR);
  const std::string ref = store.GetSoundFontRef("gm");
  ASSERT_NE(ref, "@0");
  const auto from_memory = play(ref);
  std::vector<std::string> diagnostics;
  synth_->GetDiagnostics(diagnostics);
  EXPECT_NE(std::find(diagnostics.begin(), diagnostics.end(),
                      "Font.name=" + std::string(ORV_BIN_DIR) + "/Resources/SoundFont/gm.sf2"),
            diagnostics.end());
  EXPECT_GT(test::Rms(from_memory, 0, 600), 1e-3);
  EXPECT_NEAR(test::Rms(from_memory, 0, 600), test::Rms(from_file, 0, 600), 1e-4);
  // Closing the store withdraws its number, so the reference that has just played is now unknown.
  store.Close();
  EXPECT_LT(test::Rms(play(ref), 0, 600), kSilence);
  // Too large for 32 bits: it has to count as unknown and not wrap round to some other number.
  EXPECT_LT(test::Rms(play("@12345678901"), 0, 600), kSilence);
}

TEST_F(SynthRenderTest, ATempoChangeMovesLaterNotesAndKeepsTheTickContinuous) {
  // Tempo changes go in one click early, so the offset of 1 lands this one exactly on tick 720.
  // Beat 2 then comes 500 ms after beat 1, at 1500 ms instead of 2000.
  synth_->AdvanceBeats(1).TempoAtCursor(120, 1);        // 120 bpm from tick 720
  synth_->AdvanceBeats(1).NoteAtCursor(0, 60, 0, 100);  // tick 1440
  synth_->SendEvents();

  auto sound = test::RenderMs(1000);
  EXPECT_NEAR(synth_->GetTick(0), 720, 2);
  auto more = test::RenderMs(250);  // now 1440 ticks a second
  // 250 ms at the new rate adds 360 ticks to the 720 already reached.
  EXPECT_NEAR(synth_->GetTick(0), 1080, 3);
  // The pieces are joined so that the onset is counted from the first sample rendered; the 1750 ms
  // in all reach past the note.
  sound.insert(sound.end(), more.begin(), more.end());
  more = test::RenderMs(500);
  sound.insert(sound.end(), more.begin(), more.end());
  const double onset = test::OnsetMs(sound);
  EXPECT_NEAR(onset, 1500, kBlockMs);
}

TEST_F(SynthRenderTest, TuningMovesMelodicChannelsFromConcertPitch) {
  struct Case {
    int semitones, cents;
    double hz;
  };
  // Key 69 is 440 Hz and a semitone multiplies by about 1.0595: 466.2 one up, 415.3 one down,
  // 452.9 half a step up. The nearest two lie 12.9 Hz apart, well beyond the 2.5 Hz tolerance.
  for (const Case c :
       {Case{0, 0, 440.0}, Case{1, 0, 466.2}, Case{0, 50, 452.9}, Case{-1, 0, 415.3}}) {
    StartFreshSynth(10000);
    synth_->SetTuning(c.semitones, c.cents);
    synth_->SetProgram(0, 73);  // flute: a strong fundamental
    synth_->NoteLen(0, 69, 0, 1, 0, 0, 100);
    synth_->SendEvents();
    const auto sound = test::RenderMs(1500);
    EXPECT_NEAR(test::PeakFrequency(sound, 100, 400, 400, 500), c.hz, 2.5)
        << c.semitones << " semitones " << c.cents << " cents";
  }
}

// A melodic programme on channel 9 sounds as it does on channel 0; channel 33
// plays percussion.
TEST_F(SynthRenderTest, ChannelTypesAreSetExplicitly) {
  // General MIDI reserves channel 9 for drums, so programme 0 could sound as percussion there if
  // the channel's type were left at that default.
  auto render = [&](int channel) {
    StartFreshSynth(10000);
    synth_->ProgramAtCursor(channel, 0, 0);
    synth_->NoteLen(channel, 60, 0, 1, 0, 0, 100);
    synth_->SendEvents();
    return test::RenderMs(600);
  };
  const auto melodic = render(0);
  const auto nine = render(9);
  const auto drums = render(33);
  // Subtracts sample by sample, so equal loudness is not enough: only nearly the same waveform in
  // the same phase gives a small result. Both inputs must have the same length.
  auto difference = [](const std::vector<float>& a, const std::vector<float>& b) {
    std::vector<float> d(a.size());
    for (size_t i = 0; i < a.size(); ++i) d[i] = a[i] - b[i];
    return test::Rms(d, 0, 600);
  };
  const double level = test::Rms(melodic, 0, 600);
  ASSERT_GT(level, 1e-3);
  EXPECT_LT(difference(melodic, nine), level * 0.05);
  EXPECT_GT(difference(melodic, drums), level * 0.5);
}

TEST_F(SynthRenderTest, AVeryShortNoteIsReleased) {
  // Two clicks are about 2.8 ms. The usual 3 clicks off would put the release before the press,
  // leaving the note to ring into the last half second.
  synth_->NoteLen(0, 60, 2, 0, 0, 0, 100);
  synth_->SendEvents();
  const auto sound = test::RenderMs(2500);
  EXPECT_GT(test::Rms(sound, 0, 100), 1e-3);
  EXPECT_LT(test::Rms(sound, 2000, 2500), kSilence);
}

TEST_F(SynthRenderTest, MasterVolumeScalesTheStream) {
  // Two beats hold the note for nearly 2000 ms, so it would still sound between 400 and 600 ms,
  // and the silence there comes from the volume.
  synth_->NoteLen(0, 60, 0, 2, 0, 0, 100);
  synth_->SendEvents();
  const double loud = test::Rms(test::RenderMs(400), 100, 400);
  SetMasterVolume(0);
  EXPECT_LT(test::Rms(test::RenderMs(200), 0, 200), kSilence);
  EXPECT_GT(loud, 1e-3);
}

// At master volume 100 a piano note at velocity 100 is clearly audible and a
// six-note chord at velocity 127 stays below full scale.
TEST_F(SynthRenderTest, FullVolumeIsLoudAndAChordDoesNotClip) {
  SetMasterVolume(100);
  auto play = [&](const std::vector<int>& keys, int velocity) {
    StartFreshSynth(10000);
    synth_->ProgramAtCursor(0, 0, 0);
    for (int key : keys) synth_->NoteLen(0, key, 0, 1, 0, 0, velocity);
    synth_->SendEvents();
    return test::RenderStereoMs(2000);
  };
  // Full scale, 1.0, is 0 dBFS, and half of it about -6.
  auto dbfs = [](double level) { return 20 * std::log10(level); };
  auto rms = [](const std::vector<float>& samples) {
    double sum = 0;
    for (float v : samples) sum += double(v) * v;
    return std::sqrt(sum / double(samples.size()));
  };
  const auto note = play({60}, 100);
  const auto chord = play({48, 52, 55, 60, 64, 67}, 127);
  const double note_peak = dbfs(test::Peak(note));
  const double chord_peak = dbfs(test::Peak(chord));
  const double note_rms = dbfs(rms(note));
  const double chord_rms = dbfs(rms(chord));
  std::printf("note peak %.1f dBFS rms %.1f dBFS; chord peak %.1f dBFS rms %.1f dBFS\n", note_peak,
              note_rms, chord_peak, chord_rms);
  EXPECT_GT(note_peak, -15.0);
  EXPECT_LT(note_peak, -6.0);
  EXPECT_LT(chord_peak, -0.5);
  // 6 dB is twice the amplitude; a limiter holding the chord's peaks down would shrink this
  // distance.
  EXPECT_GT(chord_rms, note_rms + 6.0);  // the chord is not squeezed
}

TEST_F(SynthRenderTest, DiagnosticsNameTheFontPresets) {
  std::vector<std::string> lines;
  synth_->GetDiagnostics(lines);
  ASSERT_GE(lines.size(), 10u);
  EXPECT_EQ(lines.front(), "<pre>");
  EXPECT_EQ(lines.back(), "</pre>");
  // Read by position, so a line added before it in the diagnostics breaks this test.
  EXPECT_EQ(lines[3], "Playing = YES");
  auto has = [&lines](const std::string& prefix) {
    // With start 0, rfind can match only at the very beginning, which makes it a prefix test.
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  };
  EXPECT_TRUE(has("Font.0000x0000=Piano"));
  EXPECT_TRUE(has("Font.0128x0000="));  // the percussion kit
  EXPECT_TRUE(has("Audio.freq="));
  EXPECT_TRUE(has("Device.Count="));
}

}  // namespace
}  // namespace orv
