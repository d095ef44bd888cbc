// The p-value and the quantile of a single order statistic at the two ends of lambda, against its
// law: U_(i) is Beta(i, n + 1 - i), so
//
//   high form over [i, i]:  P(S >= lambda) = P(U_(i) < a) = sum_{k >= i} C(n, k) a^k (1 - a)^(n-k),
//   low form over [i, i]:   P(S >= lambda) = P(U_(i) > b) = sum_{k < i} C(n, k) b^k (1 - b)^(n-k),
//
// with K_s(i/n, a) = lambda (a < i/n) and K_s((i - 1)/n, b) = lambda (b > (i - 1)/n). Here the
// boundary is found by bisection in 113 bits (__float128) on K_s written out, in the place itself
// near the minimum of K_s and in the distance d = 1 - b near the largest value K_s(u, 1), and the
// binomial sum is formed in 113 bits too; no part of the library takes part.
#include <gtest/gtest.h>
#include <quadmath.h>

#include <cmath>
#include <vector>

#include "brelvik.h"
#include "numeric_checks.hpp"

namespace {

using f128 = __float128;
using brelvik_test::Show;

// K_s(u, x) in 113 bits from its definition, the logarithmic forms at s = 0 and s = 1.
f128 Divergence(f128 u, f128 x, f128 s) {
  const f128 ub = 1 - u, xb = 1 - x;
  if (s == 0) return x * logq(x / u) + xb * logq(xb / ub);
  if (s == 1) return u * logq(u / x) + ub * logq(ub / xb);
  return (1 - powq(u, s) * powq(x, 1 - s) - powq(ub, s) * powq(xb, 1 - s)) / (s * (1 - s));
}

// P(Bin(n, x) >= i), or below i when below is true, with 1 - x given as xb.
f128 BinomialTail(int n, int i, f128 x, f128 xb, bool below) {
  f128 sum = 0, c = 1;
  for (int k = 0; k <= n; ++k) {
    if ((k < i) == below) sum += c * powq(x, k) * powq(xb, n - k);
    c = c * (n - k) / (k + 1);
  }
  return sum;
}

// P(U_(i) < a) with K_s(i/n, a) = lambda, a in [0, i/n] found by bisection (K_s(v, .) falls
// on [0, v]). For lambda >= 1e-24 the 1e-34 of K_s near its minimum moves a by far less than
// the digits compared.
f128 HighSingle(long double lambda, long double s, int n, int i) {
  const f128 v = static_cast<f128>(i) / n;
  f128 lo = 0, hi = v;  // K_s(v, lo) > lambda >= K_s(v, hi)
  for (int step = 0; step < 400 && hi - lo > 0; ++step) {
    const f128 mid = (lo + hi) / 2;
    if (mid <= lo || mid >= hi) break;
    (Divergence(v, mid, s) > static_cast<f128>(lambda) ? lo : hi) = mid;
  }
  return BinomialTail(n, i, hi, 1 - hi, false);
}

// The largest value K_s(u, 1) of a low deviation L_i, u = (i - 1)/n, s < 1.
f128 Top(f128 u, f128 s) { return s == 0 ? -logq(u) : -expm1q(s * logq(u)) / (s * (1 - s)); }

// K_s(u, 1) - K_s(u, 1 - d), written in d so that nothing cancels as d -> 0.
f128 GapBelowTop(f128 d, f128 u, f128 s) {
  const f128 q = 1 - u;
  if (s == 0) return d * logq(q / (u * d)) - (1 - d) * log1pq(-d);
  return (powq(u, s) * expm1q((1 - s) * log1pq(-d)) + powq(q, s) * powq(d, 1 - s)) /
         (s * (1 - s));
}

// P(U_(i) > b) with K_s((i - 1)/n, b) = lambda near the largest value: the distance d = 1 - b
// from the gap K_s(u, 1) - lambda by bisection in log d. 0 at or above the largest value.
f128 LowSingleNearTop(long double lambda, long double s, int n, int i) {
  const f128 u = static_cast<f128>(i - 1) / n;
  const f128 gap = Top(u, s) - static_cast<f128>(lambda);
  if (!(gap > 0)) return 0;
  f128 lo = -11400, hi = logq(1 - u);  // the gap grows with d
  for (int step = 0; step < 300; ++step) {
    const f128 mid = (lo + hi) / 2;
    (GapBelowTop(expq(mid), u, s) < gap ? lo : hi) = mid;
  }
  const f128 d = expq((lo + hi) / 2);
  return BinomialTail(n, i, 1 - d, d, true);
}

long double RelativeMiss(long double got, f128 want) {
  return static_cast<long double>(fabsq(static_cast<f128>(got) / want - 1));
}

// ----- lambda -> 0 ------------------------------------------------------------------------------

// Where lambda is tiny the boundary lies within sqrt(2 lambda u (1 - u)) of u; the library takes
// it from the series of K_s about its minimum. The p-value of H_i alone is the Beta tail at that
// boundary; against it to 2e-15 relative (measured: 1.8e-16) from lambda = 1e-24 to 1e-3 (both
// sides of the level 2^-12 where the series takes over from the root search), for an index at the middle and one
// near an end.
struct TinyCase {
  long double s;
  int n, i;
};

class SingleOrderStatisticSmallLambda : public ::testing::TestWithParam<TinyCase> {};

TEST_P(SingleOrderStatisticSmallLambda, IsTheBetaTailAtTheBoundary) {
  const TinyCase c = GetParam();
  for (long double lambda = 1e-24L; lambda < 1e-3L; lambda *= 31.6227766016837933L) {
    const f128 want = HighSingle(lambda, c.s, c.n, c.i);
    const long double high = brelvik_pvalue(lambda, c.s, c.n, BRELVIK_HIGH, c.i, c.i);
    EXPECT_LT(RelativeMiss(high, want), 2e-15L)
        << "s=" << Show(c.s) << " n=" << c.n << " i=" << c.i << " lambda=" << Show(lambda)
        << " got " << Show(high) << " want " << Show(static_cast<long double>(want));
    // The low form over [n + 1 - i, n + 1 - i] is its mirror image.
    const int j = c.n + 1 - c.i;
    EXPECT_LT(RelativeMiss(brelvik_pvalue(lambda, c.s, c.n, BRELVIK_LOW, j, j), want), 2e-15L)
        << "low, s=" << Show(c.s) << " n=" << c.n << " lambda=" << Show(lambda);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, SingleOrderStatisticSmallLambda,
    ::testing::Values(TinyCase{0, 400, 200}, TinyCase{0, 400, 3}, TinyCase{1, 400, 200},
                      TinyCase{0.3L, 400, 100}, TinyCase{1.5L, 100, 1}, TinyCase{-2, 50, 25},
                      TinyCase{0.5L, 50, 25}, TinyCase{3, 20, 19}, TinyCase{20, 400, 200},
                      TinyCase{-20, 400, 390}, TinyCase{60, 100, 50}));

// ----- Near the largest value of S (s < 1) -------------------------------------------------------

// Near the largest value K_s(u, 1) of L_i the p-value is about C(n, i - 1) d^(n+1-i) with the
// gap K_s(u, 1) - lambda of order d (d^(1-s) for 0 < s < 1), so one unit in the last place of
// lambda moves it by a relative
//
//   eps = (n + 1 - i) ulp(lambda) / (c (K_s(u, 1) - lambda)),   c = 1 - s for 0 <= s < 1, 1 below,
//
// which is 2e-11 for n = 2 at a gap of 3.5e-9 of the largest value and 6e-8 for n = 400 at 5e-10.
// No computation on an extended lambda is closer than that: the p-value is within
// 1e-11 + 8 eps of the Beta tail, and the quantile's P(S >= q) within 1e-11 + 8 eps of alpha
// (measured: at most 3 eps for s = 0, -1/2, -1 and 0.3, whose boundaries are searched in the
// distance; up to 6 eps for the closed form of s = 1/2, whose numerator 16 q - lambda (8 - lambda)
// carries a few ulps of 16 where its slope in lambda is 8 - 2 lambda, about 0.4 here). eps is
// measured here on the reference itself, as its change from lambda to the extended number just
// below.
struct TopCase {
  long double s;
  int i;
};

class SingleOrderStatisticNearTheLargestValue : public ::testing::TestWithParam<TopCase> {};

// The bound on the relative miss, in units of one ulp's effect.
constexpr long double kUlpEffects = 8;

long double UlpEffect(long double lambda, long double s, int n, int i) {
  return RelativeMiss(static_cast<long double>(LowSingleNearTop(nextafterl(lambda, 0), s, n, i)),
                      LowSingleNearTop(lambda, s, n, i));
}

TEST_P(SingleOrderStatisticNearTheLargestValue, PvalueIsTheBetaTailToTheConditioning) {
  const TopCase c = GetParam();
  for (int n : {2, 3, 5, 10, 50, 100, 400}) {
    if (n < c.i) continue;
    const f128 top = Top(static_cast<f128>(c.i - 1) / n, c.s);
    for (long double gap : {1e-8L, 1e-9L, 1e-10L}) {
      const long double lambda = static_cast<long double>(top * (1 - static_cast<f128>(gap)));
      const f128 want = LowSingleNearTop(lambda, c.s, n, c.i);
      if (!(want > 1e-4900L)) continue;
      const long double bound = 1e-11L + kUlpEffects * UlpEffect(lambda, c.s, n, c.i);
      const int mirror = n + 1 - c.i;
      EXPECT_LT(RelativeMiss(brelvik_pvalue(lambda, c.s, n, BRELVIK_LOW, c.i, c.i), want), bound)
          << "s=" << Show(c.s) << " n=" << n << " gap=" << Show(gap);
      EXPECT_LT(RelativeMiss(brelvik_pvalue(lambda, c.s, n, BRELVIK_HIGH, mirror, mirror), want),
                bound)
          << "high, s=" << Show(c.s) << " n=" << n << " gap=" << Show(gap);
    }
  }
}

TEST_P(SingleOrderStatisticNearTheLargestValue, QuantileMeetsAlphaToTheConditioning) {
  const TopCase c = GetParam();
  for (int n : {2, 3, 5, 10, 50, 100, 400}) {
    if (n < c.i) continue;
    // alpha = n d^(n+1-i) for d = 1e-6 ... 1e-12 puts the quantile within about d of the
    // largest value.
    for (int e = 6; e <= 12; ++e) {
      const f128 log_alpha = (n + 1 - c.i) * (-e * logq(10)) + logq(n);
      if (log_alpha < -11280) continue;  // below the p-value's floor of 1e-4900
      const long double alpha = static_cast<long double>(expq(log_alpha));
      for (int side : {BRELVIK_LOW, BRELVIK_HIGH}) {
        const int i = side == BRELVIK_LOW ? c.i : n + 1 - c.i;
        const long double q = brelvik_quantile(alpha, c.s, n, side, i, i);
        ASSERT_FALSE(std::isnan(q)) << brelvik_last_message();
        const f128 attained = LowSingleNearTop(q, c.s, n, c.i);
        EXPECT_LT(RelativeMiss(alpha, attained), 1e-11L + kUlpEffects * UlpEffect(q, c.s, n, c.i))
            << "s=" << Show(c.s) << " n=" << n << " side=" << side << " alpha=" << Show(alpha)
            << " q=" << Show(q);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(IndexBelowOne, SingleOrderStatisticNearTheLargestValue,
                         ::testing::Values(TopCase{0, 2}, TopCase{0.5L, 2}, TopCase{-1, 2},
                                           TopCase{0.3L, 2}, TopCase{0, 3}, TopCase{-0.5L, 3}));

}  // namespace
