// brelvik_pvalue, the p-value of the one-sided and range-restricted forms, against values
// computed another way:
//
//   - the 113-bit first-passage computation of forms_reference.hpp on boundaries found there by
//     bisection, with the constraints that do not enter simply absent (the library instead
//     replaces them by the nearest constraint that implies them);
//   - closed forms: n = 1 on each side, and a single order statistic, whose p-value is a
//     binomial (beta) tail on the bisected boundary;
//   - the reflection x -> 1 - x, which maps the high form over [first, last] to the low form
//     over [n + 1 - last, n + 1 - first];
//   - a simulation of the statistic from its definition;
//   - Pval_tail, which the two-sided form over every order statistic must reproduce to 1e-15
//     relative (the same boundaries and walk; only the weights of the crossing terms above the
//     lower boundaries are formed another way, by ratios).
// Refused input is in the one bad-input table, tests/reliability/bad_input_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "brelvik.h"
#include "distribution/forms_pvalue.hpp"
#include "forms_reference.hpp"
#include "numeric_checks.hpp"

namespace {

namespace ref = brelvik_forms_reference;
using brelvik_test::Identical;
using brelvik_test::Show;
using ref::f128;

const char *SideName(int side) {
  return side == BRELVIK_HIGH ? "high" : side == BRELVIK_LOW ? "low" : "two-sided";
}

long double RelativeError(long double got, f128 want) {
  if (want == 0) return got == 0 ? 0 : INFINITY;
  return fabsl(static_cast<long double>((static_cast<f128>(got) - want) / want));
}

// ----- Against the 113-bit reference, from p = 0.5 down to 1e-50 -----------------------------

struct SweepCase {
  double s;
  int n, side, first, last;  // first and last as passed (0: 1 and n)
};

void PrintTo(const SweepCase &c, std::ostream *os) {
  *os << "s=" << c.s << " n=" << c.n << " " << SideName(c.side) << " [" << c.first << ", "
      << c.last << "]";
}

ref::Form Resolved(const SweepCase &c) {
  return ref::Form{c.side, c.first == 0 ? 1 : c.first, c.last == 0 ? c.n : c.last};
}

// Whether any deviation enters: for s < 1, L_1 and H_n never do, so the low form over [1, 1]
// and the high form over [n, n] are the constant S = 0.
bool AnyEnters(const SweepCase &c) {
  const ref::Form f = Resolved(c);
  for (int i = f.first; i <= f.last; ++i) {
    if (ref::HighEnters(f, c.s, c.n, i) || ref::LowEnters(f, c.s, i)) return true;
  }
  return false;
}

class FormsSweep : public ::testing::TestWithParam<SweepCase> {};

// lambda walks upwards: by a factor 1.5 while the p-value is above 0.5, then by steps chosen
// from the slope of log p in log lambda so that the p-value falls by about a factor 300 per
// step (a step that would fall by more than 1e4 is shortened). Every value at or below 0.5 is
// compared until the reference falls below 1e-50 or to exactly 0 (s < 1 has a largest possible
// statistic).
TEST_P(FormsSweep, MatchesTheBinomialReference) {
  const SweepCase &c = GetParam();
  const ref::Form form = Resolved(c);
  int compared = 0;
  long double lambda = 0.02L / c.n;
  f128 want = ref::FormPvalue(lambda, c.s, c.n, form);
  long double slope = 0;  // d log p / d log lambda, once known
  for (int step = 0; step < 1000 && lambda < 1e200L; ++step) {
    if (want == 0) {
      EXPECT_EQ(brelvik_pvalue(lambda, c.s, c.n, c.side, c.first, c.last), 0.0L)
          << "lambda=" << Show(lambda);
      break;
    }
    if (want <= 0.5) {
      const long double got = brelvik_pvalue(lambda, c.s, c.n, c.side, c.first, c.last);
      EXPECT_LT(RelativeError(got, want), 1e-12L)
          << "lambda=" << Show(lambda) << ": got " << Show(got) << ", want "
          << Show(static_cast<long double>(want));
      ++compared;
    }
    if (want < 1e-50) break;
    long double factor = want > 0.5 || !(slope < 0) ? 1.5L : expl(-logl(300.0L) / slope);
    factor = std::clamp(factor, 1.01L, 1e6L);
    for (;;) {
      const f128 next = ref::FormPvalue(lambda * factor, c.s, c.n, form);
      if ((next != 0 && next >= want * 1e-4) || factor < 1.0001L) {
        if (next > 0 && next < want) {
          slope = logl(static_cast<long double>(next / want)) / logl(factor);
        }
        want = next;
        lambda *= factor;
        break;
      }
      factor = sqrtl(factor);  // too far: a shorter step
    }
  }
  EXPECT_GE(compared, 5);
}

std::vector<SweepCase> SweepCases() {
  std::vector<SweepCase> cases;
  for (double s : {-1.0, 0.0, 0.5, 1.0, 1.5, 2.0}) {
    for (int n : {5, 17, 50}) {
      for (int side : {BRELVIK_LOW, BRELVIK_TWO_SIDED, BRELVIK_HIGH}) {
        const int third = (n + 2) / 3;
        const SweepCase rows[] = {
            {s, n, side, 0, 0},             // every order statistic
            {s, n, side, 1, n / 2},         // the smallest half
            {s, n, side, 2, n - 1},         // all but the extremes
            {s, n, side, third, third},     // one order statistic inside
            {s, n, side, 1, 1},             // the smallest one
            {s, n, side, n, n},             // the largest one
        };
        for (const SweepCase &row : rows) {
          if (AnyEnters(row)) cases.push_back(row);
        }
      }
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Forms, FormsSweep, ::testing::ValuesIn(SweepCases()));

// ----- Closed forms ---------------------------------------------------------------------------

// n = 1: H_1 = K_s(1, U) and L_1 = K_s(0, U), so for s >= 1 each side has the p-value
// d = (1 + lambda s (s - 1))^(-1/(s - 1)) (e^-lambda for s = 1), the two-sided one min(1, 2d);
// for s < 1 nothing enters and the p-value of every lambda > 0 is 0.
TEST(FormsClosedForm, OneObservationOnEachSide) {
  for (const long double s : {1.0L, 1.5L, 2.0L, 3.0L}) {
    for (const long double lambda : {0.01L, 0.3L, 1.0L, 7.0L, 80.0L, 690.0L, 1e30L}) {
      const long double d = s == 1 ? expl(-lambda)
                                   : expl(-log1pl(lambda * s * (s - 1)) / (s - 1));
      for (int side : {BRELVIK_LOW, BRELVIK_HIGH}) {
        EXPECT_TRUE(brelvik_test::WithinRel(brelvik_pvalue(lambda, s, 1, side, 0, 0), d, 1e-15L))
            << "s=" << Show(s) << " lambda=" << Show(lambda) << " " << SideName(side);
      }
      const long double two = std::min(1.0L, 2 * d);
      EXPECT_TRUE(brelvik_test::WithinRel(brelvik_pvalue(lambda, s, 1, BRELVIK_TWO_SIDED, 1, 1),
                                          two, 1e-15L))
          << "s=" << Show(s) << " lambda=" << Show(lambda);
    }
  }
  for (const long double s : {-1.0L, 0.0L, 0.5L, 0.9L}) {
    for (int side : {BRELVIK_LOW, BRELVIK_TWO_SIDED, BRELVIK_HIGH}) {
      EXPECT_EQ(brelvik_pvalue(1e-10L, s, 1, side, 0, 0), 0.0L) << "s=" << Show(s);
      EXPECT_EQ(brelvik_pvalue(0, s, 1, side, 0, 0), 1.0L) << "s=" << Show(s);
    }
  }
}

struct SingleCase {
  double s;
  int n, i;
};

class FormsSingleOrderStatistic : public ::testing::TestWithParam<SingleCase> {};

// The range [i, i]: the high form is U_(i) < a_i, whose probability is P(Bin(n, a_i) >= i); the
// low form is U_(i) > b_i, P(Bin(n, b_i) <= i - 1); the two-sided form is their sum. Each tail
// is summed in 113 bits on the bisected boundary.
TEST_P(FormsSingleOrderStatistic, IsABinomialTail) {
  const SingleCase &c = GetParam();
  const bool high = !(c.s < 1 && c.i == c.n), low = !(c.s < 1 && c.i == 1);
  for (long double lambda = 0.01L; lambda < 1e12L; lambda *= 2.1L) {
    const long double a = ref::LowerBoundary(lambda, c.s, c.n, c.i);
    const long double d = ref::UpperDistance(lambda, c.s, c.n, c.i);
    const f128 below = high ? ref::BinomialTail(c.n, c.i, c.n, a, 1 - static_cast<f128>(a)) : 0;
    const f128 above = low ? ref::BinomialTail(c.n, 0, c.i - 1, 1 - static_cast<f128>(d), d) : 0;
    const struct {
      int side;
      f128 want;
    } checks[] = {{BRELVIK_HIGH, below}, {BRELVIK_LOW, above}, {BRELVIK_TWO_SIDED, below + above}};
    for (const auto &check : checks) {
      if (check.want > 0.5 || check.want < 1e-300) continue;
      const long double got = brelvik_pvalue(lambda, c.s, c.n, check.side, c.i, c.i);
      EXPECT_LT(RelativeError(got, check.want), 1e-13L)
          << SideName(check.side) << " lambda=" << Show(lambda) << ": got " << Show(got)
          << ", want " << Show(static_cast<long double>(check.want));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ranks, FormsSingleOrderStatistic,
    ::testing::Values(SingleCase{1, 20, 1}, SingleCase{1, 20, 7}, SingleCase{1, 20, 20},
                      SingleCase{2, 20, 1}, SingleCase{2, 20, 13}, SingleCase{2, 20, 20},
                      SingleCase{0.5, 20, 1}, SingleCase{0.5, 20, 10}, SingleCase{0.5, 20, 20},
                      SingleCase{0, 30, 2}, SingleCase{0, 30, 29}, SingleCase{-1, 30, 15},
                      SingleCase{1.5, 40, 3}, SingleCase{3, 8, 8}, SingleCase{0.3, 12, 6}));

// ----- Identities -----------------------------------------------------------------------------

// Reflecting every value, U -> 1 - U, maps U_(i) to 1 - U_(n+1-i) and H_i to L_(n+1-i), so the
// high form over [first, last] has the distribution of the low form over [n + 1 - last,
// n + 1 - first], and a two-sided form that of the reflected two-sided one. The library walks
// the low form as the reflected high form; here it is also walked on its own band (upper
// constraints only), and the two-sided forms on both bands, from opposite ends: they agree up
// to rounding.
TEST(FormsReflection, HighIsTheMirrorOfLow) {
  for (const long double s : {-1.0L, 0.0L, 0.3L, 0.5L, 1.0L, 1.5L, 2.0L, 3.0L}) {
    for (int n : {2, 7, 30, 200}) {
      const int ranges[][2] = {{1, n}, {1, n / 2}, {2, n - 1}, {n / 3 + 1, n / 3 + 1}, {1, 1}};
      for (const auto &range : ranges) {
        const int f = range[0], l = std::max(range[0], range[1]);
        const brelvik::Form low{BRELVIK_LOW, n + 1 - l, n + 1 - f};
        for (long double lambda = 0.05L / n; lambda < (n > 100 ? 0.5L : 50); lambda *= 1.9L) {
          const long double high = brelvik_pvalue(lambda, s, n, BRELVIK_HIGH, f, l);
          const long double low_walked = brelvik::form_pvalue("test", lambda, s, n, low, false);
          const long double two = brelvik_pvalue(lambda, s, n, BRELVIK_TWO_SIDED, f, l);
          const long double owt = brelvik_pvalue(lambda, s, n, BRELVIK_TWO_SIDED, n + 1 - l, n + 1 - f);
          const std::string where = "s=" + Show(s) + " n=" + std::to_string(n) + " [" +
                                    std::to_string(f) + ", " + std::to_string(l) + "] lambda=" +
                                    Show(lambda);
          EXPECT_TRUE(brelvik_test::WithinRel(low_walked, high, 2e-14L)) << where;
          EXPECT_TRUE(Identical(brelvik_pvalue(lambda, s, n, BRELVIK_LOW, n + 1 - l, n + 1 - f), high))
              << where;
          EXPECT_TRUE(brelvik_test::WithinRel(owt, two, 2e-14L)) << where;
        }
      }
    }
  }
}

// More order statistics, or both sides, can only make S larger: a form's p-value is at most that
// of any form containing it, and the two-sided p-value at most the sum of the one-sided ones.
TEST(FormsOrder, WiderFormsHaveLargerPvalues) {
  for (const long double s : {-1.0L, 0.0L, 0.5L, 1.0L, 2.0L}) {
    for (int n : {9, 60}) {
      for (long double lambda = 0.1L / n; lambda < 20; lambda *= 1.7L) {
        for (int side : {BRELVIK_LOW, BRELVIK_HIGH}) {
          const long double narrow = brelvik_pvalue(lambda, s, n, side, 3, n / 2);
          const long double wider = brelvik_pvalue(lambda, s, n, side, 2, n / 2 + 2);
          const long double full = brelvik_pvalue(lambda, s, n, side, 0, 0);
          const long double both = brelvik_pvalue(lambda, s, n, BRELVIK_TWO_SIDED, 0, 0);
          const long double slack = 1 + 1e-14L;
          EXPECT_LE(narrow, wider * slack) << "s=" << Show(s) << " lambda=" << Show(lambda);
          EXPECT_LE(wider, full * slack) << "s=" << Show(s) << " lambda=" << Show(lambda);
          EXPECT_LE(full, both * slack) << "s=" << Show(s) << " lambda=" << Show(lambda);
        }
        const long double both = brelvik_pvalue(lambda, s, n, BRELVIK_TWO_SIDED, 0, 0);
        const long double sum = brelvik_pvalue(lambda, s, n, BRELVIK_LOW, 0, 0) +
                                brelvik_pvalue(lambda, s, n, BRELVIK_HIGH, 0, 0);
        EXPECT_LE(both, sum * (1 + 1e-14L)) << "s=" << Show(s) << " lambda=" << Show(lambda);
      }
    }
  }
}

// The p-value cannot rise with lambda: every constraint moves outwards.
TEST(FormsOrder, DecreasesInLambda) {
  for (const long double s : {-1.0L, 0.0L, 0.5L, 1.0L, 2.0L}) {
    for (int side : {BRELVIK_LOW, BRELVIK_TWO_SIDED, BRELVIK_HIGH}) {
      long double previous = 1;
      for (long double lambda = 0; lambda <= 8; lambda += 0.01L) {
        const long double p = brelvik_pvalue(lambda, s, 25, side, 2, 14);
        ASSERT_GE(p, 0);
        ASSERT_LE(p, 1);
        EXPECT_LE(p, previous * (1 + 1e-14L)) << "s=" << Show(s) << " lambda=" << Show(lambda);
        previous = p;
      }
    }
  }
}

// ----- The two-sided form over every order statistic is Pval_tail ----------------------------

// For every s that a double holds: the same boundaries and the same walk, the weights of the
// crossing terms above the lower boundaries formed by ratios rather than each by an exponential.
// The two agree to a few ulps; 1e-15 relative is the promise.
TEST(FormsFullTwoSided, AgreesWithPvalTail) {
  long double worst = 0;
  for (const double s : {-2.0, -1.0, 0.0, 0.3, 0.5, 0.9, 1.0, 1.5, 2.0, 3.0}) {
    for (int n : {1, 2, 3, 8, 31, 150, 1000}) {
      // At n = 1000 the walk is wide for large lambda: up to the 1e-6 level or so.
      const long double top = n >= 1000 ? 0.03L : 2e3L;
      for (long double lambda = 0.003L; lambda < top; lambda *= 2.3L) {
        const long double tail = Pval_tail(lambda, s, n);
        const long double p = brelvik_pvalue(lambda, s, n, BRELVIK_TWO_SIDED, 0, 0);
        EXPECT_TRUE(brelvik_test::WithinRel(p, tail, 1e-15L))
            << "s=" << s << " n=" << n << " lambda=" << Show(lambda);
        EXPECT_TRUE(Identical(brelvik_pvalue(lambda, s, n, BRELVIK_TWO_SIDED, 1, n), p));
        if (tail > 0) worst = std::max(worst, fabsl(p - tail) / tail);
      }
    }
  }
  std::printf("largest relative difference from Pval_tail: %.3Lg\n", worst);
}

// An s that no double holds takes every step in extended precision; Pval_tail, at the nearest
// double, differs by what that change of s makes.
TEST(FormsFullTwoSided, ExtendedIndexIsCloseToPvalTail) {
  for (const long double s : {0.3L, 1.3L, -0.7L, 2.9L}) {
    ASSERT_NE(static_cast<long double>(static_cast<double>(s)), s);
    for (long double lambda = 0.01L; lambda < 10; lambda *= 1.8L) {
      const long double p = brelvik_pvalue(lambda, s, 20, BRELVIK_TWO_SIDED, 0, 0);
      EXPECT_TRUE(brelvik_test::WithinRel(p, Pval_tail(lambda, static_cast<double>(s), 20), 1e-13L))
          << "s=" << Show(s) << " lambda=" << Show(lambda);
    }
  }
}

// ----- Simulation -----------------------------------------------------------------------------

struct SimulationCase {
  double s;
  int n, side, first, last;
  long double lambda;
};

class FormsSimulation : public ::testing::TestWithParam<SimulationCase> {};

// 200 000 samples of the statistic from its definition (forms_reference.hpp): the fraction with
// S >= lambda lies within 5 standard deviations of brelvik_pvalue (a false alarm about once in
// 1.7 million rows).
TEST_P(FormsSimulation, FractionMatchesPvalue) {
  const SimulationCase &c = GetParam();
  const ref::Form form{c.side, c.first, c.last};
  const long double p = brelvik_pvalue(c.lambda, c.s, c.n, c.side, c.first, c.last);
  ASSERT_GT(p, 0.01L);
  ASSERT_LT(p, 0.9L);
  std::mt19937_64 gen(12345 + c.n);
  std::uniform_real_distribution<double> unit(0, 1);
  const int samples = 200000;
  int hits = 0;
  std::vector<long double> u(c.n);
  for (int rep = 0; rep < samples; ++rep) {
    for (long double &v : u) v = unit(gen);
    std::sort(u.begin(), u.end());
    int where;
    if (ref::FormStatistic(u, c.s, form, &where) >= c.lambda) ++hits;
  }
  const long double fraction = static_cast<long double>(hits) / samples;
  const long double sd = sqrtl(p * (1 - p) / samples);
  EXPECT_LE(fabsl(fraction - p), 5 * sd) << "fraction " << Show(fraction) << ", p " << Show(p);
}

INSTANTIATE_TEST_SUITE_P(
    Samples, FormsSimulation,
    ::testing::Values(SimulationCase{1, 10, BRELVIK_HIGH, 1, 10, 0.25L},
                      SimulationCase{1, 20, BRELVIK_HIGH, 1, 10, 0.12L},
                      SimulationCase{2, 15, BRELVIK_LOW, 2, 14, 0.3L},
                      SimulationCase{0.5, 12, BRELVIK_TWO_SIDED, 1, 6, 0.2L},
                      SimulationCase{0, 8, BRELVIK_LOW, 1, 8, 0.3L},
                      SimulationCase{-1, 16, BRELVIK_HIGH, 4, 4, 0.04L},
                      SimulationCase{1.5, 5, BRELVIK_TWO_SIDED, 2, 4, 0.3L}));

// ----- Values at the edges ----------------------------------------------------------------------

// lambda <= 0 gives 1 whatever the form, -0 and the most negative value included; n = 0 has
// S = 0, so 0 above it; the tail keeps its relative accuracy far down (n = 1: e^-11000, about
// 1e-4777) and is 0 below 1e-4900.
TEST(FormsEdges, ZeroAtomEmptySampleAndDeepTail) {
  for (int side : {BRELVIK_LOW, BRELVIK_TWO_SIDED, BRELVIK_HIGH}) {
    EXPECT_EQ(brelvik_pvalue(0, 1, 10, side, 3, 4), 1.0L);
    EXPECT_EQ(brelvik_pvalue(-0.0L, 0.5L, 10, side, 0, 0), 1.0L);
    EXPECT_EQ(brelvik_pvalue(-LDBL_MAX, 2, 10, side, 10, 10), 1.0L);
    EXPECT_EQ(brelvik_pvalue(0.5L, 1, 0, side, 0, 0), 0.0L);
    EXPECT_EQ(brelvik_pvalue(0, 1, 0, side, 0, 0), 1.0L);
  }
  EXPECT_TRUE(brelvik_test::WithinRel(brelvik_pvalue(11000, 1, 1, BRELVIK_HIGH, 0, 0),
                                      expl(-11000.0L), 1e-14L));
  EXPECT_EQ(brelvik_pvalue(12000, 1, 1, BRELVIK_HIGH, 0, 0), 0.0L);
}

// The atom at S = 0: the high form over [1, n - 1] is 0 exactly when U_(i) >= i/n for every
// i < n, which has probability (1 - 1/n)^(n-1) / n (the ballot theorem for uniform spacings:
// 1/4 for n = 2 by hand). Just above 0 the p-value is 1 minus that; for s < 1 H_n never enters,
// so the full range gives the same, while for s >= 1 H_n is counted wherever U_(n) < 1 and the
// p-value just above 0 is 1.
//
// The closed-form boundaries (s = 2, -1, 1/2) sit within rounding of (j - 1)/n there. Those
// found by root search (s = 1 here) carry the absolute error of K_s near its minimum, about
// 1e-19, which at lambda = 1e-300 moves them by up to sqrt(1e-19): the tolerance says so.
TEST(FormsEdges, AtomAtZeroOfTheHighForm) {
  for (int n : {2, 3, 10, 50, 400}) {
    const long double atom = powl(1 - 1.0L / n, n - 1) / n;
    for (const long double s : {2.0L, 0.5L, -1.0L, 1.0L}) {
      const long double tolerance = s == 1 ? 1e-9L : 1e-15L;
      EXPECT_TRUE(brelvik_test::WithinRel(brelvik_pvalue(1e-300L, s, n, BRELVIK_HIGH, 1, n - 1),
                                          1 - atom, tolerance))
          << "s=" << Show(s) << " n=" << n;
    }
    EXPECT_TRUE(brelvik_test::WithinRel(brelvik_pvalue(1e-300L, 0.5L, n, BRELVIK_HIGH, 0, 0),
                                        1 - atom, 1e-15L));
    EXPECT_TRUE(brelvik_test::WithinRel(brelvik_pvalue(1e-300L, 2, n, BRELVIK_HIGH, 0, 0), 1,
                                        1e-15L));
  }
}

// K_1(u, u + d) = u phi(d/u) + (1 - u) phi(-d/(1 - u)), phi(t) = t - log(1 + t): the first-order
// terms of the two logarithms cancel exactly here, so K_1 keeps its relative accuracy near its
// minimum, where u log(u/x) + (1 - u) log((1 - u)/(1 - x)) leaves an absolute 1e-19.
long double Phi(long double t) {
  if (fabsl(t) > 0.1L) return t - log1pl(t);
  long double sum = 0, power = t * t;
  for (int k = 2; k < 60; ++k, power *= t) sum += (k % 2 == 0 ? power : -power) / k;
  return sum;
}
long double DivergenceNearMinimum(long double u, long double x) {
  const long double d = x - u;
  return u * Phi(d / u) + (1 - u) * Phi(-d / (1 - u));
}

// At tiny lambda the single order statistic [n/2, n/2] of the high form, s = 1, against the
// binomial tail on the lower boundary found by bisection on the cancellation-free K_1. The
// library's boundary search sees K_1 with its absolute 1e-19, so the error grows once lambda
// nears that: below 1e-12 for lambda >= 1e-15, below 1e-8 all the way to 0 (the limit the
// README states).
TEST(FormsEdges, TinyLambdaAgainstACancellationFreeDivergence) {
  for (int n : {2, 10, 50}) {
    const int i = std::max(1, n / 2);
    const long double u = static_cast<long double>(i) / n;
    for (const long double lambda : {1e-3L, 1e-6L, 1e-9L, 1e-12L, 1e-15L, 1e-17L, 1e-19L, 1e-30L, 1e-300L}) {
      long double lo = 0, hi = u;  // K_1(u, lo) > lambda >= K_1(u, hi)
      for (int pass = 0; pass < 200; ++pass) {
        const long double mid = lo + (hi - lo) / 2;
        if (mid == lo || mid == hi) break;
        (DivergenceNearMinimum(u, mid) > lambda ? lo : hi) = mid;
      }
      const f128 want = ref::BinomialTail(n, i, n, hi, 1 - static_cast<f128>(hi));
      const long double got = brelvik_pvalue(lambda, 1, n, BRELVIK_HIGH, i, i);
      EXPECT_LT(RelativeError(got, want), lambda >= 1e-15L ? 1e-12L : 1e-8L)
          << "n=" << n << " lambda=" << Show(lambda);
    }
  }
}

// The far tail at n >= 2, where boundaries lie below e^-11000 (about 1e-4777): a distance
// search that stopped there took the constraint for no constraint at all and gave p-values
// 16 ... 33 % too small. Against the 113-bit reference, whose bisection runs down to e^-12000,
// from 1e-4700 to 1e-4895; the quantile solves on the same p-value down there.
struct FarTailCase {
  long double s;
  int n;
  long double lambda;
};

class FormsFarTail : public ::testing::TestWithParam<FarTailCase> {};

TEST_P(FormsFarTail, MatchesTheReferenceDownTo1e4900) {
  const FarTailCase c = GetParam();
  for (int side : {BRELVIK_LOW, BRELVIK_TWO_SIDED, BRELVIK_HIGH}) {
    const f128 want = ref::FormPvalue(c.lambda, c.s, c.n, ref::Form{side, 1, c.n});
    ASSERT_GT(want, 1e-4900L) << "the case must lie above the floor";
    const long double got = brelvik_pvalue(c.lambda, c.s, c.n, side, 0, 0);
    EXPECT_LT(RelativeError(got, want), 1e-14L)
        << SideName(side) << " s=" << Show(c.s) << " n=" << c.n << " lambda=" << Show(c.lambda)
        << " got " << Show(got) << " want " << Show(static_cast<long double>(want));
    if (side == BRELVIK_TWO_SIDED) {
      // Pval_tail is this computation, far tail included, up to the roots of the band's
      // searches (which start from their neighbours here) and the weights: within 1e-15.
      EXPECT_TRUE(brelvik_test::WithinRel(got, Pval_tail(c.lambda, static_cast<double>(c.s), c.n),
                                          1e-15L));
    }
    if (side == BRELVIK_TWO_SIDED && c.s == 1) {
      const long double alpha = static_cast<long double>(want);
      const long double q = brelvik_quantile(alpha, c.s, c.n, side, 0, 0);
      const f128 at_q = ref::FormPvalue(q, c.s, c.n, ref::Form{side, 1, c.n});
      EXPECT_LT(RelativeError(alpha, at_q), 1e-11L) << "quantile " << Show(q);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    BelowE11000, FormsFarTail,
    ::testing::Values(FarTailCase{1, 2, 5515}, FarTailCase{1, 2, 5636}, FarTailCase{1, 3, 3677},
                      FarTailCase{1, 3, 3757}, FarTailCase{1, 5, 2206}, FarTailCase{1, 5, 2254},
                      FarTailCase{1.5L, 2, 1e2400L}, FarTailCase{1.5L, 3, 1e2440L}));

// s = 2 beyond sqrt(LDBL_MAX) (about 1.1e2466), where n^2 lambda^2 in the closed form of the
// distances overflowed and the p-value came out 0. There every constraint but the extreme ones
// lies beyond reach and d = 1/(2 n^2 lambda) (1 + O(1/lambda)) for the extreme one, so each side
// gives n d = 1/(2 n lambda) to every digit, and the two-sided form twice that. (Pval_tail keeps
// the bits it has always given there, 0: the kept interface's edge rule.)
TEST(FormsEdges, IndexTwoAtHugeLambdaIsOneOverTwoNLambdaPerSide) {
  for (const long double lambda : {1e2400L, 1e2466L, 1.2e2466L, 1e3000L, 1e4000L}) {
    for (int n : {2, 10, 100}) {
      const long double per_side = 1 / (2 * n * lambda);
      EXPECT_TRUE(brelvik_test::WithinRel(brelvik_pvalue(lambda, 2, n, BRELVIK_HIGH, 0, 0),
                                          per_side, 1e-15L))
          << Show(lambda) << " n=" << n;
      EXPECT_TRUE(brelvik_test::WithinRel(brelvik_pvalue(lambda, 2, n, BRELVIK_LOW, 0, 0),
                                          per_side, 1e-15L));
      EXPECT_TRUE(brelvik_test::WithinRel(brelvik_pvalue(lambda, 2, n, BRELVIK_TWO_SIDED, 0, 0),
                                          2 * per_side, 1e-15L));

    }
  }
}

}  // namespace
