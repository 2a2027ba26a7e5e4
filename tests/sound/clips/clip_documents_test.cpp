// The clips document in a temporary folder: adding and selecting clips, marks,
// beat grid, lengths, the "SYNC" chunk, missing files and renaming.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Clock.h"
#include "foundation/Dates.h"
#include "foundation/Files.h"
#include "platform/Dialogs.h"
#include "sound/clips/ClipsFile.h"
#include "sound/clips/FingerSyncer.h"
#include "tests/sound/SoundTestSupport.h"
#include "tests/sound/clips/ClipTestSupport.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

constexpr int kRate = 44100;
// Marks count interleaved samples and not frames, so a second of stereo is 88200 and a stereo
// frame begins at an even position.
constexpr std::int64_t kSecond = 2 * kRate;  // samples of one second, stereo

// Each case gets an empty folder with a five second stereo tone, 441000 samples, and a document
// that does not exist on disk before it is opened.
class ClipDocumentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = test::FreshFolder();
    tone_ = test::WriteTone(folder_ / "tone.wav", kRate, 2, 5.0);
    file_ = Open();
  }
  // Each call reads the file anew into a separate document. What a second document shows must
  // therefore have been saved by the first.
  std::unique_ptr<TClipsFile> Open() {
    return TXmlFile::CreateFromFile<TClipsFile>((folder_ / "kva_my_clips.xml").string(), true);
  }

  fs::path folder_;
  std::string tone_;
  std::unique_ptr<TClipsFile> file_;
};

TEST_F(ClipDocumentsTest, AddingFilesListsEachPathOnceAndOnlyFilesWithMedia) {
  // Time stands still for the case, so the dates stored by AddClip equal those that FormatDateCode
  // answers later.
  ManualClock clock;
  ScopedClock scoped(clock);
  // This needs a file system that tells letter case apart; elsewhere it would overwrite tone.wav.
  const std::string upper = test::WriteTone(folder_ / "TONE.wav", kRate, 2, 2.0);
  // Nothing is left of this name without its extension, so the title has to fall back to the date.
  const std::string nameless = test::WriteTone(folder_ / ".wav", kRate, 1, 2.0);
  SaveFileText("not audio at all", (folder_ / "notes.wav").string());

  TAudioClip* first = file_->AddClip(tone_, "", nullptr);
  ASSERT_NE(first, nullptr);
  // A known path answers the clip already listed, and the new title is ignored: the title is still
  // "tone" below.
  EXPECT_EQ(file_->AddClip(tone_, "Other title", nullptr), first);
  TAudioClip* second = file_->AddClip(upper, "", nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first) << "a path differing in letter case is another file";
  TAudioClip* third = file_->AddClip(nameless, "", nullptr);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(file_->AddClip((folder_ / "missing.wav").string(), "", nullptr), nullptr);
  EXPECT_EQ(file_->AddClip((folder_ / "notes.wav").string(), "", nullptr), nullptr);
  EXPECT_EQ(file_->GetClipCount(), 3);

  EXPECT_EQ(first->Tag(), "src");
  EXPECT_EQ(first->GetTitle(), "tone");
  EXPECT_EQ(second->GetTitle(), "TONE");
  EXPECT_EQ(third->GetTitle(), FormatDateCode("-"));
  EXPECT_EQ(first->GetAttr("time_add"), FormatDateCode("-"));
  EXPECT_EQ(first->GetAttr("av"), "A");
  EXPECT_EQ(first->GetAttr("lms"), "5000");
  EXPECT_EQ(first->GetLengthText(), "00:05");
  EXPECT_EQ(file_->GetPathText("last_dir"), folder_.string() + "/");

  // The file on disk holds the list under the root named after it.
  const auto reopened = Open();
  // Save is not called in this case: AddClip itself must have written the list.
  EXPECT_EQ(reopened->Tag(), "kva_my_clips");
  ASSERT_EQ(reopened->GetClipCount(), 3);
  EXPECT_EQ(reopened->GetClipList()->GetClip(1)->GetFileName(), upper);
  // An index equal to the count answers null instead of failing.
  EXPECT_EQ(reopened->GetClipList()->GetClip(3), nullptr);
}

