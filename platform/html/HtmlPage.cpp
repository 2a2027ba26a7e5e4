/*
 * Connects a litehtml document with a Qt view: it loads, lays out and paints the page, answers
 * questions about links, pictures and anchors, and runs form controls as real child widgets of the
 * viewport. While parsing, litehtml calls create_element, which records controls and forms; after
 * it, Load assigns controls to forms and creates the widgets. Render lays the page out, and
 * PlaceWidgets then moves the widgets onto their boxes. A control's index in widgets_ links its
 * element, its widget and the image key by which litehtml asks for its size. Results reach the
 * owner through the view's callbacks.
 */
#include "platform/html/HtmlPage.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStringList>
#include <QSvgRenderer>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/html/HtmlBorders.h"
#include "platform/html/HtmlElements.h"
#include "platform/html/LineBreaks.h"

extern const char* const kOrvHtmlMasterCss;

namespace orv {

namespace {

using html::kWidgetKeyPrefix;
using html::LowerAscii;
using html::RoundedRect;

// A missing attribute and an empty one both give ""; use HasAttr where the difference matters, as
// for the value of a checkbox.
std::string Attr(const litehtml::element::ptr& el, const char* name) {
  const char* value = el ? el->get_attr(name, nullptr) : nullptr;
  return value ? value : "";
}

bool HasAttr(const litehtml::element::ptr& el, const char* name) {
  return el && el->get_attr(name, nullptr) != nullptr;
}

std::string Tag(const litehtml::element& el) {
  const char* tag = el.get_tagName();
  return tag ? LowerAscii(tag) : std::string();
}

QColor ToQColor(const litehtml::web_color& c) {
  return QColor(c.red, c.green, c.blue, c.alpha);
}

QRect ToQRect(const litehtml::position& p) {
  return QRect(p.x, p.y, p.width, p.height);
}

bool IsWidgetKey(const char* src) {
  return src && std::string_view(src).starts_with(kWidgetKeyPrefix);
}

// The number in the key is the control's index in widgets_; WidgetOfKey and get_image_size read it
// back.
std::string WidgetKey(size_t index) {
  return kWidgetKeyPrefix + std::to_string(index);
}

// Returns a null image when the bytes can't be decoded. SVG is recognised by its start, after
// leading blanks; behind an XML declaration the whole data is searched, since a long prolog may
// push the svg tag past the first 256 bytes.
QImage DecodeImage(const QByteArray& bytes) {
  const QByteArray head = bytes.left(256).trimmed();
  if (head.startsWith("<svg") || (head.startsWith("<?xml") && bytes.contains("<svg"))) {
    QSvgRenderer renderer(bytes);
    if (!renderer.isValid()) return {};
    QSize size = renderer.defaultSize();
    // An SVG without a usable size of its own would give an empty image, so it gets 16 by 16.
    if (size.isEmpty()) size = QSize(16, 16);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, and the drawing may leave parts of it uncovered.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
  }
  return QImage::fromData(bytes);
}

template <class Base>
std::shared_ptr<litehtml::element> Hinted(const std::shared_ptr<litehtml::document>& doc,
                                          html::ParsedDeclarations* declarations) {
  return std::make_shared<html::HintedElement<Base>>(doc, declarations);
}

}  // namespace

HtmlPage::HtmlPage(HtmlView* view) : view_(view) {}

HtmlPage::~HtmlPage() {
  Reset();
}

// The handle is the address of the QPainter that Draw passed to the document, so it is valid just
// during that draw.
QPainter& HtmlPage::Painter(litehtml::uint_ptr hdc) {
  return *reinterpret_cast<QPainter*>(hdc);
}

// The view's default text colour is written into the master sheet, so the context is rebuilt when
// that colour changes and reused otherwise. Call it with no document loaded: the old context is
// destroyed here, and a document made with it would still refer to it. Load ensures this by
// calling Reset first.
void HtmlPage::EnsureContext() {
  const std::string key = view_->DefFontColor().name().toStdString();
  if (context_ && key == context_key_) return;
  context_ = std::make_unique<litehtml::context>();
  const std::string css = std::string(kOrvHtmlMasterCss) + "\nhtml { color: " + key + "; }\n";
  context_->load_master_stylesheet(css.c_str());
  master_sheets_ = std::make_unique<html::MasterSheets>(&context_->master_css(), css);
  // The splitter points into the context's sheet, so a new context needs a new splitter, and
  // declarations_ must be told of it before the next parse.
  declarations_.SetMasterSheets(master_sheets_.get());
  context_key_ = key;
}

// The order matters. The font name must be set before parsing, because create_font uses it as
// fallback and as part of its cache key. Widgets are made after parsing, when options and textarea
// text have been read and each control's ancestors are known.
void HtmlPage::Load(const std::string& html) {
  Reset();
  EnsureContext();
  default_font_name_ = view_->DefFontName();
  declarations_.SetLoading(true);
  doc_ = litehtml::document::createFromUTF8(html.c_str(), this, context_.get());
  declarations_.SetLoading(false);
  AssignForms();
  CreateWidgets();
}

// Fonts, the context and its sheets survive for the next page; what belongs to the document goes.
// Safe to call with nothing loaded.
void HtmlPage::Reset() {
  // The widgets are children of the viewport, which outlives the page, so they are deleted here.
  // One that Qt has already destroyed reads as null, and deleting null does nothing.
  for (auto& w : widgets_) delete w.widget.data();
  widgets_.clear();
  forms_.clear();
  doc_.reset();
  declarations_.Clear();
  images_.clear();
  clicked_href_.clear();
  render_width_ = 0;
}

void HtmlPage::Render(int width) {
  if (!doc_) return;
  // The width is kept for get_client_rect, which litehtml calls back during layout. Zero or a
  // negative width becomes 1.
  render_width_ = std::max(1, width);
  doc_->render(render_width_);
}

QSize HtmlPage::Size() const {
  if (!doc_) return {};
  return QSize(doc_->width(), doc_->height());
}

void HtmlPage::Draw(QPainter& painter, int x, int y, const QRect& clip) {
  if (!doc_) return;
  litehtml::position pos(clip.x(), clip.y(), clip.width(), clip.height());
  // litehtml gives set_clip and del_clip no drawing handle, so they find the painter here. Outside
  // a draw it is null and they do nothing.
  clip_painter_ = &painter;
  doc_->draw(reinterpret_cast<litehtml::uint_ptr>(&painter), x, y, &pos);
  clip_painter_ = nullptr;
}

// The result says whether the document needs repainting. The boxes litehtml lists are dropped, so
// the caller can't tell which area changed. The other mouse methods work the same way.
bool HtmlPage::MouseOver(const QPoint& doc, const QPoint& client) {
  litehtml::position::vector boxes;
  return doc_ && doc_->on_mouse_over(doc.x(), doc.y(), client.x(), client.y(), boxes);
}

bool HtmlPage::LeftButtonDown(const QPoint& doc, const QPoint& client) {
  litehtml::position::vector boxes;
  return doc_ && doc_->on_lbutton_down(doc.x(), doc.y(), client.x(), client.y(), boxes);
}

bool HtmlPage::LeftButtonUp(const QPoint& doc, const QPoint& client) {
  litehtml::position::vector boxes;
  return doc_ && doc_->on_lbutton_up(doc.x(), doc.y(), client.x(), client.y(), boxes);
}

bool HtmlPage::MouseLeave() {
  litehtml::position::vector boxes;
  return doc_ && doc_->on_mouse_leave(boxes);
}

// Reading empties it, so one click is reported once. Call it after LeftButtonUp, during which
// litehtml reports the click through on_anchor_click.
std::string HtmlPage::TakeClickedHref() {
  return std::exchange(clicked_href_, {});
}

// Starts at the innermost element under the point and climbs, so a picture or bold text inside a
// link finds the link. An anchor without href is passed over and the search goes on above it.
std::string HtmlPage::HrefAt(const QPoint& doc, const QPoint& client) const {
  if (!doc_ || !doc_->root()) return {};
  auto el = doc_->root()->get_element_by_point(doc.x(), doc.y(), client.x(), client.y());
  for (; el; el = el->parent()) {
    if (Tag(*el) == "a" && HasAttr(el, "href")) return Attr(el, "href");
  }
  return {};
}

std::string HtmlPage::ImageAt(const QPoint& doc, const QPoint& client) const {
  if (!doc_ || !doc_->root()) return {};
  auto el = doc_->root()->get_element_by_point(doc.x(), doc.y(), client.x(), client.y());
  for (; el; el = el->parent()) {
    if (Tag(*el) == "img") return Attr(el, "src");
  }
  return {};
}

namespace {

// The boxes of what Link shows, one box per line: the words and pictures on
// one line joined.
std::vector<QRect> LineBoxesOf(const litehtml::element::ptr& link) {
  std::vector<QRect> lines;
  std::vector<litehtml::element::ptr> stack{link};
  while (!stack.empty()) {
    auto el = stack.back();
    stack.pop_back();
    const int children = static_cast<int>(el->get_children_count());
    // Pushed in reverse so that the first child is popped first, which visits the page in document
    // order.
    for (int i = children - 1; i >= 0; --i) stack.push_back(el->get_child(i));
    // Just leaves count: the box of an element with children would cover more than its words and
    // pictures.
    if (children > 0 || el->is_white_space()) continue;
    const QRect box = ToQRect(el->get_placement());
    if (box.isEmpty()) continue;
    const auto same_line = [&box](const QRect& line) {
      // Boxes that overlap vertically share a line. One covering rows 10 to 25 takes in one
      // covering 12 to 21, while one that starts at row 26 begins a new line.
      return box.top() < line.bottom() && line.top() < box.bottom();
    };
    auto line = std::find_if(lines.begin(), lines.end(), same_line);
    if (line != lines.end())
      *line |= box;
    else
      lines.push_back(box);
  }
  return lines;
}

// An element's box; an inline one, which the library lays out in pieces, is
// the union of its pieces'.
QRect LaidOutBox(const litehtml::element::ptr& el) {
  QRect box = ToQRect(el->get_placement());
  if (!box.isEmpty()) return box;
  for (size_t i = 0; i < el->get_children_count(); ++i)
    box |= LaidOutBox(el->get_child(static_cast<int>(i)));
  return box;
}

}  // namespace

// Links come in document order. Those with nothing laid out are left out, and so is everything
// below an element that is not visible.
std::vector<HtmlPage::Link> HtmlPage::Links() const {
  std::vector<Link> links;
  if (!doc_ || !doc_->root()) return links;
  std::vector<litehtml::element::ptr> stack{doc_->root()};
  while (!stack.empty()) {
    auto el = stack.back();
    stack.pop_back();
    if (!el->is_visible()) continue;
    if (Tag(*el) == "a" && HasAttr(el, "href")) {
      std::vector<QRect> lines = LineBoxesOf(el);
      if (!lines.empty()) links.push_back({Attr(el, "href"), std::move(lines)});
      // The link's content is already covered by its line boxes, so the walk does not go inside
      // it.
      continue;
    }
    for (int i = static_cast<int>(el->get_children_count()) - 1; i >= 0; --i) {
      stack.push_back(el->get_child(i));
    }
  }
  return links;
}

// Gives one box for each match, in the order of select_all. A match with nothing laid out still
// adds an empty box, so positions in the result correspond to the matches.
std::vector<QRect> HtmlPage::ElementBoxes(const std::string& selector) const {
  std::vector<QRect> boxes;
  if (!doc_ || !doc_->root()) return boxes;
  for (const litehtml::element::ptr& el : doc_->root()->select_all(selector))
    boxes.push_back(LaidOutBox(el));
  return boxes;
}

// Returns the document y of the first element in document order whose id, or name on an anchor,
// equals the given name. -1 means there is none, or the name was empty.
int HtmlPage::AnchorTop(const std::string& name) const {
  if (!doc_ || !doc_->root() || name.empty()) return -1;
  std::vector<litehtml::element::ptr> stack{doc_->root()};
  while (!stack.empty()) {
    auto el = stack.back();
    stack.pop_back();
    const bool named = (Tag(*el) == "a" && Attr(el, "name") == name) || Attr(el, "id") == name;
    if (named) {
      // Inline boxes have no position of their own: their first content has.
      auto leaf = el;
      while (leaf->get_children_count() > 0) leaf = leaf->get_child(0);
      return leaf->get_placement().y;
    }
    for (int i = static_cast<int>(el->get_children_count()) - 1; i >= 0; --i) {
      stack.push_back(el->get_child(i));
    }
  }
  return -1;
}

// A widget shows only where its box is laid out and nothing above it is hidden.
static bool BoxShown(const litehtml::element::ptr& element) {
  for (auto el = element; el; el = el->parent()) {
    if (!el->is_visible()) return false;
  }
  return true;
}

void HtmlPage::PlaceWidgets(const QPoint& offset) {
  for (auto& w : widgets_) {
    if (!w.widget) continue;
    const litehtml::position box = w.element->get_placement();
    const bool shown = BoxShown(w.element) && box.width > 0 && box.height > 0;
    // Placed before it is shown, so it doesn't appear for a moment at its old position. Offset
    // turns document coordinates into viewport ones. A control without a box keeps its last
    // geometry and is hidden.
    if (shown) w.widget->setGeometry(QRect(box.x, box.y, box.width, box.height).translated(offset));
    w.widget->setVisible(shown);
  }
}

// Hidden inputs are listed too, with a null widget, so callers must check the pointer. Panels have
// their own list.
std::vector<HtmlFormControl> HtmlPage::FormControls() const {
  std::vector<HtmlFormControl> controls;
  for (const auto& w : widgets_) {
    if (w.tag == "panel") continue;
    controls.push_back({w.name, w.type, w.widget.data()});
  }
  return controls;
}

std::vector<std::pair<std::string, QWidget*>> HtmlPage::Panels() const {
  std::vector<std::pair<std::string, QWidget*>> panels;
  for (const auto& w : widgets_) {
    if (w.tag == "panel" && w.widget) panels.emplace_back(w.name, w.widget.data());
  }
  return panels;
}

// ---- forms and widgets ----

void HtmlPage::AssignForms() {
  for (auto& w : widgets_) {
    for (auto el = w.element->parent(); el; el = el->parent()) {
      if (Tag(*el) != "form") continue;
      auto found = std::find(forms_.begin(), forms_.end(), el);
      if (found != forms_.end()) w.form = static_cast<int>(found - forms_.begin());
      break;
    }
  }
}

void HtmlPage::CreateWidgets() {
  QWidget* previous = nullptr;
  for (size_t i = 0; i < widgets_.size(); ++i) {
    QWidget* widget = CreateControl(i);
    widgets_[i].widget = widget;
    if (!widget) continue;
    // Stays hidden until PlaceWidgets finds a laid out box for it.
    widget->hide();
    if (widget->focusPolicy() != Qt::NoFocus) {
      // Tab follows document order. Controls that take no focus are skipped, and the chain runs on
      // from the last one that does.
      if (previous) QWidget::setTabOrder(previous, widget);
      previous = widget;
    }
  }
}

// Returns null for hidden inputs, whose value FormResults takes from the entry itself. The signal
// handlers below capture the index and look the entry up when they run, so the order of widgets_
// must not change while the page is loaded.
QWidget* HtmlPage::CreateControl(size_t index) {
  Widget& w = widgets_[index];
  QWidget* parent = view_->viewport();
  const auto& el = w.element;
  QWidget* widget = nullptr;
  // A panel is an empty, named container that the owner reaches through Panels. It returns early,
  // without the page's styling or the view's event filter.
  if (w.tag == "panel") {
    widget = new QWidget(parent);
    widget->setObjectName(QString::fromStdString(w.name));
    return widget;
  }
  if (w.type == "hidden") return nullptr;
  if (w.tag == "select") {
    auto* combo = new QComboBox(parent);
    // create_element makes a WidgetElement for each entry of widgets_, so this cast finds one. The
    // element keeps the children of the tag, from which the options are read.
    const auto* holder = dynamic_cast<html::WidgetElement*>(el.get());
    int selected = 0;
    for (const auto& child : holder->KeptChildren()) {
      if (Tag(*child) != "option") continue;
      std::string text;
      child->get_text(text);
      const QString label = QString::fromStdString(text).simplified();
      // The value is stored as item data, where FormResults reads it. An option without a value
      // attribute sends its label.
      const std::string value =
          HasAttr(child, "value") ? Attr(child, "value") : label.toStdString();
      // Count is the index the option is about to get. With A, B (selected) and C it is 1 when B
      // is read. If several are marked the last wins; if none is, the first is chosen.
      if (HasAttr(child, "selected")) selected = combo->count();
      combo->addItem(label, QString::fromStdString(value));
    }
    combo->setCurrentIndex(selected);
    widget = combo;
  } else if (w.tag == "textarea") {
    auto* edit = new QPlainTextEdit(parent);
    const auto* holder = dynamic_cast<html::WidgetElement*>(el.get());
    std::string text;
    for (const auto& child : holder->KeptChildren()) child->get_text(text);
    // HTML ignores a line break directly after the opening textarea tag; further ones belong to
    // the text.
    if (!text.empty() && text.front() == '\n') text.erase(0, 1);
    edit->setPlainText(QString::fromStdString(text));
    edit->setTabChangesFocus(true);
    widget = edit;
  } else if (w.type == "submit" || w.type == "button" || w.type == "reset") {
    auto* button = new QPushButton(ButtonCaption(w), parent);
    // Keeps a surrounding dialog from pressing this button when Enter is typed elsewhere; in a
    // line edit Enter submits the form itself.
    button->setAutoDefault(false);
    QObject::connect(button, &QPushButton::clicked, view_, [this, index] {
      const Widget& clicked = widgets_[index];
      // Its own index is passed so that, of all the form's buttons, just this one's name and value
      // are sent. The other button kinds only report their onclick.
      if (clicked.type == "submit") Submit(clicked.form, static_cast<int>(index));
      ObjectClicked(index);
    });
    widget = button;
  } else if (w.type == "checkbox" || w.type == "radio") {
    QAbstractButton* button = nullptr;
    if (w.type == "checkbox") {
      button = new QCheckBox(parent);
    } else {
      button = new QRadioButton(parent);
      button->setAutoExclusive(false);  // grouped by form and name below
    }
    button->setChecked(HasAttr(el, "checked"));
    // Qt emits clicked for a user's click but not for setChecked, so clearing the other radio
    // buttons below doesn't run their handlers.
    QObject::connect(button, &QAbstractButton::clicked, view_, [this, index](bool checked) {
      const Widget& clicked = widgets_[index];
      if (clicked.type == "radio" && checked) {
        for (auto& other : widgets_) {
          // A group is the radio buttons with the same name in the same form, so equal names in
          // two forms don't affect each other.
          if (&other == &clicked || other.type != "radio" || other.form != clicked.form ||
              other.name != clicked.name || !other.widget) {
            continue;
          }
          static_cast<QAbstractButton*>(other.widget.data())->setChecked(false);
        }
      }
      ObjectClicked(index);
    });
    widget = button;
  } else {
    // Text inputs and every type not handled above end up as a line edit.
    auto* edit = new QLineEdit(QString::fromStdString(w.value), parent);
    if (w.type == "password") edit->setEchoMode(QLineEdit::Password);
    if (HasAttr(el, "maxlength")) {
      const int max = std::atoi(Attr(el, "maxlength").c_str());
      // Zero, a negative number or text that is no number leaves Qt's own limit in place.
      if (max > 0) edit->setMaxLength(max);
    }
    QObject::connect(edit, &QLineEdit::returnPressed, view_,
                     [this, index] { Submit(widgets_[index].form, -1); });
    widget = edit;
  }
  StyleControl(widget, el);
  // The view sees the keyboard come into its controls, also from outside.
  widget->installEventFilter(view_);
  return widget;
}

// A value attribute wins even when empty, which gives a blank button. Without one a submit button
// reads "Submit" and the others stay blank.
QString HtmlPage::ButtonCaption(const Widget& w) {
  const std::string caption =
      HasAttr(w.element, "value") ? w.value : (w.type == "submit" ? "Submit" : "");
  return QString::fromStdString(caption);
}

// Turns an image key back into its entry. Null for ordinary picture names, an index out of range,
// and entries without a widget, such as hidden inputs.
HtmlPage::Widget* HtmlPage::WidgetOfKey(const char* src) {
  if (!IsWidgetKey(src)) return nullptr;
  const size_t index = std::strtoul(src + std::strlen(kWidgetKeyPrefix), nullptr, 10);
  if (index >= widgets_.size() || !widgets_[index].widget) return nullptr;
  return &widgets_[index];
}

// Gives the height the widget needs at this width, and wraps a button's caption when the button is
// wider than that. Other widgets, and buttons that fit, keep their own height.
int HtmlPage::WidgetHeightAt(const char* key, int width) {
  litehtml::size own;
  // Comes first because it also puts a button's caption back on one line. A caption wrapped by an
  // earlier, narrower layout would otherwise be measured and wrapped again with its old breaks.
  get_image_size(key, nullptr, own);
  Widget* w = WidgetOfKey(key);
  auto* button = w != nullptr ? qobject_cast<QPushButton*>(w->widget.data()) : nullptr;
  if (button == nullptr || own.width <= width) return own.height;
  // The caption's lines in the room its frame leaves.
  const QString caption = button->text();
  // What the button has beyond its caption is its frame. If it wants 120 and the caption takes
  // 100, the frame is 20, and at a width of 80 the text gets 60.
  const int room = width - (own.width - button->fontMetrics().horizontalAdvance(caption));
  QTextLayout layout(caption, button->font());
  QStringList lines;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(std::max(1, room));
    // Trimming drops the blank at which the line was broken, which would push the text off centre.
    lines << caption.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  button->setText(lines.join(QLatin1Char('\n')));
  return button->sizeHint().height();
}

// Carries the element's font size and its own colours over to the widget. A colour that is
// missing, or that QColor can't parse, leaves the palette's entry as it was.
void HtmlPage::StyleControl(QWidget* widget, const litehtml::element::ptr& element) const {
  QFont font = widget->font();
  font.setFamily(QString::fromStdString(view_->DefFontName()));
  const int px = element->get_font_size();
  if (px > 0) font.setPixelSize(px);
  widget->setFont(font);

  QPalette palette = widget->palette();
  const char* color = element->get_style_property("color", false, nullptr);
  const char* background = element->get_style_property("background-color", false, nullptr);
  if (color && QColor(color).isValid()) {
    // Edits take their colours from Text and Base, buttons from ButtonText and Button, so both
    // pairs are set.
    palette.setColor(QPalette::Text, QColor(color));
    palette.setColor(QPalette::ButtonText, QColor(color));
  }
  if (background && QColor(background).isValid()) {
    palette.setColor(QPalette::Base, QColor(background));
    palette.setColor(QPalette::Button, QColor(background));
    widget->setAutoFillBackground(true);
  }
  widget->setPalette(palette);
}

// Collects the name and value pairs of one form in document order. Clicked is the index of the
// button that submits, or -1. Controls without a name send nothing.
std::vector<std::pair<std::string, std::string>> HtmlPage::FormResults(int form,
                                                                       int clicked) const {
  std::vector<std::pair<std::string, std::string>> results;
  for (size_t i = 0; i < widgets_.size(); ++i) {
    const Widget& w = widgets_[i];
    if (w.form != form || w.tag == "panel" || w.name.empty()) continue;
    // Must come before the test for a widget, because hidden inputs have none.
    if (w.type == "hidden") {
      results.emplace_back(w.name, w.value);
    } else if (!w.widget) {
      continue;
    } else if (w.type == "submit" || w.type == "button" || w.type == "reset") {
      if (static_cast<int>(i) == clicked) results.emplace_back(w.name, w.value);
    } else if (w.type == "checkbox" || w.type == "radio") {
      if (static_cast<QAbstractButton*>(w.widget.data())->isChecked()) {
        // A checked box without a value attribute sends "on", as browsers do; an unchecked one
        // sends nothing at all.
        results.emplace_back(w.name, HasAttr(w.element, "value") ? w.value : "on");
      }
    } else if (auto* combo = qobject_cast<QComboBox*>(w.widget.data())) {
      // A list without options has no current index and sends nothing.
      if (combo->currentIndex() >= 0) {
        results.emplace_back(w.name, combo->currentData().toString().toStdString());
      }
    } else if (auto* area = qobject_cast<QPlainTextEdit*>(w.widget.data())) {
      results.emplace_back(w.name, area->toPlainText().toStdString());
    } else if (auto* edit = qobject_cast<QLineEdit*>(w.widget.data())) {
      results.emplace_back(w.name, edit->text().toStdString());
    }
  }
  return results;
}

void HtmlPage::Submit(int form, int clicked) {
  // Controls outside any form carry -1, so Enter or a click in them ends here.
  if (form < 0 || form >= static_cast<int>(forms_.size())) return;
  HtmlFormSubmit submit;
  const auto& el = forms_[form];
  submit.action = Attr(el, "action");
  submit.target = Attr(el, "target");
  submit.method = HasAttr(el, "method") ? Attr(el, "method") : "get";
  submit.enctype =
      HasAttr(el, "enctype") ? Attr(el, "enctype") : "application/x-www-form-urlencoded";
  // The values are read now, before the delay: by the time the handler runs, the widgets may be
  // gone.
  submit.results = FormResults(form, clicked);
  // The owner may load another page in its handler, which deletes the widget
  // that is still inside its signal: hand the submit over on the next loop turn.
  QPointer<HtmlView> view = view_;
  QTimer::singleShot(0, view_, [view, submit] {
    if (view && view->OnFormSubmit) view->OnFormSubmit(submit);
  });
}

void HtmlPage::ObjectClicked(size_t index) {
  const Widget& w = widgets_[index];
  // Elements without an onclick attribute report nothing.
  if (!HasAttr(w.element, "onclick") || !w.widget) return;
  const std::string onclick = Attr(w.element, "onclick");
  QPointer<HtmlView> view = view_;
  QPointer<QWidget> widget = w.widget;
  // Delayed for the same reason as a submit. If another page has been loaded before the timer
  // fires, the widget pointer is null and the call is dropped.
  QTimer::singleShot(0, view_, [view, widget, onclick] {
    if (view && widget && view->OnObjectClick) view->OnObjectClick(widget.data(), onclick);
  });
}

// ---- litehtml::document_container ----

namespace {

// Unused fonts kept after their documents, for the next page.
constexpr size_t kKeptFonts = 32;
// Word widths remembered per font before they are measured afresh.
constexpr size_t kKeptWidths = 8192;

void FillMetrics(const QFontMetrics& metrics, bool draw_spaces, litehtml::font_metrics* fm) {
  if (!fm) return;
  fm->ascent = metrics.ascent();
  fm->descent = metrics.descent();
  fm->height = metrics.height();
  fm->x_height = metrics.xHeight();
  fm->draw_spaces = draw_spaces;
}

}  // namespace

// Hands out a shared font: an equal request returns the known id and adds a user, which
// delete_font takes away again. Metrics are filled in on both paths, since litehtml needs them
// with each call.
litehtml::uint_ptr HtmlPage::create_font(const char* face_name, int size, int weight,
                                         litehtml::font_style italic, unsigned int decoration,
                                         litehtml::font_metrics* fm) {
  // Blanks must be painted where they can show, as under an underline; in plain upright text they
  // are invisible.
  const bool draw_spaces = italic == litehtml::fontStyleItalic || decoration != 0;
  // The default family is part of the key because a request that names no family falls back on it.
  // Without it, a changed default would still find the old font.
  const FontRequest request{face_name ? face_name : "", default_font_name_, size, weight,
                            static_cast<int>(italic),   decoration};
  if (auto known = font_ids_.find(request); known != font_ids_.end()) {
    Font& record = *fonts_.at(known->second);
    ++record.users;
    FillMetrics(record.metrics, draw_spaces, fm);
    return known->second;
  }

  QStringList families;
  QFont::StyleHint hint = QFont::AnyStyle;
  for (QString family : QString::fromUtf8(face_name ? face_name : "").split(',')) {
    family = family.trimmed();
    if (family.size() >= 2 && (family.front() == '"' || family.front() == '\'')) {
      // Removes the quotes around a family name that CSS allows, such as "Times New Roman".
      family = family.mid(1, family.size() - 2);
    }
    const QString generic = family.toLower();
    if (generic == "sans-serif") {
      hint = QFont::SansSerif;
      // Generic names become a concrete family in the list, and the style hint guides Qt's choice
      // should that family not be installed.
      family = "Liberation Sans";
    } else if (generic == "serif") {
      hint = QFont::Serif;
      family = "Liberation Serif";
    } else if (generic == "monospace") {
      hint = QFont::Monospace;
      family = "Liberation Mono";
    }
    if (!family.isEmpty()) families << family;
  }
  if (families.isEmpty()) families << QString::fromStdString(default_font_name_);

  QFont font(families.front());
  font.setFamilies(families);
  font.setStyleHint(hint);
  // Qt rejects pixel sizes of zero or less.
  font.setPixelSize(std::max(1, size));
  font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 100, 900)));
  font.setItalic(italic == litehtml::fontStyleItalic);
  font.setUnderline(decoration & litehtml::font_decoration_underline);
  font.setStrikeOut(decoration & litehtml::font_decoration_linethrough);
  font.setOverline(decoration & litehtml::font_decoration_overline);

  auto record = std::make_unique<Font>(Font{font, QFontMetrics(font), {}, 1});
  FillMetrics(record->metrics, draw_spaces, fm);
  // Ids count up and are not given out again, so an id whose font was erased can't come to mean
  // another font.
  const litehtml::uint_ptr id = next_font_++;
  fonts_[id] = std::move(record);
  font_ids_[request] = id;
  return id;
}

