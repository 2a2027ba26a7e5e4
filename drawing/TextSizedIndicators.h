#pragma once

// Check boxes and radio buttons whose box or circle grows with their text,
// and whose keyboard mark is the one the drawn controls show: the style's
// own indicator stays a few pixels beside large text, and its focus frame
// hardly shows.

class QAbstractButton;

namespace orv {

// Gives Button (a check box or a radio button) an indicator as large as its
// text makes it, at every text size it takes later, and the plain keyboard
// mark round the whole button.
void UseTextSizedIndicator(QAbstractButton* button);

}  // namespace orv
