/*
 * Builds, plays and checks questions in which a note, alone or inside a short phrase, sounds with
 * a major or minor triad. The edge turns the active steps into child nodes of the question (root,
 * third, chord, interval, note, phrase), in that order, because each choice reads the earlier
 * ones. The question's Play reads the nodes back and queues notes and text markers on the synth.
 * The marker texts match what the edge's HandleMessage accepts, so keyboard marks and the end of a
 * review keep time with the sound. The question status decides whether Play gives the question or
 * its review, and whether an answer is checked or just ends the review.
 */
#include "eartraining/NoteOnChordExercise.h"

#include <algorithm>
#include <cstdlib>

#include "eartraining/AxeInterface.h"
#include "eartraining/TrainerAdmin.h"
#include "foundation/AppStrings.h"
#include "foundation/DebugLog.h"
#include "foundation/Random.h"
#include "sound/CourseSynth.h"

namespace orv {

namespace {

// Both ends are included. The range spans four octaves, so each pitch class has at least four
// notes in it and PickInterval has room to avoid recent ones.
constexpr int kLowNote = 36;
constexpr int kHighNote = 84;
// Fills a phrase slot in which the previous note goes on sounding. It lies just above the range
// IsNote accepts, so a slot cannot be read as both.
constexpr int kHold = 120;
constexpr int kVelocity = 125;
// Channels: the chord, the note or phrase, and the two of the review.
constexpr int kChordChannel = 0;
constexpr int kNoteChannel = 1;
constexpr int kReviewChordChannel = 2;
constexpr int kReviewNoteChannel = 3;
// Draws that must differ from recent ones give up after this many tries.
constexpr int kMaxDraws = 1000;
// Tempo and volumes go a few clicks after the defaults of PrepareSequence:
// the sequencer does not keep events of the same millisecond in order.
constexpr int kAfterDefaults = 5;

std::string T(const std::string& text) {
  return Translate(text);
}

// Covers the bytes below 10 and from 120 up. The value 10 is neither a hold nor a note.
bool IsHold(int b) {
  return b < 10 || b >= kHold;
}

bool IsNote(int b) {
  return b >= 11 && b <= 119;
}

// A step id as this exercise reads it: ids declared without the usual "S"
// ("Rf0") are kept with it by the line.
std::string StepKey(const std::string& id) {
  // "SRf0" becomes "Rf0"; "Sa1" comes back unchanged.
  return id.starts_with("SRf") ? id.substr(1) : id;
}

// The interval candidates of the first Count entries of Order, the newest
// entries repeated so that they come up more often.
std::vector<int> IntervalCandidates(const std::array<int, 12>& order, int count) {
  // Counts outside 1 to 12 are clamped, so the list is not empty and fromEnd stays inside the
  // array. Up to three entries nothing is repeated. With 5 the list has 7 entries, the newest two
  // appearing twice; with 9 it has 17, the newest three appearing three times and the two before
  // them twice.
  const int n = std::clamp(count, 1, 12);
  std::vector<int> list(order.begin(), order.begin() + n);
  const auto fromEnd = [&](int k) { return order[static_cast<size_t>(n - k)]; };
  if (n == 4) {
    list.push_back(fromEnd(1));
  } else if (n == 5) {
    list.push_back(fromEnd(1));
    list.push_back(fromEnd(2));
  } else if (n >= 6 && n <= 8) {
    for (int k = 3; k >= 1; --k) list.push_back(fromEnd(k));
  } else if (n >= 9) {
    for (int round = 0; round < 2; ++round) {
      for (int k = 3; k >= 1; --k) list.push_back(fromEnd(k));
    }
    list.push_back(fromEnd(4));
    list.push_back(fromEnd(5));
  }
  return list;
}

}  // namespace

std::string IntervalShortName(int semitones) {
  static constexpr const char* kNames[] = {"Root", "m2", "M2", "m3", "M3", "P4",
                                           "#4",   "P5", "m6", "M6", "m7", "M7"};
  // The second modulo brings negative values into range: -1 gives 11, "M7", while 12 gives 0,
  // "Root".
  return kNames[((semitones % 12) + 12) % 12];
}

// ---- trainer ----------------------------------------------------------------------

std::unique_ptr<TEdge> TEtNoteOnChord::CreateEdge(std::string_view tag) {
  return std::make_unique<TNocEdge>(tag);
}

// Steps of L5 carry a bare number as title, which TIntervalStep turns into an interval name.
std::unique_ptr<TStep> TEtNoteOnChord::CreateStep(std::string_view ownerTag, std::string_view tag) {
  if (ownerTag == "L5") return std::make_unique<TIntervalStep>(tag);
  return std::make_unique<TNocStep>(tag);
}

std::unique_ptr<TQuestion> TEtNoteOnChord::CreateQuestion(std::string_view tag) {
  return std::make_unique<TNocQuestion>(tag);
}

// The step ids are a contract with NewQuestion, which picks the action from the first two letters
// and the value from the rest. It takes steps by index, and an interval step needs the root and
// third written by a chord step, so chords must come before intervals.
void TEtNoteOnChord::BuildLevels() {
  SetPassFailRule(12, 15, 6, 10);
  MinAnswers = 20;
  TLine* chords = AddLine("L1", "Chords");
  chords->AddStep("Sa1", "C major", 0);
  chords->AddStep("Sa2", "All maj", 20);
  chords->AddStepRequiring("Sa3", "C minor", 0, "#0");
  chords->AddStep("Sa4", "All min ", 20);

  TLine* speed = AddLine("L2", "Speed");
  speed->AddStep("Ss0", "Slow", 0);
  speed->AddStep("Ss2", "Fast", 0);

  TLine* timbre = AddLine("L3", "Timbre");
  timbre->AddStep("St0", "Piano", 0);
  timbre->AddStep("St1", "Mix", 0);

  TLine* phrase = AddLine("L4", "Phrase");
  phrase->AddStep("Sp0", "Note", 0);
  phrase->AddStep("Sp1", "Phrase", 70);

  TLine* intervals = AddLine("L5", "Intervals");
  // The number in the id is the count of intervals handed to PickInterval. The same number as
  // title is parsed by TIntervalStep::GetTitle, so it must stay a plain number.
  for (int n = 3; n <= 12; ++n) {
    intervals->AddStep("Si" + std::to_string(n), std::to_string(n), n >= 8 ? 10 : 0);
  }

  TLine* reference = AddLine("L6", "Reference");
  reference->AddStep("Rf0", "Chord", 0);
  reference->AddStep("Rf1", "Note", 100);
}

void TEtNoteOnChord::LoadTexts() {
  FindPath("title")->SetText("Note On Chord Trainer");
  const std::pair<const char*, const char*> descriptions[] = {
      {"L4",
       "When a musical phrase is played, the question note is the longest note of the phrase."},
      {"L5", "Intervals are added in order of difficulty relative to the chord type (maj or min)."},
      {"L6", "Play the chords first (easier) or the notes first (harder)."},
  };
  for (const auto& [id, text] : descriptions) {
    if (TLine* line = FindLine(id)) line->SetDescription(T(text));
  }
}

// An ended review still counts, so the phase lasts until the status moves on to something else.
bool TEtNoteOnChord::IsRevealPhase() {
  if (ActiveEdge == nullptr) return false;
  const int32_t status = ActiveEdge->GetQuestionStatus();
  return status == qsReveal || status == qsReplay || status == qsRevealEnded;
}

void TEtNoteOnChord::WriteOptionsHtml(std::vector<std::string>& lines) {
  lines.push_back("<h3>" + T("Question play time") + "</h3>");
  lines.push_back("<ul>");
  lines.push_back(T("Let chords and notes play for a longer time:"));
  const char* captions[] = {"No extra time", "Short extra time", "Long extra time"};
  // Option 1 is the extra time. BuildPhrase uses it when a phrase is built, PlaySingle and
  // PlayPhrase when the question sounds, so a change during a phrase question alters the wait but
  // not the stored phrase.
  const int64_t chosen = GetOptionI(1);
  for (int v = 0; v <= 2; ++v) {
    lines.push_back("<p><li>" +
                    MakeLink("set:OptionI1=" + std::to_string(v), T(captions[v]), v == chosen));
  }
  lines.push_back("<p>" + T("Tip:"));
  lines.push_back(
      T("In the beginning, use as much extra time as you need to hear the chords clearly."));
  lines.push_back(
      T("Later, as soon as you feel that you don't need all that extra time, remove it."));
  lines.push_back("</ul>");
  TOrvEnvelopeTrainer::WriteOptionsHtml(lines);
}

bool TEtNoteOnChord::HasSection(int section) {
  return TOrvEnvelopeTrainer::HasSection(section) || section == 5;
}

// The result is -1 without an administrator, which tells SetUpChannels to leave the channel
// volumes alone; otherwise it is kept within the MIDI range 0 to 127.
int64_t TEtNoteOnChord::ChordVolume() {
  return Admin == nullptr
             ? -1
             : std::clamp<int64_t>(Admin->GetChannelVolume(kBoluChordChannels), 0, 127);
}

int64_t TEtNoteOnChord::NoteVolume() {
  return Admin == nullptr ? -1
                          : std::clamp<int64_t>(Admin->GetChannelVolume(kBoluNoteChannels), 0, 127);
}

// Acts at once on the question and review channels alike, so a change made during a question also
// holds for its review. The check for Admin keeps the -1 of the volume getters from reaching the
// synth. The value is handed back unchanged.
int32_t TEtNoteOnChord::ApplyVolumes(int32_t value) {
  if (Synth == nullptr || Admin == nullptr) return value;
  const int chord = static_cast<int>(ChordVolume());
  const int note = static_cast<int>(NoteVolume());
  Synth->SetVolume(kChordChannel, chord);
  Synth->SetVolume(kReviewChordChannel, chord);
  Synth->SetVolume(kNoteChannel, note);
  Synth->SetVolume(kReviewNoteChannel, note);
  Synth->SendEvents();
  return value;
}

// ---- steps --------------------------------------------------------------------------

std::string TNocStep::GetHint() {
  const std::string id = StepKey(GetId());
  static const std::pair<const char*, const char*> kHints[] = {
      {"Sa1", "Notes over C major chord."},
      {"Sa2", "Notes over all major chords."},
      {"Sa3", "Notes over C minor chord."},
      {"Sa4", "Notes over all minor chords."},
      {"Ss0", "Play questions slowly."},
      {"Ss2", "Play questions fast."},
      {"St0", "Use piano sounds."},
      {"St1", "Use multiple instruments sounds."},
      {"Sp0", "Questions are single notes."},
      {"Sp1", "Questions are notes within phrases."},
      {"Rf0", "Play chord, then note/phrase."},
      {"Rf1", "Play note/phrase before chord."},
  };
  for (const auto& [key, hint] : kHints) {
    if (id == key) return T(hint);
  }
  // Interval steps share one text with the count filled in: "Si7" gives 7.
  if (id.starts_with("Si")) return TranslateFmt("Practice with {1} intervals", {id.substr(2)});
  return {};
}

// Shows the interval a step adds instead of its count: title "3" becomes the name of the third
// entry in the major order. Text that is not a number makes atoi return 0, so it falls outside 3
// to 12 and is returned as it stands.
std::string TIntervalStep::GetTitle() const {
  const std::string title = TNocStep::GetTitle();
  const int t = std::atoi(title.c_str());
  if (t < 3 || t > 12) return title;
  return IntervalShortName(kMajorIntervalOrder[static_cast<size_t>((t - 1) % 12)]);
}

// ---- edge -----------------------------------------------------------------------------

TQuestion* TNocEdge::CurrentQuestion() {
  // The cast gives null when there is no such node or it is not a question, so callers must test
  // the result.
  return dynamic_cast<TQuestion*>(GetQuestionsNode()->FindNode("q", false));
}

// Translates the active steps into nodes of the current question, and does nothing when there is
// none. A missing step ends the loop, but what was read before it still counts.
void TNocEdge::NewQuestion() {
  TQuestion* question = CurrentQuestion();
  if (question == nullptr) return;
  // The phrase mode is only remembered in the loop. The phrase is built afterwards, since it needs
  // the note from the interval step and the speed, whatever place those steps have.
  std::string phraseMode = "0";
  for (int i = 0; i < GetStepCount(); ++i) {
    TStep* step = GetStep(i);
    if (step == nullptr) {
      LogWarning("Missing step in edge " + Tag());
      break;
    }
    const std::string id = StepKey(step->GetId());
    // The min keeps substr from throwing on an id shorter than two characters. For "Sa3" the rest
    // is "3".
    const std::string rest = id.substr(std::min<size_t>(2, id.size()));
    if (id.starts_with("Sa")) {
      question->FindPath("chord_mode")->SetText(rest);
      // The last argument is the size of the third in semitones: 4 for major, 3 for minor.
      if (rest == "1") PickChord(*question, 0, false, 4);
      if (rest == "2") PickChord(*question, 0, true, 4);
      if (rest == "3") PickChord(*question, 0, false, 3);
      if (rest == "4") PickChord(*question, 0, true, 3);
    } else if (id.starts_with("Si")) {
      PickInterval(*question, std::atoi(rest.c_str()));
    } else if (id.starts_with("Ss")) {
      question->FindPath("speed")->SetText(rest);
    } else if (id.starts_with("St")) {
      // With rest "0" no patch is written, and SetUpChannels falls back on its default programs.
      if (rest != "0") {
        question->FindPath("patch_chord")->SetAsInteger(Random(4));
        question->FindPath("patch_note")->SetAsInteger(24 + Random(4));
      }
    } else if (id.starts_with("Sp")) {
      phraseMode = rest;
    } else if (id.starts_with("Rf")) {
      question->FindPath("n2c")->SetAsBool(rest == "1");
    }
  }
  if (phraseMode != "0") BuildPhrase(*question);
}

// Writes root, third and the three chord notes. Only random roots enter the history, so a fixed C
// chord does not affect later draws.
void TNocEdge::PickChord(TQuestion& question, int root, bool randomRoot, int third) {
  if (randomRoot) {
    // A root equal to one of the last two is drawn again. If the draws run out, the root moves up
    // by one until it is free: with 5 and 6 recent, a 5 goes to 6 and then 7. Two roots at most
    // are barred, so this ends.
    int draws = 0;
    do {
      root = Random(12);
    } while ((root == LastRoot || root == RootBefore) && ++draws < kMaxDraws);
    while (root == LastRoot || root == RootBefore) root = (root + 1) % 12;
    question.FindPath("random_root")->SetText("1");
    // The older entry must be taken over before LastRoot is overwritten.
    RootBefore = LastRoot;
    LastRoot = root;
  }
  root %= 12;
  question.FindPath("root")->SetAsInteger(root);
  question.FindPath("third")->SetText(third == 3 ? "min" : "maj");
  // Notes above 67 drop an octave, which keeps the chords close together between 56 and 67. A
  // major chord on root 9 starts as 69, 73, 76 and is stored as 57, 61, 64.
  std::string chord;
  for (int note : {60 + root, 60 + root + third, 67 + root}) {
    while (note > 67) note -= 12;
    chord += NoteByte(note);
  }
  question.FindPath("chord")->SetText(chord);
}

// Must run after PickChord, whose third selects the order of difficulty and whose root fixes the
// pitch class.
void TNocEdge::PickInterval(TQuestion& question, int count) {
  const bool major = question.GetPathText("third") == "maj";
  const std::vector<int> list =
      IntervalCandidates(major ? kMajorIntervalOrder : kMinorIntervalOrder, count);
  // Up to three intervals, only the last one is avoided. From four on the one before it is avoided
  // too, which still leaves at least two to choose from.
  const bool avoidTwo = std::min(count, 12) > 3;
  const auto repeats = [&](int value) {
    return value == LastInterval || (avoidTwo && value == IntervalBefore);
  };
  int interval = 0;
  int draws = 0;
  do {
    interval = list[static_cast<size_t>(Random(static_cast<int>(list.size())))];
  } while (repeats(interval) && ++draws < kMaxDraws);
  // When the random draws gave out, the first candidate that is not a repeat is taken. If the list
  // has no other interval, the repeat stands.
  if (repeats(interval)) {
    for (int value : list) {
      if (!repeats(value)) {
        interval = value;
        break;
      }
    }
  }
  // As with the roots, the older entry is saved before the newer one replaces it.
  IntervalBefore = LastInterval;
  LastInterval = interval;
  question.FindPath("interval")->SetAsInteger(interval);

  // The question note: far from the previous one and from the last one-note
  // answer; each rule is dropped in turn when no note keeps it.
  const int pitchClass = (question.GetPathInt("root", 0) + interval) % 12;
  const int lastAnswer = LastAnswerChar;
  std::vector<int> notes;
  // For pitch class 5 the notes are 41, 53, 65 and 77. After a previous note of 60, only 41 and 77
  // are 13 or more away; a last answer of 76 then removes 77 and leaves 41. If nothing is left,
  // the next pass drops the answer rule first.
  for (int rules = 2; rules >= 0 && notes.empty(); --rules) {
    for (int note = kLowNote; note <= kHighNote; ++note) {
      if (note % 12 != pitchClass) continue;
      if (rules >= 1 && std::abs(note - PreviousNote) < 13) continue;
      if (rules >= 2 && std::abs(note - lastAnswer) < 6) continue;
      notes.push_back(note);
    }
  }
  // The list cannot be empty here: the last pass has no distance rule and each pitch class occurs
  // in the range.
  const int note = notes[static_cast<size_t>(Random(static_cast<int>(notes.size())))];
  question.FindPath("note")->SetAsInteger(note);
  PreviousNote = note;
}

// Stores a phrase as one byte per time slot: a note number starts a note, kHold prolongs it.
// Without a note no phrase is written.
void TNocEdge::BuildPhrase(TQuestion& question) {
  const int note = question.GetPathInt("note", 0);
  if (note == 0) return;
  const bool slow = question.GetPathInt("speed", 0) == 0;
  TEnvelopeTrainer* trainer = GetTrainer();
  const int64_t extra = trainer == nullptr ? 0 : trainer->GetOptionI(1);
  // Counts the slots of the long note. PlayPhrase advances by 1/2 per slot when slow and 1/4 when
  // fast, so with extra 2 the 8 slow slots and the 16 fast ones last equally long.
  const int length = static_cast<int>((slow ? 6 : 8) + (slow ? extra : 4 * extra));
  std::string phrase = NoteByte(note) + std::string(static_cast<size_t>(std::max(length - 1, 0)),
                                                    static_cast<char>(kHold));
  // Eight neighbours within four semitones, without the question note itself. Question notes lie
  // in 36 to 84, so neighbours stay in 32 to 88, which IsNote accepts.
  std::vector<int> pool;
  for (int k = 1; k <= 4; ++k) {
    pool.push_back(note + k);
    pool.push_back(note - k);
  }
  // A neighbour is removed when taken, so no note occurs twice in a phrase.
  const auto take = [&pool] {
    const size_t at = static_cast<size_t>(Random(static_cast<int>(pool.size())));
    const int value = pool[at];
    pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(at));
    return value;
  };
  // One neighbour goes on each side first, so the question note is neither first nor last. When
  // the note comes before the chord, PlayPhrase relies on the following neighbour to end the
  // chord.
  phrase = NoteByte(take()) + phrase;
  phrase += NoteByte(take());
  // The phrase has length + 2 slots by now and the target is length + 3 to length + 5, so one to
  // three neighbours are added. Six are left in the pool, which is enough.
  const size_t target = static_cast<size_t>(length + Random(3) + 3);
  while (phrase.size() < target && !pool.empty()) {
    const int neighbour = take();
    // Values 4 to 7 of 0 to 7 put the neighbour in front, an even chance for either side.
    if (Random(8) > 3) {
      phrase = NoteByte(neighbour) + phrase;
    } else {
      phrase += NoteByte(neighbour);
    }
  }
  question.FindPath("phrase")->SetText(phrase);
}

