#pragma once

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QColor>
#include <QPointer>
#include <QRect>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orv {

class HtmlPage;

// A submitted HTML form: the form's attributes and its successful controls as
// ordered name = value pairs.
struct HtmlFormSubmit {
  std::string action;
  std::string target;
  std::string method;
  std::string enctype;
  std::vector<std::pair<std::string, std::string>> results;
};

// A mouse event on an image of the page. x and y are in viewport coordinates.
struct HtmlImageEvent {
  std::string src;  // the image's "src" text as written in the page
  Qt::MouseButton button = Qt::NoButton;
  Qt::KeyboardModifiers modifiers;
  int x = 0;
  int y = 0;
};

// A form control of the shown page, in document order.
struct HtmlFormControl {
  std::string name;
  std::string type;           // "text", "password", "checkbox", "select", "textarea", ...
  QWidget* widget = nullptr;  // nullptr for hidden fields
};

// The page view: lays out and paints an HTML document, with native widgets for
// form controls and for "<panel>" objects. It never opens, fetches or runs
// anything itself: links, forms and images go to the owner's hooks.
class HtmlView : public QAbstractScrollArea {
 public:
  explicit HtmlView(QWidget* parent = nullptr);
  ~HtmlView() override;

  // Document.
  void LoadFromString(const std::string& html);  // UTF-8
  void Clear();
  const std::string& DocumentSource() const { return source_; }
  void RepaintNow();
  // Moves the anchor to the top; with only_if_hidden, stays put while the
  // anchor is in sight. False for an unknown anchor.
  bool ScrollToAnchor(const std::string& name, bool only_if_hidden = false);

  // Defaults for what the page does not set itself.
  const std::string& DefFontName() const { return def_font_name_; }
  void SetDefFontName(const std::string& name);
  int DefFontSize() const { return def_font_size_; }  // points
  void SetDefFontSize(int points);
  QColor DefBackground() const { return def_background_; }
  void SetDefBackground(const QColor& color);
  QColor DefFontColor() const { return def_font_color_; }
  void SetDefFontColor(const QColor& color);

  int MarginWidth() const { return margin_width_; }
  void SetMarginWidth(int pixels);
  int MarginHeight() const { return margin_height_; }
  void SetMarginHeight(int pixels);

  int VScrollPos() const;
  void SetVScrollPos(int pos);
  int VScrollMax() const;

  // Laid-out size of the document in pixels (0 when nothing is loaded).
  QSize DocumentSize() const;
  // The document with its margins is wider than the view shows.
  bool WiderThanView() const;

  std::vector<HtmlFormControl> FormControls() const;
  // The laid-out boxes (document pixels) of the elements a CSS selector
  // matches, in document order.
  std::vector<QRect> ElementBoxes(const std::string& selector) const;

  // The keyboard's place among the page's links: Tab and Shift+Tab go from
  // link to link before they leave the view (on a page with form controls,
  // from link or control to the next in reading order), and round to the
  // first (or last) where the window has no other stop; Enter and Space
  // follow the link marked. -1 while no link is marked; its href ("" for none).
  int FocusedLink() const { return focused_link_; }
  int LinkCount() const;
  std::string FocusedHref() const;
  // Where the marked link's lines stand in the viewport (empty without one),
  // and the rectangle round them.
  std::vector<QRect> FocusedLinkBoxes() const;
  QRect FocusedLinkRect() const;
  // Gives the view the keyboard, on its first link; nothing without links.
  void FocusFirstLink();
  // Gives the view the keyboard on the first link to Href, in sight; false,
  // and nothing changed, where the page has none.
  bool FocusLinkTo(const std::string& href);
  // A control laid over part of the view while it shows (nil for none): Tab
  // passes by a link that would stand wholly under it where the walk
  // brings the link into sight.
  void SetCover(QWidget* cover) { cover_ = cover; }
  // The link of Index stands wholly under the cover when brought into sight.
  bool LinkUnderCover(int index) const;

