// Root searches that start from the roots of the entries before them, for the band of the
// p-value of the brelvik_ interface (SearchStart::kNeighbour, boundary.hpp).
//
// The boundary b_j and the distance d_j = 1 - b_j (searched in z = log d) are smooth functions
// of u = (j - 1)/n that move by O(1/n) from one entry to the next, by O(1/n^2) from the straight
// line through the two entries before it and by O(1/n^3) from the parabola through three.
// Started there, plain Newton steps converge quadratically (the error squares at each: a start
// good to 1e-9 relative is at the rounding of K_s after one step), and about two evaluations of
// K_s and its slope settle an entry, where the full safeguarded search starts from the middle of
// the whole bracket and takes a dozen or more. Each step is checked: one that leaves the
// bracket, meets a value that is not finite, or a start that has not settled within
// kNewtonSteps steps hands the entry to the full search, whose result then stands as it would
// have on its own. Within the bracket there is one root (K_s(u, .) rises from 0 at x = u), so a
// settled step is that root.
//
// The chain runs only within fixed chunks of kChainChunk consecutive entries, each starting
// with the full search: which entries chain from which depends on j alone, and the chunks, not
// the entries, are what share_chunks hands to the threads. A band has the same bits on any
// number of threads.
#ifndef BRELVIK_BOUNDARY_NEIGHBOUR_SEARCH_HPP
#define BRELVIK_BOUNDARY_NEIGHBOUR_SEARCH_HPP

#include <cmath>

#include "boundary/boundary.hpp"
#include "internal.hpp"
#include "support/shared_range.hpp"

namespace brelvik {

// Lowest log-distance of every search of a distance: just below the log of the smallest
// subnormal extended number (2^-16445, e^-11398.8), so that every distance the extended range
// holds is found (near_one.cpp).
inline constexpr long double kDeepestLog = -11400.0L;

// Entries per chain: the first of each is found by the full search.
inline constexpr int kChainChunk = 64;
// Newton steps a start may take before the entry goes to the full search: a start good to 1e-2
// relative settles in six.
inline constexpr int kNewtonSteps = 8;
// A step of at most 2^-58 of the root (32 units in the last place) ends the search: it was
// preceded by one that squared the error to about its size, so the root is good to the rounding
// of the function itself, as the full search's polished root is.
inline constexpr long double kSettled = 0x1p-58L;
// A step need not be taken to learn that it would settle: Newton's error squares at each step,
// e' = M e^2, so two steps dx_(k-1), dx_k that shrink by at least kContraction (the quadratic
// regime, where dx_k = M dx_(k-1)^2) leave an error of about M dx_k^2 = dx_k^3 / dx_(k-1)^2 after
// the second. Once that is at most kPredictedError of the root, with dx_k below kQuadraticReach
// of it (so that M is the slope's ratio at the root, not far from it), the search ends there,
// one evaluation sooner.
inline constexpr long double kContraction = 0x1p-16L;
inline constexpr long double kQuadraticReach = 0x1p-24L;
inline constexpr long double kPredictedError = 0x1p-66L;
// Where the rounding of K_s is wider than kSettled |x| the steps stop shrinking: a step of at
// most 2^-40 of the root that is no less than half the step before it comes from that
// rounding, not from the error of the root (which the step before would have squared to far
// below 2^-64). It ends the search of a boundary below 1/2, whose full search stops at steps of
// 1e-16 and so no nearer; a distance goes to the full search instead, whose polished root the
// p-value's smallest terms have taken until now.
inline constexpr long double kBoundaryFloor = 0x1p-40L;

// The roots found so far in a chunk, the latest first.
class RootChain {
 public:
  // Where the next entry's search starts: the parabola through the last three roots carried one
  // entry on (off by O(1/n^3)), else the straight line through the last two (O(1/n^2)), else the
  // last root alone, the first of them that lies within (lo, hi) (a NaN never does); NaN where
  // the chunk has none yet.
  long double start(long double lo, long double hi) const {
    const long double parabola = 3 * (last_ - before_) + earlier_;
    if (parabola > lo && parabola < hi) return parabola;
    const long double line = last_ + (last_ - before_);
    if (line > lo && line < hi) return line;
    return last_ > lo && last_ < hi ? last_ : kNaN;
  }
  void record(long double root) {
    earlier_ = before_;
    before_ = last_;
    last_ = root;
  }
  // An entry found in another way (or not at all) breaks the line.
  void cut() { last_ = before_ = earlier_ = kNaN; }