bool TNocEdge::CanAnswer() {
  TQuestion* question = CurrentQuestion();
  return CanAnswerNow(false) && question != nullptr && !question->IsFinished();
}

bool TNocEdge::IsRevealing() {
  TQuestion* question = CurrentQuestion();
  if (question == nullptr) return false;
  const int32_t status = question->GetStatus();
  return status == qsReveal || status == qsReplay || status == qsRevealEnded;
}

// During a review this cuts the review short; otherwise it plays the question again if an answer
// is possible. False means there was nothing to do.
bool TNocEdge::Continue() {
  if (CurrentQuestion() == nullptr) return false;
  if (IsRevealing()) {
    EndReveal();
    return true;
  }
  if (CanAnswer()) return PlayQuestion();
  return false;
}

// Unlike FinishReview, this also stops the sound and removes the marks, because it can come in the
// middle of a review.
void TNocEdge::EndReveal() {
  TQuestion* question = CurrentQuestion();
  if (question == nullptr) return;
  DeleteChildByTag("axe_marks");
  Stop();
  question->SetStatus(qsRightAfterErrors);
  if (TEnvelopeTrainer* trainer = GetTrainer()) trainer->ScheduleAction(taNext, 500);
}

// Used when the review has run out or an answer ends it. The ended status makes GetAxeMarks return
// nothing and keeps a later end_reveal from scheduling the next question twice.
void TNocEdge::FinishReview(TQuestion& question) {
  question.SetStatus(qsRevealEnded);
  if (TEnvelopeTrainer* trainer = GetTrainer()) trainer->ScheduleAction(taNext, 500);
}

