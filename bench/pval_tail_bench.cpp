// Cost of Pval_tail against Pval at n = 10^3 and 10^4, for s = 1 and s = 2 at a lambda whose
// p-value is a few per cent (where the band, and so the walk, has its usual width), and their
// ratio from the same run. Both run the same engine over the same band; Pval_tail adds the
// boundaries' distances from 1 (one closed form or search per entry at or above 1/2), the
// extended exponential of each step, and the crossing masses: those a step leaves below F_m are
// the lowest sums of its own sweep, those above C_m about x + 30 more sums per step, each with
// a weight exp(log w_k).
//
//   cmake --build build -j4 --target pval_tail_bench && ./build/bench/pval_tail_bench
//
// After Google Benchmark's table it prints one line per point: the two times (real time per
// call) and Pval_tail / Pval.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "brelvik.h"

namespace {

struct Point {
  double s;
  int n;
  long double lambda;
};

// p = 0.042 (s = 1, n = 1000), 0.022 (s = 1, n = 10000), 0.11 (s = 2, n = 1000), 0.071 (s = 2,
// n = 10000).
constexpr Point kPoints[] = {{1, 1000, 0.006L}, {1, 10000, 0.0007L}, {2, 1000, 0.01L},
                             {2, 10000, 0.0015L}};

template <long double (*kRoutine)(long double, double, int)>
void run(benchmark::State &state) {
  const Point &p = kPoints[state.range(0)];
  long double value = 0;
  for (auto _ : state) {
    value = kRoutine(p.lambda, p.s, p.n);
    benchmark::DoNotOptimize(value);
  }
  state.counters["n"] = p.n;
  state.counters["s"] = p.s;
  state.counters["p"] = static_cast<double>(value);
}

void Pval_bench(benchmark::State &state) { run<Pval>(state); }
void Pval_tail_bench(benchmark::State &state) { run<Pval_tail>(state); }

// The console table, and the real time per iteration of every run by name.
class Recorder : public benchmark::ConsoleReporter {
 public:
  Recorder() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &run : runs) {
      if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
        seconds_[run.benchmark_name()] = run.GetAdjustedRealTime() /
                                         benchmark::GetTimeUnitMultiplier(run.time_unit);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  const std::map<std::string, double> &seconds() const { return seconds_; }

 private:
  std::map<std::string, double> seconds_;
};

}  // namespace

BENCHMARK(Pval_bench)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(Pval_tail_bench)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Recorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  std::printf("\n%4s %7s %12s %12s %18s\n", "s", "n", "Pval ms", "Pval_tail ms",
              "Pval_tail / Pval");
  for (int i = 0; i < static_cast<int>(std::size(kPoints)); ++i) {
    const std::string suffix = "/" + std::to_string(i);
    const auto plain = recorder.seconds().find("Pval_bench" + suffix);
    const auto tail = recorder.seconds().find("Pval_tail_bench" + suffix);
    if (plain == recorder.seconds().end() || tail == recorder.seconds().end()) continue;
    std::printf("%4g %7d %12.2f %12.2f %18.2f\n", kPoints[i].s, kPoints[i].n,
                1e3 * plain->second, 1e3 * tail->second, tail->second / plain->second);
  }
  benchmark::Shutdown();
  return 0;
}
