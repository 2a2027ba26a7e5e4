/*
 * Drives the course administrator through its calls and links, then checks what leaves it:
 * settings files on disk, codes the owner receives, events given to the synthesiser, and the
 * global tune. The fixture provides the administrator, the owner, the synthesiser and a clock, so
 * a delayed save needs the clock advanced and then a TimerTick. Several tests clear owner->codes
 * just before the step they measure, because earlier steps send codes too. SpeedPlan is the
 * administrator's live plan: fields set there take effect in the next GetPassPlan or Start.
 * DestroyAdmin is itself a tested step, as it writes pending settings and detaches from the
 * synthesiser.
 */
#include "speedcourse/pages/KvaAdmin.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Files.h"
#include "foundation/ResourcePacker.h"
#include "foundation/Resources.h"
#include "foundation/xml/XmlFile.h"
#include "online/OrvSyncFile.h"
#include "platform/AudioDecoder.h"
#include "sound/clips/AudioClip.h"
#include "sound/clips/ClipsFile.h"
#include "speedcourse/KvaCourse.h"
#include "tests/speedcourse/pages/KvaAdminTestSupport.h"

namespace orv::test {
namespace {

using Codes = std::vector<int64_t>;

// An empty part is found in any text, so a check made with one would prove nothing.
bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// ---- settings ----

TEST_F(KvaAdminTest, SettingsReadDefaultsAndTheAudioVolumeIsClamped) {
  // Text written straight into this tree goes round the setters, so the getters meet values as a
  // settings file could hold them.
  TXMLNode* local = admin->GetDataFile();
  EXPECT_EQ(admin->GetActiveView(), kvaViewCourse) << "missing";
  // A stored 0 names no view and has to give the course view, just as a missing key does.
  local->FindPath("active_view")->SetText("0");
  EXPECT_EQ(admin->GetActiveView(), kvaViewCourse) << "stored as 0";
  struct {
    const char* stored;
    int read;
  } const volumes[] = {{"150", 100}, {"-3", 0}, {"70", 70}, {"loud", 55}};
  // Numbers out of range go to the nearest limit, so 150 reads as 100 and -3 as 0. Text that is no
  // number reads as 55, not as 0, so a damaged entry doesn't mute the sound.
  for (const auto& c : volumes) {
    local->FindPath("vol_audio")->SetText(c.stored);
    EXPECT_EQ(admin->GetAudioVolume(), c.read) << c.stored;
  }
  // Nothing in this test has stored these keys, so the getters answer with their defaults.
  EXPECT_EQ(admin->GetLoopTo(), 99);
  EXPECT_EQ(admin->GetAxePatch(), 25);
  EXPECT_EQ(admin->GetMetronomeNote(), 76);
  EXPECT_TRUE(admin->GetDrillFingering());
}

// The shift settings are kept per drill, with the drill's number in the tag, as in
// shift_root_3101. Without a drill there is no such tag, so the setters must change neither the
// store nor the player.
TEST_F(KvaAdminTest, ShiftKeysNeedAChosenDrill) {
  admin->SetShiftRoot(3);
  admin->SetShiftAuto(2);
  EXPECT_EQ(admin->GetShiftRoot(), 0);
  EXPECT_EQ(admin->GetShiftAuto(), 0);
  EXPECT_EQ(admin->Player->ShiftRoot, 0) << "the player hears nothing";
  EXPECT_EQ(admin->Player->ShiftAuto, 0);
  // Searching for the bare prefix also catches a tag made with drill number 0.
  EXPECT_FALSE(Has(admin->SyncData->GetSource(), "shift_")) << admin->SyncData->GetSource();

  ChooseDrill(3101);
  admin->SetShiftRoot(3);
  EXPECT_EQ(admin->GetShiftRoot(), 3);
  EXPECT_EQ(admin->Player->ShiftRoot, 3);
  EXPECT_TRUE(Has(SyncedDisk(), "<shift_root_3101>3</shift_root_3101>"));
}

TEST_F(KvaAdminTest, KeysSavedAtOnceAreOnDiskAndVolumesFollowLater) {
  // Each of these is on disk without a timer tick, and in a different file: the loop start in the
  // local one, the tuning in the synced one.
  admin->SetLoopFrom(5);
  admin->SetTuningCents(10);
  EXPECT_TRUE(Has(Disk(LocalFile()), "<fb_from>5</fb_from>"));
  EXPECT_TRUE(Has(SyncedDisk(), "<cents>10</cents>"));

  // The clock stands still until the first Advance, so the save is due somewhere between 399000
  // and 401000 clock units after this call. The ticks at 0 and 399000 must write nothing; the one
  // at 401000 must.
  admin->SetLeadVolume(60);
  admin->TimerTick(nullptr);
  EXPECT_FALSE(Has(Disk(LocalFile()), "vol_lead")) << "a delayed save waits";
  clock.Advance(399 * 1000);
  admin->TimerTick(nullptr);
  EXPECT_FALSE(Has(Disk(LocalFile()), "vol_lead"));
  clock.Advance(2 * 1000);
  admin->TimerTick(nullptr);
  EXPECT_TRUE(Has(Disk(LocalFile()), "<vol_lead>60</vol_lead>"));

  // No tick follows this change, so only the administrator's destruction can bring it to disk.
  admin->SetMetronomeVolume(30);
  const std::string file = LocalFile();
  DestroyAdmin();
  EXPECT_TRUE(Has(Disk(file), "<vol_mm>30</vol_mm>")) << "written when the administrator goes";
}

// The learner sets the course's first settings while the sync writes the
// first ones another computer chose: at the release the file holds each
// setting once, the learner's, and the course reads it.
TEST_F(KvaAdminTest, FirstSettingsMadeWhileTheSyncWritesAreWrittenOnce) {
  const std::string file = SyncedFile();
  // Saves into the synced file's folder are held from here until ReleaseSaves, so the learner's
  // four changes and the other computer's text meet in the same file.
  HoldSaves(std::filesystem::path(file).parent_path().string(), MergeHeldSave);
  admin->SetMetronomeNote(40);
  admin->SetAxeView(2);
  admin->SetTuningCents(10);
  admin->SetProfileFingering(false);
  // Joining at once fixes the order: this write has returned before the release. Its values 50, 1,
  // -5 and 1 all differ from the learner's 40, 2, 10 and 0, so the getters at the end show which
  // side won.
  std::thread([&] {
    EXPECT_TRUE(
        SaveFileText("<app_data_sync><mm><note>50</note></mm><axe><view>1</view></axe>"
                     "<tuning><cents>-5</cents></tuning><profile_fingering>1</profile_fingering>"
                     "</app_data_sync>",
                     file));
  }).join();
  EXPECT_TRUE(ReleaseSaves().empty());
  const std::string written = SyncedDisk();
  for (const char* tag : {"<note>", "<view>", "<cents>", "<profile_fingering>"}) {
    size_t count = 0;
    // Counts opening tags by searching on from one character past each hit; a merge that kept both
    // sides would give 2.
    for (size_t at = written.find(tag); at != std::string::npos; at = written.find(tag, at + 1))
      ++count;
    EXPECT_EQ(count, 1u) << tag << "\n" << written;
  }
  EXPECT_EQ(admin->GetMetronomeNote(), 40);
  EXPECT_EQ(admin->GetAxeView(), 2);
  EXPECT_EQ(admin->GetTuningCents(), 10);
  EXPECT_FALSE(admin->GetProfileFingering());
}

// ---- drills ----

TEST_F(KvaAdminTest, CloseDrillNeedsADrillAndTellsTheOwnerInOrder) {
  admin->SetActiveView(kvaViewDrills);
  // Changing the view sends codes of its own, which would hide whether the refused CloseDrill sent
  // any.
  owner->codes.clear();
  EXPECT_FALSE(admin->CloseDrill());
  EXPECT_TRUE(owner->codes.empty());

  ChooseDrill(3101);
  EXPECT_TRUE(admin->CloseDrill());
  // The whole list is compared, so a code that is added, lost or moved fails the test.
  EXPECT_EQ(owner->codes, (Codes{102, 120, 103, kKvaRefreshButtons}));
  EXPECT_EQ(admin->DrillId, 0);
  // With false the lookup doesn't create the node, so a null result proves it is gone.
  EXPECT_EQ(admin->GetDataFile()->FindNode("last_drills_cmd", false), nullptr);
}

TEST_F(KvaAdminTest, DemoTuneGrowsWithTheTempoAndFadesOverItsLastEightNotes) {
  struct {
    int tempo, notes;
  } const cases[] = {{120, 24}, {121, 26}, {181, 32}};
  // 120 and 121 lie on either side of a step: one beat more lengthens the tune from 24 to 26
  // notes.
  for (const auto& c : cases) {
    admin->BuildDemoTune(c.tempo);
    // Entries with a Note below 10 don't count as notes of the tune; the playback test further
    // down uses the same limit to find the first note that sounds.
    const auto count = std::count_if(KvaTune->Notes.begin(), KvaTune->Notes.end(),
                                     [](const TNoteRec& n) { return n.Note >= 10; });
    EXPECT_EQ(count, c.notes) << c.tempo;
    EXPECT_EQ(KvaTune->TuneID, 3505);
    // FadeStart counts from 1: the marker stands before the last eight notes.
    EXPECT_EQ(KvaTune->FadeStart, static_cast<int>(KvaTune->Notes.size()) - 8 + 1) << c.tempo;
    EXPECT_EQ(KvaTune->CueBeats, 0);
  }
}

TEST_F(KvaAdminTest, SoloViewReloadsThePoolAndRewritesItsScoreEveryTime) {
  admin->SetActiveView(kvaViewSolo);
  EXPECT_EQ(KvaTune->TuneID, 4000);
  TXMLNode* score = admin->GetDrillNode()->FindPath("score");
  EXPECT_FALSE(score->GetText().empty());
  // If entering the view again kept a score that is already there, this text would survive.
  score->SetText("stale");
  admin->LoadFingeringDrill();
  admin->SetActiveView(kvaViewSolo);
  EXPECT_EQ(KvaTune->TuneID, 4000);
  EXPECT_NE(score->GetText(), "stale");
  // The view is stored as its number, 4 for the solo view, and is on disk without a timer tick.
  EXPECT_TRUE(Has(Disk(LocalFile()), "<active_view>4</active_view>"));
}

TEST_F(KvaAdminTest, StripFingeringDependsOnTheViewAndItsFlag) {
  // Only the bracketed group is removed. The spaces before and after it stay, which is why the
  // stripped text has two in a row.
  const std::string marks = "5-3 [FV=2,F1S=5] x";
  // With all three flags off, the course and media views still keep the marks, since no flag
  // governs them.
  admin->SetDrillFingering(false);
  admin->SetSoloFingering(false);
  admin->SetProfileFingering(false);
  struct {
    int view;
    bool strip;
  } const cases[] = {{kvaViewCourse, false},
                     {kvaViewProfile, true},
                     {kvaViewDrills, true},
                     {kvaViewSolo, true},
                     {kvaViewMedia, false}};
  for (const auto& c : cases) {
    // Setting the number in the tree, not through SetActiveView, changes what StripFingering looks
    // up without switching the page.
    admin->GetDataFile()->FindPath("active_view")->SetAsInteger(c.view);
    std::string text = marks;
    admin->StripFingering(text);
    EXPECT_EQ(text, c.strip ? "5-3  x" : marks) << "view " << c.view;
  }
  admin->SetDrillFingering(true);
  admin->GetDataFile()->FindPath("active_view")->SetAsInteger(kvaViewDrills);
  std::string text = marks;
  admin->StripFingering(text);
  EXPECT_EQ(text, marks);
}

TEST_F(KvaAdminTest, RandomDrillPagesAreBuiltAgainAfterClosing) {
  ChooseDrill(3601, "Random");
  TXMLNode* node = admin->GetDrillNode();
  ASSERT_EQ(node->Tag(), "Drill3601");
  EXPECT_FALSE(node->GetPathText("score").empty());
  EXPECT_FALSE(node->GetPathText("tune").empty());
  EXPECT_GT(KvaTune->NoteCount, 0);
  EXPECT_TRUE(Has(KvaTune->Description, "Back to Drills list") || !KvaTune->Description.empty());

  ASSERT_TRUE(admin->CloseDrill());
  // Closing empties the node but doesn't remove it, so the pointer taken before is still good
  // here.
  EXPECT_EQ(node->Count(), 0) << "the random drill's pieces are cleared";
  // The cleared node has nothing left to reuse, so a score and tune found now must have been made
  // by this second choice.
  ChooseDrill(3601, "Random");
  EXPECT_FALSE(admin->GetDrillNode()->GetPathText("score").empty());
  EXPECT_FALSE(admin->GetDrillNode()->GetPathText("tune").empty());
}

// ---- playback ----

TEST_F(KvaAdminTest, CueAndBarMarkersSetWhatThePageShows) {
  // A cue marker holds the beat and the number of beats, and the page shows the beats left, this
  // one included: 1.4 gives 4 - 1 + 1 = 4 and 4.4 gives 1. The pair 0.0 is a case of its own that
  // shows 0, where the formula would give 1.
  struct {
    const char* marker;
    int cue;
  } const cues[] = {{"1:cue=1.4", 4}, {"1:cue=4.4", 1}, {"1:cue=0.0", 0}};
  for (const auto& c : cues) {
    admin->HandleBarCueMarker(c.marker, 0);
    EXPECT_EQ(admin->CueCount, c.cue) << c.marker;
  }
  EXPECT_EQ(owner->codes, (Codes{124, 124, 124}));
  owner->codes.clear();
  admin->HandleBarCueMarker("3:bar=12", 0);
  EXPECT_EQ(admin->CurrentBar, 12);
  EXPECT_EQ(owner->codes, (Codes{123}));
  owner->codes.clear();
  // A number with a letter after it, letters alone and an empty value are each ignored whole: no
  // exception, no code to the owner, and the bar stays at 12.
  for (const char* bad : {"x:bar=1z", "x:cue=a.b", "x:bar="}) {
    EXPECT_NO_THROW(admin->HandleBarCueMarker(bad, 0)) << bad;
  }
  EXPECT_EQ(admin->CurrentBar, 12);
  EXPECT_TRUE(owner->codes.empty());
}

TEST_F(KvaAdminTest, PassPlanFollowsTheModeLoopsAndHold) {
  TSpeedCurveData& plan = *admin->SpeedPlan;
  const auto finishedAt = [&](int pass) {
    int tempo = 0;
    bool next = false, finished = false;
    admin->GetPassPlan(pass, tempo, next, finished);
    return finished;
  };
  // Curve mode, held: never the next point.
  plan.SpeedCurveMode = true;
  // One loop for each point would move on after every pass, so it is Hold alone that keeps the
  // tempo at 60 for all five.
  plan.Loops = 1;
  plan.Hold = true;
  for (int pass = 1; pass <= 5; ++pass) {
    int tempo = 0;
    // Both start as true so that the checks fail unless GetPassPlan really writes them.
    bool next = true, finished = true;
    admin->GetPassPlan(pass, tempo, next, finished);
    EXPECT_FALSE(next);
    EXPECT_FALSE(finished);
    EXPECT_EQ(tempo, 60);
  }
  // With the hold released and one loop per point, the second pass already asks for the next
  // point.
  plan.Hold = false;
  {
    int tempo = 0;
    bool next = false, finished = false;
    admin->GetPassPlan(2, tempo, next, finished);
    EXPECT_TRUE(next);
  }
  // Metronome mode: the learner's loops end the run; 0 loops is non-stop.
  struct {
    // lastPass is the highest pass that must still play. Three loops end at pass 4 whether
    // Repetitions is 0 or 5, and the run without an end is tried up to pass 1000.
    int loops, repetitions, lastPass;
  } const runs[] = {{3, 0, 3}, {3, 5, 3}, {0, 0, 1000}};
  plan.SpeedCurveMode = false;
  plan.MetronomeTempo = 90;
  for (const auto& r : runs) {
    plan.Loops = r.loops;
    plan.Repetitions = r.repetitions;
    for (int pass = 1; pass <= r.lastPass; ++pass)
      ASSERT_FALSE(finishedAt(pass)) << r.loops << " loops, pass " << pass;
    if (r.loops > 0) {
      EXPECT_TRUE(finishedAt(r.lastPass + 1)) << r.loops << " loops";
    }
  }
}

TEST_F(KvaAdminTest, PlayAtTempoPlaysOnePassAndAProfileRunIgnoresTheLearnersLoops) {
  TSpeedCurveData& plan = *admin->SpeedPlan;
  plan.SpeedCurveMode = false;
  // Three loops in the plan would allow a second pass, so its end below shows that PlayAtTempo
  // sets its own limit while it plays.
  plan.Loops = 3;
  plan.Repetitions = 0;
  admin->BuildDemoTune(120);
  ASSERT_TRUE(admin->Player->PlayAtTempo(120));
  int tempo = 0;
  bool next = false, finished = false;
  admin->GetPassPlan(1, tempo, next, finished);
  EXPECT_FALSE(finished);
  EXPECT_EQ(tempo, 120);
  admin->GetPassPlan(2, tempo, next, finished);
  EXPECT_TRUE(finished);
  admin->Stop();
  EXPECT_EQ(plan.Loops, 3) << "the plan is put back";

  admin->SetActiveView(kvaViewProfile);
  ASSERT_TRUE(admin->HandleLink("kva:profile_ready=1"));
  ASSERT_TRUE(admin->ProfileStartOrRaise());
  ASSERT_TRUE(admin->Player->IsPlaying());
  // The plan still holds three loops from above, so 50 unfinished passes show that a profile run
  // doesn't count them.
  for (int pass = 1; pass <= 50; ++pass) {
    admin->GetPassPlan(pass, tempo, next, finished);
    ASSERT_FALSE(finished) << pass;
  }
}

TEST_F(KvaAdminTest, StartPlaysTheChosenDrillTransposedAndStopEndsIt) {
  ChooseDrill(3101);
  admin->SetTuningSemitones(2);
  EXPECT_TRUE(admin->CanStart());
  ASSERT_TRUE(admin->Start());
  EXPECT_EQ(owner->codes.front(), 112);
  EXPECT_TRUE(owner->Received(123));
  EXPECT_TRUE(admin->IsRunning());
  EXPECT_FALSE(admin->CanStart());
  const std::vector<int> keys = PhraseKeys();
  ASSERT_FALSE(keys.empty());
  // The tune may open with entries that don't sound, so the first note is searched for and not
  // taken from index 0.
  const TNoteRec* first = nullptr;
  for (const TNoteRec& n : KvaTune->Notes)
    if (n.Note >= 10) {
      first = &n;
      break;
    }
  ASSERT_NE(first, nullptr);
  // The synthesiser gets the written note plus the two semitones of tuning, so a written 40 would
  // arrive as 42; the tune itself stays as written.
  EXPECT_EQ(keys.front(), first->Note + 2);

  // The bar markers reach the page through the administrator.
  owner->codes.clear();
  // Markers reach the administrator only when the test delivers them, here up to where playback
  // stands.
  synth.DeliverMarkersUpTo(synth.CursorTick());
  EXPECT_TRUE(owner->Received(123));
  EXPECT_GE(admin->CurrentBar, 1);

  owner->codes.clear();
  EXPECT_TRUE(admin->Stop());
  EXPECT_FALSE(admin->IsRunning());
  EXPECT_EQ(admin->CurrentBar, -1);
  // An exact count, because a stop announced twice would be as wrong as one never announced.
  EXPECT_EQ(std::count(owner->codes.begin(), owner->codes.end(), 109), 1);
}

TEST_F(KvaAdminTest, AMetronomeRunEndsAfterTheLearnersLoopsAndZeroLoopsIsNonStop) {
  ChooseDrill(3101);
  TSpeedCurveData& plan = *admin->SpeedPlan;
  for (const int loops : {2, 0}) {
    plan.SpeedCurveMode = false;
    plan.MetronomeTempo = 200;
    plan.Loops = loops;
    plan.Repetitions = 0;
    // Without cue beats the passes follow one another with no count-in between them.
    plan.InitialCueBeats = plan.LoopCueBeats = 0;
    // Events of both runs collect in one list, so the count of passes has to start where this run
    // begins.
    const size_t first = synth.Events.size();
    ASSERT_TRUE(admin->Start()) << loops;
    PlayFor(400000);
    const int passes = PassesSince(first);
    if (loops > 0) {
      EXPECT_FALSE(admin->Player->IsPlaying()) << "two loops, then the end";
      EXPECT_EQ(passes, 2);
    } else {
      EXPECT_TRUE(admin->Player->IsPlaying()) << "non-stop";
      EXPECT_GT(passes, 2);
      admin->Stop();
    }
  }
}

TEST_F(KvaAdminTest, ClosingWhileADrillPlaysLeavesTheSynthesiserWithoutAHandler) {
  ChooseDrill(3101);
  ASSERT_TRUE(admin->Start());
  ASSERT_TRUE(synth.HasMarkerHandler());
  // Starting may already have stopped the synthesiser, so the count is compared with its value
  // just before the destruction.
  const int stops = synth.StopCount;
  DestroyAdmin();
  EXPECT_GT(synth.StopCount, stops) << "the synthesiser stops first";
  EXPECT_FALSE(synth.HasMarkerHandler());
  EXPECT_EQ(KvaAdmin, nullptr);
  EXPECT_EQ(KvaTune, nullptr);
  // Markers still waiting after the administrator is gone must find no handler; one left in place
  // would call into a destroyed object.
  synth.DeliverMarkersUpTo(synth.CursorTick());
}

TEST_F(KvaAdminTest, StepBackLeavesTheProfileThenStopsThenClosesTheDrill) {
  admin->SetActiveView(kvaViewProfile);
  admin->HandleLink("kva:profile_ready=2");
  // Each call undoes one thing, the innermost first, and says whether there was anything to undo.
  // That is why the drill is still open after the call that stops playback.
  EXPECT_TRUE(admin->StepBack());
  EXPECT_TRUE(admin->GetProfile()->NoProfileChosen());
  ChooseDrill(3101);
  ASSERT_TRUE(admin->Start());
  EXPECT_TRUE(admin->StepBack()) << "stops";
  EXPECT_EQ(admin->DrillId, 3101);
  EXPECT_TRUE(admin->StepBack()) << "closes the drill";
  EXPECT_EQ(admin->DrillId, 0);
  EXPECT_FALSE(admin->StepBack());
}

TEST_F(KvaAdminTest, MediaViewStartsWithAClipSelectionAboveOneSecond) {
  const std::string wav = Path("clip.wav");
  std::vector<std::int16_t> samples(3 * 8000, 0);
  ASSERT_TRUE(audio::WriteAudioFile(wav, audio::AudioFileFormat::Wav, 8000, 1, samples));
  TAudioClip* clip = admin->ClipList->AddClip(wav, "clip", nullptr);
  ASSERT_NE(clip, nullptr);
  admin->ClipList->SelectClip(clip);
  admin->SetActiveView(kvaViewMedia);
  clip->SetMarkValue(kMarkClipStart, 0);
  bool saw1000 = false, saw1001 = false;
  // At the file's 8000 samples a second a millisecond is 8 samples, so moving the end one sample
  // at a time meets both 1000 and 1001 ms. The limit is exclusive: 1000 can't start, 1001 can.
  for (std::int64_t end = clip->MsToSamples(990); end < clip->MsToSamples(1020); ++end) {
    clip->SetMarkValue(kMarkClipEnd, end);
    const std::int64_t ms = clip->GetSelectionMs();
    if (ms == 1000) {
      saw1000 = true;
      EXPECT_FALSE(admin->CanStart()) << end;
    } else if (ms == 1001) {
      saw1001 = true;
      EXPECT_TRUE(admin->CanStart()) << end;
    }
  }
  // Without this the checks in the loop could pass simply by never being reached.
  EXPECT_TRUE(saw1000 && saw1001);

  owner->codes.clear();
  EXPECT_FALSE(admin->Start());
  EXPECT_EQ(owner->codes, (Codes{112, 110, kKvaRefreshButtons}));
}

}  // namespace
}  // namespace orv::test

