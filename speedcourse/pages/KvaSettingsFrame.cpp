#include "speedcourse/pages/KvaSettingsFrame.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "foundation/AppStrings.h"
#include "foundation/Clock.h"
#include "instruments/Axe.h"
#include "instruments/AxeTypes.h"
#include "instruments/PatchNames.h"
#include "platform/WidgetAlign.h"
#include "sound/CourseSynth.h"
#include "speedcourse/KvaPlayer.h"
#include "speedcourse/KvaTune.h"
#include "speedcourse/pages/KvaAdmin.h"

namespace orv {

namespace {

constexpr int kDotStyles[4] = {fdRoundAuto, fdRectAuto, fdSmallEdge, fdNone};
constexpr int kViewCount = 4;
constexpr int kDotsCount = 4;
constexpr int64_t kFocusReleaseMs = 5000;
constexpr int64_t kIdleMs = 30000;
constexpr int kListRows = 16;
constexpr int kMargin = 8;
constexpr int kListGap = 12;
constexpr int kGroupGap = 4;

QString Tr(const char* text) {
  return QString::fromStdString(Translate(text));
}

int Round(double value) {
  return static_cast<int>(std::lround(value));
}

// Raises a counter for the life of a scope.
class CounterRaised {
 public:
  explicit CounterRaised(int& counter) : counter_(counter) { ++counter_; }
  ~CounterRaised() { --counter_; }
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
  const QMargins m = widget->contentsMargins();
  widget->resize(widget->width(), client_height + m.top() + m.bottom());
}

void FillList(QComboBox* list, int kind) {
  std::vector<TPatchItem> items;
  FillPatchList(items, kind, "");
  list->clear();
  // The General-MIDI names are the catalogue's music terms.
  for (const TPatchItem& item : items)
    list->addItem(QString::fromStdString(Translate(item.Text)), item.Value);
}

void CheckItem(QButtonGroup* group, int index) {
  if (QAbstractButton* button = group->button(index)) button->setChecked(true);
}

void SetTextRed(QLabel* label, bool red) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, red ? QColor(255, 0, 0) : QColor(0, 0, 0));
  label->setPalette(palette);
}

QString SignedText(int value) {
  return value > 0 ? "+" + QString::number(value) : QString::number(value);
}

int CaptionWidth(const QWidget* widget, const QString& caption) {
  return QFontMetrics(widget->font()).horizontalAdvance(caption);
}

}  // namespace

TfrKvaSettings::TfrKvaSettings(QWidget* owner, TkvaAdmin* admin) : QWidget(owner), admin_(admin) {
  setObjectName("frKvaSettings");
  CreateForm();
  CreateStringButtons();
}

TfrKvaSettings::~TfrKvaSettings() = default;

TkvaAdmin* TfrKvaSettings::Admin() const {
  return admin_ != nullptr ? admin_ : KvaAdmin;
}

int TfrKvaSettings::OpenStringNote(int string_no) {
  return orv::OpenStringNote(string_no);
}

// ---- the form ----

void TfrKvaSettings::CreateForm() {
  pnlBG = new QFrame(this);
  pnlBG->setObjectName("pnlBG");
  pnlBG->setFrameStyle(QFrame::Panel | QFrame::Raised);
  pnlBG->setAutoFillBackground(true);
  QPalette background = pnlBG->palette();
  background.setColor(QPalette::Window, QColor(0xF0, 0xF0, 0xF0));
  background.setColor(QPalette::WindowText, QColor(0, 0, 0));
  pnlBG->setPalette(background);
  SetAlign(pnlBG, TAlign::alClient);

  gbSound = new QGroupBox(Tr("Sound"), pnlBG);
  lbInstrument = new QLabel(Tr("Instrument:"), gbSound);
  cbInstruments = new QComboBox(gbSound);
  lbMetronome = new QLabel(Tr("Metronome:"), gbSound);
  cbMetronome = new QComboBox(gbSound);
  for (QComboBox* list : {cbInstruments, cbMetronome}) {
    list->setMaxVisibleItems(kListRows);
    connect(list, &QComboBox::currentIndexChanged, this, [this] { ApplyChanges(); });
  }
  btnTestInstr = new QToolButton(gbSound);
  btnTestMM = new QToolButton(gbSound);
  for (QToolButton* button : {btnTestInstr, btnTestMM}) button->setText(Tr("Test"));
  connect(btnTestInstr, &QToolButton::clicked, this, [this] { btnTestInstrClick(); });
  connect(btnTestMM, &QToolButton::clicked, this, [this] { btnTestMMClick(); });

  gbTuning = new QGroupBox(Tr(" Tuning "), pnlBG);
  pnlTuning = new QWidget(gbTuning);
  pnlTuningLeft = new QWidget(gbTuning);
  tbSemitones = new QSlider(Qt::Horizontal, pnlTuningLeft);
  tbSemitones->setRange(-5, 5);
  lbSemitones = new QLabel(Tr("Semitones"), pnlTuningLeft);
  Panel2 = new QWidget(gbTuning);
  tbCents = new QSlider(Qt::Horizontal, Panel2);
  tbCents->setRange(-10, 10);
  tbCents->setTickPosition(QSlider::TicksBelow);
  tbCents->setTickInterval(1);
  lbCents = new QLabel(Tr("Cents"), Panel2);
  for (QSlider* bar : {tbSemitones, tbCents}) {
    bar->setPageStep(1);
    bar->setSingleStep(1);
    bar->setMouseTracking(true);
    bar->installEventFilter(this);
    connect(bar, &QSlider::valueChanged, this, [this] { ApplyChanges(); });
  }
  for (QLabel* label : {lbSemitones, lbCents}) label->setAlignment(Qt::AlignCenter);
  pnlBtn = new QWidget(gbTuning);
  btnStandardTuning = new QToolButton(pnlBtn);
  btnStandardTuning->setText(Tr("Standard tuning (concert pitch)"));
  connect(btnStandardTuning, &QToolButton::clicked, this, [this] { btnStandardTuningClick(); });

  rgView = CreateRadioGroup(Tr(" View "),
                            {Tr("Right handed, above"), Tr("Right handed, front"),
                             Tr("Left handed, above"), Tr("Left handed, front")},
                            rgViewItems);
  rgDots =
      CreateRadioGroup(Tr(" Dots "), {Tr("Round"), Tr("Rect"), Tr("Side"), Tr("Off")}, rgDotsItems);
}

