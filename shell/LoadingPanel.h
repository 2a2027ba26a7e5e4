#pragma once

#include <QLabel>

namespace orv {

// Loading steps under way; never below 0.
extern int LoadingCount;

// LoadingCount := max(0, LoadingCount + delta); the panel is hidden at 0 and
// shown (or moved back to the middle) otherwise. Answers the new count.
int UpdateLoadingPanel(int delta);
// Shows "... loading page ..." centred at the top of the main window; nothing
// while the program starts (the splash covers the window then).
void ShowLoadingPanel();
// Hides and frees the panel.
void HideLoadingPanel();
// The panel, nil while hidden.
QLabel* LoadingPanel();

}  // namespace orv