namespace orv::test {
namespace {

// A learner's session: a chosen drill, a solo loop, a metronome run that ends
// after its loops and a profile measurement; then everything is on disk.
TEST_F(KvaAdminTest, ASessionEndsWithTheHistoriesAndSettingsInTheUsersFiles) {
  ChooseDrill(3201, "Eighths and sixteenths");
  // The module keeps the drill's plan in the drill history.
  TKvaDrills* drills = admin->GetDrillHistory();
  // This 96 is looked for in the history files at the end.
  drills->AddRecent("3201")->SetAttr("mm", "96");
  drills->StoreCurrentDrill();
  TSpeedCurveData& plan = *admin->SpeedPlan;
  plan.PointTempos.assign(18, 0);
  // Fills points 0 to 16 with 60, 65 and so on up to 140, leaving the last of the 18 at 0. The run
  // uses points 0 to 2, so it plays at 60, 65 and 70.
  for (int i = 0; i <= 16; ++i) plan.PointTempos[i] = 60 + 5 * i;
  plan.StartPoint = 0;
  plan.EndPoint = 2;
  plan.Loops = 1;
  ASSERT_TRUE(admin->Start());
  PlayFor(400000);
  EXPECT_FALSE(admin->Player->IsPlaying()) << "three points of one pass each";
  EXPECT_GT(PhraseKeys().size(), 30u);

  admin->SetActiveView(kvaViewSolo);
  // The two clicks set the loop's first and last bar, which the local file must hold at the end as
  // fb_from 2 and fb_to 3.
  ASSERT_TRUE(admin->HandleLink("kva:bar_click_left=2"));
  ASSERT_TRUE(admin->HandleLink("kva:bar_click_right=3"));
  plan.SpeedCurveMode = false;
  plan.MetronomeTempo = 180;
  plan.Loops = 2;
  plan.InitialCueBeats = plan.LoopCueBeats = 0;
  const size_t first = synth.Events.size();
  ASSERT_TRUE(admin->Start());
  PlayFor(400000);
  EXPECT_FALSE(admin->Player->IsPlaying());
  EXPECT_EQ(PassesSince(first), 2);

  admin->SetActiveView(kvaViewProfile);
  ASSERT_TRUE(admin->HandleLink("kva:profile_ready=4"));
  // The solo run left 180 in the plan. Starting the measurement has to bring the tempo below 50,
  // or the loop after it would not run and the first mark would not be 50.
  ASSERT_TRUE(admin->ProfileStartOrRaise());
  while (plan.MetronomeTempo < 50) ASSERT_TRUE(admin->ProfileStartOrRaise());
  PlayFor(2000);
  ASSERT_TRUE(admin->ProfileMark());
  while (plan.MetronomeTempo < 70) ASSERT_TRUE(admin->ProfileStartOrRaise());
  // The first mark, at 50, leaves the measurement running; this second one, at 70, completes it
  // and stops the player. Together they are the P4M50,70 sought in the history.
  ASSERT_TRUE(admin->ProfileMark());
  EXPECT_FALSE(admin->Player->IsPlaying());

  const std::string local = LocalFile();
  const std::string synced = SyncedFile();
  DestroyAdmin();
  std::string history;
  // Paths and contents go into one text, so the checks below can look for a folder name and for a
  // stored value alike.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(Path("history/")))
    if (entry.is_regular_file())
      history += entry.path().string() + "\n" + ReadBytes(entry.path()) + "\n";
  EXPECT_TRUE(Has(history, "kva_profile/C17_")) << history;
  EXPECT_TRUE(Has(history, "kva_drills/C17_")) << history;
  EXPECT_TRUE(Has(history, "P4M50,70"));
  EXPECT_TRUE(Has(history, "96")) << history;
  EXPECT_TRUE(Has(ReadBytes(local), "<fb_from>2</fb_from>"));
  EXPECT_TRUE(Has(ReadBytes(local), "<fb_to>3</fb_to>"));
  EXPECT_TRUE(Has(ReadBytes(local), "<last_drill>3201</last_drill>"));
  EXPECT_TRUE(Has(ReadBytes(local), "<active_view>2</active_view>"));
  EXPECT_TRUE(std::filesystem::exists(synced));
}

}  // namespace
}  // namespace orv::test

