#pragma once

#include <QWidget>
#include <array>
#include <memory>
#include <string>

class QAbstractButton;

namespace orv {

class TOrvModule;
class TXMLNode;

// What modules and their toolbars use of a drill (the user drills and the
// speed course implement it).
class TDrillData {
 public:
  virtual ~TDrillData() = default;
  virtual std::string GetTitle() const = 0;
  // The drill's local options ("toolbar_item" and others); may be nullptr.
  virtual TXMLNode* GetLocalOptions() = 0;
  virtual TXMLNode* GetInstrumentNode() = 0;
  virtual TXMLNode* GetSpeedCurveNode() = 0;
  // The module that runs the drill in its tab; nil when it has none.
  virtual TOrvModule* GetDrillModule() { return nullptr; }

  // The drill's sound and metronome, with the defaults of a drill that
  // stores none.
  virtual int GetLeadPatch() { return 0; }
  virtual int GetChordPatch() { return 0; }
  virtual int GetOctave() const { return 0; }
  // Letters "D" (down-beats click) and "U" (up-beats click).
  virtual std::string GetBeatMode() const { return "D"; }
  virtual int GetDownBeatNote() const { return 76; }
  virtual int GetUpBeatNote() const { return 77; }
  virtual int GetBalance() const { return 100; }
  // The text at Path below the drill's root ("annotations", "ann_below" and
  // the like); empty when missing.
  virtual std::string GetDrillText(const std::string& path) const {
    (void)path;
    return {};
  }
};

// The option "toolbar_item" of the drill's local options (1 without one).
int ToolbarItemOf(TDrillData* drill);

// A drill page: its toolbar panel beside the drill, the note-input strip and
// the five toolbar buttons.
class TDrillView {
 public:
  virtual ~TDrillView() = default;
  // Sets the mode of the drill's note-input strip.
  virtual void SetNoteInputMode(int mode) = 0;

  TDrillData* Drill = nullptr;
  int Tag = 0;
  QWidget* ToolbarPanel = nullptr;
  bool ToolbarPanelUsed = false;
  // The control whose height sizes the note-input strip.
  QWidget* ReferenceControl = nullptr;
  QWidget* NoteInput = nullptr;
  std::array<QAbstractButton*, 5> ToolbarButtons{};  // buttons 1 to 5
};

// The set-up frames a toolbar loads with its drill (sound, metronome,
// annotations, speed curve); the course pages that make them implement it.
class IDrillSetupFrames {
 public:
  virtual ~IDrillSetupFrames() = default;
  virtual void LoadDrill(TDrillData* drill) = 0;
};

// The drill toolbar: item frames 1 to 5 and the set-up frames that load a drill.
class TDrillToolbar {
 public:
  virtual ~TDrillToolbar() = default;

  TDrillData* Drill = nullptr;
  QWidget* Panel = nullptr;
  std::array<QWidget*, 5> ItemFrames{};  // item frames 1 to 5
  // Empty when the toolbar has no set-up frames.
  std::unique_ptr<IDrillSetupFrames> SetupFrames;
};

void LayoutDrillToolbar(TDrillView* view);
void SetToolbarItemButtons(TDrillView* view, TDrillData* drill);
void LoadToolbarFrames(TDrillToolbar* toolbar, TDrillData* drill);
void ShowToolbarItem(TDrillToolbar* toolbar);

// The width of a module's drill toolbar panel: a fifth of the screen width,
// limited to 200..400.
int GetToolbarPanelWidth();
int ToolbarPanelWidthFor(int screen_width);

}  // namespace orv
