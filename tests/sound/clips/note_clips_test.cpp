// The sample player and the note samples: names, folders, volumes, the notes
// sounding, and the samples the build renders beside the program.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/Files.h"
#include "foundation/ProcessState.h"
#include "platform/AudioDecoder.h"
#include "sound/AudioVolume.h"
#include "sound/clips/NoteClips.h"
#include "tests/sound/SoundTestSupport.h"
#include "tests/sound/clips/ClipTestSupport.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// The closing slash matters, because file names are appended to this directly.
const std::string kBuiltNotes = std::string(ORV_BIN_DIR) + "/data/notes/";

// `count` short MP3 samples named after the notes from `first` on.
fs::path SampleFolder(const std::string& name, int first, int count) {
  // The samples last 50 ms against about 2.5 s for the built ones, so a clip's length tells which
  // folder it came from.
  const fs::path folder = test::FreshFolder(name);
  const auto samples = test::Sine(44100, 1, 0.05, 440);
  for (int note = first; note < first + count; ++note) {
    EXPECT_TRUE(audio::WriteAudioFile((folder / (std::to_string(note) + ".mp3")).string(),
                                      audio::AudioFileFormat::Mp3, 44100, 1, samples));
  }
  return folder;
}

// A name gives its note either as a number, also one inside other text, or as a capital letter
// with an optional # or b and an octave. C4 is 60, so A#3 is 4 * 12 + 10 = 58 and B0 is 12 + 11 =
// 23. 0 means no note, and 10 is already too low, while a later test loads 11 to 20. Digits and
// dots in the folder part do not count.
TEST(ClipPlayer, NotesComeFromTheFileNames) {
  struct Case {
    const char* file;
    int note;
  };
  for (const Case c :
       {Case{"/a/64.mp3", 64}, Case{"piano_60_soft.mp3", 60}, Case{"C4.mp3", 60},
        Case{"A#3.mp3", 58}, Case{"Db5.mp3", 73}, Case{"F#4.mp3", 66}, Case{"Gb4.mp3", 66},
        Case{"x.mp3", 0}, Case{"H2.mp3", 0}, Case{"c4.mp3", 0}, Case{"#4.mp3", 0},
        Case{"10.mp3", 0}, Case{"B0.mp3", 23}, Case{"/notes.3/E2.mp3", 40}}) {
    EXPECT_EQ(TClipPlayer::NoteFromFileName(c.file), c.note) << c.file;
  }
  EXPECT_EQ(TClipPlayer::GetClipKey(60, 0), "M60_0");
}

TEST(ClipPlayer, LoadsAFolderOncePerNoteAndLogsWhatEachLoadAdded) {
  const fs::path folder = test::FreshFolder();
  // Two lengths, 100 and 200 ms, so the test can tell which of two files for the same note was
  // kept.
  const auto low = test::Sine(44100, 1, 0.1, 300), high = test::Sine(44100, 1, 0.2, 300);
  ASSERT_TRUE(audio::WriteAudioFile((folder / "F#4.mp3").string(), audio::AudioFileFormat::Mp3,
                                    44100, 1, low));
  // F#4 and Gb4 are both note 66, so only one of them can be held.
  ASSERT_TRUE(audio::WriteAudioFile((folder / "Gb4.mp3").string(), audio::AudioFileFormat::Mp3,
                                    44100, 1, high));
  ASSERT_TRUE(audio::WriteAudioFile((folder / "x.mp3").string(), audio::AudioFileFormat::Mp3, 44100,
                                    1, low));
  // The name gives a valid note but the content cannot be decoded; it still counts as a loaded
  // sample.
  SaveFileText("no sound", (folder / "70.mp3").string());
  SaveFileText("not a sample", (folder / "71.txt").string());

  TClipPlayer player;
  std::vector<std::string> lines;
  player.OnLog = [&](const std::string& line) { lines.push_back(line); };
  const std::string name = folder.string();
  // Five files, two samples: 66 and 70 are added, Gb4 repeats 66, x.mp3 has no note and 71.txt
  // does not match the mask. Loading again finds both notes taken and adds 0.
  player.LoadFolder(name, "*.mp3", 0);
  player.LoadFolder(name, "*.mp3", 0);
  player.LoadFolder(name + "/missing", "*.mp3", 0);
  EXPECT_EQ(lines, (std::vector<std::string>{"2 samples loaded from dir: " + name,
                                             "0 samples loaded from dir: " + name,
                                             "Samples dir not found: " + name + "/missing"}));
  ASSERT_EQ(player.GetCount(), 2);
  TAudioClip* sharp = player.GetClip(66, 0);
  ASSERT_NE(sharp, nullptr);
  // 150 lies between the two lengths and leaves room for the padding that MP3 encoding adds.
  EXPECT_LT(sharp->GetLengthMs(), 150) << "F#4 is listed first and stays";
  TAudioClip* silent = player.GetClip(70, 0);
  ASSERT_NE(silent, nullptr);
  EXPECT_FALSE(silent->HasMedia()) << "an undecodable file is a clip without media";

  // Refused because of its note, as the file itself exists and decodes; the next call has a usable
  // note but no file. Neither changes the count.
  player.AddSample(9, 0, (folder / "F#4.mp3").string());
  player.AddSample(50, 0, (folder / "none.mp3").string());
  EXPECT_EQ(player.GetCount(), 2);
  player.Clear();
  EXPECT_EQ(player.GetCount(), 0);
}

