// The p-value of the one-sided and range-restricted forms (forms.hpp):
//
//   brelvik_pvalue(lambda, s, n, side, first, last) = P(S >= lambda)
//     = 1                                                  for lambda <= 0,
//     = P(U_(i) < a_i for some H_i that enters, or U_(i) > b_i for some L_i that enters)
//                                                          for lambda > 0.
//
// At lambda <= 0 the answer is 1 whatever the form: S >= 0 always, and the restricted forms
// have an atom at S = 0 (no counted deviation), so P(S > 0) < 1 would call a sample with no
// evidence at all significant. Above 0 there is no atom and P(S >= lambda) = P(S > lambda).
//
// Method: the crossing probability of Pval_tail (pval_tail.cpp), on the two-sided band with the
// constraints of the deviations that do not enter removed. The boundaries are Pval_tail's
// (the Band in the Pval profile, every entry at or above 1/2 recomputed as its distance from 1)
// with each root search started from the roots of the entries before it (SearchStart::kNeighbour,
// about three times cheaper; the roots agree to the rounding of K_s), and the crossing terms
// above the lower boundaries are weighted by ratios (CrossingWeights::kRatios: one exponential a
// step rather than one a count), so the two-sided form over every order statistic is
// Pval_tail's computation to 1e-15 relative (tests/distribution/forms_pvalue_test.cpp). A
// removed upper constraint would be b_j = 1 and a removed lower one a_i = 0; but the walk
// reads each list in increasing order, so a removed entry takes instead the nearest constraint
// that implies it: U_(j) <= U_(k) <= b_k for the first active k >= j, U_(i) >= U_(k) > a_k for
// the last active k <= i (1 and 0 where there is none). The event is the same, and for s < 1
// this is how the two-sided band already treats L_1 and H_n (b_1 = b_2, a_n = a_(n-1)).
//
// The low form is computed as the high form of the reflected sample (see form_pvalue), whose
// walk is the cheap one.
//
// Every form but the two-sided one over every order statistic runs the trimmed walk
// (recursion/window_trim.cpp): a one-sided band bounds the count from one side only, and the
// counts far below the bulk, which can no longer matter, leave the walk with a bound of at most
// about (2n + 1) 2^-80 on the relative error they can cost; a range walks no further than its
// last binding constraint. At n = 10^4 that makes the high form about 8 times quicker, no
// slower than the two-sided form (bench/trim_bench.cpp).
//
// For an s that a double does not hold the boundaries take the Bands profile instead, whose
// trivial count is formed in extended precision (the Pval profile would take 1 - s and 1/s of
// s rounded to double); the two profiles differ in nothing else for such s.
//
// Accuracy (tests/distribution/forms_pvalue_test.cpp), against a 113-bit binomial first-passage
// computation on boundaries found by bisection, for every side and for full, half, inner and
// single-order-statistic ranges, s in {-1, 0, 1/2, 1, 3/2, 2}, n <= 50 and p-values from 0.5
// down to 1e-50: relative error at most 6e-16 for s = 1, 3/2 and 2, 4e-14 for s = -1, 2e-13 for
// s = 1/2 and 6e-13 for s = 0 (bench/forms_accuracy_bench.cpp; the boundaries near the largest
// K_s(u, 1) are ill-conditioned for s < 1). Below lambda = 2^-12 the boundaries come from the
// series of K_s about its minimum (boundary/near_minimum.cpp), where root searches would see
// the absolute 1e-19 of K_s there: a single order statistic agrees with its Beta tail to 2e-16
// from lambda = 1e-24 to 1e-3 (tests/distribution/order_statistic_test.cpp), and the p-value falls
// with lambda.
//
// Failures: NaN with a message for NaN or infinite lambda or s, n < 0 or too large, a bad side
// or range, working storage that cannot be obtained, or a boundary search that does not
// converge. Below about 1e-4900 the terms leave the extended range: 0, without a message.
#include <cstdlib>

#include "distribution/distribution.hpp"
#include "distribution/forms_pvalue.hpp"
#include "entry/entry.hpp"

