#include "drawing/TextSizedIndicators.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <algorithm>

#include "drawing/FocusMark.h"

namespace orv {
namespace {

// The indicator's side in parts of the text's line height.
constexpr int kIndicatorPartsOfLine = 2;
constexpr int kIndicatorParts = 3;
// The room between indicator and text in parts of the line height.
constexpr int kSpacingParts = 4;

class TTextSizedIndicatorStyle : public QProxyStyle {
 public:
  TTextSizedIndicatorStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

  int pixelMetric(PixelMetric metric, const QStyleOption* option,
                  const QWidget* widget) const override {
    const int base = QProxyStyle::pixelMetric(metric, option, widget);
    if (widget == nullptr) return base;
    const int line = widget->fontMetrics().height();
    switch (metric) {
      case PM_IndicatorWidth:
      case PM_IndicatorHeight:
      case PM_ExclusiveIndicatorWidth:
      case PM_ExclusiveIndicatorHeight:
        return std::max(base, line * kIndicatorPartsOfLine / kIndicatorParts);
      case PM_CheckBoxLabelSpacing:
      case PM_RadioButtonLabelSpacing:
        return std::max(base, line / kSpacingParts);
      default:
        return base;
    }
  }

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    // The keyboard's mark round the whole button, in place of the style's
    // faint frame round its text.
    if (element == PE_FrameFocusRect && qobject_cast<const QAbstractButton*>(widget) != nullptr) {
      DrawFocusMark(*painter, widget->rect());
      return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
  }
};

}  // namespace

void UseTextSizedIndicator(QAbstractButton* button) {
  if (button == nullptr) return;
  auto* style = new TTextSizedIndicatorStyle;
  // The button owns its style: the style goes with it.
  style->setParent(button);
  button->setStyle(style);
}

}  // namespace orv
