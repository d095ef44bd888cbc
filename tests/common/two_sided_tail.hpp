// The two-sided statistic over all order statistics as a TailPvalue for the direct quantile
// solve: P(S >= lambda) = Pval_tail(lambda, s, n) for lambda > 0 (S has no atom there), the
// largest value K_s(1/n, 1) for s < 1 (0 for n = 1, where the range U_(1) <= x < U_(1) is
// empty), and the quantile of the smallest size, Lambda_start, scaled by 1/n as a guess.
#ifndef BRELVIK_TESTS_TWO_SIDED_TAIL_HPP
#define BRELVIK_TESTS_TWO_SIDED_TAIL_HPP

#include <cmath>

#include "brelvik.h"
#include "quantile/quantile.hpp"

namespace brelvik_test {

struct TwoSidedForm {
  double s;
};

inline long double TwoSidedPvalue(const void *form, int size, long double lambda,
                                  long double enough) {
  (void)enough;
  return Pval_tail(lambda, static_cast<const TwoSidedForm *>(form)->s, size);
}

// sup K_s((j - 1)/n, 1) over the entries that enter: K_s(1/n, 1) = (1 - n^-s)/(s (1 - s)),
// -log(1/n) for s = 0; formed with expm1 so that it keeps its digits as s tends to 0.
inline long double TwoSidedLargest(const void *form, int size) {
  const long double s = static_cast<const TwoSidedForm *>(form)->s;
  if (s >= 1) return INFINITY;
  if (size < 2) return 0;
  const long double log_u = -logl(static_cast<long double>(size));
  if (s == 0) return -log_u;
  return -expm1l(s * log_u) / (s * (1 - s));
}

inline long double TwoSidedGuess(const void *form, int size, long double alpha) {
  const long double s = static_cast<const TwoSidedForm *>(form)->s;
  return Lambda_start(s, alpha) * (N_start(s) - 1) / size;
}

inline brelvik::TailPvalue TwoSidedTail(const TwoSidedForm *form) {
  return brelvik::TailPvalue{TwoSidedPvalue, TwoSidedLargest, TwoSidedGuess, form, 1};
}

}  // namespace brelvik_test

#endif  // BRELVIK_TESTS_TWO_SIDED_TAIL_HPP
