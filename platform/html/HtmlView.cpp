#include "platform/html/HtmlView.h"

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

HtmlView::HtmlView(QWidget* parent)
    : QAbstractScrollArea(parent), page_(std::make_unique<HtmlPage>(this)) {
  setFrameShape(QFrame::NoFrame);
  viewport()->setMouseTracking(true);
  viewport()->setAutoFillBackground(false);
  verticalScrollBar()->setSingleStep(20);
  horizontalScrollBar()->setSingleStep(20);
}

HtmlView::~HtmlView() {
  RemovePanels();
  page_.reset();
}

void HtmlView::LoadFromString(const std::string& html) {
  RemovePanels();
  ResetPage();
  source_ = html;
  page_->Load(html);
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
  Relayout(true);
  if (OnPanelCreated) {
    for (const auto& [name, panel] : page_->Panels()) OnPanelCreated(name, panel);
  }
}

void HtmlView::Clear() {
  RemovePanels();
  ResetPage();
  source_.clear();
  Relayout(true);
}

void HtmlView::ResetPage() {
  page_->Reset();
  focused_link_ = -1;
  covered_href_.clear();
  pressed_image_.clear();
  viewport()->unsetCursor();
}

void HtmlView::RemovePanels() {
  if (!page_ || !OnPanelRemoved) return;
  for (const auto& [name, panel] : page_->Panels()) OnPanelRemoved(name, panel);
}

void HtmlView::RepaintNow() {
  viewport()->repaint();
}

bool HtmlView::ScrollToAnchor(const std::string& name, bool only_if_hidden) {
  const int top = page_->AnchorTop(name);
  if (top < 0) return false;
  const int y = top + margin_height_;
  const int shown = VScrollPos();
  if (only_if_hidden && y >= shown && y < shown + viewport()->height()) return true;
  SetVScrollPos(y);
  return true;
}

void HtmlView::SetDefFontName(const std::string& name) {
  def_font_name_ = name;
}

void HtmlView::SetDefFontSize(int points) {
  if (points > 0) def_font_size_ = points;
}

void HtmlView::SetDefBackground(const QColor& color) {
  def_background_ = color;
  viewport()->update();
}

void HtmlView::SetDefFontColor(const QColor& color) {
  def_font_color_ = color;
}

void HtmlView::SetMarginWidth(int pixels) {
  margin_width_ = std::max(0, pixels);
  Relayout(true);
}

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

bool HtmlView::WiderThanView() const {
  return DocumentSize().width() + 2 * MarginWidth() > viewport()->width();
}

std::vector<HtmlFormControl> HtmlView::FormControls() const {
  return page_->FormControls();
}

std::vector<QRect> HtmlView::ElementBoxes(const std::string& selector) const {
  return page_->ElementBoxes(selector);
}

void HtmlView::Relayout(bool force) {
  const int width = std::max(1, viewport()->width() - 2 * margin_width_);
  if (page_->HasDocument() && (force || width != layout_width_)) {
    page_->Render(width);
    layout_width_ = width;
  }
  UpdateScrollBars();
  PlaceWidgets();
  viewport()->update();
}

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

void HtmlView::PlaceWidgets() {
  const QPoint offset(margin_width_ - horizontalScrollBar()->value(),
                      margin_height_ - verticalScrollBar()->value());
  page_->PlaceWidgets(offset);
}

QPoint HtmlView::ToDocument(const QPoint& viewport_pos) const {
  return viewport_pos - QPoint(margin_width_ - horizontalScrollBar()->value(),
                               margin_height_ - verticalScrollBar()->value());
}

bool HtmlView::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride && focused_link_ >= 0) {
    // Enter and Space follow the marked link, before any shortcut.
    auto* key = static_cast<QKeyEvent*>(event);
    const bool press =
        key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space;
    if (press && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
      event->accept();
      return true;
    }
  }
  if (event->type() == CommandEvent::EventType()) {
    const auto* command = static_cast<CommandEvent*>(event);
    if (OnCommand) OnCommand(command->Code(), command->Param());
    return true;
  }
  return QAbstractScrollArea::event(event);
}

bool HtmlView::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::Leave) HandleLeave();
  return QAbstractScrollArea::viewportEvent(event);
}

void HtmlView::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  painter.fillRect(event->rect(), def_background_);
  const QPoint offset(margin_width_ - horizontalScrollBar()->value(),
                      margin_height_ - verticalScrollBar()->value());
  page_->Draw(painter, offset.x(), offset.y(), event->rect());
  PaintFocus(painter);
}

void HtmlView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  Relayout();
}

