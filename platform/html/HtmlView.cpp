/*
 * Scrolls, paints and feeds input to one HTML page, which HtmlPage lays out and draws. Positions
 * come in three frames: document, viewport (document shifted by the margin minus the scroll
 * position) and window. A change of content, width or margin goes through Relayout, which renders
 * if needed, then sets the scroll bars and moves the page's widgets. Mouse events are mapped to
 * the document, handed to the page and reported through the owner's hooks. A Tab walk marks one
 * link at a time in focused_link_, or moves among links and form controls in reading order. Owner
 * hooks may destroy the view, so members are touched after one only when a guard shows it is still
 * alive.
 */
#include "platform/html/HtmlView.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>

#include <algorithm>

#include "platform/CommandEvent.h"
#include "platform/html/HtmlPage.h"

namespace orv {

// Mouse tracking delivers moves with no button held, which hovering needs. The viewport does not
// fill its own background because paintEvent fills it.
HtmlView::HtmlView(QWidget* parent)
    : QAbstractScrollArea(parent), page_(std::make_unique<HtmlPage>(this)) {
  setFrameShape(QFrame::NoFrame);
  viewport()->setMouseTracking(true);
  viewport()->setAutoFillBackground(false);
  verticalScrollBar()->setSingleStep(20);
  horizontalScrollBar()->setSingleStep(20);
}

// The panels are reported as removed while their widgets still exist; destroying the page first
// would leave nothing to report.
HtmlView::~HtmlView() {
  RemovePanels();
  page_.reset();
}

// The order matters: the focused address is read and the panels are reported before the old page
// goes, and new panels are announced only once the layout has placed them.
void HtmlView::LoadFromString(const std::string& html) {
  const std::string focused = FocusedHref();
  RemovePanels();
  ResetPage();
  source_ = html;
  page_->Load(html);
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
  // Forced, because a new document needs rendering even when the width equals layout_width_.
  Relayout(true);
  // A page made again keeps the keyboard on its link.
  if (!focused.empty()) {
    const std::vector<HtmlPage::Link> links = page_->Links();
    const auto kept =
        std::find_if(links.begin(), links.end(),
                     [&focused](const HtmlPage::Link& link) { return link.href == focused; });
    // Links are matched by address, not by position, so the mark survives inserted or removed
    // links. When several share the address the first one gets it.
    if (kept != links.end()) SetFocusedLink(static_cast<int>(kept - links.begin()));
  }
  if (OnPanelCreated) {
    for (const auto& [name, panel] : page_->Panels()) OnPanelCreated(name, panel);
  }
}

// With no document left Relayout skips rendering, but it still resets the scroll ranges and
// repaints the empty background.
void HtmlView::Clear() {
  RemovePanels();
  ResetPage();
  source_.clear();
  Relayout(true);
}

// Forgets what referred to the old page. The covered address is cleared directly, not through
// SetCoveredHref, so no hook runs in the middle of a reset.
void HtmlView::ResetPage() {
  page_->Reset();
  SetFocusedLink(-1);
  covered_href_.clear();
  pressed_image_.clear();
  viewport()->unsetCursor();
}

void HtmlView::RemovePanels() {
  if (!page_ || !OnPanelRemoved) return;
  for (const auto& [name, panel] : page_->Panels()) OnPanelRemoved(name, panel);
}

// Paints at once, before returning, where update() would only queue a paint.
void HtmlView::RepaintNow() {
  viewport()->repaint();
}

// The result tells whether the anchor exists, not whether anything moved. With only_if_hidden, an
// anchor at 500 under a margin of 10 gives y 510; a viewport 300 high scrolled to 400 shows 400 to
// 699, so the page stays.
bool HtmlView::ScrollToAnchor(const std::string& name, bool only_if_hidden) {
  const int top = page_->AnchorTop(name);
  if (top < 0) return false;
  const int y = top + margin_height_;
  const int shown = VScrollPos();
  if (only_if_hidden && y >= shown && y < shown + viewport()->height()) return true;
  SetVScrollPos(y);
  return true;
}

// Only stores the name; nothing is laid out or repainted here. The font colour setter works the
// same way.
void HtmlView::SetDefFontName(const std::string& name) {
  def_font_name_ = name;
}

// Zero and negative sizes are ignored and the previous size stays.
void HtmlView::SetDefFontSize(int points) {
  if (points > 0) def_font_size_ = points;
}

// The background is filled in paintEvent and has no part in the layout, so a repaint is enough.
void HtmlView::SetDefBackground(const QColor& color) {
  def_background_ = color;
  viewport()->update();
}

void HtmlView::SetDefFontColor(const QColor& color) {
  def_font_color_ = color;
}

// The side margins narrow the layout width, so the page is rendered again. Negative values count
// as 0.
void HtmlView::SetMarginWidth(int pixels) {
  margin_width_ = std::max(0, pixels);
  Relayout(true);
}

// The top margin leaves the layout width alone, so an unforced Relayout is enough: it adjusts the
// scroll range and the widgets without rendering.
void HtmlView::SetMarginHeight(int pixels) {
  margin_height_ = std::max(0, pixels);
  Relayout();
}

int HtmlView::VScrollPos() const {
  return verticalScrollBar()->value();
}

void HtmlView::SetVScrollPos(int pos) {
  verticalScrollBar()->setValue(pos);
}

int HtmlView::VScrollMax() const {
  return verticalScrollBar()->maximum();
}

QSize HtmlView::DocumentSize() const {
  return page_->Size();
}

// The document size excludes the margins: a document 790 wide with margins of 10 needs 810 and is
// too wide for a viewport of 800.
bool HtmlView::WiderThanView() const {
  return DocumentSize().width() + 2 * MarginWidth() > viewport()->width();
}

std::vector<HtmlFormControl> HtmlView::FormControls() const {
  return page_->FormControls();
}

std::vector<QRect> HtmlView::ElementBoxes(const std::string& selector) const {
  return page_->ElementBoxes(selector);
}

// Rendering is the costly step and depends on the width alone, so an unforced call with the same
// width skips it. The width is kept at 1 or more: a viewport of 15 with margins of 10 would
// otherwise give -5.
void HtmlView::Relayout(bool force) {
  const int width = std::max(1, viewport()->width() - 2 * margin_width_);
  if (page_->HasDocument() && (force || width != layout_width_)) {
    page_->Render(width);
    // Stored before the scroll bars change: a bar that appears or vanishes can resize the viewport
    // and enter Relayout again through resizeEvent, which compares against this width.
    layout_width_ = width;
  }
  UpdateScrollBars();
  PlaceWidgets();
  viewport()->update();
}

// The range is what does not fit: a document 1000 high with margins of 10 in a viewport of 300
// scrolls from 0 to 720. A position beyond the new range is pulled back by the bar itself.
void HtmlView::UpdateScrollBars() {
  const QSize doc = page_->Size();
  const QSize view = viewport()->size();
  const int height = doc.height() + 2 * margin_height_;
  const int width = doc.width() + 2 * margin_width_;
  verticalScrollBar()->setPageStep(view.height());
  verticalScrollBar()->setRange(0, std::max(0, height - view.height()));
  horizontalScrollBar()->setPageStep(view.width());
  horizontalScrollBar()->setRange(0, std::max(0, width - view.width()));
}

// The offset is where the document's origin falls in the viewport: a margin of 10 scrolled by 100
// puts it at -90. Painting and the focus boxes use the same sum, so widgets and drawn content stay
// aligned.
void HtmlView::PlaceWidgets() {
  const QPoint offset(margin_width_ - horizontalScrollBar()->value(),
                      margin_height_ - verticalScrollBar()->value());
  page_->PlaceWidgets(offset);
}

// The inverse of the offset in PlaceWidgets: viewport y 50 with a margin of 10 and a scroll of 100
// is document y 140.
QPoint HtmlView::ToDocument(const QPoint& viewport_pos) const {
  return viewport_pos - QPoint(margin_width_ - horizontalScrollBar()->value(),
                               margin_height_ - verticalScrollBar()->value());
}

bool HtmlView::event(QEvent* event) {
  if (event->type() == CommandEvent::EventType()) {
    // The cast relies on the type check above it. The event counts as handled even without a hook.
    const auto* command = static_cast<CommandEvent*>(event);
    if (OnCommand) OnCommand(command->Code(), command->Param());
    return true;
  }
  // Qt sends an accepted override on as an ordinary key press, so the key reaches keyPressEvent,
  // which applies the same FollowsLink test.
  if (event->type() == QEvent::ShortcutOverride && FollowsLink(*static_cast<QKeyEvent*>(event))) {
    event->accept();  // the key is the focused link's, not a shortcut's
    return true;
  }
  return QAbstractScrollArea::event(event);
}

// The scroll area passes its viewport's events here, so the pointer leaving the page is seen here
// and not in event().
bool HtmlView::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::Leave) HandleLeave();
  return QAbstractScrollArea::viewportEvent(event);
}

