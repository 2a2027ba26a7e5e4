#pragma once

class QWidget;

namespace orv {

// Docking of a child in its parent, as forms place their parts: top and bottom
// children take the full width at their own height, left and right children
// the remaining height at their own width, and a client child fills what is
// left. Children of one side are placed in the order of their current
// position (top to bottom, left to right), then in creation order.
enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// Sets child's docking and arranges its parent's docked children again, now and
// whenever the parent is resized or a docked child is shown, hidden or resized.
// Spacing keeps that many pixels free around the child on all sides.
void SetAlign(QWidget* child, TAlign align, int spacing = 0);
TAlign GetAlign(const QWidget* child);

// Makes parent at least as tall as its top and bottom children together and
// the least height of its client child, so that a scroll area holding it
// scrolls down to each of them rather than letting them run past its bottom.
void KeepRoomForDocked(QWidget* parent);

// Arranges the docked children of parent at once.
void ArrangeAligned(QWidget* parent);

}  // namespace orv
