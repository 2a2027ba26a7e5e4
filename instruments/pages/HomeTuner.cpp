/*
 * Builds a scrolling page that sets the tuning of A4 and plays reference notes from a keyboard
 * view. Slider and radio changes go through OnTuningChange into the tuner settings, and
 * RefreshDisplay then redraws from the controls. A keyboard click fills queue_, which Timer1 plays
 * note by note, while btnA4Click sounds its note directly without the timer. Both call Stop first,
 * which clears queue_, sounding_ and the two deadlines. FrameResized recomputes the layout after a
 * change of size, text or tuning. InitFrame must build the form before the keyboard and the
 * settings, which use its widgets.
 */
#include "instruments/pages/HomeTuner.h"

#include <QEvent>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>

#include "drawing/NumberSpinner.h"
#include "drawing/TextSizedIndicators.h"
#include "foundation/AppStrings.h"
#include "foundation/Clock.h"
#include "foundation/Timer.h"
#include "instruments/VKeyboard2.h"
#include "instruments/pages/TunerSettings.h"
#include "platform/WidgetAlign.h"
#include "platform/html/HtmlView.h"
#include "shell/FontSizes.h"
#include "shell/Theme.h"
#include "sound/BassSynth.h"
#include "sound/CourseSynth.h"

namespace orv {

namespace {

constexpr int kLowestKey = 21;
constexpr int kHighestKey = 100;
constexpr int kNormalSpeed = 10000;
constexpr int kChannelVolumePercent = 100;
constexpr int kDefaultRepeats = 3;
// Equal temperament ratios: 2^(1/12), 2^(1/120) and 2^(1/1200). Twelve semitones multiply to 2, an
// octave, and ten steps of ten cents make one semitone.
constexpr double kSemitone = 1.059463094;
constexpr double kTenCents = 1.005792941;
constexpr double kCent = 1.000577789;
const char* const kFontName = "Tahoma";
const char* const kSilver = "#C0C0C0";
const char* const kBlack = "#000000";
const char* const kGreen = "#008000";
// The headings' text sizes above the page's.
constexpr int kHeadingLarger = 6;
constexpr int kNoteLarger = 2;
constexpr int kOptionsGap = 16;
// A heading whose longest word is wider than the page takes a smaller size,
// down to this one.
constexpr int kLeastHeadingSize = 8;
// A bar the mouse can still set: a few pixels for each of its steps.
constexpr int kSliderMinWidth = 160;
// What the helper's keyboard offers, by mouse and by keys.
const char* const kKeyboardHint =
    "Click a key of the keyboard, or choose one with the arrow keys and press Space, to hear its "
    "note and tune your instrument to it";

void SetWhite(QWidget* widget) {
  // A child widget shows its parent's background unless it fills its own, so the palette colour
  // alone would not appear.
  widget->setAutoFillBackground(true);
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, Qt::white);
  widget->setPalette(palette);
}

void SetTextColor(QWidget* widget, const QColor& color) {
  QPalette palette = widget->palette();
  // RefreshDisplay calls this for four labels at a time; an unchanged colour returns here without
  // a palette change and its repaint.
  if (palette.color(QPalette::WindowText) == color) return;
  palette.setColor(QPalette::WindowText, color);
  widget->setPalette(palette);
}

QLabel* MakeLabel(QWidget* parent, const std::string& text, int pixel_size, bool bold,
                  const char* color) {
  auto* label = new QLabel(QString::fromStdString(text), parent);
  QFont font(kFontName);
  // A pixel_size of 0 keeps the font's point size. FitHeading and CreateTuningSettings read that
  // size, and Qt reports -1 for a font set in pixels.
  if (pixel_size > 0) font.setPixelSize(pixel_size);
  font.setBold(bold);
  label->setFont(font);
  if (color != nullptr) SetTextColor(label, QColor(color));
  return label;
}

// Docks Widget at the top below every top-docked sibling made before it: the
// docking places its children in the order of their positions.
void DockTop(QWidget* widget) {
  int below = 0;
  for (QObject* object : widget->parentWidget()->children()) {
    auto* sibling = qobject_cast<QWidget*>(object);
    if (sibling != nullptr && sibling != widget && GetAlign(sibling) == TAlign::alTop)
      below = std::max(below, sibling->y() + sibling->height() + 1);
  }
  // The move comes before SetAlign because the docking goes by position. The first widget lands at
  // 0; below one that is 99 high at 0, the next lands at 100.
  widget->move(0, below);
  SetAlign(widget, TAlign::alTop);
  // White with the form's own text colours, whatever the colour scheme.
  SetThemeMode(widget, 2);
}

// A heading of the page: centred across the page, docked at the top, its
// text Larger points above the page's text size (wrapped when the page is
// narrower than the text).
QLabel* MakeHeading(QWidget* parent, const std::string& text, int larger, bool bold,
                    const char* color) {
  QLabel* label = MakeLabel(parent, text, 0, bold, color);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  // Fixed before docking, since the next DockTop reads this height to place its widget below.
  // FitHeading replaces it once the page width is known.
  label->setFixedHeight(label->sizeHint().height());
  SetFontSizeRule({}, label, kFontKeyIdentity, nullptr, 0, larger, nullptr);
  DockTop(label);
  return label;
}

// A height of 0 leaves the height open, to be set by the docking or by ArrangeTuningSettings. Top
// panels stack in the order they are made.
QWidget* MakePanel(QWidget* parent, int height, TAlign align) {
  auto* panel = new QWidget(parent);
  // The panel's address makes the name differ from that of every other living panel.
  panel->setObjectName(QString("pnl%1").arg(reinterpret_cast<quintptr>(panel)));
  panel->setAutoFillBackground(true);
  QPalette palette = panel->palette();
  palette.setColor(QPalette::Window, Qt::white);
  panel->setPalette(palette);
  if (height > 0) panel->setFixedHeight(height);
  if (align == TAlign::alTop)
    DockTop(panel);
  else
    SetAlign(panel, align);
  return panel;
}

QSlider* MakeTrackBar(QWidget* parent, int low, int high, int tick) {
  auto* bar = new QSlider(Qt::Horizontal, parent);
  bar->setRange(low, high);
  // Page Up and Page Down move the value by 1, just like the arrow keys.
  bar->setPageStep(1);
  bar->setSingleStep(1);
  bar->setTickInterval(tick);
  bar->setTickPosition(QSlider::TicksBelow);
  return bar;
}

// "+3", "0", "-20".
QString SignedText(int value) {
  return value > 0 ? QString("+%1").arg(value) : QString::number(value);
}

void SetTextIfChanged(QLabel* label, const QString& text) {
  if (label->text() != text) label->setText(text);
}

}  // namespace