// An answer during the review is not judged: it just ends the review and clears the keyboard
// marks. In other states the base class handles it.
void TNocEdge::Answer(std::string_view text, int source) {
  TQuestion* question = CurrentQuestion();
  const int32_t status = question == nullptr ? 0 : question->GetStatus();
  if (status != qsReveal && status != qsReplay) {
    TEdge::Answer(text, source);
    return;
  }
  DeleteChildByTag("axe_marks");
  FinishReview(*question);
  if (TAxeInterface* axe = GetAxeInterface()) axe->UpdateMarks();
}

bool TNocEdge::HandleMessage(std::string_view text) {
  TEnvelopeTrainer* trainer = GetTrainer();
  if (text.starts_with("end_reveal")) {
    TQuestion* question = CurrentQuestion();
    // A marker that arrives after the edge lost its active place, or after an answer ended the
    // review, is taken as handled but has no effect.
    if (question != nullptr && trainer != nullptr && trainer->ActiveEdge == this &&
        (question->GetStatus() == qsReveal || question->GetStatus() == qsReplay)) {
      FinishReview(*question);
    }
    return true;
  }
  if (text.starts_with("show_")) {
    // The marker text is itself the node name: "show_note" or "show_chord" is set to 1, and
    // GetAxeMarks reads it when the marks are refreshed on the next line.
    if (TQuestion* question = CurrentQuestion()) question->FindPath(text)->SetText("1");
    if (TAxeInterface* axe = GetAxeInterface()) axe->UpdateMarks();
    return true;
  }
  return TEdge::HandleMessage(text);
}

