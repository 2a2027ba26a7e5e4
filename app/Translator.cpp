/*
 * Lets the user translate the program's texts: a module list, an item list, a read-only source
 * editor and a translation editor. RebuildModules builds a tree of modules in data_ from the
 * catalogue, with items linked to catalogue nodes. SelectModule shows one module's items, and
 * LoadEditors puts the selected item and its entry in the user's translation file into the
 * editors. Whatever changes the selection must call CommitEdit first, because the typed text
 * belongs to the current item and entry. Saving also hands the user's entries to the catalogue,
 * under its lock.
 */
#include "app/Translator.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScreen>
#include <QTextBlock>
#include <QTreeWidget>
#include <algorithm>
#include <mutex>
#include <shared_mutex>

#include "app/admin/OrvAdmin.h"
#include "drawing/DrawGrid.h"
#include "drawing/FocusMark.h"
#include "drawing/Painter.h"
#include "foundation/AppStrings.h"
#include "foundation/DebugLog.h"
#include "foundation/Files.h"
#include "foundation/TextEscapes.h"
#include "foundation/TextHelpers.h"
#include "foundation/ui/Shell.h"
#include "foundation/xml/TranslationFile.h"
#include "foundation/xml/UserBackup.h"
#include "foundation/xml/XmlNode.h"
#include "platform/KeyCodes.h"
#include "platform/WidgetAlign.h"
#include "platform/html/HtmlView.h"
#include "shell/FontSizes.h"

namespace orv {

namespace {

// The translation trimmed of blanks and line breaks at its ends, except at an
// end where its key has a blank: a text that is joined to another one keeps
// the blank between them in every language.
std::string TrimTranslation(const std::string& key, const std::string& text) {
  // Codes up to 32 cover the space, tab and line breaks. The cast keeps the bytes of UTF-8
  // letters, which are above 127, from counting as negative and being trimmed.
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  size_t first = 0;
  size_t last = text.size();
  if (!key.starts_with(' '))
    while (first < last && blank(text[first])) ++first;
  if (!key.ends_with(' '))
    while (last > first && blank(text[last - 1])) --last;
  // With the key "Page " the text "  Seite " becomes "Seite ": the front is trimmed, the end kept.
  // A text of blanks alone becomes empty if the key has no blank at either end.
  return text.substr(first, last - first);
}

// The top strip holds the page view with the help on the keys: at least
// this high, at most two thirds of the module's height.
constexpr int kTopHeight = 50;
constexpr int kTopStripMostThirds = 2;
constexpr int kPageMarginWidth = 10;
constexpr int kPageMarginHeight = 8;
constexpr int kStatusBarHeight = 19;
constexpr int kEditorFontPx = 10;
constexpr int kCaptionChars = 20;
constexpr int kCaptionAttributes = 11;
constexpr TColor kSilver = 0xC0C0C0;

// Key codes as HandleKey compares them, after VirtualKeyFromQt has converted Qt's. The digits'
// codes are consecutive, so subtracting kKey0 gives the status.
constexpr int kKeyEnter = 13;
constexpr int kKeyEnd = 35;
constexpr int kKeyHome = 36;
constexpr int kKeyUp = 38;
constexpr int kKeyDown = 40;
constexpr int kKey0 = 48;
constexpr int kKey3 = 51;

// Where the translation file keeps the row of the chosen module. ItemIndexPath gives the matching
// place for the chosen item.
const char* const kModuleIndexPath = "local > sel1";

// A plain-text editor with line numbers in a gutter at its left.
class TLineNumberEdit : public QPlainTextEdit {
 public:
  explicit TLineNumberEdit(QWidget* parent) : QPlainTextEdit(parent), gutter_(new Gutter(this)) {
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { UpdateGutterWidth(); });
    // A nonzero dy means the text scrolled by that many pixels, so the gutter is moved along.
    // Otherwise just the strip beside the changed text is painted again.
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
      if (dy != 0)
        gutter_->scroll(0, dy);
      else
        gutter_->update(0, rect.y(), gutter_->width(), rect.height());
    });
    UpdateGutterWidth();
  }

  int GutterWidth() const {
    // Room for two digits is kept from the start, so the text does not shift at the tenth line.
    // With 100 lines the width grows to three digits plus 6 pixels.
    const int digits = static_cast<int>(std::to_string(std::max(1, blockCount())).size());
    return 6 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * std::max(2, digits);
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QPlainTextEdit::resizeEvent(event);
    const QRect r = contentsRect();
    // The gutter lies in the left margin that UpdateGutterWidth keeps free of text, so both must
    // use GutterWidth.
    gutter_->setGeometry(r.left(), r.top(), GutterWidth(), r.height());
  }

 private:
  class Gutter : public QWidget {
   public:
    explicit Gutter(TLineNumberEdit* editor) : QWidget(editor), editor_(editor) {}

   protected:
    // The editor does the painting because the block geometry functions are protected members of
    // QPlainTextEdit, which the gutter cannot call itself.
    void paintEvent(QPaintEvent* event) override { editor_->PaintGutter(event->rect()); }

   private:
    TLineNumberEdit* editor_;
  };

  void UpdateGutterWidth() { setViewportMargins(GutterWidth(), 0, 0, 0); }

  void PaintGutter(const QRect& area) {
    QPainter painter(gutter_);
    painter.fillRect(area, QColor(0xF0, 0xF0, 0xF0));
    painter.setPen(Qt::gray);
    // Starts at the first visible block and stops below the area to paint, so a long text costs no
    // more than a short one. Numbers count blocks: a wrapped line has one number, at its first
    // row.
    QTextBlock block = firstVisibleBlock();
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    while (block.isValid() && top <= area.bottom()) {
      const int height = qRound(blockBoundingRect(block).height());
      if (block.isVisible() && top + height >= area.top()) {
        painter.drawText(0, top, gutter_->width() - 3, fontMetrics().height(), Qt::AlignRight,
                         QString::number(block.blockNumber() + 1));
      }
      top += height;
      block = block.next();
    }
  }

  Gutter* gutter_;
};