// Gives back one use. Nothing is erased while at most kKeptFonts fonts exist; above that, all
// unused ones go at once. With 33 fonts, of which 5 are in use, 5 remain. Fonts in use stay even
// beyond the limit.
void HtmlPage::delete_font(litehtml::uint_ptr font) {
  auto found = fonts_.find(font);
  if (found == fonts_.end()) return;
  --found->second->users;
  if (fonts_.size() <= kKeptFonts) return;
  for (auto id = font_ids_.begin(); id != font_ids_.end();) {
    if (fonts_.at(id->second)->users > 0) {
      ++id;
      continue;
    }
    // The record and its request are erased together: a request left behind would lead create_font
    // to a missing record, and at() would throw.
    fonts_.erase(id->second);
    id = font_ids_.erase(id);
  }
}

int HtmlPage::text_width(const char* text, litehtml::uint_ptr font) {
  auto found = fonts_.find(font);
  if (found == fonts_.end() || !text) return 0;
  Font& record = *found->second;
  // Cleared before the insertion, because clearing afterwards would invalidate the iterator that
  // is read below.
  if (record.widths.size() >= kKeptWidths) record.widths.clear();
  // An empty slot is claimed and the word measured only if it was new, so repeated words cost a
  // lookup.
  auto [width, added] = record.widths.try_emplace(text, 0);
  if (added) width->second = record.metrics.horizontalAdvance(QString::fromUtf8(text));
  return width->second;
}

