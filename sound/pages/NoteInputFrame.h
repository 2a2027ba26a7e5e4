#pragma once

#include <QKeyEvent>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "drawing/InfoPanel.h"
#include "sound/NoteInputTool.h"
#include "sound/pages/InputDeviceLists.h"

namespace orv {

class TXMLNode;

// The note-input tool strip: starts and stops the input engine on the
// preferred device, shows its state and forwards every input report to the
// host on the GUI thread.
class TfrNoteInput : public QWidget, public TNoteInputTool, public TNoteInputDisplay {
 public:
  // Devices: the lists to choose from; the engine's when null.
  TfrNoteInput(QWidget* parent, const std::string& name, TPREventHandler receiver,
               TInputDeviceLists* devices = nullptr);
  ~TfrNoteInput() override;

  QWidget* Widget() override { return this; }
  void StartInput() override;
  void StopInput() override;
  void StartManual() override;
  void StopManual() override;
  bool GetAutoStart() override;
  void SetAutoStart(bool on);
  void ToggleAutoStart() { SetAutoStart(!GetAutoStart()); }
  void AllowMidi(bool allowed) override { midiAllowed_ = allowed; }
  void SetAllowAudio(bool allowed) override { audioAllowed_ = allowed; }
  void SetDisplayMode(int mode) override;
  void SetMostHeight(int pixels) override;
  int DisplayMode() const { return displayMode_; }
  void RepaintDisplay() override { update(); }

  std::string GetWaveDevice();
  std::string GetMidiDevice();
  std::string GetInputDevice();
  bool HasInputDevice() { return !GetInputDevice().empty(); }
  int GetInputKind() const;
  // Only a start the engine could open counts as running.
  bool IsInputActive() const { return startResult_ >= 4; }
  int CurrentNote() const { return currentNote_; }
  int CalcMousePos(QPoint point);
  // Shows the set-up form and reports 20/1 before and 20/3 after it.
  void OpenSetup();
  // Called by the set-up form after it stored a device choice.
  void SetupClosed();
  // The engine's handler: on the GUI thread for notes, on the MIDI thread for blocks.
  void InputEvent(int kind, int value, const std::string& text);
  // Texts the last paint chose, for tests.
  const std::vector<std::string>& PaintedTexts() const { return painted_; }
  // A line of hint text the last paint drew, and the pixels it took.
  struct DrawnLine {
    QString text;
    QRect rect;
  };
  const std::vector<DrawnLine>& DrawnLines() const { return drawn_; }
  // Where hints are drawn: between the microphone and the gear, or under
  // them.
  QRect TextRoom() const;
  QTimer Timer1;

  // Every set of hints, at the learner's text size and broken into the
  // lines the width allows, fits.
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  bool event(QEvent* e) override;
  void changeEvent(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent*) override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  // Space or Enter without Ctrl or Alt: the keys that open the settings.
  static bool IsPressKey(const QKeyEvent& key);
  void DeliverEvent(int code, int param);
  void Report(int kind, int value, const std::string& text = {});
  void SetHover(int code);
  std::string AutoStartKey();
  QRect GearArea() const;
  QRect MikeArea() const;
  QRect MiddleArea() const;
  static QRect IconSquare(const QRect& area);
  void PaintHints(QPainter& p);
  void PaintIcons(QPainter& p);
  // One line centred on the strip, at pointSize.
  void PaintText(QPainter& p, const std::string& s, const QColor& color, bool bold, int pointSize);
  // Texts one under the other, the block centred on the strip, each broken
  // into as many lines as the room between the icons needs. With nameLast
  // the last text is a device's name: one line, cut at the room's end.
  void PaintLines(QPainter& p, const std::vector<std::string>& texts, const QColor& color,
                  bool bold, bool nameLast = false);
  // One of the strip's sets of hints, translated, in its weight.
  void PaintHintSet(QPainter& p, int index, const QColor& color);
  // The hints' width, and the height of the icons' own row above them (0
  // where the icons stand beside them).
  struct HintRoom {
    int width = 0;
    int icons = 0;
  };
  static constexpr int kLeastHintPoints = 11;
  // Above the least size the icons stand in a row above the hints, which
  // then take the strip's whole width, where that shows them larger, or as
  // large in a shorter strip.
  bool IconsAboveAt(int width) const;
  bool IconsAbove() const { return IconsAboveAt(width()); }
  HintRoom HintRoomAt(int width) const;
  // The hints' size: the least, or the learner's text size when larger and
  // every word of every hint still fits the room's width and the strip in
  // the most height its page has.
  int HintPointSize(const HintRoom& room) const;
  // The strip's height for the hints at Points broken into the room.
  int HeightForHints(int points, const HintRoom& room) const;
  QFont HintFont(bool bold) const;
  // A height its owner fixed grows to what the hints need at the strip's
  // width, and comes back to the owner's when they need less again.
  void FitHeight();
  void Highlight(QPainter& p, const QRect& area);

  std::string name_;
  TPREventHandler receiver_;
  TInputDeviceLists* devices_;
  TXMLNode* settings_ = nullptr;
  bool audioAllowed_ = true;
  bool midiAllowed_ = false;
  int startResult_ = 0;
  int currentNote_ = 0;
  bool startedOnRequest_ = false;
  int hover_ = 2;
  int displayMode_ = 0;
  int noteFontSize_ = 0;
  std::mutex queueLock_;
  std::deque<std::string> queue_;
  std::vector<std::string> painted_;
  std::vector<DrawnLine> drawn_;
  int mostHeight_ = 0;
  int ownerHeight_ = 0;
  int fittedHeight_ = 0;
};

}  // namespace orv
