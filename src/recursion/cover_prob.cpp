// Boundary-crossing coverage
//
//   cover_prob(n, lower, upper) = P(lower_i < U_(i) <= upper_i, i = 1 ... n)
//
// for the order statistics of n uniform (0, 1) variables: the Poisson walk (poisson_walk.cpp)
// with the double-precision exponential, its Q[n] multiplied by n! e^n / n^n.
//
// Accuracy: each of the 2n + 1 weights e^-x is the double exponential of x rounded to double, a
// relative error of about (x + 1) 2^-53 each, which adds up to about (3n + 2) 2^-53 of the result
// (tests/recursion/cover_prob_test.cpp, against Steck's determinant and closed forms).
//
// Failures: NaN with a message for n < 0, a null vector, a value outside [0, 1] or NaN, or a
// vector that decreases; 1 for n = 0.
#include "recursion/recursion.hpp"

namespace brelvik {

long double cover_prob_counted(int n, const long double *lower, const long double *upper,
                               long long *products) {
  if (products != nullptr) *products = 0;
  if (n < 0) return kNaN;
  if (n == 0) return 1;
  const long double q = poisson_walk("cover_prob", n, Breakpoints{lower, upper},
                                     StepExp::kDouble, nullptr, products);
  return q * final_factor(n);
}

long double cover_prob_unchecked(int n, const long double *lower, const long double *upper) {
  return cover_prob_counted(n, lower, upper, nullptr);
}

}  // namespace brelvik

extern "C" long double cover_prob(int n, const long double *lower, const long double *upper,
                                  long double lambda) {
  const brelvik::CallScope scope;
  using brelvik::report_nan;
  (void)lambda;  // the boundaries carry everything; lambda only names them
  if (n < 0) return report_nan("cover_prob", "n=%d is negative", n);
  if (n == 0) return 1;
  if (lower == nullptr || upper == nullptr) {
    return report_nan("cover_prob", "a boundary vector is a null pointer (n=%d)", n);
  }
  for (int i = 1; i <= n; ++i) {
    if (!(lower[i] >= 0 && lower[i] <= 1)) {
      return report_nan("cover_prob", "lower[%d]=%Lg is not in [0, 1]", i, lower[i]);
    }
    if (!(upper[i] >= 0 && upper[i] <= 1)) {
      return report_nan("cover_prob", "upper[%d]=%Lg is not in [0, 1]", i, upper[i]);
    }
    if (i > 1 && lower[i] < lower[i - 1]) {
      return report_nan("cover_prob", "lower decreases at entry %d", i);
    }
    if (i > 1 && upper[i] < upper[i - 1]) {
      return report_nan("cover_prob", "upper decreases at entry %d", i);
    }
  }
  return brelvik::cover_prob_unchecked(n, lower, upper);
}
