// The media trainer in the speed course's media view of the real main window,
// offscreen: the demo clip, files dropped and added, a range played along the
// speed plan through the mixer rendered offline, the list's operations and
// the page links. Dialogs answer from queues; video goes to a fake player.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDropEvent>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <memory>
#include <thread>
#include <vector>

#include "app/MainForm.h"
#include "app/admin/OrvAdmin.h"
#include "drawing/DrawGrid.h"
#include "foundation/Files.h"
#include "foundation/ProcessState.h"
#include "foundation/Resources.h"
#include "foundation/ui/CanvasState.h"
#include "instruments/Axe.h"
#include "platform/AudioDecoder.h"
#include "platform/CommandEvent.h"
#include "platform/Dialogs.h"
#include "shell/DataFolders.h"
#include "sound/AudioVolume.h"
#include "sound/ClipVideoPlayer.h"
#include "sound/SpeedCurve.h"
#include "sound/clips/AudioClip.h"
#include "sound/clips/ClipsFile.h"
#include "sound/clips/FingerSyncer.h"
#include "sound/pages/BassClipEditor.h"
#include "sound/pages/ClipActionObject.h"
#include "speedcourse/KvaCourse.h"
#include "speedcourse/pages/AudioSpeedCurveFrame.h"
#include "speedcourse/pages/KvaAdmin.h"
#include "speedcourse/pages/MediaList.h"
#include "speedcourse/pages/OrvKVA.h"
#include "speedcourse/pages/SpeedCurveFrame.h"
#include "tests/app/CourseWindowTest.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/sound/SoundTestSupport.h"
#include "tests/support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace orv {
namespace {

// What the fake player takes for a video: a file that begins with it.
constexpr std::string_view kFakeVideo = "a video for the fake player";

// A video player that plays nothing; its widget is the player. As a real one,
// it lets go of its medium when it opens another file, and loads only a file
// it can read.
class FakeVideoPlayer : public QWidget, public TClipVideoPlayer {
 public:
  explicit FakeVideoPlayer(QWidget* parent) : QWidget(parent) {}
  bool OpenFile(const std::string& name, bool, bool) override {
    ++opened;
    Unload();
    std::string head(kFakeVideo.size(), '\0');
    std::ifstream(name).read(head.data(), std::streamsize(head.size()));
    loaded = head == kFakeVideo;
    if (loaded) file = name;
    return loaded;
  }
  void Unload() override {
    loaded = playing = false;
    file.clear();
    position = 0;
  }
  bool IsLoaded() const override { return loaded; }
  std::int64_t GetLengthMs() const override { return loaded ? 20000 : 0; }
  bool PlayFrom(int, std::int64_t) override { return playing = loaded; }
  bool PlayRange(int, int, std::int64_t, std::int64_t) override { return playing = loaded; }
  bool PlaySpeedCurve(TSpeedCurveData*, std::int64_t, std::int64_t) override {
    return playing = loaded;
  }
  bool PlaySnippet(std::int64_t) override { return true; }
  bool Pause() override {
    playing = false;
    return true;
  }
  void StopPlayer(int) override { playing = false; }
  bool IsPlaying() const override { return playing; }
  void SetVolume(int) override {}
  std::int64_t GetPositionMs() override { return position; }
  int GetState() const override { return loaded ? 3 : 0; }
  QWidget* AsControl() override { return this; }
  void SetEventHandler(TVideoEvent) override {}

  static inline int opened = 0;
  bool loaded = false;
  bool playing = false;
  std::string file;
  std::int64_t position = 0;
};

// Records the codes posted to the module.
class PostedCodes : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == CommandEvent::EventType())
      codes.push_back(static_cast<CommandEvent*>(event)->Code());
    return false;
  }
  bool Has(int64_t code) const {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
  }
  std::vector<int64_t> codes;
};

// Seconds of a 440 Hz tone, 44100 Hz stereo.
std::vector<std::int16_t> Tone(double seconds) {
  const int frames = static_cast<int>(seconds * 44100);
  std::vector<std::int16_t> samples(size_t(frames) * 2);
  for (int i = 0; i < frames; ++i) {
    const auto value = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 440 * i / 44100.0));
    samples[2 * size_t(i)] = samples[2 * size_t(i) + 1] = value;
  }
  return samples;
}

class KvaMediaWindowTest : public test::CourseWindowTest {
 protected:
  void SetUp() override {
    CourseWindowTest::SetUp();
    FreeBassOutput();
    fs::remove_all(GetDocumentsFolder() + "KVA Audio Media");
    folder_ = test::TestHome() / "media files";
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    previous_maker_ = SetMediaVideoPlayerMaker(
        [](QWidget* parent) -> TClipVideoPlayer* { return new FakeVideoPlayer(parent); });
    StartCourseWindow();
  }
  void TearDown() override {
    CourseWindowTest::TearDown();
    SetMediaVideoPlayerMaker(previous_maker_);
    FreeBassOutput();
  }

  // The speed course opened in its media view.
  TfrAudioSpeedCurve* OpenMediaView() {
    module_ = dynamic_cast<TOrvKVA*>(OrvAdmin->OpenTabByName("KVA", true));
    if (module_ == nullptr) return nullptr;
    test::RunLoopTurns(5);
    module_->btnASC->click();
    test::RunLoopTurns(5);
    module_->installEventFilter(&posted_);
    return dynamic_cast<TfrAudioSpeedCurve*>(module_->MediaTrainer.get());
  }
  // Opens the first clip of the list, the demo, as the Open button does.
  static void OpenFirstClip(TfrAudioSpeedCurve* page) {
    page->MediaList->Grid->SetItemIndex(0);
    page->MediaList->UpdateButtons();
    page->MediaList->ButtonAction(TMediaList::kTagOpen);
    test::RunLoopTurns(5);
    WaitForLoad(page);
  }
  // Lets the window run until the page's worker has decoded the file it opens.
  static bool WaitForLoad(TfrAudioSpeedCurve* page) {
    for (int turn = 0; turn < 30000 && page->IsLoadingFile(); ++turn) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    QCoreApplication::processEvents();
    return !page->IsLoadingFile();
  }

  // A few milliseconds of the event loop, so that the window's timers fire.
  static void LetTimersRun() {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    QCoreApplication::processEvents();
  }

  std::string WriteAudio(const std::string& name, audio::AudioFileFormat format, double seconds) {
    const std::string path = (folder_ / name).string();
    EXPECT_TRUE(audio::WriteAudioFile(path, format, 44100, 2, Tone(seconds)));
    return path;
  }

