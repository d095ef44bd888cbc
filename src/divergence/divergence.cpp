// The power divergence between the two-point distributions (u, 1 - u) and (x, 1 - x):
//
//   K_s(u, x) = [1 - u^s x^(1-s) - (1-u)^s (1-x)^(1-s)] / (s (1 - s)),   s != 0, 1,
//   K_1(u, x) = u log(u/x) + (1-u) log((1-u)/(1-x)),
//   K_0(u, x) = x log(x/u) + (1-x) log((1-x)/(1-u)),
//
// (the Cressie-Read family; s = 2 gives the chi-square form (u-x)^2 / (2x(1-x)),
// s = -1 the other chi-square form, s = 1/2 four times the squared Hellinger distance), and its
// derivative in x. Both are root-finder callbacks with pass-through values (level, u, s).
//
// The branch is chosen by exact comparison, so s within about 1e-8 of 0 or 1 takes the general
// formula, whose numerator and denominator both vanish there and which loses accuracy as s
// approaches them. x^(1-s) enters as division by x^(s-1). Nothing is clamped: at the ends of the
// unit interval the result is whatever the arithmetic gives (0 * log 0 is NaN, not 0).
#include <cmath>

#include "internal.hpp"

extern "C" {

long double fnKs(long double x, long double level, long double u, long double s, int n) {
  const brelvik::CallScope scope;
  (void)n;
  if (s == 0) {
    const long double l1 = logl(x / u);  // logarithm of the quotient, not a difference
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
  return num / ((1 - s) * s) - level;  // divided by the product, not multiplied by a reciprocal
}

long double dfnKs(long double x, long double level, long double u, long double s, int n) {
  const brelvik::CallScope scope;
  (void)level;
  (void)n;
  if (s == 0) return logl(x / u) - logl((1 - x) / (1 - u));
  if (s == 1) return (1 - u) / (1 - x) - u / x;
  const long double r = 1 / s;
  const long double p = powl(1 - u, s) / powl(1 - x, s);
  const long double q = powl(u, s) / powl(x, s);
  return r * (p - q);
}

}  // extern "C"
