// The power divergence between the two-point distributions (u, 1 - u) and (x, 1 - x):
//
//   K_s(u, x) = [1 - u^s x^(1-s) - (1-u)^s (1-x)^(1-s)] / (s (1 - s)),   s != 0, 1,
//   K_1(u, x) = u log(u/x) + (1-u) log((1-u)/(1-x)),
//   K_0(u, x) = x log(x/u) + (1-x) log((1-x)/(1-u)),
//
// (the Cressie-Read family; s = 2 gives the chi-square form (u-x)^2 / (2x(1-x)),
// s = -1 the other chi-square form, s = 1/2 four times the squared Hellinger distance), and its
// derivative in x. The expressions are those of class Divergence (divergence.hpp), which the
// boundary search evaluates too; fnKs and dfnKs are that class at one point, as root-finder
// callbacks with pass-through values (level, u, s).
#include "divergence/divergence.hpp"

extern "C" {

long double fnKs(long double x, long double level, long double u, long double s, int n) {
  const brelvik::CallScope scope;
  (void)n;
  return brelvik::Divergence(level, u, s).value(x);
}

long double dfnKs(long double x, long double level, long double u, long double s, int n) {
  const brelvik::CallScope scope;
  (void)n;
  return brelvik::Divergence(level, u, s).derivative(x);
}

}  // extern "C"
