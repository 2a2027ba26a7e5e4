#pragma once

// Text markup and string pages.
//
// A page book is a table of the catalogue whose root attribute "content" is
// "pages" or "compiled_pages". Its "pages" child lists the pages (named by
// their "id" or their tag; "t" numbers the title string, "o" holds option
// letters, "ps" the paragraphs); each paragraph names its text string in "t"
// and its format options in "f". Its "strings" child holds one node per
// language with the texts "s" + number; the first language is the book's
// default. The operations below render one page into HTML lines, reading
// each paragraph's options into a set of markup flags.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

class TXMLNode;

// The elements of TMarkupFlags that have a meaning here.
enum TMarkupFlag : uint8_t {
  mfShowHidden = 1,  // hidden paragraphs show grey instead of being dropped
  mfPageTitle = 10,  // the rendered page begins with its title
  mfBold = 11,
  mfItalic = 12,
  mfUnderline = 13,
  mfCenter = 14,
  mfBreak = 15,
  mfNoBreak = 16,
  mfRight = 17,
  mfDoubleQuotes = 18,
  mfQuotes = 19,
  mfH1 = 20,
  mfH2 = 21,
  mfH3 = 22,
  mfH4 = 23,
  mfH5 = 24,
  mfH6 = 25,
  mfOrderedListStart = 26,
  mfOrderedListEnd = 27,
  mfListStart = 28,
  mfListEnd = 29,
  mfListItem = 30,
  mfFooter = 31,
  mfDash = 32,
  mfMDash = 33,
  mfNDash = 34,
  mfParagraph = 35,
  mfNoParagraph = 36,
  mfEndParagraph = 37,
  mfHidden = 38,
};

// A set of the elements 0 to 255: element n is bit n mod 8 of byte n div 8.
class TMarkupFlags {
 public:
  TMarkupFlags() = default;
  TMarkupFlags(std::initializer_list<int> elements);

  bool Has(int element) const;
  void Include(int element);
  void Exclude(int element);
  const std::array<uint8_t, 32>& Bytes() const { return bytes_; }
  bool operator==(const TMarkupFlags&) const = default;

 private:
  std::array<uint8_t, 32> bytes_{};
};

// The running state of one page rendering.
struct TMarkupState {
  // True inside a run of paragraphs opened by "hide_begin" (or "end").
  bool Hidden = false;
  // The caller's flags; every paragraph starts from them.
  TMarkupFlags BaseFlags;
  // The flags of the current paragraph.
  TMarkupFlags Flags;
};

// One rendered line and the paragraph it came from (nil for the title).
struct TPageLine {
  std::string Text;
  TXMLNode* Object = nullptr;
};
using TPageLines = std::vector<TPageLine>;

// What LocatePage found; every member is nil when it found nothing.
struct TPageLocation {
  TXMLNode* DefaultStrings = nullptr;
  TXMLNode* LangStrings = nullptr;
  TXMLNode* Page = nullptr;
  TXMLNode* BookNode = nullptr;
};

// The first page book of the catalogue tagged Book (any page book for an
// empty Book); nil without a catalogue.
TXMLNode* FindPageBook(std::string_view book);
// The pages whose option letters hold none of "!", "I", "D"; the count is
// also stored in the "pages" node as "count". 0 without book or pages.
int CountBookPages(std::string_view book);
// Finds a page by name, by Index (pages with "D" in their options are passed
// over) or by "#" + number when Index is negative, with the strings of the
// current and of the book's default language. A "#" followed by anything but
// a number finds nothing.
TPageLocation LocatePage(std::string_view book, std::string_view page_name, int index);

// The page's title in the current language, else in the book's default one.
std::string GetPageTitleOf(std::string_view book, std::string_view page_name, int index);
std::string GetPageTitleByName(std::string_view book, std::string_view page_name);
std::string GetPageTitle(std::string_view book, int index);
// The option letters of the page at Index ("o", else "options"); "0" when
// there is no such page.
std::string GetPageOptions(std::string_view book, int index);

TMarkupState InitMarkupState(const TMarkupFlags& flags);
// Appends the HTML lines of a page to Lines and answers them. State is the
// caller's copy; it is not changed.
TPageLines& RenderBookPage(std::string_view book, std::string_view page_name, int index,
                           TMarkupState state, TPageLines& lines);
void RenderPage(std::string_view book, std::string_view page_name, TPageLines& lines,
                const TMarkupFlags& flags);
void RenderPageState(std::string_view book, std::string_view page_name, TPageLines& lines,
                     const TMarkupState& state);
void RenderPageAt(std::string_view book, int index, TPageLines& lines, const TMarkupState& state);
TPageLines CreatePageLines(std::string_view book, std::string_view page_name,
                           const TMarkupFlags& flags);

// Reads a paragraph's comma list of format keywords into State.Flags and
// follows the hidden runs.
void ParseParagraphOptions(TMarkupState& state, std::string_view options);
// Text wrapped in the HTML its flags ask for.
std::string MarkupToHtml(const std::string& text, const TMarkupFlags& flags);
// Letter-coded decoration of a single text: "." appends "...", "b" bold,
// "i" italic, "p" paragraph, "l" list item, "r" line break, and the first of
// "1" to "4" a heading around the whole.
void ApplyMarkupFlags(std::string& s, std::string_view letters);

}  // namespace orv
