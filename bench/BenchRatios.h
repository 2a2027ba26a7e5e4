#pragma once

// A console reporter that also keeps each case's time per iteration, so that a
// benchmark program can print the ratios of its cases against their peers.
// With --benchmark_repetitions the median of the repetitions is kept (the
// aggregate rows are named "<case>_median"); otherwise the single run's time.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orv::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const double seconds =
          run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      const std::string name = run.run_name.str();
      if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name == "median") medians_[name] = seconds;
      } else if (run.iterations > 0) {
        singles_[name] = seconds;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Seconds per iteration of a case by its bare name: the median of its
  // repetitions when there were several, else its one run.
  std::optional<double> Seconds(const std::string& name) const {
    if (auto m = medians_.find(name); m != medians_.end()) return m->second;
    if (auto s = singles_.find(name); s != singles_.end()) return s->second;
    return std::nullopt;
  }

  // Ours / Peer for BM_<Work>_Ours and BM_<Work>_<Peer>; nothing when either is missing.
  std::optional<double> Ratio(const std::string& work, const std::string& peer) const {
    const auto ours = Seconds("BM_" + work + "_Ours");
    const auto other = Seconds("BM_" + work + "_" + peer);
    if (!ours || !other || *other <= 0) return std::nullopt;
    return *ours / *other;
  }

  // Prints "ratio <Work> ours / <Peer> = x.xx" for each work that ran.
  void PrintRatios(const std::vector<std::string>& works, const std::string& peer) const {
    for (const std::string& work : works) {
      if (auto r = Ratio(work, peer)) {
        std::printf("ratio %-12s ours / %s = %.2f\n", work.c_str(), peer.c_str(), *r);
      }
    }
  }

 private:
  std::map<std::string, double> singles_, medians_;
};

}  // namespace orv::bench
