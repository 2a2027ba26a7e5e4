#pragma once

#include <QRect>
#include <cstdint>
#include <string>

#include "drawing/Colors.h"

class QComboBox;
class QLabel;
class QPainter;
class QWidget;

namespace orv {

class HtmlView;

// Double buffering is Qt's own: nothing to do.
void SetDoubleBufferedTree(QWidget* control);
// Loads text into a page view.
void LoadViewerText(HtmlView* viewer, const std::string& text);
// Selects the first item whose data is value (by text: exactly text); when none
// matches, the index becomes def.
void SelectComboByObject(QComboBox* combo, int64_t value, int def);
void SelectComboByText(QComboBox* combo, const std::string& text, int def);
// Fills box with background and draws main (bold, as large as fits up to 40
// points) over sub (in the lower 35 %), both in text_color.
void DrawCaptionBox(QPainter& painter, const QRect& box, TColor background, TColor text_color,
                    const std::string& sub, const std::string& main);

// A hidden one-line notice docked at the top of parent: a page says with it
// why something stopped, stayed silent or where a file went.
QLabel* CreateNoticeLine(QWidget* parent);
// Shows text in the notice line; an empty text hides it.
void SetNoticeText(QLabel* notice, const std::string& text);

}  // namespace orv
