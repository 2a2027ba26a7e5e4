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

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/html/HtmlMasterSheets.h"

namespace orv::html {

using StyleHints = std::vector<std::pair<std::string, std::string>>;

// A property's value remembered under the name it was asked for. The library
// asks with literals, so the address decides at once; the text guards against
// another name at a reused address. A null value stands for none.
struct RememberedProperty {
  const litehtml::tchar_t* name_ptr;
  litehtml::tstring name;
  const litehtml::tchar_t* value;

  bool Answers(const litehtml::tchar_t* asked) const { return name_ptr == asked && name == asked; }
};

// The styles that the presentational attributes of el (bgcolor, align, width,
// cellpadding, <font size>, ...) stand for, lowest priority first.
StyleHints PresentationalHints(const litehtml::element& el);

// Styles parsed once per page: the declaration blocks of its style sheet
// rules and the presentational hints of its elements. The library keeps a
// rule's declarations as text and parses that text again for every element
// the rule matches, and cells of one table share their hints; merging the
// parsed style into the element's gives the same properties (later values
// win, !important kept).
class ParsedDeclarations {
 public:
  // The parsed block, or nullptr where its outcome depends on the element:
  // var() references, and the background shorthand (the library appends its
  // positions to the element's background-position).
  const litehtml::style* Find(const litehtml::tstring& text, const litehtml::tstring& baseurl);
  // Hint lists are kept once per page, parsed unless a value refers to var().
  struct Hints {
    const StyleHints* list;
    const litehtml::style* parsed;  // null: added one by one
  };
  Hints Intern(StyleHints hints);
  // A merged style and the properties asked of it so far.
  class MergedStyle {
   public:
    const litehtml::style& Style() const { return style_; }
    // The style's value of a property; remembered by the name's address (the
    // library asks with literals, in the same order for every element).
    const litehtml::tchar_t* Property(const litehtml::tchar_t* name) const;

   private:
    friend class ParsedDeclarations;
    litehtml::style style_;
    mutable std::vector<RememberedProperty> known_;
    mutable size_t next_ = 0;  // where the next question usually is
  };
  // The parsed styles above merged in this order, once per distinct order.
  const MergedStyle& Merged(const std::vector<const litehtml::style*>& styles);
  void Clear();

  // While a page loads, the style that an element computes from its merged
  // style depends only on its class and on what its ancestors computed: the
  // elements of one class, one merged style and one parent context share a
  // context; the first of them parses its style and the others copy it.
  struct StyleContext {
    const void* source = nullptr;  // the element that parsed it, once done
    bool copyable = false;         // its parsing changed nothing beyond its own fields
  };
  // The shared context; nullptr when nothing is shared (not loading, no reuse).
  StyleContext* Context(std::type_index type, const MergedStyle* style, const void* parent);
  // Contexts are kept from the start of a load to its end.
  void SetLoading(bool loading);

  // Off: every element parses its rules and hints itself and looks up every
  // inherited property through its ancestors (the library's own way).
  void SetReuse(bool reuse) { reuse_ = reuse; }
  bool Reuse() const { return reuse_; }

  // The style sheet to match an element of this tag against: its part of the
  // master sheet where the master sheet is split, else sheet itself.
  void SetMasterSheets(MasterSheets* sheets) { master_sheets_ = sheets; }
  const litehtml::css& SheetFor(const litehtml::css& sheet, const std::string& tag) {
    return reuse_ && master_sheets_ ? master_sheets_->For(sheet, tag) : sheet;
  }

 private:
  struct Block {
    litehtml::tstring baseurl;
    std::unique_ptr<litehtml::style> style;  // null: parsed per element
  };
  std::unordered_map<litehtml::tstring, Block> blocks_;
  std::map<StyleHints, std::unique_ptr<litehtml::style>> hints_;
  std::map<std::vector<const litehtml::style*>, std::unique_ptr<MergedStyle>> merged_;
  using ContextKey = std::tuple<std::type_index, const MergedStyle*, const void*>;
  std::map<ContextKey, std::unique_ptr<StyleContext>> contexts_;
  MasterSheets* master_sheets_ = nullptr;
  bool reuse_ = true;
  bool loading_ = false;
};

// What an element's children share their style context by: an element of
// ours names its context, any other element itself.
class StyleContextOwner {
 public:
  virtual const void* StyleContextId() const = 0;