// Hands the editors' key presses to the module before the editor sees them.
class TEditorKeyFilter : public QObject {
 public:
  explicit TEditorKeyFilter(TOrvTtranslator* module) : QObject(module), module_(module) {}

 protected:
  // A true result keeps the event from the editor, a false one lets the editor handle it as usual.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ShortcutOverride) {
      // Ctrl keys the module takes must reach the editor's key handler.
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->modifiers().testFlag(Qt::ControlModifier) && IsModuleKey(key->key())) {
        // Accepting the override makes Qt deliver the key as an ordinary key press instead of
        // triggering a shortcut. That press then comes through this filter again and goes to
        // SEKeyDown.
        event->accept();
        return true;
      }
      return false;
    }
    if (event->type() != QEvent::KeyPress) return false;
    return module_->SEKeyDown(watched, static_cast<QKeyEvent*>(event));
  }

 private:
  // Must list the keys HandleKey answers. A key added there but not here could be taken by a
  // shortcut while an editor has the focus.
  static bool IsModuleKey(int qt_key) {
    const int key = VirtualKeyFromQt(qt_key);
    return key == kKeyEnter || key == kKeyHome || key == kKeyEnd || key == kKeyUp ||
           key == kKeyDown || (key >= kKey0 && key <= kKey3) || key == 'F';
  }

  TOrvTtranslator* module_;
};

// The source text of a page element in English: "strings > eng > s" + its
// "t", at the element and then at each ancestor.
std::string EnglishTextOf(const TXMLNode* element) {
  const std::string id = element->GetChildOrAttr("t");
  if (id.empty()) return {};
  const std::string path = "strings > eng > s" + id;
  // The nearest node with a non-empty text wins, so an element's own strings come before those of
  // its ancestors. For "t" of 12 the name looked for is "s12".
  for (const TXMLNode* node = element; node != nullptr; node = node->Parent()) {
    const std::string text = node->GetPathText(path);
    if (!text.empty()) return text;
  }
  return {};
}

// Looks at direct children and creates nothing; null when there is no such child. The catalogue's
// nodes can therefore be searched without changing them.
TXMLNode* ChildNamed(const TXMLNode* node, std::string_view tag) {
  for (TXMLNode* child : *node)
    if (child->Tag() == tag) return child;
  return nullptr;
}

// An item of a module's "sub": "t" and its sort key the English text,
// linked to its source node.
TXMLNode* AddSubItem(TXMLNode* sub, std::string_view tag, const std::string& text,
                     TXMLNode* source) {
  TXMLNode* item = sub->AddChild(tag);
  item->SetAttr("t", text);
  item->SetSortKey(text);
  // The link leads back to the catalogue node, from which LoadEditors takes the present
  // translation when the user has none.
  item->SetObject(source);
  return item;
}

// The first Count code points of Text.
std::string FirstCodePoints(const std::string& text, int count) {
  size_t at = 0;
  for (int n = 0; n < count && at < text.size(); ++n) {
    // Steps over one lead byte and then its continuation bytes, which have the form 10xxxxxx. For
    // "né!" and a count of 2 the cut comes after 3 bytes, so no letter is split.
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return text.substr(0, at);
}

std::string LanguageOfCatalogue() {
  // The pointer is null while no catalogue exists; the default language stands in then.
  TAppStrings* strings = GlobalStrings.load();
  return strings != nullptr ? strings->GetLanguage() : std::string(DefaultLanguage);
}

}  // namespace

void RegisterTranslatorModule() {
  RegisterModuleClass("Translator", [](TTabInfo* tab_info) {
    return TOrvModule::CreateForTab<TOrvTtranslator>(tab_info);
  });
}

TOrvTtranslator::TOrvTtranslator(QWidget* owner) : TOrvModule(owner) {}

TOrvTtranslator::~TOrvTtranslator() = default;

// Statuses 0 to 3 are set with Ctrl+0 to Ctrl+3, and Ctrl+Enter also sets 3. Zero and unknown
// values share the default colour.
TColor TOrvTtranslator::StatusColor(int64_t status) {
  switch (status) {
    case 1:
      return 0x0000FF;
    case 2:
      return 0x00FFFF;
    case 3:
      return 0x008000;
    default:
      return 0xFFFFFF;
  }
}

std::string TOrvTtranslator::GetCaption() {
  return Translate("Translator");
}

// ---- start and end ----