// Writes one element of each special kind, reads the file back and checks by dynamic_cast that the
// reader made the right classes, not plain nodes.
TEST_F(ClipDocumentsTest, ElementsGetTheirClassesWhenTheFileIsRead) {
  TAudioClip* clip = file_->AddClip(tone_, "", nullptr);
  ASSERT_NE(clip, nullptr);
  clip->SetMarkValue(kMarkClipStart, 1000);
  // Asking for the syncer puts its element into the active preset, where it is looked up after the
  // reopen.
  ASSERT_NE(clip->GetFingerSyncer(), nullptr);
  clip->GetSpeedCurveNode()->SetText("curve");
  file_->Save("\t");

  const auto reopened = Open();
  auto* list = dynamic_cast<TClipList*>(reopened->FindNode("clips", false));
  ASSERT_NE(list, nullptr);
  TAudioClip* read = list->GetClip(0);
  ASSERT_NE(read, nullptr);
  EXPECT_NE(dynamic_cast<clips::TPreset*>(read->GetActivePreset()), nullptr);
  EXPECT_EQ(read->GetActivePreset()->GetTitle(), "Default");
  EXPECT_NE(dynamic_cast<TFingerSyncer*>(read->GetActivePreset()->FindNode("finger_syncer", false)),
            nullptr);
  EXPECT_EQ(dynamic_cast<clips::TPreset*>(read->FindNode("info", false)), nullptr);
  EXPECT_EQ(read->GetMarkValue(kMarkClipStart), 1000) << "a clip without media is not limited";

  // A clip standing alone applies the same rules to its own children.
  TAudioClip alone("M60_0");
  // The path creates its missing nodes. The class follows from the place or tag of a node: a child
  // of `presets` becomes a preset, and a `finger_syncer` gets its class even below an unrelated
  // `a`.
  TXMLNode* preset = alone.FindNode("presets > p1", true);
  EXPECT_NE(dynamic_cast<clips::TPreset*>(preset), nullptr);
  EXPECT_NE(dynamic_cast<TFingerSyncer*>(preset->FindNode("a > finger_syncer", true)), nullptr);
}

