// The cost of the floating-point guard that every exported call opens (CallScope): the scope
// alone, with the host in the library's modes (two reads and two compares) and in other modes
// (the control words written on entry and put back on exit), beside the cheapest exported
// routine (fnKs) and a small p-value for scale.
#include <benchmark/benchmark.h>

#include <cfenv>

#include "brelvik.h"
#include "internal.hpp"

namespace {

void BM_ScopeDefaultModes(benchmark::State &state) {
  for (auto _ : state) {
    const brelvik::CallScope scope;
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ScopeDefaultModes);

void BM_ScopeUpwardHost(benchmark::State &state) {
  std::fesetround(FE_UPWARD);
  for (auto _ : state) {
    const brelvik::CallScope scope;
    benchmark::ClobberMemory();
  }
  std::fesetround(FE_TONEAREST);
}
BENCHMARK(BM_ScopeUpwardHost);

void BM_FnKs(benchmark::State &state) {
  long double x = 0.3L;
  for (auto _ : state) {
    benchmark::DoNotOptimize(x);
    benchmark::DoNotOptimize(fnKs(x, 0.1L, 0.2L, 1.5L, 0));
  }
}
BENCHMARK(BM_FnKs);

void BM_PvalueSmall(benchmark::State &state) {
  long double lambda = 0.3L;
  for (auto _ : state) {
    benchmark::DoNotOptimize(lambda);
    benchmark::DoNotOptimize(brelvik_pvalue(lambda, 1.0L, 20, BRELVIK_TWO_SIDED, 0, 0));
  }
}
BENCHMARK(BM_PvalueSmall);

}  // namespace

BENCHMARK_MAIN();