 protected:
  ~StyleContextOwner() = default;
};

// An element whose presentational attributes become styles. They rank below
// every style sheet rule and survive the style refresh of :hover and :active.
// Style sheet rules are merged from the page's parsed declarations; the
// element is matched against its own part of the master sheet.
//
// Inherited properties are looked up through all ancestors, and every
// descendant asks again: from the start of its style parsing until its style
// or an ancestor's changes (a style change reaches the whole subtree through
// refresh_styles), an element remembers its answers.
template <class Base>
class HintedElement : public Base, public StyleContextOwner {
 public:
  HintedElement(const std::shared_ptr<litehtml::document>& doc, ParsedDeclarations* declarations)
      : Base(doc), declarations_(declarations) {}

  void apply_stylesheet(const litehtml::css& sheet) override {
    Base::apply_stylesheet(declarations_->SheetFor(sheet, this->m_tag));
  }

  void add_style(const litehtml::tstring& text, const litehtml::tstring& baseurl) override {
    if (const litehtml::style* parsed = declarations_->Find(text, baseurl)) {
      pending_.push_back(parsed);
    } else {
      ChangeStyle([&] { Base::add_style(text, baseurl); });
    }
    ForgetInherited();
  }

  void parse_attributes() override {
    const auto hints = declarations_->Intern(PresentationalHints(*this));
    hints_ = hints.list;
    if (hints.parsed) {
      pending_.push_back(hints.parsed);
    } else {
      ChangeStyle([&] {
        for (const auto& [name, value] : *hints_) {
          this->m_style.add_property(name.c_str(), value.c_str(), nullptr, false, this);
        }
      });
    }
    ParseOtherAttributes();
    ForgetInherited();
  }

  void refresh_styles() override {
    ForgetInherited();
    pending_.clear();
    style_set_ = false;  // the library clears the style and adds its rules again
    OwnStyle();
    Base::refresh_styles();
    MergePending();
    if (hints_) {
      for (const auto& [name, value] : *hints_) {
        if (OwnProperty(name.c_str()) == nullptr) {
          OwnStyle();
          this->m_style.add_property(name.c_str(), value.c_str(), nullptr, false, this);
        }
      }
    }
    ForgetInherited();
  }

  void parse_styles(bool is_reparse) override {
    MergePending();
    if (this->get_attr("style")) OwnStyle();  // the library adds it to the style
    ForgetInherited();
    remember_inherited_ = declarations_->Reuse();
    context_ = this;
    ParsedDeclarations::StyleContext* shared = SharedContext();
    if (!shared) {
      Base::parse_styles(is_reparse);
      return;
    }
    context_ = shared;
    if (shared->source && shared->copyable) {
      CopyParsedStyle(*static_cast<const HintedElement*>(shared->source));
      if (!is_reparse) {
        for (auto& child : this->m_children) child->parse_styles();
      }
      return;
    }
    const bool first = !shared->source;
    Base::parse_styles(is_reparse);
    if (first) {
      shared->source = this;
      shared->copyable = ParsingWasLocal();
    }
  }

  const void* StyleContextId() const override { return context_; }

  const litehtml::tchar_t* get_style_property(const litehtml::tchar_t* name, bool inherited,
                                              const litehtml::tchar_t* def) const override {
    // The element is never const itself: a lookup before style parsing merges
    // what is pending first.
    if (!pending_.empty()) const_cast<HintedElement*>(this)->MergePending();
    if (!name) return Base::get_style_property(name, inherited, def);
    if (inherited && remember_inherited_) {
      for (const RememberedProperty& known : inherited_) {
        if (known.Answers(name)) return known.value ? known.value : def;
      }
      const litehtml::tchar_t* value = Resolve(name, true);
      inherited_.push_back({name, name, value});
      return value ? value : def;
    }
    const litehtml::tchar_t* value = Resolve(name, inherited);
    return value ? value : def;
  }

