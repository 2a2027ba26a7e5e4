#pragma once

// The speed course's media trainer: the learner's own audio and video files
// played range by range at the tempos of the speed plan. The clip editor
// stands on top while a clip is open; below it the list of the files, the video picture or the
// help page. While a clip plays its finger track shows on the module's neck.
// Files dropped from the file manager are added and opened.

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/Watched.h"
#include "sound/SpeedCurve.h"
#include "sound/clips/ClipsFile.h"
#include "speedcourse/pages/OrvKVA.h"

class QProgressBar;
class QPushButton;
class QScrollArea;

namespace orv {

class HtmlView;
struct TDecodedMedia;
class TAudioClip;
class TAxe;
class TBassClipEditor;
class TClipVideoPlayer;
class TClipsFile;
class TMediaList;
class TSpeedCurveData;
class TfrSpeedCurve;
struct TMediaListItem;

// The white area that holds the editor, list, video and help view and takes
// the files dropped from the file manager (local files only).
class TMediaDropForm : public QWidget {
 public:
  explicit TMediaDropForm(QWidget* parent);
  std::function<void(const QStringList& files)> OnDropFiles;

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
};

// Makes the video player on Parent. Its AsControl() is a child of Parent
// and owns the player: deleting the control frees it.
using TMediaVideoPlayerMaker = std::function<TClipVideoPlayer*(QWidget* parent)>;
// Replaces the maker (tests put in a fake); an empty maker makes TAppVLC.
// Answers the previous maker.
TMediaVideoPlayerMaker SetMediaVideoPlayerMaker(TMediaVideoPlayerMaker maker);

class TfrAudioSpeedCurve : public QWidget, public IKvaMediaPage {
 public:
  // Posted codes (to itself).
  static constexpr int64_t kPostDrop = 1;
  static constexpr int64_t kPostDemoSelect = 11;
  static constexpr int64_t kPostDemo = 1121;
  // Codes posted to the module.
  static constexpr int64_t kModuleStopped = 109;
  // Large audio files ask before opening (bytes; other than ".wav" count five times).
  static constexpr int64_t kLargeAudioBytes = 125829120;
  static constexpr const char* kDemoFileName = "speed_curve_demo.mp3";
  static constexpr const char* kDemoResource = "kva/clips/speed_curve_demo.mp3";

  TfrAudioSpeedCurve(QWidget* parent, TClipsFile* clipsFile);
  ~TfrAudioSpeedCurve() override;

  // ---- fields ----
  QScrollArea* DropScroll = nullptr;
  TMediaDropForm* DropForm = nullptr;
  TBassClipEditor* ClipEditor = nullptr;
  TMediaList* MediaList = nullptr;
  TClipVideoPlayer* VideoPlayer = nullptr;
  HtmlView* HelpView = nullptr;
  QTimer Timer;
  // The course's clip list, borrowed from the course administrator.
  TRefPtr<TClipsFile> ClipsFile;
  TfrSpeedCurve* SpeedCurveFrame = nullptr;
  // The editor's plan, borrowed.
  TWatchPtr<TSpeedCurveData> Data;
  TAxe* Neck = nullptr;
  std::function<int64_t(QObject* sender, int64_t arg, int64_t code)> OnNotify;
  int Volume = 50;
  int LoadingCount = 0;
  bool HelpVisible = false;
  // Shown over the editor while an audio file decodes on the worker.
  QWidget* LoadPanel = nullptr;
  QProgressBar* LoadProgress = nullptr;
  QPushButton* LoadCancel = nullptr;

  // ---- operations ----
  void AttachSpeedCurveFrame(TfrSpeedCurve* frame);
  void SetSpeedCurveData(TSpeedCurveData* data);
  bool HandleAscLink(const std::string& link);
  void NotifyModule(int64_t code);
  int64_t HandleEvent(QObject* sender, int64_t arg, int64_t code);
  // Opens a file: an audio file decodes on a worker thread while the window
  // goes on (progress and Cancel over the editor), a video opens at once in a
  // player of its own. Refused while another file decodes. The clip open in
  // the editor, its picture and position stay until the new file has opened:
  // a file that cannot be read leaves them as they were.
  void OpenMediaFile(const std::string& name);
  // Shows a clip of the list in the editor, decoding its audio on the worker
  // first when it has none.
  void ShowClip(TAudioClip* clip);
  // True while a file decodes on the worker.
  bool IsLoadingFile() const;
  // Stops the file decoding on the worker: nothing of it is added.
  void CancelLoad();
  // True when opening the file should stop (missing, or a large audio file
  // the user does not want).
  static bool CheckLargeFile(const std::string& name);
  void DropFiles(const QStringList& files);
  void OpenItem(const TMediaListItem& item);
  void UpdateClipLength();
  void LayoutVideo();
  void ShowList(int mode);
  // Hides the list for the video's picture, unless the help page is shown.
  void ShowVideo();
  void ToggleHelp(int mode);
  void RecreateVideoPlayer(bool force);
  void EnsureDemoClip(bool select, bool refresh);
  // The media bar's texts and the demo's title in the learner's language.
  void TranslateTexts();
  void SetLoading(int delta);
  // The finger track's step, run by the timer.
  void TimerTick();
  // The clip in the editor.
  TAudioClip* CurrentClip() const;
  bool IsVideoShown() const;

  // ---- what the module asks ----
  QWidget* Widget() override { return this; }
  bool StopPlayback(bool notify) override;
  void PlaySpeedCurve() override;
  void SetHold(bool on) override;
  bool IsHolding() const override;
  void SetVolume(int percent) override;
  bool HasClipEditor() const override { return ClipEditor != nullptr; }
  bool ClipEditorPlays() const override;
  void ClipEditorKey(int key, bool is_key_up) override;
  void AttachSpeedCurve(TfrSpeedCurve* editor) override { AttachSpeedCurveFrame(editor); }
  void SetNeck(TAxe* neck) override { Neck = neck; }

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  struct TFileLoad;

  void CreateOn();
  void CreateLoadPanel();
  void StartLoad(const std::string& name);
  void FinishLoad(const std::string& name, TDecodedMedia media, bool cancelled);
  // Shows a clip just opened in place of the one in the editor. A video comes
  // with the player it opened in (Player, whose control the page now owns),
  // which takes the old player's place.
  void ShowOpenedClip(TAudioClip* clip, TClipVideoPlayer* player);
  void SayUnreadable(const std::string& name);
  void ClipChanged();
  // The editor shows only while it holds a clip: an empty one would take the
  // list's place in a short page.
  void ShowEditorWithClip();
  void HookClip(TAudioClip* clip);
  void FreeVideoPlayer();
  // The editor and every clip forget the player (a video in it unloads) and
  // it is freed. Answers the volume it had, -1 without a player.
  int ReleaseVideoPlayer();
  // Makes Player the page's: hidden, filling the drop area, handed to the
  // editor, at Volume (when >= 0) and following the master volume.
  void InstallVideoPlayer(TClipVideoPlayer* player, int volume);
  void HandlePosted(int64_t code, int64_t param);
  TOrvKVA* FindModule() const;
  TAudioClip* FindDemoClip() const;
  bool IsOwnClip(TXMLNode* node) const;

  // The clips document's reference: tells whether it still lives.
  std::string clipsRef_;
  bool inTick_ = false;
  int videoId_ = 0;
  std::string videoListener_;
  // The file decoding on the worker; nullptr when none.
  std::unique_ptr<TFileLoad> load_;
};

}  // namespace orv
