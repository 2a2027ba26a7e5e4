#pragma once

// One of the learner's audio or video files as an element of the clips
// document: its title, length and practice settings (presets with marks,
// fades, beat-grid settings, zoom, display mode, a speed plan and a finger
// syncer), and the media side: the whole file decoded into memory, the part
// to be played cut and shaped from it, playback on a mixer channel as it
// stands or at another tempo without a change of pitch, a speed plan run pass
// by pass, and the level tables the waveform editor draws from.
//
// Positions are indices into the decoded array of interleaved signed 16-bit
// samples (a stereo frame takes two), so positions in a stereo clip are even.
// For a clip that plays as video the marks hold milliseconds.
//
// Everything runs on the GUI thread except the on-sync handler, which the
// output's thread calls.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Watched.h"
#include "foundation/xml/XmlNode.h"
#include "platform/AudioDecoder.h"
#include "sound/clips/ClipSegments.h"

namespace orv {

namespace audio {
class ClipSource;
}  // namespace audio

class TClipVideoPlayer;
class TFingerSyncer;
class TSpeedCurveData;

namespace clips {

// One preset of a clip ("p0", "p1", ...).
class TPreset : public TXMLNode {
 public:
  using TXMLNode::TXMLNode;
};

}  // namespace clips

// Mark codes: the keys by which the editor and the speed course address marks.
inline constexpr int kMarkClipStart = 31;   // "t1"
inline constexpr int kMarkClipEnd = 32;     // "t2"
inline constexpr int kMarkFadeIn = 41;      // "f1"
inline constexpr int kMarkFadeOut = 42;     // "f2"
inline constexpr int kMarkLoopStart = 51;   // "l1"
inline constexpr int kMarkLoopEnd = 52;     // "l2"
inline constexpr int kMarkPreRoll = 61;     // "d1"
inline constexpr int kMarkPostRoll = 62;    // "d2"
inline constexpr int kMarkBeatAnchor = 71;  // "b1"
inline constexpr int kMarkBeat2 = 72;       // "b2"
inline constexpr int kMarkBeatNumber = 73;  // "bn"
inline constexpr int kMarkBarBeats = 74;    // "bb"
inline constexpr int kMarkLoopBeats = 75;   // "bl"

// Display modes of a clip preset.
inline constexpr int kDisplayClip = 2;
inline constexpr int kDisplayLoop = 4;

// Play modes of TAudioClip::Play.
enum TClipPlayMode {
  kPlayWhole = 0,         // the whole file
  kPlayFromStart = 1,     // from "~start_sample" to the end
  kPlayRange = 2,         // the clip range with its fades
  kPlayRangeLoop = 3,     // the same, looping
  kPlayLoop = 4,          // the loop with its seam crossfade, looping
  kPlayStartPreview = 5,  // the range start: its fade-in and 3 s
  kPlayEndPreview = 6,    // the range end: 3 s and its fade-out
  kPlayJoinPreview = 7,   // the loop's join, full-length fades
  kPlayJoinQuarter = 8,   // the loop's join, quarter-length fades
  kPlayFromSound = 9,     // from the first audible sample to the end
  kPlayRangeFaded = 10,   // the clip range, with default fades when it has none
};

// Codes raised to the on-sync handler from the output's thread.
inline constexpr int kSyncSamplePath = 80;
inline constexpr int kSyncTempoPath = 90;
// Code of the on-event handler after a rename.
inline constexpr int kClipEventRenamed = 2007;

// An audio file decoded away from the GUI thread, for a clip to take.
struct TDecodedMedia {
  std::optional<audio::DecodedAudio> audio;
  // The payload of the file's "SYNC" chunk, when it has one.
  std::optional<std::string> syncChunk;
};

// Reads and decodes an audio file (never a video) on any thread; the progress
// callback may stop it, which leaves the audio empty.
TDecodedMedia DecodeMediaFile(const std::string& fileName,
                              const audio::DecodeProgress& progress = {});

class TAudioClip : public TXMLNode {
 public:
  using TChangeEvent = std::function<void(TAudioClip* sender)>;
  using TClipEvent = std::function<void(TAudioClip* sender, std::int64_t value, std::int64_t code)>;
  // Called on the output's thread: it must only hand the code on.
  using TSyncEvent = std::function<void(int code, std::uint32_t channel)>;
  using TSpeedStepEvent = std::function<void(TAudioClip* clip, int step, int pass)>;

  static constexpr int kFadeInMs = 250;
  static constexpr int kFadeOutMs = 500;
  static constexpr int kMinClipMs = 1000;

  explicit TAudioClip(std::string_view tag = "clip");
  // Unloads the clip, keeping the video player (it belongs to the owner).
  ~TAudioClip() override;

  // Children of "presets" are presets; "finger_syncer" at any depth is a
  // finger syncer.
  std::unique_ptr<TXMLNode> CreateChildNode(std::string_view tag, TXMLNode* parent) override;