void HtmlPage::draw_text(litehtml::uint_ptr hdc, const char* text, litehtml::uint_ptr font,
                         litehtml::web_color color, const litehtml::position& pos) {
  auto found = fonts_.find(font);
  if (found == fonts_.end() || !text) return;
  QPainter& painter = Painter(hdc);
  painter.setFont(found->second->font);
  painter.setPen(ToQColor(color));
  // QPainter places text by its baseline, which lies above the bottom of the box by the descent. A
  // box from 100 to 120 with a descent of 4 puts it at 116.
  painter.drawText(QPoint(pos.x, pos.bottom() - found->second->metrics.descent()),
                   QString::fromUtf8(text));
}

int HtmlPage::pt_to_px(int pt) const {
  const int dpi = view_->logicalDpiY() > 0 ? view_->logicalDpiY() : 96;
  // Adding 36, half of 72, rounds to the nearest pixel: 11 points at 96 dpi are 14.67 pixels and
  // give 1092 / 72 = 15.
  return (pt * dpi + 36) / 72;
}

int HtmlPage::get_default_font_size() const {
  return pt_to_px(view_->DefFontSize());
}

const char* HtmlPage::get_default_font_name() const {
  // The pointer is into default_font_name_ and holds until Load assigns a new name.
  return default_font_name_.c_str();
}

