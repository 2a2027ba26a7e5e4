/*
 * Carries what the pages of the shell share: it builds a page as HTML lines, renders them into the
 * page view and turns links, keys and form submits into commands. The frame's TFrameAdmin child
 * supplies the course, the current page and its content, and the item grid selects among those
 * pages. FinishConstruction has to follow the constructor, since it calls methods that subclasses
 * override; ReleaseFrame is its counterpart at the end. Reloads asked for by PostReload are posted
 * as command events and come back through event and HandleMessage to RenderPage.
 */
#include "shell/Frame.h"

#include <cxxabi.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <typeinfo>

#include "foundation/DebugLog.h"
#include "foundation/HtmlTemplate.h"
#include "foundation/StringPages.h"
#include "foundation/TagScanner.h"
#include "foundation/TextHelpers.h"
#include "foundation/ui/ViewerLoading.h"
#include "foundation/xml/XmlNode.h"
#include "instruments/Axe.h"
#include "instruments/InstrumentDocs.h"
#include "instruments/VKeyboard2.h"
#include "platform/CommandEvent.h"
#include "platform/WidgetAlign.h"
#include "platform/html/HtmlView.h"
#include "shell/FontSizes.h"
#include "shell/FrameAdmin.h"
#include "shell/ItemGrid.h"
#include "shell/Modules.h"
#include "shell/OrvHV.h"
#include "shell/PageHead.h"
#include "shell/ShellAdmin.h"
#include "shell/Theme.h"
#include "sound/NoteInputTool.h"

