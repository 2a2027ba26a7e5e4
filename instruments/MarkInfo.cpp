#include "instruments/MarkInfo.h"

namespace orv {

void TMarkInfo::SetGrid(int rows, int first_column, int last_column) {
  rows_ = rows < 0 ? 0 : rows;
  first_ = first_column;
  last_ = last_column < first_column ? first_column - 1 : last_column;
  points_.assign(static_cast<size_t>(rows_ * (last_ - first_ + 1)), QPoint());
}

int TMarkInfo::Index(int row, int column) const {
  if (row < 1 || row > rows_ || column < first_ || column > last_) return -1;
  return (row - 1) * (last_ - first_ + 1) + (column - first_);
}

void TMarkInfo::SetCellPoint(int row, int column, QPoint point) {
  const int i = Index(row, column);
  if (i >= 0) points_[static_cast<size_t>(i)] = point;
}

QPoint TMarkInfo::CellPoint(int row, int column) const {
  const int i = Index(row, column);
  return i >= 0 ? points_[static_cast<size_t>(i)] : QPoint();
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
