// The power divergence K_s between the two-point distributions (u, 1 - u) and (x, 1 - x), in the
// forms the library evaluates it (divergence.cpp has the formulas):
//
//   - Divergence: K_s(u, x) - lambda and its derivative in x at fixed u and s, with the parts
//     that depend only on u and s computed once. The exported fnKs and dfnKs evaluate it at one
//     point; the boundary search (boundary/bounds.cpp) at every point of a root search.
//   - DivergenceAtLogDistance (distance_form.hpp): K_s(u, 1 - e^z) - lambda and its derivative
//     in z, written in the distance d = e^z of x from 1, for the boundaries near 1
//     (boundary/near_one.cpp).
#ifndef BRELVIK_DIVERGENCE_HPP
#define BRELVIK_DIVERGENCE_HPP

#include <cmath>

#include "internal.hpp"

namespace brelvik {

// K_s(u, x) - lambda and dK_s(u, x)/dx at fixed lambda, u and s. For s other than 0 and 1 the
// constructor forms u^s and (1 - u)^s, s - 1, (1 - s) s and 1/s, which leaves four powers of x
// per point of a search instead of eight; for s = 0 the two logarithms and for s = 1 the two
// quotients are shared by the value and the derivative at the same x. The branch is chosen by
// exact comparison, so s within about 1e-8 of 0 or 1 takes the general formula, whose numerator
// and denominator both vanish there and which loses accuracy as s approaches them. x^(1-s)
// enters as division by x^(s-1); the value is divided by (1 - s) s, not multiplied by a
// reciprocal. Nothing is clamped: at the ends of the unit interval the result is whatever the
// arithmetic gives (0 * log 0 is NaN, not 0).
class Divergence {
 public:
  Divergence(long double lambda, long double u, long double s)
      : lambda_(lambda), u_(u), s_(s), one_minus_u_(1 - u) {
    if (s == 0 || s == 1) return;
    u_s_ = powl(u, s);
    s_minus_1_ = s - 1;
    one_minus_u_s_ = powl(1 - u, s);
    denominator_ = (1 - s) * s;
    inverse_s_ = 1 / s;
  }

  // K_s(u, x) - lambda.
  long double value(long double x) const {
    if (s_ == 0) return value_s0(logs_s0(x), x);
    if (s_ == 1) return value_s1(quotients_s1(x));
    return general_value(x);
  }

  // dK_s(u, x)/dx.
  long double derivative(long double x) const {
    if (s_ == 0) return derivative_s0(logs_s0(x));
    if (s_ == 1) return derivative_s1(quotients_s1(x));
    return general_derivative(x);
  }

  // value(x) into *f, then derivative(x) into *df, sharing what the two have in common.
  void both(long double x, long double *f, long double *df) const {
    if (s_ == 0) {
      const Logs logs = logs_s0(x);
      *f = value_s0(logs, x);
      *df = derivative_s0(logs);
      return;
    }
    if (s_ == 1) {
      const Quotients q = quotients_s1(x);
      *f = value_s1(q);
      *df = derivative_s1(q);
      return;
    }
    *f = general_value(x);
    *df = general_derivative(x);
  }

 private:
  struct Logs {
    long double l1, l2;  // log(x/u), log((1 - x)/(1 - u)): logarithms of quotients
  };
  struct Quotients {
    long double plain, one_minus;  // u/x, (1 - u)/(1 - x)
  };

  Logs logs_s0(long double x) const { return {logl(x / u_), logl((1 - x) / one_minus_u_)}; }
  Quotients quotients_s1(long double x) const { return {u_ / x, one_minus_u_ / (1 - x)}; }

  long double value_s0(const Logs &logs, long double x) const {
    return (logs.l2 * (1 - x) + logs.l1 * x) - lambda_;
  }
  long double value_s1(const Quotients &q) const {
    return (logl(q.one_minus) * one_minus_u_ + logl(q.plain) * u_) - lambda_;
  }
  static long double derivative_s0(const Logs &logs) { return logs.l1 - logs.l2; }
  static long double derivative_s1(const Quotients &q) { return q.one_minus - q.plain; }

  long double general_value(long double x) const {
    const long double b = powl(x, s_minus_1_);
    const long double d = powl(1 - x, s_minus_1_);
    const long double num = (1 - u_s_ / b) - one_minus_u_s_ / d;
    return num / denominator_ - lambda_;
  }
  long double general_derivative(long double x) const {
    const long double p = one_minus_u_s_ / powl(1 - x, s_);
    const long double q = u_s_ / powl(x, s_);
    return inverse_s_ * (p - q);
  }

  long double lambda_, u_, s_, one_minus_u_;
  long double u_s_ = 0, s_minus_1_ = 0, one_minus_u_s_ = 0, denominator_ = 0, inverse_s_ = 0;
};

}  // namespace brelvik

#endif  // BRELVIK_DIVERGENCE_HPP
