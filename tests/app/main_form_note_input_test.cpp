// The note-input strip on a page of the real main window, in a program of its
// own: SDL's disk driver must be chosen before anything starts SDL audio.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <numbers>
#include <thread>

#include "app/MainForm.h"
#include "foundation/Files.h"
#include "foundation/ProcessState.h"
#include "platform/CommandEvent.h"
#include "shell/DataFolders.h"
#include "shell/Frame.h"
#include "sound/PitchInput.h"
#include "sound/pages/NoteInputFrame.h"
#include "tests/support/MainWindowTest.h"
#include "tests/support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace orv {
namespace {

// A page that answers by voice: its frame docks the note-input strip at the
// bottom, as the ear and speed courses do.
class NoteInputPage : public TOrvFrame {
 public:
  using TOrvFrame::TOrvFrame;
  void InitFrame() override {
    TOrvFrame::InitFrame();
    Strip = dynamic_cast<TfrNoteInput*>(CreateNoteInput(nullptr, TAlign::alBottom));
  }
  void NoteInputEvent(QObject*, const TNoteInputEvent& event) override {
    events.push_back(event.kind * 1000 + event.value);
  }
  TfrNoteInput* Strip = nullptr;
  std::vector<int> events;
};

// The main window with SDL's disk driver as its sound device: a raw file of
// a 440 Hz tone is the microphone.
class MainFormNoteInputTest : public test::MainWindowTest {
 protected:
  void SetUp() override {
    PRStop(0);
    dir_ = test::TestHome() / "note-input-page";
    fs::create_directories(dir_);
    const auto tone = dir_ / "in.raw";
    std::ofstream out(tone, std::ios::binary);
    for (long n = 0; n < 8 * 44100; ++n) {
      const float x =
          static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 440.0 * n / 44100.0));
      out.write(reinterpret_cast<const char*>(&x), sizeof x);
    }
    out.close();
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", (dir_ / "out.raw").c_str(), 1);
    ::setenv("SDL_DISKAUDIOFILEIN", tone.c_str(), 1);
    MainWindowTest::SetUp();
    ChooseDataFolder((test::TestHome() / "usr/lib/orv3/orv3").string());
    DeleteFileIfExists(LogsFolder + "debug_logs.txt");
    DeleteFileIfExists(DataFolder + "config.xml");
  }
  void TearDown() override {
    MainWindowTest::TearDown();
    PRStop(0);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::unsetenv("SDL_DISKAUDIOFILE");
    ::unsetenv("SDL_DISKAUDIOFILEIN");
  }
  static void RunLoop(int ms, const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end && !done()) {
      QCoreApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  static void Click(QWidget* widget, QPoint at) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), widget->mapToGlobal(QPointF(at)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
  }
  static std::string Log() { return LoadFileText(LogsFolder + "debug_logs.txt"); }
  static void ShotOf(QWidget* widget, const char* name) {
    fs::create_directories(ORV_TEST_OUTPUT_DIR);
    widget->grab().save(QString::fromStdString(std::string(ORV_TEST_OUTPUT_DIR) + "/" + name));
  }

  fs::path dir_;
};

TEST_F(MainFormNoteInputTest, ThePageStripStartsOnAClickShowsTheNoteAndOpensItsSettings) {
  StartWindow(1000, 700);
  auto* page = MakeFrame<NoteInputPage>(form_.get());
  page->setGeometry(0, 40, 1000, 400);
  page->show();
  QCoreApplication::processEvents();
  TfrNoteInput* strip = page->Strip;
  ASSERT_NE(strip, nullptr) << "the application installs the strip's maker";
  EXPECT_EQ(strip->objectName(), "NoteInputPage");
  EXPECT_EQ(page->NoteInput(), strip);
  EXPECT_EQ(strip->geometry(),
            QRect(8, page->height() - 8 - strip->height(), page->width() - 16, strip->height()));

  // Without a device the strip asks for its settings.
  strip->SetAllowAudio(false);
  strip->grab();
  EXPECT_EQ(strip->PaintedTexts(),
            (std::vector<std::string>{"Note input tool", "Click gear for settings"}));
  strip->SetAllowAudio(true);

  // A click in the middle starts the microphone; the tone is named.
  Click(strip, strip->rect().center());
  ASSERT_TRUE(strip->IsInputActive());
  EXPECT_EQ(strip->grab().toImage().pixelColor(0, 0), QColor(255, 0, 0));
  RunLoop(5000, [&] { return strip->CurrentNote() == 69; });
  ASSERT_EQ(strip->CurrentNote(), 69) << testing::PrintToString(page->events) << Log();
  strip->grab();
  EXPECT_NE(std::find(strip->PaintedTexts().begin(), strip->PaintedTexts().end(), "  A4  "),
            strip->PaintedTexts().end());
  EXPECT_NE(std::find(page->events.begin(), page->events.end(), PR_EVENT_NOTE_ON * 1000 + 69),
            page->events.end());
  ShotOf(form_.get(), "main_window_note_input_a4.png");
  Click(strip, strip->rect().center());
  EXPECT_FALSE(strip->IsInputActive());

  // The gear opens the set-up form, which the learner closes.
  std::string title;
  QTimer::singleShot(300, [&] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      title = modal->windowTitle().toStdString();
      ShotOf(modal, "main_window_note_input_setup.png");
      modal->close();
    }
  });
  page->events.clear();
  Click(strip, QPoint(strip->width() - 10, strip->height() / 2));
  EXPECT_EQ(title, "ORV Input");
  std::vector<int> setup;
  for (int e : page->events)
    if (e / 1000 == 20) setup.push_back(e);
  EXPECT_EQ(setup, (std::vector<int>{20001, 20003}));
  page->ReleaseFrame();
}

}  // namespace
}  // namespace orv
