#pragma once

// The speed course's module page: the toolbar, the red side bar with the
// course pages and the speed-curve editor, the neck under the toolbar and
// the page area with one of five views. It answers the administrator's
// notifications and shows where playback is: the current bar underlined,
// the count-in number on the bar and the fingers on the neck.

#include <QPointer>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shell/Modules.h"
#include "speedcourse/pages/KvaAdmin.h"

class QLabel;
class QScrollArea;
class QShowEvent;
class QToolButton;
class QWidget;

namespace orv {

class HtmlView;
class TAxe;
class TKvaProgress;
class TVolumeKnob;
class TfrKvaSettings;
class TfrSpeedCurve;

// What the module asks of the media view's page (the audio clip trained
// along the speed curve).
class IKvaMediaPage {
 public:
  virtual ~IKvaMediaPage() = default;
  // The page's widget, placed over the module's client area.
  virtual QWidget* Widget() = 0;
  // Stops playback; Notify sends the page's stop notification. True when
  // something was playing.
  virtual bool StopPlayback(bool notify) = 0;
  virtual void PlaySpeedCurve() = 0;
  virtual void SetHold(bool on) = 0;
  virtual bool IsHolding() const = 0;
  virtual void SetVolume(int percent) = 0;
  // Whether the page's clip editor exists and is playing.
  virtual bool HasClipEditor() const = 0;
  virtual bool ClipEditorPlays() const = 0;
  virtual void ClipEditorKey(int key, bool is_key_up) = 0;
  virtual void AttachSpeedCurve(TfrSpeedCurve* editor) = 0;
  virtual void SetNeck(TAxe* neck) = 0;
};

class TOrvKVA : public TOrvModule, public IKvaModule {
 public:
  explicit TOrvKVA(QWidget* owner);
  ~TOrvKVA() override;

  // ---- the form ----
  QWidget* pnlButtons = nullptr;
  QWidget* pbLogo = nullptr;
  QWidget* Sep1 = nullptr;
  QToolButton* btnSettings = nullptr;
  QToolButton* btnCourse = nullptr;
  QToolButton* btnProfile = nullptr;
  QToolButton* btnDrills = nullptr;
  QToolButton* btnSolo = nullptr;
  QToolButton* btnASC = nullptr;
  QToolButton* btnPlay = nullptr;
  QToolButton* btnStop = nullptr;
  QToolButton* btnHold = nullptr;
  QToolButton* btnNext = nullptr;
  QWidget* ActiveDot = nullptr;
  // The side bar scrolls down where the speed-curve editor is taller than
  // the room below the neck (a large text in a small window).
  QScrollArea* SideBarScroll = nullptr;
  QWidget* pnlSideBar = nullptr;
  QWidget* pnlClient = nullptr;
  QLabel* pnlCue = nullptr;
  // One line over the page: where a picture went, or why playback is silent.
  QLabel* lbNotice = nullptr;
  QWidget* pnlHiBar = nullptr;

  // ---- fields ----
  // When the media knob's last turn is applied; 0 when nothing is due.
  int64_t MediaVolumeDue = 0;
  TVolumeKnob* MediaKnob = nullptr;
  TVolumeKnob* LeadKnob = nullptr;
  TVolumeKnob* MetronomeKnob = nullptr;
  // The drop-down settings panel, owned through the widget tree.
  TfrKvaSettings* SettingsFrame = nullptr;
  HtmlView* SoloView = nullptr;
  TfrSpeedCurve* SpeedCurveFrame = nullptr;
  std::string PendingDrill;
  // Holds the editor in the course view; made on first use.
  QWidget* CoursePanel = nullptr;
  TKvaProgress* ProgressChart = nullptr;
  // Holds the profile chart; scrolls it where the window is too low.
  QScrollArea* ProfileScroll = nullptr;
  std::unique_ptr<IKvaMediaPage> MediaTrainer;
  QWidget* NeckPlaceholder = nullptr;
  TAxe* AxeView = nullptr;
  // The toolbar buttons and separator in layout order.
  std::vector<QWidget*> ToolbarItems;
  // Raised while a notification rebuilds the page; rebuilding
  // notifications are ignored while it is above 0.
  int ReentryCount = 0;

