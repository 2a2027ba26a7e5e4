#pragma once

// A window's position, size and maximized state kept in a node of a settings
// file, with a short history of placements per monitor layout, so that a
// window reopens where it was last used with the monitors now attached.

class QWidget;

namespace orv {

class TXMLNode;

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
