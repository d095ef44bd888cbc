// Boundary-crossing probability
//
//   P(lower_i < U_(i) <= upper_i, i = 1 ... n)
//
// for the order statistics of n uniform (0, 1) variables, by Noe's recursion with Poisson
// weights. The n points are taken as a Poisson process of rate n; walking through the 2n
// boundary values in merged order t_1 <= ... <= t_2n (ties: the upper value first), Q[k] is the
// probability of k points in [0, t_m] with every constraint met so far. At the breakpoint of
// the i-th lower value at most i - 1 points may lie to its left (C_m = i), at that of the j-th
// upper value at least j (F_m = j - 1); a count is admissible when F_m < k < C_m. Between
// breakpoints the count grows by a Poisson(x) number of points, x = n (t_m - t_(m-1)):
//
//   Q'[k] = e^-x  sum_{l = 0}^{k - F_(m-1) - 1}  x^l / l!  Q[k - l].
//
// The probability of meeting every constraint with exactly n points, Q[n] after the last step
// (t_(2n+1) = 1), divided by the Poisson probability e^-n n^n / n!, is the result. The factor
// n! e^n / n^n is formed as a running product that multiplies the small and the large factors
// k e / n alternately so that it never leaves the range of the format.
//
// Cost: about (2n + 1) W^2 multiply-adds, W the widest admissible range.
//
// The recursion itself (the merge, the steps and the treatment of gaps too wide for one double
// exponential) is poisson_walk.cpp, which Pval_tail shares.
#include "distribution.hpp"
#include "poisson_walk.hpp"

namespace brelvik {

long double cover_prob_unchecked(int n, const long double *lower, const long double *upper) {
  if (n < 0) return kNaN;
  if (n == 0) return 1;
  const long double q = poisson_walk("cover_prob", n, Breakpoints{lower, upper, nullptr, nullptr},
                                     StepExp::kDouble, nullptr, nullptr);
  return q * final_factor(n);
}

}  // namespace brelvik

extern "C" long double cover_prob(int n, const long double *lower, const long double *upper,
                                  long double lambda) {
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