  std::string WriteVideo(const std::string& name) {
    const std::string path = (folder_ / name).string();
    std::ofstream(path) << kFakeVideo;
    return path;
  }
  std::string WriteText(const std::string& name) {
    const std::string path = (folder_ / name).string();
    std::ofstream(path) << "this is not sound at all\n";
    return path;
  }

  static void Drop(TfrAudioSpeedCurve* page, const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(50, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(page->DropForm, &enter);
    QDropEvent event(QPointF(50, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(page->DropForm, &event);
  }

  TClipsFile* Clips() const { return KvaAdmin->ClipList.get(); }

  TOrvKVA* module_ = nullptr;
  PostedCodes posted_;
  ScopedAnsweringDialogs dialogs_;
  fs::path folder_;
  TMediaVideoPlayerMaker previous_maker_;
};

TEST_F(KvaMediaWindowTest, ADroppedMp3PlaysItsRangeAtThePlansTemposAndCanBeRemoved) {
  TfrAudioSpeedCurve* page = OpenMediaView();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(page->isVisible());
  ASSERT_TRUE(page->MediaList->isVisible());

  // A new user finds the demo clip, its file written into the documents.
  ASSERT_EQ(Clips()->GetClipCount(), 1);
  TAudioClip* demo = Clips()->GetClipList()->GetClip(0);
  const std::string demo_file = GetDocumentsFolder() + "KVA Audio Media/speed_curve_demo.mp3";
  EXPECT_EQ(demo->GetFileName(), demo_file);
  EXPECT_TRUE(fs::file_size(demo_file) > 10000);
  EXPECT_EQ(demo->GetMarkValue(kMarkClipStart), 583884);
  EXPECT_EQ(demo->GetMarkValue(kMarkClipEnd), 1049580);
  EXPECT_EQ(page->MediaList->Grid->RowCount(), 1);

  // Two files dropped: only the first opens, after the loading header.
  const std::string song = WriteAudio("song.mp3", audio::AudioFileFormat::Mp3, 3);
  const std::string other = WriteAudio("other.wav", audio::AudioFileFormat::Wav, 1);
  Drop(page, {QUrl::fromLocalFile(QString::fromStdString(song)),
              QUrl::fromLocalFile(QString::fromStdString(other))});
  EXPECT_TRUE(page->DropForm->acceptDrops());
  EXPECT_FALSE(IsBusy());
  ASSERT_NE(Clips()->FindNode("~drop", false), nullptr);
  EXPECT_EQ(Clips()->FindNode("~drop", false)->GetText(), song);
  QCoreApplication::sendPostedEvents(page, CommandEvent::EventType());
  EXPECT_EQ(page->LoadingCount, 1) << "the first step shows the loading header";
  EXPECT_EQ(Clips()->GetClipCount(), 1) << "nothing loaded yet";
  // A second drop while loading is ignored.
  Drop(page, {QUrl::fromLocalFile(QString::fromStdString(other))});
  test::RunLoopTurns(5);
  ASSERT_TRUE(WaitForLoad(page));
  EXPECT_EQ(page->LoadingCount, 0);
  ASSERT_NE(page->CurrentClip(), nullptr);
  EXPECT_EQ(page->CurrentClip()->GetFileName(), song);
  EXPECT_EQ(Clips()->GetClipCount(), 2);
  EXPECT_EQ(Clips()->GetSelectedClip(), page->CurrentClip());
  EXPECT_EQ(page->MediaList->Grid->GetItemIndex(), 1);
  EXPECT_FALSE(page->MediaList->Button(TMediaList::kTagOpen)->isEnabled());

  // 0.5 .. 1.5 s at two speed points of one pass each: 80 % and 120 %.
  TAudioClip* clip = page->CurrentClip();
  clip->SetMarkValue(kMarkClipStart, clip->MsToSamples(500));
  clip->SetMarkValue(kMarkClipEnd, clip->MsToSamples(1500));
  ASSERT_NE(page->Data, nullptr);
  TSpeedCurveData& plan = *page->Data;
  plan.SpeedCurveMode = true;
  plan.StartPoint = 0;
  plan.EndPoint = 1;
  plan.Loops = 1;
  plan.Volume = 80;
  plan.PointTempos.assign(17, 100);
  plan.PointTempos[0] = 80;
  plan.PointTempos[1] = 120;
  posted_.codes.clear();
  page->PlaySpeedCurve();
  ASSERT_TRUE(clip->IsSpeedCurveRunning());
  EXPECT_TRUE(page->Timer.isActive());
  std::vector<int> points;
  double loudest = 0;
  for (int tick = 0; tick < 400 && clip->IsSpeedCurveRunning(); ++tick) {
    const auto sound = test::RenderMsWithEvents(75);
    // The editor's timer step, at once rather than after real time.
    clip->TickSpeedCurve();
    loudest = std::max(loudest, test::Peak(sound));
    const int point = module_->SpeedCurveFrame->CursorPoint;
    if (point >= 0 && (points.empty() || points.back() != point)) points.push_back(point);
  }
  test::RunLoopTurns(3);
  EXPECT_FALSE(clip->IsSpeedCurveRunning());
  EXPECT_EQ(points, (std::vector<int>{0, 1})) << "the display followed both passes";
  EXPECT_GT(loudest, 0.02) << "the range was heard";
  EXPECT_TRUE(posted_.Has(TfrAudioSpeedCurve::kModuleStopped));
  EXPECT_TRUE(posted_.Has(kKvaRefreshButtons));
  Shot("kva_media_view");

  // "•••" > "Remove" asks, removes the row and leaves the file.
  dialogs_->answers.push_back(AskAnswer::Ok);
  page->MediaList->ButtonAction(TMediaList::kTagRemove);
  ASSERT_FALSE(dialogs_->shown.empty());
  EXPECT_NE(dialogs_->shown.back().text.find("The file itself will NOT be deleted."),
            std::string::npos);
  EXPECT_EQ(Clips()->GetClipCount(), 1);
  EXPECT_EQ(page->CurrentClip(), nullptr);
  EXPECT_TRUE(fs::exists(song));
  EXPECT_EQ(page->MediaList->Grid->GetItemIndex(), 0) << "the new last row";
}

TEST_F(KvaMediaWindowTest, TheDemoComesBackAndKeepsTheUsersRange) {
  TfrAudioSpeedCurve* page = OpenMediaView();
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(Clips()->GetClipCount(), 1);
  TAudioClip* demo = Clips()->GetClipList()->GetClip(0);
  demo->SetMarkValue(kMarkClipEnd, 1000000);
  page->EnsureDemoClip(false, true);
  page->EnsureDemoClip(false, true);
  EXPECT_EQ(Clips()->GetClipCount(), 1);
  EXPECT_EQ(demo->GetMarkValue(kMarkClipEnd), 1000000);

  // Removing the last clip brings the demo back.
  page->MediaList->Refresh(nullptr, 0);
  dialogs_->answers.push_back(AskAnswer::Ok);
  EXPECT_TRUE(page->MediaList->RemoveClip(page->MediaList->GetSelectedClip()));
  test::RunLoopTurns(3);
  ASSERT_EQ(Clips()->GetClipCount(), 1);
  EXPECT_EQ(Clips()->GetClipList()->GetClip(0)->GetMarkValue(kMarkClipStart), 583884);
  EXPECT_EQ(page->MediaList->Grid->RowCount(), 1);

  // Cancel changes nothing.
  dialogs_->answers.push_back(AskAnswer::Cancel);
  EXPECT_FALSE(page->MediaList->RemoveClip(Clips()->GetClipList()->GetClip(0)));
  EXPECT_EQ(Clips()->GetClipCount(), 1);
}

// A clip without a loop yet: the editor says how to set one, in the
// learner's language.
TEST_F(KvaMediaWindowTest, TheLoopInstructionsAreInTheChosenLanguage) {
  const test::EnglishAtEnd english_at_end;
  TfrAudioSpeedCurve* page = OpenMediaView();
  ASSERT_NE(page, nullptr);
  const std::string song = WriteAudio("song.mp3", audio::AudioFileFormat::Mp3, 2);
  Drop(page, {QUrl::fromLocalFile(QString::fromStdString(song))});
  test::RunLoopTurns(5);
  ASSERT_TRUE(WaitForLoad(page));
  ASSERT_NE(page->CurrentClip(), nullptr);
  ASSERT_FALSE(page->CurrentClip()->HasClipRange());
  std::map<std::string, std::vector<std::string>> shown;
  for (const char* code : {"eng", "deu", "ja"}) {
    ASSERT_TRUE(OrvAdmin->HandleLink(std::string("cmd:language=") + code));
    test::RunLoopTurns(10);
    page = dynamic_cast<TfrAudioSpeedCurve*>(module_->MediaTrainer.get());
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->ClipEditor, nullptr);
    page->ClipEditor->grab();
    shown[code] = page->ClipEditor->DrawnInstructions();
  }
  ASSERT_EQ(shown["eng"].size(), 4u);
  EXPECT_EQ(shown["eng"].front(),
            "Keep [Ctrl] pressed and use the mouse over the track to set your practice loop:");
  for (const char* code : {"deu", "ja"}) {
    ASSERT_EQ(shown[code].size(), 4u) << code;
    for (size_t i = 0; i < 4; ++i) EXPECT_NE(shown[code][i], shown["eng"][i]) << code;
  }
  EXPECT_EQ(shown["deu"].back(), "Strg-Klick = Position speichern");
  EXPECT_EQ(shown["ja"].back(), "Ctrl+クリック ＝ 位置を保存");
}

TEST_F(KvaMediaWindowTest, TheSelectionLengthReadsInFullOverTheRange) {
  TfrAudioSpeedCurve* page = OpenMediaView();
  ASSERT_NE(page, nullptr);
  OpenFirstClip(page);
  ASSERT_NE(page->CurrentClip(), nullptr);
  ASSERT_GE(page->CurrentClip()->GetSelectionMs(), 1000) << "the demo's range has a length";
  ASSERT_NE(page->ClipEditor, nullptr);
  Shot("kva_media_demo_open");
  // The length stands half inside the overview, over the range's dark-green
  // band: the part inside has a black patch, so it does not vanish into the
  // band of its own colour.
  const QImage picture = page->ClipEditor->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const TEdges& track = page->ClipEditor->OverviewRect();
  const int y = track.top + 1;
  const auto pixel = [&picture, y](int x) { return picture.pixel(x, y) & 0xFFFFFF; };
  int band_left = -1, band_right = -1;
  for (int x = track.left; x < track.right; ++x) {
    if (pixel(x) != 0x008000) continue;
    if (band_left < 0) band_left = x;
    band_right = x;
  }
  ASSERT_LT(band_left, band_right) << "the range band";
  int patch = 0;
  for (int x = band_left; x <= band_right; ++x)
    if (pixel(x) == 0x000000) ++patch;
  EXPECT_GT(patch, 10) << "a black patch under the length inside the band";
}

TEST_F(KvaMediaWindowTest, ClosingTheWindowWhileTheDemoRunsItsPlanTellsNoFreedEditor) {
  TfrAudioSpeedCurve* page = OpenMediaView();
  ASSERT_NE(page, nullptr);
  OpenFirstClip(page);
  TAudioClip* clip = page->CurrentClip();
  ASSERT_NE(clip, nullptr);
  ASSERT_NE(page->Data, nullptr);
  page->Data->SpeedCurveMode = true;
  page->PlaySpeedCurve();
  ASSERT_TRUE(clip->IsSpeedCurveRunning());

  // The clip's reports while the window closes, counted once the module's
  // speed-curve editor is gone (and then not passed on to the page).
  QPointer<TfrSpeedCurve> editor = module_->SpeedCurveFrame;
  ASSERT_NE(editor, nullptr);
  int reports_without_editor = 0;
  auto passed_on = clip->OnSpeedCurveStep;
  clip->OnSpeedCurveStep = [&, passed_on](TAudioClip* sender, int point, int pass) {
    if (editor == nullptr) {
      ++reports_without_editor;
      return;
    }
    if (passed_on) passed_on(sender, point, pass);
  };
  CloseWindow();
  EXPECT_EQ(reports_without_editor, 0);
}

TEST_F(KvaMediaWindowTest, TheListsButtonsThatCannotActLookGreyed) {
  TfrAudioSpeedCurve* page = OpenMediaView();
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->MediaList->Grid->GetItemIndex(), -1) << "nothing selected";
  QToolButton* add = page->MediaList->Button(TMediaList::kTagAdd);
  QToolButton* open = page->MediaList->Button(TMediaList::kTagOpen);
  ASSERT_TRUE(add->isEnabled());
  ASSERT_FALSE(open->isEnabled());
  auto darkest = [](QWidget* button) {
    const QImage drawn = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int level = 255;
    for (int y = 0; y < drawn.height(); ++y)
      for (int x = 0; x < drawn.width(); ++x) level = std::min(level, qGray(drawn.pixel(x, y)));
    return level;
  };
  EXPECT_LT(darkest(add), 80) << "an enabled caption in the text colour";
  EXPECT_GT(darkest(open), darkest(add) + 60) << "the disabled caption is greyed";
  // Selecting the demo enables Open, drawn like Add.
  page->MediaList->Grid->SetItemIndex(0);
  page->MediaList->UpdateButtons();
  ASSERT_TRUE(open->isEnabled());
  EXPECT_LT(darkest(open), 80);
}

TEST_F(KvaMediaWindowTest, LargeAudioFilesAskBeforeOpening) {
  TfrAudioSpeedCurve* page = OpenMediaView();
  ASSERT_NE(page, nullptr);
  const struct {
    const char* name;
    std::uintmax_t mib;
    bool asks;
  } cases[] = {{"big.mp3", 30, true}, {"big.wav", 100, false}, {"big.mp4", 300, false}};
  for (const auto& entry : cases) {
    const fs::path path = folder_ / entry.name;
    { std::ofstream(path.string()); }
    fs::resize_file(path, entry.mib << 20);
    dialogs_->shown.clear();
    dialogs_->answers.push_back(AskAnswer::No);
    const bool stop = TfrAudioSpeedCurve::CheckLargeFile(path.string());
    EXPECT_EQ(stop, entry.asks) << entry.name;
    EXPECT_EQ(!dialogs_->shown.empty(), entry.asks) << entry.name;
    if (entry.asks && !dialogs_->shown.empty()) {
      const std::string size = "This file is " + std::to_string(entry.mib) + " MB.";
      EXPECT_NE(dialogs_->shown.back().text.find(size), std::string::npos)
          << dialogs_->shown.back().text;
    }
    dialogs_->answers.clear();
    fs::remove(path);
  }
  EXPECT_TRUE(TfrAudioSpeedCurve::CheckLargeFile((folder_ / "missing.mp3").string()));

  // "No" stops before anything is opened.
  const fs::path big = folder_ / "large.mp3";
  { std::ofstream(big.string()); }
  fs::resize_file(big, 30u << 20);
  dialogs_->answers.push_back(AskAnswer::No);
  page->OpenMediaFile(big.string());
  EXPECT_EQ(Clips()->GetClipCount(), 1);
  EXPECT_EQ(page->CurrentClip(), nullptr);
}

// Resident memory of this process: now and the peak since the last reset.
struct Resident {
  std::uint64_t now = 0;
  std::uint64_t peak = 0;
};
Resident ReadResident() {
  std::ifstream status("/proc/self/status");
  Resident resident;
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) resident.now = std::stoull(line.substr(6)) * 1024;
    if (line.rfind("VmHWM:", 0) == 0) resident.peak = std::stoull(line.substr(6)) * 1024;
  }
  return resident;
}
bool ResetResidentPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}