  TChangeEvent OnChange;
  TClipEvent OnEvent;
  TSyncEvent OnSync;
  TSpeedStepEvent OnSpeedCurveStep;

  // ---- document (AudioClipDocument.cpp) ---------------------------------
  std::string GetFileName() const;
  bool IsFileMissing() const;
  // "info > title", else "title".
  std::string GetTitle() const override;
  void SetInfoTitle(std::string_view title);
  // Writes this node's "title" and saves the document.
  void SetTitle(std::string_view title) override;
  // Writes a node's "title" (a preset's) and saves its document.
  static void SetNodeTitle(TXMLNode* node, std::string_view title);

  TXMLNode* GetPresets();
  // The preset named by "active", else the first (made active), else a new
  // "p0" titled "Default".
  TXMLNode* GetActivePreset();
  void SetActivePreset(std::string_view tag);

  static std::string GetMarkName(int code);
  std::int64_t GetMarkValue(int code);
  void SetMarkValue(int code, std::int64_t value);
  // A position of 0 or less is the playing position; codes below 10 are beat
  // marks (1 "b1" .. 5 "bl").
  void SetBeatMark(int code, std::int64_t position);
  bool HasClipRange();
  bool HasSelection();
  // Moves the start or the end of the clip range by Delta positions, as far
  // as it goes inside the media without coming nearer the other end than the
  // shortest clip. A clip without a range moves an end of the whole media.
  void MoveClipRangeEnd(bool end, std::int64_t delta);

  int GetDisplayMode();
  void SetDisplayMode(int mode);
  int GetZoom() const;
  void SetZoom(int level);
  bool GetAutoZoom();
  bool CanAutoZoom();
  void SetAutoZoom(bool on);
  TXMLNode* GetSpeedCurveNode();
  TFingerSyncer* GetFingerSyncer();
  // The "~beats" node of the active preset; see the beat grid in the .cpp.
  TXMLNode* GetBeatGrid(bool rebuild, bool createIfEmpty);

  // Ranges, clamped to the samples.
  std::int64_t ClampPosition(std::int64_t position) const;
  std::int64_t GetClipRangeStart();
  std::int64_t GetClipInnerStart();
  std::int64_t GetClipInnerEnd();
  std::int64_t GetClipRangeEnd();
  std::int64_t GetLoopRangeStart();
  std::int64_t GetLoopInnerStart();
  std::int64_t GetLoopInnerEnd();
  std::int64_t GetLoopRangeEnd();
  // The loop variants in "Loop" view, the clip variants otherwise.
  std::int64_t GetRangeStart();
  std::int64_t GetInnerStart();
  std::int64_t GetInnerEnd();
  std::int64_t GetRangeEnd();
  // The union of the clip range and the loop range (0 .. 0 without either).
  std::int64_t GetMarkedSpanStart();
  std::int64_t GetMarkedSpanEnd();
  std::int64_t GetSelectionMs();

  // Writes "lms" and "av" when they differ ("A" audio, "V" video).
  void StoreLengthInfo(std::string_view kind);
  // "-", "999ms", "01:05" or "1:02:05" from "lms".
  std::string GetLengthText() const;
  // Asks for a new title; true when it changed.
  bool Rename();

  // ---- media (AudioClipMedia.cpp) ------------------------------------------
  // The video player the owner lends the clip; nullptr detaches it.
  void SetVideoPlayer(TClipVideoPlayer* player) { videoPlayer_ = player; }
  TClipVideoPlayer* GetVideoPlayer() const { return videoPlayer_; }

  // Opens the file (empty: "filename") as video, else decodes it as audio.
  // (The node's own LoadFromFile and LoadFromStream read XML.)
  void LoadMediaFile(const std::string& fileName = {});
  // Decodes a file's whole image; a "SYNC" chunk in it sets title and marks.
  void LoadMediaStream(std::span<const std::uint8_t> image);
  // Takes decoded samples as the clip's media.
  void SetDecodedAudio(audio::DecodedAudio audio);
  // Takes a file decoded by DecodeMediaFile as LoadMediaFile would have
  // loaded it: unloads, then the "SYNC" chunk and the samples (when any).
  void TakeDecodedMedia(TDecodedMedia media);
  bool LoadVideo(const std::string& fileName);
  void Unload(bool keepVideo);

  bool HasMedia() const;
  bool IsLoaded() const { return HasMedia(); }
  bool IsVideo() const;
  bool IsStereo() const { return channels_ == 2; }
  int GetRate() const { return rate_; }
  int GetChannels() const { return channels_; }
  std::span<const std::int16_t> GetSamples() const { return *store_; }
  std::int64_t GetSampleCount() const { return static_cast<std::int64_t>(store_->size()); }
  std::int64_t GetLengthMs() const { return lengthMs_; }
  double GetLengthSeconds() const { return lengthSeconds_; }
  int GetVolume() const { return volume_; }
  std::int64_t MsToSamples(std::int64_t ms) const;
  std::int64_t SamplesToMs(std::int64_t samples) const;