// Adds marks for the question and the answer to those of the base class. Nothing is shown while
// the baton node is "1" or after the review has ended.
std::string TNocEdge::GetAxeMarks() {
  TQuestion* question = CurrentQuestion();
  if (question == nullptr || GetPathText("baton") == "1") return {};
  const int32_t status = question->GetStatus();
  if (status == qsRevealEnded) return {};
  std::string marks = TEdge::GetAxeMarks();
  // From the review on, only the base class's marks are wanted; question and answer marks would
  // mix with them.
  if (question->GetPathText("corrected") == "1" || status == qsReveal || status == qsReplay)
    return marks;
  const bool noteFirst = question->GetPathBool("n2c", false);
  const int note = question->GetPathInt("note", 0);
  const int rootClass = question->GetPathInt("root", 0) % 12;
  bool showChord = false;
  // With the note first, the chord's root is what the learner must find, so the chord stays hidden
  // until the question is finished. With the chord first, it shows as soon as its marker has come.
  if (noteFirst) {
    if (question->GetPathText("show_note") == "1" && note > 0) marks += '\x08' + NoteByte(note);
    showChord = question->IsFinished();
  } else {
    showChord = question->GetPathText("show_chord") == "1";
  }
  const int answered = question->GetLastAnswerNote();
  if (answered != 0) {
    if (status == qsRightFirstTime || status == qsRightAfterErrors) {
      marks += std::string(1, noteFirst ? '\x06' : '\x08') + NoteByte(answered);
    } else {
      marks += std::string("\x0A\x05") + NoteByte(answered);
    }
  }
  if (showChord) {
    const std::string chord = question->GetChord();
    for (size_t i = 0; i < chord.size(); ++i) {
      const int c = NoteAt(chord, i);
      // The answered note already has its own mark from above, so the chord must not mark it
      // again.
      if (c == answered) continue;
      marks += std::string(1, c % 12 == rootClass ? '\x06' : '\x07') + '\x04' + NoteByte(c);
    }
  }
  return marks;
}

