#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/MidiInPorts.h"

namespace orv {
namespace {

// The ALSA library's own messages, met by any user of ALSA (the audio output
// opens it before any MIDI port is looked at), reach the handler once set.
TEST(AlsaErrors, AMessageOfAnAudioOpenReachesTheHandlerWithoutAnyMidiUse) {
  std::mutex lock;
  std::vector<std::string> failures;
  SetMidiFailureHandler([&](const std::string& failure) {
    std::lock_guard guard(lock);
    failures.push_back(failure);
  });
  // Each distinct text is reported once a run: a new name each time.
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
