// A generated course page of 200 and of 1000 table rows (buttons, links,
// images) in the page view against QTextBrowser showing the same page: load +
// layout + paint, and relayout + paint at 1280 pixels. Both views get the
// page's image as the same PNG bytes to decode on each load. Prints the time
// ratios (ours / peer, the medians with repetitions), how each time grows
// from 200 to 1000 rows (the exponent of the page size), whether relayout of
// 200 rows stays within one 60 Hz frame and whether relayout of 1000 rows
// stays within 25 ms.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTextBrowser>
#include <QTextDocument>
#include <cmath>
#include <cstdio>
#include <string>

#include "bench/BenchRatios.h"
#include "platform/html/HtmlView.h"

namespace {

// Both views and both target images take this size, so the two sides lay out and paint the same
// area. The relayout cases also use a width one pixel smaller.
constexpr int kWidth = 1280;
constexpr int kHeight = 800;

// The buffer writes straight into the byte array it points to, so the array is declared first and
// outlives it.
QByteArray DotPng() {
  QImage image(12, 12, QImage::Format_ARGB32);
  image.fill(QColor(40, 120, 200));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// The table is 100% wide, so its layout depends on the width of the view and a resize has real
// work to do. Each row holds one image, two buttons and one plain link: 200 rows give 600 links.
// All rows name the same image, "dot".
std::string CoursePage(int rows) {
  std::string html =
      "<html><head><style>"
      "body { font-family: sans-serif; }"
      "a.button_default { display:inline-block; box-sizing:border-box; text-decoration:none;"
      " text-align:center; color:#000000; background-color:#cccccc; border:0.05em solid #000;"
      " padding:0.3em 0.9em; margin:0 0.3em 0.3em 0; border-radius:0.6em; }"
      "a.button_default:hover { background-color:#7eb541; }"
      "td.title { font-weight:bold; }"
      "</style></head><body><h1>Speed drills</h1>"
      "<table border=1 cellspacing=0 cellpadding=4 width=100%>";
  for (int i = 0; i < rows; ++i) {
    const std::string n = std::to_string(i);
    // The choice is wrapped in std::string because two C string literals cannot be added. Row 1
    // opens with a grey background, row 2 without one.
    html += "<tr" + std::string(i % 2 ? " bgcolor=#f0f0f0" : "") + "><td><img src=\"dot\"></td>" +
            "<td class=title>Drill " + n + "</td><td><a class=button_default href=\"kva:play=" + n +
            "\">Play</a> <a class=button_default href=\"kva:edit=" + n +
            "\">Edit</a></td><td><a href=\"kva:drills.Drill:" + n + "\">Details of drill " + n +
            "</a> with <b>bold</b> and <i>italic</i> words</td></tr>";
  }
  return html + "</table></body></html>";
}

// The PNG is encoded once, at the first request; later requests share the same bytes, so what
// repeats on the views' side is decoding, not encoding.
const QByteArray& Dot() {
  static const QByteArray dot = DotPng();
  return dot;
}

// The image callback keeps a pointer to this object, so the object has to stay where it was built.
// The scroll bars are off so that they take no width from the page.
struct OurView {
  orv::HtmlView view;
  QImage image{kWidth, kHeight, QImage::Format_ARGB32_Premultiplied};
  int requests = 0;
  OurView() {
    view.OnImageRequest = [this](const std::string&) {
      ++requests;
      return Dot();
    };
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.SetMarginWidth(0);
    view.resize(kWidth, kHeight);
    view.show();
  }
  // Renders into the image at once, without waiting for the event loop, so the painting falls
  // inside the timed iteration.
  void Paint() { view.viewport()->render(&image); }
};

// Hands out the image as encoded bytes, as our view's image request does;
// the document decodes them.
class DotBrowser : public QTextBrowser {
 public:
  int requests = 0;
  QVariant loadResource(int type, const QUrl& name) override {
    if (type != QTextDocument::ImageResource) return QTextBrowser::loadResource(type, name);
    ++requests;
    return Dot();
  }
};

// Set up like our view, with the frame removed as well so that the viewport fills the whole
// widget.
struct PeerView {
  DotBrowser browser;
  QImage image{kWidth, kHeight, QImage::Format_ARGB32_Premultiplied};
  PeerView() {
    browser.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    browser.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    browser.setFrameShape(QFrame::NoFrame);
    browser.resize(kWidth, kHeight);
    browser.show();
  }
  void Paint() { browser.viewport()->render(&image); }
};

// The view and the page text are made before the loop, so an iteration holds only loading and
// painting. The counter is divided by the iterations: 30 requests over 10 loads show as 3.
void LoadOurs(benchmark::State& state, int rows) {
  OurView ours;
  const std::string page = CoursePage(rows);
  for (auto _ : state) {
    ours.view.LoadFromString(page);
    ours.Paint();
  }
  state.counters["image_requests"] =
      benchmark::Counter(ours.requests, benchmark::Counter::kAvgIterations);
}

void LoadPeer(benchmark::State& state, int rows) {
  PeerView peer;
  // Converted ahead of the loop, so the change to QString is not counted against the peer.
  const QString page = QString::fromStdString(CoursePage(rows));
  for (auto _ : state) {
    peer.browser.clear();  // drops the decoded image with the old document
    peer.browser.setHtml(page);
    peer.Paint();
  }
  state.counters["image_requests"] =
      benchmark::Counter(peer.browser.requests, benchmark::Counter::kAvgIterations);
}

void RelayoutOurs(benchmark::State& state, int rows) {
  OurView ours;
  ours.view.LoadFromString(CoursePage(rows));
  int step = 0;
  for (auto _ : state) {
    // The width alternates 1279, 1280, 1279 and so on. It starts from 1280, so even the first step
    // is a change; Qt ignores a resize to the current size.
    ours.view.resize(kWidth - (++step % 2), kHeight);  // each resize lays the page out again
    ours.Paint();
  }
}

void RelayoutPeer(benchmark::State& state, int rows) {
  PeerView peer;
  peer.browser.setHtml(QString::fromStdString(CoursePage(rows)));
  int step = 0;
  for (auto _ : state) {
    peer.browser.resize(kWidth - (++step % 2), kHeight);
    // QTextDocument lays out lazily; asking for its size forces the layout through to the last
    // row, beyond the visible part.
    peer.browser.document()->size();  // the layout is done before painting
    peer.Paint();
  }
}

void BM_Load200_Ours(benchmark::State& state) {
  LoadOurs(state, 200);
}
void BM_Load200_QTextBrowser(benchmark::State& state) {
  LoadPeer(state, 200);
}
void BM_Relayout200_Ours(benchmark::State& state) {
  RelayoutOurs(state, 200);
}
void BM_Relayout200_QTextBrowser(benchmark::State& state) {
  RelayoutPeer(state, 200);
}
void BM_Load1000_Ours(benchmark::State& state) {
  LoadOurs(state, 1000);
}
void BM_Load1000_QTextBrowser(benchmark::State& state) {
  LoadPeer(state, 1000);
}
void BM_Relayout1000_Ours(benchmark::State& state) {
  RelayoutOurs(state, 1000);
}
void BM_Relayout1000_QTextBrowser(benchmark::State& state) {
  RelayoutPeer(state, 1000);
}

// The function names become the benchmark names, and main looks the results up by them: "BM_", the
// work, the rows, then "_Ours" or "_QTextBrowser". A renamed case drops out of the growth and goal
// lines.
BENCHMARK(BM_Load200_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load200_QTextBrowser)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Relayout200_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Relayout200_QTextBrowser)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load1000_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load1000_QTextBrowser)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Relayout1000_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Relayout1000_QTextBrowser)->Unit(benchmark::kMillisecond);

