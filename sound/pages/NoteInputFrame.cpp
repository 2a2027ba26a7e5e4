/*
 * Draws and runs the strip that starts and stops note input, shows the device or the note heard,
 * and passes events on to a receiver. The engine is given InputEvent to call, which posts commands
 * to the widget; event() gives them to DeliverEvent, which sets the shown note and reports, while
 * texts wait in a queue guarded by a lock. Hint size, icon placement and height are worked out
 * from the strip's width and one table of hint sets, so measuring and painting agree. The set-up
 * form calls back on a change, and a running input is then restarted.
 */
#include "sound/pages/NoteInputFrame.h"

#include <QCursor>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <algorithm>
#include <cstdio>

#include "drawing/Colors.h"
#include "drawing/FocusMark.h"
#include "drawing/NoteNames.h"
#include "drawing/SvgGlyph.h"
#include "foundation/AppStrings.h"
#include "foundation/Codecs.h"
#include "foundation/DebugLog.h"
#include "foundation/TagScanner.h"
#include "foundation/xml/LocalConfig.h"
#include "foundation/xml/XmlNode.h"
#include "platform/CommandEvent.h"
#include "sound/pages/InputSetupForm.h"

namespace orv {
namespace {

constexpr int kIconArea = 36;
const QColor kRunningBorder(255, 0, 0);
const QColor kIdleBorder(0xC0, 0xC0, 0xC0);
const QColor kFrameColor(0, 0, 0);

const char* const kGearSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path fill="#000" )"
    R"(fill-rule="evenodd" d="M10 1h4l.6 3.1 1.9.8 2.6-1.8 2.8 2.8-1.8 2.6.8 1.9 3.1.6v4l-3.1 )"
    R"(.6-.8 1.9 1.8 2.6-2.8 2.8-2.6-1.8-1.9.8L14 23h-4l-.6-3.1-1.9-.8-2.6 1.8-2.8-2.8 1.8-2.6 )"
    R"(-.8-1.9L1 14v-4l3.1-.6.8-1.9-1.8-2.6 2.8-2.8 2.6 1.8 1.9-.8zM12 8a4 4 0 1 0 0 8a4 4 0 1 )"
    R"(0 0-8z"/></svg>)";
const char* const kMikeSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect x="8.5" y="2" )"
    R"(width="7" height="12" rx="3.5" fill="#000"/><path fill="#000" d="M5 10h1.6v1a5.4 5.4 )"
    R"(0 0 0 10.8 0v-1H19v1a7 7 0 0 1-6.2 6.95V21H16v1.6H8V21h3.2v-3.05A7 7 0 0 1 5 11z"/></svg>)";
const char* const kMidiSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 38 16"><path fill="#000" )"
    R"(d="M1 15V1h3l3 6 3-6h3v14h-3V6l-3 6-3-6v9z"/><rect x="15" y="1" width="3" )"
    R"(height="14" fill="#000"/><path fill="#000" fill-rule="evenodd" d="M20 1h5a7 7 0 0 1 0 )"
    R"(14h-5zM23 4v8h2a4 4 0 0 0 0-8z"/><rect x="34" y="1" width="3" height="14" )"
    R"(fill="#000"/></svg>)";

