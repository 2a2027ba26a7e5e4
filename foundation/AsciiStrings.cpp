/*
 * Keeps strings in the order given or, while sorted_ is set, in sorted order. In sorted mode Add
 * and IndexOf rely on the binary search in Find; otherwise Add appends and IndexOf scans. Insert
 * and Delete throw on a bad index before changing anything.
 */
#include "foundation/AsciiStrings.h"

#include <algorithm>
#include <stdexcept>

namespace orv {

void TAsciiStrings::SetSorted(bool sorted) {
  // Only the switch from unsorted to sorted reorders; switching off leaves the lines in place.
  if (sorted && !sorted_) Sort();
  sorted_ = sorted;
}

int TAsciiStrings::Add(const std::string& line) {
  if (!sorted_) {
    lines_.push_back(line);
    return Count() - 1;
  }
  int index = 0;
  // Find sets index even on a miss: "b" into "a", "c" gives 1. A kept duplicate lands before its
  // equals.
  if (Find(line, index) && duplicates_ == TDuplicates::dupIgnore) return index;
  lines_.insert(lines_.begin() + index, line);
  return index;
}

void TAsciiStrings::Insert(int index, const std::string& line) {
  if (sorted_) throw std::logic_error("TAsciiStrings: insert into a sorted list");
  if (index < 0 || index > Count()) throw std::out_of_range("TAsciiStrings: insert index");
  lines_.insert(lines_.begin() + index, line);
}

void TAsciiStrings::Delete(int index) {
  if (index < 0 || index >= Count()) throw std::out_of_range("TAsciiStrings: delete index");
  lines_.erase(lines_.begin() + index);
}

bool TAsciiStrings::Find(const std::string& line, int& index) const {
  const auto at = std::lower_bound(
      lines_.begin(), lines_.end(), line,
      [](const std::string& a, const std::string& b) { return CompareStrings(a, b) < 0; });
  index = static_cast<int>(at - lines_.begin());
  return at != lines_.end() && CompareStrings(*at, line) == 0;
}

int TAsciiStrings::IndexOf(const std::string& line) const {
  if (sorted_) {
    int index = 0;
    return Find(line, index) ? index : -1;
  }
  const auto at = std::find(lines_.begin(), lines_.end(), line);
  return at == lines_.end() ? -1 : static_cast<int>(at - lines_.begin());
}

void TAsciiStrings::Sort() {
  std::stable_sort(lines_.begin(), lines_.end());
}

std::string TAsciiStrings::Text() const {
  std::string text;
  for (const auto& line : lines_) {
    text += line;
    // The last line is terminated too; an empty list gives "".
    text += "\r\n";
  }
  return text;
}

}  // namespace orv