// The order is background, page, focus mark; the mark comes last so that the page cannot paint
// over it.
void HtmlView::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  painter.fillRect(event->rect(), def_background_);
  const QPoint offset(margin_width_ - horizontalScrollBar()->value(),
                      margin_height_ - verticalScrollBar()->value());
  page_->Draw(painter, offset.x(), offset.y(), event->rect());
  PaintFocus(painter);
}

// Unforced: a change of height alone adjusts the scroll bars and widgets without rendering again.
void HtmlView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  Relayout();
}

// The deltas are not needed, since the widgets are placed from the scroll bars' current values.
void HtmlView::scrollContentsBy(int, int) {
  PlaceWidgets();
  viewport()->update();
}

// Link and image are both looked up before the first hook runs, because that hook may destroy the
// view and its page.
void HtmlView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  const QPoint doc = ToDocument(pos);
  if (page_->MouseOver(doc, pos)) Relayout(true);
  const std::string href = page_->HrefAt(doc, pos);
  const std::string image = page_->ImageAt(doc, pos);
  const QPointer<HtmlView> alive(this);  // an owner's hook may close the view
  SetCoveredHref(href);
  if (alive && !image.empty() && OnImageOver) {
    OnImageOver({image, Qt::NoButton, event->modifiers(), pos.x(), pos.y()});
  }
}