  // ---- playback (AudioClipPlay.cpp) -----------------------------------------
  // The part that mode plays, cut and shaped (failed when nothing plays).
  clips::TClipSegment BuildPlaySegment(int mode);
  // Tempo change 0 plays the segment as it stands; any other value plays it
  // at (100 + change) percent of its speed. False when nothing plays.
  bool Play(int mode, bool stopFirst, double tempoChange);
  bool PlayFromPosition(std::int64_t position);
  bool PlaySpeedCurve(TSpeedCurveData* curve);
  // The editor's timer step of a speed-plan run.
  void TickSpeedCurve();
  bool IsSpeedCurveRunning() const { return curveRunning_; }
  // True when something was playing.
  bool Stop();
  // True (and the clip stopped) once a non-looping sample-path segment ended.
  bool CheckEnded();
  bool IsPlaying() const;
  void SetVolume(int percent);
  double GetPositionSeconds(bool fromFileStart) const;
  std::int64_t GetPlayPosSamples() const;
  // 0..1 of the tempo-path segment played; 0.9999 once it stalled 100 ms.
  double GetTempoProgress();
  int GetPlayMode() const { return playMode_; }
  double GetTempoChange() const { return tempoChange_; }
  std::int64_t GetSegmentStart() const { return segmentStart_; }

  // ---- level tables (AudioClipLevels.cpp) -----------------------------------
  void BuildLevelCache(int minimumZoom, bool force);
  void RefreshLevelCache(bool force);
  void BuildOverviewPeaks(int width, bool force);
  void RefreshOverview(bool force);
  void BuildZoomTrackPeaks(int width, bool force);
  void CalcClipView();

  struct TPeakTable {
    std::vector<int> values;  // one per pixel column
    std::int64_t start = 0;
    std::int64_t end = 0;
    int width = 0;
  };
  const std::vector<std::uint8_t>& GetLevels() const { return levels_; }
  int GetLevelZoom() const { return levelZoom_; }
  const TPeakTable& GetOverview() const { return overview_; }
  const TPeakTable& GetZoomTrack() const { return zoomTrack_; }
  std::int64_t GetClipViewStart() const { return clipViewStart_; }
  std::int64_t GetClipViewEnd() const { return clipViewEnd_; }
  std::int64_t GetOverviewSpan() const;
  std::int64_t GetZoomTrackSpan() const;
  std::int64_t GetClipViewSpan() const;

 private:
  // Limit of positions: samples for audio, milliseconds for video.
  std::int64_t PositionLimit() const;
  std::int64_t MinimumLength() const;
  int MapMarkCode(int code);
  void WriteMark(int code, std::int64_t value);
  void ClearBeatGrid();
  // Saves the document and raises on change.
  void SaveAndNotify();
  bool ReadSyncChunk(std::string_view payload);
  void AttachVideo(bool loaded);

  clips::TSegmentShape ShapeForMode(int mode);
  // The segment of a mode: a shaped copy, or a cut of the samples as they stand.
  struct TPlaySegment {
    std::shared_ptr<const std::vector<std::int16_t>> store;
    size_t offset = 0;
    size_t length = 0;
    std::int64_t start = -1;
  };
  TPlaySegment SegmentToPlay(int mode);
  bool StartSamplePath(const TPlaySegment& segment, bool loop);
  bool StartTempoPath(const TPlaySegment& segment, double tempoChange);
  void ReleaseChannels();
  void PlayPass();
  bool PlayVideo(int mode);

  int rate_ = 0;
  int channels_ = 0;
  // The decoded samples, shared with the sources that play a cut of them as
  // it stands.
  std::shared_ptr<const std::vector<std::int16_t>> store_ =
      std::make_shared<const std::vector<std::int16_t>>();
  double lengthSeconds_ = 0;
  std::int64_t lengthMs_ = 0;
  std::int64_t lengthUs_ = 0;
  int volume_ = 0;
  int playMode_ = 0;
  double tempoChange_ = 0;
  std::int64_t segmentStart_ = 0;

  std::shared_ptr<audio::ClipSource> sampleSource_;
  std::uint32_t sampleChannel_ = 0;
  std::shared_ptr<audio::ClipSource> tempoSource_;
  std::uint32_t tempoChannel_ = 0;
  std::int64_t samplesPut_ = 0;
  bool playing_ = false;
  double lastProgress_ = 0;
  std::int64_t progressTick_ = 0;

  bool curveRunning_ = false;
  // The plan being played, borrowed from the page that started it.
  TWatchPtr<TSpeedCurveData> curve_;
  int stepIndex_ = -1;
  int repeatCounter_ = 0;

  TClipVideoPlayer* videoPlayer_ = nullptr;

  std::vector<std::uint8_t> levels_;
  int levelZoom_ = 0;
  std::int64_t levelCount_ = -1;
  TPeakTable overview_;
  TPeakTable zoomTrack_;
  std::int64_t clipViewStart_ = 0;
  std::int64_t clipViewEnd_ = 0;
};

}  // namespace orv
