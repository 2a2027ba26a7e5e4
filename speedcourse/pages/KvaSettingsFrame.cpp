/*
 * Builds and runs a settings panel for the instrument, the metronome sound, the tuning, the neck
 * view and the dot style. An edit to a list, a bar or a radio item reaches ApplyChanges, which
 * writes the controls to the admin object and then refreshes the labels, the preview neck and the
 * layout. The way back, from the stored values to the controls, runs with updating_ raised, so
 * that setting a control from code isn't taken for an edit. Two tick counts, LastChange and
 * LastActivity, let ReleaseFocus and IsIdle judge how long the learner has been away. Heights
 * follow the font and the texts, so a refresh ends in a full layout pass that also decides whether
 * the panel scrolls.
 */
#include "speedcourse/pages/KvaSettingsFrame.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "drawing/FocusMark.h"
#include "drawing/TextSizedIndicators.h"
#include "foundation/AppStrings.h"
#include "foundation/Clock.h"
#include "instruments/Axe.h"
#include "instruments/AxeTypes.h"
#include "instruments/PatchNames.h"
#include "platform/WidgetAlign.h"
#include "shell/TabOrder.h"
#include "sound/CourseSynth.h"
#include "speedcourse/KvaPlayer.h"
#include "speedcourse/KvaTune.h"
#include "speedcourse/pages/ButtonCaptions.h"
#include "speedcourse/pages/KvaAdmin.h"

namespace orv {

namespace {

// Indexed by the chosen dots item, so the order must match the captions Round, Rect, Side and Off
// in TranslateTexts.
constexpr int kDotStyles[4] = {fdRoundAuto, fdRectAuto, fdSmallEdge, fdNone};
constexpr int kViewCount = 4;
constexpr int kDotsCount = 4;
// How long ReleaseFocus waits after the last change before it takes the keyboard from a list or
// bar.
constexpr int64_t kFocusReleaseMs = 5000;
constexpr int64_t kIdleMs = 30000;
constexpr int kListRows = 16;
constexpr int kMargin = 8;
constexpr int kListGap = 12;
constexpr int kGroupGap = 4;
// Kept free below the panel where it ends at its parent's bottom.
constexpr int kBottomGap = 10;
// Floor for RoomHeight, so that a panel placed low in its parent still gets a usable height.
constexpr int kLeastRoom = 100;

QString Tr(const char* text) {
  return QString::fromStdString(Translate(text));
}

// Halves round away from zero: a factor of 1.5 on a font height of 15 gives 22.5 and so 23.
int Round(double value) {
  return static_cast<int>(std::lround(value));
}

// Raises a counter for the life of a scope.
class CounterRaised {
 public:
  explicit CounterRaised(int& counter) : counter_(counter) { ++counter_; }
  ~CounterRaised() { --counter_; }
  // A copy would lower the counter at its end without having raised it.
  CounterRaised(const CounterRaised&) = delete;
  CounterRaised& operator=(const CounterRaised&) = delete;

 private:
  int& counter_;
};

// The area inside a group box's frame and title, in its own coordinates.
QRect ClientRect(const QWidget* widget) {
  return widget->contentsRect();
}

// Gives Widget the height that leaves ClientHeight inside its frame.
void SetClientHeight(QWidget* widget, int client_height) {
  // The margins hold both frame and title: with 20 above and 4 below, a client height of 60 makes
  // the widget 84 high.
  const QMargins m = widget->contentsMargins();
  widget->resize(widget->width(), client_height + m.top() + m.bottom());
}

// Clearing and refilling moves the list's current index and so fires currentIndexChanged. Callers
// keep updating_ raised meanwhile and set the wanted index afterwards.
void FillList(QComboBox* list, int kind) {
  std::vector<TPatchItem> items;
  FillPatchList(items, kind, "");
  list->clear();
  // The General-MIDI names are the catalogue's music terms.
  for (const TPatchItem& item : items)
    list->addItem(QString::fromStdString(Translate(item.Text)), item.Value);
}

// An index without a button leaves the group as it is.
void CheckItem(QButtonGroup* group, int index) {
  if (QAbstractButton* button = group->button(index)) button->setChecked(true);
}

void SetTextRed(QLabel* label, bool red) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, red ? QColor(255, 0, 0) : QColor(0, 0, 0));
  label->setPalette(palette);
}

// Only the plus has to be added, since a negative number brings its own sign: 3 gives "+3", 0
// gives "0", -3 gives "-3".
QString SignedText(int value) {
  return value > 0 ? "+" + QString::number(value) : QString::number(value);
}

int CaptionWidth(const QWidget* widget, const QString& caption) {
  return QFontMetrics(widget->font()).horizontalAdvance(caption);
}

int WidestCaption(const QWidget* widget, const std::vector<QString>& captions) {
  int widest = 0;
  for (const QString& caption : captions) widest = std::max(widest, CaptionWidth(widget, caption));
  return widest;
}

