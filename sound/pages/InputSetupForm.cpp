/*
 * Builds and runs a modal form in which the learner picks an audio input, a MIDI input and the
 * speed of the mouse-over-key play. The constructor builds all three pages first, then ApplyFlags
 * shows those the caller allows and fills their lists: audio rows come after a short pause, MIDI
 * rows at once and again when a timer finds other names. Both Use buttons end in UseSelected,
 * which stores the name in the settings node, saves the document and calls the caller's callback.
 * Settings may be null; the lists then still show but no device choice is stored.
 */
#include "sound/pages/InputSetupForm.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>
#include <initializer_list>

#include "drawing/FocusMark.h"
#include "drawing/NoteNames.h"
#include "foundation/AppStrings.h"
#include "foundation/xml/LocalConfig.h"
#include "foundation/xml/XmlNode.h"
#include "instruments/VKeyboard2.h"
#include "platform/Dialogs.h"
#include "sound/pages/InputDeviceLists.h"

namespace orv {
namespace {

constexpr int kFormWidth = 832;
constexpr int kFormHeight = 405;
// The mouse-over page's panel at the form's own size.
constexpr int kMousePanelHeight = 335;

QString Tr(const char* text) {
  return QString::fromStdString(Translate(text));
}

// A row out of range, such as the currentRow() of -1 in a list without a selection, gives an empty
// string.
std::string RowText(const QListWidget* list, int row) {
  const QListWidgetItem* item = list->item(row);
  return item ? item->text().toStdString() : std::string();
}

// Names are compared without regard to case.
int FindRow(const QListWidget* list, const std::string& name) {
  const QString wanted = QString::fromStdString(name);
  for (int row = 0; row < list->count(); ++row)
    if (list->item(row)->text().compare(wanted, Qt::CaseInsensitive) == 0) return row;
  return -1;
}

QWidget* ButtonPanel(QWidget* page, QPushButton* first, QPushButton* second, QLabel* label) {
  auto* panel = new QWidget(page);
  auto* row = new QHBoxLayout(panel);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(first);
  if (second) row->addWidget(second);
  // A long device name takes more lines, never more width than the form has.
  label->setWordWrap(true);
  row->addWidget(label, 1);
  return panel;
}

}  // namespace

// Devices is kept as a plain pointer, so a caller's own lists must outlive the form; null takes
// the engine's shared lists, which do.
TfmInputSetup::TfmInputSetup(QWidget* parent, TXMLNode* settings, std::function<void()> changed,
                             int flags, TInputDeviceLists* devices)
    : QDialog(parent),
      settings_(settings),
      changed_(std::move(changed)),
      flags_(flags),
      devices_(devices ? devices : &EngineInputDevices()) {
  setObjectName("fmInputSetup");
  setWindowTitle(Tr("ORV Input"));
  auto* layout = new QVBoxLayout(this);
  PC = new QTabWidget(this);
  layout->addWidget(PC, 1);
  BuildLinePage();
  BuildMidiPage();
  BuildMousePage();
  Button1 = new QPushButton(Tr("Close"), this);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(Button1);
  layout->addLayout(bottom);
  connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
  MarkStops();
  // Its texts, and so the form, as large as the learner's text size makes them.
  ApplyDialogTextSize(*this, QSize(kFormWidth, kFormHeight));
  // Scales from the form's font, so it has to follow the line that sets the learner's text size.
  FitKeyFont();

  // The timer starts anew with every ReloadList, so clicks on Reload less than 100 ms apart end in
  // a single listing of the devices.
  linePause_.setSingleShot(true);
  linePause_.setInterval(100);
  connect(&linePause_, &QTimer::timeout, this, [this] { AddCaptureRows(); });
  // A key's name stays for 350 ms after the last key event.
  keyDisplay_.setSingleShot(true);
  keyDisplay_.setInterval(350);
  connect(&keyDisplay_, &QTimer::timeout, this, [this] { lbKey->clear(); });
  Timer1.setInterval(800);
  connect(&Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  // ReloadList starts linePause_, so the timers are set up before the pages are filled.
  ApplyFlags();
  Timer1.start();
}

TfmInputSetup::~TfmInputSetup() = default;

void TfmInputSetup::MarkStops() {
  // The style marks a stop only after a Tab in the window, and faintly: the
  // first stop shows the program's mark as the form opens. The test keyboard
  // marks itself.
  for (QWidget* stop :
       std::initializer_list<QWidget*>{PC->tabBar(), lbLine, btnUseLine, btnReload, lbMIDI,
                                       btnUseMIDI, tbMouseOverPlay, Button1})
    MarkFocusAtEdges(stop);
}

void TfmInputSetup::BuildLinePage() {
  tsLine = new QWidget(PC);
  auto* column = new QVBoxLayout(tsLine);
  column->addWidget(new QLabel(Tr(" Waveform input sources"), tsLine));
  lbLine = new QListWidget(tsLine);
  column->addWidget(lbLine, 1);
  btnUseLine = new QPushButton(Tr("Use selected"), tsLine);
  btnReload = new QPushButton(Tr("Reload"), tsLine);
  lbPreferredLine = new QLabel(tsLine);
  column->addWidget(ButtonPanel(tsLine, btnUseLine, btnReload, lbPreferredLine));
  PC->addTab(tsLine, Tr("  Mic / Line in devices  "));
  connect(btnUseLine, &QPushButton::clicked, this, [this] { UseLineClick(); });
  connect(btnReload, &QPushButton::clicked, this, [this] { ReloadList(); });
  connect(lbLine, &QListWidget::currentRowChanged, this,
          [this](int row) { btnUseLine->setEnabled(row >= 0); });
}

void TfmInputSetup::BuildMidiPage() {
  tsMIDI = new QWidget(PC);
  auto* column = new QVBoxLayout(tsMIDI);
  lbTitleMidi = new QLabel(tsMIDI);
  column->addWidget(lbTitleMidi);
  lbMIDI = new QListWidget(tsMIDI);
  TabStopOnlyWithRows(lbMIDI);
  column->addWidget(lbMIDI, 1);
  ShowMidiTitle();
  btnUseMIDI = new QPushButton(Tr("Use selected"), tsMIDI);
  lbPreferredMidi = new QLabel(tsMIDI);
  column->addWidget(ButtonPanel(tsMIDI, btnUseMIDI, nullptr, lbPreferredMidi));
  PC->addTab(tsMIDI, Tr(" MIDI-IN devices"));
  connect(btnUseMIDI, &QPushButton::clicked, this, [this] { UseMidiClick(); });
  connect(lbMIDI, &QListWidget::currentRowChanged, this,
          [this](int row) { btnUseMIDI->setEnabled(row >= 0); });
}

void TfmInputSetup::BuildMousePage() {
  tsMouse = new QWidget(PC);
  tsMouse->setAutoFillBackground(true);
  QPalette white = tsMouse->palette();
  white.setColor(QPalette::Window, Qt::white);
  // Black text is set along with the white ground; a dark theme's light letters would not show on
  // it.
  white.setColor(QPalette::WindowText, Qt::black);
  tsMouse->setPalette(white);
  auto* column = new QVBoxLayout(tsMouse);
  Keyboard = new TVKeyboard2(tsMouse);
  Keyboard->SetLowestNote(48);
  Keyboard->SetHighestNote(71);
  // 0.55 * 335 is 184.25, rounded to 184, and half of that gives a keyboard 92 pixels high.
  Keyboard->setFixedHeight(static_cast<int>(std::lround(0.55 * kMousePanelHeight)) / 2);
  Keyboard->OnKeyDown = [this](QObject*, int kind, int note) { ShowKey(kind, note); };
  Keyboard->OnKeyOver = [this](QObject*, int kind, int note) { ShowKey(kind, note); };
  column->addWidget(Keyboard);
  // A child of the keyboard outside any layout: it lies over the keys, and ShowKey must size it
  // itself.
  lbKey = new QLabel(Keyboard);
  lbKey->move(8, 4);
  tbMouseOverPlay = new QSlider(Qt::Horizontal, tsMouse);
  tbMouseOverPlay->setRange(0, 3);
  tbMouseOverPlay->setTickPosition(QSlider::TicksBothSides);
  tbMouseOverPlay->setPageStep(1);
  column->addWidget(tbMouseOverPlay);
  lbMouseOverPlay = new QLabel(tsMouse);
  lbMouseOverPlay->setAlignment(Qt::AlignHCenter);
  column->addWidget(lbMouseOverPlay);
  auto* rest = new QLabel(
      QString::fromStdString(Translate("Move the mouse over a key, without clicking, and the note "
                                       "is played automatically after a brief interval.") +
                             " " + Translate("Recommended for advanced users.")),
      tsMouse);
  rest->setWordWrap(true);
  column->addWidget(rest);
  column->addStretch(1);
  PC->addTab(tsMouse, Tr("Mouse-over-key automation"));
  ++updating_;
  tbMouseOverPlay->setValue(QueryMouseOverPlay());
  --updating_;
  ApplyMouseOver();
  connect(tbMouseOverPlay, &QSlider::valueChanged, this, [this] { ApplyMouseOver(); });
}

void TfmInputSetup::ApplyFlags() {
  // With flags 6 the audio and MIDI pages show and the audio page is in front; with 12 the MIDI
  // and mouse pages show, MIDI in front.
  const bool line = flags_ & 2, midi = flags_ & 4, mouse = flags_ & 8;
  PC->setTabVisible(PC->indexOf(tsLine), line);
  PC->setTabVisible(PC->indexOf(tsMIDI), midi);
  PC->setTabVisible(PC->indexOf(tsMouse), mouse);
  PC->setCurrentWidget(line ? tsLine : midi ? tsMIDI : tsMouse);
  if (line) ReloadList();
  if (midi) FillMidiList(false);
}

// AddCaptureRows just appends, so the rows are cleared here, or each reload would double them.
// Until the pause ends the list holds the default row alone.
void TfmInputSetup::ReloadList() {
  ++updating_;
  lbLine->clear();
  lbLine->addItem(Tr("Default"));
  lbLine->setCurrentRow(0);
  --updating_;
  linePause_.start();
}

void TfmInputSetup::AddCaptureRows() {
  const std::string stored = settings_ ? settings_->GetPathText("input_wave") : std::string();
  ++updating_;
  if (flags_ & 2)
    for (const auto& name : devices_->CaptureInputs())
      lbLine->addItem(QString::fromStdString(name));
  // With the rows Default, Line and USB Mic, a stored "usb mic" gives row 2. A device that is not
  // there gives -1: row 0 is then selected and the label says Prefer instead of Use.
  const int row = stored.empty() ? -1 : FindRow(lbLine, stored);
  lineFound_ = row >= 0;
  lbLine->setCurrentRow(std::max(row, 0));
  --updating_;
  ShowPreferred(lbPreferredLine, "input_wave", lineFound_);
}

void TfmInputSetup::FillMidiList(bool onlyWhenChanged) {
  std::vector<std::string> names;
  try {
    names = devices_->MidiInputs();
  } catch (...) {
    // No MIDI input to be had: none was found.
    names.clear();
  }
  // The timer asks every 800 ms; while the names stay the same the list is left alone, so the
  // learner's selection is not disturbed.
  if (onlyWhenChanged && static_cast<int>(names.size()) == lbMIDI->count()) {
    bool same = true;
    for (int row = 0; row < lbMIDI->count() && same; ++row)
      same = RowText(lbMIDI, row) == names[row];
    if (same) return;
  }
  const std::string stored = settings_ ? settings_->GetPathText("input_midi") : std::string();
  // Must be read before clear() empties the list.
  const std::string selected = RowText(lbMIDI, lbMIDI->currentRow());
  ++updating_;
  lbMIDI->clear();
  for (const auto& name : names) lbMIDI->addItem(QString::fromStdString(name));
  const int storedRow = stored.empty() ? -1 : FindRow(lbMIDI, stored);
  midiFound_ = storedRow >= 0;
  // The row the learner had selected goes before the stored device, and both are looked up by name
  // since rows may have moved. If B stood in row 1 and the list is now A, X, B, row 2 is selected;
  // if neither is there, -1 leaves nothing selected.
  const int keptRow = selected.empty() ? -1 : FindRow(lbMIDI, selected);
  lbMIDI->setCurrentRow(keptRow >= 0 ? keptRow : storedRow);
  // Set here too, because a list that stays without a current row sends no currentRowChanged and
  // the button would stay enabled.
  btnUseMIDI->setEnabled(lbMIDI->currentRow() >= 0);
  --updating_;
  ShowPreferred(lbPreferredMidi, "input_midi", midiFound_);
  ShowMidiTitle();
}

void TfmInputSetup::ShowMidiTitle() {
  lbTitleMidi->setText(
      Tr(lbMIDI->count() > 0 ? "MIDI-IN device(s) detected" : "No MIDI-IN device found"));
}

void TfmInputSetup::FitKeyFont() {
  // The played key's name stands out: bold, larger than the form's texts.
  constexpr double kKeyLarger = 16.0 / 9.0;
  QFont big = font();
  // A form font of 9 points gives 16, one of 18 gives 32.
  big.setPointSizeF(big.pointSizeF() * kKeyLarger);
  big.setBold(true);
  lbKey->setFont(big);
}

// The label has three forms: "Use: Default" when nothing is stored, "Use: " and the name when the
// device was found, "Prefer: " and the name when it is stored but absent.
void TfmInputSetup::ShowPreferred(QLabel* label, const char* key, bool found) {
  const std::string stored = settings_ ? settings_->GetPathText(key) : std::string();
  if (stored.empty())
    label->setText(QString::fromStdString(Translate("Use: ") + Translate("Default")));
  else
    label->setText(QString::fromStdString(Translate(found ? "Use: " : "Prefer: ") + stored));
}

void TfmInputSetup::Timer1Timer() {
  if (flags_ & 4) FillMidiList(true);
}

void TfmInputSetup::UseLineClick() {
  UseSelected(lbLine, "input_wave", lbPreferredLine);
}

void TfmInputSetup::UseMidiClick() {
  UseSelected(lbMIDI, "input_midi", lbPreferredMidi);
}

void TfmInputSetup::UseSelected(QListWidget* list, const char* key, QLabel* label) {
  if (settings_ != nullptr && list->count() > 0 && list->currentRow() >= 0) {
    const std::string chosen = RowText(list, list->currentRow());
    // Choosing the stored name again writes nothing and makes no callback, so a running input is
    // not restarted for it.
    if (chosen != settings_->GetPathText(key)) {
      settings_->FindPath(key)->SetText(chosen);
      TXMLNode::SaveDocument(settings_);
      // The new name is stored and saved first, because the note-input strip's callback reads the
      // settings to find the device to start.
      if (changed_) changed_();
    }
  }
  const std::string stored = settings_ ? settings_->GetPathText(key) : std::string();
  ShowPreferred(label, key, !stored.empty() && FindRow(list, stored) >= 0);
}

void TfmInputSetup::ApplyMouseOver() {
  static const char* const kNames[] = {"Disabled", "Slow", "Medium", "Fast"};
  const int position = tbMouseOverPlay->value();
  if (updating_ == 0)
    if (TXMLNode* config = QueryLocalConfig()) SetMouseOverPlay(*config, position);
  lbMouseOverPlay->setText(Tr(kNames[std::clamp(position, 0, 3)]));
}

void TfmInputSetup::ShowKey(int kind, int note) {
  // A note of 9 or less clears the display at once. Otherwise the note's name is followed by the
  // kind: kind 3 adds " 3 (automatic)", kind 1 adds " 1   (manual)".
  if (note <= 9) {
    keyDisplay_.stop();
    lbKey->clear();
    return;
  }
  std::string name;
  GetNoteName(note, true, true, name);
  lbKey->setText(QString::fromStdString(
      name + " " + std::to_string(kind) +
      (kind == 3 ? " " + Translate("(automatic)") : "   " + Translate("(manual)"))));
  lbKey->adjustSize();
  keyDisplay_.start();
}

void TfmInputSetup::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // A spontaneous show comes from the window system, for example after minimising, and must not
  // move a form the learner has put elsewhere.
  if (!e->spontaneous()) PlaceDialogOnScreen(*this);
}

void TfmInputSetup::closeEvent(QCloseEvent* e) {
  keyDisplay_.stop();
  lbKey->clear();
  Timer1.stop();
  QDialog::closeEvent(e);
}

void ShowInputSetup(TXMLNode* settings, std::function<void()> changed, const QRect& /*anchor*/,
                    int flags, QWidget* parent, TInputDeviceLists* devices) {
  QWidget* window = parent ? parent->window() : nullptr;
  // The form is its parent's child and exec() runs an event loop: if the window is destroyed
  // meanwhile, the form goes with it, the pointer turns null and the delete below does nothing.
  QPointer<TfmInputSetup> form =
      new TfmInputSetup(window, settings, std::move(changed), flags, devices);
  form->exec();
  delete form.data();
}

}  // namespace orv
