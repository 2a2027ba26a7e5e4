#pragma once

// Helpers of the speed-course picture tests: pixels as colour values, PNG
// bytes back to pictures, and a chart node as the speed profile fills it.

#include <QByteArray>
#include <QImage>
#include <memory>
#include <string>

#include "drawing/Colors.h"
#include "foundation/xml/XmlNode.h"

namespace orv::test {

inline TColor PixelAt(const QImage& image, int x, int y) {
  const QRgb rgb = image.pixel(x, y);
  return RGBToColor(qRed(rgb), qGreen(rgb), qBlue(rgb));
}

inline QImage FromPng(const QByteArray& bytes) {
  QImage image;
  image.loadFromData(bytes, "PNG");
  return image;
}

// A data node holding "~chart" with class texts "C1".."C5" ("@" days) and
// the stored profile of each class under "~current".
struct ChartFixture {
  std::unique_ptr<TXMLNode> data = std::make_unique<TXMLNode>("data");
  TXMLNode* chart = data->FindNode("~chart", true);

  void SetClass(int cls, const std::string& entries, const std::string& current = {}) {
    chart->FindNode("C" + std::to_string(cls), true)->SetText(entries);
    chart->FindNode("~current > C" + std::to_string(cls), true)->SetText(current);
  }
  void SetSize(int width, int height, int step_h = 9, int margin = 4) {
    chart->SetAttrInt64("width", width);
    chart->SetAttrInt64("height", height);
    chart->SetAttrInt64("step_h", step_h);
    chart->SetAttrInt64("margin", margin);
  }
};

}  // namespace orv::test
