// The phrase player on the recording synthesiser, driven by a course host that
// answers its pass questions the way the speed course does.

#include "speedcourse/KvaPlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/speedcourse/KvaTestHost.h"
#include "tests/support/RecordingSynth.h"

namespace orv {
namespace {

using Lines = std::vector<std::string>;
using Texts = std::vector<std::string>;

// Held in a base of its own so that TTestHost can list it first: bases are built in the order they
// are listed and destroyed in reverse, so the synthesiser exists before TKvaTestHost is given it
// and outlives the player inside that host.
struct TRecordingSynthHolder {
  test::TRecordingSynth synth;
};

class TTestHost : private TRecordingSynthHolder, public test::TKvaTestHost {
 public:
  TTestHost() : TKvaTestHost(TRecordingSynthHolder::synth) {}
  using TRecordingSynthHolder::synth;

  // ASSERT_TRUE leaves only this function, not the calling test, so a phrase that fails to load is
  // reported here and the test still runs on.
  void Load(Lines lines, int id = 1001) { ASSERT_TRUE(TKvaTestHost::Load(std::move(lines), id)); }

  // Lets the stream run on until the player stops or `until` says so.
  template <class Until>
  void RunWhile(Until until) {
    // The tick limit ends the loop when a run never stops, so the checks after it fail instead of
    // the test hanging. With 720 ticks to a beat, 24 ticks are a thirtieth of a beat. Every call
    // counts from 0 again, so a second call moves StreamTick back first.
    for (std::uint32_t tick = 0; tick < 2'000'000 && player.IsPlaying() && !until(); tick += 24) {
      // The position is set before the markers are delivered, so a handler that reads it sees the
      // tick being played.
      synth.StreamTick = tick;
      synth.DeliverMarkersUpTo(tick);
    }
  }
  void Run() {
    RunWhile([] { return false; });
  }

