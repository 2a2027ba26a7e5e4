// The media side of a clip: decoding the file into memory, the "SYNC" chunk,
// opening a video in the lent player, unloading.

#include <QWidget>

#include <algorithm>
#include <exception>
#include <limits>

#include "foundation/DebugLog.h"
#include "foundation/Files.h"
#include "foundation/SystemInfo.h"
#include "platform/AudioDecoder.h"
#include "platform/WidgetAlign.h"
#include "sound/ClipVideoPlayer.h"
#include "sound/clips/AudioClip.h"
#include "sound/clips/SyncChunk.h"

namespace orv {

namespace {

// The mark names a "SYNC" chunk may set.
bool IsMarkName(std::string_view name) {
  for (int code : {kMarkClipStart, kMarkClipEnd, kMarkFadeIn, kMarkFadeOut, kMarkLoopStart,
                   kMarkLoopEnd, kMarkPreRoll, kMarkPostRoll, kMarkBeatAnchor, kMarkBeat2,
                   kMarkBeatNumber, kMarkBarBeats, kMarkLoopBeats}) {
    if (TAudioClip::GetMarkName(code) == name) return true;
  }
  return false;
}

}  // namespace

// Touches no clip, so TClipPlayer can run it on its worker thread and hand the result to
// TakeDecodedMedia later. The chunk is read only when the audio could be decoded.
TDecodedMedia DecodeMediaFile(const std::string& fileName, const audio::DecodeProgress& progress) {
  TDecodedMedia media;
  media.audio = audio::DecodeAudioFile(fileName, progress);
  if (media.audio) media.syncChunk = clips::ReadSyncChunkFile(fileName);
  return media;
}

void TAudioClip::LoadMediaFile(const std::string& fileName) {
  const std::string name = fileName.empty() ? GetFileName() : fileName;
  // Video is tried first. A file the player does not load falls through to the audio decoder, so a
  // container that only yields sound can still be used.
  if (LoadVideo(name)) return;
  if (!FileExistsW(name)) return;
  TakeDecodedMedia(DecodeMediaFile(name));
}

void TAudioClip::TakeDecodedMedia(TDecodedMedia media) {
  // The old media goes before the result is checked, so a failed decode leaves the clip empty
  // rather than with its former sound.
  Unload(false);
  if (!media.audio) return;
  if (media.syncChunk) ReadSyncChunk(*media.syncChunk);
  SetDecodedAudio(std::move(*media.audio));
}

void TAudioClip::LoadMediaStream(std::span<const std::uint8_t> image) {
  Unload(false);
  std::optional<audio::DecodedAudio> decoded = audio::DecodeAudio(image);
  if (!decoded) return;
  if (const auto payload = clips::FindSyncChunk(image)) ReadSyncChunk(*payload);
  SetDecodedAudio(std::move(*decoded));
}

void TAudioClip::SetDecodedAudio(audio::DecodedAudio audio) {
  Stop();
  rate_ = audio.rate;
  channels_ = audio.channels;
  // New audio gets a new vector and the old one is never changed, because a segment from
  // SegmentToPlay may share ownership of it.
  store_ = std::make_shared<const std::vector<std::int16_t>>(std::move(audio.samples));
  const std::int64_t perSecond = static_cast<std::int64_t>(rate_) * channels_;
  const auto count = GetSampleCount();
  // Samples are counted over all channels. At 44100 Hz stereo perSecond is 88200, so 264600
  // samples last 3 seconds. A rate or channel count of 0 gives a length of 0 instead of a division
  // by zero.
  if (perSecond > 0) {
    lengthSeconds_ = static_cast<double>(count) / static_cast<double>(perSecond);
    lengthMs_ = count * 1000 / perSecond;
    // The product with a million can exceed 64 bits for huge counts, hence the 128-bit step.
    lengthUs_ = static_cast<std::int64_t>(static_cast<__int128>(count) * 1000000 / perSecond);
    StoreLengthInfo("A");
  } else {
    lengthSeconds_ = 0;
    lengthMs_ = lengthUs_ = 0;
  }
  // These tables were computed from the former samples. They are only dropped here, and the Build
  // methods fill them again.
  levels_.clear();
  levelCount_ = -1;
  overview_ = {};
  zoomTrack_ = {};
}

// The chunk's XML becomes the child "sync"; its "title" sets the clip's title
// and its mark names the active preset's marks (numbers only). Other names
// would overwrite structured preset children and are ignored.
bool TAudioClip::ReadSyncChunk(std::string_view payload) {
  TXMLNode* sync = FindNode("sync", true);
  if (!sync->SetSource(payload)) {
    LogException("LoadSync");
    // A payload that does not parse leaves no "sync" child behind.
    DeleteChildByTag("sync");
    return false;
  }
  sync->SetTag("sync");
  for (const TXMLNode* entry : *sync) {
    const std::string& name = entry->Tag();
    if (name == "title") {
      FindPath("title")->SetText(entry->GetText());
    } else if (IsMarkName(name) && IsIntegerText(entry->GetText())) {
      GetActivePreset()->FindPath(name)->SetText(entry->GetText());
    }
  }
  return true;
}

bool TAudioClip::LoadVideo(const std::string& fileName) {
  const std::string name = fileName.empty() ? GetFileName() : fileName;
  if (!FileExistsW(name) || GetMediaKind(name) == TMediaKind::mkAudio) return false;
  if (videoPlayer_ == nullptr) {
    LogError("Clip.LoadVideoPlayer = nil");
    return false;
  }
  try {
    // The handler captures this, so the clip must outlive its use by the player. OnEvent is looked
    // up at each event, so a handler assigned after loading is also called.
    videoPlayer_->SetEventHandler([this](std::int64_t value, std::int64_t code) {
      if (OnEvent) OnEvent(this, value, code);
    });
    videoPlayer_->OpenFile(name, true, true);
    const bool loaded = videoPlayer_->IsLoaded();
    AttachVideo(loaded);
    return loaded;
  } catch (const std::exception&) {
    LogError("clip.LoadVideoPlayer " + name);
  } catch (...) {
    LogError("clip.LoadVideoPlayer " + name);
  }
  return false;
}

void TAudioClip::AttachVideo(bool loaded) {
  QWidget* control = videoPlayer_->AsControl();
  // A failed open sets the lengths to 0, so the clip does not keep the length of its previous
  // media.
  if (!loaded) {
    if (control != nullptr) control->hide();
    lengthSeconds_ = 0;
    lengthMs_ = lengthUs_ = 0;
    return;
  }
  if (control != nullptr) {
    control->show();
    SetAlign(control, TAlign::alClient);
  }
  lengthMs_ = videoPlayer_->GetLengthMs();
  // Integer division drops the fraction: 12700 ms are stored as 12 seconds. lengthMs_ keeps the
  // full value.
  lengthSeconds_ = static_cast<double>(lengthMs_ / 1000);
  lengthUs_ = lengthMs_ * 1000;
  StoreLengthInfo("V");
}

void TAudioClip::Unload(bool keepVideo) {
  // Playback ends before the samples and the channel count it depends on are replaced.
  Stop();
  // With 0 channels the samples per second come out as 0, and SamplesToMs and GetPositionSeconds
  // test for that before they divide. rate_ keeps its old value.
  channels_ = 0;
  store_ = std::make_shared<const std::vector<std::int16_t>>();
  lengthSeconds_ = 0;
  lengthMs_ = lengthUs_ = 0;
  levels_.clear();
  levelCount_ = -1;
  overview_ = {};
  zoomTrack_ = {};
  if (keepVideo || videoPlayer_ == nullptr) return;
  // An exception from the player is logged and goes no further, so unloading completes for the
  // caller.
  try {
    videoPlayer_->Unload();
  } catch (...) {
    LogError("VideoPlayer.Unload");
  }
}

bool TAudioClip::HasMedia() const {
  return GetSampleCount() > 0 || IsVideo();
}

bool TAudioClip::IsVideo() const {
  return videoPlayer_ != nullptr && videoPlayer_->IsLoaded();
}

std::int64_t TAudioClip::MsToSamples(std::int64_t ms) const {
  // Positions of a video are kept in milliseconds, so there is nothing to convert.
  if (IsVideo()) return ms;
  // The product is formed in 128 bits and then clamped, so extreme values end at the 64-bit limits
  // instead of wrapping.
  const __int128 samples = static_cast<__int128>(ms) * channels_ * rate_ / 1000;
  std::int64_t result = static_cast<std::int64_t>(std::clamp<__int128>(
      samples, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()));
  // Keeps a stereo position on a frame boundary by moving one sample towards zero. At 44100 Hz, 5
  // ms are 441 samples and become 440, and -5 ms become -440.
  if (IsStereo() && result % 2 != 0) result -= result > 0 ? 1 : -1;
  return result;
}

std::int64_t TAudioClip::SamplesToMs(std::int64_t samples) const {
  const std::int64_t perSecond = static_cast<std::int64_t>(rate_) * channels_;
  if (GetSampleCount() == 0 || perSecond <= 0) return 0;
  // Rounds towards zero, so a round trip can lose a millisecond: the 440 samples from 5 ms at
  // 44100 Hz stereo come back as 4.
  return static_cast<std::int64_t>(static_cast<__int128>(samples) * 1000 / perSecond);
}

}  // namespace orv
