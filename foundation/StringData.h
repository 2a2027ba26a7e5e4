#pragma once

// String data tables compiled into the program: the built-in translations of
// whole groups of interface texts.
//
// A table is UTF-8 text: a header line "key" followed by one three-letter
// language code per column, then one line per English key holding the key and
// one cell per language, all separated by TAB. Cells are taken as they stand
// (no escaping; keys keep trailing blanks); an empty cell is no translation.

#include <string>
#include <string_view>
#include <vector>

namespace orv {

struct TStringDataRow {
  std::string Key;
  // One cell per language of the header, in its order.
  std::vector<std::string> Cells;
};

struct TStringData {
  // The language codes of the header.
  std::vector<std::string> Languages;
  std::vector<TStringDataRow> Rows;
  // One line per row left out (wrong number of cells) or a bad header.
  std::vector<std::string> Errors;
};

TStringData ParseStringData(std::string_view text);

// Registers the rows as built-in translations of Group: the group call, then
// one packed registration per key with its non-empty cells.
void RegisterStringData(std::string_view group, const TStringData& data);

// The text of a table compiled into the program (":/strings/" + Name +
// ".tsv"), or "" when there is none.
std::string StringDataText(std::string_view name);

// The common words, group "Common_strings".
void RegisterUIWords();
// The application's interface texts, group "ORV_strings".
void RegisterCatalogStrings();

}  // namespace orv
