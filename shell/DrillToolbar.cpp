/*
 * Arranges the drill toolbar by the drill's "toolbar_item" option, which is read afresh on each
 * layout. For a view, SetToolbarItemButtons stores the drill that LayoutDrillToolbar later needs;
 * for a toolbar, LoadToolbarFrames stores it and goes on to ShowToolbarItem. Item 0 hides the
 * toolbar's panel, and 1 to 5 choose a frame.
 */
#include "shell/DrillToolbar.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "foundation/xml/XmlNode.h"
#include "platform/WidgetAlign.h"
#include "shell/Frame.h"

namespace orv {

namespace {

// Raises a Tag for the life of a scope.
class TagRaised {
 public:
  // Counting instead of setting a flag lets scopes nest, and the destructor restores Tag on early
  // returns too.
  explicit TagRaised(int& tag) : tag_(tag) { ++tag_; }
  ~TagRaised() { --tag_; }
  TagRaised(const TagRaised&) = delete;
  TagRaised& operator=(const TagRaised&) = delete;

 private:
  int& tag_;
};

}  // namespace

// Without a drill or options the answer is 1, the same as for a missing entry.
int ToolbarItemOf(TDrillData* drill) {
  TXMLNode* options = drill != nullptr ? drill->GetLocalOptions() : nullptr;
  return options != nullptr ? options->GetPathInt("toolbar_item", 1) : 1;
}

void LayoutDrillToolbar(TDrillView* view) {
  if (view == nullptr || view->Drill == nullptr) return;
  TagRaised raised(view->Tag);
  QWidget* panel = view->ToolbarPanel;
  if (panel == nullptr) return;
  if (!view->ToolbarPanelUsed) {
    panel->hide();
    return;
  }
  panel->resize(GetToolbarPanelWidth(), panel->height());
  panel->show();
  // Aligning comes before the strip is placed, because its corner position is computed from the
  // panel's size.
  ArrangeAligned(panel->parentWidget());
  QWidget* strip = view->NoteInput;
  if (strip == nullptr) return;
  const int side = view->ReferenceControl != nullptr ? view->ReferenceControl->height() : 0;
  if (ToolbarItemOf(view->Drill) == 0) {
    strip->resize(strip->width(), side);
    SetAlign(strip, TAlign::alBottom);
    strip->show();
    strip->update();
    view->SetNoteInputMode(0);
  } else {
    SetAlign(strip, TAlign::alNone);
    // A square in the panel's bottom right corner: a 384 by 600 panel with side 24 puts it at 360,
    // 576.
    strip->setGeometry(panel->width() - side, panel->height() - side, side, side);
    strip->show();
    strip->update();
    view->SetNoteInputMode(4);
  }
}

void SetToolbarItemButtons(TDrillView* view, TDrillData* drill) {
  if (view == nullptr) return;
  // Stored even when null, which makes LayoutDrillToolbar return at once.
  view->Drill = drill;
  if (drill == nullptr) return;
  TagRaised raised(view->Tag);
  const int item = ToolbarItemOf(drill);
  for (int i = 1; i <= 5; ++i) {
    QAbstractButton* button = view->ToolbarButtons[static_cast<size_t>(i - 1)];
    if (button == nullptr) continue;
    button->setCheckable(true);
    button->setChecked(item == i);
  }
}

void LoadToolbarFrames(TDrillToolbar* toolbar, TDrillData* drill) {
  if (toolbar == nullptr) return;
  toolbar->Drill = drill;
  if (toolbar->SetupFrames) toolbar->SetupFrames->LoadDrill(drill);
  ShowToolbarItem(toolbar);
}

void ShowToolbarItem(TDrillToolbar* toolbar) {
  if (toolbar == nullptr || toolbar->Drill == nullptr || toolbar->Panel == nullptr) return;
  QWidget* panel = toolbar->Panel;
  const int item = ToolbarItemOf(toolbar->Drill);
  if (item == 0) {
    panel->hide();
    return;
  }
  QWidget* parent = panel->parentWidget();
  // Directly in a frame the panel takes the width itself; elsewhere its parent gets the width and
  // the panel fills it.
  if (dynamic_cast<TOrvFrame*>(parent) != nullptr) {
    panel->setGeometry(0, panel->y(), GetToolbarPanelWidth(), panel->height());
    SetAlign(panel, TAlign::alLeft);
  } else {
    if (parent != nullptr) parent->resize(GetToolbarPanelWidth(), parent->height());
    SetAlign(panel, TAlign::alClient);
  }
  panel->show();
  for (int i = 1; i <= 5; ++i) {
    QWidget* frame = toolbar->ItemFrames[static_cast<size_t>(i - 1)];
    if (frame == nullptr || i == item) continue;
    frame->hide();
  }
  // An item above 5 leaves the panel shown with the frames hidden.
  if (item >= 1 && item <= 5) {
    if (QWidget* frame = toolbar->ItemFrames[static_cast<size_t>(item - 1)]) {
      // Qt hides a widget when its parent changes, so show() must follow.
      if (frame->parentWidget() != panel) frame->setParent(panel);
      SetAlign(frame, TAlign::alClient);
      frame->show();
    }
  }
}

// A fifth of the screen within 200 to 400: 1920 gives 384, 800 gives 200, 2560 gives 400. Without
// a screen the width 0 gives 200.
int ToolbarPanelWidthFor(int screen_width) {
  return std::clamp(screen_width / 5, 200, 400);
}

int GetToolbarPanelWidth() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return ToolbarPanelWidthFor(screen != nullptr ? screen->geometry().width() : 0);
}

}  // namespace orv
