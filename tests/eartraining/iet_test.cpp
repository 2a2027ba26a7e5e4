// The melodic-line exercise on the real trainer: its graph, the phrases it
// builds under scripted chance, playback with and without help, the
// note-by-note check, time-outs on a manual clock and the history it leaves.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "eartraining/Edges.h"
#include "eartraining/MelodicLineExercise.h"
#include "foundation/Random.h"
#include "foundation/xml/ObjectRefs.h"
#include "tests/eartraining/support/EarTestSupport.h"

namespace orv::test {
namespace {

using Host = TExerciseHost<TETInteractiveEarTrainer>;

// Phrases and answers are strings with one note number per byte, so {60, 1, 62} becomes a text of
// three characters.
std::string Bytes(std::initializer_list<int> values) {
  std::string text;
  for (int v : values) text += static_cast<char>(v);
  return text;
}

// Going through unsigned char keeps bytes of 128 and above from turning negative where char is
// signed.
std::vector<int> Notes(const std::string& text) {
  std::vector<int> notes;
  for (unsigned char c : text) notes.push_back(c);
  return notes;
}

// Gives null when the edge found is not a TIetEdge, so a test that depends on the type has to
// check the result.
TIetEdge* EdgeOf(Host& host, const std::string& tag) {
  return dynamic_cast<TIetEdge*>(host.trainer->GetEdges()->FindEdgeByTag(tag));
}

// Needs a running edge: ActiveEdge is dereferenced unchecked, and it is null once the trainer has
// stopped.
TQuestion* Current(Host& host) {
  return host.trainer->ActiveEdge->GetQuestion(false);
}

// The notes switched on (velocity above 0) from event index From on.
std::vector<TRecordedEvent> NotesOn(const TRecordingSynth& synth, size_t from = 0) {
  std::vector<TRecordedEvent> on;
  for (size_t i = from; i < synth.Events.size(); ++i) {
    if (synth.Events[i].kind == "note" && synth.Events[i].value > 0) on.push_back(synth.Events[i]);
  }
  return on;
}

// Returns what follows the prefix in each matching marker. Callers note Events.size() before an
// action and pass it as from, so that only the markers of that action are seen.
std::vector<std::string> MarkersFrom(const TRecordingSynth& synth, size_t from,
                                     const std::string& prefix) {
  std::vector<std::string> texts;
  for (size_t i = from; i < synth.Events.size(); ++i) {
    const TRecordedEvent& event = synth.Events[i];
    if (event.kind == "marker" && event.text.starts_with(prefix))
      texts.push_back(event.text.substr(prefix.size()));
  }
  return texts;
}

// Plays the phrase back note by note from an input device (source 3).
void AnswerPhrase(Host& host, int octaveShift = 0) {
  // The shift is added to the note number as it is, so a whole octave is 12, not 1. Each note goes
  // in as an answer of its own.
  for (unsigned char note : Current(host)->GetPhrase())
    host.trainer->Answer(std::string(1, static_cast<char>(note + octaveShift)), 3);
}

// ---- graph -------------------------------------------------------------------------------

TEST(MelodicLineGraph, LinesStepsRequirementsAndRules) {
  Host host("bolu_lines");
  TETInteractiveEarTrainer& trainer = *host.trainer;
  EXPECT_EQ(trainer.GetTypeName(), "TETInteractiveEarTrainer");
  EXPECT_EQ(trainer.GetPathText("title"), "Melodic Line Trainer");
  EXPECT_EQ(trainer.FindLine("L4")->GetDescription(), "Maximum interval from one note to the next");
  EXPECT_EQ(trainer.NextQuestionDelay, 800);
  EXPECT_EQ(trainer.RetryDelay, 800);
  EXPECT_EQ(trainer.LevelStep, 10);
  EXPECT_EQ(std::vector<int>({trainer.RuleUpHits, trainer.RuleUpTotal, trainer.RuleDownErrors,
                              trainer.RuleDownTotal}),
            std::vector<int>({8, 10, 6, 10}));

  struct Line {
    std::string id;
    std::string title;
    std::vector<std::string> steps;  // "id title weight"
  };
  // The order matters here: lines are looked up by id, but the steps of a line are compared as a
  // sequence.
  const std::vector<Line> expected = {
      {"L1", "Scale", {"Ssb C major 0", "Ssd All keys 0", "Ssc Chromatic 10"}},
      {"L2", "Notes", {"Sl1 1 0", "Sl2 2 0", "Sl3 3 0", "Sl4 4 20", "Sl5 5 30"}},
      {"L3", "Jump", {"Sj0 No 0", "Sj1 Yes 20"}},
      {"L4",
       "Max int",
       {"Si2 2nd 10", "Si3 3rd 15", "Si4 4th 20", "Si5 5th 25", "Si6 6th 30", "Si7 7th 35",
        "Si8 8th 40", "Si9 9th 45"}},
  };
  for (const Line& line : expected) {
    TLine* declared = trainer.FindLine(line.id);
    ASSERT_NE(declared, nullptr) << line.id;
    EXPECT_EQ(declared->GetTitle(), line.title);
    std::vector<std::string> steps;
    for (TStep* step : declared->CollectSteps()) {
      // The root step is collected along with the others but is no choice of the line, so the
      // expected lists leave it out.
      if (step->Tag() == "root") continue;
      steps.push_back(step->GetId() + " " + step->GetTitle() + " " +
                      std::to_string(step->GetExtraWeight()));
    }
    EXPECT_EQ(steps, line.steps) << line.id;
  }
  // One edge for each combination of a step from every line: 3 scales, 5 note counts, 2 jump
  // settings and 8 intervals make 240.
  EXPECT_EQ(trainer.GetEdges()->Count(), 3 * 5 * 2 * 8);

  // The declared requirement: the chromatic edge waits for the all-keys one.
  TEdge* a = trainer.GetEdges()->FindEdgeByTag("e_i4_j0_l3_sd");
  // Edge tags join the step ids without their leading S: this one stands for Si2, Sj0, Sl1 and
  // Ssc.
  TEdge* b = trainer.GetEdges()->FindEdgeByTag("e_i2_j0_l1_sc");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // The requirement's name joins both tags with three underscores, the required edge first and the
  // waiting edge second.
  EXPECT_NE(trainer.FindNode("requirements > e_i4_j0_l3_sd___e_i2_j0_l1_sc", false), nullptr);
  bool required = false;
  // The required edge may stand at any place in the list, so the results are gathered over all of
  // it.
  for (int i = 0; i < b->GetRequiredCount(); ++i) required |= b->GetRequired(i) == a;
  EXPECT_TRUE(required);

  auto* chromatic = dynamic_cast<TIetStep*>(trainer.FindStepInLines("Ssc"));
  ASSERT_NE(chromatic, nullptr);
  EXPECT_EQ(chromatic->GetHint(), "Create phrases using the chromatic scale (harder).");
  EXPECT_EQ(dynamic_cast<TIetStep*>(trainer.FindStepInLines("Si7"))->GetHint(),
            "Select max interval used in phrases (larger intervals = harder).");
}

// ---- phrases -------------------------------------------------------------------------------

TEST(MelodicLinePhrase, KeysAndStartNotes) {
  // One case: an optional earlier answer, the scripted draws, and the key and first note they must
  // lead to.
  struct Row {
    std::string what;
    std::string edge;
    // Answer of an archived question (note, source); none when note is 0.
    int previousNote;
    int previousSource;
    std::vector<int> draws;
    std::set<int> keys;
    int firstNote;  // 0: a C
  };
  // The folded rows move by octaves: 100 - 24 = 76 stays in C major, while 25 + 12 = 37 lies
  // outside it and the phrase starts at 36, just as 61 leads to 60.
  const std::vector<Row> rows = {
      {"first question, C major", "e_i2_j0_l1_sb", 0, 0, {}, {60}, 60},
      {"first question, all keys", "e_i2_j0_l1_sd", 0, 0, {2, 4, 7, 3}, {63}, 0},
      {"C major after a note outside the scale", "e_i2_j0_l3_sb", 61, 3, {99, 99}, {60}, 60},
      {"device answer folded down", "e_i2_j0_l3_sb", 100, 1, {99, 99}, {60}, 76},
      {"device answer folded up", "e_i2_j0_l3_sb", 25, 2, {99, 99}, {60}, 36},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Host host("bolu_lines");
    TIetEdge* edge = EdgeOf(host, row.edge);
    ASSERT_NE(edge, nullptr);
    ScriptedRandom chance;
    ScopedRandomSource scoped(chance);
    if (row.previousNote != 0) {
      host.Train(edge);
      TQuestion* previous = Current(host);
      // The answer is written straight into the question instead of being played, so a row can use
      // a note that the phrase itself would not contain, such as 61 in C major.
      previous->FindPath("answer")->SetText(std::string(1, static_cast<char>(row.previousNote)));
      previous->SetAnswerSource(row.previousSource);
      previous->SetStatus(qsRightFirstTime);
    }
    // Pushed only now, after the earlier question has been built, so that its construction cannot
    // use up the draws meant for this row.
    for (int value : row.draws) chance.Push(value);
    // Counted from here so that draws made for the earlier question stay out of the sum.
    const int drawsBefore = chance.Draws();
    host.Train(edge);
    TQuestion* question = Current(host);
    EXPECT_TRUE(row.keys.count(question->GetKey())) << question->GetKey();
    const std::string phrase = question->GetPhrase();
    ASSERT_FALSE(phrase.empty());
    const int first = static_cast<unsigned char>(phrase[0]);
    if (row.firstNote == 0) {
      EXPECT_EQ(first % 12, 0) << first;
    } else {
      EXPECT_EQ(first, row.firstNote);
    }
    // A C major key is taken without a draw; only the steps' directions draw.
    if (row.edge.ends_with("sb")) {
      // A phrase of n notes has n - 1 steps: the one-note row makes no draw, and the three-note
      // rows use up exactly their two values of 99.
      EXPECT_EQ(chance.Draws() - drawsBefore, static_cast<int>(phrase.size()) - 1);
    }
  }
}

TEST(MelodicLinePhrase, AllKeysRestartTakesOnlyKeysWithAC) {
  // The fixed seed gives the same draws in every run, so a failure can be repeated.
  TSeededRandom chance(7);
  ScopedRandomSource scoped(chance);
  Host host("bolu_lines");
  TEdge* edge = EdgeOf(host, "e_i3_j0_l2_sd");
  std::set<int> keys;
  for (int round = 0; round < 40; ++round) {
    host.trainer->Stop();
    host.Train(edge);  // from idle: a restart
    keys.insert(Current(host)->GetKey());
    EXPECT_EQ(static_cast<unsigned char>(Current(host)->GetPhrase()[0]) % 12, 0);
  }
  for (int key : keys) EXPECT_TRUE(std::set<int>({60, 61, 63, 65, 68, 70}).count(key)) << key;
  // Without this check a trainer stuck on one permitted key would pass all the others.
  EXPECT_GT(keys.size(), 3u);
}

TEST(MelodicLinePhrase, StepLimitTwoMovesOneWayAndChromaticKeepsItsLimit) {
  TSeededRandom chance(11);
  ScopedRandomSource scoped(chance);
  Host host("bolu_lines");
  host.Train(EdgeOf(host, "e_i2_j0_l5_sd"));
  for (int round = 0; round < 60; ++round) {
    TQuestion* question = Current(host);
    // The step limit counts places in the scale, not semitones, so each note is turned into its
    // index there. In C major from 36 up, 60 is place 14 and 62 is place 15. A note missing from
    // the scale gives npos, which becomes -1 and breaks the step checks.
    const std::string scale = GetScaleNotes(question->GetKey(), 36, 84);
    std::vector<int> positions;
    for (unsigned char note : question->GetPhrase())
      positions.push_back(static_cast<int>(scale.find(static_cast<char>(note))));
    ASSERT_EQ(positions.size(), 5u);
    // The first step sets the direction and all later ones must repeat it. With steps of one
    // place, turning round would lead back to the note two places before, which the phrase rules
    // forbid.
    const int direction = positions[1] - positions[0];
    EXPECT_EQ(std::abs(direction), 1);
    for (size_t i = 1; i < positions.size(); ++i)
      EXPECT_EQ(positions[i] - positions[i - 1], direction) << round;
    // Starting again while the edge is active brings the next question, so the question is fetched
    // anew in each round.
    host.trainer->Start();
  }
  // Chromatic, second level: steps of one or two semitones, one of them two.
  Host chromatic("bolu_lines");
  chromatic.Train(EdgeOf(chromatic, "e_i2_j0_l4_sc"));
  for (int round = 0; round < 40; ++round) {
    TQuestion* question = Current(chromatic);
    EXPECT_EQ(question->GetKey(), 12);
    const std::vector<int> notes = Notes(question->GetPhrase());
    ASSERT_EQ(notes.size(), 4u);
    int twos = 0;
    for (size_t i = 1; i < notes.size(); ++i) {
      EXPECT_LE(std::abs(notes[i] - notes[i - 1]), 2);
      // Counts the steps that use the whole limit. A phrase made of single semitones only would
      // belong to an easier level.
      twos += std::abs(notes[i] - notes[i - 1]) == 2 ? 1 : 0;
    }
    EXPECT_GE(twos, 1);
    chromatic.trainer->Start();
  }
}

TEST(MelodicLinePhrase, RulesOfValidPhrases) {
  // Levels are interval numbers and results are semitones: a second is 2, a fifth 7, a ninth 14.
  // Levels outside the steps offered, here -1 and 10, give the widest value, 15.
  EXPECT_EQ(LevelToMaxInterval(-1), 15);
  EXPECT_EQ(LevelToMaxInterval(2), 2);
  EXPECT_EQ(LevelToMaxInterval(5), 7);
  EXPECT_EQ(LevelToMaxInterval(9), 14);
  EXPECT_EQ(LevelToMaxInterval(10), 15);
  // The chance of moving down grows with the position: 34 at the bottom, 50 in the middle and 66
  // at the top of 29 places. This draws phrases back towards the middle of the range.
  EXPECT_EQ(StepDownChance(1, 29), 34);
  EXPECT_EQ(StepDownChance(15, 29), 50);
  EXPECT_EQ(StepDownChance(29, 29), 66);
  struct Row {
    std::vector<int> positions;
    int limit;
    bool valid;
  };
  // A limit of n allows steps of up to n - 1 places. For limit 5, {5, 9, 13} moves 4 and 4, which
  // is one step of 4 too many, while {5, 9, 10, 8} moves 4, 1 and -2 and passes. {5, 9, 6, 8, 5}
  // has its single step of 4 but moves by 3 twice.
  for (const Row& row : std::vector<Row>{
           {{5, 6, 5}, 2, false},  // back to the note two places before
           {{5, 6, 7}, 2, true},   // limit below 3: anything else goes
           {{5, 6, 7}, 3, false},  // limit 3 needs one step of 2
           {{5, 7, 8}, 3, true},
           {{5, 9, 13}, 5, false},  // limit 5: exactly one step of 4
           {{5, 9, 10, 8}, 5, true},
           {{5, 9, 6, 8, 5}, 5, false},  // two steps of 3
       }) {
    std::string notes;
    // Adding a constant keeps the notes in line with the positions, so a repeated position is a
    // repeated note as well: {5, 6, 5} becomes 45, 46, 45.
    for (int p : row.positions) notes += static_cast<char>(40 + p);
    EXPECT_EQ(IsValidPhrase(row.positions, notes, row.limit), row.valid)
        << ::testing::PrintToString(row.positions) << " limit " << row.limit;
  }
}

// ---- playback and answers -------------------------------------------------------------------

TEST(MelodicLinePlay, OneNotePhraseAndItsHelpedReplay) {
  ScriptedRandom chance;
  ScopedRandomSource scoped(chance);
  Host host("bolu_lines");
  TIetEdge* edge = EdgeOf(host, "e_i2_j0_l1_sb");
  host.Train(edge);
  EXPECT_EQ(Current(host)->GetPhrase(), Bytes({60}));
  host.Deliver();
  // The right answer leaves 60 as the last note played, and the next phrase sets out from it.
  AnswerPhrase(host);
  EXPECT_EQ(Current(host)->GetStatus(), qsRightFirstTime);

  chance.Push(99);  // up from 60
  host.trainer->Start();
  TQuestion* question = Current(host);
  EXPECT_EQ(question->GetPhrase(), Bytes({62}));
  // A single note gives no interval to hear, so the helped version puts the previous answer, 60,
  // before the new note. The byte 1 between them goes with the one-beat rest timed below.
  EXPECT_EQ(question->GetPhrase2(), Bytes({60, 1, 62}));
  EXPECT_EQ(question->GetChord(), Bytes({62}));
  // Taken after Start, so notes that were played by starting the question are not counted with
  // this playback.
  size_t from = host.synth.Events.size();
  ASSERT_TRUE(edge->PlayQuestion());
  std::vector<TRecordedEvent> on = NotesOn(host.synth, from);
  ASSERT_EQ(on.size(), 1u);
  EXPECT_EQ(on[0].key, 62);
  EXPECT_EQ(on[0].value, 127) << "a single piano line sounds at full velocity";

  from = host.synth.Events.size();
  // Continuing an unanswered question replays it with help, so 60 and 62 both sound where the
  // plain playback gave 62 alone.
  ASSERT_TRUE(host.trainer->ContinueEdge());
  on = NotesOn(host.synth, from);
  ASSERT_EQ(on.size(), 2u);
  EXPECT_EQ(on[0].key, 60);
  EXPECT_EQ(on[1].key, 62);
  EXPECT_EQ(on[1].tick - on[0].tick, 2u * kClicksPerBeat);  // a note and a one-beat rest
  EXPECT_NE(question->GetStateText().find("[play2]"), std::string::npos);
  EXPECT_EQ(MarkersFrom(host.synth, from, "can_answer_again=").size(), 1u);
}

TEST(MelodicLinePlay, AnswersNoteByNote) {
  TSeededRandom chance(3);
  ScopedRandomSource scoped(chance);
  Host host("bolu_lines");
  host.Train(EdgeOf(host, "e_i3_j0_l3_sb"));
  host.Deliver();

  // An octave off is right; the last answered note pressed again adds nothing.
  TQuestion* question = Current(host);
  const std::string phrase = question->GetPhrase();
  // Twelve semitones down is the same note an octave lower, and it counts as right.
  host.trainer->Answer(std::string(1, static_cast<char>(phrase[0] - 12)), 3);
  EXPECT_EQ(question->GetStatus(), qsAnswering);
  // Were the repeated note taken as the second answer, it would be checked against phrase[1] and
  // the answer would hold two notes.
  host.trainer->Answer(std::string(1, static_cast<char>(phrase[0] - 12)), 3);
  EXPECT_EQ(question->GetPathText("answer").size(), 1u);
  host.trainer->Answer(std::string(1, static_cast<char>(phrase[1] + 12)), 3);
  host.trainer->Answer(std::string(1, static_cast<char>(phrase[2])), 3);
  EXPECT_EQ(question->GetStatus(), qsRightFirstTime);
  EXPECT_EQ(question->GetResult(), "Y");
  EXPECT_EQ(host.keyboard.Marks, std::string(1, '\x08') + phrase[2]);

  // The next question, 800 ms later: wrong twice, then right after a retry.
  host.TickAfter(801);
  question = Current(host);
  ASSERT_EQ(question->GetStatus(), qsAsked);
  host.Deliver();
  const std::string next = question->GetPhrase();
  // The count of notes so far, compared after the retry to show that the retry plays nothing.
  const size_t plays = NotesOn(host.synth).size();
  // Six semitones is half an octave, so no octave shift can make this note right.
  host.trainer->Answer(std::string(1, static_cast<char>(next[0] + 6)), 3);
  EXPECT_EQ(question->GetStatus(), qsWrong);
  EXPECT_EQ(host.keyboard.Marks, std::string("\x06\x05") + static_cast<char>(next[0] + 6));
  host.TickAfter(801);  // the silent retry
  EXPECT_EQ(question->GetStatus(), qsAskedAgain);
  // The retry moves the wrong answer aside to answer1 and leaves the question open for a new one.
  EXPECT_NE(question->FindNode("answer1", false), nullptr);
  EXPECT_EQ(NotesOn(host.synth).size(), plays);
  // The retry starts again from the first note. That one is right here, so the second error comes
  // from the next note.
  host.trainer->Answer(std::string(1, static_cast<char>(next[0])), 3);
  host.trainer->Answer(std::string(1, static_cast<char>(next[1] + 6)), 3);
  EXPECT_EQ(question->GetStatus(), qsWrong2);
  host.TickAfter(801);
  AnswerPhrase(host);
  EXPECT_EQ(question->GetStatus(), qsRightAfterErrors);
  // A question answered in the end after errors is recorded as RX, not as the Y of a first-time
  // success.
  EXPECT_EQ(question->GetResult(), "RX");
}

// ---- time and help ---------------------------------------------------------------------------

TEST(MelodicLineTime, TimeOutsHelpAndStopAfterFourSilentAttempts) {
  TSeededRandom chance(5);
  ScopedRandomSource scoped(chance);
  Host host("bolu_lines");
  host.Train(EdgeOf(host, "e_i2_j0_l3_sb"));
  TQuestion* question = Current(host);
  host.Deliver();
  ASSERT_TRUE(question->CanAnswerNow(false));

  // The first wait is 7000 ms, and each wait after a replay is 10000 ms.
  const int64_t limits[] = {7000, 10000, 10000, 10000};
  for (int attempt = 0; attempt < 4; ++attempt) {
    SCOPED_TRACE(attempt);
    const size_t from = host.synth.Events.size();
    // One millisecond before the limit nothing may have happened. The next millisecond reaches the
    // limit, and reaching it is enough, unlike the retry delay, which must be exceeded.
    host.TickAfter(limits[attempt] - 1);
    EXPECT_EQ(host.synth.Events.size(), from);
    host.TickAfter(1);
    EXPECT_EQ(question->GetPathText("state").find("[timeout]") != std::string::npos, true);
    // The fourth time-out stops the training instead of replaying, so the checks on the replay
    // below do not apply to it.
    if (attempt == 3) break;
    EXPECT_EQ(question->GetStatus(), qsReveal);
    // The first playback counts as 1 and each time-out adds one, so attempt 0 ends with a count of
    // 2.
    EXPECT_EQ(question->GetPlayCount(), attempt + 2);
    ASSERT_GT(host.synth.Events.size(), from);
    // The replay reveals the first k - 1 notes on the k-th play.
    const std::vector<std::string> marks = MarkersFrom(host.synth, from, "axe_marks=");
    ASSERT_FALSE(marks.empty());
    std::set<int> revealed;
    // Each mark takes three bytes with the note as the third, so the notes stand at 2, 5, 8 and so
    // on. The last marker holds the full set revealed so far.
    for (size_t i = 2; i < marks.back().size(); i += 3) revealed.insert(marks.back()[i]);
    std::set<int> expected;
    // Attempt 0 reveals the first note, attempt 1 the first two and attempt 2 all three. Sets are
    // compared, so the order of the marks does not matter.
    for (int i = 0; i <= attempt; ++i)
      expected.insert(question->GetPhrase()[static_cast<size_t>(i)]);
    EXPECT_EQ(revealed, expected);
    host.Deliver();  // "can_answer_again=1"
    EXPECT_EQ(question->GetStatus(), qsAskedAgain);
  }
  // The counter includes the last time-out, although that one stopped the trainer and replayed
  // nothing.
  EXPECT_EQ(question->GetSilentReplays(), 4);
  EXPECT_EQ(host.trainer->ActiveEdge, nullptr);
}

TEST(MelodicLineTime, ErrorPauseActsOnlyWhenTheRetryDidNot) {
  TSeededRandom chance(9);
  ScopedRandomSource scoped(chance);
  Host host("bolu_lines");
  TIetEdge* edge = EdgeOf(host, "e_i2_j0_l3_sb");
  host.Train(edge);
  host.Deliver();
  TQuestion* question = Current(host);
  // One semitone off is wrong in any octave.
  host.trainer->Answer(std::string(1, static_cast<char>(question->GetPhrase()[0] + 1)), 3);
  ASSERT_EQ(question->GetStatus(), qsWrong);
  // Without the trainer's retry (nothing pending) the error pause helps after 1000 ms.
  host.trainer->PendingDue = 0;
  // The error pause has to be exceeded as well: at exactly 1000 ms the question is still wrong,
  // and one millisecond later the help comes.
  host.TickAfter(1000);
  EXPECT_EQ(question->GetStatus(), qsWrong);
  host.TickAfter(1);
  EXPECT_EQ(question->GetStatus(), qsReveal);
  EXPECT_NE(question->GetStateText().find("[error]"), std::string::npos);
  EXPECT_NE(question->FindNode("answer1", false), nullptr);
}

// Ten minutes held (a message of the program open) cost neither a time-out nor
// the idle stop; the question keeps the time it had left.
TEST(MelodicLineTime, HeldTimeStandsStillAndTheQuestionKeepsItsTimeLeft) {
  TSeededRandom chance(5);
  ScopedRandomSource scoped(chance);
  Host host("bolu_lines");
  host.Train(EdgeOf(host, "e_i2_j0_l3_sb"));
  TQuestion* question = Current(host);
  host.Deliver();
  ASSERT_TRUE(question->CanAnswerNow(false));
  host.TickAfter(5000);  // 2000 ms of the first 7000 left

  host.trainer->SetHeld(true);
  const size_t events = host.synth.Events.size();
  // Ticks go on arriving during the hold, 600000 ms in all, so the trainer has to ignore them
  // itself.
  for (int minute = 0; minute < 10; ++minute) host.TickAfter(60000);
  EXPECT_NE(host.trainer->ActiveEdge, nullptr) << "no idle stop";
  EXPECT_EQ(question->GetStateText().find("[timeout]"), std::string::npos);
  EXPECT_EQ(question->GetStatus(), qsAsked);
  EXPECT_EQ(host.synth.Events.size(), events) << "nothing played meanwhile";

  host.trainer->SetHeld(false);
  // 5000 ms before the hold and 1999 after it make 6999, one short of the limit. The next tick
  // completes 7000.
  host.TickAfter(1999);
  EXPECT_EQ(question->GetStateText().find("[timeout]"), std::string::npos);
  host.TickAfter(1);
  EXPECT_NE(question->GetStateText().find("[timeout]"), std::string::npos);
  EXPECT_EQ(question->GetStatus(), qsReveal);
  EXPECT_EQ(question->GetSilentReplays(), 1);
}

// The next question waits for the hold's end and then for what was left of
// its delay; a note played while held starts the answer time anew at the
// release.
TEST(MelodicLineTime, APendingQuestionAndAnAnswerGivenWhileHeldWaitForTheRelease) {
  TSeededRandom chance(5);
  ScopedRandomSource scoped(chance);
  Host host("bolu_lines");
  host.Train(EdgeOf(host, "e_i2_j0_l3_sb"));
  TQuestion* first = Current(host);
  host.Deliver();
  AnswerPhrase(host);
  ASSERT_TRUE(first->IsFinished());
  ASSERT_NE(host.trainer->PendingDue, 0);
  // PendingDue is a point on the clock, not a duration, so the current time is taken off to get
  // the delay.
  const int64_t delay = host.trainer->PendingDue - host.clock.TickMs();
  // Half is spent before the hold. The rest is later written as delay - delay / 2, which stays
  // exact when the delay is odd.
  host.TickAfter(delay / 2);

  host.trainer->SetHeld(true);
  host.TickAfter(60000);
  EXPECT_EQ(Current(host), first) << "no new question while held";
  host.trainer->SetHeld(false);
  // This only reaches the due time, which must be passed, so the first question is still there
  // until the next millisecond.
  host.TickAfter(delay - delay / 2);
  EXPECT_EQ(Current(host), first);
  host.TickAfter(1);
  TQuestion* second = Current(host);
  ASSERT_NE(second, first);
  host.Deliver();
  ASSERT_TRUE(second->CanAnswerNow(false));

  host.trainer->SetHeld(true);
  host.TickAfter(30000);
  // One note of a three-note phrase leaves the question open, so an answer time still applies to
  // it.
  host.trainer->Answer(std::string(1, static_cast<char>(second->GetPhrase()[0])), 3);
  host.TickAfter(30000);
  host.trainer->SetHeld(false);
  // The 30000 ms on either side of the note cost nothing: the full 7000 ms run from the release,
  // and 6999 of them bring no time-out.
  host.TickAfter(6999);
  EXPECT_EQ(second->GetStateText().find("[timeout]"), std::string::npos);
  host.TickAfter(1);
  EXPECT_NE(second->GetStateText().find("[timeout]"), std::string::npos);
}

// A question finished while held (a notice open a minute) leads to the next one
// its usual delay after the release: the part of the hold before the answer
// adds nothing.
TEST(MelodicLineTime, AQuestionFinishedWhileHeldLeadsOnItsUsualDelayAfterTheRelease) {
  TSeededRandom chance(5);
  ScopedRandomSource scoped(chance);
  Host host("bolu_lines");
  host.Train(EdgeOf(host, "e_i2_j0_l3_sb"));
  TQuestion* first = Current(host);
  host.Deliver();
  ASSERT_TRUE(first->CanAnswerNow(false));

  host.trainer->SetHeld(true);
  host.TickAfter(59000);
  AnswerPhrase(host);
  ASSERT_TRUE(first->IsFinished());
  ASSERT_NE(host.trainer->PendingDue, 0);
  // Measured right at the answer, before more held time passes, so this is the usual delay alone.
  const int64_t delay = host.trainer->PendingDue - host.clock.TickMs();
  host.TickAfter(1000);
  EXPECT_EQ(Current(host), first) << "no new question while held";
  host.trainer->SetHeld(false);
  // Only the 1000 ms held after the answer push the due time back. Adding the whole hold of 60000
  // ms would make the next question 59000 ms late.
  EXPECT_EQ(host.trainer->PendingDue, host.clock.TickMs() + delay);
  host.TickAfter(delay);
  EXPECT_EQ(Current(host), first);
  host.TickAfter(1);
  EXPECT_NE(Current(host), first) << "the next question came its delay after the release";
}

// ---- end to end -------------------------------------------------------------------------------

TEST(MelodicLineFlow, TrainsThroughLinksAndTicksIntoTheHistoryFiles) {
  TSeededRandom chance(21);
  ScopedRandomSource scoped(chance);
  Host host("bolu_lines");
  // A link consists of the scheme, a reference to the trainer's node, an equals sign and the
  // command, so start and stop share this beginning.
  const std::string link = "envtrn:" + NodeToRef(host.trainer.get()) + "=";
  ASSERT_TRUE(ExecuteEnvelopeLink(link + "start"));
  ASSERT_NE(host.trainer->ActiveEdge, nullptr);
  // Kept from the start because the trainer may move on to another edge in later rounds. The files
  // are then searched for this first edge's answer.
  const std::string key = host.trainer->ActiveEdge->GetEdgeKey();
  for (int round = 0; round < 3; ++round) {
    host.Deliver();
    AnswerPhrase(host);
    EXPECT_EQ(Current(host)->GetStatus(), qsRightFirstTime);
    host.TickAfter(801);
    // Current dereferences the active edge in the next round, so the test has to end here if
    // training stopped.
    ASSERT_NE(host.trainer->ActiveEdge, nullptr);
  }
  const std::string files = host.SyncFilesText();
  // The same entry form as in the trainer's history: E, the edge key and the answer letter.
  EXPECT_NE(files.find("E" + key + "Y"), std::string::npos) << files;
  ASSERT_TRUE(ExecuteEnvelopeLink(link + "stop"));
  EXPECT_EQ(host.trainer->ActiveEdge, nullptr);
}

}  // namespace
}  // namespace orv::test
