// The graph view of a trainer with 1280 edges (four lines of 4, 4, 8 and 10
// chained steps, as many edges as the note-on-chord exercise has) at
// 1600 x 900 with the hovered node in the middle. Ours fills each link as
// the area its line bundle covers: the convex hull of the square around the
// required edge's centre and the edge's centre, one polygon per link.
// The peer, QPainterPath, fills the same area with QPainter from the plain
// shapes, the square and the four triangles from its sides to the edge's
// centre, in one winding-filled path per link, leaving the union to Qt's
// rasteriser. LineBundle draws the bundle itself, one 1-pixel QPainter line
// per offset of the square: our own drawing done the plain way, printed as a
// comparison within the project, not against a peer. Everything else of the
// paint is the same.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <cstdio>
#include <memory>

#include "bench/BenchRatios.h"
#include "eartraining/Edge.h"
#include "eartraining/Edges.h"
#include "eartraining/EnvelopeTrainer.h"
#include "eartraining/GraphNodes.h"
#include "eartraining/pages/TrainerGUI.h"

namespace {

constexpr int kWidth = 1600, kHeight = 900;

class GraphExercise : public orv::TEnvelopeTrainer {
 public:
  using TEnvelopeTrainer::TEnvelopeTrainer;
  void BuildLevels() override {
    for (int steps : {4, 4, 8, 10}) {
      orv::TLine* line = AddLine({}, "line");
      for (int s = 0; s < steps; ++s) line->AddStep({}, "step", 0);
    }
  }
};

void DrawLineBundle(QPainter& painter, const QPoint& from, const QPoint& to, int thickness) {
  for (int dx = -thickness; dx <= thickness; ++dx) {
    for (int dy = -thickness; dy <= thickness; ++dy)
      painter.drawLine(from.x() + dx, from.y() + dy, to.x(), to.y());
  }
}

// The same area as ours, described as a square and four triangles.
void DrawLinkPath(QPainter& painter, const QPoint& from, const QPoint& to, int thickness) {
  const QRect square(from.x() - thickness, from.y() - thickness, 2 * thickness + 1,
                     2 * thickness + 1);
  const QPoint corners[4] = {square.topLeft(), square.topRight(), square.bottomRight(),
                             square.bottomLeft()};
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  path.addRect(square);
  for (int i = 0; i < 4; ++i) path.addPolygon(QPolygonF({corners[i], corners[(i + 1) % 4], to}));
  painter.fillPath(path, painter.pen().color());
}

// Made once by main while the application exists.
struct Graph {
  orv::TTrainerPtr<GraphExercise> exercise;
  std::unique_ptr<orv::TTrainerGUI> gui;
  QImage image{kWidth, kHeight, QImage::Format_RGB32};

  Graph() : exercise(orv::CreateTrainer<GraphExercise>("bench_graph", nullptr)) {
    gui = std::make_unique<orv::TTrainerGUI>(nullptr);
    gui->resize(kWidth, kHeight);
    gui->SetTrainer(exercise.get());
    gui->ShowNicks = true;
    orv::TEdges* edges = exercise->GetEdges();
    edges->LayoutGraph(orv::TRect{0, 0, kWidth, kHeight});
    gui->HoverGraphEdge = edges->GetEdge(edges->Count() / 2);
  }
  ~Graph() { gui->SetTrainer(nullptr); }

  void Paint() {
    QPainter painter(&image);
    painter.fillRect(image.rect(), Qt::white);
    painter.setFont(gui->font());
    gui->PaintNetwork(painter);
  }
};

Graph* TheGraph = nullptr;

void BM_GraphView1280_Ours(benchmark::State& state) {
  TheGraph->gui->LinkDrawer = &orv::DrawGraphLink;
  for (auto _ : state) {
    TheGraph->Paint();
    benchmark::DoNotOptimize(TheGraph->image.constBits());
  }
}
BENCHMARK(BM_GraphView1280_Ours)->Unit(benchmark::kMillisecond);

void BM_GraphView1280_LineBundle(benchmark::State& state) {
  TheGraph->gui->LinkDrawer = &DrawLineBundle;
  for (auto _ : state) {
    TheGraph->Paint();
    benchmark::DoNotOptimize(TheGraph->image.constBits());
  }
  TheGraph->gui->LinkDrawer = &orv::DrawGraphLink;
}
BENCHMARK(BM_GraphView1280_LineBundle)->Unit(benchmark::kMillisecond);

void BM_GraphView1280_QPainterPath(benchmark::State& state) {
  TheGraph->gui->LinkDrawer = &DrawLinkPath;
  for (auto _ : state) {
    TheGraph->Paint();
    benchmark::DoNotOptimize(TheGraph->image.constBits());
  }
  TheGraph->gui->LinkDrawer = &orv::DrawGraphLink;
}
BENCHMARK(BM_GraphView1280_QPainterPath)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char* argv[]) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Graph graph;
  TheGraph = &graph;
  std::printf("edges: %d\n", graph.exercise->GetEdges()->Count());
  orv::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios({"GraphView1280"}, "QPainterPath");
  // The line bundle is our own drawing done another way, not a peer: its
  // figure is a comparison within the project.
  if (const auto r = reporter.Ratio("GraphView1280", "LineBundle"))
    std::printf("within the project: hull fill / line bundle drawn here = %.2f (real time)\n", *r);
  TheGraph = nullptr;
  benchmark::Shutdown();
  return 0;
}