namespace orv {

TFrameList FrameList;

namespace {

constexpr size_t kMaxShortcutTag = 1000;
constexpr int kLineStep = 45;
constexpr int kPageOverlap = 50;

std::string Lower(const std::string& text) {
  // The way through QString lowers letters outside ASCII as well.
  return QString::fromStdString(text).toLower().toStdString();
}

}  // namespace

// ---- frame list and names ----

TOrvFrame* TFrameList::GetFrame(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return frames_[static_cast<size_t>(index)];
}

void TFrameList::Add(TOrvFrame* frame) {
  frames_.push_back(frame);
}

void TFrameList::Remove(TOrvFrame* frame) {
  frames_.erase(std::remove(frames_.begin(), frames_.end(), frame), frames_.end());
}

std::string NextFrameName() {
  // One counter serves all frames of the process, so two frames of the same class still get
  // different names.
  static int64_t counter = 0;
  return "_" + std::to_string(++counter);
}

std::string FrameClassName(const QObject* object) {
  // The run-time type is used, so a subclass without a Qt meta-object still gives its own name.
  // "orv::TOrvFrame" becomes "TOrvFrame"; if demangling fails, the mangled name is kept.
  const char* mangled = typeid(*object).name();
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = status == 0 && demangled != nullptr ? demangled : mangled;
  // The demangler allocates its result with malloc, so it is released with free; a null pointer is
  // allowed here.
  std::free(demangled);
  const size_t colon = name.rfind("::");
  if (colon != std::string::npos) name.erase(0, colon + 2);
  return name;
}

void ApplyThemeToAllFrames() {
  // The loop runs over a copy, so that a frame joining the list from within ApplyTheme does not
  // upset the iteration.
  const std::vector<TOrvFrame*> frames = FrameList.Frames();
  for (TOrvFrame* frame : frames) {
    try {
      frame->ApplyTheme();
    } catch (const std::exception& e) {
      LogException(std::string("Frame ApplyTheme: ") + e.what());
    } catch (...) {
      LogException("Frame ApplyTheme");
    }
  }
}

// ---- construction ----

TOrvFrame::TOrvFrame(QWidget* owner) : QWidget(owner) {
  setVisible(false);
  SetAlign(this, TAlign::alClient);
}

void TOrvFrame::FinishConstruction() {
  // A second call does nothing; being in the frame list is the mark that construction was
  // finished.
  if (in_frame_list_) return;
  const std::string class_name = FrameClassName(this);
  // The first letter of the class name is dropped: the first frame, if a TOrvFrame, becomes
  // "OrvFrame_1". The class name is right only once the constructors have run.
  setObjectName(QString::fromStdString(class_name.substr(1) + NextFrameName()));
  ShellAdmin().SetFontSize(0);
  FrameList.Add(this);
  in_frame_list_ = true;
  // InitFrame comes first, so that what it creates is there for the theme. TranslatePage then
  // posts the first load, which therefore waits for the event loop.
  InitFrame();
  ApplyTheme();
  TranslatePage();
}

void TOrvFrame::ReleaseFrame() {
  if (in_frame_list_) {
    FrameList.Remove(this);
    in_frame_list_ = false;
  }
  if (!done_) {
    // Set before the call, so that the destructor does not run DoneFrame again. Called from here,
    // while the object is still whole, DoneFrame reaches a subclass's override.
    done_ = true;
    DoneFrame();
  }
  // The frame is gone after this; the caller must not use its pointer any more.
  delete this;
}

TOrvFrame::~TOrvFrame() {
  // Reached with the frame still listed when it is deleted without ReleaseFrame, for example by
  // its parent widget. The subclass part is already destroyed by then, so only this class's
  // DoneFrame can run.
  if (in_frame_list_) FrameList.Remove(this);
  if (!done_) {
    done_ = true;
    TOrvFrame::DoneFrame();
  }
}

// ---- page view events ----

void TOrvFrame::HvHotSpotClick(QObject*, const std::string& src, bool& handled) {
  // The frame and its admin get the link first; the shell sees only what they leave.
  handled = ExecuteCommand(src);
  if (!handled) handled = ShellAdmin().HandleLink(src);
}

void TOrvFrame::HvHotSpotCovered(QObject*, const std::string&) {}

void TOrvFrame::HvObjectClick(QObject*, QWidget*, const std::string& onclick) {
  ExecuteCommand(onclick);
}

void TOrvFrame::HvImageClick(QObject*, const HtmlImageEvent&) {}
void TOrvFrame::HvImageOver(QObject*, const HtmlImageEvent&) {}
void TOrvFrame::HvImageDown(QObject*, const HtmlImageEvent&) {}
void TOrvFrame::HvMouseDown(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {}

// ---- page loading ----

void TOrvFrame::LoadHV() {
  RenderPage(html_view_, 0);
}
void TOrvFrame::LoadHVInto(HtmlView* viewer) {
  RenderPage(viewer, 0);
}
void TOrvFrame::LoadHVFlags(int flags) {
  RenderPage(html_view_, flags);
}
void TOrvFrame::LoadHVKeepScroll(bool keep_scroll) {
  RenderPage(html_view_, keep_scroll ? kLoadKeepScroll : 0);
}

void TOrvFrame::RenderPage(HtmlView* viewer, int flags) {
  if (viewer == nullptr) viewer = html_view_;
  if (viewer == nullptr) return;
  // processEvents below can run code that destroys the viewer; the guard then turns null and the
  // hover step is left out.
  QPointer<HtmlView> guard(viewer);
  std::vector<std::string> lines;
  BuildPage(lines);
  ProcessHtmlTemplate(lines,
                      [](const std::string& name) { return ShellAdmin().ResolveAboutTag(name); });
  // Shortcuts are read after the template was processed, so they come from the lines as they will
  // be shown.
  ParseShortcuts(lines);
  lines.insert(lines.begin(), HtmlPageHead(""));
  lines.push_back("</body>");
  lines.push_back("</html>");
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += '\n';
  }
  ViewerLoadHtmlEx(viewer, text, flags);
  QCoreApplication::processEvents();
  if (guard) ReevaluateHover(guard);
}

void TOrvFrame::RenderWideOrNarrow(HtmlView* viewer, int flags, bool narrow_first,
                                   const std::function<void(bool narrow)>& set_narrow) {
  HtmlView* view = html_view_;
  // A viewer other than the frame's own is drawn once, in the form last set, and leaves the
  // remembered width alone.
  if (viewer != nullptr && viewer != view) {
    TOrvFrame::RenderPage(viewer, flags);
    return;
  }
  wide_or_narrow_width_ = width();
  set_narrow(narrow_first);
  // The qualified call runs this class's RenderPage, so an override that calls this method does
  // not end up calling itself.
  TOrvFrame::RenderPage(viewer, flags);
  // The wide form stays if it fits. Only a page wider than its view is rendered a second time, in
  // the narrow form.
  if (narrow_first || view == nullptr || !view->WiderThanView()) return;
  set_narrow(true);
  TOrvFrame::RenderPage(viewer, flags);
}

void TOrvFrame::RenderAgainAtANewWidth() {
  // A negative width means that RenderWideOrNarrow has not drawn the page yet, so there is nothing
  // to render again.
  if (wide_or_narrow_width_ < 0 || width() == wide_or_narrow_width_) return;
  // Noted before the reload is posted, so further resizes at this same width do not post another
  // one.
  wide_or_narrow_width_ = width();
  PostReload(true);
}

void TOrvFrame::ReevaluateHover(HtmlView* viewer) {
  QWidget* port = viewer->viewport();
  const QPoint global = QCursor::pos();
  const QPoint local = port->mapFromGlobal(global);
  if (!port->isVisible() || !port->rect().contains(local)) return;
  // New content can slide under a mouse that stands still, and Qt sends no move for that. A
  // made-up move at the cursor's place lets the view find what is under it now.
  QMouseEvent move(QEvent::MouseMove, QPointF(local), QPointF(global), Qt::NoButton,
                   QGuiApplication::mouseButtons(), QGuiApplication::keyboardModifiers());
  QCoreApplication::sendEvent(port, &move);
}

void TOrvFrame::BuildPage(std::vector<std::string>& lines) {
  // Without an admin the lines stay empty, and the page is just its head and closing tags.
  if (TFrameAdmin* admin = GetAdmin()) admin->BuildPage(lines);
}

void TOrvFrame::HvFormSubmit(QObject*, const HtmlFormSubmit& form) {
  TXMLNode* node = TempNode()->FindPath("html_form");
  node->FindPath("action")->SetText(form.action);
  node->FindPath("target")->SetText(form.target);
  node->FindPath("method")->SetText(form.method);
  node->FindPath("enctype")->SetText(form.enctype);
  TXMLNode* results = node->FindPath("results");
  // Cleared first, so that fields of an earlier submit do not mix with these.
  results->Clear();
  for (const auto& [name, value] : form.results) results->AddChildWithText(name, value);
  // The event carries no data: FormSubmitted reads the form from the temp node later, after the
  // view's callback has returned. A second submit before that overwrites the first.
  PostFrameCode(kFrameFormSubmitted);
}

void TOrvFrame::FormSubmitted(TXMLNode*) {}

// ---- neck and item grid ----

TAxe* TOrvFrame::CreateNeck(QWidget* parent, bool with_resize) {
  if (parent == nullptr) parent = this;
  TAxe* neck = CreateAxe(parent, parent != this);
  if (dynamic_cast<TOrvModule*>(this) != nullptr) {
    if (auto* instrument = dynamic_cast<TOrvInstrument*>(FrameInstrument(this)))
      neck->LoadInstrument(instrument);
  }
  // The callbacks go through the frame's own methods, so a subclass receives notes by overriding
  // NeckNoteEvent or NeckRawEvent.
  neck->OnNote = [this](TKroAxe* sender, TAxeNoteInfoRec note_info) {
    NeckNoteEvent(sender, note_info);
  };
  neck->OnRawEvent = [this](TKroAxe* sender, TAxeNoteInfoRec note_info) {
    NeckRawEvent(sender, note_info);
  };
  SetNeck(neck, with_resize);
  neck->SetCursorStyle(2);
  return neck;
}

void TOrvFrame::SetNeck(QWidget* neck, bool with_resize) {
  neck_ = neck;
  if (neck == nullptr) return;
  if (with_resize) NeckResizeHandler = [this](QObject* sender) { FitNeck(sender); };
  // Directly in the frame the neck lies at the top with a height of its own, which FitNeck can
  // adjust; inside another parent it fills that parent.
  SetAlign(neck, neck->parentWidget() == this ? TAlign::alTop : TAlign::alClient);
}

void TOrvFrame::FitNeck(QObject*) {
  if (IsUpdating() || !neck_) return;
  const int width = neck_->width();
  const int frame_height = height();
  int h = neck_->height();
  // The limits run in order and a later one wins. A neck 1200 wide and 100 high in a frame of
  // height 900 grows to 1200 / 8 = 150. With a frame height of 210 it is cut to 70 and then lifted
  // to the floor of 80.
  if (h < width / 8) h = width / 8;
  if (width / 6 < h) h = width / 6;
  if (frame_height / 3 < h) h = frame_height / 3;
  if (h < frame_height / 7) h = frame_height / 7;
  if (h < 80) h = 80;
  if (h != neck_->height()) {
    // While this guard stands, a resize set off by the new height returns at the top instead of
    // fitting again.
    Updating updating(this);
    neck_->resize(neck_->width(), h);
  }
}

TFrameItemGrid* TOrvFrame::ItemGrid() const {
  return item_grid_;
}

TFrameItemGrid* TOrvFrame::CreateItemGrid(QWidget* parent, bool visible) {
  ++Tag;
  // ItemGridClick returns while the frame is updating, so a selection made while filling the grid
  // does not pass for the learner's click.
  Updating updating(this);
  if (parent == nullptr) parent = this;
  TFrameItemGrid* grid = new TFrameItemGrid(parent);
  // Set before FillItemGrid, which works on this member and not on the local pointer.
  item_grid_ = grid;
  grid->SetListStyle(3, 5);
  grid->setVisible(visible);
  SetAlign(grid, TAlign::alClient);
  grid->OnItemClick = [this, grid] { ItemGridClick(grid); };
  grid->OnDrawRow = [this, grid](TItemRowPaint& row) { ItemGridDrawRow(grid, row); };
  grid->SetHotTracking(true);
  FillItemGrid();
  grid->SetGridFontSize(ShellAdmin().GetFontSize());
  grid->setContentsMargins(8, 10, 0, 8);
  const TColor b = BackgroundColor;
  grid->SetStateColors({b, b, b, b, LightenColor(b, 85), clWhite},
                       {ForegroundColor(), PanelForegroundColor(), LightenColor(b, 25),
                        ForegroundColor(), DarkenColor(b, 30), DarkenColor(b, 60)});
  --Tag;
  return grid;
}

// Headings are bold and indented as ItemGridDrawRow draws them.
int TOrvFrame::ItemTitlesWidth() {
  TFrameAdmin* admin = GetAdmin();
  if (admin == nullptr || item_grid_ == nullptr) return 0;
  const std::string course = admin->CourseCode();
  QFont bold = item_grid_->font();
  bold.setBold(true);
  const QFontMetrics plain_metrics(item_grid_->font());
  const QFontMetrics bold_metrics(bold);
  int widest = 0;
  for (int row = 0, count = item_grid_->RowCount(); row < count; ++row) {
    const QString title = QString::fromStdString(GetPageTitle(course, row));
    widest = std::max(widest, admin->IsHeadingPage(row)
                                  ? bold_metrics.horizontalAdvance(QStringLiteral("    ") + title)
                                  : plain_metrics.horizontalAdvance(title));
  }
  // Without titles the answer is 0 and not the bare margins, so SideBarWidth falls back to its
  // fifth.
  if (widest == 0) return 0;
  const QMargins margins = item_grid_->contentsMargins();
  // The same indent as the 5 pixels in ItemGridDrawRow; if one changes, the other must follow.
  constexpr int kTextIndent = 5;
  constexpr int kScrollBarRoom = 16;
  return widest + kTextIndent + margins.left() + margins.right() + kScrollBarRoom;
}

int TOrvFrame::SideBarWidth(int tab_width, int least) {
  const int fifth = std::max(least, tab_width / 5);
  // Titles may widen the bar to a quarter of the tab. At width 1600 and least 200 the fifth is
  // 320: titles of 380 give 380, titles of 500 give 400. A least above the quarter still holds.
  return std::max(fifth, std::min(ItemTitlesWidth(), tab_width / 4));
}

void TOrvFrame::FillItemGrid() {
  TFrameAdmin* admin = GetAdmin();
  if (admin == nullptr || !item_grid_) return;
  const std::string course = admin->CourseCode();
  const int count = CountBookPages(course);
  // The list starts and ends with a comma, so headings 0 and 4 give ",0,4,". Each number stands
  // between two commas and cannot be taken for part of a longer one such as 14.
  std::string separators = ",";
  for (int i = 0; i < count; ++i)
    if (admin->IsHeadingPage(i)) separators += std::to_string(i) + ",";
  item_grid_->SetSeparatorRows(separators);
  item_grid_->Load(count, admin->GetCoursePage());
}

void TOrvFrame::ItemGridClick(QObject*) {
  if (IsUpdating() || !item_grid_) return;
  const int row = item_grid_->ItemIndex();
  SelectItem(row);
  // Sent for each click on a row, also when SelectItem refused it as a heading or as the row
  // already open.
  Notify(this, row, 2130);
}

void TOrvFrame::ItemGridDrawRow(TFrameItemGrid* grid, TItemRowPaint& row) {
  if (grid == nullptr || row.painter == nullptr) return;
  TFrameAdmin* admin = GetAdmin();
  const std::string course = admin != nullptr ? admin->CourseCode() : std::string();
  std::string text = GetPageTitle(course, row.row);
  QPainter& painter = *row.painter;
  QFont font = painter.font();
  if (admin != nullptr && admin->IsHeadingPage(row.row)) {
    // The state is changed before the colours are looked up below, so a heading is painted in its
    // own pair.
    row.state = 1;
    font.setBold(true);
    text = "    " + text;
  }
  painter.fillRect(row.rect, ToQColor(grid->StateColor(row.state)));
  painter.setFont(font);
  painter.setPen(ToQColor(grid->StateFontColor(row.state)));
  // A title longer than the side bar ends in an ellipsis, not cut off.
  const QRect text_rect = row.rect.adjusted(5, 0, 0, 0);
  // Measured with the font the row is drawn in: a bold heading is wider and has to be shortened
  // sooner.
  const QString elided = QFontMetrics(font).elidedText(QString::fromStdString(text), Qt::ElideRight,
                                                       text_rect.width());
  painter.drawText(text_rect, Qt::AlignLeft | Qt::AlignVCenter, elided);
}

bool TOrvFrame::SelectItem(int index) {
  TFrameAdmin* admin = GetAdmin();
  if (admin == nullptr) return false;
  // The remembered value is one above the index, so row 0 is kept as 1. Choosing the open row
  // again loads nothing.
  if (item_grid_ && item_grid_->RememberedSelection == index + 1) return false;
  Updating updating(this);
  if (admin->IsHeadingPage(index)) return false;
  // The admin has to know the new page before LoadHV, because BuildPage asks the admin for the
  // content.
  admin->SetCoursePage(index);
  if (item_grid_) {
    item_grid_->SelectRow(index);
    item_grid_->RememberedSelection = index + 1;
  }
  LoadHV();
  return true;
}

// ---- keys and scrolling ----

bool TOrvFrame::KeyArrowDown() {
  return false;
}
bool TOrvFrame::KeyArrowUp() {
  return false;
}
bool TOrvFrame::KeyPageDown() {
  return ScrollPageDown();
}
bool TOrvFrame::KeyPageUp() {
  return ScrollPageUp();
}

namespace {

// One step down: the view scrolls, or at its bottom the grid moves on.
bool StepDown(HtmlView* view, TFrameItemGrid* grid, int step) {
  const int position = view->VScrollPos();
  const int maximum = view->VScrollMax();
  // A last short step stops at the bottom: from 900 of 1000, a step of 550 goes to 1000. Only the
  // next call moves to the next row, and on the last row the answer is false.
  if (position < maximum) {
    view->SetVScrollPos(std::min(maximum, position + step));
    return true;
  }
  if (grid->ItemIndex() < grid->RowCount() - 1) {
    grid->MoveToRow(grid->ItemIndex() + 1);
    return true;
  }
  return false;
}

bool StepUp(HtmlView* view, TFrameItemGrid* grid, int step) {
  const int position = view->VScrollPos();
  // The mirror of StepDown: first up to the top of the page, then to the row before, and false on
  // the first row.
  if (position > 0) {
    view->SetVScrollPos(std::max(0, position - step));
    return true;
  }
  if (grid->ItemIndex() > 0) {
    grid->MoveToRow(grid->ItemIndex() - 1);
    return true;
  }
  return false;
}

}  // namespace

bool TOrvFrame::ScrollPageDown() {
  // CanScrollPages is false in this class, so paging and line steps do nothing until a subclass
  // allows them.
  if (!item_grid_ || html_view_ == nullptr || !CanScrollPages()) return false;
  // The step is a little less than the visible height: with 600 pixels it is 550, and the last 50
  // stay in sight for the reader.
  return StepDown(html_view_, item_grid_, html_view_->viewport()->height() - kPageOverlap);
}

bool TOrvFrame::ScrollPageUp() {
  if (!item_grid_ || html_view_ == nullptr || !CanScrollPages()) return false;
  return StepUp(html_view_, item_grid_, html_view_->viewport()->height() - kPageOverlap);
}

bool TOrvFrame::LineDown() {
  if (!item_grid_ || html_view_ == nullptr || !CanScrollPages()) return false;
  return StepDown(html_view_, item_grid_, kLineStep);
}

bool TOrvFrame::LineUp() {
  if (!item_grid_ || html_view_ == nullptr || !CanScrollPages()) return false;
  return StepUp(html_view_, item_grid_, kLineStep);
}

bool TOrvFrame::KeyEvent(int, bool) {
  return false;
}
bool TOrvFrame::ClaimsKey(int) {
  return false;
}
bool TOrvFrame::CanScrollPages() {
  return false;
}
bool TOrvFrame::IsHome() {
  return false;
}
void TOrvFrame::UpdateAxe(const std::string&) {}

// ---- colours ----

TScanColor TOrvFrame::GetBackColor32() const {
  return ColorToColor32(BackgroundColor);
}

bool TOrvFrame::IsDarkBackground() {
  const TScanColor c = GetBackColor32();
  // Strong blue or strong green alone makes a background light; red is not looked at. Pure red
  // therefore counts as dark and gets white text, while yellow counts as light through its green.
  return !(c.b >= 224 || c.g >= 208);
}

TColor TOrvFrame::ForegroundColor() {
  return IsDarkBackground() ? clWhite : clBlack;
}
TColor TOrvFrame::PanelForegroundColor() {
  return ForegroundColor();
}

// ---- life cycle ----

void TOrvFrame::InitFrame() {
  // After FinishConstruction the name is already set; this covers InitFrame being called without
  // it.
  if (objectName().isEmpty())
    setObjectName(QString::fromStdString(FrameClassName(this) + NextFrameName()));
  ApplyThemeToControl(this, ShellAdmin().GetColorScheme());
}

void TOrvFrame::TranslatePage() {
  PostReload(true);
  // The note-input strip measures the new language's hints.
  if (note_input_ != nullptr) {
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(note_input_, &change);
  }
  // A page that is not showing needs no repaint now; Qt paints it when it is shown.
  if (!IsShowing()) return;
  for (QWidget* child : findChildren<QWidget*>()) {
    bool in_view = false;
    for (QWidget* w = child; w != nullptr && w != this; w = w->parentWidget())
      if (dynamic_cast<HtmlView*>(w) != nullptr) in_view = true;
    // Widgets inside a page view, and the view itself, are left out: the posted reload brings
    // their new content.
    if (!in_view) child->update();
  }
}

void TOrvFrame::SetControlText(QObject* control, const std::string& text) {
  const QString caption = QString::fromStdString(text);
  // The first type that fits decides. The plain QWidget test has to stay last, because the four
  // types before it are widgets too.
  if (auto* label = qobject_cast<QLabel*>(control)) {
    label->setText(caption);
  } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    button->setText(caption);
  } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    edit->setText(caption);
  } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
    group->setTitle(caption);
  } else if (auto* widget = qobject_cast<QWidget*>(control)) {
    widget->setWindowTitle(caption);
  }
}

