#include "foundation/HtmlTemplate.h"

#include <string_view>

#include "foundation/ProcessState.h"

namespace orv {

namespace {

constexpr std::string_view kCalc = "<calc ";
constexpr std::string_view kCut = "<cut_from_here>";
constexpr size_t kExpressionWindow = 100;

bool IsCondition(const std::string& line) {
  return line.size() > 6 && line.starts_with("<if ");
}

std::string MissingAnswer(const std::string& expression) {
  if (!IsDeveloperMode()) return {};
  return "<span style=\"background-color:red;\">Implement ResolveCalc for: " + expression +
         "</span>";
}

// Expands the placeholders of one line; false when an answer cut the page here.
// A cutting answer replaces the whole line with its text before the marker, so
// that what it offers in place of the page (a choice to make first) is shown.
bool ExpandLine(std::string& line, const TCalcResolver& resolver) {
  size_t from = 0;
  while (true) {
    const size_t start = line.find(kCalc, from);
    if (start == std::string::npos) return true;
    const size_t body = start + kCalc.size();
    const size_t end = line.substr(body, kExpressionWindow).find('>');
    if (end == std::string::npos) return true;  // left as written; the rest unsearched
    const std::string expression = line.substr(body, end);
    line.erase(start, kCalc.size() + end + 1);
    std::string answer = resolver ? resolver(expression) : std::string();
    if (const size_t cut = answer.find(kCut); cut != std::string::npos) {
      line = answer.substr(0, cut);
      return false;
    }
    if (answer.empty()) answer = MissingAnswer(expression);
    line.insert(start, answer);
    from = start + answer.size();
  }
}

}  // namespace

void ProcessHtmlTemplate(std::vector<std::string>& lines, const TCalcResolver& resolver) {
  constexpr size_t kNone = static_cast<size_t>(-1);
  size_t false_block = kNone;  // the condition line of an open false block
  const size_t count = lines.size();
  for (size_t i = 0; i < count; ++i) {
    std::string& line = lines[i];
    if (IsCondition(line)) {
      false_block = kNone;
      if ((resolver ? resolver(line) : std::string()) != "1") false_block = i;
      continue;
    }
    if (line == "</if>" && false_block != kNone) {
      for (size_t k = false_block; k <= i; ++k) lines[k].clear();
      false_block = kNone;
      continue;
    }
    if (!ExpandLine(line, resolver)) {
      for (size_t k = i + 1; k < count; ++k) lines[k].clear();
    }
  }
}

}  // namespace orv
