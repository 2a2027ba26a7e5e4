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
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/html/HtmlMasterSheets.h"

namespace orv::html {

using StyleHints = std::vector<std::pair<std::string, std::string>>;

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
    struct Known {
      const litehtml::tchar_t* name_ptr;
      litehtml::tstring name;
      const litehtml::tchar_t* value;
    };
    litehtml::style style_;
    mutable std::vector<Known> known_;
    mutable size_t next_ = 0;  // where the next question usually is
  };
  // The parsed styles above merged in this order, once per distinct order.
  const MergedStyle& Merged(const std::vector<const litehtml::style*>& styles);
  void Clear();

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
  MasterSheets* master_sheets_ = nullptr;
  bool reuse_ = true;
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
class HintedElement : public Base {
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
    exact_ = nullptr;
    Base::refresh_styles();
    MergePending();
    if (hints_) {
      for (const auto& [name, value] : *hints_) {
        if (this->m_style.get_property(name.c_str()) == nullptr) {
          this->m_style.add_property(name.c_str(), value.c_str(), nullptr, false, this);
          exact_ = nullptr;
        }
      }
    }
    ForgetInherited();
  }

  void parse_styles(bool is_reparse) override {
    MergePending();
    if (this->get_attr("style")) exact_ = nullptr;  // the library adds it to the style
    ForgetInherited();
    remember_inherited_ = declarations_->Reuse();
    Base::parse_styles(is_reparse);
  }

  const litehtml::tchar_t* get_style_property(const litehtml::tchar_t* name, bool inherited,
                                              const litehtml::tchar_t* def) const override {
    // The element is never const itself: a lookup before style parsing merges
    // what is pending first.
    if (!pending_.empty()) const_cast<HintedElement*>(this)->MergePending();
    if (!name) return Base::get_style_property(name, inherited, def);
    if (inherited && remember_inherited_) {
      for (const Inherited& known : inherited_) {
        if (known.name_ptr == name && known.name == name) return known.value ? known.value : def;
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
    change();
    style_set_ = true;
    exact_ = nullptr;
  }

 private:
  // An inherited property as asked for (the library passes its names as
  // literals) and its value in this element or an ancestor, null for none.
  struct Inherited {
    const litehtml::tchar_t* name_ptr;
    litehtml::tstring name;
    const litehtml::tchar_t* value;
  };

  // Parsed rules and hints are collected and merged into the style at once:
  // elements that collect the same ones copy one merged style.
  void MergePending() {
    if (pending_.empty()) return;
    const ParsedDeclarations::MergedStyle& merged = declarations_->Merged(pending_);
    if (style_set_) {
      this->m_style.combine(merged.Style());
      exact_ = nullptr;
    } else {
      this->m_style = merged.Style();
      exact_ = &merged;
    }
    style_set_ = true;
    pending_.clear();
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

  ParsedDeclarations* declarations_;
  const StyleHints* hints_ = nullptr;  // kept by declarations_
  std::vector<const litehtml::style*> pending_;
  bool style_set_ = false;  // the style holds properties
  // The merged style that the element's style is a copy of, unchanged since.
  const ParsedDeclarations::MergedStyle* exact_ = nullptr;
  mutable std::vector<Inherited> inherited_;
  bool remember_inherited_ = false;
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

// Tag names of the HTML 4 elements the view knows; others are hidden.
bool IsKnownTag(const std::string& tag);

}  // namespace orv::html