QString SemitonesCaption(int semitones) {
  return Tr("Tuning:") + " " + (semitones == 0 ? Tr("Standard") : SignedText(semitones));
}

// Takes cents, not steps of the bar: the bar at 3 means 15 cents and shows "+15" in the text.
QString CentsCaption(int cents) {
  return Tr("Fine-tune:") + " " +
         (cents == 0 ? QString("A4=440")
                     : QString::fromStdString(
                           TranslateFmt("{1} cent", {SignedText(cents).toStdString()})));
}

// Every text a tuning label can show that may be the widest, for a bar
// from Least to -Least: the layout stays put while the learner drags a bar.
std::vector<QString> SemitonesCaptions(int least) {
  // Relies on a range that is symmetric about zero: a minimum of -5 yields the texts for 0, -5 and
  // +5.
  return {SemitonesCaption(0), SemitonesCaption(least), SemitonesCaption(-least)};
}

std::vector<QString> CentsCaptions(int least) {
  return {CentsCaption(0), CentsCaption(least), CentsCaption(-least)};
}

}  // namespace

TfrKvaSettings::TfrKvaSettings(QWidget* owner, TkvaAdmin* admin) : QWidget(owner), admin_(admin) {
  setObjectName("frKvaSettings");
  // The order matters: the string buttons need pnlTuning from the form, MarkStops walks the
  // finished buttons, and TranslateTexts ends in a layout pass that touches all of them.
  CreateForm();
  CreateStringButtons();
  MarkStops();
  TranslateTexts();
}

TfrKvaSettings::~TfrKvaSettings() = default;

// The admin given to the constructor wins; without one the global is looked up anew on each call.
// Both may be null, so callers test the result.
TkvaAdmin* TfrKvaSettings::Admin() const {
  return admin_ != nullptr ? admin_ : KvaAdmin;
}

int TfrKvaSettings::OpenStringNote(int string_no) {
  // The namespace prefix is needed: the bare name would find this method again and recurse without
  // end.
  return orv::OpenStringNote(string_no);
}

// ---- the form ----

void TfrKvaSettings::CreateForm() {
  // Made without a parent, because the scroll area takes ownership of it in setWidget below.
  pnlBG = new QFrame;
  pnlBG->setObjectName("pnlBG");
  pnlBG->setFrameStyle(QFrame::Panel | QFrame::Raised);
  pnlBG->setAutoFillBackground(true);
  QPalette background = pnlBG->palette();
  background.setColor(QPalette::Window, QColor(0xF0, 0xF0, 0xF0));
  background.setColor(QPalette::WindowText, QColor(0, 0, 0));
  pnlBG->setPalette(background);
  scroller_ = new QScrollArea(this);
  scroller_->setFrameShape(QFrame::NoFrame);
  // ArrangeContent sets the size of pnlBG itself; a resizable scroll area would override it.
  scroller_->setWidgetResizable(false);
  scroller_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroller_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // No stop of Tab itself: it scrolls to the control the keyboard goes to.
  scroller_->setFocusPolicy(Qt::NoFocus);
  scroller_->setWidget(pnlBG);
  SetAlign(scroller_, TAlign::alClient);

  gbSound = new QGroupBox(pnlBG);
  lbInstrument = new QLabel(gbSound);
  cbInstruments = new QComboBox(gbSound);
  lbMetronome = new QLabel(gbSound);
  cbMetronome = new QComboBox(gbSound);
  for (QComboBox* list : {cbInstruments, cbMetronome}) {
    list->setMaxVisibleItems(kListRows);
    // Strong focus is not gained by turning the wheel, so eventFilter can tell from hasFocus
    // whether the learner chose this list.
    list->setFocusPolicy(Qt::StrongFocus);
    list->installEventFilter(this);
    // This signal also fires when code sets the index, which is why ApplyChanges looks at
    // updating_.
    connect(list, &QComboBox::currentIndexChanged, this, [this] { ApplyChanges(); });
  }
  btnTestInstr = new QToolButton(gbSound);
  btnTestMM = new QToolButton(gbSound);
  connect(btnTestInstr, &QToolButton::clicked, this, [this] { btnTestInstrClick(); });
  connect(btnTestMM, &QToolButton::clicked, this, [this] { btnTestMMClick(); });

  gbTuning = new QGroupBox(pnlBG);
  pnlTuning = new QWidget(gbTuning);
  pnlTuningLeft = new QWidget(gbTuning);
  tbSemitones = new QSlider(Qt::Horizontal, pnlTuningLeft);
  // Keep the range symmetric: the layout takes the negated minimum as the widest positive value.
  tbSemitones->setRange(-5, 5);
  lbSemitones = new QLabel(pnlTuningLeft);
  Panel2 = new QWidget(gbTuning);
  tbCents = new QSlider(Qt::Horizontal, Panel2);
  // One step stands for 5 cents, so the bar spans -50 to +50 cents. The factor 5 recurs wherever
  // the bar's value is stored, loaded, played or measured.
  tbCents->setRange(-10, 10);
  tbCents->setTickPosition(QSlider::TicksBelow);
  tbCents->setTickInterval(1);
  lbCents = new QLabel(Panel2);
  for (QSlider* bar : {tbSemitones, tbCents}) {
    bar->setPageStep(1);
    bar->setSingleStep(1);
    // Moves then arrive without a pressed button too, so merely hovering over a bar reaches
    // eventFilter.
    bar->setMouseTracking(true);
    bar->setFocusPolicy(Qt::StrongFocus);
    bar->installEventFilter(this);
    connect(bar, &QSlider::valueChanged, this, [this] { ApplyChanges(); });
  }
  for (QLabel* label : {lbSemitones, lbCents}) label->setAlignment(Qt::AlignCenter);
  pnlBtn = new QWidget(gbTuning);
  btnStandardTuning = new QToolButton(pnlBtn);
  connect(btnStandardTuning, &QToolButton::clicked, this, [this] { btnStandardTuningClick(); });

  rgView = CreateRadioGroup(kViewCount, rgViewItems);
  rgDots = CreateRadioGroup(kDotsCount, rgDotsItems);
}

