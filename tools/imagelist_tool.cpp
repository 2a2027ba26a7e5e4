// Renders SVG icons into the stored form of an image list.
// Usage: imagelist_tool <output> <width> <height> <icon.svg>...

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>
#include <cstdlib>

#include "drawing/CompressedImageList.h"

// Draws each icon onto its own transparent picture of the given size and adds it to one list in
// argument order; the output file is opened after the last icon, so an unreadable one ends the run
// before an existing file is touched.
int main(int argc, char* argv[]) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: imagelist_tool <output> <width> <height> <icon.svg>...\n");
    return 2;
  }
  // Has to be set before the application object exists, since Qt picks its platform plugin there;
  // "offscreen" needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
  orv::TCompressedImageList list("list", width, height);
  for (int i = 4; i < argc; ++i) {
    QSvgRenderer svg(QString::fromLocal8Bit(argv[i]));
    if (!svg.isValid()) {
      std::fprintf(stderr, "imagelist_tool: cannot read %s\n", argv[i]);
      return 1;
    }
    QImage picture(width, height, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter, QRectF(0, 0, width, height));
    // Finishes the drawing before the list reads the picture.
    painter.end();
    list.Add(picture);
  }
  QFile out(QString::fromLocal8Bit(argv[1]));
  if (!out.open(QIODevice::WriteOnly) || out.write(list.WriteData()) < 0) {
    std::fprintf(stderr, "imagelist_tool: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
