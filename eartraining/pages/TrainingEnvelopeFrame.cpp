/*
 * Hosts one trainer in a widget, together with its scrolling display, its optional guidelines and
 * settings pages and a keyboard. Links from the pages go through ExecuteCommand, while notes from
 * the frame's own keyboard or from MIDI reach the trainer through AnswerNote. Changes come back
 * through StatusChanged, which adjusts the timer and then informs the owner through OnChange.
 * PaceTimer keeps Timer1 running while a note must be ended, the trainer has timed work or a hold
 * must be released. Frames are to be made with CreateForTrainer, since the constructor sets up
 * little more than the trainer and a stopped timer.
 */
#include "eartraining/pages/TrainingEnvelopeFrame.h"

#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <atomic>

#include "drawing/FocusMark.h"
#include "eartraining/AxeInterface.h"
#include "eartraining/Edges.h"
#include "eartraining/pages/HtmlTrainerPageView.h"
#include "eartraining/pages/TrainerGUI.h"
#include "foundation/Clock.h"
#include "foundation/DebugLog.h"
#include "foundation/ProcessState.h"
#include "foundation/ui/KeyStates.h"
#include "instruments/VKeyboard2.h"
#include "platform/Dialogs.h"
#include "platform/WidgetAlign.h"
#include "shell/HtmlViewList.h"
#include "shell/OrvHV.h"
#include "sound/NoteInputTool.h"
#include "sound/PitchInput.h"
#include "sound/clips/NoteClips.h"

namespace orv {

namespace {

constexpr int kTimer1Interval = 1000;
constexpr int64_t kNoteSampleHoldMs = 300;
constexpr size_t kMaxLinkAnswer = 100;
constexpr int kKeyboardLow = 24;
constexpr int kKeyboardHigh = 93;
// Both limits are themselves refused: the lowest key that counts as an answer is 13, and the
// lowest input value handled is 10.
constexpr int kLowestAnswerKey = 12;
constexpr int kLowestMidiValue = 9;
constexpr int kGuidelinesSection = 1;
constexpr int kPageMarginWidth = 25;
constexpr int kPageMarginHeight = 20;
constexpr int kSettingsSection = 5;

// Gives each frame its own object name, beginning with EtFrame1.
std::atomic<int> frameNumber{0};

std::string WithoutControls(std::string text) {
  // The unsigned cast keeps bytes of 128 and above, as in UTF-8 text, from counting as negative
  // and being blanked.
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  return text;
}

int ScreenHeight() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->geometry().height() : 768;
}

}  // namespace

TfrTrainingEnvelope::TfrTrainingEnvelope(QWidget* parent, TTrainerPtr<TEnvelopeTrainer> trainer)
    : QWidget(parent), trainer_(std::move(trainer)) {
  setObjectName(QStringLiteral("EtFrame%1").arg(++frameNumber));
  Timer1 = new QTimer(this);
  Timer1->setInterval(kTimer1Interval);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
}