TEST_F(KvaMediaWindowTest, ALongWavDecodesOnAWorkerWithProgressAndCancelAddsNothing) {
  TfrAudioSpeedCurve* page = OpenMediaView();
  ASSERT_NE(page, nullptr);
  // Ten minutes of stereo: 106 MB of samples.
  const std::string wav = WriteAudio("long.wav", audio::AudioFileFormat::Wav, 600);
  const std::string other = WriteAudio("other.wav", audio::AudioFileFormat::Wav, 1);
  const int clips = Clips()->GetClipCount();
  const std::string listed = LoadFileText(KvaAdmin->GetClipListFileName());

  // Cancelled while it decodes: nothing of it is added or saved.
  page->OpenMediaFile(wav);
  ASSERT_TRUE(page->IsLoadingFile());
  EXPECT_TRUE(page->LoadPanel->isVisible());
  page->LoadCancel->click();
  ASSERT_TRUE(WaitForLoad(page));
  EXPECT_FALSE(page->LoadPanel->isVisible());
  EXPECT_EQ(Clips()->GetClipCount(), clips);
  EXPECT_EQ(Clips()->FindClipOfFile(wav), nullptr);
  EXPECT_EQ(page->CurrentClip(), nullptr);
  EXPECT_EQ(LoadFileText(KvaAdmin->GetClipListFileName()), listed);
  EXPECT_EQ(page->LoadingCount, 0);
  EXPECT_TRUE(dialogs_->shown.empty()) << "a cancelled file is no unreadable file";

  // Opened to the end: the progress bar moves while the window goes on, a
  // second file is refused meanwhile, and the decoding peaks at less than
  // 1.5 times the samples it keeps.
  std::vector<int> progress;
  QObject::connect(page->LoadProgress, &QProgressBar::valueChanged,
                   [&progress](int value) { progress.push_back(value); });
  ASSERT_TRUE(ResetResidentPeak());
  const Resident before = ReadResident();
  page->OpenMediaFile(wav);
  ASSERT_TRUE(page->IsLoadingFile());
  page->OpenMediaFile(other);
  ASSERT_TRUE(WaitForLoad(page));
  const Resident after = ReadResident();
  ASSERT_NE(page->CurrentClip(), nullptr);
  EXPECT_EQ(page->CurrentClip()->GetFileName(), wav);
  EXPECT_EQ(Clips()->FindClipOfFile(other), nullptr) << "refused while the first decoded";
  EXPECT_EQ(Clips()->GetClipCount(), clips + 1);
  const double kept = double(page->CurrentClip()->GetSampleCount()) * 2;
  EXPECT_NEAR(kept, 600.0 * 44100 * 4, 4096);
  EXPECT_LT(double(after.peak - before.now), 1.5 * kept);
  ASSERT_GE(progress.size(), 3u);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_GT(std::count_if(progress.begin(), progress.end(), [](int v) { return v > 0 && v < 100; }),
            0)
      << "intermediate progress reached the window";
}

