// The distribution function PofS_n(lambda, alpha, ., s, n) = P(S <= lambda) - (1 - alpha) and
// the p-value Pval(lambda, s, n) = P(S > lambda): reference values, an independent computation
// (bisection boundaries and Steck's determinant), Monte Carlo estimates of P(S > lambda) from
// the definition of S, closed forms for n <= 1, the identities between the entry points, the
// edges of the domain, and the inputs that once gave wrong values or ended the process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "address_space_limit.hpp"
#include "bits_and_bands.hpp"
#include "numeric_checks.hpp"
#include "statistic_reference.hpp"

namespace {

using brelvik_test::Identical;
using brelvik_test::SameBits;
using brelvik_test::Show;
using brelvik_test::StderrOf;
using brelvik_test::WithinAbs;

constexpr long double kNaN = std::numeric_limits<long double>::quiet_NaN();
constexpr long double kInf = std::numeric_limits<long double>::infinity();

std::string Describe(long double lambda, long double s, int n) {
  return "lambda = " + Show(lambda) + ", s = " + Show(s) + ", n = " + std::to_string(n);
}

// ---------------------------------------------------------------------------------------------
// Values.

struct Reference {
  long double lambda;
  double s;
  int n;
  long double expected, tolerance;
  const char *how;
};

void PrintTo(const Reference &r, std::ostream *os) { *os << r.how; }

class PvalReference : public testing::TestWithParam<Reference> {};

TEST_P(PvalReference, MatchesValue) {
  const Reference &r = GetParam();
  EXPECT_TRUE(WithinAbs(Pval(r.lambda, r.s, r.n), r.expected, r.tolerance))
      << r.how << ": " << Describe(r.lambda, r.s, r.n);
}

constexpr long double kSixDigits = 5e-7L;

INSTANTIATE_TEST_SUITE_P(
    PublishedDigits, PvalReference,
    testing::Values(
        Reference{0.3L, 1, 8, 0.379131L, kSixDigits, "reference value to six digits"},
        Reference{0.5L, 2, 6, 0.366398L, kSixDigits, "reference value to six digits"},
        Reference{0.5L, 2, 4, 0.501977L, kSixDigits, "reference value to six digits"},
        Reference{0.5L, -1, 10, 0.104126L, kSixDigits, "reference value to six digits"},
        Reference{0.4L, 1.5, 5, 0.466673L, kSixDigits, "reference value to six digits"},
        Reference{0.2L, 1, 20, 0.119997L, kSixDigits, "reference value to six digits"}));

// n = 1, s = 1: b_1 = 1 - e^-lambda and a_1 = e^-lambda, so P(S > lambda) = 2 e^-lambda once
// the band is not empty (lambda > ln 2), and 1 before.
INSTANTIATE_TEST_SUITE_P(
    SingleObservation, PvalReference,
    testing::Values(
        Reference{0.1L, 1, 1, 1, 0, "lambda < ln 2: the band is empty"},
        Reference{0.6931L, 1, 1, 1, 0, "just below ln 2"},
        Reference{0.7L, 1, 1, 2 * expl(-0.7L), 4 * DBL_EPSILON, "2 e^-lambda"},
        Reference{1, 1, 1, 2 * expl(-1.0L), 4 * DBL_EPSILON, "2 e^-lambda"},
        Reference{1.3862943611198906L, 1, 1, 0.5L, 4 * DBL_EPSILON, "lambda = ln 4 (double)"},
        Reference{5, 1, 1, 2 * expl(-5.0L), 4 * DBL_EPSILON, "2 e^-lambda"},
        Reference{30, 1, 1, 2 * expl(-30.0L), 4 * DBL_EPSILON,
                  "2 e^-lambda, far in the tail: 1 - coverage keeps the coverage's absolute "
                  "error"}));

// n = 1 with s < 1: the supremum over U_(1) <= x < U_(1) is empty, S = 0, P(S > lambda) = 0 up
// to the rounding of the coverage 1. n = 0: nothing to constrain, exactly 0.
INSTANTIATE_TEST_SUITE_P(
    EmptySupremum, PvalReference,
    testing::Values(Reference{0, 0.5, 1, 0, 4 * DBL_EPSILON, "n = 1, s = 1/2, lambda = 0"},
                    Reference{0.3L, -1, 1, 0, 4 * DBL_EPSILON, "n = 1, s = -1"},
                    Reference{0.3L, 0, 1, 0, 4 * DBL_EPSILON, "n = 1, s = 0"},
                    Reference{0.3L, 0.7, 1, 0, 4 * DBL_EPSILON, "n = 1, s = 0.7 (root searches)"},
                    Reference{0.3L, 1, 0, 0, 0, "n = 0, s = 1"},
                    Reference{0.3L, 2, 0, 0, 0, "n = 0, s = 2"},
                    Reference{0.3L, 0.5, 0, 0, 0, "n = 0, s = 1/2"}));

// Against the band built from the definition (bisection on K_s) and Steck's determinant. The
// coverage carries a relative error up to about (3n + 2) 2^-53 from its double-precision
// Poisson weights, and boundaries whose u, k/n or square root is taken in double precision
// move it by a few 2^-53 more per order statistic: 4n 2^-52 in all.
TEST(PvalIndependent, AgreesWithBisectionBandAndSteckDeterminant) {
  for (const double s : {1.0, 2.0, -1.0, 0.5, 0.0, 1.5, 0.3, -2.0, 3.0, 0.7}) {
    for (const int n : {1, 2, 3, 5, 10, 20, 30}) {
      for (const long double lambda : {0.01L, 0.05L, 0.2L, 0.5L, 1.0L, 2.0L}) {
        EXPECT_TRUE(WithinAbs(Pval(lambda, s, n), brelvik_test::ReferencePval(lambda, s, n),
                              4 * n * DBL_EPSILON))
            << Describe(lambda, s, n);
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Monte Carlo: the fraction of simulated samples whose statistic, computed from its definition,
// exceeds lambda. The tolerance is 4.5 standard errors of that fraction; the seed is fixed, so
// the outcome is the same on every run.

struct Simulation {
  double s;
  int n;
  long double lambda;
  const char *what;
};

void PrintTo(const Simulation &m, std::ostream *os) { *os << m.what; }

class PvalMonteCarlo : public testing::TestWithParam<Simulation> {};

constexpr int kDraws = 22000;  // nine rows: under 2e5 samples in all

TEST_P(PvalMonteCarlo, AgreesWithSimulatedExceedance) {
  const Simulation &m = GetParam();
  std::mt19937_64 gen(0x5eed0000u + static_cast<unsigned>(m.n));
  std::vector<long double> sample(m.n);
  int exceed = 0;
  for (int draw = 0; draw < kDraws; ++draw) {
    // 53 random bits, centred in their cell: strictly inside (0, 1).
    for (long double &x : sample) x = (static_cast<long double>(gen() >> 11) + 0.5L) * 0x1p-53L;
    std::sort(sample.begin(), sample.end());
    if (brelvik_test::SupStatistic(sample, m.s) > m.lambda) ++exceed;
  }
  const long double p = Pval(m.lambda, m.s, m.n);
  const long double estimate = static_cast<long double>(exceed) / kDraws;
  const long double standard_error = sqrtl(p * (1 - p) / kDraws);
  EXPECT_TRUE(WithinAbs(estimate, p, 4.5L * standard_error))
      << m.what << ": simulated " << Show(estimate) << " against Pval " << Show(p);
}

INSTANTIATE_TEST_SUITE_P(
    Definition, PvalMonteCarlo,
    testing::Values(Simulation{1, 8, 0.3L, "s = 1, closed-form entry 1, root searches"},
                    Simulation{2, 6, 0.5L, "s = 2, closed forms"},
                    Simulation{-1, 10, 0.5L, "s = -1, closed form and trivial count"},
                    Simulation{1.5, 5, 0.4L, "s = 1.5, root searches for every entry"},
                    Simulation{3, 4, 0.3L, "s = 3, root searches"},
                    Simulation{0.5, 10, 0.3L, "s = 1/2, closed form, b_1 = b_2"},
                    Simulation{0, 12, 0.2L, "s = 0, count by the exponential"},
                    Simulation{0.3, 7, 0.3L, "s = 0.3, root searches and count"},
                    Simulation{-2, 6, 0.5L, "s = -2, root searches and count"}));

// ---------------------------------------------------------------------------------------------
// Identities between the entry points.

// The profiles differ only in rounding, so PofS_n + Pval = alpha up to the coverage's own error.
TEST(PvalIdentity, DistributionFunctionAndPValueAddToAlpha) {
  for (const double s : {1.0, 2.0, -1.0, 0.5, 0.0, 1.5, 0.3}) {
    for (const int n : {1, 2, 7, 25, 60}) {
      for (const long double lambda : {0.02L, 0.1L, 0.4L, 1.5L}) {
        for (const long double alpha : {0.05L, 0.5L}) {
          const long double sum = PofS_n(lambda, alpha, 0, s, n) + Pval(lambda, s, n);
          EXPECT_TRUE(WithinAbs(sum, alpha, 4 * n * DBL_EPSILON + 2 * LDBL_EPSILON))
              << Describe(lambda, s, n) << ", alpha = " << Show(alpha);
        }
      }
    }
  }
}

// PofS_n is exactly coverage - (1 - alpha) and is not clamped: the quantile search reads its
// sign, so a coverage that rounds past 1 (as at lambda = 100, s = 0, n = 10, where every
// boundary is 0 or 1) must come through as it is. n = 0 has coverage 1: PofS_n = alpha.
TEST(PvalIdentity, PofSnIsCoverageLessOneMinusAlpha) {
  for (const auto &[lambda, s, n] : {std::tuple{100.0L, 0.0L, 10}, {0.3L, 1.0L, 8},
                                     {0.2L, 0.3L, 12}, {0.5L, -1.0L, 10}}) {
    brelvik_test::Band band;
    ASSERT_TRUE(brelvik_test::LibraryBand(lambda, s, n, brelvik::Profile::kPofS_n, &band));
    const long double coverage = cover_prob(n, band.lower.data(), band.upper.data(), lambda);
    for (const long double alpha : {0.0L, 0.05L, 0.9L}) {
      EXPECT_TRUE(Identical(PofS_n(lambda, alpha, 0, s, n), coverage - (1 - alpha)))
          << Describe(lambda, s, n) << ", alpha = " << Show(alpha);
    }
  }
  EXPECT_TRUE(Identical(PofS_n(0.3L, 0.05L, 0, 1, 0), 1 - (1 - 0.05L)));
}

TEST(PvalIdentity, SecondPassThroughValueOfPofSnIsNotRead) {
  const long double reference = PofS_n(0.2L, 0.05L, 0, 1.5L, 9);
  for (const long double p2 : {1.0L, -7.0L, kInf, kNaN}) {
    EXPECT_TRUE(Identical(PofS_n(0.2L, 0.05L, p2, 1.5L, 9), reference)) << "p2 = " << Show(p2);
  }
}

// Pval_wrapper writes exactly Pval rounded to double; s reaches Pval as the double it is.
TEST(PvalIdentity, WrapperWritesPvalRoundedToDouble) {
  for (const double s : {1.0, 2.0, -1.0, 0.5, 0.1 + 0.2, 1.5}) {
    for (const int n : {0, 1, 4, 30}) {
      for (const double stat : {0.0, 0.05, 0.3, 1.0 / 3, 2.5}) {
        double out = -1;
        Pval_wrapper(&stat, &s, &n, &out);
        const double expected = static_cast<double>(Pval(stat, s, n));
        EXPECT_TRUE(SameBits(out, expected))
            << Describe(stat, s, n) << ": wrote " << Show(out) << ", Pval " << Show(expected);
      }
    }
  }
}

// Up to rounding the p-value falls as lambda grows: every upper boundary rises and every lower
// one falls.
TEST(PvalIdentity, NonincreasingInLambda) {
  for (const double s : {1.0, 2.0, -1.0, 0.5, 0.0, 2.5, 0.6}) {
    for (const int n : {3, 12}) {
      long double previous = Pval(0, s, n);
      EXPECT_TRUE(Identical(previous, 1)) << "lambda = 0, s = " << s << ", n = " << n;
      for (long double lambda = 0.01L; lambda < 6; lambda *= 1.3L) {
        const long double p = Pval(lambda, s, n);
        EXPECT_LE(p, previous + 4 * n * DBL_EPSILON)
            << Describe(lambda, s, n) << ": " << Show(p) << " after " << Show(previous);
        previous = p;
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Messages and the edges of the domain. Bad input (NaN with a message naming the routine) is in
// the bad-input table, tests/reliability/bad_input_test.cpp; valid input writes nothing on stderr.

TEST(PvalMessages, ValidInputWritesNothingOnStderr) {
  const std::string messages = StderrOf([] {
    for (const double s : {1.0, 2.0, -1.0, 0.5, 0.0, 3.0}) {
      for (const int n : {0, 1, 2, 10}) {
        (void)Pval(0.3L, s, n);
        (void)Pval(0, s, n);
        (void)Pval(-0.5L, s, n);
        (void)PofS_n(0.3L, 0.05L, 0, s, n);
      }
    }
  });
  EXPECT_EQ(messages, "");
}

// No work vector: the allocator's line once, then the line "Not enough memory to handle n=%d",
// and NaN; every line whole, so that the next message starts a line of its own. The child of
// each death test caps its address space so that the requests really fail: with 32 MB of
// headroom a vector of 10^7 + 2 extended reals (160 MB) fails, and the second is not asked for;
// with 24 MB the lower one of 10^6 + 2 (16 MB) is obtained and the upper one fails.
TEST(PvalOutOfMemoryDeathTest, FailureIsWrittenOncePerCall) {
  EXPECT_EXIT(
      {
        if (!brelvik_test::LimitAddressSpace(32 << 20)) std::exit(2);
        std::exit(std::isnan(Pval(0.3L, 2, 10000000)) ? 0 : 1);
      },
      testing::ExitedWithCode(0),
      brelvik_test::ExactText("Can't obtain 10000002 long doubles.\n"
                              "Not enough memory to handle n=10000000\n"));
}

TEST(PvalOutOfMemoryDeathTest, UpperVectorMissing) {
  EXPECT_EXIT(
      {
        if (!brelvik_test::LimitAddressSpace(24 << 20)) std::exit(2);
        std::exit(std::isnan(PofS_n(0.3L, 0.05L, 0, 2, 1000000)) ? 0 : 1);
      },
      testing::ExitedWithCode(0),
      brelvik_test::ExactText("Can't obtain 1000002 long doubles.\n"
                              "Not enough memory to handle n=1000000\n"));
}

// A negative lambda lies below every value of S >= 0: coverage 0, so Pval = 1 and PofS_n is
// exactly -(1 - alpha).
TEST(PvalIdentity, NegativeLambdaIsBelowEveryValueOfTheStatistic) {
  for (const double s : {1.0, 2.0, -1.0, 0.5, 0.0, 0.3, -2.0}) {
    for (const int n : {1, 5, 40}) {
      for (const long double lambda : {-1e-300L, -0.5L, -1e6L}) {
        EXPECT_TRUE(Identical(Pval(lambda, s, n), 1)) << Describe(lambda, s, n);
        EXPECT_TRUE(Identical(PofS_n(lambda, 0.05L, 0, s, n), -(1 - 0.05L)))
            << Describe(lambda, s, n);
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Regressions, each with the argument that fixes the right value independently.

struct Regression {
  long double (*call)();
  long double expected, tolerance;
  const char *why;
};

void PrintTo(const Regression &r, std::ostream *os) { *os << r.why; }

class PvalRegression : public testing::TestWithParam<Regression> {};

TEST_P(PvalRegression, GivesSensibleValue) {
  const Regression &r = GetParam();
  EXPECT_TRUE(WithinAbs(r.call(), r.expected, r.tolerance)) << r.why;
}

// A boundary search with one sign at both ends of its bracket ended the process. For s < 1 the
// statistic runs over u = F_n in [1/n, 1 - 1/n], where K_s(u, x) <= max(K_s(1/n, 1),
// K_s(1 - 1/n, 0)) = K_s(1/n, 1); at lambda equal to that (to an ulp) S > lambda has
// probability 0 up to the ulp.
INSTANTIATE_TEST_SUITE_P(
    SearchWithoutSignChange, PvalRegression,
    testing::Values(
        Regression{[] { return Pval(3.9999999999999996L, -2, 5); }, 0, 1e-15L,
                   "lambda an ulp below K_-2(1/5, 1) = 4, the largest value of S"},
        Regression{[] { return Pval(1.6202192600645375L, 0.3, 4); }, 0, 1e-15L,
                   "lambda at K_0.3(1/4, 1), the largest value of S"},
        Regression{[] { return PofS_n(1e-16L, 0.05L, 0, 1.001L, 5); }, -0.95L, 1e-6L,
                   "s just above 1, lambda = 1e-16: a band of width ~1e-8 holds a sample with "
                   "probability ~0, PofS_n = 0 - (1 - alpha)"},
        Regression{[] { return PofS_n(1e-16L, 0.05L, 0, 0.9999L, 5); }, -0.95L, 1e-6L,
                   "s just below 1, lambda = 1e-16"},
        Regression{[] { return PofS_n(1e-16L, 0.05L, 0, 1.001L, 40); }, -0.95L, 1e-6L,
                   "s just above 1, lambda = 1e-16, n = 40"},
        Regression{[] { return Pval(0, 3, 5); }, 1, 1e-15L,
                   "lambda = 0, s = 3: entry 1 has no sign change on [1e-16, 1]; S > 0 almost "
                   "surely"},
        Regression{[] { return Pval(0, 1.5, 5); }, 1, 1e-15L, "lambda = 0, s = 1.5"}));

// The trivial count once left 0 ... n. For 0 < s < 1, K_s <= 1/(s(1 - s)): 4 for s = 1/2 and
// 6.25 for s = 0.2, so larger lambda are never exceeded.
INSTANTIATE_TEST_SUITE_P(
    CountAboveLargestDivergence, PvalRegression,
    testing::Values(
        Regression{[] { return Pval(6, 0.5, 8); }, 0, 1e-15L, "lambda = 6 > 4 (was 0.21)"},
        Regression{[] { return Pval(12, 0.5, 8); }, 0, 1e-15L, "lambda = 12 > 4 (count was -24)"},
        Regression{[] { return Pval(20, 0.2, 5); }, 0, 1e-15L,
                   "lambda = 20 > 6.25 (count was 262)"},
        Regression{[] { return PofS_n(6, 0.05L, 0, 0.5L, 8); }, 0.05L, 1e-15L,
                   "PofS_n at lambda = 6 > 4: coverage 1"}));

// Wide gaps between breakpoints (x = n (t_m - t_(m-1)) > 708) once lost all mass through the
// underflow of e^-x: coverage 0. A union bound with the Chernoff bound on each order statistic
// gives P(S > lambda) <= 2 n e^(-n lambda), far below 1e-300 here; the tolerance is the
// coverage's own rounding at n = 1000.
INSTANTIATE_TEST_SUITE_P(
    WideGapUnderflow, PvalRegression,
    testing::Values(Regression{[] { return Pval(2.1L, 1, 1000); }, 0, 1e-12L,
                               "lambda = 2.1, n = 1000 (was 1)"},
                    Regression{[] { return PofS_n(3.689L, 0.05L, 0, 1, 1000); }, 0.05L, 1e-12L,
                               "lambda = 3.689, n = 1000 (was -0.95)"}));

// 1 - coverage once came out slightly negative where the true p-value is 0: it must now lie in
// [0, 4 2^-52].
TEST(PvalRegression, ClampedIntoUnitInterval) {
  const struct {
    long double lambda;
    double s;
    int n;
    const char *why;
  } cases[] = {
      {0.6L, -1, 2, "n = 2, s = -1: S = K_-1(1/2, x) = 2 (x - 1/2)^2 <= 1/2 < 0.6"},
      {100, 0, 10, "n = 10, s = 0: S <= max(-log u, -log(1 - u)) = log 10 < 100"},
      {50, 0.5, 30, "s = 1/2: S <= 4 < 50"},
      {0.3L, 0.5, 1, "n = 1, s < 1: the supremum is empty"},
      {0.3L, -1, 1, "n = 1, s = -1"},
  };
  for (const auto &c : cases) {
    const long double p = Pval(c.lambda, c.s, c.n);
    EXPECT_TRUE(p >= 0 && p <= 4 * DBL_EPSILON) << c.why << ": " << Show(p);
  }
}

}  // namespace
