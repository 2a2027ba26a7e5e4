#pragma once

#include <QDir>
#include <QImage>
#include <string>

#include "drawing/ScanLines.h"

namespace orv::test {

inline TScanColor Px(const TScanLines& s, int x, int y) {
  return s.GetScanLine(y)[x];
}

inline constexpr TScanColor kRed = TScanColor::Rgba(255, 0, 0);
inline constexpr TScanColor kBlue = TScanColor::Rgba(0, 0, 255);
inline constexpr TScanColor kBlack = TScanColor::Rgba(0, 0, 0);
inline constexpr TScanColor kWhite = TScanColor::Rgba(255, 255, 255);
inline constexpr TScanColor kNone{};

// Saves a surface's bitmap as a PNG in the build folder's test output, for a
// person to look at.
inline void SaveForViewing(const TScanLines& s, const std::string& name) {
  QDir().mkpath(ORV_TEST_OUTPUT_DIR);
  s.Bitmap()->save(QString::fromStdString(std::string(ORV_TEST_OUTPUT_DIR) + "/" + name + ".png"));
}

}  // namespace orv::test
