// The one-sided and range-restricted forms of the statistic from their definition, with no part
// of the library:
//
//   - the deviations H_i = K_s(i/n, U_(i)) (counted where U_(i) < i/n) and
//     L_i = K_s((i - 1)/n, U_(i)) (counted where U_(i) > (i - 1)/n) of a sample, K_s written out
//     term by term (statistic_reference.hpp); a form (side, first, last) takes the high ones, the
//     low ones or both for first <= i <= last, never L_1 nor H_n when s < 1;
//   - each constraint of the band found by plain bisection: the lower one of H_i as the smallest
//     x <= i/n with K_s(i/n, x) <= lambda, in log x, and the upper one of L_j as its distance
//     d = 1 - x from 1, in log d (no reflection between the two, no closed form, no Newton);
//   - P(S > lambda) by a 113-bit (__float128) first-passage computation under the uniform law
//     itself, on the constraints that enter and no other: between two constraints, of the n - k
//     points still to come (uniform on (t, 1]) a binomial number falls into (t, t'], and the
//     mass that breaks a constraint is summed where it breaks it. No Poisson weights, no
//     Stirling terms, no truncated sums, no sub-steps.
//
// P(S > lambda) keeps its relative accuracy however small it is (every term is >= 0); the
// boundaries are accurate to a few ulps of x (or of d), so the p-values agree with the exact ones
// to about 1e-16 relative for n <= 50. A call costs about n^3 113-bit multiply-adds: some 10 ms
// at n = 50.
#ifndef BRELVIK_TESTS_FORMS_REFERENCE_HPP
#define BRELVIK_TESTS_FORMS_REFERENCE_HPP

#include <algorithm>
#include <cmath>
#include <vector>

#include "statistic_reference.hpp"

