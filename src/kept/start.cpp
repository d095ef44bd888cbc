// Starting values of the quantile search.
//
// The search solves one sample size after another from the quantile of the size before. Its
// first size is N_start(s); its starting value, filed as the quantile of size N_start(s) - 1, is
// exact there:
//  - s >= 1, n = 1: the band is b_1 = root of K_s(0, x) = lambda, a_1 = 1 - b_1, and the coverage
//    2 b_1 - 1 is 1 - alpha at b_1 = 1 - alpha/2, so lambda = K_s(0, 1 - alpha/2) =
//    K_s(1, alpha/2);
//  - s < 1, n = 2: the supremum runs over U_(1) <= x < U_(2), which gives lambda =
//    K_s(1/2, (1 - r)/2) with r = sqrt(1 - alpha).
// Every operation is extended: sqrtl, powl, logl.
#include <cmath>

#include "internal.hpp"

extern "C" {

int N_start(long double s) {
  const brelvik::CallScope scope;
  return s >= 1 ? 2 : 3;  // a NaN s is not >= 1
}

long double Lambda_start(long double s, long double alpha) {
  const brelvik::CallScope scope;
  if (s > 1) return (powl(alpha * 0.5L, 1 - s) - 1) * (1 / (s * (s - 1)));
  if (s == 1) return -logl(alpha * 0.5L);
  const long double r = sqrtl(1 - alpha);
  if (s == 0) return (logl(1 + r) * (1 + r) + (1 - r) * logl(1 - r)) * 0.5L;
  return (0.5L / ((1 - s) * s)) * ((2 - powl(1 - r, 1 - s)) - powl(1 + r, 1 - s));
}

}  // extern "C"
