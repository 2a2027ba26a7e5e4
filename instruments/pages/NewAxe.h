#pragma once

// The editor of a user-made fretted instrument: name, strings, frets, inlay
// dots, staff, sound, and the open note and string skin of every string. It
// edits a copy of an instrument (its working document) and reports every
// change, so that its host can show the copy on a neck while it is edited.

#include <QComboBox>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>

class QLabel;
class QLineEdit;
class QPainter;
class QPushButton;
class QSpinBox;

namespace orv {

class TNoteSpinner;
class TOrvInstrument;
class TXMLNode;

// The string skins every row offers, in list order.
inline constexpr std::array<const char*, 13> kStringSkinNames = {
    "Nylon1", "Nylon2", "Nylon3", "Steel1", "Steel2", "Steel3", "Wound1",
    "Wound2", "Wound3", "Wound4", "Wound5", "Wound6", "Wound7"};

// A drop-down list whose items, and the closed box, show a sample of the
// string skin they name.
class TStringSkinList : public QComboBox {
 public:
  explicit TStringSkinList(QWidget* parent);
  int Tag = 0;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class TfrNewAxe : public QWidget {
 public:
  static constexpr int kRowCount = 10;
  static constexpr int kMinStrings = 3;
  static constexpr int kMaxStrings = 9;

  explicit TfrNewAxe(QWidget* owner);
  ~TfrNewAxe() override;

  void SetOnSave(std::function<void()> handler) { on_save_ = std::move(handler); }
  void SetOnCancel(std::function<void()> handler) { on_cancel_ = std::move(handler); }
  // Called with the working document after every recorded change.
  std::function<void(TOrvInstrument* working)> OnChange;

  // The working document becomes a copy of Instrument holding only its
  // active tuning; the controls show it.
  void LoadFromInstrument(TOrvInstrument* instrument);
  // Target (its tag kept) becomes a copy of the working document trimmed to
  // the string count, with its one tuning active.
  void SaveToInstrument(TXMLNode* target);
  // Writes the controls into the working document and reports the change.
  void Changed();
  void LoadEditor();
  void SaveEditor();
  TOrvInstrument* WorkingDocument() const { return working_.get(); }

  // ---- control handlers (nothing while the controls are filled) ----
  void edNameChange();
  void StringCountChange();
  void FretCountChange();
  void edDotsChange();
  void StaffChange();
  void PatchChange();
  // Draws the sample of item Index of List into Rect.
  void DrawStringSkin(QPainter& painter, const TStringSkinList* list, int index, const QRect& rect,
                      bool selected);

  struct TStringRow {
    QLabel* Number = nullptr;
    TNoteSpinner* Note = nullptr;
    TStringSkinList* Skin = nullptr;
  };
  // Row of string N (1..10).
  const TStringRow& Row(int n) const { return rows_[static_cast<size_t>(n - 1)]; }
  bool IsUpdating() const { return updating_ > 0; }

  QLabel* lbName = nullptr;
  QLineEdit* edName = nullptr;
  QLabel* lbStringCount = nullptr;
  QSpinBox* StringCount = nullptr;
  QLabel* lbFrets = nullptr;
  QSpinBox* FretCount = nullptr;
  QLabel* lbDots = nullptr;
  QLineEdit* edDots = nullptr;
  QLabel* lbStaff = nullptr;
  QComboBox* Staff = nullptr;
  QLabel* lbSound = nullptr;
  QComboBox* Patch = nullptr;
  QPushButton* btnSave = nullptr;
  QPushButton* btnCancel = nullptr;

 private:
  void CreateForm();
  void BuildStringRows();
  void AddStringRow(int n, int& top);
  void ShowRows(int count);
  void RowChanged();

  int updating_ = 0;
  bool rows_built_ = false;
  std::unique_ptr<TOrvInstrument> working_;
  std::array<TStringRow, kRowCount> rows_{};
  std::function<void()> on_save_;
  std::function<void()> on_cancel_;
};

}  // namespace orv
