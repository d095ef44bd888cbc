// The Poisson walk as it reads, before its sums stopped early: every sum over its full range
// F_(m-1) < j <= k, the Poisson terms built to the end of the window, a second array for the
// new values. Same contract as brelvik::poisson_walk; the observer gets q_max = null, so that
// it too adds every term. The walk tests hold the library's walk, and the crossing probability
// built on it, to this one bit for bit.
//
//   Q'[k] = e^-x  sum_{l = 0}^{k - F_(m-1) - 1}  x^l / l!  Q[k - l],   F_m < k < C_m.
#ifndef BRELVIK_TESTS_POISSON_WALK_REFERENCE_HPP
#define BRELVIK_TESTS_POISSON_WALK_REFERENCE_HPP

#include <cfloat>
#include <cmath>
#include <vector>

#include "recursion/poisson_walk.hpp"

namespace brelvik_reference {

namespace detail {

// Largest x of one sub-step across a wide gap: e^-700 is a normal double.
constexpr long double kWalkMaxStep = 700.0L;

struct WalkPoint {
  long double t, c;
};

inline bool walk_before(WalkPoint a, WalkPoint b) {
  return a.t >= 0.5L && b.t >= 0.5L ? a.c > b.c : a.t < b.t;
}

inline long double walk_gap(WalkPoint a, WalkPoint b) { return a.t >= 0.5L ? a.c - b.c : b.t - a.t; }

inline void full_step(std::vector<long double> &q, std::vector<long double> &next,
                      std::vector<long double> &t, brelvik::PoissonStep step,
                      brelvik::StepObserver observe, void *context) {
  const int c = step.c, f = step.f, f_prev = step.f_prev;
  t[0] = 1;
  for (int l = 1; l <= c - f_prev; ++l) t[l] = (t[l - 1] * step.x) / l;
  if (observe != nullptr) {
    step.q = q.data();
    step.terms = t.data();
    step.q_max = nullptr;
    observe(step, context);
  }
  for (int k = f + 1; k < c; ++k) {
    long double sum = 0;
    for (int l = 0; l <= k - f_prev - 1; ++l) sum += t[l] * q[k - l];
    next[k] = sum * step.w;
  }
  for (int k = f + 1; k < c; ++k) q[k] = next[k];
}

}  // namespace detail

inline long double full_poisson_walk(const char *routine, int n, const brelvik::Breakpoints &points,
                                     brelvik::StepExp exponential, brelvik::StepObserver observe,
                                     void *context) {
  (void)routine;
  using detail::WalkPoint;
  auto weight = [exponential](long double x, double w_double) {
    return exponential == brelvik::StepExp::kDouble ? static_cast<long double>(w_double)
                                                    : expl(-x);
  };
  const size_t entries = static_cast<size_t>(n) + 4;
  std::vector<long double> q(entries, 0.0L), next(entries, 0.0L), t(entries, 0.0L);
  q[0] = 1;
  auto point = [n](const long double *v, const long double *vc, int i) {
    if (i > n) return WalkPoint{1.0L, 0.0L};
    return WalkPoint{v[i], vc != nullptr ? vc[i] : 1 - v[i]};
  };
  auto lower_at = [&](int i) { return point(points.lower, points.lower_c, i); };
  auto upper_at = [&](int j) { return point(points.upper, points.upper_c, j); };
  int i = 1, up = 0;
  const long double nl = n;
  WalkPoint prev{0.0L, 1.0L};
  long double y_prev = nl;
  int f_prev = -1, c_prev = 1;
  const long long steps = 2LL * n + 1;
  for (long long m = 1; m <= steps; ++m) {
    WalkPoint at;
    int c, f;
    if (m < steps) {
      const bool take_lower =
          up > n || (i <= n + 1 && detail::walk_before(lower_at(i), upper_at(up + 1)));
      if (take_lower) {
        at = lower_at(i);
        c = i;
        f = up - 1;
        ++i;
      } else {
        at = upper_at(up + 1);
        c = i;
        f = up;
        ++up;
      }
    } else {
      at = WalkPoint{1.0L, 0.0L};
      c = n + 1;
      f = n - 1;
    }
    const long double x = nl * detail::walk_gap(prev, at);
    const long double y = nl * at.c;
    const double w = std::exp(-static_cast<double>(x));
    if (w >= DBL_MIN || !(x > detail::kWalkMaxStep) || std::isinf(x)) {
      detail::full_step(q, next, t,
                        brelvik::PoissonStep{x, weight(x, w), y, c, f, c_prev, f_prev, nullptr,
                                             nullptr, nullptr},
                        observe, context);
    } else {
      const long double pieces = ceill(fminl(x, nl) / detail::kWalkMaxStep);
      const long double dx = x / pieces;
      const double dw = std::exp(-static_cast<double>(dx));
      const long long count = static_cast<long long>(pieces);
      for (long long piece = 1; piece <= count; ++piece) {
        const bool last = piece == count;
        const long double y_piece = last ? y : fmaxl(y_prev - piece * dx, y);
        detail::full_step(q, next, t,
                          brelvik::PoissonStep{dx, weight(dx, dw), y_piece, c, last ? f : f_prev,
                                               piece == 1 ? c_prev : c, f_prev, nullptr, nullptr,
                                               nullptr},
                          observe, context);
      }
    }
    prev = at;
    y_prev = y;
    f_prev = f;
    c_prev = c;
  }
  return q[n];
}

}  // namespace brelvik_reference

#endif  // BRELVIK_TESTS_POISSON_WALK_REFERENCE_HPP