TEST_F(KvaMediaWindowTest, AddedFilesOpenAndUnreadableOnesSaySo) {
  TfrAudioSpeedCurve* page = OpenMediaView();
  ASSERT_NE(page, nullptr);
  // An ".mp3" holding text.
  const std::string text = (folder_ / "x.mp3").string();
  { std::ofstream(text) << "this is not sound at all\n"; }
  dialogs_->files.push_back(text);
  page->MediaList->ButtonAction(TMediaList::kTagAdd);
  ASSERT_TRUE(WaitForLoad(page));
  ASSERT_GE(dialogs_->shown.size(), 2u);
  // Notices of the start-up (this program has no resource database beside
  // it) may come first.
  EXPECT_TRUE(dialogs_->shown[dialogs_->shown.size() - 2].asked_file);
  EXPECT_EQ(dialogs_->shown.back().text, "Sorry, I don't know how to read \"x.mp3\"");
  EXPECT_FALSE(page->MediaList->Grid->HasSelection());
  EXPECT_EQ(page->CurrentClip(), nullptr);

  // A 3 s WAV through the Add dialog opens in the editor.
  const std::string wav = WriteAudio("tone.wav", audio::AudioFileFormat::Wav, 3);
  dialogs_->files.push_back(wav);
  page->MediaList->ButtonAction(TMediaList::kTagAdd);
  ASSERT_TRUE(WaitForLoad(page));
  ASSERT_NE(page->CurrentClip(), nullptr);
  EXPECT_EQ(page->CurrentClip()->GetFileName(), wav);
  EXPECT_NEAR(page->CurrentClip()->GetLengthMs(), 3000, 50);

  // The current clip keeps Open disabled; another row enables it; moving
  // the first row up neither moves nor saves.
  page->MediaList->Grid->SetItemIndex(0);
  page->MediaList->UpdateButtons();
  EXPECT_TRUE(page->MediaList->Button(TMediaList::kTagOpen)->isEnabled());
  EXPECT_FALSE(page->MediaList->Button(TMediaList::kTagUp)->isEnabled());
  const std::string file = KvaAdmin->GetClipListFileName();
  const std::string before = LoadFileText(file);
  page->MediaList->ButtonAction(TMediaList::kTagUp);
  EXPECT_EQ(LoadFileText(file), before);
  page->MediaList->ButtonAction(TMediaList::kTagDown);
  EXPECT_EQ(Clips()->GetClipList()->GetClip(1)->GetFileName(),
            GetDocumentsFolder() + "KVA Audio Media/speed_curve_demo.mp3");
  EXPECT_NE(LoadFileText(file).find("\n\t<clips"), std::string::npos) << "tab indentation";
}