// ---- question ---------------------------------------------------------------------------

void TNocQuestion::CheckAnswer() {
  TQuestion::CheckAnswer();
  if (IsFinished()) return;
  const int answered = GetLastAnswerNote();
  if (answered == 0) return;
  StopPlaying(false);
  // The target is whichever part sounds second in thought: the chord's root when the note is
  // played first, the note when the chord is.
  const int target = GetPathBool("n2c", false) ? GetPathInt("root", 0) : GetPathInt("note", 0);
  const int32_t status = GetStatus();
  // Must be read before the status is changed below, as it decides between a first and a later
  // try.
  const bool firstTry = status == qsAsked || status == qsAnswering;
  if (answered % 12 == target % 12) {
    SetStatus(firstTry ? qsRightFirstTime : qsRightAfterErrors);
    // Y marks a right first try, X a right one after errors, and R is added once however many
    // errors there are. Two wrong answers and then a right one add "RX".
    SetResult(GetResult() + (firstTry ? "Y" : "X"));
    if (!firstTry) {
      if (TEnvelopeTrainer* trainer = GetTrainer()) trainer->ScheduleAction(taReplay, 350);
    }
    return;
  }
  SetStatus(firstTry ? qsWrong : qsWrong2);
  if (GetResult().find('R') == std::string::npos) SetResult(GetResult() + "R");
}