void HtmlPage::draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) {
  QPainter& painter = Painter(hdc);
  const QRect box = ToQRect(marker.pos);
  if (!marker.image.empty()) {
    // A picture that can't be loaded falls through to the marker drawn by type.
    if (const QImage* image = Image(marker.image); image && !image->isNull()) {
      painter.drawImage(box, *image);
      return;
    }
  }
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor color = ToQColor(marker.color);
  switch (marker.marker_type) {
    case litehtml::list_style_type_none:
      break;
    case litehtml::list_style_type_circle:
      painter.setPen(QPen(color, 1));
      painter.setBrush(Qt::NoBrush);
      painter.drawEllipse(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5));
      break;
    case litehtml::list_style_type_disc:
      painter.setPen(Qt::NoPen);
      painter.setBrush(color);
      painter.drawEllipse(box);
      break;
    case litehtml::list_style_type_square:
      painter.fillRect(box, color);
      break;
    // Every remaining list type is drawn as a decimal number with a dot.
    default: {
      auto found = fonts_.find(marker.font);
      if (found == fonts_.end()) break;
      const QString text = QString::number(marker.index) + ".";
      const auto& metrics = found->second->metrics;
      painter.setFont(found->second->font);
      painter.setPen(color);
      const int width = metrics.horizontalAdvance(text);
      // Right-aligned in the box. QRect's right() is the last pixel inside, hence the + 1: a box
      // at 10 that is 20 wide has right() 29, and a text 12 wide runs from 18 to 30.
      painter.drawText(QPoint(box.right() + 1 - width, box.bottom() + 1 - metrics.descent()), text);
      break;
    }
  }
  painter.restore();
}

