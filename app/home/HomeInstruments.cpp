/*
 * Lists instruments by tuning, draws the selected one on a neck and describes it in an HTML view.
 * A selected row leads to SelectInstrument, which makes its tuning active and its instrument
 * current, then redraws neck and page. The current instrument is kept as a reference number and
 * looked up on use, so callers must expect null. TempNode carries what is under way: "do" makes
 * BuildPage write the tuning form, "wiz" tells SaveInstrumentEdit whether to add or change.
 * Changes go into the user's settings tree, are saved, and then FillList rebuilds the rows and
 * selects again.
 */
#include "app/home/HomeInstruments.h"

#include <QHeaderView>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <algorithm>

#include "app/OrvSettings.h"
#include "app/admin/OrvAdmin.h"
#include "foundation/AppStrings.h"
#include "foundation/DebugLog.h"
#include "foundation/ProcessState.h"
#include "foundation/TextEscapes.h"
#include "foundation/TextHelpers.h"
#include "foundation/xml/XmlNode.h"
#include "instruments/Axe.h"
#include "instruments/pages/NewAxe.h"
#include "platform/Dialogs.h"
#include "platform/WidgetAlign.h"
#include "platform/html/HtmlView.h"
#include "shell/PageHead.h"

namespace orv {

namespace {

// Rows carry the tuning's reference text under this role, not a pointer, so RowTuning can find out
// that a tuning is gone.
constexpr int kTuningRole = Qt::UserRole;
constexpr int kNeckPanelHeight = 220;
// FillList fits the name column to its content and then holds it in this range: a fitted width of
// 40 becomes 80, one of 420 becomes 300.
constexpr int kNameMinWidth = 80;
constexpr int kNameMaxWidth = 300;
constexpr int kTuningColumnWidth = 249;
constexpr const char* kIndent = "\t";

// ExecuteCommand compares these with the whole command text, so the closing colon is part of the
// command and nothing may follow it.
constexpr const char* kNewTuning = "CMD_NEW_TUNING:";
constexpr const char* kDelTuning = "CMD_DEL_TUNING:";
constexpr const char* kDelInstrument = "CMD_DEL_INSTRU:";
constexpr const char* kNewInstrument = "CMD_NEW_INSTRU:";
constexpr const char* kModInstrument = "CMD_MOD_INSTRU:";

// Null while there is no OrvAdmin; callers check the result before they touch tunings or own
// instruments.
TOrvUserDataSync* UserSettings() {
  return OrvAdmin != nullptr ? OrvAdmin->UserSync() : nullptr;
}

// Adds the quotes and escapes nothing, so text that may itself hold quotes goes through HtmlEscape
// first, as the notes field of the tuning form does.
std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

}  // namespace

// ---- start and end ----

void TOrvHomeInstruments::InitFrame() {
  instrument_list_.Clear();
  if (StandardInstrumentList != nullptr)
    StandardInstrumentList->FillFilteredList(instrument_list_, kFilterAll);
  // Instruments count from 0, so the page starts on the second entry of the list. FillList then
  // selects the row of its active tuning.
  SetCurrent(instrument_list_.GetInstrument(1));

  pnlAxe = new QWidget(this);
  pnlAxe->setObjectName(QStringLiteral("pnlAxe"));
  pnlAxe->setGeometry(0, 0, width(), kNeckPanelHeight);
  SetAlign(pnlAxe, TAlign::alTop);
  pnlAxe->show();
  neck_ = CreateNeck(pnlAxe, false);

  LV = new QTreeWidget(this);
  LV->setObjectName(QStringLiteral("LV"));
  LV->setRootIsDecorated(false);
  LV->setColumnCount(2);
  LV->setHeaderLabels(
      {QString::fromStdString(Translate("Name")), QString::fromStdString(Translate("Tuning"))});
  LV->setColumnWidth(1, kTuningColumnWidth);
  LV->header()->setStretchLastSection(true);
  LV->setSelectionMode(QAbstractItemView::SingleSelection);
  LV->setSelectionBehavior(QAbstractItemView::SelectRows);
  LV->setEditTriggers(QAbstractItemView::NoEditTriggers);
  LV->setSortingEnabled(false);
  // Grid lines, and a selection that stays visible without the focus.
  LV->setStyleSheet(
      QStringLiteral("QTreeView::item { border: 1px solid #d0d0d0; }"
                     "QTreeView::item:selected { background: #3875d7; color: white; }"));
  LV->setGeometry(0, kNeckPanelHeight, width() / 2, height() - kNeckPanelHeight);
  SetAlign(LV, TAlign::alLeft);
  // A click on the row that is already current changes no current item, so itemClicked is needed
  // to show that row again. Moves by keyboard come through currentItemChanged below.
  QObject::connect(LV, &QTreeWidget::itemClicked, this,
                   [this](QTreeWidgetItem*, int) { SelectInstrument(LV); });
  QObject::connect(LV, &QTreeWidget::currentItemChanged, this,
                   [this](QTreeWidgetItem* item, QTreeWidgetItem*) {
                     LVSelectItem(item, item != nullptr && item->isSelected());
                   });
  LV->show();

  EnsureHtmlView();
  if (HtmlView* view = htmlView()) {
    SetAlign(view, TAlign::alClient);
    view->show();
  }
  // The flag keeps the first fill from loading neck and page while the frame is still being set
  // up. ShowPage makes the first real selection by passing a null sender, which the flag does not
  // stop.
  first_fill_ = true;
  FillList(false);
  first_fill_ = false;
  TOrvFrame::InitFrame();
}

void TOrvHomeInstruments::DoneFrame() {
  // The links are cut while the instruments they point at are still listed.
  UnlinkUserTunings();
  instrument_list_.Clear();
  TOrvFrame::DoneFrame();
}

// The user's tunings point at their instruments only while this page lists
// them: the standard instruments may go before the user's settings do.
void TOrvHomeInstruments::UnlinkUserTunings() {
  TOrvUserDataSync* settings = UserSettings();
  if (settings == nullptr) return;
  TOrvTunings* tunings = settings->GetTunings();
  for (int i = 0; i < tunings->Count(); ++i) tunings->GetChild(i)->SetObject(std::monostate{});
}

void TOrvHomeInstruments::FrameResized() {
  TOrvFrame::FrameResized();
  // A resize can arrive before InitFrame has made the list. The list keeps half the width; its
  // height is left as the alignment set it.
  if (LV != nullptr) LV->resize(width() / 2, LV->height());
}

void TOrvHomeInstruments::ShowPage() {
  TOrvFrame::ShowPage();
  if (LV == nullptr) return;
  if (LV->selectedItems().isEmpty() && LV->topLevelItemCount() > 0) {
    // The signals are held back so that the row chosen here is not shown twice: SelectInstrument
    // is called directly below, whether or not a row had to be chosen.
    const QSignalBlocker blocker(LV);
    LV->setCurrentItem(LV->topLevelItem(0));
  }
  SelectInstrument(nullptr);
  if (LV->isVisible() && LV->focusPolicy() != Qt::NoFocus) LV->setFocus();
}

// ---- current instrument and rows ----

TfrNewAxe* TOrvHomeInstruments::Editor() const {
  return editor_;
}

TOrvInstrument* TOrvHomeInstruments::CurrentInstrument() const {
  // Zero stands for no current instrument, as SetCurrent stores it for null.
  if (current_ref_ == 0) return nullptr;
  return RefToObjectOf<TOrvInstrument>(std::to_string(current_ref_));
}

void TOrvHomeInstruments::SetCurrent(TOrvInstrument* instrument) {
  current_ref_ = instrument != nullptr ? instrument->RefNumber() : 0;
}

TOrvInstrumentTuning* TOrvHomeInstruments::RowTuning(const QTreeWidgetItem* item) const {
  if (item == nullptr) return nullptr;
  return RefToObjectOf<TOrvInstrumentTuning>(item->data(0, kTuningRole).toString().toStdString());
}

// Makes the selected row's tuning and instrument current and shows them. The sender matters only
// as null or not null: with null the call also works during the first fill. Without a selected
// row, or when the row's tuning is gone, neck and page stay as they are.
void TOrvHomeInstruments::SelectInstrument(QObject* sender) {
  if (sender != nullptr && first_fill_) return;
  if (LV == nullptr) return;
  QTreeWidgetItem* item = LV->currentItem();
  if (item == nullptr || !item->isSelected()) return;
  TOrvInstrumentTuning* tuning = RowTuning(item);
  if (tuning == nullptr) return;
  TOrvInstrument* instrument = tuning->GetInstrument();
  if (instrument == nullptr) {
    if (IsDeveloperMode()) ShowMessage(tuning->GetXmlText());
    return;
  }
  instrument->SetActiveTuning(tuning);
  SetCurrent(instrument);
  // Drops a "do" request left by the new tuning command; otherwise BuildPage would write the form
  // again instead of the instrument's summary.
  TempNode()->Clear();
  UpdateAxe("");
  LoadHV();
}

void TOrvHomeInstruments::LVSelectItem(QTreeWidgetItem* item, bool selected) {
  if (selected && item != nullptr) SelectInstrument(LV);
}

// Rebuilds the rows from the standard list and the user's settings, then selects one. The old row
// index is only a fallback: AddTuningRow overwrites it when it meets the active tuning of the
// current instrument.
void TOrvHomeInstruments::FillList(bool keep_selection) {
  if (LV == nullptr) return;
  int row_to_select = 0;
  if (keep_selection && LV->currentItem() != nullptr)
    row_to_select = LV->indexOfTopLevelItem(LV->currentItem());
  {
    // Clearing the list and setting the current item would otherwise call SelectInstrument in the
    // middle of the rebuild. The block ends with this scope, before the single call below.
    const QSignalBlocker blocker(LV);
    LV->setUpdatesEnabled(false);
    LV->clear();
    TOrvUserDataSync* settings = UserSettings();
    TOrvTunings* user_tunings = settings != nullptr ? settings->GetTunings() : nullptr;
    for (int i = 0; i < instrument_list_.Count(); ++i) {
      TOrvInstrument* instrument = instrument_list_.GetInstrument(i);
      for (int t = 0; t < instrument->GetTuningCount(); ++t)
        AddTuningRow(instrument->GetTuning(t), instrument, false, row_to_select);
      if (user_tunings == nullptr) continue;
      const std::string id = instrument->GetID();
      for (int t = 0; t < user_tunings->GetTuningCount(); ++t) {
        TOrvInstrumentTuning* tuning = user_tunings->GetTuning(t);
        // A user's tuning names its instrument by ID, so it is listed right after the built-in
        // tunings of the instrument with that ID. One whose ID matches no listed instrument gets
        // no row.
        if (tuning->GetPathText("InstrID") == id)
          AddTuningRow(tuning, instrument, true, row_to_select);
      }
    }
    if (settings != nullptr) {
      TOrvInstruments* own = settings->GetInstruments();
      for (int i = 0; i < own->GetInstrumentCount(); ++i) {
        TOrvInstrument* instrument = own->GetInstrument(i);
        // An instrument of the user's own gets one row, for its first tuning, after the whole
        // standard list.
        AddTuningRow(instrument->GetTuning(0), instrument, true, row_to_select);
      }
    }
    const int count = LV->topLevelItemCount();
    // The kept index may lie past the end after a deletion: with row 5 of six rows gone, five are
    // left and min(5, 4) selects row 4. An empty list gives -1 and nothing is selected.
    row_to_select = std::min(row_to_select, count - 1);
    if (row_to_select >= 0) {
      QTreeWidgetItem* item = LV->topLevelItem(row_to_select);
      LV->setCurrentItem(item);
      LV->scrollToItem(item);
    }
    LV->resizeColumnToContents(0);
    LV->setColumnWidth(0, std::clamp(LV->columnWidth(0), kNameMinWidth, kNameMaxWidth));
    LV->setUpdatesEnabled(true);
  }
  // No signal told the page about the new selection, so it is shown here, except during the first
  // fill.
  if (!first_fill_) SelectInstrument(LV);
}

void TOrvHomeInstruments::AddTuningRow(TOrvInstrumentTuning* tuning, TOrvInstrument* instrument,
                                       bool user_made, int& row_to_select) {
  // Deleting only marks a tuning as trash and leaves it in the settings, so this test is what
  // takes its row off the list.
  if (tuning == nullptr || tuning->IsTrash()) return;
  // Links the tuning to the instrument it is listed under; UnlinkUserTunings takes the link off
  // the user's tunings when the page ends.
  tuning->SetObject(static_cast<TXMLNode*>(instrument));
  auto* item = new QTreeWidgetItem(LV);
  item->setText(0, instrument->GetWideName());
  item->setText(1, QString::fromStdString((user_made ? " (C) " : "") + tuning->GetTitle(false)));
  item->setData(0, kTuningRole, QString::fromStdString(NodeToRef(tuning)));
  // The item was appended by its constructor, so its index is final for this fill. Both tests are
  // needed, because each instrument has an active tuning of its own.
  if (instrument == CurrentInstrument() && tuning == instrument->GetActiveTuning())
    row_to_select = LV->indexOfTopLevelItem(item);
}

// ---- page ----

void TOrvHomeInstruments::BuildPage(std::vector<std::string>& lines) {
  // Once "do" exists the summary is not written, even if "what" names something other than a
  // tuning; the page then stays empty.
  if (TempNode()->FindNode("do", false) != nullptr) {
    if (TempNode()->GetPathText("do > what") == "tuning") WriteNewTuningForm(lines);
    return;
  }
  if (TOrvInstrument* instrument = CurrentInstrument()) instrument->WriteSummaryHtml(lines);
}

// Writes the form that FormSubmitted reads, filled in with the notes of the active tuning so the
// user can start from them.
void TOrvHomeInstruments::WriteNewTuningForm(std::vector<std::string>& lines) {
  TOrvInstrument* instrument = CurrentInstrument();
  if (instrument == nullptr) return;
  TOrvInstrumentTuning* active = instrument->GetActiveTuning();
  // Names come from the learner and, through the sync, from the server.
  lines.push_back("<h2>" + Translate("New tuning for: ") +
                  HtmlEscape(instrument->GetWideName().toStdString()) + "</h2>");
  lines.push_back("<form action=new_tuning>");
  lines.push_back("<input type=hidden name=instrument value=" + Quoted(NodeToRef(instrument)) +
                  ">");
  lines.push_back(Translate("New tuning notes:"));
  lines.push_back(
      "<br><input size=32 maxlength=" + Quoted(std::to_string(instrument->GetStringCount() * 5)) +
      " type=text name=new_tuning_notes value=" +
      Quoted(HtmlEscape(active != nullptr ? active->GetNoteList(true) : "")) + " " +
      RowStyleLight() + ">");
  lines.push_back("<p>" + Translate("New tuning name:"));
  lines.push_back("<br><input size=32 maxlength=32 type=text name=new_tuning_name " +
                  RowStyleLight() + ">");
  lines.push_back("<p><input type=submit value=" + Quoted(Translate("Create new tuning")) + " " +
                  RowStyleDark() + ">");
  lines.push_back("<p><a href=abort>" + Translate("CANCEL") + "</a></p>");
  lines.push_back("<form/>");
  lines.push_back("<h2>" + Translate("Original/standard tuning: ") + GetTuningTitle(active, true) +
                  "</h2>");
  lines.push_back(
      Translate("<li>From low to high, enter note names and octaves, like this:<li>Middle C on "
                "piano: C4 or Do4<li>A 440 Hz: A4 or La4<li>Low E on guitar: E2 or Mi2<li>Low E "
                "on bass: E1 or Mi1<li>High E on guitar: E4 or Mi4<li>E string on "
                "violin/mandolin: E5 or Mi5"));
}

// Makes a tuning from the submitted form. Name and notes are checked before anything is added to
// the settings, so a refused name or a parse error leaves them untouched and the form still open.
void TOrvHomeInstruments::FormSubmitted(TXMLNode* form_node) {
  if (form_node == nullptr || form_node->GetPathText("action") != "new_tuning") return;
  TOrvInstrument* instrument = CurrentInstrument();
  TOrvUserDataSync* settings = UserSettings();
  if (instrument == nullptr || settings == nullptr || OrvAdmin->UserConfig() == nullptr) return;
  const std::string notes = form_node->GetPathText("results > new_tuning_notes");
  std::string name = TrimText(form_node->GetPathText("results > new_tuning_name"));
  if (name.empty()) {
    // An empty or blank name is accepted after a question and becomes "Custom"; answering no
    // returns to the form.
    if (!AskYesNo(Translate("You didn't write a name for this tuning. Proceed anyway?"))) return;
    name = "Custom";
  }
  // The notes are parsed into a scratch node under the form. Its "error" attribute reports a
  // failure, and its "Strings" node is handed to the new tuning below.
  TXMLNode* parsed = form_node->FindPath("~tuning");
  instrument->ParseTuning(notes, *parsed);
  const std::string error = parsed->GetAttr("error");
  if (!error.empty()) {
    ShowMessage(Translate("Error - ") + error, MessageKind::Error);
    return;
  }
  const std::string id = NewUniqueId(*OrvAdmin->UserConfig());
  auto* tuning = dynamic_cast<TOrvInstrumentTuning*>(settings->GetTunings()->AddChild("tuning"));
  if (tuning == nullptr) return;
  tuning->SetTag("tuning." + id);
  tuning->FindPath("ID")->SetText(id);
  tuning->FindPath("InstrID")->SetText(instrument->GetID());
  tuning->FindPath("Name > A")->SetText(name);
  if (TXMLNode* strings = parsed->FindNode("Strings", false)) tuning->AdoptChild(strings, -1);
  SaveUserSettings();
  // Must come before FillList, which then finds the new tuning as the active one and selects its
  // row instead of the old one. That selection also clears TempNode, which closes the form.
  instrument->SetActiveTuning(tuning);
  FillList(true);
  if (IsDeveloperMode()) ShowMessage("Created new tuning: " + name);
}

// ---- commands ----

bool TOrvHomeInstruments::ExecuteCommand(const std::string& text) {
  if (text == "abort") {
    TempNode()->Clear();
    LoadHV();
    return true;
  }
  TOrvInstrument* instrument = CurrentInstrument();
  if (text == kNewTuning) {
    // Tunings of one's own are made for the standard fretted instruments.
    if (instrument != nullptr && instrument->IsFretboard() && !instrument->IsCustom()) {
      // Only the request is stored here; BuildPage reads it when the page is loaded and writes the
      // form.
      TempNode()->FindPath("do > what")->SetText("tuning");
      LoadHV();
    }
    return true;
  }
  if (text == kDelTuning) {
    DeleteActiveTuning();
    return true;
  }
  if (text == kDelInstrument) {
    DeleteCurrentInstrument();
    return true;
  }
  if (text == kNewInstrument || text == kModInstrument) {
    // Only the learner's own instruments are changed.
    if (text == kModInstrument && (instrument == nullptr || !instrument->IsCustom())) return true;
    // The old state is dropped first, so a tuning form left open does not come back. The command
    // itself is kept under "wiz", where SaveInstrumentEdit reads it.
    TempNode()->Clear();
    TempNode()->FindPath("wiz")->SetText(text);
    OpenInstrumentEditor();
    return true;
  }
  return TOrvFrame::ExecuteCommand(text);
}

void TOrvHomeInstruments::DeleteActiveTuning() {
  TOrvInstrument* instrument = CurrentInstrument();
  if (instrument == nullptr) return;
  TOrvInstrumentTuning* tuning = instrument->GetActiveTuning();
  // A standard tuning is never emptied, whatever reaches this.
  if (tuning == nullptr || !tuning->IsCustom()) return;
  const std::string question = Translate("Delete tuning: ") + tuning->GetPathText("Name > A") +
                               " (" + tuning->GetTitle(false) + ") ?";
  if (Ask(question, AskButtons::OkCancel) != AskAnswer::Ok) return;
  // The tuning is marked, not removed. The active tuning is cleared before the refill, so the
  // instrument no longer holds the deleted one.
  tuning->MarkTrashStamped();
  instrument->SetActiveTuning(nullptr);
  SaveUserSettings();
  FillList(true);
}

void TOrvHomeInstruments::DeleteCurrentInstrument() {
  TOrvInstrument* instrument = CurrentInstrument();
  if (instrument == nullptr || !instrument->IsCustom()) return;
  const std::string question =
      Translate("Delete custom instrument: ") + instrument->GetPathText("Name");
  if (Ask(question, AskButtons::OkCancel) != AskAnswer::Ok) return;
  instrument->MarkTrashStamped();
  SaveUserSettings();
  // The current instrument moves to the first standard one before the refill, so the page does not
  // go on with the deleted one.
  SetCurrent(instrument_list_.GetInstrument(0));
  FillList(true);
}

void TOrvHomeInstruments::SaveUserSettings() {
  if (TOrvUserDataSync* settings = UserSettings()) {
    // A failed save is only logged. Callers carry on, and the change stays in the settings held in
    // memory.
    if (!settings->Save(kIndent)) LogError("Instruments: the user's settings were not saved");
  }
}

// ---- editor ----

void TOrvHomeInstruments::OpenInstrumentEditor() {
  TOrvInstrument* instrument = CurrentInstrument();
  if (instrument == nullptr || !instrument->IsFretboard()) return;
  if (LV != nullptr) LV->hide();
  if (htmlView() != nullptr) htmlView()->hide();
  // The editor is made at first use, then hidden and shown again, so its callbacks are set once.
  if (editor_ == nullptr) {
    editor_ = new TfrNewAxe(this);
    // The bottom of a QRect is its last row, so one is added: a neck panel from 0 with height 220
    // has its bottom at 219 and the editor starts at 220.
    editor_->setGeometry(0, pnlAxe->geometry().bottom() + 1, width(), height() - pnlAxe->height());
    SetAlign(editor_, TAlign::alClient);
    editor_->OnChange = [this](TOrvInstrument*) { UpdateAxe(""); };
    editor_->SetOnSave([this] { SaveInstrumentEdit(); });
    editor_->SetOnCancel([this] { CancelInstrumentEdit(); });
  }
  editor_->LoadFromInstrument(instrument);
  editor_->show();
  TempNode()->FindPath("new_instr")->SetText("fretboard");
  // Comes after show, because UpdateAxe draws the editor's working document only when the editor
  // is not hidden.
  UpdateAxe("");
}

void TOrvHomeInstruments::SaveInstrumentEdit() {
  TOrvUserDataSync* settings = UserSettings();
  if (editor_ == nullptr || settings == nullptr || OrvAdmin->UserConfig() == nullptr) return;
  // Read before the list is refilled, since the selection made by FillList clears TempNode.
  const std::string command = TempNode()->GetPathText("wiz");
  TXMLNode* target = nullptr;
  std::string id;
  if (command == kNewInstrument) {
    // A new instrument gets a new ID and a node of its own; a changed one keeps both, so tunings
    // that refer to its ID still match.
    id = NewUniqueId(*OrvAdmin->UserConfig());
    target = settings->GetInstruments()->AddChild("instrument");
  } else if (command == kModInstrument) {
    target = CurrentInstrument();
    if (target != nullptr) id = static_cast<TOrvInstrument*>(target)->GetID();
  }
  auto* instrument = dynamic_cast<TOrvInstrument*>(target);
  if (instrument == nullptr || id.empty()) return;
  editor_->SaveToInstrument(instrument);
  // Tag and ID are written after the editor's data, so they hold whatever the editor has put into
  // the node.
  instrument->SetTag("instrument." + id);
  instrument->FindPath("ID")->SetText(id);
  SaveUserSettings();
  // The editor is hidden before the neck is updated; otherwise UpdateAxe would draw the working
  // document instead of the saved instrument.
  HideInstrumentEditor();
  SetCurrent(instrument);
  instrument->SetActiveTuning(instrument->GetTuning(0));
  UpdateAxe("");
  FillList(true);
  LoadHV();
}

void TOrvHomeInstruments::CancelInstrumentEdit() {
  HideInstrumentEditor();
  // The neck may still show unsaved changes drawn through OnChange, so it is loaded again from the
  // current instrument.
  UpdateAxe("");
}

void TOrvHomeInstruments::HideInstrumentEditor() {
  if (editor_ != nullptr) editor_->hide();
  if (LV != nullptr) LV->show();
  if (htmlView() != nullptr) htmlView()->show();
}

// ---- neck and reload ----

void TOrvHomeInstruments::UpdateAxe(const std::string&) {
  if (neck_ == nullptr) return;
  // isHidden tells whether the editor itself was hidden, not whether it can be seen now, so an
  // edit still counts while the whole page is out of sight.
  const bool editing = editor_ != nullptr && !editor_->isHidden();
  neck_->LoadInstrument(editing ? editor_->WorkingDocument() : CurrentInstrument());
  neck_->UpdateGeometry();
  neck_->Refresh();
  neck_->update();
  pnlAxe->update();
}

// Closes an open editor without saving, then rebuilds rows, page and neck from the settings as
// they are now. The standard instruments are not collected again.
bool TOrvHomeInstruments::ReloadData() {
  HideInstrumentEditor();
  FillList(true);
  SelectInstrument(nullptr);
  LoadHV();
  UpdateAxe("");
  return true;
}

}  // namespace orv
