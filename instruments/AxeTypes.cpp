/*
 * Builds the base view with a generated object name and a zero-sized buffer, which needs a real
 * size before rendering.
 */
#include "instruments/AxeTypes.h"

#include "foundation/UniqueNames.h"

namespace orv {

TKroAxe::TKroAxe(QWidget* parent) : QWidget(parent), BackBuffer(0, 0, QImage::Format_ARGB32) {
  setObjectName(QString::fromStdString("Axe" + NextUniqueName()));
}

TKroAxe::~TKroAxe() = default;

}  // namespace orv
