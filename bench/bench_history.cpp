// Dated histories: appending 50 000 entries inside one open/release bracket,
// saving them, and reloading a folder of 50 000 entries over 500 days; the
// reload is set against a plain pugixml load of the same files, and the
// ratio is printed after the run.

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchRatios.h"
#include "foundation/clock.h"
#include "foundation/dates.h"
#include "foundation/xml/app_history.h"

namespace orv {
namespace {

constexpr int kEntries = 50000;
constexpr int kDays = 500;

std::filesystem::path& BenchFolder() {
  static std::filesystem::path folder = [] {
    char pattern[] = "/tmp/bench_history_XXXXXX";
    const char* made = mkdtemp(pattern);
    return std::filesystem::path(made ? made : "/tmp/bench_history");
  }();
  return folder;
}

double Start() {
  double value = 0;
  TryEncodeDateTime({2024, 3, 7, 8, 0, 0, 0}, value);
  return value;
}

std::string EntryText(int i) {
  return "E" + std::to_string(i % 97) + "S" + std::to_string(i % 3) + "T" + std::to_string(i);
}

// Fills one history, writing the given number of entries per day.
void Fill(TAppHistory& history, ManualClock& clock, int entries, int per_day) {
  for (int i = 0; i < entries; ++i) {
    if (i % per_day == 0) {
      if (i > 0) history.ReleaseFile(false);
      clock.SetNow(Start() + i / per_day);
      history.OpenFile();
    }
    clock.SetNow(clock.Now() + 7.0 / 86400.0);
    history.AddEntry(EntryText(i), false, false);
  }
  history.ReleaseFile(false);
}

void BM_Append50k_Ours(benchmark::State& state) {
  int run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ManualClock clock(Start());
    ScopedClock scoped(clock);
    const std::string root = (BenchFolder() / ("append" + std::to_string(run++))).string();
    SetUserHistoryFolderHook([root] { return root; });
    TAppHistory history("bench_append", "A", 3);
    history.OpenFile();
    state.ResumeTiming();
    for (int i = 0; i < kEntries; ++i) {
      clock.SetNow(clock.Now() + 7.0 / 86400.0);
      history.AddEntry(EntryText(i), false, false);
    }
    state.PauseTiming();
    history.ReleaseFile(true);
    std::filesystem::remove_all(root);
    state.ResumeTiming();
  }
}

void BM_Save50k_Ours(benchmark::State& state) {
  int run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ManualClock clock(Start());
    ScopedClock scoped(clock);
    const std::string root = (BenchFolder() / ("save" + std::to_string(run++))).string();
    SetUserHistoryFolderHook([root] { return root; });
    TAppHistory history("bench_save", "A", 3);
    history.OpenFile();
    for (int i = 0; i < kEntries; ++i) {
      clock.SetNow(clock.Now() + 7.0 / 86400.0);
      history.AddEntry(EntryText(i), false, false);
    }
    state.ResumeTiming();
    history.FlushFile();
    state.PauseTiming();
    history.ReleaseFile(true);
    std::filesystem::remove_all(root);
    state.ResumeTiming();
  }
}

// The folder of the reload cases, written once.
std::string ReloadRoot() {
  static const std::string root = [] {
    const std::string folder = (BenchFolder() / "reload").string();
    ManualClock clock(Start());
    ScopedClock scoped(clock);
    SetUserHistoryFolderHook([folder] { return folder; });
    TAppHistory history("bench_reload", "A", 3);
    history.MaxFileSize = 100000;
    Fill(history, clock, kEntries, kEntries / kDays);
    return folder;
  }();
  return root;
}

void BM_Reload50k_Ours(benchmark::State& state) {
  const std::string root = ReloadRoot();
  SetUserHistoryFolderHook([root] { return root; });
  ManualClock clock(Start() + kDays + 1);
  ScopedClock scoped(clock);
  TAppHistory history("bench_reload", "A", 3);
  history.MaxFileSize = 100000;
  for (auto _ : state) {
    history.Reload({});
    benchmark::DoNotOptimize(history.GetLineCount());
  }
  state.counters["lines"] = history.GetLineCount();
}

void BM_Reload50k_Pugixml(benchmark::State& state) {
  const std::string root = ReloadRoot();
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.path().extension() == ".sync") files.push_back(entry.path().string());
  }
  for (auto _ : state) {
    size_t loaded = 0;
    for (const std::string& file : files) {
      pugi::xml_document doc;
      if (doc.load_file(file.c_str())) ++loaded;
    }
    benchmark::DoNotOptimize(loaded);
  }
  state.counters["files"] = static_cast<double>(files.size());
}

BENCHMARK(BM_Append50k_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save50k_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reload50k_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reload50k_Pugixml)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  orv::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios({"Reload50k"}, "Pugixml");
  std::filesystem::remove_all(orv::BenchFolder());
  benchmark::Shutdown();
  return 0;
}