void HtmlView::mousePressEvent(QMouseEvent* event) {
  // Using the mouse ends the keyboard walk, so the mark goes before the press is handled.
  if (tabbed_in_ || focused_link_ >= 0) {
    tabbed_in_ = false;
    SetFocusedLink(-1);
    viewport()->update();
  }
  const QPoint pos = event->position().toPoint();
  const QPoint doc = ToDocument(pos);
  if (event->button() == Qt::LeftButton && page_->LeftButtonDown(doc, pos)) Relayout(true);
  const std::string image = page_->ImageAt(doc, pos);
  // Stored for any button and also when empty, so a press beside an image cannot pair with an
  // earlier one. It is set before the hooks, after which the view may be gone.
  pressed_image_ = image;
  const QPointer<HtmlView> alive(this);  // an owner's hook may close the view
  if (OnMouseDown) OnMouseDown(event->button(), event->modifiers(), pos.x(), pos.y());
  if (alive && !image.empty() && OnImageDown) {
    OnImageDown({image, event->button(), event->modifiers(), pos.x(), pos.y()});
  }
}

void HtmlView::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  const QPoint doc = ToDocument(pos);
  if (event->button() == Qt::LeftButton && page_->LeftButtonUp(doc, pos)) Relayout(true);
  // Taken on each release, so an address is followed at most once.
  const std::string href = page_->TakeClickedHref();
  const std::string image = page_->ImageAt(doc, pos);
  // An image click needs press and release on the same src. The src is compared, not the element,
  // so two images sharing one src count as the same.
  const bool image_click = !image.empty() && image == pressed_image_;
  pressed_image_.clear();
  const QPointer<HtmlView> alive(this);  // an owner's hook may close the view
  if (image_click && OnImageClick) {
    OnImageClick({image, event->button(), event->modifiers(), pos.x(), pos.y()});
  }
  if (alive && !href.empty()) FollowLink(href);
}