 protected:
  // The library's own attribute mapping is replaced by ours; what remains is
  // the walk over the children.
  virtual void ParseOtherAttributes() { this->litehtml::html_tag::parse_attributes(); }

  // Changes the element's style directly, after what is pending.
  template <class Change>
  void ChangeStyle(Change change) {
    MergePending();
    OwnStyle();
    change();
    style_set_ = true;
  }

 private:
  // Parsed rules and hints are collected and merged into the style at once:
  // elements that collect the same ones share one merged style, and copy it
  // into their own only when it changes.
  void MergePending() {
    if (pending_.empty()) return;
    const ParsedDeclarations::MergedStyle& merged = declarations_->Merged(pending_);
    if (style_set_) {
      OwnStyle();
      this->m_style.combine(merged.Style());
    } else {
      this->m_style.clear();
      exact_ = &merged;
    }
    style_set_ = true;
    pending_.clear();
  }

  // While the element's style is a shared merged style (exact_), the
  // library's style of the element stays empty; this makes it a copy of the
  // shared style, for a change or a lookup of the library's own.
  void OwnStyle() {
    if (!exact_) return;
    this->m_style = exact_->Style();
    exact_ = nullptr;
  }

  const litehtml::tchar_t* OwnProperty(const litehtml::tchar_t* name) const {
    return exact_ ? exact_->Style().get_property(name) : this->m_style.get_property(name);
  }

  // The library's lookup: the element's own value, else (for inherited
  // properties and "inherit") the parent's; null for none.
  const litehtml::tchar_t* Resolve(const litehtml::tchar_t* name, bool inherited) const {
    if (!exact_) return Base::get_style_property(name, inherited, nullptr);
    const litehtml::tchar_t* own = exact_->Property(name);
    if ((own && !litehtml::t_strcasecmp(own, "inherit")) || (!own && inherited)) {
      if (auto parent = this->parent()) return parent->get_style_property(name, inherited, nullptr);
    }
    return own;
  }

  void ForgetInherited() {
    inherited_.clear();
    remember_inherited_ = false;
  }

  // The library's own style parsing of tables and images does more than set
  // the element's fields (spacing, image loads).
  static constexpr bool kParsesOwnFieldsOnly =
      !std::is_base_of_v<litehtml::el_table, Base> && !std::is_base_of_v<litehtml::el_image, Base>;

  // The context shared with elements that compute the same style: same
  // class, the same merged style unchanged, the same parent context.
  ParsedDeclarations::StyleContext* SharedContext() const {
    if constexpr (!kParsesOwnFieldsOnly) return nullptr;
    if (!exact_) return nullptr;
    const auto parent = this->parent();
    if (!parent) return nullptr;
    const auto* owner = dynamic_cast<const StyleContextOwner*>(parent.get());
    const void* parent_context = owner ? owner->StyleContextId() : parent.get();
    return declarations_->Context(typeid(*this), exact_, parent_context);
  }

  // True when the style parsing only set fields of the element: no image
  // loaded for a background or list marker, and no table part registered
  // with the document other than rows and cells (registered again on copy).
  bool ParsingWasLocal() const {
    using namespace litehtml;
    if (!this->m_bg.m_image.empty()) return false;
    switch (this->m_display) {
      case display_list_item:
      case display_inline_table:
      case display_table:
      case display_table_caption:
      case display_table_column:
      case display_table_column_group:
      case display_table_footer_group:
      case display_table_header_group:
      case display_table_row_group:
        return false;
      default:
        return true;
    }
  }