// QRect's right and bottom are the last pixels inside, while the edges handed on lie one beyond: a
// 10 by 10 square at 0, 0 has a right of 9 and becomes 0, 0, 10, 10.
TRect ToTRect(const QRect& r) {
  return TRect{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
}

// Pixels kept free between a hint and the icons; pixels between two hints.
constexpr int kTextMargin = 4;
constexpr int kTextGap = 6;

// The 4 is the frame of 2 pixels on both sides: a strip 320 wide leaves 320 - 4 - 72 - 8 = 236.
// MiddleArea and TextRoom must come to the same width, or lines would be measured for one room and
// drawn in another.
int TextRoomWidth(int stripWidth) {
  return stripWidth - 4 - 2 * kIconArea - 2 * kTextMargin;
}

// The room for hints under the icons' own row: the strip's whole width.
int StackedRoomWidth(int stripWidth) {
  return stripWidth - 4 - 2 * kTextMargin;
}

// Text broken into lines of at most Width pixels: at spaces, in CJK text
// between characters, and inside a word only when the word alone is wider.
QStringList WrapLines(const QString& text, const QFont& font, int width) {
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  QStringList lines;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // Setting the width is what breaks the line, so its text range is read after it. The space at
    // a break is trimmed, or the line would be centred off by it.
    line.setLineWidth(width);
    lines << text.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  return lines;
}

// The height of texts' lines one under the other, a gap between two texts.
int BlockHeight(const std::vector<QStringList>& blocks, const QFontMetrics& metrics) {
  // Blocks of 1 and 2 lines in a font 15 pixels high need 3 * 15 + 6 = 51; the max keeps an empty
  // list at 0.
  int lines = 0;
  for (const QStringList& block : blocks) lines += static_cast<int>(block.size());
  return lines * metrics.height() + kTextGap * std::max(0, static_cast<int>(blocks.size()) - 1);
}

// The sets of hints the strip shows by turns; a null key stands for a
// device's name, drawn on one line. The strip's height is measured from
// these sets and its painting draws them, so the two cannot differ.
struct HintSet {
  std::vector<const char*> keys;
  bool bold;
};
// Each name is the position of its set in kHintSets, so a new set goes into the same place in
// both.
enum HintSetIndex {
  kHintNoDevice,
  kHintAutoStartOffClick,
  kHintAutoStartOnClick,
  kHintDeviceAutoStartOn,
  kHintDeviceAutoStartOff,
  kHintOpenSettings,
  kHintManualStart,
  kHintManualStop,
  kHintMidiIn,
};
const HintSet kHintSets[] = {
    {{"Note input tool", "Click gear for settings"}, false},
    {{"Auto-start is OFF", "Click to turn ON"}, false},
    {{"Auto-start ON", "Click to turn OFF"}, false},
    {{"Auto-start ON", nullptr}, false},
    {{"Auto-start OFF", nullptr}, false},
    {{"Open settings"}, true},
    {{"Manual start"}, true},
    {{"Manual stop"}, true},
    {{"MIDI-IN ACTIVE"}, true},
};

}  // namespace

TfrNoteInput::TfrNoteInput(QWidget* parent, const std::string& name, TPREventHandler receiver,
                           TInputDeviceLists* devices)
    : QWidget(parent),
      name_(name),
      receiver_(std::move(receiver)),
      devices_(devices ? devices : &EngineInputDevices()) {
  setObjectName(QString::fromStdString(name));
  resize(320, 48);
  setMouseTracking(true);
  // In the Tab order of its page: the keys that press a button open the
  // settings the gear opens. A click leaves the focus where it was.
  setFocusPolicy(Qt::TabFocus);
  if (TXMLNode* config = QueryLocalConfig())
    settings_ = config->FindPath("options")->FindPath("note_input");
  // Repaints the level curve four times a second; StartInput starts it for the kinds that have
  // one.
  Timer1.setInterval(250);
  connect(&Timer1, &QTimer::timeout, this, [this] { update(); });
}

TfrNoteInput::~TfrNoteInput() {
  // The handler given to the engine holds this object, so input must end before the object goes.
  StopInput();
}

// Unless audio is barred or there are no settings this is never empty: a missing device falls back
// to "default". GetInputDevice therefore comes to MIDI only when one of those two holds.
std::string TfrNoteInput::GetWaveDevice() {
  if (!audioAllowed_ || settings_ == nullptr) return {};
  const std::string stored = settings_->GetPathText("input_wave");
  return !stored.empty() && devices_->DeviceExists(stored) ? stored : "default";
}

std::string TfrNoteInput::GetMidiDevice() {
  if (!midiAllowed_) return {};
  const auto inputs = devices_->MidiInputs();
  const std::string stored = settings_ ? settings_->GetPathText("input_midi") : std::string();
  for (const auto& input : inputs)
    if (input == stored) return stored;
  return inputs.empty() ? std::string() : inputs.front();
}

std::string TfrNoteInput::GetInputDevice() {
  const std::string wave = GetWaveDevice();
  return wave.empty() ? GetMidiDevice() : wave;
}