void TOrvTtranslator::InitFrame() {
  setObjectName(QStringLiteral("Translator"));
  TOrvModule::InitFrame();
  CreateForm();
  {
    Updating updating(this);
    CreateLists();
  }
  source_editor_ = CreateEditor(pnlClient);
  source_editor_->setObjectName(QStringLiteral("SourceEditor"));
  source_editor_->setReadOnly(true);
  SetAlign(source_editor_, TAlign::alTop);
  translation_editor_ = CreateEditor(pnlClient);
  translation_editor_->setObjectName(QStringLiteral("TranslationEditor"));
  SetAlign(translation_editor_, TAlign::alClient);
  // The view may still be null after this call, so the code here and in FitTopStrip checks it.
  EnsureHtmlView();
  if (HtmlView* view = htmlView()) {
    // Across the top strip: the help's lines break at the module's width.
    view->setParent(pnlTop);
    view->SetMarginWidth(kPageMarginWidth);
    view->SetMarginHeight(kPageMarginHeight);
    SetAlign(view, TAlign::alClient);
    // Qt hides a widget when its parent changes, so the view has to be shown again.
    view->show();
  }
  // The root lives as long as the module; RebuildModules empties and refills it.
  data_ = std::make_unique<TXMLNode>("data");
  if (OrvAdmin != nullptr) OrvAdmin->MakeUserSubfolder("translations");
}

void TOrvTtranslator::CreateForm() {
  const auto panel = [](QWidget* parent, const char* name, TAlign align) {
    auto* widget = new QWidget(parent);
    widget->setObjectName(QString::fromLatin1(name));
    // A starting size; FrameResized sets the side panels' width and FitTopStrip the top strip's
    // height.
    widget->setGeometry(0, 0, 200, kTopHeight);
    SetAlign(widget, align);
    widget->show();
    return widget;
  };
  pnlTop = panel(this, "pnlTop", TAlign::alTop);
  pnlRight = panel(this, "pnlRight", TAlign::alRight);
  pnlLeft = panel(this, "pnlLeft", TAlign::alLeft);
  pnlClient = panel(this, "pnlClient", TAlign::alClient);
  Label1 = new QLabel(QStringLiteral("AppStrings"), pnlRight);
  Label1->setObjectName(QStringLiteral("Label1"));
  SetAlign(Label1, TAlign::alTop);
  // A new text size makes the title higher or lower.
  SetFontSizeRule(
      {}, Label1, kFontKeyIdentity, [this](QWidget*) { FitTreeTitle(); }, 0, 0,
      [](int size) { return size; });
  FitTreeTitle();
  TV = new QTreeWidget(pnlRight);
  TV->setObjectName(QStringLiteral("TV"));
  TV->setHeaderHidden(true);
  TV->setRootIsDecorated(true);
  TV->setSelectionBehavior(QAbstractItemView::SelectRows);
  TV->setEditTriggers(QAbstractItemView::NoEditTriggers);
  SetAlign(TV, TAlign::alClient);
  PB = new TPaintBox(pnlClient);
  PB->setObjectName(QStringLiteral("PB"));
  PB->setFixedHeight(kStatusBarHeight);
  PB->OnPaint = [this](QPainter& canvas) { PBPaint(canvas); };
  SetAlign(PB, TAlign::alTop);
  SynEdit1 = CreateEditor(pnlClient);
  SynEdit1->setObjectName(QStringLiteral("SynEdit1"));
  SynEdit1->hide();
  // Keeps a textual reference instead of the item, because RebuildModules deletes the tree's
  // items. A null item leaves the last reference in place, so the selection can be restored after
  // the rebuild.
  QObject::connect(TV, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    if (item != nullptr) tree_selection_ = item->data(0, Qt::UserRole).toString().toStdString();
  });
}

void TOrvTtranslator::FitTreeTitle() {
  const int height = Label1->sizeHint().height();
  // Arranging the panel again is needed just when the height really changed. The first call comes
  // before the tree exists, with the title alone in the panel.
  if (Label1->height() == height) return;
  Label1->setFixedHeight(height);
  ArrangeAligned(pnlRight);
}

void TOrvTtranslator::CreateLists() {
  // Both lists share the same drawing and click handlers, which tell them apart by the sender.
  const auto list = [this](const char* name, TAlign align) {
    auto* grid = new TOrvDrawGrid(pnlLeft);
    grid->setObjectName(QString::fromLatin1(name));
    SetAlign(grid, align);
    grid->OnItemDraw = [this](TAppDrawGrid* sender) { DrawListRow(sender); };
    grid->OnItemClick = [this](TAppDrawGrid* sender) { ListClick(sender); };
    grid->ApplyFontSize(OrvAdmin != nullptr ? OrvAdmin->GetFontSize() : 12);
    grid->ApplyTheme(0);
    grid->show();
    return grid;
  };
  module_list_ = list("ModuleList", TAlign::alTop);
  // A starting height of a fifth of the screen, such as 216 on a screen 1080 high, but at least
  // 100. PlaceEditorsAndLists replaces it.
  module_list_->setFixedHeight(
      std::max(100, screen() != nullptr ? screen()->size().height() / 5 : 150));
  item_list_ = list("ItemList", TAlign::alClient);
}

