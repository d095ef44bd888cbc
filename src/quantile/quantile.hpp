// Internal interface of the quantile search: its schedule of solve steps.
#ifndef BRELVIK_QUANTILE_HPP
#define BRELVIK_QUANTILE_HPP

#include "internal.hpp"

namespace brelvik {

// One solve step: find the quantile of sample size `size` with zbrent on the bracket
// [1e-16, x], x = T[start] (+ 1 when `increment`); if that bracket holds no sign change, retry
// once with the upper end x + T[retry]. The result is filed in T[size]. `stage` numbers the
// stages of the schedule below from 1 (0 for Quant_orig's walk); it is reported to a progress
// callback and changes nothing else.
struct QuantStep {
  int size;
  int start;
  bool increment;
  int retry;
  int stage;
};

// Step number `index` (from 0) of the search for sample size n whose first size is `first`
// (N_start(s)) and whose small sizes get the increment when `increment` (s <= 1). Returns false
// past the last step. The stages: (1) every size from `first` to min(n, 100); then (2) n from
// T[100] (n <= 500), or (3) 500 from T[100] and then (4) n from T[500] (n <= 1000), or (3) 500,
// (5) each multiple of 1000 up to n from the one before, and (6) n from the last multiple of
// 1000 with the retry end T[1000 floor(n/1000)] + T[500].
BRELVIK_HIDDEN bool quant_step(int n, int first, bool increment, int index, QuantStep *step);

// ---------------------------------------------------------------------------------------------
// The direct solve (direct.cpp): P(S >= lambda) = alpha at the sample size asked for, on the
// tail p-value of one form of the statistic.

// The p-value that the direct solve inverts, for one form of the statistic at any sample size
// from smallest_size up to the size solved (the start solves the same form at smaller sizes;
// smallest_size at or above the size solved turns that off).
struct TailPvalue {
  // P(S >= lambda) at sample size `size` for 0 < lambda <= largest(size), nonincreasing in
  // lambda. With enough > 0 the evaluation may stop as soon as the crossing mass it has summed
  // exceeds enough, and return that partial sum: a result above enough then says only that the
  // p-value exceeds it. enough = 0 asks for the whole p-value (the solve passes 0 today: see
  // direct.cpp for why stopping would not pay). NaN after a message of its own (naming the
  // size) when the evaluation fails: the solve then stops and adds none.
  long double (*pvalue)(const void *form, int size, long double lambda, long double enough);
  // The supremum of S at `size` (the largest K_s of the deviations that enter), +infinity when
  // S is unbounded; 0 when S is 0 for every sample. P(S >= lambda) = 0 above it.
  long double (*largest)(const void *form, int size);
  // A rough first value of the quantile of level alpha at `size`, positive and finite (or not
  // finite when none is known: the search then starts at 1/size).
  long double (*guess)(const void *form, int size, long double alpha);
  const void *form;
  int smallest_size;
};

// How a direct solve ended.
enum class DirectEnd {
  kConverged,   // a bracket of the root narrower than the tolerance
  kLargest,     // alpha below every positive p-value: the largest value of S (with a message)
  kUnattained,  // alpha above every p-value of a positive lambda (or S = 0 always): NaN
                // (with a message)
  kFailed,      // a p-value was NaN (its own message); alpha below the p-values resolved, a
                // quantile beyond the extended range, a search that did not close: NaN (with
                // a message)
};

// What a direct solve did: for the tests and the benchmarks.
struct DirectRecord {
  DirectEnd end = DirectEnd::kFailed;
  int evaluations = 0;        // p-values at the size solved
  int start_evaluations = 0;  // p-values at the smaller sizes of the start
  int start_sizes = 0;        // how many smaller sizes the start solved
  // The final bracket at the size solved, lower < upper (equal when a p-value hit alpha
  // exactly), with P(S >= lower) >= alpha >= P(S >= upper); NaN when the solve failed.
  long double lower = kNaN, upper = kNaN, p_lower = kNaN, p_upper = kNaN;
};

// Progress of a direct solve: called before each p-value evaluation with its running number in
// the call (from 1), the sample size it is evaluated at and the trial lambda.
using DirectProgress = void (*)(void *ctx, int evaluation, int size, long double lambda);

// The lambda with P(S >= lambda) = alpha at sample size n, alpha in (0, 1) and n >= 1 (the
// caller checks both): a lambda whose bracket [lower, upper] of the root is at most 1e-12
// relative wide (or holds no double inside, or no extended value), with the p-value at the
// returned lambda within 1e-11 relative of alpha unless the bracket can shrink no further.
// The largest value of S, with a message, when alpha is below every positive p-value; NaN with
// a message naming routine when no lambda attains alpha, a p-value is NaN, or alpha lies below
// the p-values that the form resolves. progress may be null; record may be null.
BRELVIK_HIDDEN long double direct_quantile(const char *routine, long double alpha, int n,
                                           const TailPvalue &tail, DirectProgress progress,
                                           void *ctx, DirectRecord *record);

// brelvik_quantile (forms_quantile.cpp) under the name of routine, with its progress and the
// record of its direct solve (record may be null; it is not written when a check refuses the
// input).
BRELVIK_HIDDEN long double form_quantile(const char *routine, long double alpha, long double s,
                                         int n, int side, int first, int last,
                                         DirectProgress progress, void *ctx,
                                         DirectRecord *record);

}  // namespace brelvik

#endif  // BRELVIK_QUANTILE_HPP
