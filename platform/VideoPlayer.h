#pragma once

// One media player of the system's video library. Its sound plays on a
// channel of the program's own mixer (platform/AudioOutput.h), so it reaches
// the output device the program uses, at the player's volume. Its pictures
// are drawn into memory (platform/VideoFrames.h): the player always holds the
// video's own last picture, whatever covers or hides the widget that shows
// it, and tells the GUI thread when a new one is to be painted. The library instance is
// made once per process, on first use, with the arguments of
// VideoInstanceArguments(). The library reports on its own threads; every
// report is handed to the GUI thread with a queued call bound to the player,
// so reports of a destroyed player are dropped. Positions and lengths are
// milliseconds.

#include <QImage>
#include <QObject>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct libvlc_media_player_t;
struct libvlc_media_t;
struct libvlc_event_t;

namespace orv::video {

// "--no-video-title-show", "--quiet", then what AddVideoInstanceArguments added.
std::vector<std::string> VideoInstanceArguments();
// Arguments for the instance still to be made (tests ask for the dummy
// outputs); without effect once it exists. An argument given twice is kept once.
void AddVideoInstanceArguments(const std::vector<std::string>& arguments);
// Whether the process has (or can make) a library instance.
bool VideoLibraryAvailable();

enum class VideoEvent {
  TimeChanged,
  EndReached,
  Paused,
  Playing,
  SeekableChanged,
  LengthChanged,
  Error
};

class VideoSound;
class VideoFrames;

class VideoPlayer : public QObject {
 public:
  // The event and its value: the time for TimeChanged, the length for
  // LengthChanged, 1/0 for SeekableChanged, else 0. Called on the GUI thread.
  using EventHandler = std::function<void(VideoEvent event, std::int64_t value)>;
  // A picture being shown: 32-bit RGB pixels, rows of width * 4 bytes.
  using FrameObserver = std::function<void(const std::uint8_t* pixels, int width, int height)>;
  // Called on the GUI thread when Picture() has changed.
  using PictureHandler = std::function<void()>;

  VideoPlayer();
  // Detaches the library's events, then stops and releases the player.
  ~VideoPlayer() override;
  VideoPlayer(const VideoPlayer&) = delete;
  VideoPlayer& operator=(const VideoPlayer&) = delete;

  // False when no library instance could be made; every call then does nothing.
  bool IsValid() const { return player_ != nullptr; }
  void SetEventHandler(EventHandler handler) { handler_ = std::move(handler); }
  void SetPictureHandler(PictureHandler handler) { pictureHandler_ = std::move(handler); }

  // Hands every picture shown to the observer on the library's thread, as it
  // is shown (checks of what a viewer sees). Set before Open.
  void ObserveFrames(FrameObserver observer);
  // Starts playing the file; false when the library refuses it. With
  // standAtStart, the picture shown is the first the library draws, until the
  // player is next played: a medium opened to stand at its start shows its
  // start, whatever the library draws after it before it is paused there.
  bool Open(const std::string& file, bool standAtStart = false);
  // Stops playing and forgets the picture; returns when the library has
  // stopped the medium.
  void Stop();
  void SetPaused(bool paused);
  // Pictures the library shows after that moment (milliseconds of
  // std::chrono::steady_clock) are not taken: a range's end holds on the
  // library's own thread, however late the pause comes. Lifted when the
  // player plays again; 0 lifts it.
  void ShowPicturesUntil(std::int64_t steadyMs);

  // A paused or ended player lets the library's threads go: the medium is
  // stopped, while its time, length and seekability, its paused or ended
  // state and its picture are kept. Nothing in the library runs until
  // SetPaused(false), which plays the medium again from the kept time (set by
  // SetTimeMs meanwhile), or the next Open(). Of the pictures only the one
  // shown is kept; the memory the library's threads freed is handed back to
  // the system.
  void Rest();
  bool IsResting() const { return resting_; }
  // Woken from a rest, the library has not reported a time of its own yet.
  bool IsWaking() const { return waking_; }
  // The video's last picture shown (null before the first, after Stop and
  // Open); at rest, the picture it stood on.
  const QImage& Picture() const { return picture_; }
  // The memory held for pictures: the buffers the library draws into and
  // the picture taken from them, counted once where they share it. At rest
  // it is the one picture the player stands on.
  std::size_t PictureBytes() const;

