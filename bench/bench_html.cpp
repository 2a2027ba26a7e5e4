// A generated course page of 200 table rows (buttons, links, images) in the
// page view against QTextBrowser showing the same page: load + layout + paint,
// and relayout + paint at 1280 pixels. Both views get the page's image as the
// same PNG bytes to decode on each load. Prints the time ratios (ours / peer,
// the medians with repetitions) and whether the relayout stays within one
// 60 Hz frame.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTextBrowser>
#include <QTextDocument>
#include <cstdio>
#include <string>

#include "bench/BenchRatios.h"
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

const QByteArray& Dot() {
  static const QByteArray dot = DotPng();
  return dot;
}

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

void BM_Load200_Ours(benchmark::State& state) {
  OurView ours;
  for (auto _ : state) {
    ours.view.LoadFromString(CoursePage());
    ours.Paint();
  }
  state.counters["image_requests"] =
      benchmark::Counter(ours.requests, benchmark::Counter::kAvgIterations);
}

void BM_Load200_QTextBrowser(benchmark::State& state) {
  PeerView peer;
  const QString page = QString::fromStdString(CoursePage());
  for (auto _ : state) {
    peer.browser.clear();  // drops the decoded image with the old document
    peer.browser.setHtml(page);
    peer.Paint();
  }
  state.counters["image_requests"] =
      benchmark::Counter(peer.browser.requests, benchmark::Counter::kAvgIterations);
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

}  // namespace

int main(int argc, char* argv[]) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  orv::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios({"Load200", "Relayout200"}, "QTextBrowser");
  if (auto relayout = reporter.Seconds("BM_Relayout200_Ours")) {
    std::printf("relayout + paint %.2f ms (goal under %.2f ms): %s\n", *relayout * 1000,
                1000.0 / 60, *relayout < 1.0 / 60 ? "met" : "missed");
  }
  benchmark::Shutdown();
  return 0;
}
