#pragma once

#include <QObject>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "drawing/Colors.h"
#include "shell/Modules.h"

class QLabel;
class QPainter;
class QPlainTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace orv {

class TAppDrawGrid;
class TOrvDrawGrid;
class TPaintBox;
class TTranslationFile;
class TTranslationString;
class TXMLNode;

// The "Translator" tab: the catalogue's texts grouped into modules (the help
// page, one per built-in translation group and one per course-page element
// with sub-pages), the items of the selected module, the item's English
// source and an editor for the user's translation into the current
// interface language. Translations are entries of the user's translation
// file; status 3 ("OK") makes the catalogue use them.
class TOrvTtranslator : public TOrvModule {
 public:
  explicit TOrvTtranslator(QWidget* owner);
  ~TOrvTtranslator() override;

  std::string GetCaption() override;

  // ---- frame hooks ----
  void InitFrame() override;
  void DoneFrame() override;
  void Activate() override;
  void Deactivate() override;
  void FrameResized() override;
  // Builds the page and fits the top strip to it.
  void LoadHV() override;
  bool ShortCutKey(QKeyEvent* key) override;
  void BuildPage(std::vector<std::string>& lines) override;
  bool ReloadData() override;

  // White, red, yellow and green for the statuses 0 to 3; white otherwise.
  static TColor StatusColor(int64_t status);

  // The editors' key filter: a Ctrl key HandleKey takes is consumed.
  bool SEKeyDown(QObject* sender, QKeyEvent* event);
  // Key is a number of platform/KeyCodes.h; true when a selection moved or
  // a status was set.
  bool HandleKey(int key, bool ctrl, bool shift);
  void PBPaint(QPainter& canvas);

  // Rebuilds the tree and the module list from the catalogue.
  void RebuildModules();
  // Adds Node (and its subtree) to the tree below Parent (top level when nil).
  void AddTreeNode(TXMLNode* node, QTreeWidgetItem* parent);
  static std::string GetNodeCaption(const TXMLNode* node);
  void SelectModule(bool reload);
  void ListClick(TAppDrawGrid* grid);
  void LoadEditors();
  // The catalogue's present translation of a source node, empty without one.
  static std::string GetCatalogueTranslation(const TXMLNode* node);
  void CommitEdit();
  void SaveTranslations();
  void DrawListRow(TAppDrawGrid* grid);
  static std::string GetRowText(const TXMLNode* node);
  // What the last paint of a list's row showed: its text, ended with "…"
  // where the whole text is wider than the row; empty for a row not drawn.
  std::string DrawnRowText(const TAppDrawGrid* grid, int row) const;

  // ---- form ----
  QWidget* pnlTop = nullptr;
  QWidget* pnlRight = nullptr;
  QLabel* Label1 = nullptr;
  QTreeWidget* TV = nullptr;
  QWidget* pnlLeft = nullptr;
  QWidget* pnlClient = nullptr;
  TPaintBox* PB = nullptr;
  QPlainTextEdit* SynEdit1 = nullptr;  // the hidden template editor

  TOrvDrawGrid* ModuleList() const { return module_list_; }
  TOrvDrawGrid* ItemList() const { return item_list_; }
  QPlainTextEdit* SourceEditor() const { return source_editor_; }
  QPlainTextEdit* TranslationEditor() const { return translation_editor_; }
  TXMLNode* Data() const { return data_.get(); }
  TXMLNode* CurrentItem() const { return current_item_; }
  TTranslationString* CurrentEntry() const { return current_entry_; }
  // The tree item of a catalogue node, nil when it has none.
  QTreeWidgetItem* TreeItemOf(const TXMLNode* node) const;

 private:
  void CreateForm();
  // The tree's title as high as its text at the present size.
  void FitTreeTitle();
  void CreateLists();
  // The top strip as high as the page view's lines need at the module's
  // width, up to two thirds of the module's height (past that the view
  // scrolls); true when its height changed.
  bool FitTopStrip();
  // The editors and the lists placed in what the top strip leaves.
  void PlaceEditorsAndLists();
  QPlainTextEdit* CreateEditor(QWidget* parent);
  void AddModulesOfNode(TXMLNode* node);
  void AddLookupModule(TXMLNode* group);
  void AddPagesModule(TXMLNode* element);
  int ModuleIndex() const;
  // The index stored at path in the translation file, kept within count
  // rows; StoreIndex writes one and saves the file.
  int StoredIndex(const std::string& path, int count) const;
  void StoreIndex(const std::string& path, int index);
  std::string ItemIndexPath() const;
  bool MoveItem(int step, bool to_end);
  bool MoveModule(int step);
  bool SetStatus(int status);
  TTranslationFile* File() const;
  void AttachToCatalogue();

  std::unique_ptr<TXMLNode> data_;
  TXMLNode* sub_ = nullptr;
  TXMLNode* current_item_ = nullptr;
  TTranslationString* current_entry_ = nullptr;
  std::string tree_selection_;  // the reference of the selected node
  std::unordered_map<const TXMLNode*, QTreeWidgetItem*> tree_items_;
  TOrvDrawGrid* module_list_ = nullptr;
  TOrvDrawGrid* item_list_ = nullptr;
  QPlainTextEdit* source_editor_ = nullptr;
  QPlainTextEdit* translation_editor_ = nullptr;
  QObject* key_filter_ = nullptr;
  std::map<std::pair<const TAppDrawGrid*, int>, std::string> drawn_rows_;
};

// Makes the "Translator" tab's module.
void RegisterTranslatorModule();

}  // namespace orv
