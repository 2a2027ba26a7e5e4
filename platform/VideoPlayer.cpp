#include "platform/VideoPlayer.h"

#include <malloc.h>
#include <vlc/vlc.h>

#include <QMetaObject>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/AudioOutput.h"
#include "platform/SteadyClock.h"
#include "platform/VideoFrames.h"

namespace orv::video {
namespace {

struct InstanceState {
  std::vector<std::string> extra;
  libvlc_instance_t* instance = nullptr;
  bool tried = false;

  ~InstanceState() {
    if (instance != nullptr) libvlc_release(instance);
  }
};

InstanceState& State() {
  static InstanceState state;
  return state;
}

libvlc_instance_t* Instance() {
  InstanceState& state = State();
  if (state.tried) return state.instance;
  state.tried = true;
  const std::vector<std::string> arguments = VideoInstanceArguments();
  std::vector<const char*> argv;
  argv.reserve(arguments.size());
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  state.instance = libvlc_new(static_cast<int>(argv.size()), argv.data());
  return state.instance;
}

constexpr std::array<libvlc_event_type_t, 8> kEvents = {
    libvlc_MediaPlayerTimeChanged,      libvlc_MediaPlayerEndReached,
    libvlc_MediaPlayerPaused,           libvlc_MediaPlayerPlaying,
    libvlc_MediaPlayerSeekableChanged,  libvlc_MediaPlayerLengthChanged,
    libvlc_MediaPlayerEncounteredError, libvlc_MediaPlayerBuffering};

}  // namespace

// The player's sound on its way from the library's audio thread to the
// mixer's: a ring of stereo float frames with one writer and one reader and
// no lock. The writer waits (on the library's thread) until a block is nearly
// due, so the ring holds little more than the output's buffer and the sound
// keeps time with the picture.
class VideoSound : public audio::RenderSource {
 public:
  // Blocks are handed on this long before they are due.
  static constexpr std::int64_t kLeadUs = 20000;
  static constexpr size_t kCapacityFrames = audio::kSampleRate;  // one second

  void Play(const std::int16_t* samples, unsigned frames, std::int64_t pts) {
    const std::int64_t outputUs =
        std::int64_t{audio::OutputLatencyFrames()} * 1000000 / audio::kSampleRate;
    const std::int64_t waitUs = libvlc_delay(pts) - kLeadUs - outputUs;
    // A block due far ahead (a clock that jumped) is not waited for longer.
    if (waitUs > 0)
      std::this_thread::sleep_for(
          std::chrono::microseconds(std::min<std::int64_t>(waitUs, 500000)));
    const std::uint64_t read = read_.load(std::memory_order_acquire);
    std::uint64_t write = write_.load(std::memory_order_relaxed);
    for (unsigned i = 0; i < frames && write - read < kCapacityFrames; ++i, ++write) {
      const size_t at = static_cast<size_t>(write % kCapacityFrames) * 2;
      ring_[at] = samples[2 * i] / 32768.0f;
      ring_[at + 1] = samples[2 * i + 1] / 32768.0f;
    }
    write_.store(write, std::memory_order_release);
  }
  void SetPaused(bool paused) { paused_.store(paused); }
  // Frames written until now are not played.
  void Flush() { dropUntil_.store(write_.load(std::memory_order_acquire)); }

  void Render(float* stereo, int frames) override {
    std::fill(stereo, stereo + static_cast<size_t>(frames) * 2, 0.0f);
    if (paused_.load()) return;
    std::uint64_t read = std::max(read_.load(std::memory_order_relaxed), dropUntil_.load());
    const std::uint64_t write = write_.load(std::memory_order_acquire);
    for (int i = 0; i < frames && read < write; ++i, ++read) {
      const size_t at = static_cast<size_t>(read % kCapacityFrames) * 2;
      stereo[2 * i] = ring_[at];
      stereo[2 * i + 1] = ring_[at + 1];
    }
    read_.store(read, std::memory_order_release);
  }
  bool HasWork() const override {
    return !paused_.load() &&
           std::max(read_.load(), dropUntil_.load()) < write_.load(std::memory_order_acquire);
  }

