#include "platform/AudioOutput.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace orv::audio {

namespace {

struct Channel {
  ChannelHandle handle = 0;
  std::shared_ptr<RenderSource> source;
  float gain = 1.0f;
  float pan = 0.0f;
  ChannelState state = ChannelState::Stopped;
};

class Mixer {
 public:
  ChannelHandle Create(std::shared_ptr<RenderSource> source) {
    std::lock_guard lock(mutex_);
    Channel channel;
    channel.handle = ++lastHandle_;
    channel.source = std::move(source);
    channels_.push_back(std::move(channel));
    return channels_.back().handle;
  }

  bool Free(ChannelHandle handle) {
    std::shared_ptr<RenderSource> released;  // destroyed after the lock
    std::lock_guard lock(mutex_);
    auto it = Find(handle);
    if (it == channels_.end()) return false;
    released = std::move(it->source);
    channels_.erase(it);
    return true;
  }

  template <typename Change>
  bool Modify(ChannelHandle handle, Change change) {
    std::lock_guard lock(mutex_);
    auto it = Find(handle);
    if (it == channels_.end()) return false;
    change(*it);
    return true;
  }

  template <typename Value, typename Reader>
  std::optional<Value> Read(ChannelHandle handle, Reader read) {
    std::lock_guard lock(mutex_);
    auto it = Find(handle);
    if (it == channels_.end()) return std::nullopt;
    return read(*it);
  }

  void Mix(float* out, int frames) {
    std::fill(out, out + frames * 2, 0.0f);
    std::lock_guard lock(mutex_);
    scratch_.resize(static_cast<size_t>(frames) * 2);
    for (Channel& channel : channels_) {
      if (channel.state != ChannelState::Playing || !channel.source) continue;
      channel.source->Render(scratch_.data(), frames);
      const float left = channel.gain * std::min(1.0f, 1.0f - channel.pan);
      const float right = channel.gain * std::min(1.0f, 1.0f + channel.pan);
      for (int i = 0; i < frames; ++i) {
        out[2 * i] += scratch_[2 * i] * left;
        out[2 * i + 1] += scratch_[2 * i + 1] * right;
      }
    }
  }

 private:
  std::vector<Channel>::iterator Find(ChannelHandle handle) {
    if (handle == 0) return channels_.end();
    return std::find_if(channels_.begin(), channels_.end(),
                        [handle](const Channel& c) { return c.handle == handle; });
  }

  std::mutex mutex_;
  std::vector<Channel> channels_;
  std::vector<float> scratch_;
  ChannelHandle lastHandle_ = 0;
};

Mixer& TheMixer() {
  static Mixer mixer;
  return mixer;
}

// Renders the mixer in real time on a thread of ours and discards the result.
class NullOutput {
 public:
  NullOutput() : thread_([this] { Run(); }) {}
  ~NullOutput() {
    stop_ = true;
    thread_.join();
  }

 private:
  void Run() {
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(double(kBufferFrames) / kSampleRate));
    std::vector<float> block(kBufferFrames * 2);
    auto next = Clock::now();
    while (!stop_) {
      TheMixer().Mix(block.data(), kBufferFrames);
      next += period;
      std::this_thread::sleep_until(next);
    }
  }

  std::atomic<bool> stop_{false};
  std::thread thread_;
};

struct OutputState {
  std::mutex mutex;  // guards the fields below, never held while mixing
  SDL_AudioDeviceID device = 0;
  std::unique_ptr<NullOutput> null;
  OutputInfo info;
  std::string lastError;
  bool holdsAudio = false;  // this unit's one reference on SDL audio
};

OutputState& State() {
  static OutputState state;
  return state;
}

void SdlCallback(void*, Uint8* stream, int length) {
  TheMixer().Mix(reinterpret_cast<float*>(stream), length / int(sizeof(float) * 2));
}

// Takes one reference on SDL's audio subsystem; every success is matched by
// exactly one SDL_QuitSubSystem, so the output never ends a running capture.
bool StartSdlAudio(std::string& error) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) return true;
  error = SDL_GetError();
  return false;
}

void CloseLocked(OutputState& state) {
  if (state.device != 0) {
    SDL_CloseAudioDevice(state.device);
    state.device = 0;
  }
  if (state.holdsAudio) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  state.holdsAudio = false;
  state.null.reset();
  state.info = OutputInfo{};
}

