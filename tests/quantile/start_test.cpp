// The seeds of the quantile search: N_start, the first sample size solved, and Lambda_start, the
// quantile filed for the size just below it.
//
// Lambda_start is checked against the divergence itself, evaluated here in forms of our own
// that have no cancellation where the library's formula has it (expm1 near s = 0 and s = 1):
//   s >= 1: K_s(1, x) = (x^(1-s) - 1)/(s(s-1)) at x = alpha/2, and -log x at s = 1;
//   s < 1:  K_s(1/2, x) at x = (1 - r)/2, r = sqrt(1 - alpha), and
//           x log 2x + (1 - x) log 2(1 - x) at s = 0.
// That the value is the exact quantile of size N_start(s) - 1 is checked through Pval.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "brelvik.h"
#include "numeric_checks.hpp"

namespace {

using brelvik_test::Show;
using brelvik_test::WithinAbs;
using brelvik_test::WithinRel;

constexpr long double kNaN = std::numeric_limits<long double>::quiet_NaN();

// K_s(1, x) for s >= 1: (x^(1-s) - 1)/(s(s-1)) = expm1((1-s) log x)/(s(s-1)), which keeps its
// digits as s approaches 1; the limit at s = 1 is -log x.
long double DivergenceFromOne(long double s, long double x) {
  if (s == 1) return -logl(x);
  return expm1l((1 - s) * logl(x)) / (s * (s - 1));
}

// K_s(1/2, x) for s < 1, from K_s(u, x) = [1 - u^s x^(1-s) - (1-u)^s (1-x)^(1-s)]/(s(1-s)):
//   with the terms as x e^(-s A) + (1-x) e^(-s B), A = log 2x, B = log 2(1-x), the numerator is
//   -(x expm1(-sA) + (1-x) expm1(-sB)), exact in the limit s -> 0 (where it gives xA + (1-x)B);
//   with them as (e^(tA) + e^(tB))/2, t = 1 - s, it is -(expm1(tA) + expm1(tB))/2, exact as
//   s -> 1.
long double DivergenceFromHalf(long double s, long double x) {
  const long double a = logl(2 * x), b = logl(2 * (1 - x));
  if (s == 0) return x * a + (1 - x) * b;
  if (s < 0.5L) return -(x * expm1l(-s * a) + (1 - x) * expm1l(-s * b)) / (s * (1 - s));
  const long double t = 1 - s;
  return -(expm1l(t * a) + expm1l(t * b)) / (2 * s * t);
}

long double ExpectedStart(long double s, long double alpha) {
  if (s >= 1) return DivergenceFromOne(s, alpha / 2);
  return DivergenceFromHalf(s, (1 - sqrtl(1 - alpha)) / 2);
}

TEST(NStart, TwoFromOneUpThreeBelowAndForNaN) {
  EXPECT_EQ(N_start(1), 2);
  EXPECT_EQ(N_start(5), 2);
  EXPECT_EQ(N_start(0.999L), 3);
  EXPECT_EQ(N_start(0), 3);
  EXPECT_EQ(N_start(-1), 3);
  EXPECT_EQ(N_start(kNaN), 3);
}

struct StartCase {
  long double s, alpha;
  long double published;  // a short decimal value, or the exact value where one is known
  long double digits;     // half a unit of its last digit (0: exact)
  const char *how;
};

class LambdaStart : public testing::TestWithParam<StartCase> {};

// The library's formula against the divergence evaluated here; the library's general branch
// loses digits as s nears 0 or 1 (numerator and denominator vanish together), about
// 1e-19/|s(1-s)| relative, so the tolerance is 64 ulps plus that loss.
TEST_P(LambdaStart, IsTheDivergenceAtTheLevel) {
  const StartCase c = GetParam();
  const long double observed = Lambda_start(c.s, c.alpha);
  const long double expected = ExpectedStart(c.s, c.alpha);
  const long double loss = c.s == 0 || c.s == 1 ? 0 : 2e-19L / fabsl(c.s * (1 - c.s));
  EXPECT_TRUE(WithinRel(observed, expected, 64 * brelvik_test::kEps + loss))
      << c.how << " (s=" << Show(c.s) << ", alpha=" << Show(c.alpha) << ")";
  const long double digits = c.digits == 0 ? 8 * brelvik_test::kEps * fabsl(c.published)
                                           : c.digits;
  EXPECT_TRUE(WithinAbs(observed, c.published, digits)) << c.how;
}

INSTANTIATE_TEST_SUITE_P(
    Table, LambdaStart,
    testing::Values(
        StartCase{2, 0.05L, 19.5L, 0, "(1/x - 1)/2 at x = 0.025: (40 - 1)/2"},
        StartCase{2, 0.1L, 9.5L, 0, "(1/x - 1)/2 at x = 0.05: (20 - 1)/2"},
        StartCase{3, 0.1L, 66.5L, 0, "(x^-2 - 1)/6 at x = 0.05: (400 - 1)/6"},
        StartCase{1, 0.05L, 3.68887945411393630285L, 0, "-log 0.025 = log 40, 21 digits"},
        StartCase{-1, 0.05L, 0.475L, 0, "K_-1(1/2, x) = r^2/2 = (1 - alpha)/2"},
        StartCase{-1, 0.01L, 0.495L, 0, "(1 - alpha)/2"},
        StartCase{-1, 0.1L, 0.45L, 0, "(1 - alpha)/2"},
        StartCase{0.5L, 0.05L, 0.8712855L, 5e-8L, "4(1 - sqrt(x/2) - sqrt((1-x)/2)), 7 digits"},
        StartCase{0, 0.05L, 0.6252510L, 5e-8L, "x log 2x + (1-x) log 2(1-x), 7 digits"},
        StartCase{1e-6L, 0.05L, 0.625251L, 5e-7L, "continuous at s = 0 from above"},
        StartCase{-1e-6L, 0.05L, 0.625251L, 5e-7L, "continuous at s = 0 from below"},
        StartCase{1.000001L, 0.05L, 3.68888L, 5e-6L, "approaches the s = 1 value from above"},
        StartCase{0.999999L, 0.05L, 1.49786L, 5e-6L,
                  "below 1 the s < 1 seed (size 2, u = 1/2), far from the s = 1 one"},
        StartCase{1.5L, 0.01L, 17.5228474983079339840L, 0,
                  "(x^-0.5 - 1)/0.75 at x = 0.005: (sqrt(200) - 1)/0.75, 21 digits"}),
    [](const testing::TestParamInfo<StartCase> &info) {
      return "row" + std::to_string(info.index);
    });

struct SeedCase {
  double s;
  long double alpha;
};

class StartIsExactQuantile : public testing::TestWithParam<SeedCase> {};

// For size N_start(s) - 1 the starting value is the quantile itself: its p-value is alpha to the
// accuracy of Pval for one or two order statistics (closed-form or 1e-16-accurate boundaries,
// a few ulps of 1 in the coverage), and Quant hands it back untouched.
TEST_P(StartIsExactQuantile, PvalIsTheLevelAndQuantReturnsIt) {
  const SeedCase c = GetParam();
  const int size = N_start(c.s) - 1;
  const long double start = Lambda_start(c.s, c.alpha);
  EXPECT_TRUE(WithinAbs(Pval(start, c.s, size), c.alpha, 1e-15L))
      << "s=" << c.s << " size " << size;
  EXPECT_TRUE(brelvik_test::Identical(Quant(c.alpha, c.s, size), start));
}

INSTANTIATE_TEST_SUITE_P(Seeds, StartIsExactQuantile,
                         testing::Values(SeedCase{1, 0.05L}, SeedCase{1, 0.01L},
                                         SeedCase{2, 0.1L}, SeedCase{5, 0.05L},
                                         SeedCase{1.5, 0.05L}, SeedCase{0.5, 0.05L},
                                         SeedCase{0.5, 0.1L}, SeedCase{0, 0.05L},
                                         SeedCase{-1, 0.01L}, SeedCase{0.3, 0.05L},
                                         SeedCase{-2.5, 0.05L}));

}  // namespace