TEST(ClipPlayer, PlaysFromTheStartAtItsVolumeAndSilencesAtZeroOrLess) {
  FreeBassOutput();
  const fs::path folder = test::FreshFolder();
  ASSERT_TRUE(audio::WriteAudioFile((folder / "60.mp3").string(), audio::AudioFileFormat::Mp3,
                                    44100, 1, test::Sine(44100, 1, 0.3, 440)));
  TClipPlayer player;
  std::vector<std::string> lines;
  player.OnLog = [&](const std::string& line) { lines.push_back(line); };
  player.LoadFolder(folder.string(), "*.mp3", 0);
  // The volume is held within 0 to 100: 150 becomes 100 and -3 becomes 0.
  player.SetVolume(150);
  EXPECT_EQ(player.GetVolume(), 100);
  player.SetVolume(-3);
  EXPECT_EQ(player.GetVolume(), 0);
  // The player's own volume is 0 at this point, so the sound measured below shows that the volume
  // passed in is the one that counts.
  player.PlaySample(60, 0, 80);
  EXPECT_EQ(player.GetClip(60, 0)->GetVolume(), 80);
  EXPECT_TRUE(player.GetClip(60, 0)->IsPlaying());
  // The sample lasts 300 ms, so a 200 ms render stays inside it.
  EXPECT_GT(test::Rms(test::RenderMs(200), 50, 150), 0.01);
  player.PlaySample(60, 0, -5);
  EXPECT_FALSE(player.GetClip(60, 0)->IsPlaying());
  EXPECT_LT(test::Rms(test::RenderMs(40), 0, 40), 1e-4);
  player.PlaySample(61, 0, 80);  // no sample: nothing
  // Had the missing note 61 logged anything, this would no longer be the last line.
  EXPECT_EQ(lines.back(), "Silence clip M60_0");
  EXPECT_EQ(lines[lines.size() - 2], "Play (Vol=80) clip M60_0");
  FreeBassOutput();
}

// The note clips live in global state that outlasts a test, so they are freed on both sides and
// each test starts without a player.
class NoteClipsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreeNoteClips();
    FreeBassOutput();
  }
  void TearDown() override {
    FreeNoteClips();
    // One test sets this flag; left on, it would keep later tests from playing notes.
    AppClosingFlag = false;
    FreeBassOutput();
  }
};

TEST_F(NoteClipsTest, CallsBeforeInitDoNothing) {
  PlayNoteClip(60);
  StopNoteClip(60);
  LoadNoteClipFolder(kBuiltNotes);
  EXPECT_EQ(NoteClipPlayer, nullptr);
  EXPECT_TRUE(SoundingNoteClips().empty());
}

