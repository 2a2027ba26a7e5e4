/*
 * Turns presentational HTML attributes into CSS name and value pairs, and shares the parsed
 * results between the elements of a page. PresentationalHints builds an element's list from its
 * tag, its attributes and, for cells, those of the row and table around it. ParsedDeclarations
 * then works in layers: Find and Intern give one parsed style per distinct text or list, Merged
 * combines such styles by their addresses, and Context keys computed styles by the merged style's
 * address. The layers are therefore linked by raw pointers that hold until Clear. The widget boxes
 * at the end borrow the library's image layout and correct its height.
 */
#include "platform/html/HtmlElements.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <string_view>

#include "platform/html/HtmlPage.h"

namespace orv::html {

namespace {

// The text must come from a non-null pointer, so callers test the attribute first. The casts to
// unsigned char matter because isspace is undefined for negative values, which bytes above 127 can
// be.
std::string Trim(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return std::string(text.substr(begin, end - begin));
}

// Null means the attribute is absent, which differs from present but empty: a bare border or
// nowrap still counts as set.
const char* Attr(const litehtml::element& el, const char* name) {
  return el.get_attr(name, nullptr);
}

std::string Tag(const litehtml::element& el) {
  const char* tag = el.get_tagName();
  return tag ? LowerAscii(tag) : std::string();
}

// "20" means pixels in HTML attributes; "50%" stays a percentage.
std::string Length(const char* value) {
  std::string text = Trim(value);
  if (text.empty()) return text;
  // Plain digits get the unit, so "20" becomes "20px"; anything else, such as "50%" or "1.5em",
  // passes through as written.
  if (std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); })) {
    return text + "px";
  }
  return text;
}

