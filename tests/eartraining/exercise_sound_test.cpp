// One question of each exercise on the real synthesiser, rendered offline:
// the question notes sound at their pitch in their beats, and the markers
// come back to the exercise while the sound renders.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <cmath>
#include <set>
#include <thread>

#include "eartraining/Edges.h"
#include "eartraining/MelodicLineExercise.h"
#include "eartraining/NoteOnChordExercise.h"
#include "sound/AudioVolume.h"
#include "sound/BassSynth.h"
#include "tests/eartraining/support/EarTestSupport.h"
#include "tests/sound/SoundTestSupport.h"

namespace orv::test {
namespace {

constexpr double kBeatMs = 60000.0 / 90;  // both exercises play at 90 beats a minute

double NoteHz(int note) {
  return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

// Renders Ms milliseconds block by block while the GUI loop delivers markers.
std::vector<float> RenderWithMarkers(int ms) {
  std::vector<float> sound;
  for (int at = 0; at < ms; at += 12) {
    const auto block = RenderMs(12);
    sound.insert(sound.end(), block.begin(), block.end());
    std::this_thread::sleep_for(std::chrono::microseconds(1100));
    QCoreApplication::processEvents();
  }
  return sound;
}

class ExerciseSoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreeBassOutput();
    synth = std::make_unique<TBassSynth2>(nullptr, SoundFontPath());
  }
  void TearDown() override {
    synth->Stop();
    FreeBassOutput();
  }
  // Declared first: the exercises below release its marker handler when they go.
  std::unique_ptr<TBassSynth2> synth;
};

TEST_F(ExerciseSoundTest, AMelodicLineSoundsNoteByNote) {
  ScriptedRandom chance{99, 99};  // up, up from the middle C
  ScopedRandomSource scoped(chance);
  TExerciseHost<TETInteractiveEarTrainer> host("bolu_lines");
  host.trainer->Synth = synth.get();
  host.Train(host.trainer->GetEdges()->FindEdgeByTag("e_i2_j0_l3_sb"));
  TQuestion* question = host.trainer->ActiveEdge->GetQuestion(false);
  ASSERT_EQ(question->GetPhrase(), std::string("\x3C\x3E\x40"));  // 60 62 64

  // The first note is still sounding: no answers yet.
  auto sound = RenderWithMarkers(480);
  EXPECT_NE(question->GetPathText("can_answer"), "1");
  const auto rest = RenderWithMarkers(2200);
  sound.insert(sound.end(), rest.begin(), rest.end());
  const double onset = OnsetMs(sound, 0.02);
  ASSERT_GE(onset, 0);
  EXPECT_EQ(question->GetPathText("can_answer"), "1");
  const int notes[] = {60, 62, 64};
  for (int i = 0; i < 3; ++i) {
    const double from = onset + i * kBeatMs + 120;
    const double hz = PeakFrequency(sound, from, from + 400, 200, 400);
    EXPECT_NEAR(hz, NoteHz(notes[i]), NoteHz(notes[i]) * 0.03) << "note " << i;
  }
}

TEST_F(ExerciseSoundTest, ANoteBeforeItsChordSoundsAtItsPitch) {
  ScriptedRandom chance{1, 2};  // the major third, in the octave of 64
  ScopedRandomSource scoped(chance);
  TExerciseHost<TEtNoteOnChord> host("bolu_nocs");
  TEdges* edges = host.trainer->GetEdges();
  TEdge* edge = nullptr;
  for (int i = 0; i < edges->Count() && edge == nullptr; ++i) {
    std::set<std::string> steps;
    for (int s = 0; s < edges->GetEdge(i)->GetStepCount(); ++s)
      steps.insert(edges->GetEdge(i)->GetStep(s)->GetId());
    if (steps == std::set<std::string>{"Sa1", "Ss2", "St0", "Sp0", "Si3", "SRf1"})
      edge = edges->GetEdge(i);
  }
  ASSERT_NE(edge, nullptr);
  host.Train(edge);  // on the recording synthesiser: the count-in goes there
  TQuestion* question = edge->GetQuestion(false);
  ASSERT_EQ(question->GetPathInt("note", 0), 64);

  host.trainer->Synth = synth.get();
  ASSERT_TRUE(edge->PlayQuestion());
  const auto sound = RenderWithMarkers(2400);
  const double onset = OnsetMs(sound, 0.02);
  ASSERT_GE(onset, 0);
  // The note alone for one beat, then the chord joins.
  EXPECT_NEAR(PeakFrequency(sound, onset + 100, onset + 550, 200, 400), NoteHz(64),
              NoteHz(64) * 0.03);
  EXPECT_GT(Rms(sound, onset + kBeatMs + 100, onset + kBeatMs + 500), 1e-3);
  EXPECT_EQ(question->GetPathText("show_note"), "1");
  EXPECT_EQ(question->GetPathText("can_answer"), "1");
  EXPECT_TRUE(host.trainer->CanAnswer());
}

}  // namespace
}  // namespace orv::test