QPlainTextEdit* TOrvTtranslator::CreateEditor(QWidget* parent) {
  auto* editor = new TLineNumberEdit(parent);
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPixelSize(kEditorFontPx);
  editor->setFont(font);
  editor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // Tab goes on to the next control: a translation holds no tab stops.
  editor->setTabChangesFocus(true);
  // Its text covers what the style draws round it.
  MarkFocusAtEdges(editor);
  // One filter, made with the first editor, serves all editors made here. The module is its parent
  // and deletes it.
  if (key_filter_ == nullptr) key_filter_ = new TEditorKeyFilter(this);
  editor->installEventFilter(key_filter_);
  editor->show();
  return editor;
}

void TOrvTtranslator::DoneFrame() {
  // Closing the tab or the program keeps what was typed.
  CommitEdit();
  // Cleared after the commit, which needs both pointers to know where the typed text goes.
  current_item_ = nullptr;
  current_entry_ = nullptr;
  TOrvModule::DoneFrame();
}

void TOrvTtranslator::Activate() {
  TOrvModule::Activate();
  if (OrvAdmin != nullptr) OrvAdmin->LoadUserTranslations(true);
  // The rebuild leaves data_ filled but both lists empty. SelectModule(true) then fills them and
  // restores the stored rows, so the order matters.
  RebuildModules();
  SelectModule(true);
}

void TOrvTtranslator::Deactivate() {
  CommitEdit();
  TOrvModule::Deactivate();
}

bool TOrvTtranslator::ReloadData() {
  Activate();
  return TOrvModule::ReloadData();
}

void TOrvTtranslator::FrameResized() {
  TOrvModule::FrameResized();
  // A resize may come before InitFrame has made the panels and editors.
  if (pnlLeft == nullptr || source_editor_ == nullptr) return;
  // At a width of 1200 both side panels get 300 and the middle keeps 600. The panels are arranged
  // before FitTopStrip measures the page, because the page's line breaks depend on the width.
  pnlLeft->setFixedWidth(width() / 4);
  pnlRight->setFixedWidth(width() / 4);
  ArrangeAligned(this);
  FitTopStrip();
  PlaceEditorsAndLists();
}

void TOrvTtranslator::LoadHV() {
  TOrvModule::LoadHV();
  // A new page may need another height. The editors and lists are placed again just when the strip
  // changed, since the room below it did too.
  if (FitTopStrip()) PlaceEditorsAndLists();
}

// Fits the top strip to the height of its page and returns true when that changed it. It does
// nothing until InitFrame has put the view into the strip.
bool TOrvTtranslator::FitTopStrip() {
  HtmlView* view = htmlView();
  if (pnlTop == nullptr || view == nullptr || view->parentWidget() != pnlTop) return false;
  // In a module 600 high the strip may take 400. In a very low one kTopHeight wins, so that the
  // upper limit of the clamp below does not fall under the lower one.
  const int most = std::max(kTopHeight, height() * kTopStripMostThirds / 3);
  bool changed = false;
  // A scroll bar that comes or goes with the new height moves the lines'
  // breaks: the second pass fits the strip to them.
  for (int pass = 0; pass < 2; ++pass) {
    // The height is the page plus margin and frame above and below: a page of 60 with margins of 8
    // and a frame of 1 needs 78.
    const int needed =
        view->DocumentSize().height() + 2 * view->MarginHeight() + 2 * view->frameWidth();
    const int strip = std::clamp(needed, kTopHeight, most);
    if (pnlTop->height() == strip) break;
    pnlTop->setFixedHeight(strip);
    // The module is arranged first and the strip after it, so that the view has its new size when
    // the next pass measures the page.
    ArrangeAligned(this);
    ArrangeAligned(pnlTop);
    changed = true;
  }
  return changed;
}

void TOrvTtranslator::PlaceEditorsAndLists() {
  if (source_editor_ == nullptr || module_list_ == nullptr) return;
  // The source editor at the top, the status bar below it and the
  // translation editor, as high as the source editor, in the rest.
  const int half = std::max(0, (pnlClient->height() - PB->height()) / 2);
  // With a middle panel 419 high and a bar of 19, half is 200: the source editor takes 0 to 200,
  // the bar starts at 200 and the translation editor gets the 200 left.
  source_editor_->setFixedHeight(half);
  // The moves put the source editor above the bar before the two top-aligned widgets are arranged,
  // although the bar was created first.
  source_editor_->move(0, 0);
  PB->move(0, half);
  ArrangeAligned(pnlClient);
  // The division comes first and drops the remainder: a panel 400 high gives 30 times 5, which is
  // 150.
  module_list_->setFixedHeight(pnlLeft->height() / 13 * 5);
  ArrangeAligned(pnlLeft);
  // A list made lower keeps its chosen row in sight.
  for (TAppDrawGrid* list :
       {static_cast<TAppDrawGrid*>(module_list_), static_cast<TAppDrawGrid*>(item_list_)}) {
    // An index below 0 means no row is chosen, and then nothing scrolls. With top row 0 and 8
    // visible rows, row 8 is the first that needs scrolling.
    const int row = list->GetItemIndex();
    if (row >= 0 && (row < list->TopRow() || row >= list->TopRow() + list->VisibleRowCount()))
      list->ScrollToItem(row);
  }
}

// ---- the tree and the modules ----