int TfrNoteInput::GetInputKind() const {
  // The remainder by 4 carries the kind: a result of 5 leaves 1, which is kind 2. Kinds 2 and 3
  // are drawn with a level curve, 4 with the MIDI sign, and 0 means none.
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
    // Emptied before PRStart, so that no text of the new run is lost. A command left from an
    // earlier run can then find the queue empty, which DeliverEvent allows for.
    std::lock_guard guard(queueLock_);
    queue_.clear();
  }
  currentNote_ = 0;
  startResult_ =
      PRStart(device, width(), height(),
              TPREventHandler{this, [this](int kind, int value, const std::string& text) {
                                InputEvent(kind, value, text);
                              }});
  if (!IsInputActive()) {
    LogWarning("Note input: the device \"" + device + "\" does not start");
    startResult_ = 0;
  }
  if (GetInputKind() == 2 || GetInputKind() == 3) Timer1.start();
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
  Timer1.stop();
  PRStop(0);
  update();
}

void TfrNoteInput::StartManual() {
  if (IsInputActive()) return;
  // Marks the input as the caller's own: StopManual ends this one but leaves one the learner
  // started by a click.
  startedOnRequest_ = true;
  StartInput();
}

void TfrNoteInput::StopManual() {
  if (startedOnRequest_) StopInput();
}

