// Draws the program's shape masks (music symbols, the neck's dotted ring,
// round dots and fingering digits) with soft edges and encodes them in the
// run-length shape text format. The output, drawing/ShapeCodes.cpp, is
// checked in; run this tool again after changing a shape:
//   shape_encoder drawing/ShapeCodes.cpp

#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

struct Shape {
  std::string constant;  // C++ name of the constant
  std::string label;     // the label in front of "="
  int width, height;
  int x0 = -1, y0 = -1;  // origin when not the centre
  std::function<void(QPainter&, int, int)> draw;
};

// A glyph outline of Text scaled to fit into W x H less a margin, centred.
QPainterPath FittedText(const QString& text, const QString& family, bool bold, double w, double h,
                        double margin) {
  QFont font(family);
  font.setPixelSize(200);
  font.setBold(bold);
  QPainterPath path;
  path.addText(0, 0, font, text);
  QRectF box = path.boundingRect();
  double scale = std::min((w - 2 * margin) / box.width(), (h - 2 * margin) / box.height());
  QTransform t;
  t.translate(w / 2, h / 2);
  t.scale(scale, scale);
  t.translate(-box.center().x(), -box.center().y());
  return t.map(path);
}

void FillText(QPainter& p, const QString& text, int w, int h, double margin = 0.5,
              const QString& family = "DejaVu Sans", bool bold = false) {
  p.fillPath(FittedText(text, family, bold, w, h, margin), Qt::black);
}

void DoubleSharp(QPainter& p, int w, int h) {
  QPen pen(Qt::black, 3.2, Qt::SolidLine, Qt::FlatCap);
  p.setPen(pen);
  p.drawLine(QPointF(4, 4), QPointF(w - 4, h - 4));
  p.drawLine(QPointF(w - 4, 4), QPointF(4, h - 4));
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  for (QPointF c : {QPointF(3.5, 3.5), QPointF(w - 3.5, 3.5), QPointF(3.5, h - 3.5),
                    QPointF(w - 3.5, h - 3.5)}) {
    p.drawRect(QRectF(c.x() - 3.2, c.y() - 3.2, 6.4, 6.4));
  }
}

void Star(QPainter& p, int w, int h) {
  QPolygonF star;
  for (int i = 0; i < 10; ++i) {
    double a = -std::numbers::pi / 2 + std::numbers::pi * i / 5;
    double r = i % 2 == 0 ? w / 2.0 : w / 5.0;
    star << QPointF(w / 2.0 + r * std::cos(a), h / 2.0 + 0.6 + r * std::sin(a));
  }
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  p.drawPolygon(star);
}

void BlackKeyName(QPainter& p, int w, int h, const QString& name) {
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  p.drawEllipse(QRectF(0.5, 0.5, w - 1, h - 1));
  p.setCompositionMode(QPainter::CompositionMode_Clear);
  QPainterPath text = FittedText(name, "DejaVu Sans", true, w, h, 8);
  p.fillPath(text, Qt::black);
}

