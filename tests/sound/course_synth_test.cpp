// A course drives the synthesiser through the calls courses make: count-in and
// beat clicks on the percussion channels, a phrase, and markers that come back
// to the course on the GUI thread while the sound renders.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <memory>
#include <thread>

#include "platform/MidiInPorts.h"
#include "sound/AudioVolume.h"
#include "sound/BassSynth.h"
#include "tests/sound/SoundTestSupport.h"

namespace orv {
namespace {

// A course that plays a bar of count-in and a bar with beat clicks and notes,
// and records the markers it gets back.
class RecordingCourse {
 public:
  explicit RecordingCourse(TCourseSynth& synth) : synth_(synth) {}

  void PlayBar() {
    synth_.Stop();
    ASSERT_TRUE(synth_.Play(10000));
    synth_.SetOrigin(synth_.GetTick(0) + synth_.MsToTicks(150), 0, 0);
    synth_.SetMarkerHandler([this](const std::string& text, std::int64_t lateness) {
      received.push_back(text);
      lateness_ok = lateness_ok && lateness >= 0 && lateness < 100;
      on_gui_thread =
          on_gui_thread && QThread::currentThread() == QCoreApplication::instance()->thread();
    });
    synth_.VolumeAtCursor(33, 110, 0);
    synth_.VolumePercentAtCursor(35, 50, 0);
    synth_.TempoAtCursor(120, 0);
    synth_.MarkerAtCursor("baton=1", 0);
    for (int beat = 0; beat < 2; ++beat)
      synth_.AdvanceBeats(beat ? 1 : 0).NoteAtCursor(35, 76, 0, 90);
    synth_.AdvanceBeats(1);
    synth_.MarkerAtCursor("baton=0", 0);
    for (int beat = 0; beat < 4; ++beat) {
      synth_.MarkerAtCursor("bar_beat=" + std::to_string(beat), 0);
      synth_.NoteAtCursor(33, 37, 0, 100);
      synth_.NoteAtCursor(0, 60 + beat, 0, 90);
      synth_.NoteAtCursor(0, 60 + beat, 600, 0);
      synth_.AdvanceFraction(1, 1);
    }
    synth_.MarkerAtCursor("done", 0);
    synth_.SendEvents();
  }

  std::vector<std::string> received;
  bool lateness_ok = true;
  bool on_gui_thread = true;

 private:
  TCourseSynth& synth_;
};

TEST(CourseSynth, ACoursePlacesClicksAndNotesAndGetsItsMarkersBack) {
  FreeBassOutput();
  TBassSynth2 synth(nullptr, test::SoundFontPath());
  RecordingCourse course(synth);
  course.PlayBar();
  std::vector<float> sound;
  for (int ms = 0; ms < 4000 && (course.received.empty() || course.received.back() != "done");
       ms += 12) {
    const auto block = test::RenderMs(12);
    sound.insert(sound.end(), block.begin(), block.end());
    std::this_thread::sleep_for(std::chrono::microseconds(1100));
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(course.received,
            (std::vector<std::string>{"baton=1", "baton=0", "bar_beat=0", "bar_beat=1",
                                      "bar_beat=2", "bar_beat=3", "done"}));
  EXPECT_TRUE(course.on_gui_thread);
  EXPECT_TRUE(course.lateness_ok);
  // 150 ms ahead at 120 beats a minute: the count-in sounds first, then the bar.
  EXPECT_NEAR(test::OnsetMs(sound, 0.01), 150, 15);
  EXPECT_GT(test::Rms(sound, 1150, 1650), 1e-3);
  synth.Stop();
  FreeBassOutput();
}

TEST(CourseSynth, MidiInputDevicesAreListedOrEmptyWithoutASequencer) {
  const auto names = GetMidiInDevices();  // never throws
  for (const auto& name : names) EXPECT_FALSE(name.empty());
}

}  // namespace
}  // namespace orv
