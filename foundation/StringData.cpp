/*
 * Loads tables of translations from the Qt resources and registers them with the application's
 * strings. For a named table the text is read, parsed into languages and rows, and then registered
 * row by row under the table's name as group. Problems found while parsing are collected in the
 * result and logged, and the rows that did parse are still registered.
 */
#include "foundation/StringData.h"

#include <QFile>

#include "foundation/AppStrings.h"
#include "foundation/DebugLog.h"

namespace orv {

namespace {

// Gives one cell more than there are tabs, so even an empty line has a front cell. The cells are
// views into the line and must be copied before its text goes away.
std::vector<std::string_view> SplitCells(std::string_view line) {
  std::vector<std::string_view> cells;
  size_t start = 0;
  for (size_t tab = line.find('\t'); tab != std::string_view::npos; tab = line.find('\t', start)) {
    cells.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
  cells.push_back(line.substr(start));
  return cells;
}

// Registers the table compiled in under Name as the group of the same name.
void RegisterStringTable(std::string_view name) {
  const std::string text = StringDataText(name);
  if (text.empty()) {
    LogError("String data missing: " + std::string(name));
    return;
  }
  const TStringData data = ParseStringData(text);
  for (const auto& error : data.Errors) LogError(std::string(name) + ": " + error);
  RegisterStringData(name, data);
}

}  // namespace

TStringData ParseStringData(std::string_view text) {
  TStringData data;
  bool header = true;
  int line_number = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // For a last line without a newline this lands one past the size, which ends the loop.
    start = end + 1;
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    std::vector<std::string_view> cells = SplitCells(line);
    if (header) {
      header = false;
      if (cells.front() != "key") {
        data.Errors.push_back("line 1: the header does not begin with \"key\"");
        return data;
      }
      data.Languages.assign(cells.begin() + 1, cells.end());
      continue;
    }
    // A row needs the key plus one cell per language: three cells under a header with two
    // languages. Dropping other rows keeps Cells and Languages the same length, and
    // RegisterStringData relies on that when it uses one index for both.
    if (cells.size() != data.Languages.size() + 1) {
      data.Errors.push_back("line " + std::to_string(line_number) + ": " +
                            std::to_string(cells.size() - 1) + " translation cells instead of " +
                            std::to_string(data.Languages.size()));
      continue;
    }
    TStringDataRow row;
    row.Key = std::string(cells.front());
    row.Cells.assign(cells.begin() + 1, cells.end());
    data.Rows.push_back(std::move(row));
  }
  return data;
}

void RegisterStringData(std::string_view group, const TStringData& data) {
  RegisterTranslations("[[Group]]", group);
  for (const auto& row : data.Rows) {
    std::string packed;
    for (size_t i = 0; i < row.Cells.size(); ++i)
      if (!row.Cells[i].empty()) packed += PackTranslation(data.Languages[i], row.Cells[i]);
    // A row whose cells are all empty is still registered, with an empty packed text.
    RegisterTranslations(row.Key, packed);
  }
}

std::string StringDataText(std::string_view name) {
  QFile file(QStringLiteral(":/strings/") + QString::fromUtf8(name.data(), name.size()) +
             QStringLiteral(".tsv"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().toStdString();
}

void RegisterUIWords() {
  RegisterStringTable("Common_strings");
}

void RegisterCatalogStrings() {
  RegisterStringTable("ORV_strings");
}

}  // namespace orv
