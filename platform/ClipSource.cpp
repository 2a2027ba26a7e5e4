/*
 * Turns a segment of 16-bit interleaved samples into 44100 Hz stereo float blocks for the mixer.
 * Samples run from the segment through an optional SoundTouch tempo stretch and an optional SDL
 * rate and channel converter, each stage pulling from the one before as a block needs it. The
 * playing position is not counted directly: it is what was taken from the segment less what the
 * stages still hold, and it decides when the sync callback fires. Create checks the range and runs
 * Prepare, so a source handed out has its chain complete before the first Render.
 */
#include "platform/ClipSource.h"

#include <SDL2/SDL.h>
#include <soundtouch/SoundTouch.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>

namespace orv::audio {

namespace {

constexpr int kFeedFrames = 4096;     // segment frames handed to the stretcher at a time
constexpr int kConvertFrames = 1024;  // clip frames handed to the converter at a time
constexpr float kSampleScale = 1.0f / 32768.0f;

struct StreamDeleter {
  void operator()(SDL_AudioStream* stream) const { SDL_FreeAudioStream(stream); }
};
using StreamPtr = std::unique_ptr<SDL_AudioStream, StreamDeleter>;

void ToFloat(const std::int16_t* from, size_t count, float* to) {
  for (size_t i = 0; i < count; ++i) to[i] = static_cast<float>(from[i]) * kSampleScale;
}

}  // namespace

class ClipSource::Impl {
 public:
  // A tempo setting switches looping off, so a stretched clip ends after one pass. The tempo
  // factor is segment frames used per stretched frame: a change of 25 gives 1.25.
  Impl(std::shared_ptr<const std::vector<std::int16_t>> store,
       std::span<const std::int16_t> segment, const Settings& settings)
      : store_(std::move(store)),
        segment_(segment),
        rate_(settings.rate),
        channels_(settings.channels),
        loop_(settings.loop && !settings.tempo),
        tempoFactor_(1.0 + settings.tempoChange / 100.0),
        onSync_(settings.onSync) {
    const auto length = static_cast<std::int64_t>(segment_.size());
    // A segment shorter than kSyncDistance gets its sync point at 0, so the sync fires with the
    // first block.
    syncAt_ = std::max<std::int64_t>(0, length - kSyncDistance);
  }

  // False when a part of the chain cannot be made.
  bool Prepare(const Settings& settings) {
    // The segment must hold whole frames: with a part frame left over, SegmentFrames would find 0
    // frames available before the end and loop forever.
    if (rate_ <= 0 || channels_ <= 0 || segment_.empty() ||
        segment_.size() % static_cast<size_t>(channels_) != 0)
      return false;
    if (settings.tempo) {
      // A change of -100 or less would give a factor of zero or below, and HeldSamples could no
      // longer convert with it.
      if (!std::isfinite(settings.tempoChange) || tempoFactor_ <= 0) return false;
      try {
        stretcher_ = std::make_unique<soundtouch::SoundTouch>();
        stretcher_->setSampleRate(static_cast<unsigned>(rate_));
        stretcher_->setChannels(static_cast<unsigned>(channels_));
        stretcher_->setTempoChange(settings.tempoChange);
      } catch (const std::exception&) {
        return false;
      }
      feed_.resize(static_cast<size_t>(kFeedFrames * channels_));
    }
    // A clip already at 44100 Hz stereo skips the converter, and ClipFrames then writes straight
    // into the output block.
    if (rate_ != kSampleRate || channels_ != 2) {
      // Checked before the cast to Uint8, which would turn 258 channels into 2.
      if (channels_ > 8) return false;
      converter_.reset(SDL_NewAudioStream(AUDIO_F32SYS, static_cast<Uint8>(channels_), rate_,
                                          AUDIO_F32SYS, 2, kSampleRate));
      if (!converter_) return false;
      clipFrames_.resize(static_cast<size_t>(kConvertFrames * channels_));
    }
    return true;
  }

  void Render(float* stereo, int frames) {
    int produced = 0;
    if (ended_.load(std::memory_order_relaxed)) {
      produced = 0;
    } else if (converter_) {
      produced = ConvertFrames(stereo, frames);
    } else {
      produced = ClipFrames(stereo, frames);
    }
    // A short block is filled up with silence, as Render must write every frame asked for.
    std::fill(stereo + 2 * produced, stereo + 2 * frames, 0.0f);
    // The end shows only when a block comes up short: a 1024-frame clip played in 512-frame blocks
    // fills two of them and ends in the third, which gets 0 frames.
    if (produced < frames && !loop_) {
      position_.store(Length(), std::memory_order_relaxed);
      // The position is stored before the flag, so a thread that sees Ended() also reads the full
      // length. The exchange lets only the first short block fire a sync still pending.
      if (!ended_.exchange(true)) CheckSync(Length());
      return;
    }
    UpdatePosition();
  }