// The owner decides first. If it leaves handled false, an address within the page scrolls to its
// anchor: "#top" looks up "top", while a bare "#" does nothing.
void HtmlView::FollowLink(const std::string& href) {
  const QPointer<HtmlView> alive(this);  // an owner's hook may close the view
  bool handled = false;
  if (OnHotSpotClick) OnHotSpotClick(href, handled);
  if (!alive) return;
  if (!handled && href.size() > 1 && href.front() == '#') ScrollToAnchor(href.substr(1));
}

// ---- the keyboard among the links ----

int HtmlView::LinkCount() const {
  return static_cast<int>(page_->Links().size());
}

std::string HtmlView::FocusedHref() const {
  if (focused_link_ < 0) return {};  // no walk of the page's links without a mark
  const auto links = page_->Links();
  // An index past the end of the current links counts as no mark.
  if (focused_link_ >= static_cast<int>(links.size())) return {};
  return links[size_t(focused_link_)].href;
}

// Returned in viewport coordinates for the current scroll position, so the boxes must be fetched
// again after scrolling.
std::vector<QRect> HtmlView::FocusedLinkBoxes() const {
  if (focused_link_ < 0) return {};
  const auto links = page_->Links();
  if (focused_link_ >= static_cast<int>(links.size())) return {};
  const QPoint offset(margin_width_ - horizontalScrollBar()->value(),
                      margin_height_ - verticalScrollBar()->value());
  std::vector<QRect> boxes;
  for (const QRect& line : links[size_t(focused_link_)].lines)
    boxes.push_back(line.translated(offset));
  return boxes;
}

void HtmlView::FocusFirstLink() {
  if (LinkCount() == 0) return;
  // Focus comes first: with this reason focusInEvent clears tabbed_in_ and leaves the choice of
  // link to the next step.
  setFocus(Qt::OtherFocusReason);
  // The page stays where it stands: the view may not have its final size yet.
  SetFocusedLink(0);
  viewport()->update();
}

// The first link with this address wins. When there is none, neither the focus nor the mark
// changes.
bool HtmlView::FocusLinkTo(const std::string& href) {
  const std::vector<HtmlPage::Link> links = page_->Links();
  const auto link = std::find_if(links.begin(), links.end(),
                                 [&href](const HtmlPage::Link& each) { return each.href == href; });
  if (link == links.end()) return false;
  if (!hasFocus()) setFocus(Qt::OtherFocusReason);
  FocusLink(static_cast<int>(link - links.begin()));
  return true;
}

// Joins the lines of a wrapped link into one rectangle. Without a mark it is null, which
// BringIntoSight ignores.
QRect HtmlView::FocusedLinkRect() const {
  QRect rect;
  for (const QRect& line : FocusedLinkBoxes()) rect |= line;
  return rect;
}

// An index of -1 takes the mark away: the rectangle is then empty, so nothing scrolls and only the
// repaint remains.
void HtmlView::FocusLink(int index) {
  SetFocusedLink(index);
  BringIntoSight(FocusedLinkRect());
  viewport()->update();
}

// Neither scrolls nor repaints; FocusLink adds both. The index is stored first because FocusedHref
// reads it.
void HtmlView::SetFocusedLink(int index) {
  focused_link_ = index;
  // Assistive tools learn where the keyboard stands inside the page from
  // the marked link's address.
  setAccessibleDescription(QString::fromStdString(FocusedHref()));
}

void HtmlView::BringIntoSight(const QRect& rect) {
  if (rect.isEmpty()) return;
  const int to = ScrollToShow(rect);
  if (to != VScrollPos()) SetVScrollPos(to);
}

