// One render of a 1600 x 220 six-string rosewood neck (inlays, 22 frets,
// strings with two bends and their shadows, four fingers, six marks, the
// hover cursor): the neck's own renderer against QPainter drawing the same
// layers on a QImage (gradient bands, tiled wood, fret and nut rectangles,
// strings as row lines, ellipses for inlays, marks and the cursor, round
// lines for fingers). Prints the time ratio (ours / QPainter), the median of
// the repetitions under --benchmark_repetitions.
//
// The neck draws on one thread; QPainter would split large gradient and
// texture fills over Qt's thread pool. The program therefore runs pinned to
// one processor with a pool of one thread, so that both sides draw on one
// core and the ratio compares drawing, not thread counts.

#include <benchmark/benchmark.h>

#include <sched.h>

#include <QApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QThread>
#include <QThreadPool>
#include <QWidget>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "bench/BenchRatios.h"
#include "drawing/ScanLines.h"
#include "foundation/Resources.h"
#include "instruments/Axe.h"
#include "instruments/InstrumentDocs.h"
#include "instruments/StringsMetrics.h"
#include "instruments/Woods.h"

namespace {

constexpr int kWidth = 1600, kHeight = 220;

// The neck and its instrument, set up once.
struct Neck {
  QWidget host;
  orv::TOrvInstruments file;
  orv::TAxe* axe = nullptr;