  // Every field that the library's style parsing sets, copied from an
  // element of the same class that parsed the same style in the same context.
  void CopyParsedStyle(const HintedElement& from) {
    this->m_el_position = from.m_el_position;
    this->m_text_align = from.m_text_align;
    this->m_overflow = from.m_overflow;
    this->m_white_space = from.m_white_space;
    this->m_display = from.m_display;
    this->m_visibility = from.m_visibility;
    this->m_box_sizing = from.m_box_sizing;
    this->m_z_index = from.m_z_index;
    this->m_vertical_align = from.m_vertical_align;
    this->m_float = from.m_float;
    this->m_clear = from.m_clear;
    this->m_css_text_indent = from.m_css_text_indent;
    this->m_css_width = from.m_css_width;
    this->m_css_height = from.m_css_height;
    this->m_css_min_width = from.m_css_min_width;
    this->m_css_min_height = from.m_css_min_height;
    this->m_css_max_width = from.m_css_max_width;
    this->m_css_max_height = from.m_css_max_height;
    this->m_css_offsets = from.m_css_offsets;
    this->m_css_margins = from.m_css_margins;
    this->m_css_padding = from.m_css_padding;
    this->m_css_borders = from.m_css_borders;
    this->m_margins = from.m_margins;
    this->m_padding = from.m_padding;
    this->m_borders = from.m_borders;
    this->m_line_height = from.m_line_height;
    this->m_lh_predefined = from.m_lh_predefined;
    this->m_list_style_type = from.m_list_style_type;
    this->m_list_style_position = from.m_list_style_position;
    this->m_bg = from.m_bg;
    this->m_font = from.m_font;
    this->m_font_size = from.m_font_size;
    this->m_font_metrics = from.m_font_metrics;
    if (this->m_display == litehtml::display_table_row ||
        this->m_display == litehtml::display_table_cell) {
      this->get_document()->add_tabular(this->shared_from_this());
    }
  }

  ParsedDeclarations* declarations_;
  const StyleHints* hints_ = nullptr;  // kept by declarations_
  std::vector<const litehtml::style*> pending_;
  bool style_set_ = false;  // the style holds properties
  // The shared merged style that is the element's style, unchanged since.
  const ParsedDeclarations::MergedStyle* exact_ = nullptr;
  // Inherited properties with their values in this element or an ancestor.
  mutable std::vector<RememberedProperty> inherited_;
  bool remember_inherited_ = false;
  const void* context_ = this;  // see StyleContextOwner
};

// <img>: the library keeps the image source itself.
class ImageElement : public HintedElement<litehtml::el_image> {
 public:
  using HintedElement::HintedElement;

 protected:
  void ParseOtherAttributes() override {
    ChangeStyle([this] { litehtml::el_image::parse_attributes(); });
  }
};

// A replaced box that a native widget covers: a form control or a panel.
// Its size comes from the container through an internal image key; children
// (options of a select, the text of a textarea) are kept aside, not laid out.
class WidgetElement : public ImageElement {
 public:
  WidgetElement(const std::shared_ptr<litehtml::document>& doc, ParsedDeclarations* declarations,
                std::string key)
      : ImageElement(doc, declarations), key_(std::move(key)) {}

  bool appendChild(const litehtml::element::ptr& el) override;
  void parse_attributes() override;
  // A control given a width of the page's (width, max-width) keeps the
  // height of its own, or a button that of its caption's lines: the library
  // would scale it in proportion, as it does a picture.
  int render(int x, int y, int max_width, bool second_pass = false) override;

  const litehtml::elements_vector& KeptChildren() const { return kept_; }

 private:
  std::string key_;
  litehtml::elements_vector kept_;
};

// Prefix of the internal image keys of widget boxes; never a page's own name.
inline constexpr const char* kWidgetKeyPrefix = "\x01widget:";

// Tags of the elements the library creates with classes of its own.
bool IsLibraryOwnTag(std::string_view tag);

// ASCII lower case, for tag and attribute names.
std::string LowerAscii(std::string text);

// Tag names of the HTML 4 elements the view knows; others take no attribute
// styles and show their content inline.
bool IsKnownTag(const std::string& tag);

}  // namespace orv::html