// Computes the position without scrolling, so BoxUnderCover can ask too. Some air is left beyond
// the rectangle: in a viewport 400 high at position 0, one 20 high at top 450 has its bottom at
// 469 and 10 of air, giving 469 + 1 + 10 - 400 = 80. A rectangle already in sight keeps the
// position.
int HtmlView::ScrollToShow(const QRect& rect) const {
  const int air = std::min(rect.height() / 2, viewport()->height() / 4);
  int to = VScrollPos();
  if (rect.top() < 0) to += rect.top() - air;
  if (rect.bottom() >= viewport()->height()) to += rect.bottom() + 1 + air - viewport()->height();
  return std::clamp(to, verticalScrollBar()->minimum(), verticalScrollBar()->maximum());
}

bool HtmlView::LinkUnderCover(int index) const {
  if (!cover_ || !cover_->isVisible() || cover_->window() != window()) return false;
  const auto links = page_->Links();
  if (index < 0 || index >= static_cast<int>(links.size())) return false;
  QRect box;
  for (const QRect& line : links[size_t(index)].lines) box |= line;
  return BoxUnderCover(box);
}

// Takes a box in document coordinates and tells whether it would still lie wholly behind cover_
// after the walk had scrolled to it. A partly covered box counts as reachable.
bool HtmlView::BoxUnderCover(QRect box) const {
  if (!cover_ || !cover_->isVisible() || cover_->window() != window() || box.isEmpty())
    return false;
  // The shift to the viewport must come first, because ScrollToShow expects viewport coordinates.
  box.translate(margin_width_ - horizontalScrollBar()->value(),
                margin_height_ - verticalScrollBar()->value());
  // Where the walk would scroll it to, in the window.
  box.translate(0, VScrollPos() - ScrollToShow(box));
  const QRect in_window(viewport()->mapTo(window(), box.topLeft()), box.size());
  const QRect cover(cover_->mapTo(window(), QPoint(0, 0)), cover_->size());
  return cover.contains(in_window);
}

// The search starts beside from, so -1 going forward begins at the first link and the link count
// going back begins at the last. Returns -1 when no uncovered link remains that way.
int HtmlView::NextLink(int from, bool next) const {
  const auto links = page_->Links();
  const int count = static_cast<int>(links.size());
  for (int index = from + (next ? 1 : -1); index >= 0 && index < count; index += next ? 1 : -1) {
    QRect box;
    for (const QRect& line : links[size_t(index)].lines) box |= line;
    if (!BoxUnderCover(box)) return index;
  }
  return -1;
}

void HtmlView::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
    tabbed_in_ = true;
  else if (event->reason() != Qt::ActiveWindowFocusReason &&
           event->reason() != Qt::PopupFocusReason)
    tabbed_in_ = false;
  // Coming in by Tab the walk starts at the first stop, by Shift+Tab at the
  // last: a link, or on a page with form controls the control there.
  if (!walking_tabs_ && HasTabControls() &&
      (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)) {
    // Not reached while walking_tabs_ is set: GoToTabStop has then already chosen its stop, and a
    // second walk from here would compete with it.
    const std::vector<TabStop> stops = TabStops();
    if (!stops.empty()) {
      const bool next = event->reason() == Qt::TabFocusReason;
      GoToTabStop(next ? stops.front() : stops.back(), next);
      viewport()->update();
      return;
    }
  }
  const int links = LinkCount();
  const int first = NextLink(-1, true);
  const int last = NextLink(links, false);
  if (event->reason() == Qt::TabFocusReason && first >= 0)
    FocusLink(first);
  else if (event->reason() == Qt::BacktabFocusReason && last >= 0)
    FocusLink(last);
  viewport()->update();
}

// Switching windows or opening a popup keeps tabbed_in_, so the frame around a page without links
// is there again on return.
void HtmlView::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  // The mark shows only while the view has the keyboard; it stays on its link
  // for the view's return (Tab past the last link or a click takes it away).
  if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
    tabbed_in_ = false;
  viewport()->update();
}

