// The Poisson walk written as it reads: Noe's recursion with Poisson weights, every sum over its
// full range, a second array for the new values, the Poisson terms built to the end of the
// window. This is the recursion the library had before its engine stopped sums early, ran them
// in blocks and updated Q in place; the tests hold the engine (src/recursion/poisson_walk.cpp) to
// it bit for bit, Q[n] and every mass an observer sees, and the benchmark times both.
//
//   Q'[k] = e^-x  sum_{l = 0}^{k - F_(m-1) - 1}  x^l / l!  Q[k - l],   F_m < k < C_m,
//
// walking the 2n boundary values in merged order (ties: the upper value first); with distances
// from 1, two breakpoints in [1/2, 1] are compared and their gap formed from those. A gap whose
// double e^-x is not a normal number is crossed in equal sub-steps of x <= 700 (as many as a gap
// of at most n needs), through which the admissible range is F_(m-1) < k < C_m. The masses a
// step drops, at counts k >= C_m (handed to the observer before the step) and at
// F_(m-1) < k <= F_m (after it), are full sums over the counts F_(m-1) < j < C_(m-1) that hold
// mass.
//
// The coverage is Q[n] times n! e^n / n^n, which the reference forms another way than the
// library: exp(lgamma(n + 1) + n - n log n) in binary128 (libquadmath), so that a fault in the
// library's running product shows as a difference beyond its stated error.
#ifndef BRELVIK_TESTS_POISSON_WALK_REFERENCE_HPP
#define BRELVIK_TESTS_POISSON_WALK_REFERENCE_HPP

#include <quadmath.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "recursion/poisson_walk.hpp"

namespace brelvik_reference {

namespace detail {

// Largest x of one sub-step across a wide gap: e^-700 is a normal double.
constexpr long double kMaxStep = 700.0L;

struct Point {
  long double t, c;  // the value and its distance from 1
};

struct Walk {
  Walk(int size, long long *counted, bool with_sums, bool with_distances, bool observed)
      : n(size), q(size + 2, 0.0L), next(size + 2, 0.0L), t(size + 4, 0.0L),
        below(observed ? size + 2 : 0, 0.0L), products(counted), sums(with_sums),
        distances(with_distances) {}

  int n;
  std::vector<long double> q, next, t, below;  // below: the masses left at or below F_m
  long long *products;
  bool sums;  // false: count the multiply-adds only
  bool distances;
  long double x = 0;  // the current step's Poisson parameter
  int built = 0;      // Poisson terms T[0 ... built - 1] of the current step

  bool before(Point a, Point b) const {
    return distances && a.t >= 0.5L && b.t >= 0.5L ? a.c > b.c : a.t < b.t;
  }
  long double gap(Point a, Point b) const {
    return distances && a.t >= 0.5L ? a.c - b.c : b.t - a.t;
  }

  // T_l = (T_(l-1) x) / l up to l = last.
  void terms(int last) {
    if (built == 0) t[built++] = 1;
    for (; built <= last; ++built) t[built] = (t[built - 1] * x) / built;
  }

  // The full sum of a dropped mass at count k: counts f_prev < j < c_prev, in increasing k - j.
  long double mass(int k, int c_prev, int f_prev, long double w) {
    const int first = std::max(0, k - c_prev + 1);
    if (k - f_prev > first) *products += k - f_prev - first;
    if (!sums) return 0;
    terms(k - f_prev);
    long double sum = 0;
    for (int l = first; l <= k - f_prev - 1; ++l) sum += t[l] * q[k - l];
    return sum * w;
  }