void HtmlView::scrollContentsBy(int, int) {
  PlaceWidgets();
  viewport()->update();
}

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
  if (tabbed_in_ || focused_link_ >= 0) {
    tabbed_in_ = false;
    focused_link_ = -1;
    viewport()->update();
  }
  const QPoint pos = event->position().toPoint();
  const QPoint doc = ToDocument(pos);
  if (event->button() == Qt::LeftButton && page_->LeftButtonDown(doc, pos)) Relayout(true);
  const std::string image = page_->ImageAt(doc, pos);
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
  const std::string href = page_->TakeClickedHref();
  const std::string image = page_->ImageAt(doc, pos);
  const bool image_click = !image.empty() && image == pressed_image_;
  pressed_image_.clear();
  const QPointer<HtmlView> alive(this);  // an owner's hook may close the view
  if (image_click && OnImageClick) {
    OnImageClick({image, event->button(), event->modifiers(), pos.x(), pos.y()});
  }
  if (!alive || href.empty()) return;
  FollowLink(href);
}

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
  const auto links = page_->Links();
  if (focused_link_ < 0 || focused_link_ >= static_cast<int>(links.size())) return {};
  return links[size_t(focused_link_)].href;
}

std::vector<QRect> HtmlView::FocusedLinkBoxes() const {
  const auto links = page_->Links();
  if (focused_link_ < 0 || focused_link_ >= static_cast<int>(links.size())) return {};
  const QPoint offset(margin_width_ - horizontalScrollBar()->value(),
                      margin_height_ - verticalScrollBar()->value());
  std::vector<QRect> boxes;
  for (const QRect& line : links[size_t(focused_link_)].lines)
    boxes.push_back(line.translated(offset));
  return boxes;
}

void HtmlView::FocusLink(int index) {
  focused_link_ = index;
  const std::vector<QRect> boxes = FocusedLinkBoxes();
  if (!boxes.empty()) {
    // The whole link in sight, its first line first.
    const int top = boxes.front().top() - 2;
    const int bottom = boxes.back().bottom() + 3;
    const int height = viewport()->height();
    if (bottom > height) SetVScrollPos(VScrollPos() + bottom - height);
    if (top < 0 || bottom - top > height) SetVScrollPos(VScrollPos() + boxes.front().top() - 2);
  }
  viewport()->update();
}

void HtmlView::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
    tabbed_in_ = true;
  else if (event->reason() != Qt::ActiveWindowFocusReason &&
           event->reason() != Qt::PopupFocusReason)
    tabbed_in_ = false;
  const int links = LinkCount();
  if (event->reason() == Qt::TabFocusReason && links > 0)
    FocusLink(0);
  else if (event->reason() == Qt::BacktabFocusReason && links > 0)
    FocusLink(links - 1);
  viewport()->update();
}

void HtmlView::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  // A new window or menu takes the focus only for a while: the mark stays
  // for the view's return.
  if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason) {
    focused_link_ = -1;
    tabbed_in_ = false;
  }
  viewport()->update();
}

bool HtmlView::focusNextPrevChild(bool next) {
  if (hasFocus()) {
    const int index = focused_link_ + (next ? 1 : -1);
    if (focused_link_ >= 0 && index >= 0 && index < LinkCount()) {
      FocusLink(index);
      return true;
    }
  }
  return QAbstractScrollArea::focusNextPrevChild(next);
}

void HtmlView::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  const bool press = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
  if (press && focused_link_ >= 0 &&
      !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    event->accept();
    if (!event->isAutoRepeat()) FollowLink(FocusedHref());
    return;
  }
  QAbstractScrollArea::keyPressEvent(event);
}

// A dashed black frame over a white one round each line of the marked link,
// or round the view itself when the keyboard is on a view without links: it
// shows on any background.
void HtmlView::PaintFocus(QPainter& painter) {
  if (!hasFocus()) return;
  std::vector<QRect> boxes = FocusedLinkBoxes();
  if (boxes.empty()) {
    if (!tabbed_in_ || LinkCount() > 0) return;
    boxes.push_back(viewport()->rect().adjusted(2, 2, -3, -3));
  } else {
    for (QRect& box : boxes) box.adjust(-2, -1, 1, 0);
  }
  painter.save();
  painter.setBrush(Qt::NoBrush);
  for (const QRect& box : boxes) {
    painter.setPen(QPen(Qt::white, 1));
    painter.drawRect(box);
    painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
    painter.drawRect(box);
  }
  painter.restore();
}

void HtmlView::HandleLeave() {
  if (page_->MouseLeave()) Relayout(true);
  SetCoveredHref("");
}

void HtmlView::SetCoveredHref(const std::string& href) {
  if (href == covered_href_) return;
  covered_href_ = href;
  if (OnHotSpotCovered) OnHotSpotCovered(href);
}

}  // namespace orv