// ---- the keyboard among links and form controls ----

std::vector<HtmlView::TabStop> HtmlView::TabStops() const {
  std::vector<TabStop> stops;
  const QPoint offset(margin_width_ - horizontalScrollBar()->value(),
                      margin_height_ - verticalScrollBar()->value());
  const auto links = page_->Links();
  for (size_t i = 0; i < links.size(); ++i) {
    QRect box;
    for (const QRect& line : links[i].lines) box |= line;
    // Covered links are left out, but i remains the index among all links, which is what FocusLink
    // expects.
    if (BoxUnderCover(box)) continue;
    stops.push_back({static_cast<int>(i), nullptr, box});
  }
  for (const HtmlFormControl& control : page_->FormControls()) {
    QWidget* widget = control.widget;
    // isHidden is true only for a widget that is itself hidden, so controls of a view not yet on
    // screen still count.
    if (widget == nullptr || widget->isHidden() || !widget->isEnabled() ||
        !(widget->focusPolicy() & Qt::TabFocus))
      continue;
    // Widget geometry is in viewport coordinates; subtracting the offset brings it to the links'
    // frame. With a margin of 10 and a scroll of 200 the offset is -190, so a control at y 30
    // sorts at 220.
    stops.push_back({-1, widget, widget->geometry().translated(-offset)});
  }
  // Reading order: line by line, and along a line from the left.
  std::stable_sort(stops.begin(), stops.end(), [](const TabStop& a, const TabStop& b) {
    // Boxes differ in height, so the vertical middle is tested and not the top: a control from 100
    // to 123 has its middle at 111, within a link from 104 to 119, and the two are ordered by
    // their left edges.
    const bool one_line = a.box.center().y() >= b.box.top() && a.box.center().y() <= b.box.bottom();
    if (one_line) return a.box.left() < b.box.left();
    return a.box.center().y() < b.box.center().y();
  });
  return stops;
}

// A quick test without boxes or sorting. Disabled controls count here though TabStops leaves them
// out, so the list of stops can be empty even when this is true.
bool HtmlView::HasTabControls() const {
  for (const HtmlFormControl& control : page_->FormControls())
    if (control.widget != nullptr && !control.widget->isHidden() &&
        (control.widget->focusPolicy() & Qt::TabFocus))
      return true;
  return false;
}

// Either the view has the keyboard and the marked link is the stop, or a control has it, perhaps
// through a child widget of its own. Returns -1 for no mark, a covered link or a focus elsewhere.
int HtmlView::TabStopOfFocus(const std::vector<TabStop>& stops) const {
  if (hasFocus()) {
    for (size_t i = 0; i < stops.size(); ++i)
      if (stops[i].control == nullptr && stops[i].link == focused_link_) return int(i);
    return -1;
  }
  const QWidget* focus = QApplication::focusWidget();
  for (size_t i = 0; i < stops.size(); ++i)
    if (stops[i].control != nullptr &&
        (stops[i].control == focus || stops[i].control->isAncestorOf(focus)))
      return int(i);
  return -1;
}

void HtmlView::GoToTabStop(const TabStop& stop, bool next) {
  const Qt::FocusReason reason = next ? Qt::TabFocusReason : Qt::BacktabFocusReason;
  if (stop.control == nullptr) {
    if (!hasFocus()) {
      // The view takes the keyboard on this link, not on its first stop.
      walking_tabs_ = true;
      setFocus(reason);
      walking_tabs_ = false;
    }
    FocusLink(stop.link);
    return;
  }
  // The link mark goes before a control takes the keyboard, so that only one place is shown as
  // focused.
  SetFocusedLink(-1);
  // A control out of sight comes in by the shortest way.
  const QRect at = stop.control->geometry();
  // Scrolling before setFocus lets the event filter find a control that fits the viewport already
  // in sight, so it adds no air. In a viewport 400 high a control whose bottom is at 429 moves the
  // page by 30.
  if (at.top() < 0) SetVScrollPos(VScrollPos() + at.top());
  if (at.bottom() >= viewport()->height())
    SetVScrollPos(VScrollPos() + at.bottom() + 1 - viewport()->height());
  // Tells the event filter that this focus change is a step of the walk, not an entry from outside
  // by Shift+Tab.
  walking_tabs_ = true;
  stop.control->setFocus(reason);
  walking_tabs_ = false;
  viewport()->update();
}