bool OpenDeviceLocked(OutputState& state, int device) {
  if (!StartSdlAudio(state.lastError)) return false;
  state.holdsAudio = true;
  const char* name = nullptr;
  if (device >= 0) {
    name = SDL_GetAudioDeviceName(device, 0);
    if (name == nullptr) {
      state.lastError = "no output device " + std::to_string(device) + ": " + SDL_GetError();
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      state.holdsAudio = false;
      return false;
    }
  }
  SDL_AudioSpec wanted{};
  wanted.freq = kSampleRate;
  wanted.format = AUDIO_F32SYS;
  wanted.channels = 2;
  wanted.samples = kBufferFrames;
  wanted.callback = SdlCallback;
  SDL_AudioSpec obtained{};
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(name, 0, &wanted, &obtained, 0);
  if (id == 0) {
    state.lastError = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    state.holdsAudio = false;
    return false;
  }
  state.device = id;
  OutputInfo& info = state.info;
  info.kind = OutputKind::Device;
  const char* driver = SDL_GetCurrentAudioDriver();
  info.driver = driver ? driver : "";
  info.device = name ? name : "";
  info.selected = device;
  info.freq = obtained.freq;
  info.bufferFrames = obtained.samples;
  info.latencyMs = obtained.freq > 0 ? 1000.0 * obtained.samples / obtained.freq : 0;
  info.speakers = obtained.channels;
  SDL_PauseAudioDevice(id, 0);
  return true;
}

}  // namespace

ChannelHandle CreateChannel(std::shared_ptr<RenderSource> source) {
  return TheMixer().Create(std::move(source));
}

bool FreeChannel(ChannelHandle handle) {
  return TheMixer().Free(handle);
}

bool ChannelExists(ChannelHandle handle) {
  return TheMixer().Modify(handle, [](Channel&) {});
}

bool SetChannelGain(ChannelHandle handle, float gain) {
  return TheMixer().Modify(handle, [gain](Channel& c) { c.gain = std::max(0.0f, gain); });
}

std::optional<float> GetChannelGain(ChannelHandle handle) {
  return TheMixer().Read<float>(handle, [](const Channel& c) { return c.gain; });
}

bool SetChannelPan(ChannelHandle handle, float pan) {
  return TheMixer().Modify(handle, [pan](Channel& c) { c.pan = std::clamp(pan, -1.0f, 1.0f); });
}

bool PlayChannel(ChannelHandle handle) {
  return TheMixer().Modify(handle, [](Channel& c) { c.state = ChannelState::Playing; });
}

bool PauseChannel(ChannelHandle handle) {
  return TheMixer().Modify(handle, [](Channel& c) { c.state = ChannelState::Paused; });
}

bool StopChannel(ChannelHandle handle) {
  return TheMixer().Modify(handle, [](Channel& c) { c.state = ChannelState::Stopped; });
}

std::optional<ChannelState> GetChannelState(ChannelHandle handle) {
  return TheMixer().Read<ChannelState>(handle, [](const Channel& c) { return c.state; });
}

bool OpenOutput(int device) {
  OutputState& state = State();
  std::lock_guard lock(state.mutex);
  CloseLocked(state);
  return OpenDeviceLocked(state, device);
}

void OpenNullOutput() {
  OutputState& state = State();
  std::lock_guard lock(state.mutex);
  CloseLocked(state);
  state.null = std::make_unique<NullOutput>();
  state.info.kind = OutputKind::Null;
  state.info.driver = "null";
  state.info.freq = kSampleRate;
  state.info.bufferFrames = kBufferFrames;
  state.info.latencyMs = 1000.0 * kBufferFrames / kSampleRate;
  state.info.speakers = 2;
}

void CloseOutput() {
  OutputState& state = State();
  std::lock_guard lock(state.mutex);
  CloseLocked(state);
}

OutputInfo GetOutputInfo() {
  OutputState& state = State();
  std::lock_guard lock(state.mutex);
  return state.info;
}

std::string LastOutputError() {
  OutputState& state = State();
  std::lock_guard lock(state.mutex);
  return state.lastError;
}

std::vector<std::string> OutputDeviceNames() {
  OutputState& state = State();
  std::lock_guard lock(state.mutex);
  std::vector<std::string> names;
  std::string ignored;
  if (!StartSdlAudio(ignored)) return names;
  const int count = SDL_GetNumAudioDevices(0);
  for (int i = 0; i < count; ++i) {
    const char* name = SDL_GetAudioDeviceName(i, 0);
    names.emplace_back(name ? name : "");
  }
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return names;
}

int OutputLatencyFrames() {
  OutputState& state = State();
  std::lock_guard lock(state.mutex);
  return state.info.kind == OutputKind::None ? 0 : state.info.bufferFrames;
}

bool IsRealTimeOutput() {
  OutputState& state = State();
  std::lock_guard lock(state.mutex);
  return state.info.kind != OutputKind::None;
}

void RenderOffline(float* stereo, int frames) {
  TheMixer().Mix(stereo, frames);
}

}  // namespace orv::audio