// "Play the whole track" runs to the end of the clip by itself: the toolbar
// goes back to Play, and the editor's timer stops with nothing left to do.
TEST_F(KvaMediaWindowTest, AWholeTrackThatEndsByItselfGivesThePlayButtonBack) {
  TfrAudioSpeedCurve* page = OpenMediaView();
  ASSERT_NE(page, nullptr);
  FreeBassOutput();  // the mix is rendered here, faster than real time
  const std::string short_wav = WriteAudio("short.wav", audio::AudioFileFormat::Wav, 0.15);
  // The header promises two seconds; the file holds half a second of them.
  const std::string truncated = WriteAudio("truncated.wav", audio::AudioFileFormat::Wav, 2);
  fs::resize_file(truncated, 44 + 44100 * 4 / 2);
  const std::string demo = GetDocumentsFolder() + "KVA Audio Media/speed_curve_demo.mp3";
  for (const std::string& file : {demo, short_wav, truncated}) {
    SCOPED_TRACE(file);
    if (file == demo) {
      OpenFirstClip(page);
    } else {
      page->OpenMediaFile(file);
      ASSERT_TRUE(WaitForLoad(page));
    }
    ASSERT_NE(page->CurrentClip(), nullptr);
    ASSERT_EQ(page->CurrentClip()->GetFileName(), file);
    // A clip that only stands in the editor keeps no timer running.
    for (int turn = 0; turn < 1000 && page->ClipEditor->IsTimerActive(); ++turn) LetTimersRun();
    EXPECT_FALSE(page->ClipEditor->IsTimerActive());
    EXPECT_FALSE(page->Timer.isActive());
    page->ClipEditor->PerformAction(clip_actions::kPlayWhole, Qt::NoModifier);
    test::RunLoopTurns(3);
    ASSERT_TRUE(page->ClipEditorPlays());
    ASSERT_TRUE(module_->btnStop->isVisible());
    ASSERT_FALSE(module_->btnPlay->isVisible());

    // The mixer renders the clip to its end; the editor's timer finds it ended.
    bool heard = false;
    for (int block = 0; block < 2000 && !module_->btnPlay->isVisible(); ++block) {
      const double peak = test::Peak(test::RenderMsWithEvents(100));
      heard = heard || peak > 0.01;
      LetTimersRun();
    }
    EXPECT_TRUE(heard);
    EXPECT_FALSE(page->ClipEditorPlays());
    EXPECT_TRUE(module_->btnPlay->isVisible());
    EXPECT_FALSE(module_->btnStop->isVisible());
    EXPECT_FALSE(page->Timer.isActive());
    EXPECT_FALSE(page->ClipEditor->IsTimerActive());
  }
}

// A video opened from the list shows its picture; the editor's list button
// brings the list back, and playing the video shows the picture again.
TEST_F(KvaMediaWindowTest, APlayingVideoIsSeenNotLeftBehindTheList) {
  TfrAudioSpeedCurve* page = OpenMediaView();
  ASSERT_NE(page, nullptr);
  const std::string video = (folder_ / "lesson.mp4").string();
  { std::ofstream(video) << kFakeVideo; }
  page->OpenMediaFile(video);
  test::RunLoopTurns(3);
  ASSERT_NE(page->CurrentClip(), nullptr);
  ASSERT_TRUE(page->CurrentClip()->IsVideo());
  QWidget* picture = page->VideoPlayer->AsControl();
  EXPECT_TRUE(picture->isVisible());
  EXPECT_FALSE(page->MediaList->isVisible());

  page->ClipEditor->PerformAction(clip_actions::kList, Qt::NoModifier);
  test::RunLoopTurns(3);
  EXPECT_TRUE(page->MediaList->isVisible());
  EXPECT_FALSE(picture->isVisible());

  page->ClipEditor->PerformAction(clip_actions::kPlayWhole, Qt::NoModifier);
  test::RunLoopTurns(3);
  ASSERT_TRUE(page->ClipEditorPlays());
  EXPECT_TRUE(picture->isVisible());
  EXPECT_FALSE(page->MediaList->isVisible());
  EXPECT_TRUE(module_->btnStop->isVisible());
  // The list button stops the video and shows the list.
  page->ClipEditor->PerformAction(clip_actions::kList, Qt::NoModifier);
  test::RunLoopTurns(3);
  EXPECT_FALSE(page->ClipEditorPlays());
  EXPECT_TRUE(page->MediaList->isVisible());
  EXPECT_FALSE(picture->isVisible());
  EXPECT_TRUE(module_->btnPlay->isVisible());

  // The help page, asked for, stays over a video that plays.
  page->ToggleHelp(1);
  page->ClipEditor->PerformAction(clip_actions::kPlayWhole, Qt::NoModifier);
  test::RunLoopTurns(3);
  EXPECT_TRUE(page->HelpView->isVisible());
  EXPECT_FALSE(picture->isVisible());
  page->StopPlayback(false);
}

