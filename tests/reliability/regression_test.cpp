// Faults found by fuzzing and by the bad-input table, each pinned by the input that showed it.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "bits_and_bands.hpp"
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

// Stat took a value of -0 (accepted as 0) with its sign into the powers and logarithms of K_s:
// log(1/2 / -0) made S NaN with a message for s = 1, and (-0)^(s-1) < 0 for odd s - 1 made the
// piece's infinite K_s negative, so that s = 2 gave 0.5 and s = 300 some 1e85 where a value at 0
// gives +infinity. The sorted copy now holds +0 in its place.
TEST(StatNegativeZeroValue, IsTheValueZero) {
  const double with_minus_zero[] = {0.5, -0.0, 0.25};
  const double with_zero[] = {0.5, 0.0, 0.25};
  for (const long double s : {1.0L, 2.0L, 4.0L, 300.0L, 1.5L, 3.0L, 0.0L, 0.5L, -1.0L, -2.0L}) {
    testing::internal::CaptureStderr();
    const long double got = Stat(with_minus_zero, s, 3);
    const std::string said = testing::internal::GetCapturedStderr();
    const long double expected = Stat(with_zero, s, 3);
    EXPECT_TRUE(brelvik_test::SameBits(got, expected))
        << "s=" << static_cast<double>(s) << ": " << static_cast<double>(got) << " for -0, "
        << static_cast<double>(expected) << " for 0";
    EXPECT_EQ(said, "") << "s=" << static_cast<double>(s);
    if (s >= 1) {
      EXPECT_TRUE(std::isinf(got)) << "s=" << static_cast<double>(s);
    }
  }
}

// Pval_tail's distances from 1 overflowed for s > 1 and lambda within a factor of about e^(s-1)
// of LDBL_MAX (from about 1e4930 at s = 2.5, 1e4900 at s = 100): K_s beside the root left the
// extended range, an infinite f and slope gave the search no step, and Pval_tail reported a
// failed search and gave NaN where the p-value is about 1e-2467 (s = 3). Entry 1's closed form
// overflowed in lambda s (s - 1) and gave d_1 = 0, so n = 1 gave 0 instead of 2 d_1.
//
// Checked against the closed forms of n = 1 (2 d_1, d_1 = (1 + lambda s (s - 1))^(-1/(s-1)))
// and n = 2, s = 3 (4 d_2, d_2 = (48 lambda)^(-1/2), the other terms of order d^2), and against
// the scaling law of the far tail: every d_j is proportional to lambda^(-1/(s-1)) there and the
// p-value to the largest of them, so log p + log(lambda)/(s - 1) is the value it has at
// lambda = 1e3000, where the search works.
TEST(PvalTailFarTailOverflow, LargestLambdasKeepTheScalingLaw) {
  const long double kMax = LDBL_MAX;
  const long double n1 = 2 * expl(-(logl(kMax) + logl(6.0L)) / 2);
  EXPECT_NEAR(static_cast<double>(Pval_tail(kMax, 3, 1) / n1), 1.0, 1e-14);
  const long double n2 = 4 / (sqrtl(48.0L) * sqrtl(kMax));
  EXPECT_NEAR(static_cast<double>(Pval_tail(kMax, 3, 2) / n2), 1.0, 1e-14);

  for (const double s : {2.5, 3.0, 5.0, 10.0, 100.0}) {
    for (const int n : {1, 2, 3, 10, 30}) {
      const long double reference = logl(Pval_tail(1e3000L, s, n)) + logl(1e3000L) / (s - 1);
      ASSERT_TRUE(std::isfinite(reference)) << "s=" << s << " n=" << n;
      for (const long double lambda : {1e4900L, 1e4930L, kMax / 7, kMax}) {
        testing::internal::CaptureStderr();
        const long double p = Pval_tail(lambda, s, n);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said, "") << "s=" << s << " n=" << n;
        ASSERT_TRUE(p > 0 && p < 1e-15L) << "s=" << s << " n=" << n << " p=" << static_cast<double>(p);
        EXPECT_NEAR(static_cast<double>(logl(p) + logl(lambda) / (s - 1) - reference), 0.0, 4e-15)
            << "s=" << s << " n=" << n << " lambda=" << static_cast<double>(lambda / 1e4900L)
            << "e4900";
      }
    }
  }
}

}  // namespace
