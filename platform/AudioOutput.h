#pragma once

// The process's one audio output and the mixer of channels that play on it.
//
// The output is an SDL2 device at 44100 Hz, float stereo, with a 512-frame
// buffer; when no device can be opened a null output renders the mixer in real
// time on a thread of ours and discards the result, so clocks that follow the
// rendered samples keep running. Without any output the mixer renders only when
// RenderOffline is called (tests and benchmarks).
//
// Channels are identified by 32-bit handles that are never reused; 0 is no
// channel. Every channel has a gain, a pan, a state and a render source. The
// render sources are called on the output's thread with the mixer locked.
//
// A real-time output sleeps when it has nothing to do: once no playing channel
// has work and the mix has been silent for kQuietFramesBeforeSleep frames, its
// thread waits (no timer, no wake-up) until a channel is played again. The
// block that wakes it starts from silence, so nothing clicks and no onset is
// lost; clocks that follow the rendered samples stand while it sleeps.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orv::audio {

using ChannelHandle = std::uint32_t;

inline constexpr int kSampleRate = 44100;
inline constexpr int kBufferFrames = 512;
inline constexpr int kQuietFramesBeforeSleep = kSampleRate;  // one second

// Produces interleaved stereo float frames for one channel.
class RenderSource {
 public:
  virtual ~RenderSource() = default;
  // Writes exactly `frames` interleaved stereo frames into `stereo`.
  virtual void Render(float* stereo, int frames) = 0;
  // Whether the source still has something to play while its channel plays
  // (silence included, such as a rest before the next note). The output
  // sleeps only when no playing channel's source has work.
  virtual bool HasWork() const { return true; }
};

enum class ChannelState { Stopped, Playing, Paused };

// Channels. All calls are safe from any thread except the render sources
// themselves, which must not call back into the mixer.
ChannelHandle CreateChannel(std::shared_ptr<RenderSource> source);
bool FreeChannel(ChannelHandle handle);
bool ChannelExists(ChannelHandle handle);
bool SetChannelGain(ChannelHandle handle, float gain);
std::optional<float> GetChannelGain(ChannelHandle handle);
// Pan -1 (left) .. 0 (centre) .. 1 (right).
bool SetChannelPan(ChannelHandle handle, float pan);
bool PlayChannel(ChannelHandle handle);
bool PauseChannel(ChannelHandle handle);
bool StopChannel(ChannelHandle handle);
std::optional<ChannelState> GetChannelState(ChannelHandle handle);

enum class OutputKind { None, Device, Null };

struct OutputInfo {
  OutputKind kind = OutputKind::None;
  std::string driver;    // SDL's driver name, "null" or empty
  std::string device;    // the device name, empty for the default device
  int selected = -1;     // the device number asked for
  int freq = 0;          // frames per second
  int bufferFrames = 0;  // device buffer obtained
  double latencyMs = 0;  // the buffer in milliseconds
  int speakers = 0;      // output channels
};

// Opens an output device: -1 the system default, N the Nth output device of
// the audio driver. Closes the output in use first. On failure returns false,
// leaves no output open and LastOutputError() tells why.
bool OpenOutput(int device);
// Starts the null output (closing the output in use first).
void OpenNullOutput();
void CloseOutput();
OutputInfo GetOutputInfo();
std::string LastOutputError();
// The output device names of the current audio driver (empty when the audio
// subsystem cannot start).
std::vector<std::string> OutputDeviceNames();

// Frames that stand between a rendered block and the listener: the device
// buffer of a real-time output, 0 without one.
int OutputLatencyFrames();
bool IsRealTimeOutput();
// Whether the real-time output is sleeping for want of sound.
bool IsOutputAsleep();

// Renders `frames` frames of the mixer into `stereo` on the calling thread.
void RenderOffline(float* stereo, int frames);

}  // namespace orv::audio