QGroupBox* TfrKvaSettings::CreateRadioGroup(const QString& title,
                                            std::initializer_list<QString> items,
                                            QButtonGroup*& group) {
  auto* box = new QGroupBox(title, pnlBG);
  group = new QButtonGroup(box);
  int index = 0;
  for (const QString& item : items) group->addButton(new QRadioButton(item, box), index++);
  connect(group, &QButtonGroup::idClicked, this, [this] { ApplyChanges(); });
  return box;
}

void TfrKvaSettings::CreateStringButtons() {
  static constexpr const char* kCaptions[6] = {"E", "A", "D", "G", "B", "E"};
  const int width = pnlTuning->contentsRect().width() / 6;
  for (int i = 0; i < 6; ++i) {
    auto* button = new QToolButton(pnlTuning);
    button->setText(kCaptions[i]);
    button->setProperty("string_no", 6 - i);
    button->setGeometry(i * width, 0, width, pnlTuning->height());
    connect(button, &QToolButton::clicked, this, [this, button] { StringButtonClick(button); });
    StringButtons[static_cast<size_t>(i)] = button;
  }
}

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

bool TfrKvaSettings::IsIdle() const {
  return GetTickCount64() - LastActivity > kIdleMs;
}

void TfrKvaSettings::MarkChange() {
  LastChange = GetTickCount64();
  TouchActivity();
}

void TfrKvaSettings::ReleaseFocus() {
  if (!isVisible()) return;
  if (LastChange == 0 || GetTickCount64() - LastChange < kFocusReleaseMs) return;
  LastChange = 0;
  for (QWidget* control :
       std::initializer_list<QWidget*>{tbCents, tbSemitones, cbInstruments, cbMetronome}) {
    if (control->hasFocus()) {
      pnlBtn->setFocus();
      return;
    }
  }
}

bool TfrKvaSettings::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseMove) {
    if (watched == tbCents) tbCentsMouseMove();
    if (watched == tbSemitones) tbSemitonesMouseMove();
  }
  return QWidget::eventFilter(watched, event);
}

// ---- handlers ----

void TfrKvaSettings::tbCentsMouseMove() {
  MarkChange();
}

void TfrKvaSettings::tbSemitonesMouseMove() {
  MarkChange();
}

void TfrKvaSettings::ApplyChanges() {
  MarkChange();
  if (updating_ > 0) return;
  StoreSettings();
  UpdateFromControls();
}

