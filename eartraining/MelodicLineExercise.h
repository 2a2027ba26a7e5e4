#pragma once

// The melodic-line exercise: the learner hears a short random melody and
// plays it back note by note. The exercise declares its graph (scale, number
// of notes, jump, largest interval), builds each question's phrase, plays it
// with optional help marks on the keyboard, checks the answer note by note
// and handles time-outs, error pauses and helped replays. Everything else is
// the envelope trainer's.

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

class TETInteractiveEarTrainer : public TOrvEnvelopeTrainer {
 public:
  using TOrvEnvelopeTrainer::TOrvEnvelopeTrainer;

  std::string GetTypeName() const override { return "TETInteractiveEarTrainer"; }
  std::unique_ptr<TEdge> CreateEdge(std::string_view tag) override;
  std::unique_ptr<TStep> CreateStep(std::string_view ownerTag, std::string_view tag) override;
  std::unique_ptr<TQuestion> CreateQuestion(std::string_view tag) override;
  void Init() override;
  void BuildLevels() override;
  void LoadTexts() override;
  // Its edge plays the phrase: the question has no sound of its own.
  bool ReplayQuestion(bool testOnly) override;
  // Sets the phrase channel to the question volume at once.
  int32_t ApplyVolumes(int32_t value) override;
  // The question volume on the MIDI scale; -1 without a course administrator.
  int64_t PhraseVolume();
};

class TIetStep : public TStep {
 public:
  using TStep::TStep;
  std::string GetTitle() const override;
  std::string GetHint() override;
};

// Semitones of a largest-interval level on the chromatic scale.
int LevelToMaxInterval(int level);

// Whether Positions (scale indices of the phrase's notes, Notes their MIDI
// numbers) keep the variety rules of a step limit.
bool IsValidPhrase(const std::vector<int>& positions, const std::string& notes, int limit);

// The keyboard marks of a bracketed note list ("[64][+60]"): each note as a
// yellow mark, small unless its token begins with "+".
std::string ParseMarkTokens(std::string_view text);

class TIetEdge : public TEdge {
 public:
  using TEdge::TEdge;

  // 0: the next phrase continues from the previous question; 1: a restart
  // was asked for the question being built; above 1: the MIDI number of the
  // C a restarted phrase starts from.
  int32_t ReferenceNote = 0;

  std::string GetAxeMarks() override;
  bool Continue() override;
  bool KeepsAllAnswers() override { return true; }
  bool RejectAnswer(std::string_view text, int source) override;
  void NewQuestion() override;
  bool PlayQuestion() override;
  int GetMinAnswers() override { return 10; }
  bool RevealAnswer() override;
  bool HandleMessage(std::string_view text) override;
  void CheckAnswerTimeout() override;
  void CheckErrorPause() override;
  void Tick() override;

  // A status of 7, 8 or 11 becomes 2; the question plays again with more help.
  void Rearm();
  // The marks of the notes revealed while position N of the played notes sounds.
  std::string BuildAxeMarks(int n);
  // The reference note when above 0, else the answer note of the last archived question.
  int GetReferenceNote();

 private:
  // What one question's build reads from the edge's steps and chooses.
  struct TBuild {
    bool cMajor = false;
    bool allKeys = false;
    bool chromatic = false;
    int maxInterval = 2;
    int length = 0;
    int jump = 0;
    std::string scale;
    int startIndex = 0;  // 1-based position in the scale
    int startNote = 0;
  };

  TQuestion* CurrentQuestion();
  void ReadActiveSteps(TBuild& build);
  void SelectScale(TBuild& build, TQuestion& question);
  int PickKey(const TBuild& build);
  void GetStartNote(TBuild& build);
  void GetMiddleC(TBuild& build);
  void GeneratePhrase(const TBuild& build, TQuestion& question);
  int RandomPhraseStep(int limit, bool firstJumpStep, int downChance);
  void StorePhrase(const std::string& phrase, TQuestion& question);
  // Time-out and error pause: archive the attempt and help.
  void GiveUpAttempt(TQuestion& question, std::string_view reason);
};

// The chance in percent that a phrase steps down, from where it starts.
int StepDownChance(int startIndex, int scaleLength);

class TIetQuestion : public TQuestion {
 public:
  using TQuestion::TQuestion;
  void CheckAnswer() override;
  bool NeedsAutoReplay() override;
  void Tick() override {}
  int GetAnswerNote() override;
  // The edge plays the question; a retry only re-arms it.
  void Play() override {}
};

}  // namespace orv