void TOrvTtranslator::RebuildModules() {
  Updating updating(this);
  // The commit must come before the pointers are cleared, and before the shared lock below: its
  // save takes the same lock exclusively, which would block for good if this thread already held
  // it.
  CommitEdit();
  current_item_ = nullptr;
  current_entry_ = nullptr;
  sub_ = nullptr;
  // The lists show nodes of data_, so they are emptied before those nodes are deleted.
  module_list_->LoadItems(nullptr, -1);
  item_list_->LoadItems(nullptr, -1);
  data_->Clear();
  // The help page has to be the first child, because AddLookupModule starts counting behind it. It
  // has no items, which makes LoadEditors show the help state.
  data_->AddChild("help_page")->SetAttr("t", "Help");
  TV->setUpdatesEnabled(false);
  TV->clear();
  // The map points to tree items that the clear has just deleted, so it must be emptied with the
  // tree.
  tree_items_.clear();
  if (TAppStrings* strings = GlobalStrings.load()) {
    // The shared lock covers the whole walk, so that no thread taking the lock exclusively changes
    // the catalogue's tables meanwhile.
    std::shared_lock lock(strings->Lock());
    for (const auto& table : strings->FTables) AddTreeNode(table.get(), nullptr);
    if (strings->FLookup != nullptr) {
      for (TXMLNode* group : *strings->FLookup) {
        AddTreeNode(group, nullptr);
        AddLookupModule(group);
      }
    }
  }
  TV->setUpdatesEnabled(true);
  // The reference is resolved again against the present tables. If its node has no item in the new
  // tree, the tree starts without a selection.
  if (QTreeWidgetItem* item = TreeItemOf(RefToNode(tree_selection_))) TV->setCurrentItem(item);
}

void TOrvTtranslator::AddTreeNode(TXMLNode* node, QTreeWidgetItem* parent) {
  // An empty table is left out at the top level, but an empty node inside a table is shown.
  if (node == nullptr || (node->Count() == 0 && parent == nullptr)) return;
  auto* item = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(TV);
  item->setText(0, QString::fromStdString(GetNodeCaption(node)));
  item->setData(0, Qt::UserRole, QString::fromStdString(NodeToRef(node)));
  tree_items_[node] = item;
  // The page modules are gathered on the same walk, so they follow the order of the tree.
  if (node->Tag() == "hp") AddPagesModule(node);
  for (TXMLNode* child : *node) AddTreeNode(child, item);
}

QTreeWidgetItem* TOrvTtranslator::TreeItemOf(const TXMLNode* node) const {
  const auto found = tree_items_.find(node);
  return found != tree_items_.end() ? found->second : nullptr;
}

// The first detail found wins: the file name, then the text, then the sort key of an "L" node,
// then the leading attributes. A node "s12" with the text "Good morning" reads "s12 = Good
// morning"; a node "p" with just the attribute t=5 reads "p t=5".
std::string TOrvTtranslator::GetNodeCaption(const TXMLNode* node) {
  std::string caption = node->Tag();
  const std::string file_name = node->GetAttr("filename");
  if (!file_name.empty()) return caption + " @ " + file_name;
  if (!node->GetText().empty())
    return caption + " = " + FirstCodePoints(node->GetText(), kCaptionChars);
  if (node->Tag() == "L" && !node->SortKey().empty()) return node->SortKey();
  const int count = std::min(node->GetAttrCount(), kCaptionAttributes);
  for (int i = 0; i < count; ++i)
    caption += " " + node->GetAttrNameAt(i) + "=" + node->GetAttrValueAt(i);
  return caption;
}

void TOrvTtranslator::AddLookupModule(TXMLNode* group) {
  if (group->Count() == 0) return;
  // Lookup modules come right after the help page, before the page modules.
  int index = 1;
  while (index < data_->Count() && data_->GetChild(index)->Tag().starts_with("lookup.")) ++index;
  // With help_page, lookup.a and pages.x.0 present the index is 2, so the new module goes between
  // the last two. The tag also names the place of the module's stored item row.
  TXMLNode* module = data_->InsertChild("lookup." + group->Tag(), {}, index);
  module->SetAttr("t", group->Tag());
  TXMLNode* sub = module->AddChild("sub");
  // The entry's sort key is the English text here and becomes the key of the user's translation.
  for (TXMLNode* entry : *group) AddSubItem(sub, entry->Tag(), entry->SortKey(), entry);
}

void TOrvTtranslator::AddPagesModule(TXMLNode* element) {
  const TXMLNode* parent = element->Parent();
  // Elements directly under "pages" and those without any page in "ps" make no module.
  if (parent == nullptr || parent->Tag() == "pages") return;
  const TXMLNode* pages = ChildNamed(element, "ps");
  if (pages == nullptr || pages->Count() == 0) return;
  const TXMLNode* grandparent = parent->Parent();
  const std::string book = grandparent != nullptr ? grandparent->Tag() : std::string();
  const std::string text = EnglishTextOf(element);
  // An element with index 2 whose grandparent is "book1" gives "pages.book1.2". The tag holds the
  // index, so the stored item row belongs to the position and not to the element.
  TXMLNode* module = data_->AddChild("pages." + book + "." + std::to_string(element->GetIndex()));
  module->SetAttr("t", book + " - " + text);
  module->SetObject(element);
  TXMLNode* sub = module->AddChild("sub");
  // The element's own title comes first, followed by its pages. The attribute "s" keeps the number
  // of the text beside the text itself.
  AddSubItem(sub, "p", text, element)->SetAttr("s", element->GetChildOrAttr("t"));
  for (TXMLNode* page : *pages) {
    const std::string page_text = EnglishTextOf(page);
    // A page without English text offers nothing to translate and gets no row.
    if (IsHtmlBlank(page_text)) continue;
    AddSubItem(sub, "p", page_text, page)->SetAttr("s", page->GetChildOrAttr("t"));
  }
}

