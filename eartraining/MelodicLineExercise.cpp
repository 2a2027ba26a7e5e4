/*
 * Runs an exercise in which a random phrase is played and has to be played back. The trainer lays
 * out the lines of difficulty; for a new question the edge turns its active steps into a scale, a
 * start note and a phrase, then sends it to the synthesiser, and the question compares the
 * incoming notes with it. ReferenceNote ties these stages together: above zero it marks a restart,
 * at zero the phrase continues from the last answer. Tick turns silence or an error into a replay
 * with help, until too many silent replays stop the trainer.
 */
#include "eartraining/MelodicLineExercise.h"

#include <algorithm>
#include <cstdlib>

#include "eartraining/AxeInterface.h"
#include "eartraining/TrainerAdmin.h"
#include "foundation/AppStrings.h"
#include "foundation/Clock.h"
#include "foundation/ProcessState.h"
#include "foundation/Random.h"
#include "foundation/UiWords.h"
#include "sound/CourseSynth.h"

namespace orv {

namespace {

// Scales are requested within these bounds, and GetAnswerNote folds input into the same range, so
// a following phrase can start near the last answer.
constexpr int kLowNote = 36;
constexpr int kHighNote = 84;
// A phrase or key search gives up after this many attempts; the last one stands.
constexpr int kMaxAttempts = 100;
// Clicks between the synthesiser's defaults and the settings that replace them.
constexpr int kAfterDefaults = 5;
// The phrase plays on this channel.
constexpr int kPhraseChannel = 0;
// A single piano line is quiet: its notes sound at full velocity.
constexpr int kPhraseVelocity = 127;
// Keys a restarted phrase may take: their scales hold a C to start from.
constexpr int kRestartKeys[] = {60, 61, 63, 65, 68, 70};

std::string T(const std::string& text) {
  return Translate(text);
}

bool IsRestartKey(int key) {
  return std::find(std::begin(kRestartKeys), std::end(kRestartKeys), key) != std::end(kRestartKeys);
}

// The number formed by the third and fourth characters of a step id ("Si4" -> 4).
int StepNumber(const std::string& id) {
  // Two characters are taken, so "Si10" would give 10; "Ssb" has no digits there and gives 0.
  std::string digits = id.size() > 2 ? id.substr(2, 2) : std::string();
  while (!digits.empty() && (digits.back() < '0' || digits.back() > '9')) digits.pop_back();
  return digits.empty() ? 0 : std::atoi(digits.c_str());
}

// The answer notes with repeats removed: a note that occurs again later is dropped.
std::string DistinctAnswerNotes(const std::string& answer) {
  // The last occurrence is the one kept: notes A B A become B A. The note played last therefore
  // stays last, which GetAxeMarks relies on when it marks that note differently.
  std::string notes;
  for (size_t i = 0; i < answer.size(); ++i) {
    if (answer.find(answer[i], i + 1) == std::string::npos) notes += answer[i];
  }
  return notes;
}

// Looks for four semitone steps in a row at the bottom of the scale; major and minor scales fail
// at their first whole tone.
bool IsChromatic(const std::string& scale) {
  if (scale.size() < 5) return false;
  for (size_t i = 1; i <= 4; ++i) {
    if (NoteAt(scale, i) != NoteAt(scale, i - 1) + 1) return false;
  }
  return true;
}

}  // namespace

// ---- trainer --------------------------------------------------------------------

std::unique_ptr<TEdge> TETInteractiveEarTrainer::CreateEdge(std::string_view tag) {
  return std::make_unique<TIetEdge>(tag);
}

// The line's tag is ignored, so the root of a line gets this class as well as its ordinary steps.
std::unique_ptr<TStep> TETInteractiveEarTrainer::CreateStep(std::string_view,
                                                            std::string_view tag) {
  return std::make_unique<TIetStep>(tag);
}

std::unique_ptr<TQuestion> TETInteractiveEarTrainer::CreateQuestion(std::string_view tag) {
  return std::make_unique<TIetQuestion>(tag);
}

void TETInteractiveEarTrainer::Init() {
  NextQuestionDelay = 800;
  RetryDelay = 800;
  LevelStep = 10;
}

void TETInteractiveEarTrainer::BuildLevels() {
  SetLevelStep(10);
  // The step ids are more than names: ReadActiveSteps and GetHint recognise them by their first
  // two letters, and the number after "Sl", "Sj" or "Si" becomes a setting of the phrase. AddStep
  // names no requirement, so the steps of a line form a chain in the order written here.
  TLine* scale = AddLine("L1", "Scale");
  scale->AddStep("Ssb", "C major", 0);
  scale->AddStep("Ssd", "All keys", 0);
  scale->AddStep("Ssc", "Chromatic", 10);

  TLine* notes = AddLine("L2", "Notes");
  const int noteWeights[] = {0, 0, 0, 20, 30};
  for (int n = 1; n <= 5; ++n) {
    notes->AddStep("Sl" + std::to_string(n), std::to_string(n), noteWeights[n - 1]);
  }

  TLine* jump = AddLine("L3", "Jump");
  jump->AddStep("Sj0", "No", 0);
  jump->AddStep("Sj1", "Yes", 20);

  TLine* interval = AddLine("L4", "Max int");
  // The extra weight grows with the interval, from 10 for "Si2" to 45 for "Si9".
  for (int n = 2; n <= 9; ++n) interval->AddStep("Si" + std::to_string(n), OrdinalText(n), 5 * n);

  AddRequirement("e_i4_j0_l3_sd", "e_i2_j0_l1_sc");
  SetPassFailRule(8, 10, 6, 10);
}

void TETInteractiveEarTrainer::LoadTexts() {
  FindPath("title")->SetText("Melodic Line Trainer");
  if (TLine* line = FindLine("L3")) {
    line->SetDescription(
        T("Start new phrases from the last note (no jump, easier) or from a new one (harder)"));
  }
  if (TLine* line = FindLine("L4"))
    line->SetDescription(T("Maximum interval from one note to the next"));
}

bool TETInteractiveEarTrainer::ReplayQuestion(bool testOnly) {
  // The base is asked to test in both cases; the sound comes from the edge's own PlayQuestion
  // below. A true answer has to mean that there is an active edge.
  if (!TOrvEnvelopeTrainer::ReplayQuestion(true)) return false;
  if (!testOnly) ActiveEdge->PlayQuestion();
  return true;
}

// The note/chord balance turns at most one of the course's two channel kinds
// down, so the louder one is the question volume.
int64_t TETInteractiveEarTrainer::PhraseVolume() {
  // A negative value means that no volume is known; both callers then leave the channel as it is.
  if (Admin == nullptr) return -1;
  return std::clamp<int64_t>(std::max(Admin->GetChannelVolume(kBoluNoteChannels),
                                      Admin->GetChannelVolume(kBoluChordChannels)),
                             0, 127);
}

// Hands the value back unchanged. The volume goes out at once, so it also reaches a phrase that is
// already sounding, while PlayQuestion sets it again for the next one.
int32_t TETInteractiveEarTrainer::ApplyVolumes(int32_t value) {
  const int64_t volume = PhraseVolume();
  if (Synth == nullptr || volume < 0) return value;
  Synth->SetVolume(kPhraseChannel, static_cast<int>(volume));
  Synth->SendEvents();
  return value;
}

// ---- steps ------------------------------------------------------------------------

// The English title: the display translates it, once (the German "9th" is
// "None", which translated again would read as "nothing").
std::string TIetStep::GetTitle() const {
  const std::string& tag = Tag();
  if (tag == "Ssb") return "C major";
  if (tag == "Ssd") return "All keys";
  if (tag == "Ssc") return "Chromatic";
  return TStep::GetTitle();
}

std::string TIetStep::GetHint() {
  const std::string id = GetId();
  if (id == "Ssb") return T("Use only the C major scale (easiest).");
  if (id == "Ssd") return T("Create phrases using major/minor scales (easier).");
  if (id == "Ssc") return T("Create phrases using the chromatic scale (harder).");
  if (id == "Sj0") return T("Start new phrase from the last note of the previous phrase (easier).");
  if (id == "Sj1") return T("Start new phrase from new notes (harder).");
  if (id.starts_with("Si"))
    return T("Select max interval used in phrases (larger intervals = harder).");
  if (id.starts_with("Sl")) return T("Number of notes in the phrase (longer phrases = harder).");
  return {};
}

// ---- phrase rules -------------------------------------------------------------------

int LevelToMaxInterval(int level) {
  if (level < 0) return 15;
  if (level <= 2) return 2;
  static constexpr int kSemitones[] = {4, 5, 7, 9, 11, 12, 14};  // levels 3 to 9
  if (level <= 9) return kSemitones[level - 3];
  return 15;
}

// Answers the chance in percent that a step goes down. startIndex counts from 1: position 11 of 21
// lies at 10 * 100 / 20 = 50 and gives an even chance. Near the bottom the chance falls to 34 and
// near the top it rises to 66, which draws phrases back to the middle.
int StepDownChance(int startIndex, int scaleLength) {
  const int p = scaleLength > 1 ? (startIndex - 1) * 100 / (scaleLength - 1) : 0;
  if (p < 20) return 34;
  if (p < 35) return 42;
  if (p <= 65) return 50;
  if (p <= 80) return 58;
  return 66;
}

// Positions and notes run in parallel. The limit is exclusive: the widest step allowed is limit -
// 1, counted in c[1]. Beyond the ban on returning to the note before last, the rules ask for at
// least one such widest step, so that the phrase really uses the chosen interval, and keep other
// wide steps rare.
bool IsValidPhrase(const std::vector<int>& positions, const std::string& notes, int limit) {
  for (size_t i = 2; i < notes.size(); ++i) {
    if (notes[i] == notes[i - 2]) return false;
  }
  // With fewer than three notes or steps of one position there is nothing left to balance.
  if (notes.size() < 3 || limit < 3) return true;
  int c[6] = {};  // c[k]: steps of limit - k scale positions
  for (size_t i = 1; i < positions.size(); ++i) {
    const int k = limit - std::abs(positions[i] - positions[i - 1]);
    // With limit 4 the positions 10, 13, 12 make steps of 3 and 1, so c[1] and c[3] become 1 and
    // the phrase passes.
    if (k >= 1 && k <= 5) ++c[k];
  }
  const int length = static_cast<int>(notes.size());
  switch (limit) {
    case 3:
      return c[1] >= 1;
    case 4:
      return c[1] >= 1 && c[1] <= std::max(2, length / 2);
    case 5:
      return c[1] == 1 && c[2] < 2;
    case 6:
      return c[1] == 1 && c[2] < 2 && c[3] < 2;
    case 7:
      return c[1] == 1 && c[2] + c[3] < 2 && c[4] < 2;
    default:
      return c[1] == 1 && c[2] + c[3] < 2 && c[4] + c[5] < 2;
  }
}

// Turns text such as "[+60][62]" into mark bytes: the token with a plus gets \x07 and its note,
// the one without gets \x04 in front of that. Tokens that give no number from 1 to 127 are
// skipped, and an unclosed bracket ends the reading.
std::string ParseMarkTokens(std::string_view text) {
  std::string marks;
  size_t at = 0;
  while ((at = text.find('[', at)) != std::string_view::npos) {
    const size_t end = text.find(']', at);
    if (end == std::string_view::npos) break;
    std::string token(text.substr(at + 1, end - at - 1));
    at = end + 1;
    const bool full = token.starts_with("+");
    if (full) token.erase(0, 1);
    const int note = std::atoi(token.c_str());
    if (note <= 0 || note > 127) continue;
    if (!full) marks += '\x04';
    marks += '\x07';
    marks += NoteByte(note);
  }
  return marks;
}

// ---- edge: building a question ------------------------------------------------------------

TQuestion* TIetEdge::CurrentQuestion() {
  return dynamic_cast<TQuestion*>(GetQuestionsNode()->FindNode("q", false));
}

void TIetEdge::NewQuestion() {
  TQuestion* question = CurrentQuestion();
  if (question == nullptr) return;
  TBuild build;
  // The order matters: the steps decide whether ReferenceNote asks for a restart, the choice of
  // key depends on that, the start note is looked up in the scale, and the phrase is counted from
  // the start note.
  ReadActiveSteps(build);
  SelectScale(build, *question);
  GetStartNote(build);
  GeneratePhrase(build, *question);
}

void TIetEdge::ReadActiveSteps(TBuild& build) {
  // The build is reset first, so a setting without an active step keeps its default and not the
  // value of the previous question.
  build = TBuild{};
  for (int i = 0; i < GetStepCount(); ++i) {
    TStep* step = GetStep(i);
    if (step == nullptr) continue;
    const std::string id = step->GetId();
    if (id == "Ssb") build.cMajor = true;
    if (id == "Ssd") build.allKeys = true;
    if (id == "Ssc") build.chromatic = true;
    if (id.starts_with("Si")) build.maxInterval = StepNumber(id);
    if (id.starts_with("Sl")) build.length = StepNumber(id);
    if (id.starts_with("Sj")) build.jump = StepNumber(id);
  }
  ReferenceNote = 0;
  TEnvelopeTrainer* trainer = GetTrainer();
  TQuestion* last = trainer == nullptr ? nullptr : trainer->GetLastOldQuestion();
  const int lastStatus = last == nullptr ? 0 : last->GetStatus();
  if (last == nullptr || lastStatus == qsWrong || lastStatus == qsWrong2 ||
      lastStatus == qsMissed || GetPathText("restart") == "1") {
    // The 1 is a flag here, not a pitch; GetMiddleC replaces it with the real start note. A
    // restart follows a missing, wrong or missed last question, or an explicit request.
    ReferenceNote = 1;
  }
  // The request holds for one question, so it is removed once it has been read.
  DeleteChildByTag("restart");
}

int TIetEdge::GetReferenceNote() {
  // The restart note wins over the last answer. With neither of them the result is 0.
  if (ReferenceNote > 0) return ReferenceNote;
  TEnvelopeTrainer* trainer = GetTrainer();
  TQuestion* last = trainer == nullptr ? nullptr : trainer->GetLastOldQuestion();
  return last == nullptr ? 0 : last->GetAnswerNote();
}

// C major goes before chromatic when both are set; with neither, one of the twelve keys from 60 to
// 71 is drawn, avoiding recent ones.
int TIetEdge::PickKey(const TBuild& build) {
  if (build.cMajor) return 60;
  if (build.chromatic) return 12;
  std::vector<int> candidates;
  for (int key = 60; key <= 71; ++key) candidates.push_back(key);
  TEnvelopeTrainer* trainer = GetTrainer();
  const std::string recent =
      trainer == nullptr ? std::string() : trainer->GetOldQuestions()->GetRecentKeys(100);
  for (unsigned char c : recent) {
    int key = c > 120 ? c - 120 : c;
    if (key <= 12) continue;
    auto found = std::find(candidates.begin(), candidates.end(), key);
    // Recent keys are struck out only while more than eight remain, so four at most disappear. Six
    // of the twelve are restart keys, hence at least two of those survive for the test below.
    if (found != candidates.end() && candidates.size() > 8) candidates.erase(found);
  }
  const int count = static_cast<int>(candidates.size());
  for (int attempt = 0; attempt <= 1000; ++attempt) {
    const int key = candidates[static_cast<size_t>(Random(count))];
    if (ReferenceNote <= 0 || IsRestartKey(key)) return key;
  }
  // The source of chance keeps missing: take the first acceptable candidate.
  for (int key : candidates) {
    if (IsRestartKey(key)) return key;
  }
  return 60;
}

void TIetEdge::SelectScale(TBuild& build, TQuestion& question) {
  int key = 60;
  for (int counter = 1;; ++counter) {
    key = PickKey(build);
    build.scale = GetScaleNotes(key, kLowNote, kHighNote);
    // A restart brings its own start note, so the first key will do. Otherwise keys are drawn
    // until the scale contains the last answer note; key 60 is accepted regardless, and so is the
    // key drawn after the attempts run out, since GetStartNote can settle for the nearest note.
    if (ReferenceNote > 0 || key == 60 || counter > kMaxAttempts) break;
    if (build.scale.find(static_cast<char>(GetReferenceNote())) != std::string::npos) break;
  }
  question.SetKey(key);
}

// Finds the C nearest to the middle of the scale; of two equally near ones the first in the scale
// stays. Without a C the middle note itself is used. The scale must not be empty, which
// GetStartNote checks beforehand.
void TIetEdge::GetMiddleC(TBuild& build) {
  const std::string& scale = build.scale;
  const int middle = NoteAt(scale, std::max<size_t>(scale.size() / 2, 1) - 1);
  int best = -1;
  for (size_t i = 0; i < scale.size(); ++i) {
    const int note = NoteAt(scale, i);
    if (note % 12 != 0) continue;
    if (best < 0 ||
        std::abs(note - middle) < std::abs(NoteAt(scale, static_cast<size_t>(best)) - middle))
      best = static_cast<int>(i);
  }
  if (best < 0) best = static_cast<int>(std::max<size_t>(scale.size() / 2, 1) - 1);
  // startIndex counts from 1 while best counts from 0, so a C at index 14 is stored as 15.
  build.startIndex = best + 1;
  build.startNote = NoteAt(scale, static_cast<size_t>(best));
  // From here on the flag is a real pitch. Being above zero, it also keeps GeneratePhrase from
  // jumping away from it and lets GetAxeMarks show it as the reference.
  ReferenceNote = build.startNote;
}

void TIetEdge::GetStartNote(TBuild& build) {
  if (build.scale.empty()) return;
  if (ReferenceNote > 0) {
    GetMiddleC(build);
    return;
  }
  // Continues from the last answer, or from the nearest note if the scale lacks it. With notes 60
  // and 62 around a target of 61 the earlier entry wins.
  const int target = GetReferenceNote();
  size_t best = 0;
  for (size_t i = 1; i < build.scale.size(); ++i) {
    if (std::abs(NoteAt(build.scale, i) - target) < std::abs(NoteAt(build.scale, best) - target))
      best = i;
  }
  build.startIndex = static_cast<int>(best) + 1;
  build.startNote = NoteAt(build.scale, best);
}

// Sizes run from 1 to limit - 1, so a phrase step is never 0. The opening jump is kept smaller:
// limit 8 allows 5 positions there instead of 7, and limit 5 allows 3 instead of 4.
int TIetEdge::RandomPhraseStep(int limit, bool firstJumpStep, int downChance) {
  int size = 1;
  if (limit > 2) {
    int m = limit - 1;
    if (firstJumpStep && limit == 5) m = 3;
    if (firstJumpStep && limit >= 6) m = limit - 3;
    size = 1 + Random(m);
  }
  return Random(100) < downChance ? -size : size;
}

void TIetEdge::GeneratePhrase(const TBuild& build, TQuestion& question) {
  const int scaleLength = static_cast<int>(build.scale.size());
  if (scaleLength == 0 || build.startIndex < 1) return;
  const int length = std::max(build.length, 1);
  // A jumping phrase leaves out the start note and begins one step away from it. A single note has
  // to jump, or the question would just repeat the last answer; after a restart the phrase begins
  // on the start note itself.
  const bool jump = ReferenceNote == 0 && (build.jump > 0 || length == 1);
  int limit = build.maxInterval;
  // For other scales the interval number works as the exclusive limit: a fourth is 3 positions,
  // below 4. In the chromatic scale positions are semitones, so level 4 becomes 5 + 1 = 6 and
  // allows steps up to 5.
  if (IsChromatic(build.scale)) limit = LevelToMaxInterval(build.maxInterval) + 1;
  const int downChance = StepDownChance(build.startIndex, scaleLength);

  std::vector<int> positions;
  std::string phrase;
  for (int attempt = 0; attempt <= kMaxAttempts; ++attempt) {
    positions.clear();
    int previous = build.startIndex;
    if (!jump) positions.push_back(previous);
    while (static_cast<int>(positions.size()) < length) {
      const bool firstJumpStep = jump && positions.empty();
      int next = 0;
      // A step that leaves the scale is drawn again, not cut short, because cutting would distort
      // the sizes that IsValidPhrase counts.
      for (int draw = 0;; ++draw) {
        const int step = RandomPhraseStep(limit, firstJumpStep, downChance);
        next = previous + step;
        if (next >= 1 && next <= scaleLength) break;
        if (draw >= 1000) {  // the source of chance keeps missing: turn round
          // At position 29 of 29 a step of +3 is turned into -3 and gives 26; the clamp guards the
          // far end of a short scale.
          next = std::clamp(previous - step, 1, scaleLength);
          break;
        }
      }
      positions.push_back(next);
      previous = next;
    }
    phrase.clear();
    // Positions count from 1, the characters of the scale from 0.
    for (int position : positions) phrase += build.scale[static_cast<size_t>(position - 1)];
    if (IsValidPhrase(positions, phrase, limit)) break;
  }
  StorePhrase(phrase, question);
}

void TIetEdge::StorePhrase(const std::string& phrase, TQuestion& question) {
  question.FindPath("phrase")->SetText(phrase);
  std::string helped = phrase;
  // A single note is hard to place alone, so the helped version plays the reference note first.
  // The byte 1 between them lies below the lowest note PlayQuestion sounds and so becomes a silent
  // beat.
  if (phrase.size() == 1) helped = NoteByte(GetReferenceNote()) + '\x01' + phrase;
  question.FindPath("phrase2")->SetText(helped);
  question.FindPath("chord")->SetText(phrase.substr(0, 1));
}

// ---- edge: playing ------------------------------------------------------------------------

bool TIetEdge::PlayQuestion() {
  TQuestion* question = CurrentQuestion();
  if (question == nullptr) return false;
  QuestionStartTick = GetTickCount64();
  question->SetQuestionTime(GetTickCount64());
  // Counted before the marks are built, because BuildAxeMarks reveals one note fewer than the
  // number of playings.
  question->IncPlayCount();
  const bool help = question->GetHelpLevel() > 0 || question->GetStatus() == qsReveal;
  const std::string notes = help ? question->GetPhrase2() : question->GetPhrase();
  question->SetStateText(question->GetStateText() + (help ? "[play2]" : "[play]"));

  TEnvelopeTrainer* trainer = GetTrainer();
  TCourseSynth* synth = trainer == nullptr ? nullptr : trainer->Synth;
  if (synth != nullptr) {
    trainer->PrepareSequence(this);
    // A few clicks after the defaults of PrepareSequence: the sequencer does
    // not keep events of the same millisecond in order.
    synth->TempoAtCursor(90, kAfterDefaults);
    if (auto* lines = dynamic_cast<TETInteractiveEarTrainer*>(trainer)) {
      if (const int64_t volume = lines->PhraseVolume(); volume >= 0)
        synth->VolumeAtCursor(kPhraseChannel, static_cast<int>(volume), kAfterDefaults);
    }
    // The note-on-chord exercise pans this channel to the left.
    synth->PanAtCursor(kPhraseChannel, 0);
    synth->MarkerAtCursor("question_playing=1", 0);
    synth->AdvanceFraction(1, 4);
    for (size_t i = 0; i < notes.size(); ++i) {
      const int b = NoteAt(notes, i);
      if (help) synth->MarkerAtCursor("axe_marks=" + BuildAxeMarks(static_cast<int>(i) + 1), 10);
      // Bytes below 11 take their beat without sounding; this gives the pause in a helped single
      // note.
      if (b >= 11) synth->NoteAtCursor(kPhraseChannel, b, 0, kPhraseVelocity);
      synth->AdvanceBeats(1);
      if (b >= 11) synth->NoteAtCursor(kPhraseChannel, b, 0, 0);
      // Answers are admitted as soon as the first note has ended, not after the whole phrase.
      if (i == 0) synth->MarkerAtCursor("can_answer=1", 0);
    }
    synth->MarkerAtCursor("question_playing=0", 0);
    if (help) {
      synth->MarkerAtCursor("axe_marks=" + BuildAxeMarks(1000), 0);
      // HandleMessage waits for this marker to turn a revealed question back into one that can be
      // answered.
      synth->MarkerAtCursor("can_answer_again=1", 0);
    }
    synth->SendEvents();
  }
  if (TAxeInterface* axe = GetAxeInterface()) axe->UpdateMarks();
  return true;
}

// Builds the marks to show while note n sounds; the large n passed after the phrase stands for the
// whole of it. The second playing reveals one note, the third two, and so on.
std::string TIetEdge::BuildAxeMarks(int n) {
  TQuestion* question = CurrentQuestion();
  if (question == nullptr) return {};
  const bool help = question->GetHelpLevel() > 0 || question->GetStatus() == qsReveal;
  const std::string notes = help ? question->GetPhrase2() : question->GetPhrase();
  const int revealed = question->GetPlayCount() - 1;
  std::string text;
  // Going backwards puts the latest visible note first. For the notes 60, 64, 67 with n = 2 at the
  // third playing, the text is "[64][60]".
  for (int position = static_cast<int>(notes.size()); position >= 1; --position) {
    if (position > n || position > revealed) continue;
    const int b = NoteAt(notes, static_cast<size_t>(position - 1));
    // The pause byte ends the search, so the reference note in front of it gets no mark.
    if (b < 10) break;
    const std::string token = "[" + std::to_string(b) + "]";
    if (text.find(token) == std::string::npos) text += token;
  }
  // The plus goes to the latest visible note and turns the example into "[+64][60]". It is added
  // after the loop, since the search for repeats compares plain tokens.
  if (text.size() > 2 && n <= 10) text.insert(1, "+");
  return ParseMarkTokens(text);
}

// ---- edge: answers, help and time ------------------------------------------------------------

bool TIetEdge::RejectAnswer(std::string_view text, int) {
  if (text.empty()) return true;
  TQuestion* question = CurrentQuestion();
  if (question == nullptr) return false;
  const std::string answer = question->GetPathText("answer");
  // Turns away the note that already ends the answer, such as a key struck twice. Phrase steps
  // cover at least one position, so the phrase does not ask for an immediate repeat.
  return !answer.empty() && text == std::string_view(&answer.back(), 1);
}

bool TIetEdge::Continue() {
  Rearm();
  return CurrentQuestion() != nullptr;
}

// Help is raised before playing, so that this replay already uses the helped phrase and its marks.
void TIetEdge::Rearm() {
  TQuestion* question = CurrentQuestion();
  if (question == nullptr) return;
  const int32_t status = question->GetStatus();
  if (status == qsWrong || status == qsWrong2 || status == qsMissed)
    question->SetStatus(qsAskedAgain);
  question->IncHelpLevel();
  PlayQuestion();
}

bool TIetEdge::RevealAnswer() {
  TQuestion* question = CurrentQuestion();
  if (question == nullptr) return false;
  // After four silent replays nobody seems to be playing, so the trainer stops instead of
  // repeating for ever.
  if (question->GetSilentReplays() >= 4) {
    if (TEnvelopeTrainer* trainer = GetTrainer()) trainer->Stop();
    return false;
  }
  question->SetStatus(qsReveal);
  return PlayQuestion();
}

void TIetEdge::GiveUpAttempt(TQuestion& question, std::string_view reason) {
  question.SetStateText(question.GetStateText() + std::string(reason));
  // An attempt without any note is archived as an empty answer, so that
  // silent attempts in a row are counted.
  question.FindPath("answer");
  // Archived before the reveal, which looks at the number of silent replays to decide whether to
  // go on.
  question.ArchiveAnswer();
  RevealAnswer();
}

void TIetEdge::CheckAnswerTimeout() {
  if (IsAppClosing()) return;
  TQuestion* question = CurrentQuestion();
  if (question == nullptr || !question->CanAnswerNow(false)) return;
  // Milliseconds: 7 seconds at the first playing, 10 at later ones. Silence is measured from the
  // start of the playing, a begun answer from its latest time, so an unanswered first question
  // started at 20000 is given up at 27000.
  const int64_t limit = question->GetPlayCount() <= 1 ? 7000 : 10000;
  const bool silent = question->GetPathText("answer").empty();
  const int64_t since = silent ? question->GetQuestionTime() : question->GetAnswerTime();
  if (GetTickCount64() < since + limit) return;
  GiveUpAttempt(*question, "[timeout]");
}

void TIetEdge::CheckErrorPause() {
  if (IsAppClosing()) return;
  TQuestion* question = CurrentQuestion();
  if (question == nullptr || !question->IsWrong()) return;
  // The wrong note stays on show for a second before the solution is played.
  if (GetTickCount64() <= question->GetAnswerTime() + 1000) return;
  GiveUpAttempt(*question, "[error]");
}

void TIetEdge::Tick() {
  CheckAnswerTimeout();
  CheckErrorPause();
}

bool TIetEdge::HandleMessage(std::string_view text) {
  // The base goes first, and a text it has handled ends here. The result is true even for a text
  // on which nobody acts.
  if (TEdge::HandleMessage(text)) return true;
  TQuestion* question = CurrentQuestion();
  if (question != nullptr && !question->IsFinished() && text == "can_answer_again=1" &&
      question->GetStatus() == qsReveal) {
    question->SetStatus(qsAskedAgain);
  }
  return true;
}

// Chooses the marks by the question's state: the reference note before an answer, the marks of the
// replay while help is given, and the notes played so far once answering has begun.
std::string TIetEdge::GetAxeMarks() {
  TQuestion* question = CurrentQuestion();
  if (question == nullptr) return {};
  const std::string notes = DistinctAnswerNotes(question->GetPathText("answer"));
  std::string marks;
  switch (question->GetStatus()) {
    case qsAsked:
      if (const int reference = GetReferenceNote(); reference > 0 && reference < 128)
        marks = std::string("\x04\x06") + NoteByte(reference);
      return marks;
    case qsAskedAgain:
    case qsReveal:
    case qsRevealEnded:
      return TEdge::GetAxeMarks();
    case qsAnswering:
    case qsAnswering2:
      // The marks left by a helped replay are dropped as soon as the user answers, so they do not
      // return later.
      DeleteChildByTag("axe_marks");
      for (size_t i = 0; i < notes.size(); ++i) {
        if (i + 1 < notes.size()) marks += '\x04';
        marks += '\x08';
        marks += notes[i];
      }
      return marks;
    case qsWrong:
    case qsWrong2:
    case qsMissed:
      for (size_t i = 0; i < notes.size(); ++i) {
        // The last note is the one that made the answer wrong, so it gets a different pair of mark
        // bytes from the notes before it.
        marks += i + 1 < notes.size() ? std::string("\x04\x08") : std::string("\x06\x05");
        marks += notes[i];
      }
      return marks;
    case qsRightFirstTime:
    case qsRightAfterErrors:
      if (!notes.empty()) marks = std::string("\x08") + notes.back();
      return marks;
    default:
      return {};
  }
}

// ---- question ------------------------------------------------------------------------------

void TIetQuestion::CheckAnswer() {
  TQuestion::CheckAnswer();
  const std::string phrase = GetPhrase();
  if (IsFinished()) {
    FindPath("answer")->SetText(phrase);
    return;
  }
  const std::string answer = GetPathText("answer");
  for (size_t i = 0; i < answer.size(); ++i) {
    // Read afresh for each note, because the note before may have moved the state from asked to
    // answering.
    const int32_t status = GetStatus();
    if (i >= phrase.size() || NoteAt(answer, i) % 12 != NoteAt(phrase, i) % 12) {
      // The state records whether the error came in the first attempt or after a replay; the
      // letter R enters the result once, however many errors follow.
      SetStatus(status == qsAsked || status == qsAnswering ? qsWrong : qsWrong2);
      if (GetResult().find('R') == std::string::npos) SetResult(GetResult() + "R");
      return;
    }
    if (status == qsAsked) SetStatus(qsAnswering);
    if (status == qsAskedAgain) SetStatus(qsAnswering2);
  }
  // An empty phrase is not counted as solved, although an empty answer would match it.
  if (answer.size() < phrase.size() || phrase.empty()) return;
  const int32_t status = GetStatus();
  const bool firstTime = status == qsAsked || status == qsAnswering;
  SetStatus(firstTime ? qsRightFirstTime : qsRightAfterErrors);
  SetResult(GetResult() + (firstTime ? "Y" : "X"));
}

// Gives the note from which the next phrase may continue. Input is shifted by octaves into the
// range of the scales: 30 becomes 42 and 96 becomes 84. The range spans four octaves, so raising a
// note cannot push it past the top.
int TIetQuestion::GetAnswerNote() {
  const int note = GetLastAnswerNote();
  if (!IsInputAnswer() || note <= 23) return TQuestion::GetAnswerNote();
  int folded = note;
  while (folded < kLowNote) folded += 12;
  while (folded > kHighNote) folded -= 12;
  return folded;
}

// Both waits have to be over: 4 seconds since the question was played and 6 since the last answer,
// so a slow player is not interrupted. After more than three playings no replay is asked for.
bool TIetQuestion::NeedsAutoReplay() {
  const int64_t now = GetTickCount64();
  return !IsFinished() && GetPlayCount() <= 3 && now >= GetQuestionTime() + 4000 &&
         now >= GetAnswerTime() + 6000;
}

}  // namespace orv