void TNocQuestion::SetUpChannels(TCourseSynth& synth) {
  auto* trainer = dynamic_cast<TEtNoteOnChord*>(GetTrainer());
  const int64_t chordVolume = trainer == nullptr ? -1 : trainer->ChordVolume();
  const int64_t noteVolume = trainer == nullptr ? -1 : trainer->NoteVolume();
  // A volume of -1 means unknown, and the channel then keeps what it has.
  if (chordVolume >= 0) {
    synth.VolumeAtCursor(kChordChannel, static_cast<int>(chordVolume), kAfterDefaults);
    synth.VolumeAtCursor(kReviewChordChannel, static_cast<int>(chordVolume), kAfterDefaults);
  }
  if (noteVolume >= 0) {
    synth.VolumeAtCursor(kNoteChannel, static_cast<int>(noteVolume), kAfterDefaults);
    synth.VolumeAtCursor(kReviewNoteChannel, static_cast<int>(noteVolume), kAfterDefaults);
  }
  // Chord and note are panned to opposite sides so that they are easier to tell apart.
  synth.PanAtCursor(kChordChannel, -30);
  synth.PanAtCursor(kNoteChannel, 30);
  // The review sounds from the middle, whatever another exercise left there.
  synth.PanAtCursor(kReviewChordChannel, 0);
  synth.PanAtCursor(kReviewNoteChannel, 0);
  synth.ProgramAtCursor(kChordChannel, GetPathInt("patch_chord", 1), 0);
  synth.ProgramAtCursor(kNoteChannel, GetPathInt("patch_note", 0), 1);
  synth.ProgramAtCursor(kReviewChordChannel, 0, 0);
  synth.ProgramAtCursor(kReviewNoteChannel, 0, 0);
}

void TNocQuestion::Play() {
  TEnvelopeTrainer* trainer = GetTrainer();
  TEdge* edge = GetEdge();
  if (trainer == nullptr || edge == nullptr || trainer->Synth == nullptr) return;
  TCourseSynth& synth = *trainer->Synth;
  const bool fast = GetPathInt("speed", 0) != 0;
  const int64_t extra = trainer->GetOptionI(1);
  // Has to come before the tempo and the channel set-up, which are meant to replace its defaults.
  trainer->PrepareSequence(edge);
  // A missing tempo, zero or a negative one becomes 90.
  const int tempo = GetPathInt("MM", 90);
  synth.TempoAtCursor(tempo > 0 ? tempo : 90, kAfterDefaults);
  SetUpChannels(synth);
  if (edge->GetPathText("first_q") == "1") {
    // The node is removed at once, so the baton plays only for the first question and not on
    // replays.
    edge->DeleteChildByTag("first_q");
    auto* noc = dynamic_cast<TEtNoteOnChord*>(trainer);
    const int64_t volume = noc == nullptr ? -1 : noc->NoteVolume();
    PlayBaton(2, volume >= 0 ? static_cast<int>(volume) : 127);
  }
  const int32_t status = GetStatus();
  if (status == qsReveal || status == qsReplay) {
    // PlayReveal sends its own events, hence the return before SendEvents below.
    PlayReveal(synth);
    return;
  }
  if (GetPhrase().empty()) {
    PlaySingle(synth, fast, extra);
  } else {
    PlayPhrase(synth, fast, extra);
  }
  synth.SendEvents();
}

