// The crossing probability P(lower_i < U_(i) <= upper_i, i = 1 ... n): hand values, Steck's
// determinant on random bands (with ties) and on the library's own bands, closed forms for wide
// gaps at n = 1000, the reads it may make, and the checks of the exported entry point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "distribution/distribution.hpp"
#include "guarded_array.hpp"
#include "numeric_checks.hpp"
#include "steck.hpp"

namespace {

using brelvik_test::Identical;
using brelvik_test::StderrOf;
using brelvik_test::WithinAbs;

constexpr long double kNaN = std::numeric_limits<long double>::quiet_NaN();
constexpr long double kInf = std::numeric_limits<long double>::infinity();

// Error bound of the recursion relative to the result. Each of the 2n + 1 Poisson weights
// e^-x is the double-precision exponential of x rounded to double: a relative error of about
// (x + 1) 2^-53 each, and the x add up to n. Everything else is extended.
long double PoissonWeightError(int n) { return (3.0L * n + 2) * (DBL_EPSILON / 2); }

// Boundary vectors numbered from 1 as the library's are (entry 0 and entry n + 1 unused).
struct Bounds {
  std::vector<long double> lower, upper;
  int n() const { return static_cast<int>(lower.size()) - 2; }
};

Bounds MakeBounds(std::vector<long double> lower, std::vector<long double> upper) {
  lower.insert(lower.begin(), 0);
  upper.insert(upper.begin(), 0);
  lower.push_back(0);
  upper.push_back(0);
  return {lower, upper};
}

// ---------------------------------------------------------------------------------------------
// Hand values.

struct SmallCase {
  std::vector<long double> lower, upper;
  long double expected;
  long double tolerance;  // 0: the result must be exactly expected
  const char *how;
};

void PrintTo(const SmallCase &c, std::ostream *os) { *os << c.how; }

class CoverProbSmallCase : public testing::TestWithParam<SmallCase> {};

TEST_P(CoverProbSmallCase, MatchesHandValue) {
  const SmallCase &c = GetParam();
  Bounds b = MakeBounds(c.lower, c.upper);
  const long double got = cover_prob(b.n(), b.lower.data(), b.upper.data(), 0.5L);
  if (c.tolerance == 0) {
    EXPECT_TRUE(Identical(got, c.expected)) << c.how;
  } else {
    EXPECT_TRUE(WithinAbs(got, c.expected, c.tolerance)) << c.how;
  }
}

constexpr long double kHandTol = 1e-15L;

INSTANTIATE_TEST_SUITE_P(
    HandValues, CoverProbSmallCase,
    testing::Values(
        SmallCase{{}, {}, 1, 0, "n = 0: no order statistic to constrain"},
        SmallCase{{0.2L}, {0.7L}, 0.5L, kHandTol, "n = 1: P(0.2 < U <= 0.7) = 0.5"},
        SmallCase{{0.7L}, {0.7L}, 0, 0, "n = 1, lower = upper: empty interval, exactly 0"},
        SmallCase{{0.8L}, {0.3L}, 0, 0, "n = 1, lower > upper: exactly 0"},
        SmallCase{{0, 0.5L}, {0.5L, 1}, 0.5L, kHandTol,
                  "n = 2: U_(1) <= 1/2 < U_(2), one point in each half: 2 (1/2)(1/2)"},
        SmallCase{{0.25L, 0.5L}, {0.5L, 0.75L}, 0.125L, kHandTol,
                  "n = 2: one point in (1/4, 1/2], one in (1/2, 3/4]: 2 (1/4)(1/4)"},
        SmallCase{{0, 0.3L}, {0.3L, 1}, 0.42L, kHandTol,
                  "n = 2: one point below 0.3, one above: 2 (0.3)(0.7)"},
        SmallCase{{0, 0.2L, 0.5L}, {0.5L, 0.8L, 1}, 0.63L, kHandTol,
                  "n = 3: Steck's determinant by hand, 6 (0.105)"},
        SmallCase{{0.1L, 0.3L, 0.5L}, {0.3L, 0.5L, 0.9L}, 0.096L, kHandTol,
                  "n = 3, lower values tie with upper values of other indices: one point in each "
                  "of (0.1, 0.3], (0.3, 0.5], (0.5, 0.9]: 6 (0.2)(0.2)(0.4)"},
        SmallCase{{0, 0.4L, 0.5L}, {0.4L, 0.4L, 1}, 0, 0,
                  "n = 3, lower_2 = upper_2: that breakpoint admits no count, exactly 0"},
        SmallCase{{0, 0.1L, 0.6L}, {0.5L, 0.55L, 0.6L}, 0, 0,
                  "n = 3, lower_3 = upper_3 at the last place: exactly 0"},
        SmallCase{{0, 0, 1}, {0.5L, 1, 1}, 0, 0,
                  "lower_n = 1: U_(n) > 1 is impossible, exactly 0 (the upper list's sentinel "
                  "takes the place of lower_n in the merge)"},
        SmallCase{{0, 0, 0, 0, 0}, {1, 1, 1, 1, 1}, 1, kHandTol,
                  "no constraint at all: the probability of the whole space"}));

// Steck's helper must reproduce the hand values itself before the comparisons below mean
// anything.
TEST(SteckReference, ReproducesHandValues) {
  Bounds a = MakeBounds({0, 0.2L, 0.5L}, {0.5L, 0.8L, 1});
  Bounds b = MakeBounds({0.1L, 0.3L, 0.5L}, {0.3L, 0.5L, 0.9L});
  Bounds c = MakeBounds({0, 0.3L}, {0.3L, 1});
  EXPECT_TRUE(WithinAbs(brelvik_test::SteckCoverage(3, a.lower.data(), a.upper.data()), 0.63L,
                        1e-18L));
  EXPECT_TRUE(WithinAbs(brelvik_test::SteckCoverage(3, b.lower.data(), b.upper.data()), 0.096L,
                        1e-18L));
  EXPECT_TRUE(WithinAbs(brelvik_test::SteckCoverage(2, c.lower.data(), c.upper.data()), 0.42L,
                        1e-18L));
}

// ---------------------------------------------------------------------------------------------
// Random bands against independent values.

// Nondecreasing boundaries with lower_i < upper_i. With on_grid the values are multiples of
// 1/16, so that lower and upper values tie with each other and among themselves, zeros and ones
// included; otherwise they are continuous, with lower_i = min(draw, 0.9 upper_i).
Bounds RandomBounds(int n, bool on_grid, std::mt19937_64 &gen) {
  std::uniform_real_distribution<long double> uniform(0, 1);
  std::vector<long double> lo(n), up(n);
  for (int i = 0; i < n; ++i) {
    lo[i] = uniform(gen);
    up[i] = uniform(gen);
    if (on_grid) {
      lo[i] = std::floor(lo[i] * 16) / 16;
      up[i] = std::max(1.0L, std::ceil(up[i] * 16)) / 16;
    }
  }
  std::sort(lo.begin(), lo.end());
  std::sort(up.begin(), up.end());
  for (int i = 0; i < n; ++i) {
    // The minimum of two nondecreasing sequences is nondecreasing.
    lo[i] = on_grid ? std::max(0.0L, std::min(lo[i], up[i] - 1.0L / 16))
                    : std::min(lo[i], up[i] * 0.9L);
  }
  return MakeBounds(lo, up);
}

class CoverProbRandom : public testing::TestWithParam<int> {};

// 200 random bands per n, half of them on the 1/16 grid. The exported routine's checks must
// pass every one of them silently and leave the result of the unchecked recursion untouched.
TEST_P(CoverProbRandom, AgreesWithSteckDeterminant) {
  const int n = GetParam();
  std::mt19937_64 gen(20240601 + n);
  for (int rep = 0; rep < 200; ++rep) {
    Bounds b = RandomBounds(n, rep % 2 == 1, gen);
    long double got = 0;
    const std::string messages =
        StderrOf([&] { got = cover_prob(n, b.lower.data(), b.upper.data(), 0); });
    const long double steck = brelvik_test::SteckCoverage(n, b.lower.data(), b.upper.data());
    ASSERT_TRUE(WithinAbs(got, steck, PoissonWeightError(n) * steck + 1e-19L))
        << "n = " << n << ", band " << rep;
    ASSERT_EQ(messages, "") << "valid band " << rep;
    ASSERT_TRUE(Identical(got, brelvik::cover_prob_unchecked(n, b.lower.data(), b.upper.data())))
        << "the checks changed the result of band " << rep;
  }
}

INSTANTIATE_TEST_SUITE_P(SampleSizes, CoverProbRandom,
                         testing::Values(1, 2, 3, 4, 5, 8, 12, 20, 30));

// The bands that the library itself builds, for every kind of boundary (closed forms, root
// searches, trivial counts, both entry-1 rules), against Steck's determinant.
TEST(CoverProbLibraryBands, AgreesWithSteckDeterminant) {
  std::vector<long double> lower(32), upper(32);
  for (const long double s : {2.0L, 1.0L, 1.5L, 0.5L, 0.3L, 0.0L, -1.0L, -2.0L}) {
    for (const int n : {2, 5, 10, 20, 30}) {
      for (const long double lambda : {0.05L, 0.2L, 0.5L, 1.5L}) {
        ASSERT_TRUE(brelvik::upper_bounds(lambda, s, n, upper.data(), brelvik::Profile::kPval));
        brelvik::lower_bounds(upper.data(), n, lower.data());
        const long double got = cover_prob(n, lower.data(), upper.data(), lambda);
        const long double steck = brelvik_test::SteckCoverage(n, lower.data(), upper.data());
        EXPECT_TRUE(WithinAbs(got, steck, PoissonWeightError(n) * steck + 1e-19L))
            << "s = " << brelvik_test::Show(s) << ", n = " << n
            << ", lambda = " << brelvik_test::Show(lambda);
      }
    }
  }
}

// n = 1: U uniform, P(a < U <= b) = b - a. n = 2: integrating the density 2 over u_1 < u_2,
// 2 [(b_1 - a_1)(b_2 - a_2) - (b_1 - a_2)_+^2 / 2].
TEST(CoverProbClosedForms, OneAndTwoOrderStatistics) {
  std::mt19937_64 gen(77);
  for (int rep = 0; rep < 500; ++rep) {
    Bounds one = RandomBounds(1, rep % 2 == 1, gen);
    const long double a = one.lower[1], b = one.upper[1];
    EXPECT_TRUE(WithinAbs(cover_prob(1, one.lower.data(), one.upper.data(), 0), b - a,
                          PoissonWeightError(1) * (b - a)))
        << "n = 1, band " << rep;

    Bounds two = RandomBounds(2, rep % 2 == 1, gen);
    const long double a1 = two.lower[1], a2 = two.lower[2];
    const long double b1 = two.upper[1], b2 = two.upper[2];
    const long double overlap = std::max(0.0L, b1 - a2);
    const long double expected = 2 * ((b1 - a1) * (b2 - a2) - overlap * overlap / 2);
    EXPECT_TRUE(WithinAbs(cover_prob(2, two.lower.data(), two.upper.data(), 0), expected,
                          PoissonWeightError(2) * expected + 1e-19L))
        << "n = 2, band " << rep;
  }
}

TEST(CoverProbLambda, HasNoInfluence) {
  std::mt19937_64 gen(5);
  Bounds b = RandomBounds(12, true, gen);
  const long double reference = cover_prob(12, b.lower.data(), b.upper.data(), 0);
  for (const long double lambda : {0.5L, -3.0L, 1e300L, kInf, kNaN}) {
    EXPECT_TRUE(Identical(cover_prob(12, b.lower.data(), b.upper.data(), lambda), reference))
        << "lambda = " << brelvik_test::Show(lambda);
  }
}

// ---------------------------------------------------------------------------------------------
// Wide gaps. Between breakpoints t_(m-1) < t_m the Poisson increment has mean
// x = n (t_m - t_(m-1)); above x = 708 the double e^-x underflows, which once gave coverage 0
// (a p-value of 1) for bands that leave almost everything free. These bands at n = 1000 have
// closed forms: only U_(1) <= b constrained gives 1 - (1 - b)^n, only U_(n) > a gives 1 - a^n,
// both give 1 - (1 - b)^n - a^n + (a - b)^n by inclusion and exclusion.

struct WideGapCase {
  long double first_upper;  // upper_1; every other upper value is 1
  long double last_lower;   // lower_n; every other lower value is 0
  long double expected;
  const char *how;
};

void PrintTo(const WideGapCase &c, std::ostream *os) { *os << c.how; }

class CoverProbWideGap : public testing::TestWithParam<WideGapCase> {};

constexpr int kWideN = 1000;

long double PowN(long double base) { return expl(kWideN * logl(base)); }

TEST_P(CoverProbWideGap, UnderflowOfPoissonWeightDoesNotLoseMass) {
  const WideGapCase &c = GetParam();
  std::vector<long double> lower(kWideN + 2, 0), upper(kWideN + 2, 1);
  upper[1] = c.first_upper;
  lower[kWideN] = c.last_lower;
  EXPECT_TRUE(WithinAbs(cover_prob(kWideN, lower.data(), upper.data(), 0), c.expected,
                        PoissonWeightError(kWideN) * c.expected))
      << c.how;
}

INSTANTIATE_TEST_SUITE_P(
    ClosedForms, CoverProbWideGap,
    testing::Values(
        WideGapCase{1, 0, 1, "no constraint; the one gap (0, 1] has x = 1000"},
        WideGapCase{0.01L, 0, 1 - PowN(0.99L),
                    "U_(1) <= 0.01 only; gap (0.01, 1] has x = 990"},
        WideGapCase{1, 0.99L, 1 - PowN(0.99L), "U_(n) > 0.99 only; gap (0, 0.99] has x = 990"},
        WideGapCase{0.005L, 0.995L, 1 - 2 * PowN(0.995L) + PowN(0.99L),
                    "both ends constrained; gap (0.005, 0.995] has x = 990"},
        WideGapCase{0.1L, 0.2L, 1 - PowN(0.9L) - PowN(0.2L) + PowN(0.1L),
                    "gaps of x = 100 and 800, the wide one at the top"}));

// ---------------------------------------------------------------------------------------------
// Reads. The merge walks two lists that end in the sentinel 1; it may read entries 1 ... n of
// each vector and nothing else, whatever the values (upper values above 1 or two lower values
// of 1 once made it compare beyond a sentinel). Each vector below ends, or starts, at a page
// without access.

void FillGuarded(long double *lower, long double *upper, const Bounds &b) {
  for (int i = 1; i <= b.n(); ++i) {
    lower[i] = b.lower[i];
    upper[i] = b.upper[i];
  }
}

class CoverProbReads : public testing::TestWithParam<brelvik_test::Guard> {};

TEST_P(CoverProbReads, OnlyEntriesOneToN) {
  std::mt19937_64 gen(11);
  for (const int n : {1, 3, 17, 256}) {
    brelvik_test::GuardedArray<long double> lower(n, GetParam()), upper(n, GetParam());
    long double *lo = lower.one_based(), *up = upper.one_based();
    const Bounds valid = RandomBounds(n, true, gen);
    FillGuarded(lo, up, valid);
    EXPECT_TRUE(WithinAbs(cover_prob(n, lo, up, 0),
                          brelvik_test::SteckCoverage(n, valid.lower.data(), valid.upper.data()),
                          PoissonWeightError(n) + 1e-19L))
        << "n = " << n;

    // Input that breaks the requirements reaches only the unchecked recursion; its value means
    // nothing, but it must come back without touching anything outside entries 1 ... n.
    for (int i = 1; i <= n; ++i) {
      lo[i] = 1;
      up[i] = 1.5L;
    }
    (void)brelvik::cover_prob_unchecked(n, lo, up);
    for (int i = 1; i <= n; ++i) {
      lo[i] = static_cast<long double>(n - i) / n;  // decreasing
      up[i] = 1 - lo[i];
    }
    (void)brelvik::cover_prob_unchecked(n, lo, up);
    for (int i = 1; i <= n; ++i) {
      lo[i] = 0.9L;  // every upper value is placed before the first lower one
      up[i] = 0.1L;
    }
    (void)brelvik::cover_prob_unchecked(n, lo, up);
  }
}

INSTANTIATE_TEST_SUITE_P(BothEnds, CoverProbReads,
                         testing::Values(brelvik_test::Guard::kAfterLast,
                                         brelvik_test::Guard::kBeforeFirst));

// Entry 0 and entry n + 1 carry nothing: whatever they hold, the result is the same.
TEST(CoverProbReads, EntriesOutsideOneToNCarryNothing) {
  std::mt19937_64 gen(13);
  Bounds b = RandomBounds(9, false, gen);
  const long double reference = cover_prob(9, b.lower.data(), b.upper.data(), 0);
  for (const long double junk : {kNaN, -4.0L, 0.5L}) {
    b.lower[0] = b.upper[0] = b.lower[10] = b.upper[10] = junk;
    EXPECT_TRUE(Identical(cover_prob(9, b.lower.data(), b.upper.data(), 0), reference));
  }
}

// ---------------------------------------------------------------------------------------------
// The exported routine's checks: each bad input gives NaN and one line naming the routine.

struct BadInput {
  int n;
  std::vector<long double> lower, upper;  // entries 1 ... n; empty: a null pointer
  const char *what;
};

void PrintTo(const BadInput &c, std::ostream *os) { *os << c.what; }

class CoverProbBadInput : public testing::TestWithParam<BadInput> {};

TEST_P(CoverProbBadInput, GivesNaNWithMessage) {
  const BadInput &c = GetParam();
  std::vector<long double> lower = c.lower, upper = c.upper;
  lower.insert(lower.begin(), 0);
  upper.insert(upper.begin(), 0);
  long double got = 0;
  const std::string messages = StderrOf([&] {
    got = cover_prob(c.n, c.lower.empty() ? nullptr : lower.data(),
                     c.upper.empty() ? nullptr : upper.data(), 0);
  });
  EXPECT_TRUE(std::isnan(got)) << c.what << ": got " << brelvik_test::Show(got);
  EXPECT_NE(messages.find("cover_prob"), std::string::npos) << c.what << ": " << messages;
  EXPECT_EQ(std::count(messages.begin(), messages.end(), '\n'), 1) << c.what << ": " << messages;
}

INSTANTIATE_TEST_SUITE_P(
    Rejected, CoverProbBadInput,
    testing::Values(BadInput{-1, {0}, {1}, "negative n"},
                    BadInput{2, {}, {0.5L, 1}, "null lower vector"},
                    BadInput{2, {0, 0.5L}, {}, "null upper vector"},
                    BadInput{2, {0, kNaN}, {0.5L, 1}, "NaN lower value"},
                    BadInput{2, {0, 0.5L}, {kNaN, 1}, "NaN upper value"},
                    BadInput{2, {-0.1L, 0.5L}, {0.5L, 1}, "lower value below 0"},
                    BadInput{2, {0, 0.5L}, {0.5L, 1.5L}, "upper value above 1"},
                    BadInput{2, {0, 0.5L}, {0.5L, kInf}, "infinite upper value"},
                    BadInput{3, {0, 0.4L, 0.3L}, {0.5L, 0.8L, 1}, "decreasing lower vector"},
                    BadInput{3, {0, 0.2L, 0.5L}, {0.5L, 0.45L, 1}, "decreasing upper vector"}));

// n = 0 reads neither vector, so null pointers are fine there.
TEST(CoverProbBadInput, ZeroSampleSizeReadsNoVector) {
  long double got = 0;
  EXPECT_EQ(StderrOf([&] { got = cover_prob(0, nullptr, nullptr, 0); }), "");
  EXPECT_TRUE(Identical(got, 1));
}

}  // namespace
