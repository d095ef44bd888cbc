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
#include "distribution/distribution.hpp"

namespace brelvik {

namespace {

// P(S <= lambda) for the boundaries of the given profile; NaN after a message when the work
// vectors cannot be obtained or a boundary search fails.
long double coverage(const char *routine, long double lambda, long double s, int n,
                     Profile profile) {
  if (n == 0) return 1;        // no order statistic to constrain
  if (lambda < 0) return 0;    // S is a supremum of divergences, never below 0
  Band band;
  if (!band.build(routine, lambda, s, n, profile, BandParts::kBoth)) return kNaN;
  return cover_prob_unchecked(n, band.lower(), band.upper());
}

}  // namespace

}  // namespace brelvik

extern "C" {

long double PofS_n(long double lambda, long double alpha, long double p2, long double s, int n) {
  const brelvik::CallScope scope;
  (void)p2;
  if (!brelvik::band_arguments_usable("PofS_n", lambda, s, n)) return brelvik::kNaN;
  if (std::isnan(alpha)) return brelvik::report_nan("PofS_n", "alpha is NaN");
  if (std::isinf(alpha)) return brelvik::report_nan("PofS_n", "alpha=%Lg is not finite", alpha);
  const long double cov = brelvik::coverage("PofS_n", lambda, s, n, brelvik::Profile::kPofS_n);
  return cov - (1 - alpha);  // 1 - alpha first; the sign is what the quantile search reads
}

long double Pval(long double lambda, double s, int n) {
  const brelvik::CallScope scope;
  if (!brelvik::band_arguments_usable("Pval", lambda, s, n)) return brelvik::kNaN;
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
