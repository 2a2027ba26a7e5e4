/*
 * Keeps an instrument's state twice, in the controls and in a private working document.
 * LoadFromInstrument copies an instrument into that document, builds the string rows on first use
 * and fills the controls through LoadEditor. After that the control signals write back: row,
 * string count, fret and dot edits end in Changed(), which saves the rows and calls OnChange,
 * while name, staff and sound are recorded without that call. The updating_ counter silences the
 * handlers while controls are filled. SaveToInstrument copies the document into a target and cuts
 * off surplus strings.
 */
#include "instruments/pages/NewAxe.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <vector>

#include "drawing/NumberSpinner.h"
#include "foundation/AppStrings.h"
#include "instruments/InstrumentDocs.h"
#include "instruments/PatchNames.h"
#include "instruments/StringsMetrics.h"

namespace orv {
namespace {

constexpr int kLabelLeft = 10;
constexpr int kLabelWidth = 60;
constexpr int kControlLeft = 75;
constexpr int kControlWidth = 200;
constexpr int kControlHeight = 25;
constexpr int kLineStep = 34;
constexpr int kSkinItemHeight = 25;
constexpr int kDefaultSkinIndex = 1;

// The caption is translated for display; the value is the fixed text stored under Setup > Staff.
struct TStaffEntry {
  const char* caption;
  const char* value;
};
constexpr std::array<TStaffEntry, 4> kStaffEntries = {{{"Treble", "Treble"},
                                                       {"Treble + octave", "Treble8"},
                                                       {"Bass", "Bass"},
                                                       {"Bass + octave", "Bass8"}}};

// The results are positions in kStaffEntries and must follow its order. Unknown or empty text
// gives 0, the Treble entry.
int StaffIndexOf(const std::string& value) {
  if (value == "Bass8") return 3;
  if (value == "Bass") return 2;
  if (value == "Treble8") return 1;
  return 0;
}

QString Tr(const char* text) {
  return QString::fromStdString(Translate(text));
}

std::string StringPath(int n) {
  return "S" + std::to_string(n);
}

// Paints the list's items as skin samples of their names.
class TSkinDelegate : public QStyledItemDelegate {
 public:
  // The list is the delegate's parent and the frame is the list's, so the delegate outlives
  // neither borrowed pointer.
  TSkinDelegate(TfrNewAxe* frame, TStringSkinList* list)
      : QStyledItemDelegate(list), frame_(frame), list_(list) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    frame_->DrawStringSkin(*painter, list_, index.row(), option.rect,
                           option.state.testFlag(QStyle::State_Selected));
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(kSkinItemHeight);
    return size;
  }

 private:
  TfrNewAxe* frame_;
  TStringSkinList* list_;
};

}  // namespace

// ---- skin list ----

TStringSkinList::TStringSkinList(QWidget* parent) : QComboBox(parent) {}

void TStringSkinList::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  // With the text emptied and just the complex control drawn, the style paints frame and arrow,
  // and the sample takes the label's place.
  option.currentText.clear();
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  const QRect field =
      style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  if (currentIndex() >= 0)
    DrawStringSkinSample(painter, field.adjusted(1, 1, -1, -1), currentText().toStdString());
}

// ---- frame ----

TfrNewAxe::TfrNewAxe(QWidget* owner)
    : QWidget(owner), working_(std::make_unique<TOrvInstrument>("instrument")) {
  setObjectName(QStringLiteral("frNewAxe"));
  CreateForm();
  hide();
}

// Defined here because unique_ptr needs the complete TOrvInstrument to delete it, and the header
// only declares that type.
TfrNewAxe::~TfrNewAxe() = default;