void TOrvFrame::ThemeColorChanged(int) {
  PostReload(true);
}
void TOrvFrame::DoneFrame() {}

void TOrvFrame::Activate() {
  if (item_grid_) item_grid_->PostColorRefresh();
  // Done at each activation, so a font size changed while the page was hidden reaches it when it
  // is shown again.
  ApplyFontSizes(this);
  update();
}

void TOrvFrame::Deactivate() {
  Stop();
}
void TOrvFrame::AppDeactivate() {}

void TOrvFrame::FrameResized() {
  // A resize made by the frame's own code under an Updating guard does not reach the neck handler.
  if (!IsUpdating() && NeckResizeHandler) NeckResizeHandler(this);
}

void TOrvFrame::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FrameResized();
}

void TOrvFrame::CreateKeyboard(QWidget* parent, int low_note, int high_note) {
  auto* keyboard = new TVKeyboard2(parent != nullptr ? parent : this);
  SetAlign(keyboard, TAlign::alClient);
  keyboard->SetKeyLow(low_note);
  keyboard->SetKeyHigh(high_note);
  keyboard->OnKeyDown = [this](QObject* sender, int kind, int note) {
    KeyboardNoteEvent(sender, kind, note);
  };
  keyboard->OnKeyOver = [this](QObject* sender, int kind, int note) {
    KeyboardHoverEvent(sender, kind, note);
  };
  keyboard->HoverColorBlack = QColor(192, 0, 0);
  keyboard->show();
  SetKeyboard(keyboard);
}
void TOrvFrame::KeyboardNoteEvent(QObject*, int, int) {}
void TOrvFrame::KeyboardHoverEvent(QObject*, int, int) {}
void TOrvFrame::NeckNoteEvent(QObject*, const TAxeNoteInfoRec&) {}
void TOrvFrame::NeckRawEvent(QObject*, const TAxeNoteInfoRec&) {}
void TOrvFrame::NoteInputEvent(QObject*, const TNoteInputEvent&) {}

