// Playback of a clip: the segment of each play mode, the two playing paths on
// a mixer channel, positions, progress and the speed-plan run.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "foundation/Clock.h"
#include "foundation/ProcessState.h"
#include "platform/AudioOutput.h"
#include "platform/ClipSource.h"
#include "platform/Dialogs.h"
#include "sound/AudioVolume.h"
#include "sound/ClipVideoPlayer.h"
#include "sound/clips/AudioClip.h"
#include "sound/SpeedCurve.h"

namespace orv {

namespace {

constexpr int kPreviewMs = 3000;
constexpr int kJoinHalfWidthMs = 500;
constexpr int kAudibleLevel = 30;
constexpr std::int64_t kStallMs = 100;
constexpr double kPassDone = 0.999;
constexpr double kStalledProgress = 0.9999;
// Play takes a tempo change of exactly 0 as the sign for the sample path. PlayPass uses this tiny
// value instead to stay on the tempo path.
constexpr double kNeutralTempoChange = 0.0001;

// The source's callback: hands the code and the channel to the clip's
// handler as it was when playback started.
audio::ClipSource::SyncCallback MakeSyncCallback(
    const TAudioClip::TSyncEvent& handler, int code,
    std::shared_ptr<std::atomic<std::uint32_t>> channel) {
  if (!handler) return {};
  // The callback must be given to the source before its channel exists, so both sides share this
  // atomic. It holds 0 until the start method stores the handle, which happens before PlayChannel.
  return [handler, code, channel] { handler(code, channel->load()); };
}

std::int64_t FirstAudibleSample(std::span<const std::int16_t> samples, bool stereo) {
  for (size_t i = 0; i < samples.size(); ++i) {
    // In stereo the index is rounded down to an even one, so playback begins on a whole frame: a
    // first loud sample at 7 gives 6. A clip with no sample above the level starts at 0.
    if (std::abs(int{samples[i]}) > kAudibleLevel)
      return stereo ? static_cast<std::int64_t>(i & ~size_t{1}) : static_cast<std::int64_t>(i);
  }
  return 0;
}

void FreeMixerChannel(std::uint32_t& handle) {
  if (handle == 0) return;
  SetChannelVolume(handle, -1, true);
  audio::StopChannel(handle);
  audio::FreeChannel(handle);
  // The handle is passed by reference and cleared, so a repeated call returns at once and the
  // members show that no channel is left.
  handle = 0;
}

}  // namespace

// ---- segments ------------------------------------------------------------------------

clips::TSegmentShape TAudioClip::ShapeForMode(int mode) {
  // Starts from the whole clip, 0 to count, and each mode overrides only the parts it needs. Modes
  // without a case play the whole clip.
  const std::int64_t count = GetSampleCount();
  clips::TSegmentShape shape;
  shape.end = count;
  switch (mode) {
    case kPlayFromStart:
      // PlayFromPosition writes this value just before it calls Play.
      shape.start = GetPathInt64("~start_sample", 0);
      break;
    case kPlayFromSound:
      shape.start = FirstAudibleSample(GetSamples(), IsStereo());
      break;
    case kPlayRange:
    case kPlayRangeLoop:
    case kPlayRangeFaded:
      shape.start = GetMarkValue(kMarkClipStart);
      shape.end = GetMarkValue(kMarkClipEnd);
      shape.fadeIn = GetMarkValue(kMarkFadeIn);
      shape.fadeOut = GetMarkValue(kMarkFadeOut);
      // Defaults apply only when neither fade is set. One fade set by the user is kept as it is,
      // and the other stays 0.
      if (mode == kPlayRangeFaded && shape.fadeIn == 0 && shape.fadeOut == 0) {
        // Default fades inside the range, never longer than a quarter of it.
        const std::int64_t quarter = GetSelectionMs() / 4;
        // Each fade is limited to a quarter of the range. For a selection of 2000 ms neither can
        // exceed 500 ms, so the two cannot overlap.
        const std::int64_t in = MsToSamples(std::min<std::int64_t>(kFadeInMs, quarter));
        const std::int64_t out = MsToSamples(std::min<std::int64_t>(kFadeOutMs, quarter));
        // Rounded down to a multiple of 4 samples, which is a whole number of stereo frames: 882
        // becomes 880.
        shape.fadeIn = in - in % 4;
        // The default fade-out is stored as a negative length, the fade-in as a positive one.
        shape.fadeOut = -(out - out % 4);
      }
      break;
    case kPlayLoop:
      shape.start = GetMarkValue(kMarkLoopStart);
      shape.end = GetMarkValue(kMarkLoopEnd);
      shape.preRoll = GetMarkValue(kMarkPreRoll);
      shape.postRoll = GetMarkValue(kMarkPostRoll);
      break;
    case kPlayStartPreview: {
      const std::int64_t fade = GetMarkValue(kMarkFadeIn);
      shape.start = GetMarkValue(kMarkClipStart);
      shape.fadeIn = fade;
      // Three seconds of sound plus the length of the fade. At 44100 Hz stereo with a fade of
      // 88200 samples, the preview ends 352800 samples after the start of the range. The
      // saturating helpers keep extreme marks from wrapping around.
      shape.end = clips::SaturatingAdd(GetClipRangeStart() + MsToSamples(kPreviewMs),
                                       clips::SaturatingAbs(fade));
      break;
    }
    case kPlayEndPreview: {
      const std::int64_t fade = GetMarkValue(kMarkFadeOut);
      shape.end = GetMarkValue(kMarkClipEnd);
      shape.fadeOut = fade;
      // Mirrors the start preview: counts back from the end of the range by three seconds and the
      // fade. The start can come out negative here when the range ends early in the clip.
      shape.start = clips::SaturatingAdd(GetClipRangeEnd() - MsToSamples(kPreviewMs),
                                         -clips::SaturatingAbs(fade));
      break;
    }
    default:
      break;
  }
  return shape;
}

clips::TClipSegment TAudioClip::BuildPlaySegment(int mode) {
  // No samples or a mode outside the known range gives an empty segment, so the marks are not read
  // in vain.
  if (GetSampleCount() == 0 || mode < kPlayWhole || mode > kPlayRangeFaded) return {};
  if (mode == kPlayJoinPreview || mode == kPlayJoinQuarter) {
    // Both join previews are built around the loop marks and need a selection.
    if (!HasSelection()) return {};
    return clips::BuildJoinPreview(GetSamples(), GetMarkValue(kMarkLoopStart),
                                   GetMarkValue(kMarkLoopEnd), 16 * MsToSamples(kJoinHalfWidthMs),
                                   mode == kPlayJoinQuarter);
  }
  return clips::BuildSegment(GetSamples(), IsStereo(), ShapeForMode(mode));
}

// A cut without fades or seam plays from the decoded samples themselves;
// only shaped segments are copied.
TAudioClip::TPlaySegment TAudioClip::SegmentToPlay(int mode) {
  TPlaySegment play;
  // The join modes skip this block because their audio is always assembled anew. The other modes
  // are first cut without copying, to see whether a copy is needed at all.
  if (mode != kPlayJoinPreview && mode != kPlayJoinQuarter && GetSampleCount() > 0 &&
      mode >= kPlayWhole && mode <= kPlayRangeFaded) {
    const clips::TSegmentCut cut =
        clips::CutSegment(GetSampleCount(), IsStereo(), ShapeForMode(mode));
    if (cut.Failed()) return play;
    if (!cut.NeedsShaping()) {
      // Shares ownership of store_, so the samples stay alive for the playing source even when the
      // clip loads other media.
      play.store = store_;
      play.offset = static_cast<size_t>(cut.start);
      play.length = static_cast<size_t>(cut.end - cut.start);
      play.start = cut.start;
      return play;
    }
  }
  clips::TClipSegment segment = BuildPlaySegment(mode);
  if (segment.Failed()) return play;
  // The length must be read before the buffer is moved into the store below, because the
  // moved-from vector no longer has it.
  play.length = segment.buffer.size();
  play.start = segment.start;
  play.store = std::make_shared<const std::vector<std::int16_t>>(std::move(segment.buffer));
  return play;
}

// ---- playing -------------------------------------------------------------------------

bool TAudioClip::Play(int mode, bool stopFirst, double tempoChange) {
  // Video takes its own way: stopFirst and tempoChange have no effect on it.
  if (IsVideo()) return PlayVideo(mode);
  if (stopFirst) Stop();
  playMode_ = mode;
  tempoChange_ = tempoChange;
  const TPlaySegment segment = SegmentToPlay(mode);
  // An unusable segment returns before the channels are released. With stopFirst false, a sound
  // that is already running therefore goes on, and the caller decides what to do.
  if (segment.start < 0 || segment.length == 0) return false;
  // Needed even after stopFirst was false: the old channels go, while the state of a speed-plan
  // run stays. Calling Stop here would end the run between two passes.
  ReleaseChannels();
  // Only the sample path loops. The tempo path plays its segment once, and TickSpeedCurve starts
  // the next pass.
  const bool loop = mode == kPlayRangeLoop || mode == kPlayLoop;
  const bool started =
      tempoChange == 0 ? StartSamplePath(segment, loop) : StartTempoPath(segment, tempoChange);
  // A segment the mixer did not take leaves the clip stopped.
  if (!started) Stop();
  return started;
}

bool TAudioClip::PlayVideo(int mode) {
  switch (mode) {
    case kPlayWhole:
      videoPlayer_->PlayRange(100, 0, 0, 0);
      break;
    case kPlayRange:
      // The end mark is passed before the start mark. PlayFromPosition follows the same order with
      // 0 as the end and its position last. The looping case differs only in the second argument.
      videoPlayer_->PlayRange(100, 0, GetMarkValue(kMarkClipEnd), GetMarkValue(kMarkClipStart));
      break;
    case kPlayRangeLoop:
      videoPlayer_->PlayRange(100, 100, GetMarkValue(kMarkClipEnd), GetMarkValue(kMarkClipStart));
      break;
    default:
      break;
  }
  return true;
}

bool TAudioClip::StartSamplePath(const TPlaySegment& segment, bool loop) {
  lastProgress_ = 0;
  progressTick_ = 0;
  samplesPut_ = 0;
  auto channel = std::make_shared<std::atomic<std::uint32_t>>(0);
  audio::ClipSource::Settings settings;
  settings.rate = rate_;
  settings.channels = channels_;
  settings.loop = loop;
  settings.onSync = MakeSyncCallback(OnSync, kSyncSamplePath, channel);
  auto source = audio::ClipSource::Create(segment.store, segment.offset, segment.length, settings);
  if (!source) return false;
  const audio::ChannelHandle handle = audio::CreateChannel(source);
  if (handle == 0) return false;
  // Stored before PlayChannel, so a callback fired during playback gets the real handle and not 0.
  channel->store(handle);
  // The members are set only after both the source and the channel exist. On an earlier failure
  // Play calls Stop and no half-started path remains.
  sampleSource_ = std::move(source);
  sampleChannel_ = handle;
  segmentStart_ = segment.start;
  playing_ = true;
  SetChannelShape(handle, VolumeLaw::Recorded);
  SetChannelVolume(handle, volume_, true);
  audio::PlayChannel(handle);
  SetChannelVolume(handle, volume_, true);
  return true;
}

bool TAudioClip::StartTempoPath(const TPlaySegment& segment, double tempoChange) {
  auto channel = std::make_shared<std::atomic<std::uint32_t>>(0);
  audio::ClipSource::Settings settings;
  settings.rate = rate_;
  settings.channels = channels_;
  settings.tempo = true;
  settings.tempoChange = tempoChange;
  settings.onSync = MakeSyncCallback(OnSync, kSyncTempoPath, channel);
  auto source = audio::ClipSource::Create(segment.store, segment.offset, segment.length, settings);
  if (!source) return false;
  const audio::ChannelHandle handle = audio::CreateChannel(source);
  if (handle == 0) return false;
  channel->store(handle);
  tempoSource_ = std::move(source);
  tempoChannel_ = handle;
  SetChannelShape(handle, VolumeLaw::Recorded);
  SetChannelVolume(handle, volume_, true);
  audio::PlayChannel(handle);
  SetChannelVolume(handle, volume_, true);
  segmentStart_ = segment.start;
  playing_ = true;
  // The length reported by the source is what GetTempoProgress divides by, so it has to be taken
  // from the source that is now playing.
  samplesPut_ = tempoSource_->Length();
  lastProgress_ = 0;
  progressTick_ = 1;
  return true;
}

void TAudioClip::ReleaseChannels() {
  // The channels are stopped and freed before the clip lets go of the sources they were created
  // from.
  FreeMixerChannel(sampleChannel_);
  FreeMixerChannel(tempoChannel_);
  sampleSource_.reset();
  tempoSource_.reset();
}

bool TAudioClip::PlayFromPosition(std::int64_t position) {
  if (IsVideo()) {
    videoPlayer_->PlayRange(100, 0, 0, position);
    return true;
  }
  if (position > GetSampleCount() && IsDeveloperMode())
    ShowMessage("WFT " + std::to_string(position));
  // The position travels through this node: ShapeForMode reads it back for kPlayFromStart. It
  // stays there after playback.
  FindPath("~start_sample")->SetAsInt64(position);
  return Play(kPlayFromStart, true, 0);
}

bool TAudioClip::Stop() {
  if (IsVideo()) {
    const bool was = videoPlayer_->IsPlaying();
    // A speed plan on a video is run by the player, so the running flag is read from the curve and
    // not from curveRunning_.
    if (curve_ != nullptr && curve_->Running) curve_->Stop();
    videoPlayer_->Pause();
    if (IsAppClosing()) videoPlayer_->StopPlayer(1000);
    return was;
  }
  // Read before the flag is cleared, so the result tells whether the clip was playing until now.
  const bool was = playing_;
  playing_ = false;
  // The state is reset before the handler is called, with step -1 and repeat 0 as the sign that
  // the run is over. As curveRunning_ is already false, a handler that calls Stop again does not
  // get a second notification.
  if (curveRunning_) {
    stepIndex_ = -1;
    repeatCounter_ = -1;
    curveRunning_ = false;
    if (OnSpeedCurveStep) OnSpeedCurveStep(this, stepIndex_, repeatCounter_ + 1);
  }
  lastProgress_ = 0;
  progressTick_ = 0;
  ReleaseChannels();
  samplesPut_ = 0;
  segmentStart_ = 0;
  return was;
}

bool TAudioClip::CheckEnded() {
  // Covers the sample path only, whose end is noticed when someone asks. It returns true once per
  // playback, because Stop drops the source. The end of a tempo pass is detected by
  // GetTempoProgress.
  if (!playing_ || sampleChannel_ == 0 || !sampleSource_ || !sampleSource_->Ended()) return false;
  Stop();
  return true;
}

bool TAudioClip::IsPlaying() const {
  if (IsVideo()) return videoPlayer_->IsPlaying();
  // Wider than playing_: a speed-plan run counts as playing too, even in the moment between two
  // passes.
  return playing_ || sampleChannel_ != 0 || tempoChannel_ != 0 || curveRunning_;
}

void TAudioClip::SetVolume(int percent) {
  volume_ = std::clamp(percent, 0, 100);
  // A running channel follows at once. Without one, the value is kept and applied by the next
  // start.
  if (sampleChannel_ != 0) SetChannelVolume(sampleChannel_, volume_, true);
  if (tempoChannel_ != 0) SetChannelVolume(tempoChannel_, volume_, true);
  if (IsVideo()) videoPlayer_->SetVolume(volume_);
}

// ---- positions -----------------------------------------------------------------------

std::int64_t TAudioClip::GetPlayPosSamples() const {
  const auto& source = sampleSource_ ? sampleSource_ : tempoSource_;
  if (!source) return 0;
  // The source counts from the start of its segment. With a segment starting at 88200 and 44100
  // samples played, the position in the clip is 132300.
  return source->Position() + segmentStart_;
}

double TAudioClip::GetPositionSeconds(bool fromFileStart) const {
  const auto& source = sampleSource_ ? sampleSource_ : tempoSource_;
  const std::int64_t perSecond = static_cast<std::int64_t>(rate_) * channels_;
  if (!source || perSecond <= 0) return 0;
  std::int64_t position = source->Position();
  // Nothing has been played yet, so the result is 0 even when counted from the start of the file.
  // The segment start is added only after this test.
  if (position <= 0) return 0;
  if (fromFileStart) position += segmentStart_;
  return static_cast<double>(position) / static_cast<double>(perSecond);
}

double TAudioClip::GetTempoProgress() {
  // Without a tempo source or a length there is nothing to measure, and the division below would
  // have no valid divisor.
  if (!tempoSource_ || samplesPut_ == 0) return 0;
  // The source has played everything: its channel goes, the position stays.
  if (tempoChannel_ != 0 && tempoSource_->Ended()) FreeMixerChannel(tempoChannel_);
  const std::int64_t played = tempoSource_->Position();
  if (played == 0) return 0;
  if (played >= samplesPut_) return 1;
  const double progress = static_cast<double>(played) / static_cast<double>(samplesPut_);
  // Progress that has not moved for more than 100 ms is reported as 0.9999. That lies above
  // kPassDone, so a source that stops just short of its end cannot hold up the speed plan. The
  // tick is not renewed while the value stays the same: 0.98 first seen at tick 5000 is still 0.98
  // at 5100 and becomes 0.9999 at 5101.
  if (progress == lastProgress_ && progressTick_ != 0)
    return GetTickCount64() - progressTick_ > kStallMs ? kStalledProgress : progress;
  lastProgress_ = progress;
  progressTick_ = GetTickCount64();
  return progress;
}

// ---- speed plan ----------------------------------------------------------------------

bool TAudioClip::PlaySpeedCurve(TSpeedCurveData* curve) {
  if (curve == nullptr) return false;
  if (IsVideo()) {
    if (lengthMs_ < kMinClipMs || !HasClipRange()) return false;
    // Only the pointer is kept, so the curve must stay alive while the run lasts. Stop reads it as
    // well.
    curve_ = curve;
    return videoPlayer_->PlaySpeedCurve(curve, GetMarkValue(kMarkClipEnd),
                                        GetMarkValue(kMarkClipStart));
  }
  // Must come before the fields below are set, because Stop resets the step, the counter and
  // curveRunning_ of a former run.
  if (IsPlaying() || curveRunning_) Stop();
  curve_ = curve;
  curveRunning_ = true;
  repeatCounter_ = 0;
  if (curve->SpeedCurveMode) {
    curve->Hold = false;
    stepIndex_ = curve->StartPoint;
  } else {
    // In metronome mode there are no steps, and PlayPass takes the one tempo from MetronomeTempo.
    stepIndex_ = -1;
  }
  PlayPass();
  return true;
}

// One pass at the tempo of the current step; a tempo of exactly 100 % still
// takes the tempo path.
void TAudioClip::PlayPass() {
  const int tempo =
      curve_->SpeedCurveMode ? curve_->GetPointTempo(stepIndex_) : curve_->MetronomeTempo;
  // Turns a percentage into a change from the original speed: 120 gives about 20, 75 gives -25.
  double change = (tempo / 100.0 - 1) * 100;
  if (change == 0) change = kNeutralTempoChange;
  // The curve's volume is a fraction, so 0.8 becomes 80. It is read anew for each pass, so a
  // change takes effect with the next one.
  SetVolume(static_cast<int>(std::lround(curve_->GetVolume() * 100)));
  // stopFirst is false because Stop would clear curveRunning_ and the step, and the run would end
  // with its first pass.
  if (!Play(kPlayRangeFaded, false, change)) {
    // Nothing plays at this step: the run cannot go on.
    Stop();
    return;
  }
  if (OnSpeedCurveStep) OnSpeedCurveStep(this, stepIndex_, repeatCounter_ + 1);
}

void TAudioClip::TickSpeedCurve() {
  // Has to be called repeatedly while a run is on, as nothing here starts the next pass by itself.
  // Calls without a run do nothing.
  if (!curveRunning_ || curve_ == nullptr) return;
  if (GetTempoProgress() < kPassDone) return;
  // Counts finished passes: with Loops at 3 a step plays three times before the plan moves on.
  ++repeatCounter_;
  if (curve_->SpeedCurveMode) {
    // EndPoint is read from the live curve and may have dropped below the current step during the
    // pass.
    if (stepIndex_ > curve_->EndPoint) {
      Stop();
      return;
    }
    // While Hold is set the step repeats and the counter keeps growing. Once Hold is cleared, the
    // plan moves on after the running pass if enough passes are done.
    if (!curve_->Hold && repeatCounter_ >= curve_->Loops) {
      if (stepIndex_ >= curve_->EndPoint) {
        Stop();
        return;
      }
      // Steps below StartPoint are passed over in case it was raised during the run. From step 2
      // with StartPoint 5 and EndPoint 8, the next step is 5. The search halts at EndPoint, so it
      // cannot run on without limit.
      ++stepIndex_;
      while (stepIndex_ < curve_->StartPoint && stepIndex_ != curve_->EndPoint) ++stepIndex_;
      repeatCounter_ = 0;
    }
  } else if (curve_->Loops > 0 && repeatCounter_ >= curve_->Loops) {
    // Metronome mode ends here only when Loops is positive. With 0 the pass repeats until
    // something else stops it.
    Stop();
    return;
  }
  PlayPass();
}

}  // namespace orv
