/*
 * Presents the clips of a clips file as a list of rows, with a button bar above it and a popup
 * menu, and keeps the selection, scroll position and button states in step. Clicks, keys and menu
 * choices end in the clip methods, which change the file, or in the owner's callbacks: OnOpen to
 * open something, OnEvent for notices and questions, IsCurrent to mark the clip in use. Refresh
 * supplies the ClipsFile pointer that the other methods share, and until then they treat the list
 * as empty. One event filter serves the bar, its buttons, the hint label and the grid.
 */
#include "speedcourse/pages/MediaList.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolButton>

#include <algorithm>

#include "drawing/DrawGrid.h"
#include "drawing/DrawnStops.h"
#include "foundation/AppStrings.h"
#include "foundation/Files.h"
#include "foundation/xml/XmlNode.h"
#include "platform/Dialogs.h"
#include "platform/WidgetAlign.h"
#include "shell/HtmlViewList.h"
#include "shell/ShellAdmin.h"
#include "sound/clips/AudioClip.h"
#include "sound/clips/ClipsFile.h"

namespace orv {

namespace {

// Marks the current clip's row. LayOutRow also measures it, so titles start at the same place with
// or without the mark.
constexpr const char* kBullet = "\u2022";
// The least height of the bar; FitButtonPanel raises it when the text needs more.
constexpr int kButtonPanelHeight = 40;
// The bar's columns: Add, Open, the hint, up, down and the menu.
constexpr int kHintColumn = 2;
// The number of columns the hint spans when FitButtonPanel puts it on a line of its own.
constexpr int kHintColumns = 6;
constexpr std::string_view kSaveIndent = "\t";
// Starts with a space and sits in parentheses because it is joined straight onto the type's name
// in a file dialog filter.
constexpr const char* kMediaPatterns =
    " (*.AAC *.AC3 *.APE *.CDA *.DTS *.FLAC *.MKA *.MP2 *.MP3 *.MPA *.MPC *.OGG *.RA *.WAV *.WMA "
    "*.ASF *.AVI *.AVS *.DAT *.FLC *.FLI *.MKV *.MOV *.MP4 *.MPG *.MPEG *.M2V *.OGM *.PART *.VOB "
    "*.RM *.RAM *.RMM *.RMVB *.SWF *.TS *.TP *.WMV)";

// The open dialog's file types, named in the learner's language.
std::string FileFilters() {
  // Qt separates filters with two semicolons, so the result reads like "Audio/Video Files (*.AAC
  // ...);;All Files (*)".
  return Translate("Audio/Video Files") + kMediaPatterns + ";;" + Translate("All Files") + " (*)";
}

QString ToQ(const std::string& text) {
  return QString::fromStdString(text);
}

// The title's file-name part: the text after the last path separator.
std::string FileNamePart(const std::string& text) {
  // Accepts both kinds of separator: "music/a.mp3" gives "a.mp3", a text without a separator comes
  // back whole, and one ending in a separator gives an empty string.
  const size_t slash = text.find_last_of("/\\");
  return slash == std::string::npos ? text : text.substr(slash + 1);
}

}  // namespace

// The order matters: UpdateButtons reads the selection from the grid and the states of the
// buttons, so both must exist by then.
TMediaList::TMediaList(QWidget* owner) : QWidget(owner) {
  setObjectName(QStringLiteral("MediaList"));
  CreateMenu();
  CreateButtons();
  CreateGrid();
  UpdateButtons();
}

// Takes the grid off the register while it still exists; as a child widget it is destroyed only
// later, by the base class.
TMediaList::~TMediaList() {
  if (Grid != nullptr) RegisterHtmlView(Grid, false);
}

// The items get no text here, since PrepareMenu words them before each showing. The tag stored as
// the action's data is how it tells them apart.
void TMediaList::CreateMenu() {
  PopupMenu = new QMenu(this);
  for (int tag : {kTagHelp, kTagInstrument, kTagRename, kTagRemove}) {
    QAction* action = PopupMenu->addAction(QString());
    action->setData(tag);
    connect(action, &QAction::triggered, this, [this, tag] { ButtonAction(tag); });
  }
}

void TMediaList::CreateButtons() {
  ButtonPanel = new QWidget(this);
  ButtonPanel->setObjectName(QStringLiteral("ButtonPanel"));
  ButtonPanel->setFixedHeight(kButtonPanelHeight);
  ButtonPanel->setMouseTracking(true);
  ButtonPanel->installEventFilter(this);
  SetAlign(ButtonPanel, TAlign::alTop);
  auto* row = new QGridLayout(ButtonPanel);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->setColumnStretch(kHintColumn, 1);
  HintLabel = new QLabel(ButtonPanel);
  HintLabel->setObjectName(QStringLiteral("HintLabel"));
  // One line whatever the hint says: a hint longer than its room is cut,
  // so that the list below keeps its place under the pointer.
  HintLabel->setWordWrap(false);
  // With an ignored width, a long hint cannot push the buttons aside or widen the page; the label
  // takes just what the stretching column leaves.
  HintLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  HintLabel->setMinimumWidth(1);
  HintLabel->installEventFilter(this);
  const struct {
    int tag;
    const char* caption;
  } kButtons[] = {{kTagAdd, "Add"},
                  {kTagOpen, "Open"},
                  {kTagMenu, "\u2022\u2022\u2022"},
                  {kTagDown, "\u25BC"},
                  {kTagUp, "\u25B2"}};
  for (const auto& entry : kButtons) {
    auto* button = new QToolButton(ButtonPanel);
    button->setAutoRaise(true);
    // The other three captions are symbols and need no translation.
    const bool translated = entry.tag == kTagAdd || entry.tag == kTagOpen;
    button->setText(ToQ(translated ? Translate(entry.caption) : entry.caption));
    button->setProperty("tag", entry.tag);
    button->setFixedHeight(kButtonPanelHeight);
    button->installEventFilter(this);
    connect(button, &QToolButton::clicked, this, [this, tag = entry.tag] { ButtonAction(tag); });
    // The slot is the tag's distance from kTagAdd, so the five bar tags must be consecutive, with
    // kTagAdd first and kTagMenu last. UpdateButtons and FitButtonPanel use each slot without a
    // null check.
    buttons_[size_t(entry.tag - kTagAdd)] = button;
  }
  SetButtonTips();
  // From the left: Add, Open, the hint; from the right edge: menu, down, up.
  row->addWidget(Button(kTagAdd), 0, 0);
  row->addWidget(Button(kTagOpen), 0, 1);
  row->addWidget(HintLabel, 0, kHintColumn);
  row->addWidget(Button(kTagUp), 0, 3);
  row->addWidget(Button(kTagDown), 0, 4);
  row->addWidget(Button(kTagMenu), 0, 5);
}

void TMediaList::CreateGrid() {
  Grid = new TOrvDrawGrid(this);
  Grid->setObjectName(QStringLiteral("DG_MediaList"));
  Grid->ListStyle = 4;
  Grid->SetHotTrack(true);
  Grid->SetFixedColor(true);
  Grid->ApplyFontSize(ShellAdmin().GetFontSize());
  // Must follow ApplyFontSize, because the row height is measured from the grid's font size.
  FitRowHeight();
  Grid->viewport()->setMouseTracking(true);
  // Mouse events of a scrolling widget arrive at its viewport and key events at the widget itself,
  // so both are watched.
  Grid->viewport()->installEventFilter(this);
  // Return on a row opens it.
  Grid->installEventFilter(this);
  Grid->OnItemDraw = [this](TAppDrawGrid*) { DrawRow(); };
  Grid->OnItemClick = [this](TAppDrawGrid*) { GridClick(); };
  SetAlign(Grid, TAlign::alClient);
  KeepRoomForDocked(this);
  RegisterHtmlView(Grid, true);
}

// Gives nullptr for tags outside the bar, such as those that exist only in the menu.
QToolButton* TMediaList::Button(int tag) const {
  if (tag < kTagAdd || tag > kTagMenu) return nullptr;
  return buttons_[size_t(tag - kTagAdd)];
}

void TMediaList::FitRowHeight() {
  // A row as tall as its text with a little air, never lower than the grid's own.
  QFont font = Grid->font();
  font.setPointSize(Grid->FontSize());
  // One fifth is added to the text height: a font 20 pixels high asks for rows of 24.
  const int needed = QFontMetrics(font).height() * 6 / 5;
  if (needed > Grid->ItemHeight()) Grid->SetItemHeight(needed);
  // At least two rows in sight below the buttons: a short page scrolls to them.
  Grid->setMinimumHeight(2 * Grid->ItemHeight() + 2 * Grid->frameWidth());
}

// A null clipsFile keeps the one already shown, which is how the methods here reload after a
// change. An index past the end becomes -1, no selection: with 3 clips, index 2 is kept and index
// 3 is not.
void TMediaList::Refresh(TClipsFile* clipsFile, int index) {
  if (clipsFile != nullptr) ClipsFile = clipsFile;
  const int count = ClipsFile != nullptr ? ClipsFile->GetClipCount() : 0;
  Grid->Load(count, index < count ? index : -1);
  Grid->Repaint();
  UpdateButtons();
}

// Reads the selection and the top row before reloading, then puts the scroll position back, so the
// rows stay where the user sees them.
void TMediaList::RefreshInPlace() {
  const TAudioClip* selected = GetSelectedClip();
  const int top = Grid->TopRow();
  Refresh(nullptr, selected != nullptr ? selected->GetIndex() : -1);
  Grid->SetTopRow(top);
}

// Returns nullptr without a file, a grid, a selection or a clip list; callers rely on this as
// their test for having something to act on.
TAudioClip* TMediaList::GetSelectedClip() const {
  if (ClipsFile == nullptr || Grid == nullptr || !Grid->HasSelection()) return nullptr;
  TClipList* list = ClipsFile->GetClipList();
  return list != nullptr ? list->GetClip(Grid->GetItemIndex()) : nullptr;
}

// Runs once for each row the grid paints, with Grid->DrawRow and Grid->DrawRect describing that
// row. The background goes first because the texts are drawn over it.
void TMediaList::DrawRow() {
  QPainter* painter = Grid->Canvas();
  if (painter == nullptr || ClipsFile == nullptr) return;
  TClipList* list = ClipsFile->GetClipList();
  TAudioClip* clip = list != nullptr ? list->GetClip(Grid->DrawRow) : nullptr;
  if (clip == nullptr) return;
  // The row in its state's colours (selected, hot or plain).
  Grid->FillItemBackground(Grid->GetItemColor());
  const TColor text = Grid->GetItemFontColor();
  const QFontMetrics metrics(painter->font());
  if (IsCurrent && IsCurrent(clip)) Grid->DrawItemText(kBullet, 4, text, 0);
  const std::string length = clip->GetLengthText();
  const RowParts row = LayOutRow(metrics, Grid->DrawRect.Width(), clip->GetTitle(), length);
  Grid->DrawItemText(row.Title.toStdString(), row.TitleX, text, 0);
  const std::string kind = clip->GetAttr("av");
  // The column is only as wide as two letters V, so a value that is not exactly one character is
  // left out.
  if (kind.size() == 1) Grid->DrawItemText(kind, row.KindX, text, 0);
  Grid->DrawItemText(length, row.LengthX, text, 0);
}

// Places the columns from the right edge inwards and gives the title what remains. In a row of 400
// with "VV" 20, the length text 40 and the bullet 6 wide, KindX is 380, LengthX 325 and TitleX 14,
// leaving the title 296 before it is cut. In a very narrow row that room stops at 0 instead of
// going negative.
TMediaList::RowParts TMediaList::LayOutRow(const QFontMetrics& metrics, int width,
                                           const std::string& title, const std::string& length) {
  constexpr int kLengthGap = 15;
  RowParts row;
  row.KindX = width - metrics.horizontalAdvance(QStringLiteral("VV"));
  row.LengthX = row.KindX - kLengthGap - metrics.horizontalAdvance(ToQ(length));
  row.TitleX = metrics.horizontalAdvance(ToQ(kBullet)) + 8;
  row.Title = metrics.elidedText(ToQ(title), Qt::ElideRight,
                                 std::max(0, row.LengthX - kLengthGap - row.TitleX));
  return row;
}

// A single click only refreshes the buttons. They are refreshed after OnOpen, so that Open
// reflects the clip that is current by then.
void TMediaList::GridClick() {
  if (Grid->ClickIsDouble && Grid->HasSelection() && OnOpen) {
    if (TAudioClip* clip = GetSelectedClip()) OnOpen({clip, {}, 0});
  }
  UpdateButtons();
}

bool TMediaList::OpensRow(const QKeyEvent& key) {
  const bool enter = key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
  // The Enter key of the number pad carries the keypad modifier, so that one is allowed; with
  // Ctrl, Shift or Alt the key is left to others.
  if (!enter || (key.modifiers() & ~Qt::KeypadModifier)) return false;
  // With nothing chosen yet, the row the keyboard marks is the one meant: it
  // is chosen first.
  if (!Grid->HasSelection() && Grid->Row() >= 0) Grid->SetItemIndex(Grid->Row());
  TAudioClip* clip = GetSelectedClip();
  if (clip == nullptr || !OnOpen) return false;
  // As a double click on it does.
  if (!key.isAutoRepeat()) OnOpen({clip, {}, 0});
  return true;
}

// Only tests and changes nothing, because the event filter asks it twice for one key: when
// claiming Space from the shortcuts, and again at the key press.
bool TMediaList::SelectsRow(const QKeyEvent& key) const {
  return key.key() == Qt::Key_Space && key.modifiers() == Qt::NoModifier && Grid->Row() >= 0;
}

// Relies on SelectsRow having checked that a row is marked. Repeats from a held key are dropped
// here, though the filter still consumes them.
void TMediaList::SelectMarkedRow(const QKeyEvent& key) {
  if (key.isAutoRepeat()) return;
  // As a click on it does: the buttons follow the row chosen.
  Grid->SetItemIndex(Grid->Row());
  UpdateButtons();
}

// Does nothing while the list is hidden, so the states are brought up to date by the next call
// made once it is visible.
void TMediaList::UpdateButtons() {
  if (Grid == nullptr || !isVisible()) return;
  TAudioClip* selected = GetSelectedClip();
  // Opening is pointless for the clip that is already current, so the button is off for it.
  Button(kTagOpen)->setEnabled(selected != nullptr && !(IsCurrent && IsCurrent(selected)));
  Button(kTagUp)->setEnabled(Grid->HasSelection() && Grid->HasPrior());
  Button(kTagDown)->setEnabled(Grid->HasSelection() && Grid->HasNext());
  for (QToolButton* button : buttons_) {
    const QFontMetrics metrics(button->font());
    // Widths follow the captions, which vary with language and font: a caption 30 pixels wide gets
    // a button of 80. A fixed width also sets the minimum width, which FitButtonPanel adds up
    // next.
    button->setFixedWidth(metrics.horizontalAdvance(button->text()) + 50);
  }
  FitButtonPanel();
}

// The single entry for bar and menu. Help and instrument fall to the default branch and go to the
// owner as a request with neither clip nor file, only the tag.
void TMediaList::ButtonAction(int tag) {
  switch (tag) {
    case kTagAdd:
      AddFile();
      break;
    case kTagOpen:
      if (TAudioClip* clip = GetSelectedClip(); clip != nullptr && OnOpen) OnOpen({clip, {}, 0});
      break;
    case kTagUp:
    case kTagDown:
      MoveSelected(tag == kTagUp);
      break;
    case kTagMenu:
      ShowMenu();
      break;
    case kTagRemove:
      RemoveClip(GetSelectedClip());
      break;
    case kTagRename:
      RenameClip(GetSelectedClip());
      break;
    default:
      if (OnOpen) OnOpen({nullptr, {}, tag});
      break;
  }
  UpdateButtons();
}

void TMediaList::MoveSelected(bool up) {
  TAudioClip* clip = GetSelectedClip();
  if (clip == nullptr) return;
  // When the clip reports that it did not move, the selection and the file stay as they are.
  // Otherwise the selection steps the same way, so it stays on the moved clip and the button can
  // be pressed again.
  if (!(up ? clip->MoveUp() : clip->MoveDown())) return;
  if (up)
    Grid->SelectPrior();
  else
    Grid->SelectNext();
  Grid->Repaint();
  ClipsFile->Save(kSaveIndent);
}

// Must run before each showing, since the texts depend on the selection, the language and whether
// the owner shows the instrument.
void TMediaList::PrepareMenu() {
  TAudioClip* clip = GetSelectedClip();
  // The style's own menu measures its items a little short at large text
  // sizes and cuts the longest in the middle; these rules lay them out whole.
  const int air = QFontMetrics(PopupMenu->font()).height() / 2;
  // The padding follows the font: a height of 20 gives an air of 10, so 2 pixels above and below
  // and 10 at the sides.
  PopupMenu->setStyleSheet(QStringLiteral("QMenu::item { padding: %1px %2px; }"
                                          " QMenu::item:selected { background: palette(highlight);"
                                          " color: palette(highlighted-text); }")
                               .arg(air / 4)
                               .arg(air));
  // Without a selection the item names no clip: its bare word, disabled.
  // With one, first the words around an empty name, to learn what the menu
  // needs beside its texts.
  const auto clipItem = [&](const char* withName, const char* bare) {
    return ToQ(clip != nullptr ? TranslateArgs(withName, "\"\"") : Translate(bare));
  };
  for (QAction* action : PopupMenu->actions()) {
    switch (action->data().toInt()) {
      case kTagHelp:
        action->setText(ToQ(Translate("Show help page")));
        break;
      // Without an OnEvent handler the question is answered with 0, and the item reads "Show
      // instrument".
      case kTagInstrument:
        action->setText(ToQ(
            Translate(Event(1570, kEventAskNeck) != 0 ? "Hide instrument" : "Show instrument")));
        break;
      case kTagRemove:
        action->setText(clipItem("Remove {1}", "Remove"));
        action->setEnabled(clip != nullptr);
        break;
      case kTagRename:
        action->setText(clipItem("Rename {1}", "Rename"));
        action->setEnabled(clip != nullptr);
        break;
    }
  }
  // Comes last, because the room for the title is worked out from the menu as it stands with empty
  // names.
  if (clip != nullptr) NameClipInMenu(clip->GetTitle());
}

// Finds the width the menu needs besides its texts and takes it from the screen's. A menu 200 wide
// whose longest text is 150 needs 50 more, so a screen of 1000 leaves 950. Without any screen the
// list's own width stands in.
int TMediaList::MenuTextRoom() const {
  const QFontMetrics metrics(PopupMenu->font());
  int widest = 0;
  for (const QAction* action : PopupMenu->actions())
    widest = std::max(widest, metrics.horizontalAdvance(action->text()));
  const int besides = PopupMenu->sizeHint().width() - widest;
  const QScreen* screen = Button(kTagMenu)->screen();
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  const int available = screen != nullptr ? screen->availableGeometry().width() : width();
  return available - besides;
}

void TMediaList::NameClipInMenu(const std::string& title) {
  const QFontMetrics metrics(PopupMenu->font());
  const auto itemText = [](int tag, const QString& name) {
    const char* withName = tag == kTagRemove ? "Remove {1}" : "Rename {1}";
    return ToQ(TranslateArgs(withName, "\"" + name.toStdString() + "\""));
  };
  // The words stay whole in every language; the title is cut to the room the
  // longer words leave, the same in both items, so that the menu fits the
  // screen and each item reads as what it does.
  int words = 0;
  for (const int tag : {kTagRemove, kTagRename})
    words = std::max(words, metrics.horizontalAdvance(itemText(tag, {})));
  // With 950 of room and 80 for the words, the title may take 870. Cutting comes before the
  // doubling of '&', which would otherwise count as extra width and could be split in the middle
  // of a pair.
  QString name =
      metrics.elidedText(ToQ(title), Qt::ElideRight, std::max(0, MenuTextRoom() - words));
  // A '&' in a title is a letter, not the item's shortcut mark.
  name.replace(u'&', QStringLiteral("&&"));
  for (QAction* action : PopupMenu->actions()) {
    const int tag = action->data().toInt();
    if (tag == kTagRemove || tag == kTagRename) action->setText(itemText(tag, name));
  }
}

void TMediaList::ShowMenu() {
  PrepareMenu();
  // Below the button, its right edge at the button's: inside the window.
  QToolButton* button = Button(kTagMenu);
  // Read after PrepareMenu, as the texts decide the width. For a button 70 wide and a menu 200
  // wide the popup starts 130 to the left of the button, and the right edges meet.
  const int width = PopupMenu->sizeHint().width();
  PopupMenu->popup(button->mapToGlobal(QPoint(button->width() - width, button->height())));
}

// Adds nothing to the list itself: the chosen path goes to OnOpen with a null clip, and the owner
// does the rest. The dialog is given the folder kept under "last_dir", or an empty one.
void TMediaList::AddFile() {
  std::string folder;
  if (ClipsFile != nullptr) {
    if (TXMLNode* node = ClipsFile->FindNode("last_dir", false)) folder = node->GetText();
  }
  const auto file = AskOpenFile(Translate("Add new audio/video file"), folder, FileFilters());
  // Covers a cancelled dialog, a name that does not exist and an owner without a handler.
  if (!file || !FileExistsW(*file) || !OnOpen) return;
  OnOpen({nullptr, *file, 0});
}

bool TMediaList::RemoveClip(TAudioClip* clip) {
  if (clip == nullptr || ClipsFile == nullptr) return false;
  const bool current = IsCurrent && IsCurrent(clip);
  // Playback stops before the question is asked, so it is also stopped when the user declines.
  if (current) clip->Stop();
  const std::string text =
      TranslateArgs("This will remove \"{1}\" from this list.", FileNamePart(clip->GetTitle())) +
      "\n\n" + Translate("The file itself will NOT be deleted.") + "\n" + clip->GetFileName() +
      "\n\n" + Translate("Proceed?");
  if (Ask(text, AskButtons::OkCancel, MessageKind::Confirmation) != AskAnswer::Ok) return false;
  // The owner must hear of the closing while the clip still exists, and before the row numbers
  // change.
  if (current) Event(Grid->GetItemIndex(), kEventCloseClip);
  // Taken before DeleteSelf, after which the clip must not be touched.
  int index = clip->GetIndex();
  clip->DeleteSelf();
  ClipsFile->Save(kSaveIndent);
  if (ClipsFile->GetClipCount() == 0) Event(0, kEventEmptyList);
  // Selects the clip that moved into the gap, or the new last one: removing index 4 of 5 selects
  // 3. Removing the only clip gives -1, no selection.
  index = std::min(index, ClipsFile->GetClipCount() - 1);
  Refresh(nullptr, index);
  Event(0, 0);
  return true;
}

// A loaded clip is stopped before its name changes. Repainting is left to the owner, who is told
// only when the name did change.
bool TMediaList::RenameClip(TAudioClip* clip) {
  if (clip == nullptr) return false;
  if (clip->IsLoaded()) clip->Stop();
  const bool changed = clip->Rename();
  if (changed) Event(0, kEventRepaint);
  return changed;
}

// With no handler set the answer is 0, so callers may send notices and questions without checking.
int64_t TMediaList::Event(int64_t arg, int64_t code) {
  return OnEvent ? OnEvent(this, arg, code) : 0;
}

// Codes 1 and 2 belong to the list and the rest are button tags, so one number serves as both tag
// and hint code. Any other code, 0 included, gives an empty hint.
std::string TMediaList::HintOf(int code) {
  const char* hint = nullptr;
  switch (code) {
    case 1:
      hint = "Drop new audio/video files here.";
      break;
    case 2:
      hint = "Double-click to open in trainer";
      break;
    case kTagAdd:
      hint = "Add new media file. You can also drag and drop audio/video files here.";
      break;
    case kTagOpen:
      hint = "Open file in trainer";
      break;
    case kTagUp:
      hint = "Move up the list";
      break;
    case kTagDown:
      hint = "Move down the list";
      break;
    case kTagMenu:
      hint = "Additional operations menu";
      break;
  }
  return hint != nullptr ? Translate(hint) : std::string();
}

void TMediaList::ShowHint(int code) {
  // Mouse moves arrive in quick succession; the hint is translated and measured again only when
  // its code changes.
  if (code == hintCode_) return;
  hintCode_ = code;
  const std::string hint = HintOf(code);
  // The whole text is kept in hint_ and only the label gets a cut copy, so a wider bar can show
  // more of it later.
  hint_ = hint.empty() ? QString() : ToQ("  " + hint);
  ShowHintText();
}

void TMediaList::SetButtonTips() {
  // The label may cut a hint; the button's tip shows it whole.
  for (QToolButton* button : buttons_)
    button->setToolTip(ToQ(HintOf(button->property("tag").toInt())));
}

void TMediaList::ShowHintText() {
  const QString shown =
      HintLabel->fontMetrics().elidedText(hint_, Qt::ElideRight, HintLabel->contentsRect().width());
  if (HintLabel->text() != shown) HintLabel->setText(shown);
}

// Sizes the bar from its buttons and fonts, and decides whether the hint sits beside the buttons
// or below them.
void TMediaList::FitButtonPanel() {
  int buttons = kButtonPanelHeight;
  int buttonsW = 0;
  for (const QToolButton* button : buttons_) {
    buttons = std::max(buttons, button->sizeHint().height());
    buttonsW += std::max(button->sizeHint().width(), button->minimumWidth());
  }
  // Where the buttons leave the hint less than a few words' room (large
  // text sizes), the hint takes a line of its own below them.
  const QFontMetrics metrics(HintLabel->font());
  const int room = ButtonPanel->width() - buttonsW;
  // With characters averaging 8 pixels the limit is 96: a bar of 500 whose buttons take 420 leaves
  // 80, so the hint goes below. A bar not yet given a real width keeps it beside them.
  const bool below = ButtonPanel->width() > 1 && room < 12 * metrics.averageCharWidth();
  auto* grid = static_cast<QGridLayout*>(ButtonPanel->layout());
  if (below != hint_below_) {
    hint_below_ = below;
    grid->removeWidget(HintLabel);
    if (below) {
      grid->addWidget(HintLabel, 1, 0, 1, kHintColumns);
    } else {
      grid->addWidget(HintLabel, 0, kHintColumn);
    }
  }
  // The bar's height follows the text size, never the hint shown.
  const int line = metrics.height() + metrics.height() / 4;
  // For buttons 40 high and a hint line of 25, the bar is 40 high with the hint beside them and 65
  // with it below.
  const int height = below ? buttons + line : std::max(buttons, line);
  for (QToolButton* button : buttons_)
    if (button->height() != (below ? buttons : height))
      button->setFixedHeight(below ? buttons : height);
  const int hint_height = below ? line : height;
  // Resizing the label or the panel comes back through the event filter into this method. Setting
  // a height only when it differs lets that end.
  if (HintLabel->height() != hint_height) HintLabel->setFixedHeight(hint_height);
  if (ButtonPanel->height() != height) ButtonPanel->setFixedHeight(height);
  // Applies the new places at once, so that ShowHintText, called next by the event filter,
  // measures the label's new width.
  grid->activate();
}

void TMediaList::TranslateTexts() {
  for (const auto& [tag, caption] : {std::pair{kTagAdd, "Add"}, std::pair{kTagOpen, "Open"}})
    if (QToolButton* button = Button(tag)) button->setText(ToQ(Translate(caption)));
  SetButtonTips();
  const int shown = hintCode_;
  // No hint has this code, so ShowHint does not take the repeated code for unchanged and
  // translates the text again. The menu needs nothing here, as PrepareMenu words it each time.
  hintCode_ = -1;
  ShowHint(shown);
}

// Only keys that the list acts on are consumed; the other events are observed and passed on, so
// buttons and grid still work as usual.
bool TMediaList::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // The bar watches before its hint label exists.
  if (HintLabel == nullptr) return QWidget::eventFilter(watched, event);
  // Space is the list's, before the page plays.
  if (watched == Grid &&
      ClaimShortcutOverride(event, [this](const QKeyEvent& key) { return SelectsRow(key); }))
    return true;
  if (watched == Grid && type == QEvent::KeyPress) {
    const auto& key = *static_cast<QKeyEvent*>(event);
    if (OpensRow(key)) return true;
    if (SelectsRow(key)) {
      SelectMarkedRow(key);
      return true;
    }
  }
  if (watched == HintLabel || watched == ButtonPanel) {
    if (type == QEvent::Resize || type == QEvent::FontChange) {
      FitButtonPanel();
      ShowHintText();
    }
    // The pointer over the label itself leaves the shown hint alone.
    if (watched == HintLabel) return QWidget::eventFilter(watched, event);
  }
  // Out of a button or the list: the hint rests again.
  if (type == QEvent::Leave) {
    ShowHint(0);
    return QWidget::eventFilter(watched, event);
  }
  if (type != QEvent::MouseMove && type != QEvent::Enter)
    return QWidget::eventFilter(watched, event);
  if (Grid != nullptr && watched == Grid->viewport()) {
    int row = -1;
    // Only a mouse move is a QMouseEvent with a position to read; on entering, the row stays -1
    // and the general hint appears.
    if (type == QEvent::MouseMove) {
      const int y = static_cast<QMouseEvent*>(event)->position().toPoint().y();
      // With top row 10, rows 24 high and the pointer at 50, this is row 12. Below the last row
      // the result fails the count check, and the hint about dropping files is shown.
      row = Grid->ItemHeight() > 0 ? Grid->TopRow() + y / Grid->ItemHeight() : -1;
    }
    ShowHint(row >= 0 && row < Grid->RowCount() ? 2 : 1);
  } else if (auto* button = qobject_cast<QToolButton*>(watched)) {
    ShowHint(button->property("tag").toInt());
  } else {
    ShowHint(0);
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace orv
