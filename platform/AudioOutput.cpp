#include "platform/AudioOutput.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace orv::audio {

namespace {

// A mix whose every sample stays below this (about -100 dBFS) is silence.
constexpr float kSilenceLevel = 1e-5f;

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

  // Mixes one block; true when it was quiet: no playing channel has work and
  // every sample is silence.
  bool Mix(float* out, int frames) {
    std::fill(out, out + frames * 2, 0.0f);
    std::lock_guard lock(mutex_);
    scratch_.resize(static_cast<size_t>(frames) * 2);
    bool work = false;
    for (Channel& channel : channels_) {
      if (channel.state != ChannelState::Playing || !channel.source) continue;
      channel.source->Render(scratch_.data(), frames);
      work = work || channel.source->HasWork();
      const float left = channel.gain * std::min(1.0f, 1.0f - channel.pan);
      const float right = channel.gain * std::min(1.0f, 1.0f + channel.pan);
      for (int i = 0; i < frames; ++i) {
        out[2 * i] += scratch_[2 * i] * left;
        out[2 * i + 1] += scratch_[2 * i + 1] * right;
      }
    }
    return !work &&
           std::all_of(out, out + frames * 2, [](float v) { return std::abs(v) < kSilenceLevel; });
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

// Lets a real-time output's thread sleep while there is nothing to play and
// wakes it when a channel starts to play. SDL keeps a paused device's thread
// writing silence every buffer, so the thread is held here instead: it waits
// in the block it has just mixed and mixes that block afresh when woken.
class Sleeper {
 public:
  // The output's thread reads this before it mixes a block...
  std::uint64_t WakeCount() const { return wakes_.load(); }

  // ... and calls this after: once the output has been quiet long enough and
  // nothing was played since `wakeCount` was read, it sleeps until a wake or
  // Close. True when it slept (the block must be mixed again).
  bool AfterBlock(bool quiet, int frames, std::uint64_t wakeCount) {
    quietFrames_ = quiet ? quietFrames_ + frames : 0;
    if (quietFrames_ < kQuietFramesBeforeSleep) return false;
    std::unique_lock lock(mutex_);
    if (closing_ || wakes_.load() != wakeCount) return false;
    asleep_ = true;
    woken_.wait(lock, [&] { return closing_ || wakes_.load() != wakeCount; });
    asleep_ = false;
    quietFrames_ = 0;
    return true;
  }

  void Wake() {
    {
      std::lock_guard lock(mutex_);
      ++wakes_;
      asleep_ = false;  // woken, though the thread may not have run yet
    }
    woken_.notify_all();
  }

  // Wakes the thread for good, so that the output can close.
  void Close() {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    woken_.notify_all();
  }

  bool Asleep() {
    std::lock_guard lock(mutex_);
    return asleep_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable woken_;
  std::atomic<std::uint64_t> wakes_{0};
  bool closing_ = false;
  bool asleep_ = false;
  int quietFrames_ = 0;  // the output's thread only
};

// Mixes one block for a real-time output, sleeping first when it is quiet.
void MixForOutput(Sleeper& sleeper, float* out, int frames) {
  for (;;) {
    const std::uint64_t wakes = sleeper.WakeCount();
    const bool quiet = TheMixer().Mix(out, frames);
    if (!sleeper.AfterBlock(quiet, frames, wakes)) return;
  }
}

// Renders the mixer in real time on a thread of ours and discards the result.
class NullOutput {
 public:
  explicit NullOutput(Sleeper& sleeper) : sleeper_(sleeper), thread_([this] { Run(); }) {}
  ~NullOutput() {
    stop_ = true;
    sleeper_.Close();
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
      const std::uint64_t wakes = sleeper_.WakeCount();
      const bool quiet = TheMixer().Mix(block.data(), kBufferFrames);
      if (sleeper_.AfterBlock(quiet, kBufferFrames, wakes)) {
        next = Clock::now();  // woken: the next block is due at once
        continue;
      }
      next += period;
      std::this_thread::sleep_until(next);
    }
  }

  Sleeper& sleeper_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

struct OutputState {
  std::mutex mutex;  // guards the fields below, never held while mixing
  SDL_AudioDeviceID device = 0;
  std::unique_ptr<Sleeper> sleeper;  // of the real-time output, outlives its thread
  std::unique_ptr<NullOutput> null;
  OutputInfo info;
  std::string lastError;
  bool holdsAudio = false;  // this unit's one reference on SDL audio

  // At exit with the device still open, SDL's thread may be waiting in the
  // sleeper: it is woken for good and the sleeper is left to it.
  ~OutputState() {
    if (sleeper && device != 0) {
      sleeper->Close();
      static_cast<void>(sleeper.release());
    }
  }
};

OutputState& State() {
  static OutputState state;
  return state;
}

void SdlCallback(void* sleeper, Uint8* stream, int length) {
  MixForOutput(*static_cast<Sleeper*>(sleeper), reinterpret_cast<float*>(stream),
               length / int(sizeof(float) * 2));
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
  if (state.sleeper) state.sleeper->Close();  // SDL waits for a sleeping callback
  if (state.device != 0) {
    SDL_CloseAudioDevice(state.device);
    state.device = 0;
  }
  if (state.holdsAudio) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  state.holdsAudio = false;
  state.null.reset();
  state.sleeper.reset();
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
  state.sleeper = std::make_unique<Sleeper>();
  wanted.userdata = state.sleeper.get();
  SDL_AudioSpec obtained{};
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(name, 0, &wanted, &obtained, 0);
  if (id == 0) {
    state.sleeper.reset();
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

// A channel that starts to play wakes a sleeping output.
bool PlayChannel(ChannelHandle handle) {
  const bool found = TheMixer().Modify(handle, [](Channel& c) { c.state = ChannelState::Playing; });
  OutputState& state = State();
  std::lock_guard lock(state.mutex);
  if (found && state.sleeper) state.sleeper->Wake();
  return found;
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
  state.sleeper = std::make_unique<Sleeper>();
  state.null = std::make_unique<NullOutput>(*state.sleeper);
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

bool IsOutputAsleep() {
  OutputState& state = State();
  std::lock_guard lock(state.mutex);
  return state.sleeper && state.sleeper->Asleep();
}

void RenderOffline(float* stereo, int frames) {
  TheMixer().Mix(stereo, frames);
}

}  // namespace orv::audio