// ---- selections ----

TTranslationFile* TOrvTtranslator::File() const {
  return OrvAdmin != nullptr ? OrvAdmin->UserTranslations() : nullptr;
}

int TOrvTtranslator::StoredIndex(const std::string& path, int count) const {
  TTranslationFile* file = File();
  int index = file != nullptr ? file->GetPathInt(path, 0) : 0;
  // The stored row may come from a time with more rows: 9 with 4 rows present gives 3. A missing
  // value gives 0, and so does an empty list, for which the clamp would have no valid range.
  return count <= 0 ? 0 : std::clamp(index, 0, count - 1);
}

void TOrvTtranslator::StoreIndex(const std::string& path, int index) {
  TTranslationFile* file = File();
  if (file == nullptr) return;
  file->FindPath(path)->SetText(std::to_string(index));
  // Storing a row writes the whole translation file, so this runs the purge and the hand-over to
  // the catalogue too.
  SaveTranslations();
}

std::string TOrvTtranslator::ItemIndexPath() const {
  const TXMLNode* module = sub_ != nullptr ? sub_->Parent() : nullptr;
  // For the module "lookup.menu" the path is "local > lookup.menu.sel2", so modules with different
  // tags remember their rows apart.
  return "local > " + (module != nullptr ? module->Tag() : std::string()) + ".sel2";
}

int TOrvTtranslator::ModuleIndex() const {
  return module_list_ != nullptr ? std::max(0, module_list_->GetItemIndex()) : 0;
}

// With reload the module list is filled from data_ and takes the stored row; without it the row
// now chosen in the list counts. Typed text must be committed before the call, because LoadEditors
// replaces it.
void TOrvTtranslator::SelectModule(bool reload) {
  Updating updating(this);
  if (reload) {
    const int index = StoredIndex(kModuleIndexPath, data_->Count());
    // Written back because StoredIndex may have moved the row into the present range.
    StoreIndex(kModuleIndexPath, index);
    module_list_->LoadItems(data_.get(), index);
  }
  TXMLNode* module = data_->GetChild(ModuleIndex());
  // The help page has no "sub", so an empty one is created and the item list comes out empty.
  sub_ = module != nullptr ? module->FindNode("sub", true) : nullptr;
  int item = 0;
  if (sub_ != nullptr) {
    item = StoredIndex(ItemIndexPath(), sub_->Count());
    StoreIndex(ItemIndexPath(), item);
  }
  item_list_->LoadItems(sub_, item);
  LoadEditors();
}

void TOrvTtranslator::ListClick(TAppDrawGrid* grid) {
  const int row = grid->GetItemIndex();
  if (row < 0 || grid->IsSeparator(row)) return;
  // Must come before the switch, while the current item and entry still belong to the text in the
  // editor.
  CommitEdit();
  if (grid == module_list_) {
    StoreIndex(kModuleIndexPath, row);
    SelectModule(false);
  } else if (grid == item_list_) {
    // The row is stored before the editors load: that save purges the file, and LoadEditors then
    // looks up the entry afresh.
    StoreIndex(ItemIndexPath(), row);
    LoadEditors();
  }
}

// ---- editors ----

void TOrvTtranslator::LoadEditors() {
  Updating updating(this);
  current_item_ = item_list_->GetSelectedNode();
  // A selected node from outside the current module counts as no selection.
  if (current_item_ != nullptr && current_item_->Parent() != sub_) current_item_ = nullptr;
  current_entry_ = nullptr;
  source_editor_->setEnabled(current_item_ != nullptr);
  translation_editor_->setEnabled(current_item_ != nullptr);
  TTranslationFile* file = File();
  if (current_item_ != nullptr && file != nullptr) {
    const std::string source = current_item_->GetAttr("t");
    // The entry is found by its English text and created when missing, so the same text in two
    // modules shares one translation.
    current_entry_ = file->FindEntry(source, true);
    source_editor_->setPlainText(QString::fromStdString(source));
    std::string translation = current_entry_->GetText();
    // Without a translation by the user, the catalogue's text is shown as a starting point. It is
    // stored once the user edits it, not by being shown.
    if (translation.empty()) translation = GetCatalogueTranslation(current_item_->GetObjectNode());
    translation_editor_->setPlainText(QString::fromStdString(translation));
    if (translation_editor_->isVisible()) translation_editor_->setFocus();
  } else {
    current_item_ = nullptr;
    source_editor_->setPlainText(QString::fromStdString(Translate("Help here")));
    translation_editor_->clear();
  }
  // CommitEdit goes by this flag. Clearing it after the fill keeps a text that was merely loaded
  // from being saved as the user's own.
  translation_editor_->document()->setModified(false);
  PB->update();
  LoadHV();
}