  // ---- operations ----
  void StoreDrillPlan();
  void LoadDrill();
  void ArrangeSpeedCurve();
  // The side bar as tall as the editor in it needs, scrolling where the tab
  // is shorter; no taller than the tab without it.
  void FitSideBarToEditor();
  void UpdateNeckVisibility();
  void ShowBarHighlight(int bar, int cue, bool show);
  void SwitchView(int view, bool force);
  void UpdateButtons();
  void PlaceToolbar();
  void MarkActiveView();
  void FullRefresh();
  void UpdateCoursePanel();
  void BtnClick(QToolButton* sender);
  void SetHoldMode(bool flag);
  void ShowSettings();
  void HideSettings();
  void btnSettingsClick();
  void KnobChanged(TVolumeKnob* knob);
  // Sizes the mixer's knobs for captions of Caption points and puts them
  // and the settings button at the bar's right end; the left edge of the
  // knobs comes back.
  int PlaceMixer(int caption_points);
  void ApplyMediaVolume();
  // Chooses Class (1..5) for measuring: its test page shows.
  void ChooseProfile(int speed_class);
  // Saves the chart's picture for Key (F5..F7) under "Speed profiles";
  // the file's name, or empty when nothing was saved.
  std::string SaveSnapshot(int key);
  // The page view of the active view: SoloView in the solo view.
  HtmlView* ActivePageView();

  // ---- IKvaModule ----
  bool HandleSequenceCommand(const std::string& marker, std::int64_t lateness) override;
  void TimerTick() override;
  bool HasTimedWork() override;

  // ---- overrides ----
  void RenderPage(HtmlView* viewer, int flags) override;
  bool CanScrollPages() override;
  TColor PanelForegroundColor() override { return 0; }
  void InitFrame() override;
  void DoneFrame() override;
  void Activate() override;
  void Deactivate() override;
  void FrameResized() override;
  bool Stop() override;
  void TabOpened() override;
  void ApplyTheme() override;
  int64_t Notify(QObject* sender, int64_t value, int64_t code) override;
  int64_t HandleMessage(int64_t param, int64_t code) override;
  bool IsPlaying() override;
  bool ReloadData() override;
  void TranslatePage() override;
  void HvImageDown(QObject* sender, const HtmlImageEvent& image) override;
  void HvHotSpotCovered(QObject* sender, const std::string& src) override;
  bool KeyArrowDown() override;
  bool KeyArrowUp() override;
  bool KeyPageDown() override;
  bool KeyPageUp() override;
  bool KeyEvent(int key, bool is_key_up) override;
  bool ShortCutKey(QKeyEvent* key) override;
  bool KeyEscape() override;
  bool KeyBack() override;
  bool KeyEnter() override;
  bool KeySpace() override;

 protected:
  // A tab restored behind another one is laid out when it first shows.
  void showEvent(QShowEvent* event) override;
  // A page that changes its width fits the score's rows to it.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateToolbar();
  void CreatePanels();
  void CreateNeckUnderToolbar();
  void CreateSpeedCurve();
  void CreateProgressChart();
  void CreateMediaPage();
  void CreateSettingsPanel();
  // The panel's controls follow its button in the order of Tab, which
  // reaches them where the panel drops down.
  void PlaceSettingsInTabChain();
  // While the panel shows, a control of the module that stands wholly under
  // it is no stop of Tab; hidden, each is one again as it was.
  void FollowStopsUnderSettings(bool shown);
  void CreateMixer();
  // Tab walks the toolbar as it reads: the first row's buttons, the knobs and
  // the mixer's button at its right end, then the buttons of a second row.
  void WalkToolbarAsItReads();
  void LayoutToolbar();
  void DrawSettingsGlyph();
  void ApplyNeckColors();
  void DemoPanelCreated(const std::string& name, QWidget* panel);
  void DemoPanelRemoved(const std::string& name, QWidget* panel);
  QToolButton* AddButton(int code, int glyph);
  bool ClickFirst(std::initializer_list<QToolButton*> buttons);
  void ShowVisibleParts(int view);
  void ShowProgressChart(bool show);
  // The view of the profile, its chart or a class's page, that has the
  // keyboard; nil for neither. When they switch, the keyboard goes from the
  // one that had it to the one shown.
  QWidget* ProfileKeys();
  void PassProfileKeys(QWidget* had);
  void ReloadInsideCounter(int64_t code);
  void StopCourseSound();
  bool ShowsScore();
  void FitScoreToPage();
  bool ScoreFitPending = false;
  // The controls the open settings panel covers, with the focus each had.
  std::vector<std::pair<QPointer<QWidget>, Qt::FocusPolicy>> covered_stops_;
};

// Registers the module for the course's tab code "KVA".
void RegisterKvaModule();

}  // namespace orv
