/*
 * Loads text into page views, selects combo box items, paints a two-part caption box and runs a
 * notice line that fits its own height. The functions share no state between calls. FittingSize
 * picks the font size for both parts of the caption box. CreateNoticeLine and SetNoticeText belong
 * together: the height is refitted only for the label class that CreateNoticeLine makes.
 */
#include "shell/ModuleHelpers.h"

#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <cmath>

#include "platform/WidgetAlign.h"
#include "platform/html/HtmlView.h"
#include "shell/OrvHV.h"

namespace orv {

namespace {

constexpr int kMainStartSize = 40;

// The largest size from start down (in steps) at which text fits in
// max_width x max_height; the smallest size tried when nothing fits.
int FittingSize(QFont font, const QString& text, int start, int step, double max_width,
                double max_height) {
  // The loop ends once size is no larger than step, so a positive start never falls to 0, which is
  // no valid point size. From 40 in steps of 2 it measures 40 down to 4 and then returns 2
  // unmeasured.
  int size = start;
  while (size > step) {
    font.setPointSize(size);
    const QFontMetrics metrics(font);
    if (metrics.horizontalAdvance(text) < max_width && metrics.height() < max_height) break;
    size -= step;
  }
  return size;
}

}  // namespace

void SetDoubleBufferedTree(QWidget*) {}

void LoadViewerText(HtmlView* viewer, const std::string& text) {
  // The derived viewer is tested first because it is loaded through its own LoadMe. A null viewer
  // fails the cast and then the second test, so nothing happens.
  if (auto* page_view = dynamic_cast<TOrvHV*>(viewer)) {
    page_view->LoadMe(text);
  } else if (viewer != nullptr) {
    viewer->LoadFromString(text);
  }
}

void SelectComboByObject(QComboBox* combo, int64_t value, int def) {
  if (combo == nullptr) return;
  for (int i = 0; i < combo->count(); ++i) {
    const QVariant data = combo->itemData(i);
    // An item without data yields an invalid QVariant that converts to 0; without the isValid test
    // a search for 0 would select it.
    if (data.isValid() && data.toLongLong() == value) {
      combo->setCurrentIndex(i);
      return;
    }
  }
  // A def of -1 leaves the combo box without a selection.
  combo->setCurrentIndex(def);
}

void SelectComboByText(QComboBox* combo, const std::string& text, int def) {
  if (combo == nullptr) return;
  const QString wanted = QString::fromStdString(text);
  for (int i = 0; i < combo->count(); ++i) {
    // The comparison is case-sensitive, and the first of several equal texts wins.
    if (combo->itemText(i) == wanted) {
      combo->setCurrentIndex(i);
      return;
    }
  }
  combo->setCurrentIndex(def);
}

void DrawCaptionBox(QPainter& painter, const QRect& box, TColor background, TColor text_color,
                    const std::string& sub, const std::string& main) {
  painter.save();
  painter.fillRect(box, ToQColor(background));
  painter.setPen(ToQColor(text_color));
  // The main part takes whatever the rounded lower part leaves, so the two add up to the box. A
  // box 100 high splits into 65 and 35, and the text heights must stay below 53.3 and 32.2;
  // without sub the main text gets all 100.
  const int sub_height = sub.empty() ? 0 : static_cast<int>(std::lround(box.height() * 0.35));
  const int main_height = box.height() - sub_height;

  QFont main_font = painter.font();
  main_font.setBold(true);
  const QString main_text = QString::fromStdString(main);
  main_font.setPointSize(
      FittingSize(main_font, main_text, kMainStartSize, 2, box.width() * 0.82, main_height * 0.82));
  painter.setFont(main_font);
  painter.drawText(QRect(box.left(), box.top(), box.width(), main_height), Qt::AlignCenter,
                   main_text);

  if (!sub.empty()) {
    // The painter already carries the main font here, hence the bold is switched off again. The
    // search starts at the main size, so sub is never set larger than main.
    QFont sub_font = painter.font();
    sub_font.setBold(false);
    const QString sub_text = QString::fromStdString(sub);
    sub_font.setPointSize(FittingSize(sub_font, sub_text, main_font.pointSize(), 1,
                                      box.width() * 0.82, sub_height * 0.92));
    painter.setFont(sub_font);
    painter.drawText(QRect(box.left(), box.top() + main_height, box.width(), sub_height),
                     Qt::AlignHCenter | Qt::AlignTop, sub_text);
  }
  painter.restore();
}

namespace {

// The notice line keeps the height of its text at its width: its lines
// wrap when the text is longer than the page is wide, and follow the text
// size.
class TNoticeLine : public QLabel {
 public:
  using QLabel::QLabel;

  // The resize leads back here through resizeEvent; the comparison with the current height ends
  // that cycle. Widths of 0 or less and a label that reports no height for its width are left
  // alone.
  void FitHeight() {
    if (width() <= 0) return;
    const int needed = heightForWidth(width());
    if (needed > 0 && needed != height()) resize(width(), needed);
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    FitHeight();
  }
  // A new font or style can change how the text wraps while the width stays the same, so no resize
  // event would trigger the fit.
  void changeEvent(QEvent* event) override {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) FitHeight();
  }
};

}  // namespace

QLabel* CreateNoticeLine(QWidget* parent) {
  auto* notice = new TNoticeLine(parent);
  notice->setObjectName(QStringLiteral("lbNotice"));
  notice->setWordWrap(true);
  notice->setTextInteractionFlags(Qt::TextSelectableByMouse);
  notice->setStyleSheet(
      QStringLiteral("background: #fff4c0; color: #202020; padding: 4px 8px; font-weight: bold;"));
  SetAlign(notice, TAlign::alTop);
  notice->hide();
  return notice;
}

void SetNoticeText(QLabel* notice, const std::string& text) {
  if (notice == nullptr) return;
  notice->setText(QString::fromStdString(text));
  // Has to follow setText, since the height is measured from the text now in the label. A plain
  // QLabel still gets its text and visibility, but no fitting.
  if (auto* line = dynamic_cast<TNoticeLine*>(notice)) line->FitHeight();
  notice->setVisible(!text.empty());
}

}  // namespace orv
