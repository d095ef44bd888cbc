// The divergence K_s(u, x) - level and its derivative in x: values and derivatives against
// closed forms evaluated with mpmath at 60 digits, the derivative against central differences
// of the value over a grid of s, exact identities (duality, reflection, the level subtracted
// last, unread arguments), the points x = u, the continuity of the general formula into the
// logarithmic limits, and the NaN and finite results at the ends of the unit interval; and the
// class behind fnKs, dfnKs and the boundary search against the formulas as they were written
// (bounds_reference.hpp), bit for bit.
#include <climits>
#include <cmath>
#include <string>

#include "bounds_reference.hpp"
#include "brelvik.h"
#include "divergence/distance_form.hpp"
#include "divergence/divergence.hpp"
#include "numeric_checks.hpp"

namespace {

using brelvik_test::Identical;
using brelvik_test::kEps;
using brelvik_test::Show;
using brelvik_test::WithinAbs;
using brelvik_test::WithinRel;

struct Row {
  long double s, u, x;
  long double k, dk;          // K_s(u, x) and dK_s(u, x)/dx
  long double k_tol, dk_tol;  // accepted relative error of each
  const char *source;
};

void PrintTo(const Row &row, std::ostream *os) {
  *os << "s=" << Show(row.s) << " u=" << Show(row.u) << " x=" << Show(row.x) << " (" << row.source
      << ")";
}

// Well-conditioned rows: powl or logl and a few rounded operations; at most 4 ulps observed.
constexpr long double kFormula = 16 * kEps;
// Next to x = u the two terms of a logarithmic branch are of size |x - u| and cancel to
// K = O((x - u)^2): rounding the quotient inside each logarithm costs about 2^-63 absolute,
// which is 2^-63 / K relative. Here K = 2e-8 and dK = 4e-4.
constexpr long double kNextToUValue = 8 * kEps / 2e-8L;
constexpr long double kNextToUSlope = 8 * kEps / 4e-4L;

// Two evaluations of the general formula that round differently (different but equivalent
// arrangements) agree to the error of its numerator 1 - A/B - C/D, a difference of terms of
// order 1 that carries a few 2^-63 absolute, divided by s (1 - s); plus 16 ulps of K.
long double ArrangementTolerance(long double s, long double k) {
  return 16 * kEps * std::fabs(k) + 8 * kEps / std::fabs(s * (1 - s));
}

// Expected values: mpmath at 60 digits from the exact binary values of s, u and x, by the
// formula named in the source; derivatives by mpmath.diff of the same formula.
// clang-format off
const Row kRows[] = {
    {2, 0.3L, 0.5L, 7.999999999999999999132638e-2L, 7.999999999999999999566319e-1L, kFormula, kFormula, "(u-x)^2/(2x(1-x))"},
    {2, 0.1L, 0.7L, 8.571428571428571428045922e-1L, 4.489795918367346938436104L, kFormula, kFormula, "(u-x)^2/(2x(1-x))"},
    {2, 0.95L, 0.6L, 2.552083333333333332905111e-1L, -1.245659722222222222098775L, kFormula, kFormula, "(u-x)^2/(2x(1-x))"},
    {2, 0, 0.3L, 2.14285714285714285725349e-1L, 1.020408163265306122480589L, kFormula, kFormula, "(u-x)^2/(2x(1-x)) at u = 0"},
    {2, 1, 0.25L, 1.5L, -8.0L, kFormula, kFormula, "(u-x)^2/(2x(1-x)) at u = 1"},
    {-1, 0.3L, 0.5L, 9.523809523809523808294555e-2L, 9.523809523809523808810842e-1L, kFormula, kFormula, "(u-x)^2/(2u(1-u))"},
    {-1, 0.8L, 0.1L, 1.531250000000000000103762L, -4.375000000000000000237169L, kFormula, kFormula, "(u-x)^2/(2u(1-u))"},
    {-1, 0.05L, 0.2L, 2.368421052631578947402209e-1L, 3.157894736842105263160147L, kFormula, kFormula, "(u-x)^2/(2u(1-u))"},
    {0.5L, 0.3L, 0.5L, 8.437474827718682889169491e-2L, 8.172385747568796629089048e-1L, kFormula, kFormula, "4(1-sqrt(ux)-sqrt((1-u)(1-x)))"},
    {0.5L, 0.9L, 0.2L, 1.17157287525380990228482L, -3.5355339059327376218465L, kFormula, kFormula, "4(1-sqrt(ux)-sqrt((1-u)(1-x)))"},
    {0.5L, 0, 0.3L, 6.533598938636978081132293e-1L, 2.390457218668787279956147L, kFormula, kFormula, "4(1-sqrt(1-x)) at u = 0"},
    {0.5L, 0.4L, 1, 1.470177871865296534383742L, HUGE_VALL, kFormula, kFormula, "4(1-sqrt(u)) at x = 1; the slope is infinite there"},
    {1, 0.3L, 0.5L, 8.228287850505184638237474e-2L, 7.999999999999999999566319e-1L, kFormula, kFormula, "u log1p((u-x)/x) + (1-u) log1p((x-u)/(1-x))"},
    {1, 0.9L, 0.2L, 1.145725502930663073121199L, -4.374999999999999999803065L, kFormula, kFormula, "u log1p((u-x)/x) + (1-u) log1p((x-u)/(1-x))"},
    {1, 0.01L, 0.6L, 8.56234546438226080965997e-1L, 2.458333333333333333468953L, kFormula, kFormula, "u log1p((u-x)/x) + (1-u) log1p((x-u)/(1-x))"},
    {1, 0.5L, 0.5001L, 2.000000040000000716252543e-8L, 4.000000160000006049586072e-4L, kNextToUValue, kNextToUSlope, "u log1p((u-x)/x) + (1-u) log1p((x-u)/(1-x)), x next to u"},
    {0, 0.3L, 0.5L, 8.717669357238887634013461e-2L, 8.472978603872036136584788e-1L, kFormula, kFormula, "x log1p((x-u)/u) + (1-x) log1p((u-x)/(1-u))"},
    {0, 0.9L, 0.2L, 1.362737753988613927748339L, -3.58351893845611000136708L, kFormula, kFormula, "x log1p((x-u)/u) + (1-x) log1p((u-x)/(1-u))"},
    {0, 0.6L, 0.01L, 8.56234546438226080965997e-1L, -5.000584958242754308941331L, kFormula, kFormula, "x log1p((x-u)/u) + (1-x) log1p((u-x)/(1-u))"},
    {0, 0.5L, 0.5001L, 2.000000013333333196252524e-8L, 4.000000053333334262919214e-4L, kNextToUValue, kNextToUSlope, "x log1p((x-u)/u) + (1-x) log1p((u-x)/(1-u)), x next to u"},
    {3, 0.3L, 0.5L, 7.999999999999999999132638e-2L, 8.426666666666666666163597e-1L, kFormula, kFormula, "[1-u^s x^(1-s)-(1-u)^s (1-x)^(1-s)]/(s(1-s))"},
    {1.5L, 0.2L, 0.65L, 4.272351371660972686008182e-1L, 2.189998798896488187502192L, kFormula, kFormula, "[1-u^s x^(1-s)-(1-u)^s (1-x)^(1-s)]/(s(1-s))"},
    {0.3L, 0.7L, 0.4L, 1.882307362196161695237115e-1L, -1.235159575313709014810213L, kFormula, kFormula, "[1-u^s x^(1-s)-(1-u)^s (1-x)^(1-s)]/(s(1-s))"},
    {-2, 0.45L, 0.15L, 1.744719926538108356096386e-1L, -1.138659320477502295615106L, kFormula, kFormula, "[1-u^s x^(1-s)-(1-u)^s (1-x)^(1-s)]/(s(1-s))"},
    {3, 0, 0.3L, 1.73469387755102040826863e-1L, 9.718172983479105928537083e-1L, kFormula, kFormula, "(1-(1-x)^(1-s))/((1-s)s) at u = 0"},
    {1.5L, 0, 0.6L, 7.748517734455862213897382e-1L, 2.635231383473649443546696L, kFormula, kFormula, "(1-(1-x)^(1-s))/((1-s)s) at u = 0"},
};
// clang-format on

class DivergenceTable : public testing::TestWithParam<Row> {};

TEST_P(DivergenceTable, ValueMatches) {
  const Row &row = GetParam();
  EXPECT_TRUE(WithinRel(fnKs(row.x, 0, row.u, row.s, 0), row.k, row.k_tol));
}

TEST_P(DivergenceTable, SlopeMatches) {
  const Row &row = GetParam();
  EXPECT_TRUE(WithinRel(dfnKs(row.x, 0, row.u, row.s, 0), row.dk, row.dk_tol));
}

INSTANTIATE_TEST_SUITE_P(ClosedForms, DivergenceTable, testing::ValuesIn(kRows));

// dfnKs is the derivative of what fnKs evaluates: central differences with h = 1e-6, whose
// truncation error (h^2/6 times the third derivative, at most about 1e4 on this grid) and
// rounding error (2^-63 |K| / h) both stay far below 1e-8 of the slope.
class SlopeByDifferences : public testing::TestWithParam<long double> {};

TEST_P(SlopeByDifferences, AgreesWithTheDerivative) {
  const long double s = GetParam();
  const long double h = 1e-6L;
  for (const long double u : {0.2L, 0.5L, 0.85L}) {
    for (const long double x : {0.1L, 0.4L, 0.7L, 0.93L}) {
      SCOPED_TRACE("u = " + Show(u) + ", x = " + Show(x));
      const long double above = x + h, below = x - h;
      const long double difference =
          (fnKs(above, 0, u, s, 0) - fnKs(below, 0, u, s, 0)) / (above - below);
      const long double slope = dfnKs(x, 0, u, s, 0);
      EXPECT_TRUE(WithinAbs(slope, difference, 1e-8L * std::fabs(difference) + 1e-10L));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Indices, SlopeByDifferences,
                         testing::Values(-1.0L, 0.0L, 0.3L, 0.5L, 1.0L, 1.5L, 2.0L, 3.0L));

// K_s(u, x) = K_(1-s)(x, u). The logarithmic branches take the logarithms of the same quotients
// then, so s = 1 and s = 0 agree bit for bit; the general formula forms other powers.
TEST(Divergence, DualityExchangesUAndXWithSAndOneMinusS) {
  for (const long double u : {0.15L, 0.5L, 0.8L}) {
    for (const long double x : {0.05L, 0.45L, 0.9L}) {
      SCOPED_TRACE("u = " + Show(u) + ", x = " + Show(x));
      EXPECT_TRUE(Identical(fnKs(x, 0.125L, u, 1, 0), fnKs(u, 0.125L, x, 0, 0)));
      for (const long double s : {2.0L, 3.0L, 1.5L, -1.0L, 0.25L}) {
        const long double k = fnKs(x, 0, u, s, 0);
        EXPECT_TRUE(WithinAbs(fnKs(u, 0, x, 1 - s, 0), k, ArrangementTolerance(s, k))) << s;
      }
    }
  }
}

// K_s(u, x) = K_s(1 - u, 1 - x), and its slope changes sign. With dyadic u and x (so 1 - u and
// 1 - x are exact) the slope formulas swap two terms exactly, as do the logarithmic values.
TEST(Divergence, ReflectionThroughOneHalf) {
  for (const long double u : {0.125L, 0.5L, 0.8125L}) {
    for (const long double x : {0.0625L, 0.375L, 0.96875L}) {
      SCOPED_TRACE("u = " + Show(u) + ", x = " + Show(x));
      for (const long double s : {-1.0L, 0.0L, 0.3L, 0.5L, 1.0L, 1.5L, 2.0L, 3.0L}) {
        SCOPED_TRACE("s = " + Show(s));
        EXPECT_TRUE(Identical(dfnKs(1 - x, 0, 1 - u, s, 0), -dfnKs(x, 0, u, s, 0)));
        const long double k = fnKs(x, 0, u, s, 0), mirrored = fnKs(1 - x, 0, 1 - u, s, 0);
        if (s == 0 || s == 1) {
          EXPECT_TRUE(Identical(mirrored, k));
        } else {
          EXPECT_TRUE(WithinAbs(mirrored, k, ArrangementTolerance(s, k)));
        }
      }
    }
  }
}

// The level is subtracted from the finished divergence, so the result with a level is the
// result with level 0 less that level, rounded once. n is never read, nor is level by dfnKs.
TEST(Divergence, LevelIsSubtractedLastAndUnreadArgumentsChangeNothing) {
  const long double levels[] = {0.25L, 1e-3L, -2, 0x1p-70L};
  const int counts[] = {-7, INT_MAX, INT_MIN};
  for (const long double s : {-1.0L, 0.0L, 0.3L, 0.5L, 1.0L, 2.0L, 3.0L}) {
    for (const long double u : {0.2L, 0.75L}) {
      const long double x = 0.4L;
      SCOPED_TRACE("s = " + Show(s) + ", u = " + Show(u));
      const long double k = fnKs(x, 0, u, s, 0), slope = dfnKs(x, 0, u, s, 0);
      for (const long double level : levels) {
        EXPECT_TRUE(Identical(fnKs(x, level, u, s, 0), k - level));
        EXPECT_TRUE(Identical(dfnKs(x, level, u, s, 0), slope));
      }
      EXPECT_TRUE(Identical(dfnKs(x, NAN, u, s, 0), slope));
      EXPECT_TRUE(Identical(dfnKs(x, -HUGE_VALL, u, s, 0), slope));
      for (const int n : counts) {
        EXPECT_TRUE(Identical(fnKs(x, 0.25L, u, s, n), k - 0.25L));
        EXPECT_TRUE(Identical(dfnKs(x, 0.25L, u, s, n), slope));
      }
    }
  }
}

// At x = u both logarithms are of 1, so the logarithmic branches give exactly -level; the
// general formula gives -level up to the rounding of its numerator 1 - u - (1 - u), divided by
// s (1 - s). The slope is exactly 0 (of either sign) for every s: each quotient in it is v / v.
TEST(Divergence, AtXEqualToUTheValueIsMinusLevelAndTheSlopeZero) {
  for (const long double u : {0.1L, 0.5L, 0.73L, 0.999L}) {
    SCOPED_TRACE("u = " + Show(u));
    for (const long double level : {0.0L, 0.3L, 2.5L}) {
      EXPECT_EQ(fnKs(u, level, u, 0, 5), -level);
      EXPECT_EQ(fnKs(u, level, u, 1, 5), -level);
    }
    for (const long double s : {-1.0L, 0.0L, 0.3L, 0.5L, 1.0L, 1.5L, 2.0L, 3.0L}) {
      SCOPED_TRACE("s = " + Show(s));
      EXPECT_EQ(dfnKs(u, 0.3L, u, s, 5), 0);
      if (s != 0 && s != 1) {
        EXPECT_TRUE(WithinAbs(fnKs(u, 0.3L, u, s, 5), -0.3L, ArrangementTolerance(s, 0)));
      }
    }
  }
}

// s is compared exactly: an index 1e-6 away from 0 or 1 takes the general formula, which must
// join the logarithmic limit. K_s changes by about 1e-6 times dK/ds there, and the formula loses
// some digits to the vanishing s (1 - s), so 1e-5 relative is a firm but fair bound.
TEST(Divergence, GeneralFormulaJoinsTheLogarithmicLimits) {
  for (const long double limit : {0.0L, 1.0L}) {
    for (const long double offset : {-1e-6L, 1e-6L}) {
      const long double s = limit + offset;
      for (const long double u : {0.2L, 0.6L}) {
        for (const long double x : {0.05L, 0.45L, 0.9L}) {
          SCOPED_TRACE("s = " + Show(s) + ", u = " + Show(u) + ", x = " + Show(x));
          EXPECT_TRUE(WithinRel(fnKs(x, 0, u, s, 0), fnKs(x, 0, u, limit, 0), 1e-5L));
          EXPECT_TRUE(WithinRel(dfnKs(x, 0, u, s, 0), dfnKs(x, 0, u, limit, 0), 1e-5L));
        }
      }
    }
  }
}

// Nothing is special-cased at the ends of the unit interval: a zero times an infinite
// logarithm is NaN, not the limit 0.
TEST(Divergence, ZeroTimesInfiniteLogarithmIsNaN) {
  EXPECT_TRUE(std::isnan(fnKs(0.3L, 0, 0, 1, 0)));  // s = 1, u = 0: 0 * log(0 / x)
  EXPECT_TRUE(std::isnan(fnKs(0.3L, 0, 1, 1, 0)));  // s = 1, u = 1: 0 * log(0 / (1 - x))
  EXPECT_TRUE(std::isnan(fnKs(0, 0, 0.4L, 0, 0)));  // s = 0, x = 0
  EXPECT_TRUE(std::isnan(fnKs(1, 0, 0.4L, 0, 0)));  // s = 0, x = 1
}

// fnKs and dfnKs are class Divergence at one point, and the boundary search evaluates the same
// class with its powers kept: on a grid of s (both logarithmic branches, next to them, the
// closed-form indices, both signs), u and x (the ends of the unit interval included, where the
// arithmetic gives infinities and NaN), value, derivative and both() together give the bits of
// the formulas as they read, NaN payloads included.
TEST(Divergence, EveryFormGivesThePlainFormulasBits) {
  const long double indices[] = {-3, -1, -0.5L, 0, 1e-9L, 0.3L, 0.5L, 0.999999L, 1,
                                 1.000001L, 1.5L, 2, 3, 7, NAN};
  const long double points[] = {0, 1e-300L, 1e-9L, 0.01L, 0.3L, 0.5L, 0.77L, 0.999L, 1};
  for (const long double s : indices) {
    for (const long double u : points) {
      for (const long double level : {0.0L, 0.2L}) {
        const brelvik::Divergence divergence(level, u, s);
        for (const long double x : points) {
          SCOPED_TRACE("s = " + Show(s) + ", u = " + Show(u) + ", x = " + Show(x));
          const long double k = brelvik_reference::plain_ks(x, level, u, s, 0);
          const long double dk = brelvik_reference::plain_dks(x, level, u, s, 0);
          EXPECT_TRUE(Identical(fnKs(x, level, u, s, 0), k));
          EXPECT_TRUE(Identical(dfnKs(x, level, u, s, 0), dk));
          EXPECT_TRUE(Identical(divergence.value(x), k));
          EXPECT_TRUE(Identical(divergence.derivative(x), dk));
          long double f = 0, df = 0;
          divergence.both(x, &f, &df);
          EXPECT_TRUE(Identical(f, k));
          EXPECT_TRUE(Identical(df, dk));
        }
      }
    }
  }
}

// The distance form keeps log u, log q, u^s and q^s for the whole search of an entry and shares
// e^z between value and derivative: the bits of the formulas evaluated whole at every z, for
// entries from the first to the last (q = 1/n), z from log q down to -11000 and past 0.
TEST(Divergence, DistanceFormGivesThePlainFormulasBits) {
  const long double indices[] = {-2, -1, 0, 0.3L, 0.5L, 1, 1.5L, 2, 3};
  const long double zs[] = {0.5L, 0, -1e-9L, -0.7L, -5, -45, -700, -11000};
  for (const long double s : indices) {
    for (const int n : {1, 7, 1000}) {
      for (const int j : {1, 2, (n + 1) / 2, n}) {
        const long double lambda = 0.3L;
        const brelvik::DivergenceAtLogDistance divergence(lambda, j, s, n);
        for (const long double z : zs) {
          SCOPED_TRACE("s = " + Show(s) + ", n = " + std::to_string(n) + ", j = " +
                       std::to_string(j) + ", z = " + Show(z));
          const long double k = brelvik_reference::plain_ks_at_log_distance(z, lambda, j, s, n);
          const long double dk = brelvik_reference::plain_dks_at_log_distance(z, lambda, j, s, n);
          EXPECT_TRUE(Identical(divergence.value(z), k));
          long double f = 0, df = 0;
          divergence.both(z, &f, &df);
          EXPECT_TRUE(Identical(f, k));
          EXPECT_TRUE(Identical(df, dk));
        }
      }
    }
  }
}

}  // namespace