// How the time grows with the page: t ~ rows^e between 200 and 1000 rows.
void PrintGrowth(const orv::bench::RatioReporter& reporter, const std::string& work,
                 const std::string& who, double goal) {
  const auto small = reporter.Seconds("BM_" + work + "200_" + who);
  const auto large = reporter.Seconds("BM_" + work + "1000_" + who);
  // A case may have no result, for example when a benchmark filter left it out; then nothing is
  // printed.
  if (!small || !large || *small <= 0) return;
  // 5 is 1000 / 200 and must follow the row counts. From 4 ms to 20 ms gives 1.00, linear growth;
  // from 4 ms to 30 ms gives about 1.25.
  const double exponent = std::log(*large / *small) / std::log(5.0);
  std::printf("growth %-8s %-12s 200 -> 1000 rows: exponent %.2f", work.c_str(), who.c_str(),
              exponent);
  if (goal > 0) std::printf(" (goal at most %.2f): %s", goal, exponent <= goal ? "met" : "missed");
  std::printf("\n");
}

}  // namespace

int main(int argc, char* argv[]) {
  // Has to come before QApplication, which picks its platform plugin while it is constructed.
  // Offscreen needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // QApplication has already taken its own arguments out of argc and argv; the benchmark flags are
  // read from the rest.
  benchmark::Initialize(&argc, argv);
  orv::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios({"Load200", "Relayout200", "Load1000", "Relayout1000"}, "QTextBrowser");
  for (const char* work : {"Load", "Relayout"}) {
    // An exponent of 1.05 lets 1000 rows take about 5.4 times as long as 200. The peer's goal of 0
    // means its exponent is printed without a verdict.
    PrintGrowth(reporter, work, "Ours", 1.05);
    PrintGrowth(reporter, work, "QTextBrowser", 0);
  }
  // Seconds are compared whatever unit the case is displayed in; one frame is 1/60 s, about 16.67
  // ms.
  if (auto relayout = reporter.Seconds("BM_Relayout200_Ours")) {
    std::printf("relayout + paint of 200 rows %.2f ms (goal under %.2f ms): %s\n", *relayout * 1000,
                1000.0 / 60, *relayout < 1.0 / 60 ? "met" : "missed");
  }
  if (auto relayout = reporter.Seconds("BM_Relayout1000_Ours")) {
    std::printf("relayout + paint of 1000 rows %.2f ms (goal at most 25 ms): %s\n",
                *relayout * 1000, *relayout <= 0.025 ? "met" : "missed");
  }
  benchmark::Shutdown();
  return 0;
}
