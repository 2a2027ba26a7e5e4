#pragma once

// The page that hosts one exercise trainer: it wires the trainer to an
// on-screen keyboard, the note-input tool, the synthesiser, the trainer's
// display and its two page views, turns keyboard presses and MIDI notes into
// answers, runs the links of the trainer's pages and drives its tick.

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "eartraining/EnvelopeTrainer.h"
#include "instruments/VKeyboard2.h"

class QTimer;

namespace orv {

class HtmlView;
class TCourseSynth;
class THtmlTrainerPageView;
class TNoteInputTool;
class TTrainerGUI;
class TVKeyboard2;

// Answer sources of the frame's inputs.
inline constexpr int kAnswerFromKeyboard = 3;
inline constexpr int kAnswerFromKeyboardOther = 4;
inline constexpr int kAnswerFromMidi = 5;
inline constexpr int kAnswerFromLink = 8;

class TfrTrainingEnvelope : public QWidget {
 public:
  using ChangeCallback = std::function<int64_t(QObject* sender, int64_t a, int64_t b)>;

  // Takes the trainer over; the keyboard is made on the frame when nil.
  static TfrTrainingEnvelope* CreateForTrainer(QObject* owner, QWidget* parent,
                                               TNoteInputTool* note_input, TVKeyboard2* keyboard,
                                               TCourseSynth* synth,
                                               TTrainerPtr<TEnvelopeTrainer> trainer);
  ~TfrTrainingEnvelope() override;

  QTimer* Timer1 = nullptr;
  ChangeCallback OnChange;

  TEnvelopeTrainer* Trainer() const { return trainer_.get(); }
  TVKeyboard2* Keyboard() const { return keyboard_; }
  HtmlView* GuidelinesView() const { return info_view_; }
  HtmlView* SettingsView() const { return settings_view_; }
  // The trainer's views of its pages in the two HTML views; nil without the view.
  TTrainerPageView* GuidelinesPage() const;
  TTrainerPageView* SettingsPage() const;
  TTrainerGUI* Display() const { return gui_; }
  int64_t NoteStopTime() const { return note_stop_time_; }

  int64_t StatusChanged(QObject* sender, int64_t a, int64_t b);
  bool ExecuteCommand(const std::string& link);
  bool StartTrainer();
  bool StopTrainer();
  // The trainer's history read again and its levels built from it; the
  // display draws them.
  void ReloadHistory();
  bool IsTrainerActive() const;
  // Whether Tick has something to do: a note clip to stop or trainer work.
  // Timer1 runs only while it has; StatusChanged and Tick start and stop it.
  bool HasTimedWork() const;
  bool IsAutoOrManual() const;
  void Tick();
  void Timer1Timer();
  void KeyboardNoteAnswer(QObject* sender, int kind, int note);
  void HandleInputEvent(int event, int value, const std::string& extra);

 private:
  TfrTrainingEnvelope(QWidget* parent, TTrainerPtr<TEnvelopeTrainer> trainer);
  HtmlView* CreateView();
  // Timer1 runs while there is timed work and rests without.
  void PaceTimer();
  void CreateOwnKeyboard();
  void AnswerNote(int note, int source);
  // Shows each requirement the trainer's graph refused as an error message.
  void ShowRefusedRequirements();
  void LogInputEvent(int event, int value, const std::string& extra);

  TTrainerPtr<TEnvelopeTrainer> trainer_;
  QPointer<TVKeyboard2> keyboard_;
  TNoteInputTool* note_input_ = nullptr;
  QPointer<HtmlView> info_view_;
  QPointer<HtmlView> settings_view_;
  std::unique_ptr<THtmlTrainerPageView> info_page_;
  std::unique_ptr<THtmlTrainerPageView> settings_page_;
  TTrainerGUI* gui_ = nullptr;
  int64_t note_stop_time_ = 0;
  bool in_tick_ = false;
};

}  // namespace orv