  // The texts of the queued markers without their run number, optionally
  // only those starting with one of `prefixes`.
  Texts Markers(const Texts& prefixes = {}) const {
    // The result follows the order of queueing, not of ticks, and includes markers that have not
    // been delivered yet. A text such as "3:bar=1" becomes "bar=1"; without a colon, find gives
    // npos, npos + 1 wraps to 0 and the text stays whole.
    Texts out;
    for (const auto& event : synth.OfKind("marker")) {
      const std::string text = event.text.substr(event.text.find(':') + 1);
      if (prefixes.empty() || std::any_of(prefixes.begin(), prefixes.end(),
                                          [&](const auto& p) { return text.rfind(p, 0) == 0; }))
        out.push_back(text);
    }
    return out;
  }
  // A release is recorded as a note of value 0; `onsOnly` drops those, so that the size of the
  // result counts struck notes.
  std::vector<test::TRecordedEvent> Notes(int channel, bool onsOnly = false) const {
    std::vector<test::TRecordedEvent> out;
    for (const auto& e : synth.OfKind("note"))
      if (e.channel == channel && (!onsOnly || e.value > 0)) out.push_back(e);
    return out;
  }
};

Lines Steps(const std::string& line, int count) {
  return Lines(static_cast<size_t>(count), line);
}

TEST(KvaPlayerRun, MetronomeRunWithARepetitionLimitPlaysItsLoopsAndStopsItself) {
  TTestHost host;
  host.Load(Steps("5-3", 8));
  host.Metronome(120, 2, 1, 2, 1);
  ASSERT_TRUE(host.player.Start(true, false, 0, 0));
  // Start notifies the course once, and the refused second Start further down must leave the
  // recorded events as they are.
  EXPECT_EQ(host.notifications, Texts{"1101/" + std::to_string(kKvaRefreshButtons)});
  EXPECT_EQ(host.synth.Speed, 12000);
  EXPECT_EQ(host.synth.OfKind("tempo").front().value, 100);

  const size_t queued = host.synth.Events.size();
  EXPECT_FALSE(host.player.Start(true, false, 0, 0));
  EXPECT_EQ(host.synth.Events.size(), queued);

  host.Run();
  EXPECT_FALSE(host.player.IsPlaying());
  EXPECT_EQ(host.stops, 1);
  // A count-in marker reads "beat.of", and "cue=0.0" closes the count. The first pass counts two
  // beats, the second only one, as the last two arguments of Metronome ask.
  EXPECT_EQ(host.Markers({"start", "loop=", "cue=", "axe=0", "end"}),
            (Texts{"start", "loop=1", "cue=1.2", "cue=2.2", "cue=0.0", "loop=2", "cue=1.1",
                   "cue=0.0", "axe=0[FV=2,E=0]", "end"}));
  // The plan's loop number follows the "loop=" markers as they are delivered, so it stays at the
  // last pass played.
  EXPECT_EQ(host.plan.LoopNumber, 2);
  // The metronome tempo is the stream's speed; the bars keep tempo 100.
  for (const auto& tempo : host.synth.OfKind("tempo")) EXPECT_EQ(tempo.value, 100);
  // Eight steps in each of two passes make 16 struck notes.
  EXPECT_EQ(host.Notes(0, true).size(), 16u);
}

TEST(KvaPlayerRun, AFreedPlayerRemovesOnlyItsOwnMarkerHandler) {
  TTestHost host;
  host.Load(Steps("5-3", 8));
  host.Metronome(120, 2, 1);
  // A player apart from host.player, so that the test can destroy it in the middle of a run. It
  // borrows the host's tune and plan, which must be set before Start. EXPECT_TRUE is used because
  // ASSERT_TRUE cannot stand in a lambda that returns a value.
  const auto start_player = [&host] {
    auto player = std::make_unique<TKvaPlayer>(host);
    player->Tune = &host.tune;
    player->Plan = &host.plan;
    EXPECT_TRUE(player->Start(true, false, 0, 0));
    return player;
  };
  // Freed while it plays, the player takes its handler with it.
  auto player = start_player();
  ASSERT_TRUE(host.synth.HasMarkerHandler());
  player.reset();
  EXPECT_FALSE(host.synth.HasMarkerHandler());

  // Another owner took the markers while the player still counted as
  // playing: freeing the player leaves that owner's handler in place.
  player = start_player();
  int others = 0;
  // This replaces the player's handler without telling the player, so its destructor has to find
  // out whose handler is installed before it clears anything.
  host.synth.SetMarkerHandler([&others](const std::string&, std::int64_t) { ++others; });
  player.reset();
  ASSERT_TRUE(host.synth.HasMarkerHandler());
  // The markers queued by the freed player's run are still there; they now reach the new handler,
  // which shows that it is not only present but working.
  host.synth.DeliverMarkersUpTo(2'000'000);
  EXPECT_GT(others, 0);
}

// The synthesiser belongs to the program and may go first: the player then
// finds it gone, plays nothing and is freed without touching it.
TEST(KvaPlayerRun, APlayerThatOutlivesTheSynthesiserFindsItGone) {
  // TTestHost would keep its synthesiser alive as long as the host, so this test builds the two
  // separately and can destroy the synthesiser first.
  auto synth = std::make_unique<test::TRecordingSynth>();
  test::TKvaTestHost host(*synth);
  ASSERT_TRUE(host.Load(Steps("5-3", 8)));
  host.Metronome(120, 2, 1);
  ASSERT_TRUE(host.player.Start(true, false, 0, 0));
  ASSERT_TRUE(host.player.HoldsSynthMarkers());
  // The run is still in progress here. Destroying the synthesiser must clear the player's Synth
  // pointer by itself, since nothing else tells the player.
  synth.reset();
  EXPECT_EQ(host.player.Synth, nullptr);
  EXPECT_FALSE(host.player.HoldsSynthMarkers());
  host.player.ApplyVolumes();
  host.player.ApplyTempo();
  host.player.TestInstrument();
  // Stop still returns true because the run counted as playing until now; the loss of the
  // synthesiser does not end it. A new Start is refused.
  EXPECT_TRUE(host.player.Stop());
  EXPECT_FALSE(host.player.Start(true, false, 0, 0));
}

TEST(KvaPlayerRun, StartOpensTheStreamAheadWithTheCourseSettings) {
  TTestHost host;
  host.Load(Steps("5-3", 8));
  host.Curve(3, 4, 1);
  host.cents = -15;
  // A position other than 0 shows that the opening is placed relative to where the stream stands,
  // not at fixed ticks.
  host.synth.StreamTick = 1000;
  host.synth.SetMarkerHandler([](const std::string&, std::int64_t) {});
  ASSERT_TRUE(host.player.Start(true, false, 0, 0));
  EXPECT_EQ(host.synth.StopCount, 1);
  EXPECT_EQ(host.synth.PlayCount, 1);

  // 150 ms ahead at the fresh stream's 60 beats a minute.
  const std::uint32_t o = 1000 + 150 * 720 / 1000;
  using E = test::TRecordedEvent;
  // The run number is read while the run is in progress; it is the prefix that the markers of this
  // run carry.
  const std::string run = std::to_string(host.player.RunCounter) + ":";
  auto at = [](std::uint32_t tick, const char* kind, int channel, int value) {
    return E{tick, kind, channel, 0, value, {}};
  };
  // Listed in the order of queueing, which is not the order of ticks: the tempo is queued first
  // but falls at o - 1, after the volumes at o - 3 and o - 2. All of these take effect before
  // "start" at o = 1000 + 108 = 1108. Volumes are percentages of 127, cut to whole numbers: 80 %
  // gives 101, 50 % gives 63.
  const std::vector<E> opening = {at(o - 1, "tempo", 0, 70),
                                  at(o, "program", 0, 25),
                                  at(o, "pitch", 0, -15),
                                  at(o - 3, "volume", 0, 80 * 127 / 100),
                                  at(o - 3, "volume", 15, 80 * 127 / 100),
                                  at(o - 2, "volume", 33, 50 * 127 / 100),
                                  at(o, "volume", 35, 78 * 127 / 100),
                                  at(o, "pan", 0, 0),
                                  at(o, "pan", 11, 0),
                                  at(o, "pan", 15, 0),
                                  at(o, "pan", 33, 0),
                                  at(o, "pan", 35, 0),
                                  {o, "marker", 0, 0, 0, run + "start"},
                                  {o + 1, "marker", 0, 0, 0, run + "speed_curve_x=3"}};
  // Without this check, a shorter list of events would let the range below run past its end.
  ASSERT_GE(host.synth.Events.size(), opening.size());
  EXPECT_EQ(std::vector<E>(host.synth.Events.begin(),
                           host.synth.Events.begin() + static_cast<std::ptrdiff_t>(opening.size())),
            opening);
  // The player's own handler took the place of the one installed before.
  host.synth.StreamTick = o + 1;
  host.synth.DeliverMarkersUpTo(o + 1);
  EXPECT_EQ(host.handedOn, (Texts{run + "start", run + "speed_curve_x=3"}));
}

TEST(KvaPlayerBar, MarkersGoAheadOfTheirStepFromTheThirdBeatOn) {
  struct Case {
    bool curve;
    int tempo;
    std::uint32_t lead;  // clicks
  };
  // 200 ms ahead: 240 clicks at 100 beats a minute; 720 at 300 is too far and becomes 350.
  for (const Case& c : {Case{false, 100, 240}, Case{true, 300, 350}}) {
    TTestHost host;
    Lines bar = Steps("5-3", 16);
    bar.insert(bar.begin(), ".BARSIZE=4");  // one bar of four beats
    host.Load(bar);
    if (c.curve) {
      host.Curve(3, 3, 1);
      // Set after Curve and before Start, because Start already queues the bar and works out the
      // lead from this tempo.
      host.plan.PointTempos[3] = c.tempo;
    } else {
      host.Metronome(c.tempo, 1, 1);
    }
    ASSERT_TRUE(host.player.Start(true, false, 0, 0));
    const std::uint32_t o = host.Notes(0, true).front().tick;
    // Each step's neck marker is the first marker placed for it (step 0 shares its place
    // with the bar's markers).
    std::vector<std::uint32_t> axes;
    // Indexed by step because the markers are kept in the order of queueing. By tick they can
    // cross: with a lead of 350, step 8 stands at o + 1440 - 350 = o + 1090, ahead of step 7 at o
    // + 1260.
    for (const auto& m : host.synth.OfKind("marker"))
      if (m.text.find(":axe=P") != std::string::npos) axes.push_back(m.tick);
    // All 16 markers are there without running the stream, since Start itself queues the whole
    // first bar.
    ASSERT_EQ(axes.size(), 16u) << c.tempo;
    // Step 7 is the last one of the second beat and keeps its own place, four steps to a beat
    // making 180 clicks each; the lead begins with step 8.
    EXPECT_EQ(axes[7], o + 7 * 180) << c.tempo;
    EXPECT_EQ(axes[8], o + 8 * 180 - c.lead) << c.tempo;
    EXPECT_EQ(axes[15], o + 15 * 180 - c.lead) << c.tempo;
  }
}

TEST(KvaPlayerRun, SpeedCurveRunWalksItsPointsAndEnds) {
  TTestHost host;
  host.Load(Steps("5-3", 8));
  host.Curve(3, 4, 2);
  ASSERT_TRUE(host.player.Start(true, false, 0, 0));
  EXPECT_EQ(host.synth.Speed, 10000);
  host.Run();
  EXPECT_FALSE(host.player.IsPlaying());
  // Point 3 appears twice because the opening announces it once and its first pass announces it
  // again; point 4 is announced only when it is reached.
  EXPECT_EQ(host.Markers({"speed_curve_x=", "loop=", "end"}),
            (Texts{"speed_curve_x=3", "speed_curve_x=3", "loop=1", "loop=2", "speed_curve_x=4",
                   "loop=1", "loop=2", "end"}));
  // Every bar carries the tempo of its point: 70 at point 3, 80 at point 4.
  Texts tempos;
  for (const auto& tempo : host.synth.OfKind("tempo"))
    tempos.push_back(std::to_string(tempo.value));
  // Five tempos for four bars: the first 70 belongs to the opening, then come two passes of one
  // bar at each point.
  EXPECT_EQ(tempos, (Texts{"70", "70", "70", "80", "80"}));
  // The markers the player does not act on go to the course.
  EXPECT_EQ(std::count(host.handedOn.begin(), host.handedOn.end(),
                       std::to_string(host.player.RunCounter - 1) + ":bar=1"),
            4);
}

TEST(KvaPlayerRun, HoldRepeatsTheCurrentPointUntilReleased) {
  TTestHost host;
  host.Load(Steps("5-3", 8));
  host.Curve(3, 4, 1);
  // A hold asked for before the run is not remembered; it has to be set again once the player is
  // playing.
  host.player.SetHold(true);
  EXPECT_FALSE(host.player.IsHolding());
  ASSERT_TRUE(host.player.Start(true, false, 0, 0));
  host.player.SetHold(true);
  EXPECT_TRUE(host.player.IsHolding());
  EXPECT_TRUE(host.plan.Hold);
  // Each point has a single pass here, so without the hold the run would queue only two "loop="
  // markers. Reaching five while point 3 is still the only one announced shows that the point is
  // being repeated.
  host.RunWhile([&] { return host.Markers({"loop="}).size() >= 5; });
  EXPECT_EQ(host.Markers({"speed_curve_x="}), (Texts{"speed_curve_x=3", "speed_curve_x=3"}));
  host.player.SetHold(false);
  host.Run();
  EXPECT_EQ(host.Markers({"speed_curve_x="}).back(), "speed_curve_x=4");
  // The end of the run leaves the hold cleared in both the player and the plan, so the next run
  // does not start held.
  EXPECT_FALSE(host.player.IsHolding());
  EXPECT_FALSE(host.plan.Hold);
}

TEST(KvaPlayerRun, MarkersOfAnEarlierRunAreIgnored) {
  TTestHost host;
  host.Load(Steps("5-3", 8));
  host.Metronome(100, 0, 0);
  ASSERT_TRUE(host.player.Start(true, false, 0, 0));
  const std::string old = std::to_string(host.player.RunCounter) + ":";
  ASSERT_TRUE(host.player.Stop());
  // Only the call that really stops a run returns true.
  EXPECT_FALSE(host.player.Stop());
  ASSERT_TRUE(host.player.Start(true, false, 0, 0));
  const size_t queued = host.synth.Events.size();
  // HandleMarker still returns true for a marker of the earlier run but does nothing with it: a
  // late "end" must not stop the new run, nor a late "loop=7" change its plan, and nothing is
  // queued or handed on.
  for (const std::string text : {"end", "pull", "bar=1", "loop=7"}) {
    EXPECT_TRUE(host.player.HandleMarker(old + text, 0));
  }
  EXPECT_TRUE(host.player.IsPlaying());
  EXPECT_EQ(host.synth.Events.size(), queued);
  EXPECT_TRUE(host.handedOn.empty());
  EXPECT_NE(host.plan.LoopNumber, 7);
  const std::string current = std::to_string(host.player.RunCounter) + ":";
  // The same kinds of text with the current number do take effect: "bar=" goes on to the course
  // with its prefix and lateness, "loop=" sets the plan's loop number and "end" stops the run.
  EXPECT_TRUE(host.player.HandleMarker(current + "bar=3", 42));
  EXPECT_EQ(host.handedOn, Texts{current + "bar=3"});
  EXPECT_EQ(host.lastLateness, 42);
  host.player.HandleMarker(current + "loop=7", 0);
  EXPECT_EQ(host.plan.LoopNumber, 7);
  host.player.HandleMarker(current + "end", 0);
  EXPECT_FALSE(host.player.IsPlaying());
}

TEST(KvaPlayerRun, PassesPlayOnlyTheBarsOfTheRange) {
  TTestHost host;
  host.Load(Steps("5-3", 32));  // four bars
  // The range counts bars from 0 and includes both ends, while the markers count from 1: 1 to 2
  // here comes out as "bar=2" and "bar=3". Two bars of eight steps, played twice, make the 32
  // notes checked below.
  host.tune.BarFrom = 1;
  host.tune.BarTo = 2;
  host.Metronome(100, 2, 1);
  ASSERT_TRUE(host.player.Start(true, false, 0, 0));
  host.Run();
  EXPECT_FALSE(host.player.IsPlaying());
  EXPECT_EQ(host.Markers({"loop=", "bar=", "end"}),
            (Texts{"loop=1", "bar=2", "bar=3", "loop=2", "bar=2", "bar=3", "end"}));
  EXPECT_EQ(host.Notes(0, true).size(), 32u);
}

TEST(KvaPlayerBar, ClicksFallOnTheBeatsAndTheCountInPrecedesThePull) {
  TTestHost host;
  host.Load(Steps("5-3", 8));  // two beats of four steps
  host.Metronome(100, 1, 1, 2, 0);
  ASSERT_TRUE(host.player.Start(true, false, 0, 0));
  // Releases are not filtered out, so a size of 2 also shows that the count-in queues no release
  // on this channel.
  const auto cues = host.Notes(TKvaPlayer::kCueChannel);
  ASSERT_EQ(cues.size(), 2u);
  const std::uint32_t origin = cues[0].tick;
  EXPECT_EQ(cues[1].tick, origin + 720);
  for (const auto& cue : cues) EXPECT_EQ(cue.value, 127);
  // The phrase starts when both count-in beats have passed, 2 * 720 = 1440 clicks after the first
  // cue.
  const std::uint32_t first = origin + 2 * 720;
  std::vector<std::uint32_t> clicks;
  for (const auto& click : host.Notes(TKvaPlayer::kBeatChannel)) clicks.push_back(click.tick);
  EXPECT_EQ(clicks, (std::vector<std::uint32_t>{first, first + 720}));  // steps 0 and 4
  EXPECT_EQ(host.Markers({"bar=", "cue=", "pull"}),
            (Texts{"bar=1", "cue=1.2", "cue=2.2", "cue=0.0", "pull"}));
  EXPECT_EQ(host.Markers({"beat="}), (Texts{"beat=0", "beat=0"}));
  EXPECT_EQ(host.Markers({"note="}).size(), 8u);
}

TEST(KvaPlayerBar, AHoldKeepsTheNoteAndAnEmptyStepReleasesItAClickEarly) {
  TTestHost host;
  // With one step to a beat, each step lasts 720 clicks. "-" holds the note before it and "*" is
  // an empty step.
  host.Load({".BEATDIV=1", ".BARSIZE=6", "5-3", "-", "*", "-", "5-5", "5-7"});
  host.Metronome(100, 1, 1);
  ASSERT_TRUE(host.player.Start(true, false, 0, 0));
  const auto notes = host.Notes(0);
  ASSERT_FALSE(notes.empty());
  const std::uint32_t o = notes.front().tick;
  struct Expected {
    std::uint32_t tick;
    int key, velocity;
  };
  // The release falls one click before the next step, so that a note struck there is not cut off
  // by it: step 0 ends at o + 1439, just before step 2 at o + 1440. The keys are 45 plus the fret
  // on string 5, so frets 3, 5 and 7 give 48, 50 and 52.
  const std::vector<Expected> expected = {
      {o, 48, 127},              // step 0 sounds
      {o + 2 * 720 - 1, 48, 0},  // held through step 1, released before the empty step 2
      {o + 4 * 720, 50, 127},    // the hold after an empty step stays silent
      {o + 5 * 720 - 1, 50, 0},
      {o + 5 * 720, 52, 127},
      {o + 6 * 720 - 1, 52, 0}};
  ASSERT_EQ(notes.size(), expected.size());
  for (size_t i = 0; i < notes.size(); ++i) {
    EXPECT_EQ(notes[i].tick, expected[i].tick) << i;
    EXPECT_EQ(notes[i].key, expected[i].key) << i;
    EXPECT_EQ(notes[i].value, expected[i].velocity) << i;
  }
}

TEST(KvaPlayerBar, NeckMarkersShowGhostsFingeringAndFade) {
  const std::string hand = "[FV=2,F1S=4,F1F=5,E=0]";
  struct Case {
    int tuneId;
    bool fingering;
    std::string expected;  // neck marker of step 2
  };
  // The ghosts are the bar's other steps, marked A80 and placed before the step's own mark, which
  // carries no A value. They disappear when fingering is on, and for tune 3800 even when it is
  // off. The step's own hand text passes through unchanged.
  const std::vector<Case> cases = {
      {3101, false, "axe=P5x3#A80P5x4bA80P4x3#A80P4x7#" + hand},
      {3101, true, "axe=P4x7#" + hand},
      {3800, false, "axe=P4x7#" + hand},
  };
  for (const Case& c : cases) {
    TTestHost host;
    host.fingering = c.fingering;
    host.Load({".BARSIZE=1", "5-3", "5-4", "4-7 " + hand, "4-3"}, c.tuneId);
    host.Metronome(100, 1, 1);
    ASSERT_TRUE(host.player.Start(true, false, 0, 0));
    const Texts axes = host.Markers({"axe="});
    ASSERT_EQ(axes.size(), 4u);
    EXPECT_EQ(axes[2], c.expected) << c.tuneId << " " << c.fingering;
  }
}

TEST(KvaPlayerBar, CountInPreviewFadedStepsAndTheWalkMoveTheNeckMarks) {
  const std::string hand = "[FV=2,F1S=4,F1F=5,E=0]";
  TTestHost host;
  host.Load({".BARSIZE=1", "5-3", "4-7 " + hand}, 3101);
  // Set between Load and Start, since Start queues the faded note. A fade of 50 halves the
  // loudness: 127 * 50 / 100 gives velocity 63.
  host.tune.Notes[1].Fade = 50;
  host.Metronome(100, 1, 1, 1, 0);
  ASSERT_TRUE(host.player.Start(true, false, 2, 0));
  // The first marker is the preview during the count-in, with both steps at A160. The root of 2
  // moves frets but not strings: 5-3 becomes P5x5, 4-7 becomes P4x9, and F1F=5 becomes F1F=7 while
  // F1S stays 4. The faded step also gets A127 and an ALPHA entry of the same value.
  EXPECT_EQ(host.Markers({"axe="}), (Texts{"axe=P5x5#A160P4x9#A160[FV=2,E=0]", "axe=P5x5#",
                                           "axe=P4x9#A127[FV=2,ALPHA=127,F1S=4,F1F=7,E=0]"}));
  EXPECT_EQ(host.Notes(0, true).back().value, 63);
}

TEST(KvaPlayerRun, EmptyPhraseEndsItsRun) {
  // The metronome plan sets no limit on loops or repetitions, so an empty phrase has to end the
  // run by itself; otherwise it would go round for ever without a note.
  for (bool curve : {false, true}) {
    TTestHost host;
    host.Load({});
    if (curve) {
      host.Curve(0, 2, 1);
    } else {
      host.Metronome(100, 0, 0);
    }
    ASSERT_TRUE(host.player.Start(true, false, 0, 0));
    host.Run();
    EXPECT_FALSE(host.player.IsPlaying()) << curve;
    EXPECT_EQ(host.stops, 1);
    const Texts markers = host.Markers();
    EXPECT_EQ(Texts(markers.end() - 2, markers.end()), (Texts{"axe=0[FV=2,E=0]", "end"}));
    EXPECT_EQ(std::count(markers.begin(), markers.end(), "pull"), 0);
  }
}

TEST(KvaPlayerRun, PlayAtTempoPlaysOnePassAndPutsThePlanBack) {
  TTestHost host;
  host.Load(Steps("5-3", 16));
  host.Curve(2, 5, 3);
  // Values that differ from what the single pass uses, so that the checks after the run can tell a
  // plan put back from one left changed.
  host.plan.InitialCueBeats = 2;
  host.plan.LoopCueBeats = 1;
  host.plan.Repetitions = 0;
  ASSERT_TRUE(host.player.PlayAtTempo(90));
  EXPECT_EQ(host.synth.Speed, 9000);
  host.Run();
  EXPECT_FALSE(host.player.IsPlaying());
  // The three loops and both count-ins are set aside for this pass: one loop, no cue, and the 16
  // steps give two bars.
  EXPECT_EQ(host.Markers({"loop=", "cue=", "end"}), (Texts{"loop=1", "end"}));
  EXPECT_EQ(host.Markers({"bar="}), (Texts{"bar=1", "bar=2"}));
  EXPECT_TRUE(host.plan.SpeedCurveMode);
  EXPECT_EQ(host.plan.Loops, 3);
  EXPECT_EQ(host.plan.Repetitions, 0);
  EXPECT_EQ(host.plan.InitialCueBeats, 2);
  EXPECT_EQ(host.plan.LoopCueBeats, 1);

  // Stopped early, and refused while a run is in progress.
  host.Metronome(120, 0, 0);
  ASSERT_TRUE(host.player.PlayAtTempo(60));
  // The refused call must not save the plan a second time: it would save the temporary tempo 60,
  // and Stop would then put back 60 instead of 120.
  EXPECT_FALSE(host.player.PlayAtTempo(70));
  EXPECT_EQ(host.plan.MetronomeTempo, 60);
  host.player.Stop();
  EXPECT_EQ(host.plan.MetronomeTempo, 120);
  EXPECT_EQ(host.plan.Repetitions, 0);
  EXPECT_EQ(host.plan.Loops, 0);
}

TEST(KvaPlayerRun, TempoAndVolumesApplyAtOnceWhilePlaying) {
  TTestHost host;
  host.Load(Steps("5-3", 8));
  host.Curve(0, 1, 1);
  // Outside a run ApplyVolumes sends nothing; the next Start queues the volumes anyway.
  host.player.ApplyVolumes();
  EXPECT_TRUE(host.synth.OfKind("volume_now").empty());
  ASSERT_TRUE(host.player.Start(true, false, 0, 0));
  host.plan.MetronomeTempo = 150;
  host.player.ApplyTempo();
  EXPECT_EQ(host.synth.Speed, 10000);  // curve mode: no change
  host.player.Stop();

  host.Metronome(100, 0, 0);
  ASSERT_TRUE(host.player.Start(true, false, 0, 0));
  host.plan.MetronomeTempo = 130;
  host.player.ApplyTempo();
  EXPECT_EQ(host.synth.Speed, 13000);
  const int sends = host.synth.SendCount;
  host.player.ApplyVolumes();
  // The four channel volumes go out together in a single send.
  EXPECT_EQ(host.synth.SendCount, sends + 1);
  std::vector<std::pair<int, int>> volumes;
  for (const auto& v : host.synth.OfKind("volume_now")) volumes.emplace_back(v.channel, v.value);
  EXPECT_EQ(
      volumes,
      (std::vector<std::pair<int, int>>{
          {0, 80 * 127 / 100}, {15, 80 * 127 / 100}, {33, 50 * 127 / 100}, {35, 80 * 127 / 100}}));
}

TEST(KvaPlayerShift, PassesWalkTheNeckAndStayOnIt) {
  struct Case {
    // A pass is shifted by `root` at first, then climbs one fret a pass to root + width and comes
    // back, without repeating the turning points. Nothing may go above fret 24: with highest fret
    // 23 only a shift of 1 fits, and a root of 5 with highest fret 22 is cut to 24 - 22 = 2, which
    // leaves no room to walk.
    int root, width, highestFret;
    std::vector<int> shifts;
  };
  const std::vector<Case> cases = {
      {0, 3, 5, {0, 1, 2, 3, 2, 1, 0, 1}},
      {2, 2, 10, {2, 3, 4, 3, 2, 3}},
      {0, 3, 23, {0, 1, 0, 1, 0}},  // only one fret of room
      {0, 3, 24, {0, 0, 0}},        // none at all
      {5, 2, 22, {2, 2, 2}},        // the root itself is too high
      {5, 0, 22, {2, 2, 2}},        // also without a walk
      {4, 0, 10, {4, 4, 4}},
  };
  for (const Case& c : cases) {
    TTestHost host;
    // A single step in a bar of one beat gives exactly one note a pass, so the list of notes is
    // the list of shifts.
    host.Load({".BARSIZE=1", ".BEATDIV=1", "1-" + std::to_string(c.highestFret)});
    host.Metronome(100, 0, 0);
    ASSERT_TRUE(host.player.Start(true, false, c.root, c.width));
    host.RunWhile([&] { return host.Notes(0, true).size() >= c.shifts.size(); });
    host.player.Stop();
    std::vector<int> shifts;
    // The open first string is key 64, so taking away 64 and the written fret leaves the shift.
    for (const auto& note : host.Notes(0, true)) shifts.push_back(note.key - 64 - c.highestFret);
    ASSERT_GE(shifts.size(), c.shifts.size());
    // More passes than needed may have been queued when the loop stopped, so the extra ones are
    // dropped before the comparison.
    shifts.resize(c.shifts.size());
    EXPECT_EQ(shifts, c.shifts) << c.root << "/" << c.width << "/" << c.highestFret;
  }
}

TEST(KvaPlayerSounds, TestSoundsPlaySevenSecondsOnTheirChannels) {
  TTestHost host;
  struct Case {
    std::function<void()> play;
    // A program of -1 means that the sound must not set one; its volume is checked instead.
    int channel, key, program, bend;
  };
  const std::vector<Case> cases = {
      {[&] { host.player.PlayReferenceNote(45, 2, -30); }, 11, 47, 24, -30},
      {[&] { host.player.TestInstrument(); }, 15, 60, 25, 0},
      {[&] { PlayMetronomeSample(host); }, 35, 76, -1, 0},
  };
  for (const Case& c : cases) {
    // One host serves all the cases, so only events from this index on belong to the current
    // sound.
    const size_t before = host.synth.Events.size();
    c.play();
    auto of = [&](const std::string& kind) {
      std::vector<test::TRecordedEvent> out;
      for (size_t i = before; i < host.synth.Events.size(); ++i)
        if (host.synth.Events[i].kind == kind) out.push_back(host.synth.Events[i]);
      return out;
    };
    std::vector<test::TRecordedEvent> notes;
    for (const auto& e : of("note"))
      if (e.channel == c.channel) notes.push_back(e);
    ASSERT_EQ(notes.size(), 2u) << c.channel;
    EXPECT_EQ(notes[0].key, c.key);
    EXPECT_EQ(notes[0].value, 120);
    EXPECT_EQ(notes[1].value, 0);
    // Seven beats of 720 ticks; at the tempo of 60 checked at the end, a beat lasts one second,
    // which makes seven seconds.
    EXPECT_EQ(notes[1].tick - notes[0].tick, 7u * 720);
    const auto programs = of("program");
    if (c.program >= 0) {
      ASSERT_EQ(programs.size(), 1u);
      EXPECT_EQ(programs[0].channel, c.channel);
      EXPECT_EQ(programs[0].value, c.program);
      // at() throws if no such event was recorded, which fails the test instead of reading past
      // the end of an empty list.
      EXPECT_EQ(of("pitch").at(0).value, c.bend);
    } else {
      EXPECT_TRUE(programs.empty());
      EXPECT_EQ(of("volume").at(0).value, 80 * 127 / 100);
    }
    EXPECT_EQ(of("tempo").at(0).value, 60);
  }
}

}  // namespace
}  // namespace orv
