// What a new learner hears at the default settings, captured from SDL's disk
// output of the real main window: both exercises of the ear course, a drill
// of the speed course and the learner's own song in its media trainer. Every
// one of them peaks between -18 and -6 dBFS, within 6 dB of the others, with
// left and right within 1 dB, and the media knob shows what plays.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/admin/OrvAdmin.h"
#include "app/home/OrvHome.h"
#include "drawing/VolumeKnob.h"
#include "eartraining/Edge.h"
#include "eartraining/EnvelopeTrainer.h"
#include "eartraining/Question.h"
#include "eartraining/pages/EarCourseAdmin.h"
#include "eartraining/pages/EarCourseModule.h"
#include "foundation/Random.h"
#include "instruments/VKeyboard2.h"
#include "instruments/pages/HomeTuner.h"
#include "platform/AudioDecoder.h"
#include "platform/AudioOutput.h"
#include "sound/AudioVolume.h"
#include "sound/SpeedCurve.h"
#include "sound/clips/AudioClip.h"
#include "sound/pages/BassClipEditor.h"
#include "speedcourse/pages/AudioSpeedCurveFrame.h"
#include "speedcourse/pages/KvaAdmin.h"
#include "speedcourse/pages/OrvKVA.h"
#include "tests/app/CourseWindowTest.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace orv {
namespace {

// The same draws on every run: the ear course's questions are made by
// chance, and a note-on-chord question sounds its chord on the left and its
// note on the right, so its balance depends on which chord and note it drew.
class SeededRandom : public RandomSource {
 public:
  int32_t Next(int32_t n) override { return static_cast<int32_t>(engine_() % std::uint32_t(n)); }

 private:
  std::mt19937 engine_{20261213};
};

// An environment variable set for the life of the object, then put back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Peaks of each side, and their power (for the balance: short percussion
// clicks that the sound font pans leave it alone).
struct Level {
  double left = 0;
  double right = 0;
  double leftPower = 0;
  double rightPower = 0;
  double Peak() const { return std::max(left, right); }
};

double Db(double value) {
  return value > 0 ? 20 * std::log10(value) : -200;
}

class SoundLevelsTest : public test::CourseWindowTest {
 protected:
  // Time for a stopped sound to die away before the next one.
  static constexpr int kDecayMs = 1500;

  void SetUp() override {
    CourseWindowTest::SetUp();
    const fs::path folder = test::TestHome() / "levels";
    fs::create_directories(folder);
    capture_ = folder / "output.raw";
    fs::remove(capture_);
    driver_.emplace("SDL_AUDIODRIVER", "disk");
    file_.emplace("SDL_DISKAUDIOFILE", capture_.string());
    // The window opens the output afresh, on the disk driver.
    FreeBassOutput();
    StartCourseWindow();
  }
  void TearDown() override {
    CourseWindowTest::TearDown();
    FreeBassOutput();
    file_.reset();
    driver_.reset();
  }

  static bool WaitFor(const std::function<bool()>& done, int ms = 15000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
      if (timer.elapsed() > ms) return false;
      QTest::qWait(10);
    }
    return true;
  }

  std::uintmax_t CapturedBytes() const {
    std::error_code error;
    const auto size = fs::file_size(capture_, error);
    return error ? 0 : size;
  }

  // Starts something, lets the output run for ms, stops it and measures
  // everything written until it died away (float stereo frames). Measuring
  // the whole sound, tail included, keeps the balance of a sound whose
  // sides differ in length (a chord on the left, its note on the right)
  // the same however late a busy machine starts or stops it.
  Level Capture(const std::function<void()>& play, int ms, const std::function<void()>& stop) {
    const std::uintmax_t from = CapturedBytes();
    play();
    QTest::qWait(ms);
    stop();
    QTest::qWait(kDecayMs);
    const std::uintmax_t to = CapturedBytes();
    Level level;
    std::ifstream in(capture_, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(from));
    std::vector<float> frames((to - from) / sizeof(float) / 2 * 2);
    in.read(reinterpret_cast<char*>(frames.data()),
            static_cast<std::streamsize>(frames.size() * sizeof(float)));
    for (size_t i = 0; i + 1 < frames.size(); i += 2) {
      level.left = std::max(level.left, double(std::fabs(frames[i])));
      level.right = std::max(level.right, double(std::fabs(frames[i + 1])));
      level.leftPower += double(frames[i]) * frames[i];
      level.rightPower += double(frames[i + 1]) * frames[i + 1];
    }
    return level;
  }

  // ---- the ear course ----
  TOrvBOLU* OpenEarCourse() {
    if (!OrvAdmin->HandleLink("orv:open_tab=BOLU")) return nullptr;
    test::RunLoopTurns(10);
    for (int i = 0; i < OrvAdmin->GetTabCount(); ++i)
      if (auto* module = dynamic_cast<TOrvBOLU*>(OrvAdmin->GetModuleOfTab(i))) return module;
    return nullptr;
  }
  Level PlayExercise(TOrvBOLU* module, int exercise, int ms) {
    QTest::mouseClick(module->BarButtons[exercise], Qt::LeftButton);
    test::RunLoopTurns(4);
    EXPECT_EQ(BoluAdmin->GetActiveModule(), exercise);
    const Level level = Capture(
        [&] {
          QWidget* target =
              QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : form_.get();
          QTest::keyClick(target, Qt::Key_Space);
          test::RunLoopTurns(2);
        },
        ms, [module] { module->Stop(); });
    return level;
  }

