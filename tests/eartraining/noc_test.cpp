// The note-on-chord exercise on the real trainer: its graph, the questions it
// draws over many rounds, phrases, the answer check, the review with its
// markers, the sound set-up, the options page and the history it leaves.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "eartraining/Edges.h"
#include "eartraining/NoteOnChordExercise.h"
#include "foundation/Random.h"
#include "foundation/xml/ObjectRefs.h"
#include "tests/eartraining/support/EarTestSupport.h"

namespace orv::test {
namespace {

using Host = TExerciseHost<TEtNoteOnChord>;

// The host with a course administrator that answers fixed chord and note
// volumes.
struct AdminHost : Host {
  // The volumes 70 and 82 are the values the sound tests look for on the chord and note channels.
  // The trainer gets a plain pointer to the admin member.
  AdminHost() : Host("bolu_nocs"), admin(TestHome() / "noc_admin") {
    admin.ChannelVolumes = {{kBoluChordChannels, 70}, {kBoluNoteChannels, 82}};
    trainer->Admin = &admin;
  }
  // The members of this struct are destroyed before the Host base, so the trainer would outlive
  // the administrator it points to. Clearing the pointer first keeps the base's teardown from
  // reaching a dead object.
  ~AdminHost() { trainer->Admin = nullptr; }
  TTestTrainerAdmin admin;
};

// The edge made of exactly these step ids.
TNocEdge* EdgeWith(Host& host, std::set<std::string> ids) {
  // Steps are compared as sets, so their order in the edge does not matter, but an edge with one
  // step more or fewer is no match. No match gives nullptr, and so does an edge that is not a
  // TNocEdge.
  TEdges* edges = host.trainer->GetEdges();
  for (int i = 0; i < edges->Count(); ++i) {
    TEdge* edge = edges->GetEdge(i);
    std::set<std::string> steps;
    for (int s = 0; s < edge->GetStepCount(); ++s) steps.insert(edge->GetStep(s)->GetId());
    if (steps == ids) return dynamic_cast<TNocEdge*>(edge);
  }
  return nullptr;
}

// Needs an active edge. The result belongs to the present round: after Start() or an elapsed pause
// the same call can give another question, so tests fetch it again for each round.
TQuestion* Current(Host& host) {
  return host.trainer->ActiveEdge->GetQuestion(false);
}

// An answer travels as a single byte holding the note number, not as digits: 60 becomes "<", the
// character with code 60.
std::string NoteText(int note) {
  return std::string(1, static_cast<char>(note));
}

// A test remembers Events.size() before an action and passes it as from, which limits the result
// to what that action recorded. A negative channel matches every channel.
std::vector<TRecordedEvent> EventsFrom(const TRecordingSynth& synth, size_t from,
                                       const std::string& kind, int channel = -1) {
  std::vector<TRecordedEvent> events;
  for (size_t i = from; i < synth.Events.size(); ++i) {
    const TRecordedEvent& e = synth.Events[i];
    if (e.kind == kind && (channel < 0 || e.channel == channel)) events.push_back(e);
  }
  return events;
}

// Note events of value 0 are dropped, so what remains are the notes being struck, in recorded
// order.
std::vector<TRecordedEvent> NotesOn(const TRecordingSynth& synth, size_t from, int channel) {
  std::vector<TRecordedEvent> on;
  for (const TRecordedEvent& e : EventsFrom(synth, from, "note", channel)) {
    if (e.value > 0) on.push_back(e);
  }
  return on;
}

// ---- graph ------------------------------------------------------------------------------

TEST(NoteOnChordGraph, LinesStepsTitlesAndRules) {
  Host host("bolu_nocs");
  TEtNoteOnChord& trainer = *host.trainer;
  EXPECT_EQ(trainer.GetTypeName(), "TEtNoteOnChord");
  EXPECT_EQ(trainer.GetKind(), 2);
  EXPECT_EQ(trainer.GetPathText("title"), "Note On Chord Trainer");
  EXPECT_EQ(trainer.FindLine("L6")->GetDescription(),
            "Play the chords first (easier) or the notes first (harder).");
  // The five rule numbers are compared as one vector so that a failure prints them together.
  EXPECT_EQ(std::vector<int>({trainer.RuleUpHits, trainer.RuleUpTotal, trainer.RuleDownErrors,
                              trainer.RuleDownTotal, trainer.MinAnswers}),
            std::vector<int>({12, 15, 6, 10, 20}));
  EXPECT_TRUE(trainer.HasSection(5));
  EXPECT_TRUE(trainer.HasSection(1));
  EXPECT_FALSE(trainer.HasSection(4));

  // A line is written as "id title" and a step as "id title extra-weight". The two blanks in "Sa4
  // All min  20" are intended: one belongs to the step's title, the other is the separator.
  const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
      {"L1 Chords", {"Sa1 C major 0", "Sa2 All maj 20", "Sa3 C minor 0", "Sa4 All min  20"}},
      {"L2 Speed", {"Ss0 Slow 0", "Ss2 Fast 0"}},
      {"L3 Timbre", {"St0 Piano 0", "St1 Mix 0"}},
      {"L4 Phrase", {"Sp0 Note 0", "Sp1 Phrase 70"}},
      {"L5 Intervals",
       {"Si3 P5 0", "Si4 M7 0", "Si5 m7 0", "Si6 M2 0", "Si7 M6 0", "Si8 m6 10", "Si9 #4 10",
        "Si10 P4 10", "Si11 m2 10", "Si12 m3 10"}},
      {"L6 Reference", {"SRf0 Chord 0", "SRf1 Note 100"}},
  };
  for (const auto& [line, steps] : expected) {
    // The first two characters of the entry are the line's id, so "L1 Chords" looks up "L1". This
    // form holds for ids of exactly two characters.
    TLine* declared = trainer.FindLine(line.substr(0, 2));
    ASSERT_NE(declared, nullptr) << line;
    EXPECT_EQ(declared->GetPathText("id") + " " + declared->GetTitle(), line);
    std::vector<std::string> found;
    for (TStep* step : declared->CollectSteps()) {
      // The root step is collected along with the others but is not listed in the table, so it is
      // skipped before comparing.
      if (step->Tag() == "root") continue;
      found.push_back(step->GetId() + " " + step->GetTitle() + " " +
                      std::to_string(step->GetExtraWeight()));
    }
    EXPECT_EQ(found, steps) << line;
  }
  // One edge exists for every way of taking one step from each of the six lines: 4 chords, 2
  // speeds, 2 timbres, 2 phrase kinds, 10 intervals and 2 references give 640.
  EXPECT_EQ(trainer.GetEdges()->Count(), 4 * 2 * 2 * 2 * 10 * 2);

