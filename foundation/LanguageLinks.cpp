/*
 * Offers the languages of the first string table for choice, as codes, display names and HTML
 * links, and acts on a link once it is chosen. BuildLanguageList writes "languages:select=" links,
 * and HandleLanguageLink takes the same text apart again, so the two must change together. The
 * TAppStrings methods walk the table's nodes under a shared lock. The free functions reach them
 * through GlobalStrings and answer an empty text while that pointer is null.
 */
#include <mutex>
#include <vector>

#include "foundation/AppStrings.h"
#include "foundation/xml/XmlNode.h"

namespace orv {

namespace {

// The language nodes offered: three-character children of the first
// table's strings node. Callers hold the catalogue's lock.
std::vector<TXMLNode*> LanguageNodes(const TAppStrings& strings) {
  // The result holds bare pointers into the table's tree, so they must not be used after the
  // caller's lock is released.
  std::vector<TXMLNode*> nodes;
  if (strings.FTables.empty()) return nodes;
  TXMLNode* node = TAppStrings::GetStringsNode(strings.FTables.front().get(), true, true);
  if (node == nullptr) return nodes;
  for (TXMLNode* child : *node)
    if (child->Tag().size() == 3) nodes.push_back(child);
  return nodes;
}

// The marker line put before each link doubles as the duplicate check: a second call with "eng"
// finds "<!--L=eng-->" among the lines and adds nothing. The search compares whole lines, so the
// marker must stay on a line of its own.
void AddLanguageLink(std::vector<std::string>& lines, const std::string& prefix,
                     const std::string& code, bool bold) {
  if (code.size() < 2) return;
  std::string marker = "<!--L=" + code + "-->";
  for (const auto& line : lines)
    if (line == marker) return;
  std::string name = LanguageDisplayName(code);
  if (bold) name = "<b>" + name + "</b>";
  lines.push_back(marker);
  lines.push_back("<p><li><a href=\"languages:select=" + prefix + code + "\">" + name + "</a>");
}

}  // namespace

std::string TAppStrings::GetLanguageAt(int n, int mode) {
  std::shared_lock lock(Lock());
  std::vector<TXMLNode*> nodes = LanguageNodes(*this);
  if (n < 0 || n >= static_cast<int>(nodes.size())) return {};
  // This reference points into the tree; the returned string is built from it before the lock is
  // released.
  const std::string& code = nodes[n]->Tag();
  return mode == 2 ? code : LanguageDisplayName(code);
}

std::string TAppStrings::GetLanguagePairs() {
  std::shared_lock lock(Lock());
  std::string pairs;
  for (TXMLNode* node : LanguageNodes(*this)) {
    if (!pairs.empty()) pairs += ",";
    pairs += node->Tag() + "=" + LanguageDisplayName(node->Tag());
  }
  return pairs;
}

std::string TAppStrings::BuildLanguageList() {
  // Fetched before the lock below is taken, so this call does not run with it held.
  std::string current = GetLanguage();
  std::shared_lock lock(Lock());
  if (FTables.empty()) return {};
  TXMLNode* node = GetStringsNode(FTables.front().get(), true, true);
  // With fewer than two children there is nothing to choose between, so no list is built.
  if (node == nullptr || node->Count() < 2) return {};
  std::string prefix = IsLanguageChosen() ? "" : "1";
  std::vector<std::string> lines;
  // The order decides which entry survives as a duplicate: with "deu" current and children eng,
  // deu, fra, the list is deu in bold, then eng, then fra.
  AddLanguageLink(lines, prefix, current, true);
  AddLanguageLink(lines, prefix, "eng", false);
  for (TXMLNode* child : *node) AddLanguageLink(lines, prefix, child->Tag(), false);
  std::string html;
  for (const auto& line : lines) html += line + "\r\n";
  return html;
}

std::string GetLanguageCode(int n) {
  TAppStrings* strings = GlobalStrings.load();
  return strings != nullptr ? strings->GetLanguageAt(n, 2) : std::string();
}

std::string GetLanguageName(int n) {
  TAppStrings* strings = GlobalStrings.load();
  return strings != nullptr ? strings->GetLanguageAt(n, 1) : std::string();
}

int GetLanguageCount() {
  TAppStrings* strings = GlobalStrings.load();
  std::string pairs = strings != nullptr ? strings->GetLanguagePairs() : std::string();
  int count = 1;
  for (char c : pairs) count += c == ',' ? 1 : 0;
  return count;
}

std::string GetLanguageList() {
  TAppStrings* strings = GlobalStrings.load();
  return strings != nullptr ? strings->BuildLanguageList() : std::string();
}

bool IsLanguageChosen() {
  return false;
}

void DeleteLanguageSettings() {}

int HandleLanguageLink(std::string_view link) {
  if (!link.starts_with("languages:")) return 0;
  std::string_view rest = link.substr(link.find(':') + 1);
  if (rest == "reset") {
    DeleteLanguageSettings();
    return 4;
  }
  if (rest == "restart") {
    DeleteLanguageSettings();
    return 5;
  }
  if (!rest.starts_with("select=")) return 0;
  std::string_view value = rest.substr(rest.find('=') + 1);
  int answer = 3;
  // A leading "1" is a flag and not part of the code: "languages:select=1deu" sets "deu" and
  // answers 2, while "languages:select=deu" sets the same language and answers 3.
  if (value.starts_with("1")) {
    value.remove_prefix(1);
    answer = 2;
  }
  SetLanguage(value);
  return answer;
}

}  // namespace orv
