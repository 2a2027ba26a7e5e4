#pragma once

// The mark table of a neck: its rows (strings) and columns (frets or keys),
// each cell's point on the picture, and named mark sets. Parsing a mark spec
// into cells comes with the marks' drawing; a set keeps its spec text.

#include <map>
#include <string>
#include <vector>

#include <QPoint>

namespace orv {

class TMarkInfo {
 public:
  int MarkStyle = 3;
  // One row for keyboard instruments.
  bool OneRow = false;

  // Rows 1..Rows and columns First..Last.
  void SetGrid(int rows, int first_column, int last_column);
  int Rows() const { return rows_; }
  int FirstColumn() const { return first_; }
  int LastColumn() const { return last_; }
  // The picture point of cell (row, column); ignored outside the grid.
  void SetCellPoint(int row, int column, QPoint point);
  QPoint CellPoint(int row, int column) const;

  // Stores Spec under SetName ("" is the default set).
  void PutSet(const std::string& set_name, const std::string& spec);
  std::string SetSpec(const std::string& set_name) const;
  // Empties the set; answers whether it had marks.
  bool ClearSet(const std::string& set_name);

 private:
  int Index(int row, int column) const;

  int rows_ = 0;
  int first_ = 0;
  int last_ = -1;
  std::vector<QPoint> points_;
  std::map<std::string, std::string> sets_;
};

}  // namespace orv