// Works in cents: whole semitones first, downwards when negative, then tens, then single cents,
// always multiplying up from the semitone below. For -1 semitone and +30 cents, n is -70; one
// division gives about 415.30 and n = 30, and three steps of ten cents give "422.56".
std::string A4FrequencyText(int semitones, int cents) {
  double frequency = 440.0;
  int n = semitones * 100 + cents;
  while (n < 0) {
    frequency /= kSemitone;
    n += 100;
  }
  while (n >= 100) {
    frequency *= kSemitone;
    n -= 100;
  }
  while (n > 9) {
    frequency *= kTenCents;
    n -= 10;
  }
  while (n > 0) {
    frequency *= kCent;
    n -= 1;
  }
  // The default rounding mode: to the nearest, halves to even.
  const long long hundredths = std::llrint(frequency * 100);
  std::string digits = std::to_string(hundredths);
  // Keeps a digit before the point for values under 1: 7 becomes "007" and then "0.07", while
  // 44000 becomes "440.00" without padding.
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  digits.insert(digits.size() - 2, ".");
  return digits;
}

TOrvHomeTuner::TOrvHomeTuner(QWidget* owner) : TOrvModule(owner) {}

TOrvHomeTuner::~TOrvHomeTuner() = default;

TOrvHomeTuner* TOrvHomeTuner::CreateTuner(QWidget* owner) {
  return MakeFrame<TOrvHomeTuner>(owner);
}

// ---- form ----

void TOrvHomeTuner::CreateForm() {
  // The page is white; the scheme still reaches its HTML view.
  SetThemeMode(this, 1);
  SetWhite(this);
  Scroller = new QScrollArea(this);
  Scroller->setObjectName(QStringLiteral("Scroller"));
  Scroller->setFrameShape(QFrame::NoFrame);
  // FrameResized keeps the content as wide as the viewport, so there is nothing to scroll
  // sideways.
  Scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // FitContent sets the size of Content itself, and the scroll area must not override it.
  Scroller->setWidgetResizable(false);
  // The page scrolls to the control the keyboard goes to; the scroller
  // itself is no stop of Tab.
  Scroller->setFocusPolicy(Qt::NoFocus);
  Scroller->viewport()->installEventFilter(this);
  SetWhite(Scroller->viewport());
  // Made without a parent; setWidget below hands its ownership to the scroll area.
  Content = new QWidget;
  Content->setObjectName(QStringLiteral("Content"));
  SetWhite(Content);
  Scroller->setWidget(Content);
  SetAlign(Scroller, TAlign::alClient);
  // From here the order of creation is the order on the page, because DockTop puts each part below
  // those already made.
  lbUtSettings = MakeHeading(Content, Translate("Tuning Settings"), kHeadingLarger, true, nullptr);
  lbUtApplied = MakeHeading(
      Content, Translate("This tuning will be applied to all drills and tools in the program"),
      kNoteLarger, false, kGreen);
  CreateTuningSettings();
  lbUtHelper = MakeHeading(Content, Translate("Tuning Helper"), kHeadingLarger, true, nullptr);
  lbUtClick = MakeHeading(Content, Translate(kKeyboardHint), kNoteLarger, false, kGreen);
  Panel5 = MakePanel(Content, 189, TAlign::alTop);
  CreateOptions();
  // Every text follows the text size; the parts take the room it needs.
  SetFontSizeRule(
      {}, this, kFontKeyIdentity, [this](QWidget*) { FitToText(); }, 0, 0,
      [](int size) { return size; });
  Timer1 = new TTimer(this);
  Timer1->SetInterval(kTickMs);
  // Stays off until KeyboardNoteEvent turns it on. The handler compares the clock with deadlines,
  // so the interval sets only how finely they are checked, not how long a note lasts.
  Timer1->SetEnabled(false);
  Timer1->OnTimer = [this] { Timer1Timer(); };
}

