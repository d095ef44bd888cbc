// The band of brelvik_pvalue (EdgeRules::kEntry, the Pval profile, boundaries and distances),
// built with every root search on its own (SearchStart::kOwn, as before) and with each started
// from its neighbours (kNeighbour, what Band::build now does for that band), at the two-sided
// 5 % level for s = 1 and s = 3/2 and n = 100, 1000 and 10^4, on the calling thread; both in
// one run, so that the ratios are of one spell of a shared machine.
//
//   ./build/bench/band_search_bench --benchmark_min_time=0.2
#include <benchmark/benchmark.h>

#include <vector>

#include "boundary/band.hpp"

namespace {

using brelvik::SearchStart;

struct Level {
  long double s;
  int n;
  long double lambda;  // brelvik_quantile(0.05, s, n, BRELVIK_TWO_SIDED, 0, 0) to the digits
};

constexpr Level kLevels[] = {{1, 100, 0.0537659867361194530313L},
                             {1, 1000, 0.00580365692452181033451L},
                             {1, 10000, 0.000611458795225093692625L},
                             {1.5L, 100, 0.0801554129450912408904L},
                             {1.5L, 1000, 0.00817260684767030625123L},
                             {1.5L, 10000, 0.0008291524342239025111L}};

// The searches of Band::build for the p-value's band: the boundaries below 1/2, then the
// distances of the rest.
void BuildBand(benchmark::State &state) {
  const Level &level = kLevels[state.range(0)];
  const SearchStart start = state.range(1) != 0 ? SearchStart::kNeighbour : SearchStart::kOwn;
  const int n = level.n;
  std::vector<long double> upper(n + 2), dist(n + 2);
  const int count = brelvik::trivial_count(level.lambda, level.s, n, brelvik::Profile::kPval);
  for (auto _ : state) {
    bool ok = brelvik::upper_bounds_for_distances(level.lambda, level.s, n, count, upper.data(),
                                                  brelvik::Profile::kPval, 1,
                                                  brelvik::EdgeRules::kEntry, start);
    ok = ok && brelvik::distances_to_one(level.lambda, level.s, n, count, upper.data(),
                                         dist.data(), 1, brelvik::EdgeRules::kEntry, start);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(dist.data());
  }
  state.SetLabel(std::string(level.s == 1 ? "s=1" : "s=1.5") + " n=" + std::to_string(n) +
                 (start == SearchStart::kNeighbour ? " neighbour" : " own"));
}

BENCHMARK(BuildBand)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
