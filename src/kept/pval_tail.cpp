// The p-value from its crossing terms:
//
//   Pval_tail(lambda, s, n) = P(S > lambda) = P(some U_(i) leaves (a_i, b_i]),
//
// summed from nonnegative terms only, so that its relative accuracy holds however small it is
// (Pval forms 1 - P(S <= lambda), whose absolute error of about 1e-19 swamps every p-value
// below 1e-15 or so).
//
// Method: the crossing probability of the band (recursion/crossing_mass.cpp), the first-passage
// decomposition of the Poisson walk that gives Pval its coverage, on the band of Pval (the Pval
// profile) with every entry at or above 1/2 recomputed as a distance from 1
// (boundary/near_one.cpp), which the walk uses for values in [1/2, 1]: the terms near the ends
// need 1 - b_j to relative accuracy.
//
// Accuracy (tests/distribution/pval_tail_test.cpp), against a 113-bit binomial first-passage
// computation on boundaries found by bisection, for p-values from 0.5 down to 1e-100 and
// n <= 50: relative error at most 3e-16 for s = 1, 2 and -1, and 6e-15 for s = 0 and 1/2 close
// to the largest K_s(u, 1), where the boundaries themselves are ill-conditioned; on the same
// breakpoints, 1e-17. Against Pval, the difference is Pval's own error (about 1e-15 from
// n = 20 on, from its double-precision exponentials).
//
// Failures: NaN with a message for NaN or infinite lambda or s, n < 0, a vector that cannot be
// obtained, or a boundary search that does not converge; 1 for lambda < 0, 0 for n = 0.
// Below about 1e-4900 (the extended range, 3.4e-4932, and the weights' factor of at most
// sqrt(2 pi n)) terms lose digits and then vanish: the result is 0 there, without a message.
//
// An adapter over the forms' p-value (distribution/forms_pvalue.cpp), whose two-sided form over
// every order statistic is this computation: the same band in the same profile, the same walk,
// the same floor and clamp (entry/entry.hpp).
#include "distribution/distribution.hpp"
#include "distribution/forms_pvalue.hpp"

extern "C" {

// The two-sided form over every order statistic (brelvik_pvalue's computation), under the kept
// interface's own rules: its checks and messages, 1 for lambda < 0 and a computed P(S > 0) at
// lambda = 0, s taken as the double it is handed (no tolerance near 0 and 1), and the edge
// rules of boundary.hpp (EdgeRules::kKept) that its recorded bits have.
long double Pval_tail(long double lambda, double s, int n) {
  const brelvik::CallScope scope;
  using namespace brelvik;
  if (!band_arguments_usable("Pval_tail", lambda, s, n)) return kNaN;
  if (n == 0) return 0;      // no order statistic to cross a boundary
  if (lambda < 0) return 1;  // S is a supremum of divergences, never below 0
  return form_pvalue("Pval_tail", lambda, s, n, Form{BRELVIK_TWO_SIDED, 1, n}, true, kTrimShare,
                     nullptr, 1, EdgeRules::kKept);
}

void Pval_tail_wrapper(const double *stat, const double *s, const int *n, double *out) {
  const brelvik::CallScope scope;
  if (stat == nullptr || s == nullptr || n == nullptr || out == nullptr) {
    brelvik::report("Pval_tail_wrapper", "an argument is a null pointer");
    return;
  }
  *out = static_cast<double>(Pval_tail(*stat, *s, *n));
}

}  // extern "C"