namespace brelvik {

namespace {

// Pval_tail's profile for an s that a double holds (Pval_tail receives s as a double); the Bands
// profile, extended throughout, for any other s.
Profile profile_for(long double s) {
  return static_cast<long double>(static_cast<double>(s)) == s ? Profile::kPval
                                                                 : Profile::kBands;
}

// The form's band and its crossing probability, n >= 1: the one place that assembles the
// boundaries (values and distances from 1, the form's absent constraints replaced in the band by
// the active ones that imply them) and runs the walk. NaN after a message when storage cannot be
// obtained or a boundary search fails.
long double form_crossing(const char *routine, long double lambda, long double s, int n,
                          const Form &form, long double trim_share, TrimAccount *account,
                          int threads, EdgeRules rules) {
  Band band(rules);
  if (!band.build(routine, lambda, s, n, profile_for(s), BandParts::kBothWithDistances, &form,
                  threads)) {
    return kNaN;
  }
  // The two-sided form over every order statistic is Pval_tail's walk, untrimmed: its upper
  // boundaries bind up to the last steps, so the trim could drop nothing there (and its band,
  // about 3.5 standard deviations of the count on either side, holds nothing far enough out).
  // Every other form runs the trimmed walk.
  const bool whole_two_sided =
      form.side == BRELVIK_TWO_SIDED && form.first == 1 && form.last == n;
  const Breakpoints points{band.lower(), band.upper(), band.lower_distance(),
                           band.upper_distance()};
  if (account != nullptr) *account = TrimAccount{};
  // Pval_tail keeps the weights it has always formed; the entry layer weights by ratios.
  const CrossingWeights weights =
      rules == EdgeRules::kKept ? CrossingWeights::kEach : CrossingWeights::kRatios;
  const long double p =
      trim_share > 0 && !whole_two_sided
          ? crossing_prob_trimmed(routine, n, points, account, trim_share, WalkThreads{threads},
                                  weights)
          : crossing_prob_unchecked(n, points, nullptr, WalkThreads{threads}, weights);
  return p;
}

}  // namespace

long double form_pvalue(const char *routine, long double lambda, long double s, int n,
                        const Form &form, bool reflect_low, long double trim_share,
                        TrimAccount *account, int threads, EdgeRules rules) {
  if (n == 0) return 0;  // no order statistic, no deviation: S = 0
  // x -> 1 - x maps U_(i) to 1 - U_(n+1-i) and L_i to H_(n+1-i) (L_1 to H_n, so the s < 1 rule
  // maps onto itself): the low form over [first, last] has the law of the high form over
  // [n + 1 - last, n + 1 - first]. The walk runs from 0 to 1 and bounds each sum by the largest
  // count probability below it, which is cheap when every constraint bounds the count from
  // above (the high form: counts 0 ... C) and dear when only lower bounds on the count remain
  // (the low form: counts up to n far above the bulk; 22.7 s against 1.56 s for s = 1 at
  // n = 10^4).
  const Form walked = reflect_low && form.side == BRELVIK_LOW
                          ? Form{BRELVIK_HIGH, n + 1 - form.last, n + 1 - form.first}
                          : form;
  return pvalue_in_range(
      form_crossing(routine, lambda, s, n, walked, trim_share, account, threads, rules));
}

}  // namespace brelvik

extern "C" {

long double brelvik_pvalue(long double lambda, long double s, int n, int side, int first,
                           int last) {
  const brelvik::CallScope scope;
  constexpr const char *kRoutine = "brelvik_pvalue";
  brelvik::Arguments in;
  if (!brelvik::arguments_usable(kRoutine, "lambda", lambda, s, n, side, first, last, &in)) {
    return brelvik::kNaN;
  }
  if (lambda <= 0) return 1;  // S >= 0 always: the atom at 0 is part of P(S >= 0)
  return brelvik::form_pvalue(kRoutine, lambda, in.s, n, in.form);
}

}  // extern "C"