// Past the page's last stop (or before its first): the next control of the
// window outside the view.
bool HtmlView::LeaveByTab(bool next) {
  FocusLink(-1);
  QWidget* other = this;
  // The focus chain is a ring, so coming back to the view means that no other stop exists. The
  // guard bounds the loop should the chain not lead back here.
  for (int guard = 0; guard < 10000; ++guard) {
    other = next ? other->nextInFocusChain() : other->previousInFocusChain();
    if (other == nullptr || other == this) return false;
    // The view's own descendants, the page's controls among them, are passed over, as are windows
    // and widgets of other windows.
    if (isAncestorOf(other) || other->isWindow() || other->window() != window()) continue;
    // A widget with a focus proxy is skipped, since focusing it would hand the keyboard to the
    // proxy.
    if (other->isVisible() && other->isEnabled() && (other->focusPolicy() & Qt::TabFocus) &&
        other->focusProxy() == nullptr) {
      other->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return true;
    }
  }
  return false;
}

bool HtmlView::WalkTabStops(bool next) {
  const std::vector<TabStop> stops = TabStops();
  const int count = static_cast<int>(stops.size());
  int here = TabStopOfFocus(stops);
  // With the keyboard on the view but on no stop, the walk starts just outside the list: forward
  // from -1 reaches 0, and back from count reaches count - 1.
  if (here < 0 && hasFocus()) here = next ? -1 : count;
  if (here < 0 && !hasFocus()) return false;
  // With three stops, forward from index 2 gives 3, which is out of range: the keyboard leaves the
  // view, or returns to stop 0 when the window has no other place for it.
  const int to = here + (next ? 1 : -1);
  if (to >= 0 && to < count) {
    GoToTabStop(stops[size_t(to)], next);
    return true;
  }
  if (LeaveByTab(next)) return true;
  // The window has no stop outside the page: round to its other end.
  if (count == 0) return false;
  GoToTabStop(stops[next ? 0 : size_t(count - 1)], next);
  return true;
}

bool HtmlView::eventFilter(QObject* watched, QEvent* event) {
  // A form control that takes the keyboard comes into sight.
  auto* control = qobject_cast<QWidget*>(watched);
  if (event->type() == QEvent::FocusIn && control != nullptr &&
      control->parentWidget() == viewport())
    BringIntoSight(control->geometry());
  // Shift+Tab from outside the view reaches the page's last control first
  // (the controls stand at the end of the window's order): where a link
  // follows that control on the page, the walk goes back from the link.
  if (event->type() == QEvent::FocusIn && !walking_tabs_ &&
      static_cast<QFocusEvent*>(event)->reason() == Qt::BacktabFocusReason) {
    const std::vector<TabStop> stops = TabStops();
    const auto last_control = std::find_if(
        stops.rbegin(), stops.rend(), [](const TabStop& stop) { return stop.control != nullptr; });
    // Applies only when a link is the last stop and the control entered is the last control. On a
    // page reading link, field, link, Shift+Tab into the field is moved on to the second link.
    if (!stops.empty() && stops.back().control == nullptr && last_control != stops.rend() &&
        last_control->control == watched) {
      const int link = stops.back().link;
      // The call is queued, so the control may be deleted before it runs; the guarded pointer then
      // turns null.
      const QPointer<QWidget> entered(last_control->control);
      // Once the focus change is over; nothing when the focus moved on.
      QMetaObject::invokeMethod(
          this,
          [this, entered, link] {
            if (!entered || QApplication::focusWidget() != entered) return;
            GoToTabStop({link, nullptr, {}}, false);
          },
          Qt::QueuedConnection);
    }
  }
  return QAbstractScrollArea::eventFilter(watched, event);
}

