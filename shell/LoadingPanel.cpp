/*
 * Shows a small caption label at the top of the main form while page loads are pending.
 * UpdateLoadingPanel keeps the count and shows or hides the label, which is created on demand and
 * deleted when hidden.
 */
#include "shell/LoadingPanel.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QPointer>
#include <algorithm>

#include "foundation/AppStrings.h"
#include "foundation/ProcessState.h"
#include "shell/MainFormRef.h"

namespace orv {

int LoadingCount = 0;

namespace {

QPointer<QLabel>& PanelHolder() {
  static QPointer<QLabel> panel;
  return panel;
}

QLabel* CreatePanel(QWidget* form) {
  auto* panel = new QLabel(form);
  panel->setAutoFillBackground(true);
  QPalette palette = panel->palette();
  palette.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xFF));
  palette.setColor(QPalette::WindowText, QColor(0x00, 0x80, 0x00));
  panel->setPalette(palette);
  QFont font = panel->font();
  font.setBold(false);
  font.setItalic(false);
  font.setUnderline(false);
  panel->setFont(font);
  panel->setAlignment(Qt::AlignCenter);
  const QString caption = QString::fromStdString(Translate("... loading page ..."));
  panel->setText(caption);
  const QFontMetrics metrics(font);
  // The centred caption gets 32 pixels on each side and 8 above and below.
  panel->resize(metrics.horizontalAdvance(caption) + 64, metrics.height() + 16);
  panel->move(panel->x(), 4);
  return panel;
}

}  // namespace

QLabel* LoadingPanel() {
  return PanelHolder().data();
}

int UpdateLoadingPanel(int delta) {
  // Clamping stops a surplus decrement from cancelling a later load: 0 with -1 stays 0, so the
  // next +1 shows the panel.
  LoadingCount = std::max(0, LoadingCount + delta);
  if (LoadingCount == 0) {
    HideLoadingPanel();
  } else {
    ShowLoadingPanel();
  }
  return LoadingCount;
}

void ShowLoadingPanel() {
  if (AppStartingFlag) return;
  QWidget* form = ApplicationMainForm();
  if (form == nullptr) return;
  QLabel* panel = LoadingPanel();
  const bool created = panel == nullptr;
  if (created) {
    panel = CreatePanel(form);
    PanelHolder() = panel;
  }
  // Centred at each call, as the form's width may have changed.
  panel->move((form->width() - panel->width()) / 2, 4);
  panel->setVisible(true);
  panel->raise();
  if (created) {
    panel->repaint();
    // Pending events run here, so other handlers may even delete the panel; it must not be touched
    // afterwards.
    QCoreApplication::processEvents();
  }
}

void HideLoadingPanel() {
  QLabel* panel = LoadingPanel();
  if (panel == nullptr) return;
  panel->hide();
  // Deletion clears the QPointer, so the next show builds a new label.
  delete panel;
}

}  // namespace orv
