// The boundary root search written as it reads: rtsafe on the formulas of K_s and its derivative
// as they were written before the library kept the powers that depend only on u and s, with the
// library's rule for a bracket without a sign change. The tests hold the library's divergence
// (fnKs, dfnKs, the boundary search) to these formulas, and its search to this one, bit for bit.
#ifndef BRELVIK_TESTS_BOUNDS_REFERENCE_HPP
#define BRELVIK_TESTS_BOUNDS_REFERENCE_HPP

#include <cmath>

#include "distribution/distribution.hpp"

namespace brelvik_reference {

// Left end of the entry-1 bracket and the accuracy of every root search: the double nearest
// 1e-16, widened.
inline constexpr long double kTiny = static_cast<long double>(1e-16);

// K_s(u, x) - level: logarithms of quotients for s = 0 and 1, otherwise
// [1 - u^s / x^(s-1) - (1-u)^s / (1-x)^(s-1)] / ((1 - s) s).
inline long double plain_ks(long double x, long double level, long double u, long double s,
                            int n) {
  (void)n;
  if (s == 0) {
    const long double l1 = logl(x / u);
    const long double l2 = logl((1 - x) / (1 - u));
    return (l2 * (1 - x) + l1 * x) - level;
  }
  if (s == 1) {
    const long double l1 = logl(u / x);
    const long double l2 = logl((1 - u) / (1 - x));
    return (l2 * (1 - u) + l1 * u) - level;
  }
  const long double a = powl(u, s);
  const long double t = s - 1;
  const long double b = powl(x, t);
  const long double c = powl(1 - u, s);
  const long double d = powl(1 - x, t);
  const long double num = (1 - a / b) - c / d;
  return num / ((1 - s) * s) - level;
}

// dK_s(u, x)/dx.
inline long double plain_dks(long double x, long double level, long double u, long double s,
                             int n) {
  (void)level;
  (void)n;
  if (s == 0) return logl(x / u) - logl((1 - x) / (1 - u));
  if (s == 1) return (1 - u) / (1 - x) - u / x;
  const long double r = 1 / s;
  const long double p = powl(1 - u, s) / powl(1 - x, s);
  const long double q = powl(u, s) / powl(x, s);
  return r * (p - q);
}

// K_s(u, 1 - e^z) - lambda with u = (j - 1)/n and q = (n + 1 - j)/n, as the search of the
// distances from 1 evaluated it before it kept the parts that depend on the entry alone.
inline long double plain_ks_at_log_distance(long double z, long double lambda, long double j,
                                            long double s, int n) {
  const long double u = (j - 1) / n, q = (n + 1 - j) / n, d = expl(z);
  long double k;
  if (s == 1) {
    k = u * (logl(u) - log1pl(-d)) + q * (logl(q) - z);
  } else if (s == 0) {
    k = (1 - d) * logl((1 - d) / u) + d * (z - logl(q));
  } else {
    k = (1 - powl(u, s) * powl(1 - d, 1 - s) - powl(q, s) * expl((1 - s) * z)) / (s * (1 - s));
  }
  return k - lambda;
}

// d/dz of plain_ks_at_log_distance.
inline long double plain_dks_at_log_distance(long double z, long double lambda, long double j,
                                             long double s, int n) {
  (void)lambda;
  const long double u = (j - 1) / n, q = (n + 1 - j) / n, d = expl(z);
  if (s == 1) return u * d / (1 - d) - q;
  if (s == 0) return d * ((z - logl(q)) - logl((1 - d) / u));
  return (d * powl(u / (1 - d), s) - powl(q, s) * expl((1 - s) * z)) / s;
}

// The root of K_s(u, x) = lambda in [x1, 1]; x1 when both ends lie above lambda, 1 when both
// lie below; NaN with *ok = false when the search runs out of passes.
inline long double boundary_root(long double lambda, long double u, long double s, int n,
                                 long double x1, bool *ok) {
  brelvik::RootStatus status;
  const long double root =
      brelvik::rtsafe_status(plain_ks, plain_dks, lambda, u, s, n, x1, 1.0L, kTiny, &status);
  return brelvik::boundary_from_search(root, status, x1, ok);
}

}  // namespace brelvik_reference

#endif  // BRELVIK_TESTS_BOUNDS_REFERENCE_HPP
