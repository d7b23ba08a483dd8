// Speed is only ever stated as a ratio against a peer measured in the same run. A benchmark file
// defines RegisterComparisons(); the shared main() runs them and prints one table row for each.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

namespace pimora::bench {

// An ordinary Google Benchmark body: `for (auto _ : state) ...`. Wall-clock time is what counts.
using Workload = std::function<void(benchmark::State&)>;

inline constexpr double kNoTarget = 0;

// `target` is the largest acceptable value of our time divided by the peer's.
void Compare(const std::string& workload, Workload ours, const std::string& peer_name,
             Workload peer, double target);

// Like Compare(), but both workloads report each iteration's time themselves through
// state.SetIterationTime(), for a cost that the wall clock does not show, such as processor time.
// Each runs `iterations` times, as a measure near zero would otherwise never add up to enough.
void CompareManualTime(const std::string& workload, Workload ours, const std::string& peer_name,
                       Workload peer, double target, int iterations);

// A row of geometric means over rows already compared with Compare(). Its ratio is the geometric
// mean of their ratios, so no single workload outweighs the others by its length.
void CompareGeometricMean(const std::string& workload, const std::string& peer_name,
                          std::vector<std::string> workloads, double target);

// A workload that runs a shell command, which must succeed.
Workload Command(std::string command);

void RegisterComparisons();

}  // namespace pimora::bench