// Hands the new button group back through the reference; the box is its parent and frees it.
// Nothing is checked yet, so checkedId is -1 until a stored value is shown or an item is clicked.
QGroupBox* TfrKvaSettings::CreateRadioGroup(int count, QButtonGroup*& group) {
  auto* box = new QGroupBox(pnlBG);
  group = new QButtonGroup(box);
  for (int index = 0; index < count; ++index) {
    auto* item = new QRadioButton(box);
    // The keyboard's mark round the whole item, as on the program's other radio buttons.
    UseTextSizedIndicator(item);
    // The id equals the position, and other code uses it both as the stored value and as an index
    // into the captions and kDotStyles.
    group->addButton(item, index);
  }
  // Emitted for clicks but not for setChecked, so showing a stored choice does not come through
  // here.
  connect(group, &QButtonGroup::idClicked, this, [this] { ApplyChanges(); });
  return box;
}

void TfrKvaSettings::TranslateTexts() {
  gbSound->setTitle(Tr("Sound"));
  lbInstrument->setText(Tr("Instrument:"));
  lbMetronome->setText(Tr("Metronome:"));
  for (QToolButton* button : {btnTestInstr, btnTestMM}) button->setText(Tr("Test"));
  gbTuning->setTitle(Tr(" Tuning "));
  // Where there is an admin, UpdateFromControls at the end replaces these two texts with the
  // tuning's values.
  lbSemitones->setText(Tr("Semitones"));
  lbCents->setText(Tr("Cents"));
  btnStandardTuning->setText(Tr("Standard tuning (concert pitch)"));
  rgView->setTitle(Tr(" View "));
  // The position in this list is the number stored as the view and passed to the neck, so
  // reordering the captions would change what stored settings mean.
  const char* const views[kViewCount] = {"Right handed, above", "Right handed, front",
                                         "Left handed, above", "Left handed, front"};
  for (int i = 0; i < kViewCount; ++i) rgViewItems->button(i)->setText(Tr(views[i]));
  rgDots->setTitle(Tr(" Dots "));
  const char* const dots[kDotsCount] = {"Round", "Rect", "Side", "Off"};
  for (int i = 0; i < kDotsCount; ++i) rgDotsItems->button(i)->setText(Tr(dots[i]));
  // Filled lists take the new names and keep their choices.
  if (cbInstruments->count() > 0) {
    // Without this, the passing index changes during the refill would be stored as the learner's
    // choice.
    CounterRaised raised(updating_);
    for (auto [list, kind] :
         {std::pair{cbInstruments, kPatchListPrograms}, std::pair{cbMetronome, kPatchListDrums}}) {
      // Must be read before FillList, which loses it.
      const int chosen = list->currentIndex();
      FillList(list, kind);
      list->setCurrentIndex(chosen);
    }
  }
  UpdateFromControls();
}

void TfrKvaSettings::CreateStringButtons() {
  static constexpr const char* kCaptions[6] = {"E", "A", "D", "G", "B", "E"};
  // A first placing only; ArrangeTuning sets the buttons' geometry again in each layout pass.
  const int width = pnlTuning->contentsRect().width() / 6;
  for (int i = 0; i < 6; ++i) {
    auto* button = new QToolButton(pnlTuning);
    button->setText(kCaptions[i]);
    // Strings count down from left to right: the first button is string 6, the last string 1. The
    // number tells the two E buttons apart when StringButtonClick looks up the note.
    button->setProperty("string_no", 6 - i);
    button->setGeometry(i * width, 0, width, pnlTuning->height());
    connect(button, &QToolButton::clicked, this, [this, button] { StringButtonClick(button); });
    StringButtons[static_cast<size_t>(i)] = button;
  }
}