TNoteInputTool* TOrvFrame::CreateNoteInput(QWidget* parent, TAlign align) {
  const TNoteInputCreator& creator = NoteInputCreator();
  // The strip comes from a creator held elsewhere; without one, or when it makes nothing, the
  // answer is nullptr and the frame has no new strip.
  if (!creator) return nullptr;
  // The handler reads note_input_ when an event arrives. The member is set only further down, so
  // an event sent during creation would name the earlier strip or none.
  TNoteInputTool* tool =
      creator(parent != nullptr ? parent : this, FrameClassName(this),
              TPREventHandler{this, [this](int kind, int value, const std::string& text) {
                                NoteInputEvent(note_input_, TNoteInputEvent{kind, value, text});
                              }});
  if (tool == nullptr) return nullptr;
  QWidget* strip = tool->Widget();
  SetAlign(strip, align, 8);
  strip->show();
  SetNoteInput(strip);
  note_input_tool_ = tool;
  return tool;
}
bool TOrvFrame::ShortCutKey(QKeyEvent*) {
  return false;
}

bool TOrvFrame::KeyEscape() {
  // A page's own "esc" shortcut replaces stopping altogether: when its command fails, Stop is
  // still not called.
  if (FindShortcut("esc")) return RunShortcut("esc");
  return Stop();
}

