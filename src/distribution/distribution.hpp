// Internal interface of the distribution entry points: the checks they share and the band
// they measure.
#ifndef BRELVIK_DISTRIBUTION_HPP
#define BRELVIK_DISTRIBUTION_HPP

#include "boundary/boundary.hpp"
#include "internal.hpp"
#include "recursion/recursion.hpp"

namespace brelvik {

// Largest sample size whose n + 2 entry vectors can be sized in int.
inline constexpr int kMaxSampleSize = 0x7fffffff - 2;

// The checks that every statistics routine makes first, in a fixed order: NaN lambda or s, then
// infinite lambda or s, then n outside 0 ... kMaxSampleSize. False after a message naming the
// routine.
BRELVIK_HIDDEN bool usable(const char *routine, long double lambda, long double s, int n);

// A quantity computed from the band of (lambda, s, n): entries 1 ... n of the two boundary vectors.
using BandMeasure = long double (*)(long double lambda, long double s, int n,
                                    const long double *lower, const long double *upper);

// Obtains the lower and then the upper boundary vector (n + 2 entries each; the upper one only
// once the lower one is there), fills them with upper_bounds under the profile and
// lower_bounds, and returns measure on them; both vectors are released before it returns.
// Needs n >= 1 and lambda >= 0. NaN after the allocator's line and the line "Not enough memory
// to handle n=%d" when a vector cannot be obtained, or after a message when a boundary search
// fails.
BRELVIK_HIDDEN long double measure_band(const char *routine, long double lambda, long double s,
                                        int n, Profile profile, BandMeasure measure);

}  // namespace brelvik

#endif  // BRELVIK_DISTRIBUTION_HPP
