/*
 * Finds pages in the catalogue's page books and renders their paragraphs to HTML lines. LocatePage
 * resolves the book, the page and two sets of strings, and the title, option and rendering calls
 * build on its result. RenderBookPage then walks the paragraphs: ParseParagraphOptions turns each
 * option list into flags, and MarkupToHtml wraps the text by those flags. A TMarkupState passes
 * from one paragraph to the next, because a hidden run can span several of them. ApplyMarkupFlags
 * stands apart and decorates a single text.
 */
#include "foundation/StringPages.h"

#include <cctype>
#include <charconv>
#include <mutex>
#include <shared_mutex>

#include "foundation/AppStrings.h"
#include "foundation/CatalogueNodes.h"
#include "foundation/xml/XmlNode.h"

namespace orv {

namespace {

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The number of a "#" page name: up to ten characters after the "#", an
// optional sign and digits only.
bool ParsePageNumber(std::string_view name, int& number) {
  std::string_view digits = name.substr(1, 10);
  // from_chars accepts a minus but no plus, so the plus is removed by hand.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  const char* end = digits.data() + digits.size();
  auto [ptr, ec] = std::from_chars(digits.data(), end, number);
  // Requiring the parse to reach the end rejects names such as "#12a"; a bare "#" or a number too
  // large for int fails through the error code.
  return ec == std::errc() && ptr == end;
}

// The page reached at Index when pages with "D" in their options are passed
// over; the page at Index when the pages run out first.
TXMLNode* PageAtIndex(const TXMLNode* pages, int index) {
  // With pages A, B and C where B has "D", index 1 gives C. Index 2 runs out of counted pages and
  // falls back to the plain position, which is C again.
  int count = 0;
  for (TXMLNode* page : *pages) {
    if (Contains(page->GetAttr("o"), "D")) continue;
    if (count == index) return page;
    ++count;
  }
  return pages->GetChild(index);
}

TXMLNode* PageByName(const TXMLNode* pages, std::string_view name) {
  // Without this check an empty name would match a page whose id is empty.
  if (name.empty()) return nullptr;
  for (TXMLNode* page : *pages)
    if (page->GetAttr("id") == name || page->Tag() == name) return page;
  return nullptr;
}

// The text "s" + Number in the current language, else in the default one.
std::string PageString(const TPageLocation& at, const std::string& number) {
  // The number "12" looks up "s12". LangStrings is used unchecked, so callers test it for null
  // first.
  const std::string key = "s" + number;
  std::string text = at.LangStrings->GetPathTextW(key);
  if (text.empty() && at.DefaultStrings != nullptr) text = at.DefaultStrings->GetPathTextW(key);
  return text;
}

struct TKeyword {
  const char* Name;
  TMarkupFlag Element;
};

// Names must be lower case, since the options are lowered before the comparison. Several spellings
// may share one flag. "hide" affects just its own paragraph; the words that open and close a
// hidden run are handled in ParseParagraphOptions.
constexpr TKeyword kKeywords[] = {
    {"b", mfBold},
    {"bold", mfBold},
    {"i", mfItalic},
    {"italic", mfItalic},
    {"u", mfUnderline},
    {"center", mfCenter},
    {"br", mfBreak},
    {"nobreak", mfNoBreak},
    {"nobr", mfNoBreak},
    {"right", mfRight},
    {"dquot", mfDoubleQuotes},
    {"quot", mfQuotes},
    {"h1", mfH1},
    {"h2", mfH2},
    {"h3", mfH3},
    {"h4", mfH4},
    {"h5", mfH5},
    {"h6", mfH6},
    {"ol", mfOrderedListStart},
    {"<ol>", mfOrderedListStart},
    {"/ol", mfOrderedListEnd},
    {"</ol>", mfOrderedListEnd},
    {"ul", mfListStart},
    {"<ul>", mfListStart},
    {"/ul", mfListEnd},
    {"</ul>", mfListEnd},
    {"li", mfListItem},
    {"item", mfListItem},
    {"f", mfFooter},
    {"footer", mfFooter},
    {"dash", mfDash},
    {"mdash", mfMDash},
    {"ndash", mfNDash},
    {"p", mfParagraph},
    {"para", mfParagraph},
    {"nopara", mfNoParagraph},
    {"endpara", mfEndParagraph},
    {"/p", mfEndParagraph},
    {"hide", mfHidden},
};

// Wrappers added by MarkupToHtml's last step, in order.
struct TWrapper {
  TMarkupFlag Element;
  const char* Before;
  const char* After;
};

// An earlier entry ends up outside a later one: bold with italic gives "<b><i>text</i></b>".
constexpr TWrapper kWrappers[] = {
    {mfBold, "<b>", "</b>"},
    {mfItalic, "<i>", "</i>"},
    {mfDoubleQuotes, "&ldquo;", "&rdquo;"},
    {mfQuotes, "&lsquo;", "&rsquo;"},
    {mfFooter, "<footer>", "</footer>"},
    {mfUnderline, "<u>", "</u>"},
    {mfNoBreak, "<nobr>", "</nobr>"},
};

}  // namespace

// ---- TMarkupFlags -------------------------------------------------------------

TMarkupFlags::TMarkupFlags(std::initializer_list<int> elements) {
  for (int element : elements) Include(element);
}

bool TMarkupFlags::Has(int element) const {
  // The array has 32 bytes, so element 256 would already index past its end. Within range, element
  // 38 is bit 6 of byte 4.
  if (element < 0 || element > 255) return false;
  return (bytes_[element / 8] >> (element % 8) & 1) != 0;
}

void TMarkupFlags::Include(int element) {
  if (element < 0 || element > 255) return;
  bytes_[element / 8] = static_cast<uint8_t>(bytes_[element / 8] | 1 << (element % 8));
}

void TMarkupFlags::Exclude(int element) {
  if (element < 0 || element > 255) return;
  bytes_[element / 8] = static_cast<uint8_t>(bytes_[element / 8] & ~(1 << (element % 8)));
}

// ---- books and pages ------------------------------------------------------------

TXMLNode* FindPageBook(std::string_view book) {
  TAppStrings* strings = GlobalStrings.load();
  if (strings == nullptr) return nullptr;
  std::shared_lock lock(strings->Lock());
  // A positive TagValue is what marks a table as a page book here. The shared lock covers this
  // walk over the tables and is released on return.
  for (const auto& table : strings->FTables)
    if (table->TagValue() > 0 && (book.empty() || table->Tag() == book)) return table.get();
  return nullptr;
}

int CountBookPages(std::string_view book) {
  TXMLNode* pages = ChildByTag(FindPageBook(book), "pages");
  if (pages == nullptr) return 0;
  int count = 0;
  for (TXMLNode* page : *pages) {
    const std::string options = page->GetAttr("o");
    // One of the three letters is enough to leave the page out; they need not appear together.
    if (options.find_first_of("!ID") == std::string::npos) ++count;
  }
  // This writes to the catalogue's tree, so counting is not a read-only operation.
  pages->SetAttrInt64("count", count);
  return count;
}

TPageLocation LocatePage(std::string_view book, std::string_view page_name, int index) {
  TPageLocation at;
  // A name like "#3" sets index to 3, counted from 0, and is then handled as if the caller had
  // passed that index. An index of 0 or more from the caller wins, and the name is not parsed.
  if (page_name.starts_with("#") && index < 0 && !ParsePageNumber(page_name, index)) return at;
  at.BookNode = FindPageBook(book);
  TXMLNode* pages = ChildByTag(at.BookNode, "pages");
  if (pages == nullptr) return at;

  // The strings for the current language come from the book's object node if it has one, else from
  // the child tagged with the catalogue's language field, else from the first language.
  at.LangStrings = at.BookNode->GetObjectNode();
  TXMLNode* strings = ChildByTag(at.BookNode, "strings");
  if (strings != nullptr && strings->Count() > 0) {
    at.DefaultStrings = strings->GetChild(0);
    TAppStrings* catalogue = GlobalStrings.load();
    if (at.LangStrings == nullptr && catalogue != nullptr)
      at.LangStrings = ChildByTag(strings, catalogue->LanguageField());
  }
  if (at.LangStrings == nullptr) at.LangStrings = at.DefaultStrings;
  if (at.DefaultStrings == nullptr) at.DefaultStrings = at.LangStrings;
  // Callers can rely on this: a location with a Page also has both string nodes set.
  if (at.LangStrings == nullptr) return at;

  // The range is checked against the full page count, including pages with "D". An index outside
  // it falls back to the name, and an empty name then finds nothing.
  if (index < 0 || index >= pages->Count())
    at.Page = PageByName(pages, page_name);
  else
    at.Page = PageAtIndex(pages, index);
  return at;
}

std::string GetPageTitleOf(std::string_view book, std::string_view page_name, int index) {
  const TPageLocation at = LocatePage(book, page_name, index);
  if (at.Page == nullptr || at.LangStrings == nullptr) return {};
  return PageString(at, at.Page->GetAttr("t"));
}

std::string GetPageTitleByName(std::string_view book, std::string_view page_name) {
  return GetPageTitleOf(book, page_name, -1);
}

std::string GetPageTitle(std::string_view book, int index) {
  return GetPageTitleOf(book, "", index);
}

std::string GetPageOptions(std::string_view book, int index) {
  const TXMLNode* page = LocatePage(book, "", index).Page;
  // "0" means that there is no page, while an empty result means a page without options.
  if (page == nullptr) return "0";
  std::string options = page->GetAttr("o");
  if (options.empty()) options = page->GetAttr("options");
  return options;
}

// ---- rendering --------------------------------------------------------------------

TMarkupState InitMarkupState(const TMarkupFlags& flags) {
  // Flags starts equal to BaseFlags so that RenderBookPage can test for mfPageTitle before any
  // paragraph has been parsed.
  return TMarkupState{false, flags, flags};
}

TPageLines& RenderBookPage(std::string_view book, std::string_view page_name, int index,
                           TMarkupState state, TPageLines& lines) {
  if (state.Flags.Has(mfPageTitle)) {
    const std::string title =
        page_name.empty() ? GetPageTitle(book, index) : GetPageTitleByName(book, page_name);
    if (!title.empty())
      lines.push_back({"<h2><font color=green>" + title + "</font></h2><br>", nullptr});
  }
  const TPageLocation at = LocatePage(book, page_name, index);
  TXMLNode* paragraphs = at.Page != nullptr ? ChildByTag(at.Page, "ps") : nullptr;
  if (at.LangStrings == nullptr || paragraphs == nullptr) return lines;

  // A page starts outside a hidden run, whatever state the caller passed in.
  state.Hidden = false;
  for (TXMLNode* paragraph : *paragraphs) {
    std::string text = PageString(at, paragraph->GetAttr("t"));
    // This comes before the options are read, so a hide marker takes effect only on a paragraph
    // that has text.
    if (text.empty()) continue;
    ParseParagraphOptions(state, paragraph->GetAttr("f"));
    // Paragraphs inside a hidden run add no line. The one carrying "hide_end" arrives with Hidden
    // already false but mfHidden set, so it goes on to MarkupToHtml and does add a line, possibly
    // an empty one.
    if (state.Hidden) continue;
    text = ExpandDotMapsHook(text);
    lines.push_back({MarkupToHtml(text, state.Flags), paragraph});
  }
  return lines;
}

void RenderPage(std::string_view book, std::string_view page_name, TPageLines& lines,
                const TMarkupFlags& flags) {
  RenderBookPage(book, page_name, -1, InitMarkupState(flags), lines);
}

void RenderPageState(std::string_view book, std::string_view page_name, TPageLines& lines,
                     const TMarkupState& state) {
  RenderBookPage(book, page_name, -1, state, lines);
}

void RenderPageAt(std::string_view book, int index, TPageLines& lines, const TMarkupState& state) {
  RenderBookPage(book, "", index, state, lines);
}

TPageLines CreatePageLines(std::string_view book, std::string_view page_name,
                           const TMarkupFlags& flags) {
  TPageLines lines;
  RenderPage(book, page_name, lines, flags);
  return lines;
}

// ---- markup -----------------------------------------------------------------------

void ParseParagraphOptions(TMarkupState& state, std::string_view options) {
  state.Flags = state.BaseFlags;
  // Commas at both ends let a keyword be matched whole: "B, h1" becomes ",b,h1,", and "b" is not
  // found inside "bold".
  std::string s = ",";
  for (char c : options)
    if (static_cast<unsigned char>(c) > ' ')
      s += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  s += ",";
  // Hidden is left as it was, so a paragraph without options stays hidden within a run.
  if (s == ",,") {
    state.Flags.Include(mfParagraph);
    return;
  }
  auto has = [&s](std::string_view keyword) {
    return Contains(s, "," + std::string(keyword) + ",");
  };
  if (has("hide_begin") || has("end")) {
    state.Hidden = true;
    state.Flags.Include(mfHidden);
  }
  if (state.Hidden) state.Flags.Include(mfHidden);
  // This must follow the line above: the paragraph that closes a run still counts as hidden, and
  // the next one is shown.
  if (has("hide_end")) state.Hidden = false;
  for (const TKeyword& keyword : kKeywords)
    if (has(keyword.Name)) state.Flags.Include(keyword.Element);
  const TMarkupFlags& f = state.Flags;
  // A paragraph that starts no block of its own gets a plain one: "b" alone yields bold plus
  // paragraph, while "h1" yields just the heading. "nopara" produces no tag and serves only to
  // prevent this default.
  bool starts_block = f.Has(mfParagraph) || f.Has(mfNoParagraph) || f.Has(mfBreak);
  for (int h = mfH1; h <= mfH6; ++h) starts_block = starts_block || f.Has(h);
  if (!starts_block) state.Flags.Include(mfParagraph);
}

std::string MarkupToHtml(const std::string& text, const TMarkupFlags& flags) {
  if (flags.Has(mfHidden))
    return flags.Has(mfShowHidden) ? "<font color=silver>" + text + "</font>" : std::string();
  if (text == "<li>") return text;
  // p collects the opening tags and x the closing ones. Closers put in front of x nest inside
  // those already there, so the order of the steps below decides the nesting.
  std::string p, x;
  if (flags.Has(mfEndParagraph)) x += "</p>";
  if (flags.Has(mfParagraph)) {
    // Alignment goes into the paragraph tag, with center winning over right. The tag is closed
    // only if mfEndParagraph is set.
    p = flags.Has(mfCenter) ? "<p align=center>" : flags.Has(mfRight) ? "<p align=right>" : "<p>";
  } else if (flags.Has(mfCenter)) {
    p = "<center>";
    x += "</center>";
  }
  if (flags.Has(mfBreak)) p += "<br>";
  for (int h = mfH1; h <= mfH6; ++h) {
    if (!flags.Has(h)) continue;
    // The heading flags are consecutive, so mfH3 gives 22 - 20 + 1 = 3. The lowest level set wins.
    const std::string n = std::to_string(h - mfH1 + 1);
    p += "<h" + n + ">";
    x = "</h" + n + ">" + x;
    break;
  }
  if (flags.Has(mfListStart)) p += "<ul>";
  if (flags.Has(mfOrderedListStart)) p += "<ol>";
  if (flags.Has(mfListEnd)) x += "</ul>";
  if (flags.Has(mfOrderedListEnd)) x += "</ol>";
  if (flags.Has(mfListItem)) p += "<li>";
  if (flags.Has(mfMDash))
    p += "&mdash; ";
  else if (flags.Has(mfNDash))
    p += "&ndash; ";
  else if (flags.Has(mfDash))
    p += "- ";
  // For a bold heading of level 1, p grows from "<h1>" to "<h1><b>" and x from "</h1>" to
  // "</b></h1>".
  for (const TWrapper& wrapper : kWrappers) {
    if (!flags.Has(wrapper.Element)) continue;
    p += wrapper.Before;
    x = wrapper.After + x;
  }
  return p + text + x;
}

void ApplyMarkupFlags(std::string& s, std::string_view letters) {
  // The order of the letters does not matter, as the steps run in a fixed order and each wraps the
  // result so far. "1b." turns "Go" into "<h1><b>Go...</b></h1>".
  auto has = [letters](char letter) { return letters.find(letter) != std::string_view::npos; };
  if (has('.')) s += "...";
  if (has('b')) s = "<b>" + s + "</b>";
  if (has('i')) s = "<i>" + s + "</i>";
  if (has('p')) s = "<p>" + s;
  if (has('l')) s = "<li>" + s;
  if (has('r')) s = "<br>" + s;
  for (char level = '1'; level <= '4'; ++level) {
    if (!has(level)) continue;
    s = std::string("<h") + level + ">" + s + "</h" + level + ">";
    break;
  }
}

}  // namespace orv
