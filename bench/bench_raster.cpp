// Anti-aliased lines, polygons, discs, rings, capsules and round rectangles on
// a 1600 x 400 surface: our rasteriser against QPainter's raster engine drawing
// the same shapes with the same smoothing. QPainter draws on a premultiplied
// image, its fast path (on an opaque surface the bytes equal ours). Prints each
// primitive's time ratio (ours / QPainter), the medians with repetitions.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchRatios.h"
#include "drawing/ScanLines.h"

namespace {

// These sizes bound the random scene as well as both images, so changing them moves the shapes
// too.
constexpr int kWidth = 1600, kHeight = 400;
constexpr int kCapsuleRadius = 10;
constexpr orv::TScanColor kEdge = orv::TScanColor::Rgba(20, 20, 120);
constexpr orv::TScanColor kFill = orv::TScanColor::Rgba(230, 160, 40);
// Must stay the same RGB values as kEdge and kFill, or the two sides no longer draw the same
// picture.
const QColor kQEdge(20, 20, 120), kQFill(230, 160, 40);

struct Scene {
  std::vector<QLineF> lines;
  std::vector<std::vector<QPoint>> polygons;
  std::vector<QPoint> circles;
  std::vector<QRect> rects;
  std::vector<QLine> capsules;
};

// Built on the first call and shared by both sides, so a pair of benchmarks draws identical
// shapes. The fixed seed repeats the scene between runs. One generator feeds the loops in turn, so
// changing an early count shifts the shapes that follow.
const Scene& TheScene() {
  static const Scene scene = [] {
    Scene s;
    std::mt19937 random(42);
    std::uniform_real_distribution<double> x(0, kWidth), y(0, kHeight);
    for (int i = 0; i < 200; ++i) s.lines.emplace_back(x(random), y(random), x(random), y(random));
    // Centres keep 40 pixels from the borders and offsets reach at most 40, so polygon corners and
    // capsule ends lie within 0 to 1600 by 0 to 400. A capsule's radius can still carry it past
    // the border.
    std::uniform_int_distribution<int> cx(40, kWidth - 40), cy(40, kHeight - 40), d(-40, 40);
    for (int i = 0; i < 50; ++i) {
      QPoint c(cx(random), cy(random));
      std::vector<QPoint> poly;
      for (int k = 0; k < 5; ++k) poly.emplace_back(c.x() + d(random), c.y() + d(random));
      s.polygons.push_back(poly);
    }
    for (int i = 0; i < 50; ++i) s.circles.emplace_back(cx(random), cy(random));
    for (int i = 0; i < 50; ++i) s.rects.emplace_back(cx(random) - 40, cy(random) - 30, 80, 60);
    for (int i = 0; i < 50; ++i) {
      QPoint a(cx(random), cy(random));
      s.capsules.emplace_back(a, a + QPoint(d(random), d(random)));
    }
    return s;
  }();
  return scene;
}

// The image is declared first because Create needs it already constructed. The destructor body
// runs before the members are destroyed, so the registry is cleared while the surface and its
// image still exist.
struct Surfaces {
  QImage image{kWidth, kHeight, QImage::Format_ARGB32};
  std::unique_ptr<orv::TScanLines> ours = orv::TScanLines::Create(image);
  Surfaces() { image.fill(Qt::white); }
  ~Surfaces() { orv::ScanLinesRegistry().clear(); }
};

// The painter is declared after the image and so is destroyed first, which ends painting while its
// device still exists.
struct Painter {
  QImage image{kWidth, kHeight, QImage::Format_ARGB32_Premultiplied};
  QPainter p;
  Painter() {
    image.fill(Qt::white);
    p.begin(&image);
    p.setRenderHint(QPainter::Antialiasing);
  }
};

// Pixel centres are at integer coordinates for us and at +0.5 for QPainter.
QPointF Centre(QPoint p) {
  return QPointF(p) + QPointF(0.5, 0.5);
}

void BM_LineAA_Ours(benchmark::State& state) {
  Surfaces s;
  for (auto _ : state)
    for (const QLineF& l : TheScene().lines) s.ours->LineAA(l.x1(), l.y1(), l.x2(), l.y2(), kEdge);
}
void BM_LineAA_QPainter(benchmark::State& state) {
  Painter q;
  q.p.setPen(QPen(kQEdge, 1));
  for (auto _ : state)
    for (const QLineF& l : TheScene().lines) q.p.drawLine(l.translated(0.5, 0.5));
}

// Our polygon fills pixel centres without smoothing and strokes its edges
// anti-aliased; so does the peer.
void BM_Polygon_Ours(benchmark::State& state) {
  Surfaces s;
  // Points are converted before the timed loop, so the conversion doesn't count as drawing time.
  std::vector<std::vector<orv::TPoint>> polys;
  for (const auto& poly : TheScene().polygons) {
    polys.emplace_back();
    for (QPoint p : poly) polys.back().push_back({p.x(), p.y()});
  }
  for (auto _ : state)
    for (const auto& poly : polys) s.ours->Polygon(poly, kEdge, kFill);
}
void BM_Polygon_QPainter(benchmark::State& state) {
  Painter q;
  std::vector<std::vector<QPointF>> polys;
  for (const auto& poly : TheScene().polygons) {
    polys.emplace_back();
    for (QPoint p : poly) polys.back().push_back(Centre(p));
  }
  const QPen edge(kQEdge, 1);
  const QBrush fill(kQFill);
  for (auto _ : state) {
    for (const auto& poly : polys) {
      // A single drawPolygon would apply one smoothing setting to both fill and edge, hence two
      // passes. The state changes between them are part of the peer's measured time.
      q.p.setRenderHint(QPainter::Antialiasing, false);
      q.p.setPen(Qt::NoPen);
      q.p.setBrush(fill);
      // Random corners can make the outline cross itself; drawPolygon's default odd-even rule
      // leaves areas enclosed twice unfilled.
      q.p.drawPolygon(poly.data(), int(poly.size()));
      q.p.setRenderHint(QPainter::Antialiasing, true);
      q.p.setPen(edge);
      q.p.setBrush(Qt::NoBrush);
      q.p.drawPolygon(poly.data(), int(poly.size()));
    }
  }
}

void BM_Disc_Ours(benchmark::State& state) {
  Surfaces s;
  for (auto _ : state)
    for (QPoint c : TheScene().circles) s.ours->FillCircle({c.x(), c.y()}, 30, kFill);
}
void BM_Disc_QPainter(benchmark::State& state) {
  Painter q;
  q.p.setPen(Qt::NoPen);
  q.p.setBrush(kQFill);
  // For a centre at x = 100 this spans 100.5 - 29.5 = 71 to 130, so the disc's extremes fall on
  // pixel boundaries.
  for (auto _ : state)
    for (QPoint c : TheScene().circles) q.p.drawEllipse(Centre(c), 29.5, 29.5);
}

void BM_Circle_Ours(benchmark::State& state) {
  Surfaces s;
  for (auto _ : state)
    for (QPoint c : TheScene().circles) s.ours->DrawCircle({c.x(), c.y()}, 2, 30, kEdge, kFill);
}
void BM_Circle_QPainter(benchmark::State& state) {
  Painter q;
  // The pen straddles the outline: radius 29 with width 2 inks from 28 to 30, giving the outer
  // radius 30 passed to DrawCircle.
  q.p.setPen(QPen(kQEdge, 2));
  q.p.setBrush(kQFill);
  for (auto _ : state)
    for (QPoint c : TheScene().circles) q.p.drawEllipse(Centre(c), 29, 29);
}

void BM_Capsule_Ours(benchmark::State& state) {
  Surfaces s;
  const int r = kCapsuleRadius;
  for (auto _ : state)
    for (const QLine& l : TheScene().capsules)
      s.ours->DrawCapsule(l.x1(), l.y1(), r, l.x2(), l.y2(), r, kEdge, kFill, 1, 0);
}
// The peer fills and edges the same outline, made once beforehand.
void BM_Capsule_QPainter(benchmark::State& state) {
  Painter q;
  QPainterPathStroker stroker;
  // The stroker takes the full width, so a radius of 10 becomes 20.
  stroker.setWidth(2 * kCapsuleRadius);
  stroker.setCapStyle(Qt::RoundCap);
  std::vector<QPainterPath> outlines;
  for (const QLine& l : TheScene().capsules) {
    QPainterPath line(Centre(l.p1()));
    // Both random offsets can be 0; the tiny shift keeps such a line from having zero length, so
    // the stroker still has a segment to cap.
    line.lineTo(Centre(l.p2()) + QPointF(0.001, 0));
    // Simplifying merges overlapping parts of the stroke, so the edge pen doesn't trace contours
    // inside the capsule.
    outlines.push_back(stroker.createStroke(line).simplified());
  }
  q.p.setPen(QPen(kQEdge, 1));
  q.p.setBrush(kQFill);
  for (auto _ : state)
    for (const QPainterPath& outline : outlines) q.p.drawPath(outline);
}

void BM_RoundRect_Ours(benchmark::State& state) {
  Surfaces s;
  // Right and bottom are computed as exclusive edges: left 100 and width 80 give 180, whereas
  // QRect::right() would return 179.
  for (auto _ : state)
    for (const QRect& r : TheScene().rects)
      s.ours->DrawRoundRect({r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}, 12, 2,
                            0, kEdge, kFill);
}
void BM_RoundRect_QPainter(benchmark::State& state) {
  Painter q;
  q.p.setPen(QPen(kQEdge, 2));
  q.p.setBrush(kQFill);
  // Insetting by half the pen width keeps the stroke inside the rectangle: an 80 x 60 one has a 78
  // x 58 centre line, and radius 11 plus 1 gives the outer radius 12.
  for (auto _ : state)
    for (const QRect& r : TheScene().rects)
      q.p.drawRoundedRect(QRectF(r).adjusted(1, 1, -1, -1), 11, 11);
}

// The names pair up as BM_, primitive, then Ours or QPainter; a new primitive also needs its name
// in the list in main.
BENCHMARK(BM_LineAA_Ours);
BENCHMARK(BM_LineAA_QPainter);
BENCHMARK(BM_Polygon_Ours);
BENCHMARK(BM_Polygon_QPainter);
BENCHMARK(BM_Disc_Ours);
BENCHMARK(BM_Disc_QPainter);
BENCHMARK(BM_Circle_Ours);
BENCHMARK(BM_Circle_QPainter);
BENCHMARK(BM_Capsule_Ours);
BENCHMARK(BM_Capsule_QPainter);
BENCHMARK(BM_RoundRect_Ours);
BENCHMARK(BM_RoundRect_QPainter);

}  // namespace

int main(int argc, char* argv[]) {
  // Must be set before the application is constructed, which is when Qt picks its platform plugin;
  // offscreen needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  orv::bench::RatioReporter reporter;
  // The reporter gathers the timings during this run, so the ratios can be printed only
  // afterwards.
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios({"LineAA", "Polygon", "Disc", "Circle", "Capsule", "RoundRect"}, "QPainter");
  benchmark::Shutdown();
  return 0;
}
