// Cost of the finite-sample distribution at the sizes a user asks for: one p-value (boundaries,
// their mirror and the crossing probability) and the crossing probability alone on the
// library's own boundaries, for n = 100, 1000 and 10000 and s = 1 (every boundary a Newton
// search) and s = 2 (closed forms), each at the lambda of its 5% level, where the band is as
// wide as a test at that level makes it. The recursion costs about (2n + 1) W^2 multiply-adds
// for a band W counts wide, so the figures grow roughly as n^2 here (W ~ sqrt(n)).
//
// Run: distribution_bench [--benchmark_filter=...]. The largest size takes seconds per call and
// runs once.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "distribution/distribution.hpp"

namespace {

struct Level {
  int n;
  double s;
  long double lambda;
};

// lambda with Pval(lambda, s, n) = 0.05 to about five digits, found once by bisection on Pval
// (22 halvings of a bracket on which Pval falls through 0.05); each run reports the p-value it
// computes, so a drift of the library shows in the figures.
constexpr Level kLevels[] = {
    {100, 1, 0.053766L},    {100, 2, 0.208141L},     {1000, 1, 0.00580366L},
    {1000, 2, 0.020833L},   {10000, 1, 0.000611459L}, {10000, 2, 0.00208349L},
};

std::string Label(const Level &level) {
  return "n=" + std::to_string(level.n) + " s=" + std::to_string(static_cast<int>(level.s));
}

void BM_Pval(benchmark::State &state, Level level) {
  long double p = 0;
  for (auto _ : state) {
    p = Pval(level.lambda, level.s, level.n);
    benchmark::DoNotOptimize(p);
  }
  state.counters["pval"] = static_cast<double>(p);
}

void BM_CoverProb(benchmark::State &state, Level level) {
  brelvik::Band band;
  if (!band.build("distribution_bench", level.lambda, level.s, level.n, brelvik::Profile::kPval,
                  brelvik::BandParts::kBoth)) {
    state.SkipWithError("no band");
    return;
  }
  long double coverage = 0;
  for (auto _ : state) {
    coverage = cover_prob(level.n, band.lower(), band.upper(), level.lambda);
    benchmark::DoNotOptimize(coverage);
  }
  state.counters["pval"] = static_cast<double>(1 - coverage);
}

using Run = void (*)(benchmark::State &, Level);

struct Routine {
  const char *name;
  Run run;
};

constexpr Routine kRoutines[] = {{"Pval", BM_Pval}, {"cover_prob", BM_CoverProb}};

}  // namespace

int main(int argc, char **argv) {
  for (const Level &level : kLevels) {
    for (const Routine &routine : kRoutines) {
      auto *b = benchmark::RegisterBenchmark(
          (std::string(routine.name) + "/" + Label(level)).c_str(), routine.run, level);
      b->Unit(benchmark::kMillisecond);
      if (level.n >= 10000) b->Iterations(1);
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
