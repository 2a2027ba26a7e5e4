#pragma once

// The note-on-chord exercise: a chord sounds with a note (or a short phrase
// whose long note is the question) and the learner names the note, or the
// chord's root when the note came first. Intervals open in an order of
// difficulty that depends on the chord type. After an answer that was right
// only at a later try, or on request, a review plays the root, the chord,
// the note over it and the note's pitch class in every octave.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "eartraining/Edge.h"
#include "eartraining/EnvelopeTrainer.h"
#include "eartraining/GraphNodes.h"
#include "eartraining/Question.h"

namespace orv {

// Semitones above the root, easiest first, for major and minor chords.
inline constexpr std::array<int, 12> kMajorIntervalOrder = {0, 4, 7, 11, 10, 2, 9, 8, 6, 5, 1, 3};
inline constexpr std::array<int, 12> kMinorIntervalOrder = {0, 3, 7, 10, 2, 5, 9, 6, 8, 1, 11, 4};

// The short name of an interval of 0..11 semitones ("Root", "m2", … "M7").
std::string IntervalShortName(int semitones);

class TEtNoteOnChord : public TOrvEnvelopeTrainer {
 public:
  using TOrvEnvelopeTrainer::TOrvEnvelopeTrainer;

  std::string GetTypeName() const override { return "TEtNoteOnChord"; }
  std::unique_ptr<TEdge> CreateEdge(std::string_view tag) override;
  std::unique_ptr<TStep> CreateStep(std::string_view ownerTag, std::string_view tag) override;
  std::unique_ptr<TQuestion> CreateQuestion(std::string_view tag) override;
  // Also the number of octave rounds in the review.
  int32_t GetKind() override { return 2; }
  void BuildLevels() override;
  void LoadTexts() override;
  bool IsRevealPhase() override;
  void WriteOptionsHtml(std::vector<std::string>& lines) override;
  bool HasSection(int section) override;
  // Sets the chord and note channels to the course's volumes at once.
  int32_t ApplyVolumes(int32_t value) override;

  // The course's chord and note volumes (0..127); -1 without an administrator.
  int64_t ChordVolume();
  int64_t NoteVolume();
};

class TNocStep : public TStep {
 public:
  using TStep::TStep;
  std::string GetHint() override;
};

class TIntervalStep : public TNocStep {
 public:
  using TNocStep::TNocStep;
  std::string GetTitle() const override;
};

class TNocEdge : public TEdge {
 public:
  using TEdge::TEdge;

  int32_t PreviousNote = 0;
  int32_t LastRoot = 0;
  int32_t RootBefore = 0;
  int32_t LastInterval = 0;
  int32_t IntervalBefore = 0;

  std::string GetAxeMarks() override;
  bool CanAnswer() override;
  bool IsRevealing() override;
  bool Continue() override;
  bool KeepsAllAnswers() override { return true; }
  void Answer(std::string_view text, int source) override;
  void NewQuestion() override;
  bool HandleMessage(std::string_view text) override;
  // This exercise has neither answer time-outs nor error pauses.
  void CheckAnswerTimeout() override {}
  void CheckErrorPause() override {}

  void EndReveal();
  void PickChord(TQuestion& question, int root, bool randomRoot, int third);
  void PickInterval(TQuestion& question, int count);
  void BuildPhrase(TQuestion& question);

 private:
  TQuestion* CurrentQuestion();
  // Status 13 and the next question half a second later.
  void FinishReview(TQuestion& question);
};

class TNocQuestion : public TQuestion {
 public:
  using TQuestion::TQuestion;
  void CheckAnswer() override;
  bool NeedsAutoReplay() override { return TQuestion::NeedsAutoReplay(); }
  void Tick() override {}
  void Play() override;

  void PlayReveal(TCourseSynth& synth);
  // Green mark on Note (none for 0); unless Alone, each chord note not yet
  // marked, small, red for the root's pitch class.
  std::string BuildRevealMarks(int note, bool alone);

 private:
  void PlaySingle(TCourseSynth& synth, bool fast, int64_t extra);
  void PlayPhrase(TCourseSynth& synth, bool fast, int64_t extra);
  // The volumes, pans and programmes of the four channels at the cursor.
  void SetUpChannels(TCourseSynth& synth);
  // One presentation of Note against the chord on the review channels.
  void PresentNote(TCourseSynth& synth, int note, int beatsBetween, int beatsNum, int beatsDen);
};

}  // namespace orv