TEST_F(NoteClipsTest, TheUserFolderComesFirstAndFiftySamplesSkipTheProgramFolder) {
  // Notes 40 to 99. Sixty reach the limit of fifty, so the program folder is not read and the
  // count stays 60.
  const fs::path sixty = SampleFolder("sixty", 40, 60);
  InitNoteClips(sixty.string(), kBuiltNotes);
  ASSERT_NE(NoteClipPlayer, nullptr);
  EXPECT_EQ(NoteClipPlayer->GetCount(), 60);
  EXPECT_EQ(NoteClipPlayer->GetVolume(), 50);
  TClipPlayer* first = NoteClipPlayer;
  InitNoteClips(kBuiltNotes);
  EXPECT_EQ(NoteClipPlayer, first) << "a second call does nothing";
  FreeNoteClips();
  EXPECT_EQ(NoteClipPlayer, nullptr);

  // Ten are below fifty, so the 88 program samples are added. Their notes start at 21, so nothing
  // overlaps and 10 + 88 = 98.
  const fs::path userTen = SampleFolder("user_ten", 11, 10);  // notes 11..20
  InitNoteClips(userTen.string(), kBuiltNotes);
  EXPECT_EQ(NoteClipPlayer->GetCount(), 98);
  // A short clip for note 11 comes from the user folder, and a long one for note 60 from the
  // program folder.
  EXPECT_LT(NoteClipPlayer->GetClip(11, 0)->GetLengthMs(), 200);
  EXPECT_GT(NoteClipPlayer->GetClip(60, 0)->GetLengthMs(), 2000);
  LoadNoteClipFolder(sixty.string());
  EXPECT_EQ(NoteClipPlayer->GetCount(), 98) << "the player holds 50 or more";
}

TEST_F(NoteClipsTest, SoundingNotesAreKeptOnceInOrderAndSilencedTogether) {
  // An empty user folder adds nothing, so all the notes come from the built samples.
  InitNoteClips(test::FreshFolder("empty").string(), kBuiltNotes);
  PlayNoteClip(60);
  PlayNoteClip(64);
  // Playing 60 a second time must neither list it twice nor move it behind 64.
  PlayNoteClip(60);
  PlayNoteClip(5);  // no sample: still recorded
  // The sounding notes are kept as a string with one char per note number, in the order they were
  // first played.
  EXPECT_EQ(SoundingNoteClips(), std::string({char(60), char(64), char(5)}));
  EXPECT_TRUE(NoteClipPlayer->GetClip(60, 0)->IsPlaying());
  EXPECT_GT(test::Rms(test::RenderMs(300), 100, 300), 0.001);
  // Only this note is silenced and removed; 64 stays listed until everything is stopped.
  StopNoteClip(60);
  EXPECT_EQ(SoundingNoteClips(), std::string({char(64), char(5)}));
  EXPECT_FALSE(NoteClipPlayer->GetClip(60, 0)->IsPlaying());
  StopAllNoteClips();
  EXPECT_TRUE(SoundingNoteClips().empty());
  EXPECT_FALSE(NoteClipPlayer->GetClip(64, 0)->IsPlaying());
  EXPECT_LT(test::Rms(test::RenderMs(100), 0, 100), 1e-4);

  AppClosingFlag = true;
  PlayNoteClip(62);
  EXPECT_TRUE(SoundingNoteClips().empty()) << "nothing while the application closes";
}

TEST_F(NoteClipsTest, TheBuildPlacesEightyEightDecodableSamplesBesideTheProgram) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(kBuiltNotes))
    names.push_back(entry.path().filename());
  EXPECT_EQ(names.size(), 88u);
  // 21 to 108 are the 88 keys of a piano, from A0 to C8.
  for (int note = 21; note <= 108; ++note) {
    const std::string image = LoadFileText(kBuiltNotes + std::to_string(note) + ".mp3");
    const auto decoded =
        audio::DecodeAudio({reinterpret_cast<const std::uint8_t*>(image.data()), image.size()});
    ASSERT_TRUE(decoded.has_value()) << note;
    EXPECT_EQ(decoded->channels, 1) << note;
    EXPECT_EQ(decoded->rate, 44100) << note;
    // Dividing by the rate alone gives seconds only because the sample was just found to have one
    // channel.
    EXPECT_NEAR(double(decoded->samples.size()) / 44100, 2.5, 0.1) << note;
  }
  const std::string image = LoadFileText(kBuiltNotes + "60.mp3");
  const auto middleC =
      audio::DecodeAudio({reinterpret_cast<const std::uint8_t*>(image.data()), image.size()});
  ASSERT_TRUE(middleC.has_value());
  std::vector<float> mono(middleC->samples.begin(), middleC->samples.end());
  // Middle C lies nine semitones below A at 440 Hz: 440 / 2^(9/12) is about 261.6 Hz.
  EXPECT_NEAR(test::PeakFrequency(mono, 200, 1500, 240, 290), 261.6, 1.5);
}

}  // namespace
}  // namespace orv