bool TOrvFrame::KeyBack() {
  return RunShortcut("back");
}
bool TOrvFrame::KeyEnter() {
  return RunShortcut("enter");
}

bool TOrvFrame::KeySpace() {
  if (FindShortcut("space")) return RunShortcut("space");
  // Reached only when the page has no "space" shortcut; SpaceAction is where a subclass can give
  // the key another meaning.
  if (html_view_ != nullptr) return SpaceAction();
  return false;
}

bool TOrvFrame::SpaceAction() {
  return RunShortcut("space");
}
bool TOrvFrame::SpaceReleased(int) {
  return false;
}

bool TOrvFrame::Start() {
  const bool was_running = running_;
  running_ = true;
  // True only when this call changed the state: a second Start answers false. Stop works the same
  // way round.
  return !was_running;
}

bool TOrvFrame::Stop() {
  const bool was_running = running_;
  running_ = false;
  return was_running;
}

bool TOrvFrame::CanStart() {
  return true;
}
bool TOrvFrame::IsRunning() {
  return running_;
}
bool TOrvFrame::IsPaused() {
  return false;
}
void TOrvFrame::TabOpened() {}
void TOrvFrame::CallTabOpened() {
  TabOpened();
}
void TOrvFrame::ApplyTheme() {}
int64_t TOrvFrame::Notify(QObject*, int64_t, int64_t) {
  return 0;
}