  // Events.
  std::function<void(const std::string& href, bool& handled)> OnHotSpotClick;
  std::function<void(const std::string& href)> OnHotSpotCovered;  // "" on leaving a link
  std::function<void(QWidget* control, const std::string& onclick)> OnObjectClick;
  std::function<void(const HtmlImageEvent&)> OnImageClick;
  std::function<void(const HtmlImageEvent&)> OnImageOver;
  std::function<void(const HtmlImageEvent&)> OnImageDown;
  std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, int x, int y)> OnMouseDown;
  std::function<void(const HtmlFormSubmit&)> OnFormSubmit;
  std::function<void(const std::string& name, QWidget* panel)> OnPanelCreated;
  // Also called from the view's destructor: an owner that goes first clears it.
  std::function<void(const std::string& name, QWidget* panel)> OnPanelRemoved;
  // Bytes of an image or style sheet by the name the page gives; empty when unknown.
  std::function<QByteArray(const std::string& name)> OnImageRequest;
  // Commands posted to the view (CommandEvent) go to this hook.
  std::function<void(int64_t code, int64_t param)> OnCommand;

 protected:
  bool event(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  // A form control that takes the keyboard comes into sight; Shift+Tab into
  // the page from outside starts at its last stop.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class HtmlPage;

  // Lays the page out again when its width changed, or always with force.
  void Relayout(bool force = false);
  void UpdateScrollBars();
  void PlaceWidgets();
  QPoint ToDocument(const QPoint& viewport_pos) const;
  void HandleLeave();
  // What a click on a link does: the owner's hook, else a jump to its anchor.
  void FollowLink(const std::string& href);
  // Enter or Space without a modifier on a focused link.
  bool FollowsLink(const QKeyEvent& key) const;
  // Puts the keyboard on the link of Index (-1: none) and brings it into sight.
  void FocusLink(int index);
  // Marks the link of Index (-1: none) and names it to assistive tools.
  void SetFocusedLink(int index);
  // Scrolls the shortest way that shows Rect (viewport pixels), with half a
  // line of air.
  void BringIntoSight(const QRect& rect);
  // The scroll position BringIntoSight gives for Rect.
  int ScrollToShow(const QRect& rect) const;
  // A link's Box (document pixels) stands wholly under the cover when the
  // walk brings it into sight.
  bool BoxUnderCover(QRect box) const;
  // The next link from From (-1 or the link count for an end) that Tab
  // stops at, toward the end or the start; -1 for none.
  int NextLink(int from, bool next) const;
  // A place Tab stops at on a page with form controls: a link (its index)
  // or a control, with its box in the document.
  struct TabStop {
    int link = -1;
    QWidget* control = nullptr;
    QRect box;
  };
  bool HasTabControls() const;
  // The page's links and form controls in reading order.
  std::vector<TabStop> TabStops() const;
  // The stop the keyboard is on; -1 when none of them.
  int TabStopOfFocus(const std::vector<TabStop>& stops) const;
  void GoToTabStop(const TabStop& stop, bool next);
  // Tab or Shift+Tab from stop to stop; false where the keyboard is on none.
  bool WalkTabStops(bool next);
  bool LeaveByTab(bool next);
  // The mark of the keyboard's place, drawn over the page.
  void PaintFocus(QPainter& painter);
  void SetCoveredHref(const std::string& href);
  void RemovePanels();
  void ResetPage();

  std::unique_ptr<HtmlPage> page_;
  std::string source_;
  std::string def_font_name_ = "Arial";
  int def_font_size_ = 12;
  QColor def_background_ = Qt::white;
  QColor def_font_color_ = Qt::black;
  int margin_width_ = 2;
  int margin_height_ = 2;
  int layout_width_ = 0;
  std::string covered_href_;
  int focused_link_ = -1;  // index into the page's links; set by SetFocusedLink
  QPointer<QWidget> cover_;
  std::string pressed_image_;
  bool tabbed_in_ = false;     // the focus came by Tab or Shift+Tab
  bool walking_tabs_ = false;  // the walk puts the keyboard on a link of its choice
};

}  // namespace orv
