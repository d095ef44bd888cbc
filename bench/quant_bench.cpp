// Cost of a quantile: the time of Quant(0.05, s, n) for s = 1 (every boundary a root search)
// and s = 2 (closed-form boundaries), n = 100, 1000 and 5000, and the number of evaluations of
// PofS_n behind it.
//
// The evaluations are counted on a replay of the search (the same schedule, brackets and
// tolerance, over a counting wrapper of PofS_n). The replay's quantile must equal Quant's bit
// for bit, or the row reports an error instead of figures.
//
// Counters: evaluations (PofS_n calls per quantile), evaluations_above_100 (those at the sizes
// after the one-by-one stage, which dominate the time), solve_steps, zbrent_calls.
#include <benchmark/benchmark.h>

#include <cstring>

#include "../tests/common/quantile_replay.hpp"
#include "brelvik.h"

namespace {

constexpr long double kAlpha = 0.05L;

void BM_Quant(benchmark::State &state) {
  const long double s = static_cast<long double>(state.range(0));
  const int n = static_cast<int>(state.range(1));
  long double q = 0;
  for (auto _ : state) {
    q = Quant(kAlpha, s, n);
    benchmark::DoNotOptimize(q);
  }
  const brelvik_test::ReplayedSearch replay = brelvik_test::ReplayQuant(kAlpha, s, n);
  if (std::memcmp(&q, &replay.quantile, 10) != 0) {
    state.SkipWithError("the replay's quantile differs from Quant's: no evaluation count");
    return;
  }
  long large = 0, zbrent_calls = 0;
  for (const auto &step : replay.steps) {
    if (step.step.size > 100) large += step.evaluations;
    zbrent_calls += step.zbrent_calls;
  }
  state.counters["evaluations"] = static_cast<double>(replay.evaluations);
  state.counters["evaluations_above_100"] = static_cast<double>(large);
  state.counters["solve_steps"] = static_cast<double>(replay.steps.size());
  state.counters["zbrent_calls"] = static_cast<double>(zbrent_calls);
  state.counters["quantile"] = static_cast<double>(q);
}

BENCHMARK(BM_Quant)->ArgNames({"s", "n"})->Args({1, 100})->Args({2, 100})
    ->Unit(benchmark::kMillisecond);
// About a second a call at n = 1000 and up to a minute at n = 5000: few iterations.
BENCHMARK(BM_Quant)->ArgNames({"s", "n"})->Args({1, 1000})->Args({2, 1000})->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Quant)->ArgNames({"s", "n"})->Args({1, 5000})->Args({2, 5000})->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