int64_t TOrvFrame::HandleMessage(int64_t param, int64_t code) {
  // PostReload sends 1 to keep the scroll and 0 to begin at the top; other codes are ignored here
  // and left to overrides.
  if (code == kFrameReload) LoadHVKeepScroll(param == 1);
  return 0;
}

bool TOrvFrame::event(QEvent* event) {
  if (event->type() != CommandEvent::EventType()) return QWidget::event(event);
  const auto* command = static_cast<CommandEvent*>(event);
  // A submitted form takes its own way, since its data lies in the temp node and not in the event.
  if (command->Code() == kFrameFormSubmitted)
    FormSubmitted(TempNode()->FindNode("html_form", false));
  else
    HandleMessage(command->Param(), command->Code());
  return true;
}

// ---- commands and shortcuts ----

bool TOrvFrame::ExecuteCommand(const std::string& text) {
  // The admin is offered the whole text first, so a link it handles never reaches HandleCommand.
  if (TFrameAdmin* admin = GetAdmin(); admin != nullptr && admin->HandleLink(text)) return true;
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  // Split at the first colon only: "cmd:LoadHV" gives "cmd" and "LoadHV", while "a:b:c" gives "a"
  // and "b:c".
  return HandleCommand(text.substr(0, colon), text.substr(colon + 1));
}

