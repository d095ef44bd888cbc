// The parts of the walk outside its table of bands (walk_table_test.cpp, which holds the engine
// to the plain walk on every kind of band): the final factor n! e^n / n^n against binary128
// log-gamma within its stated error, and the high end of the trim, whose account must bound
// what it leaves out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "brelvik.h"
#include "distribution/distribution.hpp"
#include "forms.hpp"
#include "numeric_checks.hpp"
#include "poisson_walk_reference.hpp"
#include "recursion/window_trim.hpp"

namespace {

using brelvik::Breakpoints;

using brelvik_test::Show;

// n! e^n / n^n, the factor that turns Q[n] into the coverage, against exp(log n! + n - n log n)
// in binary128: within 3 (n + 1) units of 2^-64 (the rounding of e, of e / n and of each of the
// n products), from n = 1 to 10^7.
TEST(FinalFactor, MatchesBinary128LogGamma) {
  std::vector<int> sizes;
  for (int n = 1; n <= 300; ++n) sizes.push_back(n);
  for (double n = 301; n <= 1e7; n *= 1.07) sizes.push_back(static_cast<int>(n));
  sizes.push_back(10000000);
  for (int n : sizes) {
    const __float128 want = brelvik_reference::final_factor(n);
    const long double got = brelvik::final_factor(n);
    const long double error = static_cast<long double>(fabsq((got - want) / want));
    EXPECT_LE(error, brelvik_reference::final_factor_tolerance(n))
        << "n=" << n << ": " << Show(got) << " against " << Show(static_cast<long double>(want));
  }
}

// The high end of the trim (the mirror of the floor, with the ceiling of the step after a cut):
// on the two-sided form over the first half of the order statistics, whose lower boundaries end
// before its upper ones, each step allowed to drop 2^-24 of the mass in play drops some (the
// account is not 0) and the account's bound must cover the difference from the walk without the
// trim (which the counts far above the bulk, crossing the upper boundaries ahead only rarely,
// keep at or near 0); with the library's share the bound stays below 1e-16.
TEST(PoissonWalkHighTrim, TheBoundCoversWhatTheCeilingAndTheCutLeaveOut) {
  bool bites = false;
  for (const long double s : {-1.0L, 1.0L, 2.0L}) {
    for (const int n : {500, 2000}) {
      for (const long double n_lambda : {4.0L, 20.0L}) {
        brelvik::Band band;
        const brelvik::Form form{BRELVIK_TWO_SIDED, 1, n / 2};
        ASSERT_TRUE(band.build("test", n_lambda / n, s, n, brelvik::Profile::kPval,
                               brelvik::BandParts::kBothWithDistances, &form));
        const Breakpoints pts{band.lower(), band.upper(), band.lower_distance(),
                              band.upper_distance()};
        const long double full = brelvik::crossing_prob_unchecked(n, pts, nullptr);
        for (const long double share : {0x1p-24L, brelvik::kTrimShare}) {
          brelvik::TrimAccount account;
          const long double trimmed = brelvik::crossing_prob_trimmed("test", n, pts, &account, share);
          const std::string what = "s=" + Show(s) + " n=" + std::to_string(n) +
                                   " n lambda=" + Show(n_lambda) + " share=" + Show(share);
          const long double difference = full - trimmed;
          EXPECT_LE(difference, account.dropped_bound(trimmed))
              << what << ": difference " << Show(difference / full) << " relative, bound "
              << Show(account.relative);
          EXPECT_GE(difference, -1e-17L * full) << what;  // only rounding can raise it
          EXPECT_LT(account.swept, account.full) << what;
          if (share == brelvik::kTrimShare) {
            EXPECT_LT(account.relative, 1e-16L) << what;
          } else {
            bites = bites || account.relative > 0;
          }
        }
      }
    }
  }
  EXPECT_TRUE(bites) << "the generous share never dropped anything";
}

}  // namespace
