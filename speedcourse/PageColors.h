#pragma once

#include <string>

#include "drawing/Colors.h"

namespace orv {

// Colours of the speed course's score, pictures and module for the current
// colour scheme ($BBGGRR values), set by UpdateKvaPageColors; 0 until then.
extern TColor KvaPaperColor;
extern TColor KvaDimColor;
extern TColor KvaLineColor;
extern TColor KvaInkColor;
// In a dark scheme the score lines begin with a light strip cell (KvaStripHtml)
// of KvaStripWidth pixels; in other schemes the width is 0 and the cell empty.
extern int KvaStripWidth;
extern std::string KvaStripHtml;

// Sets the page colours for the current colour scheme (dark: IsDarkScheme).
void UpdateKvaPageColors();

// The two numbers of a text such as "120-140": digits go to A until the first
// other character after them, then to B until the next other character. A
// number too large for an int stays at the largest int.
void ParseNumberPair(const std::string& text, int& a, int& b);

}  // namespace orv