namespace brelvik_forms_reference {

using f128 = __float128;

// Sides, with the values of BRELVIK_LOW, BRELVIK_TWO_SIDED and BRELVIK_HIGH.
inline constexpr int kLow = -1, kTwoSided = 0, kHigh = 1;

// A form with its range resolved: 1 <= first <= last <= n.
struct Form {
  int side, first, last;
};

inline bool HighEnters(const Form &f, long double s, int n, int i) {
  return f.side != kLow && f.first <= i && i <= f.last && !(s < 1 && i == n);
}
inline bool LowEnters(const Form &f, long double s, int i) {
  return f.side != kHigh && f.first <= i && i <= f.last && !(s < 1 && i == 1);
}

// K_s(u, x) with 1 - u and 1 - x given, each with its own accuracy.
inline long double Divergence(long double u, long double u_bar, long double x, long double x_bar,
                              long double s) {
  using brelvik_test::LogTerm;
  using brelvik_test::PowerTerm;
  if (s == 1) return LogTerm(u, x) + LogTerm(u_bar, x_bar);
  if (s == 0) return LogTerm(x, u) + LogTerm(x_bar, u_bar);
  return (1 - PowerTerm(u, x, s) - PowerTerm(u_bar, x_bar, s)) / (s * (1 - s));
}

// Lowest log x (or log d) searched: far below any probability of interest.
inline constexpr long double kLowestLog = -12000;

// The lower constraint of H_i: the smallest x in [0, i/n] with K_s(i/n, x) <= lambda
// (K_s(u, .) falls on [0, u]), by bisection in log x until the bracket cannot shrink.
inline long double LowerBoundary(long double lambda, long double s, int n, int i) {
  const long double u = static_cast<long double>(i) / n, u_bar = static_cast<long double>(n - i) / n;
  auto k = [&](long double t) {
    const long double x = expl(t);
    return Divergence(u, u_bar, x, 1 - x, s);
  };
  if (Divergence(u, u_bar, 0, 1, s) <= lambda) return 0;
  long double lo = kLowestLog, hi = logl(u);  // K(lo) > lambda >= K(hi) = 0
  if (k(lo) <= lambda) return 0;
  for (int pass = 0; pass < 400; ++pass) {
    const long double mid = lo + (hi - lo) / 2;
    if (mid == lo || mid == hi) break;
    (k(mid) > lambda ? lo : hi) = mid;
  }
  return expl(hi);
}

// The upper constraint of L_j as its distance from 1: d = 1 - b, b the largest x in
// [(j - 1)/n, 1] with K_s((j - 1)/n, x) <= lambda, by bisection in log d (K_s falls as d grows
// to 1 - u).
inline long double UpperDistance(long double lambda, long double s, int n, int j) {
  const long double u = static_cast<long double>(j - 1) / n;
  const long double u_bar = static_cast<long double>(n + 1 - j) / n;
  auto k = [&](long double t) {
    const long double d = expl(t);
    return Divergence(u, u_bar, 1 - d, d, s);
  };
  if (Divergence(u, u_bar, 1, 0, s) <= lambda) return 0;
  long double lo = kLowestLog, hi = logl(u_bar);
  if (k(lo) <= lambda) return 0;
  for (int pass = 0; pass < 400; ++pass) {
    const long double mid = lo + (hi - lo) / 2;
    if (mid == lo || mid == hi) break;
    (k(mid) > lambda ? lo : hi) = mid;
  }
  return expl(hi);
}

// A place in [0, 1] and its distance from 1, each to its own relative accuracy.
struct Point {
  f128 t, c;
};
inline Point FromValue(long double x) { return {x, 1 - static_cast<f128>(x)}; }
inline Point FromDistance(long double d) { return {1 - static_cast<f128>(d), d}; }

// Strictly before, and the same place: by the distances where both lie in [1/2, 1].
inline bool Earlier(const Point &a, const Point &b) {
  return a.t >= 0.5 && b.t >= 0.5 ? a.c > b.c : a.t < b.t;
}
inline bool SamePlace(const Point &a, const Point &b) {
  return a.t >= 0.5 && b.t >= 0.5 ? a.c == b.c : a.t == b.t;
}

// A constraint on the count N(t) of points in [0, t]: need <= N(t) <= cap.
struct Constraint {
  Point at;
  int cap, need;
};

// A breakpoint as the walk reads it, from its value t and its distance c from 1: the value
// below 1/2, the distance at or above it, the other one formed in 113 bits, so that the
// binomial probabilities of each step add up to 1.
inline Point FromBreakpoint(long double t, long double c) {
  return t < 0.5L ? FromValue(t) : FromDistance(c);
}

// The constraints of a band given as points numbered from 1 (entries 1 ... n): U_(i) > a_i
// (N(a_i) <= i - 1) and U_(j) <= b_j (N(b_j) >= j) for every i and j.
inline std::vector<Constraint> BandConstraints(int n, const std::vector<Point> &a,
                                               const std::vector<Point> &b) {
  std::vector<Constraint> constraints;
  for (int i = 1; i <= n; ++i) constraints.push_back({a[i], i - 1, 0});
  for (int j = 1; j <= n; ++j) constraints.push_back({b[j], n, j});
  return constraints;
}

// P(some constraint is broken) and P(none is) for n uniform points: the two add up to 1 up to
// 113-bit rounding.
struct Split {
  f128 cross, cover;
};
inline Split CrossingSplit(int n, std::vector<Constraint> constraints) {
  std::stable_sort(constraints.begin(), constraints.end(),
                   [](const Constraint &x, const Constraint &y) { return Earlier(x.at, y.at); });
  std::vector<std::vector<f128>> choose(n + 1, std::vector<f128>(n + 1, 0));
  for (int m = 0; m <= n; ++m) {
    choose[m][0] = 1;
    for (int l = 1; l <= m; ++l) choose[m][l] = choose[m - 1][l - 1] + (l < m ? choose[m - 1][l] : 0);
  }
  std::vector<f128> v(n + 1, 0), next(n + 1), pw(n + 1), qw(n + 1);
  v[0] = 1;
  auto advance = [&](const Point &from, const Point &to) {
    if (from.c == 0) return;  // at t = 1 no point remains to come
    const f128 gap = from.t >= 0.5 ? from.c - to.c : to.t - from.t;
    const f128 p = gap / from.c, p_bar = to.c / from.c;
    pw[0] = qw[0] = 1;
    for (int l = 1; l <= n; ++l) {
      pw[l] = pw[l - 1] * p;
      qw[l] = qw[l - 1] * p_bar;
    }
    for (int k2 = 0; k2 <= n; ++k2) {
      f128 sum = 0;
      for (int k = 0; k <= k2; ++k) sum += v[k] * choose[n - k][k2 - k] * pw[k2 - k] * qw[n - k2];
      next[k2] = sum;
    }
    v = next;
  };
  f128 cross = 0;
  Point prev{0, 1};
  for (size_t e = 0; e < constraints.size();) {
    const Point now = constraints[e].at;
    int cap = n, need = 0;
    for (; e < constraints.size() && SamePlace(constraints[e].at, now); ++e) {
      cap = std::min(cap, constraints[e].cap);
      need = std::max(need, constraints[e].need);
    }
    advance(prev, now);
    for (int k = 0; k <= n; ++k) {
      if (k < need || k > cap) {
        cross += v[k];
        v[k] = 0;
      }
    }
    prev = now;
  }
  advance(prev, Point{1, 0});
  return {cross, v[n]};
}

// P(some constraint is broken) for n uniform points.
inline f128 CrossingProbability(int n, std::vector<Constraint> constraints) {
  return CrossingSplit(n, std::move(constraints)).cross;
}

// The constraints of the form at lambda: U_(i) > a_i for the H_i that enter (N(a_i) <= i - 1),
// U_(j) <= b_j for the L_j that enter (N(b_j) >= j).
inline std::vector<Constraint> FormConstraints(long double lambda, long double s, int n,
                                               const Form &form) {
  std::vector<Constraint> constraints;
  for (int i = 1; i <= n; ++i) {
    if (HighEnters(form, s, n, i)) {
      constraints.push_back({FromValue(LowerBoundary(lambda, s, n, i)), i - 1, 0});
    }
    if (LowEnters(form, s, i)) {
      constraints.push_back({FromDistance(UpperDistance(lambda, s, n, i)), n, i});
    }
  }
  return constraints;
}

// P(S > lambda) for the form, lambda >= 0.
inline f128 FormPvalue(long double lambda, long double s, int n, const Form &form) {
  return CrossingProbability(n, FormConstraints(lambda, s, n, form));
}

// P(from <= Bin(n, p) <= to) with p and 1 - p given, in 113 bits: P(U_(i) < p) for from = i,
// to = n, and P(U_(i) > p) for from = 0, to = i - 1.
inline f128 BinomialTail(int n, int from, int to, f128 p, f128 p_bar) {
  f128 sum = 0, c = 1;  // c = C(n, k)
  for (int k = 0; k <= n; ++k) {
    if (from <= k && k <= to) {
      f128 term = c;
      for (int l = 0; l < k; ++l) term *= p;
      for (int l = 0; l < n - k; ++l) term *= p_bar;
      sum += term;
    }
    c = c * (n - k) / (k + 1);
  }
  return sum;
}

// The form's statistic of a sorted sample from the definition, and where it is reached: +i for
// H_i, -i for L_i, 0 when no deviation is counted; the first maximum in the order H_1, L_1,
// H_2, ... is kept.
inline long double FormStatistic(const std::vector<long double> &sorted, long double s,
                                 const Form &form, int *where) {
  const int n = static_cast<int>(sorted.size());
  long double best = -1;
  *where = 0;
  for (int i = 1; i <= n; ++i) {
    const long double x = sorted[i - 1];
    const long double above = static_cast<long double>(i) / n, below = static_cast<long double>(i - 1) / n;
    if (HighEnters(form, s, n, i) && x < above) {
      const long double h = brelvik_test::Divergence(above, x, s);
      if (h > best) best = h, *where = i;
    }
    if (LowEnters(form, s, i) && x > below) {
      const long double l = brelvik_test::Divergence(below, x, s);
      if (l > best) best = l, *where = -i;
    }
  }
  return best < 0 ? 0 : best;
}

}  // namespace brelvik_forms_reference

#endif  // BRELVIK_TESTS_FORMS_REFERENCE_HPP
