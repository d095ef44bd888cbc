// The entry layer of the brelvik_ routines (brelvik_pvalue, brelvik_band, brelvik_quantile[_
// monitored], brelvik_statistic): each family of arguments checked in one step, the steps in one
// order, and the values at the edges of the range decided in one place.
//
// Order of the checks (the first that fails gives the routine's failure signal and one message
// naming the routine):
//   1. the value: lambda (or alpha) NaN, then not finite;
//   2. the index s: NaN, not finite, then the tolerance near 0 and 1 (index_in_use);
//   3. the size: n negative or too large for the vectors (a sample: n < 1, after its pointer);
//   4. the form: side, then the range (resolve_form);
//   5. the value's own domain: alpha in (0, 1) and at or above the floor; lambda >= 0 for a band;
//   6. the outputs and the sample's values (NULL pointers, a value NaN or outside [0, 1]).
// Then the edge values, before any computation: lambda <= 0 gives 1 (the atom at S = 0 of the
// restricted forms is part of P(S >= 0)), n = 0 gives 0 above it; after it, a p-value is clamped
// into [0, 1] and below kSmallestPvalue is 0 (pvalue_in_range); a level at or above
// P(S > 0) (1 - kAtomMargin), which no lambda the p-value resolves attains, is refused
// (level_below_atom).
//
// The tolerance on s. Near s = 0 and s = 1 the power form (1 - u^s x^(1-s) - ...)/(s (1 - s))
// of K_s cancels: its absolute error of about 1e-19 is divided by |s| (or |s - 1|), and at
// |s| = 1e-17 any result comes out. Measured on brelvik_pvalue(0.3, s, 50) and (0.15, 1 + s, 50)
// for every side, the p-value moves by about 5.5 |s| (2.4 |s - 1|) relative from its limit, and
// the power form keeps that slope to 2e-3 at |s| = 1e-8, to 0.15 at 1e-9 and loses it below
// (at 1e-10 the slope reads 80 instead of 5.5). So kIndexTolerance = 1e-9: below it the limit is
// the better value (it differs from the exact p-value by about 5.5e-9 relative at most, where
// the power form is off by more), above it the power form is. |s| < 1e-9 is taken as s = 0 and
// 1 < s < 1 + 1e-9 as s = 1, which are the same statistic; 1 - 1e-9 < s < 1 is refused, since
// the statistic of every s < 1 runs over U_(1) <= x < U_(n) only (L_1 and H_n never enter) and
// its limit is not the s = 1 statistic (the p-values differ by 16 % at n = 50 however close s
// comes to 1), while K_s cannot be evaluated there to the accuracy of either.
#ifndef BRELVIK_ENTRY_HPP
#define BRELVIK_ENTRY_HPP

#include "forms.hpp"
#include "internal.hpp"

namespace brelvik {

// Results below this are 0: the crossing terms have left the normal extended range. The p-value
// keeps its relative accuracy down to here, and the quantile solves for levels down to here.
inline constexpr long double kSmallestPvalue = 1e-4900L;

// Half-width of the bands around 0 and 1 where s is taken at the limit or refused (above).
inline constexpr long double kIndexTolerance = 1e-9L;

// A level within this relative distance below P(S > 0) is refused by the quantile: the p-value
// as lambda -> 0 is accurate to about 1e-9 (the boundaries see the absolute 1e-19 of K_s near
// its minimum), so no lambda that it resolves attains such a level.
inline constexpr long double kAtomMargin = 1e-9L;

// Step 1: lambda (or alpha, named by name) NaN, then not finite. False after a message.
BRELVIK_HIDDEN bool value_usable(const char *routine, const char *name, long double value);

// Step 2: s NaN, then not finite, then the tolerance: *in_use receives 0 for |s| < kIndexTolerance,
// 1 for 1 < s < 1 + kIndexTolerance, s itself otherwise. False after a message (1 - tolerance < s
// < 1 among them).
BRELVIK_HIDDEN bool index_in_use(const char *routine, long double s, long double *in_use);

// The index in use of an s that index_in_use has accepted: 0, 1 or s, as it gives it, for a
// caller that made the check on another thread or earlier (the batch's items).
BRELVIK_HIDDEN long double index_limit(long double s);

// Step 3: n negative, then too large for the vectors of a band. False after a message.
BRELVIK_HIDDEN bool size_usable(const char *routine, int n);

// Steps 1 to 4 for a routine of (lambda or alpha, s, n, form): the checked s and the resolved
// form. False after the message of the first step that fails.
struct Arguments {
  long double s;
  Form form;
};
BRELVIK_HIDDEN bool arguments_usable(const char *routine, const char *value_name,
                                     long double value, long double s, int n, int side,
                                     int first, int last, Arguments *arguments);

// Steps 2 to 4 alone, for a routine whose value has a step 1 of its own (the quantile's alpha).
BRELVIK_HIDDEN bool index_size_and_form_usable(const char *routine, long double s, int n,
                                               int side, int first, int last,
                                               Arguments *arguments);

// The edge after the computation: NaN stays, below kSmallestPvalue is 0, above 1 is 1 (a sum of
// probabilities that rounding may carry past 1).
inline long double pvalue_in_range(long double p) {
  if (p < kSmallestPvalue) return 0;  // NaN passes: the comparison is false
  return p > 1 ? 1.0L : p;
}

// Step 5 of the quantile: alpha in (0, 1) and not below kSmallestPvalue. False after a message.
BRELVIK_HIDDEN bool level_usable(const char *routine, long double alpha);

// The atom: alpha must lie below P(S > 0) = p0 by more than kAtomMargin relative. False after a
// message (p0 NaN: false without one, its own failure has been written).
BRELVIK_HIDDEN bool level_below_atom(const char *routine, long double alpha, long double p0);

}  // namespace brelvik

#endif  // BRELVIK_ENTRY_HPP
