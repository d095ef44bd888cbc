// The Poisson-weighted recursion over the merged boundary values, shared by the coverage
// (cover_prob) and the crossing probability (Pval_tail). See poisson_walk.cpp for the method.
#ifndef BRELVIK_POISSON_WALK_HPP
#define BRELVIK_POISSON_WALK_HPP

#include "internal.hpp"

namespace brelvik {

// The boundary values, entries 1 ... n of each vector, and optionally their distances from 1:
// lower_c[i] = 1 - lower[i] and upper_c[j] = 1 - upper[j], each with its own relative accuracy,
// so that values within 1e-19 of 1 keep their gaps to 1 and to each other. A null lower_c or
// upper_c means 1 - value, formed in extended precision. The two forms give the same walk bit
// for bit when the distances are those differences.
struct Breakpoints {
  const long double *lower;
  const long double *upper;
  const long double *lower_c;
  const long double *upper_c;
};

// One step of the recursion, shown to an observer before the counts move on.
struct PoissonStep {
  long double x;         // n (t - t_prev): the mean number of points in the step
  long double w;         // e^-x as the step applies it (the double exponential, widened)
  long double y;         // n (1 - t): the mean number of points after the step
  int c, f;              // counts admissible after the step: f < k < c
  int c_prev, f_prev;    // counts that may hold mass before it: f_prev < k < c_prev
  const long double *q;  // Q before the step, entries f_prev + 1 ... c_prev - 1
  long double *terms;    // x^l / l! for l = 0 ... c - f_prev; room up to l = n + 3, which an
                         // observer may fill by the same recurrence
  const long double *q_max;  // q_max[j]: the largest of q[f_prev + 1 ... j], f_prev < j < c; null
                             // when the step's terms may not all be >= 0 (then sums must not
                             // stop early)
};

// Whether a sum S of terms >= 0 over increasing l can stop before its l-th term: valid once
// l >= x, with bound = T_l M for M at least every entry of Q that the rest of the sum reads
// (q_max[k - l] for the sum of count k). The sum is then final to the last bit: the proof is
// beside settled() in cover_prob.cpp. S = 0 stops only on bound 0.
inline bool sum_settled(long double bound, long double sum) { return bound * 0x1p65L <= sum; }

using StepObserver = void (*)(const PoissonStep &step, void *context);

// The exponential of each step: the double-precision one (cover_prob's arithmetic), or the
// extended one, which keeps every count probability to about 1e-19 relative per step.
enum class StepExp { kDouble, kExtended };

// Runs the recursion over the 2n + 1 gaps between 0, the merged boundary values and 1, with
// e^-x from the exponential named, calling observe (when not null) before each step changes Q. Returns Q[n] after the last step: the
// probability that a Poisson process of rate n on [0, 1] meets every constraint and has
// exactly n points. n >= 1. NaN after a message naming routine when working storage cannot be
// obtained.
BRELVIK_HIDDEN long double poisson_walk(const char *routine, int n, const Breakpoints &points,
                                        StepExp exponential, StepObserver observe,
                                        void *context);

// n! e^n / n^n, the reciprocal of the Poisson probability of exactly n points at rate n.
BRELVIK_HIDDEN long double final_factor(int n);

}  // namespace brelvik

#endif  // BRELVIK_POISSON_WALK_HPP
