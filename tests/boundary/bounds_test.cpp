// The band boundaries b_j = max { x in [(j-1)/n, 1] : K_s((j-1)/n, x) <= lambda } and their
// mirror a_i = 1 - b_(n+1-i): the worked examples, the closed forms for s = 2, -1 and 1/2
// against the root that the Newton search finds, the trivial count, the rules of entry 1, and
// the inputs where the count or the search once went wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "distribution/distribution.hpp"
#include "numeric_checks.hpp"

namespace {

using brelvik::Profile;
using brelvik_test::Identical;
using brelvik_test::Show;
using brelvik_test::WithinAbs;

constexpr Profile kProfiles[] = {Profile::kPofS_n, Profile::kPval, Profile::kBands};

const char *Name(Profile p) {
  switch (p) {
    case Profile::kPofS_n:
      return "PofS_n profile";
    case Profile::kPval:
      return "Pval profile";
    case Profile::kBands:
      return "Bands profile";
  }
  return "?";
}

// A value no computation produces, for the entries that must stay untouched.
constexpr long double kSentinel = -12345.0L;
// Entries past n + 1 that are watched as well, for a loop that would run beyond n.
constexpr int kGuardEntries = 300;

// upper_bounds into a vector of n + 2 entries followed by kGuardEntries more, all sentinels
// before the call.
struct Upper {
  std::vector<long double> v;
  bool ok;
};

Upper ComputeUpper(long double lambda, long double s, int n, Profile profile) {
  Upper u{std::vector<long double>(n + 2 + kGuardEntries, kSentinel), false};
  u.ok = brelvik::upper_bounds(lambda, s, n, u.v.data(), profile);
  return u;
}

// A boundary left at 1 by upper_bounds_for_distances stands for a searched one at or above 1/2;
// any other must be the searched one, bit for bit.
bool SameBitsOrHalf(long double skipped, long double searched) {
  if (brelvik_test::SameBits(skipped, searched)) return true;
  return skipped == 1 && searched >= 0.5L;
}

std::string Describe(long double lambda, long double s, int n, Profile profile) {
  return "lambda = " + Show(lambda) + ", s = " + Show(s) + ", n = " + std::to_string(n) + ", " +
         Name(profile);
}

// Accuracy of a closed-form boundary: a few units of the last place of 1 in extended precision,
// or in double precision where one of its steps is: the square root for s = 2 in the Pval
// profile and for s = -1 in the PofS_n profile, and for s = 1/2 the quotient k/n in every
// profile.
long double ClosedFormTolerance(long double s, Profile profile) {
  const bool double_step = (s == 2 && profile == Profile::kPval) ||
                           (s == -1 && profile == Profile::kPofS_n) || s == 0.5L;
  return double_step ? 4 * DBL_EPSILON : 8 * LDBL_EPSILON;
}

// s = 1/2: with sqrt(u) = cos(alpha), sqrt(x) = cos(beta), K = lambda reads
// cos(alpha - beta) = 1 - lambda/4 = c, so the upper root is
// x = (sqrt(u) c + sqrt(1 - u) sqrt(1 - c^2))^2 while sqrt(u) <= c, and 1 beyond.
long double HellingerRoot(long double lambda, long double u) {
  const long double c = 1 - lambda / 4;
  if (sqrtl(u) > c) return 1;
  const long double r = sqrtl(u) * c + sqrtl(1 - u) * sqrtl(1 - c * c);
  return r * r;
}

// s = 2: the upper root of (u - x)^2 = 2 lambda x (1 - x).
long double ChiSquareRoot(long double lambda, long double u) {
  return (u + lambda + sqrtl(lambda * lambda + 2 * lambda * u * (1 - u))) / (1 + 2 * lambda);
}

// s = -1: the upper root of (u - x)^2 = 2 lambda u (1 - u), or 1 once it passes 1.
long double NeymanRoot(long double lambda, long double u) {
  return std::min(1.0L, u + sqrtl(2 * lambda * u * (1 - u)));
}

// The upper root of K_s(u, x) = lambda for the three indices with a closed form.
long double ExactRoot(long double lambda, long double s, long double u) {
  if (s == 2) return ChiSquareRoot(lambda, u);
  if (s == -1) return NeymanRoot(lambda, u);
  return HellingerRoot(lambda, u);
}

// ---------------------------------------------------------------------------------------------
// Worked examples.

struct Example {
  long double lambda, s;
  std::vector<long double> upper;  // b_1 ... b_n
  std::vector<long double> lower;  // a_1 ... a_n; empty: not checked separately
  const char *how;
};

void PrintTo(const Example &e, std::ostream *os) { *os << e.how; }

class BoundsExample : public testing::TestWithParam<Example> {};

// Values of 1 must be exact (the trivial count sets them); the rest within the closed form's
// accuracy in every profile.
TEST_P(BoundsExample, MatchesWorkedValues) {
  const Example &e = GetParam();
  const int n = static_cast<int>(e.upper.size());
  for (const Profile profile : kProfiles) {
    const Upper up = ComputeUpper(e.lambda, e.s, n, profile);
    ASSERT_TRUE(up.ok);
    std::vector<long double> lower(n + 2, kSentinel);
    brelvik::lower_bounds(up.v.data(), n, lower.data());
    const long double tol = ClosedFormTolerance(e.s, profile);
    for (int j = 1; j <= n; ++j) {
      const long double want = e.upper[j - 1];
      if (want == 1) {
        EXPECT_TRUE(Identical(up.v[j], 1)) << "b_" << j << ", " << Name(profile);
      } else {
        EXPECT_TRUE(WithinAbs(up.v[j], want, tol)) << "b_" << j << ", " << Name(profile);
      }
      if (!e.lower.empty()) {
        EXPECT_TRUE(WithinAbs(lower[j], e.lower[j - 1], tol)) << "a_" << j << ", "
                                                              << Name(profile);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    WorkedValues, BoundsExample,
    testing::Values(
        Example{0.5L, -1,
                {0.4L, 0.4L, 0.6L, 0.3L + sqrtl(0.21L), 0.4L + sqrtl(0.24L), 1, 1, 1, 1, 1},
                {0, 0, 0, 0, 0, 0.6L - sqrtl(0.24L), 0.7L - sqrtl(0.21L), 0.4L, 0.6L, 0.6L},
                "s = -1, lambda = 1/2, n = 10: b_j = u + sqrt(u (1 - u)) below u = 1/2, where "
                "K_-1(u, 1) = (1 - u)/(2u) reaches lambda; b_1 = b_2"},
        Example{1, 0.5L,
                {25.0L / 32, 25.0L / 32, HellingerRoot(1, 0.25L), HellingerRoot(1, 0.375L),
                 HellingerRoot(1, 0.5L), 1, 1, 1},
                {},
                "s = 1/2, lambda = 1, n = 8: K_1/2(u, 1) = 4 (1 - sqrt(u)) <= 1 from u = 9/16, "
                "so b_6 ... b_8 = 1; b_2 = (5 / (4 sqrt 2))^2 = 25/32 by the angle form"},
        Example{0.5L, 2,
                {0.5L, ChiSquareRoot(0.5L, 0.25L), (1 + sqrtl(0.5L)) / 2,
                 ChiSquareRoot(0.5L, 0.75L)},
                {},
                "s = 2, lambda = 1/2, n = 4: upper root of (u - x)^2 = 2 lambda x (1 - x); "
                "b_1 = 2 lambda / (1 + 2 lambda)"}));

// The two values quoted to seven digits, independently of the helpers above.
TEST(BoundsExample, ChiSquareQuotedDigits) {
  const Upper up = ComputeUpper(0.5L, 2, 4, Profile::kBands);
  EXPECT_TRUE(WithinAbs(up.v[2], 0.7057189L, 5e-8L));
  EXPECT_TRUE(WithinAbs(up.v[4], 0.9557189L, 5e-8L));
}

// s = 1: b_1 is the root 1 - e^-lambda of K_1(0, x) = -log(1 - x) = lambda, for any n.
TEST(BoundsEntryOne, KullbackLeiblerClosedForm) {
  for (const int n : {1, 2, 7, 40}) {
    for (const long double lambda : {0.001L, 0.3L, 1.0L, 4.0L}) {
      for (const Profile profile : kProfiles) {
        const Upper up = ComputeUpper(lambda, 1, n, profile);
        EXPECT_TRUE(WithinAbs(up.v[1], -expm1l(-lambda), 2 * LDBL_EPSILON))
            << Describe(lambda, 1, n, profile);
      }
    }
  }
  EXPECT_TRUE(WithinAbs(ComputeUpper(0.3L, 1, 5, Profile::kPval).v[1], 0.2591818L, 5e-8L));
}

// ---------------------------------------------------------------------------------------------
// Closed forms against two values found without them, u = (j - 1)/n in extended precision:
// the root that rtsafe finds for K_s(u, x) = lambda on [u, 1] (on [1e-16, 1] with u = 0 for
// entry 1 of s = 2), which stops once a step is below its accuracy 1e-16, so it is good to a
// few ulps of double; and the root formula in u above, to the closed form's own accuracy.

struct ClosedForm {
  long double s;
  Profile profile;
};

void PrintTo(const ClosedForm &c, std::ostream *os) {
  *os << "s = " << Show(c.s) << ", " << Name(c.profile);
}

class BoundsClosedForm : public testing::TestWithParam<ClosedForm> {};

constexpr long double kNewtonTolerance = 4 * DBL_EPSILON;

TEST_P(BoundsClosedForm, AgreesWithNewtonRootAndRootFormula) {
  const auto [s, profile] = GetParam();
  const long double tol = ClosedFormTolerance(s, profile);
  for (const int n : {2, 3, 5, 10, 31, 100}) {
    for (const long double lambda : {1e-6L, 0.01L, 0.1L, 0.3333333333333333L, 0.5L, 1.0L, 3.0L}) {
      const Upper up = ComputeUpper(lambda, s, n, profile);
      const int c = brelvik::trivial_count(lambda, s, n, profile);
      for (int j = 2; j <= n - c; ++j) {
        const long double u = static_cast<long double>(j - 1) / n;
        const long double root = rtsafe(fnKs, dfnKs, lambda, u, s, n, u, 1, 1e-16L);
        ASSERT_TRUE(WithinAbs(up.v[j], root, kNewtonTolerance))
            << "b_" << j << ", " << Describe(lambda, s, n, profile);
        ASSERT_TRUE(WithinAbs(up.v[j], ExactRoot(lambda, s, u), tol))
            << "b_" << j << ", " << Describe(lambda, s, n, profile);
      }
      if (s == 2) {
        const long double root = rtsafe(fnKs, dfnKs, lambda, 0, s, n, 1e-16L, 1, 1e-16L);
        ASSERT_TRUE(WithinAbs(up.v[1], root, kNewtonTolerance))
            << "b_1, " << Describe(lambda, s, n, profile);
        ASSERT_TRUE(WithinAbs(up.v[1], 2 * lambda / (1 + 2 * lambda), tol))
            << "b_1, " << Describe(lambda, s, n, profile);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryProfile, BoundsClosedForm,
    testing::Values(ClosedForm{2, Profile::kPofS_n}, ClosedForm{2, Profile::kPval},
                    ClosedForm{2, Profile::kBands}, ClosedForm{-1, Profile::kPofS_n},
                    ClosedForm{-1, Profile::kPval}, ClosedForm{-1, Profile::kBands},
                    ClosedForm{0.5L, Profile::kPofS_n}, ClosedForm{0.5L, Profile::kPval},
                    ClosedForm{0.5L, Profile::kBands}));

// lambda = 0: the band closes onto the empirical distribution function, b_j = (j - 1)/n for
// j >= 2, up to the rounding of k/n (double precision for s = 1/2 in every profile).
TEST(BoundsClosedForm, ZeroLambdaGivesEmpiricalSteps) {
  for (const long double s : {2.0L, -1.0L, 0.5L}) {
    for (const int n : {2, 5, 10, 64}) {
      for (const Profile profile : kProfiles) {
        const Upper up = ComputeUpper(0, s, n, profile);
        for (int j = 2; j <= n; ++j) {
          EXPECT_TRUE(WithinAbs(up.v[j], static_cast<long double>(j - 1) / n, 2 * DBL_EPSILON))
              << "b_" << j << ", " << Describe(0, s, n, profile);
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The trivial count: the number of top entries with K_s((j-1)/n, 1) <= lambda, set to 1.

struct CountCase {
  long double lambda, s;
  int n, expected;
  const char *how;
};

void PrintTo(const CountCase &c, std::ostream *os) { *os << c.how; }

class TrivialCount : public testing::TestWithParam<CountCase> {};

TEST_P(TrivialCount, CountsEntriesWhoseDivergenceAtOneIsWithinLambda) {
  const CountCase &c = GetParam();
  for (const Profile profile : kProfiles) {
    EXPECT_EQ(brelvik::trivial_count(c.lambda, c.s, c.n, profile), c.expected)
        << c.how << ", " << Name(profile);
  }
}

INSTANTIATE_TEST_SUITE_P(
    HandCounts, TrivialCount,
    testing::Values(
        CountCase{0.5L, -1, 10, 5,
                  "K_-1(u, 1) = (1 - u)/(2u) <= 1/2 from u = 1/2: j = 6 ... 10, the tie at "
                  "u = 1/2 counted"},
        CountCase{1, 0.5L, 8, 3, "K_1/2(u, 1) = 4 (1 - sqrt u) <= 1 from u = 9/16: j = 6, 7, 8"},
        CountCase{0.7L, 0, 8, 4,
                  "K_0(u, 1) = -log u <= 0.7 from u = e^-0.7 = 0.497: j = 5 ... 8"},
        CountCase{0.2L, 0.3L, 10, 1,
                  "K_0.3(u, 1) = (1 - u^0.3)/0.21 <= 0.2 from u = 0.958^(1/0.3) = 0.867: "
                  "j = 10 only"},
        CountCase{1e6L, -1, 10, 9,
                  "s < 0: K_s(u, 1) is finite but unbounded as u -> 0; at lambda = 1e6 all "
                  "but u = 0 (j = 1) qualify"},
        CountCase{50, 0, 10, 10, "s = 0: 1 - e^-50 rounds to 1, every entry"},
        CountCase{0.5L, 1, 10, 0, "s = 1: K_1(u, 1) is infinite"},
        CountCase{1e6L, 2, 10, 0, "s = 2: K_2(u, 1) is infinite"},
        CountCase{6, 0.5L, 8, 8,
                  "lambda = 6 above 4 = 1/(s(1 - s)), the largest K_1/2: every entry (the "
                  "negative base of the power once gave 6)"},
        CountCase{12, 0.5L, 8, 8, "lambda = 12 > 4: every entry (once -24)"},
        CountCase{20, 0.2L, 5, 5, "lambda = 20 > 1/0.16: every entry (once 262)"},
        CountCase{-0.5L, 0.5L, 8, 0, "lambda < 0: no entry (once negative)"},
        CountCase{-0.5L, 0, 8, 0, "lambda < 0, s = 0: no entry"},
        CountCase{-0.5L, -1, 8, 0,
                  "lambda < 0, s = -1: no entry (the base 1 - (lambda s)(1 - s) is 0 here and "
                  "once gave every entry)"}));

// ---------------------------------------------------------------------------------------------
// Properties every band must have, for every profile.

struct BandCase {
  long double lambda, s;
  int n;
  const char *why;
};

void PrintTo(const BandCase &c, std::ostream *os) { *os << c.why; }

class BoundsShape : public testing::TestWithParam<BandCase> {};

// b nondecreasing with b_j in [(j-1)/n, 1]; the top c entries exactly 1; for s < 1 entry 1 a
// bitwise copy of entry 2 (1 for n = 1); entry 0, entry n + 1 and everything past it untouched;
// the lower vector the bitwise mirror 1 - b_(n+1-i), its entries 0 and n + 1 untouched.
TEST_P(BoundsShape, HoldsForEveryProfile) {
  const BandCase &c = GetParam();
  const int n = c.n;
  for (const Profile profile : kProfiles) {
    const std::string where = std::string(c.why) + ", " + Name(profile);
    const Upper up = ComputeUpper(c.lambda, c.s, n, profile);
    ASSERT_TRUE(up.ok) << where;
    EXPECT_TRUE(Identical(up.v[0], kSentinel)) << where;
    for (size_t j = n + 1; j < up.v.size(); ++j) {
      ASSERT_TRUE(Identical(up.v[j], kSentinel)) << "entry " << j << ", " << where;
    }
    const int count = brelvik::trivial_count(c.lambda, c.s, n, profile);
    for (int j = 1; j <= n; ++j) {
      const long double u = static_cast<long double>(j - 1) / n;
      // The searches start from u in double precision, so b_j may lie below u by its rounding.
      EXPECT_TRUE(up.v[j] >= u * (1 - DBL_EPSILON) && up.v[j] <= 1)
          << "b_" << j << " = " << Show(up.v[j]) << ", " << where;
      if (j > 1) {
        EXPECT_LE(up.v[j - 1], up.v[j])
            << "b_" << j << " = " << Show(up.v[j]) << " below " << Show(up.v[j - 1]) << ", "
            << where;
      }
      if (j > n - count) {
        EXPECT_TRUE(Identical(up.v[j], 1)) << "b_" << j << ", " << where;
      }
    }
    if (c.s < 1) {
      EXPECT_TRUE(Identical(up.v[1], n >= 2 ? up.v[2] : 1)) << "b_1, " << where;
    }
    std::vector<long double> lower(n + 2, kSentinel);
    brelvik::lower_bounds(up.v.data(), n, lower.data());
    EXPECT_TRUE(Identical(lower[0], kSentinel)) << where;
    EXPECT_TRUE(Identical(lower[n + 1], kSentinel)) << where;
    for (int i = 1; i <= n; ++i) {
      EXPECT_TRUE(Identical(lower[i], 1 - up.v[n + 1 - i])) << "a_" << i << ", " << where;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Bands, BoundsShape,
    testing::Values(
        BandCase{0.3L, 1, 8, "s = 1, root searches and the closed-form entry 1"},
        BandCase{0.1L, 1.5L, 12, "s = 1.5, root searches for every entry"},
        BandCase{0.2L, 0, 9, "s = 0, count by the exponential"},
        BandCase{0.2L, 0.3L, 10, "s = 0.3, count by the power"},
        BandCase{0.4L, -2, 6, "s = -2, root searches"},
        BandCase{0.5L, -1, 10, "s = -1 closed form with a count of 5"},
        BandCase{1, 0.5L, 8, "s = 1/2 closed form with a count of 3"},
        BandCase{0.05L, 2, 200, "s = 2 closed form, larger n"},
        BandCase{0.3333333333333333L, -1, 5,
                 "s = -1 at lambda = 1/3 - 2e-17: b_4 = 0.6 + sqrt(2 lambda 0.24) within an ulp "
                 "of 1"},
        BandCase{3.6999999999999993L, -1, 42,
                 "s = -1 a double below K_-1(5/42, 1) = 3.7: with the double square root of the "
                 "PofS_n profile b_6 rounds to 1 + 2e-17 unless capped"},
        BandCase{0, 1, 5, "lambda = 0, s = 1: b_1 = 0, a_n = 1"},
        BandCase{0, 2, 5, "lambda = 0, s = 2"},
        BandCase{0, 0.3L, 5, "lambda = 0, s = 0.3"},
        BandCase{6, 0.5L, 8, "lambda above the largest K_1/2: every entry 1"},
        BandCase{12, 0.5L, 8, "count once -24: the fill loop ran to entry 32"},
        BandCase{20, 0.2L, 5, "count once 262: entries past n"},
        BandCase{3.9999999999999996L, -2, 5,
                 "lambda an ulp below K_-2(1/5, 1) = 4: the search for b_2 has no sign change"},
        BandCase{1.6202192600645375L, 0.3L, 4,
                 "lambda at K_0.3(1/4, 1): the search for b_2 has no sign change"},
        BandCase{1e-16L, 1.001L, 5, "s near 1, tiny lambda: K_s(u, u) rounds above lambda"},
        BandCase{1e-16L, 0.9999L, 5, "s near 1 from below, tiny lambda"},
        BandCase{0, 3, 5, "lambda = 0, s = 3: entry 1 has no sign change on [1e-16, 1]"},
        BandCase{0.5L, 0.5L, 1, "n = 1, s < 1: entry 2 does not exist"},
        BandCase{0.5L, -1, 1, "n = 1, s = -1"},
        BandCase{0.5L, 2, 1, "n = 1, s = 2: entry 1 only"}));

// ---------------------------------------------------------------------------------------------
// Regressions.

// The count once came from the power of a negative base: for lambda above 1/(s(1 - s)) every
// K_s(u, 1) is below lambda, so every boundary is 1.
TEST(BoundsRegression, CountAboveLargestDivergenceSetsEveryEntryToOne) {
  for (const auto &[lambda, s, n] :
       {std::tuple{6.0L, 0.5L, 8}, {12.0L, 0.5L, 8}, {20.0L, 0.2L, 5}, {4.0001L, 0.5L, 3}}) {
    for (const Profile profile : kProfiles) {
      const Upper up = ComputeUpper(lambda, s, n, profile);
      for (int j = 1; j <= n; ++j) {
        EXPECT_TRUE(Identical(up.v[j], 1)) << "b_" << j << ", " << Describe(lambda, s, n, profile);
      }
    }
  }
}

// A search whose bracket has one sign at both ends once ended the process. The boundary is the
// end that the signs point to.
TEST(BoundsRegression, SearchWithoutSignChangeTakesBracketEnd) {
  for (const Profile profile : kProfiles) {
    // lambda within an ulp of K_s(1/n, 1): b_2 is 1 up to the ulp.
    EXPECT_TRUE(WithinAbs(ComputeUpper(3.9999999999999996L, -2, 5, profile).v[2], 1, 1e-12L));
    EXPECT_TRUE(WithinAbs(ComputeUpper(1.6202192600645375L, 0.3L, 4, profile).v[2], 1, 1e-12L));
    // K_s(u, x) - lambda > 0 at x = u through rounding: b_j = u + sqrt(2 lambda u (1 - u))
    // up to that noise, within 1e-7 of u.
    for (const long double s : {1.001L, 0.9999L}) {
      const Upper up = ComputeUpper(1e-16L, s, 5, profile);
      for (int j = 2; j <= 5; ++j) {
        EXPECT_TRUE(WithinAbs(up.v[j], (j - 1) / 5.0L, 1e-7L))
            << "b_" << j << ", " << Describe(1e-16L, s, 5, profile);
      }
    }
    // lambda = 0, s = 3: K_3(0, 1e-16) > 0 already, so b_1 is the left end 1e-16.
    EXPECT_TRUE(WithinAbs(ComputeUpper(0, 3, 5, profile).v[1], 0, 1e-15L));
  }
}

// The band with distances leaves out the searches of the entries with u >= 1/2, whose values
// only the test b_j >= 1/2 reads before the distances replace them: once distances_to_one has
// run, every boundary and every distance has the bits that searching every entry gives, for
// each profile, below and above the level from which the searches are left out (2^-40), with
// trivial entries (s < 1), with entry 1's own rules, for n odd and even, and on a team.
struct ForDistancesCase {
  long double lambda, s;
  int n, threads;
};

class BoundsForDistances : public testing::TestWithParam<ForDistancesCase> {};

TEST_P(BoundsForDistances, SameBitsAsSearchingEveryEntry) {
  const ForDistancesCase c = GetParam();
  for (const Profile profile : kProfiles) {
    const int count = brelvik::trivial_count(c.lambda, c.s, c.n, profile);
    std::vector<long double> every(c.n + 2, kSentinel), skipped(c.n + 2, kSentinel);
    std::vector<long double> every_d(c.n + 2, kSentinel), skipped_d(c.n + 2, kSentinel);
    ASSERT_TRUE(brelvik::upper_bounds_with_count(c.lambda, c.s, c.n, count, every.data(), profile,
                                                 c.threads));
    ASSERT_TRUE(brelvik::upper_bounds_for_distances(c.lambda, c.s, c.n, count, skipped.data(),
                                                    profile, c.threads));
    const std::string where = Describe(c.lambda, c.s, c.n, profile);
    for (int j = 1; j <= c.n; ++j) {
      // Before the distances: an entry is searched or left at 1, and 1 only where b_j >= 1/2.
      if (!SameBitsOrHalf(skipped[j], every[j])) {
        ADD_FAILURE() << "b_" << j << " before the distances: " << Show(skipped[j]) << " against "
                      << Show(every[j]) << ", " << where;
      }
    }
    ASSERT_TRUE(brelvik::distances_to_one(c.lambda, c.s, c.n, count, every.data(),
                                          every_d.data(), c.threads));
    ASSERT_TRUE(brelvik::distances_to_one(c.lambda, c.s, c.n, count, skipped.data(),
                                          skipped_d.data(), c.threads));
    for (int j = 1; j <= c.n; ++j) {
      EXPECT_TRUE(Identical(skipped[j], every[j])) << "b_" << j << ", " << where;
      EXPECT_TRUE(Identical(skipped_d[j], every_d[j])) << "d_" << j << ", " << where;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Levels, BoundsForDistances,
    testing::Values(ForDistancesCase{0.0537659867361194530313L, 1, 100, 1},  // 5 % at n = 100
                    ForDistancesCase{0.0537659867361194530313L, 1, 101, 1},
                    ForDistancesCase{0.3L, 1.5L, 41, 1}, ForDistancesCase{2.5L, 1, 40, 1},
                    ForDistancesCase{0.05L, 0, 60, 1},  // trivial entries, b_1 = b_2
                    ForDistancesCase{0.4L, -0.5L, 33, 1}, ForDistancesCase{0.2L, 3, 50, 1},
                    ForDistancesCase{0.2L, 2, 50, 1},  // closed forms: nothing left out
                    ForDistancesCase{1e-14L, 1, 30, 1},  // below 2^-40: every entry searched
                    ForDistancesCase{0.8L, 1, 1, 1}, ForDistancesCase{0.8L, 0.5L, 2, 1},
                    ForDistancesCase{0.8L, 1.25L, 2, 1}, ForDistancesCase{0.8L, 1.25L, 3, 1},
                    ForDistancesCase{0.0005L, 1, 5000, 4}));

}  // namespace
