// brelvik_quantile (the direct solve at size n) against Quant's schedule, for the two-sided form
// over every order statistic: time, and p-value evaluations at size n.
//
// A printing program, since single runs take from milliseconds to many minutes:
//
//   direct_quantile_bench ratio            n = 10^4, s = 1 and 2, alpha = 0.05: the direct
//                                          solve and Quant in one run, and their ratio
//   direct_quantile_bench large [N ...]    s = 1 and 2, alpha = 0.05 at n = 3*10^4 and 10^5
//                                          (or the sizes given): the direct solve alone
//   direct_quantile_bench levels           alpha = 1e-10 and 1e-100 at n = 10^3 and 10^4,
//                                          s = 1 and 2: the direct solve alone
//   direct_quantile_bench table [N ...]    time against n for both, s = 1 and 2, alpha = 0.05
//                                          (Quant only up to n = 10^4; see below)
//   direct_quantile_bench quant A S N      Quant(A, S, N) alone, with its time (run under
//                                          `timeout 600` for the sizes where it takes minutes)
//   direct_quantile_bench direct A S N     the direct solve alone
//
// Each line gives the quantile, the time, the evaluations at size n and those at the smaller
// sizes of the start, and for pairs the relative difference of the two quantiles (Quant's
// tolerance is about 1.2e-7).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "brelvik.h"
#include "quantile/quantile.hpp"
#include "quantile/quantile.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

struct Direct {
  long double q;
  double seconds;
  brelvik::DirectRecord record;
};

// brelvik_quantile(alpha, s, n, BRELVIK_TWO_SIDED, 0, 0), with the record of its solve.
Direct RunDirect(long double alpha, double s, int n) {
  Direct d;
  const Clock::time_point start = Clock::now();
  d.q = brelvik::form_quantile("brelvik_quantile", alpha, s, n, BRELVIK_TWO_SIDED, 0, 0, nullptr,
                               nullptr, &d.record);
  d.seconds = Seconds(start);
  return d;
}

void PrintDirect(long double alpha, double s, int n, const Direct &d) {
  std::printf("direct  alpha=%-7.3Lg s=%g n=%-6d q=%.15Lg  %9.3f s  evaluations at n: %d  "
              "below n: %d\n",
              alpha, s, n, d.q, d.seconds, d.record.evaluations, d.record.start_evaluations);
  std::fflush(stdout);
}

double RunQuant(long double alpha, double s, int n, long double *q) {
  const Clock::time_point start = Clock::now();
  *q = Quant(alpha, s, n);
  return Seconds(start);
}

void PrintQuant(long double alpha, double s, int n, long double q, double seconds) {
  std::printf("Quant   alpha=%-7.3Lg s=%g n=%-6d q=%.15Lg  %9.3f s\n", alpha, s, n, q, seconds);
  std::fflush(stdout);
}

void Pair(long double alpha, double s, int n) {
  const Direct d = RunDirect(alpha, s, n);
  PrintDirect(alpha, s, n, d);
  long double q;
  const double quant_seconds = RunQuant(alpha, s, n, &q);
  PrintQuant(alpha, s, n, q, quant_seconds);
  std::printf("        ratio Quant/direct %.2f, quantiles differ by %.2Le relative\n\n",
              quant_seconds / d.seconds, fabsl(d.q / q - 1));
  std::fflush(stdout);
}

std::vector<int> Sizes(int argc, char **argv, std::vector<int> fallback) {
  std::vector<int> sizes;
  for (int i = 2; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  return sizes.empty() ? fallback : sizes;
}

int Usage() {
  std::fprintf(stderr, "usage: direct_quantile_bench ratio | large [N ...] | levels | "
                       "table [N ...] | quant A S N | direct A S N\n");
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) return Usage();
  const char *mode = argv[1];
  if (std::strcmp(mode, "ratio") == 0) {
    for (const double s : {1.0, 2.0}) Pair(0.05L, s, 10000);
  } else if (std::strcmp(mode, "large") == 0) {
    for (const int n : Sizes(argc, argv, {30000, 100000})) {
      for (const double s : {1.0, 2.0}) PrintDirect(0.05L, s, n, RunDirect(0.05L, s, n));
    }
  } else if (std::strcmp(mode, "levels") == 0) {
    for (const long double alpha : {1e-10L, 1e-100L}) {
      for (const int n : {1000, 10000}) {
        for (const double s : {1.0, 2.0}) PrintDirect(alpha, s, n, RunDirect(alpha, s, n));
      }
    }
  } else if (std::strcmp(mode, "table") == 0) {
    for (const int n : Sizes(argc, argv, {100, 1000, 3000, 10000})) {
      for (const double s : {1.0, 2.0}) Pair(0.05L, s, n);
    }
  } else if ((std::strcmp(mode, "quant") == 0 || std::strcmp(mode, "direct") == 0) &&
             argc == 5) {
    const long double alpha = std::strtold(argv[2], nullptr);
    const double s = std::atof(argv[3]);
    const int n = std::atoi(argv[4]);
    if (mode[0] == 'q') {
      long double q;
      const double seconds = RunQuant(alpha, s, n, &q);
      PrintQuant(alpha, s, n, q, seconds);
    } else {
      PrintDirect(alpha, s, n, RunDirect(alpha, s, n));
    }
  } else {
    return Usage();
  }
  return 0;
}