void TNocQuestion::PlaySingle(TCourseSynth& synth, bool fast, int64_t extra) {
  const std::string chord = GetChord();
  const int note = GetPathInt("note", 0);
  // The gap between the two sounds is 1 beat when fast. When slow it is 2 beats plus 0, 2 or 4 for
  // the extra time, so 6 at most.
  const auto wait = [&] {
    synth.AdvanceBeats(1);
    if (fast) return;
    synth.AdvanceBeats(1);
    if (extra == 1) synth.AdvanceBeats(2);
    if (extra == 2) synth.AdvanceBeats(4);
  };
  if (GetPathBool("n2c", false)) {
    synth.NoteAtCursor(kNoteChannel, note, 0, kVelocity);
    synth.MarkerAtCursor("show_note", 0);
    wait();
    synth.ChordAtCursor(chord, kChordChannel, kVelocity);
  } else {
    synth.ChordAtCursor(chord, kChordChannel, kVelocity);
    synth.MarkerAtCursor("show_chord", 0);
    wait();
    synth.NoteAtCursor(kNoteChannel, note, 0, kVelocity);
  }
  synth.AdvanceBeats(1);
  // Answering opens one beat after the second sound starts, when both parts have been heard.
  synth.MarkerAtCursor("can_answer=1", 0);
  synth.AdvanceBeats(1);
  // Velocity 0 ends a note, as in MIDI.
  synth.NoteAtCursor(kNoteChannel, note, 0, 0);
  synth.ChordAtCursor(chord, kChordChannel, 0);
}

// Walks through the phrase slot by slot. The question note is recognised as the note followed by a
// hold, since BuildPhrase gives holds to no other.
void TNocQuestion::PlayPhrase(TCourseSynth& synth, bool fast, int64_t extra) {
  const std::string chord = GetChord();
  const std::string phrase = GetPhrase();
  const bool noteFirst = GetPathBool("n2c", false);
  if (!noteFirst) {
    synth.ChordAtCursor(chord, kChordChannel, kVelocity);
    synth.MarkerAtCursor("show_chord", 0);
    synth.AdvanceBeats(1);
    if (!fast) synth.AdvanceBeats(static_cast<int>(extra) + 1);
  }
  const int count = static_cast<int>(phrase.size());
  // Slots count from 1, so -1 matches none until the question note has been found.
  int chordStart = -1;
  int canAnswerAt = -1;
  int sounding = 0;
  for (int p = 1; p <= count; ++p) {
    const int b = NoteAt(phrase, static_cast<size_t>(p - 1));
    if (noteFirst) {
      if (p == chordStart) synth.ChordAtCursor(chord, kChordChannel, kVelocity);
      if (p == canAnswerAt) synth.MarkerAtCursor("can_answer=1", 0);
      // Found at slot 2, the question note brings in the chord at slot 4 and answering at slot 5.
      // It lasts at least six slots, so both fall while it still sounds.
      if (IsNote(b) && p < count && IsHold(NoteAt(phrase, static_cast<size_t>(p)))) {
        synth.MarkerAtCursor("show_note", 0);
        chordStart = p + 2;
        canAnswerAt = p + 3;
      }
      // A note right after a hold is the neighbour that follows the question note, and the chord
      // ends with it. Index p - 2 is the previous slot because p is 1-based.
      if (IsNote(b) && p > 1 && IsHold(NoteAt(phrase, static_cast<size_t>(p - 2))))
        synth.ChordAtCursor(chord, kChordChannel, 0);
    }
    if (IsNote(b)) {
      // The previous note is ended before the next one starts, so the phrase stays one voice.
      if (sounding != 0) synth.NoteAtCursor(kNoteChannel, sounding, 0, 0);
      synth.NoteAtCursor(kNoteChannel, b, 0, kVelocity);
      sounding = b;
    } else if (!noteFirst) {
      // With the chord first, a hold slot opens answering, so the earliest moment is one slot
      // after the long note begins.
      synth.MarkerAtCursor("can_answer=1", 0);
    }
    synth.AdvanceFraction(1, fast ? 4 : 2);
  }
  // Only needed with the chord first; otherwise the neighbour after the question note has already
  // ended the chord.
  if (!noteFirst) synth.ChordAtCursor(chord, kChordChannel, 0);
  if (sounding != 0) synth.NoteAtCursor(kNoteChannel, sounding, 0, 0);
}

