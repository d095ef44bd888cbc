// Cost of brelvik_pvalue for the two-sided form over every order statistic (Pval_tail's
// computation) and for the one-sided and restricted forms, against Pval_tail, at n = 10^3 and
// 10^4, s = 1 and s = 2, lambda at the two-sided 5 % level (brelvik_quantile(0.05, s, n, 0, 0,
// 0), to the digits below). A one-sided band has no constraint on the other side, so its walk
// would run over every count from 0 up to the lower constraint, about n wide instead of sqrt(n);
// the trimmed walk (recursion/window_trim.cpp) keeps the counts within reach of the result.
//
//   cmake --build build -j4 --target forms_bench && ./build/bench/forms_bench
#include <benchmark/benchmark.h>

#include "brelvik.h"

namespace {

struct Point {
  double s;
  int n;
  long double lambda;
};

constexpr Point kPoints[] = {{1, 1000, 0.00580365692452180957642L},
                             {1, 10000, 0.000611458795225093685213L},
                             {2, 1000, 0.0208329536438080306078L},
                             {2, 10000, 0.00208348780481309761438L}};

struct Form {
  int side, first_num, last_num;  // the range is [first_num n / 4 (at least 1), last_num n / 4]
  const char *name;
};

constexpr Form kForms[] = {{BRELVIK_TWO_SIDED, 0, 4, "two-sided, all"},
                           {BRELVIK_HIGH, 0, 4, "high, all"},
                           {BRELVIK_LOW, 0, 4, "low, all"},
                           {BRELVIK_HIGH, 0, 2, "high, [1, n/2]"},
                           {BRELVIK_TWO_SIDED, 0, 2, "two-sided, [1, n/2]"}};

void Pval_tail_bench(benchmark::State &state) {
  const Point &p = kPoints[state.range(0)];
  long double value = 0;
  for (auto _ : state) {
    value = Pval_tail(p.lambda, p.s, p.n);
    benchmark::DoNotOptimize(value);
  }
  state.counters["n"] = p.n;
  state.counters["s"] = p.s;
  state.counters["p"] = static_cast<double>(value);
}

void brelvik_pvalue_bench(benchmark::State &state) {
  const Point &p = kPoints[state.range(0)];
  const Form &f = kForms[state.range(1)];
  const int first = f.first_num * p.n / 4 > 0 ? f.first_num * p.n / 4 : 1;
  const int last = f.last_num * p.n / 4;
  long double value = 0;
  for (auto _ : state) {
    value = brelvik_pvalue(p.lambda, p.s, p.n, f.side, first, last);
    benchmark::DoNotOptimize(value);
  }
  state.SetLabel(f.name);
  state.counters["n"] = p.n;
  state.counters["s"] = p.s;
  state.counters["p"] = static_cast<double>(value);
}

}  // namespace

BENCHMARK(Pval_tail_bench)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(brelvik_pvalue_bench)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1, 2, 3, 4}})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
