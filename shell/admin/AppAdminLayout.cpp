// The owner's views as the course administrators arrange them: adoption of
// the views, paint boxes and timer, layouts, painter mouse actions, the menu
// bar text and the rating panel.

#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <cmath>

#include "drawing/Painter.h"
#include "foundation/UiWords.h"
#include "platform/WidgetAlign.h"
#include "platform/html/HtmlView.h"
#include "shell/admin/AppAdmin.h"
#include "shell/admin/AppNavigation.h"

namespace orv {

namespace {

// Arranges the widgets of an owner window and routes paint and mouse input between them and two
// painters. CreateMenuBar finds the HTML view, paint boxes and timer among the owner's children,
// so that ArrangeLayout has something to place. ArrangeLayout works by a layout code kept in
// LayoutCache, from which OwnerNotify replays it for the current window size. Mouse events pass
// from PaintBoxEvent to PainterMouseAction, where a painter may answer with a link that HandleLink
// then carries out.
bool IsMenuName(const QObject* box) {
  const std::string name = box->objectName().toLower().toStdString();
  return name.find("menu") != std::string::npos || name.find("navi") != std::string::npos;
}

// A two-digit layout value read as a fraction.
double LayoutRatio(int value) {
  // Pairs such as 34 are read as numerator and denominator, 3/4 = 0.75, not as 34 percent. 20
  // stands apart with 0.4, and values not listed are percentages, so 50 gives 0.5.
  switch (value) {
    case 15:
      return 1.0 / 5;
    case 16:
      return 1.0 / 6;
    case 18:
      return 1.0 / 8;
    case 34:
      return 3.0 / 4;
    case 35:
      return 3.0 / 5;
    case 38:
      return 3.0 / 8;
    case 45:
      return 4.0 / 5;
    case 56:
      return 5.0 / 6;
    case 58:
      return 5.0 / 8;
    case 78:
      return 7.0 / 8;
    case 20:
      return 0.4;
    default:
      return value / 100.0;
  }
}

// A size of 0 leaves the widget's own size alone, which suits alClient. The vertical flag tells
// which dimension a positive size sets. A null widget is skipped, so callers may pass views that
// were not found.
void ShowAligned(QWidget* widget, TAlign align, int size_or_zero, bool vertical) {
  if (widget == nullptr) return;
  // The new side first: a resize re-arranges by the side the widget has.
  SetAlign(widget, align);
  if (size_or_zero > 0) {
    if (vertical)
      widget->resize(widget->width(), size_or_zero);
    else
      widget->resize(size_or_zero, widget->height());
  }
  widget->show();
}

void Hide(QWidget* widget) {
  if (widget != nullptr) widget->hide();
}

}  // namespace

// ---- adoption ----

void TAppAdmin::CreateMenuBar() {
  QWidget* owner = OwnerWidget();
  if (owner == nullptr) return;
  for (QObject* component : owner->findChildren<QObject*>()) {
    if (auto* view = dynamic_cast<HtmlView*>(component)) {
      // The first HTML view found is kept, also across repeated calls, while a later box with a
      // menu name replaces an earlier MenuPaintBox.
      if (!HtmlViewer) HtmlViewer = view;
    } else if (auto* box = dynamic_cast<TPaintBox*>(component)) {
      if (IsMenuName(box)) {
        MenuPaintBox = box;
        box->OnPaint = [this](QPainter& canvas) { PaintPainters(&canvas); };
        box->removeEventFilter(this);
        box->installEventFilter(this);
      } else if (!PaintBox) {
        PaintBox = box;
        // A paint handler already set on this box stays, unlike that of the menu box, which is
        // replaced.
        if (!box->OnPaint) box->OnPaint = [this](QPainter& canvas) { PaintPainters(&canvas); };
        box->installEventFilter(this);
      }
    } else if (auto* timer = dynamic_cast<QTimer*>(component)) {
      // A named timer of the page is the administrator's; unnamed timers
      // belong to the page's own workings.
      if (!Timer && !timer->objectName().isEmpty() && timer->parent() == owner) {
        // Keeping the first timer also stops a second call from connecting OnTimer again, which
        // would run it twice per timeout.
        Timer = timer;
        QObject::connect(timer, &QTimer::timeout, this, [this] { OnTimer(); });
        timer_connected_ = true;
      }
    }
  }
}

bool TAppAdmin::PaintBoxEvent(QObject* watched, QEvent* event) {
  if (watched != PaintBox && watched != MenuPaintBox) return false;
  int kind = 0;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      kind = 1;
      break;
    case QEvent::MouseMove:
      kind = 2;
      break;
    case QEvent::MouseButtonRelease:
      kind = 3;
      break;
    default:
      // Leaving here for other event types is what makes the cast to QMouseEvent below valid.
      return false;
  }
  const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
  std::string link;
  PainterMouseAction(watched, pos.x(), pos.y(), kind, "", link);
  // False lets the box go on to handle the event itself, even when a painter used it.
  return false;
}