// A note of 0 gives the chord alone, and alone gives the note without the chord. A chord note
// equal to the note is left out so that it is not marked twice.
std::string TNocQuestion::BuildRevealMarks(int note, bool alone) {
  std::string marks;
  if (note > 0) marks = '\x08' + NoteByte(note);
  if (alone) return marks;
  const std::string chord = GetChord();
  const int rootClass = GetPathInt("root", 0) % 12;
  for (size_t i = 0; i < chord.size(); ++i) {
    const int c = NoteAt(chord, i);
    if (c == note) continue;
    marks += std::string(1, '\x04') + (c % 12 == rootClass ? '\x06' : '\x0A') + NoteByte(c);
  }
  return marks;
}

// Sounds note and chord in the order of the question, with marks that grow as each part enters.
// Both are left sounding, so the caller has to end them.
void TNocQuestion::PresentNote(TCourseSynth& synth, int note, int beatsBetween, int beatsNum,
                               int beatsDen) {
  const std::string chord = GetChord();
  const auto between = [&] { synth.AdvanceCursor(beatsBetween, beatsNum, beatsDen); };
  if (GetPathBool("n2c", false)) {
    synth.NoteAtCursor(kReviewNoteChannel, note, 0, kVelocity);
    synth.MarkerAtCursor("axe_marks=" + BuildRevealMarks(note, true), 0);
    between();
    synth.ChordAtCursor(chord, kReviewChordChannel, kVelocity);
    synth.MarkerAtCursor("axe_marks=" + BuildRevealMarks(note, false), 0);
  } else {
    synth.MarkerAtCursor("axe_marks=" + BuildRevealMarks(0, false), 0);
    synth.ChordAtCursor(chord, kReviewChordChannel, kVelocity);
    between();
    synth.MarkerAtCursor("axe_marks=" + BuildRevealMarks(note, false), 0);
    synth.NoteAtCursor(kReviewNoteChannel, note, 0, kVelocity);
  }
}

void TNocQuestion::PlayReveal(TCourseSynth& synth) {
  // Stays set after the review, so GetAxeMarks does not bring back the question and answer marks
  // when EndReveal changes the status.
  FindPath("corrected")->SetText("1");
  SetUpChannels(synth);
  const std::string chord = GetChord();
  const int note = GetPathInt("note", 0);
  const int rootClass = GetPathInt("root", 0) % 12;
  const bool noteFirst = GetPathBool("n2c", false);
  synth.MarkerAtCursor("axe_marks=", 0);
  synth.AdvanceFraction(1, 2);
  // The root is searched by pitch class, since PickChord may have moved it down an octave; it is
  // sounded and marked alone before the full chord.
  for (size_t i = 0; i < chord.size(); ++i) {
    const int c = NoteAt(chord, i);
    if (c % 12 != rootClass) continue;
    synth.NoteAtCursor(kReviewChordChannel, c, 0, kVelocity);
    synth.MarkerAtCursor("axe_marks=" + std::string("\x04\x06") + NoteByte(c), 0);
    break;
  }
  synth.AdvanceBeats(1);
  synth.MarkerAtCursor("axe_marks=" + BuildRevealMarks(0, false), 0);
  synth.ChordAtCursor(chord, kReviewChordChannel, kVelocity);
  synth.AdvanceFraction(3, 2);
  synth.ChordAtCursor(chord, kReviewChordChannel, 0);
  synth.AdvanceBeats(1);

  PresentNote(synth, note, 1, 1, 2);
  synth.AdvanceBeats(3);
  if (noteFirst) {
    synth.NoteAtCursor(kReviewNoteChannel, note, 0, 0);
    synth.ChordAtCursor(chord, kReviewChordChannel, 0);
  } else {
    synth.ChordAtCursor(chord, kReviewChordChannel, 0);
    synth.NoteAtCursor(kReviewNoteChannel, note, 0, 0);
  }
  synth.MarkerAtCursor("axe_marks=", 0);

  TEnvelopeTrainer* trainer = GetTrainer();
  // The trainer's kind sets how often the tour through the octaves is played; 0 skips it.
  const int rounds = trainer == nullptr ? 1 : trainer->GetKind();
  for (int round = 0; round < rounds; ++round) {
    // Presents the note in each octave of the range: 65 gives 41, 53, 65, 77 and 89. The top is
    // above kHighNote, so an octave may be heard that questions do not use.
    for (int n = 36; n <= 89; ++n) {
      // Without the check for 0, a missing note would match each C.
      if (note <= 0 || n % 12 != note % 12) continue;
      synth.AdvanceBeats(1);
      PresentNote(synth, n, 1, 0, 1);
      synth.AdvanceBeats(3);
      synth.ChordAtCursor(chord, kReviewChordChannel, 0);
      synth.NoteAtCursor(kReviewNoteChannel, n, 0, 0);
      synth.MarkerAtCursor("axe_marks=", 0);
    }
  }
  synth.AdvanceBeats(1);
  // Comes back through HandleMessage, which ends the review and schedules the next question.
  synth.MarkerAtCursor("end_reveal", 0);
  synth.SendEvents();
}

}  // namespace orv