namespace orv::test {
namespace {

// The course's recorded examples come from the resource store.
TEST_F(KvaAdminTest, PlayClipLoadsOnceAndRestartsAPlayingClip) {
  const std::filesystem::path source = Path("resources");
  std::filesystem::create_directories(source / "kva" / "clips");
  // One second of sound at 44100 samples a second, which is why the loaded clip must last more
  // than 900 ms.
  std::vector<std::int16_t> samples(44100, 0);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<std::int16_t>((i % 100) * 50);
  // Named as the course names its clips; the decoder reads the contents.
  ASSERT_TRUE(audio::WriteAudioFile((source / "kva" / "clips" / "tone.mp3").string(),
                                    audio::AudioFileFormat::Wav, 44100, 1, samples));
  // A second entry: a database of one short name is too small to be taken for one.
  WriteBytes(source / "kva" / "clips" / "readme.txt", "The course's recorded examples.");
  std::vector<TResourceEntry> entries;
  std::string error;
  ASSERT_TRUE(CollectResourceFiles(source.string(), {}, entries, error)) << error;
  TResourcePackOptions plain;
  plain.compress_index = false;
  const std::string index = Path("common.dbx");
  ASSERT_TRUE(WriteResourceDatabase(entries, index, plain, error)) << error;
  TResources store(index);
  ASSERT_TRUE(store.IsOpen());
  // The store is a local object, so the global pointer has to be put back before the test returns
  // and the store is destroyed.
  TResources* saved = Resources;
  Resources = &store;

  admin->PlayClip("missing.mp3");
  EXPECT_EQ(admin->CourseClip, nullptr) << "an unknown name plays nothing";
  // Set while no clip is loaded, so the volume of 40 found later must have been applied when the
  // clip was loaded.
  admin->SetAudioVolume(40);
  // The link gives the name without its ending; the loaded clip is known as tone.mp3.
  ASSERT_TRUE(admin->HandleLink("kva:clip=tone"));
  ASSERT_NE(admin->CourseClip, nullptr);
  EXPECT_EQ(admin->CourseClipLoads, 1);
  EXPECT_EQ(admin->GetCourseClipName(), "tone.mp3");
  EXPECT_GT(admin->CourseClip->GetLengthMs(), 900);
  EXPECT_EQ(admin->CourseClip->GetVolume(), 40);
  EXPECT_TRUE(admin->CourseClip->IsPlaying());
  // This measures real time, not the fixture's clock, because PlayClip itself waits between
  // stopping the clip and playing it again.
  QElapsedTimer waited;
  waited.start();
  admin->PlayClip("tone.mp3");
  EXPECT_GE(waited.elapsed(), 240) << "stopped, then a pause before it plays again";
  EXPECT_EQ(admin->CourseClipLoads, 1);
  EXPECT_TRUE(admin->CourseClip->IsPlaying());
  admin->CourseClip->Stop();
  Resources = saved;
}

}  // namespace
}  // namespace orv::test