void TOrvHomeTuner::CreateTuningSettings() {
  pnlTuningSettings = MakePanel(Content, 99, TAlign::alTop);
  pnlMode = MakePanel(pnlTuningSettings, 0, TAlign::alLeft);
  auto* mode = new QVBoxLayout(pnlMode);
  mode->setContentsMargins(16, 4, 4, 4);
  lbUtA4 = MakeLabel(pnlMode, Translate("A4 tuning"), 0, true, nullptr);
  // Adding the two radio buttons to the layout below gives them pnlMode as parent, and sharing a
  // parent is what makes them exclusive.
  cbxTunerModeCP = new QRadioButton(QString::fromStdString(Translate("Concert Pitch: 440 Hz")));
  cbxTunerModeUser = new QRadioButton(QString::fromStdString(Translate("User: ")));
  cbxTunerModeCP->setChecked(true);
  for (QRadioButton* radio : {cbxTunerModeCP, cbxTunerModeUser}) UseTextSizedIndicator(radio);
  for (QWidget* w : {static_cast<QWidget*>(lbUtA4), static_cast<QWidget*>(cbxTunerModeCP),
                     static_cast<QWidget*>(cbxTunerModeUser)}) {
    // Changes only the font family: point size and weight are carried over, so lbUtA4 stays bold.
    w->setFont(QFont(kFontName, w->font().pointSize(), w->font().weight()));
    mode->addWidget(w);
  }

  pnlOffsets = MakePanel(pnlTuningSettings, 0, TAlign::alClient);
  QWidget* offsets = pnlOffsets;
  auto* grid = new QGridLayout(offsets);
  grid->setContentsMargins(4, 4, 16, 4);
  lbSemitonesTitle = MakeLabel(offsets, Translate("Semitones"), 0, false, kBlack);
  tbSemitones = MakeTrackBar(offsets, -5, 5, 1);
  lbSemitonesValue = MakeLabel(offsets, "0", 0, false, kBlack);
  lbCentsTitle = MakeLabel(offsets, Translate("Cents"), 0, false, kBlack);
  tbCents = MakeTrackBar(offsets, -50, 50, 10);
  lbCentsValue = MakeLabel(offsets, "0", 0, false, kBlack);
  btnA4 = new QPushButton(QString::fromStdString(Translate("A4: 440 Hz")), offsets);
  btnUtStop = new QPushButton(QString::fromStdString(Translate("Stop")), offsets);
  // Room for the widest value, such as "-50", keeps the bars from changing length as the numbers
  // change.
  for (QLabel* value : {lbSemitonesValue, lbCentsValue}) value->setMinimumWidth(40);
  for (QSlider* bar : {tbSemitones, tbCents}) bar->setMinimumWidth(kSliderMinWidth);
  // The grid is still empty, which makes this call place the widgets even if the stored flag
  // already matches.
  ArrangeOffsets(false);

  // Each connection passes its own control as the sender, by which OnTuningChange knows what to
  // store and whether to stop the note.
  QObject::connect(tbSemitones, &QSlider::valueChanged, this,
                   [this] { OnTuningChange(tbSemitones); });
  QObject::connect(tbCents, &QSlider::valueChanged, this, [this] { OnTuningChange(tbCents); });
  // clicked comes only from the user, not from setChecked, so LoadSettings does not set it off. A
  // switch also gives one call, where toggled would fire for both buttons.
  QObject::connect(cbxTunerModeCP, &QRadioButton::clicked, this,
                   [this] { OnTuningChange(cbxTunerModeCP); });
  QObject::connect(cbxTunerModeUser, &QRadioButton::clicked, this,
                   [this] { OnTuningChange(cbxTunerModeUser); });
  QObject::connect(btnA4, &QPushButton::clicked, this, [this] { btnA4Click(); });
  QObject::connect(btnUtStop, &QPushButton::clicked, this, [this] { btnUtStopClick(); });
}

void TOrvHomeTuner::CreateOptions() {
  pnlOptions = MakePanel(Content, 223, TAlign::alTop);
  AutoRep = new TCustomNumberSpinner(pnlOptions);
  AutoRep->SetCaption(Translate(" Repeat notes {1} times"));
  AutoRep->SetNumberMin(0);
  AutoRep->SetNumberMax(10);
  AutoRep->IncSize = 1;
  AutoRep->setFont(QFont(kFontName));
  AutoRep->WrapsCaption = true;
  AutoRep->move(0, kOptionsGap);
  AutoRep->SetDisabled(true);
  // Assigned after the limits and the starting state, so that setting those up cannot reach
  // AutoRepChange and be written to the settings.
  AutoRep->OnChange = [this](QObject*) { AutoRepChange(); };
  btnTunerStopRound = new QPushButton(QString::fromStdString(Translate("Stop")), pnlOptions);
  QObject::connect(btnTunerStopRound, &QPushButton::clicked, this,
                   [this] { btnTunerStopRoundClick(); });
}

