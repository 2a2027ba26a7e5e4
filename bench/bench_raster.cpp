// Anti-aliased lines, polygons, rings and round rectangles on a 1600 x 400
// surface: our rasteriser against QPainter's raster engine (antialiasing on)
// drawing the same shapes. Prints each primitive's time ratio (ours / QPainter).

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "drawing/ScanLines.h"

namespace {

constexpr int kWidth = 1600, kHeight = 400;
constexpr orv::TScanColor kEdge = orv::TScanColor::Rgba(20, 20, 120);
constexpr orv::TScanColor kFill = orv::TScanColor::Rgba(230, 160, 40);
const QColor kQEdge(20, 20, 120), kQFill(230, 160, 40);

struct Scene {
  std::vector<QLineF> lines;
  std::vector<std::vector<QPoint>> polygons;
  std::vector<QPoint> circles;
  std::vector<QRect> rects;
};

const Scene& TheScene() {
  static const Scene scene = [] {
    Scene s;
    std::mt19937 random(42);
    std::uniform_real_distribution<double> x(0, kWidth), y(0, kHeight);
    for (int i = 0; i < 200; ++i) s.lines.emplace_back(x(random), y(random), x(random), y(random));
    std::uniform_int_distribution<int> cx(40, kWidth - 40), cy(40, kHeight - 40), d(-40, 40);
    for (int i = 0; i < 50; ++i) {
      QPoint c(cx(random), cy(random));
      std::vector<QPoint> poly;
      for (int k = 0; k < 5; ++k) poly.emplace_back(c.x() + d(random), c.y() + d(random));
      s.polygons.push_back(poly);
    }
    for (int i = 0; i < 50; ++i) s.circles.emplace_back(cx(random), cy(random));
    for (int i = 0; i < 50; ++i) s.rects.emplace_back(cx(random) - 40, cy(random) - 30, 80, 60);
    return s;
  }();
  return scene;
}

struct Surfaces {
  QImage image{kWidth, kHeight, QImage::Format_ARGB32};
  std::unique_ptr<orv::TScanLines> ours = orv::TScanLines::Create(image);
  Surfaces() { image.fill(Qt::white); }
  ~Surfaces() { orv::ScanLinesRegistry().clear(); }
};

struct Painter {
  QImage image{kWidth, kHeight, QImage::Format_ARGB32};
  QPainter p;
  Painter() {
    image.fill(Qt::white);
    p.begin(&image);
    p.setRenderHint(QPainter::Antialiasing);
  }
};

void BM_LineAA_Ours(benchmark::State& state) {
  Surfaces s;
  for (auto _ : state)
    for (const QLineF& l : TheScene().lines) s.ours->LineAA(l.x1(), l.y1(), l.x2(), l.y2(), kEdge);
}
void BM_LineAA_QPainter(benchmark::State& state) {
  Painter q;
  q.p.setPen(QPen(kQEdge, 1));
  for (auto _ : state)
    for (const QLineF& l : TheScene().lines) q.p.drawLine(l);
}

void BM_Polygon_Ours(benchmark::State& state) {
  Surfaces s;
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
  q.p.setPen(QPen(kQEdge, 1));
  q.p.setBrush(kQFill);
  for (auto _ : state)
    for (const auto& poly : TheScene().polygons) q.p.drawPolygon(poly.data(), int(poly.size()));
}

void BM_Circle_Ours(benchmark::State& state) {
  Surfaces s;
  for (auto _ : state)
    for (QPoint c : TheScene().circles) s.ours->DrawCircle({c.x(), c.y()}, 2, 30, kEdge, kFill);
}
void BM_Circle_QPainter(benchmark::State& state) {
  Painter q;
  q.p.setPen(QPen(kQEdge, 2));
  q.p.setBrush(kQFill);
  for (auto _ : state)
    for (QPoint c : TheScene().circles) q.p.drawEllipse(QPointF(c) + QPointF(0.5, 0.5), 29, 29);
}

void BM_RoundRect_Ours(benchmark::State& state) {
  Surfaces s;
  for (auto _ : state)
    for (const QRect& r : TheScene().rects)
      s.ours->DrawRoundRect({r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}, 12, 2,
                            0, kEdge, kFill);
}
void BM_RoundRect_QPainter(benchmark::State& state) {
  Painter q;
  q.p.setPen(QPen(kQEdge, 2));
  q.p.setBrush(kQFill);
  for (auto _ : state)
    for (const QRect& r : TheScene().rects)
      q.p.drawRoundedRect(QRectF(r).adjusted(1, 1, -1, -1), 11, 11);
}

BENCHMARK(BM_LineAA_Ours);
BENCHMARK(BM_LineAA_QPainter);
BENCHMARK(BM_Polygon_Ours);
BENCHMARK(BM_Polygon_QPainter);
BENCHMARK(BM_Circle_Ours);
BENCHMARK(BM_Circle_QPainter);
BENCHMARK(BM_RoundRect_Ours);
BENCHMARK(BM_RoundRect_QPainter);

// Keeps each case's time per iteration besides the usual report.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> times;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) times[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char* argv[]) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* primitive : {"LineAA", "Polygon", "Circle", "RoundRect"}) {
    std::string p = primitive;
    auto ours = reporter.times.find("BM_" + p + "_Ours");
    auto peer = reporter.times.find("BM_" + p + "_QPainter");
    if (ours == reporter.times.end() || peer == reporter.times.end() || peer->second <= 0) continue;
    std::printf("ratio %-10s ours / QPainter = %.2f\n", primitive, ours->second / peer->second);
  }
  benchmark::Shutdown();
  return 0;
}