// The result is never a null pointer, but the image may be null. Failures are cached as well, so
// the owner is asked once for each name until Reset.
const QImage* HtmlPage::Image(const std::string& name) {
  auto found = images_.find(name);
  if (found != images_.end()) return &found->second;
  QImage image;
  if (view_->OnImageRequest) {
    const QByteArray bytes = view_->OnImageRequest(name);
    if (!bytes.isEmpty()) image = DecodeImage(bytes);
  }
  return &images_.emplace(name, std::move(image)).first->second;
}

void HtmlPage::load_image(const char* src, const char*, bool) {
  // Widget keys are no picture names and must not reach the owner's image request.
  if (!src || !*src || IsWidgetKey(src)) return;
  Image(src);
}

// Gives litehtml the natural size of a picture or, for a widget key, of the control. It is zero
// for unknown pictures, and for controls whose widget doesn't exist, as while the page is still
// being parsed.
void HtmlPage::get_image_size(const char* src, const char*, litehtml::size& sz) {
  sz.width = 0;
  sz.height = 0;
  if (!src || !*src) return;
  if (IsWidgetKey(src)) {
    const size_t index = std::strtoul(src + std::strlen(kWidgetKeyPrefix), nullptr, 10);
    if (index >= widgets_.size() || !widgets_[index].widget) return;
    const Widget& w = widgets_[index];
    if (w.tag == "panel") return;  // sized by its width and height only
    // A button's own size is that of its caption on one line.
    if (auto* button = qobject_cast<QPushButton*>(w.widget.data());
        button != nullptr && button->text() != ButtonCaption(w))
      button->setText(ButtonCaption(w));
    QSize hint = w.widget->sizeHint();
    const QFontMetrics metrics(w.widget->font());
    if (w.tag == "textarea") {
      const int cols = std::max(1, std::atoi(Attr(w.element, "cols").c_str()));
      const int rows = std::max(1, std::atoi(Attr(w.element, "rows").c_str()));
      // Sized by its text: 40 columns of 7 pixels on average give 40 * 7 + 12 = 292. Without the
      // attributes it is 20 columns by 2 rows, and a value of zero or less counts as 1.
      hint = QSize((HasAttr(w.element, "cols") ? cols : 20) * metrics.averageCharWidth() + 12,
                   (HasAttr(w.element, "rows") ? rows : 2) * metrics.lineSpacing() + 12);
    } else if (qobject_cast<QLineEdit*>(w.widget.data())) {
      const int size = std::atoi(Attr(w.element, "size").c_str());
      // Only the width follows the size attribute, with 20 characters as default; the height stays
      // Qt's own.
      hint.setWidth((size > 0 ? size : 20) * metrics.averageCharWidth() + 12);
    }
    sz.width = hint.width();
    sz.height = hint.height();
    return;
  }
  if (const QImage* image = Image(src); image && !image->isNull()) {
    sz.width = image->width();
    sz.height = image->height();
  }
}