// ---- start and end ----

void TOrvHomeTuner::InitFrame() {
  // First, because CreateKeyboard needs Panel5, the tab order needs btnUtStop, and LoadSettings
  // fills the controls.
  CreateForm();
  CreateKeyboard(Panel5, kLowestKey, kHighestKey);
  if (TVKeyboard2* keyboard = KeyboardView()) {
    keyboard->Hover = true;
    // The keyboard plays by keys too: a stop of Tab where it stands, after
    // the offsets; the arrows move from A4 and Space or Return sound a key.
    keyboard->setFocusPolicy(Qt::StrongFocus);
    keyboard->SetKeyCursor(kA4);
    QWidget::setTabOrder(btnUtStop, keyboard);
  }
  EnsureHtmlView();
  // The view fills what the parts leave, below them in the content.
  if (HtmlView* view = htmlView()) {
    view->setParent(Content);
    SetAlign(view, TAlign::alClient);
    // It holds no link and nothing to scroll: no stop of Tab.
    view->setFocusPolicy(Qt::NoFocus);
    view->show();
  }
  AutoRep->SetCanDisable(true);
  LoadSettings();
  // Measures after loading, when the frequency texts and the repeat count hold their real values.
  FitToText();
  TOrvModule::InitFrame();
}

void TOrvHomeTuner::LoadSettings() {
  // Holds off the change handlers while the controls are filled. Otherwise setting the first bar
  // would store the concert pitch choice from a radio button that has not been loaded yet.
  Updating updating(this);
  TTunerSettings* settings = TunerSettings();
  if (settings != nullptr) {
    tbSemitones->setValue(settings->GetTuningSemitones());
    tbCents->setValue(settings->GetTuningCents());
    (settings->GetConcertPitch() ? cbxTunerModeCP : cbxTunerModeUser)->setChecked(true);
  }
  RefreshDisplay();
  const std::string repeat = settings != nullptr ? settings->GetOption("TuningRep") : std::string();
  // Only a stored "1" turns repeating on; no settings or an empty option leave it off.
  AutoRep->SetDisabled(repeat != "1");
  int repeats = 0;
  if (settings != nullptr) {
    try {
      // stoi throws on an empty string, on text without a leading number and on overflow; each
      // ends as 0 and so as the default below.
      repeats = std::stoi(settings->GetOption("TuningReps"));
    } catch (const std::exception&) {
      repeats = 0;
    }
  }
  // A stored "5" gives 5; "1", "0" or an unreadable value gives kDefaultRepeats, which is 3.
  AutoRep->SetNumber(repeats > 1 ? repeats : kDefaultRepeats);
}

void TOrvHomeTuner::DoneFrame() {
  // Stopped before the base class closes the frame, so no later tick starts a note or marks a key.
  if (Timer1 != nullptr) Timer1->SetEnabled(false);
  queue_.clear();
  TOrvModule::DoneFrame();
}

// ---- handlers ----

void TOrvHomeTuner::OnTuningChange(QObject* sender) {
  // Drops signals raised while LoadSettings fills the controls. A null sender still passes: it
  // stores the pitch choice, stops the note and applies the tuning.
  if (IsUpdating() && sender != nullptr) return;
  TTunerSettings* settings = TunerSettings();
  if (settings != nullptr) {
    // An offset is written only when its own bar was the sender, while the concert pitch choice is
    // written on each call.
    if (sender == tbSemitones) settings->SetTuningSemitones(tbSemitones->value());
    if (sender == tbCents) settings->SetTuningCents(tbCents->value());
    settings->SetConcertPitch(cbxTunerModeCP->isChecked());
  }
  // A new cent offset bends a sounding note; anything else ends it.
  if (sender != tbCents) Stop();
  if (settings != nullptr) settings->ApplyTuning();
  RefreshDisplay();
}

void TOrvHomeTuner::btnA4Click() {
  Stop();
  PrepareChannel();
  queue_.clear();
  // Set by hand since no timer runs here. The note is not released until something calls Stop, and
  // ResetPlayback clears the marks only when sounding_ is not 0.
  sounding_ = kA4;
  if (TCourseSynth* synth = CurrentSynth()) {
    synth->Stop();
    synth->Play(kNormalSpeed);
  }
  SendNote(kA4, kVelocity);
  UpdateMarks();
}

void TOrvHomeTuner::AutoRepChange() {
  if (IsUpdating()) return;
  TTunerSettings* settings = TunerSettings();
  if (settings == nullptr) return;
  settings->SetOption("TuningRep", AutoRep->Disabled() ? "0" : "1");
  // The count is stored even with repeating off, and LoadSettings reads it in both states, so it
  // is there when repeating is turned on again.
  settings->SetOption("TuningReps", std::to_string(AutoRep->Number()));
}