  // "Sa3" hangs on the line's root step, not on "Sa2".
  TLine* chords = trainer.FindLine("L1");
  TStep* minor = chords->FindStep("Sa3");
  // The count of 0 alone would not show where the step hangs, so the root's required_by links are
  // searched for it as well.
  EXPECT_EQ(minor->GetRequiresCount(), 0);
  bool fromRoot = false;
  TXMLNode* rootLinks = chords->GetRoot()->FindNode("required_by", false);
  ASSERT_NE(rootLinks, nullptr);
  for (TXMLNode* link : *rootLinks) fromRoot |= LinkTarget(link) == minor;
  EXPECT_TRUE(fromRoot);
  EXPECT_EQ(chords->FindStep("Sa4")->GetRequired(0), minor);

  // The interval steps have a class of their own. The cast succeeds for a step of L5 and fails for
  // a chord step of L1.
  EXPECT_NE(dynamic_cast<TIntervalStep*>(trainer.FindStepInLines("Si3")), nullptr);
  EXPECT_EQ(dynamic_cast<TIntervalStep*>(trainer.FindStepInLines("Sa3")), nullptr);
  EXPECT_TRUE(dynamic_cast<TNocStep*>(trainer.FindStepInLines("Si7"))
                  ->GetHint()
                  .starts_with("Practice with "));
  EXPECT_EQ(dynamic_cast<TNocStep*>(trainer.FindStepInLines("SRf1"))->GetHint(),
            "Play note/phrase before chord.");
  // The argument is a distance in semitones, so 3 is the minor third and 4 the major third.
  EXPECT_EQ(IntervalShortName(3), "m3");
  EXPECT_EQ(IntervalShortName(4), "M3");
}

// ---- questions ------------------------------------------------------------------------------

TEST(NoteOnChordQuestions, RootsIntervalsAndNotesOverManyRounds) {
  struct Row {
    std::set<std::string> steps;
    // Semitones above the root that the row's edge may ask for. The set is used in both
    // directions: no draw may fall outside it, and the 300 rounds together must show every member.
    std::set<int> intervals;
  };
  const std::vector<Row> rows = {
      {{"Sa2", "Ss0", "St0", "Sp0", "Si3", "SRf0"}, {0, 4, 7}},
      {{"Sa4", "Ss2", "St1", "Sp0", "Si7", "SRf1"}, {0, 3, 7, 10, 2, 5, 9}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(*row.steps.begin() + " " + *std::next(row.steps.begin(), 2));
    // A fresh generator with a fixed seed for each row makes the draws repeatable, and it is in
    // place before the host is built and draws its first question.
    TSeededRandom chance(17);
    ScopedRandomSource scoped(chance);
    Host host("bolu_nocs");
    TNocEdge* edge = EdgeWith(host, row.steps);
    ASSERT_NE(edge, nullptr);
    host.Train(edge);
    std::vector<int> roots;
    std::vector<int> intervals;
    std::vector<int> notes;
    // Train supplies the first question and Start() at the end of the loop the next one. No
    // answers are given, so the rounds test the drawing alone.
    for (int round = 0; round < 300; ++round) {
      TQuestion* question = Current(host);
      const int root = question->GetPathInt("root", -1);
      const int interval = question->GetPathInt("interval", -1);
      const int note = question->GetPathInt("note", 0);
      EXPECT_EQ(question->GetPathText("random_root"), "1");
      EXPECT_TRUE(row.intervals.count(interval)) << interval;
      // Only the pitch class is fixed by root and interval; the octave is free. Root 9 with
      // interval 7 gives 16 % 12 = 4, so any E between 36 and 84 passes.
      EXPECT_EQ(note % 12, (root + interval) % 12);
      EXPECT_GE(note, 36);
      EXPECT_LE(note, 84);
      const std::string chord = question->GetChord();
      ASSERT_EQ(chord.size(), 3u);
      // The chord is three note bytes. The range 56..67 spans twelve semitones, so each pitch
      // class has exactly one place in it and the chord stays in one register whatever its root.
      for (unsigned char c : chord) {
        EXPECT_GE(c, 56);
        EXPECT_LE(c, 67);
      }
      // The values are copied out before Start() moves on, because the checks below compare
      // neighbouring rounds.
      roots.push_back(root);
      intervals.push_back(interval);
      notes.push_back(note);
      host.trainer->Start();
    }
    std::set<int> seenIntervals(intervals.begin(), intervals.end());
    EXPECT_EQ(seenIntervals, row.intervals);
    for (size_t i = 1; i < roots.size(); ++i) {
      // A root may not return in either of the next two rounds.
      EXPECT_NE(roots[i], roots[i - 1]);
      if (i >= 2) {
        EXPECT_NE(roots[i], roots[i - 2]);
      }
      EXPECT_NE(intervals[i], intervals[i - 1]);
      // With three intervals, barring the last two would leave a single choice and turn the draw
      // into a fixed cycle. The wider rule is therefore demanded of the larger set alone.
      if (i >= 2 && row.intervals.size() > 3) {
        EXPECT_NE(intervals[i], intervals[i - 2]);
      }
      // Successive notes lie more than an octave apart. A distance of exactly 12 fails too.
      EXPECT_GT(std::abs(notes[i] - notes[i - 1]), 12);
    }
  }
}

TEST(NoteOnChordQuestions, PhrasesHoldOneLongNoteAmongNeighbours) {
  TSeededRandom chance(23);
  ScopedRandomSource scoped(chance);
  AdminHost host;
  struct Row {
    std::string speed;
    int option;
    // The number of hold bytes, value 120 or '\x78', expected after the question note. It grows
    // with the time option: at Ss2 from 7 to 15, at Ss0 from 5 to 7.
    size_t holds;
  };
  for (const Row& row :
       std::vector<Row>{{"Ss0", 0, 5}, {"Ss2", 0, 7}, {"Ss2", 2, 15}, {"Ss0", 2, 7}}) {
    SCOPED_TRACE(row.speed + " I1=" + std::to_string(row.option));
    // The option is set and the previous row's exercise stopped before Train, so that the new
    // row's questions are drawn with the new play time.
    host.trainer->SetOptionI(1, row.option);
    host.trainer->Stop();
    host.Train(EdgeWith(host, {"Sa1", row.speed, "St0", "Sp1", "Si5", "SRf0"}));
    for (int round = 0; round < 40; ++round) {
      TQuestion* question = Current(host);
      const int note = question->GetPathInt("note", 0);
      const std::string phrase = question->GetPhrase();
      const size_t at = phrase.find(static_cast<char>(note));
      ASSERT_NE(at, std::string::npos);
      // Counts the holds directly after the note. With the note at index 2 and holds at 3 to 7,
      // the next other byte is at 8, and 8 - 2 - 1 = 5. If the phrase ended on a hold, the search
      // would give npos and the check would fail, so a neighbour must follow the long note.
      EXPECT_EQ(phrase.find_first_not_of('\x78', at + 1) - at - 1, row.holds);
      // The total equals the run measured above, which proves that no other note in the phrase is
      // held.
      EXPECT_EQ(std::count(phrase.begin(), phrase.end(), '\x78'), static_cast<long>(row.holds));
      std::set<int> neighbours;
      for (unsigned char b : phrase) {
        // Hold bytes and the question note are skipped; what remains must lie within four
        // semitones of the note.
        if (b == 120 || b == note) continue;
        EXPECT_LE(std::abs(b - note), 4);
        neighbours.insert(b);
      }
      EXPECT_EQ(std::count(phrase.begin(), phrase.end(), static_cast<char>(note)), 1);
      EXPECT_GE(neighbours.size(), 3u);
      EXPECT_LE(neighbours.size(), 5u);
      // The set counts distinct values, so equality with the length means that no neighbour occurs
      // twice. Four neighbours, five holds and the note itself make a phrase of 10 bytes.
      EXPECT_EQ(neighbours.size() + row.holds + 1, phrase.size());
      host.trainer->Start();
    }
  }
}

TEST(NoteOnChordQuestions, ANoteOfThePitchClassIsFoundWhenNoneKeepsBothDistances) {
  struct Row {
    int previous;
    int lastAnswer;
    int expected;
  };
  // C# has four notes in 36..84: 37, 49, 61, 73.
  for (const Row& row : std::vector<Row>{{49, 73, 73}, {61, 37, 37}, {0, 0, 37}}) {
    Host host("bolu_nocs");
    TNocEdge* edge = EdgeWith(host, {"Sa2", "Ss0", "St0", "Sp0", "Si3", "SRf0"});
    // The edge is used without training it, so the test can set the question and the edge's memory
    // by hand before one single pick.
    TQuestion* question = edge->GetQuestion(false);
    question->FindPath("root")->SetAsInteger(1);
    question->FindPath("third")->SetText("maj");
    // With 4 as the last interval and scripted draws of 0, the pick must come to interval 0. The
    // note is then the root itself, pitch class 1, which is what makes the four C# notes the
    // candidates.
    edge->LastInterval = 4;
    edge->PreviousNote = row.previous;
    edge->LastAnswerChar = row.lastAnswer;
    ScriptedRandom chance{0, 0};
    ScopedRandomSource scoped(chance);
    edge->PickInterval(*question, 3);
    EXPECT_EQ(question->GetPathInt("interval", -1), 0);
    EXPECT_EQ(question->GetPathInt("note", 0), row.expected)
        << row.previous << " " << row.lastAnswer;
    // The pick also stores its note, since the next pick measures its distance from there.
    EXPECT_EQ(edge->PreviousNote, row.expected);
  }
}

// ---- answers and review ------------------------------------------------------------------------

TEST(NoteOnChordAnswers, TheTargetIsTheNoteOrTheRoot) {
  struct Row {
    bool noteFirst;
    int answer;
    int32_t status;
  };
  // Root 0 (C), question note 64 (E).
  for (const Row& row : std::vector<Row>{{false, 52, qsRightFirstTime},
                                         {false, 60, qsWrong},
                                         {true, 36, qsRightFirstTime},
                                         {true, 72, qsRightFirstTime},
                                         {true, 64, qsWrong}}) {
    Host host("bolu_nocs");
    host.Train(
        EdgeWith(host, {"Sa1", "Ss2", "St0", "Sp0", "Si3", row.noteFirst ? "SRf1" : "SRf0"}));
    // The markers are delivered before answering, as in the other answer tests, to bring the
    // question to the point where it takes an answer.
    host.Deliver();
    TQuestion* question = Current(host);
    // The note is replaced after the question was played, so the check has to read the stored
    // value when the answer arrives.
    question->FindPath("note")->SetAsInteger(64);
    ASSERT_EQ(question->GetPathBool("n2c", false), row.noteFirst);
    host.trainer->Answer(NoteText(row.answer), 1);
    EXPECT_EQ(question->GetStatus(), row.status) << row.noteFirst << " " << row.answer;
  }
}

TEST(NoteOnChordAnswers, WrongRetryRightAndTheReview) {
  TSeededRandom chance(31);
  ScopedRandomSource scoped(chance);
  Host host("bolu_nocs");
  host.Train(EdgeWith(host, {"Sa2", "Ss2", "St0", "Sp0", "Si3", "SRf0"}));
  TQuestion* question = Current(host);
  host.Deliver();
  EXPECT_EQ(question->GetPathText("show_chord"), "1");
  const int note = question->GetPathInt("note", 0);
  // One semitone off is a different pitch class in every octave, so this answer is wrong whatever
  // note was drawn.
  host.trainer->Answer(NoteText(note + 1), 1);
  EXPECT_EQ(question->GetStatus(), qsWrong);
  EXPECT_EQ(question->GetResult(), "R");
  host.TickAfter(1001);
  EXPECT_EQ(question->GetStatus(), qsAskedAgain);
  host.Deliver();
  // The right note is given in another octave on purpose. It moves up unless that would pass 84:
  // 60 becomes 72, while 80 becomes 68.
  host.trainer->Answer(NoteText(note + 12 > 84 ? note - 12 : note + 12), 1);
  EXPECT_EQ(question->GetStatus(), qsRightAfterErrors);
  // One letter is added for each answer: "R" for the miss, then "X" for the hit that came after
  // it.
  EXPECT_EQ(question->GetResult(), "RX");
  EXPECT_EQ(host.trainer->PendingAction, taReplay);
  // The exact comparison needs a clock that stands still between the answer and this line.
  EXPECT_EQ(host.trainer->PendingDue, GetTickCount64() + 350);

  // The review: root, chord, note over the chord, then the note in every octave, twice.
  const size_t from = host.synth.Events.size();
  host.TickAfter(351);
  EXPECT_EQ(question->GetStatus(), qsReplay);
  EXPECT_EQ(question->GetPathText("corrected"), "1");
  EXPECT_TRUE(host.trainer->IsRevealPhase());
  const std::string chord = question->GetChord();
  const int root = question->GetPathInt("root", 0);
  // The review sounds on channels 2 and 3, apart from the question's chord on 0 and note on 1.
  std::vector<TRecordedEvent> chordOn = NotesOn(host.synth, from, 2);
  ASSERT_FALSE(chordOn.empty());
  EXPECT_EQ(chordOn[0].key % 12, root);  // the root alone first
  std::vector<int> octaves;
  for (const TRecordedEvent& e : NotesOn(host.synth, from, 3)) octaves.push_back(e.key);
  std::vector<int> expected = {note};
  for (int round = 0; round < 2; ++round) {
    // The review goes up to 89, past the 84 that limits question notes. For note 64 the round is
    // 40, 52, 64, 76, 88, so 11 notes are expected: the note over the chord and two rounds of
    // five.
    for (int n = 36; n <= 89; ++n) {
      if (n % 12 == note % 12) expected.push_back(n);
    }
  }
  EXPECT_EQ(octaves, expected);
  const std::vector<TRecordedEvent> markers = EventsFrom(host.synth, from, "marker");
  ASSERT_FALSE(markers.empty());
  // This marker has to come last, because delivering it below is what ends the review.
  EXPECT_EQ(markers.back().text, "end_reveal");
  // The mark ends with the key byte of the root that was really struck, so it must name the octave
  // heard and not just the pitch class.
  std::string rootMark = std::string("axe_marks=\x04\x06") + static_cast<char>(chordOn[0].key);
  EXPECT_TRUE(std::any_of(markers.begin(), markers.end(),
                          [&](const TRecordedEvent& e) { return e.text == rootMark; }));
  // The review plays parts of the chord separately but must leave the question's stored chord as
  // it was.
  EXPECT_EQ(question->GetChord(), chord);

  host.Deliver();
  EXPECT_EQ(question->GetStatus(), qsRevealEnded);
  EXPECT_EQ(host.trainer->PendingAction, taNext);
  EXPECT_EQ(host.trainer->PendingDue, GetTickCount64() + 500);
  host.TickAfter(501);
  EXPECT_NE(Current(host), question);
  EXPECT_EQ(Current(host)->GetStatus(), qsAsked);
}

TEST(NoteOnChordAnswers, AnAnswerOrContinueEndsTheReviewAtOnce) {
  for (const bool byAnswer : {true, false}) {
    SCOPED_TRACE(byAnswer);
    TSeededRandom chance(37);
    ScopedRandomSource scoped(chance);
    Host host("bolu_nocs");
    host.Train(EdgeWith(host, {"Sa1", "Ss2", "St0", "Sp0", "Si3", "SRf0"}));
    TQuestion* question = Current(host);
    ASSERT_TRUE(host.trainer->Reveal());
    EXPECT_EQ(question->GetStatus(), qsReveal);
    EXPECT_TRUE(host.trainer->IsRevealing());
    if (byAnswer) {
      // During the review a note is not judged: the status becomes qsRevealEnded, neither right
      // nor wrong. Continuing instead closes the question as right after errors.
      host.trainer->Answer(NoteText(60), 1);
      EXPECT_EQ(question->GetStatus(), qsRevealEnded);
    } else {
      EXPECT_TRUE(host.trainer->ContinueEdge());
      EXPECT_EQ(question->GetStatus(), qsRightAfterErrors);
    }
    EXPECT_EQ(host.trainer->PendingAction, taNext);
    EXPECT_EQ(host.trainer->PendingDue, GetTickCount64() + 500);
    // The marks must go at the moment the review is cut short, not when the next question arrives
    // 500 ms later.
    EXPECT_EQ(host.trainer->ActiveEdge->GetAxeMarks(), "");
    host.TickAfter(501);
    EXPECT_EQ(Current(host)->GetStatus(), qsAsked);
  }
}

// ---- sound set-up and options
// ----------------------------------------------------------------------

TEST(NoteOnChordSound, VolumesPansProgrammesAndCountIn) {
  TSeededRandom chance(41);
  ScopedRandomSource scoped(chance);
  AdminHost host;
  host.synth.Events.clear();
  // The volumes must reach the synthesiser as immediate events: the chord volume on channels 0 and
  // 2, then the note volume on 1 and 3.
  host.trainer->ApplyVolumes(0);
  std::vector<std::pair<int, int>> now;
  for (const TRecordedEvent& e : EventsFrom(host.synth, 0, "volume_now"))
    now.emplace_back(e.channel, e.value);
  EXPECT_EQ(now, (std::vector<std::pair<int, int>>{{0, 70}, {2, 70}, {1, 82}, {3, 82}}));

  const size_t from = host.synth.Events.size();
  host.Train(EdgeWith(host, {"Sa1", "Ss0", "St1", "Sp0", "Si3", "SRf0"}));
  TQuestion* question = Current(host);
  const std::vector<TRecordedEvent> pans = EventsFrom(host.synth, from, "pan");
  std::vector<std::pair<int, int>> panned;
  for (const TRecordedEvent& e : pans) panned.emplace_back(e.channel, e.value);
  EXPECT_EQ(panned, (std::vector<std::pair<int, int>>{{0, -30}, {1, 30}, {2, 0}, {3, 0}}))
      << "chord left, note right, the review centred";
  const std::vector<TRecordedEvent> programmes = EventsFrom(host.synth, from, "program");
  // Searches backwards, because the last programme sent to a channel is the one that sounds. A
  // channel without any gives an empty event.
  auto programme = [&](int channel) {
    for (auto it = programmes.rbegin(); it != programmes.rend(); ++it) {
      if (it->channel == channel) return *it;
    }
    return TRecordedEvent{};
  };
  EXPECT_EQ(programme(0).value, question->GetPathInt("patch_chord", -1));
  EXPECT_EQ(programme(1).value, question->GetPathInt("patch_note", -1));
  EXPECT_GE(question->GetPathInt("patch_note", 0), 24);
  // The two programme changes are set one tick apart, the chord's first.
  EXPECT_EQ(programme(1).tick, programme(0).tick + 1);
  std::vector<int> volumes;
  for (const TRecordedEvent& e : EventsFrom(host.synth, from, "volume")) {
    // Channels above 3, such as the count-in's 36, are left out. Only the last four entries are
    // compared, so earlier volume changes do not matter.
    if (e.channel <= 3) volumes.push_back(e.value);
  }
  ASSERT_GE(volumes.size(), 4u);
  EXPECT_EQ(std::vector<int>(volumes.end() - 4, volumes.end()), (std::vector<int>{70, 70, 82, 82}));
  // The count-in plays on the first question only.
  EXPECT_FALSE(NotesOn(host.synth, from, 36).empty());
  const size_t second = host.synth.Events.size();
  host.trainer->Start();
  EXPECT_TRUE(NotesOn(host.synth, second, 36).empty());
  // A note on channel 1 shows that the second question did play, so the missing count-in is not
  // mere silence.
  EXPECT_FALSE(NotesOn(host.synth, second, 1).empty());
}

TEST(NoteOnChordSound, ExtraTimeLengthensASlowSingleNote) {
  TSeededRandom chance(43);
  ScopedRandomSource scoped(chance);
  AdminHost host;
  std::vector<std::uint32_t> gaps;
  for (int option : {0, 2}) {
    host.trainer->SetOptionI(1, option);
    host.trainer->Stop();
    const size_t from = host.synth.Events.size();
    host.Train(EdgeWith(host, {"Sa1", "Ss0", "St0", "Sp0", "Si3", "SRf0"}));
    const std::vector<TRecordedEvent> chord = NotesOn(host.synth, from, 0);
    const std::vector<TRecordedEvent> note = NotesOn(host.synth, from, 1);
    ASSERT_FALSE(chord.empty());
    ASSERT_EQ(note.size(), 1u);
    // With SRf0 the chord comes first, so the unsigned difference is positive. It runs from the
    // chord's first note to the single question note.
    gaps.push_back(note[0].tick - chord[0].tick);
  }
  // Without extra time the note follows two beats after the chord; the long option adds four,
  // which makes six.
  EXPECT_EQ(gaps[0], 2u * kClicksPerBeat);
  EXPECT_EQ(gaps[1], gaps[0] + 4u * kClicksPerBeat);
}

TEST(NoteOnChordSound, OptionsPageOffersThreePlayTimes) {
  AdminHost host;
  host.trainer->SetOptionI(1, 2);
  std::vector<std::string> lines;
  host.trainer->WriteOptionsHtml(lines);
  std::vector<std::string> choices;
  for (const std::string& line : lines) {
    if (line.starts_with("<p><li>")) choices.push_back(line);
  }
  // The history options below may add choices of the same form, so at least three are required and
  // the first three are checked.
  ASSERT_GE(choices.size(), 3u);
  EXPECT_NE(choices[0].find("set:OptionI1=0\">No extra time</a>"), std::string::npos);
  EXPECT_NE(choices[1].find("set:OptionI1=1\">Short extra time</a>"), std::string::npos);
  // The option in force is bold text without a link; the other two carry the command that selects
  // them.
  EXPECT_EQ(choices[2], "<p><li><b>Long extra time</b>");
  EXPECT_EQ(lines.front(), "<h3>Question play time</h3>");
  // The history options follow.
  const auto reset = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find("reset_history") != std::string::npos;
  });
  EXPECT_NE(reset, lines.end());
  EXPECT_GT(reset - lines.begin(), 8);
  // The link sets the option.
  ASSERT_TRUE(ExecuteEnvelopeLink("envtrn:" + NodeToRef(host.trainer.get()) + "=set:OptionI1=1"));
  // The option was 2 before, so a value of 1 can only come from the link.
  EXPECT_EQ(host.trainer->GetOptionI(1), 1);
}

