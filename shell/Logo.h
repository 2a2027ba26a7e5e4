#pragma once

#include <QImage>
#include <string>
#include <string_view>
#include <vector>

#include "drawing/Colors.h"

namespace orv {

// Draws the logo figure from a table of named proportions, in thousandths of
// the picture's height (Y) or width (X).
class TLogoMaker {
 public:
  TLogoMaker();

  // The table as "name,value" texts.
  const std::vector<std::string>& Proportions() const { return table_; }
  // The value of name: the text up to the comma must equal name; at most
  // three digits after the comma are read. 0 for an unknown name.
  int Proportion(std::string_view name) const;

  // A new picture of width x height with the figure on background
  // (clNone: fully transparent).
  QImage DrawFigure(int width, int height, TColor background) const;

 private:
  std::vector<std::string> table_;
};

// Kind 3 is the figure; other kinds give the background alone. The picture
// belongs to the caller.
QImage DrawLogo(const TLogoMaker& maker, int kind, int width, TColor background, int height);

}  // namespace orv
