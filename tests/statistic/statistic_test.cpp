// The statistic of a sample: hand-computed values, agreement with the band boundaries, the
// p-values it gives on uniform samples, and its wrapper. Bad input is in the bad-input table
// (tests/reliability/bad_input_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "bits_and_bands.hpp"
#include "brelvik.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

struct StatCase {
  std::vector<double> sample;
  double s;
  long double expected;
  long double rel_tol;
  const char *how;
};

void PrintTo(const StatCase &c, std::ostream *os) { *os << c.how; }

class StatValue : public testing::TestWithParam<StatCase> {};

TEST_P(StatValue, MatchesTheDefinition) {
  const StatCase &c = GetParam();
  const long double got = Stat(c.sample.data(), c.s, static_cast<int>(c.sample.size()));
  if (std::isinf(c.expected)) {
    EXPECT_EQ(got, c.expected) << c.how;
    return;
  }
  EXPECT_NEAR(static_cast<double>(got), static_cast<double>(c.expected),
              static_cast<double>(c.rel_tol * c.expected))
      << c.how << ": got " << testing::PrintToString(static_cast<double>(got));
}

// Expected values from the closed forms K_2 = (u - x)^2 / (2x(1 - x)),
// K_-1 = (u - x)^2 / (2u(1 - u)), K_1/2 = 4(1 - sqrt(ux) - sqrt((1 - u)(1 - x))) and the two
// logarithmic forms, evaluated by hand over the pieces of F_n, in double precision.
INSTANTIATE_TEST_SUITE_P(
    Table, StatValue,
    testing::Values(
        StatCase{{0.25}, 2, 1.5L, 1e-15L, "n=1, s=2: max(K(0,.25), K(1,.25)) = (1-.25)/(2*.25)"},
        StatCase{{0.2}, 1, 1.6094379124341003L, 1e-15L, "n=1, s=1: max(-log .8, -log .2) = log 5"},
        StatCase{{0.7, 0.1}, 2, 0.888888888888889L, 1e-14L,
                 "s=2, (.1,.7): K(1/2, .1) = .16/.18 beats K(0,.1), K(1/2,.7), K(1,.7)"},
        StatCase{{0.1, 0.7}, 0.5, 0.4222912360003366L, 1e-14L,
                 "s=1/2, (.1,.7): only [.1,.7) counts: 4(1 - sqrt(.05) - sqrt(.45))"},
        StatCase{{0.1, 0.7}, -1, 0.32L, 1e-14L, "s=-1, (.1,.7): K(1/2,.1) = .16/.5"},
        StatCase{{0.1, 0.7}, 0, 0.3680642071684971L, 1e-14L,
                 "s=0, (.1,.7): K(1/2,.1) = .1 log .2 + .9 log 1.8"},
        StatCase{{0.3, 0.9, 0.3}, 2, 0.32010582010582006L, 1e-14L,
                 "s=2, tie at .3: F jumps to 2/3; K(2/3,.3) = (2/3-.3)^2/.42"},
        StatCase{{0.6, 0.6, 0.9}, -1, 0.1225L, 1e-13L,
                 "s=-1, tie at U_(1): [U_(1),U_(2)) is empty, so K(1/3,.6) = .16 does not count; "
                 "K(2/3,.9) = (.2333)^2/(4/9)"},
        StatCase{{0.5, 1.0}, 0.5, 1.1715728752538097L, 1e-14L,
                 "s=1/2, U_(2)=1: the limit K(1/2, 1-) = 4(1 - sqrt(1/2))"},
        StatCase{{0.0, 0.5}, 0, 0.6931471805599453L, 1e-15L,
                 "s=0, U_(1)=0: K_0(1/2, 0) = -log(1/2), the limit of 0 log 0"},
        StatCase{{0.0, 0.5}, 1, kInf, 0, "s=1, U_(1)=0: K_1(1/2, 0) is infinite"},
        StatCase{{1.0}, 1, kInf, 0, "s=1, n=1, U=1: K_1(0, 1-) is infinite"},
        StatCase{{0.0}, 1.5, kInf, 0, "s=1.5, n=1, U=0: K(1, 0) is infinite"},
        StatCase{{0.3}, 0.5, 0.0L, 0, "s<1, n=1: the range U_(1) <= x < U_(1) is empty"},
        StatCase{{0.4, 0.4, 0.4}, -1, 0.0L, 0, "s<1, all tied: empty range"},
        StatCase{{0.5}, 1, 0.6931471805599453L, 1e-15L, "s=1, n=1, U=1/2: -log(1/2) both sides"}));

// The band that lambda implies, with the boundaries of the p-value.
bool inside_band(const std::vector<double> &sorted, long double lambda, double s) {
  const int n = static_cast<int>(sorted.size());
  brelvik_test::Band band;
  EXPECT_TRUE(brelvik_test::LibraryBand(lambda, s, n, brelvik::Profile::kPval, &band));
  for (int i = 1; i <= n; ++i) {
    if (!(band.lower[i] < sorted[i - 1] && sorted[i - 1] <= band.upper[i])) return false;
  }
  return true;
}