// Files that hold nothing to play are refused with the same words, whatever
// the way they fail: not sound at all, or a WAV header without samples.
TEST_F(KvaMediaWindowTest, FilesWithNothingToPlayAreRefusedAndNotListed) {
  TfrAudioSpeedCurve* page = OpenMediaView();
  ASSERT_NE(page, nullptr);
  const std::string text = (folder_ / "words.wav").string();
  { std::ofstream(text) << "this is not sound at all\n"; }
  const std::string empty = WriteAudio("empty.wav", audio::AudioFileFormat::Wav, 0);
  ASSERT_EQ(fs::file_size(empty), 44u) << "a header and no samples";
  // A header that promises a second of samples the file never got.
  const std::string cut = WriteAudio("cut.wav", audio::AudioFileFormat::Wav, 1);
  fs::resize_file(cut, 44);
  // One sample frame short of a whole one.
  const std::string odd = WriteAudio("odd.wav", audio::AudioFileFormat::Wav, 1);
  fs::resize_file(odd, 44 + 3);
  // A video open before them leaves its player loaded.
  const std::string video = (folder_ / "lesson.mp4").string();
  { std::ofstream(video) << kFakeVideo; }
  for (const std::string& file : {text, empty, cut, odd, video, empty, text}) {
    SCOPED_TRACE(file);
    if (file == video) {
      page->OpenMediaFile(video);
      test::RunLoopTurns(3);
      ASSERT_TRUE(page->CurrentClip() != nullptr && page->CurrentClip()->IsVideo());
      continue;
    }
    dialogs_->shown.clear();
    page->OpenMediaFile(file);
    ASSERT_TRUE(WaitForLoad(page));
    ASSERT_FALSE(dialogs_->shown.empty());
    EXPECT_EQ(dialogs_->shown.back().text,
              "Sorry, I don't know how to read \"" + fs::path(file).filename().string() + "\"");
    const int listed = fs::exists(video) && Clips()->FindClipOfFile(video) != nullptr ? 2 : 1;
    EXPECT_EQ(Clips()->GetClipCount(), listed) << "only the demo and the video";
    EXPECT_EQ(page->MediaList->Grid->RowCount(), listed);
    EXPECT_EQ(Clips()->FindClipOfFile(file), nullptr);
  }
}

// A file that cannot be read, added or dropped while a video is open, is
// refused and leaves the video as it was: the editor keeps the clip, its
// player keeps the medium at its position, and the picture is there to show.
// A file that opens takes the video's place, player and all.
TEST_F(KvaMediaWindowTest, AnUnreadableFileLeavesTheOpenVideoAsItWas) {
  TfrAudioSpeedCurve* page = OpenMediaView();
  ASSERT_NE(page, nullptr);
  const std::string video = WriteVideo("lesson.mp4");
  page->OpenMediaFile(video);
  test::RunLoopTurns(3);
  TAudioClip* clip = page->CurrentClip();
  ASSERT_TRUE(clip != nullptr && clip->IsVideo());
  QPointer<FakeVideoPlayer> player = dynamic_cast<FakeVideoPlayer*>(page->VideoPlayer);
  ASSERT_NE(player, nullptr);
  player->position = 12345;  // paused at that frame
  const auto players = [page] {
    const QList<QWidget*> widgets = page->DropForm->findChildren<QWidget*>();
    return std::count_if(widgets.begin(), widgets.end(), [](QWidget* widget) {
      return dynamic_cast<FakeVideoPlayer*>(widget) != nullptr;
    });
  };
  const auto drawn_black = [page] {
    const QImage drawn = page->ClipEditor->grab().toImage();
    const TEdges& track = page->ClipEditor->OverviewRect();
    return drawn.pixelColor(track.left, track.top + 5) == QColor(Qt::black);
  };
  ASSERT_FALSE(drawn_black()) << "the video's track frame";

  const struct {
    bool added;  // through the list's Add, else dropped on the picture
    std::string file;
  } cases[] = {{true, WriteText("x.mp4")},
               {true, WriteText("x.mp3")},
               {false, WriteText("y.mp4")},
               {false, WriteText("y.mp3")}};
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.file);
    dialogs_->shown.clear();
    if (entry.added) {
      // The list's button of the video's editor leads back to Add.
      page->ClipEditor->PerformAction(clip_actions::kList, Qt::NoModifier);
      ASSERT_TRUE(page->MediaList->isVisible());
      dialogs_->files.push_back(entry.file);
      page->MediaList->ButtonAction(TMediaList::kTagAdd);
    } else {
      ASSERT_TRUE(player->isVisible());
      Drop(page, {QUrl::fromLocalFile(QString::fromStdString(entry.file))});
      test::RunLoopTurns(5);
    }
    ASSERT_TRUE(WaitForLoad(page));
    test::RunLoopTurns(3);
    ASSERT_FALSE(dialogs_->shown.empty());
    EXPECT_EQ(dialogs_->shown.back().text, "Sorry, I don't know how to read \"" +
                                               fs::path(entry.file).filename().string() + "\"");
    EXPECT_EQ(Clips()->FindClipOfFile(entry.file), nullptr);
    EXPECT_EQ(page->CurrentClip(), clip) << "the editor keeps the video";
    EXPECT_EQ(Clips()->GetSelectedClip(), clip);
    ASSERT_NE(player, nullptr) << "the video's player lives";
    EXPECT_EQ(page->VideoPlayer, player.data());
    EXPECT_EQ(players(), 1) << "the file's own trial player is gone";
    EXPECT_TRUE(clip->IsVideo());
    EXPECT_EQ(player->file, video);
    EXPECT_EQ(player->position, 12345);
    EXPECT_EQ(page->LoadingCount, 0);
    EXPECT_FALSE(drawn_black()) << "no empty band where the editor was";
    if (entry.added) {
      // Where the learner left the list, its button shows the picture again.
      page->ClipEditor->PerformAction(clip_actions::kList, Qt::NoModifier);
    }
    EXPECT_TRUE(player->isVisible());
    EXPECT_FALSE(page->MediaList->isVisible());
  }

  // A video that opens replaces the open one in the player it opened in.
  const std::string other = WriteVideo("other.mp4");
  page->ClipEditor->PerformAction(clip_actions::kList, Qt::NoModifier);
  dialogs_->files.push_back(other);
  page->MediaList->ButtonAction(TMediaList::kTagAdd);
  test::RunLoopTurns(3);
  ASSERT_NE(page->CurrentClip(), nullptr);
  EXPECT_EQ(page->CurrentClip()->GetFileName(), other);
  EXPECT_TRUE(page->CurrentClip()->IsVideo());
  EXPECT_EQ(player, nullptr) << "the old player went with its video";
  EXPECT_EQ(players(), 1);
  EXPECT_TRUE(page->VideoPlayer->AsControl()->isVisible());

  // A sound file that opens after a video keeps its sound and hides the picture.
  const std::string wav = WriteAudio("tone.wav", audio::AudioFileFormat::Wav, 1);
  page->ClipEditor->PerformAction(clip_actions::kList, Qt::NoModifier);
  dialogs_->files.push_back(wav);
  page->MediaList->ButtonAction(TMediaList::kTagAdd);
  ASSERT_TRUE(WaitForLoad(page));
  ASSERT_NE(page->CurrentClip(), nullptr);
  EXPECT_EQ(page->CurrentClip()->GetFileName(), wav);
  EXPECT_FALSE(page->CurrentClip()->IsVideo());
  EXPECT_NEAR(page->CurrentClip()->GetLengthMs(), 1000, 50);
  EXPECT_GT(page->CurrentClip()->GetSampleCount(), 0);
  EXPECT_FALSE(page->VideoPlayer->AsControl()->isVisible());
  EXPECT_EQ(players(), 1);
}

