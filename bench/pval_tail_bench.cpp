// Cost of Pval_tail against Pval at n = 10^3 and 10^4, for s = 1 and s = 2 at a lambda whose
// p-value is a few per cent (where the band, and so the walk, has its usual width). The tail
// walks the same recursion and adds, per step, the dropped counts (about x + 30 sums, each
// stopped exactly after about twenty terms) and the boundary distances (one closed form or
// search per entry), so the ratio should stay a small constant as n grows.
//
//   cmake --build build -j8 --target pval_tail_bench && ./build/bench/pval_tail_bench
#include <benchmark/benchmark.h>

#include "brelvik.h"

namespace {

struct Point {
  double s;
  int n;
  long double lambda;
};

// p = 0.042 (s = 1, n = 1000), 0.022 (s = 1, n = 10000), 0.11 (s = 2, n = 1000), 0.071 (s = 2,
// n = 10000). Measured (15-core host, one thread): Pval 5.90, 170, 5.80, 222 ms; Pval_tail
// 26.1, 636, 28.6, 870 ms, ratios 4.4, 3.7, 4.9, 3.9 (the walk's sums stopping exactly; they
// were 7.4 to 23 with every term added).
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

}  // namespace

BENCHMARK(Pval_bench)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(Pval_tail_bench)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
