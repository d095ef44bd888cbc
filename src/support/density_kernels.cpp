// The Stirling error and the deviance (Loader, "Fast and accurate computation of binomial
// probabilities", 2000):
//
//   se(m)     = log m! - ((m + 1/2) log m - m + log(2 pi)/2),
//   bd0(m, y) = m log(m/y) + y - m.
//
// se: below m = 20 from the factorial itself, exact in extended precision (19! has 57
// significant bits); from there the asymptotic series in 1/m to 1/m^13, whose next term is below
// 1e-21 at m = 20. bd0: near m = y, where the three terms of the direct form would cancel, the
// series in v = (m - y)/(m + y),
//
//   bd0(m, y) = (m - y) v + 2 m (v^3/3 + v^5/5 + ...),
//
// summed until a term no longer changes the sum; elsewhere the direct form. Both are extended
// throughout; the crossing probability (tests/distribution/pval_tail_test.cpp) measures what
// they give.
#include "support/density_kernels.hpp"

#include <cmath>

namespace brelvik {

long double stirling_error(long double m) {
  if (m < 20) {
    long double factorial = 1;
    for (int i = 2; i <= m; ++i) factorial *= i;  // exact: 19! has 57 significant bits
    return logl(factorial) - (m + 0.5L) * logl(m) + m - 0.5L * kLogTwoPi;
  }
  // The asymptotic series to 1/m^13; the next term is below 1e-21 at m = 20.
  const long double r = 1 / m, r2 = r * r;
  return r * (1.0L / 12 -
              r2 * (1.0L / 360 -
                    r2 * (1.0L / 1260 -
                          r2 * (1.0L / 1680 -
                                r2 * (1.0L / 1188 - r2 * (691.0L / 360360 - r2 / 156))))));
}

long double deviance(long double m, long double y) {
  if (fabsl(m - y) < 0.1L * (m + y)) {
    long double v = (m - y) / (m + y);
    long double sum = (m - y) * v;
    long double e = 2 * m * v;
    v *= v;
    for (int j = 1; j < 200; ++j) {
      e *= v;
      const long double next = sum + e / (2 * j + 1);
      if (next == sum) break;
      sum = next;
    }
    return sum;
  }
  return m * logl(m / y) + y - m;
}

}  // namespace brelvik
