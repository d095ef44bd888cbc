// The statistic S = sup K_s(F_n(x), x) and its band, computed from their definitions with no
// part of the library: the divergence written out term by term, each boundary by bisection,
// the supremum from the order statistics of a sample. The tests set the library's boundaries,
// p-values and Monte Carlo estimates against these.
#ifndef BRELVIK_TESTS_STATISTIC_REFERENCE_HPP
#define BRELVIK_TESTS_STATISTIC_REFERENCE_HPP

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "bits_and_bands.hpp"  // Band
#include "steck.hpp"

namespace brelvik_test {

// p^s q^(1-s), with the limits 0^s = 0 (s > 0) and q^(1-s) = 0 or infinity at q = 0.
inline long double PowerTerm(long double p, long double q, long double s) {
  if (p == 0 && s > 0) return 0;
  if (q == 0) return s < 1 ? 0 : std::numeric_limits<long double>::infinity();
  return powl(p, s) * powl(q, 1 - s);
}

// p log(p/q), with 0 log 0 = 0 and p log(p/0) = infinity.
inline long double LogTerm(long double p, long double q) {
  if (p == 0) return 0;
  if (q == 0) return std::numeric_limits<long double>::infinity();
  return p * logl(p / q);
}

// K_s(u, x): the power divergence between the two-point distributions (u, 1-u) and (x, 1-x).
inline long double Divergence(long double u, long double x, long double s) {
  if (s == 1) return LogTerm(u, x) + LogTerm(1 - u, 1 - x);
  if (s == 0) return LogTerm(x, u) + LogTerm(1 - x, 1 - u);
  return (1 - PowerTerm(u, x, s) - PowerTerm(1 - u, 1 - x, s)) / (s * (1 - s));
}

// max { x in [u, 1] : K_s(u, x) <= lambda }: K_s(u, .) grows from 0 on [u, 1], so bisection on
// the predicate K_s(u, x) <= lambda, run until the bracket cannot shrink, finds it to the last
// bit that the rounding of K_s allows.
inline long double BoundaryByBisection(long double lambda, long double u, long double s) {
  if (Divergence(u, 1, s) <= lambda) return 1;
  long double lo = u, hi = 1;
  for (int pass = 0; pass < 200; ++pass) {
    const long double mid = lo + (hi - lo) / 2;
    if (mid == lo || mid == hi) break;
    (Divergence(u, mid, s) <= lambda ? lo : hi) = mid;
  }
  return lo;
}

// b_j = max { x >= (j-1)/n : K_s((j-1)/n, x) <= lambda }. Entry 1: for s >= 1 the same rule
// with u = 0; for s < 1 the supremum starts at U_(1), where F_n is already 1/n, so U_(1) is held
// only by the constraint of U_(2): b_1 = b_2 (and 1 for n = 1, where the supremum is empty).
// a_i = 1 - b_(n+1-i), since K_s(u, x) = K_s(1 - u, 1 - x).
inline Band ReferenceBand(long double lambda, long double s, int n) {
  Band band{std::vector<long double>(n + 2, 0), std::vector<long double>(n + 2, 0)};
  for (int j = 2; j <= n; ++j) {
    band.upper[j] = BoundaryByBisection(lambda, static_cast<long double>(j - 1) / n, s);
  }
  if (n >= 1) {
    if (s < 1) {
      band.upper[1] = n >= 2 ? band.upper[2] : 1;
    } else {
      band.upper[1] = BoundaryByBisection(lambda, 0, s);
    }
  }
  for (int i = 1; i <= n; ++i) band.lower[i] = 1 - band.upper[n + 1 - i];
  return band;
}

// P(S > lambda) from the reference band and Steck's determinant.
inline long double ReferencePval(long double lambda, long double s, int n) {
  const Band band = ReferenceBand(lambda, s, n);
  return 1 - SteckCoverage(n, band.lower.data(), band.upper.data());
}

// S = sup K_s(F_n(x), x) for a sorted sample U_(1) <= ... <= U_(n). On [U_(i), U_(i+1)) the
// empirical distribution function is i/n and K_s(i/n, .) is convex, so the supremum over the
// piece is at one of its ends: K_s(i/n, U_(i)), or the limit K_s(i/n, U_(i+1)) at the open
// right end. For s >= 1 the pieces [0, U_(1)) (F_n = 0) and [U_(n), 1] (F_n = 1) count too; for
// s < 1 only U_(1) <= x < U_(n) does, and n = 1 leaves nothing (S = 0).
inline long double SupStatistic(const std::vector<long double> &sorted, long double s) {
  const int n = static_cast<int>(sorted.size());
  long double sup = 0;
  for (int i = 1; i <= n; ++i) {
    const long double x = sorted[i - 1];
    const bool inside_below = s >= 1 || i >= 2;  // K_s((i-1)/n, U_(i)), the left piece's end
    const bool inside_above = s >= 1 || i <= n - 1;  // K_s(i/n, U_(i)), the right piece's start
    if (inside_below) sup = std::max(sup, Divergence(static_cast<long double>(i - 1) / n, x, s));
    if (inside_above) sup = std::max(sup, Divergence(static_cast<long double>(i) / n, x, s));
  }
  return sup;
}

}  // namespace brelvik_test

#endif  // BRELVIK_TESTS_STATISTIC_REFERENCE_HPP
