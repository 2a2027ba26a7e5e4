#include "shell/admin/BookPages.h"

#include "foundation/StringPages.h"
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
    return "<h3>" + WordSelectLanguage() + "</h3>" + admin.GetLanguageList();
  };
  if (tag == "select_language") return block();
  if (tag == "first") return admin.IsLanguageChosen() ? "<ok>" : block() + "<cut_from_here>";
  return {};
}

}  // namespace orv
