#include "shell/admin/BookPages.h"

#include <algorithm>

#include "foundation/AppStrings.h"
#include "foundation/StringPages.h"
#include "foundation/TextEscapes.h"
#include "foundation/UiWords.h"
#include "shell/ShellAdmin.h"

namespace orv {

namespace {

// Bit n of Mask is element n of the markup flags.
TMarkupState MarkupStateOf(int mask) {
  TMarkupFlags flags;
  for (int n = 0; n < 32; ++n)
    if ((static_cast<unsigned>(mask) >> n & 1u) != 0) flags.Include(n);
  return InitMarkupState(flags);
}

void AppendTexts(const TPageLines& page, std::vector<std::string>& lines) {
  for (const TPageLine& line : page) lines.push_back(line.Text);
}

// The word "Language" in every language offered, each once, for a learner
// who has not chosen one yet and may read none but their own.
std::string LanguageInEveryLanguage(IShellAdmin& admin) {
  std::vector<std::string> words;
  for (int i = 0; i < admin.GetLanguageCount(); ++i) {
    const std::string code = admin.GetLanguageCode(i);
    if (code.empty()) continue;
    std::string word = TranslateIn(code, "Language");
    if (std::find(words.begin(), words.end(), word) == words.end())
      words.push_back(std::move(word));
  }
  std::string heading;
  for (const std::string& word : words)
    heading += (heading.empty() ? "" : " &middot; ") +
               ("<span style=\"display: inline-block\">" + HtmlEscape(word) + "</span>");
  return heading;
}

// The size of that heading in percent of the text: at a large text size it
// is smaller than the text, so that the languages themselves stand on the
// first screen, but never smaller than the text at the default size.
int EveryLanguageHeadingPercent(int text_size) {
  constexpr int kDefaultTextSize = 12;
  constexpr int kSmallestPercent = 60;
  if (text_size <= kDefaultTextSize) return 100;
  return std::max(kSmallestPercent, 100 * kDefaultTextSize / text_size);
}

}  // namespace

void RenderPageLinesAt(const std::string& course, int page, std::vector<std::string>& lines,
                       int flags) {
  TPageLines rendered;
  RenderPageAt(course, page, rendered, MarkupStateOf(flags));
  AppendTexts(rendered, lines);
}

void RenderPageStateLines(const std::string& book, const std::string& page,
                          std::vector<std::string>& lines, int flags) {
  TPageLines rendered;
  RenderPageState(book, page, rendered, MarkupStateOf(flags));
  AppendTexts(rendered, lines);
}

std::string ResolveLanguageTag(const std::string& tag) {
  IShellAdmin& admin = ShellAdmin();
  const auto block = [&admin] {
    // Before a language is chosen the heading speaks every language, at most
    // at the text's own size and with no air above it, so that the links
    // stay near.
    const std::string heading =
        admin.IsLanguageChosen()
            ? "<h3>" + WordSelectLanguage() + "</h3>"
            : "<p style=\"margin-top: 0; font-size: " +
                  std::to_string(EveryLanguageHeadingPercent(admin.GetFontSize())) + "%\"><b>" +
                  LanguageInEveryLanguage(admin) + "</b>";
    return heading + admin.GetLanguageList();
  };
  if (tag == "select_language") return block();
  if (tag == "first") return admin.IsLanguageChosen() ? "<ok>" : block() + "<cut_from_here>";
  return {};
}

}  // namespace orv
