#pragma once

// The waveform clip editor: one custom-drawn control that shows one audio or
// video clip with a header (title and play buttons), an overview track with
// the waveform and the marked ranges and an optional zoom track around the
// marks; in full mode a toolbar row with five pages and a seam view with
// nudge buttons for exact editing. The clip is not owned.

#include <QFont>
#include <QRect>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Watched.h"
#include "sound/SpeedCurve.h"
#include "sound/clips/AudioClip.h"
#include "sound/pages/ClipActionObject.h"

class QScrollArea;

namespace orv {

class TAudioClip;
class TClipVideoPlayer;
class TSpeedCurveData;

class TBassClipEditor : public QWidget {
 public:
  using TNotifyEvent =
      std::function<void(TBassClipEditor* sender, std::int64_t value, std::int64_t code)>;
  using TEditorEvent = std::function<void(TBassClipEditor* sender)>;
  using TExportEvent = std::function<void(TAudioClip* clip, bool clipPart, bool loopPart)>;
  // A question sent to the owner and answered at once (no handler answers 0).
  using TOwnerQuestion = std::function<std::int64_t(std::int64_t code, std::int64_t param)>;

  // Notify codes.
  static constexpr std::int64_t kNotifyLoading = 1010;
  static constexpr std::int64_t kNotifyLoadingDetail = 1585;
  static constexpr std::int64_t kNotifyBackToList = 2005;
  // Posted command codes that stop the clip.
  static constexpr std::int64_t kCommandStop = 10;
  static constexpr std::int64_t kCommandStopAll = 20;
  // The question before a speed-plan run; a reply of 2 cancels it.
  static constexpr std::int64_t kAskSpeedCurve = 801;

  static constexpr int kMargin = 7;
  static constexpr int kTrackHeight = 75;
  static constexpr int kToolbarHeight = 42;
  static constexpr int kSeamHeight = 132;
  static constexpr int kTimerMs = 75;
  static constexpr int kPressMs = 60;
  static constexpr int kHoverDelayMs = 350;
  static constexpr int kPreviewGapMs = 600;

  explicit TBassClipEditor(QWidget* parent = nullptr);
  ~TBassClipEditor() override;

  TNotifyEvent OnNotify;
  TEditorEvent OnTimer;
  TEditorEvent OnClipChanged;
  TEditorEvent OnClose;
  TExportEvent OnExport;
  TOwnerQuestion OnAskOwner;

  void SetClip(TAudioClip* clip, bool forceReload = false);
  TAudioClip* GetClip() const { return clip_; }
  void CloseClip();
  bool Stop();
  bool IsPlaying() const;
  bool PlaySpeedCurve(TSpeedCurveData* curve = nullptr);
  std::int64_t GetPlayPositionMs(bool fromFileStart) const;

  void SetSimpleMode(bool on);
  bool IsSimpleMode() const { return simpleMode_; }
  void SetShowZoom(bool on);
  bool IsZoomShown() const { return showZoom_; }
  void SetHeaderText(const std::string& text);
  void SetSpeedCurve(TSpeedCurveData* curve);
  TSpeedCurveData* GetSpeedCurve() const { return curve_; }
  void SetVolume(int percent);
  int GetVolume() const { return volume_; }
  int GetFontSize() const { return kBaseFontSize; }
  void FitHeight();
  // Key presses the owner forwards (17: Ctrl).
  void HandleKey(int key);
  // The video player handed to clips shown from now on.
  void SetVideoPlayer(TClipVideoPlayer* player) { videoPlayer_ = player; }
  void DetachVideo();

  // State the action objects read.
  TActionObject* Action(int id) const { return actions_[size_t(id)].get(); }
  int GetPage() const { return page_; }
  int GetHover() const { return hover_; }
  int GetHintAction() const { return hintAction_; }
  // The button the keyboard is on while the editor has the focus (0: none;
  // kOverview: the waveform, whose range the arrows move).
  int GetKeyMark() const;
  // Where the keyboard's mark stands: its button or the waveform.
  QRect KeyMarkRect() const;
  // The stops of Tab, in reading order: every button drawn that the pointer
  // can reach, enabled or telling its hint, then the waveform of a clip.
  std::vector<int> KeyStops() const;
  // The end of the range the arrows move on the waveform: its start (the
  // upper half's, yellow) or its end (the lower half's, orange).
  bool KeyMovesRangeEnd() const { return keyRangeEnd_; }
  // The arrows' steps along the waveform, and with Ctrl.
  static constexpr int kKeyStepMs = 100;
  static constexpr int kKeyLongStepMs = 1000;
  // Whether Action's hint shows: the pointer's, else the keyboard's, the
  // one moved last.
  bool ShowsHintOf(int action) const;
  bool IsPressPending() const;
  bool IsExitAllowed() const { return exitAllowed_; }
  // The timer runs only while there is work: playback, a pressed button's
  // highlight, or a preview of a video asked for by the pointer and not yet
  // played.
  bool IsTimerActive() const { return timer_.isActive(); }