  void step(const brelvik::PoissonStep &s, brelvik::StepObserver *observer) {
    const int c = s.c, f = s.f, f_prev = s.f_prev;
    for (int k = f + 1; k < c; ++k) {
      if (k - f_prev > 0) *products += k - f_prev;
    }
    x = s.x;
    built = 0;
    if (observer != nullptr) {
      struct Above final : brelvik::MassesAbove {
        Walk *walk;
        const brelvik::PoissonStep *s;
        long double operator()(int k) override {
          return walk->mass(k, s->c_prev, s->f_prev, s->w);
        }
      } above;
      above.walk = this;
      above.s = &s;
      observer->above(s, above);
    }
    if (sums) {
      terms(c - f_prev);
      for (int k = f + 1; k < c; ++k) {
        long double sum = 0;
        for (int l = 0; l <= k - f_prev - 1; ++l) sum += t[l] * q[k - l];
        next[k] = sum * s.w;
      }
    }
    if (observer != nullptr) {
      for (int k = f_prev + 1; k <= std::min(f, c - 1); ++k) {
        below[k] = mass(k, s.c_prev, f_prev, s.w);
      }
      observer->below(s, below.data());
    }
    if (!sums) return;
    for (int k = f + 1; k < c; ++k) q[k] = next[k];
    for (int k = f_prev + 1; k <= f; ++k) q[k] = 0;  // those counts have left the walk
  }
};

}  // namespace detail

// Q[n] after the last step of the plain walk. Counts the multiply-adds of its sums (the full
// ranges of the kept counts, and of the masses an observer asks for) into *products when not
// null; with sums false only counts them and returns 0. n >= 1.
inline long double poisson_walk(int n, const brelvik::Breakpoints &points,
                                brelvik::StepExp exponential,
                                brelvik::StepObserver *observer = nullptr,
                                long long *products = nullptr, bool sums = true) {
  using detail::Point;
  long long unused = 0;
  detail::Walk walk(n, products != nullptr ? products : &unused, sums,
                    points.lower_c != nullptr && points.upper_c != nullptr, observer != nullptr);
  *walk.products = 0;
  walk.q[0] = 1;
  auto entry = [&](const long double *v, const long double *vc, int i) {
    if (i > n) return Point{1.0L, 0.0L};
    return Point{v[i], walk.distances ? vc[i] : 1 - v[i]};
  };
  int i = 1, up = 0, f_prev = -1, c_prev = 1;
  const long double nl = n;
  Point prev{0.0L, 1.0L};
  long double y_prev = nl;
  for (long long m = 1; m <= 2LL * n + 1; ++m) {
    Point at;
    int c, f;
    if (m <= 2LL * n) {
      const Point lower = entry(points.lower, points.lower_c, i);
      const Point upper = entry(points.upper, points.upper_c, up + 1);
      const bool take_lower = up > n || (i <= n + 1 && walk.before(lower, upper));
      if (take_lower) {
        at = lower;
        c = i;
        f = up - 1;
        ++i;
      } else {
        at = upper;
        c = i;
        f = up;
        ++up;
      }
    } else {
      at = Point{1.0L, 0.0L};
      c = n + 1;
      f = n - 1;
    }
    const long double x = nl * walk.gap(prev, at);
    const long double y = nl * at.c;
    const double w = std::exp(-static_cast<double>(x));
    long long count = 1;
    long double dx = x;
    double dw = w;
    if (!(w >= DBL_MIN || !(x > detail::kMaxStep) || std::isinf(x))) {
      const long double pieces = ceill(fminl(x, nl) / detail::kMaxStep);
      dx = x / pieces;
      dw = std::exp(-static_cast<double>(dx));
      count = static_cast<long long>(pieces);
    }
    const long double weight =
        exponential == brelvik::StepExp::kDouble ? static_cast<long double>(dw) : expl(-dx);
    for (long long piece = 1; piece <= count; ++piece) {
      const bool last = piece == count;
      walk.step(brelvik::PoissonStep{dx, weight, last ? y : fmaxl(y_prev - piece * dx, y), c,
                                     last ? f : f_prev, piece == 1 ? c_prev : c, f_prev},
                observer);
    }
    prev = at;
    y_prev = y;
    f_prev = f;
    c_prev = c;
  }
  return sums ? walk.q[n] : 0.0L;
}

// n! e^n / n^n = exp(log n! + n - n log n) in binary128.
inline __float128 final_factor(int n) {
  const __float128 nq = n;
  return expq(lgammaq(nq + 1) + nq - nq * logq(nq));
}

// The coverage Q[n] n! e^n / n^n of the plain walk with the double exponential (values only),
// rounded once to extended; its multiply-adds into *products when not null.
inline long double cover_prob(int n, const long double *lower, const long double *upper,
                              long long *products = nullptr) {
  if (n == 0) return 1;
  const long double q =
      poisson_walk(n, brelvik::Breakpoints{lower, upper}, brelvik::StepExp::kDouble, nullptr,
                   products);
  return static_cast<long double>(q * final_factor(n));
}

// The multiply-adds of the plain walk alone, walking the same steps without the sums.
inline long long plain_products(int n, const long double *lower, const long double *upper) {
  long long products = 0;
  poisson_walk(n, brelvik::Breakpoints{lower, upper}, brelvik::StepExp::kDouble, nullptr,
               &products, false);
  return products;
}

// Relative error allowed between the library's n! e^n / n^n and final_factor(n): each of the n
// factors k e / n of its running product carries the rounding of e, of e / n and of the product,
// 2^-64 relative each at most; the coverage adds one rounding on each side.
inline long double final_factor_tolerance(int n) { return (3.0L * n + 3) * 0x1p-64L; }

}  // namespace brelvik_reference

#endif  // BRELVIK_TESTS_POISSON_WALK_REFERENCE_HPP