 private:
  long double last_ = kNaN, before_ = kNaN, earlier_ = kNaN;
};

// Plain Newton steps on eval (as in safeguarded_newton.hpp: both(x, &f, &df)) from start, each
// kept strictly inside (lo, hi): the root once a step moves x by at most kSettled |x|, or leaves
// an error of at most kPredictedError |x| by the contraction of the last two, or stops
// shrinking below floor |x| (0: never); NaN when a step leaves the bracket, f / f' is not
// finite (a NaN value, an infinite one, a zero slope), or kNewtonSteps steps do not settle. A
// NaN start gives NaN at once.
template <class Eval>
long double settled_newton(const Eval &eval, long double x, long double lo, long double hi,
                           long double floor) {
  if (std::isnan(x)) return kNaN;
  long double last_step = kNaN;  // no step yet: neither test on two steps holds
  for (int step = 0; step < kNewtonSteps; ++step) {
    long double f, df;
    eval.both(x, &f, &df);
    const long double dx = f / df;
    if (!std::isfinite(dx)) return kNaN;
    const long double next = x - dx;
    if (!(next > lo && next < hi)) return kNaN;
    const long double size = fabsl(dx), scale = fabsl(next);
    if (size <= kSettled * scale) return next;
    const long double ratio = size / last_step;
    if (size <= kQuadraticReach * scale && ratio <= kContraction &&
        size * ratio * ratio <= kPredictedError * scale) {
      return next;
    }
    if (size <= floor * scale && size + size >= last_step) return next;
    last_step = size;
    x = next;
  }
  return kNaN;
}

// share_range over fixed chunks: calls chunk(from, to) once for each run of kChainChunk entries
// first + m kChainChunk ... (the last run shorter), the runs shared among up to `threads` threads
// so that each gets about per_member entries. The runs are the same whatever the team.
template <typename Chunk>
bool share_chunks(int first, int last, int threads, int per_member, Chunk &&chunk) {
  if (last < first) return true;
  const int runs = (last - first) / kChainChunk + 1;
  const int runs_per_member = per_member / kChainChunk > 1 ? per_member / kChainChunk : 1;
  return share_range(0, runs - 1, threads, runs_per_member, [&](int from_run, int to_run) {
    bool ok = true;
    for (int run = from_run; run <= to_run; ++run) {
      const int from = first + run * kChainChunk;
      const int to = last - from < kChainChunk ? last : from + kChainChunk - 1;
      ok = chunk(from, to) && ok;
    }
    return ok;
  });
}

// The root searches of entries first ... last shared among up to `threads` threads, each thread
// getting about per_member: body(from, to, chain) for runs of entries, with a chain of its own for
// each fixed chunk under SearchStart::kNeighbour (share_chunks) and none (null) under kOwn, where
// every entry is searched from j alone (share_range).
template <typename Body>
bool share_searches(int first, int last, int threads, int per_member, SearchStart start,
                    Body &&body) {
  if (start == SearchStart::kNeighbour) {
    return share_chunks(first, last, threads, per_member, [&](int from, int to) {
      RootChain chain;
      return body(from, to, &chain);
    });
  }
  return share_range(first, last, threads, per_member,
                     [&](int from, int to) { return body(from, to, nullptr); });
}

// The boundary b_j, u = (j - 1)/n in double precision, of boundary_root(lambda, u, s, n, u, ok)
// started from the chain: Newton steps on K_s(u, x) - lambda in (u, 1), the full search where
// they do not settle. Records the root in the chain (a full search's result too).
BRELVIK_HIDDEN long double boundary_from_neighbours(long double lambda, long double u,
                                                    long double s, int n, RootChain *chain,
                                                    bool *ok);

// The distance d_j of entry j >= 2 from 1 started from the chain: Newton steps on
// K_s(u, 1 - e^z) - lambda in z within (-11400, log q), searched_distance where they do not
// settle. Records z = log d_j in the chain (or cuts it where the full search has no z).
BRELVIK_HIDDEN long double distance_from_neighbours(long double lambda, long double s, int n,
                                                    int j, RootChain *chain, bool *ok);

// The distance of entry j >= 2 from 1 by the full search in z = log d (near_one.cpp); *z
// receives the root z where the search converged and NaN where the distance came another way.
BRELVIK_HIDDEN long double searched_distance(long double lambda, long double s, int n, int j,
                                             bool *ok, long double *z);

}  // namespace brelvik

#endif  // BRELVIK_BOUNDARY_NEIGHBOUR_SEARCH_HPP
