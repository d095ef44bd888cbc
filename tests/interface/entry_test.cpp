// The entry layer of the brelvik_ routines (src/entry/entry.hpp) at the edges of the range,
// against values computed another way: the 113-bit reference of forms_reference.hpp, closed
// forms, and the slope of the p-value in s measured far from the cancellation.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "brelvik.h"
#include "forms_reference.hpp"
#include "numeric_checks.hpp"
#include "same_bits.hpp"

namespace {

namespace ref = brelvik_forms_reference;
using brelvik_test::SameBits;
using brelvik_test::Show;

const char *const kSides[] = {"low", "two-sided", "high"};

// ----- s near 0 and 1 ---------------------------------------------------------------------------

// An s within 1e-9 of 0, or above 1 by less than 1e-9, is the limit s = 0 or s = 1: the same
// bits as the limit, and the 113-bit reference at the limit to 1e-13. These gave anything
// before (s = 1e-20: 0.996 against 4.41e-4; 0.1 + 0.2 - 0.3 in double: 1.3 % off).
struct LimitCase {
  long double s, limit, lambda;
};

class IndexNearALimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(IndexNearALimit, IsTheLimitStatistic) {
  const LimitCase c = GetParam();
  const int n = 50;
  for (int side = BRELVIK_LOW; side <= BRELVIK_HIGH; ++side) {
    const long double got = brelvik_pvalue(c.lambda, c.s, n, side, 0, 0);
    EXPECT_TRUE(SameBits(got, brelvik_pvalue(c.lambda, c.limit, n, side, 0, 0)))
        << kSides[side + 1] << " s=" << Show(c.s);
    EXPECT_STREQ(brelvik_last_message(), "");
    const long double want =
        static_cast<long double>(ref::FormPvalue(c.lambda, c.limit, n, ref::Form{side, 1, n}));
    EXPECT_TRUE(brelvik_test::WithinRel(got, want, 1e-12L)) << kSides[side + 1];
  }
  const double sample[5] = {0.05, 0.3, 0.31, 0.62, 0.9};
  int where = 0, where_limit = 0;
  EXPECT_TRUE(SameBits(brelvik_statistic(sample, 5, c.s, BRELVIK_TWO_SIDED, 0, 0, &where),
                       brelvik_statistic(sample, 5, c.limit, BRELVIK_TWO_SIDED, 0, 0, &where_limit)));
  EXPECT_EQ(where, where_limit);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, IndexNearALimit,
    ::testing::Values(LimitCase{1e-20L, 0, 0.3L}, LimitCase{-1e-20L, 0, 0.3L},
                      LimitCase{static_cast<long double>(0.1 + 0.2 - 0.3), 0, 0.3L},
                      LimitCase{9.9e-10L, 0, 0.3L}, LimitCase{1e-300L, 0, 0.3L},
                      LimitCase{1 + 1e-18L, 1, 0.15L}, LimitCase{1 + 9.9e-10L, 1, 0.15L}));

// The quantile at s = 1e-300 is the quantile at s = 0, with no message (it returned 5.298 with
// a message that contradicted itself), and its p-value is alpha.
TEST(IndexNearALimit, QuantileIsTheLimitsQuantile) {
  const long double q = brelvik_quantile(0.05L, 1e-300L, 200, BRELVIK_TWO_SIDED, 0, 0);
  EXPECT_STREQ(brelvik_last_message(), "");
  EXPECT_TRUE(SameBits(q, brelvik_quantile(0.05L, 0, 200, BRELVIK_TWO_SIDED, 0, 0)));
  EXPECT_TRUE(brelvik_test::WithinRel(brelvik_pvalue(q, 0, 200, BRELVIK_TWO_SIDED, 0, 0), 0.05L,
                                      1e-10L));
}

// Just outside the tolerance the power form stands, and it is right: the p-value follows the
// slope in s that a central difference at s = +-1e-4 measures (where the cancellation costs
// 1e-15), to 2e-9 relative at |s| = 2e-9 (the limit would be off by the slope times s, 1.1e-8).
TEST(IndexNearALimit, JustOutsideTheToleranceFollowsTheSlope) {
  const int n = 50;
  const long double lambda = 0.3L, p0 = brelvik_pvalue(lambda, 0, n, 0, 0, 0);
  const long double h = 1e-4L;
  const long double slope = (brelvik_pvalue(lambda, h, n, 0, 0, 0) -
                             brelvik_pvalue(lambda, -h, n, 0, 0, 0)) / (2 * h * p0);
  ASSERT_GT(fabsl(slope), 1);  // about -5.5
  for (const long double s : {2e-9L, -2e-9L, 1e-8L}) {
    const long double got = brelvik_pvalue(lambda, s, n, 0, 0, 0);
    EXPECT_FALSE(SameBits(got, p0)) << "not the limit at s=" << Show(s);
    EXPECT_TRUE(brelvik_test::WithinRel(got, p0 * (1 + slope * s), 2e-9L)) << Show(s);
  }
}

// Below 1 by less than 1e-9 the statistic is none of the two: refused by every routine, with a
// message that names it. (The limit s -> 1 from below leaves out L_1 and H_n, and its p-value
// differs from that at s = 1 by 16 % at n = 50 however close s comes.)
TEST(IndexNearALimit, JustBelowOneIsRefused) {
  const long double s = 1 - 1e-18L;
  ASSERT_LT(s, 1.0L);
  brelvik_quiet(1);
  EXPECT_TRUE(std::isnan(brelvik_pvalue(0.15L, s, 50, 0, 0, 0)));
  EXPECT_EQ(std::string(brelvik_last_message()).rfind("brelvik: brelvik_pvalue: s=", 0), 0u)
      << brelvik_last_message();
  EXPECT_TRUE(std::isnan(brelvik_quantile(0.05L, s, 50, 0, 0, 0)));
  EXPECT_EQ(std::string(brelvik_last_message()).rfind("brelvik: brelvik_quantile: s=", 0), 0u);
  double lower[3], upper[3];
  EXPECT_EQ(brelvik_band(0.5L, s, 3, 0, 0, 0, lower, upper), -1);
  EXPECT_EQ(std::string(brelvik_last_message()).rfind("brelvik: brelvik_band: s=", 0), 0u);
  const double sample[3] = {0.2, 0.5, 0.7};
  int where = 7;
  EXPECT_TRUE(std::isnan(brelvik_statistic(sample, 3, s, 0, 0, 0, &where)));
  EXPECT_EQ(where, 0);
  EXPECT_NE(std::string(brelvik_last_message()).find("within 1e-09 below 1"), std::string::npos)
      << brelvik_last_message();
  brelvik_quiet(0);
  // 1 - 2e-9 is an s < 1 like any other.
  EXPECT_FALSE(std::isnan(brelvik_pvalue(0.15L, 1 - 2e-9L, 50, 0, 0, 0)));
}

// ----- The sign of S and where ------------------------------------------------------------------

// {1e-300}, the low form, s >= 1: L_1 = K_s(0, 1e-300) is counted (U_(1) > 0) and is
// 1e-300 / s (1 + O(1e-300)), since K_s(0, x) = ((1 - x)^(1-s) - 1)/(s (s - 1)) = x/s + O(x^2)
// (and -log(1 - x) = x + O(x^2) for s = 1); it came out -0 with where = -1. The two-sided form keeps Stat's value (H_1 = K_s(1, 1e-300) is far larger).
TEST(StatisticSign, TinyValueHasAPositiveLowDeviation) {
  const double tiny[1] = {1e-300};
  for (const long double s : {1.0L, 1.5L, 2.0L, 3.0L}) {
    int where = 0;
    const long double S = brelvik_statistic(tiny, 1, s, BRELVIK_LOW, 0, 0, &where);
    EXPECT_TRUE(brelvik_test::WithinRel(S, 1e-300L / s, 1e-15L)) << Show(s) << " " << Show(S);
    EXPECT_FALSE(std::signbit(S));
    EXPECT_EQ(where, -1);
    EXPECT_TRUE(SameBits(brelvik_statistic(tiny, 1, s, BRELVIK_TWO_SIDED, 0, 0, nullptr),
                         Stat(tiny, s, 1)));
  }
}

// ----- The atom at S = 0 ------------------------------------------------------------------------

// The high form over [1, n - 1] is 0 with probability (1 - 1/n)^(n-1) / n (the ballot theorem
// for uniform spacings), so P(S > 0) = 1 - that. A level at or above it, or within 1e-9
// relative below it (where the p-value as lambda -> 0 cannot tell), is refused with a message;
// alpha = P(S > 0)(1 + 1e-17) gave 4.3e-22 with none. A level further down is a quantile.
TEST(QuantileAtom, LevelsNoLambdaAttainsAreRefused) {
  for (int n : {2, 10, 40}) {
    const long double p0 = 1 - powl(1 - 1.0L / n, n - 1) / n;
    brelvik_quiet(1);
    for (const long double factor : {1 + 1e-17L, 1.0L, 1 - 1e-12L, 1 - 5e-10L}) {
      const long double q = brelvik_quantile(p0 * factor, 2, n, BRELVIK_HIGH, 1, n - 1);
      EXPECT_TRUE(std::isnan(q)) << "n=" << n << " factor " << Show(factor) << " " << Show(q);
      EXPECT_NE(std::string(brelvik_last_message()).find("P(S > 0)"), std::string::npos);
    }
    brelvik_quiet(0);
    const long double alpha = p0 * (1 - 1e-3L);
    const long double q = brelvik_quantile(alpha, 2, n, BRELVIK_HIGH, 1, n - 1);
    EXPECT_GT(q, 0) << "n=" << n;
    EXPECT_TRUE(brelvik_test::WithinRel(brelvik_pvalue(q, 2, n, BRELVIK_HIGH, 1, n - 1), alpha,
                                        1e-10L));
  }
}

// ----- The largest value of S (s < 1) ------------------------------------------------------------

// A restricted s = 0 form's largest value is K_0(u, 1) = -log u (or K_0(u, 0) = -log(1 - u)) at
// its extreme order statistic: the low form over [17, 17] of n = 20 reaches -log(16/20). Within
// a few ulps below it a boundary search ended without convergence (fnKs forms 0 log 0 at x = 1),
// so the p-value was NaN and the quantile of a level below every positive p-value was NaN
// instead of the documented largest value.
struct TopCase {
  int n, side, first, last;
  long double top;  // closed form
};

class LargestValue : public ::testing::TestWithParam<TopCase> {};

TEST_P(LargestValue, PvalueBelowItAndQuantileAtIt) {
  const TopCase c = GetParam();
  long double lambda = c.top;
  for (int step = 0; step < 8; ++step) {
    lambda = nextafterl(lambda, 0);
    const long double p = brelvik_pvalue(lambda, 0, c.n, c.side, c.first, c.last);
    EXPECT_TRUE(p >= 0 && p < 1e-40L) << Show(lambda) << " " << Show(p) << " "
                                      << brelvik_last_message();
  }
  brelvik_quiet(1);
  const long double q = brelvik_quantile(1e-4000L, 0, c.n, c.side, c.first, c.last);
  brelvik_quiet(0);
  EXPECT_TRUE(brelvik_test::WithinRel(q, c.top, 4 * LDBL_EPSILON)) << brelvik_last_message();
  EXPECT_NE(std::string(brelvik_last_message()).find("largest value"), std::string::npos)
      << brelvik_last_message();
}

INSTANTIATE_TEST_SUITE_P(
    RestrictedIndexZero, LargestValue,
    ::testing::Values(TopCase{20, BRELVIK_LOW, 17, 17, -logl(16 / 20.0L)},
                      TopCase{20, BRELVIK_LOW, 17, 20, -logl(16 / 20.0L)},
                      TopCase{20, BRELVIK_HIGH, 4, 4, -log1pl(-4 / 20.0L)},
                      TopCase{50, BRELVIK_LOW, 26, 26, -logl(25 / 50.0L)},
                      TopCase{50, BRELVIK_HIGH, 25, 25, -log1pl(-25 / 50.0L)}));

// ----- lambda -> 0 ------------------------------------------------------------------------------

// P(S >= lambda) falls as lambda grows, over the whole range 1e-30 ... 10^-0.1: between
// neighbouring steps of a twentieth of a decade, and between each such lambda and the next
// step of the finest grid of 75,600 over that range (a factor 10^(29.9/75600)), for every side
// and range it rises by no more than 1e-18 relative (rounding alone); across the level 2^-12
// where the boundaries change method, by no more than 1e-16 between neighbouring lambda. Before
// the boundaries of a small lambda came from the series of K_s about its minimum, their root
// searches saw the absolute 1e-19 of K_s there and a single order statistic's p-value rose by up
// to 2e-5 (s = 0, n = 400, the high form over [200, 200]) between neighbouring steps.
struct MonotoneCase {
  long double s;
  int n, side, first, last;
};

class SmallLambda : public ::testing::TestWithParam<MonotoneCase> {};

TEST_P(SmallLambda, PvalueFallsWithinTheStatedBound) {
  const MonotoneCase c = GetParam();
  const long double finest = powl(10.0L, 29.9L / 75600);
  const auto p = [&c](long double lambda) {
    return brelvik_pvalue(lambda, c.s, c.n, c.side, c.first, c.last);
  };
  long double previous = -1, worst = 0;
  const auto rise = [&worst](long double before, long double after) {
    if (after > before) worst = fmaxl(worst, (after - before) / before);
  };
  for (int k = 0; k <= 598; ++k) {
    const long double lambda = powl(10.0L, -30 + k / 20.0L);
    const long double here = p(lambda), next = p(lambda * finest);
    ASSERT_FALSE(std::isnan(here) || std::isnan(next)) << Show(lambda);
    if (previous > 0) rise(previous, here);
    rise(here, next);
    previous = here;
  }
  EXPECT_LE(worst, 1e-18L);
  // At 2^-12 the boundaries change from the series to the root searches, whose error there
  // (about 1e-19 / (2 lambda) relative in the offset from u) shows between neighbouring lambda.
  const long double level = 0x1p-12L, below = p(nextafterl(level, 0)), at = p(level);
  EXPECT_LE((at - below) / below, 1e-16L) << Show(below) << " then " << Show(at);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, SmallLambda,
    ::testing::Values(MonotoneCase{0, 400, BRELVIK_HIGH, 200, 200},
                      MonotoneCase{0, 400, BRELVIK_TWO_SIDED, 0, 0},
                      MonotoneCase{1, 400, BRELVIK_HIGH, 0, 0},
                      MonotoneCase{0.5L, 100, BRELVIK_LOW, 0, 0},
                      MonotoneCase{2, 50, BRELVIK_TWO_SIDED, 0, 0},
                      MonotoneCase{-1, 100, BRELVIK_HIGH, 1, 50},
                      MonotoneCase{1, 50, BRELVIK_HIGH, 25, 25},
                      MonotoneCase{0, 400, BRELVIK_LOW, 201, 201},
                      MonotoneCase{0.3L, 400, BRELVIK_HIGH, 100, 100},
                      MonotoneCase{1.5L, 100, BRELVIK_HIGH, 1, 1},
                      MonotoneCase{1, 400, BRELVIK_HIGH, 200, 200}));

}  // namespace