std::string TOrvTtranslator::GetCatalogueTranslation(const TXMLNode* node) {
  if (node == nullptr) return {};
  const std::string language = LanguageOfCatalogue();
  TAppStrings* strings = GlobalStrings.load();
  // Declared empty so that it can stay unlocked when there is no catalogue; otherwise it holds the
  // shared lock until the method returns.
  std::shared_lock<std::shared_mutex> lock;
  if (strings != nullptr) lock = std::shared_lock(strings->Lock());
  // An "L" node holds its translations as children named by language. When the wanted one is
  // missing, the search goes on by the text's number.
  if (node->Tag() == "L") {
    if (const TXMLNode* child = ChildNamed(node, language)) return child->GetText();
  }
  const std::string id = node->GetAttr("t");
  if (id.empty()) return {};
  for (const TXMLNode* at = node; at != nullptr; at = at->Parent()) {
    // The nearest ancestor with "strings" settles the result, even if it lacks this text.
    // EnglishTextOf differs: it goes on upwards past an empty text.
    if (ChildNamed(at, "strings") != nullptr)
      return at->GetPathText("strings > " + language + " > s" + id);
  }
  return {};
}

void TOrvTtranslator::CommitEdit() {
  // An unmodified text ends the call here, so calling this repeatedly or without a selection
  // changes nothing.
  if (current_item_ == nullptr || current_entry_ == nullptr || translation_editor_ == nullptr ||
      !translation_editor_->document()->isModified())
    return;
  const std::string text = TrimTranslation(current_item_->GetAttr("t"),
                                           translation_editor_->toPlainText().toStdString());
  if (text != current_entry_->GetText()) current_entry_->SetText(text);
  translation_editor_->document()->setModified(false);
  // The stamp is renewed for any edit, even when trimming brings back the stored text.
  current_entry_->SetTimeStamp("now");
  SaveTranslations();
}

void TOrvTtranslator::SaveTranslations() {
  TTranslationFile* file = File();
  if (file == nullptr) return;
  // The purge comes before the write and before AttachToCatalogue, which counts the entries that
  // are left.
  file->PurgeEmpty();
  if (!file->FileName.empty()) {
    file->Save("\t");
    BackupUserFile(file);
  }
  // A file without a name is not written, but the catalogue still gets its entries for this run.
  AttachToCatalogue();
}

void TOrvTtranslator::AttachToCatalogue() {
  // The catalogue reads the user's translations once they hold an entry.
  TAppStrings* strings = GlobalStrings.load();
  TTranslationFile* file = File();
  if (strings == nullptr || file == nullptr) return;
  TXMLNode* node = file->GetTranslationsNode();
  // The catalogue is read under the shared lock, so exchanging this pointer needs the exclusive
  // one. The caller must not hold the lock, because it cannot be taken twice by one thread.
  std::unique_lock lock(strings->Lock());
  // With no entries the pointer is null, so that the catalogue has no user translations to look
  // through.
  strings->FUserTranslations = node != nullptr && node->Count() > 0 ? node : nullptr;
}

// ---- keys ----

bool TOrvTtranslator::SEKeyDown(QObject*, QKeyEvent* event) {
  const Qt::KeyboardModifiers mods = event->modifiers();
  // Without Ctrl the key stays with the editor, so typing and the plain arrow keys work as usual.
  if (!mods.testFlag(Qt::ControlModifier)) return false;
  return HandleKey(VirtualKeyFromQt(event->key()), true, mods.testFlag(Qt::ShiftModifier));
}

bool TOrvTtranslator::ShortCutKey(QKeyEvent* key) {
  if (current_entry_ == nullptr || !isVisible()) return false;
  // An editor with the focus gets its keys through the key filter. Handling them here as well
  // could move two items on one press.
  if (source_editor_->hasFocus() || translation_editor_->hasFocus()) return false;
  const Qt::KeyboardModifiers mods = key->modifiers();
  if (!mods.testFlag(Qt::ControlModifier)) return false;
  return HandleKey(VirtualKeyFromQt(key->key()), true, mods.testFlag(Qt::ShiftModifier));
}

bool TOrvTtranslator::HandleKey(int key, bool ctrl, bool shift) {
  if (!ctrl) return false;
  // Tested before the switch, which does not look at Shift for the arrows and would move an item
  // instead of a module.
  if (shift && (key == kKeyUp || key == kKeyDown)) return MoveModule(key == kKeyUp ? -1 : 1);
  if (shift && key == 'F') {
    if (TTranslationFile* file = File(); file != nullptr && !file->FileName.empty())
      ShowInExplorer(ExtractFilePathW(file->FileName), ExtractFileNameW(file->FileName));
  }
  switch (key) {
    case kKeyHome:
      return MoveItem(-1, true);
    case kKeyEnd:
      return MoveItem(1, true);
    case kKeyUp:
      return MoveItem(-1, false);
    case kKeyDown:
      return MoveItem(1, false);
    case kKeyEnter:
      if (!SetStatus(3)) return false;
      // The result is ignored: on the last item there is nowhere to go, but the text has been
      // marked and the key counts as handled.
      MoveItem(shift ? -1 : 1, false);
      return true;
    default:
      break;
  }
  // The digit's code less kKey0 is the status: 50 for Ctrl+2 gives 2, and Ctrl+0 sets the status
  // back to 0.
  if (key >= kKey0 && key <= kKey3) return SetStatus(key - kKey0);
  return false;
}