std::string TfrNoteInput::AutoStartKey() {
  // The key joins the strip's name and a checksum of the device's name, so each strip remembers
  // auto-start per device, whatever characters the device's name has. A checksum of 0x1A2B for a
  // strip named "x" gives "auto_x_1A2B"; the eight hex digits at most fit the buffer.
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
  // Each text is queued first and then gets one PR_EVENT_XML command, which takes one text off the
  // queue, so the order is kept. A midi tag above 0 also posts a note event before it: midi 60
  // with vol 0 gives PR_EVENT_MIDI_OFF with 60, then the text. A missing tag counts as 0.
  if (kind == PR_EVENT_XML) {
    const int midi = std::atoi(GetTagText(text, "midi", "0").c_str());
    const int vol = std::atoi(GetTagText(text, "vol", "0").c_str());
    {
      std::lock_guard guard(queueLock_);
      queue_.push_back(text);
    }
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
  // The pressing keys are the focused strip's, before any shortcut.
  if (e->type() == QEvent::ShortcutOverride && hasFocus() &&
      IsPressKey(*static_cast<QKeyEvent*>(e))) {
    // Once the override is accepted, Qt sends the key as a plain key press, which keyPressEvent
    // takes.
    e->accept();
    return true;
  }
  return QWidget::event(e);
}

bool TfrNoteInput::IsPressKey(const QKeyEvent& key) {
  const int code = key.key();
  const bool press = code == Qt::Key_Space || code == Qt::Key_Return || code == Qt::Key_Enter;
  return press && (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == 0;
}

void TfrNoteInput::keyPressEvent(QKeyEvent* e) {
  if (!IsPressKey(*e)) {
    QWidget::keyPressEvent(e);
    return;
  }
  if (!e->isAutoRepeat()) OpenSetup();
}

void TfrNoteInput::focusInEvent(QFocusEvent* e) {
  QWidget::focusInEvent(e);
  update();
}

void TfrNoteInput::focusOutEvent(QFocusEvent* e) {
  QWidget::focusOutEvent(e);
  update();
}

void TfrNoteInput::DeliverEvent(int code, int param) {
  switch (code) {
    case PR_EVENT_NOTE_ON:
    case PR_EVENT_MIDI_ON:
      currentNote_ = param;
      break;
    case PR_EVENT_NOTEOFF:
    case PR_EVENT_MIDI_OFF:
      currentNote_ = 0;
      break;
    case PR_EVENT_XML: {
      std::string text;
      {
        std::lock_guard guard(queueLock_);
        // StartInput and StopInput empty the queue while commands may still be under way.
        if (queue_.empty()) return;
        // Taken out under the lock but reported after it is released, since the receiver may call
        // StopInput, which takes the same lock.
        text = std::move(queue_.front());
        queue_.pop_front();
      }
      update();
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

// Beside the hints the icons take the strip's height; above them, a row of
// their own.
QRect TfrNoteInput::GearArea() const {
  // With the icons beside the hints, the inside of a strip 320 wide runs from 2 to 317: the gear
  // takes 282 to 317, the microphone 2 to 37 and MiddleArea the 244 pixels between.
  const QRect client = rect().adjusted(2, 2, -2, -2);
  return QRect(client.right() - kIconArea + 1, client.top(), kIconArea,
               IconsAbove() ? kIconArea : client.height());
}

QRect TfrNoteInput::MikeArea() const {
  const QRect client = rect().adjusted(2, 2, -2, -2);
  return QRect(client.left(), client.top(), kIconArea, IconsAbove() ? kIconArea : client.height());
}

QRect TfrNoteInput::MiddleArea() const {
  const QRect client = rect().adjusted(2, 2, -2, -2);
  if (IconsAbove()) return client.adjusted(0, kIconArea, 0, 0);
  return QRect(MikeArea().right() + 1, client.top(), client.width() - 2 * kIconArea,
               client.height());
}

int TfrNoteInput::CalcMousePos(QPoint point) {
  // The codes are 6 for the microphone, 5 for the gear, 4 for the middle while input runs, 3 for
  // the middle when a device could be started, 1 for elsewhere on the strip and 2 for outside it.
  // PaintHints picks its text by them.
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
    OpenSetup();
  } else if (MikeArea().contains(point)) {
    ToggleAutoStart();
    update();
  } else if (IsInputActive()) {
    StopInput();
  } else {
    StartInput();
  }
}

void TfrNoteInput::SetHover(int code) {
  if (code == hover_) return;
  hover_ = code;
  update();
}

void TfrNoteInput::mouseMoveEvent(QMouseEvent* e) {
  SetHover(CalcMousePos(e->position().toPoint()));
}

void TfrNoteInput::leaveEvent(QEvent*) {
  SetHover(CalcMousePos(mapFromGlobal(QCursor::pos())));
}

void TfrNoteInput::OpenSetup() {
  if (settings_ == nullptr) return;
  // With code 20 the receiver hears 1 before the form opens, 2 after a changed choice if there is
  // an audio device, and 3 once the form is closed.
  Report(20, 1);
  int flags = 0;
  if (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier) flags |= 1;
  if (audioAllowed_) flags |= 2;
  if (midiAllowed_) flags |= 4;
  const QRect anchor(mapToGlobal(QPoint(0, 0)), size());
  // The form runs its own event loop, in which the strip may be destroyed; both the callback and
  // the code after the form check this pointer before touching the strip.
  QPointer<TfrNoteInput> self(this);
  ShowInputSetup(
      settings_,
      [self] {
        if (self) self->SetupClosed();
      },
      anchor, flags, window(), devices_);
  if (self.isNull()) return;
  TXMLNode::SaveDocument(settings_);
  update();
  Report(20, 3);
}

// Called on each new choice while the form is still open, not when it closes.
void TfrNoteInput::SetupClosed() {
  if (!GetWaveDevice().empty()) Report(20, 2);
  if (!IsInputActive()) return;
  // StopInput clears the mark and StartInput does not set it, so without this copy StopManual
  // could no longer end the restarted input.
  const bool onRequest = startedOnRequest_;
  StopInput();
  StartInput();
  startedOnRequest_ = onRequest;
}

QRect TfrNoteInput::IconSquare(const QRect& area) {
  // An area 36 by 44 gives a square of 36 moved down by 4, then 30 by 30 once 3 pixels are kept
  // free all round.
  const int side = area.width();
  const QRect square(area.left(), area.top() + (area.height() - side) / 2, side, side);
  return square.adjusted(3, 3, -3, -3);
}

void TfrNoteInput::Highlight(QPainter& p, const QRect& area) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(0, 0, 255));
  p.setPen(QColor(255, 255, 0));
  p.drawRoundedRect(QRectF(area).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  p.restore();
}

// Centred over the tool; a text that would reach into the microphone area
// starts 5 pixels right of it and is cut before the gear.
void TfrNoteInput::PaintText(QPainter& p, const std::string& s, const QColor& color, bool bold,
                             int pointSize) {
  painted_.push_back(s);
  QFont font("Liberation Sans", pointSize);
  font.setBold(bold);
  p.setFont(font);
  p.setPen(color);
  const QFontMetrics metrics(font);
  QString text = QString::fromStdString(s);
  int left = (width() - metrics.horizontalAdvance(text)) / 2;
  const int from = MikeArea().right() + 1;
  if (left < from) {
    left = from + 5;
    const int room = GearArea().left() - left;
    QString cut = metrics.elidedText(text, Qt::ElideRight, room);
    // A cut that keeps fewer than 10 characters before the ellipsis is replaced by the first 10
    // and an ellipsis.
    if (cut != text && cut.size() < 11) cut = text.left(10) + QStringLiteral("…");
    text = cut;
  }
  p.drawText(QPoint(left, height() / 2 + (metrics.ascent() - metrics.descent()) / 2), text);
}

void TfrNoteInput::PaintLines(QPainter& p, const std::vector<std::string>& texts,
                              const QColor& color, bool bold, bool nameLast) {
  const QRect room = TextRoom();
  const QFont font = HintFont(bold);
  const QFontMetrics metrics(font);
  std::vector<QStringList> blocks;
  for (const std::string& s : texts) {
    painted_.push_back(s);
    const QString text = QString::fromStdString(s);
    // A device's name is cut with an ellipsis and never wrapped, as HeightForHints counts one line
    // for it.
    if (nameLast && blocks.size() + 1 == texts.size())
      blocks.push_back({metrics.elidedText(text, Qt::ElideRight, room.width())});
    else
      blocks.push_back(WrapLines(text, font, room.width()));
  }
  p.setFont(font);
  p.setPen(color);
  int top = room.top() + (room.height() - BlockHeight(blocks, metrics)) / 2;
  for (const QStringList& block : blocks) {
    for (const QString& line : block) {
      const int advance = metrics.horizontalAdvance(line);
      const QRect rect(room.center().x() + 1 - (advance + 1) / 2, top, advance, metrics.height());
      p.drawText(QPoint(rect.left(), top + metrics.ascent()), line);
      drawn_.push_back({line, rect});
      top += metrics.height();
    }
    top += kTextGap;
  }
}

void TfrNoteInput::PaintHintSet(QPainter& p, int index, const QColor& color) {
  const HintSet& set = kHintSets[index];
  std::vector<std::string> texts;
  bool device_name = false;
  for (const char* key : set.keys) {
    // Holds the last key's answer after the loop, so a null key must stand last in its set.
    device_name = key == nullptr;
    texts.push_back(device_name ? GetInputDevice() : Translate(key));
  }
  PaintLines(p, texts, color, set.bold, device_name);
}

void TfrNoteInput::PaintHints(QPainter& p) {
  const bool device = HasInputDevice();
  const QColor yellow(255, 255, 0), red(255, 0, 0), white(255, 255, 255);
  if (IsInputActive()) {
    // A note above 10 is drawn large by paintEvent, and the stop hint must not lie under it.
    if (hover_ == 4 && currentNote_ <= 10) {
      Highlight(p, MiddleArea());
      PaintHintSet(p, kHintManualStop, white);
    }
  } else if (hover_ == 6) {
    PaintHintSet(p, GetAutoStart() ? kHintAutoStartOnClick : kHintAutoStartOffClick, yellow);
  } else if (hover_ == 5) {
    PaintHintSet(p, kHintOpenSettings, red);
  } else if (device && hover_ == 3) {
    Highlight(p, MiddleArea());
    PaintHintSet(p, kHintManualStart, white);
  } else if (device) {
    PaintHintSet(p, GetAutoStart() ? kHintDeviceAutoStartOn : kHintDeviceAutoStartOff, white);
  } else {
    PaintHintSet(p, kHintNoDevice, red);
  }
}

void TfrNoteInput::PaintIcons(QPainter& p) {
  const QRect gear = IconSquare(GearArea());
  const QRect mike = IconSquare(MikeArea());
  const auto glyph = [&](const char* svg, const QRect& square, bool hovered) {
    if (hovered) Highlight(p, square);
    DrawSvgGlyph(svg, p, ToTRect(square.adjusted(2, 2, -2, -2)), clDefault,
                 hovered ? RGBToColor(255, 255, 0) : clWhite);
  };
  glyph(kGearSvg, gear, hover_ == 5);
  glyph(kMikeSvg, mike, hover_ == 6);
  if (!GetAutoStart()) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QLine stroke(mike.bottomLeft(), mike.topRight());
    // The white line of 4 under the black one of 2 leaves a pixel of white on either side, so the
    // stroke shows on the black ground as well as on the white microphone.
    p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(stroke);
    p.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(stroke);
    p.restore();
  }
}

namespace {

// Whether each part of the text between two places a line may break is at
// most Room pixels wide.
bool WordsFit(const QString& text, const QFontMetrics& metrics, int room) {
  // Each round measures the piece since the last boundary, and toNextBoundary gives -1 past the
  // end. The space that ends a piece is trimmed, since WrapLines drops it too.
  QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
  for (qsizetype start = 0; breaks.toNextBoundary() >= 0; start = breaks.position())
    if (metrics.horizontalAdvance(text.mid(start, breaks.position() - start).trimmed()) > room)
      return false;
  return true;
}

// Whether every word of every hint fits Room pixels at Points.
bool HintWordsFit(int points, int room) {
  for (const HintSet& set : kHintSets) {
    QFont font("Liberation Sans", points);
    font.setBold(set.bold);
    const QFontMetrics metrics(font);
    // Device names are left out because PaintLines shortens them to the room.
    for (const char* key : set.keys)
      if (key != nullptr && !WordsFit(QString::fromStdString(Translate(key)), metrics, room))
        return false;
  }
  return true;
}

}  // namespace

bool TfrNoteInput::IconsAboveAt(int width) const {
  // The hints have the least size in either place then, so moving the icons would win no larger
  // text.
  if (font().pointSize() <= kLeastHintPoints) return false;
  const HintRoom beside{std::max(1, TextRoomWidth(width)), 0};
  const HintRoom above{std::max(1, StackedRoomWidth(width)), kIconArea};
  const int beside_points = HintPointSize(beside);
  const int above_points = HintPointSize(above);
  // The larger text wins: 12 points beside against 16 above puts the icons above. At equal sizes
  // the lower strip wins, and at equal heights the icons stay beside the hints.
  if (above_points != beside_points) return above_points > beside_points;
  return HeightForHints(above_points, above) < HeightForHints(beside_points, beside);
}

TfrNoteInput::HintRoom TfrNoteInput::HintRoomAt(int width) const {
  if (IconsAboveAt(width)) return {std::max(1, StackedRoomWidth(width)), kIconArea};
  return {std::max(1, TextRoomWidth(width)), 0};
}

int TfrNoteInput::HintPointSize(const HintRoom& room) const {
  int points = std::max(kLeastHintPoints, font().pointSize());
  // A word wider than the room would break inside, or the lines would make
  // the strip taller than its page has room for: the hints are set smaller,
  // down to the least size.
  const auto fits = [&](int size) {
    return HintWordsFit(size, room.width) &&
           (mostHeight_ <= 0 || HeightForHints(size, room) <= mostHeight_);
  };
  while (points > kLeastHintPoints && !fits(points)) --points;
  // The least size is taken even when the hints do not fit at it.
  return points;
}

QFont TfrNoteInput::HintFont(bool bold) const {
  // Goes by the same steps as heightForWidth, so the text is painted at the size the height was
  // measured for.
  QFont font("Liberation Sans", HintPointSize(HintRoomAt(width())));
  font.setBold(bold);
  return font;
}

QRect TfrNoteInput::TextRoom() const {
  return MiddleArea().adjusted(kTextMargin, 0, -kTextMargin, 0);
}

int TfrNoteInput::HeightForHints(int points, const HintRoom& room) const {
  QFont bold("Liberation Sans", points);
  bold.setBold(true);
  int needed = 2 * QFontMetrics(bold).height();
  for (const HintSet& set : kHintSets) {
    QFont font("Liberation Sans", points);
    font.setBold(set.bold);
    std::vector<QStringList> blocks;
    for (const char* key : set.keys)
      blocks.push_back(key != nullptr
                           ? WrapLines(QString::fromStdString(Translate(key)), font, room.width)
                           : QStringList{QString()});
    needed = std::max(needed, BlockHeight(blocks, QFontMetrics(font)));
  }
  // With needed at 50 the strip is 58 high with the icons beside the hints and 94 with them above;
  // with 30 the sum beside is 38 and 48 is used.
  return std::max(48, room.icons + needed + 8);
}

int TfrNoteInput::heightForWidth(int width) const {
  const HintRoom room = HintRoomAt(width);
  return HeightForHints(HintPointSize(room), room);
}

void TfrNoteInput::SetMostHeight(int pixels) {
  if (pixels == mostHeight_) return;
  mostHeight_ = pixels;
  FitHeight();
  updateGeometry();
  update();
}

QSize TfrNoteInput::sizeHint() const {
  return {320, heightForWidth(320)};
}

void TfrNoteInput::FitHeight() {
  // Works only where the owner fixed the height; otherwise the height is left alone.
  if (minimumHeight() != maximumHeight()) return;
  // A height this method did not set is the owner's and is kept as the floor. An owner's 48 with
  // hints needing 70 gives 70; when they later need 40, the strip goes back to 48.
  if (maximumHeight() != fittedHeight_) ownerHeight_ = maximumHeight();
  fittedHeight_ = std::max(ownerHeight_, heightForWidth(width()));
  if (fittedHeight_ != maximumHeight()) setFixedHeight(fittedHeight_);
}

// A larger text size or another language's hints make the strip taller
// where its owner fixed a height, so that every line of hints stays whole.
void TfrNoteInput::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() != QEvent::FontChange && e->type() != QEvent::LanguageChange) return;
  noteFontSize_ = 0;
  FitHeight();
  updateGeometry();
  update();
}