  // Layout, computed before every paint.
  const TEdges& HeaderRect() const { return header_; }
  // Where the title stands: the header beside the buttons, or, where at a
  // text larger than the header's usual one it is too wide there, a row of
  // its own under them, as wide as the editor.
  const TEdges& TitleRect() const { return title_; }
  const TEdges& OverviewRect() const { return tracks_[0]; }
  const TEdges& ZoomTrackRect() const { return tracks_[1]; }
  const TEdges& ToolbarRect() const { return toolbar_; }
  const TEdges& SeamRect() const { return seam_; }
  int NeededHeight() const { return neededHeight_; }
  void ComputeLayout();
  // The title as last drawn (shortened to fit).
  const std::string& DrawnTitle() const { return drawnTitle_; }
  // The loop instructions as last drawn under an empty zoom track.
  const std::vector<std::string>& DrawnInstructions() const { return drawnInstructions_; }
  // Where the last paint put each instruction line, in the editor.
  const std::vector<QRect>& DrawnInstructionBoxes() const { return drawnInstructionBoxes_; }
  // The hint boxes of the last paint: a button's hint, the help beside the
  // mouse line.
  struct TDrawnHint {
    std::string Text;
    int Points = 0;
    QRect Box;
  };
  const std::vector<TDrawnHint>& DrawnHints() const { return drawnHints_; }
  // The learner's text size, which the page gives the editor's font; hints
  // and help are drawn at it.
  int TextPoints() const;
  // The header's title and buttons: its usual size, or the learner's text
  // where that is larger.
  QFont HeaderFont() const;
  // The instructions at the learner's text size, one paragraph a line, and
  // their height when they break into lines Width pixels wide.
  static std::vector<std::string> InstructionLines();
  QFont InstructionsFont() const;
  int InstructionsHeight(int width) const;
  // Draws a hint box inside Area (the editor's width when empty) with its
  // top-left at Anchor where it fits there.
  void PaintHintBox(QPainter& painter, const std::string& text, QPoint anchor, bool enabled,
                    const QRect& area = {});