// label() reads top and place() advances it, so a label must be made before its control is placed:
// Name lands at 10, Strings at 44, Sound at 180. Starting values are set before the signals are
// connected, so building the form runs no handler.
void TfrNewAxe::CreateForm() {
  int top = 10;
  const auto label = [this, &top](const char* name, const char* caption) {
    auto* lb = new QLabel(Tr(caption), this);
    lb->setObjectName(QString::fromLatin1(name));
    lb->setGeometry(kLabelLeft, top, kLabelWidth, kControlHeight);
    return lb;
  };
  const auto place = [&top](QWidget* control) {
    control->setGeometry(kControlLeft, top, kControlWidth, kControlHeight);
    top += kLineStep;
  };

  lbName = label("lbName", "Name");
  edName = new QLineEdit(this);
  edName->setObjectName(QStringLiteral("edName"));
  place(edName);
  connect(edName, &QLineEdit::textChanged, this, [this] { edNameChange(); });

  lbStringCount = label("lbStringCount", "Strings");
  StringCount = new QSpinBox(this);
  StringCount->setObjectName(QStringLiteral("StringCount"));
  StringCount->setRange(kMinStrings, kMaxStrings);
  StringCount->setValue(6);
  place(StringCount);
  connect(StringCount, &QSpinBox::valueChanged, this, [this] { StringCountChange(); });

  lbFrets = label("lbFrets", "Frets");
  FretCount = new QSpinBox(this);
  FretCount->setObjectName(QStringLiteral("FretCount"));
  FretCount->setRange(12, 24);
  FretCount->setValue(12);
  place(FretCount);
  connect(FretCount, &QSpinBox::valueChanged, this, [this] { FretCountChange(); });

  lbDots = label("lbDots", "Dots");
  edDots = new QLineEdit(QStringLiteral("3,5,7,9,12,15,17,19,24"), this);
  edDots->setObjectName(QStringLiteral("edDots"));
  place(edDots);
  connect(edDots, &QLineEdit::textChanged, this, [this] { edDotsChange(); });

  lbStaff = label("lbStaff", "Staff");
  Staff = new QComboBox(this);
  Staff->setObjectName(QStringLiteral("Staff"));
  place(Staff);
  connect(Staff, &QComboBox::currentIndexChanged, this, [this] { StaffChange(); });

  lbSound = label("lbSound", "Sound");
  Patch = new QComboBox(this);
  Patch->setObjectName(QStringLiteral("Patch"));
  std::vector<TPatchItem> patches;
  FillPatchList(patches, kPatchListPrograms, "");
  for (const TPatchItem& item : patches) Patch->addItem(QString::fromStdString(item.Text));
  place(Patch);
  connect(Patch, &QComboBox::currentIndexChanged, this, [this] { PatchChange(); });

  top += 6;
  btnSave = new QPushButton(Tr("Save"), this);
  btnSave->setObjectName(QStringLiteral("btnSave"));
  btnSave->setGeometry(kControlLeft, top, 95, 30);
  connect(btnSave, &QPushButton::clicked, this, [this] {
    if (on_save_) on_save_();
  });
  btnCancel = new QPushButton(Tr("Cancel"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->setGeometry(kControlLeft + kControlWidth - 95, top, 95, 30);
  connect(btnCancel, &QPushButton::clicked, this, [this] {
    if (on_cancel_) on_cancel_();
  });
}

// Must run while updating_ is raised, as in LoadFromInstrument: the first item added to the empty
// Staff box becomes current and emits currentIndexChanged, which StaffChange has to ignore.
void TfrNewAxe::BuildStringRows() {
  for (const TStaffEntry& entry : kStaffEntries) Staff->addItem(Tr(entry.caption));
  int top = edName->y();
  for (int n = 1; n <= kRowCount; ++n) AddStringRow(n, top);
  rows_built_ = true;
}

void TfrNewAxe::AddStringRow(int n, int& top) {
  TStringRow& row = rows_[static_cast<size_t>(n - 1)];
  // QRect::right() is left + width - 1, hence the + 1: the name field at 75, 200 wide, ends at
  // 274, so the row starts at 300, its note at 328 and its skin list at 428.
  const int left = edName->geometry().right() + 1 + 25;
  row.Skin = new TStringSkinList(this);
  row.Skin->setObjectName(QStringLiteral("Skin%1").arg(n));
  row.Skin->Tag = n;
  row.Skin->setItemDelegate(new TSkinDelegate(this, row.Skin));
  for (const char* name : kStringSkinNames) row.Skin->addItem(QString::fromLatin1(name));
  row.Skin->setCurrentIndex(kDefaultSkinIndex);
  row.Skin->setFixedHeight(kSkinItemHeight + 4);
  // Read after setFixedHeight, so it is 25 + 4 = 29; the 25-pixel number and note sit 2 pixels
  // lower to be centred on it.
  const int list_height = row.Skin->height();

  row.Number = new QLabel(QString::number(n), this);
  row.Number->setObjectName(QStringLiteral("lbString%1").arg(n));
  row.Number->setGeometry(left, top + (list_height - kControlHeight) / 2, 24, kControlHeight);

  row.Note = new TNoteSpinner(this);
  row.Note->setObjectName(QStringLiteral("Note%1").arg(n));
  row.Note->SetNumberMin(21);
  row.Note->SetNumberMax(84);
  row.Note->SetShowOctave(true);
  row.Note->SetLeftMargin(4);
  // Starting notes run from 60 for string 1 to 78 for string 10, inside the limits of 21 and 84.
  row.Note->SetNumber(2 * n + 58);
  row.Note->setGeometry(left + 28, top + (list_height - kControlHeight) / 2, 80, kControlHeight);

  row.Skin->setGeometry(row.Note->geometry().right() + 1 + 20, top, 200, list_height);

  row.Note->OnChange = [this](QObject*) { RowChanged(); };
  connect(row.Skin, &QComboBox::currentIndexChanged, this, [this] { RowChanged(); });
  const bool visible = n <= 6;
  for (QWidget* w : {static_cast<QWidget*>(row.Number), static_cast<QWidget*>(row.Note),
                     static_cast<QWidget*>(row.Skin)})
    w->setVisible(visible);
  top += list_height + 10;
}

// Needs the rows built, as their pointers are null before that. Hidden rows keep their values, so
// going from 6 strings to 4 and back shows strings 5 and 6 as they were.
void TfrNewAxe::ShowRows(int count) {
  for (int n = 1; n <= kRowCount; ++n) {
    const TStringRow& row = Row(n);
    const bool visible = n <= count;
    row.Number->setVisible(visible);
    row.Note->setVisible(visible);
    row.Skin->setVisible(visible);
  }
}

// The test is needed here because Changed() has none: without it, filling row 1 in LoadEditor
// could save the old values of the later rows over the document before they are read.
void TfrNewAxe::RowChanged() {
  if (!IsUpdating()) Changed();
}

// ---- loading and saving ----

void TfrNewAxe::LoadFromInstrument(TOrvInstrument* instrument) {
  if (instrument == nullptr) return;
  ++updating_;
  // A text copy: nothing of the original (links to live nodes) comes along.
  working_->SetSource(instrument->GetSource());
  // Set again because the copied source text can bring its own tag.
  working_->SetTag("instrument");
  TOrvTunings* tunings = working_->GetTuningsNode();
  tunings->Clear(true);
  if (TOrvInstrumentTuning* active = instrument->GetActiveTuning()) {
    TXMLNode* copy = tunings->AddChild("Tuning");
    copy->SetSource(active->GetSource());
    copy->SetTag("Tuning");
  }
  working_->SetActiveTuning(nullptr);
  if (!rows_built_) BuildStringRows();
  LoadEditor();
  --updating_;
  Changed();
}

void TfrNewAxe::LoadEditor() {
  // A counter and not a flag, since this also runs inside LoadFromInstrument: dropping from 2 to 1
  // keeps the handlers silent until the outer load ends.
  ++updating_;
  btnSave->setText(Tr("Save"));
  btnCancel->setText(Tr("Cancel"));
  lbDots->setText(Tr("Dots"));
  lbFrets->setText(Tr("Frets"));
  lbStringCount->setText(Tr("Strings"));
  lbName->setText(Tr("Name"));
  lbSound->setText(Tr("Sound"));
  lbStaff->setText(Tr("Staff"));

  TOrvInstrument& doc = *working_;
  Staff->setCurrentIndex(StaffIndexOf(doc.GetPathText("Setup > Staff")));
  edName->setText(QString::fromStdString(doc.GetPathText("Name") + " custom"));
  edDots->setText(QString::fromStdString(doc.GetPathText("Setup > DotsPosition")));
  StringCount->setValue(doc.GetPathInt("Setup > StringCount", 6));
  FretCount->setValue(doc.GetPathInt("Setup > FretCount", 21));
  Patch->setCurrentIndex(doc.GetPathInt("Setup > DefaultPatch", 0));

  const TOrvInstrumentTuning* tuning = doc.GetActiveTuning();
  // Must go upwards, because a string without a note in the tuning takes that of the row before
  // it. If string 6 has 64 and the tuning ends there, rows 7 to 10 all get 64. Row 1 without a
  // note keeps its present number.
  for (int n = 1; n <= kRowCount; ++n) {
    TNoteSpinner* note = Row(n).Note;
    const std::string path = "Strings > " + StringPath(n) + " > N1 > MIDI";
    const std::string text = tuning != nullptr ? tuning->GetPathText(path) : std::string();
    if (!text.empty())
      note->SetNumber(tuning->GetPathInt(path, note->Number()));
    else if (n > 1)
      note->SetNumber(Row(n - 1).Note->Number());
  }
  // The last skin read serves as the fallback for the next string, starting from Wound2. A name
  // that the list lacks leaves that row's selection alone but is still carried on.
  std::string skin = "Wound2";
  for (int n = 1; n <= kRowCount; ++n) {
    skin = doc.GetPathText("Skins > Skin > Strings > " + StringPath(n) + " > S1", skin);
    const int index = Row(n).Skin->findText(QString::fromStdString(skin), Qt::MatchExactly);
    if (index >= 0) Row(n).Skin->setCurrentIndex(index);
  }
  ShowRows(StringCount->value());
  --updating_;
  Changed();
}

// Writes just the rows in use; strings above the count stay in the working document, and
// SaveToInstrument trims them from its copy.
void TfrNewAxe::SaveEditor() {
  TOrvInstrument& doc = *working_;
  for (int n = 1; n <= StringCount->value(); ++n) {
    const TStringRow& row = Row(n);
    doc.FindPath("Skins > Skin > Strings > " + StringPath(n) + " > S1")
        ->SetText(row.Skin->currentText().toStdString());
    doc.FindPath("Tunings > Tuning > Strings > " + StringPath(n) + " > N1 > MIDI")
        ->SetAsInteger(row.Note->Number());
  }
}

// Runs even while updating_ is raised, since both load methods end with it to write the filled
// rows back and report the result. The listener gets a borrowed pointer that the frame still owns.
void TfrNewAxe::Changed() {
  SaveEditor();
  if (OnChange) OnChange(working_.get());
}

// Copies the working document as the handlers left it, without reading the controls again except
// for the string count.
void TfrNewAxe::SaveToInstrument(TXMLNode* target) {
  if (target == nullptr) return;
  const std::string tag = target->Tag();
  target->SetSource(working_->GetSource());
  target->SetTag(tag);
  const int count = StringCount->value();
  // Deletes from the end, so the first children survive: keeping 6 of 8 removes the eighth, then
  // the seventh. A path that is not found is skipped.
  const auto trim = [target](const char* path, int keep) {
    if (TXMLNode* node = target->FindNode(path, false))
      while (node->Count() > keep) node->DeleteChild(node->Count() - 1);
  };
  trim("Skins > Skin > Strings", count);
  trim("Tunings > Tuning > Strings", count);
  trim("Skins", 1);
  trim("Tunings", 1);
  if (auto* instrument = dynamic_cast<TOrvInstrument*>(target)) {
    // Looked up after the trimming and in the target's own tree, so the active tuning is neither a
    // deleted node nor one of the working document.
    TXMLNode* tuning = target->FindNode("Tunings > Tuning", false);
    instrument->SetActiveTuning(dynamic_cast<TOrvInstrumentTuning*>(tuning));
  }
}

// ---- handlers ----

void TfrNewAxe::edNameChange() {
  if (IsUpdating()) return;
  working_->FindPath("Name")->SetText(edName->text().toStdString());
}

// Changed() then saves as many rows as the spinner now says, so going from 6 to 7 also writes the
// note and skin of string 7.
void TfrNewAxe::StringCountChange() {
  if (IsUpdating()) return;
  working_->FindPath("Setup > StringCount")->SetAsInteger(StringCount->value());
  ShowRows(StringCount->value());
  Changed();
}

void TfrNewAxe::FretCountChange() {
  if (IsUpdating()) return;
  working_->FindPath("Setup > FretCount")->SetAsInteger(FretCount->value());
  Changed();
}

// The text is stored as typed, without parsing, so a half-typed list such as "3,5," is reported
// too.
void TfrNewAxe::edDotsChange() {
  if (IsUpdating()) return;
  working_->FindPath("Setup > DotsPosition")->SetText(edDots->text().toStdString());
  Changed();
}

void TfrNewAxe::StaffChange() {
  if (IsUpdating()) return;
  const int index = Staff->currentIndex();
  const char* value =
      index >= 1 && index <= 3 ? kStaffEntries[static_cast<size_t>(index)].value : "Treble";
  working_->FindPath("Setup > Staff")->SetText(value);
}

// Stores the position in the list, not the name, so its meaning depends on the order FillPatchList
// gives.
void TfrNewAxe::PatchChange() {
  if (IsUpdating()) return;
  working_->FindPath("Setup > DefaultPatch")->SetAsInteger(Patch->currentIndex());
}

void TfrNewAxe::DrawStringSkin(QPainter& painter, const TStringSkinList* list, int index,
                               const QRect& rect, bool selected) {
  if (list == nullptr || index < 0 || index >= list->count()) return;
  DrawStringSkinSample(painter, rect.adjusted(2, 2, -2, -2), list->itemText(index).toStdString());
  if (selected) {
    // The selection frame goes on after the sample so that it stays visible, and save/restore
    // keeps its pen from reaching the items painted next.
    painter.save();
    painter.setPen(QPen(QColor(0, 0, 160), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect.adjusted(1, 1, -1, -1));
    painter.restore();
  }
}

}  // namespace orv
