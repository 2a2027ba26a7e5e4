#pragma once

#include <QImage>
#include <string>

namespace orv {

class TXMLNode;

// The speed bar of one class: rows for the tempos 200 down to 30, green up to
// the clean speed (or the current tempo of a running measurement), yellow up
// to the maximum speed, narrower red above it. Mode 1 has a label column,
// mode 2 none.
QImage DrawSpeedBar(int width, int row_height, int clean, int max, int current, int mode);

// The five-class picture of a value text "[H][V]c1,m1,...,c5,m5,C,P": columns
// of width C over a plot of P div 34 pixels per 5 beats per minute. A null
// image for a column width outside 1..400 or a height value outside
// 34..3400.
QImage DrawProfileSet(const std::string& values);

// The progress chart of a chart node ("C1".."C5" entries, "width", "height",
// "margin", "step_h", "paint_red"); rewrites its "~metrics" and
// "painted_red". A null image when the node gives no usable size.
QImage DrawProgressChart(TXMLNode* chart);

// The day entry of the last chart's "~metrics" under (x, y), or nil.
TXMLNode* FindChartEntry(TXMLNode* chart, int x, int y);
// The chart's "~hover" child set to the entry under (x, y); its "changed" is
// "1" when the entry under the mouse changed.
TXMLNode* UpdateChartHover(TXMLNode* chart, int x, int y);
// The days of the last chart the mouse can point at: none below two.
int ChartHoverDays(TXMLNode* chart);
// The index among them of the day the chart's "~hover" holds; -1 for none.
int ChartHoverDay(TXMLNode* chart);
// The chart's "~hover" set to day Index as pointing at that day sets it.
TXMLNode* HoverChartDay(TXMLNode* chart, int index);

}  // namespace orv