void HtmlPage::draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) {
  QPainter& painter = Painter(hdc);
  // The key stands for a live widget that paints itself, so there is no picture to look up.
  if (IsWidgetKey(bg.image.c_str())) return;
  const auto& r = bg.border_radius;
  const bool square = r.top_left_x <= 0 && r.top_left_y <= 0 && r.top_right_x <= 0 &&
                      r.top_right_y <= 0 && r.bottom_right_x <= 0 && r.bottom_right_y <= 0 &&
                      r.bottom_left_x <= 0 && r.bottom_left_y <= 0;
  if (bg.image.empty() && (bg.is_root || square)) {
    // A plain colour in a rectangle: no path to clip.
    if (bg.color.alpha > 0) {
      const QRect box =
          bg.is_root ? painter.window() : ToQRect(bg.clip_box).intersected(ToQRect(bg.border_box));
      painter.fillRect(box, ToQColor(bg.color));
    }
    return;
  }
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath area;
  area.addRect(ToQRect(bg.clip_box));
  if (bg.is_root) {
    // The root's background fills the whole painter window, not just its own box, so no bare strip
    // is left beside a short page.
    area = QPainterPath();
    area.addRect(painter.window());
  } else {
    area = area.intersected(RoundedRect(bg.border_box, bg.border_radius));
  }
  if (bg.color.alpha > 0) painter.fillPath(area, ToQColor(bg.color));
  if (!bg.image.empty()) {
    const QImage* image = Image(bg.image);
    if (image && !image->isNull()) {
      painter.setClipPath(area, Qt::IntersectClip);
      QSize size(bg.image_size.width, bg.image_size.height);
      // With no size given the picture keeps its own. As the image is not null, both sides are now
      // at least 1, which the % operations below depend on.
      if (size.isEmpty()) size = image->size();
      const QPixmap tile =
          QPixmap::fromImage(image->size() == size ? *image
                                                   : image->scaled(size, Qt::IgnoreAspectRatio,
                                                                   Qt::SmoothTransformation));
      const QRect clip = ToQRect(bg.clip_box);
      const QPoint origin(bg.position_x, bg.position_y);
      QRect target(origin, size);
      switch (bg.repeat) {
        case litehtml::background_repeat_no_repeat:
          painter.drawPixmap(target, tile);
          break;
        case litehtml::background_repeat_repeat_x:
          // The offset says which point of the tile falls on the clip's corner, so the pattern
          // stays fixed to its origin. With clip left 25, origin 5 and a tile 8 wide, painting
          // starts at column 20 % 8 = 4.
          painter.drawTiledPixmap(QRect(clip.left(), origin.y(), clip.width(), size.height()), tile,
                                  QPoint((clip.left() - origin.x()) % size.width(), 0));
          break;
        case litehtml::background_repeat_repeat_y:
          painter.drawTiledPixmap(QRect(origin.x(), clip.top(), size.width(), clip.height()), tile,
                                  QPoint(0, (clip.top() - origin.y()) % size.height()));
          break;
        default:
          painter.drawTiledPixmap(clip, tile,
                                  QPoint((clip.left() - origin.x()) % size.width(),
                                         (clip.top() - origin.y()) % size.height()));
          break;
      }
    }
  }
  painter.restore();
}

