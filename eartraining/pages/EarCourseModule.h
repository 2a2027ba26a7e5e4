#pragma once

// The ear course's tab: a button bar with the sub-courses, Start/Stop and the
// volume knobs; a side bar with the note-input strip, the mode buttons and
// the course pages; a keyboard; the client area with the course page or the
// training frame of the selected exercise; and the floating drill controller.

#include <QPointer>
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "drawing/Colors.h"
#include "eartraining/EnvelopeTrainer.h"
#include "shell/Modules.h"

class QEvent;
class QLabel;
class QScrollArea;
class QShowEvent;
class QWidget;

namespace orv {

class TCompressedImageList;
class TCourseTrainerAdmin;
class TDrillController;
class TGraphicButton;
class TQuestion;
class TVKeyboard2;
class TVolumeKnob;
class TboluAdmin;
class TNoteInputTool;
class TfrTrainingEnvelope;
struct TDrillButton;

// Codes the module posts to itself.
inline constexpr int64_t kBoluStartCode = 1110;
inline constexpr int64_t kBoluStopCode = 1111;
inline constexpr int64_t kBoluStartStopCode = 1107;
// Codes of the module's notifications (the second number): the page is to be
// built again, and the exercise is to stop.
inline constexpr int64_t kBoluReloadPageCode = 6;
inline constexpr int64_t kBoluStopNotifyCode = 1101;

// The button bar by position. A trainer's button sits at its sub-course's
// index (kBoluLines, kBoluNoc); the sub-courses this course does not offer
// (kBoluIntervals, kBoluScales, kBoluChords) leave their positions empty.
inline constexpr int kBarCourseButton = 0;
inline constexpr int kBarLeftSeparator = 1;
inline constexpr int kBarRightSeparator = 7;
inline constexpr int kBarStartButton = 8;
inline constexpr int kBarStopButton = 9;
inline constexpr int kBarPositions = 10;

class TOrvBOLU : public TOrvModule {
 public:
  explicit TOrvBOLU(QWidget* owner);
  ~TOrvBOLU() override;

  // ---- components ----
  QWidget* pnlButtons = nullptr;
  // The side bar scrolls down where its heading, mode buttons and note input
  // are taller than the tab (a large text in a small window).
  QScrollArea* sbSideBar = nullptr;
  QWidget* pnlSideBar = nullptr;
  QWidget* pnlModes = nullptr;
  QLabel* lbModule = nullptr;
  QWidget* pnlClient = nullptr;
  // One line over the page that says why the exercise stopped or is silent;
  // hidden while it has nothing to say.
  QLabel* lbNotice = nullptr;
  std::unique_ptr<TCompressedImageList> img_trainers2;

  // ---- fields ----
  TColor ModuleColor = RGBToColor(0, 102, 153);
  bool Running = false;
  int ReloadGuard = 0;
  std::array<TfrTrainingEnvelope*, 8> Frames{};
  std::array<QWidget*, kBarPositions> BarButtons{};
  std::array<TGraphicButton*, 8> ModeButtons{};
  TVolumeKnob* KnobAnswer = nullptr;
  TVolumeKnob* KnobQuestion = nullptr;
  TVolumeKnob* KnobBalance = nullptr;
  TDrillController* DrillController = nullptr;
  // The controller's row of answer marks of each exercise, kept while
  // another exercise is shown.
  std::array<std::string, 8> ControllerMarks{};
  TVKeyboard2* BoluKeyboard = nullptr;
  TNoteInputTool* BoluNoteInput = nullptr;

  // ---- overrides ----
  void HvHotSpotCovered(QObject* sender, const std::string& src) override;
  void HvImageDown(QObject* sender, const HtmlImageEvent& image) override;
  bool KeyArrowDown() override { return false; }
  bool KeyArrowUp() override { return false; }
  bool KeyPageDown() override { return false; }
  bool KeyPageUp() override { return false; }
  bool KeyEvent(int key, bool is_key_up) override;
  bool ClaimsKey(int key) override;
  bool CanScrollPages() override;
  TColor PanelForegroundColor() override { return RGBToColor(240, 240, 240); }
  void InitFrame() override;
  void TranslatePage() override;
  void DoneFrame() override;
  void Activate() override;
  void FrameResized() override;
  void KeyboardNoteEvent(QObject* sender, int kind, int note) override;
  void NoteInputEvent(QObject* sender, const TNoteInputEvent& event) override;
  bool KeyEscape() override;
  bool KeyBack() override;
  bool KeyEnter() override;
  bool KeySpace() override;
  bool Start() override;
  bool Stop() override;
  void TabOpened() override;
  int64_t Notify(QObject* sender, int64_t a, int64_t b) override;
  int64_t HandleMessage(int64_t param, int64_t code) override;
  bool IsPlaying() override;
  bool ReloadData() override;
  void TimerTick() override;
  bool HasTimedWork() override;
  bool IsRunning() override { return Running; }

 protected:
  // A tab restored behind another one is laid out when it first shows.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 public:
  // ---- own operations ----
  TboluAdmin* Admin() const;
  TfrTrainingEnvelope* GetActiveFrame();
  TEnvelopeTrainer* GetActiveTrainer();
  void SelectTab(int index);
  void CreateTrainers();
  TfrTrainingEnvelope* CreateTrainingFrame(TTrainerPtr<TEnvelopeTrainer> trainer,
                                           const std::string& info_page);
  void CreateButtonBar();
  int BarButtonWidth(int index, int points) const;
  // The bar's captions in Points.
  QFont BarCaptionFont(int points) const;
  void LayoutButtonBar();
  // The side bar's heading for sub-course Index: "Course" or the trainer's title.
  std::string ModuleHeading(int index) const;
  void PaintSep(QWidget* separator);
  void BtnClick(QWidget* sender);
  void btnSettingsClick(QWidget*) {}
  void CreateModeButtons();
  void UpdateModeButtons();
  void ModeButtonClick(TGraphicButton* button);
  void LayoutModeButtons();
  // The side bar's heading as tall as its lines at the side bar's width.
  void FitModuleHeading();
  // The note-input strip no taller than the side bar shows, so that some
  // scroll position shows it whole.
  void PlacePageList();
  void FitNoteInput();
  // Presses the button of the trainer's mode, automatic when that button is hidden.
  void PressModeButton();
  void CreateVolumeKnobs();
  // The width the knobs take at the bar's right end, with their gaps, when
  // their captions stand in Caption's font.
  int VolumeKnobsWidth(const QFont& caption) const;
  // The knobs sized for captions in the bar buttons' font and placed at the
  // bar's right end.
  void LayoutVolumeKnobs();
  void VolumeKnobChanged(TVolumeKnob* sender);
  void CreateDrillController();
  void PlaceDrillController();
  // Keeps the controller's marks of exercise From and shows those of To.
  void SwapControllerMarks(int from, int to);
  void UpdateStartStop();
  void DoButtonAction(int button);
  void UpdateButtons(TDrillButton& button);
  void QuestionFinished(int code, TQuestion* question);

 private:
  TGraphicButton* BarButton(int index) const;
  TRect DrillArea() const;
  TRect FreeControllerPlace();
  void ClearKeyboard();
  int active_index_ = 0;
  // The course administrator as the trainers see it.
  std::unique_ptr<TCourseTrainerAdmin> trainer_admin_;
};

// The ear course's module while it exists; read by its administrator's tick.
extern TOrvBOLU* ActiveBoluModule;

}  // namespace orv