bool TOrvFrame::HandleCommand(const std::string& scheme, const std::string& arg) {
  if (scheme == "cmd" && arg == "LoadHV") {
    LoadHV();
    return true;
  }
  return false;
}

void TOrvFrame::ParseShortcuts(const std::vector<std::string>& lines) {
  // The shortcuts belong to the page shown last, so those of the page before go first.
  shortcuts_.clear();
  for (const std::string& line : lines) {
    // The tag has to stand on one line, and only the first one on a line is read.
    const size_t start = line.find("<shortcut ");
    if (start == std::string::npos) continue;
    const size_t end = line.find('>', start);
    if (end == std::string::npos) continue;
    const std::string tag = line.substr(start, std::min(end - start + 1, kMaxShortcutTag));
    const std::string key = TrimText(GetTagAttr(tag, "key"));
    const std::string href = TrimText(GetTagAttr(tag, "href"));
    // Stored as text such as "[esc=cmd:LoadHV]". A tag without a key or a href is passed over.
    if (!key.empty() && !href.empty()) shortcuts_ += "[" + Lower(key) + "=" + href + "]";
  }
}

std::optional<std::string> TOrvFrame::FindShortcut(const std::string& key_name) const {
  // The bracket and the equals sign are part of the search, so "b" does not find "back". If a key
  // occurs twice, the first entry wins.
  const std::string needle = "[" + Lower(key_name) + "=";
  const size_t at = shortcuts_.find(needle);
  if (at == std::string::npos) return std::nullopt;
  const size_t begin = at + needle.size();
  const size_t end = shortcuts_.find(']', begin);
  return shortcuts_.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

bool TOrvFrame::RunShortcut(const std::string& key_name) {
  // A page out of sight does not run its shortcuts, even when a key is passed to it.
  if (!IsShowing() || shortcuts_.empty()) return false;
  const std::optional<std::string> command = FindShortcut(key_name);
  if (!command) return false;
  return ExecuteCommand(*command);
}

// ---- the rest ----

void TOrvFrame::PostReload(bool keep_scroll) {
  PostFrameMessage(keep_scroll ? 1 : 0, kFrameReload);
}

void TOrvFrame::HidePage() {
  // isHidden looks at the frame's own flag, so a page whose parent is hidden still goes through
  // Deactivate here.
  if (isHidden()) return;
  Deactivate();
  // Stops the page even when a subclass's Deactivate does not; a second Stop merely answers false.
  Stop();
  setVisible(false);
}

void TOrvFrame::ShowPage() {
  if (!isHidden()) return;
  // Shown before Activate, so that code run from there finds IsShowing true if the parents are
  // visible.
  setVisible(true);
  Activate();
}

bool TOrvFrame::IsPlaying() {
  return false;
}
void TOrvFrame::TimerTick() {}
bool TOrvFrame::HasTimedWork() {
  return false;
}
bool TOrvFrame::ReloadData() {
  return false;
}

HtmlView* TOrvFrame::CreateHtmlView() {
  // The full name is needed because the method of the same name hides the function.
  HtmlView* view = ::orv::CreateHtmlView(this, this, nullptr, nullptr);
  if (view == nullptr) return nullptr;
  html_view_ = view;
  SetAlign(view, TAlign::alClient);
  // These callbacks hold the frame's bare pointer. The view is created with the frame as parent,
  // so it goes with the frame.
  view->OnHotSpotClick = [this, view](const std::string& src, bool& handled) {
    HvHotSpotClick(view, src, handled);
  };
  view->OnHotSpotCovered = [this, view](const std::string& src) { HvHotSpotCovered(view, src); };
  view->SetMarginWidth(25);
  view->SetMarginHeight(20);
  view->OnFormSubmit = [this, view](const HtmlFormSubmit& form) { HvFormSubmit(view, form); };
  view->OnObjectClick = [this, view](QWidget* object, const std::string& onclick) {
    HvObjectClick(view, object, onclick);
  };
  view->SetDefFontSize(ShellAdmin().GetFontSize());
  view->OnImageClick = [this, view](const HtmlImageEvent& image) { HvImageClick(view, image); };
  view->OnImageOver = [this, view](const HtmlImageEvent& image) { HvImageOver(view, image); };
  view->OnImageDown = [this, view](const HtmlImageEvent& image) { HvImageDown(view, image); };
  view->OnMouseDown = [this, view](Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x,
                                   int y) { HvMouseDown(view, button, modifiers, x, y); };
  return view;
}

void TOrvFrame::EnsureHtmlView() {
  if (html_view_ == nullptr) CreateHtmlView();
}

TXMLNode* TOrvFrame::EnsureInstrument() {
  if (!instrument_) instrument_ = std::make_unique<TOrvInstrument>("instrument");
  return instrument_.get();
}

TFrameAdmin* TOrvFrame::GetAdmin() {
  // The admin is looked for among the direct children and then remembered. A search that finds
  // none is not remembered, so an admin added later is still found.
  if (!admin_) {
    for (QObject* child : children()) {
      if (auto* admin = dynamic_cast<TFrameAdmin*>(child)) {
        admin_ = admin;
        break;
      }
    }
  }
  return admin_;
}

bool TOrvFrame::IsShowing() const {
  // Qt answers true only when the frame and its parents up to the window are shown, which is
  // stricter than the frame's own flag in ShowPage and HidePage.
  return isVisible();
}

void TOrvFrame::PostFrameMessage(int64_t param, int64_t code) {
  // PostCommand takes the code before the param, the reverse of this method's order.
  PostCommand(this, code, param);
}
void TOrvFrame::PostFrameCode(int64_t code) {
  PostFrameMessage(0, code);
}

TXMLNode* TOrvFrame::TempNode() {
  // Made at first use, owned by the frame and kept until it goes, so a posted form is still there
  // when its event arrives.
  if (!temp_node_) temp_node_ = std::make_unique<TXMLNode>("temp");
  return temp_node_.get();
}

}  // namespace orv