void HtmlPage::draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders,
                            const litehtml::position& draw_pos, bool) {
  html::PaintBorders(Painter(hdc), borders, draw_pos, border_painting_);
}

void HtmlPage::on_anchor_click(const char* url, const litehtml::element::ptr&) {
  // Only noted here, because litehtml is still handling the mouse event; loading a page now would
  // destroy the document in the middle of its own call.
  clicked_href_ = url ? url : "";
}

void HtmlPage::set_cursor(const char* cursor) {
  const bool pointer = cursor && std::string_view(cursor) == "pointer";
  view_->viewport()->setCursor(pointer ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void HtmlPage::transform_text(std::string& text, litehtml::text_transform tt) {
  QString value = QString::fromStdString(text);
  switch (tt) {
    case litehtml::text_transform_uppercase:
      value = value.toUpper();
      break;
    case litehtml::text_transform_lowercase:
      value = value.toLower();
      break;
    case litehtml::text_transform_capitalize:
      if (!value.isEmpty()) value[0] = value[0].toUpper();
      break;
    default:
      // Returns before the text is written back, so other transforms leave it untouched.
      return;
  }
  text = value.toStdString();
}

void HtmlPage::import_css(std::string& text, const std::string& url, std::string&) {
  text.clear();
  // Style sheets are fetched through the same callback as pictures. Without a callback or a url
  // the import is empty.
  if (view_->OnImageRequest && !url.empty()) text = view_->OnImageRequest(url).toStdString();
}

// Saves the painter's state, which del_clip restores, so the two must be called in pairs.
// Intersecting with the current clip keeps nested boxes inside their outer ones.
void HtmlPage::set_clip(const litehtml::position& pos, const litehtml::border_radiuses& radius,
                        bool valid_x, bool valid_y) {
  if (!clip_painter_) return;
  QPainter& painter = *clip_painter_;
  painter.save();
  litehtml::position box = pos;
  constexpr int kWide = 1 << 24;
  // An axis that is not to be clipped is stretched to 2^24 pixels either way, far beyond the page,
  // so the one rectangle limits just the other axis.
  if (!valid_x) {
    box.x = -kWide;
    box.width = 2 * kWide;
  }
  if (!valid_y) {
    box.y = -kWide;
    box.height = 2 * kWide;
  }
  painter.setClipPath(RoundedRect(box, radius), Qt::IntersectClip);
}

void HtmlPage::del_clip() {
  if (clip_painter_) clip_painter_->restore();
}

void HtmlPage::get_client_rect(litehtml::position& client) const {
  client.x = 0;
  client.y = 0;
  // Layout and media queries thus see the width given to Render rather than the viewport's. Before
  // the first Render of a page it is 0 and the viewport's width is used.
  client.width = render_width_ > 0 ? render_width_ : view_->viewport()->width();
  client.height = view_->viewport()->height();
}

// Called by litehtml for each tag while it parses. Controls and forms are also recorded, in
// document order, for Load to finish; the other tags just get an element class that works with
// declarations_.
std::shared_ptr<litehtml::element> HtmlPage::create_element(
    const char* tag_name, const litehtml::string_map& attributes,
    const std::shared_ptr<litehtml::document>& doc) {
  using namespace litehtml;
  const std::string tag = LowerAscii(tag_name ? tag_name : "");
  auto attribute = [&](const char* name) {
    auto found = attributes.find(name);
    return found == attributes.end() ? std::string() : found->second;
  };
  if (tag == "input" || tag == "select" || tag == "textarea" || tag == "panel") {
    Widget w;
    w.tag = tag;
    w.type = tag == "input" ? LowerAscii(attribute("type")) : tag;
    // An input without a type is a text field. For the other tags the type is the tag itself, so
    // it is never empty here.
    if (w.type.empty()) w.type = "text";
    w.name = attribute("name");
    w.value = attribute("value");
    // The form opened last, or -1 before the first one. AssignForms replaces it where the element
    // has a form above it.
    w.form = static_cast<int>(forms_.size()) - 1;
    auto element =
        std::make_shared<html::WidgetElement>(doc, &declarations_, WidgetKey(widgets_.size()));
    w.element = element;
    widgets_.push_back(std::move(w));
    return element;
  }
  if (tag == "form") {
    auto element = Hinted<html_tag>(doc, &declarations_);
    forms_.push_back(element);
    return element;
  }
  if (tag == "img") return std::make_shared<html::ImageElement>(doc, &declarations_);
  if (tag == "table") return Hinted<el_table>(doc, &declarations_);
  if (tag == "td" || tag == "th") return Hinted<el_td>(doc, &declarations_);
  if (tag == "tr") return Hinted<el_tr>(doc, &declarations_);
  if (tag == "font") return Hinted<el_font>(doc, &declarations_);
  if (tag == "p") return Hinted<el_para>(doc, &declarations_);
  if (tag == "div") return Hinted<el_div>(doc, &declarations_);
  if (tag == "body") return Hinted<el_body>(doc, &declarations_);
  if (tag == "a") return Hinted<el_anchor>(doc, &declarations_);
  // Null tells litehtml to create the element itself.
  if (html::IsLibraryOwnTag(tag)) return nullptr;
  return Hinted<html_tag>(doc, &declarations_);
}

void HtmlPage::get_media_features(litehtml::media_features& media) const {
  litehtml::position client;
  get_client_rect(client);
  media.type = litehtml::media_type_screen;
  media.width = client.width;
  media.height = client.height;
  const QScreen* screen = view_->screen();
  media.device_width = screen ? screen->geometry().width() : client.width;
  media.device_height = screen ? screen->geometry().height() : client.height;
  media.color = 8;
  media.color_index = 0;
  media.monochrome = 0;
  // Falls back to 96 like pt_to_px, so resolution queries and point sizes agree.
  media.resolution = view_->logicalDpiY() > 0 ? view_->logicalDpiY() : 96;
}

void HtmlPage::get_language(std::string& language, std::string& culture) const {
  language = "en";
  culture.clear();
}

// Japanese and Chinese set no blanks between words: their text is cut where
// the line breaking rules allow a line to end, so no line starts with a
// closing mark or ends with an opening bracket.
void HtmlPage::split_text(const char* text, const std::function<void(const char*)>& on_word,
                          const std::function<void(const char*)>& on_space) {
  for (const html::TextPiece& piece : html::SplitAtLineBreaks(text))
    (piece.blank ? on_space : on_word)(piece.text.c_str());
}

}  // namespace orv
