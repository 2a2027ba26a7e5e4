#pragma once

// A render source that plays one segment of interleaved signed 16-bit samples
// on a mixer channel: on the sample path as it stands, once or looping, or on
// the tempo path through a time stretcher at another tempo without a change of
// pitch. A segment at another rate or channel count than the output is
// converted to the output's 44.1 kHz float stereo on the way.
//
// The source runs on the output's thread under the mixer's lock. It never
// calls the mixer: when it has played its segment it renders silence and
// raises its ended flag, which the owner reads on its own thread before it
// stops and frees the channel. Its position is the number of segment samples
// (16-bit values, all channels counted) heard so far.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "platform/AudioOutput.h"

namespace orv::audio {

class ClipSource : public RenderSource {
 public:
  // Called on the output's thread when playback passes the sync point; it
  // must only hand a note on.
  using SyncCallback = std::function<void()>;

  // The sync point lies this many samples before the segment's end.
  static constexpr std::int64_t kSyncDistance = 64;

  struct Settings {
    int rate = kSampleRate;
    int channels = 2;
    // Sample path only: the segment repeats until the channel is stopped.
    bool loop = false;
    // The tempo path, with the tempo change in percent (-50: half speed).
    bool tempo = false;
    double tempoChange = 0;
    SyncCallback onSync;
  };

  // A source over `length` samples of the shared store from `offset` on;
  // nothing when the range is empty or outside the store, the format cannot
  // be converted or the time stretcher cannot be made.
  static std::shared_ptr<ClipSource> Create(std::shared_ptr<const std::vector<std::int16_t>> store,
                                            size_t offset, size_t length, const Settings& settings);
  // A source over a segment of its own.
  static std::shared_ptr<ClipSource> Create(std::vector<std::int16_t> segment,
                                            const Settings& settings);
  ~ClipSource() override;

  void Render(float* stereo, int frames) override;
  // Until its end: a clip's silent stretches are part of it.
  bool HasWork() const override { return !Ended(); }

  // Thread-safe readers.
  bool Ended() const;
  // Samples heard, 0 .. Length(); on a loop, within the current pass.
  std::int64_t Position() const;
  std::int64_t Length() const;

 private:
  class Impl;
  explicit ClipSource(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace orv::audio
