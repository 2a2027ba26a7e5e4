#pragma once

// The tuner home page: sets the program-wide reference pitch (concert pitch
// or an offset in semitones and cents) and plays reference tones, a clicked
// key of its keyboard repeated a chosen number of times, five seconds each,
// through the one synthesiser on channel 15.

#include <array>
#include <cstdint>
#include <string>

#include "shell/Modules.h"
#include "sound/CourseSynth.h"

class QLabel;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSlider;

namespace orv {

class TCustomNumberSpinner;
class TTimer;
class TVKeyboard2;

// The frequency of A4 under an offset, in hertz with two decimals ("466.16").
std::string A4FrequencyText(int semitones, int cents);

class TOrvHomeTuner : public TOrvModule {
 public:
  static constexpr int kChannel = 15;
  static constexpr int kVelocity = 127;
  static constexpr int kNoteMs = 5000;
  static constexpr int kMarkMs = 4400;
  static constexpr int kTickMs = 55;
  static constexpr int kMark = 6;
  static constexpr int kA4 = 69;

  explicit TOrvHomeTuner(QWidget* owner);
  ~TOrvHomeTuner() override;
  // The page made with Owner as its owner.
  static TOrvHomeTuner* CreateTuner(QWidget* owner);

  // ---- handlers ----
  void OnTuningChange(QObject* sender);
  void btnA4Click();
  void btnUtStopClick() { Stop(); }
  void btnTunerStopRoundClick() { Stop(); }
  void AutoRepChange();
  void Timer1Timer();
  // The A4 frequency under the track bars' offset into the user button's
  // caption and the A4 button.
  void ShowA4Frequency();

  // ---- frame hooks ----
  void InitFrame() override;
  void DoneFrame() override;
  void FrameResized() override;
  void TranslatePage() override;
  // Sizes the headings, panels, spinner and buttons to their texts at the
  // present text size (after every change of it).
  void FitToText();
  void KeyboardNoteEvent(QObject* sender, int kind, int note) override;
  bool Stop() override;
  int64_t Notify(QObject* sender, int64_t value, int64_t code) override;

  // Empties the queue, clears both times, stops the timer and releases every
  // key of the channel.
  void ResetPlayback();
  // Clears the keyboard's marks and marks the sounding note.
  void UpdateMarks();

  // The synthesiser the page plays on; TheSynth when none is set.
  TSynthRef Synth;

  // Playback state.
  const std::string& NoteQueue() const { return queue_; }
  int SoundingNote() const { return sounding_; }
  int64_t NextNoteTime() const { return next_note_time_; }
  int64_t MarkClearTime() const { return mark_clear_time_; }
  TVKeyboard2* KeyboardView() const;

  // ---- form ----
  // The page's parts, top to bottom, in a content that scrolls down where
  // the text size makes them taller than the page.
  QScrollArea* Scroller = nullptr;
  QWidget* Content = nullptr;
  QLabel* lbUtSettings = nullptr;
  QLabel* lbUtApplied = nullptr;
  QWidget* pnlTuningSettings = nullptr;
  QWidget* pnlMode = nullptr;
  // The offsets' bars, values and buttons: beside the mode choice where
  // both fit, else below it.
  QWidget* pnlOffsets = nullptr;
  QLabel* lbUtA4 = nullptr;
  QRadioButton* cbxTunerModeCP = nullptr;
  QRadioButton* cbxTunerModeUser = nullptr;
  QLabel* lbSemitonesTitle = nullptr;
  QSlider* tbSemitones = nullptr;
  QLabel* lbSemitonesValue = nullptr;
  QLabel* lbCentsTitle = nullptr;
  QSlider* tbCents = nullptr;
  QLabel* lbCentsValue = nullptr;
  QPushButton* btnA4 = nullptr;
  QPushButton* btnUtStop = nullptr;
  QLabel* lbUtHelper = nullptr;
  QLabel* lbUtClick = nullptr;
  QWidget* Panel5 = nullptr;
  QWidget* pnlOptions = nullptr;
  TCustomNumberSpinner* AutoRep = nullptr;
  QPushButton* btnTunerStopRound = nullptr;
  TTimer* Timer1 = nullptr;

 private:
  void CreateForm();
  void CreateTuningSettings();
  void CreateOptions();
  // Mode choice and offsets side by side when the content is wide enough.
  void ArrangeTuningSettings();
  // The offsets' grid: each title beside its bar, or above it.
  void ArrangeOffsets(bool titles_above);
  // The least width of the offsets' grid so arranged.
  int OffsetsWidth(bool titles_above) const;
  // Title, bar, value and button of the semitones and of the cents.
  std::array<std::array<QWidget*, 4>, 2> OffsetRows() const;
  // A heading's size and height in a page of Page pixels: its longest word
  // no wider than the page.
  void FitHeading(QLabel* heading, int page);
  // The repeat spinner and its Stop button inside a page of Page pixels.
  void ArrangeRepeatRow(int page);
  // The content as wide as the scroller's view and as high as its parts.
  void FitContent();
  bool eventFilter(QObject* watched, QEvent* event) override;
  void LoadSettings();
  void RefreshDisplay();
  TCourseSynth* CurrentSynth() const;
  void PrepareChannel();
  // Places Note at Velocity on the channel at the stream's position and sends it.
  void SendNote(int note, int velocity);
  void ClearMarks();

  std::string queue_;
  int sounding_ = 0;
  int64_t next_note_time_ = 0;
  int64_t mark_clear_time_ = 0;
  std::string user_caption_format_ = "Custom: %s Hz";
  bool offset_titles_above_ = false;
};

}  // namespace orv