void QuarterRest(QPainter& p, int, int) {
  QPainterPath path;
  path.moveTo(2.0, 0.8);
  path.lineTo(5.8, 5.2);
  path.quadTo(3.2, 7.2, 3.0, 8.6);
  path.lineTo(6.0, 12.6);
  path.quadTo(2.4, 11.2, 2.0, 13.0);
  path.quadTo(2.0, 14.4, 3.8, 15.4);
  p.setPen(QPen(Qt::black, 1.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
}

void DottedRing(QPainter& p, int, int) {
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  for (int hour = 0; hour < 12; ++hour) {
    double a = 2 * std::numbers::pi * hour / 12;
    QPointF c(15.5 + 13 * std::sin(a), 15.5 - 13 * std::cos(a));
    p.drawEllipse(c, 1.6, 1.6);
  }
}

void Dot(QPainter& p, int w, int h) {
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  p.drawEllipse(QRectF(0.2, 0.2, w - 0.4, h - 0.4));
}

std::vector<Shape> Shapes() {
  std::vector<Shape> shapes = {
      {"kShapeFlat18x47", "Flat18x47", 18, 47, -1, -1,
       [](QPainter& p, int w, int h) { FillText(p, QString(QChar(0x266D)), w, h); }},
      {"kShapeDoubleFlat33x47", "DoubleFlat33x47", 33, 47, -1, -1,
       [](QPainter& p, int w, int h) {
         FillText(p, QString(QChar(0x266D)) + QChar(0x266D), w, h);
       }},
      {"kShapeSharp26x43", "Sharp26x43", 26, 43, -1, -1,
       [](QPainter& p, int w, int h) { FillText(p, QString(QChar(0x266F)), w, h); }},
      {"kShapeDoubleSharp23x22", "DoubleSharp23x22", 23, 22, -1, -1, DoubleSharp},
      {"kShapeStar12x12", "Star12x12", 12, 12, -1, -1, Star},
      {"kShapeSharp9x21", "Sharp9x21", 9, 21, -1, -1,
       [](QPainter& p, int w, int h) { FillText(p, QString(QChar(0x266F)), w, h, 0.2); }},
      {"kShapeFlat8x19", "Flat8x19", 8, 19, -1, -1,
       [](QPainter& p, int w, int h) { FillText(p, QString(QChar(0x266D)), w, h, 0.2); }},
      {"kShapeBlackBb", "BlackBb", 37, 37, -1, -1,
       [](QPainter& p, int w, int h) { BlackKeyName(p, w, h, QString("B") + QChar(0x266D)); }},
      {"kShapeBlackEb", "BlackEb", 37, 37, -1, -1,
       [](QPainter& p, int w, int h) { BlackKeyName(p, w, h, QString("E") + QChar(0x266D)); }},
      {"kShapeQuarterRest", "QuarterRest", 7, 16, -1, -1, QuarterRest},
      {"kShapeNeckMask", "Mask", 31, 31, 15, 15, DottedRing},
  };
  for (int d = 7; d <= 31; d += 2) {
    std::string n = std::to_string(d);
    shapes.push_back({"kShapeDot" + n, "Dot" + n, d, d, -1, -1, Dot});
  }
  for (int digit = 0; digit <= 9; ++digit) {
    std::string n = std::to_string(digit);
    shapes.push_back(
        {"kShapeDigit" + n, "Digit" + n, 9, 13, -1, -1, [digit](QPainter& p, int w, int h) {
           QPainterPath text =
               FittedText(QString::number(digit), "Liberation Sans", true, w, h, 0.3);
           p.fillPath(text, Qt::black);
         }});
  }
  return shapes;
}

// Coverage 0..255 of every pixel.
std::vector<int> Render(const Shape& s) {
  QImage image(s.width, s.height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    s.draw(p, s.width, s.height);
  }
  std::vector<int> cover(size_t(s.width * s.height));
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) cover[size_t(y * s.width + x)] = qAlpha(image.pixel(x, y));
  return cover;
}

// 0 background, 1 foreground, 128..254 an opacity code of weight (c - 127) * 2.
int Classify(int coverage) {
  if (coverage < 6) return 0;
  if (coverage > 250) return 1;
  return std::clamp(127 + (coverage + 1) / 2, 128, 254);
}

void AppendRun(std::string& out, int n, bool foreground) {
  while (n > 0) {
    if (n >= 128) {
      out += foreground ? 'd' : 'A';
      n -= 128;
    } else if (n >= 64) {
      out += foreground ? 'c' : '@';
      n -= 64;
    } else {
      int k = std::min(n, 32);
      out += char((foreground ? 'C' : ' ') + k - 1);
      n -= k;
    }
  }
}

std::string Encode(const Shape& s) {
  std::string out = s.label + "=" + std::to_string(s.width) + "x" + std::to_string(s.height);
  if (s.x0 >= 0) out += "@" + std::to_string(s.x0) + "x" + std::to_string(s.y0);
  out += ":";
  std::vector<int> cover = Render(s);
  for (int y = 0; y < s.height; ++y) {
    int x = 0;
    while (x < s.width) {
      int kind = Classify(cover[size_t(y * s.width + x)]);
      if (kind >= 128) {
        out += char(kind);
        ++x;
        continue;
      }
      int end = x;
      while (end < s.width && Classify(cover[size_t(y * s.width + end)]) == kind) ++end;
      if (end == s.width) {
        out += kind == 1 ? 'e' : 'B';
      } else {
        AppendRun(out, end - x, kind == 1);
      }
      x = end;
    }
  }
  while (!out.empty() && out.back() == 'B') out.pop_back();
  return out;
}

std::string Literal(const std::string& code) {
  std::string out = "    \"";
  int column = 5;
  for (unsigned char c : code) {
    std::string piece;
    if (c == '"' || c == '\\') {
      piece = std::string("\\") + char(c);
    } else if (c >= 32 && c < 127) {
      piece = std::string(1, char(c));
    } else {
      char octal[8];
      std::snprintf(octal, sizeof octal, "\\%03o", c);
      piece = octal;
    }
    if (column + int(piece.size()) > 96) {
      out += "\"\n    \"";
      column = 5;
    }
    out += piece;
    column += int(piece.size());
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: shape_encoder <ShapeCodes.cpp>\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  std::string text =
      "// Generated by tools/shape_encoder.cpp; edit the shapes there and run it again.\n\n"
      "#include \"drawing/ShapeCodes.h\"\n\nnamespace orv {\n\n";
  std::string table =
      "const std::vector<NamedShapeCode>& ShippedShapeCodes() {\n"
      "  static const std::vector<NamedShapeCode> shapes = {\n";
  for (const Shape& s : Shapes()) {
    text += "const std::string_view " + s.constant + " =\n" + Literal(Encode(s)) + ";\n\n";
    table += "      {\"" + s.label + "\", " + s.constant + "},\n";
  }
  text += table + "  };\n  return shapes;\n}\n\n}  // namespace orv\n";
  QFile out(QString::fromLocal8Bit(argv[1]));
  if (!out.open(QIODevice::WriteOnly) || out.write(text.data(), qint64(text.size())) < 0) {
    std::fprintf(stderr, "shape_encoder: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
