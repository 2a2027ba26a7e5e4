// The folder sync against the project's test service over real HTTPS on
// 127.0.0.1, with 1 000 documents in the folder, all synced before:
// - a run with nothing to do (BM_SyncIdle1k_Ours);
// - a run with one document this computer has not seen (deleted and written
//   new, so it has no record of its sync), whose service version is among
//   the oldest of the account (BM_SyncOneUnseen1k_Ours): the run asks for
//   that version again, merges it in and sends the merge;
// - a run with one document changed here since its last sync
//   (BM_SyncOneChanged1k_Ours): it is sent, and its synced version kept.
// The work of an iteration is one DoSyncDir, and an instruction count takes
// it alone (the run turns callgrind's collection on and off around it):
//   valgrind --tool=callgrind --collect-atstart=no build/bench/bench_sync
// (the service answers on threads of its own, which never enter it). The
// connections of the last iteration are printed as a counter.

#include <benchmark/benchmark.h>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#endif

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Files.h"
#include "foundation/xml/SyncFile.h"
#include "foundation/xml/XmlFile.h"
#include "online/FolderSync.h"
#include "online/HttpHelpers.h"
#include "online/OrvSyncFile.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/test_service/TestService.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

constexpr int kDocuments = 1000;
constexpr int kUnseenRuns = 20;

// A run's reports, dropped.
class QuietReporter : public SyncReporter {
 public:
  void ReportStep(const std::string&) override {}
  void ReportError(const std::string& text) override { errors.push_back(text); }
  void ReportComplete(int) override {}
  std::vector<TUnwrittenSave> ReportReload() override { return {}; }
  void SetTimestamp(const std::string&) override {}
  void HandleApiReply(const TXMLNode&, const std::string&) override {}
  void ShowMessage(const std::string&) override {}
  TNewVersionInfo GetNewVersionInfo() override { return {}; }

  std::vector<std::string> errors;
};

std::string DocumentName(int i) {
  return "d" + std::to_string(1000 + i) + ".sync";
}

// Rooted as the program roots a document: by its file's name.
std::string DocumentText(int i) {
  const std::string root = "d" + std::to_string(1000 + i);
  return "<" + root + "><data><timed_logs>1 answer " + std::to_string(i) + "\r\n2 answer " +
         std::to_string(i) + "</timed_logs></data></" + root + ">";
}

// A service holding kDocuments documents of one account, and a folder that
// synced them all; the HTTP options point at the service while it lives.
class SyncedFolder {
 public:
  explicit SyncedFolder(const std::string& name)
      : folder_((test::TestHome() / name).string() + "/"), saved_(GetHttpOptions()) {
    THttpOptions options = saved_;
    options.service_url = service_.BaseUrl();
    options.ca_file = service_.CaFile();
    SetHttpOptions(options);
    key_ = service_.AddAccount({"", "bench", "", "", "", "secret", ""});
    for (int i = 0; i < kDocuments; ++i)
      service_.PutDocument(key_, DocumentName(i), DocumentText(i));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    QuietReporter first;
    if (Sync(first) != 0) throw std::runtime_error("the first sync failed");
  }
  ~SyncedFolder() {
    SetHttpOptions(saved_);
    fs::remove_all(folder_);
  }

  int Sync(QuietReporter& reporter) {
    return DoSyncDir(service_.BaseUrl() + "/c/?q7api=1&u=" + key_ + "&p=secret", key_, folder_,
                     "*.sync", reporter);
  }
  // The program writes document I new where it was deleted: no record of a sync.
  void WriteUnseen(int i) {
    const std::string path = folder_ + DocumentName(i);
    fs::remove(path);
    auto file = TXmlFile::CreateFromFile<TOrvSyncFile>(path, true);
    file->FindNode("data > timed_logs", true)->SetText("3 written here");
    file->Save("\t");
  }
  // The program adds a line to document I, synced before.
  void ChangeHere(int i) {
    auto file = TXmlFile::CreateFromFile<TOrvSyncFile>(folder_ + DocumentName(i), false);
    TXMLNode* lines = file->FindNode("data > timed_logs", true);
    lines->SetText(lines->GetText() + "\r\n3 answered here");
    file->Save("\t");
  }
  test::TestService& Service() { return service_; }

 private:
  std::string folder_;
  THttpOptions saved_;
  test::TestService service_;
  std::string key_;
};

[[gnu::noinline]] int SyncOnce(SyncedFolder& synced, QuietReporter& reporter) {
#ifdef CALLGRIND_TOGGLE_COLLECT
  CALLGRIND_TOGGLE_COLLECT;
#endif
  const int result = synced.Sync(reporter);
#ifdef CALLGRIND_TOGGLE_COLLECT
  CALLGRIND_TOGGLE_COLLECT;
#endif
  return result;
}

// What the program does to document I before a run.
enum class Before { kNothing, kWriteUnseen, kChangeHere };

void RunSyncs(benchmark::State& state, SyncedFolder& synced, Before before) {
  int next = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (before == Before::kWriteUnseen) synced.WriteUnseen(next++);
    if (before == Before::kChangeHere) synced.ChangeHere(next++);
    synced.Service().ClearRequests();
    QuietReporter reporter;
    state.ResumeTiming();
    if (SyncOnce(synced, reporter) != 0 || !reporter.errors.empty()) {
      const std::string why = reporter.errors.empty() ? "no error line" : reporter.errors.front();
      state.SkipWithError(("the sync failed: " + why).c_str());
      break;
    }
  }
  state.counters["connections"] = static_cast<double>(synced.Service().RequestCount());
}

void BM_SyncIdle1k_Ours(benchmark::State& state) {
  SyncedFolder synced("bench_sync_idle");
  RunSyncs(state, synced, Before::kNothing);
}

void BM_SyncOneUnseen1k_Ours(benchmark::State& state) {
  SyncedFolder synced("bench_sync_unseen");
  RunSyncs(state, synced, Before::kWriteUnseen);
}

void BM_SyncOneChanged1k_Ours(benchmark::State& state) {
  SyncedFolder synced("bench_sync_changed");
  RunSyncs(state, synced, Before::kChangeHere);
}

BENCHMARK(BM_SyncIdle1k_Ours)->Iterations(kUnseenRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SyncOneUnseen1k_Ours)->Iterations(kUnseenRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SyncOneChanged1k_Ours)->Iterations(kUnseenRuns)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv

int main(int argc, char** argv) {
  orv::test::PrepareTestEnvironment();
  orv::RegisterSyncNodeClasses();
  orv::CopyOpenSslLibraries();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  orv::test::CleanUpTestEnvironment();
  return 0;
}
