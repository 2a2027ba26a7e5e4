#pragma once

// Helpers of the page-view tests: a shown view of a fixed size, pixel search
// and mouse input on its viewport.

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QTest>

#include <memory>
#include <string>

#include "platform/html/HtmlView.h"

namespace orv::test {

inline std::unique_ptr<HtmlView> MakeView(int width = 640, int height = 480) {
  auto view = std::make_unique<HtmlView>();
  view->resize(width, height);
  view->show();
  (void)QTest::qWaitForWindowExposed(view.get());
  return view;
}

inline QImage Grab(HtmlView& view) {
  view.RepaintNow();
  return view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

inline bool Near(QRgb a, QRgb b, int tolerance = 8) {
  return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
         std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// The bounding box of every pixel of one colour; empty when there is none.
inline QRect ColorBox(const QImage& image, QColor color) {
  QRect box;
  const QRgb wanted = color.rgb();
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (Near(image.pixel(x, y), wanted, 2)) box = box.united(QRect(x, y, 1, 1));
    }
  }
  return box;
}

inline void SaveOutput(const QImage& image, const QString& name) {
  QDir().mkpath(ORV_TEST_OUTPUT_DIR);
  image.save(QString(ORV_TEST_OUTPUT_DIR) + "/" + name);
}

inline QByteArray PngBytes(int width, int height, QColor color) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

inline void MoveTo(HtmlView& view, QPoint pos) {
  QMouseEvent move(QEvent::MouseMove, pos, view.viewport()->mapToGlobal(pos), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(view.viewport(), &move);
}

}  // namespace orv::test