bool IsNumber(const std::string& text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// <font size>: 1 to 7, or relative to 3 with a sign.
std::string FontSize(const char* value) {
  static const std::array<const char*, 7> kSizes = {"x-small", "small",    "medium", "large",
                                                    "x-large", "xx-large", "48px"};
  std::string text = Trim(value);
  if (text.empty()) return {};
  // atoi reads the sign too, so "+1" gives 1 + 3 = 4, "large", and "-2" gives 1, "x-small". Text
  // without a number counts as 0. The clamp keeps the index within the seven sizes: "9" becomes 7,
  // "48px".
  int size = std::atoi(text.c_str());
  if (text[0] == '+' || text[0] == '-') size += 3;
  size = std::clamp(size, 1, 7);
  return kSizes[size - 1];
}

// Emits twelve longhand hints, three for each side, so that a style sheet can override one side or
// one aspect and leave the rest in force.
void AddBorder(StyleHints& hints, const std::string& width, const std::string& style,
               const std::string& color) {
  static constexpr std::array<std::array<const char*, 3>, 4> kSides = {{
      {"border-top-width", "border-top-style", "border-top-color"},
      {"border-right-width", "border-right-style", "border-right-color"},
      {"border-bottom-width", "border-bottom-style", "border-bottom-color"},
      {"border-left-width", "border-left-style", "border-left-color"},
  }};
  for (const auto& [width_name, style_name, color_name] : kSides) {
    hints.emplace_back(width_name, width);
    hints.emplace_back(style_name, style);
    hints.emplace_back(color_name, color);
  }
}

void AddPadding(StyleHints& hints, const std::string& padding) {
  for (const char* side : {"padding-top", "padding-right", "padding-bottom", "padding-left"}) {
    hints.emplace_back(side, padding);
  }
}

// Climbs from the parent and stops at the nearest table, so a cell of a nested table takes its
// padding and border from the inner one. Null when the cell stands outside a table.
litehtml::element::ptr EnclosingTable(const litehtml::element& cell) {
  for (auto el = cell.parent(); el; el = el->parent()) {
    if (Tag(*el) == "table") return el;
  }
  return nullptr;
}

// The same attribute means different things by tag: it places a table or rule through margins or
// float, floats or aligns an image or panel against the line, and aligns the text inside anything
// else. Expects align trimmed and in lower case.
void AlignHints(StyleHints& hints, const std::string& tag, const std::string& align) {
  if (align.empty()) return;
  if (tag == "table") {
    if (align == "center") {
      hints.emplace_back("margin-left", "auto");
      hints.emplace_back("margin-right", "auto");
    } else if (align == "right") {
      hints.emplace_back("margin-left", "auto");
      hints.emplace_back("margin-right", "0");
    } else if (align == "left") {
      hints.emplace_back("float", "left");
    }
  } else if (tag == "img" || tag == "panel") {
    if (align == "left" || align == "right") {
      hints.emplace_back("float", align);
    } else if (align == "middle" || align == "absmiddle") {
      hints.emplace_back("vertical-align", "middle");
    } else if (align == "top" || align == "bottom") {
      hints.emplace_back("vertical-align", align == "top" ? "top" : "baseline");
    }
  } else if (tag == "hr") {
    if (align == "left") hints.emplace_back("margin-left", "0");
    if (align == "right") hints.emplace_back("margin-right", "0");
  } else {
    hints.emplace_back("text-align", align == "middle" ? "center" : align);
  }
}

void TableHints(StyleHints& hints, const litehtml::element& el) {
  const char* spacing = Attr(el, "cellspacing");
  // The gap is written twice, for the horizontal and the vertical spacing: cellspacing "5" gives
  // "5px 5px".
  const std::string gap = spacing ? Length(spacing) : "2px";
  hints.emplace_back("border-spacing", gap + " " + gap);
  if (const char* border = Attr(el, "border")) {
    // A border attribute without a value means one pixel; "0" still emits the hints, with a width
    // of "0px".
    const std::string width = Trim(border).empty() ? "1px" : Length(border);
    AddBorder(hints, width, "outset", "#808080");
  }
}

void CellHints(StyleHints& hints, const litehtml::element& el) {
  // At most 18 hints are added here: 4 for padding, 12 for the border, one for nowrap and one for
  // the row's valign.
  hints.reserve(hints.size() + 18);
  auto table = EnclosingTable(el);
  const char* padding = table ? Attr(*table, "cellpadding") : nullptr;
  AddPadding(hints, padding ? Length(padding) : "1px");
  if (table) {
    const char* border = Attr(*table, "border");
    // A cell's border is one pixel however wide the table's is: border "5" on the table only
    // switches it on, and "0" leaves it off.
    if (border && (Trim(border).empty() || std::atoi(border) > 0)) {
      AddBorder(hints, "1px", "inset", "#808080");
    }
  }
  if (Attr(el, "nowrap")) hints.emplace_back("white-space", "nowrap");
  // A row's valign holds for its cells that set none of their own.
  if (!Attr(el, "valign")) {
    const auto row = el.parent();
    const char* valign = row && Tag(*row) == "tr" ? Attr(*row, "valign") : nullptr;
    if (valign) hints.emplace_back("vertical-align", LowerAscii(Trim(valign)));
  }
}

void FontHints(StyleHints& hints, const litehtml::element& el) {
  if (const char* color = Attr(el, "color")) hints.emplace_back("color", Trim(color));
  if (const char* face = Attr(el, "face")) hints.emplace_back("font-family", Trim(face));
  if (const char* size = Attr(el, "size")) {
    std::string css = FontSize(size);
    if (!css.empty()) hints.emplace_back("font-size", css);
  }
}

void RuleHints(StyleHints& hints, const litehtml::element& el) {
  const char* size = Attr(el, "size");
  const char* color = Attr(el, "color");
  if (size && IsNumber(Trim(size))) {
    // The two pixels taken off are the top and bottom border lines: size 5 gives a height of 3px,
    // and the borders added below for color or noshade bring it back to 5. Size 1 stops at 0
    // instead of going negative.
    hints.emplace_back("height", std::to_string(std::max(0, std::atoi(size) - 2)) + "px");
  }
  if (color) {
    AddBorder(hints, "1px", "solid", Trim(color));
    hints.emplace_back("background-color", Trim(color));
  } else if (Attr(el, "noshade")) {
    AddBorder(hints, "1px", "solid", "#808080");
    hints.emplace_back("background-color", "#808080");
  }
}

}  // namespace

