// Pval_tail and the crossing probability under it, against values computed another way:
//
//   - a 113-bit (__float128) first-passage computation under the uniform law itself: the
//     count below each breakpoint moves by a binomial number of the points still to come, and
//     the mass that breaks a constraint is summed where it breaks it. No Poisson weights, no
//     Stirling terms, no truncated tails, no sub-steps: a different recursion in a different
//     precision;
//   - boundaries found by plain bisection in log(1 - b), written here from the definition of
//     K_s, instead of the library's closed forms and Newton searches;
//   - closed forms for n = 1.
//
// Printed with %.21Lg on failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "brelvik.h"
#include "distribution/distribution.hpp"
#include "forms_reference.hpp"

namespace {

using f128 = __float128;

// ----- The 113-bit reference (forms_reference.hpp) on bands bisected there -------------------

namespace ref = brelvik_forms_reference;
using ref::Point;
using ref::Split;

Point point_of(long double t, long double c) { return ref::FromBreakpoint(t, c); }

Split reference_split(int n, const std::vector<Point> &a, const std::vector<Point> &b) {
  return ref::CrossingSplit(n, ref::BandConstraints(n, a, b));
}

// 1 - b_j by the reference's bisection in log d (from the definition of K_s).
long double bisected_distance(long double lambda, long double s, int n, int j) {
  return ref::UpperDistance(lambda, s, n, j);
}

struct Band {
  std::vector<Point> a, b;
};

// The band of the statistic for (lambda, s, n) from bisected distances: entry 1 copies entry 2
// for s < 1 (the supremum starts at U_(1)); a_i = 1 - b_(n+1-i).
Band bisected_band(long double lambda, long double s, int n) {
  std::vector<long double> d(n + 2, 0);
  for (int j = 2; j <= n; ++j) d[j] = bisected_distance(lambda, s, n, j);
  d[1] = s < 1 ? (n >= 2 ? d[2] : 0) : bisected_distance(lambda, s, n, 1);
  Band band{std::vector<Point>(n + 1), std::vector<Point>(n + 1)};
  for (int j = 1; j <= n; ++j) {
    band.b[j] = point_of(1 - d[j], d[j]);
    band.a[n + 1 - j] = point_of(d[j], 1 - d[j]);
  }
  return band;
}

long double relative_error(long double got, f128 want) {
  if (want == 0) return got == 0 ? 0 : INFINITY;
  return fabsl(static_cast<long double>((static_cast<f128>(got) - want) / want));
}

// ----- Pval_tail against the reference on bisected bands ------------------------------------------

struct SweepCase {
  double s;
  int n;
  long double lambda_first, ratio;  // lambda = first, first * ratio, ... while p >= 1e-100
  long double deepest;              // the sweep must reach a p-value at least this small
  const char *how;
};

class TailSweep : public ::testing::TestWithParam<SweepCase> {};

// Relative error against the reference, over p-values from 0.5 down to 1e-100.
TEST_P(TailSweep, MatchesBinomialReferenceOnBisectedBand) {
  const SweepCase &c = GetParam();
  long double smallest = 1;
  int compared = 0;
  for (long double lambda = c.lambda_first; lambda < 1e120L; lambda *= c.ratio) {
    const Band band = bisected_band(lambda, c.s, c.n);
    const f128 want = reference_split(c.n, band.a, band.b).cross;
    const long double got = Pval_tail(lambda, c.s, c.n);
    if (want > 0.5) continue;
    if (want < 1e-100) {
      if (want == 0) {
        EXPECT_EQ(got, 0.0L) << "lambda=" << static_cast<double>(lambda);
      }
      break;
    }
    const long double err = relative_error(got, want);
    EXPECT_LT(err, 1e-12L) << "s=" << c.s << " n=" << c.n << " lambda=" << static_cast<double>(lambda)
                           << " got " << static_cast<double>(got) << " want "
                           << static_cast<double>(want) << " (" << c.how << ")";
    smallest = std::min(smallest, static_cast<long double>(want));
    ++compared;
  }
  EXPECT_GE(compared, 5);
  EXPECT_LE(smallest, c.deepest) << "the sweep did not reach the small p-values";
}

// The ratios keep about 20 to 75 values per row; "deepest" is what each row reaches (for s < 1 the
// p-value falls to exactly 0 at the largest K_s(u, 1), before 1e-100 for small n).
INSTANTIATE_TEST_SUITE_P(
    Sweeps, TailSweep,
    ::testing::Values(
        SweepCase{1, 1, 0.8L, 1.1L, 1e-90L, "n = 1: 2 e^-lambda, in the reference too"},
        SweepCase{1, 2, 0.5L, 1.1L, 1e-90L, "113-bit binomial recursion, bisected band"},
        SweepCase{1, 5, 0.4L, 1.1L, 1e-90L, "113-bit binomial recursion, bisected band"},
        SweepCase{1, 17, 0.2L, 1.1L, 1e-90L, "113-bit binomial recursion, bisected band"},
        SweepCase{1, 50, 0.1L, 1.1L, 1e-90L, "113-bit binomial recursion, bisected band"},
        SweepCase{2, 2, 0.5L, 1e4L, 1e-90L, "113-bit binomial recursion, bisected band"},
        SweepCase{2, 5, 0.5L, 1e4L, 1e-90L, "113-bit binomial recursion, bisected band"},
        SweepCase{2, 17, 0.5L, 1e4L, 1e-90L, "113-bit binomial recursion, bisected band"},
        SweepCase{2, 50, 0.2L, 1e4L, 1e-90L, "113-bit binomial recursion, bisected band"},
        SweepCase{0.5, 5, 0.2L, 1.08L, 1e-7L, "113-bit binomial recursion, bisected band"},
        SweepCase{0.5, 17, 0.2L, 1.05L, 1e-40L, "113-bit binomial recursion, bisected band"},
        SweepCase{0.5, 50, 0.1L, 1.05L, 1e-79L, "113-bit binomial recursion, bisected band"},
        SweepCase{0, 5, 0.2L, 1.08L, 1e-3L, "113-bit binomial recursion, bisected band"},
        SweepCase{0, 17, 0.2L, 1.05L, 1e-10L, "113-bit binomial recursion, bisected band"},
        SweepCase{0, 50, 0.1L, 1.05L, 1e-37L, "113-bit binomial recursion, bisected band"},
        SweepCase{-1, 5, 0.2L, 1.1L, 1e-6L, "113-bit binomial recursion, bisected band"},
        SweepCase{-1, 17, 0.2L, 1.1L, 1e-14L, "113-bit binomial recursion, bisected band"},
        SweepCase{-1, 50, 0.2L, 1.1L, 1e-58L, "113-bit binomial recursion, bisected band"}));

// ----- Single values --------------------------------------------------------------------------

struct ValueCase {
  double s;
  int n;
  long double lambda;
  long double expected;  // 0: from the reference on the bisected band
  long double tolerance;  // relative
  const char *how;
};

class TailValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P(TailValue, Matches) {
  const ValueCase &c = GetParam();
  long double expected = c.expected;
  if (expected == 0) {
    const Band band = bisected_band(c.lambda, c.s, c.n);
    expected = static_cast<long double>(reference_split(c.n, band.a, band.b).cross);
  }
  const long double got = Pval_tail(c.lambda, c.s, c.n);
  EXPECT_LE(fabsl(got - expected), c.tolerance * expected)
      << c.how << ": got " << std::to_string(static_cast<double>(got)) << " want "
      << std::to_string(static_cast<double>(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Values, TailValue,
    ::testing::Values(
        // n = 1, s = 1: b_1 = 1 - e^-lambda, a_1 = e^-lambda, P(S > lambda) = 2 e^-lambda.
        ValueCase{1, 1, 1, 2 * expl(-1.0L), 1e-17L, "n = 1, s = 1: 2 e^-1"},
        ValueCase{1, 1, 230, 2 * expl(-230.0L), 1e-15L, "n = 1, s = 1: 2 e^-230, about 1.5e-100"},
        ValueCase{1, 1, 11000, 2 * expl(-11000.0L), 1e-14L,
                  "n = 1, s = 1: 2 e^-11000, about 1e-4777, inside the range"},
        // n = 1, s = 2: b_1 = 2 lambda/(1 + 2 lambda), a_1 = 1 - b_1: 2/(1 + 2 lambda).
        ValueCase{2, 1, 1e30L, 2 / (1 + 2e30L), 1e-17L, "n = 1, s = 2: 2/(1 + 2 lambda)"},
        // The motivating case: Pval gives 8e-15 of noise; the p-value is about 3.05e-21.
        ValueCase{1, 50, 1, 0, 1e-13L, "n = 50, s = 1, lambda = 1: 113-bit reference"},
        ValueCase{1, 50, 1, 3.05e-21L, 2e-3L, "n = 50, s = 1, lambda = 1: about 3.05e-21"},
        ValueCase{1.5, 20, 2, 0, 1e-13L, "s = 1.5 (search in the distance): 113-bit reference"},
        ValueCase{3, 12, 0.8L, 0, 1e-13L, "s = 3 (search in the distance): 113-bit reference"},
        ValueCase{0.3, 30, 1.5L, 0, 1e-13L, "s = 0.3 (search in the distance): 113-bit reference"},
        ValueCase{-2, 30, 3, 0, 1e-13L, "s = -2 (search in the distance): 113-bit reference"}));

// ----- The crossing probability on given breakpoints ----------------------------------------------

// Random bands of every kind the walk meets: ties between lower and upper values, lower values
// at 0 and upper values at 1 (wide gaps: x > 700 needs sub-steps once n > 700), bands that no
// sample can meet (lower_i >= upper_i), lower_n = 1, and values within 1e-30 of 1 given by their
// distances.
struct RandomBand {
  int n;
  std::vector<long double> lower, upper, lower_c, upper_c;
};

RandomBand random_band(std::mt19937_64 &gen, int n, int kind) {
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<long double> lo(n), up(n), up_d(n);
  for (int i = 0; i < n; ++i) {
    long double x = unit(gen), y = unit(gen);
    if (kind == 1 && i % 3 == 0) x = 0;  // lower values at 0, upper values at 1
    if (kind == 1 && i % 4 == 1) y = 1;
    lo[i] = std::min(x, y);
    up_d[i] = 1 - std::max(x, y);
    if (kind == 3) {  // within 1e-30 of the ends
      lo[i] *= powl(10, -30 * unit(gen));
      up_d[i] *= powl(10, -30 * unit(gen));
    }
  }
  std::sort(lo.begin(), lo.end());
  std::sort(up_d.begin(), up_d.end(), std::greater<long double>());
  for (int i = 0; i < n; ++i) up[i] = 1 - up_d[i];
  if (kind == 2) {  // lower values equal to upper values: ties in the merge
    for (int i = 2; i < n; ++i) lo[i] = up[i - 2];
    std::sort(lo.begin(), lo.end());
  }
  if (kind == 4) lo[n - 1] = 1;  // U_(n) > 1 is impossible
  if (kind == 5) {               // lower_m >= upper_m: no sample fits
    for (int i = n / 2; i < n; ++i) lo[i] = std::max(lo[i], up[n / 2]);
  }
  RandomBand r{n, std::vector<long double>(n + 2, 0), std::vector<long double>(n + 2, 0),
               std::vector<long double>(n + 2, 1), std::vector<long double>(n + 2, 1)};
  for (int i = 1; i <= n; ++i) {
    r.lower[i] = lo[i - 1];
    r.lower_c[i] = 1 - lo[i - 1];
    r.upper[i] = up[i - 1];
    r.upper_c[i] = up_d[i - 1];
  }
  return r;
}

// n = 1000 with at least 50 points in [0, 0.05] and in (0.95, 1] (each about even odds) and no
// breakpoint between: x = 900 there, crossed in two sub-steps.
RandomBand wide_gap_band(int n) {
  RandomBand r{n, std::vector<long double>(n + 2, 0), std::vector<long double>(n + 2, 1),
               std::vector<long double>(n + 2, 1), std::vector<long double>(n + 2, 0)};
  for (int j = 1; j <= 50; ++j) r.upper[j] = 0.05L, r.upper_c[j] = 0.95L;
  for (int i = n - 49; i <= n; ++i) r.lower[i] = 0.95L, r.lower_c[i] = 0.05L;
  return r;
}

std::vector<Point> points(int n, const std::vector<long double> &v, const std::vector<long double> &c) {
  std::vector<Point> p(n + 1);
  for (int i = 1; i <= n; ++i) p[i] = point_of(v[i], c[i]);
  return p;
}

// Crossing probability and coverage from one walk add up to 1: every count a step drops is
// counted once, and only once. Against the 113-bit reference for n <= 40.
TEST(CrossingProb, AddsUpWithCoverageAndMatchesReference) {
  std::mt19937_64 gen(20261222);
  long double worst_sum = 0;
  for (int rep = 0; rep < 600; ++rep) {
    const int kind = rep % 6;
    const int n = 1 + static_cast<int>(gen() % 40);
    const RandomBand r = random_band(gen, n, kind);
    long double coverage = -1;
    const brelvik::Breakpoints pts{r.lower.data(), r.upper.data(), r.lower_c.data(), r.upper_c.data()};
    const long double cross = brelvik::crossing_prob_unchecked(n, pts, &coverage);
    ASSERT_GE(cross, 0);
    worst_sum = std::max(worst_sum, fabsl(cross + coverage - 1));
    const Split want = reference_split(n, points(n, r.lower, r.lower_c), points(n, r.upper, r.upper_c));
    ASSERT_LT(fabsl(static_cast<long double>(want.cross + want.cover - 1)), 1e-30L);
    if (kind == 4 || kind == 5) {
      EXPECT_EQ(coverage, 0.0L) << "kind " << kind << " n " << n;
    }
    const long double rel = relative_error(cross, want.cross);
    EXPECT_LT(rel, 1e-15L) << "kind " << kind << " n " << n << ": got " << static_cast<double>(cross)
                           << " want " << static_cast<double>(want.cross);
  }
  EXPECT_LT(worst_sum, 1e-17L);
}

// The walk's coverage is cover_prob's up to rounding (it takes the extended exponential), and
// the crossing probability is its complement, wide gaps (sub-steps) included.
TEST(CrossingProb, ComplementsCoverProb) {
  std::mt19937_64 gen(7);
  for (int rep = 0; rep < 42; ++rep) {
    const int n = rep < 40 ? 1 + static_cast<int>(gen() % 60) : 1000;
    const RandomBand r = rep < 40 ? random_band(gen, n, rep % 3 == 1 ? 1 : 0) : wide_gap_band(n);
    long double coverage = -1;
    const long double cross = brelvik::crossing_prob_unchecked(
        n, brelvik::Breakpoints{r.lower.data(), r.upper.data(), nullptr, nullptr}, &coverage);
    const long double cover = cover_prob(n, r.lower.data(), r.upper.data(), 0);
    EXPECT_LE(fabsl(coverage - cover), 2e-15L) << "n " << n;  // cover_prob's double e^-x
    EXPECT_LE(fabsl(cross - (1 - coverage)), 4e-18L + 1e-19L * n) << "n " << n;
    if (n == 1000) {
      EXPECT_GT(cover, 0.01L);  // the gap carries real mass
      EXPECT_GT(cross, 0.01L);
    }
  }
}

// n = 100000, where n! alone is far outside the extended range: a band 30 counts wide around
// (i - 1)/n keeps the walk narrow. The weights neither overflow nor underflow: the crossing
// probability is 1 - 1.7e-54 and adds up with the coverage, which matches cover_prob's up to
// the double-precision e^-x that cover_prob takes at each of its 200001 steps (1.5e-12 here).
TEST(CrossingProb, LargeSampleKeepsTheIdentity) {
  const int n = 100000, w = 30;
  std::vector<long double> lower(n + 2), upper(n + 2);
  for (int i = 1; i <= n; ++i) {
    lower[i] = i - 1 - w > 0 ? static_cast<long double>(i - 1 - w) / n : 0.0L;
    upper[i] = i + w < n ? static_cast<long double>(i + w) / n : 1.0L;
  }
  long double coverage = -1;
  const long double cross = brelvik::crossing_prob_unchecked(
      n, brelvik::Breakpoints{lower.data(), upper.data(), nullptr, nullptr}, &coverage);
  const long double cover = cover_prob(n, lower.data(), upper.data(), 0);
  EXPECT_GT(cover, 1e-60L);
  EXPECT_LE(fabsl(coverage - cover), 1e-11L * cover);
  EXPECT_LE(fabsl(cross + coverage - 1), 1e-16L);
}

// ----- Agreement with Pval, shape, and input handling ---------------------------------------------

// Where Pval carries the value (p > 1e-8) the two agree within Pval's own error: the tail
// changes no boundary beyond rounding there. Pval takes a double-precision e^-x at each of its
// 2n + 1 steps, which costs it about 1e-15 absolute from n = 20 on (up to 3.9e-15 at n = 150
// here; against the 113-bit reference the tail is within 1e-18 at the same points); for s = 2
// its profile also takes a double square root in a closed form whose difference cancels near 1
// (up to 1.9e-14 at n = 150). The tolerance is 1e-15 for n <= 7 and grows with the number of
// steps, three times faster for s = 2.
TEST(PvalTail, AgreesWithPvalWherePvalIsAccurate) {
  for (double s : {-1.0, -0.5, 0.0, 0.3, 0.5, 0.9, 1.0, 1.5, 2.0, 3.0}) {
    for (int n : {1, 2, 3, 7, 20, 60, 150}) {
      for (long double lambda = 0.01L; lambda < 3; lambda += 0.0731L) {
        const long double p = Pval(lambda, s, n);
        if (!(p > 1e-8L)) continue;
        const long double tail = Pval_tail(lambda, s, n);
        const long double per_step = s == 2 ? 1.2e-16L : 4e-17L;
        const long double tol = n <= 7 ? 1e-15L : per_step * (2 * n + 1) + 1e-16L;
        EXPECT_LE(fabsl(tail - p), tol) << "s=" << s << " n=" << n << " lambda="
                                        << static_cast<double>(lambda) << " diff "
                                        << static_cast<double>(tail - p);
      }
    }
  }
}

// Decreasing in lambda on a fine grid, never negative, never above 1. Each boundary moves
// outwards as lambda grows, so the exact p-value cannot rise; the computed one may rise only by
// rounding.
TEST(PvalTail, DecreasesInLambdaWithinZeroAndOne) {
  for (double s : {-1.0, 0.0, 0.5, 1.0, 2.0}) {
    for (int n : {4, 30}) {
      long double previous = 1;
      for (long double lambda = 0; lambda <= 12; lambda += 0.02L) {
        const long double p = Pval_tail(lambda, s, n);
        ASSERT_GE(p, 0) << "s=" << s << " n=" << n << " lambda=" << static_cast<double>(lambda);
        ASSERT_LE(p, 1);
        EXPECT_LE(p, previous * (1 + 1e-14L))
            << "s=" << s << " n=" << n << " lambda=" << static_cast<double>(lambda);
        previous = p;
      }
    }
  }
}

TEST(PvalTail, InputChecksLikePval) {
  testing::internal::CaptureStderr();
  EXPECT_TRUE(std::isnan(Pval_tail(NAN, 1, 5)));
  EXPECT_TRUE(std::isnan(Pval_tail(1, NAN, 5)));
  EXPECT_TRUE(std::isnan(Pval_tail(INFINITY, 1, 5)));
  EXPECT_TRUE(std::isnan(Pval_tail(1, -INFINITY, 5)));
  EXPECT_TRUE(std::isnan(Pval_tail(1, 1, -1)));
  const std::string messages = testing::internal::GetCapturedStderr();
  EXPECT_EQ(messages,
            "brelvik: Pval_tail: lambda is NaN\n"
            "brelvik: Pval_tail: s is NaN\n"
            "brelvik: Pval_tail: lambda=inf is not finite\n"
            "brelvik: Pval_tail: s=-inf is not finite\n"
            "brelvik: Pval_tail: n=-1 is negative\n");

  testing::internal::CaptureStderr();
  EXPECT_EQ(Pval_tail(-0.5L, 1, 5), 1.0L);  // S >= 0 always
  EXPECT_EQ(Pval_tail(1, 1, 0), 0.0L);       // nothing to cross
  EXPECT_EQ(Pval_tail(-0.5L, 1, 0), Pval(-0.5L, 1, 0));  // n = 0 is checked first, as in Pval
  EXPECT_EQ(Pval_tail(1, 0.5, 1), 0.0L);     // s < 1, n = 1: an empty supremum
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Below the extended range the result is 0, without a message; just inside it keeps its digits
// (the 11000 row of TailValue).
TEST(PvalTail, UnderflowGivesZeroSilently) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(Pval_tail(12000, 1, 1), 0.0L);  // 2 e^-12000, about 1e-5211
  EXPECT_EQ(Pval_tail(300, 1, 50), 0.0L);   // about e^-15000
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(PvalTail, WrapperRoundsToDouble) {
  const double stats[] = {0.3, 1.0, 4.0};
  const double ss[] = {1.0, 2.0, 0.5};
  const int ns[] = {8, 50, 17};
  for (int i = 0; i < 3; ++i) {
    double out = -1;
    Pval_tail_wrapper(&stats[i], &ss[i], &ns[i], &out);
    EXPECT_EQ(out, static_cast<double>(Pval_tail(stats[i], ss[i], ns[i])));
  }
  testing::internal::CaptureStderr();
  double out = -1;
  Pval_tail_wrapper(nullptr, &ss[0], &ns[0], &out);
  EXPECT_EQ(out, -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("null pointer"), std::string::npos);
}

// ----- The distances from 1 -----------------------------------------------------------------------

struct DistanceCase {
  double s;
  int n;
  long double lambda;
  const char *how;
};

class Distances : public ::testing::TestWithParam<DistanceCase> {};

// Every distance at or above b = 1/2 agrees with bisection to a few ulps of itself; the
// boundaries are 1 - distance and nondecreasing; the lower boundary and its distance are the
// mirror images of the upper distance and boundary.
TEST_P(Distances, MatchBisection) {
  const DistanceCase &c = GetParam();
  std::vector<long double> before(c.n + 2);
  ASSERT_TRUE(brelvik::upper_bounds(c.lambda, c.s, c.n, before.data(), brelvik::Profile::kPval));
  brelvik::Band band;
  ASSERT_TRUE(band.build("test", c.lambda, c.s, c.n, brelvik::Profile::kPval,
                         brelvik::BandParts::kBothWithDistances));
  const long double *upper = band.upper(), *dist = band.upper_distance();
  for (int i = 1; i <= c.n; ++i) {
    EXPECT_EQ(band.lower()[i], dist[c.n + 1 - i]) << "entry " << i;
    EXPECT_EQ(band.lower_distance()[i], upper[c.n + 1 - i]) << "entry " << i;
  }
  for (int j = 1; j <= c.n; ++j) {
    if (j > 1) {
      EXPECT_LE(upper[j - 1], upper[j]);
    }
    if (!(before[j] >= 0.5L)) {
      EXPECT_EQ(upper[j], before[j]) << "entry " << j << " below 1/2 is Pval's own";
      continue;
    }
    const int jj = (j == 1 && c.s < 1) ? 2 : j;
    const long double want = jj <= c.n ? bisected_distance(c.lambda, c.s, c.n, jj) : 0;
    // Bisection in log d resolves d to about |log d| ulps; the closed forms lose up to a few
    // hundred ulps near the trivial count, where the numerator cancels.
    const long double tol = 2e-17L * std::max(1.0L, fabsl(logl(want > 0 ? want : 1)));
    EXPECT_LE(fabsl(dist[j] - want), tol * want)
        << c.how << ": entry " << j << " got " << std::to_string(static_cast<double>(dist[j]))
        << " want " << std::to_string(static_cast<double>(want));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Distances,
    ::testing::Values(DistanceCase{1, 50, 1, "s = 1, b_50 within 4e-24 of 1"},
                      DistanceCase{1, 50, 4.6L, "s = 1, distances near e^-230"},
                      DistanceCase{2, 30, 1e20L, "s = 2, rationalised closed form"},
                      DistanceCase{-1, 30, 2, "s = -1, rationalised closed form"},
                      DistanceCase{0.5, 30, 2.5L, "s = 1/2, rationalised closed form"},
                      DistanceCase{0, 30, 2.5L, "s = 0, search"},
                      DistanceCase{0.3, 30, 2, "s = 0.3, search"},
                      DistanceCase{1.5, 30, 3, "s = 1.5, search; entry 1 closed form"},
                      DistanceCase{3, 30, 2, "s = 3, search; entry 1 closed form"},
                      DistanceCase{-2, 30, 4, "s = -2, search"}));

}  // namespace
