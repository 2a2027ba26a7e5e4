/*
 * Shows a bar that starts and stops note input, displays its state and passes its notes to one
 * receiver. StartInput opens the chosen device; the engine then calls InputEvent, which may run on
 * a MIDI callback's thread and so just stores texts and posts commands. The event and DeliverEvent
 * methods take these up on the widget's own thread, update the shown note and call the receiver.
 * The mouse handlers turn a position into a hover code, from which paintEvent picks its hints. The
 * text queue is shared between threads and guarded by queueLock_.
 */
#include "sound/NoteInputFrame.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

#include "drawing/NoteNames.h"
#include "foundation/app_strings.h"
#include "foundation/codecs.h"
#include "foundation/debug_log.h"
#include "foundation/tag_scanner.h"
#include "foundation/xml/local_config.h"
#include "foundation/xml/xml_node.h"
#include "platform/CommandEvent.h"
#include "sound/BassSynth.h"

namespace orv {
namespace {

constexpr int kIconArea = 36;
const QColor kRunningBorder(255, 0, 0);
const QColor kIdleBorder(0xC0, 0xC0, 0xC0);

class EngineDeviceLists : public TInputDeviceLists {
 public:
  std::vector<std::string> MidiInputs() override { return GetMidiInDevices(); }
  bool DeviceExists(const std::string& name) override { return PRDeviceExists(name); }
};

// Built on first use and shared by the frames that are given no device lists of their own.
TInputDeviceLists& EngineDevices() {
  static EngineDeviceLists lists;
  return lists;
}

TNoteInputCreator& CreatorSlot() {
  static TNoteInputCreator creator;
  return creator;
}

}  // namespace

void SetNoteInputCreator(TNoteInputCreator creator) {
  CreatorSlot() = std::move(creator);
}
const TNoteInputCreator& NoteInputCreator() {
  return CreatorSlot();
}

TfrNoteInput::TfrNoteInput(QWidget* parent, const std::string& name, TPREventHandler receiver,
                           TInputDeviceLists* devices)
    : QWidget(parent),
      name_(name),
      receiver_(std::move(receiver)),
      devices_(devices ? devices : &EngineDevices()) {
  setObjectName(QString::fromStdString(name));
  // Without tracking, move events come only while a button is held, and the hover hints would not
  // follow the mouse.
  setMouseTracking(true);
  if (TXMLNode* config = QueryLocalConfig())
    settings_ = config->FindPath("options")->FindPath("note_input");
  timer_.setInterval(250);
  connect(&timer_, &QTimer::timeout, this, [this] { update(); });
}

// Stops a running engine before the members go, since its callbacks use the queue and its lock.
TfrNoteInput::~TfrNoteInput() {
  StopInput();
}

// Empty when audio is not allowed or there are no settings. Otherwise the answer is never empty: a
// stored device that is missing or gone becomes "default", whose presence is not checked here.
std::string TfrNoteInput::GetWaveDevice() {
  if (!audioAllowed_ || settings_ == nullptr) return {};
  const std::string stored = settings_->GetPathText("input_wave");
  return !stored.empty() && devices_->DeviceExists(stored) ? stored : "default";
}

// Prefers the stored port when its name matches exactly, then the first port present, and answers
// empty when there is none.
std::string TfrNoteInput::GetMidiDevice() {
  if (!midiAllowed_) return {};
  const auto inputs = devices_->MidiInputs();
  const std::string stored = settings_ ? settings_->GetPathText("input_midi") : std::string();
  for (const auto& input : inputs)
    if (input == stored) return stored;
  return inputs.empty() ? std::string() : inputs.front();
}

// Audio wins: a MIDI port is used only when GetWaveDevice answers empty, so merely storing a MIDI
// name does not select it.
std::string TfrNoteInput::GetInputDevice() {
  const std::string wave = GetWaveDevice();
  return wave.empty() ? GetMidiDevice() : wave;
}

// PRStart packs run * 4 + kind into its result, so the remainder gives the kind: 29 is run 7 with
// remainder 1 and answers 2. A result of 0 or -1 answers 0.
int TfrNoteInput::GetInputKind() const {
  switch (startResult_ % 4) {
    case 1:
      return 2;
    case 2:
      return 3;
    case 3:
      return 4;
    default:
      return 0;
  }
}

void TfrNoteInput::StartInput() {
  const std::string device = GetInputDevice();
  if (device.empty() || IsInputActive()) return;
  {
    // StopInput clears the queue too, but a callback may add one more text before PRStop has ended
    // it.
    std::lock_guard guard(queueLock_);
    queue_.clear();
  }
  currentNote_ = 0;
  // The engine makes one level byte per pixel of width. The widget is also the handler's receiver
  // object.
  startResult_ =
      PRStart(device, width(), height(),
              TPREventHandler{this, [this](int kind, int value, const std::string& text) {
                                InputEvent(kind, value, text);
                              }});
  // A failed start can still carry a kind (0 * 4 + kind), so the result is zeroed to make
  // GetInputKind answer 0.
  if (!IsInputActive()) {
    LogWarning("Note input: the device \"" + device + "\" does not start");
    startResult_ = 0;
  }
  // The level trace needs regular repaints; MIDI input repaints when an event is delivered.
  if (GetInputKind() == 2 || GetInputKind() == 3) timer_.start();
  update();
}

void TfrNoteInput::StopInput() {
  startedOnRequest_ = false;
  if (!IsInputActive()) return;
  currentNote_ = 0;
  startResult_ = 0;
  {
    std::lock_guard guard(queueLock_);
    queue_.clear();
  }
  timer_.stop();
  // queueLock_ must be free here: PRStop waits for a running callback, which may itself be waiting
  // for that lock in InputEvent.
  PRStop(0);
  update();
}

// Marks the run as requested so that StopManual may end it. Input that is already running, for
// instance after a click, keeps its unmarked state and StopManual leaves it alone.
void TfrNoteInput::StartManual() {
  if (IsInputActive()) return;
  startedOnRequest_ = true;
  StartInput();
}

void TfrNoteInput::StopManual() {
  if (startedOnRequest_) StopInput();
}

// Forms one settings key per frame name and current device, so each device keeps its own
// auto-start choice. A frame named "page" whose device has the checksum A1B uses "auto_page_A1B".
std::string TfrNoteInput::AutoStartKey() {
  uint32_t crc = 0;
  StrCrc32(GetInputDevice(), crc);
  char hex[16];
  std::snprintf(hex, sizeof hex, "%X", crc);
  return "auto_" + name_ + "_" + hex;
}

bool TfrNoteInput::GetAutoStart() {
  return settings_ != nullptr && settings_->GetPathBool(AutoStartKey(), false);
}

void TfrNoteInput::SetAutoStart(bool on) {
  if (settings_ == nullptr) return;
  settings_->SetPathFlag(AutoStartKey(), false, on ? 1 : -1);
  TXMLNode::SaveDocument(settings_);
}

void TfrNoteInput::SetDisplayMode(int mode) {
  if (mode < 0 || mode > 4) return;
  displayMode_ = mode;
  update();
}

void TfrNoteInput::InputEvent(int kind, int value, const std::string& text) {
  if (kind == PR_EVENT_XML) {
    const int midi = std::atoi(GetTagText(text, "midi", "0").c_str());
    const int vol = std::atoi(GetTagText(text, "vol", "0").c_str());
    {
      // The text is queued before its command is posted, so that the command finds it on delivery.
      std::lock_guard guard(queueLock_);
      queue_.push_back(text);
    }
    // Posted ahead of the XML command, so currentNote_ is up to date when the receiver gets the
    // text. Key 60 with volume 0 posts a release of 60; key 0 posts no note command.
    if (midi > 0) PostCommand(this, vol > 0 ? PR_EVENT_MIDI_ON : PR_EVENT_MIDI_OFF, midi);
    PostCommand(this, PR_EVENT_XML, 0);
    return;
  }
  if (kind == PR_EVENT_NOTE_ON || kind == PR_EVENT_NOTEOFF) PostCommand(this, kind, value);
}

bool TfrNoteInput::event(QEvent* e) {
  if (e->type() == CommandEvent::EventType()) {
    auto* command = static_cast<CommandEvent*>(e);
    DeliverEvent(static_cast<int>(command->Code()), static_cast<int>(command->Param()));
    return true;
  }
  return QWidget::event(e);
}

void TfrNoteInput::DeliverEvent(int code, int param) {
  switch (code) {
    case PR_EVENT_NOTE_ON:
    case PR_EVENT_MIDI_ON:
      currentNote_ = param;
      break;
    // A release clears the shown note whatever key it names.
    case PR_EVENT_NOTEOFF:
    case PR_EVENT_MIDI_OFF:
      currentNote_ = 0;
      break;
    case PR_EVENT_XML: {
      std::string text;
      {
        std::lock_guard guard(queueLock_);
        // StopInput may have emptied the queue after the command was posted; the command then ends
        // without a report.
        if (queue_.empty()) return;
        text = std::move(queue_.front());
        queue_.pop_front();
      }
      update();
      // The lock is released by now, so the receiver may call StopInput, which takes it too.
      Report(PR_EVENT_XML, 0, text);
      return;
    }
    default:
      return;
  }
  update();
  Report(code, param);
}

void TfrNoteInput::Report(int kind, int value, const std::string& text) {
  if (receiver_) receiver_.call(kind, value, text);
}

// QRect's right edge is inclusive, hence the + 1. At a width of 200 the client spans 2 to 197, the
// mike area 2 to 37, the middle 38 to 161 and the gear 162 to 197, without gap or overlap.
QRect TfrNoteInput::GearArea() const {
  const QRect client = rect().adjusted(2, 2, -2, -2);
  return QRect(client.right() - kIconArea + 1, client.top(), kIconArea, client.height());
}

QRect TfrNoteInput::MikeArea() const {
  const QRect client = rect().adjusted(2, 2, -2, -2);
  return QRect(client.left(), client.top(), kIconArea, client.height());
}

QRect TfrNoteInput::MiddleArea() const {
  const QRect client = rect().adjusted(2, 2, -2, -2);
  return QRect(MikeArea().right() + 1, client.top(), client.width() - 2 * kIconArea,
               client.height());
}

// Answers the hover code: 6 mike, 5 gear, 4 middle while running, 3 middle when a device could
// start, 1 elsewhere inside, 2 outside. Without a device the mike area counts as 1.
int TfrNoteInput::CalcMousePos(QPoint point) {
  const bool device = HasInputDevice();
  if (device && MikeArea().contains(point)) return 6;
  if (GearArea().contains(point)) return 5;
  if (MiddleArea().contains(point)) {
    if (IsInputActive()) return 4;
    if (device) return 3;
  }
  return rect().contains(point) ? 1 : 2;
}

void TfrNoteInput::mousePressEvent(QMouseEvent* e) {
  const QPoint point = e->position().toPoint();
  if (GearArea().contains(point)) {
    Report(20, 1);
    Report(20, 3);
  } else if (MikeArea().contains(point) && HasInputDevice()) {
    ToggleAutoStart();
    // From here on a press anywhere outside the two icon areas toggles the input, the border
    // included.
    update();
  } else if (IsInputActive()) {
    StopInput();
  } else {
    StartInput();
  }
}

void TfrNoteInput::mouseMoveEvent(QMouseEvent* e) {
  const int code = CalcMousePos(e->position().toPoint());
  if (code != hover_) {
    hover_ = code;
    update();
  }
}

void TfrNoteInput::leaveEvent(QEvent*) {
  // No move event follows once the mouse has left, so the code for outside is set here.
  if (hover_ != 2) {
    hover_ = 2;
    update();
  }
}

void TfrNoteInput::paintEvent(QPaintEvent*) {
  painted_.clear();
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  p.setPen(IsInputActive() ? kRunningBorder : kIdleBorder);
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  const int mid = height() / 2;
  const QRect middle = MiddleArea();
  QFont font("Liberation Sans", 11);
  // Records the untranslated text in painted_ and draws its translation in the middle area: above
  // the centre line for a negative where, below it for a positive one, centred for 0.
  const auto text = [&](const std::string& s, QColor color, bool bold, int where) {
    painted_.push_back(s);
    font.setBold(bold);
    p.setFont(font);
    p.setPen(color);
    const QString t = p.fontMetrics().elidedText(QString::fromStdString(Translate(s)),
                                                 Qt::ElideRight, middle.width());
    QRect box = middle;
    if (where < 0) box.setBottom(mid - 3);
    if (where > 0) box.setTop(mid + 3);
    p.drawText(box,
               Qt::AlignHCenter | (where < 0   ? Qt::AlignBottom
                                   : where > 0 ? Qt::AlignTop
                                               : Qt::AlignVCenter),
               t);
  };
  const int kind = GetInputKind();
  if (kind == 2 || kind == 3) {
    // Passing the current size makes the engine refit its levels after a resize.
    const std::string levels = PRGetLevels(width(), height());
    p.setPen(QColor(0, 255, 0));
    QPoint last(0, mid);
    for (int x = 0; x < static_cast<int>(levels.size()); ++x) {
      // Byte 100 is the zero line: at a height of 80, 100 lands on y 40 and 130 on y 70. The cast
      // keeps bytes above 127 from turning negative.
      const QPoint next(x, static_cast<unsigned char>(levels[x]) + mid - 100);
      p.drawLine(last, next);
      last = next;
    }
  }
  const bool device = HasInputDevice();
  if (IsInputActive()) {
    if (hover_ == 4 && currentNote_ <= 10) text("Manual stop", Qt::white, true, 0);
  } else if (hover_ == 6) {
    text(GetAutoStart() ? "Auto-start ON" : "Auto-start is OFF", Qt::yellow, false, -1);
    text(GetAutoStart() ? "Click to turn OFF" : "Click to turn ON", Qt::yellow, false, 1);
  } else if (hover_ == 5) {
    text("Open settings", Qt::red, true, 0);
  } else if (device && hover_ == 3) {
    text("Manual start", Qt::white, true, 0);
  } else if (device) {
    text(GetAutoStart() ? "Auto-start ON" : "Auto-start OFF", Qt::white, false, -1);
    text(GetInputDevice(), Qt::white, false, 1);
  } else {
    text("Note input tool", Qt::red, false, -1);
    text("Click gear for settings", Qt::red, false, 1);
  }
  if (kind == 4 && currentNote_ <= 10) text("MIDI-IN ACTIVE", QColor(0, 255, 0), true, 0);
  if (IsInputActive() && currentNote_ > 10) {
    std::string name;
    GetNoteName(currentNote_, true, true, name);
    // Fitted once and then kept: the size grows by 2 from 14 until the line height exceeds nine
    // tenths of the widget's, 72 pixels at a height of 80, or the size reaches 200.
    if (noteFontSize_ == 0) {
      noteFontSize_ = 14;
      QFont probe("Liberation Sans", noteFontSize_);
      while (QFontMetrics(probe).height() <= height() * 9 / 10 && noteFontSize_ < 200)
        probe.setPointSize(noteFontSize_ += 2);
    }
    font.setPointSize(noteFontSize_);
    text("  " + name + "  ", Qt::red, true, 0);
  }
}

}  // namespace orv