// Returning true tells Qt that the focus has been dealt with. When the walk over links and
// controls does not apply or finds no place, the walk over links alone is tried, then the scroll
// area's own handling.
bool HtmlView::focusNextPrevChild(bool next) {
  // A page with form controls walks its links and controls in reading order;
  // Tab in a control comes here through its parents.
  if (HasTabControls() && WalkTabStops(next)) return true;
  const int count = LinkCount();
  if (hasFocus() && count > 0) {
    // Without a mark the search starts outside the list, at -1 going forward or at count going
    // back, so the link at that end is tried too.
    const int from = focused_link_ >= 0 ? focused_link_ : next ? -1 : count;
    const int index = NextLink(from, next);
    if (index >= 0) {
      FocusLink(index);
      return true;
    }
    FocusLink(-1);
    if (QAbstractScrollArea::focusNextPrevChild(next)) return true;
    // The view is the window's only stop: round to its other end.
    FocusLink(next ? 0 : count - 1);
    return true;
  }
  return QAbstractScrollArea::focusNextPrevChild(next);
}

// The keypad modifier is ignored so that Enter on the number pad works; with Shift, Ctrl or Alt
// the key is not the link's. The address is looked up last, because that walks the page's links.
bool HtmlView::FollowsLink(const QKeyEvent& key) const {
  const int code = key.key();
  const bool follows = code == Qt::Key_Return || code == Qt::Key_Enter || code == Qt::Key_Space;
  return follows && !(key.modifiers() & ~Qt::KeypadModifier) && !FocusedHref().empty();
}

void HtmlView::keyPressEvent(QKeyEvent* event) {
  if (!FollowsLink(*event)) {
    QAbstractScrollArea::keyPressEvent(event);
    return;
  }
  event->accept();
  // A held key is accepted but follows the link only once. This stays the last step, since a hook
  // run by FollowLink may destroy the view.
  if (!event->isAutoRepeat()) FollowLink(FocusedHref());
}

// The keyboard's link framed in the selection colour, line by line, or the
// view itself when the keyboard is on a view without links. Kept within the
// viewport, so that a link at its edge shows the whole frame.
void HtmlView::PaintFocus(QPainter& painter) {
  // Most paints have no mark: the page's links are walked only for one.
  if (!hasFocus() || (focused_link_ < 0 && !tabbed_in_)) return;
  std::vector<QRect> boxes = FocusedLinkBoxes();
  // The pen is 2 wide and straddles the rectangle's edge, so one pixel of inset keeps the whole
  // stroke visible.
  const QRect inside = viewport()->rect().adjusted(1, 1, -1, -1);
  if (boxes.empty()) {
    // On a page that has links the whole view is not framed; a missing mark then draws nothing.
    if (!tabbed_in_ || LinkCount() > 0) return;
    boxes.push_back(viewport()->rect().adjusted(2, 2, -2, -2));
  } else {
    for (QRect& box : boxes) box = box.adjusted(-2, -1, 2, 1).intersected(inside);
  }
  painter.save();
  painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
  painter.setBrush(Qt::NoBrush);
  for (const QRect& box : boxes) painter.drawRect(box);
  painter.restore();
}

// The empty address tells the owner that no link is covered any more, and only if one was.
void HtmlView::HandleLeave() {
  if (page_->MouseLeave()) Relayout(true);
  SetCoveredHref("");
}

// The owner hears of changes only, not of each mouse move over the same link. The address is
// stored before the hook, which comes last because it may destroy the view.
void HtmlView::SetCoveredHref(const std::string& href) {
  if (href == covered_href_) return;
  covered_href_ = href;
  if (OnHotSpotCovered) OnHotSpotCovered(href);
}

}  // namespace orv