// Works from two deadlines in milliseconds, where 0 means nothing is due. With three notes queued,
// three passes kNoteMs apart each start one, releasing the one before; a fourth only releases the
// last.
void TOrvHomeTuner::Timer1Timer() {
  const int64_t now = GetTickCount64();
  // The mark has a deadline of its own, apart from the one that releases the note.
  if (mark_clear_time_ != 0 && now >= mark_clear_time_) {
    mark_clear_time_ = 0;
    ClearMarks();
  }
  if (next_note_time_ == 0 || now < next_note_time_) return;
  // Cleared before the queue is checked, so that an empty queue leaves nothing due and later ticks
  // return early.
  next_note_time_ = 0;
  if (sounding_ != 0) {
    SendNote(sounding_, 0);
    sounding_ = 0;
  }
  if (queue_.empty()) return;
  // Notes are kept as chars; going through unsigned char makes the result independent of whether
  // char is signed.
  const int note = static_cast<unsigned char>(queue_.front());
  queue_.erase(0, 1);
  SendNote(note, kVelocity);
  sounding_ = note;
  if (TVKeyboard2* keyboard = KeyboardView()) {
    keyboard->SetKeyMark(note, kMark);
    keyboard->Repaint();
  }
  // Counted from now rather than from the old deadline, so a late tick delays the rest instead of
  // shortening this note. It is set for the last note too, which is how that one gets released.
  next_note_time_ = now + kNoteMs;
  mark_clear_time_ = now + kMarkMs;
}

// ---- display ----

int64_t TOrvHomeTuner::Notify(QObject*, int64_t, int64_t) {
  RefreshDisplay();
  return 0;
}

void TOrvHomeTuner::RefreshDisplay() {
  const bool concert = cbxTunerModeCP->isChecked();
  const QColor color(concert ? kSilver : kBlack);
  for (QLabel* label : {lbSemitonesTitle, lbSemitonesValue, lbCentsTitle, lbCentsValue})
    SetTextColor(label, color);
  // A disabled bar keeps its value, so switching back to the user tuning brings the earlier
  // offsets back.
  tbSemitones->setEnabled(!concert);
  tbCents->setEnabled(!concert);
  SetTextIfChanged(lbSemitonesValue, SignedText(tbSemitones->value()));
  SetTextIfChanged(lbCentsValue, SignedText(tbCents->value()));
  ShowA4Frequency();
  // The new texts may need a different width, so the parts are arranged again.
  FrameResized();
}

void TOrvHomeTuner::ShowA4Frequency() {
  const int semitones = tbSemitones->value();
  const int cents = tbCents->value();
  const std::string text = A4FrequencyText(semitones, cents);
  {
    Updating updating(this);
    std::string caption = Translate(user_caption_format_);
    // The frequency replaces "%s"; a translated caption without it is shown as it is.
    const size_t at = caption.find("%s");
    if (at != std::string::npos) caption.replace(at, 2, text);
    cbxTunerModeUser->setText(QString::fromStdString(caption));
  }
  // The button names the pitch in force: "440 Hz" at concert pitch even when the bars hold
  // offsets, which the radio caption still shows. In user mode, +1 semitone gives "466.16 Hz".
  const bool at_concert = cbxTunerModeCP->isChecked() || semitones * 100 + cents == 0;
  btnA4->setText(QString::fromStdString(at_concert ? "440 Hz" : text + " Hz"));
}

void TOrvHomeTuner::TranslatePage() {
  TOrvModule::TranslatePage();
  // AutoRep is made after the labels in the table below, so once it exists they do too; before
  // that there is nothing to translate.
  if (AutoRep == nullptr) return;
  const std::pair<QLabel*, const char*> labels[] = {
      {lbUtSettings, "Tuning Settings"},
      {lbUtApplied, "This tuning will be applied to all drills and tools in the program"},
      {lbUtHelper, "Tuning Helper"},
      {lbUtClick, kKeyboardHint},
      {lbUtA4, "A4 tuning"},
      {lbSemitonesTitle, "Semitones"},
      {lbCentsTitle, "Cents"}};
  for (const auto& [label, text] : labels) label->setText(QString::fromStdString(Translate(text)));
  cbxTunerModeCP->setText(QString::fromStdString(Translate("Concert Pitch: 440 Hz")));
  btnUtStop->setText(QString::fromStdString(Translate("Stop")));
  btnTunerStopRound->setText(QString::fromStdString(Translate("Stop")));
  AutoRep->SetCaption(Translate(" Repeat notes {1} times"));
  // The user caption and the A4 button contain a number, so they are rebuilt here rather than
  // taken from the table.
  ShowA4Frequency();
  FitToText();
}

// Title, bar, value, button: OffsetsWidth and ArrangeOffsets rely on this column order.
std::array<std::array<QWidget*, 4>, 2> TOrvHomeTuner::OffsetRows() const {
  return {{
      {lbSemitonesTitle, tbSemitones, lbSemitonesValue, btnA4},
      {lbCentsTitle, tbCents, lbCentsValue, btnUtStop},
  }};
}

