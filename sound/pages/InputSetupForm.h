#pragma once

#include <QDialog>
#include <QRect>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;
class QSlider;
class QTabWidget;
class QWidget;

namespace orv {

class TInputDeviceLists;
class TVKeyboard2;
class TXMLNode;

// The set-up form of the note-input tool: the preferred audio input, the
// preferred MIDI input and, for callers that ask for it, the speed of the
// mouse-over-key play. Choices are written into the settings node at once;
// the form never starts input itself.
class TfmInputSetup : public QDialog {
 public:
  // Flags: 1 Ctrl held, 2 audio allowed, 4 MIDI allowed, 8 the mouse-over page.
  TfmInputSetup(QWidget* parent, TXMLNode* settings, std::function<void()> changed, int flags,
                TInputDeviceLists* devices = nullptr);
  ~TfmInputSetup() override;

  void ReloadList();
  // Refills the MIDI list when the device names changed.
  void Timer1Timer();
  void UseLineClick();
  void UseMidiClick();
  void ApplyMouseOver();
  // The test keyboard's note events.
  void ShowKey(int kind, int note);

  QTabWidget* PC = nullptr;
  QWidget* tsLine = nullptr;
  QWidget* tsMIDI = nullptr;
  QWidget* tsMouse = nullptr;
  QListWidget* lbLine = nullptr;
  QListWidget* lbMIDI = nullptr;
  QPushButton* btnUseLine = nullptr;
  QPushButton* btnUseMIDI = nullptr;
  QPushButton* btnReload = nullptr;
  QPushButton* Button1 = nullptr;
  QLabel* lbPreferredLine = nullptr;
  QLabel* lbPreferredMidi = nullptr;
  // Over the MIDI list: that devices were found, or that none was.
  QLabel* lbTitleMidi = nullptr;
  QSlider* tbMouseOverPlay = nullptr;
  QLabel* lbMouseOverPlay = nullptr;
  QLabel* lbKey = nullptr;
  TVKeyboard2* Keyboard = nullptr;
  QTimer Timer1;

 protected:
  // Whole on the screen, centred over its parent's window.
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void BuildLinePage();
  void BuildMidiPage();
  void BuildMousePage();
  // Every stop of the form shows the program's mark while it has the keyboard.
  void MarkStops();
  void ApplyFlags();
  void AddCaptureRows();
  void FillMidiList(bool onlyWhenChanged);
  void UseSelected(QListWidget* list, const char* key, QLabel* label);
  void ShowPreferred(QLabel* label, const char* key, bool found);
  void ShowMidiTitle();
  void FitKeyFont();

  TXMLNode* settings_;
  std::function<void()> changed_;
  int flags_;
  TInputDeviceLists* devices_;
  int updating_ = 0;
  bool lineFound_ = false;
  bool midiFound_ = false;
  int keySerial_ = 0;
  QTimer linePause_;
  QTimer keyDisplay_;
};

// Shows the set-up form modally, centred on Parent's window and whole on the
// screen, and frees it.
// The anchor (the caller's rectangle on the screen) is accepted but the form
// stays centred.
void ShowInputSetup(TXMLNode* settings, std::function<void()> changed, const QRect& anchor,
                    int flags, QWidget* parent, TInputDeviceLists* devices = nullptr);

}  // namespace orv
