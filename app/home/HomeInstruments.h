#pragma once

#include <QPointer>
#include <cstdint>
#include <string>
#include <vector>

#include "instruments/InstrumentDocs.h"
#include "shell/Frame.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace orv {

class TAxe;
class TfrNewAxe;

// The home page of the instruments: every instrument with every tuning in a
// list, the selected one on a neck and described beside it. The learner makes
// tunings for the standard fretted instruments, makes and changes fretted
// instruments of their own in the editor, and deletes what they made. What
// they make is saved at once in their synced settings.
class TOrvHomeInstruments : public TOrvFrame {
 public:
  using TOrvFrame::TOrvFrame;

  void InitFrame() override;
  void DoneFrame() override;
  void FrameResized() override;
  void BuildPage(std::vector<std::string>& lines) override;
  void FormSubmitted(TXMLNode* form_node) override;
  void ShowPage() override;
  bool ExecuteCommand(const std::string& text) override;
  void UpdateAxe(const std::string& link) override;
  bool ReloadData() override;

  // The selected row's tuning and its instrument become current and are
  // shown; ignored for a selection event of the first list fill.
  void SelectInstrument(QObject* sender);
  void LVSelectItem(QTreeWidgetItem* item, bool selected);
  // Rows for every tuning of every instrument, the learner's own after the
  // standard ones; the current instrument's active tuning ends up selected.
  void FillList(bool keep_selection);
  void WriteNewTuningForm(std::vector<std::string>& lines);
  void OpenInstrumentEditor();
  void SaveInstrumentEdit();
  void CancelInstrumentEdit();
  void HideInstrumentEditor();

  // Nil when none is current or it is gone.
  TOrvInstrument* CurrentInstrument() const;
  // The tuning of a row; nil when it is gone.
  TOrvInstrumentTuning* RowTuning(const QTreeWidgetItem* item) const;
  TfrNewAxe* Editor() const;
  TAxe* NeckView() const { return neck_; }
  const TInstrumentList& Instruments() const { return instrument_list_; }

  QWidget* pnlAxe = nullptr;
  QTreeWidget* LV = nullptr;

 private:
  void SetCurrent(TOrvInstrument* instrument);
  void AddTuningRow(TOrvInstrumentTuning* tuning, TOrvInstrument* instrument, bool user_made,
                    int& row_to_select);
  void DeleteActiveTuning();
  void DeleteCurrentInstrument();
  void SaveUserSettings();
  void UnlinkUserTunings();

  TInstrumentList instrument_list_;
  // The current instrument by reference number, so a node the sync replaced
  // is never reached.
  uint64_t current_ref_ = 0;
  QPointer<TfrNewAxe> editor_;
  TAxe* neck_ = nullptr;
  bool first_fill_ = false;
};

}  // namespace orv