bool TOrvTtranslator::MoveModule(int step) {
  const int index = ModuleIndex() + step;
  // There is no wrapping round: past either end the method returns false and the key goes on to
  // its usual handling.
  if (index < 0 || index >= data_->Count()) return false;
  CommitEdit();
  // The list's row must be set before SelectModule(false), which reads the module from it.
  module_list_->SetItemIndex(index);
  StoreIndex(kModuleIndexPath, index);
  SelectModule(false);
  return true;
}

bool TOrvTtranslator::MoveItem(int step, bool to_end) {
  if (sub_ == nullptr || sub_->Count() == 0) return false;
  const int current = std::max(0, item_list_->GetItemIndex());
  // With 10 items and row 4 chosen, a step of 1 gives 5, and going to the end gives 9, or 0 for a
  // negative step. A target equal to the present row returns false, so nothing is stored or loaded
  // again.
  const int index = to_end ? (step < 0 ? 0 : sub_->Count() - 1) : current + step;
  if (index < 0 || index >= sub_->Count() || index == current) return false;
  CommitEdit();
  item_list_->SetItemIndex(index);
  StoreIndex(ItemIndexPath(), index);
  LoadEditors();
  return true;
}

bool TOrvTtranslator::SetStatus(int status) {
  if (current_entry_ == nullptr) return false;
  // The typed text is stored first, so that the status applies to what the editor shows.
  CommitEdit();
  current_entry_->SetOk(status);
  current_entry_->SetTimeStamp("now");
  SaveTranslations();
  // The status shows in two places, the square in the bar and the one in the item's row, so both
  // are painted again.
  PB->update();
  item_list_->Repaint();
  return true;
}

// ---- painting ----

void TOrvTtranslator::PBPaint(QPainter& canvas) {
  canvas.fillRect(PB->rect(), ToQColor(kSilver));
  if (current_entry_ == nullptr) return;
  // The bar is 19 high, and a margin of 3 above and below leaves a square of 13.
  const QRect box = PB->rect().adjusted(3, 3, -3, -3);
  canvas.fillRect(QRect(box.left(), box.top(), box.height(), box.height()),
                  ToQColor(StatusColor(current_entry_->GetOk())));
}

void TOrvTtranslator::DrawListRow(TAppDrawGrid* grid) {
  TXMLNode* node = grid->DrawNode;
  grid->FillItemBackground(grid->GetItemColor());
  if (node == nullptr) return;
  int x = 5;
  if (grid == item_list_) {
    TTranslationFile* file = File();
    // Painting must not add entries to the file, so this lookup does not create a missing one.
    const TTranslationString* entry =
        file != nullptr ? file->FindEntry(node->GetAttr("t"), false) : nullptr;
    if (entry != nullptr && entry->GetOk() != 0) {
      const TRect& r = grid->DrawRect;
      const int side = r.bottom - r.top - 6;
      const TRect square{r.left + 3, r.top + 3, r.left + 3 + side, r.top + 3 + side};
      grid->DrawItemBox(square, StatusColor(entry->GetOk()), StatusColor(entry->GetOk()));
      // In a row 24 high the square has a side of 18 and the text starts at 26. Rows without a
      // status have no square and start at 5.
      x = 3 + side + 5;
    }
  }
  // A text wider than its row ends in "…" at the row's edge.
  constexpr int kTextEnd = 4;
  const int room = std::max(0, grid->DrawRect.Width() - x - kTextEnd);
  const QFontMetrics metrics(grid->Canvas()->font());
  const QString text =
      metrics.elidedText(QString::fromStdString(GetRowText(node)), Qt::ElideRight, room);
  // Keeps the text as last drawn, after shortening, for DrawnRowText. A row that was not drawn yet
  // reads as empty there.
  drawn_rows_[{grid, grid->DrawRow}] = text.toStdString();
  grid->DrawItemText(text.toStdString(), x, grid->GetItemFontColor(), 0);
}

std::string TOrvTtranslator::DrawnRowText(const TAppDrawGrid* grid, int row) const {
  const auto drawn = drawn_rows_.find({grid, row});
  return drawn != drawn_rows_.end() ? drawn->second : std::string();
}

std::string TOrvTtranslator::GetRowText(const TXMLNode* node) {
  if (node->Tag() == "L") {
    if (const TXMLNode* source = node->GetObjectNode()) return source->SortKey();
  }
  // The help page's row in the learner's language; the modules' rows name
  // what they translate.
  if (node->Tag() == "help_page") return Translate("Help");
  // Falls back from the attribute "t" to the tag, and to "N/A" when both are empty.
  std::string text = node->GetAttr("t");
  if (text.empty()) text = node->Tag();
  return text.empty() ? "N/A" : text;
}

// ---- page ----

void TOrvTtranslator::BuildPage(std::vector<std::string>& lines) {
  // LoadEditors sets the current item before it calls LoadHV, so the page follows the selection:
  // the invitation without an item, the editor's keys with one.
  if (current_item_ == nullptr) {
    lines.push_back(Translate("Select a text module to get started with translations"));
    return;
  }
  // The keys of the translation editor, in the learner's words; a line
  // breaks where the view is narrow.
  for (const char* keys : {"Ctrl+↑: the previous text", "Ctrl+↓: the next text",
                           "Ctrl+Enter: mark it OK and go to the next",
                           "Ctrl+Shift+Enter: mark it OK and go to the previous"})
    lines.push_back(HtmlEscape(Translate(keys)) + "<br>");
}

}  // namespace orv