 private:
  std::vector<float> ring_ = std::vector<float>(kCapacityFrames * 2);
  std::atomic<std::uint64_t> read_ = 0;
  std::atomic<std::uint64_t> write_ = 0;
  std::atomic<std::uint64_t> dropUntil_ = 0;
  std::atomic<bool> paused_ = false;
};

namespace {

// How far before the asked-for start a woken library may report its first time.
constexpr std::int64_t kWakeToleranceMs = 1000;

void IgnoreLibraryVolume(void*, float, bool) {}

}  // namespace

std::vector<std::string> VideoInstanceArguments() {
  std::vector<std::string> arguments = {"--no-video-title-show", "--quiet"};
  for (const std::string& extra : State().extra)
    if (std::find(arguments.begin(), arguments.end(), extra) == arguments.end())
      arguments.push_back(extra);
  return arguments;
}

void AddVideoInstanceArguments(const std::vector<std::string>& arguments) {
  std::vector<std::string>& extra = State().extra;
  for (const std::string& argument : arguments)
    if (std::find(extra.begin(), extra.end(), argument) == extra.end()) extra.push_back(argument);
}

bool VideoLibraryAvailable() {
  return Instance() != nullptr;
}

VideoPlayer::VideoPlayer() : frames_(std::make_unique<VideoFrames>()) {
  if (libvlc_instance_t* instance = Instance()) player_ = libvlc_media_player_new(instance);
  if (player_ == nullptr) return;
  // The pictures are drawn into our memory, at the video's own size.
  libvlc_video_set_callbacks(player_, &VideoPlayer::LockFrame, &VideoPlayer::UnlockFrame,
                             &VideoPlayer::ShowFrame, this);
  libvlc_video_set_format_callbacks(player_, &VideoPlayer::SetUpFrames, nullptr);
  // The sound goes to the program's mixer, 16-bit stereo at its rate; the
  // player's volume is the channel's gain there.
  sound_ = std::make_shared<VideoSound>();
  soundChannel_ = audio::CreateChannel(sound_);
  audio::PlayChannel(soundChannel_);
  libvlc_audio_set_callbacks(player_, &PlaySound, &PauseSound, &ResumeSound, &FlushSound, nullptr,
                             this);
  libvlc_audio_set_volume_callback(player_, &IgnoreLibraryVolume);
  libvlc_audio_set_format(player_, "S16N", audio::kSampleRate, 2);
  AttachEvents(true);
}

VideoPlayer::~VideoPlayer() {
  if (player_ == nullptr) return;
  // Detaching waits for a report in progress; reports and pictures already
  // queued die with this object. Stopping ends the library's drawing thread.
  AttachEvents(false);
  libvlc_media_player_stop(player_);
  libvlc_media_player_release(player_);
  audio::FreeChannel(soundChannel_);
}

void VideoPlayer::AttachEvents(bool attach) {
  libvlc_event_manager_t* events = libvlc_media_player_event_manager(player_);
  for (const libvlc_event_type_t type : kEvents) {
    if (attach)
      libvlc_event_attach(events, type, &VideoPlayer::OnLibraryEvent, this);
    else
      libvlc_event_detach(events, type, &VideoPlayer::OnLibraryEvent, this);
  }
}

// On the library's thread: only the event's values are read here.
void VideoPlayer::OnLibraryEvent(const libvlc_event_t* event, void* data) {
  auto* self = static_cast<VideoPlayer*>(data);
  const int generation = self->generation_.load();
  const std::int64_t madeMs = SteadyClockMs();
  VideoEvent kind = VideoEvent::Error;
  std::int64_t value = 0;
  switch (event->type) {
    case libvlc_MediaPlayerTimeChanged:
      kind = VideoEvent::TimeChanged;
      value = event->u.media_player_time_changed.new_time;
      break;
    case libvlc_MediaPlayerEndReached:
      kind = VideoEvent::EndReached;
      break;
    case libvlc_MediaPlayerPaused:
      kind = VideoEvent::Paused;
      break;
    case libvlc_MediaPlayerPlaying:
      kind = VideoEvent::Playing;
      break;
    case libvlc_MediaPlayerSeekableChanged:
      kind = VideoEvent::SeekableChanged;
      value = event->u.media_player_seekable_changed.new_seekable != 0 ? 1 : 0;
      break;
    case libvlc_MediaPlayerLengthChanged:
      kind = VideoEvent::LengthChanged;
      value = event->u.media_player_length_changed.new_length;
      break;
    case libvlc_MediaPlayerBuffering:
      self->NoteBuffering(event->u.media_player_buffering.new_cache);
      return;
    default:
      break;
  }
  QMetaObject::invokeMethod(
      self,
      [self, kind, value, generation, madeMs] {
        if (generation == self->generation_.load()) self->Deliver(kind, value, madeMs);
      },
      Qt::QueuedConnection);
}

void VideoPlayer::Deliver(VideoEvent event, std::int64_t value, std::int64_t madeMs) {
  reportMadeMs_ = madeMs;
  // A woken library may show and report the medium's start before it has
  // gone to where it was asked to start.
  if (waking_ && event == VideoEvent::TimeChanged && value > 0 &&
      value + kWakeToleranceMs >= restTimeMs_)
    SetWaking(false);
  if (event == VideoEvent::EndReached || event == VideoEvent::Error) ended_ = true;
  if (handler_) handler_(event, value);
}

// The frame callbacks run on the library's drawing thread; the player
// outlives that thread (stopping the medium ends it).
unsigned VideoPlayer::SetUpFrames(void** data, char* chroma, unsigned* width, unsigned* height,
                                  unsigned* pitches, unsigned* lines) {
  auto* self = static_cast<VideoPlayer*>(*data);
  self->hasPictures_ = true;
  std::memcpy(chroma, "RV32", 4);
  self->frames_->SetSize(*width, *height);
  pitches[0] = *width * 4;
  lines[0] = *height;
  return 1;
}

void* VideoPlayer::LockFrame(void* data, void** planes) {
  return static_cast<VideoPlayer*>(data)->frames_->Lock(planes);
}

void VideoPlayer::UnlockFrame(void* data, void* picture, void* const*) {
  static_cast<VideoPlayer*>(data)->frames_->Unlock(picture);
}

// A new picture is taken on the GUI thread by one queued call at a time; a
// call still on its way takes the newest.
void VideoPlayer::ShowFrame(void* data, void* picture) {
  auto* self = static_cast<VideoPlayer*>(data);
  if (!self->frames_->Show(picture)) return;
  if (self->frameObserver_) {
    QImage shown = self->frames_->Shown();
    self->frameObserver_(shown.constBits(), shown.width(), shown.height());
  }
  if (self->pictureDue_.exchange(true)) return;
  QMetaObject::invokeMethod(
      self,
      [self] {
        self->pictureDue_ = false;
        self->TakePicture();
      },
      Qt::QueuedConnection);
}

void VideoPlayer::TakePicture() {
  picture_ = frames_->Shown();
  if (pictureHandler_) pictureHandler_();
}

void VideoPlayer::ObserveFrames(FrameObserver observer) {
  frameObserver_ = std::move(observer);
}

void VideoPlayer::SetWaking(bool waking) {
  waking_ = waking;
  frames_->Accept(waking ? VideoFrames::Acceptance::None : VideoFrames::Acceptance::All);
}

bool VideoPlayer::Open(const std::string& file, bool standAtStart) {
  if (player_ == nullptr) return false;
  libvlc_media_t* media = libvlc_media_new_path(Instance(), file.c_str());
  if (media == nullptr) return false;
  file_ = file;
  paused_ = resting_ = false;
  hasPictures_ = false;
  SetWaking(false);
  frames_->Clear();
  TakePicture();
  frames_->AcceptUntil(0);
  if (standAtStart) frames_->Accept(VideoFrames::Acceptance::FirstOnly);
  return Start(media);
}

// Takes the media and plays it.
bool VideoPlayer::Start(libvlc_media_t* media) {
  libvlc_media_player_set_media(player_, media);
  libvlc_media_release(media);
  ++generation_;
  seekPending_ = false;
  sound_->Flush();
  sound_->SetPaused(false);
  started_ = libvlc_media_player_play(player_) == 0;
  ended_ = !started_;
  return started_;
}

void VideoPlayer::Stop() {
  if (player_ == nullptr) return;
  libvlc_media_player_stop(player_);
  ++generation_;
  seekPending_ = false;
  started_ = paused_ = ended_ = resting_ = false;
  SetWaking(false);
  // The library has stopped: no buffer of it is waiting to be shown.
  frames_->Clear();
  frames_->Rest();
  TakePicture();
}

void VideoPlayer::SetPaused(bool paused) {
  if (player_ == nullptr || !started_ || ended_) return;
  if (resting_) {
    if (!paused) WakePlaying();
    return;
  }
  libvlc_media_player_set_pause(player_, paused ? 1 : 0);
  paused_ = paused;
  if (paused) return;
  frames_->AcceptUntil(0);
  if (!waking_) frames_->Accept(VideoFrames::Acceptance::All);
}

void VideoPlayer::ShowPicturesUntil(std::int64_t steadyMs) {
  frames_->AcceptUntil(steadyMs);
}

// The library's threads, made anew at each wake, leave the memory they freed
// in the C library's pools; it goes back to the system at each rest.
void VideoPlayer::Rest() {
  if (player_ == nullptr || resting_ || !started_ || !(paused_ || ended_)) return;
  // A player woken and paused before its first report stands where it rested.
  if (!waking_) {
    restTimeMs_ = TimeMs();
    restLengthMs_ = LengthMs();
    restSeekable_ = IsSeekable();
  }
  libvlc_media_player_stop(player_);
  // The library draws no more: the picture shown last is the one it stands
  // on, and the only one kept until it plays again.
  frames_->Rest();
  TakePicture();
  ++generation_;
  resting_ = true;
  SetWaking(false);
  malloc_trim(0);
}

// The medium is opened again and played from where the player stands: a
// library opened paused and resumed later may never move on.
void VideoPlayer::WakePlaying() {
  libvlc_media_t* media = libvlc_media_new_path(Instance(), file_.c_str());
  if (media == nullptr) {
    ended_ = true;
    return;
  }
  // The option's seconds are read with a point, whatever the locale.
  const std::string start = ":start-time=" + std::to_string(restTimeMs_ / 1000) + "." +
                            std::to_string(1000 + restTimeMs_ % 1000).substr(1);
  libvlc_media_add_option(media, start.c_str());
  resting_ = paused_ = false;
  frames_->AcceptUntil(0);
  SetWaking(true);
  if (!Start(media)) SetWaking(false);
}

std::size_t VideoPlayer::PictureBytes() const {
  const std::size_t taken =
      frames_->SharesStill(picture_) ? 0 : static_cast<std::size_t>(picture_.sizeInBytes());
  return frames_->HeldBytes() + taken;
}

bool VideoPlayer::IsPlaying() const {
  return started_ && !ended_ && !paused_;
}

bool VideoPlayer::IsPaused() const {
  return started_ && !ended_ && paused_;
}

// Woken from a rest, the library may not know yet whether it can seek or
// where it stands: until it reports a time, the player is where it rested.
bool VideoPlayer::IsSeekable() const {
  if (resting_) return restSeekable_;
  if (player_ == nullptr || !started_) return false;
  return libvlc_media_player_is_seekable(player_) != 0 || (waking_ && restSeekable_);
}

std::int64_t VideoPlayer::TimeMs() const {
  if (resting_ || waking_) return restTimeMs_;
  if (player_ == nullptr) return 0;
  return std::max<libvlc_time_t>(0, libvlc_media_player_get_time(player_));
}

void VideoPlayer::SetTimeMs(std::int64_t ms) {
  if (resting_ || waking_) restTimeMs_ = std::max<std::int64_t>(0, ms);
  if (resting_ || player_ == nullptr) return;
  frames_->RefuseDrawnUntilNow();
  seekRefilling_ = false;
  seekPending_ = true;
  libvlc_media_player_set_time(player_, ms);
}

// On the library's thread. A seek empties the library's buffers and fills
// them again from the new place, paused or not: it reports its buffering from
// 0 up to 100 %, and at 100 % the seek has landed. The pictures drawn until
// then show the old position.
void VideoPlayer::NoteBuffering(float percent) {
  if (!seekPending_.load()) return;
  if (percent < 100.0f) {
    seekRefilling_ = true;
    return;
  }
  if (!seekRefilling_.exchange(false)) return;
  frames_->RefuseDrawnUntilNow();
  seekPending_ = false;
}

std::int64_t VideoPlayer::LengthMs() const {
  if (resting_) return restLengthMs_;
  if (player_ == nullptr) return 0;
  return std::max<libvlc_time_t>(0, libvlc_media_player_get_length(player_));
}

void VideoPlayer::SetRate(double rate) {
  if (player_ != nullptr) libvlc_media_player_set_rate(player_, static_cast<float>(rate));
}

double VideoPlayer::Rate() const {
  return player_ != nullptr ? libvlc_media_player_get_rate(player_) : 1.0;
}

// On the library's audio thread.
void VideoPlayer::PlaySound(void* data, const void* samples, unsigned count, std::int64_t pts) {
  auto* self = static_cast<VideoPlayer*>(data);
  self->sound_->Play(static_cast<const std::int16_t*>(samples), count, pts);
  // A channel the output had put aside for want of sound wakes it again.
  audio::PlayChannel(self->soundChannel_);
}

void VideoPlayer::PauseSound(void* data, std::int64_t) {
  static_cast<VideoPlayer*>(data)->sound_->SetPaused(true);
}

void VideoPlayer::ResumeSound(void* data, std::int64_t) {
  static_cast<VideoPlayer*>(data)->sound_->SetPaused(false);
}

void VideoPlayer::FlushSound(void* data, std::int64_t) {
  static_cast<VideoPlayer*>(data)->sound_->Flush();
}

void VideoPlayer::SetVolume(int percent) {
  volume_ = std::clamp(percent, 0, 100);
  ApplyGain();
}

void VideoPlayer::SetMute(bool mute) {
  muted_ = mute;
  ApplyGain();
}

void VideoPlayer::ApplyGain() {
  audio::SetChannelGain(soundChannel_, muted_ ? 0.0f : static_cast<float>(volume_) / 100.0f);
}

}  // namespace orv::video
