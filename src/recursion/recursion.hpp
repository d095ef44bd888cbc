// The crossing recursion: the coverage and the crossing probability of a band, from the
// Poisson-weighted walk over its merged boundary values.
#ifndef BRELVIK_RECURSION_HPP
#define BRELVIK_RECURSION_HPP

#include "internal.hpp"
#include "recursion/poisson_walk.hpp"

namespace brelvik {

// The crossing probability without any check of its input; the exported cover_prob validates
// and then calls it. Safe (no access outside entries 1 ... n, no undefined behaviour) for any
// input; NaN only when working storage cannot be obtained (with a message).
BRELVIK_HIDDEN long double cover_prob_unchecked(int n, const long double *lower,
                                                const long double *upper);

// The crossing probability 1 - P(lower_i < U_(i) <= upper_i for all i), summed from the
// masses that each step of the Poisson walk drops; nonnegative terms only, so its relative
// accuracy holds down to about 1e-4900. n >= 0. When coverage is not null it receives the
// walk's own coverage Q[n] n! e^n / n^n: the two add up to 1 up to rounding. It differs from
// cover_prob's value by rounding only, this walk taking the extended exponential. NaN (with a
// message) when working storage cannot be obtained. walk runs the recursion: poisson_walk, or
// a routine with its contract (the tests pass one that adds every term).
using PoissonWalk = long double (*)(const char *routine, int n, const Breakpoints &points,
                                    StepExp exponential, StepObserver observe, void *context);
BRELVIK_HIDDEN long double crossing_prob_unchecked(int n, const Breakpoints &points,
                                                   long double *coverage,
                                                   PoissonWalk walk = poisson_walk);

// cover_prob_unchecked, also counting the multiply-adds of the recursion into *products (when
// products is not null).
BRELVIK_HIDDEN long double cover_prob_counted(int n, const long double *lower,
                                              const long double *upper, long long *products);

}  // namespace brelvik

#endif  // BRELVIK_RECURSION_HPP
