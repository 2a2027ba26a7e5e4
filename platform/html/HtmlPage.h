#pragma once

// The document of an HtmlView: the layout engine, the painter container it
// draws through, and the native widgets of the page's form controls and
// panels. Private to platform/html.

#include <litehtml/litehtml.h>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/html/HtmlBorders.h"
#include "platform/html/HtmlElements.h"
#include "platform/html/HtmlView.h"

class QPainter;

namespace orv {

class HtmlPage : public litehtml::document_container {
 public:
  explicit HtmlPage(HtmlView* view);
  ~HtmlPage();

  HtmlPage(const HtmlPage&) = delete;
  HtmlPage& operator=(const HtmlPage&) = delete;

  // Parses html, creates the widgets of its controls and panels (hidden until
  // placed). The previous document and widgets must be gone (Reset).
  void Load(const std::string& html);
  // Drops the document and deletes its widgets.
  void Reset();
  bool HasDocument() const { return doc_ != nullptr; }

  void Render(int width);
  // How box borders are painted (rectangles where corners are square by default).
  void SetBorderPainting(html::BorderPainting how) { border_painting_ = how; }
  // Whether parsed style rules, hints and inherited lookups are shared between
  // elements (on by default); set before Load.
  void SetStyleReuse(bool reuse) { declarations_.SetReuse(reuse); }
  QSize Size() const;
  void Draw(QPainter& painter, int x, int y, const QRect& clip);

  // Pointer input in document coordinates; true when the page must be redrawn.
  bool MouseOver(const QPoint& doc, const QPoint& client);
  bool LeftButtonDown(const QPoint& doc, const QPoint& client);
  bool LeftButtonUp(const QPoint& doc, const QPoint& client);
  bool MouseLeave();
  // The link text that a left-button release asked for, once.
  std::string TakeClickedHref();

  // The href of the link and the src of the image under a point ("" for none).
  std::string HrefAt(const QPoint& doc, const QPoint& client) const;
  std::string ImageAt(const QPoint& doc, const QPoint& client) const;

  // A link of the page: its href and the boxes of its lines in document
  // coordinates, top to bottom.
  struct Link {
    std::string href;
    std::vector<QRect> lines;
  };
  // The page's links with something to show, in document order.
  std::vector<Link> Links() const;

  // Top of a named anchor (<a name> or any id) in document coordinates, -1 when absent.
  int AnchorTop(const std::string& name) const;
  // The laid-out boxes (document pixels) of the elements Selector (CSS)
  // matches, in document order.
  std::vector<QRect> ElementBoxes(const std::string& selector) const;

  // Moves every widget to its layout box; offset maps document to viewport.
  void PlaceWidgets(const QPoint& offset);

  std::vector<HtmlFormControl> FormControls() const;
  std::vector<std::pair<std::string, QWidget*>> Panels() const;
  // The height of the form control of an internal image key laid out Width
  // pixels wide: a button narrower than its caption breaks the caption into
  // lines, any other control keeps its own height; 0 for none.
  int WidgetHeightAt(const char* key, int width);

  // litehtml::document_container
  litehtml::uint_ptr create_font(const char* face_name, int size, int weight,
                                 litehtml::font_style italic, unsigned int decoration,
                                 litehtml::font_metrics* fm) override;
  void delete_font(litehtml::uint_ptr font) override;
  int text_width(const char* text, litehtml::uint_ptr font) override;
  void draw_text(litehtml::uint_ptr hdc, const char* text, litehtml::uint_ptr font,
                 litehtml::web_color color, const litehtml::position& pos) override;
  int pt_to_px(int pt) const override;
  int get_default_font_size() const override;
  const char* get_default_font_name() const override;
  void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override;
  void load_image(const char* src, const char* baseurl, bool redraw_on_ready) override;
  void get_image_size(const char* src, const char* baseurl, litehtml::size& sz) override;
  void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override;
  void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders,
                    const litehtml::position& draw_pos, bool root) override;
  void set_caption(const char*) override {}
  void set_base_url(const char*) override {}
  void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
  void on_anchor_click(const char* url, const litehtml::element::ptr& el) override;
  void set_cursor(const char* cursor) override;
  void transform_text(std::string& text, litehtml::text_transform tt) override;
  void import_css(std::string& text, const std::string& url, std::string& baseurl) override;
  void set_clip(const litehtml::position& pos, const litehtml::border_radiuses& radius,
                bool valid_x, bool valid_y) override;
  void del_clip() override;
  void get_client_rect(litehtml::position& client) const override;
  std::shared_ptr<litehtml::element> create_element(
      const char* tag_name, const litehtml::string_map& attributes,
      const std::shared_ptr<litehtml::document>& doc) override;
  void get_media_features(litehtml::media_features& media) const override;
  void get_language(std::string& language, std::string& culture) const override;
  void split_text(const char* text, const std::function<void(const char*)>& on_word,
                  const std::function<void(const char*)>& on_space) override;

 private:
  struct Font {
    QFont font;
    QFontMetrics metrics;
    // Widths of the words measured so far: pages repeat their words.
    std::unordered_map<std::string, int> widths;
    int users = 0;  // documents holding the font
  };
  // What a document asks create_font for (with the view's default family).
  using FontRequest = std::tuple<std::string, std::string, int, int, int, unsigned int>;
  // A form control or a panel, in document order.
  struct Widget {
    litehtml::element::ptr element;
    std::string tag;   // "input", "select", "textarea" or "panel"
    std::string type;  // input type in lower case; the tag for the others
    std::string name;
    std::string value;
    int form = -1;  // index into forms_
    QPointer<QWidget> widget;
  };

  void EnsureContext();
  const QImage* Image(const std::string& name);
  void CreateWidgets();
  QWidget* CreateControl(size_t index);
  // The control of an internal image key, or nullptr.
  Widget* WidgetOfKey(const char* src);
  // What a button of the page says on one line.
  static QString ButtonCaption(const Widget& w);
  void StyleControl(QWidget* widget, const litehtml::element::ptr& element) const;
  void AssignForms();
  void Submit(int form, int clicked);
  std::vector<std::pair<std::string, std::string>> FormResults(int form, int clicked) const;
  void ObjectClicked(size_t index);
  static QPainter& Painter(litehtml::uint_ptr hdc);

  HtmlView* view_;
  std::unique_ptr<litehtml::context> context_;
  std::unique_ptr<html::MasterSheets> master_sheets_;  // of context_'s master sheet
  std::string context_key_;
  litehtml::document::ptr doc_;
  html::ParsedDeclarations declarations_;  // of doc_'s style sheet rules
  std::string default_font_name_;
  // Fonts by id; a few unused ones are kept for the next page.
  std::map<litehtml::uint_ptr, std::unique_ptr<Font>> fonts_;
  std::map<FontRequest, litehtml::uint_ptr> font_ids_;
  litehtml::uint_ptr next_font_ = 1;
  std::map<std::string, QImage> images_;  // a null image: asked for, none given
  std::vector<Widget> widgets_;
  std::vector<litehtml::element::ptr> forms_;
  std::string clicked_href_;
  QPainter* clip_painter_ = nullptr;
  int render_width_ = 0;
  html::BorderPainting border_painting_ = html::BorderPainting::Fast;
};

}  // namespace orv
