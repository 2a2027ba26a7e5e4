#pragma once

// The speed course's module page: the toolbar, the red side bar with the
// course pages and the speed-curve editor, the neck under the toolbar and
// the page area with one of five views. It answers the administrator's
// notifications and shows where playback is: the current bar underlined,
// the count-in number on the bar and the fingers on the neck.

#include <QPointer>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "shell/Modules.h"
#include "speedcourse/kva_admin.h"

class QLabel;
class QToolButton;

namespace orv {

class HtmlView;
class TAxe;
class TfrSpeedCurve;

class TOrvKVA : public TOrvModule, public IKvaModule {
 public:
  explicit TOrvKVA(QWidget* owner);
  ~TOrvKVA() override;

  // ---- the form ----
  QWidget* pnlButtons = nullptr;
  QLabel* pbLogo = nullptr;
  QWidget* Sep1 = nullptr;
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
  QWidget* pnlSideBar = nullptr;
  QWidget* pnlClient = nullptr;
  QLabel* pnlCue = nullptr;
  QWidget* pnlHiBar = nullptr;

  // ---- fields ----
  HtmlView* SoloView = nullptr;
  TfrSpeedCurve* SpeedCurveFrame = nullptr;
  std::string PendingDrill;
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
  void UpdateNeckVisibility();
  void ShowBarHighlight(int bar, int cue, bool show);
  void SwitchView(int view, bool force);
  void UpdateButtons();
  void PlaceToolbar();
  void MarkActiveView();
  void FullRefresh();
  // The page view of the active view: SoloView in the solo view.
  HtmlView* ActivePageView();

  // ---- IKvaModule ----
  bool HandleSequenceCommand(const std::string& marker, std::int64_t lateness) override;
  void TimerTick() override;

  // ---- overrides ----
  void RenderPage(HtmlView* viewer, int flags) override;
  bool CanScrollPages() override;
  TColor PanelForegroundColor() override { return 0; }
  void InitFrame() override;
  void DoneFrame() override;
  void Activate() override;
  void FrameResized() override;
  bool Stop() override;
  void TabOpened() override;
  void ApplyTheme() override;
  int64_t Notify(QObject* sender, int64_t value, int64_t code) override;
  int64_t HandleMessage(int64_t param, int64_t code) override;
  bool IsPlaying() override;

 private:
  void CreateToolbar();
  void CreatePanels();
  void CreateNeckUnderToolbar();
  void CreateSpeedCurve();
  QToolButton* AddButton(const QString& caption, const std::function<void()>& click);
  void ShowVisibleParts(int view);
  void ReloadInsideCounter(int64_t code);
};

// Registers the module for the course's tab code "KVA".
void RegisterKvaModule();

}  // namespace orv
