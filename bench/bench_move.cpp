// The move of an old data folder into the new one, 100 files of 20 MB in
// ten folders: MoveFolderTree (BM_MoveFolder_Ours) against copying each file
// with std::filesystem::copy_file and deleting it (BM_MoveFolder_DirectCopy).
// The move of an iteration is one call, and an instruction count takes it
// alone (the run turns callgrind's collection on and off around it):
//   valgrind --tool=callgrind --collect-atstart=no
//     build/bench/bench_move --benchmark_filter=Ours
//   valgrind --tool=callgrind --collect-atstart=no
//     build/bench/bench_move --benchmark_filter=DirectCopy
// The folders lie in the system's temporary folder (TMPDIR).

#include <benchmark/benchmark.h>
#include <unistd.h>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#endif

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchRatios.h"
#include "shell/DataFolders.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 100;
constexpr size_t kFileBytes = size_t{20} << 20;

fs::path BenchFolder() {
  return fs::temp_directory_path() / ("bench_move_" + std::to_string(::getpid()));
}

// The old folder, filled anew: copies of one file of kFileBytes.
void FillOldFolder(const fs::path& old_folder) {
  const fs::path model = BenchFolder() / "model.bin";
  if (!fs::exists(model)) {
    fs::create_directories(model.parent_path());
    std::ofstream(model, std::ios::binary) << std::string(kFileBytes, 'm');
  }
  for (int i = 0; i < kFiles; ++i) {
    const fs::path file =
        old_folder / ("users/u" + std::to_string(i % 10)) / ("f" + std::to_string(i) + ".bin");
    fs::create_directories(file.parent_path());
    fs::copy_file(model, file, fs::copy_options::overwrite_existing);
  }
}

// Each file copied straight to its target and deleted, then the folder.
__attribute__((noinline)) void MoveByDirectCopy(const fs::path& source, const fs::path& target) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(source)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  for (const fs::path& file : files) {
    const fs::path to = target / file.lexically_relative(source);
    fs::create_directories(to.parent_path());
    fs::copy_file(file, to, fs::copy_options::overwrite_existing);
    fs::remove(file);
  }
  fs::remove_all(source);
}

template <typename Move>
void RunMoves(benchmark::State& state, Move move) {
  const fs::path old_folder = BenchFolder() / "old";
  const fs::path new_folder = BenchFolder() / "new";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(new_folder);
    FillOldFolder(old_folder);
    state.ResumeTiming();
#ifdef CALLGRIND_TOGGLE_COLLECT
    CALLGRIND_TOGGLE_COLLECT;
#endif
    move(old_folder, new_folder);
#ifdef CALLGRIND_TOGGLE_COLLECT
    CALLGRIND_TOGGLE_COLLECT;
#endif
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kFiles * int64_t(kFileBytes));
}

void BM_MoveFolder_Ours(benchmark::State& state) {
  RunMoves(state, [](const fs::path& source, const fs::path& target) {
    if (!MoveFolderTree(source.string() + "/", target.string() + "/")) std::abort();
  });
}

void BM_MoveFolder_DirectCopy(benchmark::State& state) {
  RunMoves(state, MoveByDirectCopy);
}

BENCHMARK(BM_MoveFolder_Ours)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveFolder_DirectCopy)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  orv::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios({"MoveFolder"}, "DirectCopy");
  benchmark::Shutdown();
  std::filesystem::remove_all(orv::BenchFolder());
  return 0;
}
