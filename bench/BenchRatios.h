#pragma once

// A console reporter that also keeps each case's time per iteration, so that a
// benchmark program can print the ratios of its cases against their peers.
// With --benchmark_repetitions the median of the repetitions is kept (the
// aggregate rows are named "<case>_median"); otherwise the single run's time.
// The time kept is the real (wall-clock) time, or the CPU time of the thread
// that ran the case when the goal is on CPU time.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orv::bench {

enum class RatioTime { Real, Cpu };

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(RatioTime time = RatioTime::Real) : time_(time) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const double adjusted =
          time_ == RatioTime::Cpu ? run.GetAdjustedCPUTime() : run.GetAdjustedRealTime();
      const double seconds = adjusted / benchmark::GetTimeUnitMultiplier(run.time_unit);
      // The case by its function and arguments, without the run's settings
      // ("/iterations:10", "/manual_time", ...).
      std::string name = run.run_name.function_name;
      if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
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

  // Prints "ratio <Work> ours / <Peer> = x.xx" for each work that ran, with
  // the time it was taken on.
  void PrintRatios(const std::vector<std::string>& works, const std::string& peer) const {
    for (const std::string& work : works) {
      if (auto r = Ratio(work, peer)) {
        std::printf("ratio %-12s ours / %s = %.2f (%s time)\n", work.c_str(), peer.c_str(), *r,
                    time_ == RatioTime::Cpu ? "CPU" : "real");
      }
    }
  }

 private:
  RatioTime time_;
  std::map<std::string, double> singles_, medians_;
};

}  // namespace orv::bench