void TfrKvaSettings::MarkStops() {
  // The style marks a stop faintly, and only after a Tab in the window: each
  // stop shows the program's mark (the radio items show it round themselves).
  std::vector<QWidget*> stops{cbInstruments, btnTestInstr, cbMetronome, btnTestMM};
  stops.insert(stops.end(), StringButtons.begin(), StringButtons.end());
  stops.insert(stops.end(), {tbSemitones, tbCents, btnStandardTuning});
  for (QWidget* stop : stops) MarkFocusAtEdges(stop);
}

// Gives -1 while no item is checked, as DotsIndex does; callers raise that to 0 or skip it.
int TfrKvaSettings::ViewIndex() const {
  return rgViewItems->checkedId();
}

int TfrKvaSettings::DotsIndex() const {
  return rgDotsItems->checkedId();
}

// ---- activity ----

void TfrKvaSettings::TouchActivity() {
  LastActivity = GetTickCount64();
}

// Strictly more than the limit: at exactly 30000 ms the panel does not yet count as idle.
bool TfrKvaSettings::IsIdle() const {
  return GetTickCount64() - LastActivity > kIdleMs;
}

// A change is also activity, but not the reverse: TouchActivity alone does not restart the wait in
// ReleaseFocus.
void TfrKvaSettings::MarkChange() {
  LastChange = GetTickCount64();
  TouchActivity();
}

void TfrKvaSettings::ReleaseFocus() {
  if (!isVisible()) return;
  // Zero means that nothing is waiting. After a change at tick 10000, a call at 14000 returns here
  // and one at 15000 goes on.
  if (LastChange == 0 || GetTickCount64() - LastChange < kFocusReleaseMs) return;
  // Spends the change, so the focus is taken at most once until the next change sets the tick
  // again.
  LastChange = 0;
  for (QWidget* control :
       std::initializer_list<QWidget*>{tbCents, tbSemitones, cbInstruments, cbMetronome}) {
    if (control->hasFocus()) {
      pnlBtn->setFocus();
      return;
    }
  }
}

