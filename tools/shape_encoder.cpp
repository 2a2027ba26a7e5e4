// Draws the program's shape masks (music symbols, the neck's dotted ring,
// round dots and fingering digits) with soft edges and encodes them in the
// run-length shape text format. The output, drawing/ShapeCodes.cpp, is
// checked in; run this tool again after changing a shape:
//   shape_encoder drawing/ShapeCodes.cpp

#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Builds a list of masks, each with a callback that paints it, and turns them into C++ source.
// Render runs the callback on a transparent image and keeps the alpha as coverage, Encode turns
// that row by row into run and opacity characters, and Literal wraps the characters as a string
// literal. Shapes with a fixed size paint straight into their box; the symbols start as outlines
// in free units, which Fitted scales to two heights. The fonts need the application object, so
// main creates it before asking for the shapes.
struct Shape {
  std::string constant;  // C++ name of the constant
  std::string label;     // the label in front of "="
  int width, height;
  // Encode writes an origin when x0 is 0 or more; -1 leaves it out.
  int x0 = -1, y0 = -1;  // origin when not the centre
  // Gets the painter and the box size. The colour painted is lost, as Render reads the alpha
  // alone.
  std::function<void(QPainter&, int, int)> draw;
};

// A glyph outline of Text scaled to fit into W x H less a margin, centred.
QPainterPath FittedText(const QString& text, const QString& family, bool bold, double w, double h,
                        double margin) {
  QFont font(family);
  // The outline is rescaled below, so this size does not set the result.
  font.setPixelSize(200);
  font.setBold(bold);
  QPainterPath path;
  path.addText(0, 0, font, text);
  QRectF box = path.boundingRect();
  // The tighter side decides, so the glyph keeps its proportions. A digit in 9 x 13 with margin
  // 0.3 has 8.4 x 12.4 to fit into.
  double scale = std::min((w - 2 * margin) / box.width(), (h - 2 * margin) / box.height());
  QTransform t;
  // Qt applies these steps to a point last one first: the glyph's centre moves to (0, 0), is
  // scaled there, and then moves to the centre of the box.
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
  // Four squares thicken the ends of the cross. Each reaches 3.2 to either side of a centre 3.5
  // from the edges, so it starts 0.3 inside the box.
  for (QPointF c : {QPointF(3.5, 3.5), QPointF(w - 3.5, 3.5), QPointF(3.5, h - 3.5),
                    QPointF(w - 3.5, h - 3.5)}) {
    p.drawRect(QRectF(c.x() - 3.2, c.y() - 3.2, 6.4, 6.4));
  }
}