// Uniform doubles in (0, 1) from the top 53 bits of a fixed generator, the same on every
// platform.
double uniform(std::mt19937_64 &gen) {
  return (static_cast<double>(gen() >> 11) + 0.5) * 0x1p-53;
}

// The band routines and the statistic are two computations of one event: for lambda a relative
// 1e-9 above S the sample lies in the band, 1e-9 below it does not. (At lambda within rounding
// of S either answer may come out: the boundaries are roots to about 1e-16.)
TEST(StatBand, InsideExactlyWhenStatisticAtMostLambda) {
  std::mt19937_64 gen(20240611);
  for (double s : {-1.0, 0.0, 0.5, 1.0, 1.5, 2.0, 3.0}) {
    for (int n : {1, 2, 3, 7, 30, 120}) {
      for (int rep = 0; rep < 12; ++rep) {
        std::vector<double> sample(n);
        for (double &v : sample) v = uniform(gen);
        const long double stat = Stat(sample.data(), s, n);
        ASSERT_FALSE(std::isnan(stat));
        std::sort(sample.begin(), sample.end());
        if (s < 1 && n == 1) {
          EXPECT_EQ(stat, 0.0L);
          EXPECT_TRUE(inside_band(sample, 0, s));
          continue;
        }
        ASSERT_GT(stat, 0.0L);
        EXPECT_TRUE(inside_band(sample, stat * (1 + 1e-9L), s))
            << "s=" << s << " n=" << n << " rep=" << rep << " S=" << static_cast<double>(stat);
        EXPECT_FALSE(inside_band(sample, stat * (1 - 1e-9L), s))
            << "s=" << s << " n=" << n << " rep=" << rep << " S=" << static_cast<double>(stat);
      }
    }
  }
}

TEST(StatBand, OrderOfTheValuesDoesNotMatter) {
  std::mt19937_64 gen(7);
  std::vector<double> sample(25);
  for (double &v : sample) v = uniform(gen);
  const long double first = Stat(sample.data(), 1.5, 25);
  std::sort(sample.begin(), sample.end());
  EXPECT_EQ(Stat(sample.data(), 1.5, 25), first);
  std::reverse(sample.begin(), sample.end());
  EXPECT_EQ(Stat(sample.data(), 1.5, 25), first);
}

// n = 1, s = 1: S = -log min(U, 1 - U), and P(S > lambda) = 2 e^-lambda for lambda > log 2, so
// the p-value of the observed statistic is 2 min(U, 1 - U): the probability integral transform.
TEST(StatPvalue, SingleValueKullbackLeiblerIsTwiceTheTail) {
  for (double u : {0.01, 0.05, 0.2, 0.4, 0.7, 0.93}) {
    const long double stat = Stat(&u, 1, 1);
    EXPECT_NEAR(static_cast<double>(Pval(stat, 1, 1)), 2 * std::min(u, 1 - u), 1e-15) << u;
  }
}

// On uniform samples the p-value of the statistic is uniform. A statistic over the wrong range
// of x (say the whole interval for s < 1) would make the small p-values far too frequent. The
// generator is fixed, so the check is deterministic; the bounds are 4.5 binomial deviations.
TEST(StatPvalue, UniformOnUniformSamples) {
  constexpr int kSamples = 2000, kN = 12;
  std::mt19937_64 gen(314159);
  for (double s : {-1.0, 0.5, 1.0, 2.0}) {
    std::vector<double> pvalues;
    for (int rep = 0; rep < kSamples; ++rep) {
      double sample[kN];
      for (double &v : sample) v = uniform(gen);
      pvalues.push_back(static_cast<double>(Pval(Stat(sample, s, kN), s, kN)));
    }
    for (double t : {0.05, 0.1, 0.25, 0.5, 0.75}) {
      const double share =
          static_cast<double>(std::count_if(pvalues.begin(), pvalues.end(),
                                            [t](double p) { return p <= t; })) /
          kSamples;
      EXPECT_NEAR(share, t, 4.5 * std::sqrt(t * (1 - t) / kSamples)) << "s=" << s << " t=" << t;
    }
  }
}

TEST(StatWrapper, IsTheExtendedResultRounded) {
  const double sample[] = {0.12, 0.57, 0.33, 0.91, 0.05};
  const int n = 5;
  for (double s : {-1.0, 0.0, 0.5, 1.0, 1.7, 2.0}) {
    double out = -1;
    Stat_wrapper(sample, &s, &n, &out);
    EXPECT_EQ(out, static_cast<double>(Stat(sample, s, n))) << s;
  }
}

}  // namespace