// Finds the least width of either arrangement without touching the grid, so both can be tried
// before choosing. With columns of 60, 160, 40 and 80 and a spacing of 6, the controls need 292;
// titles beside them make 358, titles above leave 292, and the margins add 20.
int TOrvHomeTuner::OffsetsWidth(bool titles_above) const {
  const auto least = [](const QWidget* widget) {
    return std::max(widget->minimumWidth(), widget->minimumSizeHint().width());
  };
  std::array<int, 4> columns{};
  for (const auto& row : OffsetRows())
    for (size_t i = 0; i < row.size(); ++i) columns[i] = std::max(columns[i], least(row[i]));
  auto* grid = static_cast<QGridLayout*>(pnlOffsets->layout());
  // Qt can report -1 where the style spaces widgets pair by pair; that counts as 0.
  const int spacing = std::max(0, grid->horizontalSpacing());
  const QMargins margins = grid->contentsMargins();
  const int controls = columns[1] + columns[2] + columns[3] + 2 * spacing;
  const int inner = titles_above ? std::max(columns[0], controls) : columns[0] + spacing + controls;
  return margins.left() + inner + margins.right();
}

void TOrvHomeTuner::ArrangeOffsets(bool titles_above) {
  auto* grid = static_cast<QGridLayout*>(pnlOffsets->layout());
  // Resizing calls this often; the grid is rebuilt only when the arrangement changes or nothing
  // has been placed yet.
  if (titles_above == offset_titles_above_ && grid->count() > 0) return;
  offset_titles_above_ = titles_above;
  const auto rows = OffsetRows();
  for (const auto& row : rows)
    for (QWidget* widget : row) grid->removeWidget(widget);
  // Each offset's title beside its bar, or on a line of its own above it.
  const int lines = titles_above ? 2 : 1;
  const int first = titles_above ? 0 : 1;
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto& [title, bar, value, button] = rows[i];
    // With titles above, the titles take rows 0 and 2 and the bars rows 1 and 3; beside, each
    // offset has one row, 0 or 1, and its bar starts in column 1.
    const int row = static_cast<int>(i) * lines;
    if (titles_above)
      grid->addWidget(title, row, 0, 1, 3);
    else
      grid->addWidget(title, row, 0);
    const int below = row + lines - 1;
    grid->addWidget(bar, below, first);
    grid->addWidget(value, below, first + 1);
    grid->addWidget(button, below, first + 2);
  }
  // Goes over all columns, since the stretch set for the other arrangement would otherwise stay on
  // its old column.
  for (int column = 0; column < grid->columnCount(); ++column)
    grid->setColumnStretch(column, column == first ? 1 : 0);
}

void TOrvHomeTuner::ArrangeTuningSettings() {
  const QSize mode = pnlMode->layout()->sizeHint();
  const int page = Content->width();
  // The widest arrangement that fits: the offsets beside the mode choice,
  // below it, beside it with their titles above their bars, below it so.
  bool beside = mode.width() + OffsetsWidth(false) <= page;
  const bool titles_above = !beside && OffsetsWidth(false) > page;
  if (titles_above) beside = mode.width() + OffsetsWidth(true) <= page;
  ArrangeOffsets(titles_above);
  // Read after ArrangeOffsets, because the height depends on the arrangement just chosen.
  const QSize offsets = pnlOffsets->layout()->sizeHint();
  if (beside) {
    // setFixedHeight in the stacked case set both limits; they are opened again so that the
    // docking can stretch the panel. The stacked case does the same for the width.
    pnlMode->setMinimumHeight(0);
    pnlMode->setMaximumHeight(QWIDGETSIZE_MAX);
    pnlMode->setFixedWidth(mode.width());
    if (GetAlign(pnlMode) != TAlign::alLeft) SetAlign(pnlMode, TAlign::alLeft);
    pnlTuningSettings->setFixedHeight(std::max(mode.height(), offsets.height()));
    return;
  }
  pnlMode->setMinimumWidth(0);
  pnlMode->setMaximumWidth(QWIDGETSIZE_MAX);
  pnlMode->setFixedHeight(mode.height());
  if (GetAlign(pnlMode) != TAlign::alTop) SetAlign(pnlMode, TAlign::alTop);
  pnlTuningSettings->setFixedHeight(mode.height() + offsets.height());
}

void TOrvHomeTuner::FitContent() {
  if (Content == nullptr) return;
  const int width = Scroller->viewport()->width();
  int parts = 0;
  for (QObject* object : Content->children()) {
    auto* part = qobject_cast<QWidget*>(object);
    // Only top-docked parts count; the HTML view fills the rest and must not add to the sum.
    // isHidden ignores hidden ancestors, so this also works while the page is not on screen.
    if (part != nullptr && !part->isHidden() && GetAlign(part) == TAlign::alTop)
      parts += part->height();
  }
  // In a viewport 700 high, parts of 620 give 700 and leave 80 for the HTML view; parts of 900
  // give 900, and the page scrolls.
  const QSize size(width, std::max(Scroller->viewport()->height(), parts));
  if (Content->size() != size) Content->resize(size);
}