// ---- layout ----

void TAppAdmin::OwnerNotify() {
  // Code 1 skips the test for an unchanged layout. A resize needs that, because the sizes are
  // computed from the owner's current width and height.
  ArrangeLayout(1, 0, 0);
}

// In layout 3, value serves portrait and value2 landscape; layouts 8 and 13 read value alone. A
// zero value2 takes over value, so (3, 10, 0) means 10 percent in both orientations.
void TAppAdmin::ArrangeLayout(uint8_t layout, int value, int value2) {
  if (value2 == 0) value2 = value;
  const bool portrait = IsPortrait();
  if (layout == 1) {
    layout = LayoutCache.Code;
    value = LayoutCache.Value;
    value2 = LayoutCache.Value2;
    LayoutCache.Portrait = portrait;
  } else {
    const TLayoutCache wanted{portrait, layout, value, value2};
    // Orientation is part of the comparison, so the same request after a rotation is carried out
    // again.
    if (LayoutCache.Portrait == wanted.Portrait && LayoutCache.Code == wanted.Code &&
        LayoutCache.Value == wanted.Value && LayoutCache.Value2 == wanted.Value2)
      return;
    // Stored before the owner is checked, so a layout requested without an owner is still there
    // for a later code 1.
    LayoutCache = wanted;
  }
  QWidget* owner = OwnerWidget();
  if (owner == nullptr) return;
  const int width = owner->width();
  const int height = owner->height();
  switch (layout) {
    case 3:
      Hide(PaintBox);
      // The menu strip is a percentage of the owner's height: 10 at a height of 800 gives 80
      // pixels.
      if (MenuPaintBox)
        ShowAligned(MenuPaintBox, TAlign::alTop, height * (portrait ? value : value2) / 100, true);
      ShowAligned(HtmlViewer, TAlign::alClient, 0, true);
      break;
    case 4:
    case 5:
      Hide(MenuPaintBox);
      Hide(PaintBox);
      ShowAligned(HtmlViewer, TAlign::alClient, 0, true);
      // Codes 4 and 5 differ only here: 5 also shows SideView, while 4 leaves it as it is.
      if (layout == 5 && SideView) SideView->show();
      break;
    case 6:
      Hide(MenuPaintBox);
      Hide(HtmlViewer);
      Hide(SideView);
      ShowAligned(PaintBox, TAlign::alClient, 0, true);
      break;
    case 8:
      Hide(MenuPaintBox);
      if (PaintBox && HtmlViewer) {
        // A negative value is a percentage and a positive one pixels: at a height of 600, -40
        // gives 240. With 0 the box keeps its present height.
        ShowAligned(PaintBox, TAlign::alTop, value < 0 ? height * (-value) / 100 : value, true);
        ShowAligned(HtmlViewer, TAlign::alClient, 0, true);
      }
      break;
    case 11:
      Hide(MenuPaintBox);
      if (HtmlViewer) {
        // The third is taken from the view's own parent, which need not be the owner, since
        // CreateMenuBar also searches nested children.
        QWidget* parent = HtmlViewer->parentWidget();
        if (portrait)
          ShowAligned(HtmlViewer, TAlign::alBottom, parent->height() / 3, true);
        else
          ShowAligned(HtmlViewer, TAlign::alRight, parent->width() / 3, false);
      }
      ShowAligned(PaintBox, TAlign::alClient, 0, true);
      break;
    case 13:
      Hide(MenuPaintBox);
      // With one of the two missing, neither is moved. In portrait, 34 at a height of 800 gives
      // the box the top 600 pixels; in landscape the share is taken from the width.
      if (PaintBox && HtmlViewer) {
        if (portrait)
          ShowAligned(PaintBox, TAlign::alTop, RoundEven(LayoutRatio(value) * height), true);
        else
          ShowAligned(PaintBox, TAlign::alLeft, RoundEven(LayoutRatio(value) * width), false);
        ShowAligned(HtmlViewer, TAlign::alClient, 0, true);
      }
      break;
    default:
      break;
  }
  // An unknown code moves no widget but still gets here, and it stays in the cache.
  if (OverlayPainter) OverlayPainter->Invalidate();
}

// ---- painters ----

void TAppAdmin::PainterMouseAction(QObject*, int x, int y, int kind, const std::string& text,
                                   std::string& link) {
  link.clear();
  // The menu is asked first because PaintPainters draws it last, on top of the overlay. The
  // overlay gets the event only when the menu returned no link.
  if (MenuPainter && MenuPainter->Enabled) MenuPainter->MouseAction(x, y, link, text, kind);
  if (link.empty() && OverlayPainter && OverlayPainter->Enabled)
    OverlayPainter->MouseAction(x, y, link, text, kind);
  if (link.empty()) return;
  HandleLink(link);
  CallRefreshPanels();
}