  // As commanded: a medium was started and has neither ended nor stopped nor
  // failed, and it is not (or is) paused.
  bool IsPlaying() const;
  bool IsPaused() const;
  // Whether the medium has pictures (the library set up their format).
  bool HasPictures() const { return hasPictures_.load(); }
  // Whether the library has taken the last SetTimeMs: once it has, paused or
  // not, it has filled its buffers from the new place.
  bool SeekLanded() const { return !seekPending_.load(); }
  bool HasEnded() const { return ended_; }
  bool IsSeekable() const;

  std::int64_t TimeMs() const;
  // Asks the library to seek; it seeks on its own thread, and TimeMs() tells
  // the new time at once. The pictures it drew before the seek landed (of
  // the old position, some still to be shown) are not taken.
  void SetTimeMs(std::int64_t ms);
  // Reports the library made until now are not delivered (their times may
  // lie before a seek that has landed since).
  void DropPendingReports() { ++generation_; }
  // While a report is delivered: when the library made it, in milliseconds
  // of std::chrono::steady_clock.
  std::int64_t ReportMadeMs() const { return reportMadeMs_; }
  // 0 while unknown.
  std::int64_t LengthMs() const;
  void SetRate(double rate);
  // 1.0 before any SetRate.
  double Rate() const;
  // 0..100.
  void SetVolume(int percent);
  void SetMute(bool mute);
  // The mixer channel the sound plays on (0 without a library instance).
  std::uint32_t SoundChannel() const { return soundChannel_; }

 private:
  void AttachEvents(bool attach);
  void Deliver(VideoEvent event, std::int64_t value, std::int64_t madeMs);
  static void OnLibraryEvent(const ::libvlc_event_t* event, void* data);
  static unsigned SetUpFrames(void** data, char* chroma, unsigned* width, unsigned* height,
                              unsigned* pitches, unsigned* lines);
  static void* LockFrame(void* data, void** planes);
  static void UnlockFrame(void* data, void* picture, void* const* planes);
  static void PlaySound(void* data, const void* samples, unsigned count, std::int64_t pts);
  static void PauseSound(void* data, std::int64_t pts);
  static void ResumeSound(void* data, std::int64_t pts);
  static void FlushSound(void* data, std::int64_t pts);
  static void ShowFrame(void* data, void* picture);

  void ApplyGain();
  bool Start(libvlc_media_t* media);
  void WakePlaying();
  void TakePicture();
  void SetWaking(bool waking);

  libvlc_media_player_t* player_ = nullptr;
  std::shared_ptr<VideoSound> sound_;
  std::uint32_t soundChannel_ = 0;
  int volume_ = 100;
  bool muted_ = false;
  EventHandler handler_;
  // Raised when a medium is started or stopped; reports made before are dropped.
  std::atomic<int> generation_ = 0;
  bool started_ = false;
  bool paused_ = false;
  bool ended_ = false;
  std::int64_t reportMadeMs_ = 0;
  // The file last opened, and what the player knew of it when it came to rest.
  std::string file_;
  bool resting_ = false;
  // Woken, and the library has not reported a time yet: pictures it shows
  // meanwhile may be of the medium's start and are not taken.
  std::atomic<bool> waking_ = false;
  std::int64_t restTimeMs_ = 0;
  std::int64_t restLengthMs_ = 0;
  bool restSeekable_ = false;
  // Drawn into on the library's thread; the picture shown is copied to
  // picture_ on the GUI thread.
  std::unique_ptr<VideoFrames> frames_;
  QImage picture_;
  PictureHandler pictureHandler_;
  // A call to take the new picture is on its way to the GUI thread.
  std::atomic<bool> pictureDue_ = false;
  // Read on the library's thread.
  FrameObserver frameObserver_;
  // Set on the library's thread.
  std::atomic<bool> hasPictures_ = false;
  // A seek asked for has not landed yet.
  std::atomic<bool> seekPending_ = false;
  // The library has begun to fill its buffers again since that seek.
  std::atomic<bool> seekRefilling_ = false;
  void NoteBuffering(float percent);
};

}  // namespace orv::video