  bool Ended() const { return ended_.load(); }
  std::int64_t Position() const { return position_.load(); }
  std::int64_t Length() const { return static_cast<std::int64_t>(segment_.size()); }

 private:
  // Up to `frames` frames at the clip's own rate and channels; fewer only
  // when the segment is over.
  int ClipFrames(float* out, int frames) {
    return stretcher_ ? StretchedFrames(out, frames) : SegmentFrames(out, frames);
  }

  // A loop wraps inside the block: with 300 stereo frames and 512 wanted, it copies 300, then 212
  // from the start. The cursor is then 424 samples, while consumed_ goes on to 1024.
  int SegmentFrames(float* out, int frames) {
    const size_t channels = static_cast<size_t>(channels_);
    int done = 0;
    while (done < frames) {
      if (cursor_ >= segment_.size()) {
        if (!loop_ || segment_.empty()) break;
        cursor_ = 0;
      }
      const size_t available = (segment_.size() - cursor_) / channels;
      const size_t n = std::min(available, static_cast<size_t>(frames - done));
      ToFloat(segment_.data() + cursor_, n * channels, out + static_cast<size_t>(done) * channels);
      cursor_ += n * channels;
      consumed_ += static_cast<std::int64_t>(n * channels);
      done += static_cast<int>(n);
    }
    return done;
  }

  int StretchedFrames(float* out, int frames) {
    const size_t channels = static_cast<size_t>(channels_);
    int done = 0;
    while (done < frames) {
      // Finished output is drained before more is fed, and the stretcher may return nothing until
      // it has gathered enough input. After the flush one more pass collects the tail, then
      // flushed_ ends the loop.
      done += static_cast<int>(stretcher_->receiveSamples(
          out + static_cast<size_t>(done) * channels, static_cast<unsigned>(frames - done)));
      if (done >= frames || flushed_) break;
      if (cursor_ >= segment_.size()) {
        stretcher_->flush();
        flushed_ = true;
        continue;
      }
      const size_t n = std::min((segment_.size() - cursor_) / channels, size_t{kFeedFrames});
      ToFloat(segment_.data() + cursor_, n * channels, feed_.data());
      stretcher_->putSamples(feed_.data(), static_cast<unsigned>(n));
      cursor_ += n * channels;
      consumed_ += static_cast<std::int64_t>(n * channels);
    }
    return done;
  }

  int ConvertFrames(float* stereo, int frames) {
    const int frameBytes = 2 * static_cast<int>(sizeof(float));
    // Available counts bytes, 8 per stereo frame, so a 512-frame block waits for 4096. A short
    // read means the clip is over and triggers the flush; a looping clip never reads short.
    while (SDL_AudioStreamAvailable(converter_.get()) < frames * frameBytes && !converterFlushed_) {
      const int n = ClipFrames(clipFrames_.data(), kConvertFrames);
      if (n > 0) PutClipFrames(n);
      // Counted before the flush, which derives the output limit from this total; the silence
      // pushed there stays uncounted.
      convertedIn_ += n;
      if (n < kConvertFrames) FlushConverter();
    }
    int wanted = frames;
    if (converterFlushed_)
      wanted = static_cast<int>(std::clamp<std::int64_t>(outputLimit_ - convertedOut_, 0, frames));
    // A failed read counts as no frames, which Render takes as the end of a clip that does not
    // loop.
    const int got = std::max(SDL_AudioStreamGet(converter_.get(), stereo, wanted * frameBytes), 0);
    convertedOut_ += got / frameBytes;
    return got / frameBytes;
  }

  void PutClipFrames(int n) {
    SDL_AudioStreamPut(converter_.get(), clipFrames_.data(),
                       n * channels_ * static_cast<int>(sizeof(float)));
  }

  // SDL's flush leaves the resampler's last window behind: silence pushed
  // after the clip carries it out, and the output is cut where the clip's
  // converted length ends.
  void FlushConverter() {
    // The padding grows with the clip's rate: 22050 Hz gives 2048 frames in two puts, 48000 Hz
    // gives 4096 in four.
    const std::int64_t padding = 2 * kConvertFrames * std::max(1, rate_ / kSampleRate + 1);
    std::fill(clipFrames_.begin(), clipFrames_.end(), 0.0f);
    for (std::int64_t put = 0; put < padding; put += kConvertFrames) PutClipFrames(kConvertFrames);
    SDL_AudioStreamFlush(converter_.get());
    converterFlushed_ = true;
    // For example, 1000 clip frames at 22050 Hz allow 2000 output frames.
    outputLimit_ = static_cast<std::int64_t>(
        std::llround(static_cast<double>(convertedIn_) * kSampleRate / rate_));
  }

