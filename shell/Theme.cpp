/*
 * Recolours a widget and its descendants through their palettes. ApplyThemeToControl looks up the
 * scheme's two colours and ThemeWalk goes down the tree, a parent before its children; the mode
 * stored on a widget and the widget's class decide whether it is coloured here, recolours itself
 * or ends the descent. The child palettes are pinned before a widget's own is changed, as Qt would
 * otherwise pass the new colours down.
 */
#include "shell/Theme.h"

#include <QPalette>
#include <QVariant>
#include <QWidget>
#include <exception>
#include <string>

#include "drawing/DrawGrid.h"
#include "foundation/DebugLog.h"

namespace orv {

namespace {

const char* const kThemeModeProperty = "orv_theme_mode";

const QPalette::ColorRole kRoles[] = {QPalette::Window,     QPalette::Base, QPalette::Button,
                                      QPalette::WindowText, QPalette::Text, QPalette::ButtonText};
const QPalette::ColorGroup kGroups[] = {QPalette::Active, QPalette::Inactive, QPalette::Disabled};

// Qt hands a parent's palette down to children that have none of their own:
// the children keep their present colours as their own first, so that what
// the walk leaves alone keeps its colours.
void PinChildPalettes(QWidget* control) {
  for (QObject* child : control->children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    if (widget == nullptr || widget->testAttribute(Qt::WA_SetPalette)) continue;
    QPalette palette = widget->palette();
    for (QPalette::ColorGroup group : kGroups) {
      // Setting a role to the colour it already shows still has an effect: Qt takes from the
      // parent just the roles that a palette has not set itself.
      for (QPalette::ColorRole role : kRoles)
        palette.setColor(group, role, palette.color(group, role));
    }
    widget->setPalette(palette);
  }
}

void ColourControl(QWidget* control, TColor background, TColor text) {
  PinChildPalettes(control);
  QPalette palette = control->palette();
  const QColor back = ToQColor(background);
  const QColor fore = ToQColor(text);
  palette.setColor(QPalette::Window, back);
  palette.setColor(QPalette::Base, back);
  palette.setColor(QPalette::Button, back);
  // A disabled control's text stays greyed: half way from the text colour to
  // the background.
  const QColor greyed = ToQColor(BlendColors(text, background, 0.5));
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    // This sets the role in all colour groups, the disabled one included, so the greyed colour has
    // to follow it.
    palette.setColor(role, fore);
    palette.setColor(QPalette::Disabled, role, greyed);
  }
  control->setPalette(palette);
  control->setAutoFillBackground(true);
  control->update();
}

// Colours one control; false when the walk stops at it.
bool ThemeOne(TColor background, TColor text, int scheme_index, QWidget* control) {
  // Tested first, so a control that also implements IThemeColorChanged gets ThemeChanged alone.
  if (auto* view = dynamic_cast<IThemeChanged*>(control)) {
    view->ThemeChanged(scheme_index);
    return false;
  }
  if (auto* grid = dynamic_cast<TOrvDrawGrid*>(control)) {
    grid->SetColor(background);
    return false;
  }
  ColourControl(control, background, text);
  // Called after the general colours are in place, so that what the control sets on itself here is
  // not overwritten by them.
  if (auto* frame = dynamic_cast<IThemeColorChanged*>(control))
    frame->ThemeColorChanged(scheme_index);
  return true;
}

}  // namespace

void ThemeWalk(TColor background, TColor text, int scheme_index, QWidget* control) {
  if (control == nullptr) return;
  try {
    const int mode = GetThemeMode(control);
    if (mode >= 2) return;
    if (mode == 0 && !ThemeOne(background, text, scheme_index, control)) return;
  } catch (const std::exception& e) {
    // A failure is logged and the walk goes on to this control's children, so one failing control
    // does not leave the rest uncoloured.
    LogException(std::string("ThemeWalk: ") + e.what());
  } catch (...) {
    LogException("ThemeWalk");
  }
  for (QObject* child : control->children()) {
    if (auto* widget = qobject_cast<QWidget*>(child))
      ThemeWalk(background, text, scheme_index, widget);
  }
}

void ApplyThemeToControl(QWidget* control, int scheme_index) {
  TColor background;
  TColor text;
  ControlSchemeColors(scheme_index, background, text);
  ThemeWalk(background, text, scheme_index, control);
}

void SetThemeMode(QWidget* control, int mode) {
  if (control == nullptr) return;
  // An invalid QVariant removes a dynamic property, and GetThemeMode then reads 0 from the missing
  // one.
  control->setProperty(kThemeModeProperty, mode == 0 ? QVariant() : QVariant(mode));
}

int GetThemeMode(const QWidget* control) {
  if (control == nullptr) return 0;
  return control->property(kThemeModeProperty).toInt();
}

}  // namespace orv
