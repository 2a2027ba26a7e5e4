#pragma once

// The speed course's settings panel: the sound of the phrase and of the
// metronome, the tuning (semitones and fine tuning) with six reference
// strings, the neck view and the fret-dot style. It reads and writes the
// course settings of the administrator, saving each change at once, and
// previews view and dots on the module's neck. The module shows it over its
// page, polls ReleaseFocus and IsIdle on its timer tick and hides it once
// it has been idle for half a minute.

#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

class QButtonGroup;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QScrollArea;
class QSlider;
class QToolButton;

namespace orv {

class TAxe;
class TkvaAdmin;

class TfrKvaSettings : public QWidget {
 public:
  // Admin is the course administrator whose settings the panel edits (not
  // owned; the global one when nil).
  explicit TfrKvaSettings(QWidget* owner, TkvaAdmin* admin = nullptr);
  ~TfrKvaSettings() override;

  // ---- the form ----
  QFrame* pnlBG = nullptr;
  QGroupBox* gbSound = nullptr;
  QLabel* lbInstrument = nullptr;
  QComboBox* cbInstruments = nullptr;
  QLabel* lbMetronome = nullptr;
  QComboBox* cbMetronome = nullptr;
  QToolButton* btnTestInstr = nullptr;
  QToolButton* btnTestMM = nullptr;
  QGroupBox* gbTuning = nullptr;
  QWidget* pnlTuning = nullptr;
  QWidget* pnlTuningLeft = nullptr;
  QSlider* tbSemitones = nullptr;
  QLabel* lbSemitones = nullptr;
  QWidget* Panel2 = nullptr;
  QSlider* tbCents = nullptr;
  QLabel* lbCents = nullptr;
  QWidget* pnlBtn = nullptr;
  QToolButton* btnStandardTuning = nullptr;
  QGroupBox* rgView = nullptr;
  QGroupBox* rgDots = nullptr;
  QButtonGroup* rgViewItems = nullptr;
  QButtonGroup* rgDotsItems = nullptr;

  // ---- fields ----
  TAxe* PreviewNeck = nullptr;                  // the module's neck, not owned
  int64_t LastActivity = 0;                     // tick of the last user action
  int64_t LastChange = 0;                       // tick of the last change; 0 when none is pending
  std::array<QToolButton*, 6> StringButtons{};  // strings 6..1, left to right

  // ---- operations ----
  // Fills the controls from the stored settings and previews them on Neck.
  void LoadSettings(TAxe* neck);
  // The controls show what the course stores now (after a sync brought
  // another computer's choices), storing nothing and leaving the focus.
  void ShowStoredSettings();
  // Sets every caption in the catalogue's language, the lists' names too,
  // and lays the panel out again.
  void TranslateTexts();
  // Writes the controls into the stored settings (nothing while updating).
  void StoreSettings();
  // Refreshes the tuning labels and the neck preview, then lays out.
  void UpdateFromControls();
  // Lays the controls out from the current font; only while visible unless
  // Force is 0. Rows stack where the panel is too narrow for their texts,
  // and where the panel would run past its parent's bottom it ends there
  // and scrolls.
  void ArrangeSettings(int force);
  // Five seconds after a change, moves the keyboard focus off the track
  // bars and lists so the course's keys work again. Only while visible.
  void ReleaseFocus();
  void TouchActivity();
  // More than 30 seconds since the last user action.
  bool IsIdle() const;

  // ---- handlers ----
  void ApplyChanges();
  void btnStandardTuningClick();
  void btnTestInstrClick();
  void btnTestMMClick();
  void tbCentsMouseMove();
  void tbSemitonesMouseMove();
  void StringButtonClick(QToolButton* button);

  // The radio groups' chosen item, -1 when none.
  int ViewIndex() const;
  int DotsIndex() const;

  // The open-string note of string 1..6 (1 is the highest string).
  static int OpenStringNote(int string_no);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateForm();
  QGroupBox* CreateRadioGroup(int count, QButtonGroup*& group);
  void CreateStringButtons();
  void MarkStops();
  void MarkChange();
  int RoomHeight() const;
  int ArrangeContent(int width);
  void ArrangeSound(int width);
  void WalkAsItReads(bool sound_stacked);
  int ArrangeSoundRow(QLabel* label, QComboBox* list, QToolButton* test, int top, bool stacked);
  void ArrangeTuning(int top, int width);
  int TuningLabelHeight(QLabel* label, const std::vector<QString>& texts, int width);
  void FitStandardTuning(int room);
  void ArrangeRadioGroup(QGroupBox* box, QButtonGroup* group, int columns, int top, int width,
                         int two_rows);
  TkvaAdmin* Admin() const;

  TkvaAdmin* admin_ = nullptr;
  // Holds pnlBG; scrolls it where the panel has less height than it needs.
  QScrollArea* scroller_ = nullptr;
  // While above 0 the controls' change events store nothing.
  int updating_ = 0;
};

// Ends the reference notes of the settings panel (all notes off on their
// channel).
void StopKvaTestNotes();

}  // namespace orv
