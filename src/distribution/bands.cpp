// Confidence band: the upper boundaries b_1 ... b_n that a value lambda of the statistic
// implies, written out as doubles (entries 1 ... n of out; entry 0 is not touched). The lower
// boundaries are their mirror image a_i = 1 - b_(n+1-i).
#include <cstdio>
#include <cstdlib>

#include "distribution/distribution.hpp"

extern "C" {

void Bands(long double lambda, long double s, int n, double *out) {
  const brelvik::CallScope scope;
  using brelvik::report;
  if (std::isnan(lambda)) return report("Bands", "lambda is NaN");
  if (std::isnan(s)) return report("Bands", "s is NaN");
  if (std::isinf(lambda)) return report("Bands", "lambda=%Lg is not finite", lambda);
  if (std::isinf(s)) return report("Bands", "s=%Lg is not finite", s);
  if (n < 0) return report("Bands", "n=%d is negative", n);
  if (n == 0) return;  // an empty band: nothing to write
  if (n > brelvik::kMaxSampleSize) return report("Bands", "n=%d is too large", n);
  if (lambda < 0) {
    return report("Bands", "lambda=%Lg is negative: no sample lies in such a band", lambda);
  }
  if (out == nullptr) return report("Bands", "out is a null pointer");

  long double *upper = get_vector(n + 2);
  if (upper == nullptr) {
    return brelvik::report_fixed("Not enough memory to handle n=%d", n);
  }
  if (!brelvik::upper_bounds(lambda, s, n, upper, brelvik::Profile::kBands)) {
    std::free(upper);
    return report("Bands", "a boundary search did not converge (lambda=%Lg, s=%Lg, n=%d)",
                  lambda, s, n);
  }
  for (int i = 1; i <= n; ++i) out[i] = static_cast<double>(upper[i]);
  std::free(upper);
}

void Bands_wrapper(const double *lambda, const double *s, const int *n, double *out) {
  const brelvik::CallScope scope;
  if (lambda == nullptr || s == nullptr || n == nullptr) {
    return brelvik::report("Bands_wrapper", "an argument is a null pointer");
  }
  Bands(*lambda, *s, *n, out);
}

}  // extern "C"
