#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "platform/MidiInPorts.h"

namespace orv {
namespace {

// Collects what reaches the failure handler while it lives, and removes the
// handler again.
class FailureRecorder {
 public:
  FailureRecorder() {
    SetMidiFailureHandler([this](const std::string& failure) {
      std::lock_guard guard(lock_);
      failures_.push_back(failure);
    });
  }
  ~FailureRecorder() { SetMidiFailureHandler(nullptr); }
  FailureRecorder(const FailureRecorder&) = delete;
  FailureRecorder& operator=(const FailureRecorder&) = delete;

  // How many of the failures so far name Text.
  int CountNaming(const std::string& text) {
    std::lock_guard guard(lock_);
    return static_cast<int>(std::count_if(failures_.begin(), failures_.end(), [&](const auto& f) {
      return f.find(text) != std::string::npos;
    }));
  }

 private:
  std::mutex lock_;
  std::vector<std::string> failures_;
};

// Asks ALSA for a playback device of that name, which does not exist: ALSA
// reports the name.
void OpenMissingPcm(const std::string& device) {
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, 0) == 0) snd_pcm_close(pcm);
}

// A device name of its own for every call in the process: a text reported
// shortly before is not reported again.
std::string NewMissingDevice() {
  static int round = 0;
  return "orv_missing_pcm_" + std::to_string(++round) + "_";
}

// The handler remembers only the last distinct texts: one repeated while few
// others came between stays silent, one that many others pushed out is
// reported again, and the memory never grows with a long run of new texts.
TEST(AlsaErrors, ARepeatedMessageIsReportedAgainOnlyOnceManyOthersCameBetween) {
  struct Case {
    const char* what;
    size_t others_between;
    int reports;
  };
  const Case cases[] = {
      {"at once again", 0, 1},
      {"after a few others", 3, 1},
      {"after just fewer others than remembered", kRememberedMidiFailures - 1, 1},
      {"after as many others as remembered", kRememberedMidiFailures, 2},
      {"after many more others", 3 * kRememberedMidiFailures, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FailureRecorder recorder;
    const std::string device = NewMissingDevice();
    OpenMissingPcm(device);
    ASSERT_EQ(recorder.CountNaming(device), 1) << "ALSA reports one message for a missing device";
    for (size_t i = 0; i < c.others_between; ++i) OpenMissingPcm(NewMissingDevice());
    OpenMissingPcm(device);
    EXPECT_EQ(recorder.CountNaming(device), c.reports);
  }
}

// The ALSA library's own messages, met by any user of ALSA (the audio output
// opens it before any MIDI port is looked at), reach the handler once set.
TEST(AlsaErrors, AMessageOfAnAudioOpenReachesTheHandlerWithoutAnyMidiUse) {
  std::mutex lock;
  std::vector<std::string> failures;
  SetMidiFailureHandler([&](const std::string& failure) {
    std::lock_guard guard(lock);
    failures.push_back(failure);
  });
  // A text reported shortly before is not reported again: a new name each time.
  static int round = 0;
  const std::string device = "orv_no_such_pcm_device_" + std::to_string(++round);
  snd_pcm_t* pcm = nullptr;
  const int opened = snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, 0);
  if (opened == 0) snd_pcm_close(pcm);
  SetMidiFailureHandler(nullptr);

  EXPECT_LT(opened, 0);
  std::lock_guard guard(lock);
  ASSERT_FALSE(failures.empty());
  EXPECT_NE(failures.front().find("ALSA"), std::string::npos) << failures.front();
  EXPECT_NE(failures.front().find(device), std::string::npos)
      << failures.front();
}

}  // namespace
}  // namespace orv
