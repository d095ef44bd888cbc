// Band boundaries: the upper boundaries that a value lambda of the statistic implies and their
// distances from 1 with relative accuracy; band.hpp puts them together into a band.
#ifndef BRELVIK_BOUNDARY_HPP
#define BRELVIK_BOUNDARY_HPP

#include "internal.hpp"

namespace brelvik {

// The three uses of the boundary computation differ only in which steps round to double.
enum class Profile { kPofS_n, kPval, kBands };

// The rules at the edges that the brelvik_ interface mends and the kept interface (Pval,
// Pval_tail, PofS_n, Bands) keeps as its recorded bits have them: for s = 2 at a lambda whose
// closed-form radicand overflows (beyond about sqrt(LDBL_MAX) / n), the distance divided
// through by n (kEntry) or 0 (kKept, so b_j = 1); and a vector that cannot be obtained reported
// with the routine's name (kEntry) or as the fixed text "Not enough memory to handle n=%d";
// and for lambda below 2^-12, the searched boundaries from the series of K_s about its minimum
// where it converges (kEntry, offset_near_minimum) or by the root search alone (kKept).
enum class EdgeRules { kEntry, kKept };

// How the root searches of a band start. kOwn: every entry by the full safeguarded search on
// its whole bracket, from j alone (every band of the kept interface, and brelvik_band, which
// must equal Bands). kNeighbour: from the roots of the entries before it within fixed chunks,
// by plain Newton steps that hand any entry they do not settle to the full search
// (neighbour_search.hpp); the band of the brelvik_ p-value, under EdgeRules::kEntry with
// distances. Its roots agree with kOwn's to the rounding of K_s, not bit for bit.
enum class SearchStart { kOwn, kNeighbour };

// The trivial count: how many of the top entries b_(n-c+1) ... b_n equal 1 because
// K_s((j-1)/n, 1) <= lambda. Always within 0 ... n.
BRELVIK_HIDDEN int trivial_count(long double lambda, long double s, int n, Profile profile);

// Fills entries 1 ... n of upper (n + 2 entries) with the upper boundaries b_j for lambda, s and
// n: b_j is the largest x in [(j-1)/n, 1] with K_s((j-1)/n, x) <= lambda. Needs n >= 0, lambda
// >= 0 and finite, s not NaN. Returns false only when a root search ran out of passes (the
// entry is then NaN). count is trivial_count(lambda, s, n, profile).
// With threads > 1 the root searches of a large band are shared among up to that many threads
// (started and joined within the call); each entry is found on its own, so the values are the
// same. rules chooses how a searched boundary of a small lambda is found (EdgeRules).
BRELVIK_HIDDEN bool upper_bounds_with_count(long double lambda, long double s, int n, int count,
                                            long double *upper, Profile profile,
                                            int threads = 1,
                                            EdgeRules rules = EdgeRules::kKept);

// upper_bounds_with_count for a band whose entries at or above 1/2 distances_to_one will
// replace by the complements of their distances, so that only the test b_j >= 1/2 reads them:
// the searched entries with u = (j - 1)/n >= 1/2 are set to 1 instead of searched (their root
// lies in [u, 1], at or above 1/2 whatever the search gives), except for lambda below 2^-40,
// where every entry is searched. Every other entry, and every entry after distances_to_one, has
// the same bits as with upper_bounds_with_count; about half of the searches are saved.
// SearchStart::kNeighbour starts the searches from the entries before them (the same bits for
// any threads; the rounding of K_s from kOwn's).
BRELVIK_HIDDEN bool upper_bounds_for_distances(long double lambda, long double s, int n,
                                               int count, long double *upper, Profile profile,
                                               int threads = 1,
                                               EdgeRules rules = EdgeRules::kKept,
                                               SearchStart start = SearchStart::kOwn);

// A root search of a boundary takes about a microsecond: a band shares its searches among
// threads (support/shared_range.hpp) only so far as each gets this many.
inline constexpr int kSearchesPerMember = 1024;

// upper_bounds_with_count with the trivial count of the profile.
BRELVIK_HIDDEN bool upper_bounds(long double lambda, long double s, int n, long double *upper,
                                 Profile profile);

// Distances of the upper boundaries from 1 with relative accuracy. On entry upper holds the
// values of upper_bounds(lambda, s, n, upper, profile) and count is the trivial count of that
// profile; on return dist[j] = 1 - b_j for j = 1 ... n, every entry at or above 1/2 recomputed
// in the distance itself and set to 1 - dist[j]; dist is nonincreasing in j. False when a root
// search ran out of passes.
// With threads > 1 the searches of a large band are shared as in upper_bounds_with_count;
// start as in upper_bounds_for_distances.
BRELVIK_HIDDEN bool distances_to_one(long double lambda, long double s, int n, int count,
                                     long double *upper, long double *dist, int threads = 1,
                                     EdgeRules rules = EdgeRules::kEntry,
                                     SearchStart start = SearchStart::kOwn);

// lower[i] = 1 - upper[n + 1 - i] for i = 1 ... n, the reflection x -> 1 - x that carries the
// upper boundaries onto the lower ones (K_s(u, x) = K_s(1 - u, 1 - x)); nothing for n <= 0.
BRELVIK_HIDDEN void lower_bounds(const long double *upper, int n, long double *lower);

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

// For 0 < lambda < 2^-12: the offset t > 0 of the upper root x = u + t of K_s(u, x) = lambda
// from the series of K_s about its minimum (near_minimum.cpp), q = 1 - u given on its own (formed
// from integers where u is near 1), to a few units in the last place of t; false, with *t
// untouched, where the series does not converge fast (t (1 + |s|) above 2^-4 min(u, q)) or
// lambda lies outside that range. The root search on K_s itself sees the absolute 1e-19 of K_s
// near its minimum there, and so does not give a boundary that grows with lambda.
BRELVIK_HIDDEN bool offset_near_minimum(long double lambda, long double u, long double q,
                                        long double s, long double *t);

// The root of K_s(u, x) = lambda in [x1, 1] by rtsafe's search on fnKs and dfnKs, bit for bit
// (n is passed through and read by neither). Both ends on one side of lambda: x1 when K_s(u, .)
// already exceeds lambda there, 1 when it stays below; a search that runs out of passes sets
// *ok to false and gives NaN.
BRELVIK_HIDDEN long double boundary_root(long double lambda, long double u, long double s,
                                         int n, long double x1, bool *ok);

}  // namespace brelvik

#endif  // BRELVIK_BOUNDARY_HPP
