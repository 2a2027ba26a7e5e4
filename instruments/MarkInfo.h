#pragma once

// The mark table of a neck: its rows (strings) and columns (frets or keys),
// one cell per position with the mark placed there and its point on the
// picture, and named mark sets. A set keeps its spec text.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <QPoint>

#include "drawing/ScanTypes.h"

namespace orv {

// One position's mark.
struct TMarkCell {
  int Kind = 0;  // 0 none; 1..4 shapes; 7 cross; 8 dot; 10 question mark
  TScanColor ColorD = TScanColor::Rgba(255, 255, 255);  // fill colour
  QPoint Point;                                         // where it is drawn
  uint8_t Alpha = 255;
  std::string Label;    // up to 7 characters
  std::string SetName;  // up to 7 characters
  int Naming = 3;       // naming system: 2 no name, 1 the label
  int Degree = -1;      // diatonic step 0..6 of the note, -1 none
  int Accidental = 0;   // -2..+2
  uint8_t Flags = 0;    // 1 larger label, 2 highlight box
};

class TMarkInfo {
 public:
  int MarkStyle = 3;
  // One row for keyboard instruments.
  bool OneRow = false;

  // Rows 1..Rows and columns First..Last, every cell empty.
  void SetGrid(int rows, int first_column, int last_column);
  int Rows() const { return rows_; }
  int FirstColumn() const { return first_; }
  int LastColumn() const { return last_; }
  // The picture point of cell (row, column); ignored outside the grid.
  void SetCellPoint(int row, int column, QPoint point);
  QPoint CellPoint(int row, int column) const;
  // The cell of a position; nil outside the grid.
  TMarkCell* GetCell(int row, int column);
  const TMarkCell* GetCell(int row, int column) const;
  // The text written on a mark: "?" for kind 10; nothing for kinds 6 and
  // above, naming 2 or no degree; the label unless empty ("()" is no text);
  // else the step's name in the cell's naming system with its accidental.
  std::string GetMarkName(const TMarkCell& cell) const;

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
  std::vector<TMarkCell> cells_;
  std::map<std::string, std::string> sets_;
};

}  // namespace orv
