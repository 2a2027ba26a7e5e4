#pragma once

class QToolButton;

namespace orv {

// The size, from Points (the button's own size when 0) down to 6 points, in
// which the button's caption stays whole in its button.
int FittingPoints(const QToolButton* button, int points);

}  // namespace orv
