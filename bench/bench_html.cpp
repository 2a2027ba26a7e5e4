// A generated course page of 200 table rows (buttons, links, images) in the
// page view against QTextBrowser showing the same page: load + layout + paint,
// and relayout + paint at 1280 pixels. Prints the time ratios (ours / peer)
// and whether the relayout stays within one 60 Hz frame.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTextBrowser>
#include <QTextDocument>
#include <cstdio>
#include <map>
#include <string>

#include "platform/html/HtmlView.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 800;

QByteArray DotPng() {
  QImage image(12, 12, QImage::Format_ARGB32);
  image.fill(QColor(40, 120, 200));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

const std::string& CoursePage() {
  static const std::string page = [] {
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
    for (int i = 0; i < 200; ++i) {
      const std::string n = std::to_string(i);
      html += "<tr" + std::string(i % 2 ? " bgcolor=#f0f0f0" : "") + "><td><img src=\"dot\"></td>" +
              "<td class=title>Drill " + n +
              "</td><td><a class=button_default href=\"kva:play=" + n +
              "\">Play</a> <a class=button_default href=\"kva:edit=" + n +
              "\">Edit</a></td><td><a href=\"kva:drills.Drill:" + n + "\">Details of drill " + n +
              "</a> with <b>bold</b> and <i>italic</i> words</td></tr>";
    }
    return html + "</table></body></html>";
  }();
  return page;
}

struct OurView {
  orv::HtmlView view;
  QImage image{kWidth, kHeight, QImage::Format_ARGB32_Premultiplied};
  OurView() {
    static const QByteArray dot = DotPng();
    view.OnImageRequest = [](const std::string&) { return dot; };
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.SetMarginWidth(0);
    view.resize(kWidth, kHeight);
    view.show();
  }
  void Paint() { view.viewport()->render(&image); }
};

struct PeerView {
  QTextBrowser browser;
  QImage image{kWidth, kHeight, QImage::Format_ARGB32_Premultiplied};
  PeerView() {
    browser.document()->addResource(QTextDocument::ImageResource, QUrl("dot"),
                                    QImage::fromData(DotPng()));
    browser.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    browser.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    browser.setFrameShape(QFrame::NoFrame);
    browser.resize(kWidth, kHeight);
    browser.show();
  }
  void Paint() { browser.viewport()->render(&image); }
};

void BM_Load200_Ours(benchmark::State& state) {
  OurView ours;
  for (auto _ : state) {
    ours.view.LoadFromString(CoursePage());
    ours.Paint();
  }
}

void BM_Load200_QTextBrowser(benchmark::State& state) {
  PeerView peer;
  const QString page = QString::fromStdString(CoursePage());
  for (auto _ : state) {
    peer.browser.setHtml(page);
    peer.Paint();
  }
}

void BM_Relayout200_Ours(benchmark::State& state) {
  OurView ours;
  ours.view.LoadFromString(CoursePage());
  int step = 0;
  for (auto _ : state) {
    ours.view.resize(kWidth - (++step % 2), kHeight);  // each resize lays the page out again
    ours.Paint();
  }
}

void BM_Relayout200_QTextBrowser(benchmark::State& state) {
  PeerView peer;
  peer.browser.setHtml(QString::fromStdString(CoursePage()));
  int step = 0;
  for (auto _ : state) {
    peer.browser.resize(kWidth - (++step % 2), kHeight);
    peer.browser.document()->size();  // the layout is done before painting
    peer.Paint();
  }
}

BENCHMARK(BM_Load200_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load200_QTextBrowser)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Relayout200_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Relayout200_QTextBrowser)->Unit(benchmark::kMillisecond);

// Keeps each case's time per iteration besides the usual report.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> seconds;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      seconds[run.benchmark_name()] =
          run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char* argv[]) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* work : {"Load200", "Relayout200"}) {
    const std::string w = work;
    auto ours = reporter.seconds.find("BM_" + w + "_Ours");
    auto peer = reporter.seconds.find("BM_" + w + "_QTextBrowser");
    if (ours == reporter.seconds.end() || peer == reporter.seconds.end() || peer->second <= 0) {
      continue;
    }
    std::printf("ratio %-12s ours / QTextBrowser = %.2f\n", work, ours->second / peer->second);
  }
  if (auto relayout = reporter.seconds.find("BM_Relayout200_Ours");
      relayout != reporter.seconds.end()) {
    std::printf("relayout + paint %.2f ms (goal under %.2f ms): %s\n", relayout->second * 1000,
                1000.0 / 60, relayout->second < 1.0 / 60 ? "met" : "missed");
  }
  benchmark::Shutdown();
  return 0;
}
