#pragma once

#include <string>
#include <vector>

#include "shell/Frame.h"

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace orv {

class TOrvDrill;
class TOrvInstrument;
class TOrvInstrumentTuning;

// Frame message: a drill was created, the list shows again.
inline constexpr int64_t kDrillCreated = 311;

// The home page of the user's drills: the list of drills and a wizard, shown
// in the page's HTML view, that makes a new drill: trainer, instrument,
// tuning (when the instrument has several), then title and description.
class TOrvHomeDrills : public TOrvFrame {
 public:
  using TOrvFrame::TOrvFrame;

  void BuildPage(std::vector<std::string>& lines) override;
  // The title step's form with each label beside its field, or above it
  // where the pane is too narrow for that.
  void RenderPage(HtmlView* viewer, int flags) override;
  void FormSubmitted(TXMLNode* form_node) override;
  void InitFrame() override;
  bool KeyEscape() override;
  int64_t HandleMessage(int64_t param, int64_t code) override;
  bool ExecuteCommand(const std::string& text) override;
  bool ReloadData() override;

  // The "New drill" button: the wizard starts.
  void StartNewDrillWizard();
  // Opens the drill of the selected row in its tab.
  void LVDblClick();
  void FillList();
  // The "New drill" button and its row as large as the text size needs.
  void FitButtonRow();
  // The row of Drill; its index.
  int AddDrillItem(TOrvDrill* drill);
  bool IsWizardRunning() const;

  QTreeWidget* LV = nullptr;
  QPushButton* Button1 = nullptr;
  QWidget* Panel3 = nullptr;
  // Says why a drill did not open; hidden otherwise.
  QLabel* lbNotice = nullptr;

  // The wizard's choices, nil when none was made or the object is gone.
  TXMLNode* ChosenTrainer();
  TOrvInstrument* ChosenInstrument();
  TOrvInstrumentTuning* ChosenTuning();

 private:
  // Opens Drill's tab (in front when Activate); says why when it cannot.
  void OpenDrill(TOrvDrill* drill, bool activate);
  void WriteWizardStep(std::vector<std::string>& lines);
  void WriteNarrowTitleForm(std::vector<std::string>& lines);
  std::string TitleField();
  std::string DescriptionField();
  std::string CreateButton();
  void StopWizard();
  // Links Name of the wizard's state to the node of Ref when it is one of
  // the nodes that step offers; false otherwise.
  bool ChooseNode(const std::string& name, const std::string& ref);

  // The title step's labels stand above their fields.
  bool narrowForm_ = false;
};

}  // namespace orv
