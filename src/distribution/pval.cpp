// Distribution function and p-value of the statistic:
//
//   PofS_n(lambda, alpha, ., s, n) = P(S <= lambda) - (1 - alpha),
//   Pval(lambda, s, n)             = P(S > lambda) = 1 - P(S <= lambda),
//
// with P(S <= lambda) the crossing probability of the band that lambda implies. PofS_n has the
// root-finder callback shape; its zero in lambda is the quantile of level alpha.
//
// Accuracy: the p-value is formed as 1 - coverage, so its absolute error is that of the
// coverage, a few times 1e-19 for small n and growing roughly like n * 1e-16 with the accuracy
// of the boundaries; p-values below that cannot be told from 0. Pval_tail (pval_tail.cpp) sums
// the crossing terms instead and keeps its relative accuracy there.
#include <cstdio>
#include <cstdlib>

#include "distribution/distribution.hpp"

namespace brelvik {

bool usable(const char *routine, long double lambda, long double s, int n) {
  if (std::isnan(lambda)) return report(routine, "lambda is NaN"), false;
  if (std::isnan(s)) return report(routine, "s is NaN"), false;
  if (std::isinf(lambda)) return report(routine, "lambda=%Lg is not finite", lambda), false;
  if (std::isinf(s)) return report(routine, "s=%Lg is not finite", s), false;
  if (n < 0) return report(routine, "n=%d is negative", n), false;
  if (n > kMaxSampleSize) return report(routine, "n=%d is too large", n), false;
  return true;
}

long double measure_band(const char *routine, long double lambda, long double s, int n,
                         Profile profile, BandMeasure measure) {
  // The upper vector is requested only once the lower one is there, so that a failed
  // allocation is written once for the call, not once per vector.
  long double *lower = get_vector(n + 2);
  long double *upper = lower != nullptr ? get_vector(n + 2) : nullptr;
  if (upper == nullptr) {
    report_fixed("Not enough memory to handle n=%d", n);
    std::free(lower);
    return kNaN;
  }
  const bool ok = upper_bounds(lambda, s, n, upper, profile);
  lower_bounds(upper, n, lower);
  const long double result = ok ? measure(lambda, s, n, lower, upper) : kNaN;
  std::free(lower);
  std::free(upper);
  if (!ok) {
    return report_nan(routine, "a boundary search did not converge (lambda=%Lg, s=%Lg, n=%d)",
                      lambda, s, n);
  }
  return result;
}

namespace {

long double coverage_of(long double, long double, int n, const long double *lower,
                        const long double *upper) {
  return cover_prob_unchecked(n, lower, upper);
}

// P(S <= lambda) for the boundaries of the given profile; NaN after a message when the work
// vectors cannot be obtained or a boundary search fails.
long double coverage(const char *routine, long double lambda, long double s, int n,
                     Profile profile) {
  if (n == 0) return 1;        // no order statistic to constrain
  if (lambda < 0) return 0;    // S is a supremum of divergences, never below 0
  return measure_band(routine, lambda, s, n, profile, coverage_of);
}

}  // namespace

}  // namespace brelvik

extern "C" {

long double PofS_n(long double lambda, long double alpha, long double p2, long double s, int n) {
  const brelvik::CallScope scope;
  (void)p2;
  if (!brelvik::usable("PofS_n", lambda, s, n)) return brelvik::kNaN;
  if (std::isnan(alpha)) return brelvik::report_nan("PofS_n", "alpha is NaN");
  if (std::isinf(alpha)) return brelvik::report_nan("PofS_n", "alpha=%Lg is not finite", alpha);
  const long double cov = brelvik::coverage("PofS_n", lambda, s, n, brelvik::Profile::kPofS_n);
  return cov - (1 - alpha);  // 1 - alpha first; the sign is what the quantile search reads
}

long double Pval(long double lambda, double s, int n) {
  const brelvik::CallScope scope;
  if (!brelvik::usable("Pval", lambda, s, n)) return brelvik::kNaN;
  const long double cov = brelvik::coverage("Pval", lambda, s, n, brelvik::Profile::kPval);
  const long double p = 1 - cov;
  // Rounding can carry the coverage a few ulps past 0 or 1; a p-value is a probability.
  if (p < 0) return 0;
  if (p > 1) return 1;
  return p;
}

void Pval_wrapper(const double *stat, const double *s, const int *n, double *out) {
  const brelvik::CallScope scope;
  if (stat == nullptr || s == nullptr || n == nullptr || out == nullptr) {
    brelvik::report("Pval_wrapper", "an argument is a null pointer");
    return;
  }
  *out = static_cast<double>(Pval(*stat, *s, *n));
}

}  // extern "C"