void Star(QPainter& p, int w, int h) {
  QPolygonF star;
  // Ten corners in steps of 36 degrees from the top, outer and inner in turn. At a width of 12 the
  // radii are 6 and 2.4.
  for (int i = 0; i < 10; ++i) {
    double a = -std::numbers::pi / 2 + std::numbers::pi * i / 5;
    double r = i % 2 == 0 ? w / 2.0 : w / 5.0;
    // The top point reaches the full radius but the two lowest about 0.81 of it, so 0.6 moves the
    // star down to balance it. In 12 x 12 it spans y from 0.6 to about 11.5.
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
  // From here painting erases, so the name becomes a transparent hole in the disc whatever the
  // brush. The mode need not be restored, because Render makes a new painter for each shape.
  p.setCompositionMode(QPainter::CompositionMode_Clear);
  QPainterPath text = FittedText(name, "DejaVu Sans", true, w, h, 8);
  p.fillPath(text, Qt::black);
}

// The coordinates are fixed for the 7 x 16 box this shape is listed with. Changing that size means
// redrawing the path, as the size arguments are ignored.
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
    // Runs clockwise from the top: hour 0 is at (15.5, 2.5), hour 3 at (28.5, 15.5). The outermost
    // edge is 15.5 + 13 + 1.6 = 30.1, just inside the 31 pixels of the mask.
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

// --- Music symbols, fingering letters and arrows in two sizes -------------------
//
// Each is one filled outline in free units; it is scaled to the height of its
// size and its width follows from its proportions.

// The music font's outlines are an input of this tool only; the program draws
// the encoded shapes. At a pixel size of 400 one staff space is 100 units.
constexpr double kSpace = 100;

QString MusicFontFamily() {
  // The lambda runs on the first call and its result is kept, so the font is loaded once however
  // many glyphs are asked for.
  static const QString family = [] {
    QDir root("/usr/share/lilypond");
    for (const QString& version : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
      QString file = root.filePath(version + "/fonts/otf/emmentaler-20.otf");
      int id = QFontDatabase::addApplicationFont(file);
      // A negative id means the file could not be loaded, and the search goes on with the next
      // version folder. The first one that loads wins.
      if (id >= 0) return QFontDatabase::applicationFontFamilies(id).value(0);
    }
    std::fprintf(stderr, "shape_encoder: the music font is missing (install lilypond-fonts)\n");
    // Ends the whole tool. main has not opened its output by then, so an existing file stays as it
    // was.
    std::exit(1);
  }();
  return family;
}

// Glyph outlines of the music font, by code point.
enum MusicGlyph : char16_t {
  // These codes lie in Unicode's private use area, so they have a meaning in this font alone;
  // another music font may draw something else for them.
  kGlyphTrebleClef = 0xE085,
  kGlyphBassClef = 0xE083,
  kGlyphTabClef = 0xE08F,
  kGlyphWholeHead = 0xE0E8,
  kGlyphHalfHead = 0xE0E9,
  kGlyphQuarterHead = 0xE0EA,
  kGlyphWholeRest = 0xE000,
  kGlyphHalfRest = 0xE001,
  kGlyphQuarterRest = 0xE008,
  kGlyphEighthRest = 0xE00B,
  kGlyphSixteenthRest = 0xE00C,
  kGlyphEighthFlagUp = 0xE0D2,
  kGlyphSixteenthFlagUp = 0xE0D3,
  kGlyphEighthFlagDown = 0xE0DA,
  kGlyphSixteenthFlagDown = 0xE0DB,
  kGlyphStaccato = 0xE04A,
  kGlyphAccent = 0xE048,
  kGlyphTenuto = 0xE04D,
  kGlyphFermata = 0xE039,
};

// The point is the glyph's origin on the baseline, which lets Note hang a flag on the end of a
// stem. As y grows downwards, heights above the baseline are negative.
QPainterPath Music(char16_t code, QPointF at = {}) {
  QFont font(MusicFontFamily());
  font.setPixelSize(400);
  QPainterPath path;
  path.addText(at, font, QString(QChar(code)));
  return path;
}

QPainterPath Letters(const QString& text, bool bold = true, const QString& family = "DejaVu Sans") {
  QFont font(family);
  // The same pixel size as in Music, so that TempoNote can join letters and notes without scaling
  // either.
  font.setPixelSize(400);
  font.setBold(bold);
  QPainterPath path;
  path.addText(0, 0, font, text);
  return path;
}

QPainterPath Box(double x0, double y0, double x1, double y1) {
  QPainterPath path;
  path.addRect(QRectF(QPointF(x0, y0), QPointF(x1, y1)));
  return path;
}

// Turns a centre line into an outline that can be filled, since symbols are painted by filling and
// never by a pen.
QPainterPath Stroke(const QPainterPath& line, double width, Qt::PenCapStyle cap = Qt::RoundCap) {
  QPainterPathStroker stroker;
  stroker.setWidth(width);
  stroker.setCapStyle(cap);
  stroker.setJoinStyle(Qt::RoundJoin);
  return stroker.createStroke(line);
}

QPainterPath Round(QPointF centre, double r) {
  QPainterPath path;
  path.addEllipse(centre, r, r);
  return path;
}

// A quarter, eighth or sixteenth note (or a half note with the half head),
// the stem up on the head's right or down on its left.
QPainterPath Note(char16_t head, int flags, bool up) {
  QPainterPath path = Music(head);
  double width = path.boundingRect().width();
  // With a staff space of 100 units the stem is 13 wide and 350 long.
  const double stem = 0.13 * kSpace, length = 3.5 * kSpace;
  if (up) {
    // The stem's right edge is flush with the head's width. It runs from y = -350 to -20, stopping
    // short of the baseline so that its end stays within the side of the head.
    path = path.united(Box(width - stem, -length, width, -0.2 * kSpace));
    // The flag's origin is the outer end of the stem at its left edge. One flag gives the eighth
    // glyph, any higher number the sixteenth glyph.
    if (flags > 0)
      path = path.united(
          Music(flags == 1 ? kGlyphEighthFlagUp : kGlyphSixteenthFlagUp, {width - stem, -length}));
  } else {
    path = path.united(Box(0, 0.2 * kSpace, stem, length));
    if (flags > 0)
      path = path.united(
          Music(flags == 1 ? kGlyphEighthFlagDown : kGlyphSixteenthFlagDown, {0, length}));
  }
  return path;
}

QPainterPath TempoNote() {
  QPainterPath path = Note(kGlyphQuarterHead, 0, true);
  QPainterPath equals = Letters("=", false);
  QRectF e = equals.boundingRect(), n = path.boundingRect();
  // Subtracting the sign's own left edge and centre cancels the offsets its font gives it. It ends
  // up 60 units right of the note, centred 140 above the baseline.
  equals.translate(n.right() + 0.6 * kSpace - e.left(), -1.4 * kSpace - e.center().y());
  return path.united(equals);
}

// Thick bar, thin bar and two dots; the end sign is its mirror image.
QPainterPath Repeat(bool begin) {
  // One unit is a staff space, so the bars are four spaces high and the dots sit in the middle of
  // the second and third space.
  QPainterPath path = Box(0, 0, 0.5, 4)
                          .united(Box(0.8, 0, 0.95, 4))
                          .united(Round({1.45, 1.5}, 0.25))
                          .united(Round({1.45, 2.5}, 0.25));
  // Mirroring moves the outline to negative x, which does no harm because Fitted places it by its
  // bounding box.
  if (!begin) path = QTransform(-1, 0, 0, 1, 0, 0).map(path);
  return path;
}

// The bracket over the bars of an ending: its start with the number, or its end.
QPainterPath Volta(bool begin) {
  QPainterPath line;
  if (begin) {
    line.moveTo(0, 2);
    line.lineTo(0, 0);
    line.lineTo(3, 0);
  } else {
    line.moveTo(0, 0);
    line.lineTo(3, 0);
    line.lineTo(3, 2);
  }
  // Flat caps end the leg exactly at y = 2; round ones would lengthen it and change the scale
  // Fitted works out.
  QPainterPath path = Stroke(line, 0.16, Qt::FlatCap);
  if (begin) {
    QPainterPath number = Letters("1.", true);
    QRectF b = number.boundingRect();
    // Makes the number 1.2 units high, against a bracket leg of 2.
    double scale = 1.2 / b.height();
    number = QTransform::fromScale(scale, scale).map(number);
    // Scaling about (0, 0) also moved the box, so it is measured again before the number is
    // placed. Its top goes to 0.4, clear of the line, whose lower edge is at 0.08.
    b = number.boundingRect();
    number.translate(0.35 - b.left(), 0.4 - b.top());
    path = path.united(number);
  }
  return path;
}

// A head pointing up at (0, 0) with its base at y = Depth, Width across.
QPainterPath Head(double width, double depth) {
  QPainterPath path;
  path.moveTo(0, 0);
  path.lineTo(width / 2, depth);
  path.lineTo(-width / 2, depth);
  path.closeSubpath();
  return path;
}

// The long thin arrow of a strum across the strings.
QPainterPath Strum(bool up) {
  QPainterPath line;
  line.moveTo(0, 0.2);
  line.lineTo(0, 1.0);
  // The shaft starts at 0.2 while the head is 0.24 deep. The overlap of 0.04 joins them without a
  // gap.
  QPainterPath path = Stroke(line, 0.05, Qt::FlatCap).united(Head(0.2, 0.24));
  if (!up) path = QTransform(1, 0, 0, -1, 0, 0).map(path);
  return path;
}

QPainterPath Slide(bool up) {
  QPainterPath line;
  // y grows downwards, so a slide up starts at 0.8 on the left and ends at 0 on the right.
  line.moveTo(0, up ? 0.8 : 0);
  line.lineTo(1.3, up ? 0 : 0.8);
  return Stroke(line, 0.14);
}

// A string pulled up: a curve rising into an arrow head.
QPainterPath Bend() {
  QPainterPath line;
  line.moveTo(0, 1.3);
  line.quadTo(0.55, 1.3, 0.6, 0.3);
  // The curve ends at y = 0.3, inside the head that covers 0 to 0.34 there, so the two join into
  // one outline.
  return Stroke(line, 0.1, Qt::FlatCap).united(Head(0.38, 0.34).translated(0.6, 0));
}

// A broad arrow pointing up, turned a quarter turn Turns times clockwise.
QPainterPath Arrow(int turns) {
  QPainterPath path = Head(1, 0.5).united(Box(-0.2, 0.45, 0.2, 1));
  // With y pointing down, a positive angle turns clockwise: 0 up, 1 right, 2 down, 3 left. The
  // direction names in Symbols follow this order.
  return QTransform().rotate(90.0 * turns).map(path);
}

struct Symbol {
  std::string name;
  // Pixels, margin included. The width is not given, since Fitted derives it from the outline.
  int small, large;  // heights of the two sizes
  std::function<QPainterPath()> outline;
};

std::vector<Symbol> Symbols() {
  std::vector<Symbol> symbols = {
      {"TrebleClef", 21, 47, [] { return Music(kGlyphTrebleClef); }},
      {"BassClef", 11, 25, [] { return Music(kGlyphBassClef); }},
      {"TabClef", 21, 43, [] { return Music(kGlyphTabClef); }},
      {"WholeHead", 7, 13, [] { return Music(kGlyphWholeHead); }},
      {"HalfHead", 7, 13, [] { return Music(kGlyphHalfHead); }},
      {"QuarterHead", 7, 13, [] { return Music(kGlyphQuarterHead); }},
  };
  const struct {
    const char* name;
    char16_t head;
    int flags;
  } notes[] = {{"Half", kGlyphHalfHead, 0},
               {"Quarter", kGlyphQuarterHead, 0},
               {"Eighth", kGlyphQuarterHead, 1},
               {"Sixteenth", kGlyphQuarterHead, 2}};
  for (const auto& n : notes) {
    // Copied so that the lambdas hold their own values: they run after this function has returned,
    // when the local table is gone.
    char16_t head = n.head;
    int flags = n.flags;
    symbols.push_back({std::string(n.name) + "NoteUp", 21, 43,
                       [head, flags] { return Note(head, flags, true); }});
    symbols.push_back({std::string(n.name) + "NoteDown", 21, 43,
                       [head, flags] { return Note(head, flags, false); }});
  }
  const std::vector<Symbol> more = {
      {"WholeRest", 4, 7, [] { return Music(kGlyphWholeRest); }},
      {"HalfRest", 5, 8, [] { return Music(kGlyphHalfRest); }},
      {"QuarterRestMusic", 15, 31, [] { return Music(kGlyphQuarterRest); }},
      {"EighthRest", 11, 21, [] { return Music(kGlyphEighthRest); }},
      {"SixteenthRest", 15, 31, [] { return Music(kGlyphSixteenthRest); }},
      {"EighthFlagUp", 11, 25, [] { return Music(kGlyphEighthFlagUp); }},
      {"EighthFlagDown", 11, 25, [] { return Music(kGlyphEighthFlagDown); }},
      {"SixteenthFlagUp", 13, 29, [] { return Music(kGlyphSixteenthFlagUp); }},
      {"SixteenthFlagDown", 13, 29, [] { return Music(kGlyphSixteenthFlagDown); }},
      {"Staccato", 4, 6, [] { return Music(kGlyphStaccato); }},
      {"Accent", 7, 13, [] { return Music(kGlyphAccent); }},
      {"Tenuto", 3, 4, [] { return Music(kGlyphTenuto); }},
      {"Fermata", 9, 19, [] { return Music(kGlyphFermata); }},
      {"TempoNote", 13, 27, TempoNote},
      {"RepeatBegin", 21, 43, [] { return Repeat(true); }},
      {"RepeatEnd", 21, 43, [] { return Repeat(false); }},
      {"VoltaBegin", 13, 25, [] { return Volta(true); }},
      {"VoltaEnd", 13, 25, [] { return Volta(false); }},
      {"StrumUp", 21, 43, [] { return Strum(true); }},
      {"StrumDown", 21, 43, [] { return Strum(false); }},
      {"HammerOn", 13, 25, [] { return Letters("H"); }},
      {"PullOff", 13, 25, [] { return Letters("P"); }},
      {"SlideUp", 13, 25, [] { return Slide(true); }},
      {"SlideDown", 13, 25, [] { return Slide(false); }},
      {"Bend", 13, 25, Bend},
  };
  // The order of this list is also the order of the constants and table rows in the generated
  // file.
  symbols.insert(symbols.end(), more.begin(), more.end());
  for (const char* letter : {"A", "B", "C", "D", "E", "F", "G", "T", "i", "m", "a", "p"}) {
    QString text = QString::fromLatin1(letter);
    // The name becomes part of a C++ constant: "E" gives LetterE and "i" gives Fingeri, so the
    // small size of the latter ends up as kShapeFingeriSmall.
    std::string name =
        std::isupper(letter[0]) ? std::string("Letter") + letter : std::string("Finger") + letter;
    symbols.push_back({name, 13, 25, [text] { return Letters(text); }});
  }
  const char* directions[] = {"Up", "Right", "Down", "Left"};
  // The number of quarter turns indexes the names, so the two have to stay in step.
  for (int turns = 0; turns < 4; ++turns)
    symbols.push_back(
        {std::string("Arrow") + directions[turns], 13, 25, [turns] { return Arrow(turns); }});
  return symbols;
}

// Outline scaled to Height less a half-pixel margin and centred in its box.
Shape Fitted(const std::string& name, int height, const QPainterPath& outline) {
  const double margin = 0.5;
  QRectF box = outline.boundingRect();
  // The height alone sets the scale, and the width follows from it.
  double scale = (height - 2 * margin) / box.height();
  // A repeat sign is 1.7 x 4 units. At height 21 the scale is 20 / 4 = 5, and the width is 1.7 * 5
  // + 1 = 9.5, rounded up to 10. Rounding up keeps the margin, and 3 is the least width for very
  // thin outlines.
  int width = std::max(3, int(std::ceil(box.width() * scale + 2 * margin)));
  QTransform t;
  t.translate(width / 2.0, height / 2.0);
  t.scale(scale, scale);
  t.translate(-box.center().x(), -box.center().y());
  QPainterPath path = t.map(outline);
  // The path is already in pixels and is captured by value, so the callback ignores the size it is
  // given and outlives the outline passed in.
  return {"kShape" + name, name, width, height, -1, -1, [path](QPainter& p, int, int) {
            p.fillPath(path, Qt::black);
          }};
}

void AddSymbols(std::vector<Shape>& shapes) {
  for (const Symbol& s : Symbols()) {
    // Built once and shared by both sizes, which therefore differ in scale and not in form.
    QPainterPath outline = s.outline();
    // The default odd-even rule would leave holes where contours overlap; the winding rule fills
    // such places when the contours run the same way.
    outline.setFillRule(Qt::WindingFill);
    shapes.push_back(Fitted(s.name + "Small", s.small, outline));
    shapes.push_back(Fitted(s.name + "Large", s.large, outline));
  }
}

std::vector<Shape> Shapes() {
  std::vector<Shape> shapes = {
      {"kShapeFlat18x47", "Flat18x47", 18, 47, -1, -1,
       [](QPainter& p, int w, int h) { FillText(p, QString(QChar(0x266D)), w, h); }},
      {"kShapeDoubleFlat33x47", "DoubleFlat33x47", 33, 47, -1, -1,
       [](QPainter& p, int w, int h) {
         // Both flats are one text, so they are scaled together and keep the font's spacing.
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
  // Odd diameters from 7 to 31, thirteen dots in all. An odd size has a middle pixel, so the dot
  // is centred on a pixel and not between two.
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
  AddSymbols(shapes);
  return shapes;
}

// Coverage 0..255 of every pixel.
std::vector<int> Render(const Shape& s) {
  QImage image(s.width, s.height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    // The inner block ends the painter before the pixels are read below.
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
  // Nearly empty and nearly full pixels are snapped to plain background and foreground, which
  // keeps runs from breaking up at faint edges.
  if (coverage < 6) return 0;
  if (coverage > 250) return 1;
  // Two coverage steps share one code: 128 gives 127 + 64 = 191, which stands for a weight of 128.
  // The range 6 to 250 maps to 130 to 252, so a code never collides with the run letters, which
  // are below 128.
  return std::clamp(127 + (coverage + 1) / 2, 128, 254);
}

// Splits a run into pieces of 128, 64 and at most 32 pixels. A foreground run of 100 becomes "c"
// for 64, "b" for 32 and "F" for 4. A run of 0 adds nothing.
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
      // Lengths 1 to 32 map to space to "?" for background and to "C" to "b" for foreground. The
      // letters from "@" to "B" and from "c" to "e" are taken by the longer runs and the
      // rest-of-row codes.
      out += char((foreground ? 'C' : ' ') + k - 1);
      n -= k;
    }
  }
}

std::string Encode(const Shape& s) {
  std::string out = s.label + "=" + std::to_string(s.width) + "x" + std::to_string(s.height);
  // The neck mask is the one shape with an origin, so its text starts with "Mask=31x31@15x15:".
  if (s.x0 >= 0) out += "@" + std::to_string(s.x0) + "x" + std::to_string(s.y0);
  out += ":";
  std::vector<int> cover = Render(s);
  for (int y = 0; y < s.height; ++y) {
    int x = 0;
    while (x < s.width) {
      int kind = Classify(cover[size_t(y * s.width + x)]);
      // A partly covered pixel takes one character of its own; equal neighbours are not merged
      // into a run.
      if (kind >= 128) {
        out += char(kind);
        ++x;
        continue;
      }
      int end = x;
      while (end < s.width && Classify(cover[size_t(y * s.width + end)]) == kind) ++end;
      // A run that reaches the edge needs no length. Two background, four foreground and three
      // background pixels in a row of 9 give "!FB". Runs never cross into the next row.
      if (end == s.width) {
        out += kind == 1 ? 'e' : 'B';
      } else {
        AppendRun(out, end - x, kind == 1);
      }
      x = end;
    }
  }
  while (!out.empty() && out.back() == 'B') out.pop_back();
  // Fully blank rows at the bottom have been dropped with the other trailing "B" codes, so a
  // reader has to take whatever is absent at the end as background. The colon of the header stops
  // the trimming for an empty picture.
  return out;
}

std::string Literal(const std::string& code) {
  std::string out = "    \"";
  int column = 5;
  // Unsigned, because opacity codes are above 127: 130 prints as \202, while a negative char would
  // widen to a long octal number.
  for (unsigned char c : code) {
    std::string piece;
    if (c == '"' || c == '\\') {
      piece = std::string("\\") + char(c);
    } else if (c >= 32 && c < 127) {
      piece = std::string(1, char(c));
    } else {
      char octal[8];
      // Three digits are the most an octal escape can take, so a digit that follows in the code is
      // not swallowed by it.
      std::snprintf(octal, sizeof octal, "\\%03o", c);
      piece = octal;
    }
    // The break falls between whole pieces, so an escape is never cut in two. The compiler joins
    // the adjacent literals again, and the column restarts at 5 for the four spaces and the quote.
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
  // Qt reads this while the application object is built, so the order of these two lines matters.
  // No display is needed then.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  std::string text =
      "// Generated by tools/shape_encoder.cpp; edit the shapes there and run it again.\n\n"
      "#include \"drawing/ShapeCodes.h\"\n\nnamespace orv {\n\n";
  std::string table =
      "const std::vector<NamedShapeCode>& ShippedShapeCodes() {\n"
      "  static const std::vector<NamedShapeCode> shapes = {\n";
  // One pass fills both texts, so each constant has its table row, in the same order.
  for (const Shape& s : Shapes()) {
    text += "const std::string_view " + s.constant + " =\n" + Literal(Encode(s)) + ";\n\n";
    table += "      {\"" + s.label + "\", " + s.constant + "},\n";
  }
  text += table + "  };\n  return shapes;\n}\n\n}  // namespace orv\n";
  QFile out(QString::fromLocal8Bit(argv[1]));
  // Opening empties the file, which is why the complete text is ready before this point.
  if (!out.open(QIODevice::WriteOnly) || out.write(text.data(), qint64(text.size())) < 0) {
    std::fprintf(stderr, "shape_encoder: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