bool TOrvHomeTuner::eventFilter(QObject* watched, QEvent* event) {
  // A scroll bar that comes or goes changes the content's width.
  if (Scroller != nullptr && watched == Scroller->viewport() && event->type() == QEvent::Resize)
    FrameResized();
  return TOrvModule::eventFilter(watched, event);
}

void TOrvHomeTuner::FitToText() {
  if (AutoRep == nullptr) return;
  const int line = AutoRep->OneLineHeight();
  // ArrangeRepeatRow reckons with two buttons of exactly this width.
  AutoRep->SetButtonWidth(line);
  btnTunerStopRound->resize(btnTunerStopRound->sizeHint().expandedTo(QSize(100, line)));
  FrameResized();
}

void TOrvHomeTuner::FitHeading(QLabel* heading, int page) {
  // The size the text size gives it, smaller where one word is wider than the page.
  const TFontSizeRule* rule = FindFontSizeRule(heading);
  // Starts from the rule's size, not the current font's, which an earlier narrow page may have
  // reduced; this lets the heading grow back.
  const int wanted = rule != nullptr ? ComputeRuleSize(*rule, Content->font().pointSize())
                                     : heading->font().pointSize();
  QFont font = heading->font();
  font.setPointSize(std::max(kLeastHeadingSize, wanted));
  // Measures the pieces between possible line breaks, without the spaces at their ends, which do
  // not count when a line wraps.
  const auto widest_word = [&heading](const QFont& in) {
    const QFontMetrics metrics(in);
    const QString text = heading->text();
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    int widest = 0;
    for (qsizetype start = 0; breaks.toNextBoundary() >= 0; start = breaks.position())
      widest = std::max(
          widest, metrics.horizontalAdvance(text.mid(start, breaks.position() - start).trimmed()));
    return widest;
  };
  const int room = std::max(1, page);
  // Shrinks in proportion and measures again: at size 20 with a word of 300 in a room of 200, the
  // next size is min(19, 13) = 13. Taking off at least 1 each time makes the loop end, at
  // kLeastHeadingSize at the latest.
  for (int widest = widest_word(font); widest > room && font.pointSize() > kLeastHeadingSize;
       widest = widest_word(font))
    font.setPointSize(std::max(kLeastHeadingSize,
                               std::min(font.pointSize() - 1, font.pointSize() * room / widest)));
  if (heading->font() != font) heading->setFont(font);
  // Its lines take their height.
  const QFontMetrics metrics(font);
  const QRect lines = metrics.boundingRect(QRect(0, 0, room, 0), Qt::AlignCenter | Qt::TextWordWrap,
                                           heading->text());
  // A third of a line is added as air around the text.
  const int height = lines.height() + metrics.height() / 3;
  if (heading->height() != height) heading->setFixedHeight(height);
}

void TOrvHomeTuner::ArrangeRepeatRow(int page) {
  // The spinner: its check box, its caption and its two buttons side by
  // side, no wider than the page, its caption on more lines where it must.
  const int line = AutoRep->OneLineHeight();
  const QFontMetrics metrics(AutoRep->font());
  const QString caption = QString::fromStdString(AutoRep->GetCaptionText());
  // One line height for the check box, the caption, two buttons each a line height wide, and two
  // average characters to spare.
  const int one_line =
      line + metrics.horizontalAdvance(caption) + 2 * line + metrics.averageCharWidth() * 2;
  AutoRep->resize(std::min(one_line, page), line);
  // The width is set first, since the caption's line count depends on it. With a line of 30, a
  // text height of 18 and three caption lines of 54, the height becomes 54 + 30 - 18 = 66.
  AutoRep->resize(AutoRep->width(),
                  std::max(line, AutoRep->CaptionLinesHeight() + line - metrics.height()));
  // Centred, with its Stop button beside it, or below it where both do not fit.
  QPushButton* stop = btnTunerStopRound;
  const int row = AutoRep->width() + kOptionsGap + stop->width();
  const int top = kOptionsGap;
  int bottom = 0;
  if (row <= page) {
    // Centres the spinner alone, but moves it left when Stop would pass the edge. With a spinner
    // of 300 and a Stop of 100, the row is 416: a page of 600 gives x = 150, a page of 450 gives
    // 34, and Stop then ends at 450.
    AutoRep->move(std::max(0, std::min((page - AutoRep->width()) / 2, page - row)), top);
    stop->move(AutoRep->x() + AutoRep->width() + kOptionsGap,
               top + (AutoRep->height() - stop->height()) / 2);
    bottom = top + std::max(AutoRep->height(), stop->height());
  } else {
    AutoRep->move(std::max(0, (page - AutoRep->width()) / 2), top);
    stop->move(std::max(0, (page - stop->width()) / 2), top + AutoRep->height() + kOptionsGap);
    bottom = stop->y() + stop->height();
  }
  pnlOptions->setFixedHeight(bottom + kOptionsGap);
}

