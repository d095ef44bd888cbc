// Time of one p-value against the sample size, for the two-sided form and the high side over
// every order statistic, on 1 and 8 threads: the figures behind the scaling plot of
// docs/performance.md. lambda is the two-sided 5 % critical value at each n (found once, before
// the timing), so that every form is timed where tests are decided.
//
//   cmake --build build -j6 --target scale_bench
//   ./build/bench/scale_bench --benchmark_format=json
//       --benchmark_out=docs/figures/data/scale_bench.json      (one line)
#include <benchmark/benchmark.h>

#include <map>
#include <utility>

#include "brelvik.h"

namespace {

constexpr int kSizes[] = {100, 300, 1000, 3000, 10000, 30000};

// The two-sided 5 % level at n for s = 1, solved once per size.
double critical_value(int n) {
  static std::map<int, double> found;
  auto it = found.find(n);
  if (it == found.end())
    it = found.emplace(n, (double)brelvik_quantile(0.05L, 1.0L, n, BRELVIK_TWO_SIDED, 0, 0)).first;
  return it->second;
}

// Arguments: the index of the size, the side, the thread count.
void one_pvalue(benchmark::State &state) {
  const int n = kSizes[state.range(0)];
  const int side = static_cast<int>(state.range(1));
  const int threads = static_cast<int>(state.range(2));
  const double lambda = critical_value(n), s = 1.0;
  double out = 0;
  for (auto _ : state) {
    brelvik_pvalues(1, &lambda, &s, &n, side, 0, 0, threads, &out);
    benchmark::DoNotOptimize(out);
  }
  state.SetLabel(side == BRELVIK_TWO_SIDED ? "two-sided" : "high");
  state.counters["n"] = n;
  state.counters["threads"] = threads;
  state.counters["p"] = out;
}

BENCHMARK(one_pvalue)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {BRELVIK_TWO_SIDED, BRELVIK_HIGH}, {1, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
