// Internal interface of the statistic of a sample: K_s at the values a sample can take.
#ifndef BRELVIK_STATISTIC_HPP
#define BRELVIK_STATISTIC_HPP

#include "internal.hpp"

namespace brelvik {

// K_s(u, x) for u, x in [0, 1], by fnKs (the function whose roots are the band boundaries),
// with the limits taken where fnKs would form 0 * log 0 or 0 / 0 at the ends of the unit
// interval: 0 at x = u, and the one logarithmic term that remains for s = 1 at u = 0 or 1 and
// for s = 0 at x = 0 or 1. x must not be -0 (its sign would reach the powers and logarithms).
BRELVIK_HIDDEN long double sample_divergence(long double u, long double x, long double s);

// Stat's S for the sorted sample v[0] <= ... <= v[n - 1] (no -0 among them), n >= 1; NaN when
// some K_s cannot be evaluated (powl out of range for s of magnitude beyond thousands).
BRELVIK_HIDDEN long double whole_statistic(const double *v, long double s, int n);

}  // namespace brelvik

#endif  // BRELVIK_STATISTIC_HPP
