#pragma once

// The order in which Tab walks a group of controls.

#include <vector>

class QWidget;

namespace orv {

// Tab walks Stops one after the other in the order given, at the place in
// their window's focus chain where the first of them to be walked stood
// before: a row of controls made right to left is walked as it reads.
// Where nothing before that place takes the keyboard, they follow the first
// given where it stands. Null entries and controls that take no keyboard
// (a separator) are left out.
void TabWalksInOrder(const std::vector<QWidget*>& stops);

}  // namespace orv
