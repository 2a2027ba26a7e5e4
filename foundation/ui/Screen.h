#pragma once

// Monitors and forms: where a window lies on the monitors and how to bring it
// back, a text describing the monitor set-up, and a font size that scales
// with the screen. Every monitor question goes through GetMonitors, whose
// source tests replace.

#include <functional>
#include <string>
#include <vector>

#include "foundation/Rect.h"

class QWidget;

namespace orv {

struct TMonitorInfo {
  int number = 0;
  bool primary = false;
  // Rectangles with right = x + width and bottom = y + height.
  TRect bounds;
  TRect work_area;
};

// The monitors in the screen's order; from the application's screens unless
// a source is installed.
std::vector<TMonitorInfo> GetMonitors();
// Installs the monitor source; an empty function restores the screens.
void SetMonitorSource(std::function<std::vector<TMonitorInfo>()> source);

// The primary monitor (the first when none is marked); a zero monitor when
// there are none.
TMonitorInfo GetPrimaryMonitor();
int PercentOfScreenWidth(int percent);
int PercentOfScreenHeight(int percent);
// "#0P=l,t,r,b@l,t,r,b;#1=..." : number, "P" for the primary, bounds and work
// area of every monitor.
std::string GetMonitorLayout();

// A window's rectangle on the desktop: the frame's position and the size.
TRect GetFormBounds(const QWidget& form);
// Share (0..100) of Rect lying in the monitors' work areas.
int GetVisiblePercentOfRect(const TRect& rect);
// The share of the control's rectangle (a window's frame) that is visible.
int GetVisiblePercent(const QWidget* control);
// Moves and if needed shrinks a form that no monitor shows to more than 97 %
// onto the monitor showing most of it; false without monitors.
bool FitFormToMonitor(QWidget* form);
// True when the control or one of its parents is a window.
bool IsOnForm(const QWidget* control);
// Left: the sum of the x of the control and of its parents below Ancestor;
// SpaceRight: what is left to the right of the control in the last parent
// reached, at least 0.
void GetOffsetInParent(const QWidget* control, const QWidget* ancestor, int& left,
                       int& space_right);
// The point size at which Text in FontName is a Fraction-th of the tallest
// monitor's height wide; 11 when it cannot be measured.
double FitFontSize(int fraction, const std::string& font_name, const std::string& text);

}  // namespace orv
