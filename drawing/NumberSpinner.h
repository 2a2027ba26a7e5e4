#pragma once

#include <QRect>
#include <QString>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <string>

#include "drawing/Colors.h"
#include "drawing/NoteNames.h"
#include "foundation/Rect.h"

namespace orv {

// A tool button that clicks again 500 ms after it was pressed and then every
// 150 ms while it is held (and once more when it is released over itself).
class TTimerSpeedBtn : public QToolButton {
 public:
  static constexpr int kRepeatDelay = 500;
  static constexpr int kRepeatInterval = 150;

  explicit TTimerSpeedBtn(QWidget* parent = nullptr);

  bool ShowFocusRect = false;
  bool AutoRepeat() const { return autoRepeat(); }
  void SetAutoRepeat(bool on) { setAutoRepeat(on); }
  int Tag = 0;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

enum class TBevelCut { bvNone, bvLowered, bvRaised };

// A panel showing a caption with a number in it ("{1}" in the caption stands
// for the number) and two buttons, minus and plus, that step the number
// inside its range. Shift, Ctrl and both together step by the three page
// sizes. With CanDisable a check box at the left edge switches it off; then
// Tab stops at the spinner and Space switches it. Its buttons are reached by
// Tab while they are enabled and pressed by Space.
class TCustomNumberSpinner : public QWidget {
 public:
  using TNSButtonClick = std::function<void(QObject* sender, QObject* button, bool& aborted)>;
  using TCustomWriteEvent = std::function<void(QObject* sender, std::string& text)>;

  explicit TCustomNumberSpinner(QWidget* parent = nullptr);
  ~TCustomNumberSpinner() override;

  // ---- value --------------------------------------------------------------
  int Number() const { return number_; }
  // Stores, clamps, repaints and calls OnChange (also for the same value).
  void SetNumber(int value);
  int NumberMin() const { return numberMin_; }
  int NumberMax() const { return numberMax_; }
  void SetNumberMin(int value);
  void SetNumberMax(int value);
  int NumberPadding() const { return numberPadding_; }
  void SetNumberPadding(int value);
  int Comma() const { return comma_; }
  void SetComma(int value);
  bool PlusIfPositive() const { return plusIfPositive_; }
  void SetPlusIfPositive(bool value);
  int LastInc() const { return lastInc_; }

  bool Loop = false;
  int IncSize = 1;
  int IncrementPage = 10;
  int IncrementPage2 = 20;
  int IncrementPage3 = 30;

  // ---- look ---------------------------------------------------------------
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  bool CanDisable() const { return canDisable_; }
  void SetCanDisable(bool value);
  bool Disabled() const { return disabled_; }
  void SetDisabled(bool value);
  bool Enabled2() const { return isEnabled(); }
  void SetEnabled2(bool value);
  int LeftMargin() const { return leftMargin_; }
  void SetLeftMargin(int value);
  int ButtonWidth() const { return buttonWidth_; }
  // Width left for the caption beside both buttons (or above them) and
  // inside the frame, after a left margin of LeftMargin.
  int CaptionRoom(int leftMargin) const {
    return width() - (ButtonsBelow() ? 0 : 2 * buttonWidth_) - 2 * FrameWidth() - leftMargin;
  }
  void SetButtonWidth(int value);
  bool Lefty() const { return lefty_; }
  void SetLefty(bool value);
  bool BorderLine() const { return borderLine_; }
  void SetBorderLine(bool value);
  bool SquareButtons() const { return squareButtons_; }
  void SetSquareButtons(bool value);
  TColor BorderLineEnabled() const { return borderLineEnabled_; }
  void SetBorderLineEnabled(TColor color);
  TColor BorderLineDisabled() const { return borderLineDisabled_; }
  void SetBorderLineDisabled(TColor color);
  TBevelCut BevelOuter = TBevelCut::bvNone;
  TBevelCut BevelInner = TBevelCut::bvNone;
  int BevelWidth = 1;
  int BorderWidth = 0;
  bool BorderStyleSingle = false;
  TColor Color = 0xA0FFFF;
  TColor FontColor = 0x101010;
  // The caption breaks into lines where one line is too long for its room;
  // the check box keeps the size it has beside one line.
  bool WrapsCaption = false;
  // The buttons stand in a row of their own under the caption, at the
  // right, as tall as they are wide; the caption takes the whole width
  // above them.
  bool ButtonsBelow() const { return buttonsBelow_; }
  void SetButtonsBelow(bool value);
  // The height beside one line of caption in the spinner's font.
  int OneLineHeight() const;
  // The room of the caption: between the check box and the buttons, inside
  // the frame.
  QRect CaptionRect() const;
  // The caption as it is drawn when it wraps.
  QString WrappedCaption();
  // The height of the caption's lines in the width of its room.
  int CaptionLinesHeight();