// Watches the two lists and the two bars. Mouse moves are noted and passed on; a wheel turn is
// held back only where the panel has something to scroll and the control lacks the focus.
bool TfrKvaSettings::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseMove) {
    if (watched == tbCents) tbCentsMouseMove();
    if (watched == tbSemitones) tbSemitonesMouseMove();
  }
  // Where the panel scrolls, the wheel over a list or bar the learner has
  // not chosen scrolls the panel rather than changing a setting.
  if (event->type() == QEvent::Wheel && scroller_->verticalScrollBar()->maximum() > 0) {
    const auto* control = qobject_cast<QWidget*>(watched);
    if (control != nullptr && !control->hasFocus()) {
      // Both steps are needed: returning true keeps the control from seeing the wheel, while the
      // ignored event travels on to its parents and so to the scroll area.
      event->ignore();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// ---- handlers ----

void TfrKvaSettings::tbCentsMouseMove() {
  // Counted as a change, so the bar isn't robbed of the focus while the mouse is still at work on
  // it.
  MarkChange();
}

void TfrKvaSettings::tbSemitonesMouseMove() {
  MarkChange();
}

void TfrKvaSettings::ApplyChanges() {
  MarkChange();
  // While values are being loaded the controls hold a mix of old and new ones, which must not be
  // stored.
  if (updating_ > 0) return;
  // Stored first, because UpdateFromControls reads the tuning labels back from the admin.
  StoreSettings();
  UpdateFromControls();
}

void TfrKvaSettings::btnStandardTuningClick() {
  MarkChange();
  if (tbSemitones->value() == 0 && tbCents->value() == 0) return;
  {
    // Both bars move silently, and the single ApplyChanges below stores them together. Otherwise
    // each setValue would store and lay out the panel on its own, the first with the old cents
    // still in place.
    CounterRaised raised(updating_);
    tbSemitones->setValue(0);
    tbCents->setValue(0);
  }
  ApplyChanges();
  TouchActivity();
}

void TfrKvaSettings::StringButtonClick(QToolButton* button) {
  TouchActivity();
  TkvaAdmin* admin = Admin();
  if (admin == nullptr || admin->Player == nullptr) return;
  // Tuning comes straight from the bars, in semitones and cents: bars at 2 and -3 pass 2 and -15.
  admin->Player->PlayReferenceNote(OpenStringNote(button->property("string_no").toInt()),
                                   tbSemitones->value(), tbCents->value() * 5);
}

void TfrKvaSettings::btnTestInstrClick() {
  TouchActivity();
  // Stored before the test, so that the admin holds the shown instrument when the player is asked
  // to sound it.
  StoreSettings();
  TkvaAdmin* admin = Admin();
  if (admin != nullptr && admin->Player != nullptr) admin->Player->TestInstrument();
}

void TfrKvaSettings::btnTestMMClick() {
  TouchActivity();
  // The sample is played from the admin, so the shown choice has to be there first.
  StoreSettings();
  if (TkvaAdmin* admin = Admin()) PlayMetronomeSample(*admin);
}

// ---- settings ----

void TfrKvaSettings::StoreSettings() {
  TkvaAdmin* admin = Admin();
  // Needed here as well as in ApplyChanges, since the Test buttons call this method directly.
  if (updating_ > 0 || admin == nullptr) return;
  admin->SetTuningSemitones(tbSemitones->value());
  admin->SetTuningCents(tbCents->value() * 5);
  // An index of -1, for nothing checked or an empty list, is stored as the first entry.
  admin->SetAxeView(std::max(0, ViewIndex()));
  admin->SetAxeDots(std::max(0, DotsIndex()));
  admin->SetAxePatch(std::max(0, cbInstruments->currentIndex()));
  // The list starts at the first drum key, so the stored note is the position plus that key;
  // ShowStoredSettings subtracts it again.
  admin->SetMetronomeNote(std::max(0, cbMetronome->currentIndex()) + kFirstDrumKey);
  LastChange = GetTickCount64();
}

// Values outside a list select its nearest entry; the stored value stays
// until the user changes something.
void TfrKvaSettings::LoadSettings(TAxe* neck) {
  // Kept for later updates, which set its view and dots; null means there is no preview to update.
  PreviewNeck = neck;
  ShowStoredSettings();
  // Must follow ShowStoredSettings, whose control changes overwrite this tick through MarkChange.
  // One is not zero, so a release is pending, yet so old that ReleaseFocus need not wait the usual
  // time after loading.
  LastChange = 1;
  TouchActivity();
}

void TfrKvaSettings::ShowStoredSettings() {
  TkvaAdmin* admin = Admin();
  if (admin != nullptr) {
    CounterRaised raised(updating_);
    tbSemitones->setValue(admin->GetTuningSemitones());
    // Division drops the remainder: stored 13 cents put the bar at 2, while the label still reads
    // 13 from the admin. The next edit of any setting stores the bar's 10, since StoreSettings
    // writes all values together.
    tbCents->setValue(admin->GetTuningCents() / 5);
    CheckItem(rgViewItems, std::clamp(admin->GetAxeView(), 0, kViewCount - 1));
    CheckItem(rgDotsItems, std::clamp(admin->GetAxeDots(), 0, kDotsCount - 1));
    // Both lists are filled before their indices are set, because an index has no effect on an
    // empty list and filling would move it.
    FillList(cbInstruments, kPatchListPrograms);
    FillList(cbMetronome, kPatchListDrums);
    cbInstruments->setCurrentIndex(std::clamp(admin->GetAxePatch(), 0, kPatchNameCount - 1));
    // A note below the first drum key selects entry 0, one above the last key the final entry.
    cbMetronome->setCurrentIndex(
        std::clamp(admin->GetMetronomeNote(), kFirstDrumKey, kLastDrumKey) - kFirstDrumKey);
  }
  UpdateFromControls();
}

void TfrKvaSettings::UpdateFromControls() {
  // The labels show what is stored, while the neck below follows the radio items. Nothing is
  // written to the admin here, so this may run while settings are loaded.
  if (TkvaAdmin* admin = Admin()) {
    const int semitones = admin->GetTuningSemitones();
    lbSemitones->setText(SemitonesCaption(semitones));
    SetTextRed(lbSemitones, semitones != 0);
    const int cents = admin->GetTuningCents();
    lbCents->setText(CentsCaption(cents));
    SetTextRed(lbCents, cents != 0);
  }
  if (PreviewNeck != nullptr) {
    const int view = ViewIndex();
    // With nothing checked the index is -1, and the neck keeps the view it has.
    if (view >= 0 && view < kViewCount) PreviewNeck->SetView(view);
    const int dots = DotsIndex();
    if (dots >= 0 && dots < kDotsCount) PreviewNeck->SetDotStyle(kDotStyles[dots]);
  }
  // New label texts or a new language can change the widths and heights needed.
  ArrangeSettings(0);
}

// ---- layout ----

void TfrKvaSettings::ArrangeSettings(int force) {
  // With force 0 a hidden panel is laid out too, as happens during construction; any other value
  // does nothing until the panel is visible.
  if (!isVisible() && force != 0) return;
  // A widget not yet shown may lack its final font and style, and all sizes below are measured
  // from them.
  ensurePolished();
  const TAlign align = GetAlign(this);
  // Aligned in these two ways, the panel sets its own height from its content; otherwise it takes
  // the height it has been given as the room.
  const bool own_height = align == TAlign::alNone || align == TAlign::alTop;
  const int room = own_height ? RoomHeight() : height();
  int needed = ArrangeContent(width());
  const bool scrolls = needed > room;
  // The bar takes width from the content, which may then need more height, so it is laid out a
  // second time. For example, 450 needed in a room of 400, with a panel 300 wide and a bar of 17,
  // leads to a second pass at 283.
  if (scrolls)
    needed = ArrangeContent(width() - scroller_->verticalScrollBar()->sizeHint().width());
  scroller_->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  if (own_height) resize(width(), std::min(needed, room));
  scroller_->setGeometry(rect());
  // Content shorter than the panel would leave a strip below it without the background.
  if (pnlBG->height() < height()) pnlBG->resize(pnlBG->width(), height());
}

// The height the panel may take: down to its parent's bottom, a gap kept.
int TfrKvaSettings::RoomHeight() const {
  const QWidget* parent = parentWidget();
  if (parent == nullptr) return QWIDGETSIZE_MAX;
  // In a parent 600 high, a panel at y 50 gets 540; at y 560 only 30 would be left, so it gets
  // 100.
  return std::max(parent->height() - y() - kBottomGap, kLeastRoom);
}

// Lays the groups out one below the other in Width; returns the height they
// need, the panel's background sized to it.
int TfrKvaSettings::ArrangeContent(int width) {
  // The width must be set first, as the boxes are measured from the panel's inner width. The
  // groups are then placed from the top down, each starting from the finished bottom edge of the
  // one above.
  pnlBG->resize(width, pnlBG->height());
  // One side's frame width of a group box, used again as the gap round the boxes: a box 200 wide
  // with 190 inside gives 5.
  const int border = (gbSound->width() - ClientRect(gbSound).width()) / 2;
  const int box_width = pnlBG->contentsRect().width() - 2 * border;
  const QPoint origin = pnlBG->contentsRect().topLeft() + QPoint(border, border);
  gbSound->move(origin);
  ArrangeSound(box_width);
  // QRect's bottom is the last row inside the rectangle, hence the + 1 here and in the other
  // placings.
  ArrangeTuning(gbSound->geometry().bottom() + 1 + kGroupGap, box_width);

  const int text_height = QFontMetrics(rgViewItems->button(0)->font()).height();
  const int two_rows = Round(3.2 * text_height);
  ArrangeRadioGroup(rgView, rgViewItems, 2, gbTuning->geometry().bottom() + 1 + kGroupGap,
                    box_width, two_rows);
  ArrangeRadioGroup(rgDots, rgDotsItems, 4, rgView->geometry().bottom() + 1 + kGroupGap, box_width,
                    two_rows);
  const int needed = rgDots->geometry().bottom() + 1 + 10;
  pnlBG->resize(width, needed);
  return needed;
}

// Each list beside its label and before its Test button where the row holds
// the longest entry; else the label and the button above the list, which
// then takes the whole width.
void TfrKvaSettings::ArrangeSound(int width) {
  gbSound->resize(width, gbSound->height());
  const QRect client = ClientRect(gbSound);
  const int test_right = client.right() + 1 - kMargin;
  for (QToolButton* button : {btnTestInstr, btnTestMM}) {
    // The width grows with the translated caption: 30 pixels of text make a button 57 wide.
    const int test_width = Round(1.9 * CaptionWidth(button, button->text()));
    button->setGeometry(test_right - test_width, button->y(), test_width, button->height());
  }
  const int label_width = std::max(CaptionWidth(lbInstrument, lbInstrument->text()),
                                   CaptionWidth(lbMetronome, lbMetronome->text())) +
                          2;
  const int list_left = client.left() + kMargin + label_width + kListGap;
  // With 300 pixels inside from x 0 and a Test button 57 wide, that button starts at 235. A label
  // width of 72 puts the list at 92 and leaves 131, so a list that wants 150 is stacked.
  const int list_width = btnTestInstr->x() - kListGap - list_left;
  const bool stacked =
      list_width < std::max(cbInstruments->sizeHint().width(), cbMetronome->sizeHint().width());
  for (QLabel* label : {lbInstrument, lbMetronome})
    label->setGeometry(
        client.left() + kMargin, label->y(),
        stacked ? btnTestInstr->x() - kListGap - client.left() - kMargin : label_width,
        label->height());
  const int instrument_bottom =
      ArrangeSoundRow(lbInstrument, cbInstruments, btnTestInstr, client.top() + kMargin, stacked);
  const int metronome_bottom =
      ArrangeSoundRow(lbMetronome, cbMetronome, btnTestMM, instrument_bottom + kMargin, stacked);
  SetClientHeight(gbSound, metronome_bottom - client.top() + kMargin);
  // Repeated in each pass, because stacking swaps the visual order of a list and its button.
  WalkAsItReads(stacked);
}

// Tab walks the panel as it reads: each list with its Test button (the
// button first where it stands on the label's line above its list), the
// strings left to right, the two bars, the standard tuning, the view and the
// dots, each radio group entered at its chosen item.
void TfrKvaSettings::WalkAsItReads(bool sound_stacked) {
  std::vector<QWidget*> stops;
  for (auto [list, test] :
       {std::pair{cbInstruments, btnTestInstr}, std::pair{cbMetronome, btnTestMM}})
    stops.insert(stops.end(), sound_stacked ? std::initializer_list<QWidget*>{test, list}
                                            : std::initializer_list<QWidget*>{list, test});
  stops.insert(stops.end(), StringButtons.begin(), StringButtons.end());
  stops.insert(stops.end(), {tbSemitones, tbCents, btnStandardTuning});
  for (QButtonGroup* group : {rgViewItems, rgDotsItems})
    for (QAbstractButton* item : group->buttons()) stops.push_back(item);
  TabWalksInOrder(stops);
}

// One row of the sound group from Top, the label's left and width already
// set; returns the row's bottom edge.
int TfrKvaSettings::ArrangeSoundRow(QLabel* label, QComboBox* list, QToolButton* test, int top,
                                    bool stacked) {
  // Both rows and their Test buttons take the height of the instrument list, so they match.
  const int list_height = cbInstruments->sizeHint().height();
  const int label_height = label->sizeHint().height();
  const int line_height = std::max(list_height, label_height);
  label->setGeometry(label->x(), top + (line_height - label_height) / 2, label->width(),
                     label_height);
  test->setGeometry(test->x(), top + (line_height - list_height) / 2, test->width(), list_height);
  const int list_left = stacked ? label->x() : label->geometry().right() + 1 + kListGap;
  const int list_top = stacked ? top + line_height + kMargin / 2 : top;
  const int list_right = stacked ? test->geometry().right() + 1 : test->x() - kListGap;
  list->setGeometry(list_left, list_top, std::max(0, list_right - list_left), list_height);
  // The edge returned is the first free row. With top 20 and list and line both 24 high, a row
  // side by side returns 44; stacked, the list starts at 48 and 72 is returned.
  return stacked ? list->geometry().bottom() + 1 : top + line_height;
}

// The two bars side by side where each label's widest text fits half the
// group; else one below the other, a label that the whole width cannot hold
// on one line set in lines.
void TfrKvaSettings::ArrangeTuning(int top, int width) {
  gbTuning->setGeometry(gbSound->x(), top, width, gbTuning->height());
  const QRect client = ClientRect(gbTuning);
  const QFontMetrics metrics(font());
  const int string_height = Round(1.5 * metrics.height());
  const int strings_width = std::min(client.width(), width);
  pnlTuning->setGeometry(client.left(), client.top(), strings_width, string_height);
  // Whole pixels only: a width of 200 gives six buttons of 33 and leaves 2 pixels free at the
  // right.
  const int string_width = strings_width / 6;
  for (int i = 0; i < 6; ++i)
    StringButtons[static_cast<size_t>(i)]->setGeometry(i * string_width, 0, string_width,
                                                       string_height);

  // Measured from the extreme values rather than the present text, so dragging a bar cannot flip
  // the arrangement.
  const std::vector<QString> semitone_texts = SemitonesCaptions(tbSemitones->minimum());
  const std::vector<QString> cent_texts = CentsCaptions(tbCents->minimum() * 5);
  const int half = client.width() / 2;
  const bool side_by_side = WidestCaption(lbSemitones, semitone_texts) <= half &&
                            WidestCaption(lbCents, cent_texts) <= client.width() - half;
  const int bar_height = tbCents->sizeHint().height();
  const int bars_top = pnlTuning->geometry().bottom() + 1;
  if (side_by_side) {
    // Both labels take the taller height, so the two panels end level and the button row can be
    // placed below Panel2 in either arrangement.
    const int label_height =
        std::max(TuningLabelHeight(lbSemitones, semitone_texts, half),
                 TuningLabelHeight(lbCents, cent_texts, client.width() - half));
    pnlTuningLeft->setGeometry(client.left(), bars_top, half, bar_height + label_height);
    Panel2->setGeometry(client.left() + half, bars_top, client.width() - half,
                        bar_height + label_height);
  } else {
    pnlTuningLeft->setGeometry(
        client.left(), bars_top, client.width(),
        bar_height + TuningLabelHeight(lbSemitones, semitone_texts, client.width()));
    Panel2->setGeometry(client.left(), pnlTuningLeft->geometry().bottom() + 1, client.width(),
                        bar_height + TuningLabelHeight(lbCents, cent_texts, client.width()));
  }
  for (QWidget* panel : {pnlTuningLeft, Panel2}) {
    QSlider* bar = panel == pnlTuningLeft ? tbSemitones : tbCents;
    QLabel* label = panel == pnlTuningLeft ? lbSemitones : lbCents;
    bar->setGeometry(kMargin, 0, panel->width() - 2 * kMargin, bar_height);
    label->setGeometry(0, bar_height, panel->width(), panel->height() - bar_height);
  }

  // Sets the button's left edge and width; the geometry call below keeps those and adds the top
  // and height.
  FitStandardTuning(client.width());
  const int button_height = Round(1.25 * metrics.height());
  btnStandardTuning->setGeometry(btnStandardTuning->x(), 4, btnStandardTuning->width(),
                                 button_height);
  pnlBtn->setGeometry(client.left(), Panel2->geometry().bottom() + 1, client.width(),
                      btnStandardTuning->geometry().bottom() + 1 + kMargin);
  SetClientHeight(gbTuning, pnlBtn->geometry().bottom() + 1 - client.top());
}

// The height of a tuning label in Width: one line where every text fits it,
// else as many lines as the longest needs, which it then wraps into.
int TfrKvaSettings::TuningLabelHeight(QLabel* label, const std::vector<QString>& texts, int width) {
  // This also switches the label's word wrap, so it has to be called with the width the label will
  // really get.
  const bool wraps = WidestCaption(label, texts) > width;
  label->setWordWrap(wraps);
  if (!wraps) return label->sizeHint().height() + 2;
  const QFontMetrics metrics(label->font());
  // Covers only the text shown now; the loop adds the other extremes, so the height holds while
  // the value changes.
  int height = label->heightForWidth(width);
  for (const QString& text : texts)
    height = std::max(height, metrics
                                  .boundingRect(QRect(0, 0, width, QWIDGETSIZE_MAX),
                                                Qt::AlignCenter | Qt::TextWordWrap, text)
                                  .height());
  return height + 2;
}

// The button centred in Room, its caption set smaller only where Room cannot
// hold it in the panel's size.
void TfrKvaSettings::FitStandardTuning(int room) {
  const QString caption = btnStandardTuning->text();
  // Measured in the panel's font, not the button's, which an earlier pass may have made smaller. A
  // caption of 200 asks for 240, but gets 220 if that is all the room.
  const int button_width = std::min(Round(1.2 * CaptionWidth(this, caption)), room);
  btnStandardTuning->setGeometry((room - button_width) / 2, btnStandardTuning->y(), button_width,
                                 btnStandardTuning->height());
  QFont fitting = font();
  fitting.setPointSize(FittingPoints(btnStandardTuning, QFontInfo(font()).pointSize()));
  if (fitting.pointSize() == QFontInfo(font()).pointSize()) {
    // Drops the button's own font so that it follows the panel's again. Fonts are set only when
    // they differ, which avoids needless font changes in each layout pass.
    if (btnStandardTuning->testAttribute(Qt::WA_SetFont)) btnStandardTuning->setFont(QFont());
  } else if (btnStandardTuning->font() != fitting) {
    btnStandardTuning->setFont(fitting);
  }
}

// Items run down the first column, then down the next, in as many of the
// given columns as leave each item room for its mark and text.
void TfrKvaSettings::ArrangeRadioGroup(QGroupBox* box, QButtonGroup* group, int columns, int top,
                                       int width, int two_rows) {
  box->setGeometry(gbSound->x(), top, width, box->height());
  const QList<QAbstractButton*> items = group->buttons();
  const int count = static_cast<int>(items.size());
  const int client_width = ClientRect(box).width();
  // Each item must fit its share less the inset: 300 pixels in four columns leave 71 per item. If
  // one wants 80, three columns with 96 are tried next, and a single column is accepted whatever
  // its width.
  const auto fits = [&](int in_columns) {
    const int room = client_width / in_columns - kMargin / 2;
    return std::all_of(items.begin(), items.end(), [room](const QAbstractButton* item) {
      return item->sizeHint().width() <= room;
    });
  };
  while (columns > 1 && !fits(columns)) --columns;
  // Rounded up: four items in three columns need two rows. As items fill a column first, they then
  // occupy two columns and the third stays empty.
  const int rows = (count + columns - 1) / columns;
  // The height given is for two rows, so a value of 48 makes 24 for one row and 96 for four. It
  // must be set before the client area is read again for the items' height.
  SetClientHeight(box, two_rows * rows / 2);
  const QRect client = ClientRect(box);
  const int item_width = client.width() / columns;
  const int item_height = rows > 0 ? client.height() / rows : 0;
  for (int i = 0; i < count; ++i) {
    QAbstractButton* item = group->button(i);
    item->setGeometry(client.left() + (i / rows) * item_width + kMargin / 2,
                      client.top() + (i % rows) * item_height, item_width - kMargin / 2,
                      item_height);
  }
}

// Needs no panel: it goes through the global admin and does nothing where that or its synth is
// absent.
void StopKvaTestNotes() {
  if (KvaAdmin == nullptr) return;
  TCourseSynth* synth = KvaAdmin->GetSynth();
  if (synth == nullptr) return;
  // Only the reference channel is silenced; SendEvents has to follow so that the note-offs are
  // among what it sends.
  synth->NotesOff(TKvaPlayer::kReferenceChannel);
  synth->SendEvents();
}

}  // namespace orv