void TfrNoteInput::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // A change of height alone, such as FitHeight's own, needs no new measuring.
  if (e->size().width() != e->oldSize().width()) FitHeight();
}

void TfrNoteInput::paintEvent(QPaintEvent*) {
  painted_.clear();
  drawn_.clear();
  QPainter p(this);
  p.fillRect(rect(), kFrameColor);
  p.setPen(IsInputActive() ? kRunningBorder : kIdleBorder);
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  const int mid = height() / 2;
  const int kind = GetInputKind();
  if (kind == 2 || kind == 3) {
    const std::string levels = PRGetLevels(width(), height());
    p.setPen(QColor(0, 255, 0));
    QPoint last(0, mid);
    for (int x = 0; x < static_cast<int>(levels.size()); ++x) {
      // One byte per pixel column, with 100 on the middle line: at mid 24 a byte of 110 is drawn
      // at 34. The cast keeps bytes above 127 from turning negative.
      const QPoint next(x, static_cast<unsigned char>(levels[x]) + mid - 100);
      p.drawLine(last, next);
      last = next;
    }
    if (static_cast<int>(levels.size()) < width()) {
      p.setPen(Qt::white);
      p.drawLine(QPoint(static_cast<int>(levels.size()), mid), QPoint(width() - 1, mid));
    }
  }
  PaintHints(p);
  if (kind == 4) {
    const QRect icon = IconSquare(MikeArea()).translated(-MikeArea().left() + 2, 0);
    DrawSvgGlyph(kMidiSvg, p, ToTRect(icon), clDefault, RGBToColor(0, 255, 0));
    if (currentNote_ <= 10) PaintHintSet(p, kHintMidiIn, QColor(0, 255, 0));
  }
  if (IsInputActive() && currentNote_ > 10) {
    std::string name;
    GetNoteName(currentNote_, true, true, name);
    if (noteFontSize_ == 0) {
      noteFontSize_ = 14;
      QFont probe("Liberation Sans", noteFontSize_);
      probe.setBold(true);
      // The size grows by 2 until a line is taller than nine tenths of the strip, 43 pixels at a
      // height of 48, or the size reaches 200. The result is kept until changeEvent sets it back
      // to 0.
      while (QFontMetrics(probe).height() <= height() * 9 / 10 && noteFontSize_ < 200)
        probe.setPointSize(noteFontSize_ += 2);
    }
    PaintText(p, "  " + name + "  ", Qt::red, true, noteFontSize_);
  }
  if (!IsInputActive()) PaintIcons(p);
  // Drawn last, so that the mark lies over everything else.
  if (hasFocus()) DrawFocusMark(p, rect());
}

}  // namespace orv