TEST_F(KvaMediaWindowTest, PageLinks) {
  TfrAudioSpeedCurve* page = OpenMediaView();
  ASSERT_NE(page, nullptr);
  // "asc:toggle_help" shows the help page in place of the list, and back.
  EXPECT_TRUE(page->HandleAscLink("asc:toggle_help"));
  EXPECT_TRUE(page->HelpView->isVisible());
  EXPECT_FALSE(page->MediaList->isVisible());
  EXPECT_TRUE(page->HandleAscLink("asc:x_toggle_help"));
  EXPECT_FALSE(page->HelpView->isVisible());
  EXPECT_TRUE(page->MediaList->isVisible());

  // "open=" takes only a clip of the list.
  EXPECT_TRUE(page->HandleAscLink("asc:open="));
  EXPECT_EQ(page->CurrentClip(), nullptr);
  TXMLNode* foreign = Clips()->FindNode("last_dir", true);
  EXPECT_TRUE(page->HandleAscLink("asc:open=" + NodeToRef(foreign)));
  EXPECT_EQ(page->CurrentClip(), nullptr);
  TAudioClip* demo = Clips()->GetClipList()->GetClip(0);
  EXPECT_TRUE(page->HandleAscLink("asc:open=" + NodeToRef(demo)));
  ASSERT_TRUE(WaitForLoad(page));
  EXPECT_EQ(page->CurrentClip(), demo);

  // "show_list" stops playback and tells the module.
  posted_.codes.clear();
  EXPECT_TRUE(page->HandleAscLink("asc:show_list"));
  test::RunLoopTurns(2);
  EXPECT_TRUE(posted_.Has(TfrAudioSpeedCurve::kModuleStopped));

  EXPECT_TRUE(page->HandleAscLink("asc:other"));
  EXPECT_FALSE(page->HandleAscLink("nothing:here"));
  EXPECT_EQ(Clips()->GetClipCount(), 1);
}

TEST_F(KvaMediaWindowTest, TheFingerTrackFollowsPlaybackOnTheNeck) {
  TfrAudioSpeedCurve* page = OpenMediaView();
  ASSERT_NE(page, nullptr);
  const std::string wav = WriteAudio("fingers.wav", audio::AudioFileFormat::Wav, 2);
  page->OpenMediaFile(wav);
  ASSERT_TRUE(WaitForLoad(page));
  TAudioClip* clip = page->CurrentClip();
  ASSERT_NE(clip, nullptr);
  TFingerSyncer* syncer = clip->GetFingerSyncer();
  ASSERT_NE(syncer, nullptr);
  syncer->SetEnabling(1);
  TFingerSegment first;
  first.start = 0;
  first.end = 500;
  first.firstText = "1:3";
  first.secondText = ",2:5";
  TFingerSegment second = first;
  second.start = 500;
  second.end = 3000;
  second.firstText = "3:7";
  second.secondText = "";
  syncer->AddSegment(first);
  syncer->AddSegment(second);
  std::vector<std::string> marks;
  ASSERT_TRUE(clip->Play(kPlayWhole, true, 0));
  page->HandleEvent(page, 0, 0);
  ASSERT_TRUE(page->Timer.isActive());
  for (int i = 0; i < 20 && page->ClipEditorPlays(); ++i) {
    test::RenderMsWithEvents(75);
    page->TimerTick();
  }
  EXPECT_EQ(syncer->CurrentIndex(), 1);
  page->StopPlayback(false);
  EXPECT_FALSE(page->Timer.isActive());
}

// The largest text size for one test; the learner's size comes back after it.
class LargestText {
 public:
  LargestText() : before_(OrvAdmin->GetFontSize()) { Apply(32); }
  ~LargestText() { Apply(before_); }
  LargestText(const LargestText&) = delete;
  LargestText& operator=(const LargestText&) = delete;

 private:
  static void Apply(int size) {
    OrvAdmin->SetFontSize(size);
    test::RunLoopTurns(8);
  }
  int before_;
};

// A file name far wider than any screen at a large text.
std::string VeryLongName() {
  std::string name;
  for (int i = 0; i < 5; ++i) name += "Concert rehearsal recording part " + std::to_string(i) + " ";
  return name + "end";
}