void TOrvHomeTuner::FrameResized() {
  TOrvModule::FrameResized();
  if (Content == nullptr) return;
  const int page = Scroller->viewport()->width();
  // The width goes first, as ArrangeTuningSettings reads it from Content.
  if (Content->width() != page) Content->resize(page, Content->height());
  if (pnlMode != nullptr && pnlOffsets != nullptr) ArrangeTuningSettings();
  // A heading wraps in a narrow page, smaller where one of its words is
  // wider than the page, and takes the height of its lines.
  for (QLabel* heading : {lbUtSettings, lbUtApplied, lbUtHelper, lbUtClick})
    if (heading != nullptr) FitHeading(heading, page);
  if (AutoRep != nullptr && btnTunerStopRound != nullptr) ArrangeRepeatRow(page);
  // Last, because it adds up the heights set above. Its resize can bring or remove the scroll bar,
  // which leads back here through eventFilter; sizes that already match are not set again.
  FitContent();
}

// ---- playing ----

TCourseSynth* TOrvHomeTuner::CurrentSynth() const {
  // The page's own Synth wins over the shared TheSynth. Both may be null, so callers check the
  // result.
  if (Synth != nullptr) return Synth;
  return TheSynth;
}

TVKeyboard2* TOrvHomeTuner::KeyboardView() const {
  return dynamic_cast<TVKeyboard2*>(Keyboard());
}

void TOrvHomeTuner::PrepareChannel() {
  TCourseSynth* synth = CurrentSynth();
  if (synth == nullptr) return;
  // SendNote and ResetPlayback follow the same order: origin at the current tick, then the events,
  // then SendEvents.
  synth->SetOrigin(synth->GetTick(0), 0, 0);
  synth->ProgramAtCursor(kChannel, 0, 0);
  synth->SetVolumePercent(kChannel, kChannelVolumePercent);
  synth->SendEvents();
}

void TOrvHomeTuner::SendNote(int note, int velocity) {
  TCourseSynth* synth = CurrentSynth();
  if (synth == nullptr) return;
  synth->SetOrigin(synth->GetTick(0), 0, 0);
  // A velocity of 0 releases the note, which is how Timer1Timer ends one.
  synth->NoteAtCursor(kChannel, note, 0, velocity);
  synth->SendEvents();
}

void TOrvHomeTuner::KeyboardNoteEvent(QObject*, int, int note) {
  // A click beside every key reports no note.
  if (note <= 0 || note > 127) return;
  // Ends the previous note and empties the queue first; a click during a repeat starts over
  // instead of adding to it.
  Stop();
  if (TCourseSynth* synth = CurrentSynth()) synth->Play(kNormalSpeed);
  PrepareChannel();
  // The clicked note goes in once and is then filled up to the count: 3 gives three notes, while a
  // count of 0 or repeating turned off still gives one.
  queue_.assign(1, static_cast<char>(note));
  if (!AutoRep->Disabled()) {
    while (static_cast<int>(queue_.size()) < AutoRep->Number()) queue_ += static_cast<char>(note);
  }
  // A time long past, so the first tick plays at once; 0 would mean that nothing is due.
  next_note_time_ = 1;
  Timer1->SetEnabled(true);
  UpdateMarks();
}

bool TOrvHomeTuner::Stop() {
  TOrvModule::Stop();
  TCourseSynth* synth = CurrentSynth();
  // Without a synth the result is false, but the queue, deadlines and marks are still cleared
  // below.
  const bool was_playing = synth != nullptr && synth->Stop();
  ResetPlayback();
  UpdateMarks();
  return was_playing;
}

void TOrvHomeTuner::ResetPlayback() {
  // Both deadlines go to 0 and the queue is emptied, so nothing from the old note is left for a
  // timer started later.
  next_note_time_ = 0;
  mark_clear_time_ = 0;
  if (Timer1 != nullptr) Timer1->SetEnabled(false);
  queue_.clear();
  TCourseSynth* synth = CurrentSynth();
  if (synth != nullptr) {
    // From the stream's position, so that a stopped stream releases them at once.
    synth->SetOrigin(synth->GetTick(0), 0, 0);
    synth->KeysOffAt(kChannel, 0, 0);
  }
  if (sounding_ != 0) {
    ClearMarks();
    sounding_ = 0;
  }
  if (synth != nullptr) synth->SendEvents();
}

void TOrvHomeTuner::ClearMarks() {
  if (TVKeyboard2* keyboard = KeyboardView()) keyboard->ClearKeyMarks();
}

void TOrvHomeTuner::UpdateMarks() {
  TVKeyboard2* keyboard = KeyboardView();
  if (keyboard == nullptr) return;
  // Rebuilds the marks from sounding_: all are cleared, then the sounding key, if there is one, is
  // marked again.
  keyboard->ClearKeyMarks();
  if (sounding_ != 0) keyboard->SetKeyMark(sounding_, kMark);
}

}  // namespace orv
