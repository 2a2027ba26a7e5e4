/*
 * Records from an audio input device through SDL and hands the samples to a callback. Open takes a
 * reference on SDL's audio subsystem, picks the device, stores the callback and starts the device;
 * SDL then calls Deliver, which forwards each buffer. Close undoes whatever part of that was
 * reached, so Open's failure exits and the destructor both rely on it.
 */
#include "platform/AudioCapture.h"

#include <SDL.h>

namespace orv {
namespace {

// SDL counts these initialisations, so each success must be paired with one SDL_QuitSubSystem.
bool TakeAudioReference(std::string& error) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) return true;
  error = SDL_GetError();
  return false;
}

}  // namespace

AudioCapture::~AudioCapture() {
  Close();
}

std::vector<std::string> AudioCapture::DeviceNames() {
  std::vector<std::string> names;
  std::string ignored;
  if (!TakeAudioReference(ignored)) return names;
  const int count = SDL_GetNumAudioDevices(1);
  for (int i = 0; i < count; ++i) {
    const char* name = SDL_GetAudioDeviceName(i, 1);
    names.emplace_back(name != nullptr ? name : "");
  }
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return names;
}

void AudioCapture::Deliver(void* self, unsigned char* stream, int bytes) {
  auto* capture = static_cast<AudioCapture*>(self);
  if (capture->callback_)
    capture->callback_(reinterpret_cast<const float*>(stream),
                       bytes / static_cast<int>(sizeof(float)));
}

bool AudioCapture::Open(std::optional<int> index, Callback callback) {
  Close();
  error_.clear();
  if (!TakeAudioReference(error_)) return false;
  holdsAudio_ = true;
  const char* name = nullptr;
  if (index) {
    name = SDL_GetAudioDeviceName(*index, 1);
    if (name == nullptr) {
      error_ = "no capture device " + std::to_string(*index);
      Close();
      return false;
    }
  }
  callback_ = std::move(callback);
  SDL_AudioSpec wanted{};
  wanted.freq = 44100;
  wanted.format = AUDIO_F32SYS;
  wanted.channels = 1;
  wanted.samples = 1024;
  wanted.callback = &AudioCapture::Deliver;
  wanted.userdata = this;
  SDL_AudioSpec got{};
  // The final 0 allows no format changes, so SDL converts to the wanted format and Deliver's cast
  // to float holds.
  device_ = SDL_OpenAudioDevice(name, 1, &wanted, &got, 0);
  if (device_ == 0) {
    error_ = SDL_GetError();
    Close();
    return false;
  }
  SDL_PauseAudioDevice(device_, 0);
  if (SDL_GetAudioDeviceStatus(device_) != SDL_AUDIO_PLAYING) {
    error_ = "capture device does not start";
    Close();
    return false;
  }
  return true;
}

void AudioCapture::Close() {
  // The device closes first, so Deliver can no longer be using callback_ when it is cleared.
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  device_ = 0;
  callback_ = nullptr;
  if (holdsAudio_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  holdsAudio_ = false;
}

}  // namespace orv
