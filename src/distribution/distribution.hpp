// Internal interface of the finite-sample distribution: the band boundaries and the unchecked
// crossing probability that the statistics routines share.
#ifndef BRELVIK_DISTRIBUTION_HPP
#define BRELVIK_DISTRIBUTION_HPP

#include "internal.hpp"
#include "poisson_walk.hpp"

namespace brelvik {

// The three uses of the boundary computation differ only in which steps round to double.
enum class Profile { kPofS_n, kPval, kBands };

// Fills entries 1 ... n of upper (n + 2 entries) with the upper boundaries b_j for lambda, s and
// n: b_j is the largest x in [(j-1)/n, 1] with K_s((j-1)/n, x) <= lambda. Needs n >= 0, lambda
// >= 0 and finite, s not NaN. Returns false only when a root search ran out of passes (the
// entry is then NaN).
BRELVIK_HIDDEN bool upper_bounds(long double lambda, long double s, int n, long double *upper,
                                 Profile profile);

// Distances of the upper boundaries from 1 with relative accuracy. On entry upper holds the
// values of upper_bounds(lambda, s, n, upper, profile); on return dist[j] = 1 - b_j for
// j = 1 ... n, every entry at or above 1/2 recomputed in the distance itself and set to
// 1 - dist[j]; dist is nonincreasing in j. False when a root search ran out of passes.
BRELVIK_HIDDEN bool distances_to_one(long double lambda, long double s, int n, Profile profile,
                                     long double *upper, long double *dist);

// lower[i] = 1 - upper[n + 1 - i] for i = 1 ... n; nothing for n <= 0.
BRELVIK_HIDDEN void lower_bounds(const long double *upper, int n, long double *lower);

// The trivial count: how many of the top entries b_(n-c+1) ... b_n equal 1 because
// K_s((j-1)/n, 1) <= lambda. Always within 0 ... n.
BRELVIK_HIDDEN int trivial_count(long double lambda, long double s, int n, Profile profile);

// The boundary that a root search of K_s(u, x) = lambda on [x1, 1] gives: its root; x1 when
// both ends lie above lambda, 1 when both lie below; NaN with *ok = false when it ran out of
// passes.
inline long double boundary_from_search(long double root, RootStatus status, long double x1,
                                        bool *ok) {
  switch (status) {
    case RootStatus::kConverged:
      return root;
    case RootStatus::kAbove:
      return x1;
    case RootStatus::kBelow:
      return 1.0L;
    case RootStatus::kExhausted:
      break;
  }
  *ok = false;
  return kNaN;
}

// The root of K_s(u, x) = lambda in [x1, 1] by rtsafe's search on fnKs and dfnKs, bit for bit
// (n is passed through and read by neither). Both ends on one side of lambda: x1 when K_s(u, .)
// already exceeds lambda there, 1 when it stays below; a search that runs out of passes sets
// *ok to false and gives NaN.
BRELVIK_HIDDEN long double boundary_root(long double lambda, long double u, long double s,
                                         int n, long double x1, bool *ok);

// The crossing probability without any check of its input; the exported cover_prob validates
// and then calls it. Safe (no access outside entries 1 ... n, no undefined behaviour) for any
// input; NaN only when working storage cannot be obtained (with a message).
BRELVIK_HIDDEN long double cover_prob_unchecked(int n, const long double *lower,
                                                const long double *upper);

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

// Largest sample size whose n + 2 entry vectors can be sized in int.
inline constexpr int kMaxSampleSize = 0x7fffffff - 2;

}  // namespace brelvik

#endif  // BRELVIK_DISTRIBUTION_HPP
