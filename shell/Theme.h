#pragma once

#include "drawing/Colors.h"

class QWidget;

namespace orv {

// A control that recolours itself after a control-scheme change (page frames).
class IThemeColorChanged {
 public:
  virtual ~IThemeColorChanged() = default;
  virtual void ThemeColorChanged(int scheme) = 0;
};

// A control with its own theme handling that the walk does not enter (page
// views).
class IThemeChanged {
 public:
  virtual ~IThemeChanged() = default;
  virtual void ThemeChanged(int scheme) = 0;
};

// Colours control and its subtree with the control scheme's background and
// text (ControlSchemeColors).
void ApplyThemeToControl(QWidget* control, int scheme_index);
// Mode 2 and above leaves control and its subtree alone; mode 1 keeps the
// control's own colours but walks its children; mode 0 colours it.
void ThemeWalk(TColor background, TColor text, int scheme_index, QWidget* control);
// Mode 0 removes the control's mode; the mode is kept on the control itself.
void SetThemeMode(QWidget* control, int mode);
int GetThemeMode(const QWidget* control);

}  // namespace orv
