#pragma once

// The mark table of a neck: its rows (strings) and columns (frets or keys),
// one cell per position with the mark placed there and its point on the
// picture, and named mark sets applied in the order they were stored. Mark
// specs are short texts of groups ("P3.5FcDy" places a yellow circle on
// string 3, fret 5); they also carry bends, finger overlays and a scale.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <QPoint>

#include "drawing/ScanTypes.h"

namespace orv {

class TAxe;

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
  // One row for keyboard instruments: cells are addressed by key alone.
  bool OneRow = false;
  // The neck that owns the table (notes, bends, fingers), or nil.
  TAxe* Owner = nullptr;

  // Rows 1..Rows and columns First..Last, every cell empty.
  void SetGrid(int rows, int first_column, int last_column);
  int Rows() const { return rows_; }
  int FirstColumn() const { return first_; }
  int LastColumn() const { return last_; }
  // The picture point of cell (row, column); ignored outside the grid.
  void SetCellPoint(int row, int column, QPoint point);
  QPoint CellPoint(int row, int column) const;
  // The cell of a position; nil outside the grid. In one-row mode the row
  // is ignored.
  TMarkCell* GetCell(int row, int column);
  const TMarkCell* GetCell(int row, int column) const;
  // The text written on a mark: "?" for kind 10; nothing for kinds 6 and
  // above, naming 2 or no degree; the label unless empty ("()" is no text);
  // else the step's name in the cell's naming system with its accidental.
  std::string GetMarkName(const TMarkCell& cell) const;

  // The style of new marks: shape 3, white, opaque, sharps, this naming.
  void InitMarkStyle(int naming);
  // Stores Spec under Name, replacing that set in its place; "*" drops every
  // set and stores Spec under the empty name. An empty Spec does nothing.
  void PutMarkSet(const std::string& name, const std::string& spec);
  std::string SetSpec(const std::string& name) const;
  // Empties the cells the set placed ("*": every cell) and, unless KeepLine,
  // drops the set. Answers whether a cell changed.
  bool ClearMarkSet(const std::string& name, bool keep_line = false);
  // Parses every stored set in order.
  void ApplyMarkSets();
  // Places the marks of one spec for the set Name.
  void ParseMarks(const std::string& name, std::string_view spec);
  const std::string& DirectiveText() const { return directive_text_; }
  bool ScaleOn() const { return scale_on_ != 0; }

  // The colour of a one-character colour code (case-insensitive); false
  // for an unknown code.
  static bool ColorOfCode(char code, TScanColor& color);

 private:
  // The group a spec is building: a position and what the mark looks like.
  struct TGroup {
    int Numbers[3] = {0, 0, 0};
    int NumberCount = 0;
    int Shape = 3;
    uint8_t Flags = 0;
    std::string Label;
  };
  struct TStyle {
    uint8_t Alpha = 255;
    TScanColor ColorD = TScanColor::Rgba(255, 255, 255);
    int Shape = 3;
    int Naming = 3;
    int16_t Transpose = 0;
    bool Sharps = true;
  };

  int Index(int row, int column) const;
  int NoteAt(int row, int column) const;
  bool IsValidPosition(int row, int column) const;
  void ApplyToken(char letter, std::string_view text, const std::string& name, TGroup& group);
  void CommitMark(const std::string& name, TGroup& group);
  void ApplyDirective(std::string_view text);
  void ClearScale();
  void FillScale(const std::string& name, int shape);
  void PressFingers();

  int rows_ = 0;
  int first_ = 0;
  int last_ = -1;
  std::vector<TMarkCell> cells_;
  std::vector<std::string> sets_;  // "M" + name + "=" + spec
  TStyle style_;
  int scale_on_ = 0;
  int scale_key_ = 0;
  int scale_sharps_ = 0;
  int scale_type_ = 0;
  std::string chord_text_;
  std::string directive_text_;
};

}  // namespace orv
