#pragma once

// A window's position, size and maximized state kept in a node of a settings
// file, with a short history of placements per monitor layout, so that a
// window reopens where it was last used with the monitors now attached.
//
// The position stored is that of the window's frame (its top-left corner on
// the desktop), the size that of its client area; the frame's margins are
// stored beside them ("fm": left, top, right and bottom). A restored window
// is placed by its client area (Qt's setGeometry), computed with those
// margins, so frame and client positions are never mixed, and it can be kept
// on a screen, title bar included, before the window manager has framed it.

#include <QMargins>
#include <QRect>
#include <vector>

#include "foundation/ui/Screen.h"

class QWidget;

namespace orv {

class TXMLNode;

// Where a window with the client area Client and a frame of Frame around it
// goes so that its whole frame, title bar first, lies in the work area of one
// monitor: the one sharing most with it, else the primary one. A window
// larger than that work area is made smaller when CanResize, else its
// top-left corner goes to the work area's. Without monitors Client stays.
QRect FitWindowToWorkArea(const QRect& client, const QMargins& frame,
                          const std::vector<TMonitorInfo>& monitors, bool can_resize);
// Where a window with the client area Client and a frame of Frame around it
// goes so that its title bar lies on the work area of a monitor, with at least
// a grip's width of it inside: it stays where that already holds, else it
// moves (never resized) onto the monitor sharing most with it, else the
// primary one. Without monitors Client stays.
QRect KeepTitleBarOnWorkArea(const QRect& client, const QMargins& frame,
                             const std::vector<TMonitorInfo>& monitors);
// A shown window that is not maximized and whose title bar is off the work
// areas is moved back (KeepTitleBarOnWorkArea); true when it was moved.
bool KeepWindowOnScreen(QWidget* form);
// A shown window that is not maximized and whose frame reaches off the work
// areas is moved onto one and, where larger, made as large as it
// (FitWindowToWorkArea); true when it was changed.
bool FitWindowOnScreen(QWidget* form);

// What LoadFormPlacement did (or DefaultPercent when it applied the default).
enum TPlacementResult : int {
  kPlacementNone = 0,
  kPlacementRestored = 1,
  kPlacementMaximized = 2,
  kPlacementFitted = 3,
};

// Stores the form's placement into Node (and into its history when at least
// 98 % of the form is visible); with SaveFile the document Node belongs to is
// saved. False for a nil form.
bool SaveFormPlacement(TXMLNode* node, QWidget* form, bool save_file);
// Restores the placement stored in Node, the history entry of the current
// monitor layout taking precedence; see TPlacementResult.
int LoadFormPlacement(TXMLNode* node, QWidget* form, bool fit_to_screen, int default_percent);

}  // namespace orv