  // Segment samples taken in but not heard yet, in segment samples.
  double HeldSamples() const {
    // Works back from the output to the segment. With 882 converted frames waiting at a clip rate
    // of 22050, that is 441 clip frames; 59 ready in the stretcher make 500, times 1.25 is 625,
    // plus 100 unprocessed is 725 frames, or 1450 stereo samples. Once flushed, the converter also
    // holds padding, so the frames left up to the limit are used instead.
    double clipFrames = 0;
    if (converter_) {
      const double outFrames =
          converterFlushed_
              ? static_cast<double>(std::max<std::int64_t>(outputLimit_ - convertedOut_, 0))
              : SDL_AudioStreamAvailable(converter_.get()) / (2.0 * sizeof(float));
      clipFrames = outFrames * rate_ / kSampleRate;
    }
    if (stretcher_) {
      clipFrames = (clipFrames + stretcher_->numSamples()) * tempoFactor_ +
                   stretcher_->numUnprocessedSamples();
    }
    return clipFrames * channels_;
  }

  void UpdatePosition() {
    const std::int64_t length = Length();
    if (length == 0) return;
    std::int64_t heard = consumed_ - static_cast<std::int64_t>(std::llround(HeldSamples()));
    heard = std::max<std::int64_t>(heard, 0);
    // Whole samples of all channels, as the segment counts them.
    heard -= heard % channels_;
    if (loop_) {
      // With a length of 1000, 2300 samples heard are pass 2, position 300. A block spanning
      // several passes fires once here at most, and CheckSync may fire again for the pass now
      // playing.
      const std::int64_t pass = heard / length;
      if (pass > syncedPass_) {
        // The sync point of the pass just ended went by inside this block.
        if (syncArmed_) FireSync();
        syncArmed_ = true;
        syncedPass_ = pass;
      }
      heard %= length;
    } else {
      heard = std::min(heard, length);
    }
    position_.store(heard, std::memory_order_relaxed);
    CheckSync(heard);
  }

  void CheckSync(std::int64_t heard) {
    if (syncArmed_ && heard >= syncAt_) FireSync();
  }

  void FireSync() {
    // Disarmed first, so the sync stays silent until UpdatePosition arms it for a later pass. The
    // callback runs inside Render, with the mixer's non-recursive mutex held, so it must not call
    // the channel functions.
    syncArmed_ = false;
    if (onSync_) onSync_();
  }

  // The samples stay alive while the source plays part of them.
  const std::shared_ptr<const std::vector<std::int16_t>> store_;
  // Points into store_ and is counted in samples of all channels, not frames.
  const std::span<const std::int16_t> segment_;
  const int rate_;
  const int channels_;
  const bool loop_;
  const double tempoFactor_;
  const SyncCallback onSync_;

  size_t cursor_ = 0;          // next sample of the segment to take
  std::int64_t consumed_ = 0;  // samples taken in, every loop pass counted
  std::int64_t syncAt_ = 0;
  bool syncArmed_ = true;
  std::int64_t syncedPass_ = 0;  // the loop pass the sync is armed for
  std::unique_ptr<soundtouch::SoundTouch> stretcher_;
  std::vector<float> feed_;
  bool flushed_ = false;
  StreamPtr converter_;
  std::vector<float> clipFrames_;
  bool converterFlushed_ = false;
  std::int64_t convertedIn_ = 0;   // clip frames handed to the converter
  std::int64_t convertedOut_ = 0;  // output frames taken from it
  std::int64_t outputLimit_ = 0;   // output frames of the whole clip, once flushed

  // These two are atomic because other threads may ask for them during a Render; the remaining
  // changing state belongs to the rendering thread.
  std::atomic<std::int64_t> position_{0};
  std::atomic<bool> ended_{false};
};

std::shared_ptr<ClipSource> ClipSource::Create(
    std::shared_ptr<const std::vector<std::int16_t>> store, size_t offset, size_t length,
    const Settings& settings) {
  // Offset and length are in samples. Testing the offset first keeps the subtraction from
  // wrapping, and no sum of the two can overflow.
  if (!store || offset > store->size() || length > store->size() - offset) return nullptr;
  // Moving the shared pointer below leaves the vector where it is, so the span stays valid.
  const std::span<const std::int16_t> segment(store->data() + offset, length);
  auto impl = std::make_unique<Impl>(std::move(store), segment, settings);
  if (!impl->Prepare(settings)) return nullptr;
  return std::shared_ptr<ClipSource>(new ClipSource(std::move(impl)));
}

std::shared_ptr<ClipSource> ClipSource::Create(std::vector<std::int16_t> segment,
                                               const Settings& settings) {
  // Read before the move, since the order in which call arguments are evaluated is not fixed.
  const size_t length = segment.size();
  return Create(std::make_shared<const std::vector<std::int16_t>>(std::move(segment)), 0, length,
                settings);
}

ClipSource::ClipSource(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because destroying the unique_ptr needs the complete Impl.
ClipSource::~ClipSource() = default;

void ClipSource::Render(float* stereo, int frames) {
  impl_->Render(stereo, frames);
}

bool ClipSource::Ended() const {
  return impl_->Ended();
}

std::int64_t ClipSource::Position() const {
  return impl_->Position();
}

std::int64_t ClipSource::Length() const {
  return impl_->Length();
}

}  // namespace orv::audio