std::string LowerAscii(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool IsLibraryOwnTag(std::string_view tag) {
  static constexpr std::array<std::string_view, 10> kOwn = {
      "br", "li", "style", "script", "title", "link", "base", "html", "head", "meta"};
  return std::find(kOwn.begin(), kOwn.end(), tag) != kOwn.end();
}

bool IsKnownTag(const std::string& tag) {
  // The array size must equal the number of names. A larger one would leave empty entries at the
  // end, and the empty string that Tag returns for a nameless element would then pass as known.
  static const std::array<std::string_view, 88> kTags = {
      "a",     "abbr",       "acronym",  "address",  "b",        "base",    "basefont", "bdo",
      "big",   "blockquote", "body",     "br",       "button",   "caption", "center",   "cite",
      "code",  "col",        "colgroup", "dd",       "del",      "dfn",     "dir",      "div",
      "dl",    "dt",         "em",       "fieldset", "font",     "form",    "h1",       "h2",
      "h3",    "h4",         "h5",       "h6",       "head",     "hr",      "html",     "i",
      "img",   "input",      "ins",      "kbd",      "label",    "legend",  "li",       "link",
      "map",   "menu",       "meta",     "nobr",     "noscript", "ol",      "optgroup", "option",
      "p",     "panel",      "pre",      "q",        "s",        "samp",    "script",   "select",
      "small", "span",       "strike",   "strong",   "style",    "sub",     "sup",      "table",
      "tbody", "td",         "textarea", "tfoot",    "th",       "thead",   "title",    "tr",
      "tt",    "u",          "ul",       "var",      "wbr",      "section", "article",  "nav"};
  return std::find(kTags.begin(), kTags.end(), tag) != kTags.end();
}

// Hints are applied in list order, so where two set one property the later wins: on a rule,
// bgcolor overrides the background that color gave. Keep the tag's own hints ahead of the general
// attributes when adding more.
StyleHints PresentationalHints(const litehtml::element& el) {
  StyleHints hints;
  const std::string tag = Tag(el);
  // An element the view does not know takes no attribute styles, and its
  // content shows as plain inline text, as in any browser: pages carry
  // markers such as "<OK>" and condition lines around visible text.
  if (!IsKnownTag(tag)) return hints;
  if (tag == "table") TableHints(hints, el);
  if (tag == "td" || tag == "th") CellHints(hints, el);
  if (tag == "font") FontHints(hints, el);
  if (tag == "hr") RuleHints(hints, el);
  if (tag == "input") {
    const char* type = Attr(el, "type");
    if (type && LowerAscii(Trim(type)) == "hidden") hints.emplace_back("display", "none");
  }
  // An anchor without href is a target and not a link, so it takes the look of the text around it.
  if (tag == "a" && !Attr(el, "href")) {
    hints.emplace_back("color", "inherit");
    hints.emplace_back("text-decoration", "none");
    hints.emplace_back("cursor", "auto");
  }
  if (tag == "body") {
    if (const char* text = Attr(el, "text")) hints.emplace_back("color", Trim(text));
  }
  if (const char* bgcolor = Attr(el, "bgcolor")) {
    hints.emplace_back("background-color", Trim(bgcolor));
  }
  if (const char* align = Attr(el, "align")) AlignHints(hints, tag, LowerAscii(Trim(align)));
  if (const char* valign = Attr(el, "valign")) {
    hints.emplace_back("vertical-align", LowerAscii(Trim(valign)));
  }
  if (tag != "font") {
    if (const char* width = Attr(el, "width")) hints.emplace_back("width", Length(width));
  }
  // A rule's height comes from its size attribute through RuleHints, so a height attribute is not
  // read for it.
  if (tag != "font" && tag != "hr") {
    // A cell's height is the least it takes: its content makes it taller,
    // never runs out over the rows below.
    const bool cell = tag == "td" || tag == "th";
    if (const char* height = Attr(el, "height"))
      hints.emplace_back(cell ? "min-height" : "height", Length(height));
  }
  if (tag == "img" || tag == "panel") {
    if (const char* border = Attr(el, "border")) {
      AddBorder(hints, Length(border), "solid", "black");
    }
  }
  return hints;
}

namespace {

// True where the parsed block depends on the element it is merged into.
bool ParsedPerElement(std::string_view text) {
  if (text.find("var(") != std::string_view::npos) return true;
  constexpr std::string_view kBackground = "background";
  // Looks for the shorthand alone: "background : red" matches once the blanks are skipped, while
  // "background-color: red" does not, as a hyphen follows the word. The search goes on after such
  // a miss, since the shorthand may come later in the block.
  for (size_t at = text.find(kBackground); at != std::string_view::npos;
       at = text.find(kBackground, at + 1)) {
    size_t next = at + kBackground.size();
    while (next < text.size() && std::isspace(static_cast<unsigned char>(text[next]))) ++next;
    if (next < text.size() && text[next] == ':') return true;
  }
  return false;
}

}  // namespace

// The pointer stays valid until Clear, even as the map grows, because the style is held through a
// unique_ptr. Callers store it and Merged uses it as a key, so equal text must keep giving the
// same address.
const litehtml::style* ParsedDeclarations::Find(const litehtml::tstring& text,
                                                const litehtml::tstring& baseurl) {
  if (!reuse_) return nullptr;
  auto found = blocks_.find(text);
  if (found == blocks_.end()) {
    // A block that can't be shared is stored too, with a null style, so its text is scanned only
    // once.
    Block block{baseurl, nullptr};
    if (!ParsedPerElement(text)) {
      block.style = std::make_unique<litehtml::style>();
      block.style->add(text.c_str(), baseurl.c_str(), nullptr);
    }
    found = blocks_.emplace(text, std::move(block)).first;
  }
  const Block& block = found->second;
  // Blocks are keyed by text alone and keep the base URL they were first parsed with. The same
  // text from a sheet with another base URL gets null, since relative addresses in it would
  // resolve differently, and the element parses it itself.
  return block.baseurl == baseurl ? block.style.get() : nullptr;
}

ParsedDeclarations::Hints ParsedDeclarations::Intern(StyleHints hints) {
  auto found = hints_.find(hints);
  if (found == hints_.end()) {
    std::unique_ptr<litehtml::style> style;
    // Attribute values come from the page and may hold var(), which needs an element to resolve,
    // and none is passed below. The background shorthand needs no test, as PresentationalHints
    // emits only background-color.
    const bool per_element = std::any_of(hints.begin(), hints.end(), [](const auto& hint) {
      return hint.second.find("var(") != std::string::npos;
    });
    if (!per_element) {
      style = std::make_unique<litehtml::style>();
      for (const auto& [name, value] : hints) {
        style->add_property(name.c_str(), value.c_str(), nullptr, false, nullptr);
      }
    }
    found = hints_.emplace(std::move(hints), std::move(style)).first;
  }
  // The list is handed out even with reuse off, since elements keep the pointer to add their hints
  // again on a style refresh. Map keys don't move, so it holds until Clear.
  return {&found->first, reuse_ ? found->second.get() : nullptr};
}

// The order of the pointers is part of the key because later styles override earlier ones: A then
// B and B then A are two entries. The result must not change once returned, as elements share it
// and Property remembers pointers to its values.
const ParsedDeclarations::MergedStyle& ParsedDeclarations::Merged(
    const std::vector<const litehtml::style*>& styles) {
  auto found = merged_.find(styles);
  if (found == merged_.end()) {
    auto merged = std::make_unique<MergedStyle>();
    for (const litehtml::style* style : styles) merged->style_.combine(*style);
    found = merged_.emplace(styles, std::move(merged)).first;
  }
  return *found->second;
}

const litehtml::tchar_t* ParsedDeclarations::MergedStyle::Property(
    const litehtml::tchar_t* name) const {
  auto asked = [name](const RememberedProperty& known) { return known.Answers(name); };
  // If one element asked for color, display and float, the next one's color is found by the search
  // at index 0 and sets next_ to 1; display and float then hit at once, without a search.
  if (next_ < known_.size() && asked(known_[next_])) return known_[next_++].value;
  const auto found = std::find_if(known_.begin(), known_.end(), asked);
  if (found != known_.end()) {
    next_ = static_cast<size_t>(found - known_.begin()) + 1;
    return found->value;
  }
  const litehtml::tchar_t* value = style_.get_property(name);
  // A missing property is remembered as null, so asking for it again costs no lookup in the style
  // either.
  known_.push_back({name, name, value});
  next_ = known_.size();
  return value;
}

// The caller that finds source still null is the first with this key and has to parse and then
// fill the context in. The class is part of the key because the copy casts source to the asking
// element's own type.
ParsedDeclarations::StyleContext* ParsedDeclarations::Context(std::type_index type,
                                                              const MergedStyle* style,
                                                              const void* parent) {
  if (!reuse_ || !loading_) return nullptr;
  auto& context = contexts_[ContextKey(type, style, parent)];
  if (!context) context = std::make_unique<StyleContext>();
  return context.get();
}

void ParsedDeclarations::SetLoading(bool loading) {
  loading_ = loading;
  // Cleared at both ends of a load, because each context holds a bare pointer to an element and
  // must not outlive the load that made it.
  contexts_.clear();
}

// Elements still point to hint lists and merged styles kept here, so they must not be used for
// style lookups afterwards. The reuse setting and the master sheets stay as they are.
void ParsedDeclarations::Clear() {
  loading_ = false;
  contexts_.clear();
  merged_.clear();
  blocks_.clear();
  hints_.clear();
}

// The base class is not called, so the child never enters the laid-out tree; returning true still
// reports it as accepted.
bool WidgetElement::appendChild(const litehtml::element::ptr& el) {
  if (el) kept_.push_back(el);
  return true;
}

void WidgetElement::parse_attributes() {
  // Must come before the base call, which reads src as the image source. The key replaces any src
  // the page gave, so the size request reaches the container under the widget's name.
  set_attr("src", key_.c_str());
  ImageElement::parse_attributes();
}

int WidgetElement::render(int x, int y, int max_width, bool second_pass) {
  // The library's layout has to run first, as it settles m_pos.width, on which the height asked
  // for below depends.
  const int width = ImageElement::render(x, y, max_width, second_pass);
  // A predefined height is one left at auto; a height set by the page or a style stands as the
  // library computed it.
  if (!get_css_height().is_predefined()) return width;
  if (auto* page = dynamic_cast<HtmlPage*>(get_document()->container())) {
    const int height = page->WidgetHeightAt(key_.c_str(), m_pos.width);
    // Zero or less means the page has no height to offer, and the library's own stays.
    if (height > 0) m_pos.height = height;
  }
  return width;
}

}  // namespace orv::html