void TfrKvaSettings::btnStandardTuningClick() {
  MarkChange();
  if (tbSemitones->value() == 0 && tbCents->value() == 0) return;
  {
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
  admin->Player->PlayReferenceNote(OpenStringNote(button->property("string_no").toInt()),
                                   tbSemitones->value(), tbCents->value() * 5);
}

void TfrKvaSettings::btnTestInstrClick() {
  TouchActivity();
  StoreSettings();
  TkvaAdmin* admin = Admin();
  if (admin != nullptr && admin->Player != nullptr) admin->Player->TestInstrument();
}

void TfrKvaSettings::btnTestMMClick() {
  TouchActivity();
  StoreSettings();
  if (TkvaAdmin* admin = Admin()) PlayMetronomeSample(*admin);
}

// ---- settings ----

void TfrKvaSettings::StoreSettings() {
  TkvaAdmin* admin = Admin();
  if (updating_ > 0 || admin == nullptr) return;
  admin->SetTuningSemitones(tbSemitones->value());
  admin->SetTuningCents(tbCents->value() * 5);
  admin->SetAxeView(std::max(0, ViewIndex()));
  admin->SetAxeDots(std::max(0, DotsIndex()));
  admin->SetAxePatch(std::max(0, cbInstruments->currentIndex()));
  admin->SetMetronomeNote(std::max(0, cbMetronome->currentIndex()) + kFirstDrumKey);
  LastChange = GetTickCount64();
}

// Values outside a list select its nearest entry; the stored value stays
// until the user changes something.
void TfrKvaSettings::LoadSettings(TAxe* neck) {
  PreviewNeck = neck;
  TkvaAdmin* admin = Admin();
  if (admin != nullptr) {
    CounterRaised raised(updating_);
    tbSemitones->setValue(admin->GetTuningSemitones());
    tbCents->setValue(admin->GetTuningCents() / 5);
    CheckItem(rgViewItems, std::clamp(admin->GetAxeView(), 0, kViewCount - 1));
    CheckItem(rgDotsItems, std::clamp(admin->GetAxeDots(), 0, kDotsCount - 1));
    FillList(cbInstruments, kPatchListPrograms);
    FillList(cbMetronome, kPatchListDrums);
    cbInstruments->setCurrentIndex(std::clamp(admin->GetAxePatch(), 0, kPatchNameCount - 1));
    cbMetronome->setCurrentIndex(
        std::clamp(admin->GetMetronomeNote(), kFirstDrumKey, kLastDrumKey) - kFirstDrumKey);
  }
  UpdateFromControls();
  LastChange = 1;
  TouchActivity();
}

void TfrKvaSettings::UpdateFromControls() {
  if (TkvaAdmin* admin = Admin()) {
    const int semitones = admin->GetTuningSemitones();
    lbSemitones->setText(Tr("Tuning:") + " " +
                         (semitones == 0 ? Tr("Standard") : SignedText(semitones)));
    SetTextRed(lbSemitones, semitones != 0);
    const int cents = admin->GetTuningCents();
    lbCents->setText(Tr("Fine-tune:") + " " +
                     (cents == 0 ? QString("A4=440")
                                 : QString::fromStdString(TranslateFmt(
                                       "{1} cent", {SignedText(cents).toStdString()}))));
    SetTextRed(lbCents, cents != 0);
  }
  if (PreviewNeck != nullptr) {
    const int view = ViewIndex();
    if (view >= 0 && view < kViewCount) PreviewNeck->SetView(view);
    const int dots = DotsIndex();
    if (dots >= 0 && dots < kDotsCount) PreviewNeck->SetDotStyle(kDotStyles[dots]);
  }
  ArrangeSettings(0);
}

// ---- layout ----

void TfrKvaSettings::ArrangeSettings(int force) {
  if (!isVisible() && force != 0) return;
  ensurePolished();
  pnlBG->setGeometry(rect());
  const int border = (gbSound->width() - ClientRect(gbSound).width()) / 2;
  const int box_width = pnlBG->contentsRect().width() - 2 * border;
  const QPoint origin = pnlBG->contentsRect().topLeft() + QPoint(border, border);
  gbSound->move(origin);
  ArrangeSound(box_width);
  ArrangeTuning(gbSound->geometry().bottom() + 1 + kGroupGap, box_width);

  const int text_height = QFontMetrics(rgViewItems->button(0)->font()).height();
  const int view_height = Round(3.2 * text_height);
  ArrangeRadioGroup(rgView, rgViewItems, 2, gbTuning->geometry().bottom() + 1 + kGroupGap,
                    box_width, view_height);
  ArrangeRadioGroup(rgDots, rgDotsItems, 4, rgView->geometry().bottom() + 1 + kGroupGap, box_width,
                    view_height / 2);
  const TAlign align = GetAlign(this);
  if (align == TAlign::alNone || align == TAlign::alTop) {
    resize(width(), rgDots->geometry().bottom() + 1 + 10);
    pnlBG->setGeometry(rect());
  }
}

void TfrKvaSettings::ArrangeSound(int width) {
  gbSound->resize(width, gbSound->height());
  const QRect client = ClientRect(gbSound);
  const int test_right = client.right() + 1 - kMargin;
  for (QToolButton* button : {btnTestInstr, btnTestMM}) {
    const int test_width = Round(1.9 * CaptionWidth(button, button->text()));
    button->setGeometry(test_right - test_width, button->y(), test_width, button->height());
  }
  const int list_height = cbInstruments->sizeHint().height();
  const int top = client.top() + kMargin;
  const int label_width = std::max(CaptionWidth(lbInstrument, lbInstrument->text()),
                                   CaptionWidth(lbMetronome, lbMetronome->text())) +
                          2;
  const int list_left = client.left() + kMargin + label_width + kListGap;
  const int list_width = std::max(0, btnTestInstr->x() - kListGap - list_left);
  cbInstruments->setGeometry(list_left, top, list_width, list_height);
  cbMetronome->setGeometry(list_left, top + list_height + kMargin, list_width, list_height);
  const int label_height = lbInstrument->sizeHint().height();
  lbInstrument->setGeometry(client.left() + kMargin,
                            cbInstruments->y() + (list_height - label_height) / 2, label_width,
                            label_height);
  lbMetronome->setGeometry(client.left() + kMargin,
                           cbMetronome->y() + (list_height - label_height) / 2, label_width,
                           label_height);
  btnTestInstr->setGeometry(btnTestInstr->x(), cbInstruments->y(), btnTestInstr->width(),
                            list_height);
  btnTestMM->setGeometry(btnTestMM->x(), cbMetronome->y(), btnTestMM->width(), list_height);
  SetClientHeight(gbSound, cbMetronome->geometry().bottom() + 1 - client.top() + kMargin);
}

void TfrKvaSettings::ArrangeTuning(int top, int width) {
  gbTuning->setGeometry(gbSound->x(), top, width, gbTuning->height());
  const QRect client = ClientRect(gbTuning);
  const QFontMetrics metrics(font());
  const int string_height = Round(1.5 * metrics.height());
  const int strings_width = std::min(client.width(), width);
  pnlTuning->setGeometry(client.left(), client.top(), strings_width, string_height);
  const int string_width = strings_width / 6;
  for (int i = 0; i < 6; ++i)
    StringButtons[static_cast<size_t>(i)]->setGeometry(i * string_width, 0, string_width,
                                                       string_height);

  const int bar_height = tbCents->sizeHint().height();
  const int label_height = lbCents->sizeHint().height() + 2;
  const int half = client.width() / 2;
  const int bars_top = pnlTuning->geometry().bottom() + 1;
  pnlTuningLeft->setGeometry(client.left(), bars_top, half, bar_height + label_height);
  Panel2->setGeometry(client.left() + half, bars_top, client.width() - half,
                      bar_height + label_height);
  for (QWidget* panel : {pnlTuningLeft, Panel2}) {
    QSlider* bar = panel == pnlTuningLeft ? tbSemitones : tbCents;
    QLabel* label = panel == pnlTuningLeft ? lbSemitones : lbCents;
    bar->setGeometry(kMargin, 0, panel->width() - 2 * kMargin, bar_height);
    label->setGeometry(0, bar_height, panel->width(), label_height);
  }

  const QString caption = btnStandardTuning->text();
  const int button_width =
      std::min(Round(1.2 * CaptionWidth(btnStandardTuning, caption)), client.width());
  const int button_height = Round(1.25 * metrics.height());
  btnStandardTuning->setGeometry((client.width() - button_width) / 2, 4, button_width,
                                 button_height);
  pnlBtn->setGeometry(client.left(), pnlTuningLeft->geometry().bottom() + 1, client.width(),
                      btnStandardTuning->geometry().bottom() + 1 + kMargin);
  SetClientHeight(gbTuning, pnlTuning->height() + bar_height + label_height + pnlBtn->height());
}

void TfrKvaSettings::ArrangeRadioGroup(QGroupBox* box, QButtonGroup* group, int columns, int top,
                                       int width, int client_height) {
  box->setGeometry(gbSound->x(), top, width, box->height());
  SetClientHeight(box, client_height);
  const QRect client = ClientRect(box);
  const QList<QAbstractButton*> items = group->buttons();
  const int rows = (static_cast<int>(items.size()) + columns - 1) / columns;
  const int item_width = client.width() / columns;
  const int item_height = rows > 0 ? client.height() / rows : 0;
  // Items run down the first column, then down the next.
  for (int i = 0; i < static_cast<int>(items.size()); ++i) {
    QAbstractButton* item = group->button(i);
    item->setGeometry(client.left() + (i / rows) * item_width + kMargin / 2,
                      client.top() + (i % rows) * item_height, item_width - kMargin / 2,
                      item_height);
  }
}

void StopKvaTestNotes() {
  if (KvaAdmin == nullptr) return;
  TCourseSynth* synth = KvaAdmin->GetSynth();
  if (synth == nullptr) return;
  synth->NotesOff(TKvaPlayer::kReferenceChannel);
  synth->SendEvents();
}

}  // namespace orv