// ---- end to end
// -------------------------------------------------------------------------------------

TEST(NoteOnChordFlow, TrainsThroughLinksAndTicksIntoTheHistoryFiles) {
  TSeededRandom chance(47);
  ScopedRandomSource scoped(chance);
  Host host("bolu_nocs");
  // The link names the trainer by its node reference, and the command follows the equals sign.
  const std::string link = "envtrn:" + NodeToRef(host.trainer.get()) + "=";
  ASSERT_TRUE(ExecuteEnvelopeLink(link + "start"));
  ASSERT_NE(host.trainer->ActiveEdge, nullptr);
  // Kept from the first round, because the active edge may change later while the history is
  // searched for this one.
  const std::string key = host.trainer->ActiveEdge->GetEdgeKey();
  for (int round = 0; round < 3; ++round) {
    host.Deliver();
    TQuestion* question = Current(host);
    ASSERT_TRUE(host.trainer->CanAnswer());
    // When the note comes first the root is asked. Adding 48 gives a playable note, 48 to 59, and
    // the octave is free. Otherwise the question's own note is the answer.
    const int target = question->GetPathBool("n2c", false) ? 48 + question->GetPathInt("root", 0)
                                                           : question->GetPathInt("note", 0);
    host.trainer->Answer(NoteText(target), 1);
    EXPECT_EQ(question->GetStatus(), qsRightFirstTime);
    host.TickAfter(1001);
    ASSERT_NE(host.trainer->ActiveEdge, nullptr);
    EXPECT_NE(Current(host), question);
  }
  const std::string files = host.SyncFilesText();
  // The history entry joins the edge key to the result letters, and "Y" stands for a question
  // right at the first try.
  EXPECT_NE(files.find("E" + key + "Y"), std::string::npos) << files;
}

}  // namespace
}  // namespace orv::test
