/*
 * Times both sides of each comparison through Google Benchmark and prints the results as table
 * rows. Registering a comparison appends it to a shared list and adds two benchmarks named after
 * it, while a row of means adds no benchmark. main() fills the list first, then runs the
 * benchmarks with a reporter that keeps the fastest time under each name. Once the runs are over,
 * the reporter walks the list, derives the same names again and looks the times up. A run that
 * reports an error makes the exit code 1; a missed target is only marked in its row.
 */
#include "compare.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <vector>

namespace pimora::bench {
namespace {

struct Comparison {
  std::string workload;
  std::string peer_name;
  double target;
  std::vector<std::string> averaged;  // For a row of means: the workloads that it summarises.

  // Includes the peer, so one workload set against two peers gets a separate run of ours beside
  // each, such as "calls/ours beside Lua" and "calls/ours beside Python". Both names serve as keys
  // into seconds_ later.
  std::string OurRun() const { return workload + "/ours beside " + peer_name; }
  std::string PeerRun() const { return workload + "/" + peer_name; }
};

// In order of registration, which is also the order of the printed rows.
std::vector<Comparison> comparisons;

std::string FormatTime(double seconds) {
  const char* const kUnits[] = {"s", "ms", "us", "ns"};
  size_t unit = 0;
  // Scales up until the value reaches 1 or the units run out: 0.0025 becomes 2.5 after one step
  // and prints as "2.5 ms", while 0 stops at "0 ns".
  for (; seconds < 1 && unit + 1 < std::size(kUnits); ++unit) seconds *= 1000;
  char text[32];
  std::snprintf(text, sizeof text, "%.3g %s", seconds, kUnits[unit]);
  return text;
}

class TableReporter : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override { return true; }

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) {
        std::fprintf(stderr, "%s: %s\n", run.benchmark_name().c_str(), run.error_message.c_str());
        // No time is stored for the failed run, so its row is left out of the table.
        failed_ = true;
      } else if (run.run_type == Run::RT_Iteration) {
        // With repetitions, the fastest is the one least disturbed by the rest of the machine.
        const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
        // The bare function name is what was registered; benchmark_name() would append suffixes
        // such as "/real_time" and the lookup in Measured() would miss.
        double& best = seconds_.try_emplace(run.run_name.function_name, seconds).first->second;
        best = std::min(best, seconds);
      }
    }
  }

  // Rows wait until the end because a row needs both of its runs, and a row of means needs those
  // of several others.
  void Finalize() override {
    for (const Comparison& comparison : comparisons) PrintRow(comparison);
  }

  bool Failed() const { return failed_; }

 private:
  struct Times {
    double ours;
    double peer;
  };

  // Empty if either side has no time, because it failed or a benchmark filter left it out.
  std::optional<Times> Measured(const Comparison& comparison) const {
    const auto ours = seconds_.find(comparison.OurRun());
    const auto peer = seconds_.find(comparison.PeerRun());
    if (ours == seconds_.end() || peer == seconds_.end()) return std::nullopt;
    return Times{ours->second, peer->second};
  }

  // A row of means has times only when every row that it summarises has them.
  std::optional<Times> GeometricMean(const Comparison& comparison) const {
    Times logarithms{0, 0};
    for (const std::string& workload : comparison.averaged) {
      // Rebuilds the run names from the workload and this row's peer, so each summarised row must
      // have been registered under exactly that pair.
      const std::optional<Times> times = Measured({workload, comparison.peer_name, kNoTarget, {}});
      if (!times) return std::nullopt;
      // Summing logarithms gives the geometric mean: times of 2 and 8 average to exp((ln 2 + ln 8)
      // / 2) = 4.
      logarithms.ours += std::log(times->ours);
      logarithms.peer += std::log(times->peer);
    }
    const auto count = static_cast<double>(comparison.averaged.size());
    return Times{std::exp(logarithms.ours / count), std::exp(logarithms.peer / count)};
  }

  void PrintRow(const Comparison& comparison) const {
    const std::optional<Times> times =
        comparison.averaged.empty() ? Measured(comparison) : GeometricMean(comparison);
    if (!times) return;

    const double ratio = times->ours / times->peer;
    char ratio_text[32];
    // Two decimals, or two digits for a ratio so small that decimals would show none.
    std::snprintf(ratio_text, sizeof ratio_text, ratio < 0.01 ? "%.2g" : "%.2f", ratio);
    std::printf("| %s | %s | %s %s | %s | ", comparison.workload.c_str(),
                FormatTime(times->ours).c_str(), comparison.peer_name.c_str(),
                FormatTime(times->peer).c_str(), ratio_text);
    if (comparison.target == kNoTarget) {
      std::printf("none |\n");
    } else {
      // The unrounded ratio is compared, so 1.254 against a target of 1.25 prints as "1.25" and
      // still counts as missed. Meeting the target exactly is enough.
      std::printf("%.3g%s |\n", comparison.target, ratio > comparison.target ? " (missed)" : "");
    }
  }

  std::map<std::string, double> seconds_;
  bool failed_ = false;
};

}  // namespace

void Compare(const std::string& workload, Workload ours, const std::string& peer_name,
             Workload peer, double target) {
  // The reference holds only until the list next grows, so it must not be kept beyond this call.
  const Comparison& added = comparisons.emplace_back(Comparison{workload, peer_name, target, {}});
  benchmark::RegisterBenchmark(added.OurRun().c_str(), std::move(ours))->UseRealTime();
  benchmark::RegisterBenchmark(added.PeerRun().c_str(), std::move(peer))->UseRealTime();
}

void CompareManualTime(const std::string& workload, Workload ours, const std::string& peer_name,
                       Workload peer, double target, int iterations) {
  const Comparison& added = comparisons.emplace_back(Comparison{workload, peer_name, target, {}});
  benchmark::RegisterBenchmark(added.OurRun().c_str(), std::move(ours))
      ->UseManualTime()
      ->Iterations(iterations);
  benchmark::RegisterBenchmark(added.PeerRun().c_str(), std::move(peer))
      ->UseManualTime()
      ->Iterations(iterations);
}

void CompareGeometricMean(const std::string& workload, const std::string& peer_name,
                          std::vector<std::string> workloads, double target) {
  comparisons.push_back(Comparison{workload, peer_name, target, std::move(workloads)});
}

Workload Command(std::string command) {
  return [command = std::move(command)](benchmark::State& state) {
    for (auto _ : state) {
      // The time covers the shell and the start of the program as well as its work.
      if (std::system(command.c_str()) == 0) continue;
      state.SkipWithError(("failed: " + command).c_str());
      break;
    }
  };
}

}  // namespace pimora::bench

int main(int argc, char** argv) {
  // Takes the benchmark library's own flags out of the arguments. Registration has to come before
  // the run, which sees only what is registered by then.
  benchmark::Initialize(&argc, argv);
  pimora::bench::RegisterComparisons();
  pimora::bench::TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  return reporter.Failed() ? 1 : 0;
}