TfrTrainingEnvelope* TfrTrainingEnvelope::CreateForTrainer(QObject*, QWidget* parent,
                                                           TNoteInputTool* note_input,
                                                           TVKeyboard2* keyboard,
                                                           TCourseSynth* synth,
                                                           TTrainerPtr<TEnvelopeTrainer> trainer) {
  auto* frame = new TfrTrainingEnvelope(parent, std::move(trainer));
  frame->hide();
  SetAlign(frame, TAlign::alClient);
  frame->note_input_ = note_input;
  TEnvelopeTrainer* t = frame->trainer_.get();
  // Views are made just for the sections the trainer has. For the others the page stays null, and
  // the trainer is given that null as its viewer.
  if (t->HasSection(kGuidelinesSection)) {
    frame->info_view_ = frame->CreateView();
    frame->info_page_ = std::make_unique<THtmlTrainerPageView>(frame->info_view_);
  }
  if (t->HasSection(kSettingsSection)) {
    frame->settings_view_ = frame->CreateView();
    frame->settings_page_ = std::make_unique<THtmlTrainerPageView>(frame->settings_view_);
  }
  // A keyboard passed in is used as it is, and its OnKeyDown is not set here. The frame's own
  // keyboard is connected to KeyboardNoteAnswer.
  if (keyboard != nullptr) {
    frame->keyboard_ = keyboard;
  } else {
    frame->CreateOwnKeyboard();
  }
  if (TAxeInterface* axe = t->GetAxe()) axe->Keyboard = frame->keyboard_.data();
  t->InfoViewer = frame->info_page_.get();
  t->SettingsViewer = frame->settings_page_.get();
  if (!t->CtrlDownQuery) t->CtrlDownQuery = [] { return IsCtrlDown(); };
  t->Synth = synth;
  // Keyboard, viewers and synth are assigned before this call, so they are in place while the
  // trainer prepares. Refused requirements are shown right after it.
  t->Prepare(false);
  frame->ShowRefusedRequirements();
  t->OnQuestionFinished = [](TEnvelopeTrainer*, int, TQuestion*) {};
  // The display scrolls down where a large text makes it taller than the frame.
  // The keyboard scrolls it too, and the area shows when it has the keyboard.
  auto* scroll = new TFocusMarkedScrollArea(frame);
  scroll->setObjectName(QStringLiteral("DisplayScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);
  SetAlign(scroll, TAlign::alClient);
  frame->gui_ = GetTrainerGui(*t, scroll);
  // Without a display the scroll area stays empty, and the other methods test gui_ before using
  // it.
  if (frame->gui_ != nullptr) {
    scroll->setWidget(frame->gui_);
    frame->gui_->ApplyColors();
    RegisterHtmlView(frame->gui_, true);
  }
  t->RefreshPage();
  // Set after the first RefreshPage, and an existing handler is kept. The lambda holds a plain
  // pointer to the frame, so the destructor has to clear it.
  if (!t->OnChanged) {
    t->OnChanged = [frame](TEnvelopeTrainer*, int64_t a, int64_t b) {
      return frame->StatusChanged(frame, a, b);
    };
  }
  frame->PaceTimer();
  return frame;
}

TfrTrainingEnvelope::~TfrTrainingEnvelope() {
  Timer1->stop();
  if (gui_ != nullptr) RegisterHtmlView(gui_, false);
  // The trainer holds handlers and pointers that lead into this frame, so they are cleared before
  // the frame releases it and its pages go away.
  if (trainer_) {
    trainer_->OnChanged = nullptr;
    trainer_->OnQuestionFinished = nullptr;
    if (TAxeInterface* axe = trainer_->GetAxe()) axe->Keyboard = nullptr;
    trainer_->InfoViewer = nullptr;
    trainer_->SettingsViewer = nullptr;
  }
  trainer_.reset();
}

HtmlView* TfrTrainingEnvelope::CreateView() {
  HtmlView* view = CreateHtmlView(
      this, this,
      [this](const std::string& link, bool& handled) {
        // Each link counts as handled, even one ExecuteCommand does not know, so the view does not
        // try to follow it itself.
        handled = true;
        ExecuteCommand(link);
      },
      nullptr);
  view->hide();
  SetAlign(view, TAlign::alClient);
  // The margins of every other page: text never touches the side bar.
  view->SetMarginWidth(kPageMarginWidth);
  view->SetMarginHeight(kPageMarginHeight);
  return view;
}

void TfrTrainingEnvelope::CreateOwnKeyboard() {
  auto* keyboard = new TVKeyboard2(this);
  keyboard->SetKeyLow(kKeyboardLow);
  keyboard->SetKeyHigh(kKeyboardHigh);
  // A fifth of the screen height: 216 pixels on a screen 1080 high.
  keyboard->setFixedHeight(ScreenHeight() / 5);
  SetAlign(keyboard, TAlign::alTop);
  keyboard->OnKeyDown = [this](QObject* sender, int kind, int note) {
    KeyboardNoteAnswer(sender, kind, note);
  };
  keyboard_ = keyboard;
}

int64_t TfrTrainingEnvelope::StatusChanged(QObject*, int64_t a, int64_t b) {
  // Every start, stop and answer of the trainer passes here.
  PaceTimer();
  if (!OnChange) return 0;
  return OnChange(this, a, b);
}

TTrainerPageView* TfrTrainingEnvelope::GuidelinesPage() const {
  return info_page_.get();
}

TTrainerPageView* TfrTrainingEnvelope::SettingsPage() const {
  return settings_page_.get();
}

void TfrTrainingEnvelope::ShowRefusedRequirements() {
  // A history restore rebuilds the graph, so a command may bring refusals.
  if (TEdges* edges = trainer_->GetEdges()) {
    for (const std::string& text : edges->TakeRefusedRequirements())
      ShowMessage(text, MessageKind::Error);
  }
}

// Links are offered to the envelope handler, then to the trainer, and last to the frame's own
// commands. The result is false when none of them takes the link.
bool TfrTrainingEnvelope::ExecuteCommand(const std::string& link) {
  if (link.starts_with("envtrn:") && ExecuteEnvelopeLink(link)) {
    ShowRefusedRequirements();
    StatusChanged(this, 0, 0);
    return true;
  }
  if (trainer_->ExecuteCommand(link)) {
    ShowRefusedRequirements();
    StatusChanged(this, 0, 0);
    return true;
  }
  // The comma makes the result true even when StartTrainer refuses because an edge is already
  // active: the command was still recognised.
  if (link == "start") return StartTrainer(), true;
  if (link == "stop") return StopTrainer(), true;
  if (link.find("cmd:answer") != std::string::npos) {
    // The answer is what follows the first equals sign, cut to 100 characters, so "cmd:answer=abc"
    // gives "abc". Without the sign it is empty.
    const size_t equals = link.find('=');
    const std::string answer =
        equals == std::string::npos ? std::string() : link.substr(equals + 1, kMaxLinkAnswer);
    trainer_->Answer(answer, kAnswerFromLink);
    trainer_->Start();
    // Must be set before StatusChanged, whose PaceTimer call then sees a note to end and starts
    // the timer.
    note_stop_time_ = GetTickCount64() + kNoteSampleHoldMs;
    StatusChanged(this, 0, 0);
    return true;
  }
  return false;
}

bool TfrTrainingEnvelope::StartTrainer() {
  if (trainer_->ActiveEdge != nullptr) return false;
  StopAllNoteClips();
  trainer_->Start();
  StatusChanged(this, 0, 0);
  return true;
}

bool TfrTrainingEnvelope::StopTrainer() {
  // Read before Stop, which may clear ActiveEdge. Stop itself is called in either case, but input,
  // clips and key marks are reset just when a question was active.
  const bool was_active = trainer_->ActiveEdge != nullptr;
  trainer_->Stop();
  if (was_active) {
    if (note_input_ != nullptr) note_input_->StopInput();
    StopAllNoteClips();
    if (keyboard_) keyboard_->ClearKeyMarks();
    StatusChanged(this, 0, 0);
  }
  if (gui_ != nullptr) gui_->Repaint();
  return was_active;
}

void TfrTrainingEnvelope::ReloadHistory() {
  // Training is stopped first, so no question is active while its history is replaced.
  StopTrainer();
  trainer_->ReloadHistory();
  trainer_->RefreshPage();
  if (gui_ != nullptr) gui_->Repaint();
}

bool TfrTrainingEnvelope::IsTrainerActive() const {
  return trainer_ && trainer_->ActiveEdge != nullptr;
}

bool TfrTrainingEnvelope::HasTimedWork() const {
  return note_stop_time_ != 0 || (trainer_ && trainer_->HasTimedWork());
}

bool TfrTrainingEnvelope::IsAutoOrManual() const {
  const TTrainerMode mode = trainer_->GetMode();
  return mode == tmAuto || mode == tmManual;
}

void TfrTrainingEnvelope::Tick() {
  Timer1Timer();
}

void TfrTrainingEnvelope::Timer1Timer() {
  if (IsAppClosing()) {
    Timer1->stop();
    return;
  }
  // A tick that opens a message can run the event loop, and the timer may then fire inside it.
  // Such an inner tick returns at once.
  if (in_tick_) return;
  in_tick_ = true;
  // The clip ends at the first tick after its time, not exactly then. If the timer starts with the
  // answer, a hold of 300 ms lasts until the tick at about 1000 ms.
  if (note_stop_time_ != 0 && GetTickCount64() >= note_stop_time_) {
    note_stop_time_ = 0;
    StopAllNoteClips();
  }
  // The learner reading a message of the program is not answering.
  trainer_->SetHeld(IsMessageOpen());
  // The hold is updated before this call, so the trainer's tick already works with the current
  // state.
  trainer_->Tick();
  in_tick_ = false;
  PaceTimer();
}

void TfrTrainingEnvelope::PaceTimer() {
  // A hold is released by a tick, so that the trainer's times move on.
  const bool due = HasTimedWork() || (trainer_ && trainer_->IsHeld());
  if (due && !IsAppClosing()) {
    // Starting a running QTimer begins its interval anew, so frequent status changes could
    // otherwise keep putting off the tick.
    if (!Timer1->isActive()) Timer1->start();
  } else {
    Timer1->stop();
  }
}

void TfrTrainingEnvelope::AnswerNote(int note, int source) {
  trainer_->Answer(NoteByte(note), source);
}

void TfrTrainingEnvelope::KeyboardNoteAnswer(QObject*, int kind, int note) {
  if (note <= kLowestAnswerKey) return;
  // Earlier clips are silenced so that just the pressed key sounds.
  StopAllNoteClips();
  PlayNoteClip(note);
  AnswerNote(note, kind == 0 ? kAnswerFromKeyboard : kAnswerFromKeyboardOther);
}

void TfrTrainingEnvelope::HandleInputEvent(int event, int value, const std::string& extra) {
  if (value <= kLowestMidiValue) return;
  if (IsDeveloperMode()) LogInputEvent(event, value, extra);
  if (event == PR_EVENT_MIDI_ON) {
    // Other clips keep sounding here, so several MIDI notes can be held together, each ended by
    // its own off event.
    PlayNoteClip(value);
    AnswerNote(value, kAnswerFromMidi);
  } else if (event == PR_EVENT_MIDI_OFF) {
    StopNoteClip(value);
  }
}

void TfrTrainingEnvelope::LogInputEvent(int event, int value, const std::string& extra) {
  LogText("OnPitchRec Event=" + std::to_string(event) + " Data=" + std::to_string(value));
  if (event == PR_EVENT_MIDI_ON)
    LogText("MIDI ON " + std::to_string(value));
  else if (event == PR_EVENT_MIDI_OFF)
    LogText("MIDI OFF " + std::to_string(value));
  else
    LogText("Unhandled MIDI event " + std::to_string(value) + " " + std::to_string(event));
  // The extra text may contain line breaks, which are turned into spaces to keep the entry on one
  // line.
  LogText(WithoutControls(GetPREventName(event) + " " + std::to_string(value) + " " + extra));
}

}  // namespace orv
