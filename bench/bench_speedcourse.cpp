// The speed course rebuilds its page at every bar marker while a phrase
// plays. Ours: notification 123 in the real module of the real main window
// (offscreen) -> the page built from the administrator's cached pieces,
// loaded into the page view, laid out at 1280 pixels and painted, then the
// underline placed. The peer: QTextBrowser loading the same page HTML, its
// pictures handed out from the same image cache as the same PNG bytes, and
// rendering it at the same size. Runs on drill 3102 (24 bars) and on the solo
// pool (100 bars), with every bar picture already in the cache. Prints the
// ratios and whether the median reload stays within 5 % of the shortest bar
// the course plays (two beats at 200 bpm: 600 ms, so 30 ms).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolButton>
#include <cstdio>
#include <memory>
#include <string>

#include "bench/BenchRatios.h"
#include "foundation/ProcessState.h"
#include "foundation/Resources.h"
#include "platform/CommandEvent.h"
#include "platform/html/HtmlView.h"
#include "shell/DataFolders.h"
#include "app/MainForm.h"
#include "shell/PageImages.h"
#include "app/admin/OrvAdmin.h"
#include "speedcourse/pages/KvaAdmin.h"
#include "speedcourse/KvaTune.h"
#include "speedcourse/pages/OrvKVA.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 800;
constexpr double kGoalSeconds = 0.030;

// The program's main window with the speed course open in its tab.
class Course {
 public:
  Course() {
    orv::AppStartingFlag = true;
    orv::ChooseDataFolder(QDir(home_.path()).filePath("orv3").toStdString() + "/");
    form_ = std::make_unique<orv::Tfm_orv>();
    form_->resize(kWidth + 400, kHeight + 300);
    form_->show();
    form_->Timer1->SetEnabled(false);
    for (int i = 0; i < 10; ++i) form_->Timer1->Fire();
    QCoreApplication::sendPostedEvents(form_.get(), orv::CommandEvent::EventType());
    if (orv::Resources != nullptr)
      orv::Resources->Open(std::string(ORV_BIN_DIR) + "/Resources/common.dbx");
    module_ = dynamic_cast<orv::TOrvKVA*>(orv::OrvAdmin->OpenTabByName("KVA", true));
    Settle();
  }
  ~Course() {
    form_->close();
    form_.reset();
  }

  orv::TOrvKVA* Module() const { return module_; }
  orv::HtmlView* View() const {
    return orv::KvaAdmin->GetActiveView() == orv::kvaViewSolo ? module_->SoloView
                                                              : module_->htmlView();
  }

  void ShowDrill() {
    module_->btnDrills->click();
    Settle();
    orv::KvaAdmin->HandleLink("kva:drills.Drill:3102;Four fingers per string");
    Settle();
  }
  void ShowSolo() {
    module_->btnSolo->click();
    Settle();
  }
  // The page view at 1280 pixels.
  void Size() {
    View()->resize(kWidth, kHeight);
    Settle();
  }

  static void Settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }

 private:
  QTemporaryDir home_;
  std::unique_ptr<orv::Tfm_orv> form_;
  orv::TOrvKVA* module_ = nullptr;
};

// Made in main once the application exists, and freed before it.
Course* TheCoursePtr = nullptr;

Course& TheCourse() {
  return *TheCoursePtr;
}

// Hands out the page's pictures as the page view gets them: the cached PNG
// bytes, decoded by the document.
class CacheBrowser : public QTextBrowser {
 public:
  QVariant loadResource(int type, const QUrl& name) override {
    if (type != QTextDocument::ImageResource) return QTextBrowser::loadResource(type, name);
    QByteArray bytes;
    orv::GetAppImage(name.toString().toStdString(), bytes, true, nullptr);
    return bytes;
  }
};

void ReloadOurs(benchmark::State& state, bool solo, bool forced) {
  Course& course = TheCourse();
  solo ? course.ShowSolo() : course.ShowDrill();
  course.Size();
  orv::HtmlView* view = course.View();
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  int bar = 1;
  for (auto _ : state) {
    // The view skips a page equal to the one it shows: forced, the view is
    // cleared first, so that every marker loads, lays out and paints the
    // whole page, as the peer does.
    if (forced) view->Clear();
    orv::KvaAdmin->CurrentBar = bar;
    course.Module()->Notify(orv::KvaAdmin, 1101, 123);
    view->viewport()->render(&image);
    bar = bar % orv::KvaTune->BarCount + 1;
  }
  state.counters["bars"] = orv::KvaTune->BarCount;
}

void ReloadPeer(benchmark::State& state, bool solo) {
  Course& course = TheCourse();
  solo ? course.ShowSolo() : course.ShowDrill();
  course.Size();
  const QString page = QString::fromStdString(course.View()->DocumentSource());
  CacheBrowser browser;
  browser.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  browser.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  browser.setFrameShape(QFrame::NoFrame);
  browser.resize(kWidth, kHeight);
  browser.show();
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    browser.clear();
    browser.setHtml(page);
    browser.document()->size();
    browser.viewport()->render(&image);
  }
}

// The argument is the page's bar count: 24 for drill 3102, 100 for the solo pool.
void BM_BarReload_Ours(benchmark::State& state) {
  ReloadOurs(state, state.range(0) == 100, true);
}
// The program's own path: the rebuilt page equals the shown one, so the view
// keeps it and only the underline moves.
void BM_BarMarker_Ours(benchmark::State& state) {
  ReloadOurs(state, state.range(0) == 100, false);
}
void BM_BarReload_QTextBrowser(benchmark::State& state) {
  ReloadPeer(state, state.range(0) == 100);
}

BENCHMARK(BM_BarReload_Ours)->Arg(24)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarReload_QTextBrowser)->Arg(24)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarMarker_Ours)->Arg(24)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char* argv[]) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("SDL_AUDIODRIVER", "dummy");
  QTemporaryDir home;
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_DATA_HOME", home.path().toUtf8());
  qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  orv::bench::RatioReporter reporter;
  {
    Course course;
    TheCoursePtr = &course;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    TheCoursePtr = nullptr;
  }
  for (const char* bars : {"24", "100"}) {
    const auto ours = reporter.Seconds(std::string("BM_BarReload_Ours/") + bars);
    const auto peer = reporter.Seconds(std::string("BM_BarReload_QTextBrowser/") + bars);
    if (ours && peer && *peer > 0)
      std::printf("ratio BarReload/%s ours / QTextBrowser = %.2f (goal at most 2.0)\n", bars,
                  *ours / *peer);
    if (ours)
      std::printf("BarReload/%s %.2f ms (goal at most %.0f ms, 5 %% of a 600 ms bar): %s\n", bars,
                  *ours * 1000, kGoalSeconds * 1000, *ours <= kGoalSeconds ? "met" : "missed");
    // The marker path keeps the shown page, so it is not held to the reload goal.
    if (const auto marker = reporter.Seconds(std::string("BM_BarMarker_Ours/") + bars))
      std::printf(
          "BarMarker/%s %.2f ms per bar marker in the program (the page kept, not a "
          "reload)\n",
          bars, *marker * 1000);
  }
  benchmark::Shutdown();
  return 0;
}