  Neck() {
    host.resize(kWidth, kHeight);
    axe = new orv::TAxe(&host);
    axe->setGeometry(0, 0, kWidth, kHeight);
    auto* guitar = dynamic_cast<orv::TOrvInstrument*>(file.AddChild("Guitar"));
    guitar->LoadDefault(22);
    guitar->FindPath("Skins > Skin > Strings > S1 > S1")->SetText("Steel1");
    axe->LoadInstrument(guitar);
    axe->Strings().AddBend(3, 7, 150);
    axe->Strings().AddBend(2, 9, 60);
    orv::TAxeFingers& hand = axe->Fingers();
    hand.Visible = true;
    const int frets[4] = {5, 7, 7, 8};
    const int strings[4] = {1, 3, 2, 4};
    for (int i = 1; i <= 4; ++i) {
      hand.GetFinger(i)->Fret = frets[i - 1];
      hand.GetFinger(i)->String = strings[i - 1];
      hand.GetFinger(i)->Span = 1;
    }
    axe->UpdateGeometry();
    const int marks[6][2] = {{1, 5}, {2, 7}, {3, 7}, {4, 8}, {5, 5}, {6, 3}};
    for (const auto& m : marks) {
      orv::TMarkCell& cell = *axe->Marks().GetCell(m[0], m[1]);
      cell.Kind = 1;
      cell.ColorD = orv::TScanColor::Rgba(255, 255, 0);
      cell.Degree = m[1] % 7;
    }
    axe->CursorStyle = 2;
    axe->HoverString = 6;
    axe->HoverFret = 3;
    const QPoint p(axe->NoteX(3), axe->GetStringY(6, 0));
    axe->HoverBox = QRect(p - QPoint(10, 10), p + QPoint(10, 10));
  }
};

// Made and freed by main while the application exists.
std::unique_ptr<Neck>& TheNeckHolder() {
  static std::unique_ptr<Neck> neck;
  return neck;
}
Neck& TheNeck() {
  return *TheNeckHolder();
}

void BM_RenderNeck_Ours(benchmark::State& state) {
  orv::TAxe& axe = *TheNeck().axe;
  for (auto _ : state) {
    axe.Render();
    benchmark::DoNotOptimize(axe.BackBuffer.constBits());
  }
}

// The same layers through QPainter, from the neck's own geometry.
void BM_RenderNeck_QPainter(benchmark::State& state) {
  orv::TAxe& axe = *TheNeck().axe;
  axe.UpdateGeometry();
  const orv::TScanLines* wood_surface = orv::FindWood("rosewood01");
  const QPixmap wood =
      wood_surface != nullptr ? QPixmap::fromImage(*wood_surface->Bitmap()) : QPixmap(16, 16);
  // QPainter's fast path: a premultiplied target.
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  const QRect board = axe.Board;
  const orv::TStringsMetrics& strings = axe.Strings();
  for (auto _ : state) {
    QPainter p(&image);
    p.fillRect(image.rect(), QColor(0, 255, 0));
    p.fillRect(QRect(0, axe.OuterBand.Top, kWidth, axe.OuterBand.Height), Qt::white);
    QLinearGradient above(0, axe.BandAbove.Bottom, 0, axe.BandAbove.Bottom - 9);
    above.setColorAt(0, Qt::white);
    above.setColorAt(1, QColor(96, 96, 96));
    p.fillRect(QRect(0, axe.BandAbove.Top, kWidth, axe.BandAbove.Height), above);
    QLinearGradient below(0, axe.BandBelow.Top, 0, axe.BandBelow.Top + 9);
    below.setColorAt(0, Qt::white);
    below.setColorAt(1, QColor(96, 96, 96));
    p.fillRect(QRect(0, axe.BandBelow.Top, kWidth, axe.BandBelow.Height), below);
    p.drawTiledPixmap(board, wood);
    p.setPen(QColor(228, 217, 111));
    p.drawRect(board.adjusted(0, 0, -1, 0));
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 235, 215));
    for (int f : {3, 5, 7, 9, 15, 17, 19, 21})
      p.drawEllipse(QPoint(axe.CellX(f), (axe.GetStringY(1, 0) + axe.GetStringY(6, 0)) / 2), 8, 8);
    p.setRenderHint(QPainter::Antialiasing, false);
    for (int f = 1; f <= 22; ++f) {
      const int x = axe.FretX(f) - 2;
      p.fillRect(QRect(x, board.top(), 1, board.height()), QColor(220, 220, 220));
      p.fillRect(QRect(x + 1, board.top(), 4, board.height()), QColor(180, 180, 180));
      p.fillRect(QRect(x + 5, board.top(), 1, board.height()), QColor(120, 120, 120));
    }
    // Shadows, then the nut, then the strings: one line per profile row and leaf.
    for (int pass = 0; pass < 2; ++pass) {
      if (pass == 1) {
        const int x = axe.FretX(0);
        p.fillRect(QRect(x - 5, board.top(), 1, board.height()), QColor(240, 242, 245));
        p.fillRect(QRect(x - 4, board.top(), 8, board.height()), QColor(220, 222, 225));
        p.fillRect(QRect(x + 4, board.top(), 1, board.height()), QColor(190, 202, 200));
        p.fillRect(QRect(x + 5, board.top(), 1, board.height()), QColor(180, 182, 185));
      }
      for (int s = 1; s <= strings.Count(); ++s) {
        const orv::TStringMetrics& m = *strings.At(s);
        const orv::TStringProfile& profile = orv::StringProfile(m.Primary);
        for (const orv::TStringSegment* leaf : m.Leaves()) {
          const int shift_start = pass == 0 ? leaf->ShadowStart : 0;
          const int shift_end = pass == 0 ? leaf->ShadowEnd : 0;
          for (int r = 0; r < profile.Rows; ++r) {
            const orv::TScanColor c = profile.Colors[static_cast<size_t>(r)][0];
            p.setPen(pass == 0 ? QColor(0, 0, 0, 60) : QColor(c.r, c.g, c.b, profile.Opacity[r]));
            p.drawLine(leaf->XStart, m.Top + leaf->OffsetStart + shift_start + r + 1, leaf->XEnd,
                       m.Top + leaf->OffsetEnd + shift_end + r + 1);
          }
        }
      }
    }
    p.setRenderHint(QPainter::Antialiasing, true);
    for (int i = 1; i <= 4; ++i) {
      const orv::TFingerInfo& f = *axe.Fingers().GetFinger(i);
      p.setPen(QPen(QColor(0, 0, 0, 180), f.Thickness * 2 + 2, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(f.KnuckleX, f.KnuckleY, f.TipX, f.TipY);
      p.setPen(QPen(QColor(244, 164, 96, 180), f.Thickness * 2, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(f.KnuckleX, f.KnuckleY, f.TipX, f.TipY);
    }
    p.setPen(QPen(Qt::black, 2));
    p.setBrush(QColor(255, 255, 0));
    for (int s = 1; s <= 6; ++s) {
      const orv::TMarkCell* cell = nullptr;
      for (int f = 0; f <= 22 && cell == nullptr; ++f) {
        const orv::TMarkCell* c = axe.Marks().GetCell(s, f);
        if (c != nullptr && c->Kind != 0) cell = c;
      }
      if (cell != nullptr) p.drawEllipse(cell->Point, 9, 9);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::red);
    const QPoint c = axe.HoverBox.center();
    for (int k = 0; k < 12; ++k) {
      const double a = k * std::numbers::pi / 6;
      p.drawEllipse(QPointF(c.x() + 13 * std::cos(a), c.y() + 13 * std::sin(a)), 1.5, 1.5);
    }
    p.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}

BENCHMARK(BM_RenderNeck_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderNeck_QPainter)->Unit(benchmark::kMicrosecond);

// Pins the program to the processor it runs on; false when that fails.
bool PinToOneProcessor() {
  const int cpu = sched_getcpu();
  if (cpu < 0) return false;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  return sched_setaffinity(0, sizeof one, &one) == 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Before Qt counts the processors it may use.
  if (!PinToOneProcessor()) std::fprintf(stderr, "could not pin to one processor\n");
  QApplication app(argc, argv);
  QThreadPool::globalInstance()->setMaxThreadCount(1);
  std::printf("drawing threads: QPainter pool of %d on %d processor(s)\n",
              QThreadPool::globalInstance()->maxThreadCount(), QThread::idealThreadCount());
  orv::TResources store({}, ORV_BIN_DIR);
  orv::Resources = &store;
  orv::RegisterWoods();
  TheNeckHolder() = std::make_unique<Neck>();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  orv::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios({"RenderNeck"}, "QPainter");
  if (const auto ours = reporter.Seconds("BM_RenderNeck_Ours"))
    std::printf("ours %.0f us per render\n", *ours * 1e6);
  benchmark::Shutdown();
  TheNeckHolder().reset();
  orv::FreeWoods();
  orv::Resources = nullptr;
  return 0;
}
