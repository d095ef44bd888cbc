// The crossing recursion: the coverage and the crossing probability of a band, from the one
// Poisson walk over its merged boundary values (poisson_walk.hpp).
#ifndef BRELVIK_RECURSION_HPP
#define BRELVIK_RECURSION_HPP

#include "internal.hpp"
#include "recursion/crossing_mass.hpp"
#include "recursion/poisson_walk.hpp"

namespace brelvik {

// The coverage P(lower_i < U_(i) <= upper_i for all i) without any check of its input: the walk
// with the double exponential, Q[n] n! e^n / n^n. The exported cover_prob validates and then
// calls it. Safe (no access outside entries 1 ... n, no undefined behaviour) for any input; NaN
// only when working storage cannot be obtained (with a message).
BRELVIK_HIDDEN long double cover_prob_unchecked(int n, const long double *lower,
                                                const long double *upper);

// cover_prob_unchecked, also counting the multiply-adds of the recursion into *products (when
// products is not null).
BRELVIK_HIDDEN long double cover_prob_counted(int n, const long double *lower,
                                              const long double *upper, long long *products);

}  // namespace brelvik

#endif  // BRELVIK_RECURSION_HPP
