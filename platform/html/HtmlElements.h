#pragma once

// Element classes of the page view: HTML 4 presentational attributes turned
// into styles, and the boxes that native widgets (form controls, panels) fill.
// Private to platform/html.

#include <litehtml/litehtml.h>
// The element headers need litehtml.h first.
#include <litehtml/el_anchor.h>
#include <litehtml/el_body.h>
#include <litehtml/el_div.h>
#include <litehtml/el_font.h>
#include <litehtml/el_image.h>
#include <litehtml/el_para.h>
#include <litehtml/el_table.h>
#include <litehtml/el_td.h>
#include <litehtml/el_tr.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orv::html {

using StyleHints = std::vector<std::pair<std::string, std::string>>;

// The styles that the presentational attributes of el (bgcolor, align, width,
// cellpadding, <font size>, ...) stand for, lowest priority first.
StyleHints PresentationalHints(const litehtml::element& el);

// An element whose presentational attributes become styles. They rank below
// every style sheet rule and survive the style refresh of :hover and :active.
template <class Base>
class HintedElement : public Base {
 public:
  explicit HintedElement(const std::shared_ptr<litehtml::document>& doc) : Base(doc) {}

  void parse_attributes() override {
    hints_ = PresentationalHints(*this);
    for (const auto& [name, value] : hints_) {
      this->m_style.add_property(name.c_str(), value.c_str(), nullptr, false, this);
    }
    ParseOtherAttributes();
  }

  void refresh_styles() override {
    Base::refresh_styles();
    for (const auto& [name, value] : hints_) {
      if (this->m_style.get_property(name.c_str()) == nullptr) {
        this->m_style.add_property(name.c_str(), value.c_str(), nullptr, false, this);
      }
    }
  }

 protected:
  // The library's own attribute mapping is replaced by ours; what remains is
  // the walk over the children.
  virtual void ParseOtherAttributes() { this->litehtml::html_tag::parse_attributes(); }

 private:
  StyleHints hints_;
};

// <img>: the library keeps the image source itself.
class ImageElement : public HintedElement<litehtml::el_image> {
 public:
  using HintedElement::HintedElement;

 protected:
  void ParseOtherAttributes() override { litehtml::el_image::parse_attributes(); }
};

// A replaced box that a native widget covers: a form control or a panel.
// Its size comes from the container through an internal image key; children
// (options of a select, the text of a textarea) are kept aside, not laid out.
class WidgetElement : public ImageElement {
 public:
  WidgetElement(const std::shared_ptr<litehtml::document>& doc, std::string key)
      : ImageElement(doc), key_(std::move(key)) {}

  bool appendChild(const litehtml::element::ptr& el) override;
  void parse_attributes() override;

  const litehtml::elements_vector& KeptChildren() const { return kept_; }

 private:
  std::string key_;
  litehtml::elements_vector kept_;
};

// Prefix of the internal image keys of widget boxes; never a page's own name.
inline constexpr const char* kWidgetKeyPrefix = "\x01widget:";

// ASCII lower case, for tag and attribute names.
std::string LowerAscii(std::string text);

// Tag names of the HTML 4 elements the view knows; others are hidden.
bool IsKnownTag(const std::string& tag);

}  // namespace orv::html
