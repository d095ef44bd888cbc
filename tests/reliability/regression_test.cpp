// Faults found by fuzzing and by the bad-input table, each pinned by the input that showed it.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "brelvik.h"
#include "distribution/distribution.hpp"

namespace {

// The unchecked recursion crossed a gap wider than 700 in ceil(x / 700) sub-steps with x taken
// as it came: a boundary of 1e300 made the count overflow long long (undefined behaviour, which
// the sanitized build reports), and one of 1e15 made it some 1e13 sub-steps (hours). Values in
// [0, 1] give x <= n; the count is now taken for at most that width.
TEST(CoverProbUncheckedWideGap, BoundaryFarOutsideTheUnitIntervalReturns) {
  for (const long double far : {1e15L, 1e300L, LDBL_MAX}) {
    const std::vector<long double> lower{0, 0, 0.1L, 0.2L, 0.3L}, upper{0, 0.5L, 0.6L, far, far};
    const long double p = brelvik::cover_prob_unchecked(4, lower.data(), upper.data());
    EXPECT_FALSE(std::isinf(p)) << static_cast<double>(far);
  }
}

// The s = 2 closed forms overflowed for lambda within a factor of about 2 n^2 of LDBL_MAX:
// inf - inf and inf / inf made NaN boundaries, so that Bands wrote NaN and Pval gave 1 or NaN
// where every boundary is 1 and the p-value 0.
TEST(S2ClosedFormOverflow, BoundariesAreOneAndThePValueZero) {
  for (const int n : {1, 2, 3, 10, 64, 1000}) {
    const bool quick = n <= 64;  // a band of 1s costs n^3 in cover_prob
    for (const long double lambda : {LDBL_MAX, LDBL_MAX / 2, LDBL_MAX / (2.0L * n * n), 1e4930L}) {
      std::vector<double> out(n + 1, -1);
      Bands(lambda, 2, n, out.data());
      for (int i = 1; i <= n; ++i) {
        ASSERT_EQ(out[i], 1.0) << "n=" << n << " lambda=" << static_cast<double>(lambda / 1e4900L)
                               << "e4900 i=" << i;
      }
      if (!quick) continue;
      EXPECT_EQ(Pval(lambda, 2, n), 0.0L) << "n=" << n;
      EXPECT_NEAR(static_cast<double>(PofS_n(lambda, 0.05L, 0, 2, n)), 0.05, 1e-14) << "n=" << n;
    }
  }
}

}  // namespace
