#include "instruments/MarkInfo.h"

#include <array>

namespace orv {

void TMarkInfo::SetGrid(int rows, int first_column, int last_column) {
  rows_ = rows < 0 ? 0 : rows;
  first_ = first_column;
  last_ = last_column < first_column ? first_column - 1 : last_column;
  cells_.assign(static_cast<size_t>(rows_ * (last_ - first_ + 1)), TMarkCell{});
}

int TMarkInfo::Index(int row, int column) const {
  if (row < 1 || row > rows_ || column < first_ || column > last_) return -1;
  return (row - 1) * (last_ - first_ + 1) + (column - first_);
}

void TMarkInfo::SetCellPoint(int row, int column, QPoint point) {
  if (TMarkCell* cell = GetCell(row, column)) cell->Point = point;
}

QPoint TMarkInfo::CellPoint(int row, int column) const {
  const TMarkCell* cell = GetCell(row, column);
  return cell != nullptr ? cell->Point : QPoint();
}

TMarkCell* TMarkInfo::GetCell(int row, int column) {
  const int i = Index(row, column);
  return i >= 0 ? &cells_[static_cast<size_t>(i)] : nullptr;
}

const TMarkCell* TMarkInfo::GetCell(int row, int column) const {
  const int i = Index(row, column);
  return i >= 0 ? &cells_[static_cast<size_t>(i)] : nullptr;
}

std::string TMarkInfo::GetMarkName(const TMarkCell& cell) const {
  if (cell.Kind == 10) return "?";
  if (cell.Kind >= 6 || cell.Naming == 2 || cell.Degree < 0) return {};
  if (!cell.Label.empty()) return cell.Label == "()" ? std::string() : cell.Label;
  using TNames = std::array<const char*, 7>;
  static constexpr TNames kLetters = {"C", "D", "E", "F", "G", "A", "B"};
  static constexpr TNames kSolfege = {"Do", "Re", "Mi", "Fa", "Sol", "La", "Si"};
  static constexpr TNames kDigits = {"1", "2", "3", "4", "5", "6", "7"};
  static constexpr TNames kRomanUpper = {"I", "II", "III", "IV", "V", "VI", "VII"};
  static constexpr TNames kRomanLower = {"i", "ii", "iii", "iv", "v", "vi", "vii"};
  const int step = cell.Degree % 7;
  const int acc = cell.Accidental;
  if (cell.Naming == 6 && step == 6) {
    static constexpr std::array<const char*, 5> kH = {"A", "B", "H", "H#", "C#"};
    return acc >= -2 && acc <= 2 ? kH[static_cast<size_t>(acc + 2)] : "H";
  }
  const TNames& names = cell.Naming == 4    ? kSolfege
                        : cell.Naming == 9  ? kDigits
                        : cell.Naming == 10 ? kRomanUpper
                        : cell.Naming == 11 ? kRomanLower
                                            : kLetters;
  std::string text = names[static_cast<size_t>(step)];
  static constexpr std::array<const char*, 5> kAccidentals = {"bb", "b", "", "#", "##"};
  if (acc >= -2 && acc <= 2) text += kAccidentals[static_cast<size_t>(acc + 2)];
  return text;
}

void TMarkInfo::PutSet(const std::string& set_name, const std::string& spec) {
  if (spec.empty())
    sets_.erase(set_name);
  else
    sets_[set_name] = spec;
}

std::string TMarkInfo::SetSpec(const std::string& set_name) const {
  const auto it = sets_.find(set_name);
  return it == sets_.end() ? std::string() : it->second;
}

bool TMarkInfo::ClearSet(const std::string& set_name) {
  return sets_.erase(set_name) > 0;
}

}  // namespace orv