  int TextLeft() const { return textLeft_; }
  const TRect& CheckRect() const { return checkRect_; }
  TTimerSpeedBtn* PlusButton() const { return plusButton_; }
  TTimerSpeedBtn* MinusButton() const { return minusButton_; }

  std::function<void(QObject* sender)> OnChange;
  TNSButtonClick OnButtonClick;
  TCustomWriteEvent OnCustomWrite;

  // ---- behaviour ----------------------------------------------------------
  virtual std::string GetNumberText() const;
  // 3 for Ctrl and Shift, 2 for Ctrl, 1 for Shift, else 0.
  virtual int GetStepKind() const;
  virtual void ButtonClick(QObject* sender);
  virtual void Increment(int kind);
  virtual void Decrement(int kind);
  // The caption with the number text in it and the plural marker resolved.
  std::string GetCaptionText();
  // The caption with NumberText in place of "{1}", or NumberText alone when
  // the caption has no place for a number.
  std::string CaptionWith(const std::string& number_text) const;
  // The step of a step kind.
  int StepOf(int kind) const;
  // What a form load does after the values are set: layout and notice.
  void Loaded();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  // Space switches the check box of a spinner that can be switched off.
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

  void ClampNumber();
  void UpdateButtons();
  void LayoutButtons();
  void MakeGlyphs();
  void Changed();
  int FrameWidth() const;
  bool DrawsBorderLine() const;
  TRect ComputeCheckRect() const;
  // The height the check box is sized to: the spinner's, or one line's
  // where the caption wraps.
  int CheckBoxBasis() const;
  // The height of the buttons' own row under the caption, or 0 beside it.
  int ButtonRowHeight() const;
  // Left of the caption: after the check box when there is one.
  int CaptionLeft() const;

 private:
  int number_ = 0;
  int numberMin_ = 0;
  int numberMax_ = 0;
  int numberPadding_ = 0;
  int comma_ = 0;
  bool plusIfPositive_ = false;
  int lastInc_ = 0;
  std::string caption_;
  bool canDisable_ = false;
  bool buttonsBelow_ = false;
  bool disabled_ = false;
  int leftMargin_ = 0;
  int buttonWidth_ = 20;
  bool lefty_ = false;
  bool borderLine_ = false;
  bool squareButtons_ = false;
  TColor borderLineEnabled_ = 0x000000;
  TColor borderLineDisabled_ = 0xC0C0C0;
  int textLeft_ = 0;
  TRect checkRect_;
  TTimerSpeedBtn* plusButton_ = nullptr;
  TTimerSpeedBtn* minusButton_ = nullptr;
};

using TNumberSpinner = TCustomNumberSpinner;

// A spinner that shows its number as a note name: black keys spelt with
// sharps after an upward step and with flats after a downward one. It never
// steps below note 0.
class TNoteSpinner : public TCustomNumberSpinner {
 public:
  explicit TNoteSpinner(QWidget* parent = nullptr);

  int Note12() const { return Number(); }
  void SetNote12(int value) { SetNumber(value); }
  TNoteType NoteType() const { return noteType_; }
  void SetNoteType(TNoteType type);
  bool ShowOctave() const { return showOctave_; }
  void SetShowOctave(bool value);
  int OctaveOffset() const { return octaveOffset_; }
  void SetOctaveOffset(int value);
  // True for the white keys but F, false for F, SharpFlag for black keys.
  bool Sharp() const;
  void SetSharp(bool value);

  std::string GetNumberText() const override;
  void Increment(int kind) override;
  void Decrement(int kind) override;

 private:
  bool sharpFlag_ = false;
  bool showOctave_ = false;
  int octaveOffset_ = 0;
  TNoteType noteType_ = TNoteType::ntDefault;
};

}  // namespace orv
