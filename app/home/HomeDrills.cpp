/*
 * Lists the user's drills and, in the same space, runs a wizard that creates a new one. The HTML
 * view is visible only while the wizard runs, and that visibility is itself the record of whether
 * it is running. The wizard's choices live in TempNode as references: each "wiz:" link passes
 * through ExecuteCommand to ChooseNode, and the page is then built again from whatever is chosen
 * so far. Submitting the form creates the drill, adds its row, opens it if wanted and posts
 * kDrillCreated, whose handling returns to the list.
 */
#include "app/home/HomeDrills.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>

#include "app/admin/OrvAdmin.h"
#include "app/admin/UserDrills.h"
#include "drawing/FocusMark.h"
#include "foundation/AppStrings.h"
#include "foundation/TextEscapes.h"
#include "foundation/TextHelpers.h"
#include "foundation/xml/XmlNode.h"
#include "instruments/InstrumentDocs.h"
#include "platform/WidgetAlign.h"
#include "platform/html/HtmlView.h"
#include "shell/FontSizes.h"
#include "shell/ModuleHelpers.h"
#include "shell/ModuleTypes.h"
#include "shell/PageHead.h"

namespace orv {

namespace {

constexpr int kIdRole = Qt::UserRole;
// The "New drill" button at the smallest, and the room kept below it.
constexpr QSize kButtonMinSize(109, 38);
constexpr int kButtonRowGap = 3;

bool CtrlHeld() {
  return QGuiApplication::keyboardModifiers().testFlag(Qt::ControlModifier);
}

std::string LinkLine(const std::string& link, const std::string& caption) {
  return "<p><a href=\"" + link + "\">" + caption + "</a></p>";
}

// The node that State's child Name is linked to; nil when none is or it is
// gone.
TXMLNode* LinkedNode(TXMLNode* state, const char* name) {
  // The false asks only for a node that exists, so looking at a choice does not create one;
  // ChooseNode passes true when it wants the child made.
  TXMLNode* child = state->FindNode(name, false);
  if (child == nullptr) return nullptr;
  const std::string ref = child->GetAttr("ref");
  // The reference is resolved afresh on each call and no pointer is kept, so a choice whose target
  // has gone reads as not made.
  return ref.empty() ? nullptr : RefToNode(ref);
}

}  // namespace

// ---- list ----

void TOrvHomeDrills::InitFrame() {
  Panel3 = new QWidget(this);
  Panel3->setObjectName(QStringLiteral("Panel3"));
  Panel3->setGeometry(0, 0, width(), 44);
  SetAlign(Panel3, TAlign::alTop);
  Button1 = new QPushButton(QString::fromStdString(Translate("New drill")), Panel3);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setGeometry(1, 3, kButtonMinSize.width(), kButtonMinSize.height());
  QObject::connect(Button1, &QPushButton::clicked, this, [this] { StartNewDrillWizard(); });
  LV = new QTreeWidget(this);
  LV->setObjectName(QStringLiteral("LV"));
  LV->setRootIsDecorated(false);
  LV->setColumnCount(3);
  LV->setHeaderLabels({QString::fromStdString(Translate("Trainer")),
                       QString::fromStdString(Translate("Time")),
                       QString::fromStdString(Translate("Title"))});
  // The trainer and the time as wide as their headers and rows need, the
  // title the rest: the list never scrolls sideways to show a column.
  LV->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  LV->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  LV->header()->setStretchLastSection(true);
  LV->setSelectionMode(QAbstractItemView::SingleSelection);
  LV->setSelectionBehavior(QAbstractItemView::SelectRows);
  LV->setEditTriggers(QAbstractItemView::NoEditTriggers);
  LV->setSortingEnabled(false);
  // The selected row keeps readable text whether or not the list has focus;
  // a frame round the list marks the keyboard on it.
  LV->setStyleSheet(
      QStringLiteral("QTreeView { border: 2px solid #d0d0d0; }"
                     "QTreeView:focus { border-color: #2a62b8; }"
                     "QTreeView::item { border: 1px solid #d0d0d0; color: black; }"
                     "QTreeView::item:selected { background: #2a62b8; color: white; }"
                     "QTreeView::item:selected:!active { background: #c8d8f0; color: black; }"));
  SetAlign(LV, TAlign::alClient);
  TabStopOnlyWithRows(LV);
  QObject::connect(LV, &QTreeWidget::itemDoubleClicked, this,
                   [this](QTreeWidgetItem*, int) { LVDblClick(); });
  lbNotice = CreateNoticeLine(this);
  // The button row follows the text size.
  SetFontSizeRule(
      {}, this, kFontKeyIdentity, [this](QWidget*) { FitButtonRow(); }, 0, 0,
      [](int size) { return size; });
  FitButtonRow();
  LV->show();
  Panel3->show();
  EnsureHtmlView();
  // A hidden view means no wizard is running, so the page starts as the plain list.
  if (htmlView() != nullptr) htmlView()->hide();
  FillList();
  TOrvFrame::InitFrame();
}

void TOrvHomeDrills::FitButtonRow() {
  if (Button1 == nullptr || Panel3 == nullptr) return;
  // A size hint of 90 by 30 grows to the minimum 109 by 38, and one of 160 by 44 stays as it is.
  // With the button at y 3 the panel becomes 3 + 38 + 3 = 44 high in the first case and 50 in the
  // second.
  Button1->resize(Button1->sizeHint().expandedTo(kButtonMinSize));
  Panel3->setFixedHeight(Button1->y() + Button1->height() + kButtonRowGap);
}

void TOrvHomeDrills::FillList() {
  if (LV == nullptr) return;
  Updating updating(this);
  // Painting is held back while the rows are cleared and added one by one, which would otherwise
  // flicker.
  LV->setUpdatesEnabled(false);
  LV->clear();
  if (OrvAdmin != nullptr && OrvAdmin->UserDrills() != nullptr) {
    for (TOrvDrill* drill : OrvAdmin->UserDrills()->Drills().Items()) AddDrillItem(drill);
  }
  LV->setUpdatesEnabled(true);
}

int TOrvHomeDrills::AddDrillItem(TOrvDrill* drill) {
  // Passing the tree as parent appends the row and makes the tree its owner, so clear() in
  // FillList deletes it.
  auto* item = new QTreeWidgetItem(LV);
  item->setText(0, QString::fromStdString(DrillTrainerTitle(drill->GetModuleCode())));
  item->setText(1, QStringLiteral("00:00"));
  item->setText(2, QString::fromStdString(drill->GetTitle()));
  // The row keeps the drill's id, looked up again when it is used.
  item->setData(0, kIdRole, QString::fromStdString(drill->GetId()));
  return LV->indexOfTopLevelItem(item);
}

void TOrvHomeDrills::LVDblClick() {
  QTreeWidgetItem* item = LV != nullptr ? LV->currentItem() : nullptr;
  if (item == nullptr || OrvAdmin == nullptr || OrvAdmin->UserDrills() == nullptr) return;
  // The drill may have gone since the row was made; the lookup by id then finds nothing and the
  // double click has no effect.
  TOrvDrill* drill =
      OrvAdmin->UserDrills()->FindDrill(item->data(0, kIdRole).toString().toStdString());
  // Ctrl opens the drill without switching to its tab.
  if (drill != nullptr) OpenDrill(drill, !CtrlHeld());
}

void TOrvHomeDrills::OpenDrill(TOrvDrill* drill, bool activate) {
  // An earlier failure's notice goes first, so a drill that does open leaves no old message
  // behind.
  SetNoticeText(lbNotice, {});
  if (OrvAdmin->OpenDrillTab(drill, drill->GetTabName(), activate) != nullptr) return;
  SetNoticeText(lbNotice, Translate("This drill cannot be opened: its trainer is not part of "
                                    "this version.") +
                              " (" + DrillTrainerTitle(drill->GetModuleCode()) + ")");
}

bool TOrvHomeDrills::ReloadData() {
  // The wizard's choices may name what the sync replaced: it ends.
  if (IsWizardRunning()) StopWizard();
  // The rows are built anew, so the former selection is not kept.
  FillList();
  return true;
}

// ---- wizard ----

bool TOrvHomeDrills::IsWizardRunning() const {
  // isHidden() tells whether the view itself was hidden, not whether it can be seen. The wizard
  // therefore still counts as running while a parent of the view is out of sight, where
  // isVisible() would say it had ended.
  return htmlView() != nullptr && !htmlView()->isHidden();
}

void TOrvHomeDrills::StartNewDrillWizard() {
  // What the notice said was about the list the wizard now covers.
  SetNoticeText(lbNotice, {});
  // Starting again drops all earlier choices, so the wizard opens at the trainer step.
  TempNode()->Clear();
  TempNode()->AddChild("new");
  if (LV != nullptr) LV->hide();
  if (htmlView() != nullptr) htmlView()->show();
  LoadHV();
}

void TOrvHomeDrills::StopWizard() {
  // The choices are dropped along with the page; StartNewDrillWizard does not resume a cancelled
  // wizard.
  TempNode()->Clear();
  if (htmlView() != nullptr) {
    htmlView()->Clear();
    htmlView()->hide();
  }
  if (LV != nullptr) LV->show();
}

TXMLNode* TOrvHomeDrills::ChosenTrainer() {
  TXMLNode* node = LinkedNode(TempNode(), "trainer");
  // A reference can name any node, so the parent is checked to make sure that this one is a
  // trainer in the current list.
  if (node == nullptr || OrvAdmin == nullptr || node->Parent() != OrvAdmin->Trainers())
    return nullptr;
  return node;
}

TOrvInstrument* TOrvHomeDrills::ChosenInstrument() {
  auto* instrument = dynamic_cast<TOrvInstrument*>(LinkedNode(TempNode(), "instrument"));
  if (instrument == nullptr || StandardInstrumentList == nullptr ||
      instrument->Parent() != StandardInstrumentList)
    return nullptr;
  return instrument;
}

TOrvInstrumentTuning* TOrvHomeDrills::ChosenTuning() {
  // The tuning must belong to the instrument chosen now. After a change of instrument the old
  // tuning reference may remain in TempNode, but it fails the parent test below and reads as not
  // chosen.
  TOrvInstrument* instrument = ChosenInstrument();
  auto* tuning = dynamic_cast<TOrvInstrumentTuning*>(LinkedNode(TempNode(), "tuning"));
  if (instrument == nullptr || tuning == nullptr ||
      tuning->Parent() != instrument->GetTuningsNode())
    return nullptr;
  return tuning;
}

bool TOrvHomeDrills::ChooseNode(const std::string& name, const std::string& ref) {
  // The reference comes from the text of a link, so it is resolved and tested against the list its
  // name calls for. Names other than the three below leave fits false.
  TXMLNode* node = RefToNode(ref);
  if (node == nullptr) return false;
  bool fits = false;
  if (name == "trainer") {
    fits = OrvAdmin != nullptr && node->Parent() == OrvAdmin->Trainers();
  } else if (name == "instrument") {
    fits = StandardInstrumentList != nullptr && node->Parent() == StandardInstrumentList &&
           dynamic_cast<TOrvInstrument*>(node) != nullptr;
  } else if (name == "tuning") {
    TOrvInstrument* instrument = ChosenInstrument();
    fits = instrument != nullptr && dynamic_cast<TOrvInstrumentTuning*>(node) != nullptr &&
           node->Parent() == instrument->GetTuningsNode();
  }
  // Nothing has been written up to here, so a refused choice leaves the earlier one standing.
  if (!fits) return false;
  TXMLNode* child = TempNode()->FindNode(name, true);
  // The reference is what LinkedNode reads back.
  child->SetAttr("ref", NodeToRef(node));
  child->SetText(node->Tag());
  return true;
}

bool TOrvHomeDrills::ExecuteCommand(const std::string& text) {
  if (!text.starts_with("wiz:")) return TOrvFrame::ExecuteCommand(text);
  // With no wizard running the command is reported as not handled. KeyEscape passes that answer
  // on, so Escape counts as used only when it ended a wizard.
  if (!IsWizardRunning()) return false;
  const std::string arg = text.substr(4);
  if (arg == "stop") {
    StopWizard();
    return true;
  }
  // For "wiz:trainer@X" arg is "trainer@X", split into the name "trainer" and the reference "X".
  // The cut is at the first @, so a reference may contain further ones.
  const size_t at = arg.find('@');
  // The page is loaded again only after an accepted choice, which moves it on to the next step. A
  // refused one still counts as handled and leaves the page as it is.
  if (at != std::string::npos && ChooseNode(arg.substr(0, at), arg.substr(at + 1))) LoadHV();
  return true;
}

bool TOrvHomeDrills::KeyEscape() {
  // Sharing the command with the Cancel link keeps both ways out the same, the check for a running
  // wizard included.
  return ExecuteCommand("wiz:stop");
}

void TOrvHomeDrills::BuildPage(std::vector<std::string>& lines) {
  lines.push_back("<h1>" + Translate("Create new drill") + "</h1>");
  WriteWizardStep(lines);
  lines.push_back("<h3><a href=\"wiz:stop\">" + Translate("Cancel") + "</a></h3>");
}

void TOrvHomeDrills::WriteWizardStep(std::vector<std::string>& lines) {
  // The step is not stored anywhere: it follows from which choices are still valid, in the order
  // trainer, instrument, tuning, title. If a chosen node disappears, the next build falls back to
  // the step that asks for it.
  TXMLNode* trainer = ChosenTrainer();
  if (trainer == nullptr) {
    lines.push_back("<h2>" + Translate("Select drill trainer") + "</h2>");
    if (OrvAdmin == nullptr || OrvAdmin->Trainers() == nullptr) return;
    for (TXMLNode* item : *OrvAdmin->Trainers()) {
      lines.push_back(
          LinkLine("wiz:trainer@" + NodeToRef(item), HtmlEscape(item->GetPathText("title"))));
    }
    return;
  }
  const std::string trainer_line =
      "<h2>" + Translate("Trainer:") + " " + HtmlEscape(trainer->GetPathText("title")) + "</h2>";
  lines.push_back(trainer_line);
  TOrvInstrument* instrument = ChosenInstrument();
  if (instrument == nullptr) {
    lines.push_back("<h2>" + Translate("Select instrument") + "</h2>");
    if (StandardInstrumentList == nullptr) return;
    for (int i = 0; i < StandardInstrumentList->GetInstrumentCount(); ++i) {
      TOrvInstrument* item = StandardInstrumentList->GetInstrument(i);
      lines.push_back(LinkLine("wiz:instrument@" + NodeToRef(item), HtmlEscape(item->GetName())));
    }
    return;
  }
  lines.push_back("<h2>" + Translate("Instrument:") + " " + HtmlEscape(instrument->GetName()) +
                  "</h2>");
  TOrvInstrumentTuning* tuning = ChosenTuning();
  const int tunings = instrument->GetTuningCount();
  // The question comes only when there is something to choose. An instrument with one tuning or
  // none goes straight to the title, and the drill is then created with a null tuning.
  if (tuning == nullptr && tunings >= 2) {
    lines.push_back("<h2>" + Translate("Select tuning") + "</h2>");
    for (int i = 0; i < tunings; ++i) {
      TOrvInstrumentTuning* item = instrument->GetTuning(i);
      if (item == nullptr) continue;
      lines.push_back(LinkLine("wiz:tuning@" + NodeToRef(item), item->GetTitle(true)));
    }
    return;
  }
  if (tuning != nullptr && tunings > 1)
    lines.push_back("<h2>" + Translate("Tuning:") + " " + tuning->GetTitle(true) + "</h2>");
  lines.push_back("<h2>" + Translate("Title") + "</h2>");
  lines.push_back("<p>" + Translate("Title and (optional) description:"));
  // RenderPage sets this flag through its callback, and the field helpers read the same flag, so
  // layout and field widths agree.
  if (narrowForm_) {
    WriteNarrowTitleForm(lines);
    return;
  }
  lines.push_back("<form action=post>");
  lines.push_back("<p><table cellspacing=0 cellpadding=10>");
  lines.push_back("<tr><td>" + Translate("Title") + "</td><td>" + TitleField() + "</td></tr>");
  lines.push_back("<tr><td>" + Translate("Description") + "</td><td>" + DescriptionField() +
                  "</td></tr>");
  lines.push_back("<tr><td>&nbsp;</td><td>" + CreateButton() + "</td></tr></table></form>");
}

// Each label above its field, every field no wider than the pane: for a pane
// where a label and its field side by side do not fit.
void TOrvHomeDrills::WriteNarrowTitleForm(std::vector<std::string>& lines) {
  lines.push_back("<form action=post>");
  lines.push_back("<p>" + Translate("Title") + "<br>" + TitleField() + "</p>");
  lines.push_back("<p>" + Translate("Description") + "<br>" + DescriptionField() + "</p>");
  lines.push_back("<p>" + CreateButton() + "</p></form>");
}

std::string TOrvHomeDrills::TitleField() {
  const std::string style = narrowForm_ ? WithinPane(RowStyleLight()) : RowStyleLight();
  // The text in req goes out as it is, because FormSubmitted stores it already escaped; escaping
  // it again would show the entity's letters instead of the arrow.
  return "<input type=text name=title size=50 " + style + ">" + TempNode()->GetPathText("req");
}

std::string TOrvHomeDrills::DescriptionField() {
  const std::string style = narrowForm_ ? WithinPane(RowStyleLight()) : RowStyleLight();
  // The stored description is put back when the form returns for want of a title, so the user need
  // not type it again. It stands inside a quoted attribute, where an unescaped quote would end the
  // value early.
  return "<input type=text name=desc  value=\"" + HtmlEscape(TempNode()->GetPathText("desc")) +
         "\" " + style + " size=70>";
}

std::string TOrvHomeDrills::CreateButton() {
  const std::string style = narrowForm_ ? WithinPane(RowStyleDark()) : RowStyleDark();
  return "<input type=submit value=\"" + Translate("Create new drill") + "\" " + style + " />";
}

void TOrvHomeDrills::RenderPage(HtmlView* viewer, int flags) {
  // RenderWideOrNarrow reports the layout through the callback, and BuildPage reads it from
  // narrowForm_ when it writes the form.
  RenderWideOrNarrow(viewer, flags, false, [this](bool narrow) { narrowForm_ = narrow; });
}

void TOrvHomeDrills::FormSubmitted(TXMLNode* form_node) {
  if (form_node == nullptr || !IsWizardRunning()) return;
  // After trimming, a title made of blanks alone is empty and is refused below like a missing one.
  const std::string title = TrimText(form_node->GetPathText("results > title"));
  const std::string desc = TrimText(form_node->GetPathText("results > desc"));
  // Both texts are stored before the check, so that the page built after a refusal can find the
  // description.
  TempNode()->FindNode("title", true)->SetText(title);
  TempNode()->FindNode("desc", true)->SetText(desc);
  TXMLNode* trainer = ChosenTrainer();
  TOrvInstrument* instrument = ChosenInstrument();
  // The choices are tested again, since a trainer or instrument may have gone while the form was
  // open. The reload then shows the step that asks for it. The tuning is left out of the test
  // because it may be null.
  if (title.empty() || trainer == nullptr || instrument == nullptr || OrvAdmin == nullptr) {
    TempNode()->FindNode("req", true)->SetText("&lt;--");
    LoadHV();
    return;
  }
  // The trainer node's tag is the module code that decides the kind of drill.
  const TOrvModuleType kind = CodeToModuleType(trainer->Tag());
  // Ctrl held on submitting creates the drill and its row but does not open it.
  const bool open = !CtrlHeld();
  TOrvDrill* drill =
      OrvAdmin->CreateUserDrill(title, desc, false, instrument, ChosenTuning(), kind);
  if (drill != nullptr && LV != nullptr) {
    // The list is still hidden at this point; the new row is added and made current so that it is
    // selected when the list returns.
    Updating updating(this);
    const int row = AddDrillItem(drill);
    LV->setCurrentItem(LV->topLevelItem(row));
  }
  if (drill != nullptr && open) OpenDrill(drill, true);
  // The choices are cleared only now, because ChosenTuning still reads them in the call that
  // creates the drill.
  TempNode()->Clear();
  // The end of the wizard is posted instead of called, so that StopWizard does not clear and hide
  // the view while its submission is still being handled.
  PostFrameCode(kDrillCreated);
}

int64_t TOrvHomeDrills::HandleMessage(int64_t param, int64_t code) {
  // This page takes only its own code; other messages go to the base frame.
  if (code != kDrillCreated) return TOrvFrame::HandleMessage(param, code);
  StopWizard();
  return 0;
}

}  // namespace orv