// The "•••" menu at the largest text with a clip of a very long title
// selected: no wider than the screen, each item's text inside the menu, and
// the words of rename and remove whole around the cut title in each
// language, also where the verb comes after the title.
TEST_F(KvaMediaWindowTest, TheMenuCutsALongTitleAndKeepsTheWordsOfEachItemWhole) {
  const test::EnglishAtEnd english_at_end;
  const LargestText largest;
  form_->resize(1024, 600);
  TfrAudioSpeedCurve* page = OpenMediaView();
  ASSERT_NE(page, nullptr);
  TMediaList* list = page->MediaList;
  // The learner's file of a long name, listed under that name.
  const std::string name = VeryLongName();
  TAudioClip* clip =
      Clips()->AddClip(WriteAudio(name + ".wav", audio::AudioFileFormat::Wav, 0.5), "", nullptr);
  ASSERT_NE(clip, nullptr);
  ASSERT_EQ(clip->GetTitle(), name);
  QMenu* menu = list->PopupMenu;
  for (const char* code : {"eng", "deu", "ja"}) {
    SCOPED_TRACE(code);
    ASSERT_TRUE(OrvAdmin->HandleLink(std::string("cmd:language=") + code));
    test::RunLoopTurns(10);
    list->Refresh(nullptr, clip->GetIndex());
    list->ButtonAction(TMediaList::kTagMenu);
    test::RunLoopTurns(3);
    ASSERT_TRUE(menu->isVisible());
    const QRect screen = menu->screen()->availableGeometry();
    EXPECT_LE(menu->width(), screen.width());
    EXPECT_TRUE(screen.contains(menu->geometry()))
        << menu->x() << "," << menu->y() << " " << menu->width() << "x" << menu->height();
    const QFontMetrics metrics(menu->font());
    std::map<int, QString> texts;
    for (QAction* action : menu->actions()) {
      texts[action->data().toInt()] = action->text();
      EXPECT_LE(metrics.horizontalAdvance(action->text()), menu->actionGeometry(action).width())
          << action->text().toStdString();
    }
    std::set<std::string> shown_titles;
    for (const auto& [tag, pattern] : {std::pair{TMediaList::kTagRename, "Rename {1}"},
                                       std::pair{TMediaList::kTagRemove, "Remove {1}"}}) {
      // The words before and after the name in this language.
      const std::string framed = TranslateArgs(pattern, "|");
      const size_t at = framed.find('|');
      ASSERT_NE(at, std::string::npos) << framed;
      const std::string text = texts[tag].toStdString();
      EXPECT_TRUE(text.starts_with(framed.substr(0, at) + "\"")) << text;
      EXPECT_TRUE(text.ends_with("\"" + framed.substr(at + 1))) << text;
      EXPECT_TRUE(texts[tag].contains(QChar(0x2026))) << "the title is cut: " << text;
      EXPECT_TRUE(text.find("\"" + name.substr(0, 7)) != std::string::npos)
          << "the title's start is read: " << text;
      const size_t open = text.find('"');
      shown_titles.insert(text.substr(open, text.rfind('"') - open));
    }
    EXPECT_EQ(shown_titles.size(), 1u) << "both items show the same title";
    EXPECT_NE(texts[TMediaList::kTagRename], texts[TMediaList::kTagRemove]);
    menu->hide();
  }
  Shot("kva_media_long_title");
}

// At the largest text on the smallest window, whatever hint the media bar
// shows, the list below stays where it is, so that a row aimed at is still
// under the pointer; the hint reads on its line, and rests again once the
// pointer leaves a button or the list.
TEST_F(KvaMediaWindowTest, TheListKeepsItsPlaceWhateverTheHintAndTheHintRestsWhenLeft) {
  const test::EnglishAtEnd english_at_end;
  const LargestText largest;
  form_->resize(1024, 600);
  TfrAudioSpeedCurve* page = OpenMediaView();
  ASSERT_NE(page, nullptr);
  TMediaList* list = page->MediaList;
  QLabel* hint = list->HintLabel;
  for (const char* code : {"eng", "deu", "ja"}) {
    SCOPED_TRACE(code);
    ASSERT_TRUE(OrvAdmin->HandleLink(std::string("cmd:language=") + code));
    test::RunLoopTurns(10);
    list->ShowHint(0);
    test::RunLoopTurns(2);
    // Where the list's rows stand on the page, as "x,y wxh".
    const auto place = [&] {
      const QPoint at = list->Grid->mapTo(page, QPoint(0, 0));
      return std::to_string(at.x()) + "," + std::to_string(at.y()) + " " +
             std::to_string(list->Grid->width()) + "x" + std::to_string(list->Grid->height());
    };
    const std::string rows = place();
    for (int shown : {1, 2, TMediaList::kTagAdd, TMediaList::kTagOpen, TMediaList::kTagUp,
                      TMediaList::kTagDown, TMediaList::kTagMenu, 0}) {
      list->ShowHint(shown);
      test::RunLoopTurns(2);
      const std::string what =
          "hint " + std::to_string(shown) + " \"" + list->HintText().toStdString() + "\"";
      EXPECT_EQ(place(), rows) << what;
      EXPECT_EQ(list->HintText().isEmpty(), shown == 0) << what;
      // The hint's one line inside the label: whole, or its start cut short.
      const QString line = hint->text();
      EXPECT_LE(hint->fontMetrics().horizontalAdvance(line), hint->contentsRect().width()) << what;
      EXPECT_GE(hint->contentsRect().height(), hint->fontMetrics().height()) << what;
      EXPECT_TRUE(line == list->HintText() ||
                  (line.endsWith(QChar(0x2026)) && list->HintText().startsWith(line.chopped(1))))
          << what << " shows \"" << line.toStdString() << "\"";
      EXPECT_TRUE(hint->isVisible()) << what;
    }
  }
  // The pointer over a button, over a row, then out of the list onto the
  // course's toolbar.
  // The toolbar takes more rows at this size: the page scrolls to what the
  // pointer goes to.
  QToolButton* add = list->Button(TMediaList::kTagAdd);
  page->DropScroll->ensureWidgetVisible(add);
  // From outside the list first: a move to where the pointer already is
  // (an earlier test may have left it there) tells the window nothing.
  QTest::mouseMove(module_->btnASC, module_->btnASC->rect().center());
  test::RunLoopTurns(2);
  QTest::mouseMove(add, add->rect().center());
  test::RunLoopTurns(2);
  EXPECT_EQ(list->HintText().trimmed().toStdString(),
            Translate("Add new media file. You can also drag and drop audio/video files here."));
  page->DropScroll->ensureWidgetVisible(list->Grid);
  test::RunLoopTurns(2);
  QTest::mouseMove(list->Grid->viewport(), QPoint(20, list->Grid->ItemHeight() / 2));
  test::RunLoopTurns(2);
  EXPECT_EQ(list->HintText().trimmed().toStdString(), Translate("Double-click to open in trainer"));
  QTest::mouseMove(module_->btnASC, module_->btnASC->rect().center());
  test::RunLoopTurns(2);
  EXPECT_TRUE(list->HintText().isEmpty()) << list->HintText().toStdString();
  EXPECT_TRUE(hint->text().isEmpty()) << hint->text().toStdString();
  // A button left straight out of the window: its leaving alone rests the hint.
  page->DropScroll->ensureWidgetVisible(add);
  test::RunLoopTurns(2);
  QTest::mouseMove(add, add->rect().center());
  test::RunLoopTurns(2);
  ASSERT_FALSE(list->HintText().isEmpty());
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(add, &leave);
  EXPECT_TRUE(list->HintText().isEmpty()) << list->HintText().toStdString();
}

}  // namespace
}  // namespace orv