void TAppAdmin::PaintPainters(QPainter* canvas) {
  if (OverlayPainter && OverlayPainter->Enabled) OverlayPainter->Paint(canvas);
  if (MenuPainter && MenuPainter->Enabled) MenuPainter->Paint(canvas);
}

void TAppAdmin::RefreshPanels() {
  if (PaintBox && PaintBox->isVisible()) PaintBox->update();
  if (OverlayPainter) OverlayPainter->Invalidate();
}

void TAppAdmin::CallRefreshPanels() {
  RefreshPanels();
}

void TAppAdmin::RepaintMenuBar(TAppNavigation*) {
  if (MenuPainter && MenuPainter->Enabled) MenuPainter->Invalidate();
}

bool TAppAdmin::GoBack() {
  // The overlay gets the first chance to cancel; only if it declines does the navigation step
  // back.
  if (OverlayPainter && OverlayPainter->HandleCancel()) return true;
  if (Navigation != nullptr) return Navigation->GoBack();
  return false;
}

void TAppAdmin::PaintMenuBar(TPainter* item) {
  if (item == nullptr || Navigation == nullptr) return;
  TNavigationNode* node = Navigation->GetCurrentNode();
  if (node == nullptr) return;
  const std::string bar = node->GetPathText("bar_text") + node->GetPathText("bar_text2");
  // Only the first bar splits: "Scales|C major" gives two lines. Without a bar, substr takes the
  // whole text as the first line.
  const size_t split = bar.find('|');
  const std::string first = bar.substr(0, split);
  const std::string second = split == std::string::npos ? std::string() : bar.substr(split + 1);
  const TRect box = MenuPainter ? MenuPainter->BoxRect : item->BoxRect;
  const int margin = RoundEven(box.Height() * 0.03);
  const int width = box.Width() - 2 * margin;
  const int parts = second.empty() ? 1 : 2;
  // With a height of 100 the margin is 3 and two lines get (100 - 6) / 2 = 47 each, centred 26 and
  // 73 below the top.
  const int part_height = (box.Height() - 2 * margin) / parts;
  // The size fitted to this fixed sample caps the result, and both lines then share the smallest
  // size found.
  int size = item->FitFontSize("App Title", width, RoundEven(box.Height() / 2.0));
  size = std::min(size, item->FitFontSize(first, width, part_height));
  if (!second.empty()) size = std::min(size, item->FitFontSize(second, width, part_height));
  // Kind 9 items carry their text beside a symbol: the lines start at the left.
  const bool left = item->Dock == 9;
  const int x = left ? box.left + margin : (box.left + box.right) / 2;
  const TClockAnchor anchor = left ? 3 : 0;
  TRect drawn;
  item->DrawText(first, size, item->TextColor, TPoint{x, box.top + margin + part_height / 2},
                 anchor, false, drawn);
  if (!second.empty())
    item->DrawText(second, size, item->TextColor,
                   TPoint{x, box.top + margin + part_height + part_height / 2}, anchor, false,
                   drawn);
}

void TAppAdmin::GetBackButtonStyle(TPainter*, uint8_t& kind, bool& flag, int, int& shape) {
  flag = false;
  // Without navigation, kind and shape keep what the caller passed in.
  if (Navigation == nullptr) return;
  if (Navigation->IsAtHome()) {
    kind = 2;
    shape = 0;
  } else {
    kind = 1;
    shape = 9;
  }
}

void TAppAdmin::ShowRatingPanel(TPainter* panel, const std::string& title) {
  // Eight children are needed: title, caption and the buttons for ratings 0 to 5 at indexes 2 to
  // 7.
  if (panel == nullptr || panel->GetChildCount() < 8) return;
  for (TPainter* child : panel->Children()) child->SetVisible(true);
  panel->SetVisible(true);
  const std::string key = GetRatingKey();
  const int current = GetRating(key);
  panel->GetChild(0)->Text = title;
  panel->GetChild(1)->Text = GetRatingCaption();
  for (int n = 0; n <= 5; ++n) {
    TPainter* button = panel->GetChild(2 + n);
    // The button's state: 2 marked, 1 open, 0 the heading button.
    button->OwnerValue = n == 0 ? 0 : (n <= current ? 2 : 1);
    button->TextColor = TScanColor::FromValue(0xFF000000);
    button->Text = RatingText(n);
    // HandleLink and ExecuteCommand bring this link to RatingCommand, which stores n under the key
    // and shows the panel again.
    button->Link = "cmd:rating." + key + "=" + std::to_string(n);
  }
  if (auto* veil = dynamic_cast<TAppVeil*>(panel->Parent)) veil->ShowChild(panel);
}

}  // namespace orv