  // What a click on an action does; modifiers as held at the click.
  void PerformAction(int id, Qt::KeyboardModifiers modifiers, QPoint point = {});

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  // While the keyboard marks a stop, the part of the editor a scroll area
  // keeps in sight for it: the mark, with the keys' help where there is room.
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  void focusOutEvent(QFocusEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  // One action object; a subclass may make its own kind.
  virtual std::unique_ptr<TActionObject> CreateActionObject(int id);

 private:
  static constexpr int kHeaderFontSize = 15;
  // The title's distance from the left of its place.
  static constexpr int kTitleIndent = 5;
  static constexpr int kBaseFontSize = 12;
  // How much round the keyboard's mark a scroll area shows with it.
  static constexpr int kMarkRoom = 8;

  // A track's mapping of positions to x and the mouse over it.
  struct TTrackState {
    std::int64_t start = 0;
    std::int64_t span = 1;
    std::array<int, 4> clipX{};  // range start, inner start, inner end, range end
    std::array<int, 4> loopX{};
    int mouseX = -1;                    // x offset of the mouse inside the track, -1 outside
    int mouseHalf = 0;                  // -1 upper, 1 lower, 0 outside
    int guideLeft = 0, guideRight = 0;  // the Ctrl guide (empty when equal)
  };

  void PlaceHeaderButtons(int h);
  // The clip's title, else its file name, else "Untitled".
  std::string TitleText() const;
  // The title's place for a header row H high.
  void PlaceTitle(int h);
  void PlaceToolbar();
  void PlaceSeamButtons();
  void UpdateTrackMapping(int track);
  int PositionToX(int track, std::int64_t position) const;
  std::int64_t XToPosition(int track, int offset) const;
  std::int64_t TrackPositionMs(int track, int offset) const;
  bool CtrlHeld() const;

  void UpdateHover(QPoint point);
  // A button pressed by the pointer or the keyboard.
  void PressAction(int id, Qt::KeyboardModifiers modifiers, QPoint point);
  // Puts the keyboard's mark on Id; the pointer's hint gives way to its.
  void MarkForKeyboard(int id);
  // Scrolls every scroll area round the editor until the keyboard's mark
  // shows: the editor may be higher than the area.
  void KeepMarkInSight();
  // What of the editor shows for the keyboard's mark in Area: the mark and
  // the keys' help beside it where Area has room for both, else the mark.
  QRect MarkInSight(const QScrollArea& area) const;
  // The nearest scroll area round the editor, which the keyboard moves in;
  // null outside one.
  const QScrollArea* NearestScrollArea() const;
  // Space or Enter while a button or the waveform is marked, and the arrows
  // on the waveform: the editor's keys, not the window's.
  bool IsEditorKey(const QKeyEvent& event) const;
  // The arrows and the press keys on the waveform; whether the key was one.
  bool WaveformKey(const QKeyEvent& event);
  // The help beside the keyboard's end of the range, as the pointer's.
  void PaintKeyedEnd(QPainter& painter);
  // The keys' help of the marked waveform: its text, and the room beside the
  // overview (on its taller side) with the corner it stands at. Where the
  // scroll area round the editor is too low for the overview and that room,
  // the room is what the area shows beside the overview, and the help takes
  // smaller letters to fit it.
  struct TKeyHelp {
    std::string Text;
    QRect Room;
    QPoint Anchor;
  };
  TKeyHelp KeyHelp() const;
  // Where the keys' help stands while the waveform is marked and the pointer
  // shows no help of its own; empty otherwise.
  QRect KeyHelpBox() const;
  void Notify(std::int64_t value, std::int64_t code);
  void LoadMedia();
  void CloseClipInner(bool fromSetClip);
  void OnTimerTick();
  bool HasTimedWork() const;
  void WakeTimer();
  std::int64_t PointedPositionMs() const;
  void AskPreview();
  void SeekPreviewStep();
  // Runs on the output's thread.
  static void LogSync(int code, std::uint32_t channel);

  // Painting (BassClipEditorPaint.cpp).
  void PaintClip(QPainter& painter);
  void PaintTrack(QPainter& painter, int track);
  void PaintWaveform(QPainter& painter, int track);
  void PaintFilmStrip(QPainter& painter, int track);
  void PaintTrackTexts(QPainter& painter);
  void PaintBeatGrid(QPainter& painter);
  void PaintPlayCursor(QPainter& painter, int track);
  void PaintMouseLine(QPainter& painter, int track);
  void PaintMouseHelp(QPainter& painter);
  void PaintInstructions(QPainter& painter);
  void PaintHeaderTitle(QPainter& painter);
  void PaintSeamView(QPainter& painter);
  void PaintSeamRow(QPainter& painter, const TEdges& row, std::int64_t mark);

  // Commands (BassClipEditorCommands.cpp).
  void PlayMode(int mode);
  void NextPage(Qt::KeyboardModifiers modifiers);
  void TrackClick(int track, QPoint point, Qt::KeyboardModifiers modifiers);
  void PlayFrom(std::int64_t position);
  void MoveMarks(int id, bool ctrl);
  void ChangeAmounts(int id, bool ctrl);
  void MoveBeatMark(int id, bool ctrl);
  void BeatGridWizard();
  void OpenVideoLink();
  void NewPreset();
  void ShowClipFolder();
  void ChangeZoom(int delta);

  // The clip shown, borrowed from its clips document.
  TRefPtr<TAudioClip> clip_;
  std::array<std::unique_ptr<TActionObject>, clip_actions::kCount> actions_;
  TEdges header_;
  TEdges title_;
  std::array<TEdges, 2> tracks_;  // overview, zoom track
  TEdges toolbar_;
  TEdges seam_;
  int neededHeight_ = 0;
  std::array<TTrackState, 2> trackState_;
  int page_ = 0;
  int hover_ = 0;
  int hintAction_ = 0;
  int keyMark_ = 0;
  bool keyRangeEnd_ = false;
  std::int64_t pressUntil_ = 0;
  QPoint mouse_{-1, -1};
  // The clip played at the last tick: one that paused or ended by itself
  // between two ticks is drawn and told once more.
  bool playedAtLastTick_ = false;

  // Video seek preview: when the one asked for is due (0: none), and when
  // the next may come at the earliest.
  std::int64_t previewDue_ = 0;
  std::int64_t nextPreview_ = 0;

  bool simpleMode_ = false;
  bool showZoom_ = false;
  bool autoHeight_ = true;
  bool exitAllowed_ = false;
  std::string headerText_;
  std::string drawnTitle_;
  std::vector<std::string> drawnInstructions_;
  std::vector<QRect> drawnInstructionBoxes_;
  std::vector<TDrawnHint> drawnHints_;
  bool mouseTextDrawn_ = false;
  // The help for the mouse over a track, drawn over the tracks once both are.
  std::string mouseHelp_;
  int mouseHelpLeft_ = 0;
  int volume_ = 0;
  // The plan played, borrowed from the media page.
  TWatchPtr<TSpeedCurveData> curve_;
  TClipVideoPlayer* videoPlayer_ = nullptr;
  QTimer timer_;
};

}  // namespace orv
