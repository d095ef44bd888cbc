// The power divergence in the distance d = e^z of x from 1, for boundaries within 1e-19 of 1,
// where x itself no longer carries d: with q = 1 - u,
//
//   K_1 = u (log u - log(1 - d)) + q (log q - z),
//   K_0 = (1 - d) log((1 - d)/u) + d (z - log q),
//   K_s = (1 - u^s (1 - d)^(1-s) - q^s e^((1-s) z)) / (s (1 - s)),
//
// and their derivatives in z; 1 - x = d is never formed as a difference. Exact comparison
// chooses the branch, as for K_s in x (divergence.hpp).
#ifndef BRELVIK_DIVERGENCE_DISTANCE_FORM_HPP
#define BRELVIK_DIVERGENCE_DISTANCE_FORM_HPP

#include <cmath>

#include "internal.hpp"

namespace brelvik {

// K_s(u, 1 - e^z) - lambda and its derivative in z for the boundary of entry j of n, with
// u = (j - 1)/n and q = (n + 1 - j)/n formed from the integers, so that q keeps its relative
// accuracy for j near n. What depends on the entry alone (log u and log q; u^s, q^s and 1 - s)
// is formed once for the whole search, and the value and the derivative at one z share e^z and
// the terms they have in common; every value is formed by the same operations in the same order
// as when each is evaluated on its own.
class DivergenceAtLogDistance {
 public:
  DivergenceAtLogDistance(long double lambda, long double j, long double s, int n)
      : lambda_(lambda), s_(s), u_((j - 1) / n), q_((n + 1 - j) / n) {
    if (s == 1) {
      log_u_ = logl(u_);
      log_q_ = logl(q_);
    } else if (s == 0) {
      log_q_ = logl(q_);
    } else {
      u_s_ = powl(u_, s);
      q_s_ = powl(q_, s);
      one_minus_s_ = 1 - s;
    }
  }

  long double value(long double z) const {
    long double f;
    evaluate(z, &f, nullptr);
    return f;
  }

  void both(long double z, long double *f, long double *df) const { evaluate(z, f, df); }

  // log q, the upper end of every bracket in z (x = u there), formed once where the value
  // needs it.
  long double log_q() const { return s_ == 1 || s_ == 0 ? log_q_ : logl(q_); }

 private:
  // The value into *f and, when df is not null, the derivative into *df.
  void evaluate(long double z, long double *f, long double *df) const {
    const long double d = expl(z);
    long double k;
    if (s_ == 1) {
      k = u_ * (log_u_ - log1pl(-d)) + q_ * (log_q_ - z);
      if (df != nullptr) *df = u_ * d / (1 - d) - q_;
    } else if (s_ == 0) {
      const long double log_ratio = logl((1 - d) / u_);
      k = (1 - d) * log_ratio + d * (z - log_q_);
      if (df != nullptr) *df = d * ((z - log_q_) - log_ratio);
    } else {
      const long double far = q_s_ * expl(one_minus_s_ * z);
      k = (1 - u_s_ * powl(1 - d, one_minus_s_) - far) / (s_ * one_minus_s_);
      if (df != nullptr) *df = (d * powl(u_ / (1 - d), s_) - far) / s_;
    }
    *f = k - lambda_;
  }

  long double lambda_, s_, u_, q_;
  long double log_u_ = 0, log_q_ = 0, u_s_ = 0, q_s_ = 0, one_minus_s_ = 0;
};

}  // namespace brelvik

#endif  // BRELVIK_DIVERGENCE_DISTANCE_FORM_HPP
