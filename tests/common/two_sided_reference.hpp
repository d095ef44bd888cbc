// The two-sided p-value P(S > lambda) over all order statistics, computed another way: a
// 113-bit (__float128) first-passage recursion under the uniform law itself (the count below
// each breakpoint moves by a binomial number of the points still to come, and the mass that
// breaks a constraint is summed where it breaks it) on boundaries found by plain bisection in
// log(1 - b) from the definition of K_s. No Poisson weights, no Stirling terms, no truncated
// tails, no root searches of the library's. The same computation as the reference of
// tests/distribution/pval_tail_test.cpp, shared here for the quantile tests.
#ifndef BRELVIK_TESTS_TWO_SIDED_REFERENCE_HPP
#define BRELVIK_TESTS_TWO_SIDED_REFERENCE_HPP

#include <algorithm>
#include <cmath>
#include <vector>

namespace brelvik_reference {

using f128 = __float128;

// A breakpoint and its distance from 1.
struct Point {
  f128 t, c;
};

// One real number from an extended breakpoint and distance: the value below 1/2, the distance
// at or above it (as the walk reads them), the other one formed in 113 bits, so that the
// binomial probabilities of each step add up to 1.
inline Point point_of(long double t, long double c) {
  if (t < 0.5L) return Point{t, 1 - static_cast<f128>(t)};
  return Point{1 - static_cast<f128>(c), c};
}

// Strictly before, and equal: by the distances where both lie in [1/2, 1].
inline bool earlier(const Point &a, const Point &b) {
  return a.t >= 0.5 && b.t >= 0.5 ? a.c > b.c : a.t < b.t;
}
inline bool same_place(const Point &a, const Point &b) {
  return a.t >= 0.5 && b.t >= 0.5 ? a.c == b.c : a.t == b.t;
}

struct Split {
  f128 cross, cover;
};

// P(some U_(i) leaves (a_i, b_i]) and P(none does) for n uniform order statistics, a and b
// numbered from 1. At each distinct breakpoint the count N(t) must satisfy N >= j for every
// upper value b_j there (U_(j) <= b_j) and N <= i - 1 for every lower value a_i there
// (U_(i) > a_i). Between breakpoints, of the n - k points still to come (uniform on (t, 1]),
// a binomial number with p = (t' - t)/(1 - t) falls into (t, t'].
inline Split reference_split(int n, const std::vector<Point> &a, const std::vector<Point> &b) {
  struct Event {
    Point at;
    int cap, need;
  };
  std::vector<Event> events;
  for (int i = 1; i <= n; ++i) events.push_back({a[i], i - 1, 0});
  for (int j = 1; j <= n; ++j) events.push_back({b[j], n, j});
  std::stable_sort(events.begin(), events.end(),
                   [](const Event &x, const Event &y) { return earlier(x.at, y.at); });

  std::vector<std::vector<f128>> choose(n + 1, std::vector<f128>(n + 1, 0));
  for (int m = 0; m <= n; ++m) {
    choose[m][0] = 1;
    for (int l = 1; l <= m; ++l) choose[m][l] = choose[m - 1][l - 1] + (l <= m - 1 ? choose[m - 1][l] : 0);
  }
  std::vector<f128> v(n + 1, 0), next(n + 1), pw(n + 1), qw(n + 1);
  v[0] = 1;
  auto advance = [&](const Point &from, const Point &to) {
    if (from.c == 0) return;  // at t = 1 nothing remains to come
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
  for (size_t e = 0; e < events.size();) {
    const Point now = events[e].at;
    int cap = n, need = 0;
    for (; e < events.size() && same_place(events[e].at, now); ++e) {
      cap = std::min(cap, events[e].cap);
      need = std::max(need, events[e].need);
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

// Boundaries by bisection.

// K_s(u, 1 - d) with q = 1 - u, from the definition (u = 0 allowed for s >= 1).
inline long double divergence_from_distance(long double u, long double q, long double d, long double s) {
  const long double x = 1 - d;
  if (s == 1) return (u > 0 ? u * logl(u / x) : 0) + q * logl(q / d);
  if (s == 0) return x * logl(x / u) + (d > 0 ? d * logl(d / q) : 0);
  const long double dd = d > 0 ? powl(d, 1 - s) : (s < 1 ? 0 : INFINITY);
  return (1 - powl(u, s) * powl(x, 1 - s) - powl(q, s) * dd) / (s * (1 - s));
}

// 1 - b_j, b_j the largest x in [u, 1] with K_s(u, x) <= lambda, u = (j - 1)/n: bisection in
// log d over [-12000, log q], where K_s falls as d grows.
inline long double bisected_distance(long double lambda, long double s, int n, int j) {
  const long double u = static_cast<long double>(j - 1) / n, q = static_cast<long double>(n + 1 - j) / n;
  if (divergence_from_distance(u, q, 0, s) <= lambda) return 0;
  long double lo = -12000, hi = logl(q);
  if (divergence_from_distance(u, q, expl(lo), s) <= lambda) return 0;
  for (int pass = 0; pass < 400; ++pass) {
    const long double mid = lo + (hi - lo) / 2;
    if (mid == lo || mid == hi) break;
    if (divergence_from_distance(u, q, expl(mid), s) > lambda) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return expl(hi);
}

struct Band {
  std::vector<Point> a, b;
};

// The band of the statistic for (lambda, s, n) from bisected distances: entry 1 copies entry 2
// for s < 1 (the supremum starts at U_(1)); a_i = 1 - b_(n+1-i).
inline Band bisected_band(long double lambda, long double s, int n) {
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

// P(S > lambda) for the two-sided statistic of index s over all n order statistics.
inline f128 reference_pvalue(long double lambda, long double s, int n) {
  const Band band = bisected_band(lambda, s, n);
  return reference_split(n, band.a, band.b).cross;
}

}  // namespace brelvik_reference

#endif  // BRELVIK_TESTS_TWO_SIDED_REFERENCE_HPP