  std::string WriteSong(double peak) {
    const int frames = 44100 * 3;
    std::vector<std::int16_t> samples(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i) {
      const auto value =
          static_cast<std::int16_t>(32767 * peak * std::sin(2 * M_PI * 330 * i / 44100.0));
      samples[2 * size_t(i)] = samples[2 * size_t(i) + 1] = value;
    }
    const std::string path = (test::TestHome() / "levels" / "song.wav").string();
    EXPECT_TRUE(audio::WriteAudioFile(path, audio::AudioFileFormat::Wav, 44100, 2, samples));
    return path;
  }

  fs::path capture_;
  std::optional<ScopedEnv> driver_;
  std::optional<ScopedEnv> file_;
};

TEST_F(SoundLevelsTest, ExercisesADrillAndASongPeakTogetherAtTheDefaultSettings) {
  ASSERT_EQ(audio::GetOutputInfo().driver, "disk");
  std::map<std::string, Level> levels;
  SeededRandom seeded;
  const ScopedRandomSource sameQuestions(seeded);

  TOrvBOLU* ear = OpenEarCourse();
  ASSERT_NE(ear, nullptr);
  // A note-on-chord question first: the melodic line after it must not
  // inherit its pan. The question sounds for about 4.3 s; the time given
  // lets a slow machine (a sanitizer build) play it whole.
  levels["note on chord"] = PlayExercise(ear, kBoluNoc, 8000);
  levels["melodic line"] = PlayExercise(ear, kBoluLines, 2500);

  auto* speed = dynamic_cast<TOrvKVA*>(OrvAdmin->OpenTabByName("KVA", true));
  ASSERT_NE(speed, nullptr);
  test::RunLoopTurns(5);
  speed->btnDrills->click();
  test::RunLoopTurns(5);
  ASSERT_TRUE(KvaAdmin->HandleLink("kva:drills.Drill:3102;Four fingers per string"));
  test::RunLoopTurns(5);
  levels["drill"] =
      Capture([&] { speed->btnPlay->click(); }, 8000, [&] { speed->btnStop->click(); });

  // The learner's song, a tone peaking at -6 dBFS, over a range along the
  // speed plan at 100 %.
  speed->btnASC->click();
  test::RunLoopTurns(5);
  auto* page = dynamic_cast<TfrAudioSpeedCurve*>(speed->MediaTrainer.get());
  ASSERT_NE(page, nullptr);
  page->OpenMediaFile(WriteSong(0.5));
  ASSERT_TRUE(WaitFor([page] { return !page->IsLoadingFile(); }));
  TAudioClip* clip = page->CurrentClip();
  ASSERT_NE(clip, nullptr);
  clip->SetMarkValue(kMarkClipStart, clip->MsToSamples(200));
  clip->SetMarkValue(kMarkClipEnd, clip->MsToSamples(2800));
  ASSERT_NE(page->Data, nullptr);
  page->Data->SpeedCurveMode = true;
  page->Data->PointTempos.assign(17, 100);
  // The module's Play in this view plays the range along the plan.
  levels["song"] = Capture([&] { speed->Notify(KvaAdmin, 0, 110); }, 2000,
                           [&] {
                             EXPECT_TRUE(clip->IsSpeedCurveRunning());
                             // The knob shows what plays.
                             EXPECT_EQ(clip->GetVolume(), speed->MediaKnob->GetPosition1());
                             page->StopPlayback(false);
                           });

  double loudest = -200, softest = 0;
  for (const auto& [name, level] : levels) {
    const double peak = Db(level.Peak());
    const double balance = 10 * std::log10(level.leftPower / std::max(1e-12, level.rightPower));
    std::cout << "[ level ] " << name << ": peak " << peak << " dBFS (left " << Db(level.left)
              << ", right " << Db(level.right) << "), left " << balance << " dB over right\n";
    EXPECT_GE(peak, -18) << name;
    EXPECT_LE(peak, -6) << name;
    EXPECT_NEAR(balance, 0, 1.0) << name << ": left and right";
    loudest = std::max(loudest, peak);
    softest = std::min(softest, peak);
  }
  EXPECT_LE(loudest - softest, 6.0) << "the loudest and the softest apart";
}

// The tuner's reference tones, A4 from its button and a clicked key of its
// keyboard, peak where every other sound of the program does.
TEST_F(SoundLevelsTest, TheTunersReferenceTonesPeakWithTheOtherSounds) {
  ASSERT_EQ(audio::GetOutputInfo().driver, "disk");
  QTest::keyClick(form_->windowHandle(), Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
  test::RunLoopTurns(6);
  auto* home = dynamic_cast<TOrvHome*>(HomeModule);
  ASSERT_NE(home, nullptr);
  auto* tuner = dynamic_cast<TOrvHomeTuner*>(home->Page(kHomeTuner));
  ASSERT_NE(tuner, nullptr);
  ASSERT_TRUE(tuner->isVisible());
  TVKeyboard2* keyboard = tuner->KeyboardView();
  ASSERT_NE(keyboard, nullptr);

  std::map<std::string, Level> levels;
  levels["A4"] = Capture([&] { tuner->btnA4->click(); }, 2000, [&] { tuner->btnUtStop->click(); });
  levels["a clicked key"] = Capture(
      [&] {
        const QRect key = keyboard->KeyRect(52);
        QTest::mouseClick(keyboard, Qt::LeftButton, Qt::NoModifier,
                          key.center() + QPoint(0, key.height() / 3));
      },
      2000, [&] { tuner->btnTunerStopRound->click(); });
  for (const auto& [name, level] : levels) {
    const double peak = Db(level.Peak());
    std::cout << "[ level ] tuner " << name << ": peak " << peak << " dBFS\n";
    EXPECT_GE(peak, -18) << name;
    EXPECT_LE(peak, -6) << name;
  }
}

}  // namespace
}  // namespace orv