TEST_F(ClipDocumentsTest, TheSelectionSurvivesAReopenAndAnInvalidIndexSelectsNothing) {
  file_->AddClip(tone_, "", nullptr);
  TAudioClip* second =
      file_->AddClip(test::WriteTone(folder_ / "b.wav", kRate, 1, 2.0), "", nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(file_->GetSelectedClip(), nullptr);
  file_->SelectClip(second);
  EXPECT_EQ(file_->GetSelectedClip(), second);

  auto reopened = Open();
  ASSERT_NE(reopened->GetSelectedClip(), nullptr);
  EXPECT_EQ(reopened->GetSelectedClip()->GetFileName(), second->GetFileName());

  // One index past the end, one below zero and one that is no number.
  for (const char* index : {"7", "-1", "x"}) {
    auto other = Open();
    other->GetClipList()->SetAttr("selected", index);
    EXPECT_EQ(other->GetSelectedClip(), nullptr) << index;
  }
  // Clearing the selection removes the attribute and saves, as the freshly opened document shows.
  reopened->SelectClip(nullptr);
  EXPECT_FALSE(Open()->GetClipList()->HasAttr("selected"));
}

// The steps build on each other, since moving one end of the range may move the other. A sample
// position is rounded up to an even one, 1001 to 1002 and 7 to 8, so that a mark does not fall
// between the channels of a stereo frame.
TEST_F(ClipDocumentsTest, MarksAreLimitedToTheMediaAndKeptEvenInStereo) {
  TAudioClip* clip = file_->AddClip(tone_, "", nullptr);
  ASSERT_NE(clip, nullptr);
  const std::int64_t length = clip->GetSampleCount();
  ASSERT_EQ(length, 5 * kSecond);
  int changes = 0;
  clip->OnChange = [&](TAudioClip*) { ++changes; };

  clip->SetMarkValue(kMarkClipStart, 1001);
  EXPECT_EQ(clip->GetMarkValue(kMarkClipStart), 1002);
  EXPECT_EQ(clip->GetMarkValue(kMarkClipEnd), length) << "t1 within 1 s of t2 moves t2 to the end";
  clip->SetMarkValue(kMarkLoopStart, 7);
  EXPECT_EQ(clip->GetMarkValue(kMarkLoopStart), 8);
  clip->SetMarkValue(kMarkBeatAnchor, 7);
  EXPECT_EQ(clip->GetMarkValue(kMarkBeatAnchor), 7) << "beat marks are not made even";
  // One change is reported for each call, even for the first, which moved the end as well as the
  // start.
  EXPECT_EQ(changes, 3);

  clip->SetMarkValue(kMarkClipStart, 2 * kSecond);
  // The new end lies only 1000 samples after the start at 176400, closer than the 88200 of a
  // second, so the start gives way.
  clip->SetMarkValue(kMarkClipEnd, 2 * kSecond + 1000);
  EXPECT_EQ(clip->GetMarkValue(kMarkClipEnd), 2 * kSecond + 1000);
  EXPECT_EQ(clip->GetMarkValue(kMarkClipStart), 4) << "t2 below t1 + 1 s moves t1 to 4";
  clip->SetMarkValue(kMarkClipEnd, 100);
  EXPECT_EQ(clip->GetMarkValue(kMarkClipEnd), kSecond) << "at least the minimum length";
  // A start at the very end is pulled back by a second, from 441000 to 352800.
  clip->SetMarkValue(kMarkClipStart, length);
  EXPECT_EQ(clip->GetMarkValue(kMarkClipStart), length - kSecond);

  // A pre-roll reaches backwards and a post-roll forwards, so a value of the other sign becomes 0.
  clip->SetMarkValue(kMarkPreRoll, 500);
  EXPECT_EQ(clip->GetMarkValue(kMarkPreRoll), 0);
  clip->SetMarkValue(kMarkPostRoll, -500);
  EXPECT_EQ(clip->GetMarkValue(kMarkPostRoll), 0);
  EXPECT_EQ(clip->GetMarkValue(kMarkLoopBeats), 1);

  // View-relative codes follow the display mode.
  clip->SetMarkValue(1001, 3000);
  EXPECT_EQ(clip->GetMarkValue(kMarkClipStart), 3000);
  // The same kind of relative code now addresses the loop: 1002 sets its end and leaves the clip's
  // end alone.
  clip->SetDisplayMode(kDisplayLoop);
  clip->SetMarkValue(1002, 9000);
  EXPECT_EQ(clip->GetMarkValue(kMarkLoopEnd), 9000);
  EXPECT_EQ(clip->GetMarkValue(102), 9000);
  clip->SetMarkValue(3003, 5);  // ignored
  EXPECT_EQ(clip->GetMarkName(73), "bn");
  EXPECT_EQ(clip->GetMarkName(57), "7");
}

// Moving one end of the practice range stops inside the media and a
// shortest clip away from the other end, which stays where it is; a clip
// without a range moves an end of the whole media.
TEST_F(ClipDocumentsTest, MovingAnEndOfTheRangeStopsShortOfTheOtherEndAndInsideTheMedia) {
  // Each row sets a range, moves one end by `delta` and compares both ends. With a range of 88200
  // to 264600, a start pushed too far stops at 264600 - 88202 = 176398, and an end pulled too far
  // at 88200 + 88202 = 176402.
  TAudioClip* clip = file_->AddClip(tone_, "", nullptr);
  ASSERT_NE(clip, nullptr);
  const std::int64_t length = clip->GetSampleCount();
  ASSERT_EQ(length, 5 * kSecond);
  constexpr std::int64_t kTenth = kSecond / 10;
  // The shortest range: a second and one stereo frame.
  constexpr std::int64_t kShortest = kSecond + 2;
  struct Case {
    const char* what;
    std::int64_t start, end;  // the range before (equal: none)
    bool moveEnd;
    std::int64_t delta;
    std::int64_t wantStart, wantEnd;
    bool writes;
  };
  const Case cases[] = {
      {"start forward", kSecond, 3 * kSecond, false, kTenth, kSecond + kTenth, 3 * kSecond, true},
      {"end back", kSecond, 3 * kSecond, true, -kTenth, kSecond, 3 * kSecond - kTenth, true},
      {"start onto the end", kSecond, 3 * kSecond, false, 5 * kSecond, 3 * kSecond - kShortest,
       3 * kSecond, true},
      {"end onto the start", kSecond, 3 * kSecond, true, -5 * kSecond, kSecond, kSecond + kShortest,
       true},
      {"start before the media", kSecond, 3 * kSecond, false, -5 * kSecond, 0, 3 * kSecond, true},
      {"end past the media", kSecond, 3 * kSecond, true, 5 * kSecond, kSecond, length, true},
      {"start already first", 0, 3 * kSecond, false, -kTenth, 0, 3 * kSecond, false},
      {"end a shortest clip away", kSecond, kSecond + kShortest, true, -kTenth, kSecond,
       kSecond + kShortest, false},
      {"no range, start", 0, 0, false, kTenth, kTenth, length, true},
      {"no range, end", 0, 0, true, -kTenth, 0, length - kTenth, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Equal ends mean no range. The nodes are zeroed directly, because SetMarkValue would apply
    // its limits and move the other end.
    if (c.start == c.end) {
      for (const char* mark : {"t1", "t2"}) clip->GetActivePreset()->FindPath(mark)->SetAsInt64(0);
    } else {
      // The end is opened to the full length first. An end left by the previous row could lie too
      // close to the new start and be moved, or move the start.
      clip->SetMarkValue(kMarkClipEnd, length);
      clip->SetMarkValue(kMarkClipStart, c.start);
      clip->SetMarkValue(kMarkClipEnd, c.end);
    }
    ASSERT_EQ(clip->HasClipRange(), c.start != c.end);
    int changes = 0;
    clip->OnChange = [&](TAudioClip*) { ++changes; };
    clip->MoveClipRangeEnd(c.moveEnd, c.delta);
    // The handler refers to a counter that lives for one row only, so it is removed before the
    // next row sets its marks.
    clip->OnChange = nullptr;
    EXPECT_EQ(clip->GetMarkValue(kMarkClipStart), c.wantStart);
    EXPECT_EQ(clip->GetMarkValue(kMarkClipEnd), c.wantEnd);
    // A move that is already at its limit must not report a change.
    EXPECT_EQ(changes > 0, c.writes);
  }
}

// Fades lie outside the inner range: a negative fade-in moves the outer start back, a positive
// fade-out moves the outer end on. The marked span runs from the earliest to the latest point of
// the clip and loop ranges together.
TEST_F(ClipDocumentsTest, RangesAddTheirFadesAndTheMarkedSpanJoinsBoth) {
  TAudioClip* clip = file_->AddClip(tone_, "", nullptr);
  ASSERT_NE(clip, nullptr);
  clip->SetMarkValue(kMarkClipStart, kSecond);
  clip->SetMarkValue(kMarkClipEnd, 3 * kSecond);
  clip->SetMarkValue(kMarkFadeIn, -2000);
  clip->SetMarkValue(kMarkFadeOut, 4000);
  EXPECT_EQ(clip->GetClipRangeStart(), kSecond - 2000);
  EXPECT_EQ(clip->GetClipInnerStart(), kSecond);
  EXPECT_EQ(clip->GetClipInnerEnd(), 3 * kSecond);
  EXPECT_EQ(clip->GetClipRangeEnd(), 3 * kSecond + 4000);
  // The length includes both fades: 182400 samples * 1000 / 88200 is 2068 ms, rounded down.
  EXPECT_EQ(clip->GetSelectionMs(), (2 * kSecond + 6000) * 1000 / (2 * kRate));
  EXPECT_EQ(clip->GetMarkedSpanStart(), kSecond - 2000);

  // The fade would end at 264600 + 882000, far past the 441000 samples of the tone.
  clip->SetMarkValue(kMarkFadeOut, 10 * kSecond);
  EXPECT_EQ(clip->GetClipRangeEnd(), clip->GetSampleCount()) << "clamped to the samples";
  clip->SetMarkValue(kMarkLoopStart, 1000);
  clip->SetMarkValue(kMarkLoopEnd, 5000);
  clip->SetMarkValue(kMarkPreRoll, -400);
  EXPECT_EQ(clip->GetLoopRangeStart(), 600);
  EXPECT_EQ(clip->GetMarkedSpanStart(), 600);
  EXPECT_EQ(clip->GetMarkedSpanEnd(), clip->GetSampleCount());
  // GetRangeStart answers for the range in view: 86200 for the clip here, and 600 once the loop is
  // shown.
  EXPECT_EQ(clip->GetRangeStart(), kSecond - 2000);
  clip->SetDisplayMode(kDisplayLoop);
  EXPECT_EQ(clip->GetRangeStart(), 600);
  EXPECT_EQ(clip->GetInnerEnd(), 5000);
}

TEST_F(ClipDocumentsTest, BeatGridNumbersBeatsAcrossBarsAndNeedsRoomForThem) {
  TAudioClip* clip = file_->AddClip(tone_, "", nullptr);
  ASSERT_NE(clip, nullptr);
  // Asks for the grid to be rebuilt and copies it into pairs of position and beat number, since
  // the grid itself belongs to the clip and changes with its marks.
  const auto grid = [&](TAudioClip& c) {
    std::vector<std::pair<std::int64_t, std::string>> beats;
    for (const TXMLNode* beat : *c.GetBeatGrid(true, true))
      beats.emplace_back(beat->TagValue(), beat->GetText());
    return beats;
  };
  clip->SetMarkValue(kMarkLoopStart, 10000);
  clip->SetMarkValue(kMarkLoopEnd, 16000);
  clip->SetMarkValue(kMarkBeatAnchor, 10000);
  clip->SetMarkValue(kMarkBeatNumber, 3);
  clip->SetMarkValue(kMarkBarBeats, 4);
  clip->SetMarkValue(kMarkLoopBeats, 6);
  EXPECT_TRUE(grid(*clip).empty()) << "only in the loop view";
  clip->SetDisplayMode(kDisplayLoop);
  using Beats = std::vector<std::pair<std::int64_t, std::string>>;
  // Six beats share 6000 samples, so one comes every 1000. The anchor at 10000 carries number 3,
  // and with four beats to a bar the count goes 3, 4, 1, 2, 3, 4.
  EXPECT_EQ(
      grid(*clip),
      (Beats{{10000, "3"}, {11000, "4"}, {12000, "1"}, {13000, "2"}, {14000, "3"}, {15000, "4"}}));
  // Setting a loop or beat mark empties the grid; it is rebuilt on use.
  clip->SetBeatMark(5, 60);
  // This form of the call answers the grid as it stands, without rebuilding it, and so shows that
  // the mark emptied it.
  EXPECT_EQ(clip->GetBeatGrid(false, false)->Count(), 0);
  EXPECT_TRUE(grid(*clip).empty()) << "beats of 100 samples";
  // 6000 / 59 is about 101.7 samples a beat, just above the 100 that were refused.
  clip->SetBeatMark(5, 59);
  EXPECT_EQ(grid(*clip).size(), 59u);
  // The loop is now 98 samples long, too short even for a single beat.
  clip->SetMarkValue(kMarkLoopEnd, 10098);
  clip->SetBeatMark(5, 1);
  EXPECT_TRUE(grid(*clip).empty()) << "a loop under 100 samples";

  // An anchor any number of loops away gives the same grid at once (a clip
  // without media limits no mark).
  TAudioClip near("near"), far("far");
  for (TAudioClip* c : {&near, &far}) {
    c->SetDisplayMode(kDisplayLoop);
    c->SetMarkValue(kMarkLoopStart, 10000);
    c->SetMarkValue(kMarkLoopEnd, 16000);
    c->SetMarkValue(kMarkBeatNumber, 3);
    c->SetMarkValue(kMarkBarBeats, 4);
    c->SetMarkValue(kMarkLoopBeats, 6);
  }
  near.SetMarkValue(kMarkBeatAnchor, 12000);
  // The anchor is a billion whole loops further on, which is the same place within the loop.
  // Stepping there one loop at a time would take a billion steps, so the position has to be
  // computed.
  far.SetMarkValue(kMarkBeatAnchor, 12000 + 1000000000LL * 6000);
  EXPECT_EQ(grid(near), grid(far));
  // Counting runs on from the anchor and wraps at the loop's end: 12000 is 3, 13000 is 4, 14000 is
  // 1, 15000 is 2, and the next beat falls on 10000 as 3.
  EXPECT_EQ(grid(near).front(), (std::pair<std::int64_t, std::string>{10000, "3"}));
}

TEST_F(ClipDocumentsTest, LengthTextFollowsTheStoredMilliseconds) {
  TAudioClip clip("clip");
  struct Case {
    const char* lms;
    const char* text;
  };
  // The rows stand on both sides of each change of format: below a second in milliseconds, below
  // an hour as minutes and seconds, from an hour on with the hours in front. 3725000 ms is 1 h, 2
  // min and 5 s; 0 shows a dash.
  for (const Case c :
       {Case{"999", "999ms"}, Case{"3600000", "1:00:00"}, Case{"59000", "00:59"}, Case{"0", "-"},
        Case{"65000", "01:05"}, Case{"3725000", "1:02:05"}, Case{"1000", "00:01"}}) {
    clip.SetAttr("lms", c.lms);
    EXPECT_EQ(clip.GetLengthText(), c.text) << c.lms;
  }
}

TEST_F(ClipDocumentsTest, SyncChunkSetsTitleAndMarksButNothingElse) {
  TAudioClip* clip = file_->AddClip(tone_, "", nullptr);
  ASSERT_NE(clip, nullptr);
  // Set beforehand, so that the broken curve in the chunk would be noticed if it replaced this
  // one.
  clip->GetSpeedCurveNode()->AddChildWithText("tempo", "80");
  const auto image = test::WavWithSyncChunk(
      tone_,
      "<sync><t1>20000</t1><l2>many</l2><bb>3</bb><title>From the file</title>"
      "<speed_curve>broken</speed_curve><zoom>9</zoom></sync>");
  clip->LoadMediaStream(image);
  ASSERT_TRUE(clip->HasMedia());
  EXPECT_EQ(clip->GetMarkValue(kMarkClipStart), 20000);
  EXPECT_EQ(clip->GetMarkValue(kMarkBarBeats), 3);
  // The text is refused as a mark but stays readable in the raw `sync` node, which is checked at
  // the end.
  EXPECT_EQ(clip->GetActivePreset()->FindNode("l2", false), nullptr) << "not a number";
  EXPECT_EQ(clip->GetPathText("title"), "From the file");
  EXPECT_EQ(clip->GetSpeedCurveNode()->GetPathText("tempo"), "80");
  EXPECT_EQ(clip->GetActivePreset()->FindNode("zoom", false), nullptr);
  const TXMLNode* sync = clip->FindNode("sync", false);
  ASSERT_NE(sync, nullptr);
  EXPECT_EQ(sync->GetPathText("l2"), "many");
}

TEST_F(ClipDocumentsTest, BrokenSyncXmlIsLoggedAndDroppedWhileTheMediaLoads) {
  test::LogCapture log;
  TAudioClip* clip = file_->AddClip(tone_, "", nullptr);
  ASSERT_NE(clip, nullptr);
  // A `sync` node from before must go too, or old data would pass for that of the file just
  // loaded.
  clip->FindPath("sync > old")->SetText("1");
  clip->LoadMediaStream(test::WavWithSyncChunk(tone_, "<sync><t1>5</t1><oops"));
  EXPECT_TRUE(clip->HasMedia());
  EXPECT_EQ(clip->FindNode("sync", false), nullptr);
  // The t1 in front of the broken tag is complete, yet it must not be taken over: the chunk counts
  // as a whole or not at all.
  EXPECT_EQ(clip->GetMarkValue(kMarkClipStart), 0);
  EXPECT_NE(log.Text().find("LoadSync"), std::string::npos) << log.Text();
}

TEST_F(ClipDocumentsTest, MissingFilesAreMarkedAndRenamingAsksForATitle) {
  TAudioClip* clip = file_->AddClip(tone_, "Tone", nullptr);
  ASSERT_NE(clip, nullptr);
  fs::rename(tone_, tone_ + ".away");
  EXPECT_TRUE(clip->IsFileMissing());
  file_->CheckFiles();
  EXPECT_EQ(clip->GetPathText("~error"), "File not found");
  fs::rename(tone_ + ".away", tone_);
  // The second check must remove the error again once the file is back, not only set it.
  file_->CheckFiles();
  EXPECT_EQ(clip->FindNode("~error", false), nullptr);

  std::vector<std::int64_t> codes;
  clip->OnEvent = [&](TAudioClip*, std::int64_t value, std::int64_t code) {
    EXPECT_EQ(value, 0);
    codes.push_back(code);
  };
  ScopedAnsweringDialogs dialogs;
  // One answer for each call of Rename below, in this order: a title with blanks around it, the
  // same title again, a cancelled dialog and blanks only.
  dialogs->texts = {std::string("  Practice take  "), std::string("Practice take"), std::nullopt,
                    std::string("   ")};
  EXPECT_TRUE(clip->Rename());
  ASSERT_EQ(dialogs->shown.size(), 1u);
  EXPECT_EQ(dialogs->shown[0].title, "Rename");
  EXPECT_EQ(dialogs->shown[0].text, "New title");
  EXPECT_EQ(dialogs->shown[0].initial, "Tone");
  EXPECT_EQ(clip->GetTitle(), "Practice take");
  EXPECT_FALSE(clip->Rename()) << "the same title";
  EXPECT_FALSE(clip->Rename()) << "cancelled";
  EXPECT_FALSE(clip->Rename()) << "blank";
  // Four calls but one event: the refused ones must stay silent.
  EXPECT_EQ(codes, std::vector<std::int64_t>{kClipEventRenamed});
  EXPECT_EQ(Open()->GetClipList()->GetClip(0)->GetTitle(), "Practice take");
}

TEST_F(ClipDocumentsTest, PresetsAndViewSettings) {
  TAudioClip* clip = file_->AddClip(tone_, "", nullptr);
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->GetActivePreset()->Tag(), "p0");
  TXMLNode* second = clip->GetPresets()->AddChild("p1");
  TAudioClip::SetNodeTitle(second, "Slow part");
  clip->SetActivePreset("p1");
  EXPECT_EQ(clip->GetActivePreset(), second);
  // A preset that does not exist leaves the active one as it was.
  clip->SetActivePreset("p7");
  EXPECT_EQ(clip->GetActivePreset(), second);
  EXPECT_EQ(clip->GetZoom(), 3);
  // The zoom is held between 1 and 16, so 40 becomes 16 and -2 becomes 1.
  clip->SetZoom(40);
  EXPECT_EQ(clip->GetZoom(), 16);
  clip->SetZoom(-2);
  EXPECT_EQ(clip->GetZoom(), 1);
  EXPECT_FALSE(clip->CanAutoZoom()) << "nothing marked";
  // Auto zoom needs a marked range, so both marks come before SetAutoZoom.
  clip->SetMarkValue(kMarkClipStart, kSecond);
  clip->SetMarkValue(kMarkClipEnd, 3 * kSecond);
  clip->SetAutoZoom(true);
  EXPECT_TRUE(clip->GetAutoZoom());
  EXPECT_EQ(clip->GetDisplayMode(), kDisplayClip);

  // The active preset and the zoom are read back without a call of Save in this case, so their
  // setters must have stored them.
  const auto reopened = Open();
  TAudioClip* read = reopened->GetClipList()->GetClip(0);
  EXPECT_EQ(read->GetActivePreset()->GetTitle(), "Slow part");
  EXPECT_EQ(read->GetZoom(), 1);
}

}  // namespace
}  // namespace orv
